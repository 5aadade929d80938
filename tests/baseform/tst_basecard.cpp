// The card of a list row: leaving a card with typed values asks first, whichever way the user
// leaves it, and a save that fails on the way to the database is one message that says the
// typed data is kept. Against a stand-in gateway, with real key and mouse events.

#include "../gateway/TestGatewayJson.h"
#include "../gateway/TestGatewayServer.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmBaseGridCard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Records each message as "caption: message" and answers without a dialog. A message offering only
// OK gets mrOk; any other gets answer, which a test sets before the step that asks.
class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return r.flags == mfOk ? mrOk : answer;
    }
    QStringList messages;
    int answer = mrNo;
};

// Compared whole against the recorder's text, caption included.
const QString CloseQuestion =
    QStringLiteral("Удаление записи: Возможно у Вас имеются несохраненные данные, закрывая окно Вы можете "
                   "их потерять! Закрыть окно не сохраняя данные?");
const QString DatabaseDown = QStringLiteral("База данных недоступна. Повторите запрос позже.");

// Card settings: id is the read-only key field, and name is the list field, with a size of 100.
const QString ThingXml = QStringLiteral(
    R"(<sprav id="5" name="Вещь" tablename="things" keyfield="id" listfield="name" namesys="frmThingsAdd" category="Тест" multiselect="false">)"
    R"(<fields-list>)"
    R"(<field orderid="1" name="id" datatype="ftInteger" sort="" title="Код" size="0" width="60" visible="true" genparam="false" readonly="true" group="false"/>)"
    R"(<field orderid="2" name="name" datatype="ftString" sort="" title="Наименование" size="100" width="200" visible="true" genparam="true" readonly="false" group="false"/>)"
    R"(</fields-list></sprav>)");

// The answer to every call ending in "_get": rows with ids 15 and 16, named "a" and "b". The card
// opened on this list shows "a", which failedSaveIsOneMessage expects to find before the typed
// text.
QByteArray ThingRows() {
    return GatewayAnswer(
        {QStringLiteral("id"), QStringLiteral("name")},
        {QStringLiteral("ftInteger"), QStringLiteral("ftString")},
        {{QStringLiteral("15"), QStringLiteral("a")}, {QStringLiteral("16"), QStringLiteral("b")}});
}

QByteArray Refusal() {
    return GatewayErrorAnswer(DatabaseDown);
}

// A card with a name and a note, saved through "things_set".
class TThingCard : public TfmBaseGridCard {
public:
    explicit TThingCard(const TFormArgs& a)
        : TfmBaseGridCard(a)
        , edName(new TTextEdit(this))
        , meNote(new TMemo(this)) {
        GetSettingForm(ThingXml);
        edName->setObjectName(QStringLiteral("edName"));
        AddEditor(QStringLiteral("Наименование:"), edName, QStringLiteral("name"));
        AddEditor(QStringLiteral("Примечание:"), meNote, QStringLiteral("note"));
    }
    // Sends the key, the session token and the typed name. The default handler answers with r_id
    // 77, which LocateID reports after the save.
    bool Save() override {
        return SaveThrough(QStringLiteral("things_set"),
                           {KeyParam(), TResource::Instance()->SessionInfo.token_id, EditorText(edName)});
    }
    TTextEdit* edName;
    TMemo* meNote;
};

// Types text key by key, letters outside ASCII included (QTest::keyClicks takes ASCII only).
void TypeText(QWidget* widget, const QString& text) {
    // Each character goes as a click with Key_unknown and the character as its text, so the editor
    // inserts exactly what is typed.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The ways a user leaves a card, each carried out by the leave lambda of
// leavingWithTypedValuesAsks.
enum class Leave { CancelButton, EscapeKey, CloseWindow, Reject };

// Shows the card as the front window, where its keys reach it.
bool ShowInFront(QWidget& card) {
    card.show();
    if (!QTest::qWaitForWindowExposed(&card))
        return false;
    card.activateWindow();
    // Esc and F2 reach only the active window; if the card cannot become active, the test fails
    // here instead of sending keys nowhere.
    return QTest::qWaitForWindowActive(&card);
}

} // namespace

// Registered so that Leave can be a QTest data column.
Q_DECLARE_METATYPE(Leave)

class TestBaseCard : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void leavingWithTypedValuesAsks_data();
    void leavingWithTypedValuesAsks();
    void leavingUntouchedOrSavedCardAsksNothing();
    void failedSaveIsOneMessage_data();
    void failedSaveIsOneMessage();
    void deleteWithoutAnswerStaysQueued();
    void cardSaveAgainKeepsItsRequestId();

private:
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TestGatewayServer> FServer;
    std::unique_ptr<TResource> FResource;
};

void TestBaseCard::init() {
    // Without the proxy variable, requests go straight to the local test server.
    qunsetenv("http_proxy");
    FDir = std::make_unique<QTemporaryDir>();
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    // The default handler answers "_get" calls with ThingRows and every other call with one
    // success row: r_errcode 0, r_rows 1, r_id 77.
    FServer = std::make_unique<TestGatewayServer>([](const QByteArray& body) {
        const TGatewayCall c = ParseGatewayCall(body);
        if (c.func.endsWith(QLatin1String("_get")))
            return ThingRows();
        return GatewayAnswer({QStringLiteral("r_errcode"), QStringLiteral("r_errtext"),
                              QStringLiteral("r_rows"), QStringLiteral("r_id")},
                             {QStringLiteral("ftString"), QStringLiteral("ftString"),
                              QStringLiteral("ftInteger"), QStringLiteral("ftInteger")},
                             {{QStringLiteral("0"), QString(), QStringLiteral("1"), QStringLiteral("77")}});
    });
    // Each test gets its own resource folder and a session aimed at this test's server, with the
    // token "TOKEN".
    FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
    FResource->SessionInfo.HostName = FServer->url();
    FResource->SessionInfo.Shema = QStringLiteral("silva");
    FResource->SessionInfo.token_id = QStringLiteral("TOKEN");
}

// Torn down in reverse order: the resource before the server it calls, and the message scope
// before the recorder it points to.
void TestBaseCard::cleanup() {
    FResource.reset();
    FServer.reset();
    FScope.reset();
    FRecorder.reset();
    FDir.reset();
}

void TestBaseCard::leavingWithTypedValuesAsks_data() {
    QTest::addColumn<Leave>("how");
    QTest::addColumn<bool>("typeIntoMemo");
    // The four ways of leaving with text in edName, then Cancel once more with text in the memo,
    // so a memo editor also counts as typed.
    QTest::newRow("Отмена") << Leave::CancelButton << false;
    QTest::newRow("Esc") << Leave::EscapeKey << false;
    QTest::newRow("close button of the window") << Leave::CloseWindow << false;
    QTest::newRow("closing its tab (reject)") << Leave::Reject << false;
    QTest::newRow("Отмена, text typed into the memo") << Leave::CancelButton << true;
}

void TestBaseCard::leavingWithTypedValuesAsks() {
    QFETCH(Leave, how);
    QFETCH(bool, typeIntoMemo);
    // InitCard(0, nullptr) opens an empty new card with no list behind it.
    TThingCard card({});
    card.InitCard(0, nullptr);
    QVERIFY(ShowInFront(card));
    QWidget* target = typeIntoMemo ? static_cast<QWidget*>(card.meNote) : card.edName;
    target->setFocus();
    TypeText(target, QStringLiteral("Черновик"));
    const auto leave = [&] {
        switch (how) {
        case Leave::CancelButton:
            QTest::mouseClick(card.btnClose, Qt::LeftButton);
            break;
        case Leave::EscapeKey:
            QTest::keyClick(card.edName, Qt::Key_Escape);
            break;
        case Leave::CloseWindow:
            card.close();
            break;
        case Leave::Reject:
            card.reject();
            break;
        }
    };

    // With No, the question is shown once, the card stays open and the typed text is kept.
    FRecorder->answer = mrNo;
    leave();
    QCOMPARE(FRecorder->messages, QStringList{CloseQuestion});
    QVERIFY(card.isVisible());
    QCOMPARE(card.EditorText(target), QStringLiteral("Черновик"));

    // With Yes, the same question comes again and the card closes as rejected, whichever way it
    // was left.
    FRecorder->answer = mrYes;
    leave();
    QCOMPARE(FRecorder->messages, (QStringList{CloseQuestion, CloseQuestion}));
    QVERIFY(!card.isVisible());
    QCOMPARE(card.result(), int(QDialog::Rejected));
}

void TestBaseCard::leavingUntouchedOrSavedCardAsksNothing() {
    {
        TThingCard card({});
        card.InitCard(0, nullptr);
        QVERIFY(ShowInFront(card));
        // Typing and taking it back again leaves nothing to lose.
        card.edName->setFocus();
        // Two characters typed and both erased leave the editor as it started.
        TypeText(card.edName, QStringLiteral("аб"));
        QTest::keyClick(card.edName, Qt::Key_Backspace);
        QTest::keyClick(card.edName, Qt::Key_Backspace);
        QTest::mouseClick(card.btnClose, Qt::LeftButton);
        QVERIFY(FRecorder->messages.isEmpty());
        QVERIFY(!card.isVisible());
    }
    TThingCard card({});
    card.InitCard(0, nullptr);
    QVERIFY(ShowInFront(card));
    card.edName->setFocus();
    TypeText(card.edName, QStringLiteral("Новая"));
    // F2 saves through things_set; the success answer closes the card as accepted and without any
    // message.
    QTest::keyClick(card.edName, Qt::Key_F2);
    QVERIFY2(FRecorder->messages.isEmpty(), qPrintable(FRecorder->messages.join(u'\n')));
    QVERIFY(!card.isVisible());
    QCOMPARE(card.result(), int(QDialog::Accepted));
    QCOMPARE(card.LocateID().toInt(), 77);
}

void TestBaseCard::failedSaveIsOneMessage_data() {
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<bool>("throughQueue");
    QTest::addColumn<QString>("reason");
    // The text expected when no server answers at all. DatabaseDown is the text that Refusal's
    // error answer carries.
    const QString noLink = QStringLiteral("Нет связи с сервером. Проверьте подключение.");
    QTest::newRow("card, gateway down") << true << false << noLink;
    QTest::newRow("card, database down") << false << false << DatabaseDown;
    QTest::newRow("queue, gateway down") << true << true << noLink;
    QTest::newRow("queue, database down") << false << true << DatabaseDown;
}

void TestBaseCard::failedSaveIsOneMessage() {
    QFETCH(bool, unreachable);
    QFETCH(bool, throughQueue);
    QFETCH(QString, reason);
    TThingCard card({});
    const auto list =
        card.ExecFunc(QStringLiteral("things_get"), {QStringLiteral("TOKEN")}, false, card.GetFieldsArray());
    QVERIFY(list && list->DataSet() && list->DataSet()->RecordCount() == 2);
    // The card opens on the list loaded by things_get, so a save can go either straight from the
    // card or through the list's queue.
    card.InitCard(1, list.get());
    QVERIFY(ShowInFront(card));
    card.edName->setFocus();
    TypeText(card.edName, QStringLiteral(" исправлено"));
    // Destroying the server leaves no gateway to reach; setHandler keeps the server reachable but
    // refusing every call.
    if (unreachable)
        FServer.reset();
    else
        FServer->setHandler([](const QByteArray&) { return Refusal(); });

    bool saved = true;
    if (throughQueue) {
        // Queues an update of the current row, so that CommitData has one action to send and, once
        // it fails, to keep.
        list->CoreUpdateRecord(list->DataSet()->FieldByName(QStringLiteral("uid"))->AsInteger(), 15);
        saved = card.CommitData(list.get(), QStringLiteral("things_set"));
        QCOMPARE(list->CoreActionCount(), 1); // kept for the next attempt
    } else {
        QTest::keyClick(card.edName, Qt::Key_F2);
        saved = card.result() == QDialog::Accepted;
    }
    QVERIFY(!saved);
    // Whichever way the save fails, there is exactly one message: the change-failed caption, the
    // reason, and the note that the typed data is kept. The card stays open.
    QCOMPARE(FRecorder->messages.size(), 1);
    const QString message = FRecorder->messages.first();
    QVERIFY2(message.startsWith(QStringLiteral("Ошибка изменения: Запись не изменена!")),
             qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Введённые данные не потеряны")), qPrintable(message));
    QVERIFY(card.isVisible());
    // The row's name "a" followed by the typed text shows that the failure did not reset the
    // editor.
    QCOMPARE(card.edName->text(), QStringLiteral("a исправлено"));
}

void TestBaseCard::deleteWithoutAnswerStaysQueued() {
    TThingCard card({});
    const auto list =
        card.ExecFunc(QStringLiteral("things_get"), {QStringLiteral("TOKEN")}, false, card.GetFieldsArray());
    QVERIFY(list && list->DataSet() && list->DataSet()->RecordCount() == 2);
    list->DataSet()->First();
    list->CoreDeleteRecord(list->DataSet()->FieldByName(QStringLiteral("uid"))->AsInteger(), 15);
    FResource->SessionInfo.Retry = TRetryPolicy{1, 50, 50};
    // With the server gone, the delete gets no answer at all instead of a refusal.
    FServer.reset();

    // Not a refusal: the row may be gone on the server or not, so the delete waits for the
    // next attempt instead of being dropped as refused.
    QVERIFY(!card.CommitData(list.get(), QStringLiteral("things_del")));
    // The delete is still the one queued action, and the only message is the plain error with the
    // no-link text.
    QCOMPARE(list->CoreActionCount(), 1);
    QCOMPARE(list->CoreAction(0).oper, catDelete);
    QCOMPARE(FRecorder->messages,
             QStringList{QStringLiteral("Ошибка: Нет связи с сервером. Проверьте подключение.")});
}

void TestBaseCard::cardSaveAgainKeepsItsRequestId() {
    FResource->SessionInfo.Retry = TRetryPolicy{1, 50, 50};
    // The server answers 503 to two requests. The first save gives up with one message and the
    // card stays open; the second save succeeds.
    FServer->setStatus("503 Service Unavailable", 2);
    TThingCard card({});
    card.InitCard(0, nullptr);
    QVERIFY(ShowInFront(card));
    card.edName->setText(QStringLiteral("Новая вещь"));
    QTest::keyClick(card.edName, Qt::Key_F2);
    QVERIFY(card.isVisible());
    QCOMPARE(FRecorder->messages.size(), 1);

    // "Сохранить" again: the same request, under the same id, so a gateway that did the first
    // one answers from its record instead of adding a second row.
    QTest::keyClick(card.edName, Qt::Key_F2);
    QCOMPARE(card.result(), int(QDialog::Accepted));
    const QList<QByteArray> requests = FServer->requests();
    // Three requests in all, each with the id of the first, so every attempt of this card is the
    // same request to the gateway's record.
    QCOMPARE(requests.size(), 3);
    // Reads server[0].request_id from the posted document.
    const auto idOf = [](const QByteArray& body) {
        return QJsonDocument::fromJson(body)[QStringLiteral("server")][0][QStringLiteral("request_id")]
            .toString();
    };
    QVERIFY(!idOf(requests[0]).isEmpty());
    QCOMPARE(idOf(requests[1]), idOf(requests[0]));
    QCOMPARE(idOf(requests[2]), idOf(requests[0]));
}

QTEST_MAIN(TestBaseCard)
#include "tst_basecard.moc"
