/*
 * Edits a reference book in a grid. SetEditForm loads the rows through "sprav_get", reads the
 * field descriptions and builds the columns and lookup code lists; the cell delegate opens typed
 * editors only while edit mode is on. Each edit, insert and delete is queued on dbBase as a core
 * action keyed by the row's uid. DataSetSave commits the open editor, validates the queued rows
 * and sends each action through its pending write, stopping at the first failure so the rest stay
 * queued. As a lookup dialog, the chosen rows go to FRetValue and FOnClosed tells the hosting
 * window.
 */
#include "ufmSpravEdit.h"

#include "TDataSetModel.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uErrorText.h"
#include "uKartUtils.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmSpravCellDelegate.h"
#include "ufmSpravLookupModel.h"

#include <QAction>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSplitter>
#include <QToolBar>
#include <QTreeView>

namespace {

// Core actions and the copies of deleted rows are keyed by this field's value, read as an integer.
const QString sUidField = QStringLiteral("uid");
// The selection mark of multi-select lookups; a change to it alone does not mark the book
// modified.
const QString sCheckField = QStringLiteral("check");
const QString sRequiredText = QStringLiteral("Не все обязательные поля заполнены корректно!");
const QString sMissingRowText =
    QStringLiteral("При формировании параметров не обнаружена запись по указанному идентификатору!");

// Without a resource instance an empty session is used, just as TempFolder falls back to the
// system temp path.
TSessionInfo Session() {
    const TResource* r = TResource::Instance();
    return r ? r->SessionInfo : TSessionInfo();
}

QString TempFolder() {
    const TResource* r = TResource::Instance();
    return r ? r->ModuleInfo.TempDir : QDir::tempPath();
}

bool IsIntegerOrFloat(TFieldType t) {
    return t == TFieldType::ftSmallint || t == TFieldType::ftInteger || t == TFieldType::ftWord ||
           t == TFieldType::ftFloat;
}

// The current row of a dataset comes back however the walk over the rows ends.
class KeepCurrentRow {
public:
    explicit KeepCurrentRow(TClientDataSet* ds)
        : FDs(ds)
        , FRow(ds ? ds->CurrentRow() : -1) {}
    // Only a row still in range is restored, so a walk that removed rows leaves the cursor where
    // it ended up.
    ~KeepCurrentRow() {
        if (FDs && FRow >= 0 && FRow < FDs->RecordCount())
            FDs->MoveTo(FRow);
    }
    KeepCurrentRow(const KeepCurrentRow&) = delete;
    KeepCurrentRow& operator=(const KeepCurrentRow&) = delete;

private:
    TClientDataSet* FDs;
    int FRow;
};

QString FieldText(const TDBData* data, const QString& field) {
    const TClientDataSet* ds = data ? data->DataSet() : nullptr;
    // An inactive or empty answer, or one without the field, gives an empty string, which callers
    // treat as no value.
    const TField* f = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(field) : nullptr;
    return f ? f->AsString() : QString();
}

} // namespace

TfmSpravEdit::TfmSpravEdit(const TFormArgs& args)
    : TfmBaseGrid(args)
    , FLookup(new TSpravLookupModel(dsBase, this)) {
    setWindowTitle(QStringLiteral("Редактирование справочника"));
    SetIsSprav(true);
    CreateSpravActions();
    grBase->setModel(FLookup);
    TSpravCellDelegate::TCallbacks callbacks;
    // Picks a column's editor kind in this order: the lookup name column gets "lookup", then comes
    // the description's propertyedit, then memo, date or datetime by field type. Any other column
    // gets the plain text editor.
    callbacks.kindOf = [this](int column) -> const TSpravCellEditorKind* {
        const int source = FLookup->SourceColumn(column);
        TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
        if (source < 0 || !ds || source >= ds->FieldCount())
            return nullptr;
        const TField* field = ds->Fields(source);
        const TSpravField* f = FFields.Find(field->FieldName());
        if (FLookup->IsNameColumn(column))
            return FCellEditors.Find(QStringLiteral("lookup"));
        if (f && !f->PropertyEdit.isEmpty())
            return FCellEditors.Find(f->PropertyEdit);
        switch (field->DataType()) {
        case TFieldType::ftMemo:
        case TFieldType::ftWideMemo:
            return FCellEditors.Find(QStringLiteral("memo"));
        case TFieldType::ftDate:
            return FCellEditors.Find(QStringLiteral("date"));
        case TFieldType::ftDateTime:
            return FCellEditors.Find(QStringLiteral("datetime"));
        default:
            return nullptr;
        }
    };
    // The code list is handed to the kind's create, so a lookup combo is filled with that field's
    // codes.
    callbacks.codesOf = [this](int column) -> const TSpravCodeList* {
        const int source = FLookup->SourceColumn(column);
        TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
        return source >= 0 && ds && source < ds->FieldCount()
                   ? FLookup->CodeList(ds->Fields(source)->FieldName())
                   : nullptr;
    };
    callbacks.canEdit = [this](const QModelIndex& index) { return FieldEditable(index.column()); };
    callbacks.editStarted = [this](const QModelIndex& index) {
        // Queued before the editor opens, so the row's update action exists before the value
        // changes. FFieldEdit gets the edited field's name, or an empty string when the column
        // maps to no field.
        QueueRowUpdate(index.data(GridRoles::SourceRowRole).toInt());
        const int source = FLookup->SourceColumn(index.column());
        TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
        FFieldEdit =
            ds && source >= 0 && source < ds->FieldCount() ? ds->Fields(source)->FieldName() : QString();
    };
    // The grid's existing delegate is kept as the painter while the new one takes over editing.
    // Editing stays off until SetEditMode turns it on.
    FDelegate = new TSpravCellDelegate(grBase->view()->itemDelegate(), callbacks, this);
    grBase->view()->setItemDelegate(FDelegate);
    grBase->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A change of a cell (not of the selection mark) is a change of the book.
    connect(dsBase, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                const TClientDataSet* ds = dsBase->dataSet();
                // Only a change confined to the check column is ignored; a range spanning it and
                // other columns still counts as a change.
                const int check = ds ? ds->FieldDefs().IndexOf(sCheckField) : -1;
                if (FEditMode && !(from.column() == check && to.column() == check))
                    MarkModified();
            });
}

TfmSpravEdit::~TfmSpravEdit() {
    // The dataChanged lambda is disconnected and the delegate detached first, so neither runs its
    // callbacks on a half-destroyed editor.
    disconnect(dsBase, nullptr, this, nullptr);
    grBase->view()->setItemDelegate(nullptr);
}

void TfmSpravEdit::CreateSpravActions() {
    actNew->setToolTip(QStringLiteral("Создать новый Ins"));
    actNew->setShortcut(QKeySequence(Qt::Key_Insert));
    actEdit->setCheckable(true);
    // Each action is scoped to this widget and its children, so its shortcut works only with focus
    // inside the editor; its handler runs through Guard.
    const auto make = [this](const QString& text, int tag, auto handler) {
        auto* a = new QAction(text, this);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        if (tag != 0)
            FieldBinding::setTag(a, tag);
        addAction(a);
        connect(a, &QAction::triggered, this, [handler] { Guard(handler); });
        return a;
    };
    actCopy = make(QStringLiteral("Копировать строку"), 1, [this] { CopyCurrentRow(); });
    actViewFile = make(QStringLiteral("Просмотреть файл"), 0, [this] { ViewFile(); });
    // Loading a file into a field has no use in the books yet.
    actLoadFile = make(QStringLiteral("Загрузить файл поле"), 0, [] {});
    // Copy goes before Save on the toolbar and is also added to the grid's context menu.
    barMain->insertAction(actSave, actCopy);
    if (auto* b = barMain->widgetForAction(actCopy))
        b->setAccessibleName(actCopy->text());
    pmGrid->addAction(actCopy);
    actSave->setToolTip(QStringLiteral("Сохранить изменения"));
}

void TfmSpravEdit::AttachToWindow(TfmBaseForm* window, const QString& descriptionXml,
                                  const QString& filterText, std::function<void(int)> onClosed) {
    FWindow = window;
    FDescriptionXml = descriptionXml;
    FOnClosed = std::move(onClosed);
    FilterText = filterText;
    // When attached to a window, the editor takes the parsed description, grid fields and lookup
    // options from it instead of reading the XML again. Multi-select is on if either the window or
    // the description asks for it.
    if (window) {
        FFormInfo = window->FormInfo();
        FGridFields = window->GridFields();
        FpListField = window->pListField();
        FFormName = window->FormName();
        FFormLocateID = window->LocateID();
        FMultiSelect = window->MultiSelect() || FFormInfo.multiselect;
        FFormModal = window->FormModal();
    } else if (!descriptionXml.isEmpty()) {
        // On its own (a special book, a test) the editor reads the description itself.
        GetSettingForm(descriptionXml);
    }
    pnParam->setVisible(false);
    // Without a parameter panel there are no parameters to clear.
    actParamClear->setVisible(false);
    barMain->setVisible(true);
    // In a modal window the editor works as a lookup, and GridRowActivated and done behave as for
    // a dialog.
    if (FFormModal) {
        PrepareModal();
        FIsModal = true;
    }
}

void TfmSpravEdit::Init(int bookId) {
    Q_UNUSED(bookId)
    const bool shown = isVisible();
    // Hidden while the dataset and columns are rebuilt, and shown again only if it was visible
    // before.
    hide();
    SetEditForm();
    if (shown)
        show();
}

void TfmSpravEdit::SetEditForm() {
    SetDbBase(nullptr);
    const QString view = GetViewFromTable(FFormInfo.tablename);
    auto data = CreateDBData(Session(), QStringLiteral("request"), true, true, GetFieldsArray(),
                             {view, Token(), QStringLiteral("~NULL::") + view}, QStringLiteral("sprav_get"));
    // Each error of the request is shown under its own message type, or under "Ошибка" when it has
    // none. The answer is installed anyway below.
    if (data && data->IsError())
        for (const TError& e : data->Errors())
            ShowError(e.message, e.mes_type.isEmpty() ? QStringLiteral("Ошибка") : e.mes_type);
    SetDbBase(std::move(data));
    FFields.Clear();
    FFields.LoadFieldsList(FDescriptionXml);
    lbParam->setText(FFormInfo.name);
    BuildSpravColumns();
    TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
    // Only a lookup dialog with a locate id moves to that row, and only when the key field exists.
    if (FIsModal && ds && ds->Active() && !LocateID().isNull() && ds->FindField(FFormInfo.keyfield))
        ds->Locate(FFormInfo.keyfield, LocateID());
    UpdateActions();
}

TSpravCodeList TfmSpravEdit::LoadCodeList(const TSpravField& field) {
    TSpravCodeList out;
    const auto data = ExecFunc(QStringLiteral("spravlist_get"),
                               {QStringLiteral("555"), field.ListKey, field.ListField, field.ListSource});
    const TClientDataSet* ds = data ? data->DataSet() : nullptr;
    // Each answer row becomes one item from its first two columns; an answer with fewer than two
    // columns gives an empty list.
    if (!ds || !ds->Active() || ds->FieldCount() < 2)
        return out;
    for (int row = 0; row < ds->RecordCount(); ++row)
        out.append({ds->CellText(row, 0), ds->CellText(row, 1)});
    return out;
}

void TfmSpravEdit::BuildSpravColumns() {
    // Lookups are rebuilt from scratch: each field with a list source fetches its code list with
    // one request per field.
    FLookup->ClearLookups();
    for (const TSpravField& f : FFields.Rows())
        if (!f.ListSource.isEmpty())
            FLookup->SetLookup(f.FieldName, LoadCodeList(f));
    QList<TGridColumn> columns = FFields.BuildColumns();
    if (TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr) {
        // A blob is never edited in a cell; it is saved to a file (actViewFile).
        for (TGridColumn& c : columns)
            if (const TField* f = ds->FindField(c.fieldName); f && f->DataType() == TFieldType::ftBlob)
                c.readOnly = true;
    }
    grBase->setColumns(columns);
    const QStringList groups = FFields.GroupFields();
    grBase->groupBy(groups);
    grBase->setGroupByBoxVisible(!groups.isEmpty());
    const auto sorts = FFields.SortFields();
    // Only the first sort field is applied, and always in ascending order.
    if (!sorts.isEmpty())
        grBase->sortBy(sorts.first().second, Qt::AscendingOrder);
}

int TfmSpravEdit::ModelColumn(const QString& fieldName) const {
    return findFieldColumn(*FLookup, fieldName);
}

bool TfmSpravEdit::FieldEditable(int modelColumn) const {
    if (!FEditMode)
        return false;
    // A cell is editable only in edit mode, for a field that is described, not read-only and not a
    // blob; undescribed fields stay read-only.
    const int source = FLookup->SourceColumn(modelColumn);
    const TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
    if (!ds || source < 0 || source >= ds->FieldCount())
        return false;
    const TField* field = ds->Fields(source);
    const TSpravField* f = FFields.Find(field->FieldName());
    return f && !f->ReadOnly && field->DataType() != TFieldType::ftBlob;
}

int TfmSpravEdit::RowOfUid(int uid) const {
    const TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
    const int column = ds ? ds->FieldDefs().IndexOf(sUidField) : -1;
    // Gives -1 when the dataset has no uid field or no row holds that uid.
    return column < 0 ? -1 : ds->FindRow(column, uid);
}

bool TfmSpravEdit::HasPendingChanges() const {
    if (!dbBase)
        return false;
    // A committed action has already reached the server; any uncommitted one counts as pending.
    for (int i = 0; i < dbBase->CoreActionCount(); ++i)
        if (!dbBase->CoreAction(i).commited)
            return true;
    return false;
}

void TfmSpravEdit::MarkModified() {
    SetDataModify(true);
    // Both the editor and its hosting window carry the modified flag.
    if (FWindow)
        FWindow->SetDataModify(true);
    UpdateActions();
}

void TfmSpravEdit::SetEditMode(bool on) {
    FEditMode = on;
    actEdit->setChecked(on);
    // Edit mode selects single cells so a cell can be edited; browse mode selects whole rows.
    grBase->view()->setSelectionBehavior(on ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    grBase->view()->setEditTriggers(
        on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                 QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked
           : QAbstractItemView::NoEditTriggers);
}

void TfmSpravEdit::QueueRowUpdate(int sourceRow) {
    TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
    if (!ds || sourceRow < 0 || sourceRow >= ds->RecordCount())
        return;
    const int uidColumn = ds->FieldDefs().IndexOf(sUidField);
    if (uidColumn < 0)
        return;
    const int uid = ds->CellValue(sourceRow, uidColumn).toInt();
    // Example: if the row with uid 7 already has an uncommitted action, editing it again queues
    // nothing. Otherwise an update of uid 7 is queued with the row's integer key, or with a null
    // key for a row that has none.
    for (int i = 0; i < dbBase->CoreActionCount(); ++i)
        if (dbBase->CoreAction(i).uid == uid && !dbBase->CoreAction(i).commited)
            return; // a new row, or one already queued, stays as it is queued
    const int keyColumn = ds->FieldDefs().IndexOf(FFormInfo.keyfield);
    const QVariant key = keyColumn >= 0 && !ds->CellIsNull(sourceRow, keyColumn)
                             ? QVariant(ds->CellValue(sourceRow, keyColumn).toInt())
                             : QVariant();
    dbBase->CoreUpdateRecord(uid, key);
    UpdateActions();
}

// ---- list operations ---------------------------------------------------------------------------

void TfmSpravEdit::DataSetInsert() {
    TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
    if (!ds || !ds->Active())
        return;
    dbBase->CoreInsertRecord();
    // When the dataset has an idsprav field, the new row is tied to this book's id at once.
    if (TField* f = ds->FindField(QStringLiteral("idsprav"))) {
        ds->Edit();
        f->SetAsInteger(FFormInfo.id);
        ds->Post();
    }
    // Inserting switches edit mode on so the new row can be filled in.
    SetEditMode(true);
    MarkModified();
}

void TfmSpravEdit::CopyCurrentRow() {
    TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->CurrentRow() < 0)
        return;
    // Only fields that are described, visible and not read-only are copied, so the others keep
    // what the insert gave them. The values are read before DataSetInsert moves the current row.
    QList<QPair<QString, QVariant>> kept;
    for (const TSpravField& f : FFields.Rows())
        if (f.Visible && !f.ReadOnly)
            if (const TField* field = ds->FindField(f.FieldName))
                kept.append({f.FieldName, field->IsNull() ? QVariant() : field->Value()});
    DataSetInsert();
    ds->Edit();
    for (const auto& [name, value] : kept)
        if (TField* field = ds->FindField(name))
            value.isValid() ? field->SetValue(value) : field->Clear();
    ds->Post();
}

void TfmSpravEdit::DataSetEdit() {
    // Edit toggles edit mode, and switching it on marks the book modified even before any cell
    // changes.
    SetEditMode(!FEditMode);
    if (FEditMode)
        MarkModified();
}

void TfmSpravEdit::DataSetDelete() {
    // A full copy of the row is kept under its uid before the base delete runs, so
    // RestoreDeletedRow can put it back if the server refuses.
    if (TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
        ds && ds->Active() && ds->CurrentRow() >= 0 && ds->FindField(sUidField)) {
        QVariantList values;
        for (int c = 0; c < ds->FieldCount(); ++c)
            values << (ds->CellIsNull(ds->CurrentRow(), c) ? QVariant() : ds->CellValue(ds->CurrentRow(), c));
        FDeletedRows.insert(ds->FieldByName(sUidField)->AsInteger(), values);
    }
    TfmBaseGrid::DataSetDelete();
    MarkModified();
}

void TfmSpravEdit::RestoreDeletedRow(int uid) {
    const QVariantList values = FDeletedRows.take(uid);
    TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
    // Restores nothing if the copy does not match the current field count or a row with that uid
    // is already shown; the copy is taken out of FDeletedRows either way.
    if (!ds || !ds->Active() || values.size() != ds->FieldCount() || RowOfUid(uid) >= 0)
        return;
    ds->Append();
    const int row = ds->CurrentRow();
    for (int c = 0; c < ds->FieldCount(); ++c)
        values[c].isValid() ? ds->SetCellValue(row, c, values[c]) : ds->SetCellNull(row, c);
    ds->Post();
}

void TfmSpravEdit::ShowRefusal(const QString& what, const TDBData* answer) {
    const QString code = FieldText(answer, QStringLiteral("r_errcode"));
    // A code of "0", or no code, means no reason. Otherwise the code and text of the answer row
    // give a reason that goes on a second line.
    const QString reason = code.isEmpty() || code == QLatin1String("0")
                               ? QString()
                               : ResultRowErrorText(code, FieldText(answer, QStringLiteral("r_errtext")));
    MessageShow(reason.isEmpty() ? what : what + u'\n' + reason, QStringLiteral("Внимание!"), miError, mfOk);
}

void TfmSpravEdit::DataSetSave() {
    // The open cell editor is committed first, so its value is part of what is validated and
    // saved.
    FinishCellEditing();
    ValidateSpravChanges();
    // On failure the modified flag and edit mode stay as they are, so the user can correct the
    // rows and save again.
    if (SaveSpravChanges()) {
        SetDataModify(false);
        if (FWindow)
            FWindow->SetDataModify(false);
        SetEditMode(false);
    }
    UpdateActions();
}

void TfmSpravEdit::DataSetRefresh() {
    FinishCellEditing();
    // A refresh drops every copy of a deleted row, because after the reload none can be restored.
    FDeletedRows.clear();
    TfmBaseGrid::DataSetRefresh();
    FDataModify = false;
    if (FWindow)
        FWindow->SetDataModify(false);
    if (FFormIsControl)
        FFormIsControl->OnRefresh();
    // The window's filter text is applied again after every refresh.
    ApplyFilterText();
    UpdateActions();
}

void TfmSpravEdit::FinishCellEditing() {
    if (FDelegate)
        FDelegate->FinishEditing();
}

void TfmSpravEdit::ViewFile() {
    TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
    const int source = FLookup->SourceColumn(grBase->view()->currentIndex().column());
    if (!ds || !ds->Active() || ds->CurrentRow() < 0 || source < 0 || source >= ds->FieldCount())
        return;
    // Uses the field under the grid's current column, so the user picks the blob by its cell; the
    // file goes to the module's temp folder.
    SaveBlobFieldToFile(*ds, ds->Fields(source)->FieldName(), QString(), TempFolder());
}

void TfmSpravEdit::ApplyFilterText() {
    if (FilterText.trimmed().isEmpty())
        return;
    // "field = value" stays a filter-row text, which the user sees and may change; any other
    // condition (comparisons, AND/OR, in-lists) filters the rows underneath. A condition that is
    // no condition, or names a field the book lacks, is ignored (and logged by the grid).
    static const QRegularExpression simple(QStringLiteral(R"(^\s*(\w+)\s*=\s*'?([^'()<>=!]*)'?\s*$)"));
    const QRegularExpressionMatch m = simple.match(FilterText);
    // Example: "code = '12'" becomes the filter-row text 12 on the field code. "code > 5", or a
    // field the grid lacks, goes to setFilterExpression instead.
    if (m.hasMatch() && ModelColumn(m.captured(1)) >= 0) {
        grBase->setFilterText(m.captured(1), m.captured(2));
        return;
    }
    grBase->setFilterExpression(FilterText);
}

// ---- saving ------------------------------------------------------------------------------------

void TfmSpravEdit::ValidateSpravChanges() {
    TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
    if (!ds || !ds->Active())
        return;
    // The walk moves the cursor to each queued row, and KeepCurrentRow puts it back even when a
    // throw ends the walk.
    const KeepCurrentRow keep(ds);
    for (int i = 0; i < dbBase->CoreActionCount(); ++i) {
        const TCoreAction a = dbBase->CoreAction(i);
        // Deletes and committed actions need no checking.
        if (a.commited || (a.oper != catInsert && a.oper != catUpdate))
            continue;
        const int row = RowOfUid(a.uid);
        // A queued row that is gone from the dataset stops the save with an error.
        if (row < 0)
            throw EFormError(sMissingRowText);
        ds->MoveTo(row);
        for (const TSpravField& f : FFields.Rows()) {
            if (!f.Visible || f.ReadOnly)
                continue;
            const TField* field = ds->FindField(f.FieldName);
            if (!field)
                continue;
            const QString text = field->AsString();
            const bool isKey = f.FieldName.compare(FFormInfo.keyfield, Qt::CaseInsensitive) == 0;
            // Every visible editable field is required. A null empty value, an empty string field
            // or an empty numeric key fails, and the first failure stops the whole save before
            // anything is sent.
            if ((field->IsNull() && text.isEmpty()) ||
                (field->DataType() == TFieldType::ftString && text.isEmpty()) ||
                (isKey && IsIntegerOrFloat(field->DataType()) && text.isEmpty()))
                throw EFormError(sRequiredText);
        }
    }
}

QPair<QString, QString> TfmSpravEdit::GenerateParams(TDBData* pDBData, TCoreActionType pAction,
                                                     int pUid) const {
    Q_UNUSED(pAction)
    TClientDataSet* ds = pDBData ? pDBData->DataSet() : nullptr;
    const int uidColumn = ds ? ds->FieldDefs().IndexOf(sUidField) : -1;
    const int row = uidColumn < 0 ? -1 : ds->FindRow(uidColumn, pUid);
    if (row < 0)
        throw EFormError(sMissingRowText);
    const KeepCurrentRow keep(ds);
    ds->MoveTo(row);
    // The session's short date format becomes a Qt pattern by mapping "mm" to "MM", so
    // "dd.mm.yyyy" becomes "dd.MM.yyyy".
    const TJsonFormatSettings& fmt = Session().JsonFormatSettings;
    const QString dateFormat = QString(fmt.ShortDateFormat).replace(QLatin1String("mm"), QLatin1String("MM"));
    QStringList names;
    QStringList values;
    // Only grid fields marked genParam are sent, in FGridFields order. Names and values are joined
    // the same way, so name i matches value i.
    for (const TGridField& g : FGridFields) {
        if (!g.genParam)
            continue;
        const TField* field = ds->FindField(g.name);
        if (!field)
            continue;
        QString value;
        switch (field->DataType()) {
        // Null integers and dates go as the text NULL, null booleans as False, and any other null
        // field as an empty string.
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
            value = field->IsNull() ? QStringLiteral("NULL") : field->AsString();
            break;
        case TFieldType::ftBoolean:
            value = field->IsNull() ? QStringLiteral("False")
                                    : (field->AsBoolean() ? QStringLiteral("True") : QStringLiteral("False"));
            break;
        case TFieldType::ftDate:
            value =
                field->IsNull() ? QStringLiteral("NULL") : field->AsDateTime().date().toString(dateFormat);
            break;
        case TFieldType::ftDateTime:
            value = field->IsNull() ? QStringLiteral("NULL")
                                    : field->AsDateTime().toString(dateFormat + QStringLiteral(" hh:mm:ss"));
            break;
        default:
            value = field->IsNull() ? QString() : field->AsString();
            break;
        }
        // A "~" inside a value would shift every later value onto the wrong field on the server.
        if (value.contains(u'~'))
            throw EFormError(
                QStringLiteral("Значение поля [%1] содержит недопустимый символ \"~\"").arg(g.name));
        names << g.name;
        values << value;
    }
    // Example: fields name and code holding A and 5 give the pair "name~code" and "A~5".
    return {names.join(u'~'), values.join(u'~')};
}

bool TfmSpravEdit::SaveSpravChanges() {
    if (!dbBase)
        return false;
    const QString token = Token();
    const QString table = FFormInfo.tablename;
    const QString key = FFormInfo.keyfield;
    // Actions go out in queue order. The first one that fails returns false, leaving it and every
    // later one queued, except a refused delete, which is dropped and its row restored.
    for (int i = 0; i < dbBase->CoreActionCount(); ++i) {
        const TCoreAction a = dbBase->CoreAction(i);
        if (a.commited)
            continue;
        std::unique_ptr<TDBData> answer;
        QString refusal;
        // Every save goes out through the entry's pending write: one whose answer was lost is
        // sent again under the same request id, so the gateway does not write it twice.
        TPendingWrite* pending = dbBase->CorePending(a.uid);
        if (a.oper == catInsert || a.oper == catUpdate) {
            const auto [names, values] = GenerateParams(dbBase.get(), a.oper, a.uid);
            // An insert, or an update of a row with no key, is sent with the id "~NULL"; otherwise
            // the row's key is sent as the id.
            const QString id =
                a.oper == catInsert || a.id.isNull() ? QStringLiteral("~NULL") : a.id.toString();
            answer = pending->Send(QStringLiteral("sprav_set"), {id, key, token, table, names, values},
                                   PendingSender());
            refusal = QStringLiteral("Запись не добавлена!");
        } else if (a.oper == catDelete) {
            QVariant rowId = a.id;
            if (rowId.isNull() && pending->IsPending()) {
                // Its insert went out without an answer: sending it again tells whether the row
                // exists and under which key.
                const TPendingWrite::TSettled settled = pending->Settle(PendingSender());
                if (!settled.answered)
                    return false;
                rowId = settled.key;
            }
            if (rowId.isNull()) { // a row that never reached the server
                // Committing it here drops the delete without any request.
                dbBase->CoreCommitAction(a.uid);
                continue;
            }
            answer = pending->Send(QStringLiteral("sprav_del"), {rowId.toString(), key, table, token},
                                   PendingSender());
            refusal = QStringLiteral("Запись не удалена!");
        } else {
            continue;
        }
        // No answer is no refusal: the transport has said why, and the entry stays queued as it
        // is, to go out again with the next "Сохранить".
        if (!answer || !answer->Answered())
            return false;
        // An error of the call itself ends the save with this action still queued.
        if (CheckCallErrors(answer.get()))
            return false;
        if (CheckResultRows(answer.get(), false)) {
            ShowRefusal(refusal, answer.get());
            if (a.oper == catDelete) {
                // The row is still on the server: it is shown again at once, and a refusal
                // leaves nothing unsaved behind it.
                dbBase->RemoveCoreAction(a.uid);
                RestoreDeletedRow(a.uid);
                if (!HasPendingChanges()) {
                    SetDataModify(false);
                    if (FWindow)
                        FWindow->SetDataModify(false);
                }
                UpdateActions();
            }
            return false;
        }
        // A saved action no longer needs its row copy. The answer's r_id, if there is one, becomes
        // the locate id so the saved row is found again after the refresh.
        FDeletedRows.remove(a.uid);
        const QString savedId = FieldText(answer.get(), QStringLiteral("r_id"));
        if (!savedId.isEmpty())
            SetLocateID(savedId.toInt());
        dbBase->CoreCommitAction(a.uid);
    }
    // Only after every action has succeeded is the queue cleared and the book reloaded; the cursor
    // then returns to the last saved or located row.
    dbBase->CoreClearActions();
    FDeletedRows.clear();
    DataSetRefresh();
    if (TClientDataSet* ds = dbBase->DataSet(); ds && ds->Active() && ds->FindField(key))
        ds->Locate(key, LocateID());
    return true;
}

// ---- lookup use --------------------------------------------------------------------------------

bool TfmSpravEdit::CheckNoPendingChanges() {
    // Returns true when nothing would be lost; otherwise it warns and refuses, leaving the user to
    // save or refresh first.
    if (!HasPendingChanges())
        return true;
    ShowInfo(QStringLiteral("Справочник содержит несохраненные данные! Изменения должны быть сохранены либо "
                            "отменены!"),
             QStringLiteral("Внимание"));
    return false;
}

void TfmSpravEdit::SetReturnValues(TDataGrid* view, QTreeView* tree) {
    Q_UNUSED(view)
    Q_UNUSED(tree)
    TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    // Entries are filled from index 0, and each one maps every field name to the row's value, with
    // a null kept as an invalid variant.
    FRetValue->Clear();
    const auto putRow = [this, ds](int entry, int row) {
        const IMultiArrayPtr item = FRetValue->Item(entry);
        for (int c = 0; c < ds->FieldCount(); ++c)
            item->Item(ds->Fields(c)->FieldName())
                ->SetAsVariant(ds->CellIsNull(row, c) ? QVariant() : ds->CellValue(row, c));
    };
    const int check = ds->FieldDefs().IndexOf(sCheckField);
    int entry = 0;
    // In multi-select each row whose check field is true becomes one entry. With none checked, or
    // with single select, the current row alone is returned.
    if (FMultiSelect && check >= 0)
        for (int row = 0; row < ds->RecordCount(); ++row)
            if (!ds->CellIsNull(row, check) && ds->CellValue(row, check).toBool())
                putRow(entry++, row);
    if (entry == 0 && ds->CurrentRow() >= 0)
        putRow(0, ds->CurrentRow());
}

void TfmSpravEdit::ModalSelect() {
    if (!CheckNoPendingChanges())
        return;
    // Return values are set only when the book has rows and one is current; the base ModalSelect
    // runs either way.
    if (HasRows() && dbBase->DataSet()->CurrentRow() >= 0) {
        FDataModify = false;
        if (FWindow)
            FWindow->SetDataModify(false);
        SetReturnValues();
    }
    TfmBaseGrid::ModalSelect();
}

void TfmSpravEdit::ModalCancel() {
    if (!CheckNoPendingChanges())
        return;
    FDataModify = false;
    if (FWindow)
        FWindow->SetDataModify(false);
    reject();
}

void TfmSpravEdit::GridRowActivated(int sourceRow) {
    // Outside a lookup a double click starts editing the cell in edit mode and nothing else.
    if (FIsModal)
        TfmBaseGrid::GridRowActivated(sourceRow);
}

void TfmSpravEdit::done(int r) {
    // In a lookup any result but Accepted becomes Rejected. CloseAllowed may still refuse the
    // close, and then FOnClosed is not called.
    const int result = FIsModal && r != QDialog::Accepted ? QDialog::Rejected : r;
    if (!CloseAllowed())
        return;
    TfmBase::done(result);
    // When TfmSprav hosts the editor, this reads ReturnValue and closes that window with the same
    // result.
    if (FOnClosed)
        FOnClosed(result);
}

void TfmSpravEdit::showEvent(QShowEvent* event) {
    TfmBaseGrid::showEvent(event);
    // Copy is enabled exactly as New is after the base showEvent.
    actCopy->setEnabled(actNew->isEnabled());
    // The selection behaviour is set again to match edit mode after the base showEvent.
    grBase->view()->setSelectionBehavior(FEditMode ? QAbstractItemView::SelectItems
                                                   : QAbstractItemView::SelectRows);
    ApplyFilterText();
}

void TfmSpravEdit::UpdateActions() {
    TfmBaseGrid::UpdateActions();
    if (!actCopy)
        return;
    actCopy->setEnabled(actNew->isEnabled() && HasRows());
    // Save is enabled only while some queued action is uncommitted.
    actSave->setEnabled(HasPendingChanges());
}
