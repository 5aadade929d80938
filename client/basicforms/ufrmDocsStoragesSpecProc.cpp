/*
 * Dialog that converts stock of a storage into another product: it loads the storage's stock less
 * what the document's operations already take, narrows it through linked lookups (length, species,
 * sortiment, diameter group, sort and standard), and then fills an in-memory grid of source rows
 * with the amounts to release. The lookups share one flag, FBuilding, that silences their change
 * handlers while the code itself rewrites them. Callers run PrepareEntry, then RunEntry, then
 * EnteredConversion. GetData builds the rows, RowEdited clamps each edit and prices it by piece
 * volume, and CheckAndAccept checks the totals before accepting.
 */
#include "ufrmDocsStoragesSpecProc.h"

#include "TClientDataSet.h"
#include "TDataSetModel.h"
#include "uCommonDbData.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uKartUtils.h"
#include "uListFilter.h"
#include "uMessages.h"
#include "uResource.h"
#include "uRowFilter.h"
#include "uRowFilterProxyModel.h"
#include "ufmBaseGrid.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

using namespace SpecLineRules;

namespace {

// Sent in place of any parameter that has no value; ParamOf and StockParams both use it.
const QString sNull = QStringLiteral("~NULL");

// Builds the positional parameter list for balances_storages_get: token, today's server date, an
// empty slot, the storage, four absent slots, the method, nine absent slots and a trailing "0", 19
// entries in all. Moving any entry shifts every later one.
QStringList StockParams(int storageId, const QString& method) {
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

QVariant Cell(const TClientDataSet* ds, int row, const QString& field) {
    const TField* f = ds ? ds->FindField(field) : nullptr;
    return f && row >= 0 && row < ds->RecordCount() && !ds->CellIsNull(row, f->Index())
               ? ds->CellValue(row, f->Index())
               : QVariant();
}

// The lambda keeps the dataset pointer and row, so the dataset must stay alive for as long as the
// returned function is used.
TRowFilter::TFieldValue RowValues(const TClientDataSet* ds, int row) {
    return [ds, row](const QString& field) { return Cell(ds, row, field); };
}

// An invalid value and an empty string both become sNull.
QString ParamOf(const QVariant& v) {
    return v.isValid() && !v.toString().isEmpty() ? v.toString() : sNull;
}

// The button is named from the action with its first three characters dropped, so "actGetData"
// gives "btnGetData". It follows the action's enabled state only when the action emits changed.
// Turning autoDefault off keeps Enter from pressing it inside the dialog.
QPushButton* ButtonFor(QAction* action, QWidget* parent) {
    auto* b = new QPushButton(action->text(), parent);
    b->setObjectName(QStringLiteral("btn") + action->objectName().mid(3));
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, b, [b, action] { b->setEnabled(action->isEnabled()); });
    return b;
}

} // namespace

// Wires the filter lookups, actions, layout and the rows dataset. Nothing is loaded from the
// server here; that waits for RunEntry.
TfrmDocsStoragesSpecProc::TfrmDocsStoragesSpecProc(const TFormArgs& args)
    : TfmBaseForm(args)
    , lcbLength(new TLookupComboBox(this))
    , lcbWdGrType(new TLookupComboBox(this))
    , lcbSortiment(new TLookupComboBox(this))
    , lcbWoodDiamGroups(new TLookupComboBox(this))
    , lcbSort(new TLookupComboBox(this))
    , rbEN(new QRadioButton(QStringLiteral("EN"), this))
    , rbGOST(new QRadioButton(QStringLiteral("ГОСТ"), this))
    , lbTarget(new QLabel(this))
    , lbAvailable(new QLabel(this))
    , lbRelease(new QLabel(this))
    , grRows(new TDataGrid(this))
    , FRows(std::make_unique<TClientDataSet>())
    , FRowsModel(new TDataSetModel(nullptr, this))
    , FDiamGroupModel(new TDataSetModel(nullptr, this))
    , FDiamGroupProxy(new TRowFilterProxyModel(this)) {
    // Form settings and the grid's XML columns are looked up under this name, so a blank name
    // falls back to the class's own.
    if (FFormName.isEmpty())
        FFormName = QStringLiteral("frmDocsStoragesSpecProc");
    const TResource* r = TResource::Instance();
    if (r && !r->GetFormSettings(FFormName).isEmpty())
        GetSettingForm(r->GetFormSettings(FFormName));
    setWindowTitle(FFormInfo.name.isEmpty() ? QStringLiteral("Переработка продукции") : FFormInfo.name);
    resize(900, 600);
    // Names the widgets as FillGridColumnByXML and the stored settings expect to find them.
    const QList<QPair<QWidget*, const char*>> names = {{lcbLength, "lcbLength"},
                                                       {lcbWdGrType, "lcbWdGrType"},
                                                       {lcbSortiment, "lcbSortiment"},
                                                       {lcbWoodDiamGroups, "lcbWoodDiamGroups"},
                                                       {lcbSort, "lcbSort"},
                                                       {rbEN, "rbEN"},
                                                       {rbGOST, "rbGOST"},
                                                       {lbTarget, "lbTarget"},
                                                       {lbAvailable, "lbAvailable"},
                                                       {lbRelease, "lbRelease"},
                                                       {grRows, "grRows"}};
    for (const auto& [w, n] : names)
        w->setObjectName(QString::fromLatin1(n));

    // Pairs each filter list with its editor and the stock field it filters on. The key field is
    // also the field that ConditionOf and NarrowLists match against the stock.
    for (const auto& [list, editor, key] : {std::tuple{&FLength, lcbLength, "length_id"},
                                            std::tuple{&FSpecies, lcbWdGrType, "wood_group_type_id"},
                                            std::tuple{&FSortiment, lcbSortiment, "wood_class_id"},
                                            std::tuple{&FSort, lcbSort, "wood_sort_id"}}) {
        list->editor = editor;
        list->keyField = QString::fromLatin1(key);
    }
    // NarrowLists and the clear action walk the lists in this order. The diameter group lookup is
    // kept out of FLists because its rows come from a shared list, not from the stock.
    FLists = {&FLength, &FSpecies, &FSortiment, &FSort};
    for (TFilterList* list : FLists) {
        list->model = new TDataSetModel(nullptr, this);
        list->proxy = new TRowFilterProxyModel(this);
        list->proxy->setSourceModel(list->model);
        SetEditButtons(list->editor, {TEditButtonKind::bkGlyph}, {CreateClearAction(list->editor)});
        // Any change of a filter re-narrows every list. FilterChanged returns at once while
        // FBuilding is set.
        connect(list->editor, &QComboBox::currentIndexChanged, this, [this] { FilterChanged(); });
    }
    // The diameter group lookup offers only the groups whose id is 1 or 7.
    FDiamGroupProxy->setSourceModel(FDiamGroupModel);
    FDiamGroupProxy->setFilterExpression(QStringLiteral("wooddiam_group_id in (1,7)"));
    lcbWoodDiamGroups->setLookup(FDiamGroupProxy, QStringLiteral("wooddiam_group_id"),
                                 QStringLiteral("short_name"));
    SetEditButtons(lcbWoodDiamGroups, {TEditButtonKind::bkGlyph}, {CreateClearAction(lcbWoodDiamGroups)});
    connect(lcbWoodDiamGroups, &QComboBox::currentIndexChanged, this, [this] { FilterChanged(); });
    // Only the button being switched on reacts; the other one's switch-off signal is ignored, so
    // one click narrows the lists only once.
    for (QRadioButton* rb : {rbEN, rbGOST})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                FilterChanged();
        });

    const auto action = [this](const QString& name, const QString& text, const QKeySequence& key) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        addAction(a);
        return a;
    };
    actGetData =
        action(QStringLiteral("actGetData"), QStringLiteral("Получить F7"), QKeySequence(Qt::Key_F7));
    actClearFilter = action(QStringLiteral("actClearFilter"), QStringLiteral("Очистить"), {});
    actSaveClose = action(QStringLiteral("actSaveClose"), QStringLiteral("Сохранить и закрыть F2"),
                          QKeySequence(Qt::Key_F2));
    FieldBinding::setTag(actSaveClose, 6);
    actCancel = action(QStringLiteral("actCancel"), QStringLiteral("Отмена"), {});
    connect(actGetData, &QAction::triggered, this, [this] { Guard([this] { GetData(); }); });
    // FBuilding keeps each cleared editor from running FilterChanged, so the lists are re-narrowed
    // just once, after every filter is empty.
    connect(actClearFilter, &QAction::triggered, this, [this] {
        FBuilding = true;
        for (TFilterList* list : FLists)
            list->editor->setEditValue(QVariant());
        lcbWoodDiamGroups->setEditValue(QVariant());
        // An auto-exclusive radio button that is checked cannot be unchecked directly, so
        // exclusivity is lifted while both are cleared.
        for (QRadioButton* rb : {rbEN, rbGOST}) {
            rb->setAutoExclusive(false);
            rb->setChecked(false);
            rb->setAutoExclusive(true);
        }
        FBuilding = false;
        FilterChanged();
    });
    connect(actSaveClose, &QAction::triggered, this, [this] { Guard([this] { CheckAndAccept(); }); });
    connect(actCancel, &QAction::triggered, this, [this] { reject(); });

    auto* root = new QVBoxLayout(this);
    auto* filters = new QGridLayout;
    const QList<QPair<QString, QWidget*>> items = {{QStringLiteral("Длина:"), lcbLength},
                                                   {QStringLiteral("Порода:"), lcbWdGrType},
                                                   {QStringLiteral("Сортимент:"), lcbSortiment},
                                                   {QStringLiteral("Группа диаметров:"), lcbWoodDiamGroups},
                                                   {QStringLiteral("Сорт:"), lcbSort}};
    // Lays the five filters three to a row, each taking a label column and an editor column. For
    // example, i = 4 lands in row 1, with the label in column 2 and the editor in column 3. The
    // standard buttons then take row 1, column 5.
    int i = 0;
    for (const auto& [caption, editor] : items) {
        auto* label = new QLabel(caption, this);
        bindCaption(label, editor);
        editor->setMinimumWidth(180);
        filters->addWidget(label, i / 3, (i % 3) * 2, Qt::AlignRight);
        filters->addWidget(editor, i / 3, (i % 3) * 2 + 1);
        ++i;
    }
    auto* standard = new QHBoxLayout;
    standard->addWidget(rbEN);
    standard->addWidget(rbGOST);
    standard->addStretch(1);
    filters->addLayout(standard, 1, 5);
    root->addLayout(filters);
    auto* run = new QHBoxLayout;
    run->addWidget(ButtonFor(actGetData, this));
    run->addWidget(ButtonFor(actClearFilter, this));
    run->addWidget(lbTarget, 1);
    root->addLayout(run);
    root->addWidget(grRows, 1);
    auto* totals = new QHBoxLayout;
    totals->addWidget(lbAvailable);
    totals->addSpacing(24);
    totals->addWidget(lbRelease);
    totals->addStretch(1);
    totals->addWidget(ButtonFor(actSaveClose, this));
    totals->addWidget(ButtonFor(actCancel, this));
    root->addLayout(totals);
    grRows->view()->setAccessibleName(QStringLiteral("Продукция для перевода"));
    lbTarget->setText(QStringLiteral("Перевод в"));

    // mdsNomenSrc: the rows to release, in memory.
    TFieldDefs& defs = FRows->FieldDefs();
    // Column order here fixes the field indexes. The dataChanged handler and AddRow find fields by
    // name through IndexOf, so new fields may be added anywhere.
    defs.Add(QStringLiteral("nomenclature_id"), TFieldType::ftInteger);
    defs.Add(QStringLiteral("nomenclature_name"), TFieldType::ftString, 250);
    defs.Add(QStringLiteral("wood_diam_id"), TFieldType::ftInteger);
    defs.Add(QStringLiteral("wood_diam_name"), TFieldType::ftString, 50);
    defs.Add(QStringLiteral("length_id"), TFieldType::ftInteger);
    defs.Add(QStringLiteral("volume_in"), TFieldType::ftFloat);
    defs.Add(QStringLiteral("quantity_pcs"), TFieldType::ftInteger);
    defs.Add(QStringLiteral("quantity_out"), TFieldType::ftInteger);
    defs.Add(QStringLiteral("volume_out"), TFieldType::ftFloat);
    FRows->CreateDataSet();
    FRowsModel->setDataSet(FRows.get());
    grRows->setModel(FRowsModel);
    grRows->setFooterVisible(true);
    // Columns come from the form's XML when a form class is registered. Otherwise the built-in set
    // is used, in which only quantity_out is editable.
    if (r && !r->GetFormClass(FFormName).isEmpty()) {
        FillGridColumnByXML(FFormName, 1, grRows);
    } else {
        QList<TGridColumn> columns;
        for (const auto& [field, caption, editable] :
             {std::tuple{"nomenclature_name", "Номенклатура", false},
              std::tuple{"wood_diam_name", "Диаметр", false},
              std::tuple{"volume_in", "Доступный объем", false},
              std::tuple{"quantity_pcs", "Доступное количество", false},
              std::tuple{"quantity_out", "К отпуску, шт.", true},
              std::tuple{"volume_out", "К отпуску, куб.м.", false}}) {
            TGridColumn c;
            c.fieldName = QString::fromLatin1(field);
            c.caption = QString::fromUtf8(caption);
            c.readOnly = !editable;
            columns << c;
        }
        grRows->setColumns(columns);
    }
    grRows->view()->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // Reacts to grid edits only. Writes made by the code itself run under FBuilding and are
    // skipped, so RowEdited's own corrections do not re-enter it.
    connect(FRowsModel, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                if (FBuilding)
                    return;
                const int out = FRows->FieldDefs().IndexOf(QStringLiteral("quantity_out"));
                // The field index is compared with the model's changed column range, which is the
                // model column only if the grid model keeps the dataset's field order.
                if (out < topLeft.column() || out > bottomRight.column())
                    return;
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                    RowEdited(row);
            });
    UpdateTotals();
    UpdateActions();
}

// Member datasets are destroyed before the base destructor deletes the child models, so every
// model is detached first and holds no pointer to a freed dataset.
TfrmDocsStoragesSpecProc::~TfrmDocsStoragesSpecProc() {
    grRows->setModel(nullptr);
    FRowsModel->setDataSet(nullptr);
    FDiamGroupModel->setDataSet(nullptr);
    for (TFilterList* list : FLists)
        list->model->setDataSet(nullptr);
}

// ---- the card's seam -------------------------------------------------------------------------

void TfrmDocsStoragesSpecProc::PrepareEntry(const TSpecEntryContext& context) {
    // SetDocType runs first because it also sets which grid columns are shown.
    SetDocType(context.code);
    SetOperations(context.operations);
    FIDStorage = context.storageId;
}

// When the shared lists are not loaded or the stock is empty, the dialog is never shown and false
// is returned.
bool TfrmDocsStoragesSpecProc::RunEntry() {
    if (!CheckSharedLists() || !LoadStock())
        return false;
    return exec() == QDialog::Accepted;
}

// A cancelled dialog yields an empty conversion. Only rows with a positive quantity_out become
// sources, each carrying its own volume_out.
TSpecConversion TfrmDocsStoragesSpecProc::EnteredConversion() const {
    TSpecConversion c;
    if (!FAccepted)
        return c;
    c.nomenclatureId = FIDNomenclature;
    c.nomenclatureName = FNameNomenclature;
    c.quantity = FQuantity;
    c.volume = FVolume;
    for (int row = 0; row < FRows->RecordCount(); ++row) {
        const int out = Cell(FRows.get(), row, QStringLiteral("quantity_out")).toInt();
        if (out <= 0)
            continue;
        c.sources << TSpecConversionSource{
            Cell(FRows.get(), row, QStringLiteral("nomenclature_id")).toInt(),
            Cell(FRows.get(), row, QStringLiteral("nomenclature_name")).toString(), out,
            Cell(FRows.get(), row, QStringLiteral("volume_out")).toDouble()};
    }
    return c;
}

// For code 012 the available pieces column is hidden, because GetData gives every row of that code
// the same shared limit.
void TfrmDocsStoragesSpecProc::SetDocType(const QString& code) {
    FCode = code;
    grRows->setColumnVisible(QStringLiteral("quantity_pcs"), FCode != QLatin1String("012"));
}

void TfrmDocsStoragesSpecProc::SetIDStorage(int storageId) {
    FIDStorage = storageId;
}

// ---- stock and the filter lists --------------------------------------------------------------

bool TfrmDocsStoragesSpecProc::CheckSharedLists() {
    // DiameterCondition reads both shared lists checked here, so the dialog refuses to run until
    // both are loaded.
    TResource* r = TResource::Instance();
    TCommonDbData* common = r ? r->CommonDbData() : nullptr;
    if (common && common->IsLoaded(QStringLiteral("dbWoodDiamGroups")) &&
        common->IsLoaded(QStringLiteral("dbWoodDiams")))
        return true;
    ShowError(QStringLiteral("Работа с формой \"") + windowTitle() +
                  QStringLiteral("\" невозможна.\r Дождитесь окончания загрузки справочников!"),
              QStringLiteral("Справочники не загружены"));
    RequestClose();
    return false;
}

TClientDataSet* TfrmDocsStoragesSpecProc::Stock() const {
    return FStock ? FStock->DataSet() : nullptr;
}

// Loads the stock with method "3" for code 012 and "1" otherwise. It then takes off what the
// document's operations already use, deletes rows with nothing left, builds the filter lists and
// reads the piece volumes.
bool TfrmDocsStoragesSpecProc::LoadStock() {
    FStock = ExecFunc(
        QStringLiteral("balances_storages_get"),
        StockParams(FIDStorage, FCode == QLatin1String("012") ? QStringLiteral("3") : QStringLiteral("1")));
    TClientDataSet* ds = Stock();
    // What the document's lines already take out of the stock is not offered again.
    QHash<int, TStockFigures> taken;
    // An operation counts when either of its figures is negative, and both figures are then added
    // as absolute values per product. For example, -3 pcs and -0.75 m³ against a row of 10 pcs and
    // 2.5 m³ leave 7 pcs and 1.75 m³.
    for (const TSpecOperation& op : FOperations) {
        if (op.quantity >= 0 && op.volume >= 0)
            continue;
        TStockFigures& t = taken[op.nomenclatureId];
        t.quantity += std::abs(op.quantity);
        t.volume += std::abs(op.volume);
    }
    const TField* q = ds ? ds->FindField(QStringLiteral("quantity_pcs")) : nullptr;
    const TField* v = ds ? ds->FindField(QStringLiteral("volume_m3")) : nullptr;
    // Walks from the last row down, so deleting a row does not shift rows not yet visited. When
    // either figure field is missing, nothing is adjusted.
    for (int row = ds && q && v ? ds->RecordCount() - 1 : -1; row >= 0; --row) {
        const TStockFigures t = taken.value(Cell(ds, row, QStringLiteral("nomenclature_id")).toInt());
        const int quantity = ds->CellValue(row, q->Index()).toInt() - t.quantity;
        // A row whose pieces are used up is removed whatever its volume shows.
        if (quantity <= 0) {
            ds->MoveTo(row);
            ds->Delete();
            continue;
        }
        ds->SetCellValue(row, q->Index(), quantity);
        ds->SetCellValue(row, v->Index(), RoundVolume(ds->CellValue(row, v->Index()).toDouble() - t.volume));
    }
    // A failed query and a fully used stock give the same refusal.
    if (!ds || ds->IsEmpty()) {
        ShowError(QStringLiteral("Нет продукции на складе для проведения операции"),
                  QStringLiteral("Ошибка"));
        return false;
    }
    BuildFilterLists();
    // Piece volumes are keyed by (length_id, wood_diam_id). RowEdited multiplies them by the
    // pieces to release.
    FVolumes =
        ExecFunc(QStringLiteral("cubeturniks_get"), {TfmBaseGrid::Token(), QString(), QString(), QString()});
    FPieceVolumes.clear();
    const TClientDataSet* vt = FVolumes ? FVolumes->DataSet() : nullptr;
    for (int row = 0; vt && row < vt->RecordCount(); ++row)
        FPieceVolumes.insert({Cell(vt, row, QStringLiteral("length_id")).toInt(),
                              Cell(vt, row, QStringLiteral("wood_diam_id")).toInt()},
                             Cell(vt, row, QStringLiteral("volume_m3")).toDouble());
    FilterChanged();
    return true;
}

// Rebuilds the four stock-based lists from the distinct values in the stock and clears every
// choice. FBuilding keeps the editors' change signals from narrowing the lists halfway through.
void TfrmDocsStoragesSpecProc::BuildFilterLists() {
    FBuilding = true;
    FSortBook =
        ExecFunc(QStringLiteral("sprav_get"), {QStringLiteral("silva.wood_sorts"), TfmBaseGrid::Token(),
                                               QStringLiteral("~NULL::silva.wood_sorts")});
    // Maps each sort to 1 when its standard reads EN (in any case) or "1", and to 0 otherwise.
    // NarrowLists filters on these values through the EN and GOST buttons.
    QHash<int, int> standardOf;
    const TClientDataSet* book = FSortBook ? FSortBook->DataSet() : nullptr;
    for (int row = 0; book && row < book->RecordCount(); ++row) {
        const QString s = Cell(book, row, QStringLiteral("type_standard")).toString();
        // The book keeps the standard's name; 1 is EN, as the filter compares it.
        standardOf.insert(
            Cell(book, row, QStringLiteral("wood_sort_id")).toInt(),
            s.compare(QLatin1String("EN"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1") ? 1 : 0);
    }
    // For each list: the stock field holding the display name, the list's display column, and that
    // column's size.
    const QList<std::tuple<TFilterList*, QString, QString, int>> shapes = {
        {&FSortiment, QStringLiteral("wood_class_name"), QStringLiteral("full_name"), 250},
        {&FSpecies, QStringLiteral("wood_group_type_name"), QStringLiteral("full_name"), 250},
        {&FLength, QStringLiteral("length_name"), QStringLiteral("short_name"), 50},
        {&FSort, QStringLiteral("wood_sort_name"), QStringLiteral("full_name"), 50}};
    const TClientDataSet* stock = Stock();
    for (const auto& [list, nameField, listField, size] : shapes) {
        // The model is detached before rows is replaced, because replacing the unique_ptr frees
        // the dataset the model still points to.
        list->model->setDataSet(nullptr);
        list->rows = std::make_unique<TClientDataSet>();
        list->rows->FieldDefs().Add(list->keyField, TFieldType::ftInteger);
        list->rows->FieldDefs().Add(listField, TFieldType::ftString, size);
        if (list == &FSort)
            list->rows->FieldDefs().Add(QStringLiteral("type_standard"), TFieldType::ftInteger);
        list->rows->CreateDataSet();
        // Keeps the first stock row of each key, so each list holds one entry per value, in stock
        // order. Rows with a null key are skipped.
        QSet<int> seen;
        for (int row = 0; stock && row < stock->RecordCount(); ++row) {
            const QVariant key = Cell(stock, row, list->keyField);
            if (!key.isValid() || seen.contains(key.toInt()))
                continue;
            seen.insert(key.toInt());
            const int r = list->rows->AppendRowRaw();
            list->rows->SetCellValue(r, 0, key.toInt());
            list->rows->SetCellValue(r, 1, Cell(stock, row, nameField));
            if (list == &FSort)
                list->rows->SetCellValue(r, 2, standardOf.value(key.toInt(), 0));
        }
        list->model->setDataSet(list->rows.get());
        list->editor->setLookup(list->proxy, list->keyField, listField);
        list->editor->setEditValue(QVariant());
    }
    // The diameter groups come from the shared list, so their entries do not depend on the stock.
    TResource* r = TResource::Instance();
    TCommonDbData* common = r ? r->CommonDbData() : nullptr;
    TDBData* groups = common ? common->List(QStringLiteral("dbWoodDiamGroups")) : nullptr;
    FDiamGroupModel->setDataSet(groups ? groups->DataSet() : nullptr);
    lcbWoodDiamGroups->setLookup(FDiamGroupProxy, QStringLiteral("wooddiam_group_id"),
                                 QStringLiteral("short_name"));
    lcbWoodDiamGroups->setEditValue(QVariant());
    FBuilding = false;
}

// Gives an empty condition when no group is chosen. Otherwise the group's bounds and the diameters
// above 13 go to DiameterGroupCondition, which builds the text.
QString TfrmDocsStoragesSpecProc::DiameterCondition() const {
    const QVariant group = lcbWoodDiamGroups->editValue();
    if (!group.isValid())
        return {};
    TResource* r = TResource::Instance();
    TCommonDbData* common = r ? r->CommonDbData() : nullptr;
    const TDBData* groups = common ? common->List(QStringLiteral("dbWoodDiamGroups")) : nullptr;
    const TDBData* diams = common ? common->List(QStringLiteral("dbWoodDiams")) : nullptr;
    const TClientDataSet* g = groups ? groups->DataSet() : nullptr;
    std::optional<double> lo;
    std::optional<double> hi;
    // Matches the chosen group's row and reads its bounds under either field name. When both names
    // are present, the second one wins.
    for (int row = 0; g && row < g->RecordCount(); ++row) {
        if (Cell(g, row, QStringLiteral("wooddiam_group_id")).toInt() != group.toInt())
            continue;
        for (const char* f : {"diam_min", "wood_diam_min"})
            if (const QVariant v = Cell(g, row, QString::fromLatin1(f)); v.isValid())
                lo = v.toDouble();
        for (const char* f : {"diam_max", "wood_diam_max"})
            if (const QVariant v = Cell(g, row, QString::fromLatin1(f)); v.isValid())
                hi = v.toDouble();
    }
    // The diameters a conversion counts: above 13 cm.
    QList<TDiameter> list;
    const TClientDataSet* d = diams ? diams->DataSet() : nullptr;
    const TRowFilter above = TRowFilter::Parse(QStringLiteral("value_diam > 13"));
    for (int row = 0; d && row < d->RecordCount(); ++row)
        if (above.Matches(RowValues(d, row)))
            list << TDiameter{Cell(d, row, QStringLiteral("wood_diam_id")).toInt(),
                              Cell(d, row, QStringLiteral("value_diam")).toDouble()};
    return DiameterGroupCondition(lo, hi, list);
}

// Joins the chosen filters with "and", leaving out the one whose key field is named in except. For
// example, with sortiment 5 and length 2 chosen, except = "length_id" gives "(wood_class_id = 5)".
// The EN/GOST choice is never part of it.
QString TfrmDocsStoragesSpecProc::ConditionOf(const QString& except) const {
    QStringList parts;
    for (const TFilterList* list : {&FSortiment, &FSpecies, &FLength}) {
        const QVariant v = list->editor->editValue();
        if (list->keyField != except && v.isValid())
            parts << u'(' + list->keyField + QStringLiteral(" = ") + v.toString() + u')';
    }
    // The diameter group filters through wood_diam_id, so excluding that field drops the group
    // condition.
    if (except != QLatin1String("wood_diam_id")) {
        const QString diam = DiameterCondition();
        if (!diam.isEmpty())
            parts << u'(' + diam + u')';
    }
    const QVariant sort = lcbSort->editValue();
    if (except != QLatin1String("wood_sort_id") && sort.isValid())
        parts << QStringLiteral("(wood_sort_id = ") + sort.toString() + u')';
    return parts.join(QStringLiteral(" and "));
}

QString TfrmDocsStoragesSpecProc::StockFilter() const {
    return ConditionOf({});
}

// Returns indexes of stock rows matching every chosen filter except the one named.
QList<int> TfrmDocsStoragesSpecProc::FilteredStockRows(const QString& except) const {
    QList<int> rows;
    const TClientDataSet* ds = Stock();
    const TRowFilter filter = TRowFilter::Parse(ConditionOf(except));
    for (int row = 0; ds && row < ds->RecordCount(); ++row)
        if (filter.Matches(RowValues(ds, row)))
            rows << row;
    return rows;
}

// Each list is narrowed by the other filters only; a list's own choice never hides its other
// values.
void TfrmDocsStoragesSpecProc::NarrowLists() {
    // Each list offers the values the stock has under the other filters.
    for (TFilterList* list : FLists) {
        QStringList values;
        for (const int row : FilteredStockRows(list->keyField)) {
            const QString v = Cell(Stock(), row, list->keyField).toString();
            if (!v.isEmpty() && !values.contains(v))
                values << v;
        }
        // The trailing 0 keeps the expression valid when nothing matches. For example, values 3
        // and 5 give "length_id in (3,5,0)", and none gives "length_id in (0)".
        QString condition = list->keyField + QStringLiteral(" in (") + values.join(u',') +
                            (values.isEmpty() ? QString() : QStringLiteral(",")) + QStringLiteral("0)");
        // Only the sort list is narrowed by standard, through the type_standard column that
        // BuildFilterLists fills.
        if (list == &FSort && (rbEN->isChecked() || rbGOST->isChecked()))
            condition += QStringLiteral(" and (type_standard = ") + (rbEN->isChecked() ? u'1' : u'0') + u')';
        // Changing the proxy filter can move the editor's selection, so the choice is saved and
        // restored with signals blocked, which keeps FilterChanged from re-entering.
        const QVariant kept = list->editor->editValue();
        const QSignalBlocker block(list->editor);
        list->proxy->setFilterExpression(condition);
        list->editor->setEditValue(kept);
    }
}

// FBuilding is held only during narrowing. The label and actions are then updated from the settled
// choices.
void TfrmDocsStoragesSpecProc::FilterChanged() {
    if (FBuilding)
        return;
    FBuilding = true;
    NarrowLists();
    FBuilding = false;
    // The target caption is filled only when every choice is made, in the order sortiment,
    // species, length, diameter group, standard, sort.
    QStringList chosen;
    if (CanGetData()) {
        for (TLookupComboBox* e : {lcbSortiment, lcbWdGrType, lcbLength, lcbWoodDiamGroups})
            chosen << e->currentText();
        chosen << (rbEN->isChecked() ? QStringLiteral("EN") : QStringLiteral("ГОСТ"))
               << lcbSort->currentText();
    }
    lbTarget->setText(chosen.isEmpty() ? QStringLiteral("Перевод в")
                                       : QStringLiteral("Перевод в: ") + chosen.join(QStringLiteral(", ")));
    UpdateActions();
}

// Every one of the five lookups and a standard must be chosen before data can be fetched.
bool TfrmDocsStoragesSpecProc::CanGetData() const {
    for (const TLookupComboBox* e : {lcbSortiment, lcbWdGrType, lcbLength, lcbWoodDiamGroups, lcbSort})
        if (!e->editValue().isValid())
            return false;
    return rbEN->isChecked() || rbGOST->isChecked();
}

// ---- rows ------------------------------------------------------------------------------------

double TfrmDocsStoragesSpecProc::PieceVolume(int lengthId, int diamId, bool* found) const {
    // found must point to a valid bool; when the pair is missing, it is set to false and 0 is
    // returned.
    const auto it = FPieceVolumes.constFind({lengthId, diamId});
    *found = it != FPieceVolumes.cend();
    return *found ? *it : 0;
}

void TfrmDocsStoragesSpecProc::AddRow(const QVariant& id, const QVariant& name, const QVariant& diamId,
                                      const QVariant& diamName, const QVariant& lengthId,
                                      const QVariant& volumeIn, int quantity, int quantityOut) {
    const int r = FRows->AppendRowRaw();
    const QList<QPair<const char*, QVariant>> values = {
        {"nomenclature_id", id},      {"nomenclature_name", name},  {"wood_diam_id", diamId},
        {"wood_diam_name", diamName}, {"length_id", lengthId},      {"volume_in", volumeIn},
        {"quantity_pcs", quantity},   {"quantity_out", quantityOut}};
    // Invalid values leave their cells null. For example, code 012 rows pass no volume_in.
    for (const auto& [field, value] : values)
        if (value.isValid())
            FRows->SetCellValue(r, FRows->FieldDefs().IndexOf(QString::fromLatin1(field)), value);
}

// Looks up the target product for the chosen filters and refills the rows. The target is the first
// row returned, or id 0, which CheckAndAccept refuses.
void TfrmDocsStoragesSpecProc::GetData() {
    if (!CanGetData())
        return;
    FTarget = ExecFunc(QStringLiteral("silva.nomenclature_get"),
                       {TfmBaseGrid::Token(), sNull, QStringLiteral("3"), ParamOf(lcbWdGrType->editValue()),
                        ParamOf(lcbWoodDiamGroups->editValue()), sNull, ParamOf(lcbLength->editValue()),
                        ParamOf(lcbSort->editValue()), ParamOf(lcbSortiment->editValue()), sNull});
    const TClientDataSet* target = FTarget ? FTarget->DataSet() : nullptr;
    FIDNomenclature =
        target && !target->IsEmpty() ? Cell(target, 0, QStringLiteral("nomenclature_id")).toInt() : 0;
    FNameNomenclature = target && !target->IsEmpty()
                            ? Cell(target, 0, QStringLiteral("nomenclature_name")).toString()
                            : QString();
    // The stock rows are fixed before FBuilding is set and the grid is detached, so the refill
    // does not run the dataChanged handler once per cell.
    const QList<int> stockRows = FilteredStockRows();
    const TClientDataSet* stock = Stock();
    FBuilding = true;
    grRows->setModel(nullptr);
    FRowsModel->setDataSet(nullptr);
    FRows->EmptyDataSet();
    FQuantityLimit = 0;
    FVolumeLimit = 0;
    // For code 012 only the first matching stock row sets the limits. The sources are products of
    // that row's species within the chosen diameter group. Each is offered the whole limit as
    // available pieces and starts at 0 to release.
    if (FCode == QLatin1String("012")) {
        if (!stockRows.isEmpty()) {
            const int first = stockRows.first();
            FQuantityLimit = Cell(stock, first, QStringLiteral("quantity_pcs")).toInt();
            FVolumeLimit = Cell(stock, first, QStringLiteral("volume_m3")).toDouble();
            FSources = ExecFunc(QStringLiteral("silva.nomenclature_get"),
                                {TfmBaseGrid::Token(), sNull, QStringLiteral("1"),
                                 ParamOf(Cell(stock, first, QStringLiteral("wood_group_type_id"))), sNull,
                                 sNull, ParamOf(lcbLength->editValue()), ParamOf(lcbSort->editValue()),
                                 ParamOf(lcbSortiment->editValue()), sNull});
            const TClientDataSet* items = FSources ? FSources->DataSet() : nullptr;
            const TRowFilter inGroup = TRowFilter::Parse(DiameterCondition());
            for (int row = 0; items && row < items->RecordCount(); ++row) {
                if (!inGroup.Matches(RowValues(items, row)))
                    continue;
                AddRow(Cell(items, row, QStringLiteral("nomenclature_id")),
                       Cell(items, row, QStringLiteral("nomenclature_name")),
                       Cell(items, row, QStringLiteral("wood_diam_id")),
                       Cell(items, row, QStringLiteral("wood_diam_name")),
                       Cell(items, row, QStringLiteral("length_id")), QVariant(), FQuantityLimit, 0);
            }
        }
    } else {
        // For other codes each matching stock row is a source, offered in full. The limits are the
        // sums over those rows.
        for (const int row : stockRows) {
            const int quantity = Cell(stock, row, QStringLiteral("quantity_pcs")).toInt();
            const QVariant volume = Cell(stock, row, QStringLiteral("volume_m3"));
            AddRow(Cell(stock, row, QStringLiteral("nomenclature_id")),
                   Cell(stock, row, QStringLiteral("nomenclature_name")),
                   Cell(stock, row, QStringLiteral("wood_diam_id")),
                   Cell(stock, row, QStringLiteral("wood_diam_name")),
                   Cell(stock, row, QStringLiteral("length_id")), volume, quantity, quantity);
            FQuantityLimit += quantity;
            FVolumeLimit += volume.toDouble();
        }
    }
    // RowEdited runs on every row while FBuilding is still set, so volume_out is computed with no
    // error message and no running totals.
    for (int row = 0; row < FRows->RecordCount(); ++row)
        RowEdited(row);
    FRowsModel->setDataSet(FRows.get());
    grRows->setModel(FRowsModel);
    FBuilding = false;
    lbAvailable->setText(QStringLiteral("Доступно, куб.м.: ") + FormatVolume(FVolumeLimit, 3, u'.'));
    UpdateTotals();
    UpdateActions();
}

// Clamps quantity_out into [0, available pieces] and sets volume_out to the pieces times the piece
// volume, rounded. For example, 12 pieces at 0.15 m³ give 1.8 before RoundVolume. When no piece
// volume is known, volume_out is left null.
void TfrmDocsStoragesSpecProc::RowEdited(int row) {
    const int out = FRows->FieldDefs().IndexOf(QStringLiteral("quantity_out"));
    const int available = Cell(FRows.get(), row, QStringLiteral("quantity_pcs")).toInt();
    int quantity = Cell(FRows.get(), row, QStringLiteral("quantity_out")).toInt();
    // Sets FBuilding for its own writes, so the dataChanged handler ignores them. The caller's
    // state is restored afterwards, which lets GetData call this inside its own build.
    const bool wasBuilding = FBuilding;
    FBuilding = true;
    // Only an edit that goes over the limit is reported. A negative edit is set to 0 without a
    // message, and during a build the clamp is silent too.
    if (quantity > available) {
        FRows->SetCellValue(row, out, available);
        quantity = available;
        if (!wasBuilding)
            ShowError(QStringLiteral("Превышено допустимое количество"), QStringLiteral("Ошибка"));
    } else if (quantity < 0) {
        FRows->SetCellValue(row, out, 0);
        quantity = 0;
    }
    bool found = false;
    const double piece = PieceVolume(Cell(FRows.get(), row, QStringLiteral("length_id")).toInt(),
                                     Cell(FRows.get(), row, QStringLiteral("wood_diam_id")).toInt(), &found);
    const int volumeOut = FRows->FieldDefs().IndexOf(QStringLiteral("volume_out"));
    if (found)
        FRows->SetCellValue(row, volumeOut, RoundVolume(quantity * piece));
    else
        FRows->SetCellNull(row, volumeOut);
    FBuilding = wasBuilding;
    if (!wasBuilding)
        UpdateTotals();
}

void TfrmDocsStoragesSpecProc::SetQuantityOut(int row, int quantity) {
    if (row < 0 || row >= FRows->RecordCount())
        return;
    // Written as the grid's editor writes it, then checked once.
    FBuilding = true;
    FRows->SetCellValue(row, FRows->FieldDefs().IndexOf(QStringLiteral("quantity_out")), quantity);
    FBuilding = false;
    RowEdited(row);
}

// Sums the released pieces and volume from the rows; null volume_out cells add 0.
void TfrmDocsStoragesSpecProc::UpdateTotals() {
    FQuantity = 0;
    FVolume = 0;
    for (int row = 0; row < FRows->RecordCount(); ++row) {
        FQuantity += Cell(FRows.get(), row, QStringLiteral("quantity_out")).toInt();
        FVolume += Cell(FRows.get(), row, QStringLiteral("volume_out")).toDouble();
    }
    lbRelease->setText(QStringLiteral("К отпуску, куб.м.: ") + FormatVolume(FVolume, 3, u'.'));
    // Shows a zero available volume until GetData writes the real one.
    if (lbAvailable->text().isEmpty())
        lbAvailable->setText(QStringLiteral("Доступно, куб.м.: ") + FormatVolume(0, 3, u'.'));
}

// Totals are recounted first, so ConversionRefusal checks them against the limits as they stand.
// Any refusal text blocks the accept.
bool TfrmDocsStoragesSpecProc::CheckAndAccept() {
    UpdateTotals();
    QString refusal = ConversionRefusal(FQuantity, FVolume, FQuantityLimit, FVolumeLimit);
    // Without a target product the conversion would write stock that belongs to nothing.
    if (refusal.isEmpty() && FIDNomenclature <= 0)
        refusal = QStringLiteral("Не найдена номенклатура, в которую переводится продукция");
    if (!refusal.isEmpty()) {
        ShowError(refusal, QStringLiteral("Ошибка"));
        return false;
    }
    // FAccepted must be set before accept, because EnteredConversion returns nothing without it.
    FAccepted = true;
    accept();
    return true;
}

// The base actions are updated first. This form's own actions are touched only once actGetData
// exists.
void TfrmDocsStoragesSpecProc::UpdateActions() {
    TfmBaseForm::UpdateActions();
    if (!actGetData)
        return;
    actGetData->setEnabled(CanGetData());
    // Saving is offered as soon as rows exist. The amounts themselves are checked only in
    // CheckAndAccept.
    actSaveClose->setEnabled(FRows && !FRows->IsEmpty());
}
