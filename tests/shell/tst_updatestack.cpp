// The program update end to end against the real gateway and database of scripts/stack:
// an administrator publishes a release (archive upload and register record), then a program of
// an older build finds it, downloads it and swaps its program file.
//   SILVA_STACK_URL=<url printed by "scripts/stack up"> SILVA_CA_FILE=<its certificate>
// Without SILVA_STACK_URL the test is skipped.

#include "TFTPHTTP.h"
#include "TProgramUpdater.h"
#include "uExchDBData.h"
#include "uMessages.h"
#include "uResource.h"
#include "uUpdate.h"
#include "uUpdatePlatform.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Stores "caption: message" for each request and answers mrOk, so the server round trips run
// without dialogs.
class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return mrOk;
    }
    QStringList messages;
};

// Records the release, start and end steps so the swap can be checked without starting or ending a
// process.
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

// Builds "program ", the 24-byte marker (its length is explicit because it begins with a NUL), the
// version, a NUL, and 5000 filler bytes; ProgramFileVersion later reads this version back.
QByteArray ProgramBytes(const QString& version) {
    return QByteArray("program ") + QByteArray("\0@(#)SILVA-FILE-VERSION:", 24) + version.toLatin1() +
           QByteArray(1, '\0') + QByteArray(5000, 'x');
}

// No time stamp is set here; the caller sets the program file's time afterwards where it matters.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Uploads a file and waits for the transfer; whether it succeeded.
bool Upload(const QString& file, const QString& url) {
    // The transfer object is parented to a local owner, so it is destroyed when Upload returns.
    // The callback sets done and ok; after a 60 s timeout only a warning is written, and ok stays
    // false.
    QObject owner;
    bool done = false;
    bool ok = false;
    const QFileInfo info(file);
    new TFTPHTTP(
        TFTPHTTP::TOperation::Upload,
        [&](const QString&, bool succeeded) {
            done = true;
            ok = succeeded;
        },
        &owner, info.absolutePath(), info.fileName(), url);
    if (!QTest::qWaitFor([&] { return done; }, 60000))
        qWarning("the upload did not end");
    return ok;
}

QString UploadUrl(const QString& base, const QString& token, const QString& name) {
    return base + QStringLiteral("update?token=") + token + QStringLiteral("&filename=") + name;
}

} // namespace

class TestUpdateStack : public QObject {
    Q_OBJECT
private slots:
    // Every test is skipped when the variable is empty; a trailing '/' is appended so that URLs
    // can be joined directly.
    void initTestCase() {
        FURL = qEnvironmentVariable("SILVA_STACK_URL");
        if (FURL.isEmpty())
            QSKIP("SILVA_STACK_URL is not set (see scripts/stack)");
        if (!FURL.endsWith(u'/'))
            FURL += u'/';
    }

    // The demo user logs in successfully, but the server refuses the upload, and exactly one error
    // message is shown.
    void clerkCannotPublish() {
        TRecorder recorder;
        const ScopedMessageHandler scope(&recorder);
        const QString token = TResource::Authorisation(QStringLiteral("demo"), QStringLiteral("demo"), FURL,
                                                       QStringLiteral("silva"));
        QVERIFY(!token.isEmpty() && token != QLatin1String("ErrorResponse"));
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("Silvanor_5.5.5.5.zip"));
        WriteFile(archive, "not allowed");
        QVERIFY(!Upload(archive, UploadUrl(FURL, token, QStringLiteral("Silvanor_5.5.5.5.zip"))));
        QCOMPARE(recorder.messages, QStringList{QStringLiteral("Ошибка: Файл не отправлен")});
    }

    void publishedReleaseReplacesAnOlderProgram() {
        TRecorder recorder;
        const ScopedMessageHandler scope(&recorder);
        const QString build = QStringLiteral("3.2.1.%1").arg(QDateTime::currentSecsSinceEpoch() % 200);
        const QString archiveName = ReleaseArchiveName(build);

        // The administrator's side: the archive of the new program and an extra file.
        QTemporaryDir publisher;
        const QString newProgram = publisher.filePath(QStringLiteral("Silvanor.exe"));
        WriteFile(newProgram, ProgramBytes(build));
        WriteFile(publisher.filePath(QStringLiteral("notes.txt")), "release notes");
        const QString archive = publisher.filePath(QStringLiteral("Temp/") + archiveName);
        QString error;
        QVERIFY2(BuildReleaseArchive(archive, newProgram, {publisher.filePath(QStringLiteral("notes.txt"))},
                                     &error),
                 qPrintable(error));
        const QString adminToken = TResource::Authorisation(QStringLiteral("admin"), QStringLiteral("admin"),
                                                            FURL, QStringLiteral("silva"));
        QVERIFY(!adminToken.isEmpty() && adminToken != QLatin1String("ErrorResponse"));
        QVERIFY(Upload(archive, UploadUrl(FURL, adminToken, archiveName)));

        TSessionInfo admin;
        admin.token_id = adminToken;
        admin.HostName = FURL;
        admin.Shema = QStringLiteral("silva");
        // The fields are joined with '~': version, build, program file name, download URL (FURL +
        // "update/" + archive name), "1", and today's date as yyyy-MM-dd.
        const QString record = build + u'~' + build + QStringLiteral("~Silvanor.exe~") + FURL +
                               QStringLiteral("update/") + archiveName + QStringLiteral("~1~") +
                               QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // Saving the record through application_versions_set must return one row whose r_errcode
        // is "0".
        TDBData saved(admin, QStringLiteral("request"), QStringLiteral("query"),
                      QStringLiteral("silva.application_versions_set"),
                      {QStringLiteral("~NULL"), adminToken, record});
        QVERIFY(!saved.IsError());
        QVERIFY(saved.DataSet() && saved.DataSet()->RecordCount() == 1);
        QCOMPARE(
            saved.DataSet()->CellText(0, saved.DataSet()->FindField(QStringLiteral("r_errcode"))->Index()),
            QStringLiteral("0"));

        // The user's side: a program of an older build in a folder of its own.
        QTemporaryDir client;
        const QString program = client.filePath(QStringLiteral("silva"));
        const QByteArray oldBytes = ProgramBytes(QStringLiteral("0.0.1.0"));
        // The old program is stamped an hour back, so the archive that is downloaded counts as
        // newer than it.
        WriteFile(program, oldBytes);
        QFile(program).setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                   QFileDevice::FileModificationTime);
        // The updater, built with no arguments, takes its program path from this resource;
        // SetGlobalInfo gives it the demo user's session.
        TResource resource(program);
        const QString token = TResource::Authorisation(QStringLiteral("demo"), QStringLiteral("demo"), FURL,
                                                       QStringLiteral("silva"));
        resource.SetGlobalInfo(token, QStringLiteral("demo"), FURL, QStringLiteral("silva"));

        TFakePlatform platform;
        TProgramUpdater updater;
        QCOMPARE(updater.ProgramPath(), program);
        updater.SetPlatform(&platform);
        // CheckUpdate returns Download at once; the download and swap run asynchronously and end
        // with updateEnded, which carries the TSelfUpdateResult and is awaited for up to 60 s.
        QSignalSpy ended(&updater, &TProgramUpdater::updateEnded);
        QCOMPARE(updater.CheckUpdate(true), TUpdateDecision::Download);
        QVERIFY(ended.wait(60000));
        QCOMPARE(ended.first().first().value<TSelfUpdateResult>(), TSelfUpdateResult::Restarted);
        QCOMPARE(recorder.messages, QStringList());
        QCOMPARE(ReadFile(program), ProgramBytes(build));
        QCOMPARE(ReadFile(ProgramBakFile(program)), oldBytes);
        QCOMPARE(ReadFile(client.filePath(QStringLiteral("notes.txt"))), QByteArray("release notes"));
        QCOMPARE(platform.steps.last(), QStringLiteral("end"));
        QCOMPARE(ProgramFileVersion(program), build);

        // The swapped program is the current release: the next manual check says so.
        QCOMPARE(updater.CheckUpdate(false), TUpdateDecision::UpToDate);
        QCOMPARE(recorder.messages,
                 QStringList{QStringLiteral("Информация: Обновление приложение не требуется.")});
    }

private:
    // The gateway's base URL, always ending in '/' after initTestCase.
    QString FURL;
};

QTEST_MAIN(TestUpdateStack)
#include "tst_updatestack.moc"
