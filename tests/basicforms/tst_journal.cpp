// The storage journal, the document type actions and the check log against a stand-in gateway:
// the periods the journal may ask for, the order of its own filter items, the refusals that send
// nothing, each type's ticks in one call (a refused type named, its ticks kept, the others saved),
// the deletion of a type in use, the check log's parameters, its document lookup and map, and
// that every focusable control has a name.

#include "../gateway/TestGatewayJson.h"
#include "../gateway/TestGatewayServer.h"
#include "TClientDataSet.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "uStorageJournalFilter.h"
#include "ufmDocStorageCheckLog.h"
#include "ufmDocStorageTypeActions.h"
#include "ufmStorageOperations.h"

#include <QAccessible>
#include <QProgressBar>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Tests the storage journal, its period and filter helpers, the document type actions form and the
// check log against a local TestGatewayServer whose lambda answers each gateway function from the
// fixture's fields. init builds fresh objects for every test: a TRecorder installed through
// ScopedMessageHandler, the server, and a TResource whose session points at the server and whose
// form descriptions come from FormSettingsRows. Every request is parsed and appended to FCalls, so
// tests check what was sent through LastCall and CallCount, while FActions, FRefusedTypes,
// FDeleteCode and FDocFound steer what the server answers. cleanup releases the objects in the
// reverse order of their creation.
class TRecorder : public TMessageHandler {
public:
    // Keeps each message as "caption: message" so tests can compare exact texts. Plain notices
    // (mfOk) get mrOk and any other request gets mrYes, so confirmation prompts such as the
    // deletion question are accepted without a user.
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return r.flags == mfOk ? mrOk : mrYes;
    }
    QStringList messages;
};

// Builds a one-row answer shaped like a procedure result: error code, error text, a row count
// fixed at 1 and the id echoed back. The server answers "0" with an empty text for success and
// passes other codes when a test wants the call refused.
QByteArray ResultAnswer(const QString& code, const QString& text, const QString& id) {
    return GatewayAnswer({QStringLiteral("r_errcode"), QStringLiteral("r_errtext"), QStringLiteral("r_rows"),
                          QStringLiteral("r_id")},
                         {QStringLiteral("ftString"), QStringLiteral("ftString"), QStringLiteral("ftInteger"),
                          QStringLiteral("ftInteger")},
                         {{code, text, QStringLiteral("1"), id}});
}

// Column names of the type-action rows, matched by index with kActionTypes. The served answer, the
// form description's fields and every row list in FActions and ticksPerType_data follow this
// order: type, action, code, name, tick.
const QStringList kActionFields = {QStringLiteral("doc_storage_type_id"), QStringLiteral("storage_action_id"),
                                   QStringLiteral("code"), QStringLiteral("storage_action_name"),
                                   QStringLiteral("is_action")};
const QStringList kActionTypes = {QStringLiteral("ftInteger"), QStringLiteral("ftInteger"),
                                  QStringLiteral("ftString"), QStringLiteral("ftString"),
                                  QStringLiteral("ftBoolean")};

// The descriptions the forms read: the type actions' rows are its first extra grid.
std::unique_ptr<TClientDataSet> FormSettingsRows() {
    // An in-memory table with the three columns the resource reads form descriptions from; it
    // holds one row, the description of frmDocStorageTypeActions.
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("appform_id"), TFieldType::ftInteger);
    ds->FieldDefs().Add(QStringLiteral("form_name"), TFieldType::ftString, 100);
    ds->FieldDefs().Add(QStringLiteral("form_xml"), TFieldType::ftMemo);
    ds->CreateDataSet();
    QString fields;
    // Each action column becomes one field element numbered from 1. Only is_action gets
    // readonly="false", so in the grid the tick column can be edited while the key, code and name
    // columns cannot.
    for (int i = 0; i < kActionFields.size(); ++i)
        fields +=
            QStringLiteral(R"(<field orderid="%1" name="%2" datatype="%3" sort="" title="%2" size="0" )"
                           R"(width="80" readonly="%4" visible="true" genparam="false" group="false"/>)")
                .arg(i + 1)
                .arg(kActionFields[i], kActionTypes[i],
                     kActionFields[i] == QLatin1String("is_action") ? QStringLiteral("false")
                                                                    : QStringLiteral("true"));
    ds->Append();
    ds->FieldByName(QStringLiteral("appform_id"))->SetAsInteger(2403);
    ds->FieldByName(QStringLiteral("form_name"))->SetAsString(QStringLiteral("frmDocStorageTypeActions"));
    // keyfield and listfield name the type id and code columns, and the empty fields-list leaves
    // the description with no main grid columns, only the extra grid built from the loop above.
    ds->FieldByName(QStringLiteral("form_xml"))
        ->SetAsString(
            QStringLiteral(R"(<sprav id="2403" category="А" name="Действия" tablename="t" )"
                           R"(keyfield="doc_storage_type_id" listfield="code" )"
                           R"(namesys="frmDocStorageTypeActions" multiselect="false"><fields-list/>)"
                           R"(<gridsExt-list><grid>)") +
            fields + QStringLiteral("</grid></gridsExt-list></sprav>"));
    ds->Post();
    return ds;
}

} // namespace

// One test per form behaviour; the *_data slots feed table rows to the slot of the same name
// through QFETCH.
class TestJournal : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void journalPeriods_data();
    void journalPeriods();
    void filterItemsInOrder_data();
    void filterItemsInOrder();
    void refusalsSendNothing_data();
    void refusalsSendNothing();
    void journalCallParameters();
    void ticksPerType_data();
    void ticksPerType();
    void refusedTypeIsNamedAndKeepsItsTicks();
    void typeInUseIsRefusedWithItsText();
    void checkLogParameters();
    void checkLogOpensTheDocumentOrSaysItIsMissing();
    void noNamelessFocusableControl();

private:
    TGatewayCall LastCall(const QString& func) const;
    int CallCount(const QString& func) const;
    // Temporary folder that holds the resource's local files; each test gets a new one.
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TestGatewayServer> FServer;
    std::unique_ptr<TResource> FResource;
    // Every parsed request in the order it arrived; cleared in init so counts start at zero in
    // each test.
    QList<TGatewayCall> FCalls;
    // Rows served for doc_storage_type_actions_get, in kActionFields order; a test may replace
    // them before building the form.
    QList<QStringList> FActions;
    // Type ids for which doc_storage_type_actions_set answers with an error instead of success.
    QStringList FRefusedTypes;
    // Error code returned by doc_storage_types_del; "0" means the deletion succeeds.
    QString FDeleteCode = QStringLiteral("0");
    // When false, docs_storages_get answers with no rows, so a document looked up by number is not
    // found.
    bool FDocFound = true;
};

void TestJournal::init() {
    // Keeps requests to the local server from being routed through a proxy named in the
    // environment.
    qunsetenv("http_proxy");
    FDir = std::make_unique<QTemporaryDir>();
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    FCalls.clear();
    FRefusedTypes.clear();
    FDeleteCode = QStringLiteral("0");
    FDocFound = true;
    // Default action rows: type 3 has RECEIPT ticked and ISSUE unticked, type 7 has RECEIPT
    // unticked and CONVERT ticked. refusedTypeIsNamedAndKeepsItsTicks relies on exactly these four
    // rows in this order.
    FActions = {{"3", "1", "RECEIPT", "Приход", "true"},
                {"3", "2", "ISSUE", "Расход", "false"},
                {"7", "1", "RECEIPT", "Приход", "false"},
                {"7", "4", "CONVERT", "Перевод", "true"}};
    FServer = std::make_unique<TestGatewayServer>([this](const QByteArray& body) {
        const TGatewayCall c = ParseGatewayCall(body);
        FCalls << c;
        // The function name may arrive with the schema prefix "silva."; mid(6) drops those six
        // characters so one comparison covers both forms.
        const QString f = c.func.startsWith(QLatin1String("silva.")) ? c.func.mid(6) : c.func;
        if (f == QLatin1String("doc_storage_type_actions_get"))
            return GatewayAnswer(kActionFields, kActionTypes, FActions);
        if (f == QLatin1String("doc_storage_type_actions_set")) {
            // Only the first parameter, the type id, decides the refusal, and that same id is
            // echoed back as r_id.
            if (FRefusedTypes.contains(c.params.value(0)))
                return ResultAnswer(QStringLiteral("42501"), QStringLiteral("Недостаточно прав"),
                                    c.params.value(0));
            return ResultAnswer(QStringLiteral("0"), QString(), c.params.value(0));
        }
        // Any nonzero code comes with a non-empty error text, so the form sees a failed deletion
        // whose own text differs from the message the test expects.
        if (f == QLatin1String("doc_storage_types_del"))
            return ResultAnswer(FDeleteCode,
                                FDeleteCode == QLatin1String("0") ? QString() : QStringLiteral("занят"),
                                c.params.value(0));
        // One document, id 101, when found; otherwise an empty answer with the same two columns.
        if (f == QLatin1String("docs_storages_get"))
            return GatewayAnswer({QStringLiteral("doc_storage_id"), QStringLiteral("number_doc")},
                                 {QStringLiteral("ftInteger"), QStringLiteral("ftString")},
                                 FDocFound
                                     ? QList<QStringList>{{QStringLiteral("101"), QStringLiteral("АП-0101")}}
                                     : QList<QStringList>{});
        // One check row whose latitude uses a decimal comma and whose longitude uses a dot, so the
        // map test sees how the form writes the comma.
        if (f == QLatin1String("doc_storage_checking_get"))
            return GatewayAnswer({QStringLiteral("doc_storage_check_id"), QStringLiteral("number_doc"),
                                  QStringLiteral("geo_latitude"), QStringLiteral("geo_longitude")},
                                 {QStringLiteral("ftInteger"), QStringLiteral("ftString"),
                                  QStringLiteral("ftString"), QStringLiteral("ftString")},
                                 {{QStringLiteral("1"), QStringLiteral("АП-0101"), QStringLiteral("53,9"),
                                   QStringLiteral("27.56")}});
        // Any other function, for example the journal's registry_operations_storages_get, gets an
        // empty one-column answer, so such calls succeed and return no rows.
        return GatewayAnswer({QStringLiteral("id")}, {QStringLiteral("ftInteger")}, {});
    });
    FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
    FResource->SessionInfo.HostName = FServer->url();
    FResource->SessionInfo.Shema = QStringLiteral("silva");
    FResource->SessionInfo.token_id = QStringLiteral("TOKEN");
    // Level 3 and department/organisation 4 are the session values the journal and check log
    // parameter tests expect to see sent.
    FResource->SessionInfo.UserLevel = 3;
    FResource->SessionInfo.UserDepId = 4;
    FResource->SessionInfo.UserOrgId = 4;
    // Set in init, before any test builds a form, so every form constructed later finds its
    // description here.
    FResource->SetFormSettings(FormSettingsRows());
}

void TestJournal::cleanup() {
    FResource.reset();
    FServer.reset();
    FScope.reset();
    FRecorder.reset();
    FDir.reset();
}

// Walks FCalls from the newest call back and matches by suffix, so a name sent with or without the
// schema prefix is found. With no match it returns a default TGatewayCall, whose params are empty,
// and the test's comparison then fails.
TGatewayCall TestJournal::LastCall(const QString& func) const {
    for (qsizetype i = FCalls.size() - 1; i >= 0; --i)
        if (FCalls[i].func.endsWith(func))
            return FCalls[i];
    return {};
}

// Uses the same suffix match as LastCall, so prefixed and unprefixed names are counted together.
int TestJournal::CallCount(const QString& func) const {
    return static_cast<int>(std::count_if(FCalls.begin(), FCalls.end(),
                                          [&func](const TGatewayCall& c) { return c.func.endsWith(func); }));
}

// Each row gives the two dates typed into the form and whether a period results, and if so its
// bounds. An empty bound is replaced by a fixed far date, an empty start also escapes the
// same-year rule, and an end before the start yields a one-day period on the start.
void TestJournal::journalPeriods_data() {
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::newRow("1 December to 15 January")
        << QDate(2025, 12, 1) << QDate(2026, 1, 15) << false << QDate() << QDate();
    QTest::newRow("a whole year") << QDate(2026, 1, 1) << QDate(2026, 12, 31) << true << QDate(2026, 1, 1)
                                  << QDate(2026, 12, 31);
    QTest::newRow("empty start: from 1980, no year check")
        << QDate() << QDate(2026, 3, 10) << true << QDate(1980, 1, 1) << QDate(2026, 3, 10);
    QTest::newRow("empty end: up to 3000")
        << QDate(2026, 3, 1) << QDate() << true << QDate(2026, 3, 1) << QDate(3000, 1, 1);
    QTest::newRow("both empty") << QDate() << QDate() << true << QDate(1980, 1, 1) << QDate(3000, 1, 1);
    QTest::newRow("end before start: the start's day")
        << QDate(2026, 3, 5) << QDate(2025, 3, 1) << true << QDate(2026, 3, 5) << QDate(2026, 3, 5);
}

void TestJournal::journalPeriods() {
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(bool, allowed);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    // JournalPeriod returns an empty optional for a refused range, so only allowed rows compare
    // the bounds.
    const auto p = JournalPeriod(start, end);
    QCOMPARE(p.has_value(), allowed);
    if (p)
        QCOMPARE(*p, (TJournalPeriod{from, to}));
}

// fields, values and operators are '~'-joined lists matched by position: the n-th field is
// compared with the n-th value using the n-th operator. The period item always comes last.
void TestJournal::filterItemsInOrder_data() {
    QTest::addColumn<bool>("everything");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("operators");
    QTest::newRow("every item") << true
                                << QStringLiteral(
                                       "A.doc_storage_type_id~label_number~technical_fit~ln.length_value~"
                                       "wd1.wooddoc_type_id~SL.quarter~SL.outlined~A.date_doc")
                                << QStringLiteral(
                                       "(3,5)~''АБ-12''~2~0 and 4.5~2~''12''~''5''~''2026-01-01'' AND "
                                       "''2026-03-31''")
                                << QStringLiteral("in~=~=~between~=~=~position~BETWEEN");
    QTest::newRow("only the period") << false << QStringLiteral("A.date_doc")
                                     << QStringLiteral("''2026-01-01'' AND ''2026-03-31''")
                                     << QStringLiteral("BETWEEN");
}

void TestJournal::filterItemsInOrder() {
    QFETCH(bool, everything);
    QFETCH(QString, fields);
    QFETCH(QString, values);
    QFETCH(QString, operators);
    TJournalConditions c;
    c.period = {QDate(2026, 1, 1), QDate(2026, 3, 31)};
    // Worked through the first row: types {3,5} give "(3,5)" with "in"; the label " АБ-12 " is
    // trimmed and wrapped in doubled single quotes; lengthTo "4,5" becomes "0 and 4.5" with
    // "between"; onlyOrderStorages adds wd1.wooddoc_type_id = 2; outlined is matched with
    // "position".
    if (everything) {
        c.docTypes = {3, 5};
        c.labelNumber = QStringLiteral(" АБ-12 ");
        c.technicalFit = 2;
        c.lengthTo = QStringLiteral("4,5");
        c.onlyOrderStorages = true;
        c.quarter = QStringLiteral("12");
        c.outlined = QStringLiteral("5");
    }
    TFilterParams f;
    AppendJournalConditions(f, c);
    QCOMPARE(f.fields, fields);
    QCOMPARE(f.values, values);
    QCOMPARE(f.operators, operators);
    // The other scope: all storages but the order's.
    c.onlyOrderStorages = false;
    // Excluding the order's storages turns the wooddoc item into a compound expression that also
    // lets rows with no wooddoc type through, and the plain field of the only-order scope no
    // longer appears as an item of its own.
    c.excludeOrderStorages = true;
    TFilterParams g;
    AppendJournalConditions(g, c);
    QVERIFY(g.fields.contains(QLatin1String("(wd1.wooddoc_type_id is null) or wd1.wooddoc_type_id")));
    QVERIFY(!g.fields.split(u'~').contains(QLatin1String("wd1.wooddoc_type_id")));
}

// Two ways the journal refuses before sending: a period crossing a new year, and no document type
// ticked. Each expects exactly one notice built from the form's own message constant.
void TestJournal::refusalsSendNothing_data() {
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<bool>("typeChecked");
    QTest::addColumn<QString>("message");
    QTest::newRow("across a new year") << QDate(2025, 12, 1) << QDate(2026, 1, 15) << true
                                       << QStringLiteral("Информация: ") + JournalPeriodRefusal;
    QTest::newRow("no document type") << QDate(2026, 1, 1) << QDate(2026, 1, 15) << false
                                      << QStringLiteral("Информация: ") + JournalDocTypesRequired;
}

void TestJournal::refusalsSendNothing() {
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(bool, typeChecked);
    QFETCH(QString, message);
    TfmStorageOperations journal({});
    // One document type, ticked or not according to the row, so only the refusal under test can
    // stop the filter.
    journal.cxccbDocTypes->addCheckItem(QStringLiteral("Акт приёмки"), 3, typeChecked);
    journal.cxdeBegin->setEditValue(start.startOfDay());
    journal.cxdeEnd->setEditValue(end.startOfDay());
    journal.ApplyFilter();
    QCOMPARE(FRecorder->messages, QStringList{message});
    // The refusal must stop the request itself, not just warn, so the journal's read function is
    // never called.
    QCOMPARE(CallCount(QStringLiteral("registry_operations_storages_get")), 0);
}

// The begin date stays empty, so the period's lower bound falls back to 1980-01-01. Types 3 and 6
// are ticked and 5 is not, which gives the "(3,6)" value.
void TestJournal::journalCallParameters() {
    TfmStorageOperations journal({});
    journal.cxccbDocTypes->addCheckItem(QStringLiteral("Акт приёмки"), 3, true);
    journal.cxccbDocTypes->addCheckItem(QStringLiteral("Перемещение"), 5, false);
    journal.cxccbDocTypes->addCheckItem(QStringLiteral("Отгрузка"), 6, true);
    journal.cxdeEnd->setEditValue(QDate(2026, 2, 1).startOfDay());
    journal.rbDepartment->setChecked(true);
    journal.cxbeMachine->setEditValue(QStringLiteral("АК 1234-7"));
    journal.ApplyFilter();
    QVERIFY2(FRecorder->messages.isEmpty(), qPrintable(FRecorder->messages.join(u'\n')));
    const TGatewayCall c = LastCall(QStringLiteral("registry_operations_storages_get"));
    // The first five positional parameters: the token, three values taken from the department
    // choice and the session set in init, then the machine text as typed.
    QCOMPARE(c.params.mid(0, 5),
             (QStringList{QStringLiteral("TOKEN"), QStringLiteral("1"), QStringLiteral("4"),
                          QStringLiteral("3"), QStringLiteral("АК 1234-7")}));
    // Items 5 to 7 are the '~'-joined fields, values and operators from AppendJournalConditions,
    // with the type item first and the period last.
    QCOMPARE(c.params.value(5), QStringLiteral("A.doc_storage_type_id~A.date_doc"));
    QCOMPARE(c.params.value(6), QStringLiteral("(3,6)~''1980-01-01'' AND ''2026-02-01''"));
    QCOMPARE(c.params.value(7), QStringLiteral("in~BETWEEN"));
    QVERIFY(!journal.pbLoad->isVisible());
}

// TicksPerType groups rows by type in the order types first appear and, within a type, joins the
// ticked action ids in row order. In the first row set type 3 gives "2,1" (action 5 is unticked)
// and type 7 gives "1". A type with no ticks still appears with an empty list, and a row with an
// empty type id adds nothing.
void TestJournal::ticksPerType_data() {
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QList<TTypeTicks>>("ticks");
    QTest::newRow("in row order, per type")
        << QList<QStringList>{{"3", "2", "", "", "true"},
                              {"7", "1", "", "", "true"},
                              {"3", "1", "", "", "true"},
                              {"3", "5", "", "", "false"}}
        << QList<TTypeTicks>{{3, QStringLiteral("2,1")}, {7, QStringLiteral("1")}};
    QTest::newRow("all unticked sends an empty list")
        << QList<QStringList>{{"4", "1", "", "", "false"}, {"4", "2", "", "", "false"}}
        << QList<TTypeTicks>{{4, QString()}};
    QTest::newRow("a row without a type is skipped")
        << QList<QStringList>{{"", "1", "", "", "true"}} << QList<TTypeTicks>{};
}

void TestJournal::ticksPerType() {
    QFETCH(QList<QStringList>, rows);
    QFETCH(QList<TTypeTicks>, ticks);
    // Set before the form is built, since its rows are read from the answer served while it is
    // constructed.
    FActions = rows;
    TFormArgs args;
    args.AFormName = QStringLiteral("frmDocStorageTypeActions");
    TfmDocStorageTypeActions form(args);
    QVERIFY(form.DbBase() && form.DbBase()->DataSet());
    QCOMPARE(TfmDocStorageTypeActions::TicksPerType(*form.DbBase()->DataSet()), ticks);
}

void TestJournal::refusedTypeIsNamedAndKeepsItsTicks() {
    TFormArgs args;
    args.AFormName = QStringLiteral("frmDocStorageTypeActions");
    TfmDocStorageTypeActions form(args);
    TClientDataSet* rows = form.DbBase()->DataSet();
    QVERIFY(rows && rows->RecordCount() == 4);
    // Type 3 gets its second action, type 7 loses its only one: the click of the grid.
    form.FilterByType(3);
    const int tick = form.grBase->sourceColumnOf(QStringLiteral("is_action"));
    QVERIFY(tick >= 0);
    // The same model pointer is kept after refiltering; FilterByType changes which rows it shows,
    // not the model object.
    QAbstractItemModel* shown = form.grBase->sourceModel();
    QCOMPARE(shown->rowCount(), 2);
    shown->setData(shown->index(1, tick), true, Qt::EditRole);
    QVERIFY(form.DataModify());
    // For type 7, row 1 is CONVERT, its only tick, so clearing it leaves type 7 with an empty
    // list.
    form.FilterByType(7);
    shown->setData(shown->index(1, tick), false, Qt::EditRole);
    // Set after the edits and just before saving, so only the save is refused.
    FRefusedTypes = {QStringLiteral("7")};
    // The read count before saving, used below to show whether the save re-read the rows.
    const int reads = CallCount(QStringLiteral("doc_storage_type_actions_get"));
    form.DataSetSave();
    // Each set call carries the type, the token and the comma-joined ticks; type 7 is sent last
    // and with an empty list.
    QCOMPARE(LastCall(QStringLiteral("doc_storage_type_actions_set")).params,
             (QStringList{QStringLiteral("7"), QStringLiteral("TOKEN"), QString()}));
    // One call per type, type 3 before type 7. Being second to last among all calls shows nothing
    // else was sent between the two.
    QCOMPARE(CallCount(QStringLiteral("doc_storage_type_actions_set")), 2);
    QCOMPARE(FCalls[FCalls.size() - 2].params,
             (QStringList{QStringLiteral("3"), QStringLiteral("TOKEN"), QStringLiteral("1,2")}));
    // Only the refused type gets a message, naming the type id with the gateway's error text.
    QCOMPARE(FRecorder->messages.size(), 1);
    QVERIFY2(FRecorder->messages[0].contains(QStringLiteral("Тип документа 7: Недостаточно прав")),
             qPrintable(FRecorder->messages[0]));
    // Nothing re-read: the refused ticks stay as the user left them, and the form stays modified.
    QCOMPARE(CallCount(QStringLiteral("doc_storage_type_actions_get")), reads);
    QVERIFY(form.DataModify());
    QCOMPARE(TfmDocStorageTypeActions::TicksPerType(*rows),
             (QList<TTypeTicks>{{3, QStringLiteral("1,2")}, {7, QString()}}));
    // Allowed now: everything saved, the rows read anew, nothing modified.
    FRefusedTypes.clear();
    FRecorder->messages.clear();
    // With the refusal lifted the same save succeeds, re-reads the rows once and clears the
    // modified flag.
    form.DataSetSave();
    QVERIFY(FRecorder->messages.isEmpty());
    QCOMPARE(CallCount(QStringLiteral("doc_storage_type_actions_get")), reads + 1);
    QVERIFY(!form.DataModify());
}

void TestJournal::typeInUseIsRefusedWithItsText() {
    TFormArgs args;
    args.AFormName = QStringLiteral("frmDocStorageTypeActions");
    TfmDocStorageTypeActions form(args);
    // A nonzero deletion code makes DeleteType return false after the confirmation the recorder
    // accepts.
    FDeleteCode = QStringLiteral("23503");
    QVERIFY(!form.DeleteType(3));
    // The type id is the only parameter sent.
    QCOMPARE(LastCall(QStringLiteral("doc_storage_types_del")).params, QStringList{QStringLiteral("3")});
    // The recorded texts show the confirmation first, then the form's own in-use message instead
    // of the gateway's error text.
    QCOMPARE(FRecorder->messages,
             (QStringList{
                 QStringLiteral("Удаление записи: Удалить запись? Вы уверены?"),
                 QStringLiteral(
                     "Ошибка: Вы не можете удалить эту запись, т.к. она используется в других таблицах!")}));
    FDeleteCode = QStringLiteral("0");
    QVERIFY(form.DeleteType(3));
}

void TestJournal::checkLogParameters() {
    TfmDocStorageCheckLog log({});
    // Only the begin date is set, so the end date's slot is sent as "~NULL".
    log.cxdeBegin->setEditValue(QDate(2026, 11, 1).startOfDay());
    log.ApplyFilter();
    const TGatewayCall c = LastCall(QStringLiteral("doc_storage_checking_get"));
    // The level comes before the department.
    QCOMPARE(c.params.mid(0, 4), (QStringList{QStringLiteral("TOKEN"), QStringLiteral("3"),
                                              QStringLiteral("4"), QStringLiteral("~NULL")}));
    // The begin date is accepted in either day.month.year or ISO form.
    QVERIFY(c.params.value(4).contains(QLatin1String("01.11.2026")) ||
            c.params.value(4).contains(QLatin1String("2026-11-01")));
    QCOMPARE(c.params.value(5), QStringLiteral("~NULL"));
    // The place of the check on the map, with a decimal comma written as a dot.
    QStringList opened;
    // Runner replaces the URL opener, so the map action only records its address; returning true
    // reports the opening as done.
    log.Runner = [&opened](const QString& url) {
        opened << url;
        return true;
    };
    log.actShowMap->trigger();
    // The comma in the served latitude "53,9" is written as a dot in the address.
    QCOMPARE(opened, QStringList{QStringLiteral("https://www.google.com/maps/place/53.9,27.56")});
}

void TestJournal::checkLogOpensTheDocumentOrSaysItIsMissing() {
    TfmDocStorageCheckLog log({});
    QList<int> opened;
    // Captures the id the form would open instead of showing a document card.
    log.OpenDocCard = [&opened](int id) { opened << id; };
    // Loads the single check row, whose number_doc is then looked up.
    log.ApplyFilter();
    log.OpenDoc();
    QCOMPARE(opened, QList<int>{101});
    const TGatewayCall find = LastCall(QStringLiteral("docs_storages_get"));
    // The lookup filters A.number_doc by the quoted number with "=".
    QCOMPARE(find.params, (QStringList{QStringLiteral("TOKEN"), QStringLiteral("A.number_doc"),
                                       QStringLiteral("''АП-0101''"), QStringLiteral("=")}));
    // The same lookup now returns no rows, so no card opens and an error is shown.
    FDocFound = false;
    log.OpenDoc();
    QCOMPARE(opened.size(), 1);
    QCOMPARE(FRecorder->messages, QStringList{QStringLiteral("Ошибка: Документ не найден")});
}

// Shows each form and collects every visible, enabled, focusable child whose accessible name is
// empty. The form itself (no parent) and Qt's internal "qt_" children are skipped, and each
// nameless control is listed as form class, widget class and object name.
void TestJournal::noNamelessFocusableControl() {
    QList<std::shared_ptr<QWidget>> forms;
    // shared_ptr keeps the QList copyable while each form stays alive until the check ends.
    forms << std::make_shared<TfmStorageOperations>(TFormArgs{})
          << std::make_shared<TfmDocStorageTypeActions>(
                 TFormArgs{nullptr, 0, false, false, QStringLiteral("frmDocStorageTypeActions")})
          << std::make_shared<TfmDocStorageCheckLog>(TFormArgs{});
    QStringList nameless;
    for (const auto& form : forms) {
        // The form must be shown for isVisibleTo to tell hidden children from visible ones.
        form->show();
        for (QWidget* w : form->findChildren<QWidget*>()) {
            if (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(form.get()) || !w->isEnabled())
                continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            const QString name = a ? a->text(QAccessible::Name).trimmed() : QString();
            if (name.isEmpty() && w->parentWidget() && !w->objectName().startsWith(QLatin1String("qt_")))
                nameless << QString::fromLatin1(form->metaObject()->className()) + QStringLiteral(": ") +
                                QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" ") +
                                w->objectName();
        }
    }
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(u'\n')));
}

QTEST_MAIN(TestJournal)
#include "tst_journal.moc"
