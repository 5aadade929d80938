/*
 * A list base whose parameter panel holds four cascading department editors, one per level, each
 * with its own model, rows object and clear action. InitDepartmentFilter adds the clear buttons
 * and loads the user's starting level from departments_get. Choosing a department loads the next
 * level's rows, and clearing a level drops every list below it. FLoading, held by FlagScope during
 * programmatic changes, keeps those changes from setting off more loads. GetFilterDepartmentId
 * gives the deepest department chosen.
 */
#include "ufmBaseGridFilterDep.h"

#include "TDataSetModel.h"
#include "uEditors.h"
#include "uKartUtils.h"
#include "uResource.h"

#include <QAction>
#include <QStyle>

namespace {

// The key field of the rows at every level.
const QString sKey = QStringLiteral("department_id");
// The first field of every departments_get call, always paired with the value "true" and "=".
// Fields, values and operators are "~"-joined in parallel, e.g. "<this>~a.level_parent", "true~2",
// "=~=".
const QString sWorking = QStringLiteral("o.is_blocked <> a.is_work and a.is_work");

// Keeps a flag set for the lifetime of a programmatic change.
struct FlagScope {
    explicit FlagScope(bool& flag)
        : FFlag(flag)
        , FOld(flag) {
        FFlag = true;
    }
    ~FlagScope() { FFlag = FOld; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;
    bool& FFlag;
    bool FOld;
};

// A null object, a missing data set, an inactive one or one without rows all give false.
bool ListHasRows(const TDBData* data) {
    const TClientDataSet* ds = data ? data->DataSet() : nullptr;
    return ds && ds->Active() && !ds->IsEmpty();
}

// Levels count from 1: level 1 shows only short_name, and levels 2 to 4 add parent_name.
QStringList LookupColumns(int level) {
    return level == 1 ? QStringList{QStringLiteral("short_name")}
                      : QStringList{QStringLiteral("short_name"), QStringLiteral("parent_name")};
}

QStringList LookupCaptions(int level) {
    return level == 1
               ? QStringList{QStringLiteral("Наименование")}
               : QStringList{QStringLiteral("Наименование"), QStringLiteral("Вышестоящее подразделение")};
}

} // namespace

TfmBaseGridFilterDep::TfmBaseGridFilterDep(const TFormArgs& args)
    : TfmBaseGrid(args) {
    const std::array<QString, LevelCount> captions = {
        QStringLiteral("Ведомство"), QStringLiteral("Областное объединение"),
        QStringLiteral("Юр.лицо, ведущее лесное хозяйство"), QStringLiteral("Структурное подразделение")};
    const std::array<QString, LevelCount> names = {QStringLiteral("First"), QStringLiteral("Second"),
                                                   QStringLiteral("Third"), QStringLiteral("Fourth")};
    for (int i = 0; i < LevelCount; ++i) {
        // Every editor starts disabled and stays so until a list with rows is set for its level.
        auto* model = new TDataSetModel(nullptr, this);
        auto* editor = new TLookupComboBox(this);
        editor->setObjectName(QStringLiteral("lcb%1LevelDepartments").arg(names[i]));
        editor->setMinimumWidth(220);
        editor->setLookup(model, sKey, QStringLiteral("short_name"), LookupColumns(i + 1),
                          LookupCaptions(i + 1));
        editor->setEnabled(false);
        AddParamEditor(captions[i], editor);
        auto* clear = new QAction(QStringLiteral("Очистить"), this);
        clear->setObjectName(QStringLiteral("act%1LevelDepartmentsClear").arg(names[i]));
        clear->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
        clear->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
        clear->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // i is captured by value, so each clear action clears its own level, i + 1.
        connect(clear, &QAction::triggered, this,
                [this, i] { Guard([this, i] { ClearDepartmentLevel(i + 1); }); });
        connect(editor, &QComboBox::currentIndexChanged, this,
                [this, editor] { Guard([this, editor] { EditorChanged(editor); }); });
        FEditors[i] = editor;
        FClear[i] = clear;
        FModels[i] = model;
    }
    lcbFirstLevelDepartments = FEditors[0];
    lcbSecondLevelDepartments = FEditors[1];
    lcbThirdLevelDepartments = FEditors[2];
    lcbFourthLevelDepartments = FEditors[3];
    actFirstLevelDepartmentsClear = FClear[0];
    actSecondLevelDepartmentsClear = FClear[1];
    actThirdLevelDepartmentsClear = FClear[2];
    actFourthLevelDepartmentsClear = FClear[3];
    dsFirsLeveltDepartments = FModels[0];
    dsSecondLevelDepartments = FModels[1];
    dsThirdLevelDepartments = FModels[2];
    dsFourthLevelDepartments = FModels[3];
    // Editors are aliased to the named members above; the constructor does not load any
    // department, and InitDepartmentFilter does.
    SetLoadOnDemand(true);
}

TfmBaseGridFilterDep::~TfmBaseGridFilterDep() {
    // The editors' models let go of the rows before the lists go; the editors' change signals
    // must not start any loading meanwhile.
    FLoading = true;
    for (int i = 0; i < LevelCount; ++i) {
        FModels[i]->setDataSet(nullptr);
        FLists[i].reset();
    }
}

// Levels are 1-based; any other number gives nullptr.
TLookupComboBox* TfmBaseGridFilterDep::DepartmentEditor(int level) const {
    return level >= 1 && level <= LevelCount ? FEditors[level - 1] : nullptr;
}

QAction* TfmBaseGridFilterDep::DepartmentClearAction(int level) const {
    return level >= 1 && level <= LevelCount ? FClear[level - 1] : nullptr;
}

TDBData* TfmBaseGridFilterDep::DepartmentList(int level) const {
    return level >= 1 && level <= LevelCount ? FLists[level - 1].get() : nullptr;
}

std::unique_ptr<TDBData> TfmBaseGridFilterDep::CallDepartments(const QString& fields, const QString& values,
                                                               const QString& operators) {
    return ExecFunc(QStringLiteral("departments_get"), {Token(), fields, values, operators});
}

int TfmBaseGridFilterDep::StartLevel() {
    const TResource* r = TResource::Instance();
    // With no resource instance the level is 0, which LoadUserLevelDepartments treats as out of
    // range, so no list is set.
    return r ? r->SessionInfo.UserLevel : 0;
}

void TfmBaseGridFilterDep::InitDepartmentFilter() {
    for (int i = 0; i < LevelCount; ++i)
        SetEditButtons(FEditors[i], {TEditButtonKind::bkGlyph}, {FClear[i]});
    LoadUserLevelDepartments();
}

void TfmBaseGridFilterDep::SetLevelList(int level, std::unique_ptr<TDBData> list) {
    if (level < 1 || level > LevelCount)
        return;
    // The scope keeps the index changes that SetLookupRows causes from calling EditorChanged.
    const FlagScope loading(FLoading);
    const int i = level - 1;
    // Rows are counted before the list is moved, and the model is detached before the old list is
    // replaced, so it never shows rows that have been freed.
    const bool rows = ListHasRows(list.get());
    FModels[i]->setDataSet(nullptr);
    FLists[i] = std::move(list);
    SetLookupRows(FEditors[i], FModels[i], FLists[i] ? FLists[i]->DataSet() : nullptr, sKey,
                  QStringLiteral("short_name"), LookupColumns(level), LookupCaptions(level));
    // A call without rows leaves the editor disabled.
    FEditors[i]->setEnabled(rows);
}

void TfmBaseGridFilterDep::DropLevelList(int level) {
    if (level < 1 || level > LevelCount)
        return;
    const FlagScope loading(FLoading);
    const int i = level - 1;
    // The value is cleared first, while the model still has its rows.
    FEditors[i]->setEditValue(QVariant());
    FModels[i]->setDataSet(nullptr);
    FLists[i].reset();
    FEditors[i]->setEnabled(false);
}

void TfmBaseGridFilterDep::LoadUserLevelDepartments() {
    // Only the user's own level gets a list. With UserLevel 2 the values are "true~2": level 2 is
    // enabled, and level 1 and levels 3 and 4 stay disabled until a choice or a cascade.
    for (TLookupComboBox* e : FEditors)
        e->setEnabled(false);
    const int level = StartLevel();
    auto list = CallDepartments(sWorking + QStringLiteral("~a.level_parent"),
                                QStringLiteral("true~%1").arg(level), QStringLiteral("=~="));
    if (ListHasRows(list.get()) && level >= 1 && level <= LevelCount)
        SetLevelList(level, std::move(list));
}

void TfmBaseGridFilterDep::EditorChanged(TLookupComboBox* editor) {
    // Programmatic changes and cleared values load nothing.
    if (FLoading || isNullValue(editor->editValue()))
        return;
    LoadChildDepartments(editor);
}

void TfmBaseGridFilterDep::LoadChildDepartments(TLookupComboBox* changed) {
    if (!changed || isNullValue(changed->editValue()))
        return;
    const QString first = GetParamDB(lcbFirstLevelDepartments);
    if (first != QString::number(SpecialFirstLevelDepartment)) {
        // The normal case: the children of the changed editor are listed. The level they fill
        // comes from level_parent in the first row, not from the editor's level; if that row has
        // 3, level 3's list is replaced. An empty answer, or a level outside 2 to 4, leaves every
        // list unchanged.
        auto list = CallDepartments(sWorking + QStringLiteral("~a.parent_id"),
                                    QStringLiteral("true~") + GetParamDB(changed), QStringLiteral("=~="));
        const TClientDataSet* ds = list ? list->DataSet() : nullptr;
        if (!ds || !ds->Active() || ds->IsEmpty())
            return;
        const TField* level = ds->FindField(QStringLiteral("level_parent"));
        const int target = level ? ds->CellValue(0, level->Index()).toInt() : 0;
        if (target >= 2 && target <= LevelCount)
            SetLevelList(target, std::move(list));
        return;
    }
    // Under the special department every lower level is listed at once, each by its number; a
    // level without a choice above it falls back to the first level.
    const QString fields = sWorking + QStringLiteral("~a.parent_id~A.level_parent");
    // With the second editor empty its value is "~NULL", so level 3 is listed under the first
    // level, with the values "true~<first>~3".
    const QString ops = QStringLiteral("=~=~=");
    const auto parentOf = [&first](const TLookupComboBox* editor) {
        const QString v = GetParamDB(editor);
        return v == QLatin1String("~NULL") ? first : v;
    };
    const QString second = parentOf(lcbSecondLevelDepartments);
    const QString third = parentOf(lcbThirdLevelDepartments);
    // The choices are read before SetLevelList replaces the models, because replacing the rows can
    // drop them.
    const QVariant keep2 = lcbSecondLevelDepartments->editValue();
    const QVariant keep3 = lcbThirdLevelDepartments->editValue();
    const QVariant keep4 = lcbFourthLevelDepartments->editValue();
    SetLevelList(2, CallDepartments(fields, QStringLiteral("true~") + first + QStringLiteral("~2"), ops));
    SetLevelList(3, CallDepartments(fields, QStringLiteral("true~") + second + QStringLiteral("~3"), ops));
    SetLevelList(4, CallDepartments(fields, QStringLiteral("true~") + third + QStringLiteral("~4"), ops));
    // A choice that is still in its new list stays chosen.
    const FlagScope loading(FLoading);
    lcbSecondLevelDepartments->setEditValue(keep2);
    lcbThirdLevelDepartments->setEditValue(keep3);
    lcbFourthLevelDepartments->setEditValue(keep4);
}

void TfmBaseGridFilterDep::ClearDepartmentLevel(int level) {
    // Clearing level 2 clears its value and drops level 3's list, and the recursion then clears
    // level 3's value and drops level 4's list. The cleared level keeps its own list, so a
    // department can be chosen again.
    if (level < 1 || level > LevelCount)
        return;
    {
        const FlagScope loading(FLoading);
        FEditors[level - 1]->setEditValue(QVariant());
    }
    if (level == LevelCount)
        return;
    DropLevelList(level + 1);
    ClearDepartmentLevel(level + 1);
}

int TfmBaseGridFilterDep::GetFilterDepartmentId() const {
    // The search runs from the deepest level up: with levels 1 and 2 chosen, level 2's key is
    // returned; with none chosen the result is -1.
    for (int i = LevelCount - 1; i >= 0; --i) {
        const QVariant v = FEditors[i]->editValue();
        if (!isNullValue(v))
            return v.toInt();
    }
    return -1;
}
