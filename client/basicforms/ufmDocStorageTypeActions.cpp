/*
 * Edits which storage actions each storage document type carries out. The types' reference book is
 * embedded on the left, and its current row drives FilterByType. FilterByType narrows a proxy over
 * all type-action rows to that type, while the data set beneath keeps every type's ticks. Ticking
 * is_action marks the form modified. DataSetSave groups all rows by type with TicksPerType and
 * sends one doc_storage_type_actions_set call per type, reloading only when none was refused. The
 * book's delete is rerouted to doc_storage_types_del.
 */
#include "ufmDocStorageTypeActions.h"

#include "TClientDataSet.h"
#include "TDataSetModel.h"
#include "uDataGrid.h"
#include "uFormState.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmSprav.h"
#include "ufmSpravEdit.h"

#include <QAction>
#include <QBoxLayout>
#include <QFrame>
#include <QScrollArea>
#include <QSortFilterProxyModel>
#include <QSplitter>

namespace {

const QString sTitle = QStringLiteral("Действия типов складских документов");
const QString sError = QStringLiteral("Ошибка");
const QString sTypeKey = QStringLiteral("doc_storage_type_id");
const QString sInUse =
    QStringLiteral("Вы не можете удалить эту запись, т.к. она используется в других таблицах!");

// The refusal of a saving call: its gateway errors, or the answer row's text when its code is not
// "0"; empty when the call went through.
QString Refusal(const TDBData* answer) {
    // Empty only when the first row's r_errcode is "0" or the column is absent. A missing answer,
    // no data set, an empty one, gateway errors (joined by spaces) or any other code give text,
    // worded by r_errtext when that column exists, else by the code.
    if (!answer)
        return QStringLiteral("Нет ответа сервера");
    if (answer->IsError()) {
        QStringList texts;
        for (const TError& e : answer->Errors())
            texts << e.message;
        return texts.join(u' ');
    }
    const TClientDataSet* ds = answer->DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return QStringLiteral("Нет ответа сервера");
    const int code = ds->FieldDefs().IndexOf(QStringLiteral("r_errcode"));
    const int text = ds->FieldDefs().IndexOf(QStringLiteral("r_errtext"));
    if (code < 0 || ds->CellValue(0, code).toString() == QLatin1String("0"))
        return {};
    return text >= 0 ? ds->CellValue(0, text).toString() : ds->CellValue(0, code).toString();
}

// The first row's r_errcode, or empty without rows or column; it only chooses the message of a
// refused deletion.
QString ResultCode(const TDBData* answer) {
    const TClientDataSet* ds = answer ? answer->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->IsEmpty())
        return {};
    const int code = ds->FieldDefs().IndexOf(QStringLiteral("r_errcode"));
    return code < 0 ? QString() : ds->CellValue(0, code).toString();
}

} // namespace

TfmDocStorageTypeActions::TfmDocStorageTypeActions(const TFormArgs& args)
    : TfmBaseGrid(args)
    , FTypeFilter(new QSortFilterProxyModel(this)) {
    setWindowTitle(sTitle);
    // The description's first extra grid describes the type-action rows.
    ReadFormDescription();
    // Without an extra grid in the description the columns stay as the base set them, and
    // is_action is no check box.
    if (GridFieldsExtCount() >= 1) {
        FillGridColumnByXML(1, 1, grBase);
        // A tick is toggled by a click, as a check box.
        QList<TGridColumn> columns = grBase->columns();
        for (TGridColumn& c : columns)
            if (c.fieldName == QLatin1String("is_action"))
                c.isCheck = true;
        grBase->setColumns(columns);
    }
    grBase->setAccessibleName(QStringLiteral("Действия типа документа"));

    // The book on the left, the actions on the right; no parameter panel.
    HideParameters();
    // The grid is taken out of the base's box layout and put, with the book's panel, into a
    // splitter giving both halves equal stretch.
    auto* box = qobject_cast<QBoxLayout*>(gbGridBase->layout());
    spltrMain = new QSplitter(Qt::Horizontal, gbGridBase);
    spltrMain->setObjectName(QStringLiteral("spltrMain"));
    pnTypes = new QFrame(spltrMain);
    pnTypes->setObjectName(QStringLiteral("pnTypes"));
    pnTypes->setMinimumWidth(380);
    box->removeWidget(grBase);
    spltrMain->addWidget(pnTypes);
    spltrMain->addWidget(grBase);
    spltrMain->setStretchFactor(0, 1);
    spltrMain->setStretchFactor(1, 1);
    box->addWidget(spltrMain, 1);

    // Only the chosen type's rows are shown; the rows themselves stay whole for the saving.
    FTypeFilter->setSourceModel(dsBase);
    // The grid shows the proxy, so its rows are filtered; saving reads dbBase's data set, which
    // the filter never narrows.
    FTypeFilter->setFilterRole(Qt::EditRole);
    grBase->setModel(FTypeFilter);
    // Only a change touching the is_action column marks the form modified.
    connect(dsBase, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                const int tick = dsBase->fieldColumn(QStringLiteral("is_action"));
                if (tick >= from.column() && tick <= to.column() && !DataModify())
                    SetDataModify(true);
            });
    // A reload resets the model; filtering again on FType looks up the type column anew and keeps
    // the view on the same type.
    connect(dsBase, &QAbstractItemModel::modelReset, this, [this] { FilterByType(FType); });

    for (QAction* a : {actNew, actEdit, actDel, actGoFilter, actParamClear})
        a->setVisible(false);

    TFormArgs bookArgs;
    bookArgs.AOwner = pnTypes;
    bookArgs.AFormName = QStringLiteral("frmDocStorageTypes");
    // FBook is a QPointer, so it turns null if the book is deleted elsewhere; the destructor's
    // delete of a null pointer then does nothing.
    FBook = new TfmSprav(bookArgs);
    FBook->setObjectName(QStringLiteral("fmDocStorageTypes"));
    TResource::EmbedFormInPanel(FBook, pnTypes, false);

    LoadActions();
}

TfmDocStorageTypeActions::~TfmDocStorageTypeActions() {
    grBase->setModel(nullptr);
    delete FBook.data();
}

void TfmDocStorageTypeActions::showEvent(QShowEvent* event) {
    TfmBaseGrid::showEvent(event);
    HideParameters();
    if (FBook && !FBook->isVisible())
        FBook->show();
    // HookBook runs on every show but wires only once, the first time the book offers its edit
    // form.
    HookBook();
    SetActiveFormCaption(windowTitle());
}

// Hides each widget from pnParam up to, but not including, cxspltrParam, so the panel's containers
// disappear with it.
void TfmDocStorageTypeActions::HideParameters() {
    // The base shows its parameter panel whenever it lays it out; this form has no parameters.
    for (QWidget* w = pnParam; w && w != cxspltrParam; w = w->parentWidget())
        w->hide();
}

void TfmDocStorageTypeActions::HookBook() {
    TfmSpravEdit* edit = FBook ? FBook->SpravEdit() : nullptr;
    if (FHooked || !edit)
        return;
    FHooked = true;
    connect(edit->grBase, &TDataGrid::currentSourceRowChanged, this,
            [this] { Guard([this] { FilterByType(ChosenType()); }); });
    // The book's own deletion goes through sprav_del; a document type is deleted by its own
    // function, which knows where the type is used.
    disconnect(edit->actDel, &QAction::triggered, nullptr, nullptr);
    // Every receiver of the book's delete was disconnected first, so a click runs only this
    // deletion.
    connect(edit->actDel, &QAction::triggered, this, [this] { Guard([this] { DeleteType(); }); });
    FilterByType(ChosenType());
}

int TfmDocStorageTypeActions::ChosenType() const {
    const TfmSpravEdit* edit = FBook ? FBook->SpravEdit() : nullptr;
    const QVariant v = edit ? edit->CurrentValue(sTypeKey) : QVariant();
    // 0 when there is no book, no edit form or no key; FilterByType(0) then keeps only rows whose
    // type reads "0".
    return v.isValid() && !v.isNull() ? v.toInt() : 0;
}

void TfmDocStorageTypeActions::LoadActions() {
    // The modified ticks are dropped with the rows they were made on.
    RunLoad(
        [this] { return ExecFuncExt(QStringLiteral("silva.doc_storage_type_actions_get"), {Token()}, 1); },
        [this] { LoadActions(); });
    // The reload replaced the rows, so the modified flag is cleared directly and the filter
    // reapplied to them.
    FDataModify = false;
    FilterByType(FType);
    UpdateActions();
}

void TfmDocStorageTypeActions::FilterByType(int typeId) {
    FType = typeId;
    const int column = dsBase->fieldColumn(sTypeKey);
    // Before the rows carry the type column only FType is stored; the next call after a load
    // applies it.
    if (column < 0)
        return;
    FTypeFilter->setFilterKeyColumn(column);
    // The pattern is anchored, so type 1 matches "1" but not "12" or "21".
    FTypeFilter->setFilterRegularExpression(QRegularExpression(QStringLiteral("^%1$").arg(typeId)));
}

QList<TTypeTicks> TfmDocStorageTypeActions::TicksPerType(const TClientDataSet& rows) {
    QList<TTypeTicks> out;
    const int type = rows.FieldDefs().IndexOf(sTypeKey);
    const int action = rows.FieldDefs().IndexOf(QStringLiteral("storage_action_id"));
    const int tick = rows.FieldDefs().IndexOf(QStringLiteral("is_action"));
    // Without any of the three columns the list is empty and saving sends nothing.
    if (type < 0 || action < 0 || tick < 0)
        return out;
    // Example: rows (type 5, action 1, ticked), (5, 2, unticked), (7, 3, unticked) and (5, 4,
    // ticked) give {5, "1,4"} and {7, ""}. The entry is made before the tick check, so an
    // all-unticked type is still sent with empty actions.
    for (int r = 0; r < rows.RecordCount(); ++r) {
        if (rows.CellIsNull(r, type))
            continue;
        const int id = rows.CellValue(r, type).toInt();
        auto it = std::find_if(out.begin(), out.end(), [id](const TTypeTicks& t) { return t.typeId == id; });
        if (it == out.end()) {
            out.append({id, QString()});
            it = out.end() - 1;
        }
        if (rows.CellIsNull(r, tick) || !rows.CellValue(r, tick).toBool() || rows.CellIsNull(r, action))
            continue;
        if (!it->actions.isEmpty())
            it->actions += u',';
        it->actions += rows.CellValue(r, action).toString();
    }
    return out;
}

void TfmDocStorageTypeActions::DataSetSave() {
    TClientDataSet* rows = dbBase ? dbBase->DataSet() : nullptr;
    if (!rows || !rows->Active())
        return;
    QStringList refused;
    // Every type in the rows is sent, changed or not, and each answer is judged on its own.
    for (const TTypeTicks& t : TicksPerType(*rows)) {
        const auto answer = ExecFunc(QStringLiteral("silva.doc_storage_type_actions_set"),
                                     {QString::number(t.typeId), Token(), t.actions});
        const QString why = Refusal(answer.get());
        if (!why.isEmpty())
            refused << QStringLiteral("Тип документа %1: %2").arg(t.typeId).arg(why);
    }
    // No reload after a refusal, so the form keeps every tick and stays modified.
    if (!refused.isEmpty()) {
        // The refused types keep their ticks on the form; the others are saved already.
        ShowError(QStringLiteral("Действия не сохранены.\n") + refused.join(u'\n'), sError);
        return;
    }
    LoadActions();
}

void TfmDocStorageTypeActions::DataSetCancel() {
    // Cancel does nothing without changes; refresh asks only when there are changes, and both
    // reload after a yes.
    if (!DataModify())
        return;
    if (!ShowQuestion(QStringLiteral("Вы желаете отменить все внесенные изменения? Вы уверены?"),
                      QStringLiteral("Отмена")))
        return;
    LoadActions();
}

void TfmDocStorageTypeActions::DataSetRefresh() {
    if (DataModify() &&
        !ShowQuestion(QStringLiteral("Вы желаете отменить все внесенные изменения? Вы уверены?"),
                      QStringLiteral("Отмена")))
        return;
    LoadActions();
}

void TfmDocStorageTypeActions::UpdateActions() {
    TfmBaseGrid::UpdateActions();
    actCancel->setEnabled(DataModify());
}

void TfmDocStorageTypeActions::DeleteType() {
    DeleteType(ChosenType());
}

bool TfmDocStorageTypeActions::DeleteType(int typeId) {
    if (typeId <= 0)
        return false;
    if (!ShowQuestion(QStringLiteral("Удалить запись? Вы уверены?"), QStringLiteral("Удаление записи")))
        return false;
    const auto answer = ExecFunc(QStringLiteral("doc_storage_types_del"), {QString::number(typeId)});
    const QString why = Refusal(answer.get());
    if (!why.isEmpty()) {
        // A code of "23503" replaces the server's text with the fixed in-use message; other
        // refusals show the server's text.
        ShowError(ResultCode(answer.get()) == QLatin1String("23503") ? sInUse : why, sError);
        return false;
    }
    // The book is refreshed first, so ChosenType reads the book's new current row when filtering.
    if (TfmSpravEdit* edit = FBook ? FBook->SpravEdit() : nullptr)
        edit->DataSetRefresh();
    LoadActions();
    FilterByType(ChosenType());
    return true;
}

TfmSprav* TfmDocStorageTypeActions::Book() const {
    return FBook.data();
}
