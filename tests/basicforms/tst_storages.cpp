// The storage forms against a stand-in gateway: generated names, the map address, the
// parameters of the stock list, the correction dialog's rules, the card's persons and breakdown
// links, the save that resumes after a partial failure, the list's delete and correction
// actions, and that every focusable control has a name.

#include "../gateway/TestGatewayJson.h"
#include "../gateway/TestGatewayServer.h"
#include "TClientDataSet.h"
#include "uCommonDbData.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "uRunProgram.h"
#include "ufrmAnalyticsForStorage.h"
#include "ufrmAnalyticsForStorageAdd.h"
#include "ufrmBalancesStorageAnalytics.h"
#include "ufrmReasonEditingBalanceAdd.h"
#include "ufrmStorageBalance.h"
#include "ufrmStorages.h"
#include "ufrmStoragesAdd.h"
#include "ufrmStoragesAddDocs.h"
#include "ufrmStoragesAddMol.h"

#include <QAccessible>
#include <QCheckBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Records every message the forms raise as "caption: message" and answers without showing
// anything. A request whose flags are exactly mfOk gets mrOk. Any other request gets mrYes, or
// mrNo while answerNo is set. Tests read messages.last() to learn which of several possible stops
// a form took.
class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return r.flags == mfOk ? mrOk : (answerNo ? mrNo : mrYes);
    }
    QStringList messages;
    // Flips the answer to questions. Because it starts false, every confirmation a form asks for
    // is accepted unless a test sets it.
    bool answerNo = false;
};

// Column order of the rows storages_get returns. Each FStorages row must follow it index by index:
// 5 is is_work, 6 and 7 are the coordinates that mapAddress overwrites, 8 the status and 9 the
// correction main id.
const QStringList kStorageFields = {QStringLiteral("storage_id"),
                                    QStringLiteral("full_name"),
                                    QStringLiteral("organization_id"),
                                    QStringLiteral("department_id"),
                                    QStringLiteral("storage_type_id"),
                                    QStringLiteral("is_work"),
                                    QStringLiteral("geo_latitude"),
                                    QStringLiteral("geo_longitude"),
                                    QStringLiteral("storage_status_id"),
                                    QStringLiteral("balances_operations_storages_main_id"),
                                    QStringLiteral("date_on")};
// Field types parallel to kStorageFields. Both lists hold eleven entries and must keep the same
// length and order, or the rows would be typed against the wrong columns.
const QStringList kStorageTypes = {
    QStringLiteral("ftInteger"), QStringLiteral("ftString"),  QStringLiteral("ftInteger"),
    QStringLiteral("ftInteger"), QStringLiteral("ftInteger"), QStringLiteral("ftBoolean"),
    QStringLiteral("ftString"),  QStringLiteral("ftString"),  QStringLiteral("ftInteger"),
    QStringLiteral("ftInteger"), QStringLiteral("ftDate")};

// Builds the one-row reply of a write function: error code, error text, a row count of 1 and the
// returned id. Code "0" with empty text is the success reply. The failure reply of
// storage_employees_set passes an empty id.
QByteArray ResultAnswer(const QString& code, const QString& text, const QString& id) {
    return GatewayAnswer({QStringLiteral("r_errcode"), QStringLiteral("r_errtext"), QStringLiteral("r_rows"),
                          QStringLiteral("r_id")},
                         {QStringLiteral("ftString"), QStringLiteral("ftString"), QStringLiteral("ftInteger"),
                          QStringLiteral("ftInteger")},
                         {{code, text, QStringLiteral("1"), id}});
}

// Types each column by its name alone: a field ending in "_id" is ftInteger and everything else
// ftString. So "volume_m3" or "isMol" arrive as strings.
QByteArray Rows(const QStringList& fields, const QList<QStringList>& rows) {
    QStringList types;
    for (const QString& f : fields)
        types << (f.endsWith(QLatin1String("_id")) ? QStringLiteral("ftInteger")
                                                   : QStringLiteral("ftString"));
    return GatewayAnswer(fields, types, rows);
}

} // namespace

// init() runs before every test function and every data row, and cleanup() after it. Any change a
// test makes to FStorages, FStock, FPersonFailures or FEmployeeOrg therefore lasts only for that
// run.
class TestStorages : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void generatedNames_data();
    void generatedNames();
    void mapAddress_data();
    void mapAddress();
    void rangeAndScopeParameters_data();
    void rangeAndScopeParameters();
    void functionByLevel_data();
    void functionByLevel();
    void expectedDateBounds_data();
    void expectedDateBounds();
    void correctionNeedsAGroupPost_data();
    void correctionNeedsAGroupPost();
    void listCorrectionActionsFollowTheRow();
    void closedStorageHasItsOwnColour();
    void deleteSendsOnlyTheStorage();
    void closingChecksTheStock_data();
    void closingChecksTheStock();
    void samePersonTwiceIsRefused();
    void contractorOnlyAccounts();
    void lastLinkStaysWithPersons();
    void retryAfterPartialSaveSendsOnlyWhatIsLeft();
    void breakdownSearchNeedsShipper();
    void noNamelessFocusableControl();

private:
    void LoadStorageTypes();
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TestGatewayServer> FServer;
    std::unique_ptr<TResource> FResource;
    // Every request the server received, parsed, in arrival order. Tests take its size before an
    // action and compare afterwards to prove that no request was sent.
    QList<TGatewayCall> FCalls;
    QList<QStringList> FStorages;
    // Chooses whether balances_storages_get answers with one stock row (nomenclature 1, 12.5) or
    // with no rows.
    bool FStock = false;
    // How many of the next storage_employees_set calls fail with code 42501 before the server
    // answers them with success and id 7.
    int FPersonFailures = 0;
    // Organization id that employees_get returns for its single employee 9. contractorOnlyAccounts
    // changes it between cases because the handler reads it anew on each request.
    QString FEmployeeOrg = QStringLiteral("4");
};

void TestStorages::init() {
    // Drops any http_proxy from the environment so that it cannot redirect the requests meant for
    // the local test server.
    qunsetenv("http_proxy");
    FDir = std::make_unique<QTemporaryDir>();
    FRecorder = std::make_unique<TRecorder>();
    // The scope holds the recorder as message handler while it lives. cleanup resets it before the
    // recorder it points to.
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    FCalls.clear();
    FStock = false;
    FPersonFailures = 0;
    FEmployeeOrg = QStringLiteral("4");
    // The one default storage: id 3 "Нижний склад", organization and department 4, type 8,
    // working, at 53.9/27.5. It has no status and no correction main id, so it is not under
    // correction.
    FStorages = {{QStringLiteral("3"), QStringLiteral("Нижний склад"), QStringLiteral("4"),
                  QStringLiteral("4"), QStringLiteral("8"), QStringLiteral("true"), QStringLiteral("53.9"),
                  QStringLiteral("27.5"), QString(), QString(), QStringLiteral("2026-01-01")}};
    // The handler records each parsed call and answers by function name. The "silva." prefix is
    // stripped only for matching and stays in FCalls. Tests therefore compare func with or without
    // the prefix, exactly as the forms sent it.
    FServer = std::make_unique<TestGatewayServer>([this](const QByteArray& body) {
        const TGatewayCall c = ParseGatewayCall(body);
        FCalls << c;
        const QString f = c.func.startsWith(QLatin1String("silva.")) ? c.func.mid(6) : c.func;
        if (f == QLatin1String("storages_get"))
            return GatewayAnswer(kStorageFields, kStorageTypes, FStorages);
        // Five storage types: id, short name and code. LoadStorageTypes points the card forms at
        // this list.
        if (f == QLatin1String("storage_types"))
            return Rows({QStringLiteral("storage_type_id"), QStringLiteral("short_name"),
                         QStringLiteral("storage_code")},
                        {{QStringLiteral("0"), QStringLiteral("ФЛС"), QStringLiteral("1")},
                         {QStringLiteral("2"), QStringLiteral("ПЛС"), QStringLiteral("2")},
                         {QStringLiteral("8"), QStringLiteral("ФНС"), QStringLiteral("2")},
                         {QStringLiteral("11"), QStringLiteral("Поломка ТС"), QStringLiteral("2")},
                         {QStringLiteral("12"), QStringLiteral("Склад по документу"), QStringLiteral("2")}});
        // A single department 4 of organization 4, matching UserDepId and UserOrgId set below.
        if (f == QLatin1String("cmb_departments_get"))
            return Rows(
                {QStringLiteral("department_id"), QStringLiteral("organization_id"),
                 QStringLiteral("short_name"), QStringLiteral("organization_name")},
                {{QStringLiteral("4"), QStringLiteral("4"), QStringLiteral("ГЛХУ \"Борковский лесхоз\""),
                  QStringLiteral("ГЛХУ \"Борковский лесхоз\"")}});
        // Persons and breakdown documents of a storage start empty, so cards opened on storage 3
        // carry no links.
        if (f == QLatin1String("storage_employees_get"))
            return Rows({QStringLiteral("storage_employee_id"), QStringLiteral("employee_id"),
                         QStringLiteral("full_name"), QStringLiteral("is_work"), QStringLiteral("isUchet"),
                         QStringLiteral("isOtpusk"), QStringLiteral("isMol"), QStringLiteral("date_start")},
                        {});
        if (f == QLatin1String("storage_crash_doc_storage_get"))
            return Rows({QStringLiteral("doc_storage_id"), QStringLiteral("number_machine"),
                         QStringLiteral("crash_datetime"), QStringLiteral("organization_shipper_id")},
                        {});
        if (f == QLatin1String("balances_storages_get"))
            return Rows({QStringLiteral("nomenclature_id"), QStringLiteral("volume_m3")},
                        FStock ? QList<QStringList>{{QStringLiteral("1"), QStringLiteral("12.5")}}
                               : QList<QStringList>{});
        // Writing the storage head always succeeds with id 42, the id
        // retryAfterPartialSaveSendsOnlyWhatIsLeft expects the new storage to get.
        if (f == QLatin1String("storages_set"))
            return ResultAnswer(QStringLiteral("0"), QString(), QStringLiteral("42"));
        // This branch must stay above the generic "_set" branch below, which would otherwise
        // answer these calls with success before the failure counter is consulted.
        if (f == QLatin1String("storage_employees_set")) {
            if (FPersonFailures > 0) {
                --FPersonFailures;
                return ResultAnswer(QStringLiteral("42501"), QStringLiteral("Нет прав"), QString());
            }
            return ResultAnswer(QStringLiteral("0"), QString(), QStringLiteral("7"));
        }
        // Every other delete, set or insert function succeeds with id 1.
        if (f.endsWith(QLatin1String("_del")) || f.endsWith(QLatin1String("_set")) ||
            f.endsWith(QLatin1String("_ins")))
            return ResultAnswer(QStringLiteral("0"), QString(), QStringLiteral("1"));
        if (f == QLatin1String("employees_get"))
            return Rows({QStringLiteral("employee_id"), QStringLiteral("short_name"),
                         QStringLiteral("organization_id"), QStringLiteral("post_id"),
                         QStringLiteral("post_name")},
                        {{QStringLiteral("9"), QStringLiteral("Подрядов П.П."), FEmployeeOrg,
                          QStringLiteral("3"), QStringLiteral("Мастер леса")}});
        // Any function not matched above gets an empty one-column result.
        return Rows({QStringLiteral("id")}, {});
    });
    // Local files go under the temporary folder; requests go to the test server with the fixed
    // token "TOKEN". Tests later find that token among the sent parameters. Level 3 is the level
    // that maps to balances_storages_get in functionByLevel_data.
    FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
    FResource->SessionInfo.HostName = FServer->url();
    FResource->SessionInfo.Shema = QStringLiteral("silva");
    FResource->SessionInfo.token_id = QStringLiteral("TOKEN");
    FResource->SessionInfo.UserLevel = 3;
    FResource->SessionInfo.UserDepId = 4;
    FResource->SessionInfo.UserOrgId = 4;
}

void TestStorages::cleanup() {
    // Torn down in reverse order of creation: the resource before the server it talks to, and the
    // message scope before the recorder.
    FResource.reset();
    FServer.reset();
    FScope.reset();
    FRecorder.reset();
    FDir.reset();
}

// Registers dbStorageTypes in the common data, then sets its list to a query of storage_types.
// Cards created after this call see the five types the server returns.
void TestStorages::LoadStorageTypes() {
    FResource->CheckCommonDbData({QStringLiteral("dbStorageTypes")});
    QVERIFY(FResource->CommonDbData());
    FResource->CommonDbData()->SetList(
        QStringLiteral("dbStorageTypes"),
        std::make_unique<TDBData>(FResource->SessionInfo, QStringLiteral("request"), QStringLiteral("query"),
                                  QStringLiteral("storage_types"), QStringList{}));
}

// Columns: storage type, an optional area of quarter, section and number, and the expected name.
// Type 0 gives the ФЛС prefix and type 8 ФНС. Type 5 falls back to "Склад", and a given area adds
// a parenthesised part.
void TestStorages::generatedNames_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("area");
    QTest::addColumn<QString>("name");
    QTest::newRow("type 0, no area") << 0 << QStringList{} << QStringLiteral("ФЛС кв.12, выд.5");
    QTest::newRow("with area") << 0
                               << QStringList{QStringLiteral("12"), QStringLiteral("5"), QStringLiteral("1")}
                               << QStringLiteral("ФЛС кв.12, выд.5 (ЛС кв.12, выд.5, №1)");
    QTest::newRow("lower landing") << 8 << QStringList{} << QStringLiteral("ФНС кв.12, выд.5");
    QTest::newRow("other kind") << 5 << QStringList{} << QStringLiteral("Склад кв.12, выд.5");
}

// Quarter "12" and section "5" are fixed for every row. area.value() gives an empty string past
// the list's end, so an empty area passes three empty strings. The breakdown name joins date and
// time as 202601150930 for 15 Jan 2026 09:30, and the plate " АК 1234-7 " loses its outer spaces.
void TestStorages::generatedNames() {
    QFETCH(int, type);
    QFETCH(QStringList, area);
    QFETCH(QString, name);
    QCOMPARE(TfrmStoragesAdd::StorageName(type, QStringLiteral("12"), QStringLiteral("5"), area.value(0),
                                          area.value(1), area.value(2)),
             name);
    // A breakdown storage is named by the breakdown time and the plate.
    QCOMPARE(TfrmStoragesAdd::BreakdownStorageName(QDateTime(QDate(2026, 1, 15), QTime(9, 30)),
                                                   QStringLiteral(" АК 1234-7 ")),
             QStringLiteral("СкладПоломка202601150930-АК 1234-7"));
}

// A comma decimal separator comes out as a dot in the URL. A missing or non-numeric coordinate
// yields an empty URL.
void TestStorages::mapAddress_data() {
    QTest::addColumn<QString>("lat");
    QTest::addColumn<QString>("lon");
    QTest::addColumn<QString>("url");
    QTest::newRow("dot") << QStringLiteral("53.912345") << QStringLiteral("27.654321")
                         << QStringLiteral("https://www.google.com/maps/place/53.912345,27.654321");
    QTest::newRow("comma") << QStringLiteral("53,912345") << QStringLiteral("27,654321")
                           << QStringLiteral("https://www.google.com/maps/place/53.912345,27.654321");
    QTest::newRow("no longitude") << QStringLiteral("53.9") << QString() << QString();
    QTest::newRow("no number") << QStringLiteral("север") << QStringLiteral("27.5") << QString();
}

void TestStorages::mapAddress() {
    QFETCH(QString, lat);
    QFETCH(QString, lon);
    QFETCH(QString, url);
    // Overwrites geo_latitude and geo_longitude of the single row before the list loads it.
    FStorages[0][6] = lat;
    FStorages[0][7] = lon;
    TfrmStorages list({});
    QStringList opened;
    // The Runner hook records each target it is given and reports success, so the test can see
    // what ShowOnMap passes on.
    list.Runner = [&opened](const QString& target) {
        opened << target;
        return true;
    };
    list.show();
    QCOMPARE(list.CurrentMapURL(), url);
    // The map action is enabled only when a URL exists. With no URL, ShowOnMap must not reach the
    // Runner at all.
    QCOMPARE(list.actShowMap->isEnabled(), !url.isEmpty());
    list.ShowOnMap();
    QCOMPARE(opened, url.isEmpty() ? QStringList{} : QStringList{url});
    // Only emptiness is compared here, so the same coordinate rules must hold for an arbitrary
    // template with {lat} and {lon}.
    QCOMPARE(MapPlaceURL(QStringLiteral("https://maps.example/{lat}/{lon}"), lat, lon).isEmpty(),
             url.isEmpty());
}

// RangeParam joins the bounds as "lower~upper" and fills a missing lower bound with 0 and a
// missing upper bound with 999999. With neither bound it gives "~NULL"; the "none" row shows that
// a lone space counts as empty.
void TestStorages::rangeAndScopeParameters_data() {
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("range");
    QTest::newRow("lower only") << QStringLiteral("14") << QString() << QStringLiteral("14~999999");
    QTest::newRow("upper only") << QString() << QStringLiteral("30") << QStringLiteral("0~30");
    QTest::newRow("both") << QStringLiteral("14") << QStringLiteral("30") << QStringLiteral("14~30");
    QTest::newRow("none") << QStringLiteral(" ") << QString() << QStringLiteral("~NULL");
}

void TestStorages::rangeAndScopeParameters() {
    QFETCH(QString, lower);
    QFETCH(QString, upper);
    QFETCH(QString, range);
    QCOMPARE(TfrmStorageBalance::RangeParam(lower, upper), range);
    // One flag alone gives "1" or "0". Both flags or neither give "~NULL".
    QCOMPARE(TfrmStorageBalance::ScopeParam(true, false), QStringLiteral("1"));
    QCOMPARE(TfrmStorageBalance::ScopeParam(false, true), QStringLiteral("0"));
    QCOMPARE(TfrmStorageBalance::ScopeParam(true, true), QStringLiteral("~NULL"));
    QCOMPARE(TfrmStorageBalance::ScopeParam(false, false), QStringLiteral("~NULL"));

    // Both checkboxes are checked, so position 11 of the form's parameters must carry the same
    // "~NULL" as ScopeParam(true, true). Position 10 carries the range of the two diameter edits.
    TfrmStorageBalance list({});
    list.edDiamFrom->setText(lower);
    list.edDiamTo->setText(upper);
    list.chbOnlyOrder->setChecked(true);
    list.chbExcludeOrder->setChecked(true);
    const QStringList params = list.BalanceParams();
    QCOMPARE(params.size(), 19);
    QCOMPARE(params.value(10), range);
    QCOMPARE(params.value(11), QStringLiteral("~NULL"));
    QCOMPARE(params.value(17), QStringLiteral("~NULL"));
    QCOMPARE(params.value(18), QStringLiteral("0"));
}

// Level 1 maps to the lvl1 function. Level 2 maps to lvl2 unless group post 33 is among the posts,
// which switches it to lvl1. Levels 3 and 4 use the plain function.
void TestStorages::functionByLevel_data() {
    QTest::addColumn<int>("userLevel");
    QTest::addColumn<bool>("post33");
    QTest::addColumn<QString>("function");
    QTest::newRow("level 1") << 1 << false << QStringLiteral("balances_storages_lvl1_get");
    QTest::newRow("level 2") << 2 << false << QStringLiteral("balances_storages_lvl2_get");
    QTest::newRow("level 2, forester") << 2 << true << QStringLiteral("balances_storages_lvl1_get");
    QTest::newRow("level 3") << 3 << false << QStringLiteral("balances_storages_get");
    QTest::newRow("level 4") << 4 << false << QStringLiteral("balances_storages_get");
}

void TestStorages::functionByLevel() {
    QFETCH(int, userLevel);
    QFETCH(bool, post33);
    QFETCH(QString, function);
    // UserLevel is stored as quint8, hence the cast from the int column.
    FResource->SessionInfo.UserLevel = static_cast<quint8>(userLevel);
    FResource->SessionInfo.GroupPosts = post33 ? QList<int>{33} : QList<int>{};
    TfrmStorageBalance list({});
    QCOMPARE(list.BalanceFunction(), function);
    list.show();
    // Triggering the filter sends the query. The last call must be that function with the 19
    // parameters BalanceParams builds.
    list.actGoFilter->trigger();
    QCOMPARE(FCalls.last().func, function);
    QCOMPARE(FCalls.last().params.size(), 19);
}

// Allowed dates run from tomorrow through seven days ahead. Today, yesterday and the eighth day
// are refused.
void TestStorages::expectedDateBounds_data() {
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("today") << 0 << false;
    QTest::newRow("tomorrow") << 1 << true;
    QTest::newRow("a week ahead") << 7 << true;
    QTest::newRow("eight days ahead") << 8 << false;
    QTest::newRow("yesterday") << -1 << false;
}

void TestStorages::expectedDateBounds() {
    QFETCH(int, days);
    QFETCH(bool, allowed);
    // A fixed today is passed in, so the result does not depend on the real clock. With 13 Dec,
    // the 20th is allowed and the 21st is not.
    const QDate today(2026, 12, 13);
    QCOMPARE(TfrmReasonEditingBalanceAdd::ExpectedDateAllowed(today.addDays(days), today), allowed);
}

// MayCorrect holds only when the posts contain one of 33, 36, 37 or 40. Post 2 alone is refused.
// The rows are named by the post number.
void TestStorages::correctionNeedsAGroupPost_data() {
    QTest::addColumn<QList<int>>("posts");
    QTest::addColumn<bool>("may");
    QTest::newRow("none") << QList<int>{} << false;
    QTest::newRow("clerk") << QList<int>{2} << false;
    for (const int post : {33, 36, 37, 40})
        QTest::newRow(qPrintable(QString::number(post))) << QList<int>{2, post} << true;
}

void TestStorages::correctionNeedsAGroupPost() {
    QFETCH(QList<int>, posts);
    QFETCH(bool, may);
    QCOMPARE(TfrmReasonEditingBalanceAdd::MayCorrect(posts), may);
    FResource->SessionInfo.GroupPosts = posts;
    TfrmStorages list({});
    TfrmReasonEditingBalanceAdd dialog({});
    // The dialog is filled from the list's current row, storage 3, whose name it shows.
    dialog.InitCard(1, list.DbBase());
    QCOMPARE(dialog.lbStorage->text(), QStringLiteral("Нижний склад"));
    // A refused user must stop before any request. An allowed user stops at the empty required
    // fields instead, so the last message tells the two stops apart.
    const qsizetype before = FCalls.size();
    const bool saved = dialog.Save();
    QVERIFY(!saved); // nothing is filled: even an allowed user stops at the required fields
    if (!may) {
        QCOMPARE(FRecorder->messages.last(),
                 QStringLiteral(
                     "Ошибка:  Выполнять операцию может Лесничий, Инженер по лесоспользованию, Иженер АСУП"));
        QCOMPARE(FCalls.size(), before);
    } else {
        QVERIFY(FRecorder->messages.last().contains(QStringLiteral("должно иметь значение")));
    }
}

// A second storage, 5, with status 1 and correction main id 77 at indexes 8 and 9. Storage 3 has
// neither, so only a new correction fits it, while storage 5 only allows a cancel.
void TestStorages::listCorrectionActionsFollowTheRow() {
    FStorages << QStringList{QStringLiteral("5"),
                             QStringLiteral("Склад под корректировкой"),
                             QStringLiteral("4"),
                             QStringLiteral("4"),
                             QStringLiteral("1"),
                             QStringLiteral("true"),
                             QString(),
                             QString(),
                             QStringLiteral("1"),
                             QStringLiteral("77"),
                             QStringLiteral("2026-01-01")};
    TfrmStorages list({});
    list.SetpPermitsStr(QStringLiteral("1,2,4,5"));
    list.show();
    QVERIFY(list.DbBase()->DataSet()->Locate(QStringLiteral("storage_id"), 3));
    // UpdateActions is called after each Locate so the actions reflect the new current row.
    list.UpdateActions();
    QVERIFY(list.actCorrection->isEnabled());
    QVERIFY(!list.actCorrectionCancel->isEnabled());
    QVERIFY(list.DbBase()->DataSet()->Locate(QStringLiteral("storage_id"), 5));
    list.UpdateActions();
    QVERIFY(!list.actCorrection->isEnabled());
    QVERIFY(list.actCorrectionCancel->isEnabled());
    // The cancel writes record 77 with the token, the two field names and the values "5~3", then
    // reports the unlock.
    list.actCorrectionCancel->trigger();
    const auto call = std::find_if(FCalls.cbegin(), FCalls.cend(), [](const TGatewayCall& c) {
        return c.func == QLatin1String("balances_operations_storages_main_set");
    });
    QVERIFY(call != FCalls.cend());
    QCOMPARE(call->params,
             (QStringList{QStringLiteral("77"), QStringLiteral("TOKEN"),
                          QStringLiteral("storage_id~balances_operations_storages_main_status_id"),
                          QStringLiteral("5~3")}));
    QCOMPARE(FRecorder->messages.last(), QStringLiteral("Информация: Склад разблокирован."));
}

// is_work is false at index 5. The row style must return nothing for the working row 0 and give
// the closed row 1 the background colour of cxStyleGoodComplete.
void TestStorages::closedStorageHasItsOwnColour() {
    FStorages << QStringList{QStringLiteral("9"),
                             QStringLiteral("Закрытый склад"),
                             QStringLiteral("4"),
                             QStringLiteral("4"),
                             QStringLiteral("2"),
                             QStringLiteral("false"),
                             QString(),
                             QString(),
                             QString(),
                             QString(),
                             QStringLiteral("2025-01-01")};
    TfrmStorages list({});
    const QAbstractItemModel* model = list.grBase->sourceModel();
    QVERIFY(model);
    const auto style = list.grBase->rowStyle();
    QVERIFY(style);
    const TcxStyle& good = FResource->Styles().cxStyleGoodComplete;
    QVERIFY(!style(*model, 0).has_value());
    const auto closed = style(*model, 1);
    QVERIFY(closed.has_value());
    QCOMPARE(closed->background.value_or(QColor()), good.color);
}

// With permission "4", deleting the current storage sends storages_del and must not also send
// storage_analytics_del.
void TestStorages::deleteSendsOnlyTheStorage() {
    TfrmStorages list({});
    list.SetpPermitsStr(QStringLiteral("4"));
    list.show();
    list.actDel->trigger();
    QStringList funcs;
    for (const TGatewayCall& c : std::as_const(FCalls))
        funcs << c.func;
    QVERIFY(funcs.contains(QStringLiteral("silva.storages_del")));
    QVERIFY(!funcs.contains(QStringLiteral("silva.storage_analytics_del")));
}

// With stock left, the save is refused with an information message and storages_set is never sent.
// With no stock, the save goes through.
void TestStorages::closingChecksTheStock_data() {
    QTest::addColumn<bool>("stock");
    QTest::addColumn<bool>("saved");
    QTest::newRow("wood is left") << true << false;
    QTest::newRow("empty") << false << true;
}

void TestStorages::closingChecksTheStock() {
    QFETCH(bool, stock);
    QFETCH(bool, saved);
    FStock = stock;
    LoadStorageTypes();
    TfrmStorages list({});
    TfrmStoragesAdd card({});
    card.InitCard(1, list.DbBase());
    QCOMPARE(card.StorageId(), 3);
    QCOMPARE(card.cxlcbOwnerOrg->editValue().toInt(), 4);
    // State index 1 together with an off date is the closing edit this test checks against the
    // stock.
    card.cxcbState->setCurrentIndex(1);
    card.deDateOff->setEditValue(QDate(2026, 12, 1).startOfDay());
    QCOMPARE(card.Save(), saved);
    const bool setCalled = std::any_of(FCalls.cbegin(), FCalls.cend(), [](const TGatewayCall& c) {
        return c.func == QLatin1String("silva.storages_set");
    });
    QCOMPARE(setCalled, saved);
    if (!saved)
        QCOMPARE(FRecorder->messages.last(),
                 QStringLiteral("Информация: На складе есть остатки. Закрытие склада запрещено."));
    else
        QCOMPARE(FCalls.last().params.value(2).split(u'~').value(10), QStringLiteral("2026-12-01"));
}

// Adding the same employee a second time is refused with an error. One person remains, and that
// single addition is the one unsent change.
void TestStorages::samePersonTwiceIsRefused() {
    LoadStorageTypes();
    TfrmStoragesAdd card({});
    card.InitCard(0, nullptr);
    TStoragePerson p;
    p.employeeId = 2;
    p.fullName = QStringLiteral("Ковалёва Анна Сергеевна");
    p.dateStart = QDate(2026, 12, 1);
    QVERIFY(card.AddPerson(p));
    QVERIFY(!card.AddPerson(p));
    QCOMPARE(FRecorder->messages.last(), QStringLiteral("Ошибка: Данный сотрудник уже был добавлен"));
    QCOMPARE(card.PersonCount(), 1);
    QCOMPARE(card.UnsentChanges(), 1);
}

void TestStorages::contractorOnlyAccounts() {
    struct Case {
        QString org;
        bool free;
    };
    // Employee 9 of organization 4 matches the organization the dialog is prepared for, so MOL and
    // issue stay enabled and checked. One of organization 5 disables both boxes and clears MOL.
    // The accounting box stays enabled in both cases.
    for (const Case& c : {Case{QStringLiteral("4"), true}, Case{QStringLiteral("5"), false}}) {
        FEmployeeOrg = c.org;
        TfrmStoragesAddMol dialog({});
        // The boxes are checked before Prepare, so the test can see that a foreign employee clears
        // them.
        dialog.chbMol->setChecked(true);
        dialog.chbOtpusk->setChecked(true);
        dialog.Prepare(4, 1);
        dialog.lcbEmployee->setEditValue(9);
        QCOMPARE(dialog.EmployeeOrganization(), c.org.toInt());
        QCOMPARE(dialog.chbMol->isEnabled(), c.free);
        QCOMPARE(dialog.chbOtpusk->isEnabled(), c.free);
        QCOMPARE(dialog.chbMol->isChecked(), c.free);
        QVERIFY(dialog.chbUchet->isEnabled());
    }
}

// While a person is on the card, its last breakdown document link cannot be removed. After the
// person is deleted, the unlink succeeds. Because the link was never sent, the unlink only drops
// it, leaving no unsent change.
void TestStorages::lastLinkStaysWithPersons() {
    LoadStorageTypes();
    TfrmStoragesAdd card({});
    card.InitCard(0, nullptr);
    card.LinkDocument(500, QStringLiteral("АК 1234-7"), QDateTime(QDate(2026, 9, 14), QTime(9, 30)));
    TStoragePerson p;
    p.employeeId = 2;
    p.dateStart = QDate(2026, 12, 1);
    QVERIFY(card.AddPerson(p));
    QVERIFY(!card.UnlinkCurrentDocument());
    QCOMPARE(card.grCrashDocs->sourceModel()->rowCount(), 1);
    // Without persons the unlink is queued (here it only drops the link never sent).
    FRecorder->answerNo = false;
    QVERIFY(card.grEmployees->sourceModel()->rowCount() == 1);
    card.grEmployees->setCurrentSourceRow(0);
    // answerNo is false, so any confirmation raised by the deletion is answered yes.
    QVERIFY(card.DeleteCurrentPerson());
    QVERIFY(card.UnlinkCurrentDocument());
    QCOMPARE(card.grCrashDocs->sourceModel()->rowCount(), 0);
    QCOMPARE(card.UnsentChanges(), 0);
}

// FPersonFailures = 1 makes the first person write fail. The first Save writes the head (id 42),
// reports the person errors and returns false, leaving two unsent changes. The second Save
// succeeds and clears them.
void TestStorages::retryAfterPartialSaveSendsOnlyWhatIsLeft() {
    LoadStorageTypes();
    FPersonFailures = 1;
    TfrmStoragesAdd card({});
    card.InitCard(0, nullptr);
    // The result is set to Rejected beforehand, so the test can see that only the complete save
    // switches it to Accepted.
    card.setResult(QDialog::Rejected);
    card.cxlcbOwnerOrg->setEditValue(4);
    card.cxlcbStorageType->setEditValue(2);
    card.cxbedtNameFull->setText(QStringLiteral("Склад проверки"));
    // The latitude with a comma goes out as typed, at position 7 of the head's value list.
    card.edLatitude->setText(QStringLiteral("53,5"));
    TStoragePerson first;
    first.employeeId = 2;
    first.dateStart = QDate(2026, 12, 1);
    TStoragePerson second = first;
    second.employeeId = 3;
    second.mol = true;
    QVERIFY(card.AddPerson(first));
    QVERIFY(card.AddPerson(second));

    QVERIFY(!card.Save());
    QCOMPARE(card.result(), int(QDialog::Rejected));
    QCOMPARE(card.StorageId(), 42);
    QVERIFY(FRecorder->messages.contains(
        QStringLiteral("Внимание!: Записи прав сотрудников обработаны с ошибками!")));
    QCOMPARE(card.UnsentChanges(), 2);

    const qsizetype before = FCalls.size();
    QVERIFY(card.Save());
    QList<TGatewayCall> again = FCalls.mid(before);
    QCOMPARE(again.value(0).func, QStringLiteral("silva.storages_set"));
    // The retry updates storage 42 rather than writing a second new head.
    QCOMPARE(again.value(0).params.value(0), QStringLiteral("42")); // the head written before is updated
    QCOMPARE(again.value(0).params.value(2).split(u'~').value(7), QStringLiteral("53,5"));
    QStringList persons;
    for (const TGatewayCall& c : again)
        if (c.func == QLatin1String("storage_employees_set"))
            persons << c.params.value(2);
    // Each person line starts with storage 42 and the employee id, followed by flags, the start
    // date and NULL. The second person's mol flag shows as the fourth value, True.
    QCOMPARE(persons, (QStringList{QStringLiteral("42~2~True~False~2026-12-01~NULL~False~False"),
                                   QStringLiteral("42~3~True~True~2026-12-01~NULL~False~False")}));
    QCOMPARE(card.UnsentChanges(), 0);
    QCOMPARE(card.result(), int(QDialog::Accepted));
}

// Without a shipper, Find refuses with an information message and sends nothing. After Prepare,
// the search sends the token, the quoted breakdown time, shipper 4, the plate and, last, the
// document ids "500~501". The shipper box is then locked.
void TestStorages::breakdownSearchNeedsShipper() {
    TfrmStoragesAddDocs dialog({});
    const qsizetype before = FCalls.size();
    QVERIFY(!dialog.Find());
    QCOMPARE(FRecorder->messages.last(),
             QStringLiteral("Информация: Поле \"Грузоотправитель:\" должно иметь значение."));
    QCOMPARE(FCalls.size(), before);
    dialog.Prepare(4, QStringLiteral("500~501"), QStringLiteral("АК 1234-7"),
                   QDateTime(QDate(2026, 9, 14), QTime(9, 30)));
    QVERIFY(dialog.Find());
    QCOMPARE(FCalls.last().func, QStringLiteral("storage_crash_doc_storage_find"));
    QCOMPARE(FCalls.last().params,
             (QStringList{QStringLiteral("TOKEN"), QStringLiteral("''2026-09-14 09:30:00.000''"),
                          QStringLiteral("4"), QStringLiteral("~NULL"), QStringLiteral("АК 1234-7"),
                          QStringLiteral("~NULL"), QStringLiteral("~NULL"), QStringLiteral("500~501")}));
    QVERIFY(!dialog.lcbShipper->isEnabled());
}

void TestStorages::noNamelessFocusableControl() {
    LoadStorageTypes();
    // The list holds forms of different types as QWidget. Each form is shown before its children
    // are scanned, so isVisibleTo reflects the shown layout.
    QList<std::shared_ptr<QWidget>> forms;
    forms << std::make_shared<TfrmStorages>(TFormArgs{}) << std::make_shared<TfrmStoragesAdd>(TFormArgs{})
          << std::make_shared<TfrmStoragesAddMol>(TFormArgs{})
          << std::make_shared<TfrmStoragesAddDocs>(TFormArgs{})
          << std::make_shared<TfrmStorageBalance>(TFormArgs{})
          << std::make_shared<TfrmReasonEditingBalanceAdd>(TFormArgs{})
          << std::make_shared<TfrmAnalyticsForStorage>(TFormArgs{})
          << std::make_shared<TfrmAnalyticsForStorageAdd>(TFormArgs{})
          << std::make_shared<TfrmBalancesStorageAnalytics>(TFormArgs{});
    QStringList nameless;
    for (const auto& form : forms) {
        form->show();
        for (QWidget* w : form->findChildren<QWidget*>()) {
            // Only controls a user can reach are checked: focusable, visible within the form and
            // enabled.
            if (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(form.get()) || !w->isEnabled())
                continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            const QString name = a ? a->text(QAccessible::Name).trimmed() : QString();
            // Inner parts of a compound editor (a spin box's line, a view's viewport) are named by
            // their editor.
            if (name.isEmpty() && w->parentWidget() && !w->objectName().startsWith(QLatin1String("qt_")))
                nameless << QString::fromLatin1(form->metaObject()->className()) + QStringLiteral(": ") +
                                QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" ") +
                                w->objectName();
        }
    }
    // Failures are listed as "Form: Class objectName", one per line, in the failure text.
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(u'\n')));
}

// QTEST_MAIN creates the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestStorages)
#include "tst_storages.moc"
