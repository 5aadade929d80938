// The storage documents list and its two dialogs against a stand-in gateway: the row colours,
// when a document may be cancelled, the refusals before any call, the filter triple and the
// positional parameters, the delivery marked in place, the cancellation behind the balance guard
// and its question, the opening guard of the reference lists, and named controls.

#include "../gateway/TestGatewayJson.h"
#include "../gateway/TestGatewayServer.h"
#include "TClientDataSet.h"
#include "uCommonDbData.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmChangeDeliveryStatus.h"
#include "ufrmDocsStorages.h"
#include "ufrmReasonCancellationAdd.h"

#include <QAccessible>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Takes the place of the message dialogs while a ScopedMessageHandler holds it. Each message is
// stored as "caption: message". The answer is mrOk for a plain OK message, otherwise mrYes, or
// mrNo when answerNo is set.
class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return r.flags == mfOk ? mrOk : (answerNo ? mrNo : mrYes);
    }
    // Every message shown since the last clear, in order; tests clear it before the action they
    // check.
    QStringList messages;
    // Lets a test refuse the next confirmation question; init starts each test with a new
    // recorder, so it begins false.
    bool answerNo = false;
};

// Columns of the docs_storages_get answer. Each field pairs with the type at the same index in
// kDocTypes, and every row of FDocs gives its values in this order.
const QStringList kDocFields = {
    QStringLiteral("doc_storage_id"),   QStringLiteral("number_doc"),          QStringLiteral("date_doc"),
    QStringLiteral("storage_leave_id"), QStringLiteral("doc_storage_type_id"), QStringLiteral("is_accepted"),
    QStringLiteral("delivery_status"),  QStringLiteral("diff_time"),           QStringLiteral("spec_cnt")};
// Nine types, matching kDocFields by index.
const QStringList kDocTypes = {
    QStringLiteral("ftInteger"), QStringLiteral("ftString"),  QStringLiteral("ftDate"),
    QStringLiteral("ftInteger"), QStringLiteral("ftInteger"), QStringLiteral("ftInteger"),
    QStringLiteral("ftInteger"), QStringLiteral("ftFloat"),   QStringLiteral("ftInteger")};

// Shape of the reply to every *_set call: error code, error text, a row count of 1 and the id.
QByteArray ResultAnswer(const QString& code, const QString& text, const QString& id) {
    return GatewayAnswer({QStringLiteral("r_errcode"), QStringLiteral("r_errtext"), QStringLiteral("r_rows"),
                          QStringLiteral("r_id")},
                         {QStringLiteral("ftString"), QStringLiteral("ftString"), QStringLiteral("ftInteger"),
                          QStringLiteral("ftInteger")},
                         {{code, text, QStringLiteral("1"), id}});
}

// Column types follow from the names: a name ending in _id is an integer and any other is a
// string, so short_name and level_parent both go as strings.
QByteArray Rows(const QStringList& fields, const QList<QStringList>& rows) {
    QStringList types;
    for (const QString& f : fields)
        types << (f.endsWith(QLatin1String("_id")) ? QStringLiteral("ftInteger")
                                                   : QStringLiteral("ftString"));
    return GatewayAnswer(fields, types, rows);
}

// The list whose dialogs are filled and saved by the test instead of by a user.
class TDrivenDocs : public TfrmDocsStorages {
public:
    using TfrmDocsStorages::TfrmDocsStorages;
    // Fills the opened card in place of a user; when it is empty, ExecCard rejects the card
    // without saving.
    std::function<void(TfmBaseGridCard&)> fill;
    // Class names of the cards ExecCard was asked to run, in order; tests use it to tell whether a
    // dialog opened at all.
    QStringList opened;
    // Replaces the modal run of a card. It records the class, then either rejects at once or fills
    // the card, calls Save and returns whatever result the card holds afterwards.
    int ExecCard(TfmBaseGridCard* card) override {
        opened << QString::fromLatin1(card->metaObject()->className());
        if (!fill)
            return QDialog::Rejected;
        fill(*card);
        card->Save();
        return card->result();
    }
};

// Form settings for the list (form 211) and its card (form 100211). Only the card's permits vary;
// cancellation needs "6" among them, as cancelActionFollowsTheRowAndTheCardsPermit shows.
std::unique_ptr<TClientDataSet> FormSettingsRows(const QString& cardPermits) {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("appform_id"), TFieldType::ftInteger);
    ds->FieldDefs().Add(QStringLiteral("form_name"), TFieldType::ftString, 100);
    ds->FieldDefs().Add(QStringLiteral("form_xml"), TFieldType::ftMemo);
    ds->FieldDefs().Add(QStringLiteral("user_permits"), TFieldType::ftString, 100);
    // The dataset has to be created before Append; form_xml stays empty in both rows.
    ds->CreateDataSet();
    const auto add = [&](int id, const QString& name, const QString& permits) {
        ds->Append();
        ds->FieldByName(QStringLiteral("appform_id"))->SetAsInteger(id);
        ds->FieldByName(QStringLiteral("form_name"))->SetAsString(name);
        ds->FieldByName(QStringLiteral("user_permits"))->SetAsString(permits);
        ds->Post();
    };
    // The list's own permits stay the same in every test.
    add(211, QStringLiteral("frmDocsStorages"), QStringLiteral("1,2,4,5"));
    add(100211, QStringLiteral("frmDocsStoragesAdd"), cardPermits);
    return ds;
}

// Packs the three row values in the order time difference, status, line count. Values takes plain
// QVariants, so every field is present, possibly empty.
TDocRowValues Values(const QVariant& diff, const QVariant& accepted, const QVariant& lines) {
    return {diff, accepted, lines};
}

// The form name matches form_name of settings row 211; other tests pass an empty TFormArgs.
TFormArgs ListArgs() {
    TFormArgs a;
    a.AFormName = QStringLiteral("frmDocsStorages");
    return a;
}

} // namespace

// Needed for TDocRowValues as a QTest data column.
Q_DECLARE_METATYPE(TDocRowValues)

class TestDocsStorages : public QObject {
    Q_OBJECT
private slots:
    // init and cleanup run around each test function, so every test gets a new server, resource,
    // recorder and call log.
    void init();
    void cleanup();
    void rowColours_data();
    void rowColours();
    void gridColoursRowsByTheirState();
    void cancelEnabling_data();
    void cancelEnabling();
    void cancelActionFollowsTheRowAndTheCardsPermit();
    void queryRefusals_data();
    void queryRefusals();
    void filterFromEditors_data();
    void filterFromEditors();
    void editorsAreRestoredWhateverHappens();
    void positionalParameters();
    void deliveryIsMarkedInPlace();
    void deliveryRefusedKeepsTheRow();
    void cancellationBehindTheBalance();
    void cancellationAskedThenRequeriedOnTheSameRow();
    void openingNeedsTheReferenceLists();
    void noNamelessFocusableControl();

private:
    // storages adds the two storage lists; except names one list to leave out.
    void LoadLists(bool storages = true, const QString& except = {});
    // Counts the recorded calls whose function name equals func exactly.
    int Count(const QString& func) const;
    // The newest recorded call of func, or an empty call with no params when there is none.
    TGatewayCall Last(const QString& func) const;
    // Returns the list already shown and filtered once, so its grid holds FDocs.
    std::unique_ptr<TDrivenDocs> OpenList();

    // Holds the resource's files and is deleted last in cleanup.
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TRecorder> FRecorder;
    // Routes messages to FRecorder while it lives, so cleanup resets it before FRecorder.
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TestGatewayServer> FServer;
    std::unique_ptr<TResource> FResource;
    // Every call the server parsed, in arrival order, with the function name as sent.
    QList<TGatewayCall> FCalls;
    // Rows returned by docs_storages_get, in kDocFields order.
    QList<QStringList> FDocs;
    // When true, the balance check answers with one balance row, which blocks cancellation.
    bool FBalance = false;
    // Error code of every *_set reply. "0" means success; any other code comes with refusal text.
    QString FSetCode = QStringLiteral("0");
};

void TestDocsStorages::init() {
    // Keeps requests to the local test server from being sent through a proxy taken from the
    // environment.
    qunsetenv("http_proxy");
    FDir = std::make_unique<QTemporaryDir>();
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    // Reset together with the rest, so no test sees another test's calls or switches.
    FCalls.clear();
    FBalance = false;
    FSetCode = QStringLiteral("0");
    // Document 701 has status 2, type 6, delivery status 0 and time difference 30. 702 has status
    // 0 and no time difference. 703 has type 4, delivery status 1 and time difference 3. Each has
    // one line.
    FDocs = {{"701", "ТТН-0701", "2026-12-10", "1", "6", "2", "0", "30", "1"},
             {"702", "ТТН-0702", "2026-12-09", "1", "6", "0", "0", "", "1"},
             {"703", "ВЫВ-0703", "2026-12-08", "3", "4", "2", "1", "3", "1"}};
    // Dispatches on the function name after dropping a leading "silva." prefix, but stores the
    // call unchanged in FCalls.
    FServer = std::make_unique<TestGatewayServer>([this](const QByteArray& body) {
        const TGatewayCall c = ParseGatewayCall(body);
        FCalls << c;
        const QString f = c.func.startsWith(QLatin1String("silva.")) ? c.func.mid(6) : c.func;
        // Returns no rows when the seventh positional parameter is "0"; otherwise it returns all
        // of FDocs, whatever the other filters say.
        if (f == QLatin1String("docs_storages_get"))
            return GatewayAnswer(kDocFields, kDocTypes,
                                 c.params.value(6) == QLatin1String("0") ? QList<QStringList>{} : FDocs);
        // One balance row for storage 1 when FBalance is set, otherwise none.
        if (f == QLatin1String("check_balance_date_storages_get"))
            return GatewayAnswer({QStringLiteral("storage_id"), QStringLiteral("date_balance")},
                                 {QStringLiteral("ftInteger"), QStringLiteral("ftDate")},
                                 FBalance
                                     ? QList<QStringList>{{QStringLiteral("1"), QStringLiteral("2026-11-30")}}
                                     : QList<QStringList>{});
        // A single reason with id 2, the value the cancellation dialog picks in
        // cancellationAskedThenRequeriedOnTheSameRow.
        if (f == QLatin1String("basis_making_changes_get"))
            return Rows({QStringLiteral("basis_making_change_id"), QStringLiteral("short_name")},
                        {{QStringLiteral("2"), QStringLiteral("Ошибка учёта")}});
        // Any function ending in _set gets the result row. The text is empty on success, and the
        // first parameter, the document id, is echoed as r_id.
        if (f.endsWith(QLatin1String("_set")))
            return ResultAnswer(FSetCode,
                                FSetCode == QLatin1String("0") ? QString() : QStringLiteral("Отказано"),
                                c.params.value(0));
        // A request whose second parameter mentions parent_id gets department 7 under 4; any other
        // request gets department 4 alone, at level 3.
        if (f == QLatin1String("departments_get")) {
            const QStringList fields = {QStringLiteral("department_id"), QStringLiteral("short_name"),
                                        QStringLiteral("parent_name"), QStringLiteral("level_parent")};
            if (c.params.value(1).contains(QLatin1String("parent_id")))
                return Rows(fields, {{QStringLiteral("7"), QStringLiteral("Лесничество"),
                                      QStringLiteral("ГЛХУ"), QStringLiteral("4")}});
            return Rows(fields,
                        {{QStringLiteral("4"), QStringLiteral("ГЛХУ"), QString(), QStringLiteral("3")}});
        }
        if (f == QLatin1String("dbDocStorageStatus"))
            return Rows({QStringLiteral("doc_storage_status_id"), QStringLiteral("doc_storage_status_name")},
                        {{QStringLiteral("0"), QStringLiteral("Аннулирован")},
                         {QStringLiteral("2"), QStringLiteral("Проведён")}});
        // Any other function gets an empty one-column answer.
        return Rows({QStringLiteral("id")}, {});
    });
    FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
    // Points the resource at the test server. The token TOKEN comes back as a positional parameter
    // in the checks, and UserLevel 3 with department 4 is what positionalParameters expects in its
    // first call.
    FResource->SessionInfo.HostName = FServer->url();
    FResource->SessionInfo.Shema = QStringLiteral("silva");
    FResource->SessionInfo.token_id = QStringLiteral("TOKEN");
    FResource->SessionInfo.UserLevel = 3;
    FResource->SessionInfo.UserDepId = 4;
    FResource->SessionInfo.UserOrgId = 4;
    // The card's permits include 6, so cancellation is allowed unless a test replaces the
    // settings.
    FResource->SetFormSettings(FormSettingsRows(QStringLiteral("1,2,6")));
    // Registered by class name so the list can create its dialogs from the registry;
    // TDrivenDocs::ExecCard then runs them.
    FResource->FormRegistry().RegisterClass(
        QStringLiteral("TfrmChangeDeliveryStatus"),
        [](const TFormArgs& a) -> QWidget* { return new TfrmChangeDeliveryStatus(a); });
    FResource->FormRegistry().RegisterClass(
        QStringLiteral("TfrmReasonCancellationAdd"),
        [](const TFormArgs& a) -> QWidget* { return new TfrmReasonCancellationAdd(a); });
    // Every reference list is present unless a test reloads them.
    LoadLists();
}

// Torn down roughly opposite to init: the resource before the server whose URL it holds, and the
// message scope before the recorder it points to.
void TestDocsStorages::cleanup() {
    FResource.reset();
    FServer.reset();
    FScope.reset();
    FRecorder.reset();
    FDir.reset();
}

// Each listed name gets a new TDBData on the session with that name as its statement.
// openingNeedsTheReferenceLists uses except to see the refusal for one absent list.
void TestDocsStorages::LoadLists(bool storages, const QString& except) {
    FResource->CheckCommonDbData({QStringLiteral("dbDocStorageStatus")});
    TCommonDbData* common = FResource->CommonDbData();
    QVERIFY(common);
    const auto list = [this](const QString& statement) {
        return std::make_unique<TDBData>(FResource->SessionInfo, QStringLiteral("request"),
                                         QStringLiteral("sql"), statement, QStringList{});
    };
    QStringList names = {QStringLiteral("dbDepartments"), QStringLiteral("dbHigherDepartments"),
                         QStringLiteral("dbFirstDepartments"), QStringLiteral("dbSecondDepartments"),
                         QStringLiteral("dbDocStorageStatus")};
    // The storage lists go in only when storages is true; queryRefusals passes true only for
    // levels above 2.
    if (storages)
        names << QStringLiteral("dbStoragesLeave") << QStringLiteral("dbStoragesCounterparty");
    for (const QString& name : names)
        if (name != except)
            common->SetList(name, list(name));
}

// Compares the name as recorded, without the prefix stripping the server handler applies.
int TestDocsStorages::Count(const QString& func) const {
    return static_cast<int>(std::count_if(FCalls.cbegin(), FCalls.cend(),
                                          [&func](const TGatewayCall& c) { return c.func == func; }));
}

// Walks backwards so the latest matching call wins.
TGatewayCall TestDocsStorages::Last(const QString& func) const {
    for (auto it = FCalls.crbegin(); it != FCalls.crend(); ++it)
        if (it->func == func)
            return *it;
    return {};
}

// The filter is triggered once so the grid is filled before any test looks at rows or actions.
std::unique_ptr<TDrivenDocs> TestDocsStorages::OpenList() {
    auto list = std::make_unique<TDrivenDocs>(ListArgs());
    list->show();
    list->actGoFilter->trigger();
    return list;
}

// Each value is an optional QVariant: std::nullopt means the column is absent, and an empty
// QVariant means an empty value.
void TestDocsStorages::rowColours_data() {
    QTest::addColumn<TDocRowValues>("row");
    QTest::addColumn<int>("style");
    const QVariant none;
    // 12 and 12.5 count as late but 11.9 does not, so lateness starts at 12. Status 0 turns each
    // time case into its cancelled variant.
    QTest::newRow("late, cancelled") << Values(12, 0, 3) << int(TDocRowStyle::ExpiredCancel);
    QTest::newRow("late") << Values(12.5, 2, 3) << int(TDocRowStyle::Expired);
    QTest::newRow("late, status empty") << Values(40, none, 3) << int(TDocRowStyle::Expired);
    QTest::newRow("delivered before sent, cancelled")
        << Values(-0.5, 0, 3) << int(TDocRowStyle::NegativeCancel);
    // A negative difference decides the style even with 0 lines, and -0.5 already counts as
    // negative.
    QTest::newRow("delivered before sent") << Values(-2, 1, 0) << int(TDocRowStyle::Negative);
    QTest::newRow("in time, cancelled") << Values(5, 0, 3) << int(TDocRowStyle::Deleted);
    // Only a row in time, not cancelled and with 0 lines gets DelBlock. An empty line count, as in
    // the "lines empty" row, stays Default.
    QTest::newRow("in time, no lines") << Values(5, 2, 0) << int(TDocRowStyle::DelBlock);
    QTest::newRow("just under late") << Values(11.9, 2, 3) << int(TDocRowStyle::Default);
    QTest::newRow("not sent, cancelled") << Values(none, 0, 3) << int(TDocRowStyle::Deleted);
    QTest::newRow("not sent") << Values(none, 2, 3) << int(TDocRowStyle::Default);
    QTest::newRow("lines empty") << Values(none, 2, none) << int(TDocRowStyle::Default);
    // Missing columns act like empty values. No time column with status 0 still gives Deleted, and
    // a late row without a status column is Expired even with 0 lines.
    QTest::newRow("no time column") << TDocRowValues{std::nullopt, QVariant(0), QVariant(3)}
                                    << int(TDocRowStyle::Deleted);
    QTest::newRow("no status column")
        << TDocRowValues{QVariant(20), std::nullopt, QVariant(0)} << int(TDocRowStyle::Expired);
    QTest::newRow("no columns") << TDocRowValues{} << int(TDocRowStyle::Default);
}

void TestDocsStorages::rowColours() {
    QFETCH(TDocRowValues, row);
    QFETCH(int, style);
    QCOMPARE(int(TfrmDocsStorages::RowStyle(row)), style);
}

// With FDocs, 701 (difference 30) shows the expired colours and 702 (status 0, no time) the
// deleted colour. 703 (difference 3, status 2, one line) gets no style at all.
void TestDocsStorages::gridColoursRowsByTheirState() {
    const auto list = OpenList();
    const QAbstractItemModel* model = list->grBase->sourceModel();
    QVERIFY(model);
    QCOMPARE(model->rowCount(), 3);
    const auto style = list->grBase->rowStyle();
    QVERIFY(style);
    TStyleRepository& styles = FResource->Styles();
    // A missing style becomes an empty TGridStyle, so its colours compare as invalid QColor values
    // instead of failing on the optional.
    const auto look = [&](int row) { return style(*model, row).value_or(TGridStyle{}); };
    QCOMPARE(look(0).background.value_or(QColor()), styles.cxStyleExpired.color);
    QCOMPARE(look(0).foreground.value_or(QColor()), styles.cxStyleExpired.textColor);
    QCOMPARE(look(1).background.value_or(QColor()), styles.cxStyleDeleted.color);
    QVERIFY(!style(*model, 2).has_value());
}

// Of the types tried, 6 and 12 allow cancellation and 0, 4, 16 and empty do not. A permit and at
// least one row are both needed. Status 0 forbids it, while an empty status, 1 or 2 do not.
void TestDocsStorages::cancelEnabling_data() {
    QTest::addColumn<bool>("permit");
    QTest::addColumn<bool>("rows");
    QTest::addColumn<QVariant>("status");
    QTest::addColumn<QVariant>("type");
    QTest::addColumn<bool>("enabled");
    const QVariant none;
    QTest::newRow("a shipment") << true << true << QVariant(2) << QVariant(6) << true;
    QTest::newRow("status empty") << true << true << none << QVariant(6) << true;
    QTest::newRow("no permit") << false << true << QVariant(2) << QVariant(6) << false;
    QTest::newRow("no rows") << true << false << QVariant(2) << QVariant(6) << false;
    QTest::newRow("cancelled") << true << true << QVariant(0) << QVariant(6) << false;
    QTest::newRow("type 0") << true << true << QVariant(2) << QVariant(0) << false;
    QTest::newRow("type empty") << true << true << QVariant(2) << none << false;
    QTest::newRow("type 4") << true << true << QVariant(2) << QVariant(4) << false;
    QTest::newRow("type 16") << true << true << QVariant(2) << QVariant(16) << false;
    QTest::newRow("type 12") << true << true << QVariant(1) << QVariant(12) << true;
}

void TestDocsStorages::cancelEnabling() {
    QFETCH(bool, permit);
    QFETCH(bool, rows);
    QFETCH(QVariant, status);
    QFETCH(QVariant, type);
    QFETCH(bool, enabled);
    QCOMPARE(TfrmDocsStorages::CancellationAllowed(permit, rows, status, type), enabled);
}

// Row 701 (type 6, status 2) allows cancellation, 702 is already cancelled and 703 is of type 4.
void TestDocsStorages::cancelActionFollowsTheRowAndTheCardsPermit() {
    auto list = OpenList();
    QVERIFY(list->actCheckPermitCancellation->isEnabled());
    const struct {
        int id;
        bool cancel;
    } rows[] = {{701, true}, {702, false}, {703, false}};
    for (const auto& r : rows) {
        // UpdateActions is called after each Locate, so the check does not rely on any dataset
        // signal to refresh the actions.
        QVERIFY(list->DbBase()->DataSet()->Locate(QStringLiteral("doc_storage_id"), r.id));
        list->UpdateActions();
        QCOMPARE(list->actDocCancellation->isEnabled(), r.cancel);
    }
    // Without "6" in the card's permits nothing may be cancelled.
    FResource->SetFormSettings(FormSettingsRows(QStringLiteral("1,2")));
    QVERIFY(list->DbBase()->DataSet()->Locate(QStringLiteral("doc_storage_id"), 701));
    list->UpdateActions();
    QVERIFY(!list->actCheckPermitCancellation->isEnabled());
    QVERIFY(!list->actDocCancellation->isEnabled());
}

// Levels 1 and 2 are refused without a document number or label, and blanks count as nothing. Any
// level is refused when both are given. Level 3 may query with neither.
void TestDocsStorages::queryRefusals_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("refusal");
    // The expected texts include the caption and the ": " joiner that TRecorder adds.
    const QString narrow = QStringLiteral(
        "Информация: Необходимо указать организацию, структурное подразделение, складской документ "
        "или бирку.");
    const QString either =
        QStringLiteral("Информация: Необходимо указать либо складской документ, либо бирку.");
    QTest::newRow("ministry, nothing") << 1 << QString() << QString() << narrow;
    QTest::newRow("ministry, blanks") << 2 << QStringLiteral("  ") << QStringLiteral(" ") << narrow;
    QTest::newRow("ministry, a label") << 1 << QString() << QStringLiteral("000124") << QString();
    QTest::newRow("ministry, a number") << 2 << QStringLiteral("ТТН-0701") << QString() << QString();
    QTest::newRow("ministry, both") << 1 << QStringLiteral("ТТН-0701") << QStringLiteral("000124") << either;
    QTest::newRow("enterprise, nothing") << 3 << QString() << QString() << QString();
    QTest::newRow("enterprise, both") << 3 << QStringLiteral("ТТН-0701") << QStringLiteral("1") << either;
}

void TestDocsStorages::queryRefusals() {
    QFETCH(int, level);
    QFETCH(QString, number);
    QFETCH(QString, label);
    QFETCH(QString, refusal);
    FResource->SessionInfo.UserLevel = level;
    // Storage lists are loaded only above level 2, which is all the list needs to open at that
    // level.
    LoadLists(level > 2);
    TfrmDocsStorages list{ListArgs()};
    list.show();
    // Counted after show, so any query the list makes while opening stays out of the comparison.
    const int before = Count(QStringLiteral("docs_storages_get"));
    list.cxbtnDocNum->setText(number);
    list.cxBtnEdLabelNum->setText(label);
    FRecorder->messages.clear();
    list.actGoFilter->trigger();
    // Going ahead means one more docs_storages_get and no message. A refusal means no call and
    // exactly the one message.
    if (refusal.isEmpty()) {
        QCOMPARE(Count(QStringLiteral("docs_storages_get")), before + 1);
        QVERIFY2(FRecorder->messages.isEmpty(), qPrintable(FRecorder->messages.join(u'\n')));
    } else {
        QCOMPARE(Count(QStringLiteral("docs_storages_get")), before);
        QCOMPARE(FRecorder->messages, QStringList{refusal});
    }
}

// fields, values and operators are ~-joined lists in step: the nth field goes with the nth value
// and the nth operator. Dates appear between doubled single quotes.
void TestDocsStorages::filterFromEditors_data() {
    QTest::addColumn<QStringList>("set");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("operators");
    QTest::newRow("empty") << QStringList{} << QString() << QString() << QString();
    QTest::newRow("period") << QStringList{QStringLiteral("begin=2026-11-13"),
                                           QStringLiteral("end=2026-12-13")}
                            << QStringLiteral("ds.date_doc~ds.date_doc")
                            << QStringLiteral("''2026-11-13''~''2026-12-13''") << QStringLiteral(">=~<=");
    // Quarter " 12 " is trimmed, and the quote and ~ in "5'~" are dropped from the taxation unit
    // value, which uses the position operator.
    QTest::newRow("quarter and taxation unit")
        << QStringList{QStringLiteral("quarter= 12 "), QStringLiteral("outlined=5'~")}
        << QStringLiteral("SL.quarter~SL.outlined") << QStringLiteral("''12''~''5''")
        << QStringLiteral("=~position");
    // The document number and label add no filter entry; they travel only as positional
    // parameters.
    QTest::newRow("numbers go as parameters only")
        << QStringList{QStringLiteral("number=ТТН-1"), QStringLiteral("label=000124")} << QString()
        << QString() << QString();
    // The basis number is upper-cased and wrapped in $$ for a like on UPPER of the column. It
    // comes before the basis date whatever order the editors were set in.
    QTest::newRow("basis") << QStringList{QStringLiteral("basisDate=2026-12-01"),
                                          QStringLiteral("basisNumber=д-15")}
                           << QStringLiteral("UPPER(ds.basis_document_number)~ds.basis_document_date")
                           << QStringLiteral("$$Д-15$$~''2026-12-01''") << QStringLiteral("like~=");
    // With only one end of the sent period, the other end is filled with a fixed bound, giving a
    // single between entry on the date part of print_time.
    QTest::newRow("sent, only the upper date")
        << QStringList{QStringLiteral("sentTo=2026-12-13")} << QStringLiteral("ds.print_time::date")
        << QStringLiteral("''2024-01-01'' and ''2026-12-13''") << QStringLiteral("between");
    QTest::newRow("sent, only the lower date")
        << QStringList{QStringLiteral("sentFrom=2026-12-01")} << QStringLiteral("ds.print_time::date")
        << QStringLiteral("''2026-12-01'' and ''2030-12-31''") << QStringLiteral("between");
    QTest::newRow("sent, both") << QStringList{QStringLiteral("sentFrom=2026-12-01"),
                                               QStringLiteral("sentTo=2026-12-02")}
                                << QStringLiteral("ds.print_time::date")
                                << QStringLiteral("''2026-12-01'' and ''2026-12-02''")
                                << QStringLiteral("between");
    // The status value goes unquoted, with =.
    QTest::newRow("status") << QStringList{QStringLiteral("status=0")} << QStringLiteral("ds.is_accepted")
                            << QStringLiteral("0") << QStringLiteral("=");
}

void TestDocsStorages::filterFromEditors() {
    QFETCH(QStringList, set);
    QFETCH(QString, fields);
    QFETCH(QString, values);
    QFETCH(QString, operators);
    TfrmDocsStorages list{TFormArgs{}};
    list.show();
    // Both period editors are cleared first, so the empty row really yields no entry.
    for (TDateEdit* e : {list.cxdedtBegin, list.cxdedtEnd})
        e->setEditValue(QVariant());
    const auto date = [](const QString& v) { return QDate::fromString(v, Qt::ISODate).startOfDay(); };
    // Each item is name=value, and value keeps everything after the first =.
    for (const QString& item : set) {
        const QString name = item.section(u'=', 0, 0);
        const QString value = item.section(u'=', 1);
        if (name == QLatin1String("begin"))
            list.cxdedtBegin->setEditValue(date(value));
        else if (name == QLatin1String("end"))
            list.cxdedtEnd->setEditValue(date(value));
        else if (name == QLatin1String("quarter"))
            list.btnEdtNumberQuarter->setText(value);
        else if (name == QLatin1String("outlined"))
            list.btnEdtNumberOutlined->setText(value);
        else if (name == QLatin1String("number"))
            list.cxbtnDocNum->setText(value);
        else if (name == QLatin1String("label"))
            list.cxBtnEdLabelNum->setText(value);
        else if (name == QLatin1String("basisDate"))
            list.cxdedtBasisDate->setEditValue(date(value));
        else if (name == QLatin1String("basisNumber"))
            list.btnEdtBasisNumber->setText(value);
        else if (name == QLatin1String("sentFrom"))
            list.deSentTimeFrom->setEditValue(date(value));
        else if (name == QLatin1String("sentTo"))
            list.deSentTimeTo->setEditValue(date(value));
        else if (name == QLatin1String("status"))
            list.cxStatus->setEditValue(value.toInt());
    }
    const TFilterParams f = list.DocsFilter();
    QCOMPARE(f.fields, fields);
    QCOMPARE(f.values, values);
    QCOMPARE(f.operators, operators);
}

void TestDocsStorages::editorsAreRestoredWhateverHappens() {
    TfrmDocsStorages list{TFormArgs{}};
    list.show();
    list.btnEdtNumberQuarter->setText(QStringLiteral("12"));
    list.btnEdtNumberOutlined->setText(QStringLiteral("5"));
    list.cxbtnDocNum->setText(QStringLiteral("ТТН-0701"));
    // A failure while the editors are emptied must not leave them empty: an editor that throws
    // once when it is emptied stands for it.
    bool thrown = false;
    QMetaObject::Connection c =
        connect(list.btnEdtNumberOutlined, &QLineEdit::textChanged, this, [&thrown](const QString& text) {
            if (text.isEmpty() && !thrown) {
                thrown = true;
                throw std::runtime_error("builder failed");
            }
        });
    // The exception escaping DocsFilter is caught here so the editors can be checked afterwards.
    try {
        list.DocsFilter();
    } catch (const std::runtime_error&) {
    }
    // Disconnected before the checks; the thrown flag alone already keeps a second emptying from
    // throwing.
    disconnect(c);
    QVERIFY(thrown);
    // All three editors have their text back although the build stopped part-way.
    QCOMPARE(list.btnEdtNumberQuarter->text(), QStringLiteral("12"));
    QCOMPARE(list.btnEdtNumberOutlined->text(), QStringLiteral("5"));
    QCOMPARE(list.cxbtnDocNum->text(), QStringLiteral("ТТН-0701"));
    // And after a normal build.
    list.DocsFilter();
    QCOMPARE(list.btnEdtNumberOutlined->text(), QStringLiteral("5"));
    QCOMPARE(list.cxbtnDocNum->text(), QStringLiteral("ТТН-0701"));
}

void TestDocsStorages::positionalParameters() {
    // Group post 33 lowers the level sent by one, so user level 3 goes as 2.
    FResource->SessionInfo.GroupPosts = {33};
    auto list = OpenList();
    TGatewayCall call = Last(QStringLiteral("docs_storages_get"));
    // The user's department and his level, one less for post group 33; no storage.
    QCOMPARE(call.params.mid(0, 7),
             (QStringList{QStringLiteral("TOKEN"), QStringLiteral("0"), QStringLiteral("4"),
                          QStringLiteral("2"), QString(), QString(), QStringLiteral("~NULL")}));
    // After clicking rbOrgHarv and choosing a third-level department, the owner type goes as 2 and
    // the level as 3. The label is sent trimmed and without its ~.
    list->rbOrgHarv->click();
    list->cxBtnEdLabelNum->setText(QStringLiteral(" ~000124 "));
    QVERIFY(list->lcbThirdLevelDepartments->isEnabled());
    list->lcbThirdLevelDepartments->setEditValue(4);
    list->actGoFilter->trigger();
    call = Last(QStringLiteral("docs_storages_get"));
    QCOMPARE(call.params.mid(0, 6),
             (QStringList{QStringLiteral("TOKEN"), QStringLiteral("2"), QStringLiteral("4"),
                          QStringLiteral("3"), QStringLiteral("000124"), QString()}));
    // The owner type renames the levels.
    QCOMPARE(list->lcbSecondLevelDepartments->accessibleName(), QStringLiteral("Объединение"));
    // rbDepartment gives the second-level combo a different accessible name.
    list->rbDepartment->click();
    QCOMPARE(list->lcbSecondLevelDepartments->accessibleName(), QStringLiteral("Областное объединение"));
    // A checked auto-exclusive radio button cannot be unchecked with setChecked(false), so
    // exclusivity is switched off on all three first. With none checked, OwnerType is "-1".
    list->rbOrganization->setAutoExclusive(false);
    list->rbDepartment->setAutoExclusive(false);
    list->rbOrgHarv->setAutoExclusive(false);
    list->rbDepartment->setChecked(false);
    QCOMPARE(list->OwnerType(), QStringLiteral("-1"));
}

void TestDocsStorages::deliveryIsMarkedInPlace() {
    auto list = OpenList();
    QVERIFY(list->DbBase()->DataSet()->Locate(QStringLiteral("doc_storage_id"), 701));
    list->UpdateActions();
    // Delivery marking is enabled for 701, whose delivery_status is 0.
    QVERIFY(list->actDocApproved->isEnabled());
    const int reads = Count(QStringLiteral("docs_storages_get"));
    QDateTime delivered;
    // The dialog shows the row's number read-only. The delivery time is set with milliseconds so
    // the value sent can be checked to that precision.
    list->fill = [&delivered](TfmBaseGridCard& card) {
        auto& dialog = dynamic_cast<TfrmChangeDeliveryStatus&>(card);
        QCOMPARE(dialog.edNumberDoc->text(), QStringLiteral("ТТН-0701"));
        QVERIFY(dialog.edNumberDoc->isReadOnly());
        delivered = QDateTime(QDate(2026, 12, 12), QTime(14, 5, 6, 789));
        dialog.deDeliveryDateTime->setEditValue(delivered);
    };
    list->actDocApproved->trigger();
    QCOMPARE(list->opened, QStringList{QStringLiteral("TfrmChangeDeliveryStatus")});
    const TGatewayCall set = Last(QStringLiteral("docs_storages_delivery_status_set"));
    // The set call carries the id, the token, the two field names, and the values 1 and the
    // timestamp with milliseconds in doubled quotes.
    QCOMPARE(set.params, (QStringList{QStringLiteral("701"), QStringLiteral("TOKEN"),
                                      QStringLiteral("delivery_status~delivery_datetime"),
                                      QStringLiteral("1~''2026-12-12 14:05:06.789''")}));
    // No requery follows: delivery_status changes on the current row itself, and the cursor stays
    // on 701.
    QCOMPARE(Count(QStringLiteral("docs_storages_get")), reads);
    QCOMPARE(list->CurrentValue(QStringLiteral("delivery_status")).toInt(), 1);
    QCOMPARE(list->CurrentValue(QStringLiteral("doc_storage_id")).toInt(), 701);
    list->UpdateActions();
    // Once the row is delivered, the action is disabled for it.
    QVERIFY(!list->actDocApproved->isEnabled());
}

void TestDocsStorages::deliveryRefusedKeepsTheRow() {
    auto list = OpenList();
    QVERIFY(list->DbBase()->DataSet()->Locate(QStringLiteral("doc_storage_id"), 701));
    list->UpdateActions();
    // Any code other than "0" turns the _set reply into a refusal.
    FSetCode = QStringLiteral("P0001");
    // An empty but set fill still lets ExecCard save the dialog, so the call is made.
    list->fill = [](TfmBaseGridCard&) {};
    FRecorder->messages.clear();
    list->actDocApproved->trigger();
    // The row keeps delivery_status 0, and the refusal text reaches the user.
    QCOMPARE(list->CurrentValue(QStringLiteral("delivery_status")).toInt(), 0);
    QVERIFY2(FRecorder->messages.join(u'\n').contains(QStringLiteral("Отказано")),
             qPrintable(FRecorder->messages.join(u'\n')));
}

void TestDocsStorages::cancellationBehindTheBalance() {
    auto list = OpenList();
    QVERIFY(list->DbBase()->DataSet()->Locate(QStringLiteral("doc_storage_id"), 701));
    list->UpdateActions();
    // Set after the list was opened, so only the cancellation check sees a balance.
    FBalance = true;
    // The dialog must not open at all; reaching fill fails the test.
    list->fill = [](TfmBaseGridCard&) { QFAIL("no dialog behind a balance"); };
    FRecorder->messages.clear();
    list->actDocCancellation->trigger();
    // The balance date is shown in day.month.year form, followed by \r\n and the refusal.
    QCOMPARE(FRecorder->messages,
             QStringList{QStringLiteral("Информация: 30.11.2026 по складу проведён баланс.\r\n"
                                        "Аннулирование данного документа запрещено.")});
    const TGatewayCall check = Last(QStringLiteral("check_balance_date_storages_get"));
    // The check is sent with the token, the row's storage_leave_id and its date_doc in ISO form.
    QCOMPARE(check.params,
             (QStringList{QStringLiteral("TOKEN"), QStringLiteral("1"), QStringLiteral("2026-12-10")}));
    QVERIFY(list->opened.isEmpty());
    // No status change is sent.
    QCOMPARE(Count(QStringLiteral("docs_storages_status_set")), 0);
}

void TestDocsStorages::cancellationAskedThenRequeriedOnTheSameRow() {
    auto list = OpenList();
    QVERIFY(list->DbBase()->DataSet()->Locate(QStringLiteral("doc_storage_id"), 701));
    list->UpdateActions();
    const auto fill = [](TfmBaseGridCard& card) {
        auto& dialog = dynamic_cast<TfrmReasonCancellationAdd&>(card);
        QCOMPARE(dialog.edNumberDoc->text(), QStringLiteral("ТТН-0701"));
        dialog.lcbReason->setEditValue(2);
        dialog.cbNumberDocReason->setEditValue(QStringLiteral("бн"));
        dialog.cxdtdtDateDocReason->setEditValue(QDate(2026, 12, 13).startOfDay());
    };
    list->fill = fill;
    // "No" to the question: nothing is sent.
    FRecorder->answerNo = true;
    // Answering No to the confirmation leaves no status_set call.
    list->actDocCancellation->trigger();
    QCOMPARE(Count(QStringLiteral("docs_storages_status_set")), 0);
    FRecorder->answerNo = false;
    const int reads = Count(QStringLiteral("docs_storages_get"));
    FRecorder->messages.clear();
    list->actDocCancellation->trigger();
    // Sends status 0, reason 2 from basis_making_changes_get, the number and the date alone,
    // quoted.
    const TGatewayCall set = Last(QStringLiteral("docs_storages_status_set"));
    QCOMPARE(set.params,
             (QStringList{
                 QStringLiteral("701"), QStringLiteral("TOKEN"),
                 QStringLiteral("doc_storage_status_id~basis_making_changes_id~basis_making_changes_number~"
                                "basis_making_changes_date"),
                 QStringLiteral("0~2~бн~''2026-12-13''")}));
    QCOMPARE(FRecorder->messages.last(), QStringLiteral("Информация: Статус документа успешно изменён."));
    // After success the list is read once more, and the cursor returns to 701.
    QCOMPARE(Count(QStringLiteral("docs_storages_get")), reads + 1);
    QCOMPARE(list->CurrentValue(QStringLiteral("doc_storage_id")).toInt(), 701);
}

void TestDocsStorages::openingNeedsTheReferenceLists() {
    struct Case {
        int level;
        QString missing;
        bool refused;
    };
    // The status list is needed at level 3 and the department list at level 1. The storage list
    // blocks opening at level 3 but not at level 2.
    const QList<Case> cases = {{3, QStringLiteral("dbDocStorageStatus"), true},
                               {1, QStringLiteral("dbDepartments"), true},
                               {3, QStringLiteral("dbStoragesLeave"), true},
                               {2, QStringLiteral("dbStoragesLeave"), false}};
    for (const Case& c : cases) {
        FResource->SessionInfo.UserLevel = c.level;
        // Cleared each time so lists loaded for the previous case cannot hide the missing one.
        FResource->CommonDbData()->Clear();
        LoadLists(true, c.missing);
        FRecorder->messages.clear();
        TfrmDocsStorages list{TFormArgs{}};
        list.show();
        // This message uses a single \r, unlike the balance message's \r\n.
        const QString error =
            QStringLiteral("Справочники не загружены: Работа с формой \"Складские документы\" "
                           "невозможна!\r Дождитесь окончания загрузки справочников!");
        QCOMPARE(FRecorder->messages.contains(error), c.refused);
    }
}

void TestDocsStorages::noNamelessFocusableControl() {
    QList<std::shared_ptr<QWidget>> forms;
    forms << std::make_shared<TfrmDocsStorages>(TFormArgs{})
          << std::make_shared<TfrmChangeDeliveryStatus>(TFormArgs{})
          << std::make_shared<TfrmReasonCancellationAdd>(TFormArgs{});
    QStringList nameless;
    for (const auto& form : forms) {
        form->show();
        for (QWidget* w : form->findChildren<QWidget*>()) {
            // Widgets that cannot take focus, are hidden in the form or are disabled are skipped.
            if (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(form.get()) || !w->isEnabled())
                continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            const QString name = a ? a->text(QAccessible::Name).trimmed() : QString();
            // Top-level widgets and Qt's own children named with the qt_ prefix are exempt.
            if (name.isEmpty() && w->parentWidget() && !w->objectName().startsWith(QLatin1String("qt_")))
                nameless << QString::fromLatin1(form->metaObject()->className()) + QStringLiteral(": ") +
                                QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" ") +
                                w->objectName();
        }
    }
    // All nameless controls are collected before the check, so one failure lists every one of
    // them.
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(u'\n')));
}

// The forms are real widgets, so a full QApplication is created.
QTEST_MAIN(TestDocsStorages)
#include "tst_docsstorages.moc"
