/*
 * Lists organisations through organizations_get with name, UNP and shown-state filters, plus
 * restrictions the opener sets through the p-fields. OrganizationsFilter builds the filter triple
 * and also drives the first-load state: DefParams marks the next load as the first, and
 * FirstFiltered stays true until a load with the user's filter has run. While FirstFiltered is
 * true, new, edit and delete refuse with the F7 messages. showEvent triggers the filter action on
 * the first show only and sets which editing actions are visible. Row colours follow the deleted
 * and blocked columns.
 */
#include "ufrmOrganizations.h"

#include "uDataGrid.h"
#include "uEditors.h"
#include "uListFilter.h"
#include "uMessages.h"
#include "uResource.h"

#include <QAction>
#include <QShowEvent>

const QString TfrmOrganizations::Caption = QStringLiteral("Организации");
const QString TfrmOrganizations::NeedDataToAdd =
    QStringLiteral("Для добавления организации необходимо получить данные (F7).");
const QString TfrmOrganizations::NeedDataToEdit =
    QStringLiteral("Для редактирования организации необходимо получить данные (F7).");
const QString TfrmOrganizations::NeedDataToDelete =
    QStringLiteral("Для удаления организации необходимо получить данные (F7).");
const QString TfrmOrganizations::BlockedChoiceMessage =
    QStringLiteral("Вы не можете выбрать удаленную или заблокированную организацию! Повторите выбор!");
// Used as the value of an "in" condition on A.organization_id. It keeps departments on level 3,
// any row when the outer a.UNP is not null, and level-4 departments whose parent is below level 3.
const QString TfrmOrganizations::LegalEntitySubselect = QStringLiteral(
    "(SELECT d1.organization_id FROM departments d1 WHERE (d1.level_parent = 3 OR (a.UNP is not null or "
    "((d1.level_parent = 4 AND (SELECT d2.level_parent FROM departments d2 WHERE d2.department_id = "
    "d1.parent_id) < 3)))))");

namespace {

const QString InfoCaption = QStringLiteral("Информация");

// The values are the indices of cIsDeleted's items, in the order they are added in the
// constructor.
enum ShowItem { ShowAll = 0, ShowActive = 1, ShowBlocked = 2 };

// A text of the answer as the list compares it ("True", "true", "1" all count).
bool CellIsTrue(const QAbstractItemModel& m, int row, int column) {
    // A negative column gives false, so a column the model lacks counts as not set.
    return column >= 0 && StrIsTrue(m.index(row, column).data(Qt::EditRole).toString());
}

// Colours are copied only when the style sets them, which leaves the grid's own colours otherwise.
// The font is always copied.
TGridStyle StyleOf(const TcxStyle& s) {
    TGridStyle g;
    if (s.HasColor())
        g.background = s.color;
    if (s.HasTextColor())
        g.foreground = s.textColor;
    g.font = s.font;
    return g;
}

} // namespace

TfrmOrganizations::TfrmOrganizations(const TFormArgs& args)
    : TfmBaseGrid(args)
    , eFullName(new TTextEdit(this))
    , eUNP(new TTextEdit(this))
    , cIsDeleted(new TComboBox(this)) {
    setWindowTitle(Caption);
    ReadFormDescription();
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("organization_id");
    eFullName->setObjectName(QStringLiteral("eFullName"));
    eFullName->setMinimumWidth(220);
    FieldBinding::setFieldName(eFullName, QStringLiteral("A.full_name"));
    eUNP->setObjectName(QStringLiteral("eUNP"));
    eUNP->setDigitsOnly(true);
    eUNP->setMaxLength(10);
    FieldBinding::setFieldName(eUNP, QStringLiteral("A.unp"));
    cIsDeleted->setObjectName(QStringLiteral("cIsDeleted"));
    cIsDeleted->addItems(
        {QStringLiteral("Все"), QStringLiteral("Действующие"), QStringLiteral("Блокированные")});
    cIsDeleted->setCurrentIndex(ShowActive);
    AddParamEditor(QStringLiteral("Наименование:"), eFullName);
    AddParamEditor(QStringLiteral("УНП:"), eUNP);
    AddParamEditor(QStringLiteral("Отображать:"), cIsDeleted);
    SetLoadOnDemand(true);
    // The base empties the text editors; the list shows the active organisations again.
    connect(actParamClear, &QAction::triggered, this, [this] { cIsDeleted->setCurrentIndex(ShowActive); });
    // Before the first load there is nothing to delete: the refusal comes instead of the question.
    disconnect(actDel, &QAction::triggered, this, nullptr);
    connect(actDel, &QAction::triggered, this, [this] {
        // DataSetDelete checks FirstFiltered again, so a direct call refuses in the same way.
        if (FirstFiltered)
            ShowInfo(NeedDataToDelete, InfoCaption);
        else if (ShowQuestion(QStringLiteral("Удалить запись? Вы уверены?"), QStringLiteral("Удаление записи")))
            DataSetDelete();
    });
    SetRowColours();
}

void TfrmOrganizations::SetRowColours() {
    grBase->setRowStyle([](const QAbstractItemModel& m, int row) -> std::optional<TGridStyle> {
        // The columns are looked up on every call, so the colours keep working after a reload
        // changes the column order. If either column is missing, no row is coloured.
        const int deletedColumn = findFieldColumn(m, QStringLiteral("is_deleted"));
        const int blockedColumn = findFieldColumn(m, QStringLiteral("is_blocked"));
        TResource* r = TResource::Instance();
        if (deletedColumn < 0 || blockedColumn < 0 || !r)
            return std::nullopt;
        const bool deleted = CellIsTrue(m, row, deletedColumn);
        const bool blocked = CellIsTrue(m, row, blockedColumn);
        const TStyleRepository& styles = r->Styles();
        // Both flags are tested first; checked after the single flags, the combined style would
        // never be chosen.
        if (deleted && blocked)
            return StyleOf(styles.cxStyleDelBlock);
        if (deleted)
            return StyleOf(styles.cxStyleDeleted);
        if (blocked)
            return StyleOf(styles.cxStyleBlocked);
        return std::nullopt;
    });
}

TFilterParams TfrmOrganizations::OrganizationsFilter() {
    TFilterParams f = BuildFilterParams(this);
    // ShowAll adds no condition. Both other choices test only A.is_blocked.
    if (cIsDeleted->currentIndex() == ShowActive)
        AppendFilterCondition(f, QStringLiteral("A.is_blocked"), QStringLiteral("False"),
                              QStringLiteral("="));
    else if (cIsDeleted->currentIndex() == ShowBlocked)
        AppendFilterCondition(f, QStringLiteral("A.is_blocked"), QStringLiteral("True"), QStringLiteral("="));
    // The keys are wrapped in parentheses for the "in" operator. For example, "3,7" becomes the
    // value "(3,7)".
    if (!pIdOrg.trimmed().isEmpty())
        AppendFilterCondition(f, QStringLiteral("A.organization_id"),
                              QStringLiteral("(") + pIdOrg.trimmed() + QStringLiteral(")"),
                              QStringLiteral("in"));
    // On a later load, FirstFiltered becomes false. On the first load without pExists, the triple
    // is replaced by 1 = 0, which matches no rows and drops the name, UNP, shown-state and key
    // conditions; FirstFiltered then stays true. With pExists, the user's filter runs and
    // FirstFiltered becomes false. In every case DefParams is false afterwards.
    if (!DefParams) {
        FirstFiltered = false;
    } else {
        // The first load shows nothing unless the opener asked for rows: the list opens with its
        // columns and waits for F7.
        if (!pExists)
            f = {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("=")};
        else
            FirstFiltered = false;
        DefParams = false;
    }
    // These two conditions are appended after the first-load branch, so they are added to the 1 =
    // 0 triple as well.
    if (pIsLegalEntity)
        AppendFilterCondition(f, QStringLiteral("A.organization_id"), LegalEntitySubselect,
                              QStringLiteral("in"));
    if (pIsHighLevelHide)
        AppendFilterCondition(f, QStringLiteral("D.level_parent"), QStringLiteral("(3,4)"),
                              QStringLiteral("in"));
    return f;
}

QStringList TfrmOrganizations::LoadParams(const TFilterParams& f) const {
    const QVariant locate = LocateID();
    // organizations_get takes seven positional parameters. The locate key is sent as an empty
    // string when the form has no valid, non-null key.
    return {Token(),
            f.fields,
            f.values,
            f.operators,
            pExists ? QStringLiteral("~True") : QStringLiteral("~False"),
            locate.isValid() && !locate.isNull() ? locate.toString() : QString(),
            pIsPermitsOrg ? QStringLiteral("~True") : QStringLiteral("~False")};
}

void TfrmOrganizations::ApplyFilter() {
    const TFilterParams f = OrganizationsFilter();
    LoadList(QStringLiteral("organizations_get"), LoadParams(f));
}

void TfrmOrganizations::showEvent(QShowEvent* event) {
    TfmBaseGrid::showEvent(event);
    // A lookup offers new, edit and delete only when its opener allows it.
    const bool editing = !IsModal() || pIsPermitsOrg;
    for (QAction* a : {actNew, actEdit, actDel})
        a->setVisible(editing);
    // FLoadedOnce lets only the first show trigger the filter action; later shows keep the rows as
    // they are.
    if (!FLoadedOnce) {
        FLoadedOnce = true;
        actGoFilter->trigger();
    }
}

void TfrmOrganizations::DataSetInsert() {
    if (FirstFiltered) {
        ShowInfo(NeedDataToAdd, InfoCaption);
        return;
    }
    OpenCard(QStringLiteral("TfrmOrganizationsAdd"), QStringLiteral("frmOrganizationsAdd"), 0);
}

void TfrmOrganizations::DataSetEdit() {
    if (FirstFiltered) {
        ShowInfo(NeedDataToEdit, InfoCaption);
        return;
    }
    // Edit needs a current row; on an empty list nothing opens.
    if (HasRows())
        OpenCard(QStringLiteral("TfrmOrganizationsAdd"), QStringLiteral("frmOrganizationsAdd"), 1);
}

void TfrmOrganizations::DataSetDelete() {
    if (FirstFiltered) {
        ShowInfo(NeedDataToDelete, InfoCaption);
        return;
    }
    DeleteCurrent(QStringLiteral("organizations_del"));
}

bool TfrmOrganizations::CurrentRowIsBlocked() const {
    // The row counts as blocked when either flag reads as true.
    return StrIsTrue(CurrentValue(QStringLiteral("is_deleted")).toString()) ||
           StrIsTrue(CurrentValue(QStringLiteral("is_blocked")).toString());
}

void TfrmOrganizations::ModalSelect() {
    if (!HasRows()) {
        ShowInfo(QStringLiteral("Вы не выбрали ни одной записи!"), InfoCaption);
        return;
    }
    // With pIsBlockedAllow set, this check is skipped and any row may be returned.
    if (!pIsBlockedAllow && CurrentRowIsBlocked()) {
        ShowError(BlockedChoiceMessage, QStringLiteral("Ошибка"));
        return;
    }
    SetReturnValues();
    TfmBaseGrid::ModalSelect();
}
