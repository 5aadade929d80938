/*
 * Edits one department through departments_set: code, organisation, names, level, forest fund
 * holder and activity, with the higher departments shown as text. InitCard loads the organisation
 * rows and lets the base fill the editors. For an edited row it also sets the level, the two
 * yes/no boxes and the parent text from department_tree_get. For a new row, showEvent takes the
 * level and parent name from properties set on the card. Choosing an organisation after the card
 * is shown copies its names into the name editors. SaveParams joins the values and the parent id
 * into a field list and a value list.
 */
#include "ufrmDepartmentsAdd.h"

#include "TDataSetModel.h"
#include "uEditors.h"
#include "uListLookup.h"
#include "ufmBaseGrid.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {

// Item 0 of the yes/no boxes is "Да" and is sent as "true"; item 1 is sent as "false".
QString yesNo(const TComboBox* box) {
    return box->currentIndex() == 0 ? QStringLiteral("true") : QStringLiteral("false");
}

// A missing or null field leaves the box at its default, e.g. a null is_work shows "Да".
void setYesNo(TComboBox* box, const TField* f, bool byDefault) {
    const bool on = f && !f->IsNull() ? f->AsBoolean() : byDefault;
    box->setCurrentIndex(on ? 0 : 1);
}

} // namespace

TfrmDepartmentsAdd::TfrmDepartmentsAdd(const TFormArgs& args)
    : TfmBaseGridCard(args)
    , lbDepInfo(new QLabel(this))
    , edCode(new TTextEdit(this))
    , lcbOrganization(new TLookupComboBox(this))
    , btnSetOrg(new QToolButton(this))
    , btnClearOrg(new QToolButton(this))
    , edFullName(new TTextEdit(this))
    , edShortName(new TTextEdit(this))
    , cbLevel(new TComboBox(this))
    , cbForestOwner(new TComboBox(this))
    , cbIsWork(new TComboBox(this))
    , LCreate(new QLabel(this))
    , LUpdate(new QLabel(this))
    , FOrgModel(new TDataSetModel(nullptr, this)) {
    setWindowTitle(QStringLiteral("Подразделение"));
    ReadCardDescription(100203);
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("department_id");
    lbDepInfo->setObjectName(QStringLiteral("lbDepInfo"));
    lbDepInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    edCode->setObjectName(QStringLiteral("edCode"));
    edCode->setFieldName(QStringLiteral("department_code"));
    // The code accepts digits only, up to 20 of them.
    edCode->setDigitsOnly(true);
    edCode->setMaxLength(20);
    lcbOrganization->setObjectName(QStringLiteral("lcbOrganization"));
    lcbOrganization->setFieldName(QStringLiteral("organization_id"));
    lcbOrganization->setMinimumWidth(320);
    edFullName->setObjectName(QStringLiteral("edFullName"));
    edFullName->setFieldName(QStringLiteral("full_name"));
    edFullName->setMaxLength(500);
    edShortName->setObjectName(QStringLiteral("edShortName"));
    edShortName->setFieldName(QStringLiteral("short_name"));
    edShortName->setMaxLength(250);
    cbLevel->setObjectName(QStringLiteral("cbLevel"));
    cbLevel->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    cbForestOwner->setObjectName(QStringLiteral("cbForestOwner"));
    cbForestOwner->addItems({QStringLiteral("Да"), QStringLiteral("Нет")});
    cbForestOwner->setCurrentIndex(1);
    cbIsWork->setObjectName(QStringLiteral("cbIsWork"));
    cbIsWork->addItems({QStringLiteral("Да"), QStringLiteral("Нет")});
    cbIsWork->setCurrentIndex(0);
    LCreate->setObjectName(QStringLiteral("LCreate"));
    LUpdate->setObjectName(QStringLiteral("LUpdate"));

    actSetOrg = new QAction(QStringLiteral("Выбрать организацию"), this);
    actClearOrg = new QAction(QStringLiteral("Очистить организацию"), this);
    btnSetOrg->setDefaultAction(actSetOrg);
    btnSetOrg->setText(QStringLiteral("…"));
    btnSetOrg->setAccessibleName(actSetOrg->text());
    btnClearOrg->setDefaultAction(actClearOrg);
    btnClearOrg->setText(QStringLiteral("×"));
    btnClearOrg->setAccessibleName(actClearOrg->text());
    // An invalid id from the organisations list leaves the editor unchanged. If the picked id is
    // not among the loaded rows, the rows are reloaded before the id is set.
    connect(actSetOrg, &QAction::triggered, this, [this] {
        Guard([this] {
            const QVariant id =
                OpenListLookup(this, QStringLiteral("TfrmOrganizations"), QStringLiteral("frmOrganizations"),
                               lcbOrganization->editValue(), [](QWidget* list) {
                                   list->setProperty("pIsPermitsOrg", true);
                                   list->setProperty("pExists", true);
                               });
            if (!id.isValid())
                return;
            if (!FOrganizations || !FOrganizations->DataSet() ||
                FOrganizations->DataSet()->FindRow(
                    FOrganizations->DataSet()->FieldDefs().IndexOf(QStringLiteral("organization_id")), id) <
                    0)
                LoadOrganizations();
            lcbOrganization->setEditValue(id);
        });
    });
    connect(actClearOrg, &QAction::triggered, this, [this] { lcbOrganization->setEditValue(QVariant()); });
    // Every index change goes to OrganizationChosen, which acts only while FPrepared is set.
    connect(lcbOrganization, &QComboBox::currentIndexChanged, this, [this] { OrganizationChosen(); });

    auto* orgRow = new QWidget(this);
    auto* orgBox = new QHBoxLayout(orgRow);
    orgBox->setContentsMargins(0, 0, 0, 0);
    orgBox->addWidget(lcbOrganization, 1);
    orgBox->addWidget(btnSetOrg);
    orgBox->addWidget(btnClearOrg);

    AddEditor(QStringLiteral("Вышестоящие подразделение:"), lbDepInfo, QString());
    AddEditor(QStringLiteral("Код подразделения:"), edCode, QStringLiteral("department_code"));
    AddEditor(QStringLiteral("Организация:"), orgRow, QString());
    lcbOrganization->setAccessibleName(QStringLiteral("Организация"));
    AddEditor(QStringLiteral("Полное наименование"), edFullName, QStringLiteral("full_name"));
    AddEditor(QStringLiteral("Краткое наименование:"), edShortName, QStringLiteral("short_name"),
              TEditorUse::Required);
    // Level, forest fund holder and activity get no field name; InitCard, OnNewRecord and
    // showEvent set them, and SaveParams reads them.
    AddEditor(QStringLiteral("Уровень:"), cbLevel, QString());
    AddEditor(QStringLiteral("Лесофондодержатель:"), cbForestOwner, QString());
    AddEditor(QStringLiteral("Действующий:"), cbIsWork, QString());
    AddEditor(QStringLiteral("Создано:"), LCreate, QString());
    AddEditor(QStringLiteral("Изменено:"), LUpdate, QString());
    resize(620, 420);
}

TfrmDepartmentsAdd::~TfrmDepartmentsAdd() {
    // Cuts the box's connections to the card, so a change of the box while its widgets are
    // destroyed no longer calls OrganizationChosen.
    disconnect(lcbOrganization, nullptr, this, nullptr);
}

void TfrmDepartmentsAdd::LoadOrganizations() {
    // A new card (any mode but 1) asks only for organisations neither deleted nor blocked; an
    // edited one sends empty filter lists.
    const bool fresh = WorkMode() != 1;
    auto rows = ExecFunc(
        QStringLiteral("cmb_organizations_get"),
        {TfmBaseGrid::Token(), fresh ? QStringLiteral("A.is_deleted~A.is_blocked") : QString(),
         fresh ? QStringLiteral("false~false") : QString(), fresh ? QStringLiteral("=~=") : QString(),
         QStringLiteral("~True"), QStringLiteral("~True"), QStringLiteral("~NULL")});
    if (!rows || !rows->DataSet() || !rows->DataSet()->Active())
        return;
    // The choice is kept and set again after the refill. FPrepared is cleared so that neither the
    // refill nor the restored choice rewrites the names.
    const QVariant chosen = lcbOrganization->editValue();
    FPrepared = false;
    TfmBaseGrid::SetLookupRows(lcbOrganization, FOrgModel, rows->DataSet(), QStringLiteral("organization_id"),
                               QStringLiteral("short_name"),
                               {QStringLiteral("short_name"), QStringLiteral("unp")},
                               {QStringLiteral("Организация"), QStringLiteral("УНП")});
    // The rows are kept for OrganizationChosen and for the picker's check whether an id is loaded.
    FOrganizations = std::move(rows);
    lcbOrganization->setEditValue(chosen);
}

void TfrmDepartmentsAdd::InitCard(int workMode, TDBData* listData) {
    // The mode is stored before LoadOrganizations, whose filter depends on WorkMode().
    FWorkMode = workMode;
    LoadOrganizations();
    TfmBaseGridCard::InitCard(workMode, listData);
    if (workMode != 1 || !listData || !listData->DataSet())
        return;
    const TClientDataSet& ds = *listData->DataSet();
    const TField* level = ds.FindField(QStringLiteral("level_parent"));
    // level_parent is clamped to 1..4 and becomes the item index, e.g. 6 gives index 3 ("4"); a
    // missing or null level gives index 0.
    cbLevel->setCurrentIndex(level && !level->IsNull() ? std::clamp(level->AsInteger(), 1, 4) - 1 : 0);
    setYesNo(cbForestOwner, ds.FindField(QStringLiteral("is_forest_owner")), false);
    setYesNo(cbIsWork, ds.FindField(QStringLiteral("is_work")), true);
    const TField* key = ds.FindField(QStringLiteral("department_id"));
    if (key && !key->IsNull()) {
        // The higher departments come as the dep_info text of department_tree_get for this key;
        // with no row or an empty text the label shows "Отсутствует".
        const auto tree = ExecFunc(QStringLiteral("department_tree_get"), {key->AsString()});
        const TClientDataSet* t = tree ? tree->DataSet() : nullptr;
        const TField* info =
            t && t->Active() && !t->IsEmpty() ? t->FindField(QStringLiteral("dep_info")) : nullptr;
        lbDepInfo->setText(info && !info->AsString().isEmpty() ? info->AsString()
                                                               : QStringLiteral("Отсутствует"));
    }
    // Taken after the boxes and the label are set, so these values are part of the recorded state.
    TakeEditorSnapshot();
}

void TfrmDepartmentsAdd::OnNewRecord() {
    // A new row starts as no forest fund holder and active.
    cbForestOwner->setCurrentIndex(1);
    cbIsWork->setCurrentIndex(0);
}

void TfrmDepartmentsAdd::showEvent(QShowEvent* event) {
    // While FShownOnce is false, a new card takes the properties. pLevel is clamped to items 0..3,
    // e.g. 5 gives "4", and an empty pParentName shows "Отсутствует".
    if (!FShownOnce && WorkMode() == 0) {
        cbLevel->setCurrentIndex(std::clamp(property("pLevel").toInt(), 0, 3));
        const QString parent = property("pParentName").toString();
        lbDepInfo->setText(parent.isEmpty() ? QStringLiteral("Отсутствует") : parent);
        TakeEditorSnapshot();
    }
    TfmBaseGridCard::showEvent(event);
    // Set only after the base has shown the card, so only later changes of the organisation fill
    // the names.
    FPrepared = true;
}

void TfrmDepartmentsAdd::OrganizationChosen() {
    // Only a choice the user makes names the department after its organisation.
    if (!FPrepared || !FOrganizations || !FOrganizations->DataSet())
        return;
    TClientDataSet* ds = FOrganizations->DataSet();
    // The chosen organisation's row is looked up by id; with no such row the names stay as they
    // are.
    const int row =
        ds->FindRow(ds->FieldDefs().IndexOf(QStringLiteral("organization_id")), lcbOrganization->editValue());
    if (row < 0)
        return;
    edFullName->setEditValue(ds->CellValue(row, ds->FieldDefs().IndexOf(QStringLiteral("full_name"))));
    edShortName->setEditValue(ds->CellValue(row, ds->FieldDefs().IndexOf(QStringLiteral("short_name"))));
}

QStringList TfrmDepartmentsAdd::SaveParams() const {
    // Each pair is a departments_set field and its value; the level is sent as the item index plus
    // one.
    QList<QPair<QString, QString>> pairs = {
        {QStringLiteral("department_code"), EditorText(edCode)},
        {QStringLiteral("organization_id"), lcbOrganization->editValue().toString()},
        {QStringLiteral("full_name"), EditorText(edFullName)},
        {QStringLiteral("short_name"), EditorText(edShortName)},
        {QStringLiteral("level_parent"), QString::number(cbLevel->currentIndex() + 1)},
        {QStringLiteral("is_forest_owner"), yesNo(cbForestOwner)},
        {QStringLiteral("is_work"), yesNo(cbIsWork)},
    };
    const QVariant parent = property("pParentId");
    // A positive pParentId is sent as parent_id. Otherwise a new row or a first-level one sends an
    // empty parent_id, and an edited lower-level row sends none; e.g. pParentId -1 on a level-2
    // edit leaves the parent out.
    if (parent.isValid() && parent.toInt() > 0)
        pairs.append({QStringLiteral("parent_id"), QString::number(parent.toInt())});
    else if (WorkMode() == 0 || cbLevel->currentIndex() == 0)
        pairs.append({QStringLiteral("parent_id"), QString()});
    QString fields;
    QString values;
    // When the pairs cannot be joined the result is empty, and Save then fails without sending.
    if (!JoinSaveFields(pairs, fields, values))
        return {};
    return {KeyParam(), TfmBaseGrid::Token(), fields, values};
}

bool TfrmDepartmentsAdd::Save() {
    if (!CheckRequired())
        return false;
    const QStringList params = SaveParams();
    // An empty parameter list fails the save without calling departments_set.
    return !params.isEmpty() && SaveThrough(QStringLiteral("departments_set"), params);
}
