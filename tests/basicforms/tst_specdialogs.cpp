// The three specification dialogs against a stand-in gateway: what the item's volume method
// enables, the masks, the stack and piece volumes, the label, the transport rule, the remaining
// figures of a movement (and the line given back when removed), a conversion's stock, its
// quantities and its volume limit, the guard of the shared lists, and names on every control.

#include "../gateway/TestGatewayJson.h"
#include "../gateway/TestGatewayServer.h"
#include "TClientDataSet.h"
#include "uCommonDbData.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "uSpecLineRules.h"
#include "ufrmDocsStoragesSpecAdd.h"
#include "ufrmDocsStoragesSpecAddMove.h"
#include "ufrmDocsStoragesSpecProc.h"

#include <QAccessible>
#include <QGroupBox>
#include <QLocale>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace SpecLineRules;

namespace {

// Collects every message the code under test shows, as "caption: message", so tests can compare
// the exact texts shown to the user. It is installed for each test through the
// ScopedMessageHandler created in init.
class TRecorder : public TMessageHandler {
public:
    // Answers mrOk to a plain message (flags mfOk) and mrYes to anything else, so any question a
    // dialog asks is taken as agreed and never waits for a user.
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return r.flags == mfOk ? mrOk : mrYes;
    }
    QStringList messages;
};

// Wraps rows into a gateway answer and derives each column's type from its name. Names ending in
// "_id", and quantity_pcs, become ftInteger. Names starting with volume, value, lenght,
// length_value or diam_ become ftFloat. All others become ftString. For example lenght_min becomes
// ftFloat and wood_diam_name stays ftString, so a new numeric column in an answer must follow
// these patterns to be read as a number.
QByteArray Rows(const QStringList& fields, const QList<QStringList>& rows) {
    QStringList types;
    for (const QString& f : fields)
        types << (f.endsWith(QLatin1String("_id")) || f == QLatin1String("quantity_pcs")
                      ? QStringLiteral("ftInteger")
                  : f.startsWith(QLatin1String("volume")) || f.startsWith(QLatin1String("value")) ||
                          f.startsWith(QLatin1String("lenght")) ||
                          f.startsWith(QLatin1String("length_value")) || f.startsWith(QLatin1String("diam_"))
                      ? QStringLiteral("ftFloat")
                      : QStringLiteral("ftString"));
    return GatewayAnswer(fields, types, rows);
}

// The form descriptions: the line dialog hides the target for 003 and names the stock for 004;
// the conversion edits quantity_out.
std::unique_ptr<TClientDataSet> FormSettingsRows() {
    // Builds the in-memory table of form descriptions that the resource reads, one record per
    // dialog. Each record has an appform_id from 21601 to 21603 and a form_name equal to the name
    // each test passes in TFormArgs.
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("appform_id"), TFieldType::ftInteger);
    ds->FieldDefs().Add(QStringLiteral("form_name"), TFieldType::ftString, 100);
    ds->FieldDefs().Add(QStringLiteral("form_class"), TFieldType::ftString, 100);
    ds->FieldDefs().Add(QStringLiteral("form_xml"), TFieldType::ftMemo);
    ds->CreateDataSet();
    // Head of a description. %1 is the id, %2 the shown name and %3 the system name. The shown
    // name is the one the shared-list guard quotes in its refusal.
    const QString head = QStringLiteral(
        R"(<sprav id="%1" category="Склады" name="%2" tablename="nomenclature" keyfield="nomenclature_id" listfield="nomenclature_name" namesys="%3" multiselect="false"><fields-list>)");
    // One field of a description. After orderid, the remaining arguments fill name, datatype,
    // title and readonly in that order, so the readonly text decides whether the grid lets that
    // column be edited.
    const QString field = QStringLiteral(
        R"(<field orderid="%1" name="%2" datatype="%3" sort="" title="%4" size="0" width="80" readonly="%5" visible="true" genparam="false" group="false"/>)");
    const QString add =
        head.arg(21601).arg(QStringLiteral("Строка спецификации"), QStringLiteral("frmDocsStoragesSpecAdd")) +
        field.arg(1).arg(QStringLiteral("nomenclature_name"), QStringLiteral("ftString"),
                         QStringLiteral("Номенклатура"), QStringLiteral("true")) +
        QStringLiteral(
            R"(</fields-list><controls-list><documentTypes>)"
            R"(<documentType doctype="003"><controls><control name="dxLytNomenclSrc" caption="Номенклатура" visible="true" enabled="true"/><control name="dxLytNomenclDst" visible="false"/><control name="dxLytCaptQuan" visible="false"/><control name="dxLytCaptVol" visible="false"/></controls></documentType>)"
            R"(<documentType doctype="004"><controls><control name="dxLytNomenclSrc" caption="Остатки по складу"/><control name="dxLytNomenclDst" caption="Номенклатура отпуска"/></controls></documentType>)"
            R"(</documentTypes></controls-list></sprav>)");
    // The movement description only lists its three grid columns, all read-only, and carries no
    // control rules for document codes.
    QString move = head.arg(21602).arg(QStringLiteral("Спецификация перемещения"),
                                       QStringLiteral("frmDocsStoragesSpecAddMove"));
    for (const auto& [i, name, type, title] : {std::tuple{1, "nomenclature_name", "ftString", "Номенклатура"},
                                               std::tuple{2, "quantity_pcs", "ftInteger", "Кол-во"},
                                               std::tuple{3, "volume_m3", "ftFloat", "Объем"}})
        move += field.arg(i).arg(QString::fromUtf8(name), QString::fromLatin1(type), QString::fromUtf8(title),
                                 QStringLiteral("true"));
    move += QStringLiteral("</fields-list></sprav>");
    // In the conversion description only quantity_out has readonly="false". This is what lets
    // conversionQuantityReset write into that column through the grid's model.
    QString proc = head.arg(21603).arg(QStringLiteral("Переработка продукции"),
                                       QStringLiteral("frmDocsStoragesSpecProc"));
    for (const auto& [i, name, type, title, ro] :
         {std::tuple{1, "nomenclature_name", "ftString", "Номенклатура", "true"},
          std::tuple{2, "quantity_pcs", "ftInteger", "Доступное количество", "true"},
          std::tuple{3, "quantity_out", "ftInteger", "К отпуску, шт.", "false"},
          std::tuple{4, "volume_out", "ftFloat", "К отпуску, куб.м.", "true"}})
        proc += field.arg(i).arg(QString::fromUtf8(name), QString::fromLatin1(type), QString::fromUtf8(title),
                                 QString::fromLatin1(ro));
    proc += QStringLiteral("</fields-list></sprav>");
    // Each tuple becomes one record. form_class holds the dialog's class name, while form_name
    // matches the name given in TFormArgs.
    for (const auto& [id, name, cls, xml] :
         {std::tuple{21601, "frmDocsStoragesSpecAdd", "TfrmDocsStoragesSpecAdd", add},
          std::tuple{21602, "frmDocsStoragesSpecAddMove", "TfrmDocsStoragesSpecAddMove", move},
          std::tuple{21603, "frmDocsStoragesSpecProc", "TfrmDocsStoragesSpecProc", proc}}) {
        ds->Append();
        ds->FieldByName(QStringLiteral("appform_id"))->SetAsInteger(id);
        ds->FieldByName(QStringLiteral("form_name"))->SetAsString(QString::fromLatin1(name));
        ds->FieldByName(QStringLiteral("form_class"))->SetAsString(QString::fromLatin1(cls));
        ds->FieldByName(QStringLiteral("form_xml"))->SetAsString(xml);
        ds->Post();
    }
    return ds;
}

// Column order of the stock answer. StockRow returns its values in exactly this order, so a column
// added here needs its value added there at the same position.
const QStringList kStockFields = {QStringLiteral("storage_id"),
                                  QStringLiteral("nomenclature_id"),
                                  QStringLiteral("nomenclature_name"),
                                  QStringLiteral("wood_class_id"),
                                  QStringLiteral("wood_class_name"),
                                  QStringLiteral("wood_group_type_id"),
                                  QStringLiteral("wood_group_type_name"),
                                  QStringLiteral("length_id"),
                                  QStringLiteral("length_name"),
                                  QStringLiteral("wood_diam_id"),
                                  QStringLiteral("wood_diam_name"),
                                  QStringLiteral("wooddiam_group_id"),
                                  QStringLiteral("wood_sort_id"),
                                  QStringLiteral("wood_sort_name"),
                                  QStringLiteral("wood_product_category_id"),
                                  QStringLiteral("determining_volume_metod_id"),
                                  QStringLiteral("quantity_pcs"),
                                  QStringLiteral("volume_m3")};

// Builds one stock row at storage 3, with sortiment 1 and volume method 1. Species 11 is named
// pine; any other id is named spruce. The diameter name is computed as 2 × diam + 4, so ids 6, 8
// and 10 give 16, 20 and 24, the same values list_diams serves for those ids. length_name is the
// same text whatever the length id.
QStringList StockRow(int id, const QString& name, int species, int length, int diam, int category, int pcs,
                     const QString& m3) {
    return {QStringLiteral("3"),
            QString::number(id),
            name,
            QStringLiteral("1"),
            QStringLiteral("Пиловочник"),
            QString::number(species),
            species == 11 ? QStringLiteral("Сосна") : QStringLiteral("Ель"),
            QString::number(length),
            QStringLiteral("4,0 м"),
            QString::number(diam),
            QString::number(2 * diam + 4),
            QStringLiteral("2"),
            QStringLiteral("2"),
            QStringLiteral("2"),
            QString::number(category),
            QStringLiteral("1"),
            QString::number(pcs),
            m3};
}

} // namespace

// Drives the line, movement and conversion dialogs, and the SpecLineRules functions they share,
// against a local gateway whose answers are set up in init. QtTest calls init before, and cleanup
// after, every test function and every data row, so each case starts with fresh stock, a fresh
// call log and the C locale.
class TestSpecDialogs : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void masks_data();
    void masks();
    void methodEnabling_data();
    void methodEnabling();
    void stackVolume();
    void labelForcesOnePiece();
    void piecesVolumeOnEnter();
    void transportRule_data();
    void transportRule();
    void sharedListsGuard();
    void movementRemainingFigures();
    void movementStockFilter();
    void conversionConsumedStock();
    void conversionQuantityReset();
    void conversionVolumeLimit_data();
    void conversionVolumeLimit();
    void conversionRowsAndTarget();
    void diameterGroupCondition();
    void noNamelessFocusableControl();

private:
    void LoadSharedLists();
    std::unique_ptr<TfrmDocsStoragesSpecAdd> LineDialog(const QString& code);
    // Temporary directory for the resource's files; removed at the end of each test.
    std::unique_ptr<QTemporaryDir> FDir;
    // Receives every message raised while the scope below is alive.
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    // Local HTTP gateway started for each test; its URL becomes the session's host name.
    std::unique_ptr<TestGatewayServer> FServer;
    // Session and form settings shared by every dialog created in a test.
    std::unique_ptr<TResource> FResource;
    // Every parsed gateway call in arrival order, so a test can check which functions were asked
    // and with which parameters. It is cleared in init, and again by tests that only want to see
    // later calls.
    QList<TGatewayCall> FCalls;
    // Rows returned for balances_storages_get; rebuilt in init for every test.
    QList<QStringList> FStock;
};

void TestSpecDialogs::init() {
    // Removes any proxy setting so requests reach the local gateway directly.
    qunsetenv("http_proxy");
    FDir = std::make_unique<QTemporaryDir>();
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    FCalls.clear();
    // Three stock items. Item 1 is pine, length 6, with 12 pieces and 2.52 m³, which is 0.21 per
    // piece. Item 2 is spruce, length 6, with 20 pieces and 1.9. Item 3 is pine, length 4, with 5
    // pieces and 0.65. The movement and conversion tests trace their remainders from these
    // figures.
    FStock = {StockRow(1, QStringLiteral("Сосна, пиловочник 4,0 м, d 24 см, сорт 2"), 11, 6, 10, 1, 12,
                       QStringLiteral("2.52")),
              StockRow(2, QStringLiteral("Ель, пиловочник 4,0 м, d 16 см, сорт 2"), 12, 6, 6, 1, 20,
                       QStringLiteral("1.9")),
              StockRow(3, QStringLiteral("Сосна, пиловочник 3,0 м, d 20 см, сорт 2"), 11, 4, 8, 2, 5,
                       QStringLiteral("0.65"))};
    // Each request body is parsed, recorded in FCalls, and answered according to the function
    // name. A leading "silva." (six characters) is stripped first, so qualified and bare names
    // reach the same branch.
    FServer = std::make_unique<TestGatewayServer>([this](const QByteArray& body) {
        const TGatewayCall c = ParseGatewayCall(body);
        FCalls << c;
        const QString f = c.func.startsWith(QLatin1String("silva.")) ? c.func.mid(6) : c.func;
        // Two sortiments. Sortiment 1 is measured by pieces (method 1) and sortiment 3 by stack
        // (method 2). stackVolume picks sortiment 3 to bring up the stack fields.
        if (f == QLatin1String("list_sortiment"))
            return Rows(
                {QStringLiteral("wood_class_id"), QStringLiteral("full_name"), QStringLiteral("lenght_min"),
                 QStringLiteral("lenght_max"), QStringLiteral("sort_onoff"),
                 QStringLiteral("determining_volume_metod_id"), QStringLiteral("dvm_short_name")},
                {{QStringLiteral("1"), QStringLiteral("Пиловочник"), QStringLiteral("3"),
                  QStringLiteral("6.5"), QStringLiteral("true"), QStringLiteral("1"),
                  QStringLiteral("Поштучно")},
                 {QStringLiteral("3"), QStringLiteral("Балансы"), QStringLiteral("1"), QStringLiteral("6.5"),
                  QStringLiteral("true"), QStringLiteral("2"), QStringLiteral("Штабель")}});
        if (f == QLatin1String("list_poroda"))
            return Rows({QStringLiteral("wood_group_type_id"), QStringLiteral("short_name"),
                         QStringLiteral("full_name")},
                        {{QStringLiteral("11"), QStringLiteral("Сосна"), QStringLiteral("Сосна")},
                         {QStringLiteral("12"), QStringLiteral("Ель"), QStringLiteral("Ель")}});
        // Group 2 covers diameters 14 to 24, and group 7 has empty bounds. conversionRowsAndTarget
        // relies on group 2 being refused and group 7 being accepted.
        if (f == QLatin1String("list_diam_groups"))
            return Rows(
                {QStringLiteral("wooddiam_group_id"), QStringLiteral("short_name"),
                 QStringLiteral("diam_min"), QStringLiteral("diam_max")},
                {{QStringLiteral("1"), QStringLiteral("Мелкая"), QStringLiteral("6"), QStringLiteral("13")},
                 {QStringLiteral("2"), QStringLiteral("Средняя"), QStringLiteral("14"), QStringLiteral("24")},
                 {QStringLiteral("7"), QStringLiteral("Без диаметра"), QString(), QString()}});
        // Diameter ids with their values: 6→16, 8→20, 10→24 and 4→12.
        if (f == QLatin1String("list_diams"))
            return Rows(
                {QStringLiteral("wood_diam_id"), QStringLiteral("short_name"), QStringLiteral("value_diam")},
                {{QStringLiteral("6"), QStringLiteral("16"), QStringLiteral("16")},
                 {QStringLiteral("8"), QStringLiteral("20"), QStringLiteral("20")},
                 {QStringLiteral("10"), QStringLiteral("24"), QStringLiteral("24")},
                 {QStringLiteral("4"), QStringLiteral("12"), QStringLiteral("12")}});
        // This branch must come before the general sprav_get branch. A sprav_get whose first
        // parameter ends in v_lengths receives lengths; any other sprav_get falls through to the
        // sorts below.
        if ((f == QLatin1String("sprav_get") && c.params.value(0).endsWith(QLatin1String("v_lengths"))) ||
            f == QLatin1String("list_lengths"))
            return Rows(
                {QStringLiteral("length_id"), QStringLiteral("short_name"), QStringLiteral("length_value")},
                {{QStringLiteral("2"), QStringLiteral("2,0 м"), QStringLiteral("2")},
                 {QStringLiteral("4"), QStringLiteral("3,0 м"), QStringLiteral("3")},
                 {QStringLiteral("6"), QStringLiteral("4,0 м"), QStringLiteral("4")}});
        // Two sorts, one under each standard text. The conversion test chooses sort 2 together
        // with the GOST radio button.
        if (f == QLatin1String("sprav_get") || f == QLatin1String("wood_sorts_group_type_id_get"))
            return Rows({QStringLiteral("wood_sort_id"), QStringLiteral("full_name"),
                         QStringLiteral("short_name"), QStringLiteral("type_standard")},
                        {{QStringLiteral("2"), QStringLiteral("Второй сорт"), QStringLiteral("2"),
                          QStringLiteral("ГОСТ")},
                         {QStringLiteral("5"), QStringLiteral("Класс A"), QStringLiteral("A"),
                          QStringLiteral("EN")}});
        // Item 31 carries diameter id 8 and length 6. It is the item methodEnabling and
        // piecesVolumeOnEnter pick after setting length 6. Item 32 has no diameter at all.
        if (f == QLatin1String("nomenclature_get")) {
            // Three items, one per volume method; the conversion target (selector 3) is a lot.
            if (c.params.value(2) == QLatin1String("3"))
                return Rows(
                    {QStringLiteral("nomenclature_id"), QStringLiteral("nomenclature_name")},
                    {{QStringLiteral("40"), QStringLiteral("Сосна, пиловочник 4,0 м, без учёта диаметра")}});
            return Rows({QStringLiteral("nomenclature_id"), QStringLiteral("nomenclature_name"),
                         QStringLiteral("determining_volume_metod_id"), QStringLiteral("wood_diam_id"),
                         QStringLiteral("wood_diam_name"), QStringLiteral("length_id")},
                        {{QStringLiteral("31"), QStringLiteral("Поштучно d 20"), QStringLiteral("1"),
                          QStringLiteral("8"), QStringLiteral("20"), QStringLiteral("6")},
                         {QStringLiteral("32"), QStringLiteral("Штабель"), QStringLiteral("2"), QString(),
                          QString(), QStringLiteral("6")},
                         {QStringLiteral("34"), QStringLiteral("Только количество"), QStringLiteral("4"),
                          QString(), QString(), QStringLiteral("6")}});
        }
        // The answer is 0.21 times the quantity given as the third parameter, written with three
        // decimals. A quantity of 5 gives "1.050".
        if (f == QLatin1String("cubeturniks_calc"))
            return Rows({QStringLiteral("volume_m3")},
                        {{QString::number(0.21 * c.params.value(2).toInt(), 'f', 3)}});
        // Per-piece volumes for length 6, keyed by diameter id. Diameter 10 gives 0.21, which
        // agrees with stock item 1 (2.52 / 12).
        if (f == QLatin1String("cubeturniks_get"))
            return Rows(
                {QStringLiteral("length_id"), QStringLiteral("wood_diam_id"), QStringLiteral("volume_m3")},
                {{QStringLiteral("6"), QStringLiteral("10"), QStringLiteral("0.21")},
                 {QStringLiteral("6"), QStringLiteral("6"), QStringLiteral("0.095")},
                 {QStringLiteral("6"), QStringLiteral("8"), QStringLiteral("0.147")}});
        // A single coefficient, 0.7, for species 11, so after SetWdGrType(11) the coefficient list
        // holds exactly one entry.
        if (f == QLatin1String("wood_coefficients_get"))
            return Rows({QStringLiteral("wood_coefficient_id"), QStringLiteral("short_name"),
                         QStringLiteral("value_coefficient"), QStringLiteral("wood_group_type_id")},
                        {{QStringLiteral("1"), QStringLiteral("Сосна"), QStringLiteral("0.7"),
                          QStringLiteral("11")}});
        if (f == QLatin1String("balances_storages_get"))
            return Rows(kStockFields, FStock);
        // Any other function receives an empty answer with one id column, so an unexpected call
        // gets no rows instead of a failed request.
        return Rows({QStringLiteral("id")}, {});
    });
    // The session's host, schema and token are set, and the form descriptions installed, before
    // any dialog is created. The token is the value piecesVolumeOnEnter expects as the first
    // parameter of the volume request.
    FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
    FResource->SessionInfo.HostName = FServer->url();
    FResource->SessionInfo.Shema = QStringLiteral("silva");
    FResource->SessionInfo.token_id = QStringLiteral("TOKEN");
    FResource->SetFormSettings(FormSettingsRows());
    // The program's locale is Russian; the figures below are written with the point.
    QLocale::setDefault(QLocale::c());
}

// Releases in reverse order of creation: the message scope goes before the recorder it was given a
// pointer to, and the resource goes before the server it points at.
void TestSpecDialogs::cleanup() {
    FResource.reset();
    FServer.reset();
    FScope.reset();
    FRecorder.reset();
    FDir.reset();
}

// Installs the five shared lists the dialogs require, each a TDBData that queries the named
// gateway function. Without them, RunEntry refuses, as sharedListsGuard shows. A failing QVERIFY
// here returns only from this helper, not from the calling test.
void TestSpecDialogs::LoadSharedLists() {
    FResource->CheckCommonDbData({QStringLiteral("dbSortiment")});
    QVERIFY(FResource->CommonDbData());
    for (const auto& [list, func] :
         {std::pair{"dbSortiment", "list_sortiment"}, std::pair{"dbPoroda", "list_poroda"},
          std::pair{"dbWoodDiamGroups", "list_diam_groups"}, std::pair{"dbWoodDiams", "list_diams"},
          std::pair{"dbWoodLength", "list_lengths"}})
        FResource->CommonDbData()->SetList(
            QString::fromLatin1(list),
            std::make_unique<TDBData>(FResource->SessionInfo, QStringLiteral("request"),
                                      QStringLiteral("query"), QString::fromLatin1(func), QStringList{}));
}

// Creates a line dialog for the given document code at storage 3, which is the storage of every
// stock row, after loading the shared lists.
std::unique_ptr<TfrmDocsStoragesSpecAdd> TestSpecDialogs::LineDialog(const QString& code) {
    LoadSharedLists();
    auto d = std::make_unique<TfrmDocsStoragesSpecAdd>(
        TFormArgs{nullptr, 0, false, true, QStringLiteral("frmDocsStoragesSpecAdd")});
    TSpecEntryContext context;
    context.code = code;
    context.storageId = 3;
    d->PrepareEntry(context);
    return d;
}

// Each row gives a document code, a locale made the default, a quantity text, a volume text, and
// whether each text must be fully accepted. Only code 002 admits a sign, and only in the quantity.
void TestSpecDialogs::masks_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("volume");
    QTest::addColumn<bool>("quantityOk");
    QTest::addColumn<bool>("volumeOk");
    QTest::newRow("point locale") << "003"
                                  << "C"
                                  << "12"
                                  << "1.250" << true << true;
    QTest::newRow("comma locale refuses the point") << "003"
                                                    << "ru_RU"
                                                    << "12"
                                                    << "1.250" << true << false;
    QTest::newRow("comma locale") << "003"
                                  << "ru_RU"
                                  << "+12"
                                  << "1,250" << true << true;
    QTest::newRow("sign refused outside 002") << "003"
                                              << "C"
                                              << "-5"
                                              << "-1.5" << false << false;
    QTest::newRow("correction may be negative") << "002"
                                                << "C"
                                                << "-5"
                                                << "-1.5" << true << false;
    QTest::newRow("correction in comma locale") << "002"
                                                << "ru_RU"
                                                << "-5,5"
                                                << "0,5" << true << true;
    QTest::newRow("letters") << "002"
                             << "C"
                             << "5a"
                             << "x" << false << false;
}

void TestSpecDialogs::masks() {
    QFETCH(QString, code);
    QFETCH(QString, locale);
    QFETCH(QString, quantity);
    QFETCH(QString, volume);
    QFETCH(bool, quantityOk);
    QFETCH(bool, volumeOk);
    // The locale is set before the dialog is created, so the dialog is built under this row's
    // locale. init sets it back to C before the next row.
    QLocale::setDefault(QLocale(locale));
    const auto d = LineDialog(code);
    // The text is taken by value because validate needs a modifiable string. A missing validator,
    // or an Intermediate result, both count as a refusal.
    const auto accepts = [](QLineEdit* e, QString text) {
        int pos = 0;
        return e->validator() && e->validator()->validate(text, pos) == QValidator::Acceptable;
    };
    QCOMPARE(accepts(d->edQuan, quantity), quantityOk);
    QCOMPARE(accepts(d->edVolume, volume), volumeOk);
    // The stack height field must follow the same rule as the volume field for every row.
    QCOMPARE(accepts(d->edStackHeight, volume), volumeOk);
    // The shared rule is checked with this locale's decimal separator and with signs allowed only
    // for 002. It must agree with the dialog's quantity validator, so the two cannot drift apart.
    const QChar sep = QLocale(locale).decimalPoint().at(0);
    QCOMPARE(MatchesMask(quantity, sep, code == QLatin1String("002")), quantityOk);
}

// For each item id, the rows give what the quantity and volume fields show after it is picked,
// starting from quantity 7 and volume 1.5. Method 1 keeps both values but makes the volume
// read-only. Method 2 disables the quantity and sets it to 0. Method 4 disables the volume and
// empties it.
void TestSpecDialogs::methodEnabling_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<bool>("quantityEnabled");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<bool>("volumeEnabled");
    QTest::addColumn<bool>("volumeReadOnly");
    QTest::addColumn<QString>("volume");
    QTest::newRow("1 by pieces") << 31 << true << "7" << true << true << "1.5";
    QTest::newRow("2 by stack") << 32 << false << "0" << true << false << "1.5";
    QTest::newRow("4 quantity only") << 34 << true << "7" << false << false << "";
}

void TestSpecDialogs::methodEnabling() {
    QFETCH(int, item);
    QFETCH(bool, quantityEnabled);
    QFETCH(QString, quantity);
    QFETCH(bool, volumeEnabled);
    QFETCH(bool, volumeReadOnly);
    QFETCH(QString, volume);
    const auto d = LineDialog(QStringLiteral("003"));
    d->SetWdGrType(11);
    d->SetSortiment(1);
    d->SetLenght(6);
    // The three attributes searched the items into the source list.
    QVERIFY(std::any_of(FCalls.cbegin(), FCalls.cend(), [](const TGatewayCall& c) {
        return c.func.endsWith(QLatin1String("nomenclature_get"));
    }));
    // Both fields are filled before the item is picked, so the test sees which values the pick
    // keeps, resets or clears.
    d->edQuan->setText(QStringLiteral("7"));
    d->edVolume->setText(QStringLiteral("1.5"));
    d->SetNomenclSrc(item);
    QCOMPARE(d->GetNomenclSrc(), item);
    QCOMPARE(d->edQuan->isEnabled(), quantityEnabled);
    QCOMPARE(d->edQuan->text(), quantity);
    QCOMPARE(d->edVolume->isEnabled(), volumeEnabled);
    QCOMPARE(d->edVolume->isReadOnly(), volumeReadOnly);
    QCOMPARE(d->edVolume->text(), volume);
}

void TestSpecDialogs::stackVolume() {
    const auto d = LineDialog(QStringLiteral("003"));
    d->SetWdGrType(11);
    d->SetSortiment(3); // pulpwood: by stack
    QVERIFY(d->IsItemShown(QStringLiteral("dxLayoutStackHeight")));
    QVERIFY(d->IsItemShown(QStringLiteral("dxLayoutWoodDiamGroups")));
    QVERIFY(!d->IsItemShown(QStringLiteral("dxLayoutWoodDiams")));
    // Height 2 and length 3 are entered while the coefficient is still empty.
    d->edStackHeight->setText(QStringLiteral("2"));
    d->edStackLength->setText(QStringLiteral("3"));
    // With no coefficient, the volume reads 0.00 even though both sizes are given.
    QCOMPARE(d->edVolume->text(), QStringLiteral("0.00"));
    d->cbWoodCoefficients->setEditText(QStringLiteral("0.7"));
    // 2 × 3 × 0.7 = 4.2, shown with two decimals, and GetVolume returns the same number.
    QCOMPARE(d->edVolume->text(), QStringLiteral("4.20"));
    QCOMPARE(d->GetVolume(), 4.2);
    // Removing one size sets the volume back to 0.00 rather than keeping the last result.
    d->edStackLength->clear();
    QCOMPARE(d->edVolume->text(), QStringLiteral("0.00"));
    // The species brought its coefficients.
    QCOMPARE(d->cbWoodCoefficients->count(), 1);
}

void TestSpecDialogs::labelForcesOnePiece() {
    const auto d = LineDialog(QStringLiteral("003"));
    // A quantity of 12 is typed first, so the effect of the label on an existing value can be
    // seen.
    d->edQuan->setText(QStringLiteral("12"));
    d->edBirka->setText(QStringLiteral("BY-000123"));
    // Any label text forces the quantity to 1 and locks the field, so GetQuan returns 1.
    QCOMPARE(d->edQuan->text(), QStringLiteral("1"));
    QVERIFY(!d->edQuan->isEnabled());
    QCOMPARE(d->GetQuan(), 1);
    // Clearing the label empties the quantity instead of restoring the 12 typed before, and
    // unlocks the field again.
    d->edBirka->clear();
    QCOMPARE(d->edQuan->text(), QString());
    QVERIFY(d->edQuan->isEnabled());
}

void TestSpecDialogs::piecesVolumeOnEnter() {
    const auto d = LineDialog(QStringLiteral("003"));
    d->SetWdGrType(11);
    d->SetSortiment(1);
    d->SetLenght(6);
    d->SetNomenclSrc(31);
    d->edQuan->setText(QStringLiteral("5"));
    // Enter in the quantity field sends cubeturniks_calc with the token, the item id and the
    // quantity. The gateway answers 0.21 × 5, which the field shows as 1.050.
    QTest::keyClick(d->edQuan, Qt::Key_Return);
    const auto calc = std::find_if(FCalls.cbegin(), FCalls.cend(), [](const TGatewayCall& c) {
        return c.func == QLatin1String("cubeturniks_calc");
    });
    QVERIFY(calc != FCalls.cend());
    QCOMPARE(calc->params, QStringList({QStringLiteral("TOKEN"), QStringLiteral("31"), QStringLiteral("5")}));
    QCOMPARE(d->edVolume->text(), QStringLiteral("1.050"));
    // An empty quantity asks nothing.
    FCalls.clear();
    d->edQuan->clear();
    d->CalcVolume();
    QVERIFY(FCalls.isEmpty());
}

// Each row gives a document code, vehicle numbers, whether the transport block shows, whether its
// choice is locked, and which choice is preset. No plate means the block is hidden. A plate
// without a trailer shows the block locked on choice 1. A plate with a trailer shows it open with
// nothing chosen. Code 007 hides the block even with both numbers.
void TestSpecDialogs::transportRule_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("plate");
    QTest::addColumn<QString>("trailer");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("preset");
    QTest::newRow("no vehicle data") << "004"
                                     << ""
                                     << "" << false << false << 0;
    QTest::newRow("vehicle without trailer") << "005"
                                             << "АК 1234-7"
                                             << "" << true << true << 1;
    QTest::newRow("vehicle with trailer") << "006"
                                          << "АК 1234-7"
                                          << "АВ 5678-7" << true << false << 0;
    QTest::newRow("code without transport") << "007"
                                            << "АК 1234-7"
                                            << "АВ 5678-7" << false << false << 0;
}

void TestSpecDialogs::transportRule() {
    QFETCH(QString, code);
    QFETCH(QString, plate);
    QFETCH(QString, trailer);
    QFETCH(bool, shown);
    QFETCH(bool, locked);
    QFETCH(int, preset);
    LoadSharedLists();
    TfrmDocsStoragesSpecAdd d(TFormArgs{nullptr, 0, false, true, QStringLiteral("frmDocsStoragesSpecAdd")});
    TSpecEntryContext context;
    context.code = code;
    context.storageId = 3;
    context.machine.NumberMachine = plate;
    context.machine.NumberTrailer = trailer;
    d.PrepareEntry(context);
    QCOMPARE(d.IsItemShown(QStringLiteral("dxLayoutTransport")), shown);
    QCOMPARE(!d.rgTransport->isEnabled(), locked);
    QCOMPARE(d.GetTransportType(), preset);
    // A line of the stock with its quantity and volume.
    d.SetNomenclSrc(1);
    d.edQuan->setText(QStringLiteral("3"));
    d.edVolume->setText(QStringLiteral("0.5"));
    FRecorder->messages.clear();
    const bool saved = d.Save();
    // Save succeeds when the block is hidden or a choice is preset. In the 006 row neither holds,
    // so Save fails and the refusal about the load's place is the only message.
    QCOMPARE(saved, !shown || preset != 0);
    if (!saved)
        QCOMPARE(
            FRecorder->messages,
            QStringList{QStringLiteral("Ошибка: Необходимо указать на машине или прицепе находится груз")});
    // The stock codes name their lists by the descriptions.
    if (code == QLatin1String("004"))
        QCOMPARE(d.cxlcbNomenclature->accessibleName(), QStringLiteral("Остатки по складу"));
}

void TestSpecDialogs::sharedListsGuard() {
    // No shared lists are loaded in this test, so each dialog's RunEntry returns false.
    TfrmDocsStoragesSpecAdd line(
        TFormArgs{nullptr, 0, false, true, QStringLiteral("frmDocsStoragesSpecAdd")});
    QVERIFY(!line.RunEntry());
    TfrmDocsStoragesSpecProc proc(
        TFormArgs{nullptr, 0, false, true, QStringLiteral("frmDocsStoragesSpecProc")});
    QVERIFY(!proc.RunEntry());
    // Each refusal names its form by the name attribute of its description, in the order the
    // dialogs ran: line dialog first, then conversion.
    QCOMPARE(
        FRecorder->messages,
        QStringList({QStringLiteral("Справочники не загружены: Работа с формой \"Строка спецификации\" "
                                    "невозможна.\r Дождитесь окончания загрузки справочников!"),
                     QStringLiteral("Справочники не загружены: Работа с формой \"Переработка продукции\" "
                                    "невозможна.\r Дождитесь окончания загрузки справочников!")}));
}

void TestSpecDialogs::movementRemainingFigures() {
    LoadSharedLists();
    TfrmDocsStoragesSpecAddMove move(
        TFormArgs{nullptr, 0, false, true, QStringLiteral("frmDocsStoragesSpecAddMove")});
    TSpecEntryContext context;
    context.code = QStringLiteral("005");
    context.storageId = 3;
    move.PrepareEntry(context);
    // StockRowOf maps an item id to its row in the stock grid. Item 1 starts with its full 12
    // pieces, and saving stays off until a line exists.
    const int row = move.StockRowOf(1);
    QVERIFY(row >= 0);
    QCOMPARE(move.StockFigures(row).quantity, 12);
    QVERIFY(!move.actSaveClose->isEnabled());

    TSpecEntryLine line;
    line.nomenclSrcId = 1;
    line.nomenclDstId = 1;
    line.quantity = 5;
    line.volume = 1.05;
    // Taking 5 pieces and 1.05 m³ leaves 12 − 5 = 7 pieces and 2.52 − 1.05 = 1.47 m³ on the row,
    // and enables saving.
    QVERIFY(move.AddLine(line, row));
    QCOMPARE(move.StockFigures(row).quantity, 7);
    QCOMPARE(move.StockFigures(row).volume, 1.47);
    QVERIFY(move.actSaveClose->isEnabled());
    // The next line of that row starts from what is left.
    TfrmDocsStoragesSpecAdd next(
        TFormArgs{nullptr, 0, false, true, QStringLiteral("frmDocsStoragesSpecAdd")});
    // PrepareLineDialog fills a line dialog from a stock row: its caption shows the remainder of 7
    // and item 1 is already picked.
    move.PrepareLineDialog(next, row);
    QCOMPARE(next.lbCaptQuan->text(), QStringLiteral("Остаток, кол-во: 7"));
    QCOMPARE(next.GetNomenclSrc(), 1);

    // More than is left is refused, in pieces and in volume, and takes nothing.
    line.quantity = 8;
    QVERIFY(!move.AddLine(line, row));
    line.quantity = 1;
    line.volume = 1.4705;
    QVERIFY(!move.AddLine(line, row));
    QCOMPARE(FRecorder->messages,
             QStringList({QStringLiteral("Ошибка: Превышено допустимое количество имеющихся лесоматериалов"),
                          QStringLiteral("Ошибка: Превышен допустимый объем имеющихся лесоматериалов")}));
    QCOMPARE(move.StockFigures(row).quantity, 7);
    QCOMPARE(move.Lines()->RecordCount(), 1);

    // A refresh keeps the line's share; a removed line gives it back at once.
    move.RefreshStock();
    // The row is looked up again by item id after the refresh rather than reused, and still shows
    // 7 because the stored line's share stays deducted.
    QCOMPARE(move.StockFigures(move.StockRowOf(1)).quantity, 7);
    // Removing the only line restores 12 pieces and 2.52 m³, leaves no lines and turns saving off
    // again.
    move.RemoveLine(0);
    QCOMPARE(move.StockFigures(move.StockRowOf(1)).quantity, 12);
    QCOMPARE(move.StockFigures(move.StockRowOf(1)).volume, 2.52);
    QCOMPARE(move.Lines()->RecordCount(), 0);
    QVERIFY(!move.actSaveClose->isEnabled());
}

void TestSpecDialogs::movementStockFilter() {
    LoadSharedLists();
    TfrmDocsStoragesSpecAddMove move(
        TFormArgs{nullptr, 0, false, true, QStringLiteral("frmDocsStoragesSpecAddMove")});
    TSpecEntryContext context;
    context.code = QStringLiteral("004");
    context.storageId = 3;
    move.PrepareEntry(context);
    // Counts the source rows the stock grid's proxy lets through, which is the number of rows the
    // user sees.
    const auto shown = [&move] { return int(move.grStock->proxy()->shownSourceRows().size()); };
    QCOMPARE(shown(), 3);
    // Species 11 keeps items 1 and 3. Adding length 6 then keeps only item 1. The expected filter
    // texts are compared exactly, spacing included.
    move.lcbWdGrType->setEditValue(11);
    QCOMPARE(move.StockFilter(), QStringLiteral("(wood_group_type_id = 11)"));
    QCOMPARE(shown(), 2);
    move.lcbLength->setEditValue(6);
    QCOMPARE(move.StockFilter(), QStringLiteral("(wood_group_type_id = 11)  AND (length_id = 6)"));
    QCOMPARE(shown(), 1);
    // Clearing both values removes the filter, and all three rows are shown again.
    move.lcbWdGrType->setEditValue(QVariant());
    move.lcbLength->setEditValue(QVariant());
    QCOMPARE(shown(), 3);
}

void TestSpecDialogs::conversionConsumedStock() {
    LoadSharedLists();
    TfrmDocsStoragesSpecProc proc(
        TFormArgs{nullptr, 0, false, true, QStringLiteral("frmDocsStoragesSpecProc")});
    TSpecEntryContext context;
    context.code = QStringLiteral("011");
    context.storageId = 3;
    // The document already takes everything of two items and part of the third.
    context.operations = {{1, -12, -2.52}, {2, -20, -1.9}, {3, -2, -0.26}, {3, 40, 1.0}};
    // Only negative entries reduce stock. Item 1 has 12 − 12 = 0 and item 2 has 20 − 20 = 0, so
    // both drop out. Item 3 has 5 − 2 = 3, and the positive entry for item 3 does not add to it.
    // One row with 3 pieces remains, and no message is shown.
    proc.PrepareEntry(context);
    QVERIFY(proc.LoadStock());
    QCOMPARE(proc.Stock()->RecordCount(), 1);
    QCOMPARE(proc.Stock()->FieldByName(QStringLiteral("quantity_pcs"))->AsInteger(), 3);
    QVERIFY(FRecorder->messages.isEmpty());
    // Taking the last 3 pieces of item 3 leaves nothing, so LoadStock returns false with the "no
    // product" message.
    context.operations << TSpecOperation{3, -3, -0.39};
    proc.PrepareEntry(context);
    QVERIFY(!proc.LoadStock());
    QCOMPARE(FRecorder->messages,
             QStringList{QStringLiteral("Ошибка: Нет продукции на складе для проведения операции")});
    // The line dialog of 012 asks the stock of method 3.
    const auto stockCall = std::find_if(FCalls.crbegin(), FCalls.crend(), [](const TGatewayCall& c) {
        return c.func == QLatin1String("balances_storages_get");
    });
    QCOMPARE(stockCall->params.value(8), QStringLiteral("1"));
    QCOMPARE(stockCall->params.size(), 19);
}

void TestSpecDialogs::conversionQuantityReset() {
    LoadSharedLists();
    TfrmDocsStoragesSpecProc proc(
        TFormArgs{nullptr, 0, false, true, QStringLiteral("frmDocsStoragesSpecProc")});
    TSpecEntryContext context;
    context.code = QStringLiteral("011");
    context.storageId = 3;
    proc.PrepareEntry(context);
    QVERIFY(proc.LoadStock());
    proc.lcbSortiment->setEditValue(1);
    proc.lcbWdGrType->setEditValue(11);
    proc.lcbLength->setEditValue(6);
    proc.lcbWoodDiamGroups->setEditValue(7);
    proc.lcbSort->setEditValue(2);
    // Sortiment, species, length, diameter group and sort are all set, yet data still cannot be
    // fetched until a standard is chosen with the GOST button.
    QVERIFY(!proc.CanGetData());
    proc.rbGOST->setChecked(true);
    QVERIFY(proc.CanGetData());
    QVERIFY(proc.actGetData->isEnabled());
    proc.GetData();
    QCOMPARE(proc.Rows()->RecordCount(), 1);
    FRecorder->messages.clear();
    proc.Rows()->MoveTo(0);
    const QModelIndex cell = proc.grRows->sourceModel()->index(
        0, proc.Rows()->FieldDefs().IndexOf(QStringLiteral("quantity_out")));
    // Writing 15 where 12 are available is refused with a message, and the cell is put back to 12,
    // the available quantity.
    proc.grRows->sourceModel()->setData(cell, 15, Qt::EditRole);
    QCOMPARE(FRecorder->messages, QStringList{QStringLiteral("Ошибка: Превышено допустимое количество")});
    QCOMPARE(proc.Rows()->FieldByName(QStringLiteral("quantity_out"))->AsInteger(), 12);
    // Writing 5 is kept and gives volume_out 1.05, that is 5 × 0.21. The release label shows it
    // with three decimals.
    proc.grRows->sourceModel()->setData(cell, 5, Qt::EditRole);
    QCOMPARE(proc.Rows()->FieldByName(QStringLiteral("quantity_out"))->AsInteger(), 5);
    QCOMPARE(proc.Rows()->FieldByName(QStringLiteral("volume_out"))->AsFloat(), 1.05);
    QCOMPARE(proc.lbRelease->text(), QStringLiteral("К отпуску, куб.м.: 1.050"));
}

void TestSpecDialogs::conversionVolumeLimit_data() {
    QTest::addColumn<int>("quantity");
    QTest::addColumn<double>("volume");
    QTest::addColumn<int>("quantityLimit");
    QTest::addColumn<double>("volumeLimit");
    QTest::addColumn<QString>("refusal");
    // A quantity of 0 is refused as "nothing chosen" before any limit is checked. An empty refusal
    // text means the values are accepted.
    QTest::newRow("nothing chosen") << 0 << 0.0 << 10 << 5.0 << "Необходимо выбрать продукцию для перевода";
    QTest::newRow("within") << 10 << 5.0 << 10 << 5.0 << "";
    // Volumes are compared at three decimals: 5.0004 reads as 5.000 and passes, while 5.001 is
    // above 5.000.
    QTest::newRow("equal after three decimals") << 10 << 5.0004 << 10 << 5.0 << "";
    QTest::newRow("above at the third decimal")
        << 10 << 5.001 << 10 << 5.0 << "Превышен допустимый объем имеющихся лесоматериалов";
    // Rounded to whole thousands both would read 1000 and pass.
    QTest::newRow("above by 0.4 m³") << 10 << 1000.4 << 10 << 1000.0
                                     << "Превышен допустимый объем имеющихся лесоматериалов";
    // 11 pieces against a limit of 10 are refused on quantity, even though a volume of 1.0 is well
    // within 5.0.
    QTest::newRow("too many pieces") << 11 << 1.0 << 10 << 5.0
                                     << "Превышено допустимое количество имеющихся лесоматериалов";
}

void TestSpecDialogs::conversionVolumeLimit() {
    QFETCH(int, quantity);
    QFETCH(double, volume);
    QFETCH(int, quantityLimit);
    QFETCH(double, volumeLimit);
    QFETCH(QString, refusal);
    QCOMPARE(ConversionRefusal(quantity, volume, quantityLimit, volumeLimit), refusal);
}

void TestSpecDialogs::conversionRowsAndTarget() {
    LoadSharedLists();
    TfrmDocsStoragesSpecProc proc(
        TFormArgs{nullptr, 0, false, true, QStringLiteral("frmDocsStoragesSpecProc")});
    TSpecEntryContext context;
    context.code = QStringLiteral("011");
    context.storageId = 3;
    proc.PrepareEntry(context);
    QVERIFY(proc.LoadStock());
    proc.lcbWdGrType->setEditValue(11);
    // The other lists keep only what pine has.
    QCOMPARE(proc.lcbLength->count(), 2);
    proc.lcbLength->setEditValue(6);
    proc.lcbSortiment->setEditValue(1);
    // Only the small diameters and "without diameter" are offered.
    proc.lcbWoodDiamGroups->setEditValue(2);
    // Group 2 (14–24) is not accepted, so the value stays empty.
    QVERIFY(!proc.lcbWoodDiamGroups->editValue().isValid());
    // Group 7 is accepted, and the filter built from it admits diameter ids 0, 6, 8 and 10.
    proc.lcbWoodDiamGroups->setEditValue(7);
    proc.lcbSort->setEditValue(2);
    proc.rbGOST->setChecked(true);
    QCOMPARE(proc.StockFilter(),
             QStringLiteral("(wood_class_id = 1) and (wood_group_type_id = 11) and (length_id = 6) "
                            "and (wood_diam_id in (0,6,8,10)) and (wood_sort_id = 2)"));
    // The target label lists the chosen sortiment, species, length, diameter group and standard.
    QVERIFY(proc.lbTarget->text().startsWith(
        QStringLiteral("Перевод в: Пиловочник, Сосна, 4,0 м, Без диаметра, ГОСТ")));
    // GetData asks for the target item with selector 3, which gives item 40. Only item 1 matches
    // the filter, because item 3 has length id 4.
    proc.GetData();
    QCOMPARE(proc.IDNomenclature(), 40);
    QCOMPARE(proc.Rows()->RecordCount(), 1);
    // The accepted conversion takes all 12 pieces and 2.52 m³ of item 1 as its single source, with
    // target 40.
    QVERIFY(proc.CheckAndAccept());
    const TSpecConversion c = proc.EnteredConversion();
    QCOMPARE(c.nomenclatureId, 40);
    QCOMPARE(c.quantity, 12);
    QCOMPARE(c.volume, 2.52);
    QCOMPARE(c.sources.size(), 1);
    QCOMPARE(c.sources.first().nomenclatureId, 1);
}

void TestSpecDialogs::diameterGroupCondition() {
    // Diameter ids with their values; id 12 has value 28.
    const QList<TDiameter> diams = {{6, 16}, {8, 20}, {10, 24}, {12, 28}};
    // Ids whose value lies within the bounds, both ends included, always led by 0. 14–24 keeps 16,
    // 20 and 24, which are ids 6, 8 and 10.
    QCOMPARE(DiameterGroupCondition(14.0, 24.0, diams), QStringLiteral("wood_diam_id in (0,6,8,10)"));
    // A lower bound of 26 with no upper bound keeps only 28 (id 12). With no bounds at all, every
    // id is kept.
    QCOMPARE(DiameterGroupCondition(26.0, std::nullopt, diams), QStringLiteral("wood_diam_id in (0,12)"));
    QCOMPARE(DiameterGroupCondition(std::nullopt, std::nullopt, diams),
             QStringLiteral("wood_diam_id in (0,6,8,10,12)"));
    // 6–13 matches no value in the list, so only the leading 0 remains.
    QCOMPARE(DiameterGroupCondition(6.0, 13.0, diams), QStringLiteral("wood_diam_id in (0)"));
}

void TestSpecDialogs::noNamelessFocusableControl() {
    LoadSharedLists();
    // The three dialogs are kept as shared pointers to QWidget so one loop checks them all.
    QList<std::shared_ptr<QWidget>> forms;
    forms << std::make_shared<TfrmDocsStoragesSpecAdd>(
                 TFormArgs{nullptr, 0, false, true, QStringLiteral("frmDocsStoragesSpecAdd")})
          << std::make_shared<TfrmDocsStoragesSpecAddMove>(
                 TFormArgs{nullptr, 0, false, true, QStringLiteral("frmDocsStoragesSpecAddMove")})
          << std::make_shared<TfrmDocsStoragesSpecProc>(
                 TFormArgs{nullptr, 0, false, true, QStringLiteral("frmDocsStoragesSpecProc")});
    auto* line = static_cast<TfrmDocsStoragesSpecAdd*>(forms.first().get());
    TSpecEntryContext context;
    context.code = QStringLiteral("004");
    context.storageId = 3;
    context.machine.NumberMachine = QStringLiteral("АК 1234-7");
    context.machine.NumberTrailer = QStringLiteral("АВ 5678-7");
    // Code 004 with both vehicle numbers shows the transport block, and sortiment 3 shows the
    // stack fields, so more controls fall under the check.
    line->PrepareEntry(context);
    line->SetSortiment(3);
    QStringList nameless;
    for (const auto& form : forms) {
        form->show();
        for (QWidget* w : form->findChildren<QWidget*>()) {
            // Only controls that can take focus, are visible within the form and are enabled are
            // checked.
            if (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(form.get()) || !w->isEnabled())
                continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            const QString name = a ? a->text(QAccessible::Name).trimmed() : QString();
            // Top-level widgets, and Qt's internal children whose object names start with "qt_",
            // are not reported.
            if (name.isEmpty() && w->parentWidget() && !w->objectName().startsWith(QLatin1String("qt_")))
                nameless << QString::fromLatin1(form->metaObject()->className()) + QStringLiteral(": ") +
                                QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" ") +
                                w->objectName();
        }
    }
    // On failure, the message lists each nameless control as "form class: widget class object
    // name", so it can be found and given a name.
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(u'\n')));
}

QTEST_MAIN(TestSpecDialogs)
#include "tst_specdialogs.moc"
