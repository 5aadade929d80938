/*
 * The dialog for one line of a storage document's specification. The card calls PrepareEntry
 * (code, vehicle information, storage), then RunEntry, which shows the dialog modally, then
 * EnteredLines, which returns the accepted line. Choosing species, assortment, length and the
 * other attributes triggers a server search for matching items. The chosen item's volume method
 * then decides which of quantity and volume are editable. Whether a layout row is visible depends
 * on two flags: one from the control description for the document code, one from the assortment's
 * rules. AttributeChanged uses FUpdating so that one attribute change does not start another pass
 * while it runs.
 */
#include "ufrmDocsStoragesSpecAdd.h"

#include "TCardDraftKeeper.h"
#include "TClientDataSet.h"
#include "TDataSetModel.h"
#include "uCommonDbData.h"
#include "uEditors.h"
#include "uKartUtils.h"
#include "uListFilter.h"
#include "uLookupBinding.h"
#include "uMessages.h"
#include "uResource.h"
#include "uRowFilterProxyModel.h"
#include "uSpecLineRules.h"
#include "ufmBaseGrid.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QToolTip>

using namespace SpecLineRules;

namespace {

// Sent in place of a server parameter that has no value; ParamOf and StockParams fill empty
// positions with it.
const QString sNull = QStringLiteral("~NULL");
// The assortment whose items carry no diameter group: its search asks for "-1".
constexpr int kSortimentWithoutGroups = 698;

// The stock a line dialog is offered: every item of the storage today, any method.
QStringList StockParams(int storageId, const QString& method) {
    // Positions are fixed, so the list always has 19 entries: token, the server's date rather than
    // the client clock, an empty slot, the storage, four markers, the method, nine markers and a
    // closing "0".
    QStringList p{TfmBaseGrid::Token(), ServerToday().toString(QStringLiteral("dd.MM.yyyy")), QString(),
                  QString::number(storageId)};
    for (int i = 0; i < 4; ++i)
        p << sNull;
    p << method;
    for (int i = 0; i < 9; ++i)
        p << sNull;
    p << QStringLiteral("0");
    return p;
}

// An invalid, null or empty value becomes the marker; a zero key is sent as "0", not as the
// marker.
QString ParamOf(const QVariant& v) {
    return v.isValid() && !v.isNull() && !v.toString().isEmpty() ? v.toString() : sNull;
}

} // namespace

TfrmDocsStoragesSpecAdd::TfrmDocsStoragesSpecAdd(const TFormArgs& args)
    : TfmBaseGridCard(args)
    , cxlcbNomenclature(new TLookupComboBox(this))
    , cxlcbNomenclDst(new TLookupComboBox(this))
    , lcbWdGrType(new TLookupComboBox(this))
    , lcbSortiment(new TLookupComboBox(this))
    , lcbLength(new TLookupComboBox(this))
    , lcbWoodDiamGroups(new TLookupComboBox(this))
    , lcbWoodDiams(new TLookupComboBox(this))
    , lcbSort(new TLookupComboBox(this))
    , edBirka(new TTextEdit(this))
    , edQuan(new TTextEdit(this))
    , edVolume(new TTextEdit(this))
    , edStackLength(new TTextEdit(this))
    , edStackHeight(new TTextEdit(this))
    , cbWoodCoefficients(new TEnhancedComboBox(this))
    , rgTransport(new QGroupBox(this))
    , rbMachine(new QRadioButton(QStringLiteral("Машина"), rgTransport))
    , rbTrailer(new QRadioButton(QStringLiteral("Прицеп"), rgTransport))
    , btnCalcVolume(new QPushButton(QStringLiteral("Рассчитать объем"), this))
    , lbCaptQuan(new QLabel(this))
    , lbCaptVol(new QLabel(this))
    , FSrcModel(new TDataSetModel(nullptr, this))
    , FDstModel(new TDataSetModel(nullptr, this))
    , FLengthModel(new TDataSetModel(nullptr, this))
    , FLengthProxy(new TRowFilterProxyModel(this))
    , FSortModel(new TDataSetModel(nullptr, this)) {
    Drafts().SetEnabled(false);
    const TResource* r = TResource::Instance();
    // Without a form name in the arguments the fixed name is used; settings are applied only when
    // the resource exists and holds non-empty settings for that name.
    const QString formName = FormName().isEmpty() ? QStringLiteral("frmDocsStoragesSpecAdd") : FormName();
    if (r && !r->GetFormSettings(formName).isEmpty())
        GetSettingForm(r->GetFormSettings(formName));
    setWindowTitle(FFormInfo.name.isEmpty() ? QStringLiteral("Строка спецификации") : FFormInfo.name);

    // Object names repeat the member names; the layout rows are keyed separately by the dxLayout
    // names given to AddItem.
    const QList<QPair<QWidget*, const char*>> names = {{cxlcbNomenclature, "cxlcbNomenclature"},
                                                       {cxlcbNomenclDst, "cxlcbNomenclDst"},
                                                       {lcbWdGrType, "lcbWdGrType"},
                                                       {lcbSortiment, "lcbSortiment"},
                                                       {lcbLength, "lcbLength"},
                                                       {lcbWoodDiamGroups, "lcbWoodDiamGroups"},
                                                       {lcbWoodDiams, "lcbWoodDiams"},
                                                       {lcbSort, "lcbSort"},
                                                       {edBirka, "edBirka"},
                                                       {edQuan, "edQuan"},
                                                       {edVolume, "edVolume"},
                                                       {edStackLength, "edStackLength"},
                                                       {edStackHeight, "edStackHeight"},
                                                       {cbWoodCoefficients, "cbWoodCoefficients"},
                                                       {rgTransport, "rgTransport"},
                                                       {rbMachine, "rbMachine"},
                                                       {rbTrailer, "rbTrailer"},
                                                       {btnCalcVolume, "btnCalcVolume"},
                                                       {lbCaptQuan, "lbCaptQuan"},
                                                       {lbCaptVol, "lbCaptVol"}};
    for (const auto& [w, n] : names)
        w->setObjectName(QString::fromLatin1(n));
    for (TLookupComboBox* lookup : {cxlcbNomenclature, cxlcbNomenclDst})
        lookup->setMinimumWidth(380);
    // The tag is limited to 30 characters and the quantity to 12.
    edBirka->setMaxLength(30);
    edQuan->setMaxLength(12);
    cbWoodCoefficients->setEditable(true);

    BindLookup(lcbWdGrType, CommonList(QStringLiteral("dbPoroda")),
               {QStringLiteral("wood_group_type_id"),
                QStringLiteral("short_name"),
                {QStringLiteral("short_name"), QStringLiteral("full_name")},
                {QStringLiteral("Порода"), QStringLiteral("Полное наименование")}},
               TLookupClear::Button);
    BindLookup(lcbSortiment, CommonList(QStringLiteral("dbSortiment")),
               {QStringLiteral("wood_class_id"),
                QStringLiteral("full_name"),
                {QStringLiteral("full_name"), QStringLiteral("dvm_short_name")},
                {QStringLiteral("Наименование"), QStringLiteral("Метод опред. объема")}});
    BindLookup(lcbWoodDiamGroups, CommonList(QStringLiteral("dbWoodDiamGroups")),
               {QStringLiteral("wooddiam_group_id"), QStringLiteral("short_name"), {}, {}});
    BindLookup(lcbWoodDiams, CommonList(QStringLiteral("dbWoodDiams")),
               {QStringLiteral("wood_diam_id"), QStringLiteral("short_name"), {}, {}});
    // Lengths go through the proxy so FilterLengths can narrow them to the assortment's range
    // without a new server call.
    FLengthProxy->setSourceModel(FLengthModel);
    lcbLength->setLookup(FLengthProxy, QStringLiteral("length_id"), QStringLiteral("short_name"));
    lcbSort->setLookup(FSortModel, QStringLiteral("wood_sort_id"), QStringLiteral("short_name"),
                       {QStringLiteral("short_name"), QStringLiteral("full_name")},
                       {QStringLiteral("Сорт"), QStringLiteral("Наименование")});
    // The sort editor gets only a clear button; it has no reference book picker.
    SetEditButtons(lcbSort, {TEditButtonKind::bkGlyph}, {CreateClearAction(lcbSort)});
    // The pickers of the reference books, and a clear button beside each.
    const QList<QPair<TLookupComboBox*, QString>> pickers = {
        {lcbSortiment, QStringLiteral("frmWoodClasses")},
        {lcbLength, QStringLiteral("frmLength")},
        {lcbWoodDiamGroups, QStringLiteral("frmWooddiamGroups")},
        {lcbWoodDiams, QStringLiteral("frmWooddiams")}};
    // Each picker opens its reference book at the current key and writes the key back only when
    // OpenSpravLookup returns true, so a cancelled pick leaves the editor unchanged.
    for (const auto& [editor, book] : pickers) {
        auto* choose = new QAction(QStringLiteral("Выбрать"), editor);
        connect(choose, &QAction::triggered, this, [editor, book] {
            QVariant key = editor->editValue();
            if (OpenSpravLookup(book, key))
                editor->setEditValue(key);
        });
        SetEditButtons(editor, {TEditButtonKind::bkEllipsis, TEditButtonKind::bkGlyph},
                       {choose, CreateClearAction(editor)});
    }
    // Both item lists are bound here without columns; LoadStock later rebinds the source list with
    // quantity and volume columns.
    cxlcbNomenclature->setLookup(FSrcModel, QStringLiteral("nomenclature_id"),
                                 QStringLiteral("nomenclature_name"));
    cxlcbNomenclDst->setLookup(FDstModel, QStringLiteral("nomenclature_id"),
                               QStringLiteral("nomenclature_name"));

    auto* transport = new QHBoxLayout(rgTransport);
    transport->addWidget(rbMachine);
    transport->addWidget(rbTrailer);
    transport->addStretch(1);
    rgTransport->setAccessibleName(QStringLiteral("Транспорт"));

    // The order of AddItem calls is the order of rows; SetDocType may later move the stock row to
    // the top.
    AddItem(QStringLiteral("dxLayoutWdGrType"), QStringLiteral("Порода:"), lcbWdGrType);
    AddItem(QStringLiteral("dxLayoutSortiment"), QStringLiteral("Сортимент:"), lcbSortiment);
    AddItem(QStringLiteral("dxLayoutLength"), QStringLiteral("Длина:"), lcbLength);
    AddItem(QStringLiteral("dxLayoutWoodDiamGroups"), QStringLiteral("Группа диаметров:"), lcbWoodDiamGroups);
    AddItem(QStringLiteral("dxLayoutWoodDiams"), QStringLiteral("Диаметр:"), lcbWoodDiams);
    AddItem(QStringLiteral("dxLayoutSort"), QStringLiteral("Сорт:"), lcbSort);
    AddItem(QStringLiteral("dxLytNomenclSrc"), QStringLiteral("Остатки по складу:"), cxlcbNomenclature);
    // The two stock labels sit in rows without a caption, so they are registered by hand instead
    // of through AddItem.
    FEditors->addRow(lbCaptQuan);
    FItems.insert(QStringLiteral("dxLytCaptQuan"), {lbCaptQuan});
    FEditors->addRow(lbCaptVol);
    FItems.insert(QStringLiteral("dxLytCaptVol"), {lbCaptVol});
    AddItem(QStringLiteral("dxLytNomenclDst"), QStringLiteral("Номенклатура отпуска:"), cxlcbNomenclDst);
    AddItem(QStringLiteral("dxLayoutBirka"), QStringLiteral("Номер бирки:"), edBirka);
    AddItem(QStringLiteral("dxLayoutQuan"), QStringLiteral("Количество:"), edQuan);
    AddItem(QStringLiteral("dxLayoutVolume"), QStringLiteral("Объем:"), edVolume);
    AddItem(QStringLiteral("dxLayoutStackLength"), QStringLiteral("Длина штабеля:"), edStackLength);
    AddItem(QStringLiteral("dxLayoutStackHeight"), QStringLiteral("Высота штабеля:"), edStackHeight);
    AddItem(QStringLiteral("dxLayoutWoodCoefficients"), QStringLiteral("Коэффициент \r\nполнодревесности:"),
            cbWoodCoefficients);
    AddItem(QStringLiteral("dxLayoutTransport"), QStringLiteral("Транспорт:"), rgTransport);
    // The button is not registered as an item, so no description or rule hides it.
    FEditors->addRow(QString(), btnCalcVolume);
    cbWoodCoefficients->lineEdit()->setAccessibleName(QStringLiteral("Коэффициент полнодревесности"));
    lbCaptQuan->setAccessibleName(QStringLiteral("Остаток, кол-во"));
    lbCaptVol->setAccessibleName(QStringLiteral("Остаток, объем"));
    // The three stack editors and the diameters show only for the assortments that use them.
    for (const char* n : {"dxLayoutWoodDiamGroups", "dxLayoutWoodDiams", "dxLayoutSort", "dxLayoutBirka",
                          "dxLayoutStackLength", "dxLayoutStackHeight", "dxLayoutWoodCoefficients"})
        FItems[QString::fromLatin1(n)].ruleVisible = false;

    // Species is connected twice. Its AttributeChanged slot runs before SpeciesChanged, so the
    // nomenclature search runs before the coefficients and sorts are reloaded for the new species.
    for (TLookupComboBox* attribute :
         {lcbWdGrType, lcbSortiment, lcbLength, lcbWoodDiamGroups, lcbWoodDiams, lcbSort})
        connect(attribute, &QComboBox::currentIndexChanged, this, [this] { AttributeChanged(); });
    connect(lcbWdGrType, &QComboBox::currentIndexChanged, this, [this] { SpeciesChanged(); });
    for (TLookupComboBox* item : {cxlcbNomenclature, cxlcbNomenclDst})
        connect(item, &QComboBox::currentIndexChanged, this, [this] { NomenclatureChanged(); });
    connect(edBirka, &QLineEdit::textChanged, this, [this] { TagChanged(); });
    for (TTextEdit* stack : {edStackLength, edStackHeight})
        connect(stack, &QLineEdit::textChanged, this, [this] { StackChanged(); });
    connect(cbWoodCoefficients, &QComboBox::currentTextChanged, this, [this] { StackChanged(); });
    // Enter in the quantity field and the button run the same volume request inside Guard.
    connect(edQuan, &QLineEdit::returnPressed, this, [this] { Guard([this] { CalcVolume(); }); });
    connect(btnCalcVolume, &QPushButton::clicked, this, [this] { Guard([this] { CalcVolume(); }); });
    // The filter shows the Enter hint whenever quantity gets focus.
    edQuan->installEventFilter(this);

    // Both lists are read in full once; SpeciesChanged later replaces the sorts with those of the
    // chosen species.
    FLengths = ExecFunc(QStringLiteral("sprav_get"), {QStringLiteral("silva.v_lengths"), TfmBaseGrid::Token(),
                                                      QStringLiteral("~NULL::silva.v_lengths")});
    FLengthModel->setDataSet(FLengths ? FLengths->DataSet() : nullptr);
    FSorts =
        ExecFunc(QStringLiteral("sprav_get"), {QStringLiteral("silva.v_wood_sorts"), TfmBaseGrid::Token(),
                                               QStringLiteral("~NULL::silva.v_wood_sorts")});
    FSortModel->setDataSet(FSorts ? FSorts->DataSet() : nullptr);
    // Both are cleared so the dialog opens with no length or sort chosen.
    lcbSort->setEditValue(QVariant());
    lcbLength->setEditValue(QVariant());
    // FCode is still empty here, so quantity gets the unsigned mask until SetDocType applies the
    // masks again.
    ApplyMasks();
    // Every row is set from its starting flags once, so the rule-hidden rows start hidden.
    for (auto it = FItems.cbegin(); it != FItems.cend(); ++it)
        ShowItem(it.key());
}

TfrmDocsStoragesSpecAdd::~TfrmDocsStoragesSpecAdd() {
    // QObject deletes the child models only after the members holding their data sets are gone, so
    // each model is detached first and never reads a freed set.
    for (TDataSetModel* m : {FSrcModel, FDstModel, FLengthModel, FSortModel})
        m->setDataSet(nullptr);
}

void TfrmDocsStoragesSpecAdd::AddItem(const QString& name, const QString& caption, QWidget* widget) {
    // The item's flags other than the widget take the item type's defaults.
    AddEditor(caption, widget, QString());
    FItems.insert(name, {widget});
}

// ---- the card's seam -------------------------------------------------------------------------

void TfrmDocsStoragesSpecAdd::PrepareEntry(const TSpecEntryContext& context) {
    // The code comes first so descriptions, masks and the transport rule use it. The storage comes
    // last, and because the code is already set, setting the storage loads the stock.
    SetDocType(context.code);
    SetDocStorageMachineInfo(context.machine);
    SetIDStorage(context.storageId);
}

bool TfrmDocsStoragesSpecAdd::RunEntry() {
    // The editor snapshot is taken before the list check. If the shared lists are missing, the
    // dialog closes and the card gets false without exec running.
    TakeEditorSnapshot();
    if (!CheckSharedLists())
        return false;
    return exec() == QDialog::Accepted;
}

QVector<TSpecEntryLine> TfrmDocsStoragesSpecAdd::EnteredLines() const {
    // At most one line is returned, and only after Save has set FAccepted; a cancelled dialog
    // yields an empty vector.
    if (!FAccepted)
        return {};
    TSpecEntryLine line;
    line.nomenclSrcId = GetNomenclSrc();
    line.nomenclSrcName = GetNomenclSrcName();
    line.nomenclDstId = GetNomenclDst();
    line.nomenclDstName = GetNomenclDstName();
    line.quantity = GetQuan();
    line.volume = GetVolume();
    line.tag = GetBirka();
    line.transportType = GetTransportType();
    return {line};
}

// ---- setters and getters ---------------------------------------------------------------------

void TfrmDocsStoragesSpecAdd::SetDocType(const QString& code) {
    FCode = code;
    // Descriptions come first because ApplyTransportRule and the masks act on rows whose flags
    // they set; quantity becomes signed only for code "002".
    ApplyControlDescriptions();
    ApplyMasks();
    ApplyTransportRule();
    // For stock codes, the row is moved only when found below the top: row 0 is already first and
    // -1 means it is absent.
    if (TakesStock(FCode)) {
        // The stock is where a line of these codes starts: its item goes to the top.
        const int row = [this] {
            int r = -1;
            QFormLayout::ItemRole role;
            FEditors->getWidgetPosition(cxlcbNomenclature, &r, &role);
            return r;
        }();
        if (row > 0) {
            QFormLayout::TakeRowResult taken = FEditors->takeRow(row);
            FEditors->insertRow(0, taken.labelItem ? taken.labelItem->widget() : nullptr, cxlcbNomenclature);
            // Deleting the layout items frees only their wrappers; the label and the editor keep
            // living in the new top row.
            delete taken.labelItem;
            delete taken.fieldItem;
        }
    }
    // The stock is read only once a storage is known; SetIDStorage covers the other order.
    if (FIDStorage > 0)
        LoadStock();
}

void TfrmDocsStoragesSpecAdd::SetIDStorage(int storageId) {
    // The stock is read only once a code exists, so either order of the two setters ends with a
    // load.
    FIDStorage = storageId;
    if (!FCode.isEmpty())
        LoadStock();
}

void TfrmDocsStoragesSpecAdd::SetDocStorageMachineInfo(const TDocStorageMachineInfo& info) {
    FMachine = info;
    // The transport row is reapplied because it depends on both the code and the vehicle
    // information.
    ApplyTransportRule();
}

void TfrmDocsStoragesSpecAdd::SetSortiment(const QVariant& v) {
    lcbSortiment->setEditValue(v);
}
void TfrmDocsStoragesSpecAdd::SetWdGrType(const QVariant& v) {
    lcbWdGrType->setEditValue(v);
}
void TfrmDocsStoragesSpecAdd::SetLenght(const QVariant& v) {
    lcbLength->setEditValue(v);
}
void TfrmDocsStoragesSpecAdd::SetWoodDiams(const QVariant& v) {
    lcbWoodDiams->setEditValue(v);
}
void TfrmDocsStoragesSpecAdd::SetWoodDiamGroups(const QVariant& v) {
    lcbWoodDiamGroups->setEditValue(v);
}
void TfrmDocsStoragesSpecAdd::SetNomenclSrc(const QVariant& v) {
    cxlcbNomenclature->setEditValue(v);
}
void TfrmDocsStoragesSpecAdd::SetNomenclDst(const QVariant& v) {
    cxlcbNomenclDst->setEditValue(v);
}
void TfrmDocsStoragesSpecAdd::SetQuan(int quantity) {
    edQuan->setText(QString::number(quantity));
}
void TfrmDocsStoragesSpecAdd::SetVolume(double volume) {
    // Three decimals with the locale's separator, the same format CalcVolume writes.
    edVolume->setText(FormatVolume(volume, 3, DecimalSeparator()));
}
void TfrmDocsStoragesSpecAdd::SetBirka(const QString& tag) {
    edBirka->setText(tag);
}
void TfrmDocsStoragesSpecAdd::SetTransportType(int type) {
    // 1 selects the machine and 2 the trailer, matching GetTransportType.
    rbMachine->setChecked(type == 1);
    rbTrailer->setChecked(type == 2);
}
void TfrmDocsStoragesSpecAdd::SetCaptQuan(const QString& remaining) {
    lbCaptQuan->setText(QStringLiteral("Остаток, кол-во: ") + remaining);
}
void TfrmDocsStoragesSpecAdd::SetCaptVol(const QString& remaining) {
    lbCaptVol->setText(QStringLiteral("Остаток, объем: ") + remaining);
}

int TfrmDocsStoragesSpecAdd::GetNomenclSrc() const {
    // With no choice, editValue converts to 0, which EnteredLines passes on as the key.
    return cxlcbNomenclature->editValue().toInt();
}
QString TfrmDocsStoragesSpecAdd::GetNomenclSrcName() const {
    // The name is empty when nothing is chosen, so the typed text of the box is never taken as a
    // name.
    return cxlcbNomenclature->editValue().isValid() ? cxlcbNomenclature->currentText() : QString();
}
int TfrmDocsStoragesSpecAdd::GetNomenclDst() const {
    return cxlcbNomenclDst->editValue().toInt();
}
QString TfrmDocsStoragesSpecAdd::GetNomenclDstName() const {
    return cxlcbNomenclDst->editValue().isValid() ? cxlcbNomenclDst->currentText() : QString();
}
int TfrmDocsStoragesSpecAdd::GetQuan() const {
    // Unparsable or empty text gives 0; a fractional value is cut toward zero, for example 12.7
    // gives 12.
    const auto v = NumberOf(edQuan);
    return v ? int(*v) : 0;
}
double TfrmDocsStoragesSpecAdd::GetVolume() const {
    return NumberOf(edVolume).value_or(0);
}
QString TfrmDocsStoragesSpecAdd::GetBirka() const {
    return edBirka->text().trimmed();
}
int TfrmDocsStoragesSpecAdd::GetTransportType() const {
    // 0 means neither button is checked; Save refuses that while the transport row is shown.
    return rbMachine->isChecked() ? 1 : rbTrailer->isChecked() ? 2 : 0;
}

// ---- opening ---------------------------------------------------------------------------------

bool TfrmDocsStoragesSpecAdd::CheckSharedLists() {
    TResource* r = TResource::Instance();
    TCommonDbData* common = r ? r->CommonDbData() : nullptr;
    bool loaded = common != nullptr;
    // All four lists must be loaded; once one fails, the && stops further calls, including the one
    // on a null common.
    for (const char* name : {"dbSortiment", "dbWoodDiamGroups", "dbWoodDiams", "dbPoroda"})
        loaded = loaded && common->IsLoaded(QString::fromLatin1(name));
    if (loaded)
        return true;
    ShowError(QStringLiteral("Работа с формой \"") + windowTitle() +
                  QStringLiteral("\" невозможна.\r Дождитесь окончания загрузки справочников!"),
              QStringLiteral("Справочники не загружены"));
    // The dialog asks to close itself, and RunEntry answers false without showing it.
    RequestClose();
    return false;
}

void TfrmDocsStoragesSpecAdd::ApplyControlDescriptions() {
    // Only items that have a description for the current code are touched; the others keep
    // whatever flags they already had.
    for (auto it = FItems.begin(); it != FItems.end(); ++it) {
        TControlForm c;
        if (!FindControlDescription(FCode, it.key(), c))
            continue;
        it->describedVisible = c.visible;
        // A read-only description counts as disabled: the editor is switched off, not made
        // read-only.
        it->describedEnabled = c.enabled && !c.readonly;
        // A described caption replaces both the row label, with a colon added, and the accessible
        // name.
        if (!c.Caption.isEmpty()) {
            if (auto* label = qobject_cast<QLabel*>(FEditors->labelForField(it->widget))) {
                label->setText(c.Caption + u':');
                it->widget->setAccessibleName(c.Caption);
            }
        }
        ShowItem(it.key());
    }
}

void TfrmDocsStoragesSpecAdd::ApplyMasks() {
    const QChar d = DecimalSeparator();
    // Each call creates new validators with the current separator, so a change of code or locale
    // is picked up.
    const auto mask = [this](bool sign, QChar sep) {
        return new QRegularExpressionValidator(QRegularExpression(NumberMask(sep, sign)), this);
    };
    edVolume->setValidator(mask(false, d));
    edStackLength->setValidator(mask(false, d));
    edStackHeight->setValidator(mask(false, d));
    cbWoodCoefficients->setValidator(mask(false, d));
    edQuan->setValidator(mask(FCode == QLatin1String("002"), d));
}

void TfrmDocsStoragesSpecAdd::ApplyTransportRule() {
    // The row is offered only when the code has transport and vehicle information is present.
    const bool offered = HasTransport(FCode) && !FMachine.IsEmpty();
    SetRuleVisible(QStringLiteral("dxLayoutTransport"), offered);
    // Enabled is restored first so a lock from earlier vehicle information does not carry over.
    rgTransport->setEnabled(true);
    // A vehicle without a trailer leaves one answer, so it is chosen and the group is locked.
    if (offered && FMachine.VehicleOnly()) {
        SetTransportType(1);
        rgTransport->setEnabled(false);
    }
}

void TfrmDocsStoragesSpecAdd::LoadStock() {
    // Codes that do not take stock, and storages not yet set (zero or below), load nothing.
    if (!TakesStock(FCode) || FIDStorage <= 0)
        return;
    FStock = ExecFunc(QStringLiteral("balances_storages_get"), StockParams(FIDStorage, sNull));
    FSrcModel->setDataSet(FStock ? FStock->DataSet() : nullptr);
    cxlcbNomenclature->setLookup(
        FSrcModel, QStringLiteral("nomenclature_id"), QStringLiteral("nomenclature_name"),
        {QStringLiteral("nomenclature_name"), QStringLiteral("quantity_pcs"), QStringLiteral("volume_m3")},
        {QStringLiteral("Номенклатура"), QStringLiteral("Кол-во"), QStringLiteral("Объем")});
    // The choice is cleared so an item from a previous storage or code is not kept.
    cxlcbNomenclature->setEditValue(QVariant());
}

// ---- layout items ----------------------------------------------------------------------------

void TfrmDocsStoragesSpecAdd::ShowItem(const QString& name) {
    const auto it = FItems.constFind(name);
    if (it == FItems.cend())
        return;
    // A row is visible only when both the description and the assortment rule allow it; enabling
    // comes from the description alone.
    FEditors->setRowVisible(it->widget, it->describedVisible && it->ruleVisible);
    it->widget->setEnabled(it->describedEnabled);
}

void TfrmDocsStoragesSpecAdd::SetRuleVisible(const QString& name, bool visible) {
    auto it = FItems.find(name);
    if (it == FItems.end())
        return;
    // Only the rule flag changes; the described flag stays as ApplyControlDescriptions set it.
    it->ruleVisible = visible;
    ShowItem(name);
}

bool TfrmDocsStoragesSpecAdd::IsItemShown(const QString& name) const {
    const auto it = FItems.constFind(name);
    // This checks the flags, not the widget, so it answers the same before the dialog is shown.
    return it != FItems.cend() && it->describedVisible && it->ruleVisible;
}

bool TfrmDocsStoragesSpecAdd::IsItemEnabled(const QString& name) const {
    const auto it = FItems.constFind(name);
    // This reads the widget itself, which NomenclatureChanged and TagChanged switch directly, so
    // it can differ from the described flag.
    return it != FItems.cend() && it->widget->isEnabled();
}

// ---- the attribute search --------------------------------------------------------------------

QVariant TfrmDocsStoragesSpecAdd::CellOf(const TLookupComboBox* editor, const QString& field) const {
    const QAbstractItemModel* model = editor->model();
    const int row = editor->currentIndex();
    // No model, no current row or no value gives an empty variant, which the callers read as 0 or
    // false.
    if (!model || row < 0 || !editor->editValue().isValid())
        return {};
    // A column matches by header in edit or display role, without regard to case; the first match
    // wins.
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal, Qt::EditRole)
                    .toString()
                    .compare(field, Qt::CaseInsensitive) == 0 ||
            model->headerData(c, Qt::Horizontal, Qt::DisplayRole)
                    .toString()
                    .compare(field, Qt::CaseInsensitive) == 0)
            return model->index(row, c).data(Qt::EditRole);
    return {};
}

QVariant TfrmDocsStoragesSpecAdd::SortimentValue(const QString& field) const {
    return CellOf(lcbSortiment, field);
}

void TfrmDocsStoragesSpecAdd::AttributeChanged() {
    if (FUpdating)
        return;
    // The flag stops any attribute editor changed during this pass from starting another pass.
    FUpdating = true;
    // What the assortment uses decides which attribute and stack editors show.
    const bool chosen = lcbSortiment->editValue().isValid();
    // An assortment without the column, or with none chosen, gives method 0, which hides every
    // method-bound row.
    const int method = SortimentValue(QStringLiteral("determining_volume_metod_id")).toInt();
    const QVariant sortOnOff = SortimentValue(QStringLiteral("sort_onoff"));
    // The sort row shows when sort_onoff is "1" or "true" in any case. For example, method 2 under
    // a stack code shows diameter groups and the three stack rows, and hides diameters and the
    // tag.
    SetRuleVisible(QStringLiteral("dxLayoutSort"),
                   chosen && (sortOnOff.toString() == QLatin1String("1") ||
                              sortOnOff.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0));
    SetRuleVisible(QStringLiteral("dxLayoutWoodDiams"), chosen && method == 1);
    SetRuleVisible(QStringLiteral("dxLayoutBirka"), chosen && method == 1);
    SetRuleVisible(QStringLiteral("dxLayoutWoodDiamGroups"), chosen && method == 2);
    const bool stack = chosen && method == 2 && ShowsStack(FCode);
    for (const char* n : {"dxLayoutStackLength", "dxLayoutStackHeight", "dxLayoutWoodCoefficients"})
        SetRuleVisible(QString::fromLatin1(n), stack);
    // A hidden editor keeps no value that would narrow the search.
    const QList<QPair<const char*, TLookupComboBox*>> hideable = {
        {"dxLayoutWoodDiamGroups", lcbWoodDiamGroups},
        {"dxLayoutWoodDiams", lcbWoodDiams},
        {"dxLayoutSort", lcbSort}};
    for (const auto& [name, editor] : hideable) {
        // Only the three lookups are cleared. Signals are blocked so clearing them does not fire
        // another attribute change.
        if (!IsItemShown(QString::fromLatin1(name)) && editor->editValue().isValid()) {
            const QSignalBlocker block(editor);
            editor->setEditValue(QVariant());
        }
    }
    FilterLengths();
    SearchNomenclature();
    FUpdating = false;
}

void TfrmDocsStoragesSpecAdd::FilterLengths() {
    // Both bounds must be non-zero. For example, 3 and 6.5 give "(length_value >= 3 AND
    // length_value <= 6.5)"; otherwise the filter is removed.
    const double lo = SortimentValue(QStringLiteral("lenght_min")).toDouble();
    const double hi = SortimentValue(QStringLiteral("lenght_max")).toDouble();
    const QVariant kept = lcbLength->editValue();
    const QSignalBlocker block(lcbLength);
    FLengthProxy->setFilterExpression(lo != 0 && hi != 0
                                          ? QStringLiteral("(length_value >= ") + QString::number(lo) +
                                                QStringLiteral(" AND ") + QStringLiteral("length_value <= ") +
                                                QString::number(hi) + u')'
                                          : QString());
    // The previous length is set again under the blocker, so refiltering does not start an
    // attribute pass.
    lcbLength->setEditValue(kept);
}

void TfrmDocsStoragesSpecAdd::SearchNomenclature() {
    // For stock codes the search fills the target list, because the source list holds the
    // storage's stock.
    TLookupComboBox* list = TakesStock(FCode) ? cxlcbNomenclDst : cxlcbNomenclature;
    TDataSetModel* model = TakesStock(FCode) ? FDstModel : FSrcModel;
    const QVariant sortiment = lcbSortiment->editValue();
    const QVariant species = lcbWdGrType->editValue();
    const QVariant length = lcbLength->editValue();
    const QVariant kept = list->editValue();
    // Species, assortment and length are all required; without them the list is emptied and its
    // choice cleared.
    if (!sortiment.isValid() || !species.isValid() || !length.isValid()) {
        model->setDataSet(nullptr);
        FFound.reset();
        list->setEditValue(QVariant());
        return;
    }
    // For that assortment, groups are sent as "-1" and the assortment itself is sent. Other
    // assortments send the chosen group and the marker in the assortment's place.
    const bool withoutGroups = sortiment.toInt() == kSortimentWithoutGroups;
    FFound = ExecFunc(QStringLiteral("silva.nomenclature_get"),
                      {TfmBaseGrid::Token(), sNull, sNull, ParamOf(species),
                       withoutGroups ? QStringLiteral("-1") : ParamOf(lcbWoodDiamGroups->editValue()),
                       ParamOf(lcbWoodDiams->editValue()), ParamOf(length), ParamOf(lcbSort->editValue()),
                       withoutGroups ? ParamOf(sortiment) : sNull, sNull});
    model->setDataSet(FFound ? FFound->DataSet() : nullptr);
    list->setLookup(model, QStringLiteral("nomenclature_id"), QStringLiteral("nomenclature_name"));
    // The earlier item stays chosen if it is still among the results; otherwise a single result is
    // chosen at once.
    list->setEditValue(kept);
    if (!list->editValue().isValid() && FFound && FFound->DataSet() && FFound->DataSet()->RecordCount() == 1)
        list->setCurrentIndex(0);
    // Called directly so editor enabling follows the current item even when the list's index did
    // not change.
    NomenclatureChanged();
}

void TfrmDocsStoragesSpecAdd::SpeciesChanged() {
    const QVariant species = lcbWdGrType->editValue();
    // With no species chosen, the coefficients and sorts of the previous species stay.
    if (!species.isValid())
        return;
    // All coefficients are fetched; the loop keeps the rows of this species plus rows without a
    // species, which are offered for any species.
    FCoefficients = ExecFunc(QStringLiteral("wood_coefficients_get"),
                             {TfmBaseGrid::Token(), QString(), QString(), QString()});
    {
        const QSignalBlocker block(cbWoodCoefficients);
        // The typed coefficient is restored after the list is refilled, so a hand-entered value
        // survives a species change.
        const QString typed = cbWoodCoefficients->currentText();
        cbWoodCoefficients->clear();
        const TClientDataSet* ds = FCoefficients ? FCoefficients->DataSet() : nullptr;
        const TField* value = ds ? ds->FindField(QStringLiteral("value_coefficient")) : nullptr;
        const TField* name = ds ? ds->FindField(QStringLiteral("short_name")) : nullptr;
        const TField* kind = ds ? ds->FindField(QStringLiteral("wood_group_type_id")) : nullptr;
        for (int row = 0; value && row < ds->RecordCount(); ++row) {
            const QString of = kind ? ds->CellText(row, kind->Index()) : QString();
            if (!of.isEmpty() && of != species.toString())
                continue;
            cbWoodCoefficients->addItem(
                FormatVolume(ds->CellValue(row, value->Index()).toDouble(), 3, DecimalSeparator()));
            if (name)
                cbWoodCoefficients->setItemData(cbWoodCoefficients->count() - 1,
                                                ds->CellText(row, name->Index()), Qt::ToolTipRole);
        }
        cbWoodCoefficients->setEditText(typed);
    }
    // Sorts are refetched only when the species actually changed; coefficients are refetched on
    // every call.
    if (FSortsSpecies == species)
        return;
    FSortsSpecies = species;
    const QVariant kept = lcbSort->editValue();
    FSorts =
        ExecFunc(QStringLiteral("wood_sorts_group_type_id_get"), {TfmBaseGrid::Token(), species.toString()});
    FSortModel->setDataSet(FSorts ? FSorts->DataSet() : nullptr);
    // The earlier sort is set again silently; whether it survives depends on its presence in the
    // new list.
    const QSignalBlocker block(lcbSort);
    lcbSort->setEditValue(kept);
}

// ---- the item, the label, the volume ---------------------------------------------------------

int TfrmDocsStoragesSpecAdd::GoverningMethod() const {
    // For stock codes, the target item's method governs once a target list is loaded; before that,
    // the source item's method does.
    const bool target = TakesStock(FCode) && FDstModel->dataSet() != nullptr;
    const TLookupComboBox* item = target ? cxlcbNomenclDst : cxlcbNomenclature;
    return CellOf(item, QStringLiteral("determining_volume_metod_id")).toInt();
}

void TfrmDocsStoragesSpecAdd::NomenclatureChanged() {
    const int method = GoverningMethod();
    // Method 0, meaning no item or no method, leaves quantity and volume as they are.
    if (method == 0)
        return;
    const TMethodEnabling e = EnablingForMethod(method);
    if (e.quantityZero)
        edQuan->setText(QStringLiteral("0"));
    // A filled tag keeps quantity locked even when the method would enable it.
    edQuan->setEnabled(e.quantityEnabled && GetBirka().isEmpty());
    edVolume->setReadOnly(e.volumeReadOnly);
    edVolume->setEnabled(e.volumeEnabled);
    if (e.volumeCleared)
        edVolume->clear();
}

void TfrmDocsStoragesSpecAdd::TagChanged() {
    // A tag stands for one piece, so the quantity is forced to 1 and locked; removing the tag
    // empties quantity and unlocks it.
    if (!GetBirka().isEmpty()) {
        edQuan->setText(QStringLiteral("1"));
        edQuan->setEnabled(false);
    } else {
        edQuan->clear();
        edQuan->setEnabled(true);
    }
}

void TfrmDocsStoragesSpecAdd::StackChanged() {
    // The stack volume is written with two decimals, unlike the three used by CalcVolume and
    // SetVolume.
    const double v = StackVolume(NumberOf(edStackHeight), NumberOf(edStackLength),
                                 ParseNumber(cbWoodCoefficients->currentText(), DecimalSeparator()));
    edVolume->setText(FormatVolume(v, 2, DecimalSeparator()));
}

void TfrmDocsStoragesSpecAdd::CalcVolume() {
    // Nothing is asked for without a quantity, or for codes that do not calculate volume.
    if (edQuan->text().trimmed().isEmpty() || !CalculatesVolume(FCode))
        return;
    // The item sent is the target for stock codes and the source otherwise; no positive key means
    // no request.
    const int item = TakesStock(FCode) ? GetNomenclDst() : GetNomenclSrc();
    if (item <= 0)
        return;
    const auto answer = ExecFunc(QStringLiteral("cubeturniks_calc"),
                                 {TfmBaseGrid::Token(), QString::number(item), edQuan->text().trimmed()});
    const TClientDataSet* ds = answer ? answer->DataSet() : nullptr;
    // The answer is the first cell of the first row. An empty, columnless or null answer leaves
    // the volume as it was.
    if (!ds || ds->IsEmpty() || ds->FieldCount() == 0 || ds->CellIsNull(0, 0))
        return;
    edVolume->setText(FormatVolume(ds->CellValue(0, 0).toDouble(), 3, DecimalSeparator()));
}

bool TfrmDocsStoragesSpecAdd::eventFilter(QObject* watched, QEvent* event) {
    // The hint only adds a tooltip; the event still passes to the base filter.
    if (watched == edQuan && event->type() == QEvent::FocusIn)
        QToolTip::showText(edQuan->mapToGlobal(QPoint(0, edQuan->height())),
                           QStringLiteral("Для расчёта объема нажмите <Ввод(Enter)>"), edQuan);
    return TfmBaseGridCard::eventFilter(watched, event);
}

QChar TfrmDocsStoragesSpecAdd::DecimalSeparator() const {
    const QString d = QLocale().decimalPoint();
    // A locale with an empty decimal point falls back to '.'.
    return d.isEmpty() ? QChar(u'.') : d.at(0);
}

std::optional<double> TfrmDocsStoragesSpecAdd::NumberOf(const TTextEdit* editor) const {
    return ParseNumber(editor->text(), DecimalSeparator());
}

// ---- OK --------------------------------------------------------------------------------------

bool TfrmDocsStoragesSpecAdd::Save() {
    // The stock item and quantity are checked before volume and transport, so the first missing
    // field is the one reported.
    if (!RequireFilled(cxlcbNomenclature) || !RequireFilled(edQuan))
        return false;
    // A volume closed by the item's method (quantity only) is not asked for.
    if (edVolume->isEnabled() && !RequireFilled(edVolume))
        return false;
    // The transport answer is required only while its row is shown, which ApplyTransportRule
    // decides from the code and the vehicle.
    if (HasTransport(FCode) && IsItemShown(QStringLiteral("dxLayoutTransport")) && GetTransportType() == 0) {
        ShowError(QStringLiteral("Необходимо указать на машине или прицепе находится груз"),
                  QStringLiteral("Ошибка"));
        return false;
    }
    // FAccepted is set only here, and EnteredLines returns the line only when it is set.
    FAccepted = true;
    FDataModify = false;
    accept();
    return true;
}
