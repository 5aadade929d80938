#pragma once

// The base of the lists that show a hierarchy (departments, posts, felling types, species
// groups): TfmBaseGrid with the tree list tlBase in place of the flat grid. The rows, the call
// object, the parameter panel, the lookup dialog and the permissions are the base list's; this
// adds the pseudo root "Структура", adding a row below the current one or beside it, the states
// of the actions on inactive rows, moving a row to another branch by drag and drop, the row
// colour of inactive rows, choosing in a lookup and the export of the tree.
//
// A tree list declares itself in its constructor:
//
//     TTreeListDeclaration tree;
//     tree.keyField = "post_id";
//     tree.saveFunc = "posts_set";
//     tree.cardClass = "TfrmPostsAdd";
//     tree.cardForm = "frmPostsAdd";
//     tree.isActive = ActiveWhileEmpty("date_block");
//     DeclareTree(tree);
//
// A move saves through tree.saveFunc with the shape of every "_set" call (key, token, field
// list, value list), here the one field parent_id, whose empty value stands for Null (the top
// level): the "_set" of a tree list therefore changes only the fields it is given and takes an
// empty value as Null.
//
// The card opened by "Уровнем ниже", "На текущий уровень" and edit finds the parent the list
// chose in its property "pParentId" (-1 for none), the level box's item in "pLevel" and the
// parent's name in "pParentName" ("Отсутствует" at the top), all set before it is shown.

#include "uTreeModel.h"
#include "ufmBaseGrid.h"

#include <functional>

class TDataTree;
class TTreeModel;

// Whether a row counts as active: the flat rows and the row asked about.
using TTreeRowTest = std::function<bool(const QAbstractItemModel& rows, int sourceRow)>;

// Active unless the flag field holds something other than Null or true ("is_work").
TTreeRowTest ActiveUnlessFalse(const QString& flagField);
// Active while the date field is empty; any date blocks the row ("date_block").
TTreeRowTest ActiveWhileEmpty(const QString& dateField);
// Active until the date of the field has come: a date of today or earlier makes it inactive
// ("date_off").
TTreeRowTest ActiveBeforeDate(const QString& dateField);

struct TTreeMoveTexts {
    QString self = QStringLiteral("Вы не можете переместить запись саму на себя!");
    QString selfCaption = QStringLiteral("Информация");
    QString descendant = QStringLiteral("Вы не можете переместить запись в подчиненный уровень!");
    QString inactiveSource = QStringLiteral("Вы не можете перемещать \"недействующую\" запись!");
    QString inactiveTarget = QStringLiteral("Вы не можете перемещать запись в \"недействующую\"!");
    QString warningCaption = QStringLiteral("Внимание");
    // The question with %1 for the moved row's name.
    QString question = QStringLiteral("Вы перемещаете %1 в другую ветку! Вы согласны на перемещение?");
    QString questionCaption = QStringLiteral("Перемещение записи");
    // Refusals as errors (every one captioned warningCaption) instead of information.
    bool asErrors = false;
};

struct TTreeListDeclaration {
    QString keyField;
    QString parentField = QStringLiteral("parent_id");
    QString nameField = QStringLiteral("short_name");
    // The saving function of moves ("_set").
    QString saveFunc;
    // The card of new and edited rows.
    QString cardClass;
    QString cardForm;
    // Which rows are active; none: all are.
    TTreeRowTest isActive;
    // Which rows are drawn as deleted; none: the inactive ones.
    TTreeRowTest isDeleted;
    // Whether an inactive row may not be dragged.
    bool checkDraggedActive = true;
    // The pseudo root's values besides its name, and when it goes again.
    QHash<QString, QVariant> rootValues;
    TPseudoRootRemoval rootRemoval = TPseudoRootRemoval::WhenChildless;
    TTreeMoveTexts texts;
};

class TfmBaseTree : public TfmBaseGrid {
    Q_OBJECT
public:
    explicit TfmBaseTree(const TFormArgs& args);
    ~TfmBaseTree() override;

    void DeclareTree(const TTreeListDeclaration& tree);
    const TTreeListDeclaration& TreeDeclaration() const { return FTree; }
    // Reads the form description; the tree takes its columns. False when there is none.
    bool ReadTreeDescription();

    // --- the current node
    bool CurrentIsRoot() const;
    // The current row is active (the pseudo root is).
    bool CurrentActive() const;
    // The current row's parent is active (true at the top and under the pseudo root).
    bool ParentActive() const;
    // Makes the row with that key current, with the tree opened.
    bool LocateTreeKey(const QVariant& key);

    // --- list operations
    void DataSetInsert() override;
    void DataSetEdit() override;
    // The row one level below the current node, and beside it.
    virtual void AddChild();
    virtual void AddToHere();
    // Decides a drop (uTreeMoves.h), says why it is refused, or asks and moves.
    virtual void TreeDrop(const QModelIndex& dragged, const QModelIndex& target);
    // Saves one changed parent through saveFunc; true when saved (the list is re-read then).
    bool SaveParent(const QVariant& key, const QVariant& parentKey);
    // Sends fields of one existing row through saveFunc (key, token, field list, value list; an
    // empty value is Null), shows a refusal and re-reads the list on success.
    bool SaveRowFields(const QString& func, const QVariant& key, const QStringList& fields,
                       const QStringList& values);

    // --- lookup
    void SetReturnValues(TDataGrid* view = nullptr, QTreeView* tree = nullptr) override;
    void ModalSelect() override;
    // A refusal text of the chosen row (shown, and nothing returned), or empty when it may be
    // chosen. Nothing in the base.
    virtual QString ChoiceRefusal(int sourceRow) const;
    // The caption and the kind of message of that refusal.
    virtual QString ChoiceRefusalCaption() const { return QStringLiteral("Внимание"); }
    virtual bool ChoiceRefusalIsError() const { return true; }

    void UpdateActions() override;
    void ApplyPermits() override;
    void DataSetRefresh() override;

    TDataTree* tlBase;
    QAction* actAddChild;
    QAction* actAddToHere;
    QToolButton* btAddChild;
    QToolButton* btAddToHere;

protected:
    void showEvent(QShowEvent* event) override;
    int ExecCard(TfmBaseGridCard* card) override;
    // Gives the card the parent, level and parent name the list chose, and its caption.
    void PrepareTreeCard(TfmBaseGridCard* card) const;
    // Double click or Enter on a node: choose in a lookup dialog, else edit; nothing on the root.
    virtual void TreeRowActivated(int sourceRow);
    // Opens the card: workMode 0 new (under parentKey, level box item), 1 edit of the current row.
    bool OpenTreeCard(int workMode, const QVariant& parentKey, int levelItem, const QString& parentName);
    // After a load or a card: the tree opened and the row of LocateID (or the first node) current.
    void AfterTreeLoad();
    bool RowActive(int sourceRow) const;
    void TreeMessage(const QString& text, const QString& caption) const;

private:
    void SyncFromDataSet();
    TTreeListDeclaration FTree;
    QVariant FCardParent;
    int FCardLevel = 0;
    QString FCardParentName;
    bool FTreeSyncing = false;
    // Whether the permissions have set the actions' states (otherwise every action is allowed).
    bool FPermitsApplied = false;
};
