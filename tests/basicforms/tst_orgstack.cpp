// The organisation forms end to end against the real gateway, database and state register
// stand-in of a throwaway stack:
//   SILVA_STACK_URL=<gateway URL> SILVA_EGR_URL=<stand-in URL> SILVA_CA_FILE=<their certificate>
// (scripts/with-stack sets all three). Without SILVA_STACK_URL the test is skipped.

#include "TEgrIntegrator.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmOrganizations.h"
#include "ufrmOrganizationsAdd.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        // Any request whose flags are exactly mfOk is answered mrOk; every other request, each
        // question included, is answered mrYes, so the tests always accept what the forms ask.
        return r.flags == mfOk ? mrOk : mrYes;
    }
    // Each shown message is kept in order as "caption: message", which is the form the tests
    // compare against.
    QStringList messages;
};

// The list whose cards are filled and saved by the test instead of by a user.
class TDrivenOrganizations : public TfrmOrganizations {
public:
    using TfrmOrganizations::TfrmOrganizations;
    // Stands in for the user. When it is unset, ExecCard rejects every card without touching it.
    std::function<void(TfrmOrganizationsAdd&)> fill;
    // Counts only the cards whose Save returned true. A card that fails to save still reaches the
    // list through its result().
    int cardsSaved = 0;
    // Replaces running the card as a dialog. A card that is not a TfrmOrganizationsAdd, or a call
    // with no fill set, returns Rejected at once. Otherwise fill runs on the card, Save is called
    // directly, and the card's own result() as it stands after Save goes back to the list.
    int ExecCard(TfmBaseGridCard* card) override {
        auto* org = dynamic_cast<TfrmOrganizationsAdd*>(card);
        if (!org || !fill)
            return QDialog::Rejected;
        fill(*org);
        if (org->Save())
            ++cardsSaved;
        return org->result();
    }
};

// The client waits this long for the register; its slow case answers much later.
constexpr int RegisterTimeoutMs = 3000;

} // namespace

// Each test function gets a fresh temporary directory, recorder, message scope and resource from
// init, and cleanup destroys them all again.
class TestOrgStack : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void newOrganisationFromTheRegister();
    void registerAnswersInTheCard_data();
    void registerAnswersInTheCard();
    void clerkCannotSave();

private:
    void Login(const QString& user);
    std::unique_ptr<TDrivenOrganizations> OpenList();

    QString FURL;
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TRecorder> FRecorder;
    // Sends messages to FRecorder while it exists. cleanup resets it before FRecorder so that it
    // never points at a destroyed recorder.
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TResource> FResource;
};

void TestOrgStack::initTestCase() {
    FURL = qEnvironmentVariable("SILVA_STACK_URL");
    if (FURL.isEmpty())
        QSKIP("SILVA_STACK_URL is not set (see scripts/with-stack)");
    QVERIFY2(!qEnvironmentVariable("SILVA_EGR_URL").isEmpty(),
             "scripts/with-stack names the register stand-in");
}

// The resource keeps its files in the per-test directory and takes the register URL from the
// environment. The organisation card is registered by class name with a factory that builds it
// from the given TFormArgs.
void TestOrgStack::init() {
    FDir = std::make_unique<QTemporaryDir>();
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
    FResource->Settings().EgrURL = qEnvironmentVariable("SILVA_EGR_URL");
    FResource->FormRegistry().RegisterClass(
        QStringLiteral("TfrmOrganizationsAdd"),
        [](const TFormArgs& a) -> QWidget* { return new TfrmOrganizationsAdd(a); });
}

// Background calls are awaited before the resource goes. After that, teardown runs in the reverse
// order of init: resource, scope, recorder, directory.
void TestOrgStack::cleanup() {
    if (FResource)
        FResource->WaitForBackgroundCalls();
    FResource.reset();
    FScope.reset();
    FRecorder.reset();
    FDir.reset();
}

// The user name is sent as both login and password. An empty token or the literal "ErrorResponse"
// counts as a failed login, and whatever messages were recorded become the failure text. Form
// settings must load, or the test stops here.
void TestOrgStack::Login(const QString& user) {
    const QString schema = QStringLiteral("silva");
    const QString token = TResource::Authorisation(user, user, FURL, schema);
    QVERIFY2(!token.isEmpty() && token != QLatin1String("ErrorResponse"),
             qPrintable(FRecorder->messages.join(u'\n')));
    FResource->SetGlobalInfo(token, user, FURL, schema);
    FResource->LoadFormSettings();
    QVERIFY(FResource->HasFormSettings());
}

// Builds the organisations list without a parent and under the form name frmOrganizations. It is
// shown before being handed back, and the caller owns it.
std::unique_ptr<TDrivenOrganizations> TestOrgStack::OpenList() {
    auto list = std::make_unique<TDrivenOrganizations>(
        TFormArgs{nullptr, 0, false, false, QStringLiteral("frmOrganizations")});
    list->show();
    return list;
}

// Covers a full round trip for the administrator: refuse to add before loading, load, create a
// card filled from the register, save it, check the reread row, then edit and block it.
void TestOrgStack::newOrganisationFromTheRegister() {
    Login(QStringLiteral("admin"));
    auto list = OpenList();
    // Opened without rows; new is refused until the list is loaded.
    QVERIFY(list->DbBase());
    QVERIFY(!list->HasRows());
    QVERIFY(list->actNew->isEnabled());
    list->actNew->trigger();
    // The refusal arrives as an information message, and nothing else is recorded.
    QCOMPARE(FRecorder->messages, QStringList{"Информация: " + TfrmOrganizations::NeedDataToAdd});
    FRecorder->messages.clear();
    // Index 0 of the deleted-state selector followed by the filter loads rows. The stack's data is
    // expected to hold exactly 30 of them.
    list->cIsDeleted->setCurrentIndex(0);
    list->actGoFilter->trigger();
    const int before = list->DbBase()->DataSet()->RecordCount();
    QCOMPARE(before, 30);

    list->fill = [&](TfrmOrganizationsAdd& card) {
        QCOMPARE(card.windowTitle(), QStringLiteral("Создание"));
        QVERIFY(card.cIsBlocked->isEnabled()); // the administrator is on the head level
        // The time-out belongs to this card's register client, so it is set on each card before
        // the check.
        card.Egr().SetReadTimeout(RegisterTimeoutMs);
        card.eUNP->setText(QStringLiteral("190000001"));
        card.btnCheckUNP->click();
        QCOMPARE(FRecorder->messages, QStringList{"Запрос: " + TfrmOrganizationsAdd::FillQuestion});
        QCOMPARE(card.eFullName->text(),
                 QStringLiteral("Общество с ограниченной ответственностью \"Лесная звезда\""));
        QCOMPARE(card.eShortName->text(), QStringLiteral("ООО \"Лесная звезда\""));
        QCOMPARE(card.ePostalCode->text(), QStringLiteral("220070"));
        QCOMPARE(card.eCountryName->text(), QStringLiteral("Беларусь"));
        QCOMPARE(card.eCity->text(), QStringLiteral("г. Минск"));
        QCOMPARE(card.eStreetHome->text(), QStringLiteral("ул. Солтыса, д. 187, к. 2, офис 5"));
        QCOMPARE(card.eTelefon->text(), QStringLiteral("+375 17 388-10-01"));
        card.cxBanks->setEditValue(1);
        card.isSignExtOrg->setChecked(true);
    };
    // The action reaches ExecCard, which runs the fill above and saves the card.
    list->actNew->trigger();
    QCOMPARE(list->cardsSaved, 1);
    // One more row after the save shows that the list was read again with the new organisation in
    // it.
    QCOMPARE(list->DbBase()->DataSet()->RecordCount(), before + 1);
    // The saved organisation is the current row of the list read again.
    QCOMPARE(list->CurrentValue(QStringLiteral("unp")).toString(), QStringLiteral("190000001"));
    QCOMPARE(list->CurrentValue(QStringLiteral("street_home")).toString(),
             QStringLiteral("ул. Солтыса, д. 187, к. 2, офис 5"));
    QCOMPARE(list->CurrentValue(QStringLiteral("bank_id")).toInt(), 1);
    QVERIFY(StrIsTrue(list->CurrentValue(QStringLiteral("ext_org")).toString()));
    // cIsBlocked was left as the card opened it, so the new organisation is not blocked.
    QVERIFY(!StrIsTrue(list->CurrentValue(QStringLiteral("is_blocked")).toString()));
    QCOMPARE(list->CurrentValue(QStringLiteral("user_create_name")).toString(), QStringLiteral("admin"));

    // Edited again, the card shows what was saved and blocks the organisation.
    FRecorder->messages.clear();
    // Replaces the filler for the edit. Index 0 of cIsBlocked is the choice that makes is_blocked
    // true, as checked below.
    list->fill = [&](TfrmOrganizationsAdd& card) {
        QCOMPARE(card.windowTitle(), QStringLiteral("Редактирование"));
        QCOMPARE(card.eCity->text(), QStringLiteral("г. Минск"));
        QVERIFY(card.isSignExtOrg->isChecked());
        card.cIsBlocked->setCurrentIndex(0);
    };
    list->actEdit->trigger();
    QCOMPARE(list->cardsSaved, 2);
    // No message at all: editing asks no question, and the register is not consulted here.
    QCOMPARE(FRecorder->messages, QStringList());
    QVERIFY(StrIsTrue(list->CurrentValue(QStringLiteral("is_blocked")).toString()));
    QCOMPARE(list->CurrentValue(QStringLiteral("user_update_name")).toString(), QStringLiteral("admin"));
}

void TestOrgStack::registerAnswersInTheCard_data() {
    QTest::addColumn<QString>("unp");
    // The messages the check shows, each the whole text or its beginning.
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("streetHome");
    QTest::newRow("entrepreneur") << "190000002"
                                  << QStringList{"Запрос: " + TfrmOrganizationsAdd::FillQuestion}
                                  << "Индивидуальный предприниматель Лесницкий Андрей Михайлович"
                                  << "ул. Садовая, д. 7";
    QTest::newRow("blocked") << "190000003"
                             << QStringList{"Информация: " + TfrmOrganizationsAdd::BlockedMessage} << ""
                             << "";
    QTest::newRow("no house or premises")
        << "190000004" << QStringList{"Запрос: " + TfrmOrganizationsAdd::FillQuestion}
        << "Открытое акционерное общество \"Боровое\""
        << "ул. Лесная";
    QTest::newRow("unknown") << "190000005"
                             << QStringList{"Информация: " + TfrmOrganizationsAdd::NotFoundMessage} << ""
                             << "";
    // A failure of the register is told once; it is not "not found".
    QTest::newRow("HTTP 500") << "190000006"
                              << QStringList{"Информация: HTTPError поднята ошибка, с сообщением : HTTP 500"}
                              << ""
                              << "";
    QTest::newRow("slower than the time-out")
        << "190000007" << QStringList{"Информация: " + TEgrIntegrator::TimeoutMessage} << ""
        << "";
}

// Opens a new card on its own, with no list and no data set, and runs the check through the action
// rather than the button. Messages are matched by count and then by prefix, so texts such as the
// HTTP 500 one may carry more detail after the expected start.
void TestOrgStack::registerAnswersInTheCard() {
    QFETCH(QString, unp);
    QFETCH(QStringList, messages);
    QFETCH(QString, fullName);
    QFETCH(QString, streetHome);
    Login(QStringLiteral("admin"));
    TfrmOrganizationsAdd card(TFormArgs{nullptr, 0, false, false, QStringLiteral("frmOrganizationsAdd")});
    card.InitCard(0, nullptr);
    card.Egr().SetReadTimeout(RegisterTimeoutMs);
    card.eUNP->setText(unp);
    card.actCheckUNP->trigger();
    QCOMPARE(FRecorder->messages.size(), messages.size());
    for (qsizetype i = 0; i < messages.size(); ++i)
        QVERIFY2(FRecorder->messages.at(i).startsWith(messages.at(i)), qPrintable(FRecorder->messages.at(i)));
    QCOMPARE(card.eFullName->text(), fullName);
    QCOMPARE(card.eStreetHome->text(), streetHome);
}

// The demo user can read organisations, but the list disables new, edit and delete. A card opened
// directly on the list's data has cIsBlocked disabled too. Its save must be refused by the server
// with the missing-rights message.
void TestOrgStack::clerkCannotSave() {
    Login(QStringLiteral("demo"));
    auto list = OpenList();
    list->actGoFilter->trigger();
    QVERIFY2(list->HasRows(), "the clerk reads the organisations");
    for (QAction* a : {list->actNew, list->actEdit, list->actDel})
        QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
    // Sent past the form, the save is refused by the server and nothing is written.
    TfrmOrganizationsAdd card(TFormArgs{nullptr, 0, false, false, QStringLiteral("frmOrganizationsAdd")});
    card.InitCard(1, list->DbBase());
    QVERIFY(!card.cIsBlocked->isEnabled());
    const QString name = card.eFullName->text();
    card.eFullName->setText(name + QStringLiteral(" (чужое)"));
    QVERIFY(!card.Save());
    QVERIFY2(FRecorder->messages.join(u'\n').contains(
                 QStringLiteral("Недостаточно прав для изменения организаций")),
             qPrintable(FRecorder->messages.join(u'\n')));
    // The list is read again from the server, so the unchanged full name proves that nothing was
    // written.
    list->actGoFilter->trigger();
    QCOMPARE(list->CurrentValue(QStringLiteral("full_name")).toString(), name);
}

QTEST_MAIN(TestOrgStack)
#include "tst_orgstack.moc"
