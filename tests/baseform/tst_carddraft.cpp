// Drafts of unsaved cards: what a clerk typed survives a crash and a failed save, comes back
// only when he says so, goes when the card is saved or the draft is declined, and a draft that
// does not fit the card (another user's, an earlier form's) is never filled in. Against a
// stand-in gateway; the card is the base card with nothing of its own about drafts.

#include "../gateway/TestGatewayJson.h"
#include "../gateway/TestGatewayServer.h"
#include "TCardDraftKeeper.h"
#include "TCardDraftStore.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmBaseGridCard.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Tests how TfmBaseGridCard keeps drafts of unsaved cards. TThingCard adds four named editors and
// a 50 ms write delay. Open builds a card for a new record, or loads the rows through ExecFunc and
// locates one record, then brings the card to the front, where a draft offer, if any, comes as a
// message. The server handler answers "_get" calls with two rows whose note comes from FNote, and
// other calls with a save result, or with an error while FRefuseSaves is set. DraftFile gives the
// per-form, per-record, per-user file that tests check directly or read through TCardDraftStore.
class TRecorder : public TMessageHandler {
public:
    // OK notices return mrOk; questions get answer. The default mrNo declines both the draft offer
    // and the close question unless a test changes it.
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return r.flags == mfOk ? mrOk : answer;
    }
    QStringList messages;
    int answer = mrNo;
};

const QString ThingForm = QStringLiteral("frmThingsAdd");
const QString Me = QStringLiteral("demo");
// Expected when a card holding unsaved or restored values is rejected.
const QString CloseQuestion =
    QStringLiteral("Удаление записи: Возможно у Вас имеются несохраненные данные, закрывая окно Вы можете "
                   "их потерять! Закрыть окно не сохраняя данные?");
// The offer, with the time the draft was written.
const QRegularExpression Offer(QStringLiteral(
    R"(^Несохранённые изменения: Восстановить несохранённые изменения от \d\d\.\d\d\.\d{4} \d\d:\d\d\?$)"));

// Only the name field's title varies. The changed-form case passes a different title, so the
// reading card's settings differ from those the draft was written under.
QString ThingXml(const QString& nameTitle) {
    return QStringLiteral(
               R"(<sprav id="5" name="Вещь" tablename="things" keyfield="id" listfield="name" namesys="frmThingsAdd" category="Тест" multiselect="false">)"
               R"(<fields-list>)"
               R"(<field orderid="1" name="id" datatype="ftInteger" sort="" title="Код" size="0" width="60" visible="true" genparam="false" readonly="true" group="false"/>)"
               R"(<field orderid="2" name="name" datatype="ftString" sort="" title="%1" size="100" width="200" visible="true" genparam="true" readonly="false" group="false"/>)"
               R"(</fields-list></sprav>)")
        .arg(nameTitle);
}
const QString CurrentXml = ThingXml(QStringLiteral("Наименование"));

// Record 15 is named "a", so text typed into its name editor is appended to it, for example
// "aЧерновик".
QByteArray ThingRows(const QString& note) {
    return GatewayAnswer(
        {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("note")},
        {QStringLiteral("ftInteger"), QStringLiteral("ftString"), QStringLiteral("ftString")},
        {{QStringLiteral("15"), QStringLiteral("a"), note},
         {QStringLiteral("16"), QStringLiteral("b"), QString()}});
}

QByteArray Saved() {
    return GatewayAnswer({QStringLiteral("r_errcode"), QStringLiteral("r_errtext"), QStringLiteral("r_rows"),
                          QStringLiteral("r_id")},
                         {QStringLiteral("ftString"), QStringLiteral("ftString"), QStringLiteral("ftInteger"),
                          QStringLiteral("ftInteger")},
                         {{QStringLiteral("0"), QString(), QStringLiteral("1"), QStringLiteral("77")}});
}

// A card with a name, a date, a note and a password, saved through "things_set".
class TThingCard : public TfmBaseGridCard {
public:
    // The form name ThingForm is one of the keys of the draft file. Drafts store values under the
    // editors' object names, as the "edName" lookup in failedSaveKeepsDraftUntilSaved shows. The
    // password editor uses password echo, and its value is expected never to reach a draft. The 50
    // ms delay lets drafts appear soon after typing.
    explicit TThingCard(const QString& xml = CurrentXml)
        : TfmBaseGridCard(TFormArgs{nullptr, 0, false, false, ThingForm})
        , edName(new TTextEdit(this))
        , deDate(new TDateEdit(this))
        , meNote(new TMemo(this))
        , edPassword(new TTextEdit(this)) {
        GetSettingForm(xml);
        edName->setObjectName(QStringLiteral("edName"));
        deDate->setObjectName(QStringLiteral("deDate"));
        meNote->setObjectName(QStringLiteral("meNote"));
        edPassword->setObjectName(QStringLiteral("edPassword"));
        edPassword->setEchoMode(QLineEdit::Password);
        AddEditor(QStringLiteral("Наименование:"), edName, QStringLiteral("name"));
        AddEditor(QStringLiteral("Дата:"), deDate, QStringLiteral("date_doc"));
        AddEditor(QStringLiteral("Примечание:"), meNote, QStringLiteral("note"));
        AddEditor(QStringLiteral("Пароль:"), edPassword, QStringLiteral("password"));
        Drafts().SetDelay(50ms);
    }
    // Sends the record key, the token and the name text; whether the server answers with a save
    // result or with an error depends on FRefuseSaves.
    bool Save() override {
        return SaveThrough(QStringLiteral("things_set"),
                           {KeyParam(), TResource::Instance()->SessionInfo.token_id, EditorText(edName)});
    }
    TTextEdit* edName;
    TDateEdit* deDate;
    TMemo* meNote;
    TTextEdit* edPassword;
};

// Returns false if the window is never exposed or never becomes active.
bool ShowInFront(QWidget& card) {
    card.show();
    if (!QTest::qWaitForWindowExposed(&card))
        return false;
    card.activateWindow();
    return QTest::qWaitForWindowActive(&card);
}

// Sends each character as its own key event into the focused widget, as typing by a user would.
void TypeText(QWidget* widget, const QString& text) {
    widget->setFocus();
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// TypeAndWaitForDraft looks for this date in its ISO form inside the draft file.
const QDate TypedDate(2026, 3, 14);

} // namespace

class TestCardDraft : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void crashedCardIsOfferedAgain_data();
    void crashedCardIsOfferedAgain();
    void declinedDraftIsRemoved();
    void failedSaveKeepsDraftUntilSaved();
    void draftThatDoesNotFitIsNotApplied_data();
    void draftThatDoesNotFitIsNotApplied();
    void optedOutCardKeepsNoDraft();

private:
    // Opens a card of record (0: a new one), shows it and lets a draft offer, if any, be made.
    std::unique_ptr<TThingCard> Open(int record, const QString& xml = CurrentXml);
    QString DraftFile(const QString& record, const QString& user = Me) const;
    // Types into the card and waits until the draft is written.
    bool TypeAndWaitForDraft(TThingCard& card, const QString& record);

    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TestGatewayServer> FServer;
    std::unique_ptr<TResource> FResource;
    // Keeps the record list from Open alive while the card shows it; cleanup releases it before
    // the resource.
    std::unique_ptr<TDBData> FList;
    bool FRefuseSaves = false;
    QString FNote = QStringLiteral("примечание");
};

// One test object runs all tests, so the save refusal and the note are reset here. UserName Me is
// the user the drafts are keyed by.
void TestCardDraft::init() {
    qunsetenv("http_proxy");
    FDir = std::make_unique<QTemporaryDir>();
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    FRefuseSaves = false;
    FNote = QStringLiteral("примечание");
    FServer = std::make_unique<TestGatewayServer>([this](const QByteArray& body) {
        const TGatewayCall c = ParseGatewayCall(body);
        if (c.func.endsWith(QLatin1String("_get")))
            return ThingRows(FNote);
        return FRefuseSaves
                   ? GatewayErrorAnswer(QStringLiteral("База данных недоступна. Повторите запрос позже."))
                   : Saved();
    });
    FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
    FResource->SessionInfo.HostName = FServer->url();
    FResource->SessionInfo.Shema = QStringLiteral("silva");
    FResource->SessionInfo.token_id = QStringLiteral("TOKEN");
    FResource->SessionInfo.UserName = Me;
}

void TestCardDraft::cleanup() {
    FList.reset();
    FResource.reset();
    FServer.reset();
    FScope.reset();
    FRecorder.reset();
    FDir.reset();
}

// Record 0 opens a new card. Any other record is loaded through things_get with the card's field
// array and located by id, and nullptr is returned when that fails. The zero wait and event
// processing give a queued offer the chance to appear before the caller checks the messages.
std::unique_ptr<TThingCard> TestCardDraft::Open(int record, const QString& xml) {
    auto card = std::make_unique<TThingCard>(xml);
    if (record == 0) {
        card->InitCard(0, nullptr);
    } else {
        FList = card->ExecFunc(QStringLiteral("things_get"), {QStringLiteral("TOKEN")}, false,
                               card->GetFieldsArray());
        if (!FList || !FList->DataSet() || !FList->DataSet()->Locate(QStringLiteral("id"), record))
            return nullptr;
        card->InitCard(1, FList.get());
    }
    if (!ShowInFront(*card))
        return nullptr;
    // The offer comes once the card is in front; its message, when there is one, is the sign.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    return card;
}

// Builds the same path the card writes to, under the resource's settings folder.
QString TestCardDraft::DraftFile(const QString& record, const QString& user) const {
    return TCardDraftStore(TCardDraftStore::FolderUnder(FResource->DataFolders().SettingsDir))
        .FileOf(ThingForm, record, user);
}

// The wait ends at the first write whose content holds the typed date, or fails after 30 seconds.
bool TestCardDraft::TypeAndWaitForDraft(TThingCard& card, const QString& record) {
    TypeText(card.edName, QStringLiteral("Черновик"));
    card.deDate->setEditValue(TypedDate);
    TypeText(card.edPassword, QStringLiteral("секрет"));
    // Written after the last change: the date set after the name is in it.
    return QTest::qWaitFor(
        [&] {
            QFile f(DraftFile(record));
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("2026-03-14");
        },
        30000);
}

// Covers a new record and record 15; otherRecord is another card of the same form that must get no
// offer.
void TestCardDraft::crashedCardIsOfferedAgain_data() {
    QTest::addColumn<int>("record");
    QTest::addColumn<int>("otherRecord"); // a card of the same form that must not be offered it
    QTest::newRow("new record") << 0 << 15;
    QTest::newRow("record 15") << 15 << 16;
}

// A new record uses the store's new-record key and any other record its number. The card is
// destroyed without being closed. The draft file must be readable and writable by its owner only,
// since the user bits Qt also reports are masked off. The folder must have no group or other bits
// (0x0077 covers all six). The draft must hold the name and not the password, and nothing is
// offered yet.
void TestCardDraft::crashedCardIsOfferedAgain() {
    QFETCH(int, record);
    QFETCH(int, otherRecord);
    const QString key = record == 0 ? TCardDraftStore::NewRecordKey : QString::number(record);
    {
        std::unique_ptr<TThingCard> card = Open(record);
        QVERIFY(card);
        QVERIFY(TypeAndWaitForDraft(*card, key));
        // Destroyed without closing, as a crash leaves it.
    }
    const QFileInfo file(DraftFile(key));
    QCOMPARE(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(QFileInfo(file.path()).permissions() & QFile::Permissions(0x0077), QFile::Permissions());
    QFile text(file.filePath());
    QVERIFY(text.open(QIODevice::ReadOnly));
    const QByteArray stored = text.readAll();
    QVERIFY(stored.contains(QStringLiteral("Черновик").toUtf8()));
    QVERIFY2(!stored.contains(QStringLiteral("секрет").toUtf8()), stored.constData());
    QVERIFY(FRecorder->messages.isEmpty());
    // Someone else changes a field this clerk never touched.
    FNote = QStringLiteral("примечание другого");

    {
        std::unique_ptr<TThingCard> other = Open(otherRecord);
        QVERIFY(other);
        QVERIFY2(FRecorder->messages.isEmpty(), qPrintable(FRecorder->messages.join(u'\n')));
    }

    // Accepting the offer restores the name and date but leaves the password empty. The card
    // counts as modified, so rejecting it asks the close question. Answering no keeps the card
    // open and the draft on disk.
    FRecorder->answer = mrYes;
    std::unique_ptr<TThingCard> card = Open(record);
    QVERIFY(card);
    QTRY_COMPARE_WITH_TIMEOUT(FRecorder->messages.size(), 1, 30000);
    QVERIFY2(Offer.match(FRecorder->messages.first()).hasMatch(), qPrintable(FRecorder->messages.first()));
    QCOMPARE(card->edName->text(), record == 0 ? QStringLiteral("Черновик") : QStringLiteral("aЧерновик"));
    QCOMPARE(card->deDate->editValue().toDate(), TypedDate);
    QCOMPARE(card->edPassword->text(), QString());
    if (record != 0)
        QCOMPARE(card->meNote->toPlainText(), QStringLiteral("примечание другого"));
    // Restored values are unsaved values: leaving asks.
    QVERIFY(card->DataModify());
    QVERIFY(card->HasTypedValues());
    FRecorder->answer = mrNo;
    card->reject();
    QCOMPARE(FRecorder->messages.last(), CloseQuestion);
    QVERIFY(card->isVisible());
    QVERIFY(QFile::exists(DraftFile(key)));
}

// Declining the offer leaves the editors empty and removes the draft file, so a third card for the
// new record shows no offer at all.
void TestCardDraft::declinedDraftIsRemoved() {
    {
        std::unique_ptr<TThingCard> card = Open(0);
        QVERIFY(card);
        QVERIFY(TypeAndWaitForDraft(*card, TCardDraftStore::NewRecordKey));
    }
    FRecorder->answer = mrNo;
    {
        std::unique_ptr<TThingCard> card = Open(0);
        QVERIFY(card);
        QTRY_COMPARE_WITH_TIMEOUT(FRecorder->messages.size(), 1, 30000);
        QVERIFY(Offer.match(FRecorder->messages.first()).hasMatch());
        QCOMPARE(card->edName->text(), QString());
        QVERIFY(!card->HasTypedValues());
        QVERIFY(!QFile::exists(DraftFile(TCardDraftStore::NewRecordKey)));
    }
    FRecorder->messages.clear();
    std::unique_ptr<TThingCard> card = Open(0);
    QVERIFY(card);
    QVERIFY(FRecorder->messages.isEmpty());
}

// A one-hour delay stops any timed write, so typing alone leaves no file. F2 with saves refused
// gives one failure message, keeps the card open and writes the draft with the full name "a
// исправлено". A second F2 that succeeds accepts the card and removes the draft.
void TestCardDraft::failedSaveKeepsDraftUntilSaved() {
    std::unique_ptr<TThingCard> card = Open(15);
    QVERIFY(card);
    // Only the failed save may write it here.
    card->Drafts().SetDelay(std::chrono::hours(1));
    TypeText(card->edName, QStringLiteral(" исправлено"));
    QVERIFY(!QFile::exists(DraftFile(QStringLiteral("15"))));
    FRefuseSaves = true;
    QTest::keyClick(card->edName, Qt::Key_F2);
    QCOMPARE(FRecorder->messages.size(), 1); // the failure
    QVERIFY(card->isVisible());
    QVERIFY(QFile::exists(DraftFile(QStringLiteral("15"))));
    {
        const auto draft = TCardDraftStore(TCardDraftStore::FolderUnder(FResource->DataFolders().SettingsDir))
                               .Read(ThingForm, QStringLiteral("15"), Me);
        QVERIFY(draft);
        QCOMPARE(draft->values.value(QStringLiteral("edName")).toString(), QStringLiteral("a исправлено"));
    }

    FRefuseSaves = false;
    QTest::keyClick(card->edName, Qt::Key_F2);
    QCOMPARE(card->result(), int(QDialog::Accepted));
    QVERIFY(!QFile::exists(DraftFile(QStringLiteral("15"))));
}

// Columns: who writes the draft, the form XML of the card that reads it, the answer, the expected
// message and whether the file remains. Another user's draft is never applied and remains even
// when the answer is mrYes. A draft from a changed form is removed only when the user agrees.
void TestCardDraft::draftThatDoesNotFitIsNotApplied_data() {
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("readerXml");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("kept");
    const QString otherUser =
        QStringLiteral("Несохранённые изменения: Несохранённые изменения пользователя clerk2 от %1 не "
                       "восстановлены: их может восстановить только он сам.");
    const QString changedForm = QStringLiteral("Несохранённые изменения: Несохранённые изменения от %1 не "
                                               "восстановлены: с тех пор форма изменилась. Удалить их?");
    const QString changedXml = ThingXml(QStringLiteral("Название"));
    QTest::newRow("another user's") << QStringLiteral("clerk2") << CurrentXml << mrYes << otherUser << true;
    QTest::newRow("changed form, kept") << Me << changedXml << mrNo << changedForm << true;
    QTest::newRow("changed form, removed") << Me << changedXml << mrYes << changedForm << false;
}

// The draft is written under writer's name, then read back so the expected message can include its
// saved time formatted by DraftTime. The card is then reopened as Me with readerXml: it shows
// exactly that one message and applies nothing.
void TestCardDraft::draftThatDoesNotFitIsNotApplied() {
    QFETCH(QString, writer);
    QFETCH(QString, readerXml);
    QFETCH(int, answer);
    QFETCH(QString, message);
    QFETCH(bool, kept);
    FResource->SessionInfo.UserName = writer;
    {
        std::unique_ptr<TThingCard> card = Open(0);
        QVERIFY(card);
        TypeText(card->edName, QStringLiteral("Черновик"));
        card->deDate->setEditValue(TypedDate);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(DraftFile(TCardDraftStore::NewRecordKey, writer)), 30000);
    }
    const auto written = TCardDraftStore(TCardDraftStore::FolderUnder(FResource->DataFolders().SettingsDir))
                             .Read(ThingForm, TCardDraftStore::NewRecordKey, writer);
    QVERIFY(written);

    FResource->SessionInfo.UserName = Me;
    FRecorder->answer = answer;
    std::unique_ptr<TThingCard> card = Open(0, readerXml);
    QVERIFY(card);
    QTRY_COMPARE_WITH_TIMEOUT(FRecorder->messages.size(), 1, 30000);
    QCOMPARE(FRecorder->messages.first(), message.arg(TCardDraftKeeper::DraftTime(written->saved)));
    QCOMPARE(card->edName->text(), QString());
    QVERIFY(!card->HasTypedValues());
    QCOMPARE(QFile::exists(DraftFile(TCardDraftStore::NewRecordKey, writer)), kept);
}

// Drafts are switched off before InitCard. Neither typing, nor a failed save, nor a wait of six
// write delays may create even the drafts folder.
void TestCardDraft::optedOutCardKeepsNoDraft() {
    {
        TThingCard card;
        card.Drafts().SetEnabled(false);
        card.InitCard(0, nullptr);
        QVERIFY(ShowInFront(card));
        QTest::qWait(0);
        TypeText(card.edName, QStringLiteral("Черновик"));
        FRefuseSaves = true;
        QTest::keyClick(card.edName, Qt::Key_F2);
        QCOMPARE(FRecorder->messages.size(), 1); // the failure
        QVERIFY(card.isVisible());
        // Well past the quiet time of a card that keeps drafts.
        QTest::qWait(300);
    }
    QVERIFY(!QFileInfo::exists(TCardDraftStore::FolderUnder(FResource->DataFolders().SettingsDir)));
}

QTEST_MAIN(TestCardDraft)
#include "tst_carddraft.moc"
