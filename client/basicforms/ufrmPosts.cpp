/*
 * Sets up the posts tree and its two filter editors, and turns them into the parameters of
 * posts_get. The constructor declares the tree to the base (key, save function, card class,
 * activity and deletion rules, drag texts) and only then calls ReadTreeDescription. It also adds
 * the name and blocking editors. ApplyFilter reloads through LoadParams, and DataSetDelete removes
 * a post through posts_del. Both paths end with AfterTreeLoad. ChoiceRefusal rejects rows that the
 * activity rule marks as blocked.
 */
#include "ufrmPosts.h"

#include "uDataTree.h"
#include "uEditors.h"
#include "uListFilter.h"

#include <QAction>
#include <QDate>

TfrmPosts::TfrmPosts(const TFormArgs& args)
    : TfmBaseTree(args)
    , edFullName(new TTextEdit(this))
    , cDateBlock(new TComboBox(this)) {
    setWindowTitle(QStringLiteral("Должности"));
    TTreeListDeclaration tree;
    tree.keyField = QStringLiteral("post_id");
    tree.saveFunc = QStringLiteral("posts_set");
    tree.cardClass = QStringLiteral("TfrmPostsAdd");
    tree.cardForm = QStringLiteral("frmPostsAdd");
    // Any blocking date blocks the post for moving and choosing; it is drawn as deleted once the
    // date has come.
    tree.isActive = ActiveWhileEmpty(QStringLiteral("date_block"));
    // The predicate from ActiveBeforeDate is built once and captured by value, so each row check
    // reuses it. A post with a future date_block is already inactive by isActive, but it is not
    // yet drawn as deleted.
    tree.isDeleted = [active = ActiveBeforeDate(QStringLiteral("date_block"))](
                         const QAbstractItemModel& rows, int r) { return !active(rows, r); };
    // Only the drop target is refused when blocked, with the inactiveTarget text. A blocked post
    // may itself still be dragged.
    tree.checkDraggedActive = false;
    tree.rootRemoval = TPseudoRootRemoval::WhenChildlessAndNotEmpty;
    tree.texts.asErrors = true;
    tree.texts.inactiveTarget = QStringLiteral("Вы не можете перемещать запись в \"заблокированную\"!");
    tree.texts.question = QStringLiteral("Вы перемещаете %1 в другую ветку! Вы солгасны на перемещение?");
    DeclareTree(tree);
    ReadTreeDescription();

    edFullName->setObjectName(QStringLiteral("edFullName"));
    edFullName->setFieldName(QStringLiteral("A.full_name"));
    edFullName->setMaxLength(50);
    edFullName->setMinimumWidth(200);
    cDateBlock->setObjectName(QStringLiteral("cDateBlock"));
    cDateBlock->addItems(
        {QStringLiteral("Все"), QStringLiteral("Действующие"), QStringLiteral("Заблокированные")});
    // Index 1 ("Действующие") is the default, so the list first shows only posts that are not
    // blocked.
    cDateBlock->setCurrentIndex(1);
    AddParamEditor(QStringLiteral("Наименование должности"), edFullName);
    AddParamEditor(QStringLiteral("Отображать:"), cDateBlock);
    // The base clear action is disconnected and replaced. Clearing then also puts the blocking
    // filter back to index 1 instead of leaving whatever ClearParamControls sets.
    disconnect(actParamClear, &QAction::triggered, nullptr, nullptr);
    connect(actParamClear, &QAction::triggered, this, [this] {
        ClearParamControls(pnParam);
        cDateBlock->setCurrentIndex(1);
    });
}

QStringList TfrmPosts::LoadParams() const {
    TFilterParams f = BuildFilterParams(this);
    // For index 1 the field text and the value/operator complete each other: "(A.date_block >=
    // current_date) or A.date_block" + "is" + "NULL". A post blocked from today still counts as
    // active. Index 2 keeps only dates before today, and index 0 adds no condition.
    if (cDateBlock->currentIndex() == 1)
        AppendFilterCondition(f, QStringLiteral("(A.date_block >= current_date) or A.date_block"),
                              QStringLiteral("NULL"), QStringLiteral("is"));
    else if (cDateBlock->currentIndex() == 2)
        AppendFilterCondition(f, QStringLiteral("A.date_block"), QStringLiteral("current_date"),
                              QStringLiteral("<"));
    // There are five parameters: the token, the joined field, value and operator lists, and
    // pExists as "~True" or "~False".
    return {Token(), f.fields, f.values, f.operators,
            FExists ? QStringLiteral("~True") : QStringLiteral("~False")};
}

void TfrmPosts::ApplyFilter() {
    LoadList(QStringLiteral("posts_get"), LoadParams());
    AfterTreeLoad();
}

void TfrmPosts::DataSetDelete() {
    // The pseudo root is never deleted. AfterTreeLoad runs either way.
    if (!CurrentIsRoot())
        DeleteCurrent(QStringLiteral("posts_del"));
    AfterTreeLoad();
}

QString TfrmPosts::ChoiceRefusal(int sourceRow) const {
    // An empty string allows the choice. A blocked row returns the message instead.
    return RowActive(sourceRow)
               ? QString()
               : QStringLiteral("Вы не можете выбрать заблокированную должность! Повторите выбор!");
}
