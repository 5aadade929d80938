// The program update: the decision, the replacement of the program file, the release archive.

#include "TProgramUpdater.h"
#include "uMessages.h"
#include "uUpdate.h"
#include "uUpdatePlatform.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>
#include <quazipnewinfo.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Stores "caption: message" for each request, so the updater checks below can tell an information
// caption from an error caption.
class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return mrOk;
    }
    QStringList messages;
};

// Records each platform step instead of carrying it out, so the order release → start program →
// end can be compared; StartProgram always reports success.
class TFakePlatform : public TUpdatePlatform {
public:
    void ReleaseSingleInstance() override { steps << QStringLiteral("release"); }
    bool StartProgram(const QString& programPath) override {
        steps << QStringLiteral("start ") + programPath;
        return true;
    }
    void EndRunningInstance() override { steps << QStringLiteral("end"); }
    QStringList steps;
};

// Builds the body, a 24-byte marker, the version in Latin-1, a closing NUL, then the body again.
// The length 24 must be given because the marker starts with a NUL, and without it the byte array
// would stop at that first byte.
QByteArray ProgramBytes(const QString& version, const QByteArray& body) {
    return body + QByteArray("\0@(#)SILVA-FILE-VERSION:", 24) + version.toLatin1() + QByteArray(1, '\0') +
           body;
}

// Creates missing parent folders before writing. An invalid modified time leaves the file with the
// time of writing; a valid one is set after the flush.
void WriteFile(const QString& path, const QByteArray& bytes, const QDateTime& modified = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
    QVERIFY(f.flush()); // a later flush would stamp the file anew
    if (modified.isValid())
        QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

// A file that cannot be opened reads as an empty array, so a missing file compares unequal to any
// content written above.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An archive written entry by entry as given (names may be anything, unlike a release).
void WriteZip(const QString& path, const QList<QPair<QString, QByteArray>>& entries,
              const QDateTime& modified) {
    {
        // The inner scope closes and destroys the archive before it is reopened, so the
        // modification time set below is the last one stamped on it.
        QuaZip zip(path);
        QVERIFY(zip.open(QuaZip::mdCreate));
        for (const auto& [name, bytes] : entries) {
            QuaZipFile out(&zip);
            QVERIFY(out.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
            out.write(bytes);
            out.close();
        }
        zip.close();
    }
    // QFile::setFileTime needs an open file, hence the reopen here.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

struct TFolder {
    QTemporaryDir dir;
    QString program;
    QString archive;
    QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
    QByteArray oldProgram = ProgramBytes(QStringLiteral("1.0.0.1"), "old program");
    QByteArray newProgram = ProgramBytes(QStringLiteral("1.0.0.2"), "new program");
    TFolder() {
        program = dir.filePath(QStringLiteral("silva"));
        archive = dir.filePath(QStringLiteral("update.zip"));
        WriteFile(program, oldProgram, hourAgo);
    }
};

} // namespace

class TestUpdate : public QObject {
    Q_OBJECT
private slots:
    void decision_data() {
        QTest::addColumn<bool>("hasRow");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<int>("decision");
        const int none = int(TUpdateDecision::NoRelease), same = int(TUpdateDecision::UpToDate),
                  download = int(TUpdateDecision::Download), unknown = int(TUpdateDecision::UnknownVersion);
        QTest::newRow("no row") << false << ""
                                << "" << none;
        QTest::newRow("equal") << true << "1.2.3.4"
                               << "1.2.3.5" << same;
        QTest::newRow("equal with blanks") << true << " 1.2.3.4 "
                                           << "1.2.3.5 " << same;
        QTest::newRow("other build, same product") << true << "1.2.3.4"
                                                   << "1.2.3.6" << download;
        QTest::newRow("other product, same build") << true << "1.2.3.3"
                                                   << "1.2.3.5" << download;
        QTest::newRow("older build also counts") << true << "1.2.3.4"
                                                 << "1.2.3.1" << download;
        QTest::newRow("running program without version") << true << "1.2.3.4"
                                                         << "1.2.3.5" << unknown;
    }
    void decision() {
        QFETCH(bool, hasRow);
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(int, decision);
        const std::optional<TReleaseRow> row =
            hasRow ? std::optional(TReleaseRow{version, build, QStringLiteral("https://x/a.zip")})
                   : std::nullopt;
        // Only the row tagged "running program without version" uses "------" for the running
        // version; every other row runs as 1.2.3.5.
        const QString running = QTest::currentDataTag() == QLatin1String("running program without version")
                                    ? QStringLiteral("------")
                                    : QStringLiteral("1.2.3.5");
        QCOMPARE(int(DecideUpdate(row, QStringLiteral("1.2.3.4"), running)), decision);
    }

    void currentProgramIsSilentWhenAutomaticAndSaysSoWhenManual() {
        TFolder f;
        TRecorder recorder;
        const ScopedMessageHandler scope(&recorder);
        TProgramUpdater updater(nullptr, f.program);
        int fetches = 0;
        updater.SetFetchRelease([&fetches] {
            ++fetches;
            return std::optional(TReleaseRow{QStringLiteral("1.0.0.1"), QStringLiteral("1.0.0.1"), {}});
        });
        QCOMPARE(updater.CheckUpdate(true), TUpdateDecision::UpToDate);
        QVERIFY(recorder.messages.isEmpty());
        // The second check of the start asks nothing again.
        QCOMPARE(updater.CheckUpdate(true), TUpdateDecision::NoRelease);
        QCOMPARE(updater.CheckUpdate(false), TUpdateDecision::UpToDate);
        QCOMPARE(recorder.messages,
                 QStringList{QStringLiteral("Информация: Обновление приложение не требуется.")});
        QCOMPARE(fetches, 2);
        QVERIFY(!updater.DownloadRunning());
    }

    // The scheme, host and port are kept, the path and query are dropped, and "update" is
    // appended; an empty address, or one with no host, gives an empty string.
    void gatewayServesItsUpdateFolder_data() {
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QString>("folder");
        QTest::newRow("root") << "https://127.0.0.1:8443/"
                              << "https://127.0.0.1:8443/update";
        QTest::newRow("path and query") << "https://h.example/gw/api?x=1"
                                        << "https://h.example/update";
        QTest::newRow("no address") << ""
                                    << "";
        QTest::newRow("no host") << "update"
                                 << "";
    }
    void gatewayServesItsUpdateFolder() {
        QFETCH(QString, gateway);
        QFETCH(QString, folder);
        QCOMPARE(GatewayUpdateUrl(gateway), folder);
    }

    // CheckParams builds the parameter list "0", the token, "1", "1" and a typed '~NULL'.
    void checkCallParameters() {
        QCOMPARE(TProgramUpdater::CheckParams(QStringLiteral("T")),
                 (QStringList{"0", "T", "1", "1", "~NULL::silva.application_versions"}));
    }

    // The archive is stamped a minute older than the program, so UpdateAppEXE reports NoArchive:
    // the program is unchanged, no platform step runs and no message appears.
    void archiveOlderThanProgramIsIgnored() {
        TFolder f;
        TRecorder recorder;
        const ScopedMessageHandler scope(&recorder);
        WriteZip(f.archive, {{QStringLiteral("Silvanor.exe"), f.newProgram}}, f.hourAgo.addSecs(-60));
        WriteFile(ProgramBakFile(f.program), "left by the last update");
        TFakePlatform platform;
        QCOMPARE(UpdateAppEXE(f.program, f.archive, platform), TSelfUpdateResult::NoArchive);
        QCOMPARE(ReadFile(f.program), f.oldProgram);
        QVERIFY(platform.steps.isEmpty());
        QVERIFY(recorder.messages.isEmpty());
        // The twin of an earlier update goes in any case.
        QVERIFY(!QFile::exists(ProgramBakFile(f.program)));
    }

    // The entry "Silvanor.exe" replaces the program file under its own running name "silva", and
    // the old bytes move to ProgramBakFile. The new program is made executable. Other entries are
    // extracted relative to the program's folder and overwrite files already there. The Temp
    // staging copy and the archive are removed. The steps run in the order release, start, end.
    void newerArchiveReplacesTheProgramAndRestartsIt() {
        TFolder f;
        TRecorder recorder;
        const ScopedMessageHandler scope(&recorder);
        WriteFile(f.dir.filePath(QStringLiteral("reports/old.fr3")), "old report");
        WriteZip(f.archive,
                 {{QStringLiteral("Silvanor.exe"), f.newProgram},
                  {QStringLiteral("reports/old.fr3"), "new report"},
                  {QStringLiteral("readme.txt"), "notes"}},
                 QDateTime::currentDateTime());
        TFakePlatform platform;
        QCOMPARE(UpdateAppEXE(f.program, f.archive, platform), TSelfUpdateResult::Restarted);
        QCOMPARE(recorder.messages, QStringList());
        QCOMPARE(ReadFile(f.program), f.newProgram);
        QCOMPARE(ReadFile(ProgramBakFile(f.program)), f.oldProgram);
        QVERIFY(QFileInfo(f.program).isExecutable());
        QCOMPARE(ReadFile(f.dir.filePath(QStringLiteral("reports/old.fr3"))), QByteArray("new report"));
        QCOMPARE(ReadFile(f.dir.filePath(QStringLiteral("readme.txt"))), QByteArray("notes"));
        QVERIFY(!QFile::exists(f.dir.filePath(QStringLiteral("Temp/Silvanor.exe"))));
        QVERIFY(!QFile::exists(f.archive));
        QCOMPARE(platform.steps, (QStringList{QStringLiteral("release"), QStringLiteral("start ") + f.program,
                                              QStringLiteral("end")}));
    }

    void unsafeEntryNameTouchesNothing() {
        TFolder f;
        TRecorder recorder;
        const ScopedMessageHandler scope(&recorder);
        QTemporaryDir outside;
        // Both temporary folders share one parent, so "../<name of outside>/x" resolved from the
        // program's folder points into the other folder.
        const QString escape =
            QStringLiteral("../") + QFileInfo(outside.path()).fileName() + QStringLiteral("/x");
        WriteZip(f.archive, {{QStringLiteral("Silvanor.exe"), f.newProgram}, {escape, "evil"}},
                 QDateTime::currentDateTime());
        TFakePlatform platform;
        // An entry that would land outside the program's folder makes the whole archive
        // BadArchive: nothing is written, not even the program, and one message is shown.
        QCOMPARE(UpdateAppEXE(f.program, f.archive, platform), TSelfUpdateResult::BadArchive);
        QVERIFY(!QFile::exists(outside.filePath(QStringLiteral("x"))));
        QCOMPARE(ReadFile(f.program), f.oldProgram);
        QVERIFY(platform.steps.isEmpty());
        QCOMPARE(recorder.messages.size(), 1);
    }

    void failedSwapLeavesTheOldProgramInPlace() {
        TFolder f;
        TRecorder recorder;
        const ScopedMessageHandler scope(&recorder);
        WriteZip(f.archive, {{QStringLiteral("Silvanor.exe"), f.newProgram}}, QDateTime::currentDateTime());
        // The staging name beside the program is taken by a folder that cannot be removed.
        WriteFile(f.program + QStringLiteral(".new/keep"), "x");
        TFakePlatform platform;
        // With staging blocked, the result is ReplaceFailed: the old program stays, no backup is
        // made, no step runs, and one error message with the given prefix is shown.
        QCOMPARE(UpdateAppEXE(f.program, f.archive, platform), TSelfUpdateResult::ReplaceFailed);
        QCOMPARE(ReadFile(f.program), f.oldProgram);
        QVERIFY(!QFile::exists(ProgramBakFile(f.program)));
        QVERIFY(platform.steps.isEmpty());
        QCOMPARE(recorder.messages.size(), 1);
        QVERIFY(
            recorder.messages.first().startsWith(QStringLiteral("Ошибка: Не удалось обновить программу")));
    }

    void releaseArchiveHoldsTheProgramFirstThenTheExtras() {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("bin/Silvanor.exe"));
        const QString a = dir.filePath(QStringLiteral("x/report.fr3"));
        const QString b = dir.filePath(QStringLiteral("y/help.txt"));
        WriteFile(program, QByteArray(20000, 'p'));
        WriteFile(a, "report");
        WriteFile(b, "help");
        const QString archive =
            dir.filePath(QStringLiteral("Temp/") + ReleaseArchiveName(QStringLiteral("1.2.3.4")));
        QCOMPARE(QFileInfo(archive).fileName(), QStringLiteral("Silvanor_1.2.3.4.zip"));
        QString error;
        QVERIFY2(BuildReleaseArchive(archive, program, {a, b}, &error), qPrintable(error));
        QVERIFY(!QFile::exists(archive + QStringLiteral(".part")));

        QuaZip zip(archive);
        QVERIFY(zip.open(QuaZip::mdUnzip));
        QStringList names;
        for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
            QuaZipFileInfo64 info;
            QVERIFY(zip.getCurrentFileInfo(&info));
            names << info.name;
            QCOMPARE(int(info.method), Z_DEFLATED);
        }
        QCOMPARE(names, (QStringList{"Silvanor.exe", "report.fr3", "help.txt"}));
        // The 20000 repeated bytes of the program must shrink, which shows the first entry really
        // was compressed.
        zip.goToFirstFile();
        QuaZipFileInfo64 first;
        zip.getCurrentFileInfo(&first);
        QVERIFY(first.compressedSize < first.uncompressedSize);
    }

    // A missing extra makes BuildReleaseArchive return false with an error naming the file, and it
    // leaves neither the archive nor its ".part" file behind.
    void releaseArchiveWithAMissingFileIsNotWritten() {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("Silvanor.exe"));
        WriteFile(program, "p");
        const QString archive = dir.filePath(QStringLiteral("a.zip"));
        QString error;
        QVERIFY(
            !BuildReleaseArchive(archive, program, {dir.filePath(QStringLiteral("missing.txt"))}, &error));
        QVERIFY(error.contains(QStringLiteral("missing.txt")));
        QVERIFY(!QFile::exists(archive));
        QVERIFY(!QFile::exists(archive + QStringLiteral(".part")));
    }
};

QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
