// The shared data module: session load and save, the temporary folder, the common reference
// lists and the wait for them, product categories.

#include "../gateway/TestGatewayServer.h"

#include "TClientDataSet.h"
#include "uCommonDbData.h"
#include "uExchDBData.h"
#include "uIniFile.h"
#include "uMessages.h"
#include "uResource.h"

#include <QDir>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Collects each shown message as "caption: message" and answers mrOk, so no dialog blocks the
// test.
class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return mrOk;
    }
    QStringList messages;
};

// A minimal readable result, one integer column with one row, used as the answer for every list.
const QByteArray OneRow = R"({"error":[],"field_names":["id"],"field_type":["ftInteger"],"field_size":["0"],)"
                          R"("data":[["1"]]})";

} // namespace

// Each test gets a new temporary folder standing for the program's folder, plus a recorder
// installed as the message handler. Start writes silva.ini there and builds TResource from the
// path "silva" inside it.
class TestResource : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qunsetenv("http_proxy"); }

    void init() {
        FDir = std::make_unique<QTemporaryDir>();
        FRecorder = std::make_unique<TRecorder>();
        FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    }

    // The resource is destroyed first, while the handler and the folder still exist, then the
    // handler scope, and then the folder.
    void cleanup() {
        FResource.reset();
        FScope.reset();
        FDir.reset();
    }

    // With no silva.ini written, TResource must create it and the Temp folder beside the program.
    // It must report AppDir with a trailing slash, and the grid layout file silvaDE.ini must sit
    // in the same folder.
    void createsMissingSettingsFileAndTempFolder() {
        Start(QByteArray(), false);
        QVERIFY(QFile::exists(FDir->filePath(QStringLiteral("silva.ini"))));
        QVERIFY(QFileInfo(FDir->filePath(QStringLiteral("Temp"))).isDir());
        QCOMPARE(FResource->ModuleInfo.AppDir, FDir->path() + u'/');
        QCOMPARE(FResource->ModuleInfo.SuperUser, QStringLiteral("gf"));
        QCOMPARE(FResource->GridLayoutFile(), FDir->filePath(QStringLiteral("silvaDE.ini")));
        QVERIFY(FRecorder->messages.isEmpty());
    }

    // A program folder it cannot write to (here: one that is not there at all, which stops even
    // the superuser) sends the settings and temporary files to the user's own folders, and leaves
    // the program folder as it found it.
    void filesGoToTheUsersFoldersWhenTheProgramFolderIsNotWritable() {
        // Test mode points the user's writable locations at test folders. They are emptied first
        // so leftovers from an earlier run cannot satisfy the checks.
        QStandardPaths::setTestModeEnabled(true);
        const QString config = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                                   .filePath(QStringLiteral("silva"));
        const QString cache = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
                                  .filePath(QStringLiteral("silva"));
        QDir(config).removeRecursively();
        QDir(cache).removeRecursively();
        const QString installed = FDir->filePath(QStringLiteral("installed"));
        // The program path lies inside "installed", which is never created, so that folder cannot
        // be written to.
        FResource = std::make_unique<TResource>(QDir(installed).filePath(QStringLiteral("silva")));

        QVERIFY(!FResource->DataFolders().BesideProgram);
        QCOMPARE(FResource->ModuleInfo.AppDir, installed + u'/');
        QCOMPARE(FResource->ModuleInfo.SettingsDir, config + u'/');
        QVERIFY(QFile::exists(QDir(config).filePath(QStringLiteral("silva.ini"))));
        QCOMPARE(FResource->GridLayoutFile(), QDir(config).filePath(QStringLiteral("silvaDE.ini")));
        QCOMPARE(FResource->ModuleInfo.TempDir, cache + QStringLiteral("/Temp/"));
        QVERIFY(QFileInfo(FResource->ModuleInfo.TempDir).isDir());
        // Choosing other folders must not create the program folder.
        QVERIFY(!QFileInfo::exists(installed));
        QVERIFY(FRecorder->messages.isEmpty());
        // The resource is released before its folders are deleted, and test mode is switched off
        // so later tests see the normal locations.
        FResource.reset();
        QDir(config).removeRecursively();
        QDir(cache).removeRecursively();
        QStandardPaths::setTestModeEnabled(false);
    }

    // Covers a writable folder, an unwritable one, and an unwritable one that still has silva.ini
    // beside the program; each row gives a phrase the report must contain.
    void dataFolders_data() {
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("iniBeside");
        QTest::addColumn<QString>("reported");
        QTest::newRow("writable") << true << true << "beside the program in ";
        QTest::newRow("not writable") << false << false << "is not writable: settings in ";
        // Nothing moves silently: the log says the file beside the program is not used.
        QTest::newRow("not writable, settings beside")
            << false << true << "silva.ini is left as it is and not read";
    }

    // ChooseDataFolders takes writability as an argument, so the unwritable case needs no locked
    // folder. When writable, both folders are the program's folder with a trailing slash.
    // Otherwise both lie outside it, with settings in a folder ending "/silva/".
    void dataFolders() {
        QFETCH(bool, writable);
        QFETCH(bool, iniBeside);
        QFETCH(QString, reported);
        const QString program = FDir->filePath(QStringLiteral("silva"));
        if (iniBeside) {
            QFile f(FDir->filePath(QStringLiteral("silva.ini")));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(IsWritableFolder(FDir->path()));
        QVERIFY(!IsWritableFolder(FDir->filePath(QStringLiteral("missing"))));
        const TDataFolders folders = ChooseDataFolders(program, writable);
        QCOMPARE(folders.BesideProgram, writable);
        if (writable) {
            QCOMPARE(folders.SettingsDir, FDir->path() + u'/');
            QCOMPARE(folders.CacheDir, FDir->path() + u'/');
        } else {
            QVERIFY(folders.SettingsDir.endsWith(QStringLiteral("/silva/")));
            QVERIFY(!folders.SettingsDir.startsWith(FDir->path()));
            QVERIFY(!folders.CacheDir.startsWith(FDir->path()));
        }
        // The full report is printed on failure to show what was actually said.
        QVERIFY2(DataFoldersReport(folders, program).contains(reported),
                 qPrintable(DataFoldersReport(folders, program)));
    }

    // A plain file named "file" blocks the creation of "file/Temp/", and the ini points TempDir
    // there. The one expected message names that path. Start still completes, and the test expects
    // font size 12 in both places despite FontSize=20 in the file.
    void uncreatableTempFolderIsReportedAndStartGoesOn() {
        const QString blocker = FDir->filePath(QStringLiteral("file"));
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString temp = blocker + QStringLiteral("/Temp/");
        Start("[COMMON]\nTempDir=" + temp.toUtf8() + "\nFontSize=20\n");
        QCOMPARE(FRecorder->messages,
                 QStringList{QStringLiteral("Ошибка: Невозможно создать каталог \"%1\"").arg(temp)});
        QCOMPARE(FResource->GetFontSize(), 12);
        QCOMPARE(FResource->Styles().cxStyleDeleted.font.pointSize(), 12);
    }

    void loadSessionInfo() {
        // An empty DateSeparator or ShortDateFormat keeps the default. ".x" gives its first
        // character '.', and LongTimeFormat is taken as written. Database comes out as "silva"
        // although the file does not set it.
        Start("[DB]\nUserName=petrov\n[HOST]\nHostName=https://h/gw\n[JSFormatSettings]\nDateSeparator=\n"
              "TimeSeparator=.x\nShortDateFormat=\nLongTimeFormat=hh:nn:ss.zzz\n");
        FResource->LoadSessionInfo();
        const TSessionInfo& s = FResource->SessionInfo;
        QCOMPARE(s.UserName, QStringLiteral("petrov"));
        QCOMPARE(s.HostName, QStringLiteral("https://h/gw"));
        QCOMPARE(s.Database, QStringLiteral("silva"));
        const TJsonFormatSettings defaults;
        QCOMPARE(s.JsonFormatSettings.DateSeparator, defaults.DateSeparator); // empty keeps it
        QCOMPARE(s.JsonFormatSettings.TimeSeparator, QChar(u'.'));            // first character
        QCOMPARE(s.JsonFormatSettings.ShortDateFormat, defaults.ShortDateFormat);
        QCOMPARE(s.JsonFormatSettings.LongTimeFormat, QStringLiteral("hh:nn:ss.zzz"));

        // What the login already set wins over the file.
        FResource->SetGlobalInfo(QStringLiteral("T"), QStringLiteral("ivanov"),
                                 QStringLiteral("https://x/gw"), QStringLiteral("silva"));
        // A second load must not override the user and host already set by SetGlobalInfo.
        FResource->LoadSessionInfo();
        QCOMPARE(FResource->SessionInfo.UserName, QStringLiteral("ivanov"));
        QCOMPARE(FResource->SessionInfo.HostName, QStringLiteral("https://x/gw"));
    }

    // A leading space and upper case still match MainServerURL, while any other URL clears the
    // flag.
    void mainServerFlag() {
        Start(QByteArray());
        FResource->SetGlobalInfo(QStringLiteral("T"), QStringLiteral("u"),
                                 QStringLiteral(" ") + QString::fromLatin1(MainServerURL).toUpper(),
                                 QString());
        QVERIFY(FResource->SessionInfo.IsMainServer);
        FResource->SetGlobalInfo(QStringLiteral("T"), QStringLiteral("u"), QStringLiteral("https://test/gw"),
                                 QString());
        QVERIFY(!FResource->SessionInfo.IsMainServer);
    }

    // Saving with the list {b, a} rewrites HOST to exactly these two entries, so "c" is gone.
    // "settings" keeps LastDocStorageId, loses Old and gains AutoUpdateInterval=0. The schema,
    // both email keys and six format keys are written as well.
    void saveSessionInfo() {
        Start("[HOST]\nHostName1=a\nHostName2=b\nHostName3=c\n[settings]\nLastDocStorageId=5\nOld=1\n");
        FResource->SetGlobalInfo(QStringLiteral("T"), QStringLiteral("ivanov"), QStringLiteral("b"),
                                 QStringLiteral("silva"));
        FResource->SaveSessionInfo({QStringLiteral("b"), QStringLiteral("a")});
        const TIniFile ini(FDir->filePath(QStringLiteral("silva.ini")));
        QCOMPARE(ini.ReadSectionValues(QStringLiteral("HOST")),
                 QStringList({QStringLiteral("HostName1=b"), QStringLiteral("HostName2=a")}));
        QCOMPARE(ini.ReadSectionValues(QStringLiteral("settings")),
                 QStringList({QStringLiteral("AutoUpdateInterval=0"), QStringLiteral("LastDocStorageId=5")}));
        QCOMPARE(ini.ReadString(QStringLiteral("DB"), QStringLiteral("Shema"), {}), QStringLiteral("silva"));
        QCOMPARE(ini.ReadSection(QStringLiteral("email")),
                 QStringList({QStringLiteral("admin"), QStringLiteral("support")}));
        QCOMPARE(ini.ReadSection(QStringLiteral("JSFormatSettings")).size(), 6);

        // Without a list the session's URL is the one "HostName".
        FResource->SaveSessionInfo({});
        // The file is read again through a new TIniFile, so only what was saved to disk is
        // checked.
        const TIniFile again(FDir->filePath(QStringLiteral("silva.ini")));
        QCOMPARE(again.ReadString(QStringLiteral("HOST"), QStringLiteral("HostName"), {}),
                 QStringLiteral("b"));
    }

    void storageListsOnlyBelowLevelTwo_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("storages");
        QTest::newRow("district") << 2 << false;
        QTest::newRow("enterprise") << 3 << true;
    }

    // The test expects 24 lists at level 2 and 26 at level 3, the two storage lists being the
    // difference, and never dbOrgUse. Every load of type "query" must carry the session token in
    // its parameters.
    void storageListsOnlyBelowLevelTwo() {
        QFETCH(int, level);
        QFETCH(bool, storages);
        TSessionInfo s;
        s.token_id = QStringLiteral("TOK");
        s.UserLevel = static_cast<quint8>(level);
        const QList<TCommonLoad> loads = TCommonDbData::LoginLoads(s);
        QStringList names;
        for (const TCommonLoad& l : loads)
            names << l.list;
        QCOMPARE(names.contains(QStringLiteral("dbStoragesLeave")), storages);
        QCOMPARE(names.contains(QStringLiteral("dbStoragesCounterparty")), storages);
        QCOMPARE(names.size(), storages ? 26 : 24);
        QVERIFY(!names.contains(QStringLiteral("dbOrgUse"))); // filled by the forms
        for (const TCommonLoad& l : loads)
            if (l.typeQuery == QLatin1String("query"))
                QVERIFY2(l.params.contains(QStringLiteral("TOK")), qPrintable(l.list));
    }

    // Every list gets OneRow, but answers are held, so StartCommonLoads leaves all calls waiting.
    // A list that no load brings is refused at once. The test then waits for the wood lengths
    // while a timer frees that answer.
    void waitsForAwaitedListsOnly() {
        TestGatewayServer server([](const QByteArray&) { return OneRow; });
        Start(QByteArray());
        FResource->SessionInfo.HostName = server.url();
        FResource->SessionInfo.token_id = QStringLiteral("TOK");
        FResource->SessionInfo.UserLevel = 2;
        server.setHold(true);
        FResource->StartCommonLoads();

        // Nothing brings the storage list to a district user: no waiting, and the answer is no.
        QVERIFY(!FResource->CheckCommonDbData({QStringLiteral("dbStoragesLeave")}));

        // The lengths arrive while the progress form waits.
        QTimer release;
        // release fails until the "lengths" request has reached the server, so the timer keeps
        // trying every 20 ms.
        connect(&release, &QTimer::timeout, this, [&] {
            if (server.release("lengths"))
                release.stop();
        });
        release.start(20);
        QVERIFY(FResource->CheckCommonDbData({QStringLiteral("dbWoodLength")}));
        QVERIFY(FResource->CommonDbData()->PdbWoodLength());
        QVERIFY(HasRecord(FResource->CommonDbData()->PdbWoodLength()->DataSet()));

        server.setHold(false);
        // Frees the rest one by one; after every call has finished, the check with no list named
        // must succeed.
        while (server.pendingCount() > 0)
            QVERIFY(server.release(QByteArray()));
        FResource->WaitForBackgroundCalls();
        QVERIFY(FResource->CheckCommonDbData());
    }

    // A non-integer value in an integer column makes the "lengths" call fail. Checking that list
    // must then return false rather than wait forever, while the other lists still load and the
    // failure is shown.
    void failedListEndsTheWait() {
        TestGatewayServer server([](const QByteArray& body) -> QByteArray {
            // A result set that cannot be decoded: the call fails on its worker thread.
            if (body.contains("lengths"))
                return R"({"field_names":["id"],"field_type":["ftInteger"],"field_size":["0"],"data":[["x"]]})";
            return OneRow;
        });
        Start(QByteArray());
        FResource->SessionInfo.HostName = server.url();
        FResource->SessionInfo.UserLevel = 3;
        FResource->StartCommonLoads();
        QVERIFY(!FResource->CheckCommonDbData({QStringLiteral("dbWoodLength")}));
        FResource->WaitForBackgroundCalls();
        QVERIFY(FResource->CommonDbData()->PdbPost());
        QVERIFY(!FRecorder->messages.isEmpty()); // the failure was shown
    }

    // Cells are addressed by row and column from zero: column 0 is the id, 1 the name, 2 a number.
    // The second form adds a third row. HasRecord is true for an existing row index, false past
    // the end, and false for null.
    void productCategories() {
        const auto two = CreateProductCategories(false);
        QCOMPARE(two->RecordCount(), 2);
        QCOMPARE(two->CellText(1, 1), QStringLiteral("Дровяная древесина"));
        QCOMPARE(two->CellValue(1, 2).toInt(), 698);
        const auto three = CreateProductCategories(true);
        QCOMPARE(three->RecordCount(), 3);
        QCOMPARE(three->CellValue(2, 0).toInt(), 11);
        QCOMPARE(three->CellText(2, 1), QStringLiteral("Ликвид из кроны"));
        QCOMPARE(three->CellValue(2, 2).toInt(), 861);
        QVERIFY(HasRecord(three.get(), 2));
        QVERIFY(!HasRecord(three.get(), 3));
        QVERIFY(!HasRecord(nullptr));
    }

private:
    // With write set, the given bytes, even empty ones, replace silva.ini. Without it, no file is
    // written, which leaves TResource to create one.
    void Start(const QByteArray& ini, bool write = true) {
        if (write) {
            QFile f(FDir->filePath(QStringLiteral("silva.ini")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(ini);
        }
        FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
    }

    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TResource> FResource;
};

QTEST_MAIN(TestResource)
#include "tst_resource.moc"
