/*
 * Decides whether dragging one tree row onto another is allowed, working from flat key and parent
 * links rather than from a model. Keys are compared as numbers through treeKey. SubtreeKeys
 * collects a row and all its descendants breadth first, InSubtree tests membership in that set,
 * and DecideTreeMove applies its checks in a fixed order, where the first that fails names the
 * outcome.
 */
#include "uTreeMoves.h"

#include "uTreeModel.h"

#include <QMultiHash>
#include <QSet>

// A Null or non-numeric root gives an empty list, and links with a Null or non-numeric key or
// parent are skipped. The seen set stops at keys already collected, so a cycle in the links cannot
// loop.
QList<QVariant> SubtreeKeys(const QList<TTreeLink>& rows, const QVariant& root) {
    const auto start = treeKey(root);
    if (!start)
        return {};
    QMultiHash<qint64, qint64> children;
    children.reserve(rows.size());
    for (const TTreeLink& r : rows) {
        const auto key = treeKey(r.key);
        const auto parent = treeKey(r.parent);
        if (key && parent)
            children.insert(*parent, *key);
    }
    QList<QVariant> out{*start};
    QSet<qint64> seen{*start};
    for (qsizetype i = 0; i < out.size(); ++i) {
        const qint64 k = out[i].toLongLong();
        // values() of a multi-hash come newest first; the rows' order is kept instead.
        QList<qint64> found = children.values(k);
        std::reverse(found.begin(), found.end());
        for (const qint64 child : std::as_const(found))
            if (!seen.contains(child)) {
                seen.insert(child);
                out.append(child);
            }
    }
    return out;
}

bool InSubtree(const QList<TTreeLink>& rows, const QVariant& root, const QVariant& target) {
    const auto t = treeKey(target);
    if (!t)
        return false;
    for (const QVariant& k : SubtreeKeys(rows, root))
        if (k.toLongLong() == *t)
            return true;
    return false;
}

// True when the permission text holds a '1' or a '2' anywhere.
bool TreeDragAllowed(const QString& permits) {
    return permits.contains(u'1') || permits.contains(u'2');
}

// Example: dragging row 5 onto its grandchild 9 gives Descendant before any activity flag is read.
// A Null target key is a move to the top, allowed whatever targetActive says, unless the dragged
// row fails its own activity check.
TTreeMoveOutcome DecideTreeMove(const QList<TTreeLink>& rows, const TTreeMove& move) {
    const auto dragged = treeKey(move.draggedKey);
    if (!dragged)
        return TTreeMoveOutcome::NoRow;
    const auto target = treeKey(move.targetKey);
    if (target && *target == *dragged)
        return TTreeMoveOutcome::Self;
    if (InSubtree(rows, move.draggedKey, move.targetKey))
        return TTreeMoveOutcome::Descendant;
    if (move.checkDraggedActive && !move.draggedActive)
        return TTreeMoveOutcome::InactiveSource;
    if (!target || move.targetActive)
        return TTreeMoveOutcome::Move;
    return TTreeMoveOutcome::InactiveTarget;
}
