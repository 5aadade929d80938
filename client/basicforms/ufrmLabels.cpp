/*
 * The label list, filtered by the department levels of the base form, responsible employee,
 * storage document number, status, label number range and date range, with a grid of counts per
 * organisation and status below it. Each load sends one parameter list to labels_get for the rows
 * and to labels_count_get for the counts, and remembers it in FLastParams so that refresh repeats
 * the same query. The first show loads with InitialParams built from the session; later searches
 * use LabelsParams after CheckParams accepts the panel. Toolbar actions open the label card for
 * create and delete, a change card for edit, the label history and the storage document. Each
 * action is enabled by permits, the current row and its status.
 */
#include "ufrmLabels.h"

#include "TClientDataSet.h"
#include "TDataSetModel.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uFormFactory.h"
#include "uFormState.h"
#include "uLabelRules.h"
#include "uListFilter.h"
#include "uMessages.h"
#include "uProgress.h"
#include "uResource.h"
#include "ufmBaseGridCard.h"
#include "ufrmLabelsAdd.h"
#include "ufrmLabelsHistory.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QProgressBar>
#include <QSplitter>
#include <QToolBar>

namespace {

// TextOrNull and InitialParams send this for an empty parameter.
const QString sNull = QStringLiteral("~NULL");
const QString sTitle = QStringLiteral("Бирки");
const QString sInfo = QStringLiteral("Информация");
// Dates the list takes for a period left open.
const QDate sEarliest(2015, 1, 1);
const QDate sLatest(2030, 12, 31);

const TSessionInfo* Session() {
    const TResource* r = TResource::Instance();
    // Without a resource this returns null, and callers fall back to 0 for the department and the
    // level.
    return r ? &r->SessionInfo : nullptr;
}

QString DayParam(const QDate& day) {
    // Dates go to the server as yyyy-MM-dd, for example 2024-03-05.
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

QString TextOrNull(const QString& text) {
    const QString t = text.trimmed();
    // Text made only of spaces counts as empty and becomes sNull.
    return t.isEmpty() ? sNull : t;
}

TGridColumn CountColumn(const QString& field, const QString& caption, int width) {
    TGridColumn c;
    c.fieldName = field;
    c.caption = caption;
    c.width = width;
    return c;
}

} // namespace

TfrmLabels::TfrmLabels(const TFormArgs& args)
    : TfmBaseGridFilterDep(args)
    , lcbEmployee(new TLookupComboBox(this))
    , eNumber_Doc(new TTextEdit(this))
    , eLabel_From(new TTextEdit(this))
    , eLabel_To(new TTextEdit(this))
    , lcbStatus_Labels(new TLookupComboBox(this))
    , deDate_From(new TDateEdit(this))
    , deDate_To(new TDateEdit(this))
    , grCnt(new TDataGrid(this))
    , dsBaseCnt(new TDataSetModel(nullptr, this))
    , pbLoad(new QProgressBar(this))
    , FEmployeesModel(new TDataSetModel(nullptr, this))
    , FStatusesModel(new TDataSetModel(nullptr, this)) {
    setWindowTitle(sTitle);
    ReadFormDescription();
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("labels_id");
    InitDepartmentFilter();

    lcbEmployee->setObjectName(QStringLiteral("lcbEmployee"));
    eNumber_Doc->setObjectName(QStringLiteral("eNumber_Doc"));
    eLabel_From->setObjectName(QStringLiteral("eLabel_From"));
    eLabel_To->setObjectName(QStringLiteral("eLabel_To"));
    lcbStatus_Labels->setObjectName(QStringLiteral("lcbStatus_Labels"));
    deDate_From->setObjectName(QStringLiteral("deDate_From"));
    deDate_To->setObjectName(QStringLiteral("deDate_To"));
    lcbEmployee->setMinimumWidth(200);
    lcbStatus_Labels->setMinimumWidth(180);
    eNumber_Doc->setMaxLength(50);
    for (TTextEdit* e : {eLabel_From, eLabel_To})
        e->setMaxLength(12);
    // Every filter editor gets a clear button, so each condition can be dropped on its own.
    for (QWidget* e : std::initializer_list<QWidget*>{lcbEmployee, eNumber_Doc, eLabel_From, eLabel_To,
                                                      lcbStatus_Labels, deDate_From, deDate_To})
        CreateClearAction(e);
    AddParamEditor(QStringLiteral("Ответственный сотрудник"), lcbEmployee);
    AddParamEditor(QStringLiteral("Номер складского документа"), eNumber_Doc);
    AddParamEditor(QStringLiteral("Статус бирки"), lcbStatus_Labels);
    AddParamRange(QStringLiteral("Номер бирки с"), eLabel_From, QStringLiteral("по"), eLabel_To);
    AddParamRange(QStringLiteral("Дата с"), deDate_From, QStringLiteral("по"), deDate_To);
    // The date range starts as today at both ends, the same day InitialParams uses.
    const QDate today = ServerToday();
    deDate_From->setEditValue(today.startOfDay());
    deDate_To->setEditValue(today.startOfDay());

    // The counts under the labels.
    grCnt->setObjectName(QStringLiteral("grCnt"));
    grCnt->setAccessibleName(QStringLiteral("Количество бирок по статусам"));
    grCnt->setColumns({CountColumn(QStringLiteral("organization_name"), QStringLiteral("Организация"), 260),
                       CountColumn(QStringLiteral("status_name"), QStringLiteral("Статус"), 160),
                       CountColumn(QStringLiteral("label_count"), QStringLiteral("Количество бирок"), 120)});
    grCnt->setModel(dsBaseCnt);
    grCnt->setMinimumHeight(90);
    // When the grid box has a layout, the main grid is replaced by a vertical splitter that holds
    // it above the counts grid in a 4 to 1 ratio, and the progress bar goes underneath. Without a
    // layout, neither grid nor bar is placed.
    if (QLayout* grid = gbGridBase->layout()) {
        auto* split = new QSplitter(Qt::Vertical, gbGridBase);
        split->setObjectName(QStringLiteral("spltCnt"));
        grid->replaceWidget(grBase, split);
        split->addWidget(grBase);
        split->addWidget(grCnt);
        split->setStretchFactor(0, 4);
        split->setStretchFactor(1, 1);
        grid->addWidget(pbLoad);
    }
    pbLoad->setObjectName(QStringLiteral("pbLoad"));
    pbLoad->setAccessibleName(QStringLiteral("Загрузка бирок"));
    // The bar stays hidden until LoadLabels shows it.
    pbLoad->setVisible(false);

    actEdit->setText(QStringLiteral("Операции с бирками"));
    actShowHistory = new QAction(QStringLiteral("Показать историю"), this);
    actShowHistory->setObjectName(QStringLiteral("actShowHistory"));
    actOpenDocStorage = new QAction(QStringLiteral("Открыть складской документ"), this);
    actOpenDocStorage->setObjectName(QStringLiteral("actOpenDocStorage"));
    connect(actShowHistory, &QAction::triggered, this, [this] { Guard([this] { ShowHistory(); }); });
    connect(actOpenDocStorage, &QAction::triggered, this, [this] { Guard([this] { OpenDocStorage(); }); });
    barMain->addSeparator();
    barMain->addAction(actShowHistory);
    barMain->addAction(actOpenDocStorage);

    pmGrid->addAction(actShowHistory);
    pmGrid->addAction(actOpenDocStorage);

    // A change at any department level reads the employees again, so the employee lookup only
    // offers people of the chosen subdivision.
    for (int level = 1; level <= LevelCount; ++level)
        connect(DepartmentEditor(level), &QComboBox::currentIndexChanged, this,
                [this] { Guard([this] { LoadEmployees(); }); });
    // Statuses are read once; employees are read here and again after each department change.
    LoadStatuses();
    LoadEmployees();
    SetLoadOnDemand(true);
}

TfrmLabels::~TfrmLabels() {
    for (TDataSetModel* m : {dsBaseCnt, FEmployeesModel, FStatusesModel})
        m->setDataSet(nullptr);
}

void TfrmLabels::LoadStatuses() {
    FStatuses =
        ExecFunc(QStringLiteral("status_labels_get"), {Token(), QStringLiteral("status_labels_code"),
                                                       QStringLiteral("NULL"), QStringLiteral("is not")});
    SetLookupRows(lcbStatus_Labels, FStatusesModel, FStatuses ? FStatuses->DataSet() : nullptr,
                  QStringLiteral("status_labels_id"), QStringLiteral("status_name"));
}

// The responsible users of the chosen subdivision; the editor is usable only when it has some.
void TfrmLabels::LoadEmployees() {
    // The model is detached before the old rows are freed, so it never shows freed rows, even when
    // no new query runs.
    FEmployeesModel->setDataSet(nullptr);
    FEmployees.reset();
    const int department = GetFilterDepartmentId();
    // With no subdivision chosen (0 or less), nothing is read, the lookup gets no rows and is
    // disabled below.
    if (department > 0)
        FEmployees =
            ExecFunc(QStringLiteral("silva.users_get"), {Token(), QStringLiteral("d.department_id"),
                                                         QString::number(department), QStringLiteral("=")});
    TClientDataSet* rows = FEmployees ? FEmployees->DataSet() : nullptr;
    SetLookupRows(lcbEmployee, FEmployeesModel, rows, QStringLiteral("user_id"), QStringLiteral("full_name"),
                  {QStringLiteral("full_name"), QStringLiteral("login")},
                  {QStringLiteral("Сотрудник"), QStringLiteral("Логин")});
    lcbEmployee->setEnabled(rows && rows->Active() && !rows->IsEmpty());
}

void TfrmLabels::showEvent(QShowEvent* event) {
    TfmBaseGridFilterDep::showEvent(event);
    // Only the first show loads. Later shows, for example after a dialog closes, keep the list as
    // it is.
    if (FShownBefore)
        return;
    FShownBefore = true;
    SetActiveFormCaption(windowTitle());
    LoadLabels(InitialParams());
}

int TfrmLabels::QueryDepartment() const {
    const int chosen = GetFilterDepartmentId();
    // Without a chosen subdivision, the user's own department is used, or 0 when there is no
    // session.
    if (chosen > 0)
        return chosen;
    const TSessionInfo* s = Session();
    return s ? s->UserDepId : 0;
}

int TfrmLabels::QueryLevel() const {
    // The deepest level with a value wins. With levels 1 and 2 filled, the result is 2.
    for (int level = LevelCount; level >= 1; --level)
        if (!isNullValue(DepartmentEditor(level)->editValue()))
            return level;
    const TSessionInfo* s = Session();
    const int level = s ? s->UserLevel : 0;
    const bool numbers = !eLabel_From->text().trimmed().isEmpty() || !eLabel_To->text().trimmed().isEmpty() ||
                         !eNumber_Doc->text().trimmed().isEmpty();
    // With no level chosen, a user below level 4 who typed a label bound or a document number gets
    // level 0. Example: a level-2 user with a document number gets 0, while a level-4 user keeps 4
    // either way.
    return level < 4 && numbers ? 0 : level;
}

bool TfrmLabels::CheckParams() {
    for (TTextEdit* e : {eLabel_From, eLabel_To})
        if (!e->text().trimmed().isEmpty() && !IsLabelNumber(e->text())) {
            ShowInfo(LabelNumberMessage, sInfo);
            e->setFocus();
            return false;
        }
    // The first fault that CheckLabelRange finds is reported, and the focus goes to the lower
    // bound.
    if (const TLabelRangeFault fault = CheckLabelRange(eLabel_From->text(), eLabel_To->text(), false);
        fault != TLabelRangeFault::None) {
        ShowInfo(LabelRangeMessage(fault), sInfo);
        eLabel_From->setFocus();
        return false;
    }
    // These are the same open-end dates that LabelsParams sends, so the check matches the query.
    const QDate from = isNullValue(deDate_From->editValue()) ? sEarliest : deDate_From->editValue().toDate();
    const QDate to = isNullValue(deDate_To->editValue()) ? sLatest : deDate_To->editValue().toDate();
    if (from > to) {
        ShowInfo(QStringLiteral("Не корректно задан диапазон дат."), sInfo);
        deDate_From->setFocus();
        return false;
    }
    // Below level 3, a search needs a document number or a label bound. A department and dates
    // alone are refused as too large. Example: a level-2 user with no department and no numbers
    // gets level 2 and is refused. Once numbers are typed, QueryLevel may drop to 0, but this test
    // then passes because a number is present.
    if (QueryLevel() < 3 && eNumber_Doc->text().trimmed().isEmpty() &&
        eLabel_From->text().trimmed().isEmpty() && eLabel_To->text().trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("Большая выборка. Необходимо заполнить хоть один параметр отбора."), sInfo);
        eNumber_Doc->setFocus();
        return false;
    }
    return true;
}

QStringList TfrmLabels::LabelsParams() const {
    const QDate from = isNullValue(deDate_From->editValue()) ? sEarliest : deDate_From->editValue().toDate();
    const QDate to = isNullValue(deDate_To->editValue()) ? sLatest : deDate_To->editValue().toDate();
    // Ten parameters in a fixed order: token, department, level, employee, document, from, to,
    // status, first day and last day. InitialParams must keep the same order.
    return {Token(),
            QString::number(QueryDepartment()),
            QString::number(QueryLevel()),
            GetParamDB(lcbEmployee),
            TextOrNull(eNumber_Doc->text()),
            TextOrNull(eLabel_From->text()),
            TextOrNull(eLabel_To->text()),
            GetParamDB(lcbStatus_Labels),
            DayParam(from),
            DayParam(to)};
}

QStringList TfrmLabels::InitialParams() const {
    const TSessionInfo* s = Session();
    const int level = s ? s->UserLevel : 0;
    const QString today = DayParam(ServerToday());
    return {Token(),
            level <= 2 ? QStringLiteral("0") : QString::number(s ? s->UserDepId : 0),
            QString::number(level),
            sNull,
            sNull,
            sNull,
            sNull,
            sNull,
            today,
            today};
}

bool TfrmLabels::LoadLabels(const QStringList& params) {
    FLastParams = params;
    // The bar is shown for the list read and hidden again once the counts are in.
    SetProgress(pbLoad, true, 0, 2, 0);
    const bool ok = LoadList(QStringLiteral("labels_get"), params);
    SetProgress(pbLoad, true, -1, -1, 1);
    // The counts model lets go of the old rows before dbBaseCnt replaces and frees them.
    dsBaseCnt->setDataSet(nullptr);
    // The counts are read even when the list failed; the returned flag reflects only the list.
    dbBaseCnt = ExecFunc(QStringLiteral("labels_count_get"), params);
    dsBaseCnt->setDataSet(dbBaseCnt ? dbBaseCnt->DataSet() : nullptr);
    SetProgress(pbLoad, false, -1, -1, 2);
    UpdateActions();
    return ok;
}

TClientDataSet* TfrmLabels::CountRows() const {
    // Null until the first load has read the counts.
    return dbBaseCnt ? dbBaseCnt->DataSet() : nullptr;
}

void TfrmLabels::ApplyFilter() {
    if (CheckParams())
        LoadLabels(LabelsParams());
}

void TfrmLabels::DataSetRefresh() {
    // Before any load, the base refresh runs instead of repeating a query.
    if (FLastParams.isEmpty())
        TfmBaseGridFilterDep::DataSetRefresh();
    else
        LoadLabels(FLastParams);
}

int TfrmLabels::ExecDialog(QDialog* dialog) {
    return dialog->exec();
}

bool TfrmLabels::RunLabelCard(const QString& className, const QString& formName, int workMode) {
    // The form is owned here and deleted on every path. ClaimFront runs on each exit, including
    // when InitCard or the dialog throws.
    std::unique_ptr<QWidget> form(CreateFormByName(className, formName, this, {}, 0, false, false));
    auto* card = dynamic_cast<TfmBaseGridCard*>(form.get());
    if (!card) {
        ClaimFront();
        return false;
    }
    bool ok = false;
    try {
        card->InitCard(workMode, dbBase.get());
        ok = ExecCard(card) == QDialog::Accepted;
    } catch (...) {
        ClaimFront();
        throw;
    }
    // The filter is reset only after an accepted create, and only when the card really is a
    // TfrmLabelsAdd.
    if (ok && workMode == TfrmLabelsAdd::ModeCreate) {
        // The registered range is what the clerk wants to see next.
        if (const auto* add = dynamic_cast<const TfrmLabelsAdd*>(card)) {
            // Only the first enabled level that has a value is cleared; disabled levels keep
            // theirs.
            for (int level = 1; level <= LevelCount; ++level)
                if (DepartmentEditor(level)->isEnabled() &&
                    !isNullValue(DepartmentEditor(level)->editValue())) {
                    ClearDepartmentLevel(level);
                    break;
                }
            // The employee, document and status editors are cleared when they implement
            // TFieldBinding.
            for (QWidget* e : std::initializer_list<QWidget*>{lcbEmployee, eNumber_Doc, lcbStatus_Labels})
                if (auto* b = dynamic_cast<TFieldBinding*>(e))
                    b->clearValue();
            // The label range from the card, together with today's dates, shapes the LoadLabels
            // call that DataSetInsert makes next.
            eLabel_From->setText(add->NumberFrom());
            eLabel_To->setText(add->NumberTo());
            const QDate today = ServerToday();
            deDate_From->setEditValue(today.startOfDay());
            deDate_To->setEditValue(today.startOfDay());
        }
    }
    // The card is destroyed before this form claims the front again.
    form.reset();
    ClaimFront();
    return ok;
}

int TfrmLabels::CurrentStatus() const {
    const QVariant v = CurrentValue(QStringLiteral("status_labels_id"));
    // A null status counts as 0.
    return isNullValue(v) ? 0 : v.toInt();
}

void TfrmLabels::DataSetInsert() {
    // The reload uses LabelsParams built from the filter that was just reset, without running
    // CheckParams.
    if (RunLabelCard(QStringLiteral("TfrmLabelsAdd"), QStringLiteral("frmLabelsAdd"),
                     TfrmLabelsAdd::ModeCreate))
        LoadLabels(LabelsParams());
}

void TfrmLabels::DataSetDelete() {
    // A row can be deleted only when LabelDeletable allows its status.
    if (!HasRows() || !LabelDeletable(CurrentStatus()))
        return;
    // The dialog deletes the range; the list only reads again what is left.
    if (RunLabelCard(QStringLiteral("TfrmLabelsAdd"), QStringLiteral("frmLabelsAdd"),
                     TfrmLabelsAdd::ModeDelete))
        DataSetRefresh();
}

void TfrmLabels::DataSetEdit() {
    if (!HasRows() || !LabelOperable(CurrentStatus()))
        return;
    // Edit opens a different card class, always in mode 1, and only for statuses that
    // LabelOperable allows.
    if (RunLabelCard(QStringLiteral("TfrmLabelsChange"), QStringLiteral("frmLabelsChange"), 1))
        DataSetRefresh();
}

void TfrmLabels::ShowHistory() {
    const QVariant id = CurrentValue(QStringLiteral("labels_id"));
    // A row without labels_id opens nothing.
    if (isNullValue(id))
        return;
    std::unique_ptr<QWidget> form(CreateFormByName(QStringLiteral("TfrmLabelsHistory"),
                                                   QStringLiteral("frmLabelsHistory"), this, {}, id));
    if (auto* dialog = qobject_cast<QDialog*>(form.get()))
        ExecDialog(dialog);
    ClaimFront();
}

void TfrmLabels::OpenDocStorage() {
    const QString number = CurrentValue(QStringLiteral("number_doc")).toString().trimmed();
    if (number.isEmpty())
        return;
    const auto docs = ExecFunc(QStringLiteral("docs_storages_get"),
                               {Token(), QStringLiteral("A.number_doc"),
                                QStringLiteral("''") + number + QStringLiteral("''"), QStringLiteral("=")});
    TClientDataSet* rows = docs ? docs->DataSet() : nullptr;
    if (!rows || !rows->Active() || rows->IsEmpty()) {
        ShowInfo(QStringLiteral("Складской документ %1 не найден.").arg(number), sInfo);
        return;
    }
    // The first matching document is opened. A missing doc_storage_id field gives id 0.
    rows->First();
    const QVariant id = rows->FindField(QStringLiteral("doc_storage_id"))
                            ? rows->FieldByName(QStringLiteral("doc_storage_id"))->Value()
                            : QVariant(0);
    std::unique_ptr<QWidget> form(CreateFormByName(QStringLiteral("TfrmDocsStoragesAdd"),
                                                   QStringLiteral("frmDocsStoragesAdd"), this, {}, id));
    // A grid card is set up in edit mode with the documents just read; any other dialog is simply
    // shown.
    if (auto* card = dynamic_cast<TfmBaseGridCard*>(form.get())) {
        card->InitCard(1, docs.get());
        card->setWindowTitle(QStringLiteral("Редактирование"));
        ExecCard(card);
    } else if (auto* dialog = qobject_cast<QDialog*>(form.get())) {
        dialog->setWindowTitle(QStringLiteral("Редактирование"));
        ExecDialog(dialog);
    }
    ClaimFront();
}

void TfrmLabels::UpdateActions() {
    TfmBaseGridFilterDep::UpdateActions();
    // Returns early while this form's own actions do not exist yet.
    if (!actShowHistory)
        return;
    const bool open = dbBase && dbBase->DataSet() && dbBase->DataSet()->Active();
    const bool rows = HasRows();
    const int status = rows ? CurrentStatus() : 0;
    // Permits 1, 2 and 4 allow new, edit and delete. New also needs an open list data set, while
    // edit and delete need a current row whose status allows the action.
    actNew->setEnabled(PermitAllows(pPermitsStr(), 1) && open);
    actDel->setEnabled(PermitAllows(pPermitsStr(), 4) && rows && LabelDeletable(status));
    actEdit->setEnabled(PermitAllows(pPermitsStr(), 2) && rows && LabelOperable(status));
    actShowHistory->setEnabled(rows);
    actOpenDocStorage->setEnabled(rows &&
                                  !CurrentValue(QStringLiteral("number_doc")).toString().trimmed().isEmpty());
}
