/*
 * Shows the registry of movements through storages, grouped by storage name. The constructor names
 * and binds the filter editors, gives several lookups a chooser through the replaceable Chooser,
 * and loads the employees and document types. ApplyFilter refuses a bad period or no document type
 * and builds the filter triple from the editors' field bindings. It appends the counterparty kind
 * and the journal's own conditions, then calls registry_operations_storages_get with owner type,
 * department, level and machine, showing a busy bar and restoring the previous current row. Rows
 * open the storage document card or, once storages_get finds their storage, the storage card.
 */
#include "ufmStorageOperations.h"

#include "TClientDataSet.h"
#include "TDataSetModel.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uFormFactory.h"
#include "uFormState.h"
#include "uListFilter.h"
#include "uListLookup.h"
#include "uLookupBinding.h"
#include "uMessages.h"
#include "uProgress.h"
#include "uResource.h"
#include "ufmBaseGridCard.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>
#include <QStyle>
#include <QToolBar>

namespace {

const QString sNullParam = QStringLiteral("~NULL");
const QString sTitle = QStringLiteral("Реестр движения по складам");
const QString sInfo = QStringLiteral("Информация");

const TSessionInfo* Session() {
    const TResource* r = TResource::Instance();
    // Null without a resource instance; department and level then fall back to 0.
    return r ? &r->SessionInfo : nullptr;
}

// The stored value of a combo box item (its data), or an invalid value without a choice.
QVariant ItemValue(const TComboBox* box) {
    // A cleared combo box has index -1, so it yields an invalid value and adds no condition.
    return box->currentIndex() < 0 ? QVariant() : box->currentData();
}

} // namespace

TfmStorageOperations::TfmStorageOperations(const TFormArgs& args)
    : TfmBaseGridFilterDep(args)
    , pnOwnerType(new QWidget(this))
    , rbOrganization(new QRadioButton(QStringLiteral("Владелец склада"), pnOwnerType))
    , rbDepartment(new QRadioButton(QStringLiteral("Подразделение"), pnOwnerType))
    , rbOrgHarv(new QRadioButton(QStringLiteral("Комплекс услуг"), pnOwnerType))
    , cxdeBegin(new TDateEdit(this))
    , cxdeEnd(new TDateEdit(this))
    , cxccbDocTypes(new TCheckComboBox(this))
    , cxlcbStatus(new TLookupComboBox(this))
    , cxlcbBasisType(new TLookupComboBox(this))
    , cxlcbStorageLeave(new TLookupComboBox(this))
    , cxlcbOrgLeave(new TLookupComboBox(this))
    , cxlcbStoragePosting(new TLookupComboBox(this))
    , cxlcbOrgPosting(new TLookupComboBox(this))
    , cxlcbEmployee(new TLookupComboBox(this))
    , cxbeMachine(new TButtonEdit(this))
    , cxteLabelNumber(new TTextEdit(this))
    , cxteQuarter(new TTextEdit(this))
    , cxteOutlined(new TTextEdit(this))
    , cxlcbSpecies(new TLookupComboBox(this))
    , cxlcbSortiment(new TLookupComboBox(this))
    , cxlcbSort(new TLookupComboBox(this))
    , cxlcbDiamGroup(new TLookupComboBox(this))
    , cxteLengthFrom(new TTextEdit(this))
    , cxteLengthTo(new TTextEdit(this))
    , cxcbTechnicalFit(new TComboBox(this))
    , cxcbCounterpartyKind(new TComboBox(this))
    , chbOnlyOrder(new QCheckBox(QStringLiteral("Только склады Ордера"), this))
    , chbExcludeOrder(new QCheckBox(QStringLiteral("Исключить склады Ордера"), this))
    , pbLoad(new QProgressBar(this))
    , FEmployeesModel(new TDataSetModel(nullptr, this)) {
    setWindowTitle(sTitle);
    ReadFormDescription();
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("operation_storage_id");
    // Opens a list form to pick a key; every handler treats an invalid answer as no choice. As a
    // member it can be replaced.
    Chooser = [this](const QString& className, const QString& formName, const QVariant& current) {
        return OpenListLookup(this, className, formName, current);
    };

    const QList<QPair<QWidget*, QString>> names = {
        {pnOwnerType, QStringLiteral("pnOwnerType")},
        {rbOrganization, QStringLiteral("rbOrganization")},
        {rbDepartment, QStringLiteral("rbDepartment")},
        {rbOrgHarv, QStringLiteral("rbOrgHarv")},
        {cxdeBegin, QStringLiteral("cxdeBegin")},
        {cxdeEnd, QStringLiteral("cxdeEnd")},
        {cxccbDocTypes, QStringLiteral("cxccbDocTypes")},
        {cxlcbStatus, QStringLiteral("cxlcbStatus")},
        {cxlcbBasisType, QStringLiteral("cxlcbBasisType")},
        {cxlcbStorageLeave, QStringLiteral("cxlcbStorageLeave")},
        {cxlcbOrgLeave, QStringLiteral("cxlcbOrgLeave")},
        {cxlcbStoragePosting, QStringLiteral("cxlcbStoragePosting")},
        {cxlcbOrgPosting, QStringLiteral("cxlcbOrgPosting")},
        {cxlcbEmployee, QStringLiteral("cxlcbEmployee")},
        {cxbeMachine, QStringLiteral("cxbeMachine")},
        {cxteLabelNumber, QStringLiteral("cxteLabelNumber")},
        {cxteQuarter, QStringLiteral("cxteQuarter")},
        {cxteOutlined, QStringLiteral("cxteOutlined")},
        {cxlcbSpecies, QStringLiteral("cxlcbSpecies")},
        {cxlcbSortiment, QStringLiteral("cxlcbSortiment")},
        {cxlcbSort, QStringLiteral("cxlcbSort")},
        {cxlcbDiamGroup, QStringLiteral("cxlcbDiamGroup")},
        {cxteLengthFrom, QStringLiteral("cxteLengthFrom")},
        {cxteLengthTo, QStringLiteral("cxteLengthTo")},
        {cxcbTechnicalFit, QStringLiteral("cxcbTechnicalFit")},
        {cxcbCounterpartyKind, QStringLiteral("cxcbCounterpartyKind")},
        {chbOnlyOrder, QStringLiteral("chbOnlyOrder")},
        {chbExcludeOrder, QStringLiteral("chbExcludeOrder")},
        {pbLoad, QStringLiteral("pbLoad")}};
    for (const auto& [w, n] : names)
        w->setObjectName(n);

    auto* owner = new QHBoxLayout(pnOwnerType);
    owner->setContentsMargins(0, 0, 0, 0);
    for (QRadioButton* rb : {rbOrganization, rbDepartment, rbOrgHarv}) {
        rb->setAccessibleName(rb->text());
        owner->addWidget(rb);
    }
    // The storage owner is the default owner type, sent as "0".
    rbOrganization->setChecked(true);
    for (QCheckBox* c : {chbOnlyOrder, chbExcludeOrder})
        c->setAccessibleName(c->text());
    // The two scopes exclude each other.
    connect(chbOnlyOrder, &QCheckBox::toggled, this, [this](bool on) {
        // Checking one scope unchecks the other; unchecking leaves the other alone, so both may be
        // off.
        if (on)
            chbExcludeOrder->setChecked(false);
    });
    connect(chbExcludeOrder, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            chbOnlyOrder->setChecked(false);
    });

    // The generic filter takes these bindings; the journal's own conditions are added in order.
    cxlcbStatus->setFieldName(QStringLiteral("A.doc_storage_status_id"));
    // These are the columns the generic filter names for the lookups' values; the text, combo and
    // check editors get no field name here and go through AppendJournalConditions.
    cxlcbBasisType->setFieldName(QStringLiteral("A.basis_document_type_id"));
    cxlcbStorageLeave->setFieldName(QStringLiteral("A.storage_id"));
    cxlcbOrgLeave->setFieldName(QStringLiteral("A.organization_id"));
    cxlcbStoragePosting->setFieldName(QStringLiteral("A.storage_counterparty_id"));
    cxlcbOrgPosting->setFieldName(QStringLiteral("A.organization_counterparty_id"));
    cxlcbEmployee->setFieldName(QStringLiteral("A.employee_id"));
    cxlcbSpecies->setFieldName(QStringLiteral("A.wood_group_type_id"));
    cxlcbSortiment->setFieldName(QStringLiteral("A.wood_class_id"));
    cxlcbSort->setFieldName(QStringLiteral("A.wood_sort_id"));
    cxlcbDiamGroup->setFieldName(QStringLiteral("A.wooddiam_group_id"));

    // Every bound lookup takes the list's key and display columns, a minimum width of 200 and a
    // clear button.
    const auto bind = [](TLookupComboBox* e, const TLookupSource& source, const QString& key,
                         const QString& list) {
        e->setMinimumWidth(200);
        BindLookup(e, source, {key, list, {}, {}}, TLookupClear::Button);
    };
    bind(cxlcbStatus, CommonList(QStringLiteral("dbDocStorageStatus")),
         QStringLiteral("doc_storage_status_id"), QStringLiteral("doc_storage_status_name"));
    bind(cxlcbBasisType, CommonList(QStringLiteral("dbBasisDocumentTypes")),
         QStringLiteral("basis_document_type_id"), QStringLiteral("short_name"));
    bind(cxlcbStorageLeave, CommonList(QStringLiteral("dbStoragesLeave")), QStringLiteral("storage_id"),
         QStringLiteral("full_name"));
    bind(cxlcbStoragePosting, CommonList(QStringLiteral("dbStoragesCounterparty")),
         QStringLiteral("storage_id"), QStringLiteral("full_name"));
    // Both organization editors read the same common list, while the two storage editors read
    // different lists.
    bind(cxlcbOrgLeave, CommonList(QStringLiteral("dbOrganization")), QStringLiteral("organization_id"),
         QStringLiteral("short_name"));
    bind(cxlcbOrgPosting, CommonList(QStringLiteral("dbOrganization")), QStringLiteral("organization_id"),
         QStringLiteral("short_name"));
    bind(cxlcbSpecies, CommonList(QStringLiteral("dbPoroda")), QStringLiteral("wood_group_type_id"),
         QStringLiteral("short_name"));
    bind(cxlcbSortiment, CommonList(QStringLiteral("dbSortiment")), QStringLiteral("wood_class_id"),
         QStringLiteral("short_name"));
    bind(cxlcbSort, CommonList(QStringLiteral("dbSort")), QStringLiteral("wood_sort_id"),
         QStringLiteral("short_name"));
    bind(cxlcbDiamGroup, CommonList(QStringLiteral("dbWoodDiamGroups")), QStringLiteral("wooddiam_group_id"),
         QStringLiteral("short_name"));
    // The employee lookup has its own model, filled by LoadEmployees rather than from a common
    // list.
    cxlcbEmployee->setMinimumWidth(200);
    cxlcbEmployee->setLookup(FEmployeesModel, QStringLiteral("employee_id"), QStringLiteral("short_name"),
                             {QStringLiteral("short_name"), QStringLiteral("organization_name")},
                             {QStringLiteral("Фамилия И.О."), QStringLiteral("Организация")});
    // Choosers go on six editors; each becomes an entry of the editor's context menu.
    AddChooseButton(cxlcbStorageLeave, QStringLiteral("TfrmStorages"), QStringLiteral("frmStorages"));
    AddChooseButton(cxlcbStoragePosting, QStringLiteral("TfrmStorages"), QStringLiteral("frmStorages"));
    AddChooseButton(cxlcbOrgLeave, QStringLiteral("TfrmOrganizations"), QStringLiteral("frmOrganizations"));
    AddChooseButton(cxlcbOrgPosting, QStringLiteral("TfrmOrganizations"), QStringLiteral("frmOrganizations"));
    AddChooseButton(cxlcbEmployee, QStringLiteral("TfrmEmployees"), QStringLiteral("frmEmployees"));
    AddChooseButton(cxlcbSpecies, QStringLiteral("TfrmWoodGroupTypes"), QStringLiteral("frmWoodGroupTypes"));

    // The vehicle is a plate text; its chooser is the machines list.
    auto* chooseMachine = new QAction(QStringLiteral("Выбрать"), cxbeMachine);
    // The machine editor holds free text; its chooser writes the chosen value in, beside a clear
    // button.
    chooseMachine->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    connect(chooseMachine, &QAction::triggered, this, [this] {
        Guard([this] {
            const QVariant chosen =
                Chooser(QStringLiteral("TfrmMachines"), QStringLiteral("frmMachines"), {});
            SetActiveFormCaption(sTitle);
            if (chosen.isValid())
                cxbeMachine->setEditValue(chosen);
        });
    });
    SetEditButtons(cxbeMachine, {TEditButtonKind::bkEllipsis, TEditButtonKind::bkGlyph},
                   {chooseMachine, CreateClearAction(cxbeMachine)});

    for (TTextEdit* e : {cxteLabelNumber, cxteQuarter, cxteOutlined, cxteLengthFrom, cxteLengthTo}) {
        // The label number takes up to 50 characters, the other four texts 20; all five get a
        // clear button.
        e->setMaxLength(e == cxteLabelNumber ? 50 : 20);
        e->setClearButtonEnabled(true);
    }
    for (TDateEdit* e : {cxdeBegin, cxdeEnd})
        SetEditButtons(e, {TEditButtonKind::bkGlyph}, {CreateClearAction(e)});
    // Technical fitness and counterparty kind store 1 or 2 as item data; both start with no
    // choice.
    cxcbTechnicalFit->addItem(QStringLiteral("Деловая"), 1);
    cxcbTechnicalFit->addItem(QStringLiteral("Дровяная"), 2);
    cxcbCounterpartyKind->addItem(QStringLiteral("Юридическое лицо"), 1);
    cxcbCounterpartyKind->addItem(QStringLiteral("Физическое лицо"), 2);
    for (TComboBox* c : {cxcbTechnicalFit, cxcbCounterpartyKind}) {
        c->setCurrentIndex(-1);
        SetEditButtons(c, {TEditButtonKind::bkGlyph}, {CreateClearAction(c)});
    }
    cxccbDocTypes->setMinimumWidth(220);
    // Document types are loaded before the editors are added; an empty list later blocks every
    // query.
    LoadDocTypes();

    // The editors are added in this order, with the department filter between owner type and
    // period.
    AddParamEditor(QStringLiteral("Тип владельца"), pnOwnerType);
    InitDepartmentFilter();
    AddParamEditor(QStringLiteral("От"), cxdeBegin);
    AddParamEditor(QStringLiteral("До"), cxdeEnd);
    AddParamEditor(QStringLiteral("Тип документа"), cxccbDocTypes);
    AddParamEditor(QStringLiteral("Статус документа"), cxlcbStatus);
    AddParamEditor(QStringLiteral("Тип документа основания"), cxlcbBasisType);
    AddParamEditor(QStringLiteral("Склад операции"), cxlcbStorageLeave);
    AddParamEditor(QStringLiteral("Организация склада операции"), cxlcbOrgLeave);
    AddParamEditor(QStringLiteral("Склад контрагента"), cxlcbStoragePosting);
    AddParamEditor(QStringLiteral("Организация склада контрагента"), cxlcbOrgPosting);
    AddParamEditor(QStringLiteral("Ответственное лицо"), cxlcbEmployee);
    AddParamEditor(QStringLiteral("Машина"), cxbeMachine);
    AddParamEditor(QStringLiteral("Номер бирки"), cxteLabelNumber);
    AddParamEditor(QStringLiteral("№ лесного кв."), cxteQuarter);
    AddParamEditor(QStringLiteral("№ такс. выд."), cxteOutlined);
    AddParamEditor(QStringLiteral("Порода"), cxlcbSpecies);
    AddParamEditor(QStringLiteral("Сортимент"), cxlcbSortiment);
    AddParamEditor(QStringLiteral("Сорт"), cxlcbSort);
    AddParamEditor(QStringLiteral("Группа диаметров"), cxlcbDiamGroup);
    AddParamEditor(QStringLiteral("Длина от"), cxteLengthFrom);
    AddParamEditor(QStringLiteral("Длина до"), cxteLengthTo);
    AddParamEditor(QStringLiteral("Техническая годность"), cxcbTechnicalFit);
    AddParamEditor(QStringLiteral("Вид контрагента"), cxcbCounterpartyKind);
    AddParamEditor(QStringLiteral("Склады Ордера"), chbOnlyOrder);
    AddParamEditor(QString(), chbExcludeOrder);

    // The load runs on this thread; the bar says that it runs.
    pbLoad->setAccessibleName(QStringLiteral("Загрузка данных"));
    // The bar goes at the top of the grid's layout, hidden until a load runs and without text.
    pbLoad->setTextVisible(false);
    pbLoad->setMaximumHeight(8);
    pbLoad->hide();
    if (auto* box = qobject_cast<QBoxLayout*>(gbGridBase->layout()))
        box->insertWidget(0, pbLoad);

    // Edit opens the storage document card through DataSetEdit, and new and delete are hidden.
    actEdit->setText(QStringLiteral("Редактирование"));
    actStorageCard = new QAction(QStringLiteral("Карточка склада"), this);
    actStorageCard->setObjectName(QStringLiteral("actStorageCard"));
    connect(actStorageCard, &QAction::triggered, this, [this] { Guard([this] { OpenStorageCard(); }); });
    barMain->addSeparator();
    barMain->addAction(actStorageCard);
    pmGrid->addAction(actStorageCard);
    actNew->setVisible(false);
    actDel->setVisible(false);

    // Rows are grouped by storage name from the start; ApplyFilter restores the grouping after
    // each load.
    grBase->groupBy({QStringLiteral("storage_name")});
    LoadEmployees();
    SetLoadOnDemand(true);
}

TfmStorageOperations::~TfmStorageOperations() {
    // FEmployees is freed before the model, a Qt child deleted afterwards, so the model is cut
    // from the data set first.
    FEmployeesModel->setDataSet(nullptr);
}

void TfmStorageOperations::AddChooseButton(TLookupComboBox* editor, const QString& className,
                                           const QString& formName) {
    auto* choose = new QAction(QStringLiteral("Выбрать"), editor);
    choose->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    // The action belongs to the editor, so the captured editor pointer lives as long as the
    // connection's sender.
    connect(choose, &QAction::triggered, this, [this, editor, className, formName] {
        Guard([this, editor, className, formName] {
            // The editor's current value goes to the chooser; an invalid answer leaves the editor
            // unchanged.
            const QVariant chosen = Chooser(className, formName, editor->editValue());
            // The chooser claimed the front while it was open.
            SetActiveFormCaption(sTitle);
            if (chosen.isValid())
                editor->setEditValue(chosen);
        });
    });
    editor->addAction(choose);
    editor->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TfmStorageOperations::LoadEmployees() {
    // Detached first, because replacing FEmployees frees the data set the model points at.
    FEmployeesModel->setDataSet(nullptr);
    FEmployees = ExecFunc(QStringLiteral("cmb_employees_get"), {Token(), QString(), QString(), QString()});
    SetLookupRows(cxlcbEmployee, FEmployeesModel, FEmployees ? FEmployees->DataSet() : nullptr,
                  QStringLiteral("employee_id"), QStringLiteral("short_name"),
                  {QStringLiteral("short_name"), QStringLiteral("organization_name")},
                  {QStringLiteral("Фамилия И.О."), QStringLiteral("Организация")});
    CreateClearAction(cxlcbEmployee);
}

void TfmStorageOperations::LoadDocTypes() {
    // Cleared first so a second load does not duplicate items; a missing reference or column
    // leaves the list empty.
    cxccbDocTypes->clear();
    const auto types = GetSprav(QStringLiteral("v_doc_storage_types"));
    const TClientDataSet* ds = types ? types->DataSet() : nullptr;
    if (!ds || !ds->Active())
        return;
    const int id = ds->FieldDefs().IndexOf(QStringLiteral("doc_storage_type_id"));
    const int name = ds->FieldDefs().IndexOf(QStringLiteral("short_name"));
    if (id < 0 || name < 0)
        return;
    // Each item shows short_name and carries doc_storage_type_id as its checked value.
    for (int r = 0; r < ds->RecordCount(); ++r)
        cxccbDocTypes->addCheckItem(ds->CellValue(r, name).toString(), ds->CellValue(r, id).toInt());
}

void TfmStorageOperations::showEvent(QShowEvent* event) {
    TfmBaseGridFilterDep::showEvent(event);
    // Defaults are set only on the first show and only for empty dates.
    if (FShownBefore)
        return;
    FShownBefore = true;
    SetActiveFormCaption(sTitle);
    const QDate today = ServerToday();
    if (cxdeBegin->isNull())
        cxdeBegin->setEditValue(QDate(today.year(), today.month(), 1).startOfDay());
    if (cxdeEnd->isNull())
        cxdeEnd->setEditValue(today.startOfDay());
}

// rbDepartment gives "1", rbOrgHarv "2", and anything else, rbOrganization by default, "0".
QString TfmStorageOperations::OwnerType() const {
    if (rbDepartment->isChecked())
        return QStringLiteral("1");
    if (rbOrgHarv->isChecked())
        return QStringLiteral("2");
    return QStringLiteral("0");
}

// A department chosen in the filter wins over the user's own; without a session it is 0 and is
// still sent as the number.
int TfmStorageOperations::QueryDepartment() const {
    const int chosen = GetFilterDepartmentId();
    if (chosen > 0)
        return chosen;
    const TSessionInfo* s = Session();
    return s ? s->UserDepId : 0;
}

// The deepest level whose department editor has a value; with none, the session's level.
int TfmStorageOperations::QueryLevel() const {
    for (int level = LevelCount; level >= 1; --level)
        if (!isNullValue(DepartmentEditor(level)->editValue()))
            return level;
    const TSessionInfo* s = Session();
    return s ? s->UserLevel : 0;
}

QList<int> TfmStorageOperations::CheckedDocTypes() const {
    QList<int> ids;
    // The check combo's value is the list of checked item data, each turned to an int.
    for (const QVariant& v : cxccbDocTypes->editValue().toList())
        ids << v.toInt();
    return ids;
}

// Texts are copied as typed; AppendJournalConditions decides what they add.
TJournalConditions TfmStorageOperations::Conditions(const TJournalPeriod& period) const {
    TJournalConditions c;
    c.docTypes = CheckedDocTypes();
    c.labelNumber = cxteLabelNumber->text();
    c.technicalFit = ItemValue(cxcbTechnicalFit);
    c.lengthFrom = cxteLengthFrom->text();
    c.lengthTo = cxteLengthTo->text();
    c.onlyOrderStorages = chbOnlyOrder->isChecked();
    c.excludeOrderStorages = chbExcludeOrder->isChecked();
    c.quarter = cxteQuarter->text();
    c.outlined = cxteOutlined->text();
    c.period = period;
    return c;
}

void TfmStorageOperations::ApplyFilter() {
    // JournalPeriod fills empty bounds and refuses an end past the start's year: a November start
    // with a January end of the next year shows the refusal and no call is made.
    const auto period = JournalPeriod(cxdeBegin->editValue().toDate(), cxdeEnd->editValue().toDate());
    if (!period) {
        // A refused period is reported as information, and nothing is loaded.
        ShowInfo(JournalPeriodRefusal, sInfo);
        return;
    }
    // At least one document type must be checked before the server is asked.
    if (CheckedDocTypes().isEmpty()) {
        ShowInfo(JournalDocTypesRequired, sInfo);
        return;
    }
    // Order matters: the editors' bindings, then consignee_type, then the journal conditions.
    TFilterParams f = BuildFilterParams(this);
    const QVariant kind = ItemValue(cxcbCounterpartyKind);
    // The counterparty kind is compared with "=" against its item data, "1" or "2".
    if (kind.isValid())
        AppendFilterCondition(f, QStringLiteral("A.consignee_type"), kind.toString(), QStringLiteral("="));
    AppendJournalConditions(f, Conditions(*period));
    // The plate is trimmed; when empty it is sent as "~NULL".
    const QString machine = cxbeMachine->text().trimmed();
    // The current row's key is taken before the reload so the same row can be found again.
    const QVariant previous = HasRows() ? CurrentValue(FFormInfo.keyfield) : QVariant();
    SetProgress(pbLoad, true, 0, 0, 0);
    // The load runs in an immediately called lambda so that an exception hides the bar before it
    // is thrown on.
    const bool loaded = [&] {
        try {
            // Parameters in order: token, owner type, department, level, machine, then the
            // filter's fields, values and operators.
            return LoadList(QStringLiteral("registry_operations_storages_get"),
                            {Token(), OwnerType(), QString::number(QueryDepartment()),
                             QString::number(QueryLevel()), machine.isEmpty() ? sNullParam : machine,
                             f.fields, f.values, f.operators});
        } catch (...) {
            SetProgress(pbLoad, false, 0, 0, 0);
            throw;
        }
    }();
    SetProgress(pbLoad, false, 0, 0, 0);
    // A failed load returns without restoring the row, regrouping or updating actions; the bar is
    // already hidden.
    if (!loaded || !dbBase || !dbBase->DataSet())
        return;
    TClientDataSet* ds = dbBase->DataSet();
    // The old row is located only when it had a key and the new answer still has the key field.
    if (!isNullValue(previous) && ds->FindField(FFormInfo.keyfield))
        ds->Locate(FFormInfo.keyfield, previous);
    // A new answer comes ungrouped: the journal reads by storage.
    if (grBase->groupedFields().isEmpty())
        grBase->groupBy({QStringLiteral("storage_name")});
    // Groups are collapsed after every load.
    grBase->collapseAllGroups();
    UpdateActions();
}

void TfmStorageOperations::DataSetEdit() {
    if (!HasRows())
        return;
    // Both keys are read before the card exists; the storage goes to the card as its
    // StorageLeaveID property.
    const QVariant doc = CurrentValue(QStringLiteral("doc_storage_id"));
    const QVariant storage = CurrentValue(QStringLiteral("storage_id"));
    // The card is made by class name and runs modally only when it is a QDialog. It is deleted on
    // leaving scope, and ClaimFront puts the registry in front in every case.
    std::unique_ptr<QWidget> form(CreateFormByName(QStringLiteral("TfrmDocsStoragesAdd"),
                                                   QStringLiteral("frmDocsStoragesAdd"), this, {}, doc, false,
                                                   false));
    if (auto* card = qobject_cast<QDialog*>(form.get())) {
        card->setWindowTitle(QStringLiteral("Редактирование"));
        card->setProperty("StorageLeaveID", storage);
        card->exec();
    }
    ClaimFront();
}

void TfmStorageOperations::OpenStorageCard() {
    if (!HasRows())
        return;
    const QVariant storage = CurrentValue(QStringLiteral("storage_id"));
    // The storage list's call with no condition but the state "either": the storages the user
    // may read, among them this one.
    QStringList params(17, sNullParam);
    // Seventeen parameters, all "~NULL" except the token and the ninth.
    params[0] = Token();
    params[8] = QStringLiteral("-1");
    // Kept in a member because the card receives a pointer to it; the answer lives until the next
    // call replaces it.
    FStorageRow = ExecFunc(QStringLiteral("silva.storages_get"), params);
    TClientDataSet* ds = FStorageRow ? FStorageRow->DataSet() : nullptr;
    // No answer, an inactive answer or no row with this storage ends in the error and no card is
    // made.
    if (!ds || !ds->Active() || !ds->Locate(QStringLiteral("storage_id"), storage)) {
        ShowError(QStringLiteral("Склад не найден"), QStringLiteral("Ошибка"));
        return;
    }
    std::unique_ptr<QWidget> form(CreateFormByName(QStringLiteral("TfrmStoragesAdd"),
                                                   QStringLiteral("frmStoragesAdd"), this, {}, storage, false,
                                                   false));
    // Only a TfmBaseGridCard is initialised with the located answer and shown; any other form is
    // just deleted.
    if (auto* card = dynamic_cast<TfmBaseGridCard*>(form.get())) {
        card->InitCard(1, FStorageRow.get());
        card->exec();
    }
    ClaimFront();
}

void TfmStorageOperations::UpdateActions() {
    TfmBaseGridFilterDep::UpdateActions();
    // Guards against being called before the constructor creates the action.
    if (!actStorageCard)
        return;
    actStorageCard->setEnabled(HasRows());
}
