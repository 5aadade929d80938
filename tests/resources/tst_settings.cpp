// Local settings: defaults, limits and the file names beside the program.

#include "uAppSettings.h"
#include "uBuildInfo.h"
#include "uIniFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSettings : public QObject {
    Q_OBJECT

    static QString WriteIni(const QTemporaryDir& dir, const QByteArray& text) {
        // WriteIni always uses the same file name and truncates it, so a second call in one folder
        // replaces the first text. The QFile closes and flushes when it goes out of scope at the
        // return, before the caller opens the name.
        const QString name = dir.filePath(QStringLiteral("silva.ini"));
        QFile f(name);
        // qFatal ends the whole test program rather than one row, because a helper that returns a
        // QString cannot use QVERIFY, which returns void.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(name));
        f.write(text);
        return name;
    }

private slots:
    // Each column holds the value ReadAppSettings must produce for the row's INI text. The
    // empty-file row gives the defaults that the other rows fall back to.
    void defaultsAndLimits_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<int>("separator");
        QTest::addColumn<int>("autoRefresh");
        QTest::addColumn<bool>("checkUpdates");
        QTest::addColumn<int>("autoUpdate");
        QTest::addColumn<int>("lastDoc");

        // No keys give the defaults: font 8, a blank (32) as thousand separator, refresh 3,
        // updates checked, interval 0 and last document -1.
        QTest::newRow("empty file") << QByteArray() << 8 << 32 << 3 << true << 0 << -1;
        // 20 is above the range and comes back as the upper limit 12.
        QTest::newRow("font above limit")
            << QByteArray("[COMMON]\nFontSize=20\n") << 12 << 32 << 3 << true << 0 << -1;
        // 6 is below the range and comes back as 8.
        QTest::newRow("font below limit")
            << QByteArray("[COMMON]\nFontSize=6\n") << 8 << 32 << 3 << true << 0 << -1;
        // The lower-case section and key are still found, so names match regardless of case.
        QTest::newRow("font inside") << QByteArray("[common]\nfontsize=10\n") << 10 << 32 << 3 << true << 0
                                     << -1;
        // A value that is not a number falls back to the default 8.
        QTest::newRow("font not a number")
            << QByteArray("[COMMON]\nFontSize=big\n") << 8 << 32 << 3 << true << 0 << -1;
        // The separator is stored as a character code, so 160 comes back as QChar(160), the
        // no-break space.
        QTest::newRow("no-break space")
            << QByteArray("[COMMON]\nThousandSeparator=160\n") << 8 << 160 << 3 << true << 0 << -1;
        // A zero code keeps the blank 32 rather than giving a null character.
        QTest::newRow("separator zero keeps blank")
            << QByteArray("[COMMON]\nThousandSeparator=0\n") << 8 << 32 << 3 << true << 0 << -1;
        // Keys come from two sections, [COMMON] and [settings]. CheckUpdates=0 reads as false.
        QTest::newRow("all set") << QByteArray("[COMMON]\nRequestAutoRefresh=7\nCheckUpdates=0\n"
                                               "[settings]\nAutoUpdateInterval=15\nLastDocStorageId=4711\n")
                                 << 8 << 32 << 7 << false << 15 << 4711;
    }

    void defaultsAndLimits() {
        QFETCH(QByteArray, ini);
        QTemporaryDir dir;
        const TIniFile file(WriteIni(dir, ini));
        // The program folder is passed with its trailing '/'. TempDir is built by appending to it
        // directly, as textDefaults shows.
        const TAppSettings s = ReadAppSettings(file, dir.path() + u'/');
        QFETCH(int, fontSize);
        QFETCH(int, separator);
        QFETCH(int, autoRefresh);
        QFETCH(bool, checkUpdates);
        QFETCH(int, autoUpdate);
        QFETCH(int, lastDoc);
        QCOMPARE(s.FontSize, fontSize);
        // The separator column is an int and is turned into a QChar only for this comparison.
        QCOMPARE(s.ThousandSeparator, QChar(separator));
        QCOMPARE(s.RequestAutoRefresh, autoRefresh);
        QCOMPARE(s.CheckUpdates, checkUpdates);
        QCOMPARE(s.AutoUpdateInterval, autoUpdate);
        QCOMPARE(s.LastDocStorageId, lastDoc);
    }

    void textDefaults() {
        QTemporaryDir dir;
        const TIniFile empty(WriteIni(dir, QByteArray()));
        const QString appDir = dir.path() + u'/';
        const TAppSettings s = ReadAppSettings(empty, appDir);
        // The default TempDir is the program folder plus "Temp/".
        QCOMPARE(s.TempDir, appDir + QStringLiteral("Temp/"));
        // Only the suffix is fixed, so the host part of the default help URL is not checked.
        QVERIFY(s.HelpURL.endsWith(QStringLiteral("/help/desktop/VERDAhelpd.html")));
        QVERIFY(s.UpdateFolderURL.isEmpty());
        QVERIFY(s.UpdateDownloadURL.isEmpty());

        // This rewrites the same silva.ini. The C++ escapes put single backslashes into the file,
        // and the TempDir value ends in one.
        const TIniFile set(
            WriteIni(dir, "[COMMON]\nTempDir=C:\\Temp\\Silva\\\n[PATH]\nHelpURL=http://h/x.html\n"));
        const TAppSettings t = ReadAppSettings(set, appDir);
        QCOMPARE(t.TempDir, QStringLiteral("C:\\Temp\\Silva\\")); // backslashes come back as written
        QCOMPARE(t.HelpURL, QStringLiteral("http://h/x.html"));
    }

    // Each row starts from a program path and gives the three file names expected beside it.
    void filesBesideProgram_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("layouts");
        QTest::addColumn<QString>("help");
        // The upper-case .EXE is replaced, not kept in front of the new suffix.
        QTest::newRow("windows name") << "/opt/v/Silvanor.EXE"
                                      << "/opt/v/Silvanor.ini"
                                      << "/opt/v/SilvanorDE.ini"
                                      << "/opt/v/Silvanor.hlpref";
        // With no extension, the suffixes are simply appended.
        QTest::newRow("no extension") << "/opt/v/silva"
                                      << "/opt/v/silva.ini"
                                      << "/opt/v/silvaDE.ini"
                                      << "/opt/v/silva.hlpref";
        // The ".2" of the version stays part of the name, so a suffix is not swapped for
        // everything after the last dot.
        QTest::newRow("dotted name") << "/opt/v/silva-1.2"
                                     << "/opt/v/silva-1.2.ini"
                                     << "/opt/v/silva-1.2DE.ini"
                                     << "/opt/v/silva-1.2.hlpref";
    }

    // These functions only derive names from the path, so no file needs to exist.
    void filesBesideProgram() {
        QFETCH(QString, program);
        QFETCH(QString, settings);
        QFETCH(QString, layouts);
        QFETCH(QString, help);
        QCOMPARE(SettingsFileName(program), settings);
        QCOMPARE(GridLayoutFileName(program), layouts);
        QCOMPARE(HelpTopicFileName(program), help);
    }

    void helpTopics() {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("silva.hlpref"));
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The text has four lines. "not a line" has no '=', " 25 = wood_docs " shows that blanks
        // around key and value are trimmed, and "=x" has an empty key. Only two entries survive.
        f.write("10=storages\nnot a line\n 25 = wood_docs \n=x\n");
        f.close();
        const auto map = ReadHelpTopicMap(name);
        // The stored topic is returned wrapped as "?" + topic + ".html".
        QCOMPARE(HelpTopicFor(map, 10), QStringLiteral("?storages.html"));
        QCOMPARE(HelpTopicFor(map, 25), QStringLiteral("?wood_docs.html"));
        // An id that is not in the map gives an empty string.
        QCOMPARE(HelpTopicFor(map, 11), QString());
        QCOMPARE(map.size(), 2);
    }

    void hostOfURL_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        // The scheme and the path are cut off, but the port stays with the host.
        QTest::newRow("scheme host path") << "https://gw.example.org:8443/api/v1"
                                          << "gw.example.org:8443";
        QTest::newRow("no path") << "http://localhost"
                                 << "localhost";
        // Without a scheme, the text is still cut at the first '/'.
        QTest::newRow("no scheme") << "gw.example.org/x"
                                   << "gw.example.org";
    }

    void hostOfURL() {
        QFETCH(QString, url);
        QFETCH(QString, host);
        QCOMPARE(HostOfURL(url), host);
    }

    void mainServerIgnoresCaseAndBlanks() {
        // Two leading blanks, a trailing blank and upper case must still match, so the comparison
        // trims and ignores case.
        QVERIFY(IsMainServerURL(QStringLiteral("  ") + QString::fromLatin1(MainServerURL).toUpper() + u' '));
        QVERIFY(!IsMainServerURL(QStringLiteral("https://localhost:8443/")));
    }

    void iniKeepsValuesAndOrder() {
        QTemporaryDir dir;
        const QString name =
            WriteIni(dir, "[HOST]\nHostName2=b\nHostName1=a, with comma\n[DB]\nUserName=ivanov\n");
        {
            TIniFile ini(name);
            // Keys come back in file order (HostName2 first), and the section is found despite its
            // different case.
            QCOMPARE(ini.ReadSection(QStringLiteral("host")),
                     QStringList({QStringLiteral("HostName2"), QStringLiteral("HostName1")}));
            // A value with a comma comes back whole, and the key matches regardless of case.
            QCOMPARE(ini.ReadString(QStringLiteral("HOST"), QStringLiteral("hostname1"), {}),
                     QStringLiteral("a, with comma"));
            // These changes are kept in memory until UpdateFile, which returns true when the write
            // succeeds.
            ini.DeleteKey(QStringLiteral("HOST"), QStringLiteral("HostName2"));
            ini.WriteString(QStringLiteral("DB"), QStringLiteral("Shema"), QStringLiteral("silva\nx"));
            // Erasing a section that does not exist must not make UpdateFile fail.
            ini.EraseSection(QStringLiteral("none"));
            QVERIFY(ini.UpdateFile());
        }
        // The file is read afresh after the block has closed the first object, so the checks see
        // only what UpdateFile wrote.
        const TIniFile again(name);
        // ReadSectionValues returns "key=value" lines, and the deleted HostName2 is gone.
        QCOMPARE(again.ReadSectionValues(QStringLiteral("HOST")),
                 QStringList({QStringLiteral("HostName1=a, with comma")}));
        // A line break would have split the value into a key of its own.
        QCOMPARE(again.ReadString(QStringLiteral("DB"), QStringLiteral("Shema"), {}),
                 QStringLiteral("silva x"));
        // [DB] holds exactly UserName and Shema, so the written value added no key.
        QCOMPARE(again.ReadSection(QStringLiteral("DB")).size(), 2);
    }

    void buildInfo() {
        QTemporaryDir dir;
        const QString plain = dir.filePath(QStringLiteral("plain.bin"));
        QFile f(plain);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The bare marker text without a version must not count as version information.
        f.write("abc @(#)SILVA-FILE-VERSION:\0 xyz", 32);
        f.close();
        // "------" is the answer both for a file without a version and for a missing file.
        QCOMPARE(GetBuildInfoAsString(plain), QStringLiteral("------"));
        QCOMPARE(GetBuildInfoAsInteger(plain), 0);
        QCOMPARE(GetBuildInfoAsString(dir.filePath(QStringLiteral("missing"))), QStringLiteral("------"));

        const QString versioned = dir.filePath(QStringLiteral("v.bin"));
        QFile v(versioned);
        QVERIFY(v.open(QIODevice::WriteOnly));
        // Joined at run time: a whole marker in this program's own text would be found first.
        v.write(QByteArray("\x7f"
                           "ELF....@(#)SILVA-FILE-") +
                QByteArray("VERSION:2.5.17.3") + QByteArray("\0tail", 5));
        v.close();
        QCOMPARE(GetBuildInfoAsString(versioned), QStringLiteral("2.5.17.3"));
        QCOMPARE(GetBuildInfoAsInteger(versioned), (2 << 24) | (5 << 16) | (17 << 8) | 3);

        // This test program links the marker in: it reads back the version it was built with.
        const TBuildNumber own = CompiledBuildNumber();
        // The version is read from the running executable's file and must equal the number
        // compiled in.
        QCOMPARE(GetBuildInfoAsInteger(QCoreApplication::applicationFilePath()), BuildNumberAsInteger(own));
        // Without this check, a marker that was never found would give 0 on both sides and still
        // pass.
        QVERIFY(BuildNumberAsInteger(own) != 0);
    }
};

// QTEST_MAIN creates the application object that applicationFilePath needs.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
