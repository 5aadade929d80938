#pragma once

// The rules of moving a row of a tree to another branch, apart from any widget so that they can
// be read and tested alone: who may drag at all, which rows lie in a row's subtree, and what a
// drop of one row onto another comes to.

#include <QList>
#include <QString>
#include <QVariant>

// One row as the subtree walk sees it: its key and its parent's key (Null at the top).
struct TTreeLink {
    QVariant key;
    QVariant parent;
};

// The keys of the subtree of root, root first, collected breadth-first: every key of the list in
// turn adds the rows whose parent it is, until no key of the list is left unvisited. A cycle in
// the rows ends the walk instead of running it forever.
QList<QVariant> SubtreeKeys(const QList<TTreeLink>& rows, const QVariant& root);

// Whether target lies in the subtree of root (root itself included). A Null target (the pseudo
// root) never does.
bool InSubtree(const QList<TTreeLink>& rows, const QVariant& root, const QVariant& target);

// Whether the user may drag rows at all: only with the right to create ("1") or to edit ("2") in
// the form's permission string. An empty string grants nothing, so it may not drag either.
bool TreeDragAllowed(const QString& permits);

// What dropping one row onto another comes to, in the order the checks are made.
enum class TTreeMoveOutcome {
    NoRow,          // the dragged node has no key (the pseudo root): nothing happens
    Self,           // dropped onto itself
    Descendant,     // dropped into its own subtree
    InactiveSource, // the dragged row is inactive (only where the list checks it)
    Move,           // the target is active (the pseudo root counts as active): ask, then move
    InactiveTarget, // the target is inactive
};

struct TTreeMove {
    QVariant draggedKey;
    bool draggedActive = true;
    QVariant targetKey; // Null: the pseudo root
    bool targetActive = true;
    // Whether an inactive dragged row is refused (departments) or may move (posts).
    bool checkDraggedActive = true;
};

TTreeMoveOutcome DecideTreeMove(const QList<TTreeLink>& rows, const TTreeMove& move);
