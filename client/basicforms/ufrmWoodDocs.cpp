/*
 * Lists permit documents with a wide filter panel, server-side paging, colour-coded rows and a
 * totals panel. The constructor loads an empty placeholder result and clears FQueried.
 * ApplyFilter, the paging buttons and refresh go through RunQuery. It builds WoodDocsFilter plus
 * the positional storage, area and harvester ids, reloads the list, and reads the total count and
 * summary values from the first row. The lookups form chains: the fourth department level decides
 * which areas and storages are offered, and the felling group decides the kinds. Row colours come
 * from WoodDocStyleName compared with FToday, and AdjustShare recomputes footer shares from footer
 * sums.
 */
#include "ufrmWoodDocs.h"

#include "TClientDataSet.h"
#include "TDataSetModel.h"
#include "uCommonDbData.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uFormFactory.h"
#include "uFormInfo.h"
#include "uFormState.h"
#include "uListFilter.h"
#include "uListLookup.h"
#include "uLookupBinding.h"
#include "uMessages.h"
#include "uProgress.h"
#include "uResource.h"
#include "ufmBaseGridCard.h"

#include <QAction>
#include <QBoxLayout>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

namespace {

// The null marker sent for server parameters that carry no value.
const QString sNull = QStringLiteral("~NULL");
const QString sTitle = QStringLiteral("Разрешительный документ");
const QString sInfo = QStringLiteral("Информация");
// The key column name of both one-row organisation models.
const QString sOrgKey = QStringLiteral("employee_id");
const QString sName = QStringLiteral("short_name");
// Felling groups and kinds still in force.
const QString sInForce = QStringLiteral("(A.date_off is NULL) or A.date_off");

// Volume columns get the grouped three-decimal format and sum footers; names are matched
// case-insensitively.
const QStringList& VolumeFields() {
    static const QStringList fields = {QStringLiteral("sum_liquid"),    QStringLiteral("sum_industrial_wood"),
                                       QStringLiteral("sum_fire_wood"), QStringLiteral("sum_liquid_wood"),
                                       QStringLiteral("ALL_volume"),    QStringLiteral("IND_volume"),
                                       QStringLiteral("FIRE_volume"),   QStringLiteral("LIQUID_volume")};
    return fields;
}

// The display formats: thousands grouped, volumes to at most 3 decimals, shares to 2.
const QString sVolumeFormat = QStringLiteral(",0.###");
const QString sShareFormat = QStringLiteral(",0.00");
const QString sShareSummaryFormat = QStringLiteral(",0.00 %");

// Empty text is not digits-only, so it never becomes an equality.
bool IsDigitsOnly(const QString& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// The text rule of the panel: digits only compare as equal, "&&" lists the texts, anything
// else is searched in upper case.
void AddTextCondition(TFilterParams& f, const QString& field, const QString& typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return;
    // For example, "123" becomes field = 123.
    if (IsDigitsOnly(text)) {
        AppendFilterCondition(f, field, text, QStringLiteral("="));
        return;
    }
    // "AB&&cd" becomes in ($$AB$$,$$cd$$). ~, | and $ are stripped from each item before it is
    // wrapped. Items left empty are dropped, and if all are empty no condition is added.
    if (text.contains(QStringLiteral("&&"))) {
        QStringList items;
        for (QString item : text.split(QStringLiteral("&&"))) {
            item = item.trimmed().remove(u'~').remove(u'|').remove(u'$');
            if (!item.isEmpty())
                items << QStringLiteral("$$") + item + QStringLiteral("$$");
        }
        if (!items.isEmpty())
            AppendFilterCondition(f, field, u'(' + items.join(u',') + u')', QStringLiteral("in"));
        return;
    }
    // Any other text goes through TextLikeCondition, whose column, value and operator are appended
    // as given.
    const TParams p = TextLikeCondition(field, text);
    AppendFilterCondition(f, p.Column.toString(), p.Param.toString(), p.Operation.toString());
}

QVariant CellOf(const TClientDataSet& ds, int row, const QString& field) {
    const TField* f = ds.FindField(field);
    // A missing field gives an invalid QVariant.
    return f ? ds.CellValue(row, f->Index()) : QVariant();
}

QString TwoDecimals(const QVariant& v) {
    const auto n = numericValue(v);
    // Non-numeric values give empty text; numbers use the current locale with two decimals.
    return n ? QLocale().toString(*n, 'f', 2) : QString();
}

void SetOneRowColumns(QStandardItemModel* model) {
    // Both one-row models get these headers, so the key and text names passed to setLookup match
    // their columns.
    model->setHorizontalHeaderLabels({sOrgKey, sName});
}

} // namespace

// ---- rules ---------------------------------------------------------------------------------

QString WoodDocStyleName(const QVariant& status, const QVariant& dateEndUse, const QVariant& procent,
                         const QDate& today) {
    // A null status gives no style. For an active document, an end date from today up to seven
    // days ahead wins over the share. Otherwise a share of 90 to 99 or one above 99 picks a
    // colour. An end in 3 days gives DateEndSoon even at 95; no end and 99.5 gives ProcentPlus99;
    // 89.9 gives none.
    if (isNullValue(status))
        return {};
    switch (static_cast<TWoodDocsStatus>(status.toInt())) {
    case TWoodDocsStatus::wdsProject:
        return QStringLiteral("cxStyleDeleted");
    case TWoodDocsStatus::wdsActive: {
        const QDate end = isNullValue(dateEndUse) ? QDate() : dateEndUse.toDate();
        // Requiring end >= today keeps daysTo non-negative, so past end dates never get the
        // warning colour.
        if (end.isValid() && end >= today && std::abs(double(today.daysTo(end))) <= 7.0)
            return QStringLiteral("cxStyleDateEndSoon");
        const auto share = isNullValue(procent) ? std::nullopt : numericValue(procent);
        if (share && *share >= 90 && *share <= 99)
            return QStringLiteral("cxStyleProcent90_99");
        if (share && *share > 99)
            return QStringLiteral("cxStyleProcentPlus99");
        return {};
    }
    case TWoodDocsStatus::wdsCompleted:
        return QStringLiteral("cxStyleGoodComplete");
    case TWoodDocsStatus::wdsCanceled:
        return QStringLiteral("cxStyleDataRed");
    default:
        return {};
    }
}

// Harvested as a percentage of permitted, rounded to three decimals: 123.4 of 456 is 27.0614…,
// times 1000 rounds to 27061, so 27.061. A null or non-numeric input, or a permitted value of 0 or
// less, gives 0.
double HarvestedShare(const QVariant& harvested, const QVariant& permitted) {
    const auto h = isNullValue(harvested) ? std::nullopt : numericValue(harvested);
    const auto p = isNullValue(permitted) ? std::nullopt : numericValue(permitted);
    if (!h || !p || *p <= 0)
        return 0;
    return std::round(*h / *p * 100 * 1000) / 1000;
}

QString VolumeParam(const QString& text) {
    // Decimal commas become points: " 12,5 " is sent as "12.5".
    QString v = text.trimmed();
    v.replace(u',', u'.');
    return v;
}

QString TWoodDocsPaging::Label() const {
    // start is zero-based, so start 0, end 50 and total 120 read "1-50:120".
    return QStringLiteral("%1-%2:%3").arg(start + 1).arg(end).arg(total);
}

// ---- the form ------------------------------------------------------------------------------

TfrmWoodDocs::TfrmWoodDocs(const TFormArgs& args)
    : TfmBaseGridFilterDep(args)
    , cxWooddocTypes(new TLookupComboBox(this))
    , cxCuttingAreas(new TLookupComboBox(this))
    , cxStorages(new TLookupComboBox(this))
    , cxDocDateFrom(new TDateEdit(this))
    , cxDocDateTo(new TDateEdit(this))
    , cxIsStatus(new TComboBox(this))
    , eNumberWoodDoc(new TTextEdit(this))
    , eOrgUseName(new TTextEdit(this))
    , cxOrgUse(new TLookupComboBox(this))
    , cxOrgMake(new TLookupComboBox(this))
    , cxCuttingTypes(new TLookupComboBox(this))
    , cxFellingTypes(new TLookupComboBox(this))
    , cxActivityKinds(new TLookupComboBox(this))
    , ePermitAll(new TTextEdit(this))
    , eCuttingM3(new TTextEdit(this))
    , cxComboOperM3(new TComboBox(this))
    , eCuttingProc(new TTextEdit(this))
    , cxComboOperProc(new TComboBox(this))
    , btPrevRec(new QToolButton(this))
    , page(new QLabel(this))
    , btNextRec(new QToolButton(this))
    , FCuttingTypesModel(new TDataSetModel(nullptr, this))
    , FFellingTypesModel(new TDataSetModel(nullptr, this))
    , FCuttingAreasModel(new TDataSetModel(nullptr, this))
    , FStoragesModel(new TDataSetModel(nullptr, this))
    , FOrgUse(new QStandardItemModel(this))
    , FOrgMake(new QStandardItemModel(this)) {
    // Setup runs in this order: columns from the description, actions, parameter editors, totals
    // panel, then the department filter.
    setWindowTitle(sTitle);
    ReadWoodDocsDescription();
    CreateActions();
    CreateParamEditors();
    CreateTotalsPanel();
    InitDepartmentFilter();

    // Reads status, end date and share from the source model by field name; a missing column gives
    // a null value. An unknown style name or no resources leaves the row unstyled, and only valid
    // colours are copied.
    grBase->setRowStyle([this](const QAbstractItemModel& source, int row) -> std::optional<TGridStyle> {
        const auto value = [&](const QString& field) {
            const int col = findFieldColumn(source, field);
            return col < 0 ? QVariant() : source.index(row, col).data(Qt::EditRole);
        };
        const QString name = WoodDocStyleName(value(QStringLiteral("wooddocs_status_id")),
                                              value(QStringLiteral("date_end_use")),
                                              value(QStringLiteral("procent_cutting")), FToday);
        TResource* r = TResource::Instance();
        const TcxStyle* s = name.isEmpty() || !r ? nullptr : r->Styles().Find(name);
        if (!s)
            return std::nullopt;
        TGridStyle style;
        if (s->color.isValid())
            style.background = s->color;
        if (s->textColor.isValid())
            style.foreground = s->textColor;
        return style;
    });
    // Footer and group summaries pass through AdjustShare before they are shown.
    grBase->proxy()->setSummaryAdjuster(
        [this](const QList<TSummarySpec>& specs, QList<QVariant>& values) { AdjustShare(specs, values); });

    // Groups load once. A null group makes LoadFellingKinds list every kind in force.
    LoadFellingGroups();
    LoadFellingKinds(QVariant());
    // An empty result until the first query: the grid shows its columns, edit and delete refuse.
    LoadList(QStringLiteral("wooddocs_get"), {Token(), QStringLiteral("A.wooddoc_id"), QStringLiteral("-1"),
                                              QStringLiteral("="), sNull, sNull, sNull});
    // Cleared after the placeholder load, so edit, delete and refresh treat the list as not yet
    // queried.
    FQueried = false;
    SetLoadOnDemand(true);
    // With no subdivision chosen yet, this leaves the area and storage lookups empty and disabled.
    UpdateSubdivisionLookups();
    UpdateActions();
}

// The lookup models are detached before the members holding their data sets are destroyed, since
// the child models outlive those members until the base destructor runs.
TfrmWoodDocs::~TfrmWoodDocs() {
    for (TDataSetModel* m : {FCuttingTypesModel, FFellingTypesModel, FCuttingAreasModel, FStoragesModel})
        m->setDataSet(nullptr);
}

int TfrmWoodDocs::StartLevel() {
    // Reads level_parent from the first row of get_user_info; -1 when the call fails, returns no
    // row or the value is null.
    const auto info = ExecFunc(QStringLiteral("get_user_info"), {Token()});
    const TClientDataSet* ds = info ? info->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->IsEmpty())
        return -1;
    const QVariant level = CellOf(*ds, 0, QStringLiteral("level_parent"));
    return isNullValue(level) ? -1 : level.toInt();
}

void TfrmWoodDocs::ReadWoodDocsDescription() {
    const TResource* r = TResource::Instance();
    const QString xml = r ? r->GetFormSettings(FormSettingsId) : QString();
    // Stored settings, when present and accepted by GetSettingForm, build the grid columns from
    // their fields with a count footer; otherwise the form's own description is read.
    if (!xml.isEmpty() && GetSettingForm(xml)) {
        grBase->setColumns(GridColumnsFromFields(FGridFields, grBase->isFooterVisible()));
        grBase->setCountFooter(true);
    } else {
        ReadFormDescription();
    }
    // The key field is set to wooddoc_id whichever description was used.
    FFormInfo.keyfield = QStringLiteral("wooddoc_id");
}

// Gives a lookup an ellipsis button bound to an F3 choose action, which runs the given chooser
// under Guard, and a clear button. It returns the choose action for the caller to keep.
QAction* TfrmWoodDocs::AddChooseAndClear(TLookupComboBox* editor, const QString& name,
                                         const std::function<void()>& choose) {
    auto* set = new QAction(QStringLiteral("Выбрать"), this);
    set->setObjectName(QStringLiteral("actSet") + name);
    set->setShortcut(QKeySequence(Qt::Key_F3));
    set->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(set, &QAction::triggered, this, [choose] { Guard(choose); });
    QAction* clear = CreateClearAction(editor);
    clear->setObjectName(QStringLiteral("act") + name + QStringLiteral("Clear"));
    SetEditButtons(editor, {TEditButtonKind::bkEllipsis, TEditButtonKind::bkGlyph}, {set, clear});
    return set;
}

void TfrmWoodDocs::CreateActions() {
    actShowBalances = new QAction(QStringLiteral("Складской учет"), this);
    actShowBalances->setObjectName(QStringLiteral("actShowBalances"));
    actShowBalances->setToolTip(QStringLiteral("Показать складской учет"));
    actShowOperation = new QAction(QStringLiteral("Оперативный учет"), this);
    actShowOperation->setObjectName(QStringLiteral("actShowOperation"));
    actShowOperation->setToolTip(QStringLiteral("Аналитика по объемам заготовки"));
    actBtnHandle = new QAction(QStringLiteral("Одобрить документ"), this);
    actBtnHandle->setObjectName(QStringLiteral("actBtnHandle"));
    actBtnHandle->setToolTip(QStringLiteral("Обработать"));
    FieldBinding::setTag(actBtnHandle, ApprovePermit);
    connect(actShowBalances, &QAction::triggered, this, [this] {
        Guard([this] {
            // With no current cutting area, the balances list gets "0".
            const QVariant area = CurrentValue(QStringLiteral("cutting_area_id"));
            OpenModalList(QStringLiteral("TfrmBalancesOperationsStorages"),
                          QStringLiteral("frmBalancesOperationsStorages"), "pListIdCuttingArea",
                          isNullValue(area) ? QStringLiteral("0") : area.toString());
        });
    });
    connect(actShowOperation, &QAction::triggered, this, [this] {
        Guard([this] {
            OpenModalList(QStringLiteral("TfrmCuttingAreasOperational"),
                          QStringLiteral("frmCuttingAreasOperational"), "pIdWoodDoc",
                          CurrentValue(QStringLiteral("wooddoc_id")));
        });
    });
    connect(actBtnHandle, &QAction::triggered, this, [this] { Guard([this] { ApproveCurrent(); }); });
    // Before the first query there is nothing to delete: say so before asking to confirm.
    disconnect(actDel, &QAction::triggered, nullptr, nullptr);
    // Every earlier handler of actDel is dropped first. The replacement skips the confirmation
    // before the first query, so DataSetDelete can show its F7 message instead.
    connect(actDel, &QAction::triggered, this, [this] {
        Guard([this] {
            if (FQueried && !ShowQuestion(QStringLiteral("Удалить запись? Вы уверены?"),
                                          QStringLiteral("Удаление записи")))
                return;
            DataSetDelete();
        });
    });
    barMain->addSeparator();
    barMain->addAction(actShowBalances);
    barMain->addAction(actShowOperation);
    // The approval is the server's business (right 8); its bar button is never shown.
    btBtnHandle = new QToolButton(this);
    btBtnHandle->setObjectName(QStringLiteral("btBtnHandle"));
    btBtnHandle->setDefaultAction(actBtnHandle);
    btBtnHandle->setAccessibleName(actBtnHandle->text());
    btBtnHandle->setVisible(false);
    btBtnHandle->setEnabled(false);
    // The grid's context menu offers the same two views.
    pmGrid->addSeparator();
    pmGrid->addAction(actShowBalances);
    pmGrid->addAction(actShowOperation);
}

void TfrmWoodDocs::CreateParamEditors() {
    const auto name = [](QWidget* w, const char* objectName) {
        w->setObjectName(QString::fromLatin1(objectName));
    };
    name(cxWooddocTypes, "cxWooddocTypes");
    name(cxCuttingAreas, "cxCuttingAreas");
    name(cxStorages, "cxStorages");
    name(cxDocDateFrom, "cxDocDateFrom");
    name(cxDocDateTo, "cxDocDateTo");
    name(cxIsStatus, "cxIsStatus");
    name(eNumberWoodDoc, "eNumberWoodDoc");
    name(eOrgUseName, "eOrgUseName");
    name(cxOrgUse, "cxOrgUse");
    name(cxOrgMake, "cxOrgMake");
    name(cxCuttingTypes, "cxCuttingTypes");
    name(cxFellingTypes, "cxFellingTypes");
    name(cxActivityKinds, "cxActivityKinds");
    name(ePermitAll, "ePermitAll");
    name(eCuttingM3, "eCuttingM3");
    name(cxComboOperM3, "cxComboOperM3");
    name(eCuttingProc, "eCuttingProc");
    name(cxComboOperProc, "cxComboOperProc");
    name(btPrevRec, "btPrevRec");
    name(page, "page");
    name(btNextRec, "btNextRec");

    // The department levels filter by the document's place in the tree.
    lcbFirstLevelDepartments->setFieldName(QStringLiteral("A.fullname_l1_dpid"));
    lcbSecondLevelDepartments->setFieldName(QStringLiteral("A.fullname_l2_dpid"));
    lcbThirdLevelDepartments->setFieldName(QStringLiteral("A.fullname_l3_dpid"));
    lcbFourthLevelDepartments->setFieldName(QStringLiteral("A.department_id"));
    cxWooddocTypes->setFieldName(QStringLiteral("A.wooddoc_type_id"));
    cxOrgUse->setFieldName(QStringLiteral("A.organization_use_id"));
    cxCuttingTypes->setFieldName(QStringLiteral("A.cutting_type_id"));
    cxFellingTypes->setFieldName(QStringLiteral("A.felling_type_id"));
    cxActivityKinds->setFieldName(QStringLiteral("A.activity_kind_id"));

    for (TLookupComboBox* e : {cxWooddocTypes, cxCuttingAreas, cxStorages, cxOrgUse, cxOrgMake,
                               cxCuttingTypes, cxFellingTypes, cxActivityKinds})
        e->setMinimumWidth(200);
    // Type and activity-kind choices come from the shared common lists.
    BindLookup(cxWooddocTypes, CommonList(QStringLiteral("dbWoodDocTypes")),
               {QStringLiteral("wooddoc_type_id"), sName, {}, {}});
    BindLookup(cxActivityKinds, CommonList(QStringLiteral("dbActivityKinds")),
               {QStringLiteral("activity_kind_id"), sName, {}, {}});
    // Group and kind lookups both key on felling_type_id, but from separate data sets.
    cxCuttingTypes->setLookup(FCuttingTypesModel, QStringLiteral("felling_type_id"), sName);
    cxFellingTypes->setLookup(FFellingTypesModel, QStringLiteral("felling_type_id"), sName);
    cxCuttingAreas->setLookup(FCuttingAreasModel, QStringLiteral("cutting_area_id"),
                              QStringLiteral("full_name"));
    cxStorages->setLookup(FStoragesModel, QStringLiteral("storage_id"), sName);
    // The organisations come only through their chooser: the one-row sets have no list of
    // their own to drop down.
    for (auto [editor, model] : {std::pair{cxOrgUse, FOrgUse}, std::pair{cxOrgMake, FOrgMake}}) {
        // Each organisation editor shows the one-row model that SetOneRowOrganization fills. It is
        // not editable, and its drop-down arrow is hidden by the style sheet.
        SetOneRowColumns(model);
        editor->setLookup(model, sOrgKey, sName);
        editor->setEditable(false);
        editor->setStyleSheet(QStringLiteral("QComboBox::drop-down { width: 0px; border: none; }"));
    }

    // These choosers write back only when OpenSpravLookup reports a choice; the list choosers
    // below write back only a valid id.
    actSetWooddocTypes = AddChooseAndClear(cxWooddocTypes, QStringLiteral("WooddocTypes"), [this] {
        QVariant key = cxWooddocTypes->editValue();
        if (OpenSpravLookup(QStringLiteral("frmWoodDocTypes"), key))
            cxWooddocTypes->setEditValue(key);
    });
    actSetCuttingAreas = AddChooseAndClear(cxCuttingAreas, QStringLiteral("CuttingAreas"), [this] {
        const QVariant id = OpenListLookup(this, QStringLiteral("TfrmCuttingAreas"),
                                           QStringLiteral("frmCuttingAreas"), cxCuttingAreas->editValue());
        if (id.isValid())
            cxCuttingAreas->setEditValue(id);
    });
    actSetStorages = AddChooseAndClear(cxStorages, QStringLiteral("Storages"), [this] {
        const QVariant id = OpenListLookup(this, QStringLiteral("TfrmStorages"),
                                           QStringLiteral("frmStorages"), cxStorages->editValue());
        if (id.isValid())
            cxStorages->setEditValue(id);
    });
    actSetOrgUse = AddChooseAndClear(cxOrgUse, QStringLiteral("OrgUse"),
                                     [this] { ChooseOrganization(cxOrgUse, false); });
    actSetOrgMake = AddChooseAndClear(cxOrgMake, QStringLiteral("OrgMake"),
                                      [this] { ChooseOrganization(cxOrgMake, true); });
    actSetCuttingTypes = AddChooseAndClear(cxCuttingTypes, QStringLiteral("CuttingTypes"),
                                           [this] { ChooseFellingType(true); });
    actSetFellingTypes = AddChooseAndClear(cxFellingTypes, QStringLiteral("FellingTypes"),
                                           [this] { ChooseFellingType(false); });
    actSetActivityKinds = AddChooseAndClear(cxActivityKinds, QStringLiteral("ActivityKinds"), [this] {
        QVariant key = cxActivityKinds->editValue();
        if (OpenSpravLookup(QStringLiteral("frmActivityKinds"), key))
            cxActivityKinds->setEditValue(key);
    });
    for (TDateEdit* d : {cxDocDateFrom, cxDocDateTo}) {
        QAction* clear = CreateClearAction(d);
        // The action names drop the two-letter prefix, so cxDocDateFrom gets actDocDateFromClear.
        clear->setObjectName(QStringLiteral("act") + d->objectName().mid(2) + QStringLiteral("Clear"));
        SetEditButtons(d, {TEditButtonKind::bkGlyph}, {clear});
    }
    // A group chosen narrows the kinds to its own; no group lists every kind in force.
    connect(cxCuttingTypes, &QComboBox::currentIndexChanged, this,
            [this] { Guard([this] { LoadFellingKinds(cxCuttingTypes->editValue()); }); });
    // Any level change reloads areas and storages, though only the fourth level's value is used.
    for (TLookupComboBox* e : {lcbFirstLevelDepartments, lcbSecondLevelDepartments, lcbThirdLevelDepartments,
                               lcbFourthLevelDepartments})
        connect(e, &QComboBox::currentIndexChanged, this,
                [this] { Guard([this] { UpdateSubdivisionLookups(); }); });

    // Index 0 is the empty item and adds no filter; indices 1 to 4 are sent as the status id.
    cxIsStatus->addItems({QString(), QStringLiteral("Проект"), QStringLiteral("Действующий"),
                          QStringLiteral("Завершен"), QStringLiteral("Аннулирован")});
    cxIsStatus->setCurrentIndex(0);
    // Volumes take digits and one decimal separator, typed as "," or ".".
    for (TTextEdit* e : {ePermitAll, eCuttingM3, eCuttingProc}) {
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), e));
        e->setMaximumWidth(110);
    }
    for (TComboBox* c : {cxComboOperM3, cxComboOperProc}) {
        // The selected text is sent as the comparison operator; ">=" is the default.
        c->addItems({QStringLiteral(">="), QStringLiteral("<="), QStringLiteral("="), QStringLiteral(">"),
                     QStringLiteral("<")});
        c->setCurrentIndex(0);
        c->setMaximumWidth(60);
    }
    eNumberWoodDoc->setMaxLength(100);

    btPrevRec->setText(QStringLiteral("<"));
    btPrevRec->setAccessibleName(QStringLiteral("Предыдущая страница"));
    btPrevRec->setToolTip(btPrevRec->accessibleName());
    btNextRec->setText(QStringLiteral(">"));
    btNextRec->setAccessibleName(QStringLiteral("Следующая страница"));
    btNextRec->setToolTip(btNextRec->accessibleName());
    page->setAccessibleName(QStringLiteral("Страница"));
    page->setMinimumWidth(90);
    page->setAlignment(Qt::AlignCenter);
    connect(btNextRec, &QToolButton::clicked, this, [this] { Guard([this] { NextPage(); }); });
    connect(btPrevRec, &QToolButton::clicked, this, [this] { Guard([this] { PrevPage(); }); });
    // Both stay disabled until RunQuery knows the total.
    btPrevRec->setEnabled(false);
    btNextRec->setEnabled(false);

    // Places an operator combo and its value editor side by side, with the editor taking the spare
    // width.
    const auto pair = [this](QWidget* a, QWidget* b, const char* objectName) {
        auto* box = new QWidget(this);
        box->setObjectName(QString::fromLatin1(objectName));
        auto* l = new QHBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(a);
        l->addWidget(b, 1);
        return box;
    };
    auto* paging = new QWidget(this);
    paging->setObjectName(QStringLiteral("pnPaging"));
    auto* pl = new QHBoxLayout(paging);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(btPrevRec);
    pl->addWidget(page);
    pl->addWidget(btNextRec);
    pl->addStretch();

    AddParamEditor(QStringLiteral("Тип:"), cxWooddocTypes);
    AddParamEditor(QStringLiteral("Лесосека:"), cxCuttingAreas);
    AddParamEditor(QStringLiteral("Склад:"), cxStorages);
    AddParamRange(QStringLiteral("Дата документа от:"), cxDocDateFrom, QStringLiteral("по"), cxDocDateTo);
    AddParamEditor(QStringLiteral("Статус"), cxIsStatus);
    AddParamEditor(QStringLiteral("№:"), eNumberWoodDoc);
    AddParamEditor(QStringLiteral("Лесопользователь (физ.лицо):"), eOrgUseName);
    AddParamEditor(QStringLiteral("Лесопользователь (юр.лицо):"), cxOrgUse);
    AddParamEditor(QStringLiteral("Лесозаготовитель:"), cxOrgMake);
    AddParamEditor(QStringLiteral("Рубка леса:"), cxCuttingTypes);
    AddParamEditor(QStringLiteral("Вид рубки:"), cxFellingTypes);
    AddParamEditor(QStringLiteral("Вид деятельности:"), cxActivityKinds);
    AddParamEditor(QStringLiteral("Разрешено всего, м3"), ePermitAll);
    AddParamEditor(QStringLiteral("Заготовлено всего, м3"), pair(cxComboOperM3, eCuttingM3, "pnCuttingM3"));
    AddParamEditor(QStringLiteral("Заготовлено всего, %"),
                   pair(cxComboOperProc, eCuttingProc, "pnCuttingProc"));
    AddParamEditor(QStringLiteral("Страница"), paging);
    cxComboOperM3->setAccessibleName(QStringLiteral("Условие: заготовлено всего, м3"));
    eCuttingM3->setAccessibleName(QStringLiteral("Заготовлено всего, м3"));
    cxComboOperProc->setAccessibleName(QStringLiteral("Условие: заготовлено всего, %"));
    eCuttingProc->setAccessibleName(QStringLiteral("Заготовлено всего, %"));

    // The clear of the panel empties what the base does not know of.
    disconnect(actParamClear, &QAction::triggered, nullptr, nullptr);
    // Every earlier handler of the clear action is removed, so only ClearAllParams runs.
    connect(actParamClear, &QAction::triggered, this, [this] { Guard([this] { ClearAllParams(); }); });
}

// Builds three read-only groups (permitted, harvested, general) and a hidden progress bar under
// the grid; FillTotals writes them after each query.
void TfrmWoodDocs::CreateTotalsPanel() {
    pnOverallResults = new QFrame(this);
    pnOverallResults->setObjectName(QStringLiteral("pnOverallResults"));
    auto* row = new QHBoxLayout(pnOverallResults);
    row->setContentsMargins(4, 2, 4, 2);
    const auto box = [this](const QString& name, const QString& fieldPrefix, const QStringList& captions,
                            const QList<QLineEdit*>& edits, QHBoxLayout* into) {
        auto* group = new QGroupBox(name, pnOverallResults);
        auto* form = new QFormLayout(group);
        // captions and edits pair by index and must have the same length; each accessible name is
        // the group prefix plus the caption.
        for (qsizetype i = 0; i < captions.size(); ++i) {
            QLineEdit* e = edits[i];
            e->setReadOnly(true);
            e->setAlignment(Qt::AlignRight);
            e->setMaximumWidth(130);
            e->setAccessibleName(fieldPrefix + captions[i]);
            form->addRow(captions[i], e);
        }
        into->addWidget(group);
    };
    const auto edit = [this](const char* objectName) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(objectName));
        return e;
    };
    le_sum_liquid_all = edit("le_sum_liquid_all");
    le_sum_industrial_wood_all = edit("le_sum_industrial_wood_all");
    le_sum_fire_wood_all = edit("le_sum_fire_wood_all");
    le_sum_liquid_wood_all = edit("le_sum_liquid_wood_all");
    le_ALL_volume_all = edit("le_ALL_volume_all");
    le_IND_volume_all = edit("le_IND_volume_all");
    le_FIRE_volume_all = edit("le_FIRE_volume_all");
    le_LIQUID_volume_all = edit("le_LIQUID_volume_all");
    le_procent_cutting_all = edit("le_procent_cutting_all");
    le_record_count = edit("le_record_count");
    const QStringList four = {QStringLiteral("Всего"), QStringLiteral("Деловая"), QStringLiteral("Дровяная"),
                              QStringLiteral("Ликвид из кроны")};
    box(QStringLiteral(" Объём заготовки - разрешенный "), QStringLiteral("Разрешено: "), four,
        {le_sum_liquid_all, le_sum_industrial_wood_all, le_sum_fire_wood_all, le_sum_liquid_wood_all}, row);
    box(QStringLiteral(" Объём заготовки - оперативный "), QStringLiteral("Заготовлено: "), four,
        {le_ALL_volume_all, le_IND_volume_all, le_FIRE_volume_all, le_LIQUID_volume_all}, row);
    box(QStringLiteral(" Общее "), QString(),
        {QStringLiteral("Заготовлено, %"), QStringLiteral("Общее кол-во док-во")},
        {le_procent_cutting_all, le_record_count}, row);
    pbLoad = new QProgressBar(pnOverallResults);
    pbLoad->setObjectName(QStringLiteral("pbLoad"));
    pbLoad->setAccessibleName(QStringLiteral("Загрузка"));
    pbLoad->setMaximumWidth(160);
    pbLoad->setVisible(false);
    row->addStretch();
    row->addWidget(pbLoad, 0, Qt::AlignBottom);
    // The panel is added only when the grid group box uses a box layout.
    if (auto* l = qobject_cast<QBoxLayout*>(gbGridBase->layout()))
        l->addWidget(pnOverallResults);
}

// Its setup runs on the first show only.
void TfrmWoodDocs::showEvent(QShowEvent* event) {
    TfmBaseGridFilterDep::showEvent(event);
    if (FShownBefore)
        return;
    FShownBefore = true;
    TResource* r = TResource::Instance();
    TCommonDbData* common = r ? r->CommonDbData() : nullptr;
    const QStringList needed = {QStringLiteral("dbOrganization"), QStringLiteral("dbWoodDocTypes"),
                                QStringLiteral("dbDepartments"), QStringLiteral("dbActivityKinds")};
    const bool missing = !common || std::any_of(needed.begin(), needed.end(),
                                                [common](const QString& n) { return !common->IsLoaded(n); });
    // The form closes only when a session token exists and needed lists are still awaited. Missing
    // lists that are not awaited, or no token, let it open.
    if (missing && r && !r->SessionInfo.token_id.isEmpty() && common && !common->Awaited(needed).isEmpty()) {
        MessageShow(
            QStringLiteral("Работа с формой \"%1\" невозможна!\r Дождитесь окончания загрузки справочников!")
                .arg(windowTitle()),
            QStringLiteral("Справочники не загружены"), miInfo, mfOk);
        RequestClose();
        return;
    }
    SetActiveFormCaption(windowTitle());
    const QDate today = ServerToday();
    // Presets the period to one month back from the server's today.
    cxDocDateFrom->setEditValue(today.addMonths(-1).startOfDay());
    cxDocDateTo->setEditValue(today.startOfDay());
    UpdateActions();
}

// ---- lookups ---------------------------------------------------------------------------------

void TfrmWoodDocs::LoadFellingGroups() {
    // Detached before FCuttingTypes is replaced, since the assignment frees the set the model
    // shows.
    FCuttingTypesModel->setDataSet(nullptr);
    FCuttingTypes = ExecFunc(QStringLiteral("felling_types_get"),
                             {Token(), sInForce, QStringLiteral("current_date"), QStringLiteral(">"),
                              QStringLiteral("~True"), QStringLiteral("0")});
    SetLookupRows(cxCuttingTypes, FCuttingTypesModel, FCuttingTypes ? FCuttingTypes->DataSet() : nullptr,
                  QStringLiteral("felling_type_id"), sName);
}

void TfrmWoodDocs::LoadFellingKinds(const QVariant& group) {
    // A null group sends "~"-joined field, value and operator strings that add a parent_id is not
    // NULL condition to the in-force one. Otherwise the group id is sent as the last parameter.
    const bool any = isNullValue(group);
    FFellingTypesModel->setDataSet(nullptr);
    FFellingTypes =
        ExecFunc(QStringLiteral("felling_types_get"),
                 any ? QStringList{Token(), sInForce + QStringLiteral("~parent_id"),
                                   QStringLiteral("current_date~NULL"), QStringLiteral(">~is not"),
                                   QStringLiteral("~False"), QStringLiteral("0")}
                     : QStringList{Token(), sInForce, QStringLiteral("current_date"), QStringLiteral(">"),
                                   QStringLiteral("~False"), group.toString()});
    SetLookupRows(cxFellingTypes, FFellingTypesModel, FFellingTypes ? FFellingTypes->DataSet() : nullptr,
                  QStringLiteral("felling_type_id"), sName);
}

void TfrmWoodDocs::UpdateSubdivisionLookups() {
    // Reset on every call; the areas and storages of the fourth-level department are loaded only
    // when one is chosen. Otherwise both lookups are emptied and disabled.
    const QVariant subdivision = lcbFourthLevelDepartments->editValue();
    const bool chosen = !isNullValue(subdivision);
    FCuttingAreasModel->setDataSet(nullptr);
    FStoragesModel->setDataSet(nullptr);
    FCuttingAreas.reset();
    FStorages.reset();
    if (chosen) {
        const QString id = subdivision.toString();
        FCuttingAreas = ExecFunc(QStringLiteral("cmb_cutting_areas_get"),
                                 {Token(), QStringLiteral("DEP.department_id"), id, QStringLiteral("="),
                                  QStringLiteral("~False"), QString()});
        FStorages = ExecFunc(QStringLiteral("cmb_storages_get"),
                             {Token(), QStringLiteral("d.department_id"), id, QStringLiteral("=")});
    }
    SetLookupRows(cxCuttingAreas, FCuttingAreasModel, FCuttingAreas ? FCuttingAreas->DataSet() : nullptr,
                  QStringLiteral("cutting_area_id"), QStringLiteral("full_name"));
    SetLookupRows(cxStorages, FStoragesModel, FStorages ? FStorages->DataSet() : nullptr,
                  QStringLiteral("storage_id"), sName);
    cxCuttingAreas->setEnabled(chosen);
    cxStorages->setEnabled(chosen);
}

void TfrmWoodDocs::SetOneRowOrganization(TLookupComboBox* editor, const QVariant& id, const QString& name) {
    // Any editor other than cxOrgUse writes to FOrgMake. A null id empties the model, and the
    // value is set as an int to match the stored key.
    QStandardItemModel* model = editor == cxOrgUse ? FOrgUse : FOrgMake;
    model->removeRows(0, model->rowCount());
    if (!isNullValue(id)) {
        auto* key = new QStandardItem();
        key->setData(id.toInt(), Qt::EditRole);
        model->appendRow({key, new QStandardItem(name)});
    }
    editor->setEditValue(isNullValue(id) ? QVariant() : QVariant(id.toInt()));
}

void TfrmWoodDocs::ChooseOrganization(TLookupComboBox* editor, bool harvester) {
    // The harvester chooser also sets pShowFirst. ClaimFront runs even when nothing was chosen.
    // The name comes from the shared dbOrganization list and falls back to the id as text.
    const QVariant id =
        OpenListLookup(this, QStringLiteral("TfrmOrganizations"), QStringLiteral("frmOrganizations"),
                       editor->editValue(), [harvester](QWidget* list) {
                           list->setProperty("pIsPermitsOrg", false);
                           if (harvester)
                               list->setProperty("pShowFirst", true);
                       });
    ClaimFront();
    if (!id.isValid())
        return;
    QString name;
    TResource* r = TResource::Instance();
    if (TDBData* orgs =
            r && r->CommonDbData() ? r->CommonDbData()->List(QStringLiteral("dbOrganization")) : nullptr)
        if (TClientDataSet* ds = orgs->DataSet(); ds && ds->Active()) {
            const int col = ds->FieldDefs().IndexOf(QStringLiteral("organization_id"));
            const int row = col < 0 ? -1 : ds->FindRow(col, id);
            if (row >= 0)
                name = CellOf(*ds, row, sName).toString();
        }
    SetOneRowOrganization(editor, id, name.isEmpty() ? id.toString() : name);
}

void TfrmWoodDocs::ChooseFellingType(bool group) {
    // For kinds, the list gets the chosen group as ParentID; it gets 0 when choosing a group or
    // when no group is set.
    TLookupComboBox* editor = group ? cxCuttingTypes : cxFellingTypes;
    const QVariant parent = cxCuttingTypes->editValue();
    const QVariant id =
        OpenListLookup(this, QStringLiteral("TfrmFellingTypes"), QStringLiteral("frmFellingTypes"),
                       editor->editValue(), [group, parent](QWidget* list) {
                           list->setProperty("IsGroup", group);
                           list->setProperty("ParentID", group || isNullValue(parent) ? 0 : parent.toInt());
                       });
    ClaimFront();
    if (id.isValid())
        editor->setEditValue(id);
}

void TfrmWoodDocs::OpenModalList(const QString& className, const QString& formName, const char* property,
                                 const QVariant& value) {
    // The form is deleted when the unique_ptr leaves scope. A form that is neither a list nor a
    // dialog is created and deleted without being shown, and ClaimFront runs in every case.
    std::unique_ptr<QWidget> form(CreateFormByName(className, formName, this, {}, 0, false, true));
    if (form) {
        form->setProperty(property, value);
        if (auto* list = dynamic_cast<TfmBaseGrid*>(form.get()))
            list->ShowModal();
        else if (auto* dialog = qobject_cast<QDialog*>(form.get()))
            dialog->exec();
    }
    ClaimFront();
}

void TfrmWoodDocs::ApproveCurrent() {
    if (!HasRows())
        return;
    // Sends the current wooddoc_id with the token; the result is discarded.
    ExecFunc(QStringLiteral("silva.wooddocs_buf_set"),
             {CurrentValue(QStringLiteral("wooddoc_id")).toString(), Token()});
}

void TfrmWoodDocs::ClearAllParams() {
    // The status and operator combos keep their selection; every other panel editor, including all
    // department levels, is emptied.
    for (TLookupComboBox* e :
         {cxCuttingTypes, cxFellingTypes, cxCuttingAreas, cxWooddocTypes, cxActivityKinds, cxStorages})
        e->setEditValue(QVariant());
    SetOneRowOrganization(cxOrgUse, QVariant(), {});
    SetOneRowOrganization(cxOrgMake, QVariant(), {});
    ClearDepartmentLevel(LevelCount);
    cxDocDateFrom->setEditValue(QVariant());
    cxDocDateTo->setEditValue(QVariant());
    for (TTextEdit* e : {eNumberWoodDoc, eOrgUseName, ePermitAll, eCuttingM3, eCuttingProc})
        e->clear();
}

// ---- the query -------------------------------------------------------------------------------

TFilterParams TfrmWoodDocs::WoodDocsFilter() const {
    // The lookups that filter (the department levels, type, forest user, felling group and
    // kind, activity kind); the storage, area and harvester go as positional ids.
    TFilterParams f;
    for (TLookupComboBox* e : {lcbFirstLevelDepartments, lcbSecondLevelDepartments, lcbThirdLevelDepartments,
                               lcbFourthLevelDepartments, cxWooddocTypes, cxOrgUse, cxCuttingTypes,
                               cxFellingTypes, cxActivityKinds}) {
        // Editors whose filter has an empty column add nothing.
        const TParams p = GetEditorFilter(e);
        if (!p.Column.toString().isEmpty())
            AppendFilterCondition(f, p.Column.toString(), p.Param.toString(), p.Operation.toString());
    }
    AddTextCondition(f, QStringLiteral("A.number_wooddoc"), eNumberWoodDoc->text());
    AddTextCondition(f, QStringLiteral("A.fio_wood_use"), eOrgUseName->text());
    // A period with one bound is that one day.
    const QVariant from = cxDocDateFrom->editValue();
    const QVariant to = cxDocDateTo->editValue();
    // With only one bound, for example only from, the filter is BETWEEN from AND from. With both
    // set they are used as given, in that order.
    if (!isNullValue(from) || !isNullValue(to)) {
        const QDate a = (isNullValue(from) ? to : from).toDate();
        const QDate b = (isNullValue(to) ? from : to).toDate();
        AppendFilterCondition(f, QStringLiteral("A.date_wooddoc"),
                              DateLiteral(a) + QStringLiteral(" AND ") + DateLiteral(b),
                              QStringLiteral("BETWEEN"));
    }
    // Permitted volume is matched with =; harvested volume and share use the chosen operators.
    if (!ePermitAll->text().trimmed().isEmpty())
        AppendFilterCondition(f, QStringLiteral("A.sum_liquid"), VolumeParam(ePermitAll->text()),
                              QStringLiteral("="));
    if (!eCuttingM3->text().trimmed().isEmpty())
        AppendFilterCondition(f, QStringLiteral("A.ALL_volume"), VolumeParam(eCuttingM3->text()),
                              cxComboOperM3->currentText());
    if (!eCuttingProc->text().trimmed().isEmpty())
        AppendFilterCondition(f, QStringLiteral("A.procent_cutting"), VolumeParam(eCuttingProc->text()),
                              cxComboOperProc->currentText());
    // Filters by status only when a non-empty item is chosen and the combo is enabled.
    if (cxIsStatus->currentIndex() > 0 && cxIsStatus->isEnabled())
        AppendFilterCondition(f, QStringLiteral("A.wooddocs_status_id"),
                              QString::number(cxIsStatus->currentIndex()), QStringLiteral("="));
    // The paging window travels as a pseudo-condition: the end in the field slot, the start in the
    // value slot, with operator limit.
    AppendFilterCondition(f, QString::number(FPaging.end), QString::number(FPaging.start),
                          QStringLiteral("limit"));
    return f;
}

QStringList TfrmWoodDocs::PositionalIds() const {
    // Storage, cutting area and harvester ids, in that order, are appended after the filter
    // strings.
    return {GetParamDB(cxStorages), GetParamDB(cxCuttingAreas), GetParamDB(cxOrgMake)};
}

void TfrmWoodDocs::ApplyFilter() {
    RunQuery(false);
}

void TfrmWoodDocs::RunQuery(bool fromPaging) {
    FQueried = true;
    // A new filter starts from the first page; paging and refresh keep the current window.
    if (!fromPaging)
        FPaging.Reset();
    // The colours compare with the day of the query, not with a day asked for at every paint.
    FToday = ServerToday();
    SetProgress(pbLoad, true, 0, 3, 0);
    const TFilterParams f = WoodDocsFilter();
    SetProgress(pbLoad, true, -1, -1, 1);
    LoadList(QStringLiteral("wooddocs_get"),
             QStringList{Token(), f.fields, f.values, f.operators} + PositionalIds());
    SetProgress(pbLoad, true, -1, -1, 2);
    const TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
    const bool rows = ds && ds->Active() && !ds->IsEmpty();
    // The total row count comes from the cnt column of the first row; an empty result gives 0.
    FPaging.total = rows ? CellOf(*ds, 0, QStringLiteral("cnt")).toInt() : 0;
    FillTotals();
    // Column formats are reapplied only when rows came back.
    if (rows)
        ApplyColumnFormats();
    page->setText(FPaging.Label());
    btNextRec->setEnabled(FPaging.NextEnabled());
    btPrevRec->setEnabled(FPaging.PrevEnabled());
    SetProgress(pbLoad, false, -1, -1, 3);
    UpdateActions();
}

void TfrmWoodDocs::NextPage() {
    if (!FPaging.NextEnabled())
        return;
    // Disabled while the query runs; RunQuery sets it again from the new window. With PageSize 50,
    // a window of 0 to 50 moves to 50 to 100.
    btNextRec->setEnabled(false);
    FPaging.start += TWoodDocsPaging::PageSize;
    FPaging.end += TWoodDocsPaging::PageSize;
    RunQuery(true);
}

void TfrmWoodDocs::PrevPage() {
    if (!FPaging.PrevEnabled())
        return;
    btPrevRec->setEnabled(false);
    FPaging.start -= TWoodDocsPaging::PageSize;
    FPaging.end -= TWoodDocsPaging::PageSize;
    RunQuery(true);
}

void TfrmWoodDocs::FillTotals() {
    // Totals are columns of the first result row, shown with two decimals; with no rows every box
    // is emptied.
    const TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
    const bool rows = ds && ds->Active() && !ds->IsEmpty();
    const QList<std::pair<QLineEdit*, QString>> boxes = {
        {le_sum_liquid_all, QStringLiteral("sum_liquid_all")},
        {le_sum_industrial_wood_all, QStringLiteral("sum_industrial_wood_all")},
        {le_sum_fire_wood_all, QStringLiteral("sum_fire_wood_all")},
        {le_sum_liquid_wood_all, QStringLiteral("sum_liquid_wood_all")},
        {le_ALL_volume_all, QStringLiteral("ALL_volume_all")},
        {le_IND_volume_all, QStringLiteral("IND_volume_all")},
        {le_FIRE_volume_all, QStringLiteral("FIRE_volume_all")},
        {le_LIQUID_volume_all, QStringLiteral("LIQUID_volume_all")},
        {le_procent_cutting_all, QStringLiteral("procent_cutting_all")}};
    for (const auto& [edit, field] : boxes)
        edit->setText(rows ? TwoDecimals(CellOf(*ds, 0, field)) : QString());
    le_record_count->setText(rows ? CellOf(*ds, 0, QStringLiteral("cnt")).toString() : QString());
}

void TfrmWoodDocs::ApplyColumnFormats() {
    // Volume columns get sums, the share column an average, and the number column a count; the
    // last two only when visible.
    QList<TGridColumn> columns = grBase->columns();
    for (TGridColumn& c : columns) {
        if (VolumeFields().contains(c.fieldName, Qt::CaseInsensitive)) {
            c.displayFormat = sVolumeFormat;
            c.footerKind = TSummaryKind::skSum;
            c.footerFormat = sVolumeFormat;
            c.groupFooterKind = TSummaryKind::skSum;
            c.groupFooterFormat = sVolumeFormat;
        } else if (c.fieldName.compare(QLatin1String("procent_cutting"), Qt::CaseInsensitive) == 0 &&
                   c.visible) {
            c.displayFormat = sShareFormat;
            c.footerKind = TSummaryKind::skAverage;
            c.footerFormat = sShareSummaryFormat;
            c.groupFooterKind = TSummaryKind::skAverage;
            c.groupFooterFormat = sShareSummaryFormat;
        } else if (c.fieldName.compare(QLatin1String("number_wooddoc"), Qt::CaseInsensitive) == 0 &&
                   c.visible) {
            c.footerKind = TSummaryKind::skCount;
            c.footerFormat = QStringLiteral("Записей: #");
        }
    }
    grBase->setColumns(columns);
}

// The share of a footer or a group row is the share of its sums, not the mean of the rows'.
void TfrmWoodDocs::AdjustShare(const QList<TSummarySpec>& specs, QList<QVariant>& values) const {
    // Finds each field's summary by source column, skipping count summaries; with no share summary
    // nothing changes. Footer sums of 500 harvested and 2000 permitted give 25.
    const auto indexOf = [&](const QString& field) -> qsizetype {
        const int col = grBase->sourceColumnOf(field);
        for (qsizetype i = 0; i < specs.size(); ++i)
            if (specs[i].column == col && specs[i].kind != TSummaryKind::skCount)
                return i;
        return -1;
    };
    const qsizetype share = indexOf(QStringLiteral("procent_cutting"));
    if (share < 0 || share >= values.size())
        return;
    const qsizetype harvested = indexOf(QStringLiteral("ALL_volume"));
    const qsizetype permitted = indexOf(QStringLiteral("sum_liquid"));
    values[share] = HarvestedShare(harvested < 0 ? QVariant() : values.value(harvested),
                                   permitted < 0 ? QVariant() : values.value(permitted));
}

// ---- list actions ------------------------------------------------------------------------------

void TfrmWoodDocs::DataSetInsert() {
    OpenCard(QStringLiteral("TfrmWoodDocsAdd"), QStringLiteral("frmWoodDocsAdd"), 0);
}

void TfrmWoodDocs::DataSetEdit() {
    if (!FQueried) {
        ShowInfo(QStringLiteral("Для редактирования документа необходимо получить данные (F7)."), sInfo);
        return;
    }
    if (!HasRows())
        return;
    // A row appended here and not yet on the server has no card to open.
    const QVariant uid = CurrentValue(QStringLiteral("uid"));
    // Such rows are marked by a negative uid.
    if (!isNullValue(uid) && uid.toInt() < 0)
        return;
    OpenCard(QStringLiteral("TfrmWoodDocsAdd"), QStringLiteral("frmWoodDocsAdd"), 1);
}

void TfrmWoodDocs::DataSetDelete() {
    if (!FQueried) {
        ShowInfo(QStringLiteral("Для удаления документа необходимо получить данные (F7)."), sInfo);
        return;
    }
    // The modified flag is cleared only when the delete succeeds.
    if (DeleteCurrent(QStringLiteral("wooddocs_del")))
        SetDataModify(false);
}

void TfrmWoodDocs::DataSetSave() {
    // Pending deletes in the list are committed through wooddocs_del; the flag is cleared either
    // way.
    if (dbBase && dbBase->CoreActionCount() > 0)
        CommitData(dbBase.get(), QStringLiteral("wooddocs_del"), true);
    SetDataModify(false);
}

void TfrmWoodDocs::DataSetRefresh() {
    if (!FQueried)
        return;
    // Refresh keeps the current page window.
    RunQuery(true);
    SetDataModify(false);
}

void TfrmWoodDocs::UpdateActions() {
    TfmBaseGridFilterDep::UpdateActions();
    // After the base update, the approval button is kept hidden and disabled, and the two view
    // actions follow whether rows exist.
    if (btBtnHandle) {
        btBtnHandle->setVisible(false);
        btBtnHandle->setEnabled(false);
    }
    const bool rows = HasRows();
    if (actShowBalances)
        actShowBalances->setEnabled(rows);
    if (actShowOperation)
        actShowOperation->setEnabled(rows);
}
