/*
 * Lists product balances on storages for a date, grouped in the grid. The constructor sets up the
 * filter panel: date, owner type, department editors, storage and employee lookups loaded from the
 * server, reference lookups, ranges and the Order checkboxes. ApplyFilter requires a date. It then
 * picks the list function through QueryLevel and FunctionForLevel and loads BalanceParams into it.
 * The static helpers turn editor states into the protocol's parameter strings, with "~NULL" for
 * anything left open.
 */
#include "ufrmStorageBalance.h"

#include "TDataSetModel.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uFormState.h"
#include "uListFilter.h"
#include "uLookupBinding.h"
#include "uMessages.h"
#include "uResource.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QRadioButton>

namespace {

const QString sNullParam = QStringLiteral("~NULL");
const QString sTitle = QStringLiteral("Наличие продукции на складах");

// Trims the text and sends "~NULL" for blank input. For example, "  12 " becomes "12" and "   "
// becomes "~NULL".
QString NullIfEmpty(const QString& text) {
    return text.trimmed().isEmpty() ? sNullParam : text.trimmed();
}

} // namespace

TfrmStorageBalance::TfrmStorageBalance(const TFormArgs& args)
    : TfmBaseGridFilterDep(args)
    , deDate(new TDateEdit(this))
    , pnOwnerType(new QWidget(this))
    , rbOwner(new QRadioButton(QStringLiteral("Владелец склада"), pnOwnerType))
    , rbDepartment(new QRadioButton(QStringLiteral("Подразделение"), pnOwnerType))
    , rbComplex(new QRadioButton(QStringLiteral("Комплекс услуг"), pnOwnerType))
    , lcbStorage(new TLookupComboBox(this))
    , lcbStorageType(new TLookupComboBox(this))
    , lcbAktKind(new TLookupComboBox(this))
    , lcbDiamGroup(new TLookupComboBox(this))
    , lcbEmployee(new TLookupComboBox(this))
    , lcbVolumeMetod(new TLookupComboBox(this))
    , lcbSpeciesGroup(new TLookupComboBox(this))
    , lcbSpecies(new TLookupComboBox(this))
    , edDiamFrom(new TTextEdit(this))
    , edDiamTo(new TTextEdit(this))
    , edLengthFrom(new TTextEdit(this))
    , edLengthTo(new TTextEdit(this))
    , lcbFellingType(new TLookupComboBox(this))
    , edQuarter(new TTextEdit(this))
    , edOutlined(new TTextEdit(this))
    , chbOnlyOrder(new QCheckBox(QStringLiteral("Только склады Ордера"), this))
    , chbExcludeOrder(new QCheckBox(QStringLiteral("Исключить склады Ордера"), this))
    , FStoragesModel(new TDataSetModel(nullptr, this))
    , FEmployeesModel(new TDataSetModel(nullptr, this)) {
    setWindowTitle(sTitle);
    ReadFormDescription();
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("nomenclature_id");
    const QList<QPair<QWidget*, QString>> names = {{deDate, QStringLiteral("deDate")},
                                                   {pnOwnerType, QStringLiteral("pnOwnerType")},
                                                   {rbOwner, QStringLiteral("rbOwner")},
                                                   {rbDepartment, QStringLiteral("rbDepartment")},
                                                   {rbComplex, QStringLiteral("rbComplex")},
                                                   {lcbStorage, QStringLiteral("lcbStorage")},
                                                   {lcbStorageType, QStringLiteral("lcbStorageType")},
                                                   {lcbAktKind, QStringLiteral("lcbAktKind")},
                                                   {lcbDiamGroup, QStringLiteral("lcbDiamGroup")},
                                                   {lcbEmployee, QStringLiteral("lcbEmployee")},
                                                   {lcbVolumeMetod, QStringLiteral("lcbVolumeMetod")},
                                                   {lcbSpeciesGroup, QStringLiteral("lcbSpeciesGroup")},
                                                   {lcbSpecies, QStringLiteral("lcbSpecies")},
                                                   {edDiamFrom, QStringLiteral("edDiamFrom")},
                                                   {edDiamTo, QStringLiteral("edDiamTo")},
                                                   {edLengthFrom, QStringLiteral("edLengthFrom")},
                                                   {edLengthTo, QStringLiteral("edLengthTo")},
                                                   {lcbFellingType, QStringLiteral("lcbFellingType")},
                                                   {edQuarter, QStringLiteral("edQuarter")},
                                                   {edOutlined, QStringLiteral("edOutlined")},
                                                   {chbOnlyOrder, QStringLiteral("chbOnlyOrder")},
                                                   {chbExcludeOrder, QStringLiteral("chbExcludeOrder")}};
    for (const auto& [w, n] : names)
        w->setObjectName(n);
    // The three radio buttons share pnOwnerType as their parent, so only one of them can be
    // checked at a time.
    auto* owner = new QHBoxLayout(pnOwnerType);
    owner->setContentsMargins(0, 0, 0, 0);
    for (QRadioButton* rb : {rbOwner, rbDepartment, rbComplex}) {
        rb->setAccessibleName(rb->text());
        owner->addWidget(rb);
    }
    // rbOwner is the default, which OwnerType sends as "0".
    rbOwner->setChecked(true);
    chbOnlyOrder->setAccessibleName(chbOnlyOrder->text());
    chbExcludeOrder->setAccessibleName(chbExcludeOrder->text());

    lcbStorage->setLookup(FStoragesModel, QStringLiteral("storage_id"), QStringLiteral("short_name"),
                          {QStringLiteral("short_name"), QStringLiteral("organization_name")},
                          {QStringLiteral("Склад"), QStringLiteral("Владелец")});
    lcbEmployee->setLookup(FEmployeesModel, QStringLiteral("employee_id"), QStringLiteral("short_name"),
                           {QStringLiteral("short_name"), QStringLiteral("organization_name")},
                           {QStringLiteral("Фамилия И.О."), QStringLiteral("Организация")});
    CreateClearAction(lcbStorage);
    CreateClearAction(lcbEmployee);
    // Binds a common list by its key with short_name shown, plus a clear button.
    const auto common = [](TLookupComboBox* e, const QString& list, const QString& key) {
        BindLookup(e, CommonList(list), {key, QStringLiteral("short_name"), {}, {}}, TLookupClear::Button);
    };
    common(lcbStorageType, QStringLiteral("dbStorageTypes"), QStringLiteral("storage_type_id"));
    common(lcbAktKind, QStringLiteral("dbActivityKinds"), QStringLiteral("activity_kind_id"));
    common(lcbDiamGroup, QStringLiteral("dbWoodDiamGroups"), QStringLiteral("wooddiam_group_id"));
    common(lcbSpeciesGroup, QStringLiteral("dbPoroda"), QStringLiteral("wood_group_type_id"));
    common(lcbSpecies, QStringLiteral("dbPoroda"), QStringLiteral("wood_group_type_id"));
    common(lcbFellingType, QStringLiteral("dbFellingTypes"), QStringLiteral("felling_type_id"));
    BindLookup(lcbVolumeMetod, SpravList(QStringLiteral("v_determining_volume_metods")),
               {QStringLiteral("determining_volume_metod_id"), QStringLiteral("short_name"), {}, {}},
               TLookupClear::Button);
    // Each diameter and length bound accepts at most 8 characters.
    for (TTextEdit* e : {edDiamFrom, edDiamTo, edLengthFrom, edLengthTo})
        e->setMaxLength(8);

    AddParamEditor(QStringLiteral("На дату"), deDate);
    AddParamEditor(QStringLiteral("Тип владельца"), pnOwnerType);
    InitDepartmentFilter();
    AddParamEditor(QStringLiteral("Склад"), lcbStorage);
    AddParamEditor(QStringLiteral("Вид склада"), lcbStorageType);
    AddParamEditor(QStringLiteral("Вид деятельности"), lcbAktKind);
    AddParamEditor(QStringLiteral("Ответственные лица"), lcbEmployee);
    AddParamEditor(QStringLiteral("Группа пород"), lcbSpeciesGroup);
    AddParamEditor(QStringLiteral("Порода"), lcbSpecies);
    AddParamEditor(QStringLiteral("Группа диаметров"), lcbDiamGroup);
    AddParamEditor(QStringLiteral("Диаметр с"), edDiamFrom);
    AddParamEditor(QStringLiteral("Диаметр по"), edDiamTo);
    AddParamEditor(QStringLiteral("Длина с"), edLengthFrom);
    AddParamEditor(QStringLiteral("Длина по"), edLengthTo);
    AddParamEditor(QStringLiteral("Метод опред.  объема"), lcbVolumeMetod);
    AddParamEditor(QStringLiteral("Вид рубки"), lcbFellingType);
    AddParamEditor(QStringLiteral("№ лесного кв."), edQuarter);
    AddParamEditor(QStringLiteral("№ такс. выд."), edOutlined);
    AddParamEditor(QStringLiteral("Склады Ордера"), chbOnlyOrder);
    // The empty caption puts the exclude checkbox under the "Склады Ордера" label of the one
    // above.
    AddParamEditor(QString(), chbExcludeOrder);
    // The date starts at the server's today. The storage and employee lookups are filled before
    // the first load.
    deDate->setEditValue(ServerToday().startOfDay());
    LoadStorages();
    SetLoadOnDemand(true);
}

TfrmStorageBalance::~TfrmStorageBalance() {
    // Both models are detached before the data sets they show are freed with the members.
    FStoragesModel->setDataSet(nullptr);
    FEmployeesModel->setDataSet(nullptr);
}

void TfrmStorageBalance::showEvent(QShowEvent* event) {
    TfmBaseGridFilterDep::showEvent(event);
    SetActiveFormCaption(sTitle);
}

void TfrmStorageBalance::LoadStorages() {
    // The model is detached first, because assigning FStorages frees the data set it showed. The
    // same order is used for the employees below.
    FStoragesModel->setDataSet(nullptr);
    FStorages = ExecFunc(QStringLiteral("cmb_storages_get"), {Token(), QString(), QString(), QString()});
    SetLookupRows(lcbStorage, FStoragesModel, FStorages ? FStorages->DataSet() : nullptr,
                  QStringLiteral("storage_id"), QStringLiteral("short_name"),
                  {QStringLiteral("short_name"), QStringLiteral("organization_name")},
                  {QStringLiteral("Склад"), QStringLiteral("Владелец")});
    FEmployeesModel->setDataSet(nullptr);
    FEmployees = ExecFunc(QStringLiteral("cmb_employees_get"), {Token(), QString(), QString(), QString()});
    SetLookupRows(lcbEmployee, FEmployeesModel, FEmployees ? FEmployees->DataSet() : nullptr,
                  QStringLiteral("employee_id"), QStringLiteral("short_name"),
                  {QStringLiteral("short_name"), QStringLiteral("organization_name")},
                  {QStringLiteral("Фамилия И.О."), QStringLiteral("Организация")});
}

// A single parameter carries both bounds joined by "~". An open side is filled with 0 or 999999.
// For example, ("", "") gives "~NULL", ("10", "") gives "10~999999", ("", "30") gives "0~30" and
// (" 5", "7 ") gives "5~7".
QString TfrmStorageBalance::RangeParam(const QString& lower, const QString& upper) {
    const QString lo = lower.trimmed();
    const QString hi = upper.trimmed();
    if (lo.isEmpty() && hi.isEmpty())
        return sNullParam;
    return (lo.isEmpty() ? QStringLiteral("0") : lo) + QStringLiteral("~") +
           (hi.isEmpty() ? QStringLiteral("999999") : hi);
}

QString TfrmStorageBalance::ScopeParam(bool only, bool exclude) {
    // Only Order storages gives "1" and excluding them gives "0". Both checked or neither gives
    // "~NULL".
    if (only && !exclude)
        return QStringLiteral("1");
    if (exclude && !only)
        return QStringLiteral("0");
    return sNullParam;
}

QString TfrmStorageBalance::FunctionForLevel(int level) {
    // Any level of 1 or below, including 0 when there is no session, uses the lvl1 function. Level
    // 2 uses lvl2, and any level above 2 uses balances_storages_get.
    if (level <= 1)
        return QStringLiteral("balances_storages_lvl1_get");
    if (level == 2)
        return QStringLiteral("balances_storages_lvl2_get");
    return QStringLiteral("balances_storages_get");
}

int TfrmStorageBalance::QueryLevel() const {
    // The deepest department level the user filled wins, searched from LevelCount downward.
    // Otherwise the session's UserLevel is used, one lower when GroupPosts contains 33. For
    // example, level 3 with post 33 gives 2 and so the lvl2 function.
    for (int level = LevelCount; level >= 1; --level)
        if (!isNullValue(DepartmentEditor(level)->editValue()))
            return level;
    const TResource* r = TResource::Instance();
    if (!r)
        return 0;
    const int level = r->SessionInfo.UserLevel;
    return r->SessionInfo.GroupPosts.contains(33) ? level - 1 : level;
}

int TfrmStorageBalance::QueryDepartment() const {
    // A department chosen in the filter wins. Otherwise the user's own department is used, and 0
    // (no session) is later sent as "~NULL".
    const int chosen = GetFilterDepartmentId();
    if (chosen > 0)
        return chosen;
    const TResource* r = TResource::Instance();
    return r ? r->SessionInfo.UserDepId : 0;
}

// The checked button maps to department "1", complex "2", and owner (or none) "0".
QString TfrmStorageBalance::OwnerType() const {
    if (rbDepartment->isChecked())
        return QStringLiteral("1");
    if (rbComplex->isChecked())
        return QStringLiteral("2");
    return QStringLiteral("0");
}

QString TfrmStorageBalance::BalanceFunction() const {
    return FunctionForLevel(QueryLevel());
}

QStringList TfrmStorageBalance::BalanceParams() const {
    // A chosen species takes precedence. The species group is sent only when no species is chosen.
    const QString species =
        isNullValue(lcbSpecies->editValue()) ? GetParamDB(lcbSpeciesGroup) : GetParamDB(lcbSpecies);
    const int department = QueryDepartment();
    // The positions are fixed: 19 parameters in the order the list function reads them. The third
    // is always empty and the fourteenth is always "~NULL".
    return {Token(),
            GetParamDB(static_cast<const TDateTimeEditBase*>(deDate)),
            QString(),
            GetParamDB(lcbStorage),
            GetParamDB(lcbStorageType),
            GetParamDB(lcbAktKind),
            GetParamDB(lcbDiamGroup),
            GetParamDB(lcbEmployee),
            GetParamDB(lcbVolumeMetod),
            species,
            RangeParam(edDiamFrom->text(), edDiamTo->text()),
            RangeParam(edLengthFrom->text(), edLengthTo->text()),
            GetParamDB(lcbFellingType),
            sNullParam,
            NullIfEmpty(edQuarter->text()),
            NullIfEmpty(edOutlined->text()),
            department > 0 ? QString::number(department) : sNullParam,
            ScopeParam(chbOnlyOrder->isChecked(), chbExcludeOrder->isChecked()),
            OwnerType()};
}

void TfrmStorageBalance::ApplyFilter() {
    // Without a date nothing is loaded and focus returns to the date editor.
    if (isNullValue(deDate->editValue())) {
        ShowInfo(QStringLiteral("Укажите дату, на которую необходимо сформировать остатки по складам"),
                 QStringLiteral("Информация"));
        deDate->setFocus();
        return;
    }
    // The busy cursor is restored whatever the load returns. The groups are collapsed only after a
    // successful load.
    SetBusyCursor(true);
    const bool loaded = LoadList(BalanceFunction(), BalanceParams());
    SetBusyCursor(false);
    if (loaded)
        grBase->collapseAllGroups();
}
