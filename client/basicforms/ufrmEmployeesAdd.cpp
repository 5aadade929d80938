/*
 * The card for adding or editing one employee. It binds name, personnel number, organisation, post
 * and dates to the list row, loads its organisation choices through cmb_organizations_get (limited
 * by pIdOrg when given), and shows the chosen organisation's dep_info text. On InitCard it loads
 * the organisations before the base fills the editors, then takes a snapshot of the editors. Save
 * checks the required editors and writes through employees_set.
 */
#include "ufrmEmployeesAdd.h"

#include "TDataSetModel.h"
#include "uEditors.h"
#include "uListLookup.h"
#include "uLookupBinding.h"
#include "uTabNumberKeys.h"
#include "ufmBaseGrid.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {

// Wraps an editor in a margin-less row with one tool button per action. The editor takes the
// stretch, and each button shows the action's short icon text (such as "…") and uses the full text
// as its accessible name.
QWidget* withButtons(QWidget* parent, QWidget* editor, const QList<QAction*>& actions) {
    auto* row = new QWidget(parent);
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(editor, 1);
    for (QAction* a : actions) {
        auto* b = new QToolButton(row);
        b->setDefaultAction(a);
        b->setText(a->iconText());
        b->setAccessibleName(a->text());
        box->addWidget(b);
    }
    return row;
}

// Gives the date part only, in ISO form (for example 2020-03-15), or an empty string when the
// editor has no valid value.
QString dateText(const TDateEdit* e) {
    const QDateTime d = e->editValue().toDateTime();
    return d.isValid() ? d.date().toString(Qt::ISODate) : QString();
}

} // namespace

TfrmEmployeesAdd::TfrmEmployeesAdd(const TFormArgs& args)
    : TfmBaseGridCard(args)
    , edLastName(new TTextEdit(this))
    , edFirstName(new TTextEdit(this))
    , edMiddleName(new TTextEdit(this))
    , edTabNumber(new TTextEdit(this))
    , lcbOrganization(new TLookupComboBox(this))
    , lbDepInfo(new QLabel(this))
    , lcbPost(new TLookupComboBox(this))
    , deRecruitment(new TDateEdit(this))
    , deDismissal(new TDateEdit(this))
    , LCreate(new QLabel(this))
    , LUpdate(new QLabel(this))
    , FOrgModel(new TDataSetModel(nullptr, this)) {
    setWindowTitle(QStringLiteral("Сотрудник"));
    ReadCardDescription(100202);
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("employee_id");
    edLastName->setObjectName(QStringLiteral("edLastName"));
    edFirstName->setObjectName(QStringLiteral("edFirstName"));
    edMiddleName->setObjectName(QStringLiteral("edMiddleName"));
    // Surname, first name and middle name all allow 100 characters, and the personnel number
    // allows 10.
    for (TTextEdit* e : {edLastName, edFirstName, edMiddleName})
        e->setMaxLength(100);
    edTabNumber->setObjectName(QStringLiteral("edTabNumber"));
    edTabNumber->setMaxLength(10);
    new TTabNumberKeys(edTabNumber);
    lcbOrganization->setObjectName(QStringLiteral("lcbOrganization"));
    lcbOrganization->setMinimumWidth(300);
    lbDepInfo->setObjectName(QStringLiteral("lbDepInfo"));
    lbDepInfo->setWordWrap(true);
    lcbPost->setObjectName(QStringLiteral("lcbPost"));
    BindLookup(lcbPost, CommonList(QStringLiteral("dbPost")),
               {QStringLiteral("post_id"),
                QStringLiteral("short_name"),
                {QStringLiteral("short_name"), QStringLiteral("full_name")},
                {QStringLiteral("Должность"), QStringLiteral("Полное наименование")}},
               TLookupClear::Button);
    deRecruitment->setObjectName(QStringLiteral("deRecruitment"));
    deDismissal->setObjectName(QStringLiteral("deDismissal"));
    LCreate->setObjectName(QStringLiteral("LCreate"));
    LUpdate->setObjectName(QStringLiteral("LUpdate"));

    actSetOrg = new QAction(QStringLiteral("Выбрать организацию"), this);
    actSetOrg->setIconText(QStringLiteral("…"));
    auto* actOrganizationsClear = new QAction(QStringLiteral("Очистить организацию"), this);
    actOrganizationsClear->setIconText(QStringLiteral("×"));
    actSetPosts = new QAction(QStringLiteral("Выбрать должность"), this);
    actSetPosts->setIconText(QStringLiteral("…"));
    connect(actSetOrg, &QAction::triggered, this, [this] {
        Guard([this] {
            // The card's pIdOrg is handed on to the organisations list, together with
            // pIsPermitsOrg.
            const QString idOrg = property("pIdOrg").toString();
            const QVariant id =
                OpenListLookup(this, QStringLiteral("TfrmOrganizations"), QStringLiteral("frmOrganizations"),
                               lcbOrganization->editValue(), [idOrg](QWidget* list) {
                                   list->setProperty("pIsPermitsOrg", true);
                                   list->setProperty("pIdOrg", idOrg);
                               });
            if (!id.isValid())
                return;
            // Reloads the organisations before setting the chosen id, so an organisation added or
            // changed in that list is among the rows the editor can show.
            LoadOrganizations();
            lcbOrganization->setEditValue(id);
        });
    });
    connect(actOrganizationsClear, &QAction::triggered, this,
            [this] { lcbOrganization->setEditValue(QVariant()); });
    connect(actSetPosts, &QAction::triggered, this, [this] {
        Guard([this] {
            const QVariant id = OpenListLookup(this, QStringLiteral("TfrmPosts"), QStringLiteral("frmPosts"),
                                               lcbPost->editValue());
            if (id.isValid())
                lcbPost->setEditValue(id);
        });
    });
    // Each change of organisation refreshes the department text below it.
    connect(lcbOrganization, &QComboBox::currentIndexChanged, this, [this] { ShowDepInfo(); });

    AddEditor(QStringLiteral("Фамилия:"), edLastName, QStringLiteral("last_name"), TEditorUse::Required);
    AddEditor(QStringLiteral("Имя:"), edFirstName, QStringLiteral("first_name"), TEditorUse::Required);
    AddEditor(QStringLiteral("Отчество:"), edMiddleName, QStringLiteral("middle_name"), TEditorUse::Required);
    AddEditor(QStringLiteral("Табельный номер:"), edTabNumber, QStringLiteral("tab_number"));
    // The row widget is added with no field, so the organisation lookup inside it gets its field
    // name through FieldBinding. The post lookup is handled the same way.
    AddEditor(QStringLiteral("Организация:"),
              withButtons(this, lcbOrganization, {actSetOrg, actOrganizationsClear}), QString());
    lcbOrganization->setAccessibleName(QStringLiteral("Организация"));
    FieldBinding::setFieldName(lcbOrganization, QStringLiteral("organization_id"));
    // The department text and the created/changed labels have no field and are only displayed.
    AddEditor(QStringLiteral("Подразделение:"), lbDepInfo, QString());
    AddEditor(QStringLiteral("Должность:"), withButtons(this, lcbPost, {actSetPosts}), QString());
    lcbPost->setAccessibleName(QStringLiteral("Должность"));
    FieldBinding::setFieldName(lcbPost, QStringLiteral("post_id"));
    AddEditor(QStringLiteral("Дата приема:"), deRecruitment, QStringLiteral("date_recruitment"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Дата увольнения:"), deDismissal, QStringLiteral("date_dismissal"));
    AddEditor(QStringLiteral("Создано:"), LCreate, QString());
    AddEditor(QStringLiteral("Изменено:"), LUpdate, QString());
    resize(620, 460);
}

TfrmEmployeesAdd::~TfrmEmployeesAdd() {
    // Cuts the organisation signal first, so index changes while the children are destroyed do not
    // call ShowDepInfo on a form already being torn down.
    disconnect(lcbOrganization, nullptr, this, nullptr);
}

QStringList TfrmEmployeesAdd::OrganizationParams() const {
    // An id list made only of spaces counts as no limit.
    const QString idOrg = property("pIdOrg").toString().trimmed();
    // The fields, values and operators are joined by "~". For example, pIdOrg "3,7" gives the
    // values "false~false~(3,7)", so only organisations that are not deleted, not blocked and
    // among 3 and 7 are offered.
    if (!idOrg.isEmpty())
        return {TfmBaseGrid::Token(),
                QStringLiteral("A.is_deleted~A.is_blocked~A.organization_id"),
                QStringLiteral("false~false~(") + idOrg + u')',
                QStringLiteral("=~=~in"),
                QStringLiteral("~FALSE"),
                QStringLiteral("~True"),
                QStringLiteral("~NULL")};
    return {TfmBaseGrid::Token(),          QStringLiteral("A.is_deleted~A.is_blocked"),
            QStringLiteral("false~false"), QStringLiteral("=~="),
            QStringLiteral("~FALSE"),      QStringLiteral("~True"),
            QStringLiteral("~NULL")};
}

void TfrmEmployeesAdd::LoadOrganizations() {
    auto rows = ExecFunc(QStringLiteral("cmb_organizations_get"), OrganizationParams());
    // On a failed request the previous rows and choice stay as they were.
    if (!rows || !rows->DataSet() || !rows->DataSet()->Active())
        return;
    // The chosen value is kept across the reload and set again afterwards.
    const QVariant chosen = lcbOrganization->editValue();
    TfmBaseGrid::SetLookupRows(lcbOrganization, FOrgModel, rows->DataSet(), QStringLiteral("organization_id"),
                               QStringLiteral("short_name"),
                               {QStringLiteral("short_name"), QStringLiteral("unp")},
                               {QStringLiteral("Организация"), QStringLiteral("УНП")});
    // The rows are kept in FOrganizations, where ShowDepInfo reads dep_info. The previous rows are
    // released only after the editor has been given the new ones.
    FOrganizations = std::move(rows);
    lcbOrganization->setEditValue(chosen);
}

void TfrmEmployeesAdd::InitCard(int workMode, TDBData* listData) {
    // The organisations are loaded before the base fills the editors, so the organisation value
    // from the list row can be matched.
    LoadOrganizations();
    TfmBaseGridCard::InitCard(workMode, listData);
    if (workMode == 0)
        lbDepInfo->clear();
    ShowDepInfo();
    // Taken last, after every value and the department text are set, so the card starts from the
    // loaded state.
    TakeEditorSnapshot();
}

void TfrmEmployeesAdd::ShowDepInfo() {
    TClientDataSet* ds = FOrganizations ? FOrganizations->DataSet() : nullptr;
    // Leaves the text unchanged when no organisation rows are loaded.
    if (!ds || !ds->Active())
        return;
    const int row =
        ds->FindRow(ds->FieldDefs().IndexOf(QStringLiteral("organization_id")), lcbOrganization->editValue());
    const int col = ds->FieldDefs().IndexOf(QStringLiteral("dep_info"));
    // Empty when the chosen id is not among the rows or there is no dep_info column.
    lbDepInfo->setText(row >= 0 && col >= 0 ? ds->CellText(row, col) : QString());
}

QStringList TfrmEmployeesAdd::SaveParams() const {
    const QList<QPair<QString, QString>> pairs = {
        {QStringLiteral("last_name"), EditorText(edLastName)},
        {QStringLiteral("first_name"), EditorText(edFirstName)},
        {QStringLiteral("middle_name"), EditorText(edMiddleName)},
        {QStringLiteral("tab_number"), EditorText(edTabNumber)},
        {QStringLiteral("organization_id"), lcbOrganization->editValue().toString()},
        {QStringLiteral("post_id"), lcbPost->editValue().toString()},
        {QStringLiteral("date_recruitment"), dateText(deRecruitment)},
        {QStringLiteral("date_dismissal"), dateText(deDismissal)},
    };
    QString fields;
    QString values;
    // If JoinSaveFields fails, an empty list is returned, and Save treats that as a failed save.
    if (!JoinSaveFields(pairs, fields, values))
        return {};
    return {KeyParam(), TfmBaseGrid::Token(), fields, values};
}

bool TfrmEmployeesAdd::Save() {
    // The organisation and post editors were added without TEditorUse::Required, so they are
    // checked here on their own, after the other required editors.
    if (!CheckRequired() || !RequireFilled(lcbOrganization) || !RequireFilled(lcbPost))
        return false;
    const QStringList params = SaveParams();
    return !params.isEmpty() && SaveThrough(QStringLiteral("employees_set"), params);
}
