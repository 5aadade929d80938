// The wood documents list against a gateway stand-in: the pages of a hundred and their label and
// buttons, the filter triple of the panel, the colours of the rows, the harvested share of the
// footer and of every group level, the refusals before the first query and the volume edits.

#include "../gateway/TestGatewayJson.h"
#include "../gateway/TestGatewayServer.h"
#include "TClientDataSet.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uListFilter.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmWoodDocs.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

class TRecorder : public TMessageHandler {
public:
    // Keeps "caption: message" for each request and answers mrOk to mfOk requests and mrYes to all
    // others. The tests read the messages back to check what the list reported.
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return r.flags == mfOk ? mrOk : mrYes;
    }
    QStringList messages;
};

// kFields and kTypes are parallel, each with 15 entries: the entry at the same index gives a
// field's type. The test server's answers and Description both depend on this pairing.
const QStringList kFields = {QStringLiteral("wooddoc_id"),         QStringLiteral("wooddocs_status_id"),
                             QStringLiteral("number_wooddoc"),     QStringLiteral("date_wooddoc"),
                             QStringLiteral("date_end_use"),       QStringLiteral("fullname_l3"),
                             QStringLiteral("department_name"),    QStringLiteral("sum_liquid"),
                             QStringLiteral("ALL_volume"),         QStringLiteral("procent_cutting"),
                             QStringLiteral("cutting_area_id"),    QStringLiteral("cnt"),
                             QStringLiteral("sum_liquid_all"),     QStringLiteral("ALL_volume_all"),
                             QStringLiteral("procent_cutting_all")};
const QStringList kTypes = {
    QStringLiteral("ftInteger"), QStringLiteral("ftInteger"), QStringLiteral("ftString"),
    QStringLiteral("ftDate"),    QStringLiteral("ftDate"),    QStringLiteral("ftString"),
    QStringLiteral("ftString"),  QStringLiteral("ftFloat"),   QStringLiteral("ftFloat"),
    QStringLiteral("ftFloat"),   QStringLiteral("ftInteger"), QStringLiteral("ftInteger"),
    QStringLiteral("ftFloat"),   QStringLiteral("ftFloat"),   QStringLiteral("ftFloat")};

// Builds the form description the list reads from its settings. orderid counts from 1, and the
// title repeats the field name. Only the first 11 fields are visible; cnt and the three *_all
// totals are hidden. Example: index 0 yields orderid="1" name="wooddoc_id" datatype="ftInteger"
// visible="true".
QString Description() {
    QString fields;
    int order = 0;
    for (qsizetype i = 0; i < kFields.size(); ++i)
        fields +=
            QStringLiteral(R"(<field orderid="%1" name="%2" datatype="%3" sort="" title="%2" size="0" )"
                           R"(width="80" readonly="true" visible="%4" genparam="false" group="false"/>)")
                .arg(++order)
                .arg(kFields[i], kTypes[i], i < 11 ? QStringLiteral("true") : QStringLiteral("false"));
    return QStringLiteral(R"(<sprav id="200" category="Лесопользование" name="Разрешительный документ" )"
                          R"(tablename="silva.wooddocs" keyfield="wooddoc_id" listfield="number_wooddoc" )"
                          R"(namesys="frmWoodDocs" multiselect="false"><fields-list>)") +
           fields + QStringLiteral("</fields-list></sprav>");
}

// One document row: forestry and subdivision, permitted and harvested volume; the share as the
// server computes it.
QStringList DocRow(int id, int total, const QString& forestry, const QString& subdivision, double permitted,
                   double harvested) {
    // The values follow kFields order. The status is always 2, the number is 200000 + id,
    // cutting_area_id repeats the id, cnt carries the total, and the three totals are fixed.
    // Example: permitted 100 and harvested 90 give a share of "90.00".
    return {QString::number(id),
            QStringLiteral("2"),
            QString::number(200000 + id),
            QStringLiteral("2026-03-01"),
            QStringLiteral("2026-09-01"),
            forestry,
            subdivision,
            QString::number(permitted),
            QString::number(harvested),
            QString::number(harvested / permitted * 100, 'f', 2),
            QString::number(id),
            QString::number(total),
            QStringLiteral("1000.5"),
            QStringLiteral("421.256"),
            QStringLiteral("42.1")};
}

QByteArray UserInfoAnswer() {
    // The single user-info row carries 3 and 4 for the level and department columns.
    return GatewayAnswer({QStringLiteral("level_parent"), QStringLiteral("department_id")},
                         {QStringLiteral("ftInteger"), QStringLiteral("ftInteger")},
                         {{QStringLiteral("3"), QStringLiteral("4")}});
}

QByteArray EmptyAnswer() {
    // Returned for every other function the list calls: two columns and no rows.
    return GatewayAnswer({QStringLiteral("id"), QStringLiteral("short_name")},
                         {QStringLiteral("ftInteger"), QStringLiteral("ftString")}, {});
}

// The start and end row of the page item, always the last item of the triple.
std::pair<int, int> PageOf(const TGatewayCall& c) {
    // params[1] holds the fields and params[2] the values. The page's start comes from the last
    // value and its end from the last field. Example: fields "A.date_wooddoc~100" and values
    // "...~0" give (0, 100).
    return {c.params.value(2).split(u'~').last().toInt(), c.params.value(1).split(u'~').last().toInt()};
}

} // namespace

class TestWoodDocs : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pagesOfAHundred_data();
    void pagesOfAHundred();
    void filterTriple_data();
    void filterTriple();
    void rowColours_data();
    void rowColours();
    void harvestedShareOfFooterAndGroups();
    void editAndDeleteRefuseBeforeTheFirstQuery();
    void localRowIsNotEdited();
    void volumeEditsTakeOnlyNumbers();
    void totalsPanelShowsTwoDecimals();

private:
    std::unique_ptr<TfrmWoodDocs> OpenList();
    // The last call of the list's function.
    TGatewayCall LastList() const;

    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TestGatewayServer> FServer;
    std::unique_ptr<TResource> FResource;
    QList<TGatewayCall> FCalls;
    // Documents the stand-in holds; rows of a page are made from the page item.
    int FTotal = 0;
    // When not empty, these rows answer every wooddocs_get call as they stand, whatever page is
    // asked for.
    QList<QStringList> FRows;
};

void TestWoodDocs::init() {
    // The proxy variable is removed so requests to the local test server are not routed through a
    // proxy from the environment.
    qunsetenv("http_proxy");
    FDir = std::make_unique<QTemporaryDir>();
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    FCalls.clear();
    FTotal = 0;
    FRows.clear();
    // Every call is recorded in FCalls before it is answered, which is what LastList and the
    // checks on wooddocs_del read. Pages are cut from FTotal documents as the half-open range from
    // start to the smaller of end and FTotal, with ids one above the row index. Example: FTotal
    // 101 and page (100, 200) give one row with id 101.
    FServer = std::make_unique<TestGatewayServer>([this](const QByteArray& body) {
        const TGatewayCall c = ParseGatewayCall(body);
        FCalls << c;
        if (c.func == QLatin1String("get_user_info"))
            return UserInfoAnswer();
        if (c.func != QLatin1String("wooddocs_get"))
            return EmptyAnswer();
        if (!FRows.isEmpty())
            return GatewayAnswer(kFields, kTypes, FRows);
        const auto [start, end] = PageOf(c);
        QList<QStringList> rows;
        for (int i = start; i < std::min(end, FTotal); ++i)
            rows << DocRow(i + 1, FTotal, QStringLiteral("Лесхоз"), QStringLiteral("Лесничество"), 100, 50);
        return GatewayAnswer(kFields, kTypes, rows);
    });
    // The session points at the test server with a fixed token and schema. No login call is made.
    FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
    FResource->SessionInfo.HostName = FServer->url();
    FResource->SessionInfo.Shema = QStringLiteral("silva");
    FResource->SessionInfo.token_id = QStringLiteral("TOKEN");
    // The form settings hold one row for frmWoodDocs: appform_id 200 and the XML from Description.
    // This is where the list takes its fields and visibility from.
    auto settings = std::make_unique<TClientDataSet>();
    settings->FieldDefs().Add(QStringLiteral("appform_id"), TFieldType::ftInteger);
    settings->FieldDefs().Add(QStringLiteral("form_name"), TFieldType::ftString, 100);
    settings->FieldDefs().Add(QStringLiteral("form_xml"), TFieldType::ftMemo);
    settings->CreateDataSet();
    settings->Append();
    settings->FieldByName(QStringLiteral("appform_id"))->SetAsInteger(200);
    settings->FieldByName(QStringLiteral("form_name"))->SetAsString(QStringLiteral("frmWoodDocs"));
    settings->FieldByName(QStringLiteral("form_xml"))->SetAsString(Description());
    settings->Post();
    FResource->SetFormSettings(std::move(settings));
}

void TestWoodDocs::cleanup() {
    // The resource is destroyed before the server it sends to, and the message scope before the
    // recorder it points at.
    FResource.reset();
    FServer.reset();
    FScope.reset();
    FRecorder.reset();
    FDir.reset();
}

std::unique_ptr<TfrmWoodDocs> TestWoodDocs::OpenList() {
    auto list = std::make_unique<TfrmWoodDocs>(TFormArgs{});
    list->show();
    return list;
}

TGatewayCall TestWoodDocs::LastList() const {
    // Scans from the newest call back and returns the latest wooddocs_get call. If there is none,
    // it returns a default call with no params, for which PageOf gives (0, 0).
    for (auto it = FCalls.crbegin(); it != FCalls.crend(); ++it)
        if (it->func == QLatin1String("wooddocs_get"))
            return *it;
    return {};
}

void TestWoodDocs::pagesOfAHundred_data() {
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("next");
    QTest::addColumn<QString>("second");
    // The label reads "start-end:total" with the page's end and not the last row. With 57
    // documents the first page still reads "1-100:57".
    QTest::newRow("57") << 57 << "1-100:57" << false << QString();
    // A hundred documents fill the first page and make no empty second one.
    QTest::newRow("100") << 100 << "1-100:100" << false << QString();
    QTest::newRow("101") << 101 << "1-100:101" << true << "101-200:101";
}

void TestWoodDocs::pagesOfAHundred() {
    QFETCH(int, total);
    QFETCH(QString, first);
    QFETCH(bool, next);
    QFETCH(QString, second);
    FTotal = total;
    const auto list = OpenList();
    // Both page buttons are disabled before the first query.
    QVERIFY(!list->btNextRec->isEnabled());
    QVERIFY(!list->btPrevRec->isEnabled());
    list->actGoFilter->trigger();
    QCOMPARE(list->page->text(), first);
    QCOMPARE(list->btNextRec->isEnabled(), next);
    QVERIFY(!list->btPrevRec->isEnabled());
    // The first query always asks for rows 0 to 100, whatever the total.
    QCOMPARE(PageOf(LastList()), std::make_pair(0, 100));
    if (!next)
        return;
    QTest::mouseClick(list->btNextRec, Qt::LeftButton);
    QCOMPARE(PageOf(LastList()), std::make_pair(100, 200));
    QCOMPARE(list->page->text(), second);
    // With 101 documents the second page holds total - 100 = 1 row. Next is then disabled and Prev
    // enabled.
    QCOMPARE(list->DbBase()->DataSet()->RecordCount(), total - 100);
    QVERIFY(!list->btNextRec->isEnabled());
    QVERIFY(list->btPrevRec->isEnabled());
    QTest::mouseClick(list->btPrevRec, Qt::LeftButton);
    QCOMPARE(list->page->text(), first);
    QVERIFY(!list->btPrevRec->isEnabled());
    QVERIFY(list->btNextRec->isEnabled());
    // A query of its own starts at the first page again.
    QTest::mouseClick(list->btNextRec, Qt::LeftButton);
    list->actGoFilter->trigger();
    QCOMPARE(list->page->text(), first);
}

void TestWoodDocs::filterTriple_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("permitted");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("operators");
    const QDate d(2026, 3, 5);
    // Params 1 to 3 are fields, values and operators joined by '~'. Each ends with the page item:
    // "100", "0" and "limit".
    QTest::newRow("no parameter") << QDate() << QDate() << ""
                                  << "" << 0 << "100"
                                  << "0"
                                  << "limit";
    // A single date, from either end, becomes BETWEEN that date and itself.
    QTest::newRow("only по") << QDate() << d << ""
                             << "" << 0 << "A.date_wooddoc~100"
                             << "''2026-03-05'' AND ''2026-03-05''~0"
                             << "BETWEEN~limit";
    QTest::newRow("only от") << d << QDate() << ""
                             << "" << 0 << "A.date_wooddoc~100"
                             << "''2026-03-05'' AND ''2026-03-05''~0"
                             << "BETWEEN~limit";
    QTest::newRow("period") << d << d.addDays(9) << ""
                            << "" << 0 << "A.date_wooddoc~100"
                            << "''2026-03-05'' AND ''2026-03-14''~0"
                            << "BETWEEN~limit";
    // A number of digits only is compared with "=". Other text is uppercased, wrapped in $$, and
    // matched with like against UPPER of the column.
    QTest::newRow("digits") << QDate() << QDate() << "200017"
                            << "" << 0 << "A.number_wooddoc~100"
                            << "200017~0"
                            << "=~limit";
    QTest::newRow("text") << QDate() << QDate() << "лб-17"
                          << "" << 0 << "UPPER(A.number_wooddoc)~100"
                          << "$$ЛБ-17$$~0"
                          << "like~limit";
    // Numbers joined by "&&" become an in-list of $$-quoted items.
    QTest::newRow("&&") << QDate() << QDate() << "200011&&200012"
                        << "" << 0 << "A.number_wooddoc~100"
                        << "($$200011$$,$$200012$$)~0"
                        << "in~limit";
    // The decimal comma of a volume is sent as a dot.
    QTest::newRow("volume with a comma") << QDate() << QDate() << ""
                                         << "12,5" << 0 << "A.sum_liquid~100"
                                         << "12.5~0"
                                         << "=~limit";
    // The status index follows the number item. Here index 3 is sent as wooddocs_status_id = 3.
    // Index 0 adds no status item.
    QTest::newRow("status and number") << QDate() << QDate() << "7"
                                       << "" << 3 << "A.number_wooddoc~A.wooddocs_status_id~100"
                                       << "7~3~0"
                                       << "=~=~limit";
}

void TestWoodDocs::filterTriple() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, number);
    QFETCH(QString, permitted);
    QFETCH(int, status);
    QFETCH(QString, fields);
    QFETCH(QString, values);
    QFETCH(QString, operators);
    const auto list = OpenList();
    // An invalid date clears its editor. A valid one is set as the start of that day.
    list->cxDocDateFrom->setEditValue(from.isValid() ? QVariant(from.startOfDay()) : QVariant());
    list->cxDocDateTo->setEditValue(to.isValid() ? QVariant(to.startOfDay()) : QVariant());
    list->eNumberWoodDoc->setText(number);
    list->ePermitAll->setText(permitted);
    list->cxIsStatus->setCurrentIndex(status);
    list->actGoFilter->trigger();
    const TGatewayCall c = LastList();
    // Only the filter triple is compared, taken from params 1 to 3. Every param after it must be
    // "~NULL".
    QCOMPARE(c.params.mid(1, 3), (QStringList{fields, values, operators}));
    QCOMPARE(c.params.mid(4),
             (QStringList{QStringLiteral("~NULL"), QStringLiteral("~NULL"), QStringLiteral("~NULL")}));
}

void TestWoodDocs::rowColours_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("endInDays");
    QTest::addColumn<double>("share");
    QTest::addColumn<QString>("style");
    // Status 1 gives cxStyleDeleted even at a 95 % share, and statuses 3 and 4 keep their styles
    // one day before the end.
    QTest::newRow("project") << 1 << 100 << 95.0 << "cxStyleDeleted";
    // An end from today up to seven days ahead gives cxStyleDateEndSoon, even at 95 %. Eight days
    // gives no style, and an end already past falls back to the share.
    QTest::newRow("ends tomorrow at 95 %") << 2 << 1 << 95.0 << "cxStyleDateEndSoon";
    QTest::newRow("ends today") << 2 << 0 << 10.0 << "cxStyleDateEndSoon";
    QTest::newRow("ends in a week") << 2 << 7 << 10.0 << "cxStyleDateEndSoon";
    QTest::newRow("ends in eight days") << 2 << 8 << 10.0 << "";
    QTest::newRow("ended yesterday at 95 %") << 2 << -1 << 95.0 << "cxStyleProcent90_99";
    // Shares from 90 up to 99 inclusive give cxStyleProcent90_99, anything above 99 gives
    // cxStyleProcentPlus99, and 89.99 gives no style.
    QTest::newRow("99") << 2 << 100 << 99.0 << "cxStyleProcent90_99";
    QTest::newRow("99.01") << 2 << 100 << 99.01 << "cxStyleProcentPlus99";
    QTest::newRow("89.99") << 2 << 100 << 89.99 << "";
    QTest::newRow("90") << 2 << 100 << 90.0 << "cxStyleProcent90_99";
    QTest::newRow("completed") << 3 << 1 << 50.0 << "cxStyleGoodComplete";
    QTest::newRow("annulled") << 4 << 1 << 50.0 << "cxStyleDataRed";
    QTest::newRow("no status") << 0 << 1 << 50.0 << "";
}

void TestWoodDocs::rowColours() {
    QFETCH(int, status);
    QFETCH(int, endInDays);
    QFETCH(double, share);
    QFETCH(QString, style);
    const QDate today(2026, 6, 15);
    // The style function is called directly with a fixed today, so the cases do not depend on the
    // run date. Status 0 is passed as a null status.
    QCOMPARE(
        WoodDocStyleName(status == 0 ? QVariant() : QVariant(status), today.addDays(endInDays), share, today),
        style);
}

void TestWoodDocs::harvestedShareOfFooterAndGroups() {
    // Two forestries, the first with two subdivisions; the mean of the rows' shares differs from
    // the share of the sums everywhere.
    FRows = {DocRow(1, 4, QStringLiteral("А"), QStringLiteral("А1"), 100, 90),
             DocRow(2, 4, QStringLiteral("А"), QStringLiteral("А1"), 300, 30),
             DocRow(3, 4, QStringLiteral("А"), QStringLiteral("А2"), 50, 50),
             DocRow(4, 4, QStringLiteral("Б"), QStringLiteral("Б1"), 200, 20)};
    const auto list = OpenList();
    list->actGoFilter->trigger();
    TDataGrid* grid = list->grBase;
    grid->groupBy({QStringLiteral("fullname_l3"), QStringLiteral("department_name")});
    GroupingProxyModel* proxy = grid->proxy();
    const int share = grid->sourceColumnOf(QStringLiteral("procent_cutting"));
    QVERIFY(share >= 0);
    // The footer is the share of the sums, 190 / 650 = 29.2307..., compared at three decimals as
    // 29.231. The mean of the row shares, (90 + 10 + 100 + 10) / 4 = 52.5, would fail. The text
    // shows two decimals.
    QCOMPARE(proxy->footerValue(share).toDouble(), 29.231); // 190 / 650
    QCOMPARE(proxy->footerText(share), QStringLiteral("29.23 %"));
    QMap<QString, double> seen;
    // Walks the grouped model recursively. The path collects each group's value after a '/', and
    // each group footer stores its share under the path of the groups above it.
    const std::function<void(const QModelIndex&, const QString&)> walk = [&](const QModelIndex& parent,
                                                                             const QString& path) {
        for (int r = 0; r < proxy->rowCount(parent); ++r) {
            const QModelIndex i = proxy->index(r, 0, parent);
            const auto kind = TRowKind(i.data(GridRoles::RowKindRole).toInt());
            if (kind == TRowKind::Group)
                walk(i, path + u'/' + i.data(Qt::EditRole).toString());
            else if (kind == TRowKind::GroupFooter)
                seen.insert(path, proxy->index(r, share, parent).data(Qt::EditRole).toDouble());
        }
    };
    walk(QModelIndex(), QString());
    // Example for "/А": harvested 90 + 30 + 50 = 170 against permitted 100 + 300 + 50 = 450, which
    // gives 37.778.
    const QMap<QString, double> expected = {{QStringLiteral("/А"), 37.778},   // 170 / 450
                                            {QStringLiteral("/А/А1"), 30.0},  // 120 / 400
                                            {QStringLiteral("/А/А2"), 100.0}, // 50 / 50
                                            {QStringLiteral("/Б"), 10.0},     // 20 / 200
                                            {QStringLiteral("/Б/Б1"), 10.0}};
    QCOMPARE(seen, expected);
}

void TestWoodDocs::editAndDeleteRefuseBeforeTheFirstQuery() {
    FTotal = 3;
    const auto list = OpenList();
    // Both actions are triggered before any query. Each must show only its information message,
    // and no wooddocs_del call may reach the server.
    list->actEdit->trigger();
    list->actDel->trigger();
    QCOMPARE(FRecorder->messages,
             (QStringList{
                 QStringLiteral("Информация: Для редактирования документа необходимо получить данные (F7)."),
                 QStringLiteral("Информация: Для удаления документа необходимо получить данные (F7).")}));
    QVERIFY(std::none_of(FCalls.cbegin(), FCalls.cend(),
                         [](const TGatewayCall& c) { return c.func == QLatin1String("wooddocs_del"); }));
}

void TestWoodDocs::localRowIsNotEdited() {
    FTotal = 2;
    const auto list = OpenList();
    list->actGoFilter->trigger();
    // A row of the server opens the card (whose class this build does not have yet).
    list->DataSetEdit();
    // One message is expected from opening the card of a row that came from the server.
    QCOMPARE(FRecorder->messages.size(), 1);
    FRecorder->messages.clear();
    // A row the list holds before the server does carries a negative uid.
    TClientDataSet* ds = list->DbBase()->DataSet();
    ds->Edit();
    // A negative uid marks the current row as one the server has not returned. DataSetEdit must
    // then show nothing.
    ds->FieldByName(QStringLiteral("uid"))->SetAsInteger(-1);
    ds->Post();
    list->DataSetEdit();
    QCOMPARE(FRecorder->messages, QStringList());
}

void TestWoodDocs::volumeEditsTakeOnlyNumbers() {
    const auto list = OpenList();
    for (TTextEdit* e : {list->ePermitAll, list->eCuttingM3, list->eCuttingProc}) {
        e->setFocus();
        // Letters are dropped as they are typed and the comma is kept. "1a2,b5" leaves "12,5" in
        // each of the three editors.
        QTest::keyClicks(e, QStringLiteral("1a2,b5"));
        QCOMPARE(e->text(), QStringLiteral("12,5"));
    }
    // With both dates cleared the date item stays out of the triple, so the three volume items
    // come first.
    list->cxDocDateFrom->setEditValue(QVariant());
    list->cxDocDateTo->setEditValue(QVariant());
    list->actGoFilter->trigger();
    // Permitted volume is compared with "=", and harvested volume and share with ">=". All three
    // send 12.5 with a dot.
    QCOMPARE(LastList().params.value(1), QStringLiteral("A.sum_liquid~A.ALL_volume~A.procent_cutting~100"));
    QCOMPARE(LastList().params.value(2), QStringLiteral("12.5~12.5~12.5~0"));
    QCOMPARE(LastList().params.value(3), QStringLiteral("=~>=~>=~limit"));
}

void TestWoodDocs::totalsPanelShowsTwoDecimals() {
    FTotal = 3;
    const auto list = OpenList();
    // The totals come from the hidden *_all columns of the rows and are shown with two decimals in
    // the current locale. The record count comes from cnt.
    list->actGoFilter->trigger();
    const QLocale locale;
    QCOMPARE(list->le_sum_liquid_all->text(), locale.toString(1000.5, 'f', 2));
    QCOMPARE(list->le_ALL_volume_all->text(), locale.toString(421.256, 'f', 2));
    QCOMPARE(list->le_procent_cutting_all->text(), locale.toString(42.1, 'f', 2));
    QCOMPARE(list->le_record_count->text(), QStringLiteral("3"));
    // With no documents, the totals and the count are emptied, and the label still shows the first
    // page's range with a total of 0.
    FTotal = 0;
    list->actGoFilter->trigger();
    QCOMPARE(list->le_sum_liquid_all->text(), QString());
    QCOMPARE(list->le_record_count->text(), QString());
    QCOMPARE(list->page->text(), QStringLiteral("1-100:0"));
}

QTEST_MAIN(TestWoodDocs)
#include "tst_wooddocs.moc"
