// The release card: its modes, the extra-file rule, the record it sends and the upload it makes
// only in the first mode.

#include "../gateway/TestGatewayServer.h"
#include "TAccessibleNames.h"
#include "TClientDataSet.h"
#include "TestVersions.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uExchDBData.h"
#include "uMessages.h"
#include "uResource.h"
#include "uUpdate.h"
#include "ufrmVersionControl.h"
#include "ufrmVersionControlAdd.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

namespace {

// Records each message as "caption: message" and answers mrOk, so a test can compare exactly what
// the user would have seen without any dialog blocking.
class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return mrOk;
    }
    // Compared as a whole list in the tests, so an unexpected extra message fails them as surely
    // as a missing one.
    QStringList messages;
};

// A gateway answer with one row: error code "0", one row affected and id 42. The save test expects
// LocateID to return this 42.
const QByteArray SavedAnswer =
    R"({"error":[],"field_names":["r_errcode","r_errtext","r_rows","r_id"],)"
    R"("field_type":["ftString","ftString","ftInteger","ftInteger"],"field_size":["10","100","0","0"],)"
    R"("data":[["0","","1","42"]]})";

// The shared data module of a program in a temporary folder, with the update addresses set.
struct TProgram {
    // Holds the ini file and the files the tests write; everything is removed when the object goes
    // away.
    QTemporaryDir dir;
    std::unique_ptr<TResource> resource;
    // Tests pass the folder address to send uploads to their own server or to a port where nothing
    // listens.
    explicit TProgram(const QString& folderUrl = QStringLiteral("https://h/update")) {
        QFile ini(dir.filePath(QStringLiteral("silva.ini")));
        // When the file cannot be opened nothing is written, and the resource is then built
        // without the update addresses.
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[PATH]\nUpdateDownloadURL=https://h/dl\nUpdateFolderURL=" + folderUrl.toUtf8() + "\n");
        ini.close();
        // Built only after the ini file is closed, so that the written addresses are present when
        // the resource is created next to it.
        resource = std::make_unique<TResource>(dir.filePath(QStringLiteral("silva")));
    }
};

// Only the form name is set; every card test builds its card from these arguments.
TFormArgs CardArgs() {
    TFormArgs a;
    a.AFormName = QStringLiteral("frmVersionControlAdd");
    return a;
}

// Creates missing parent folders first. A failed QVERIFY here returns only from this helper: the
// test is marked failed but carries on.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestVersionControl : public QObject {
    Q_OBJECT
private slots:
    // InitCard(0, nullptr) opens a new card in upload-and-record mode, with the default file name,
    // today's date and the first application type. In that mode the upload and extra-file editors
    // work, while build and version are locked because they come from the program file.
    // Record-only mode reverses this.
    void modeDecidesWhichEditorsWork() {
        TProgram program;
        TfrmVersionControlAdd card(CardArgs());
        card.InitCard(0, nullptr);
        QCOMPARE(card.Mode(), TfrmVersionControlAdd::ModeUploadAndRecord);
        QCOMPARE(card.cxedtFileName->text(), QStringLiteral("Silvanor.exe"));
        QCOMPARE(card.cxdedtDate->editValue().toDate(), QDate::currentDate());
        QCOMPARE(card.cxcbTypeApp->currentText(), QStringLiteral("Десктоп"));
        QVERIFY(card.cxBEdtUpload->isEnabled() && card.lcbExtFiles->isEnabled() &&
                card.btnAddFiles->isEnabled() && card.btnDelFile->isEnabled());
        QVERIFY(!card.cxEdtBuild->isEnabled() && !card.cxedtVersion->isEnabled());

        // Both fields are filled before the switch, so the checks below show that SetMode clears
        // the upload path and cuts the address back to the download address from the ini.
        card.cxBEdtUpload->setText(QStringLiteral("/tmp/Silvanor.exe"));
        card.cxedtURL->setText(QStringLiteral("https://h/dl/Silvanor_1.zip"));
        card.SetMode(TfrmVersionControlAdd::ModeRecordOnly);
        QVERIFY(!card.cxBEdtUpload->isEnabled() && !card.lcbExtFiles->isEnabled() &&
                !card.btnAddFiles->isEnabled());
        QVERIFY(card.cxEdtBuild->isEnabled() && card.cxedtVersion->isEnabled());
        QVERIFY(card.cxBEdtUpload->text().isEmpty());
        QCOMPARE(card.cxedtURL->text(), QStringLiteral("https://h/dl"));
    }

    void programFileFillsBuildVersionAndAddress() {
        TProgram program;
        const QString file = program.dir.filePath(QStringLiteral("new/Silvanor.exe"));
        // The explicit size 32 keeps the NUL after "x": 1 + 1 + 23 bytes of marker + 7 of version.
        // A closing NUL follows, so the version read from the file ends there.
        WriteFile(file, QByteArray("x\0@(#)SILVA-FILE-VERSION:2.3.4.5", 32) + QByteArray(1, '\0'));
        TfrmVersionControlAdd card(CardArgs());
        card.InitCard(0, nullptr);
        card.SetProgramFile(file);
        QCOMPARE(card.cxEdtBuild->text(), QStringLiteral("2.3.4.5"));
        QCOMPARE(card.cxedtVersion->text(), QStringLiteral("2.3.4.5"));
        // The address is the download address, then "/", the file's base name, "_", the version
        // and ".zip".
        QCOMPARE(card.cxedtURL->text(), QStringLiteral("https://h/dl/Silvanor_2.3.4.5.zip"));
    }

    // Of the four paths, the program file is refused even though its letters differ in case, and
    // it is the only one that shows a message. The second report.fr3, from another folder, is
    // dropped without a message. That leaves two entries.
    void programFileIsNoExtraFile() {
        TProgram program;
        TRecorder recorder;
        // Routes the card's messages to the recorder for as long as the scope lives.
        const ScopedMessageHandler scope(&recorder);
        TfrmVersionControlAdd card(CardArgs());
        card.InitCard(0, nullptr);
        card.AddExtraFiles({QStringLiteral("/a/report.fr3"), QStringLiteral("/b/SILVANOR.exe"),
                            QStringLiteral("/c/report.fr3"), QStringLiteral("/d/help.txt")});
        QCOMPARE(recorder.messages, QStringList{QStringLiteral(
                                        "Неверный ввод: Исполняемый файл приложение нельзя добавить в список "
                                        "дополнительных файлов!")});
        // One name once: the archive keeps names without folders.
        QCOMPARE(card.ExtraFiles(), (QStringList{"/a/report.fr3", "/d/help.txt"}));
        // The delete button removes the selected row, here the first.
        card.lcbExtFiles->setCurrentRow(0);
        card.btnDelFile->click();
        QCOMPARE(card.ExtraFiles(), QStringList{QStringLiteral("/d/help.txt")});
    }

    // The upload address is the folder address, then "?token=", the token, "&filename=" and the
    // archive name. An empty folder address yields an empty result.
    void uploadAddressCarriesTokenAndName() {
        QCOMPARE(TfrmVersionControlAdd::UploadUrl(QStringLiteral("https://h/update"), QStringLiteral("abc"),
                                                  QStringLiteral("Silvanor_1.2.3.4.zip")),
                 QStringLiteral("https://h/update?token=abc&filename=Silvanor_1.2.3.4.zip"));
        // Without an upload address there is nowhere to send to (the transfer says so).
        QVERIFY(TfrmVersionControlAdd::UploadUrl(QString(), QStringLiteral("abc"), QStringLiteral("a.zip"))
                    .isEmpty());
    }

    // The folder address also points at the test server, so an upload would show up as a request
    // there; exactly one request proves only the record was sent.
    void secondModeSendsTheRecordWithoutUpload() {
        TestGatewayServer server([](const QByteArray&) { return SavedAnswer; });
        TProgram program(server.url() + QStringLiteral("/update"));
        // Gives the session the token and the gateway address that the card's save uses; the token
        // is checked in the request body below.
        program.resource->SetGlobalInfo(QStringLiteral("TOKEN"), QStringLiteral("admin"), server.url(),
                                        QStringLiteral("silva"));
        TRecorder recorder;
        const ScopedMessageHandler scope(&recorder);
        TfrmVersionControlAdd card(CardArgs());
        card.InitCard(0, nullptr);
        card.SetMode(TfrmVersionControlAdd::ModeRecordOnly);
        card.cxEdtBuild->setText(QStringLiteral("1.0.0.7"));
        card.cxedtVersion->setText(QStringLiteral("1.0.0.0"));
        card.cxedtURL->setText(QStringLiteral("https://h/dl/Silvanor_1.0.0.7.zip"));
        // Index 1 appears as "2" in the record text.
        card.cxcbTypeApp->setCurrentIndex(1);
        card.cxdedtDate->setEditValue(QDate(2026, 3, 4));
        // The fields are joined with "~" in this order: version, build, file name, address, type,
        // and the date in ISO form. Version comes before build.
        QCOMPARE(
            card.RecordText(),
            QStringLiteral("1.0.0.0~1.0.0.7~Silvanor.exe~https://h/dl/Silvanor_1.0.0.7.zip~2~2026-03-04"));
        // A saved record closes the dialog as accepted, shows nothing, and makes the id from the
        // answer (42) available through LocateID.
        QVERIFY(card.Save());
        QCOMPARE(recorder.messages, QStringList());
        QCOMPARE(server.requests().size(), 1);
        const QByteArray body = server.requests().first();
        QVERIFY(body.contains("application_versions_set"));
        QVERIFY(body.contains("TOKEN"));
        QCOMPARE(card.result(), int(QDialog::Accepted));
        QCOMPARE(card.LocateID().toInt(), 42);
    }

    void firstModeRecordsNothingWhenTheUploadFails() {
        // The upload address answers with an error status: the release must not be announced.
        TestGatewayServer server([](const QByteArray&) { return SavedAnswer; });
        // The upload goes to port 1 on loopback, while the record would go to the test server.
        TProgram program(QStringLiteral("http://127.0.0.1:1/update"));
        program.resource->SetGlobalInfo(QStringLiteral("TOKEN"), QStringLiteral("admin"), server.url(),
                                        QStringLiteral("silva"));
        TRecorder recorder;
        const ScopedMessageHandler scope(&recorder);
        const QString file = program.dir.filePath(QStringLiteral("new/Silvanor.exe"));
        // The same byte layout with another version, so that the archive name checked below
        // carries this version.
        WriteFile(file, QByteArray("x\0@(#)SILVA-FILE-VERSION:2.3.4.6", 32) + QByteArray(1, '\0'));
        TfrmVersionControlAdd card(CardArgs());
        card.InitCard(0, nullptr);
        card.SetProgramFile(file);
        QVERIFY(!card.Save());
        QCOMPARE(recorder.messages, QStringList{QStringLiteral("Ошибка: Файл не отправлен")});
        // No request at the gateway: the record is sent only after a successful upload.
        QVERIFY(server.requests().isEmpty());
        // The local archive is gone after the attempt.
        QVERIFY(!QFile::exists(program.dir.filePath(QStringLiteral("Temp/Silvanor_2.3.4.6.zip"))));
    }

    void refusedDeletionIsReported() {
        const QByteArray row = R"({"error":[],"field_names":["application_version_id","number_build"],)"
                               R"("field_type":["ftInteger","ftString"],"field_size":["0","20"],)"
                               R"("data":[["7","1.0.0.7"]]})";
        const QByteArray refused =
            R"({"error":[],"field_names":["r_errcode","r_errtext","r_rows","r_id"],)"
            R"("field_type":["ftString","ftString","ftInteger","ftInteger"],"field_size":["10","100","0","0"],)"
            R"("data":[["42501","Недостаточно прав","0","7"]]})";
        // List queries get one row with id 7; the delete call gets a refusal with a non-zero code
        // and zero rows.
        TestGatewayServer server([&](const QByteArray& body) {
            return body.contains("application_versions_del") ? refused : row;
        });
        TProgram program;
        program.resource->SetGlobalInfo(QStringLiteral("TOKEN"), QStringLiteral("demo"), server.url(),
                                        QStringLiteral("silva"));
        // Answers the confirmation with mrYes, so the deletion request is actually sent, and
        // records every message like its base class.
        class TYes : public TRecorder {
        public:
            int show(const TMessageRequest& r) override {
                TRecorder::show(r);
                return mrYes;
            }
        } recorder;
        const ScopedMessageHandler scope(&recorder);
        TFormArgs args;
        args.AFormName = QStringLiteral("frmVersionControl");
        TfrmVersionControl list(args);
        // The list reads through the query call with ListParams for the token; HasRows then
        // confirms that the single row arrived.
        list.SetDbBase(std::make_unique<TDBData>(program.resource->SessionInfo, QStringLiteral("request"),
                                                 QStringLiteral("query"),
                                                 QStringLiteral("application_versions_get"),
                                                 TfrmVersionControl::ListParams(QStringLiteral("TOKEN"))));
        QVERIFY(list.HasRows());
        // Asks for confirmation, then sends the delete for the current row; with the refusal
        // answer it reports that the record was not deleted.
        list.DataSetDelete();
        QCOMPARE(recorder.messages,
                 (QStringList{QStringLiteral("Удаление записи: Удалить запись? Вы уверены?"),
                              QStringLiteral("Внимание!: Запись не удалена!")}));
        QVERIFY(server.requests().last().contains("application_versions_del"));
        // The row id travels as quoted text in the request.
        QVERIFY(server.requests().last().contains("\"7\""));
    }

    // The register opens showing its rows under the captions of its description; the raw field
    // names stay out of sight.
    void listShowsItsRowsUnderRussianCaptions() {
        // Every request is answered with VersionRows, and the form settings supply the column
        // captions.
        TestGatewayServer server([](const QByteArray&) { return VersionRows; });
        TProgram program;
        program.resource->SetGlobalInfo(QStringLiteral("TOKEN"), QStringLiteral("admin"), server.url(),
                                        QStringLiteral("silva"));
        program.resource->SetFormSettings(VersionFormSettings());
        TFormArgs args;
        args.AFormName = QStringLiteral("frmVersionControl");
        TfrmVersionControl list(args);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const QTreeView* view = list.grBase->view();
        // The rows arrive after the window shows, so the count is polled until it reaches 2.
        QTRY_COMPARE(view->model()->rowCount(), 2);
        QStringList shown;
        // A column counts as shown only when it is neither hidden nor of zero width, since either
        // would keep it out of sight.
        for (int section = 0; section < view->header()->count(); ++section)
            if (!view->header()->isSectionHidden(section) && view->header()->sectionSize(section) > 0)
                shown << view->model()->headerData(section, Qt::Horizontal).toString();
        for (const char* caption : {"Версия", "Билд", "Тип", "Дата"})
            QVERIFY2(shown.contains(QString::fromUtf8(caption)), qPrintable(shown.join(u'|')));
        // Raw field names contain underscores, so no visible caption may contain one.
        for (const QString& caption : shown)
            QVERIFY2(!caption.contains(u'_'), qPrintable(caption));
        QVERIFY(server.requests().first().contains("application_versions_get"));
    }

    // A screen reader hears each tool button by the caption the button shows.
    void toolBarIsHeardByItsCaptions() {
        TProgram program;
        TFormArgs args;
        args.AFormName = QStringLiteral("frmVersionControl");
        TfrmVersionControl list(args);
        list.show();
        QStringList heard;
        // Hidden buttons and buttons without text are skipped: there is no caption to compare them
        // with.
        for (QToolButton* b : list.findChildren<QToolButton*>()) {
            if (!b->isVisible() || b->text().isEmpty())
                continue;
            const QString name = QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name);
            // The accessible name must equal the button text after PlainCaption, with no separate
            // name kept for it.
            QCOMPARE(name, TAccessibleNames::PlainCaption(b->text()));
            heard << name;
        }
        QVERIFY2(heard.contains(QStringLiteral("Добавить")), qPrintable(heard.join(u'|')));
        QVERIFY(!heard.contains(QStringLiteral("Создать новый")));
        // A caption changed later is followed.
        list.actEdit->setText(QStringLiteral("Изменить"));
        QCOMPARE(QAccessible::queryAccessibleInterface(list.btEdit)->text(QAccessible::Name),
                 QStringLiteral("Изменить"));
    }

    // Five parameters, with the token in second place.
    void listCallParameters() {
        QCOMPARE(TfrmVersionControl::ListParams(QStringLiteral("T")),
                 (QStringList{"0", "T", "0", "0", "~NULL::silva.application_versions"}));
    }
};

QTEST_MAIN(TestVersionControl)
#include "tst_versioncontrol.moc"
