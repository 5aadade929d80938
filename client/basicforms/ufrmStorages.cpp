/*
 * The storages list, which also serves as the storage chooser of other forms. The constructor
 * builds the filter editors and the toolbar actions, then reads the list once through
 * silva.storages_get. Later readings go through ApplyFilter, which passes the 17 positional
 * parameters from StoragesParams. OwnerType, QueryDepartment and QueryLevel supply the owner and
 * department parts of those parameters, and the two Query methods are also used in the first
 * reading. UpdateActions enables the correction and map actions from the current row, and
 * showEvent sets the editors' defaults only on the first show, guarded by FShownBefore.
 */
#include "ufrmStorages.h"

#include "TClientDataSet.h"
#include "TDataSetModel.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uFormState.h"
#include "uIniFile.h"
#include "uListFilter.h"
#include "uLookupBinding.h"
#include "uMessages.h"
#include "uResource.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QRadioButton>
#include <QToolBar>

namespace {

// The marker this form passes for a server parameter that has no value; it is distinct from an
// empty string.
const QString sNullParam = QStringLiteral("~NULL");
const QString sTitle = QStringLiteral("Склады");

// Trims the text and sends the null marker when nothing is left, so "  12 " goes as "12" and "   "
// goes as the marker.
QString NullIfEmpty(const QString& text) {
    return text.trimmed().isEmpty() ? sNullParam : text.trimmed();
}

// Null when no TResource instance exists, so every caller must check it before reading the
// session.
const TSessionInfo* Session() {
    const TResource* r = TResource::Instance();
    return r ? &r->SessionInfo : nullptr;
}

// False without a session; otherwise true only when post is among the session's GroupPosts.
bool HasGroupPost(int post) {
    const TSessionInfo* s = Session();
    return s && IndexOfInteger(s->GroupPosts, post) >= 0;
}

} // namespace

// The three radio buttons are created with pnOwnerType as parent. This works because pnOwnerType
// is declared before them in the class and is therefore initialised first; changing the
// declaration order would hand them an uninitialised parent.
TfrmStorages::TfrmStorages(const TFormArgs& args)
    : TfmBaseGridFilterDep(args)
    , pnOwnerType(new QWidget(this))
    , rbOwner(new QRadioButton(QStringLiteral("Владелец склада"), pnOwnerType))
    , rbDepartment(new QRadioButton(QStringLiteral("Подразделение"), pnOwnerType))
    , rbComplex(new QRadioButton(QStringLiteral("Комплекс услуг"), pnOwnerType))
    , cxlcbMOL(new TLookupComboBox(this))
    , cxlcbStorageType(new TLookupComboBox(this))
    , cxlcbAktKind(new TLookupComboBox(this))
    , cxcbState(new TComboBox(this))
    , cxDateFrom(new TDateEdit(this))
    , cxDateTo(new TDateEdit(this))
    , edQuarter(new TTextEdit(this))
    , edOutlined(new TTextEdit(this))
    , FEmployeesModel(new TDataSetModel(nullptr, this)) {
    setWindowTitle(sTitle);
    // When the form description leaves the key field empty, storage_id becomes the key.
    ReadFormDescription();
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("storage_id");

    pnOwnerType->setObjectName(QStringLiteral("pnOwnerType"));
    auto* owner = new QHBoxLayout(pnOwnerType);
    owner->setContentsMargins(0, 0, 0, 0);
    // Each button's accessible name repeats its caption, and the buttons sit in one row on the
    // owner-type panel.
    for (QRadioButton* rb : {rbOwner, rbDepartment, rbComplex}) {
        rb->setAccessibleName(rb->text());
        owner->addWidget(rb);
    }
    rbOwner->setObjectName(QStringLiteral("rbOwner"));
    rbDepartment->setObjectName(QStringLiteral("rbDepartment"));
    rbComplex->setObjectName(QStringLiteral("rbComplex"));
    // Owner is checked from the start, so OwnerType gives "0" for the first reading at the end of
    // the constructor.
    rbOwner->setChecked(true);
    AddParamEditor(QStringLiteral("Тип владельца"), pnOwnerType);
    // This must run before the first LoadList below, because QueryLevel reads DepartmentEditor for
    // every level.
    InitDepartmentFilter();

    cxlcbMOL->setObjectName(QStringLiteral("cxlcbMOL"));
    cxlcbStorageType->setObjectName(QStringLiteral("cxlcbStorageType"));
    cxlcbAktKind->setObjectName(QStringLiteral("cxlcbAktKind"));
    cxcbState->setObjectName(QStringLiteral("cxcbState"));
    cxDateFrom->setObjectName(QStringLiteral("cxDateFrom"));
    cxDateTo->setObjectName(QStringLiteral("cxDateTo"));
    edQuarter->setObjectName(QStringLiteral("edQuarter"));
    edOutlined->setObjectName(QStringLiteral("edOutlined"));
    for (TLookupComboBox* e : {cxlcbMOL, cxlcbStorageType, cxlcbAktKind})
        e->setMinimumWidth(200);
    // The person lookup shows surname and organisation, but its model stays empty until
    // LoadEmployees fills it.
    cxlcbMOL->setLookup(FEmployeesModel, QStringLiteral("employee_id"), QStringLiteral("short_name"),
                        {QStringLiteral("short_name"), QStringLiteral("organization_name")},
                        {QStringLiteral("Фамилия И.О."), QStringLiteral("Организация")});
    // Lets the user empty the person filter again after choosing someone.
    CreateClearAction(cxlcbMOL);
    BindLookup(cxlcbStorageType, CommonList(QStringLiteral("dbStorageTypes")),
               {QStringLiteral("storage_type_id"), QStringLiteral("short_name"), {}, {}},
               TLookupClear::Button);
    BindLookup(cxlcbAktKind, CommonList(QStringLiteral("dbActivityKinds")),
               {QStringLiteral("activity_kind_id"), QStringLiteral("short_name"), {}, {}},
               TLookupClear::Button);
    cxcbState->addItems({QStringLiteral("Активен"), QStringLiteral("Закрыт")});
    // With index -1 no state is chosen during construction; showEvent picks "Активен" on the first
    // show.
    cxcbState->setCurrentIndex(-1);
    CreateClearAction(cxcbState);
    edQuarter->setMaxLength(20);
    edOutlined->setMaxLength(20);
    AddParamEditor(QStringLiteral("Ответственные лица"), cxlcbMOL);
    AddParamEditor(QStringLiteral("Вид склада"), cxlcbStorageType);
    AddParamEditor(QStringLiteral("Вид деятельности"), cxlcbAktKind);
    AddParamEditor(QStringLiteral("Состояние склада"), cxcbState);
    AddParamRange(QStringLiteral("Дата открытия с"), cxDateFrom, QStringLiteral("по"), cxDateTo);
    AddParamEditor(QStringLiteral("№ лесного кв."), edQuarter);
    AddParamEditor(QStringLiteral("№ такс. выд."), edOutlined);

    actCorrection = new QAction(QStringLiteral("Корректировка остатков"), this);
    actCorrection->setObjectName(QStringLiteral("actCorrection"));
    FieldBinding::setTag(actCorrection, 1);
    actCorrectionCancel = new QAction(QStringLiteral("Отмена корректировки"), this);
    actCorrectionCancel->setObjectName(QStringLiteral("actCorrectionCancel"));
    FieldBinding::setTag(actCorrectionCancel, 1);
    actShowMap = new QAction(QStringLiteral("Показать на карте"), this);
    actShowMap->setObjectName(QStringLiteral("actShowMap"));
    // Each action runs its handler inside Guard, the same way the card's buttons do.
    connect(actCorrection, &QAction::triggered, this, [this] { Guard([this] { OpenCorrection(); }); });
    connect(actCorrectionCancel, &QAction::triggered, this,
            [this] { Guard([this] { CancelCorrection(); }); });
    connect(actShowMap, &QAction::triggered, this, [this] { Guard([this] { ShowOnMap(); }); });
    barMain->addSeparator();
    barMain->addAction(actCorrection);
    barMain->addAction(actCorrectionCancel);
    barMain->addAction(actShowMap);
    // The map action is also offered from the grid's context menu, and it shares its enabled state
    // with the toolbar button.
    pmGrid->addAction(actShowMap);

    // Closed storages stand apart from the working ones.
    grBase->setRowStyle([](const QAbstractItemModel& source, int row) -> std::optional<TGridStyle> {
        // The column is looked up by field name on every call, so the style keeps working when
        // columns are reordered or the field is missing. A missing column, an unset value or a
        // true is_work gives no style; only rows where is_work is false get the colours.
        const int col = findFieldColumn(source, QStringLiteral("is_work"));
        if (col < 0)
            return std::nullopt;
        const QVariant v = source.index(row, col).data(Qt::EditRole);
        if (!v.isValid() || v.isNull() || v.toBool())
            return std::nullopt;
        const TResource* r = TResource::Instance();
        if (!r)
            return std::nullopt;
        // Styles() is reached through a const_cast because only a const TResource pointer is at
        // hand here.
        const TcxStyle& s = const_cast<TResource*>(r)->Styles().cxStyleGoodComplete;
        TGridStyle style;
        // Each colour is applied only when the style defines it, so a style with only a background
        // leaves the text colour as it is.
        if (s.color.isValid())
            style.background = s.color;
        if (s.textColor.isValid())
            style.foreground = s.textColor;
        return style;
    });

    // The person lookup is filled before the first reading so that it is ready when the form
    // appears.
    LoadEmployees();
    // The first reading: the owner's storages with no other filter.
    LoadList(QStringLiteral("silva.storages_get"),
             {Token(), sNullParam, sNullParam, sNullParam, sNullParam, sNullParam, sNullParam, sNullParam,
              QStringLiteral("-1"), sNullParam, sNullParam, sNullParam, sNullParam, OwnerType(),
              QString::number(QueryDepartment()), sNullParam, QString::number(QueryLevel())});
    // Every reading after the first one in the constructor is made on demand.
    SetLoadOnDemand(true);
}

// The model is a child object and is destroyed after FEmployees has already freed its data set, so
// it is detached here first to avoid pointing at a dead data set.
TfrmStorages::~TfrmStorages() {
    FEmployeesModel->setDataSet(nullptr);
}

void TfrmStorages::LoadEmployees() {
    // Detaching first matters because assigning FEmployees frees the data set the model still
    // points to.
    FEmployeesModel->setDataSet(nullptr);
    FEmployees = ExecFunc(QStringLiteral("cmb_employees_get"), {Token(), QString(), QString(), QString()});
    // When the call fails, the lookup gets a null data set and simply stays empty.
    SetLookupRows(cxlcbMOL, FEmployeesModel, FEmployees ? FEmployees->DataSet() : nullptr,
                  QStringLiteral("employee_id"), QStringLiteral("short_name"),
                  {QStringLiteral("short_name"), QStringLiteral("organization_name")},
                  {QStringLiteral("Фамилия И.О."), QStringLiteral("Организация")});
}

// The base class runs on every show, but the block below runs only once per form.
void TfrmStorages::showEvent(QShowEvent* event) {
    TfmBaseGridFilterDep::showEvent(event);
    if (FShownBefore)
        return;
    FShownBefore = true;
    SetActiveFormCaption(windowTitle());
    cxcbState->setCurrentIndex(0);
    const QDate today = ServerToday();
    // The opening period runs from one month before the server's date to that date. For example,
    // on a server day of 15 March it runs from 15 February to 15 March.
    cxDateFrom->setEditValue(today.addMonths(-1).startOfDay());
    cxDateTo->setEditValue(today.startOfDay());
    // The column of the wood user's name appears only for a wood document whose typeId is 2.
    grBase->setColumnVisible(QStringLiteral("fio_wood_use"), WoodDoc.id != 0 && WoodDoc.typeId == 2);
    // In selection mode the list is only for choosing, so new, edit and delete are switched off.
    if (IsModal()) {
        actNew->setEnabled(false);
        actEdit->setEnabled(false);
        actDel->setEnabled(false);
    }
    // Runs last, so the correction and map actions reflect the row that is current after the
    // defaults are set.
    UpdateActions();
}

// When neither department nor complex is checked, the result is "0", so the owner type is the
// fallback.
QString TfrmStorages::OwnerType() const {
    if (rbDepartment->isChecked())
        return QStringLiteral("1");
    if (rbComplex->isChecked())
        return QStringLiteral("2");
    return QStringLiteral("0");
}

// A positive department chosen in the filter wins. Otherwise the user's department is used, or 0
// without a session.
int TfrmStorages::QueryDepartment() const {
    const int chosen = GetFilterDepartmentId();
    if (chosen > 0)
        return chosen;
    const TSessionInfo* s = Session();
    return s ? s->UserDepId : 0;
}

// Levels are scanned from LevelCount down to 1, so the deepest level with a value wins. For
// example, if levels 2 and 3 are both chosen, 3 is the result.
int TfrmStorages::QueryLevel() const {
    for (int level = LevelCount; level >= 1; --level)
        if (!isNullValue(DepartmentEditor(level)->editValue()))
            return level;
    const TSessionInfo* s = Session();
    const int level = s ? s->UserLevel : 0;
    // Without any chosen level the user's level is used. In selection mode a holder of group post
    // 33 gets one level less, so level 3 becomes 2.
    return IsModal() && HasGroupPost(33) ? level - 1 : level;
}

QStringList TfrmStorages::StoragesParams(const QString& ownerType) const {
    // In selection mode the cutting areas of the wood document do not narrow the choice.
    const QString areas = sNullParam;
    // The order is positional and must match the server function. The owner type goes 14th, the
    // department 15th, the wood document id (or the marker) 16th and the level last.
    return {Token(),
            sNullParam,
            sNullParam,
            GetParamDB(cxlcbMOL),
            GetParamDB(cxlcbStorageType),
            GetParamDB(cxlcbAktKind),
            GetParamDB(static_cast<const TDateTimeEditBase*>(cxDateFrom)),
            GetParamDB(static_cast<const TDateTimeEditBase*>(cxDateTo)),
            GetParamDB(cxcbState),
            sNullParam,
            areas,
            NullIfEmpty(edQuarter->text()),
            NullIfEmpty(edOutlined->text()),
            ownerType,
            QString::number(QueryDepartment()),
            WoodDoc.id != 0 ? QString::number(WoodDoc.id) : sNullParam,
            QString::number(QueryLevel())};
}

void TfrmStorages::ApplyFilter() {
    // When the main reading fails, nothing is merged onto it.
    if (!LoadList(QStringLiteral("silva.storages_get"), StoragesParams(OwnerType())))
        return;
    // For a wood document the storages of every owner type are shown together.
    if (WoodDoc.id == 0 || IsModal() || !dbBase || !dbBase->DataSet())
        return;
    // The extra rows are appended to the data set already on screen, not loaded into a new one.
    TClientDataSet* rows = dbBase->DataSet();
    // Owner types "1" and "2" are read one by one with the same editor values. A failed or
    // inactive answer is skipped, and the other one is still added.
    for (const QString& more : {QStringLiteral("1"), QStringLiteral("2")}) {
        const auto extra = ExecFunc(QStringLiteral("silva.storages_get"), StoragesParams(more));
        const TClientDataSet* add = extra ? extra->DataSet() : nullptr;
        if (!add || !add->Active())
            continue;
        // Redraws are suspended while rows are appended, so the grid updates once per owner type.
        rows->DisableControls();
        for (int r = 0; r < add->RecordCount(); ++r) {
            const int row = rows->AppendRowRaw();
            for (int c = 0; c < add->FieldCount(); ++c) {
                // Columns are matched by name, so a field the main data set lacks is dropped. Null
                // cells are skipped, which leaves them null in the appended row.
                const int target = rows->FieldDefs().IndexOf(add->Fields(c)->FieldName());
                if (target >= 0 && !add->CellIsNull(r, c))
                    rows->SetCellValue(row, target, add->CellValue(r, c));
            }
        }
        rows->EnableControls();
    }
}

void TfrmStorages::DataSetInsert() {
    // Mode 0 opens the storage card empty for a new storage.
    OpenCard(QStringLiteral("TfrmStoragesAdd"), QStringLiteral("frmStoragesAdd"), 0);
}

void TfrmStorages::DataSetEdit() {
    // Mode 1 edits the current row, and it is ignored when the list is empty.
    if (HasRows())
        OpenCard(QStringLiteral("TfrmStoragesAdd"), QStringLiteral("frmStoragesAdd"), 1);
}

void TfrmStorages::DataSetDelete() {
    if (!HasRows()) {
        ShowInfo(QStringLiteral("Для удаления склада необходимо получить данные (F7)."),
                 QStringLiteral("Информация"));
        return;
    }
    // A missing or non-positive id stops the deletion silently.
    const int id = CurrentValue(QStringLiteral("storage_id")).toInt();
    const TResource* r = TResource::Instance();
    if (!r || id <= 0)
        return;
    const QString n = QString::number(id);
    // The id comes from toInt and is positive, so only digits are spliced into the SQL. Any
    // returned row means some document uses this storage as its leave or posting storage.
    const auto used =
        CreateDBData(r->SessionInfo, QStringLiteral("request"), true, false, nullptr, {},
                     QStringLiteral("select 1 from docs_storages ds where ds.storage_leave_id = ") + n +
                         QStringLiteral(" or ds.storage_posting_id = ") + n,
                     QStringLiteral("sql"));
    // A failed or inactive answer counts as unused, and the deletion goes on.
    if (used && used->DataSet() && used->DataSet()->Active() && !used->DataSet()->IsEmpty()) {
        ShowInfo(QStringLiteral("По складу были проведены операции. Удаление невозможно."),
                 QStringLiteral("Информация"));
        return;
    }
    // Storage type 11 additionally needs no breakdown documents linked to it before it can go.
    if (CurrentValue(QStringLiteral("storage_type_id")).toInt() == 11) {
        const auto linked = ExecFunc(QStringLiteral("storage_crash_doc_storage_get"), {Token(), n});
        if (linked && linked->DataSet() && linked->DataSet()->Active() && !linked->DataSet()->IsEmpty()) {
            ShowInfo(QStringLiteral("К складу привязаны складские документы. Удаление невозможно."),
                     QStringLiteral("Информация"));
            return;
        }
    }
    // One call: the server removes the storage's analytics with it, or neither.
    DeleteCurrent(QStringLiteral("silva.storages_del"));
}

void TfrmStorages::UpdateActions() {
    // The base class updates its own actions first; the lines below cover this form's three extra
    // actions.
    TfmBaseGridFilterDep::UpdateActions();
    if (!actCorrection)
        return;
    const bool rows = HasRows();
    const QVariant status = rows ? CurrentValue(QStringLiteral("storage_status_id")) : QVariant();
    // blocked holds only for a status of exactly 1, so any other non-null status enables neither
    // correction action.
    const bool blocked = rows && !isNullValue(status) && status.toInt() == 1;
    const bool mayCorrect = PermitAllows(pPermitsStr(), 1);
    // Correction needs a row, permit bit 1 and no status at all. Cancelling needs the same row and
    // permit with status 1. For example, a null status enables only correction, status 1 enables
    // only cancel, and status 2 enables neither.
    actCorrection->setEnabled(rows && mayCorrect && isNullValue(status));
    actCorrectionCancel->setEnabled(rows && mayCorrect && blocked);
    actShowMap->setEnabled(rows && !CurrentMapURL().isEmpty());
}

QString TfrmStorages::CurrentMapURL() const {
    if (!HasRows())
        return {};
    TResource* r = TResource::Instance();
    // The address pattern comes from MapPlaceURL in the PATH section of the ini file, or the
    // default when no resource exists. The row's latitude and longitude are then filled into it.
    const QString tpl =
        r ? r->IniFile().ReadString(QStringLiteral("PATH"), QStringLiteral("MapPlaceURL"), DefaultMapPlaceURL)
          : DefaultMapPlaceURL;
    return MapPlaceURL(tpl, CurrentValue(QStringLiteral("geo_latitude")).toString(),
                       CurrentValue(QStringLiteral("geo_longitude")).toString());
}

void TfrmStorages::ShowOnMap() {
    const QString url = CurrentMapURL();
    // Runner can be replaced; when it is empty, or no address results, nothing opens.
    if (!url.isEmpty() && Runner)
        Runner(url);
}

void TfrmStorages::OpenCorrection() {
    // Only a storage that is not yet in correction, meaning one with a null status, can be
    // blocked.
    if (!HasRows() || !isNullValue(CurrentValue(QStringLiteral("storage_status_id"))))
        return;
    OpenCard(QStringLiteral("TfrmReasonEditingBalanceAdd"), QStringLiteral("frmReasonEditingBalanceAdd"), 1);
    // The window caption is restored after the correction card has taken it over.
    SetActiveFormCaption(windowTitle());
}

void TfrmStorages::CancelCorrection() {
    // Only a storage with status 1, which is in correction, can be released.
    if (!HasRows() || CurrentValue(QStringLiteral("storage_status_id")).toInt() != 1)
        return;
    const QString main = CurrentValue(QStringLiteral("balances_operations_storages_main_id")).toString();
    const QString storage = CurrentValue(QStringLiteral("storage_id")).toString();
    // Field names and values each go as one "~"-joined string in the same order, so storage_id
    // receives the storage and the status field receives 3. Without a main record id the null
    // marker goes first.
    const auto answer = ExecFunc(QStringLiteral("balances_operations_storages_main_set"),
                                 {main.isEmpty() ? sNullParam : main, Token(),
                                  QStringLiteral("storage_id~balances_operations_storages_main_status_id"),
                                  storage + QStringLiteral("~3")});
    if (!answer || answer->IsError()) {
        if (answer)
            ShowCallErrors(*answer);
        return;
    }
    // CheckResultRows returning true means the server reported no success, so the storage stays as
    // it was.
    if (CheckResultRows(answer.get(), false)) {
        ShowError(QStringLiteral("Запись не добавлена."), QStringLiteral("Ошибка добавления"));
        return;
    }
    ShowInfo(QStringLiteral("Склад разблокирован."), QStringLiteral("Информация"));
    // After the refresh, the cursor is moved back to the released storage so that UpdateActions
    // judges the same row.
    DataSetRefresh();
    if (dbBase && dbBase->DataSet() && dbBase->DataSet()->Active())
        dbBase->DataSet()->Locate(QStringLiteral("storage_id"), storage.toInt());
    UpdateActions();
}
