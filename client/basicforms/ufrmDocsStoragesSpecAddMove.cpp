/*
 * Lets the user pick rows from a storage's stock, filtered by category, species and length, and
 * turn each one into a movement line through the single-line dialog TfrmDocsStoragesSpecAdd. The
 * stock comes from balances_storages_get into FStock. Adding a line subtracts its quantity and
 * volume from the matching stock row, and removing a line gives them back. A refresh reloads the
 * stock and subtracts the current lines again, so the stock grid always shows what is left. The
 * lines live in the in-memory FLines dataset, and EnteredLines hands them out only after Save and
 * close. PrepareEntry must run before RunEntry: it sets the document code, machine info and
 * storage, and setting the storage triggers the first stock load.
 */
#include "ufrmDocsStoragesSpecAddMove.h"

#include "TClientDataSet.h"
#include "TDataSetModel.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uKartUtils.h"
#include "uListFilter.h"
#include "uLookupBinding.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmBaseGrid.h"
#include "ufrmDocsStoragesSpecAdd.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

using namespace SpecLineRules;

namespace {

// Marker string that StockParams puts in each parameter position it leaves unset.
const QString sNull = QStringLiteral("~NULL");

// Builds the positional argument list for balances_storages_get: the session token, today's server
// date as dd.MM.yyyy, an empty string, the storage id, fourteen "~NULL" markers and a closing "0",
// nineteen values in all. The values are matched by position, so adding or dropping an entry
// shifts every later argument.
QStringList StockParams(int storageId) {
    QStringList p{TfmBaseGrid::Token(), ServerToday().toString(QStringLiteral("dd.MM.yyyy")), QString(),
                  QString::number(storageId)};
    for (int i = 0; i < 4; ++i)
        p << sNull;
    p << sNull;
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

// Makes a push button that stands in for an action. Clicking it triggers the action, so the button
// and the action's shortcut run one handler, and the button follows every later change of the
// action's enabled state. The name is "btn" plus the action's name from its fourth character on,
// so "actAdd" becomes "btnAdd".
QPushButton* ButtonFor(QAction* action, QWidget* parent) {
    auto* b = new QPushButton(action->text(), parent);
    b->setObjectName(QStringLiteral("btn") + action->objectName().mid(3));
    // Keeps the button from becoming the dialog's default button when it takes focus, so the
    // dialog does not route Enter to it.
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, b, [b, action] { b->setEnabled(action->isEnabled()); });
    return b;
}

} // namespace

TfrmDocsStoragesSpecAddMove::TfrmDocsStoragesSpecAddMove(const TFormArgs& args)
    : TfmBaseForm(args)
    , lcbCategory(new TLookupComboBox(this))
    , lcbWdGrType(new TLookupComboBox(this))
    , lcbLength(new TLookupComboBox(this))
    , grStock(new TDataGrid(this))
    , grLines(new TDataGrid(this))
    , FLines(std::make_unique<TClientDataSet>())
    , FStockModel(new TDataSetModel(nullptr, this))
    , FLinesModel(new TDataSetModel(nullptr, this)) {
    // The form name selects the stored form settings and the grid-column XML used below, so it
    // falls back to this form's name when the arguments give none.
    if (FFormName.isEmpty())
        FFormName = QStringLiteral("frmDocsStoragesSpecAddMove");
    const TResource* r = TResource::Instance();
    if (r && !r->GetFormSettings(FFormName).isEmpty())
        GetSettingForm(r->GetFormSettings(FFormName));
    setWindowTitle(FFormInfo.name.isEmpty() ? QStringLiteral("Спецификация перемещения") : FFormInfo.name);
    resize(960, 640);
    lcbCategory->setObjectName(QStringLiteral("lcbCategory"));
    lcbWdGrType->setObjectName(QStringLiteral("lcbWdGrType"));
    lcbLength->setObjectName(QStringLiteral("lcbLength"));
    grStock->setObjectName(QStringLiteral("grStock"));
    grLines->setObjectName(QStringLiteral("grLines"));

    // Each filter is bound to a shared common list by key field and display field. The species
    // list also shows short and full names in its drop-down and gets a clear button.
    BindLookup(lcbCategory, CommonList(QStringLiteral("dbWoodProdCat")),
               {QStringLiteral("wood_product_category_id"), QStringLiteral("short_name"), {}, {}});
    BindLookup(lcbWdGrType, CommonList(QStringLiteral("dbPoroda")),
               {QStringLiteral("wood_group_type_id"),
                QStringLiteral("short_name"),
                {QStringLiteral("short_name"), QStringLiteral("full_name")},
                {QStringLiteral("Порода"), QStringLiteral("Полное наименование")}},
               TLookupClear::Button);
    BindLookup(lcbLength, CommonList(QStringLiteral("dbWoodLength")),
               {QStringLiteral("length_id"), QStringLiteral("short_name"), {}, {}});
    // Category and length get an ellipsis button and a clear button. The ellipsis opens the
    // reference book with the current key and writes the chosen key back only when OpenSpravLookup
    // returns true.
    for (const auto& [editor, book] : {std::pair{lcbCategory, QStringLiteral("frmWoodProductCategory")},
                                       std::pair{lcbLength, QStringLiteral("frmLength")}}) {
        auto* choose = new QAction(QStringLiteral("Выбрать"), editor);
        connect(choose, &QAction::triggered, this, [editor = editor, book = book] {
            QVariant key = editor->editValue();
            if (OpenSpravLookup(book, key))
                editor->setEditValue(key);
        });
        SetEditButtons(editor, {TEditButtonKind::bkEllipsis, TEditButtonKind::bkGlyph},
                       {choose, CreateClearAction(editor)});
    }
    // Any change of a filter re-filters the stock grid at once; the stock itself is not reloaded.
    for (TLookupComboBox* f : {lcbCategory, lcbWdGrType, lcbLength})
        connect(f, &QComboBox::currentIndexChanged, this, [this] { ApplyStockFilter(); });

    // Shortcuts are limited to this form and its children, so Insert, Delete, F7 and F2 act only
    // while focus is inside the form.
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
    actAdd = action(QStringLiteral("actAdd"), QStringLiteral("Добавить"), QKeySequence(Qt::Key_Insert));
    actDelete = action(QStringLiteral("actDelete"), QStringLiteral("Удалить"), QKeySequence(Qt::Key_Delete));
    actClear = action(QStringLiteral("actClear"), QStringLiteral("Очистить"), {});
    actRefresh = action(QStringLiteral("actRefresh"), QStringLiteral("Обновить"), QKeySequence(Qt::Key_F7));
    actSaveClose = action(QStringLiteral("actSaveClose"), QStringLiteral("Сохранить и закрыть F2"),
                          QKeySequence(Qt::Key_F2));
    // The tag 6 is the same number UpdateActions passes to PermitAllows when it enables this
    // action.
    FieldBinding::setTag(actSaveClose, 6);
    actCancel = action(QStringLiteral("actCancel"), QStringLiteral("Отмена"), {});
    connect(actAdd, &QAction::triggered, this, [this] { Guard([this] { AddFromStock(); }); });
    connect(actDelete, &QAction::triggered, this, [this] { Guard([this] { DeleteCurrentLine(); }); });
    connect(actClear, &QAction::triggered, this, [this] { Guard([this] { ClearLines(); }); });
    connect(actRefresh, &QAction::triggered, this, [this] { Guard([this] { RefreshStock(); }); });
    connect(actSaveClose, &QAction::triggered, this, [this] { Guard([this] { SaveAndClose(); }); });
    connect(actCancel, &QAction::triggered, this, [this] { reject(); });
    // Activating a stock row goes through actAdd, the same path as the Add button.
    connect(grStock, &TDataGrid::rowActivated, this, [this] { actAdd->trigger(); });

    auto* root = new QVBoxLayout(this);
    auto* filters = new QHBoxLayout;
    const QList<std::tuple<QString, QString, TLookupComboBox*>> items = {
        {QStringLiteral("dxLytCategory"), QStringLiteral("Категория"), lcbCategory},
        {QStringLiteral("dxLytWdGrType"), QStringLiteral("Порода"), lcbWdGrType},
        {QStringLiteral("dxLytLength"), QStringLiteral("Длина"), lcbLength}};
    // Each box carries a layout name (dxLytCategory, dxLytWdGrType, dxLytLength) that SetDocType
    // looks up through FilterItem. Renaming a box here takes that filter out of the control
    // descriptions.
    for (const auto& [name, caption, editor] : items) {
        auto* box = new QWidget(this);
        box->setObjectName(name);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(caption + u':', box);
        bindCaption(label, editor);
        editor->setMinimumWidth(170);
        row->addWidget(label);
        row->addWidget(editor);
        filters->addWidget(box);
    }
    filters->addWidget(ButtonFor(actRefresh, this));
    filters->addStretch(1);
    root->addLayout(filters);

    // Stock sits above, and the lines with their buttons sit below, in a vertical splitter that
    // takes all the spare height.
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("splitMove"));
    split->addWidget(grStock);
    auto* linesBox = new QWidget(split);
    auto* linesLayout = new QVBoxLayout(linesBox);
    linesLayout->setContentsMargins(0, 0, 0, 0);
    auto* lineButtons = new QHBoxLayout;
    for (QAction* a : {actAdd, actDelete, actClear})
        lineButtons->addWidget(ButtonFor(a, linesBox));
    lineButtons->addStretch(1);
    linesLayout->addLayout(lineButtons);
    linesLayout->addWidget(grLines);
    split->addWidget(linesBox);
    root->addWidget(split, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ButtonFor(actSaveClose, this));
    bottom->addWidget(ButtonFor(actCancel, this));
    root->addLayout(bottom);
    grStock->view()->setAccessibleName(QStringLiteral("Остатки по складу"));
    grLines->view()->setAccessibleName(QStringLiteral("Строки перемещения"));

    // dxMDataDst: the lines, in memory.
    TFieldDefs& defs = FLines->FieldDefs();
    // These field names are read back by name in EnteredLines, RefreshStock and RemoveLine, so a
    // rename has to be repeated there.
    defs.Add(QStringLiteral("nomenclatureSrc_id"), TFieldType::ftInteger);
    defs.Add(QStringLiteral("nomenclatureSrc_name"), TFieldType::ftString, 250);
    defs.Add(QStringLiteral("nomenclatureDst_id"), TFieldType::ftInteger);
    defs.Add(QStringLiteral("nomenclatureDst_name"), TFieldType::ftString, 250);
    defs.Add(QStringLiteral("quantity_pcs"), TFieldType::ftInteger);
    defs.Add(QStringLiteral("volume_m3"), TFieldType::ftFloat);
    defs.Add(QStringLiteral("number_tag"), TFieldType::ftString, 30);
    defs.Add(QStringLiteral("transport_type"), TFieldType::ftInteger);
    FLines->CreateDataSet();
    FLinesModel->setDataSet(FLines.get());
    grLines->setModel(FLinesModel);
    grLines->setFooterVisible(true);
    // Builds one grid column. A footer gets the column's display format only when it has a
    // summary, so the quantity and volume footers show sums formatted as "0" and "0.000".
    const auto column = [](const QString& field, const QString& caption, int width,
                           const QString& format = {}, TSummaryKind footer = TSummaryKind::skNone) {
        TGridColumn c;
        c.fieldName = field;
        c.caption = caption;
        c.width = width;
        c.displayFormat = format;
        c.footerKind = footer;
        c.footerFormat = footer == TSummaryKind::skNone ? QString() : format;
        return c;
    };
    // The bands "Номенклатура" (Хранения, Отгрузки) and "Движение" (Кол-во, Объем, Бирка).
    grLines->setColumns(
        {column(QStringLiteral("nomenclatureSrc_name"), QStringLiteral("Номенклатура: Хранения"), 280),
         column(QStringLiteral("nomenclatureDst_name"), QStringLiteral("Номенклатура: Отгрузки"), 280),
         column(QStringLiteral("quantity_pcs"), QStringLiteral("Движение: Кол-во"), 90, QStringLiteral("0"),
                TSummaryKind::skSum),
         column(QStringLiteral("volume_m3"), QStringLiteral("Движение: Объем"), 100, QStringLiteral("0.000"),
                TSummaryKind::skSum),
         column(QStringLiteral("number_tag"), QStringLiteral("Движение: Бирка"), 100)});
    grStock->setModel(FStockModel);
    grStock->setFooterVisible(true);
    // Stock grid columns are filled from the XML description only when the resources give this
    // form a class.
    if (r && !r->GetFormClass(FFormName).isEmpty())
        FillGridColumnByXML(FFormName, 1, grStock);
    // Sets the first enabled state of the actions. No stock is loaded yet, so Add's state here
    // comes from TakesStock on the still-empty document code.
    UpdateActions();
}

// The grids and models are QObject children, deleted by the base destructor after the members
// FLines and FStock are already freed. Detaching them first keeps them from reaching freed
// datasets.
TfrmDocsStoragesSpecAddMove::~TfrmDocsStoragesSpecAddMove() {
    grStock->setModel(nullptr);
    grLines->setModel(nullptr);
    FStockModel->setDataSet(nullptr);
    FLinesModel->setDataSet(nullptr);
}

// ---- the card's seam -------------------------------------------------------------------------

void TfrmDocsStoragesSpecAddMove::PrepareEntry(const TSpecEntryContext& context) {
    // The storage comes last because SetIDStorage loads the stock and updates the actions, and the
    // actions read the document code set just before.
    SetDocType(context.code);
    SetDocStorageMachineInfo(context.machine);
    SetIDStorage(context.storageId);
}

bool TfrmDocsStoragesSpecAddMove::RunEntry() {
    // True when the form was accepted, which here happens in SaveAndClose.
    return exec() == QDialog::Accepted;
}

// Returns nothing unless SaveAndClose set FAccepted. A cancelled form yields an empty list even
// though FLines may still hold rows. Null cells come back as 0 or empty strings.
QVector<TSpecEntryLine> TfrmDocsStoragesSpecAddMove::EnteredLines() const {
    QVector<TSpecEntryLine> out;
    if (!FAccepted)
        return out;
    const TClientDataSet* ds = FLines.get();
    for (int row = 0; row < ds->RecordCount(); ++row) {
        TSpecEntryLine l;
        l.nomenclSrcId = Cell(ds, row, QStringLiteral("nomenclatureSrc_id")).toInt();
        l.nomenclSrcName = Cell(ds, row, QStringLiteral("nomenclatureSrc_name")).toString();
        l.nomenclDstId = Cell(ds, row, QStringLiteral("nomenclatureDst_id")).toInt();
        l.nomenclDstName = Cell(ds, row, QStringLiteral("nomenclatureDst_name")).toString();
        l.quantity = Cell(ds, row, QStringLiteral("quantity_pcs")).toInt();
        l.volume = Cell(ds, row, QStringLiteral("volume_m3")).toDouble();
        l.tag = Cell(ds, row, QStringLiteral("number_tag")).toString();
        l.transportType = Cell(ds, row, QStringLiteral("transport_type")).toInt();
        out << l;
    }
    return out;
}

// ---- stock -----------------------------------------------------------------------------------

void TfrmDocsStoragesSpecAddMove::SetDocType(const QString& code) {
    FCode = code;
    const QList<QPair<QString, TLookupComboBox*>> items = {{QStringLiteral("dxLytCategory"), lcbCategory},
                                                           {QStringLiteral("dxLytWdGrType"), lcbWdGrType},
                                                           {QStringLiteral("dxLytLength"), lcbLength}};
    // Each filter box is enabled only when this code's control description marks it enabled and
    // not read-only. A box without a description, or one not found by name, keeps its current
    // state.
    for (const auto& [name, editor] : items) {
        TControlForm c;
        if (FindControlDescription(FCode, name, c))
            if (QWidget* box = FilterItem(name))
                box->setEnabled(c.enabled && !c.readonly);
    }
}

// Searches every descendant by object name and returns null when none matches.
QWidget* TfrmDocsStoragesSpecAddMove::FilterItem(const QString& name) const {
    return findChild<QWidget*>(name);
}

void TfrmDocsStoragesSpecAddMove::SetIDStorage(int storageId) {
    // Setting the storage loads its stock at once. An id of 0 or less is stored but loads nothing.
    FIDStorage = storageId;
    RefreshStock();
}

TClientDataSet* TfrmDocsStoragesSpecAddMove::Stock() const {
    return FStock ? FStock->DataSet() : nullptr;
}

void TfrmDocsStoragesSpecAddMove::RefreshStock() {
    if (FIDStorage <= 0)
        return;
    // The model lets go of the old dataset before the assignment below frees it.
    FStockModel->setDataSet(nullptr);
    FStock = ExecFunc(QStringLiteral("balances_storages_get"), StockParams(FIDStorage));
    // The lines entered so far still take their share of the fresh stock.
    for (int line = 0; line < FLines->RecordCount(); ++line) {
        // A line whose source item is missing from the fresh stock stays in the list but subtracts
        // nothing. Only the first stock row with that item is reduced.
        const int row = StockRowOf(Cell(FLines.get(), line, QStringLiteral("nomenclatureSrc_id")).toInt());
        if (row >= 0)
            SetStockFigures(row,
                            TakeFromStock(StockFigures(row),
                                          Cell(FLines.get(), line, QStringLiteral("quantity_pcs")).toInt(),
                                          Cell(FLines.get(), line, QStringLiteral("volume_m3")).toDouble()));
    }
    // The model is attached only after the subtraction, so the grid never shows the full balance.
    FStockModel->setDataSet(Stock());
    ApplyStockFilter();
    UpdateActions();
}

// Joins one condition per chosen filter. For example, category 3 and length 5 give
// "(wood_product_category_id = 3)  AND (length_id = 5)", where the doubled space comes from each
// part's trailing space before the join, and trimmed only removes the final one.
QString TfrmDocsStoragesSpecAddMove::StockFilter() const {
    QStringList parts;
    const QList<QPair<QString, TLookupComboBox*>> conditions = {
        {QStringLiteral("wood_product_category_id"), lcbCategory},
        {QStringLiteral("wood_group_type_id"), lcbWdGrType},
        {QStringLiteral("length_id"), lcbLength}};
    for (const auto& [field, editor] : conditions) {
        const QVariant v = editor->editValue();
        // An invalid or empty editor value adds no condition. With no filter chosen the expression
        // is empty and every stock row shows. Values go into the expression unquoted.
        if (v.isValid() && !v.toString().isEmpty())
            parts << u'(' + field + QStringLiteral(" = ") + v.toString() + QStringLiteral(") ");
    }
    return parts.join(QStringLiteral(" AND ")).trimmed();
}

void TfrmDocsStoragesSpecAddMove::ApplyStockFilter() {
    // With no stock loaded, the grid gets an empty filter.
    grStock->setFilterExpression(Stock() ? StockFilter() : QString());
}

// Linear search for the first stock row with this item; returns -1 when nothing matches or no
// stock is loaded. A null nomenclature_id reads as 0, so a search for 0 matches such a row.
int TfrmDocsStoragesSpecAddMove::StockRowOf(int nomenclatureId) const {
    const TClientDataSet* ds = Stock();
    for (int row = 0; ds && row < ds->RecordCount(); ++row)
        if (Cell(ds, row, QStringLiteral("nomenclature_id")).toInt() == nomenclatureId)
            return row;
    return -1;
}

// Gives zero quantity and volume for an out-of-range row, for null cells and when no stock is
// loaded.
TStockFigures TfrmDocsStoragesSpecAddMove::StockFigures(int stockRow) const {
    return {Cell(Stock(), stockRow, QStringLiteral("quantity_pcs")).toInt(),
            Cell(Stock(), stockRow, QStringLiteral("volume_m3")).toDouble()};
}

// Writes the remaining figures into a loaded stock row. It returns without change when there is no
// stock, a field is missing or the row is out of range. RefreshStock repeats the subtraction after
// each reload.
void TfrmDocsStoragesSpecAddMove::SetStockFigures(int stockRow, const TStockFigures& figures) {
    TClientDataSet* ds = Stock();
    const TField* q = ds ? ds->FindField(QStringLiteral("quantity_pcs")) : nullptr;
    const TField* v = ds ? ds->FindField(QStringLiteral("volume_m3")) : nullptr;
    if (!q || !v || stockRow < 0 || stockRow >= ds->RecordCount())
        return;
    ds->SetCellValue(stockRow, q->Index(), figures.quantity);
    ds->SetCellValue(stockRow, v->Index(), figures.volume);
}

// ---- lines -----------------------------------------------------------------------------------

void TfrmDocsStoragesSpecAddMove::PrepareLineDialog(TfrmDocsStoragesSpecAdd& dialog, int stockRow) const {
    dialog.SetDocType(FCode);
    dialog.SetDocStorageMachineInfo(FMachine);
    // When this code takes no stock, or there is no stock row, the dialog gets only the storage
    // and the user picks every attribute.
    if (!TakesStock(FCode) || stockRow < 0) {
        dialog.SetIDStorage(FIDStorage);
        return;
    }
    const TClientDataSet* ds = Stock();
    dialog.SetIDStorage(FIDStorage);
    dialog.SetSortiment(Cell(ds, stockRow, QStringLiteral("wood_class_id")));
    dialog.SetWdGrType(Cell(ds, stockRow, QStringLiteral("wood_group_type_id")));
    dialog.SetLenght(Cell(ds, stockRow, QStringLiteral("length_id")));
    // A volume method id of 2 in the stock row passes the row's diameter group; any other value
    // passes its diameter.
    if (Cell(ds, stockRow, QStringLiteral("determining_volume_metod_id")).toInt() == 2)
        dialog.SetWoodDiamGroups(Cell(ds, stockRow, QStringLiteral("wooddiam_group_id")));
    else
        dialog.SetWoodDiams(Cell(ds, stockRow, QStringLiteral("wood_diam_id")));
    // Both nomenclature editors start on the stock row's item, so source and destination match
    // until the user changes the destination.
    const QVariant item = Cell(ds, stockRow, QStringLiteral("nomenclature_id"));
    dialog.SetNomenclSrc(item);
    dialog.SetNomenclDst(item);
    const TStockFigures left = StockFigures(stockRow);
    // The captions show what the row has left after the lines already entered, with the volume at
    // three decimals and a dot separator.
    dialog.SetCaptQuan(QString::number(left.quantity));
    dialog.SetCaptVol(FormatVolume(left.volume, 3, u'.'));
}

// For a line from a stock row, StockRefusal checks it against the remaining figures. A non-empty
// refusal is shown, nothing changes, and false lets AddFromStock reopen the dialog. Otherwise the
// figures are taken off the row before the line is appended. With stockRow -1 there is no check
// and no stock change.
bool TfrmDocsStoragesSpecAddMove::AddLine(const TSpecEntryLine& line, int stockRow) {
    if (stockRow >= 0) {
        const QString refusal = StockRefusal(StockFigures(stockRow), line.quantity, line.volume);
        if (!refusal.isEmpty()) {
            ShowError(refusal, QStringLiteral("Ошибка"));
            return false;
        }
        SetStockFigures(stockRow, TakeFromStock(StockFigures(stockRow), line.quantity, line.volume));
    }
    FLines->Append();
    FLines->FieldByName(QStringLiteral("nomenclatureSrc_id"))->SetAsInteger(line.nomenclSrcId);
    FLines->FieldByName(QStringLiteral("nomenclatureSrc_name"))->SetAsString(line.nomenclSrcName);
    FLines->FieldByName(QStringLiteral("nomenclatureDst_id"))->SetAsInteger(line.nomenclDstId);
    FLines->FieldByName(QStringLiteral("nomenclatureDst_name"))->SetAsString(line.nomenclDstName);
    FLines->FieldByName(QStringLiteral("quantity_pcs"))->SetAsInteger(line.quantity);
    FLines->FieldByName(QStringLiteral("volume_m3"))->SetAsFloat(line.volume);
    FLines->FieldByName(QStringLiteral("number_tag"))->SetAsString(line.tag);
    FLines->FieldByName(QStringLiteral("transport_type"))->SetAsInteger(line.transportType);
    FLines->Post();
    // Marks unsaved changes, which CanCloseForm asks about when the form is left without saving.
    SetDataModify(true);
    UpdateActions();
    return true;
}

// Out-of-range rows are ignored. The line's quantity and volume go back to the first stock row
// with its source item, if the loaded stock has one, before the line is deleted.
void TfrmDocsStoragesSpecAddMove::RemoveLine(int lineRow) {
    if (lineRow < 0 || lineRow >= FLines->RecordCount())
        return;
    const int stockRow =
        StockRowOf(Cell(FLines.get(), lineRow, QStringLiteral("nomenclatureSrc_id")).toInt());
    if (stockRow >= 0)
        SetStockFigures(stockRow,
                        GiveBackToStock(StockFigures(stockRow),
                                        Cell(FLines.get(), lineRow, QStringLiteral("quantity_pcs")).toInt(),
                                        Cell(FLines.get(), lineRow, QStringLiteral("volume_m3")).toDouble()));
    // Delete removes the current record, so the line is made current first.
    FLines->MoveTo(lineRow);
    FLines->Delete();
    UpdateActions();
}

// For codes that take stock, nothing happens without a current stock row. The row is used as an
// index into the stock dataset by PrepareLineDialog and AddLine.
void TfrmDocsStoragesSpecAddMove::AddFromStock() {
    const int stockRow = grStock->currentSourceRow();
    if (TakesStock(FCode) && stockRow < 0)
        return;
    // A fresh line dialog is built for each call and is gone when the call returns.
    TfrmDocsStoragesSpecAdd dialog(TFormArgs{this, 0, false, true, QStringLiteral("frmDocsStoragesSpecAdd")});
    PrepareLineDialog(dialog, stockRow);
    // A refused line goes back to the dialog with what was typed.
    while (dialog.RunEntry()) {
        const QVector<TSpecEntryLine> lines = dialog.EnteredLines();
        // For example, if the row has 10 pieces left and the user enters 12, the refusal is shown
        // and the same dialog runs again with 12 still typed. Cancel there ends the loop with
        // nothing added. An accepted dialog with no lines also ends it.
        if (lines.isEmpty() || AddLine(lines.first(), stockRow))
            break;
    }
}

void TfrmDocsStoragesSpecAddMove::DeleteCurrentLine() {
    const int row = grLines->currentSourceRow();
    // Without a current line nothing is asked; the line is removed only after the user confirms.
    if (row < 0)
        return;
    if (!ShowQuestion(QStringLiteral("Удалить запись? Вы уверены?"),
                      QStringLiteral("Подтверждение действия")))
        return;
    RemoveLine(row);
}

void TfrmDocsStoragesSpecAddMove::ClearLines() {
    // An empty list asks nothing. Lines are then removed from the last one down, so each index
    // stays valid and every line's figures return to stock.
    if (FLines->IsEmpty())
        return;
    if (!ShowQuestion(QStringLiteral("Не сохранять изменения? Вы уверены?"),
                      QStringLiteral("Отмена внесенных изменений")))
        return;
    while (!FLines->IsEmpty())
        RemoveLine(FLines->RecordCount() - 1);
    // After clearing, the form has no changes left to ask about on close.
    FDataModify = false;
    UpdateActions();
}

void TfrmDocsStoragesSpecAddMove::SaveAndClose() {
    // An empty list does nothing, as the action is also disabled then. FAccepted is set before
    // accept so EnteredLines hands out the lines and CanCloseForm lets the form close without
    // asking.
    if (FLines->IsEmpty())
        return;
    FAccepted = true;
    FDataModify = false;
    accept();
}

bool TfrmDocsStoragesSpecAddMove::CanCloseForm() {
    // Leaving with lines asks once; the lines are then dropped.
    if (FDataModify && !FAccepted) {
        // Answering no keeps the form open with its lines and stock figures unchanged.
        if (!ShowQuestion(QStringLiteral("Не сохранять изменения? Вы уверены?"),
                          QStringLiteral("Отмена внесенных изменений")))
            return false;
        FDataModify = false;
    }
    return true;
}

void TfrmDocsStoragesSpecAddMove::UpdateActions() {
    TfmBaseForm::UpdateActions();
    // The actions are created partway through the constructor, so a call made before then stops
    // after the base update.
    if (!actSaveClose)
        return;
    const bool hasLines = FLines && !FLines->IsEmpty();
    // Save needs at least one line and either an empty permit string or permit 6.
    actSaveClose->setEnabled(hasLines && (pPermitsStr().isEmpty() || PermitAllows(pPermitsStr(), 6)));
    actDelete->setEnabled(hasLines);
    actClear->setEnabled(hasLines);
    // Add needs loaded stock, unless the document code takes no stock.
    actAdd->setEnabled(Stock() != nullptr || !TakesStock(FCode));
}
