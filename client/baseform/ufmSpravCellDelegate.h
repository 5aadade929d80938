#pragma once

// The cell editing of the reference-book grid: the grid's own delegate still paints the cells;
// this one decides whether a cell may be edited, tells the editor that editing starts (which
// queues the row) and creates the editor of the column's kind.

#include "ufmSpravCellEditors.h"

#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

class TSpravCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct TCallbacks {
        // The kind of a column's editor; nullptr for the plain text editor.
        std::function<const TSpravCellEditorKind*(int column)> kindOf;
        std::function<const TSpravCodeList*(int column)> codesOf;
        std::function<bool(const QModelIndex& index)> canEdit;
        std::function<void(const QModelIndex& index)> editStarted;
    };

    TSpravCellDelegate(QAbstractItemDelegate* painter, TCallbacks callbacks, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // Writes the open cell editor's value into its cell and closes it (before a save).
    void FinishEditing();

private:
    mutable QPointer<QWidget> FOpenEditor;
    QPointer<QAbstractItemDelegate> FPainter;
    TCallbacks FCallbacks;
};
