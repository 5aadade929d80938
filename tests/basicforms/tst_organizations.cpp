// The organisations list, its card and the executors' lookup against a stand-in gateway: the
// filter of each load, the "(F7)" refusals before the first load, the refusal of deleted and
// blocked rows in a lookup, the row colours, the card's permit level and saving lists, and names
// for every control a user can reach.

#include "../gateway/TestGatewayJson.h"
#include "../gateway/TestGatewayServer.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmOrgExecutor.h"
#include "ufrmOrganizations.h"
#include "ufrmOrganizationsAdd.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <memory>

namespace {

class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return r.flags == mfOk ? mrOk : mrYes;
    }
    QStringList messages;
};

// Each name lines up with the type at the same index, and every row of FRows must give the values
// in this order.
const QStringList OrgFields = {"organization_id",  "short_name", "full_name", "unp",
                               "is_blocked",       "is_deleted", "ext_org",   "bank_id",
                               "reg_decision_date"};
const QStringList OrgTypes = {"ftInteger", "ftString",  "ftString",  "ftString", "ftBoolean",
                              "ftBoolean", "ftBoolean", "ftInteger", "ftDate"};

// The descriptions the server keeps: the fields a lookup returns.
const QString ListXml = QStringLiteral(
    R"(<sprav id="201" category="Справочники" name="Организации" tablename="silva.organizations" keyfield="organization_id" listfield="short_name" namesys="frmOrganizations" multiselect="false"><fields-list>)"
    R"(<field orderid="1" name="organization_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>)"
    R"(<field orderid="2" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="250" width="220" readonly="true" visible="true" genparam="true" group="false"/>)"
    R"(<field orderid="3" name="is_blocked" datatype="ftBoolean" sort="" title="Блокировано" size="0" width="90" readonly="true" visible="true" genparam="true" group="false"/>)"
    R"(<field orderid="4" name="is_deleted" datatype="ftBoolean" sort="" title="Удалено" size="0" width="80" readonly="true" visible="true" genparam="false" group="false"/>)"
    R"(</fields-list></sprav>)");
const QString ExecutorXml = QStringLiteral(
    R"(<sprav id="101333" category="Справочники" name="Организации" tablename="silva.organizations" keyfield="organization_id" listfield="organization_name" namesys="frmOrgExecutor" multiselect="false"><fields-list>)"
    R"(<field orderid="1" name="organization_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>)"
    R"(<field orderid="2" name="organization_name" datatype="ftString" sort="" title="Краткое наименование" size="250" width="240" readonly="true" visible="true" genparam="false" group="false"/>)"
    R"(</fields-list></sprav>)");

// Builds the one-row answer of a save. The error text is empty only for code "0"; for example,
// ("42501", "2004") gives the row "42501", "Отказано", "1", "2004".
QByteArray SetAnswer(const QString& code, const QString& id) {
    return GatewayAnswer({"r_errcode", "r_errtext", "r_rows", "r_id"},
                         {"ftString", "ftString", "ftInteger", "ftInteger"},
                         {{code, code == QLatin1String("0") ? QString() : QStringLiteral("Отказано"),
                           QStringLiteral("1"), id}});
}

// Every control of form that takes the keyboard focus and has no name a screen reader could say;
// the tool bars are left out (the main window names their buttons when it shows them).
QStringList NamelessControls(QWidget* form) {
    QStringList out;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        // Skips widgets that take no focus, are hidden within the form, or pass their focus to a
        // proxy.
        if (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(form) || w->focusProxy())
            continue;
        bool inBar = false;
        // Walks the ancestors up to the form; a tool bar, or any ancestor for which fieldEditor is
        // non-null, excludes the widget.
        for (QWidget* p = w->parentWidget(); p && p != form; p = p->parentWidget())
            inBar = inBar || qobject_cast<QToolBar*>(p) || fieldEditor(p);
        if (inBar)
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        // A name of blanks only counts as no name; each entry is the class name, a space and the
        // object name.
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
            out << w->metaObject()->className() + QStringLiteral(" ") + w->objectName();
    }
    return out;
}

} // namespace

class TestOrganizations : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void loadsCarryTheirFilter_data();
    void loadsCarryTheirFilter();
    void nothingBeforeTheFirstLoad();
    void lookupRefusesDeletedAndBlocked_data();
    void lookupRefusesDeletedAndBlocked();
    void rowsAreColouredByState();
    void cardBlocksOnlyAtTheHeadLevel_data();
    void cardBlocksOnlyAtTheHeadLevel();
    void cardSavesTheWholeRecord();
    void refusedSaveReadsTheListAgain();
    void executorsLeaveOutTheChosen();
    void everyControlHasAName();

private:
    TFormArgs ListArgs() const { return {}; }
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TestGatewayServer> FServer;
    std::unique_ptr<TResource> FResource;
    QList<TGatewayCall> FCalls;
    QList<QStringList> FRows;
    // The permit level returned to user_check_permit_level_get; an empty string makes that answer
    // carry no rows.
    QString FLevel = QStringLiteral("1");
    // The r_errcode given to organizations_set; "0" is the only code that comes with an empty
    // error text.
    QString FSetCode = QStringLiteral("0");
};

void TestOrganizations::init() {
    qunsetenv("http_proxy");
    FDir = std::make_unique<QTemporaryDir>();
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    // The fixture object is shared by all test functions, so the per-test state is reset here.
    FCalls.clear();
    FLevel = QStringLiteral("1");
    FSetCode = QStringLiteral("0");
    // The default rows: organisation 4 is active, with bank 2 and a decision date; 2004 is
    // blocked, marked external, and has no bank or date. Tests that pick source row 1 mean 2004.
    FRows = {{"4", "ГЛХУ \"Борковский лесхоз\"", "Государственное учреждение", "200000011", "false", "false",
              "false", "2", "2020-03-01"},
             {"2004", "ЧПУП \"Пиломатериалы\"", "Частное предприятие", "400000104", "true", "false", "true",
              "", ""}};
    // Any function not matched below, in practice organizations_get, gets the organisation rows.
    FServer = std::make_unique<TestGatewayServer>([this](const QByteArray& body) {
        const TGatewayCall c = ParseGatewayCall(body);
        FCalls << c;
        if (c.func == QLatin1String("sprav_get"))
            return GatewayAnswer(
                {"bank_id", "full_name", "short_name"}, {"ftInteger", "ftString", "ftString"},
                {{"1", "Беларусбанк", "Беларусбанк"}, {"2", "Белагропромбанк", "Белагропромбанк"}});
        if (c.func == QLatin1String("user_check_permit_level_get"))
            return GatewayAnswer({"user_check_permit_level"}, {"ftInteger"},
                                 FLevel.isEmpty() ? QList<QStringList>{} : QList<QStringList>{{FLevel}});
        if (c.func == QLatin1String("organizations_set"))
            return SetAnswer(FSetCode, QStringLiteral("2004"));
        if (c.func == QLatin1String("user_contract_executor_get"))
            return GatewayAnswer({"organization_id", "organization_name"}, {"ftInteger", "ftString"},
                                 {{"6", "ГЛХУ \"Дубравский лесхоз\""}});
        return GatewayAnswer(OrgFields, OrgTypes, FRows);
    });
    FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
    FResource->SessionInfo.HostName = FServer->url();
    FResource->SessionInfo.Shema = QStringLiteral("silva");
    FResource->SessionInfo.token_id = QStringLiteral("TOKEN");
}

void TestOrganizations::cleanup() {
    // Releases everything in the reverse order of creation, the resource before the server it
    // points at.
    FResource.reset();
    FServer.reset();
    FScope.reset();
    FRecorder.reset();
    FDir.reset();
}

// "triple" is the expected parameters 1 to 3 of the load: field names, values and operators, each
// a "~"-joined list. For example, the name "лес" turns into UPPER(A.full_name) with the operator
// "like" and the value $$ЛЕС$$, next to A.unp = 200000011.
void TestOrganizations::loadsCarryTheirFilter_data() {
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("idOrg");
    QTest::addColumn<bool>("legalEntity");
    QTest::addColumn<bool>("highLevelHide");
    QTest::addColumn<QStringList>("triple");
    // The subselect is expected word for word as the value of the "in" condition.
    const QString legal = TfrmOrganizations::LegalEntitySubselect;
    QTest::newRow("Все") << 0 << ""
                         << "" << false << false << QStringList{"", "", ""};
    QTest::newRow("Действующие") << 1 << ""
                                 << "" << false << false << QStringList{"A.is_blocked", "False", "="};
    QTest::newRow("Блокированные") << 2 << ""
                                   << "" << false << false << QStringList{"A.is_blocked", "True", "="};
    QTest::newRow("name and register number")
        << 0 << "лес"
        << "" << false << false << QStringList{"UPPER(A.full_name)~A.unp", "$$ЛЕС$$~200000011", "like~="};
    // The opener's keys "4,5" are added after the blocked condition as "in" with the value (4,5).
    QTest::newRow("keys of the opener")
        << 1 << ""
        << "4,5" << false << false << QStringList{"A.is_blocked~A.organization_id", "False~(4,5)", "=~in"};
    // Hiding the high levels adds D.level_parent in (3,4) after the legal-entity condition.
    QTest::newRow("legal entities, high levels hidden")
        << 0 << ""
        << "" << true << true << QStringList{"A.organization_id~D.level_parent", legal + "~(3,4)", "in~in"};
}

void TestOrganizations::loadsCarryTheirFilter() {
    QFETCH(int, shown);
    QFETCH(QString, name);
    QFETCH(QString, idOrg);
    QFETCH(bool, legalEntity);
    QFETCH(bool, highLevelHide);
    QFETCH(QStringList, triple);
    TfrmOrganizations list({});
    list.pIdOrg = idOrg;
    list.pIsLegalEntity = legalEntity;
    list.pIsHighLevelHide = highLevelHide;
    list.show();
    // The first load waits for F7: no rows, only the columns.
    QCOMPARE(FCalls.last().func, QStringLiteral("organizations_get"));
    // Before F7 the field list of the load starts with the literal "1", the filter that
    // nothingBeforeTheFirstLoad checks in full.
    QCOMPARE(FCalls.last().params.mid(1, 3).value(0).split(u'~').first(), QStringLiteral("1"));
    list.cIsDeleted->setCurrentIndex(shown);
    if (!name.isEmpty()) {
        list.eFullName->setText(name);
        // The register number is set together with the name, which is why that row expects both
        // conditions.
        list.eUNP->setText(QStringLiteral("200000011"));
    }
    list.actGoFilter->trigger();
    QCOMPARE(FCalls.last().func, QStringLiteral("organizations_get"));
    const QStringList p = FCalls.last().params;
    // Seven parameters: the token, the triple, then "~False" at indexes 4 and 6; index 5 is not
    // checked.
    QCOMPARE(p.size(), 7);
    QCOMPARE(p.mid(1, 3), triple);
    QCOMPARE(p.value(0), QStringLiteral("TOKEN"));
    QCOMPARE(p.value(4), QStringLiteral("~False"));
    QCOMPARE(p.value(6), QStringLiteral("~False"));
    // After a filtered load the list no longer counts as waiting for its first one.
    QVERIFY(!list.FirstFiltered);
}

void TestOrganizations::nothingBeforeTheFirstLoad() {
    TfrmOrganizations list({});
    list.SetpPermitsStr(QStringLiteral("1,2,4"));
    list.show();
    // Without pExists the load sends only "1", "0", "=", and the list stays in its waiting state.
    QCOMPARE(FCalls.last().params.mid(1, 3), (QStringList{"1", "0", "="}));
    QVERIFY(list.FirstFiltered);
    list.actNew->trigger();
    list.actEdit->trigger();
    list.actDel->trigger();
    // Each of new, edit and delete is refused with its own information message, in the order
    // triggered.
    QCOMPARE(FRecorder->messages, (QStringList{"Информация: " + TfrmOrganizations::NeedDataToAdd,
                                               "Информация: " + TfrmOrganizations::NeedDataToEdit,
                                               "Информация: " + TfrmOrganizations::NeedDataToDelete}));
    // Asked to load at once, the list shows its rows with the filter at its first load.
    TfrmOrganizations loaded({});
    loaded.pExists = true;
    loaded.show();
    // A load at once filters on A.is_blocked = False and sends "~True" at index 4, where the F7
    // loads send "~False".
    QCOMPARE(FCalls.last().params.mid(1, 4), (QStringList{"A.is_blocked", "False", "=", "~True"}));
    QVERIFY(loaded.HasRows());
    QVERIFY(!loaded.FirstFiltered);
}

// A row is expected to be chosen only when it is neither deleted nor blocked, or when
// pIsBlockedAllow is set.
void TestOrganizations::lookupRefusesDeletedAndBlocked_data() {
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QString>("blocked");
    QTest::addColumn<bool>("blockedAllow");
    QTest::addColumn<bool>("chosen");
    QTest::newRow("active") << "false"
                            << "false" << false << true;
    QTest::newRow("blocked") << "false"
                             << "true" << false << false;
    QTest::newRow("deleted") << "true"
                             << "false" << false << false;
    QTest::newRow("deleted and blocked") << "true"
                                         << "true" << false << false;
    QTest::newRow("blocked, allowed") << "false"
                                      << "true" << true << true;
    QTest::newRow("deleted, allowed") << "true"
                                      << "false" << true << true;
}

void TestOrganizations::lookupRefusesDeletedAndBlocked() {
    QFETCH(QString, deleted);
    QFETCH(QString, blocked);
    QFETCH(bool, blockedAllow);
    QFETCH(bool, chosen);
    // is_blocked comes before is_deleted in the row, following OrgFields.
    FRows = {{"2004", "ЧПУП", "Частное предприятие", "400000104", blocked, deleted, "false", "", ""}};
    TfrmOrganizations list({});
    QVERIFY(list.GetSettingForm(ListXml));
    list.pExists = true;
    list.pIsBlockedAllow = blockedAllow;
    // The result is set to Rejected beforehand, so a refused choice leaves it Rejected instead of
    // a leftover value.
    list.PrepareModal();
    list.show();
    list.setResult(QDialog::Rejected);
    QVERIFY(list.HasRows());
    list.ModalSelect();
    // An accepted choice returns key 2004 and shows no message; a refusal shows one error and
    // returns nothing.
    QCOMPARE(list.result(), int(chosen ? QDialog::Accepted : QDialog::Rejected));
    if (chosen) {
        QCOMPARE(FRecorder->messages, QStringList());
        QCOMPARE(list.ReturnId(), 2004);
    } else {
        QCOMPARE(FRecorder->messages, QStringList{"Ошибка: " + TfrmOrganizations::BlockedChoiceMessage});
        QCOMPARE(list.ReturnCount(), 0);
    }
}

void TestOrganizations::rowsAreColouredByState() {
    // All four combinations of blocked and deleted, one per row.
    FRows = {{"1", "А", "А", "", "false", "false", "false", "", ""},
             {"2", "Б", "Б", "", "true", "false", "false", "", ""},
             {"3", "В", "В", "", "false", "true", "false", "", ""},
             {"4", "Г", "Г", "", "true", "true", "false", "", ""}};
    TfrmOrganizations list({});
    list.pExists = true;
    list.show();
    const TStyleRepository& s = FResource->Styles();
    const QAbstractItemModel& m = *list.grBase->sourceModel();
    // Asks the grid's row style function for a source row; no style, or a style without a
    // background, counts as an invalid QColor, which is what the first row expects.
    const auto background = [&](int row) {
        const auto style = list.grBase->rowStyle()(m, row);
        return style && style->background ? *style->background : QColor();
    };
    QCOMPARE(m.rowCount(), 4);
    QCOMPARE(background(0), QColor());
    QCOMPARE(background(1), s.cxStyleBlocked.color);
    QCOMPARE(background(2), s.cxStyleDeleted.color);
    QCOMPARE(background(3), s.cxStyleDelBlock.color);
}

void TestOrganizations::cardBlocksOnlyAtTheHeadLevel_data() {
    QTest::addColumn<QString>("level");
    QTest::addColumn<bool>("mayBlock");
    QTest::newRow("head enterprise") << "1" << true;
    QTest::newRow("regional association") << "2" << false;
    QTest::newRow("forestry enterprise") << "3" << false;
    // An empty level makes the permit answer empty.
    QTest::newRow("no place in the tree") << "" << false;
}

void TestOrganizations::cardBlocksOnlyAtTheHeadLevel() {
    QFETCH(QString, level);
    QFETCH(bool, mayBlock);
    // Set before the list loads, so the permit call made for the card returns it.
    FLevel = level;
    TfrmOrganizations list({});
    list.pExists = true;
    list.show();
    // Row 1 is organisation 2004, which is blocked and external; the edit card is expected to show
    // both.
    list.grBase->setCurrentSourceRow(1);
    TfrmOrganizationsAdd card({});
    card.InitCard(1, list.DbBase());
    QCOMPARE(card.cIsBlocked->isEnabled(), mayBlock);
    QCOMPARE(card.cIsBlocked->currentIndex(), 0); // "Да": the row is blocked
    QVERIFY(card.isSignExtOrg->isChecked());
    // A card made with 0 starts on "Нет" and follows the same permit rule.
    TfrmOrganizationsAdd created({});
    created.InitCard(0, list.DbBase());
    QCOMPARE(created.cIsBlocked->currentText(), QStringLiteral("Нет"));
    QCOMPARE(created.cIsBlocked->isEnabled(), mayBlock);
}

void TestOrganizations::cardSavesTheWholeRecord() {
    // Without setCurrentSourceRow the current row is organisation 4.
    TfrmOrganizations list({});
    list.pExists = true;
    list.show();
    TfrmOrganizationsAdd card({});
    card.InitCard(1, list.DbBase());
    QCOMPARE(card.eFullName->text(), QStringLiteral("Государственное учреждение"));
    QCOMPARE(card.cxBanks->editValue().toInt(), 2);
    card.eShortName->clear(); // an emptied field is left out, and so emptied on the server
    card.eStreetHome->setText(QStringLiteral("ул. Лесная, д. 3"));
    QVERIFY(card.Save());
    QCOMPARE(FCalls.last().func, QStringLiteral("organizations_set"));
    // The key and the token come first, then the field names and their values as two "~"-joined
    // lists in the same order. short_name, emptied above, is absent from both lists; bank_id 2 and
    // the two flags come from the row.
    QCOMPARE(
        FCalls.last().params,
        (QStringList{"4", "TOKEN", "full_name~unp~reg_decision_date~street_home~bank_id~is_blocked~ext_org",
                     "Государственное учреждение~200000011~2020-03-01~ул. Лесная, д. 3~2~false~false"}));

    // The separator of the lists cannot travel inside a value.
    TfrmOrganizationsAdd created({});
    created.InitCard(0, list.DbBase());
    created.eFullName->setText(QStringLiteral("ООО ~Тильда~"));
    const qsizetype before = FCalls.size();
    // A value holding "~" is refused before any call is sent, and the error names the field.
    QVERIFY(!created.Save());
    QCOMPARE(FCalls.size(), before);
    QCOMPARE(FRecorder->messages.last(),
             QStringLiteral("Ошибка: Поле \"Полное наименование\" содержит недопустимый символ \"~\""));
    // A new card's key is sent as "~NULL".
    QCOMPARE(created.KeyParam(), QStringLiteral("~NULL"));
}

void TestOrganizations::refusedSaveReadsTheListAgain() {
    // Any code other than "0" makes the save fail.
    FSetCode = QStringLiteral("42501");
    TfrmOrganizations list({});
    list.pExists = true;
    list.show();
    list.grBase->setCurrentSourceRow(1);
    TfrmOrganizationsAdd card({});
    card.InitCard(1, list.DbBase());
    card.setResult(QDialog::Rejected);
    card.eFullName->setText(QStringLiteral("Новое имя"));
    QVERIFY(!card.Save());
    QCOMPARE(card.result(), int(QDialog::Rejected));
    // After the refused save the list is read again, so the last call is a load rather than the
    // save.
    QCOMPARE(FCalls.last().func, QStringLiteral("organizations_get"));
    // The list stays on the organisation the card edits.
    QCOMPARE(list.DbBase()->DataSet()->FieldByName(QStringLiteral("organization_id"))->AsInteger(), 2004);
    // The card keeps what the user typed.
    QCOMPARE(card.eFullName->text(), QStringLiteral("Новое имя"));
}

void TestOrganizations::executorsLeaveOutTheChosen() {
    TfrmOrgExecutor executors({});
    QVERIFY(executors.GetSettingForm(ExecutorXml));
    // With no data given, no keys are sent ("~Null").
    QCOMPARE(executors.ChosenParam(), QStringLiteral("~Null"));
    TfrmOrganizations list({});
    list.pExists = true;
    list.show();
    executors.SetData(list.DbBase()->DataSet());
    // The keys of every row of the given data set, in row order, make up the array that is sent.
    QCOMPARE(executors.ChosenParam(), QStringLiteral("~array[4,2004]"));
    QVERIFY(executors.GetData());
    QCOMPARE(FCalls.last().func, QStringLiteral("user_contract_executor_get"));
    QCOMPARE(FCalls.last().params, (QStringList{"TOKEN", "~array[4,2004]"}));
    QVERIFY(executors.HasRows());
    executors.ModalSelect();
    QCOMPARE(executors.ReturnId(), 6);
}

void TestOrganizations::everyControlHasAName() {
    TfrmOrganizations list({});
    list.show();
    // The list is checked before any load, and the card with no data set.
    QCOMPARE(NamelessControls(&list), QStringList());
    TfrmOrganizationsAdd card({});
    card.InitCard(0, nullptr);
    card.show();
    QCOMPARE(NamelessControls(&card), QStringList());
}

QTEST_MAIN(TestOrganizations)
#include "tst_organizations.moc"
