/*
 * Splits a delegate's work in two. Painting, size hints and editor events go to the wrapped
 * painter delegate. Editor creation and the moving of values into and out of editors follow the
 * callbacks. kindOf picks a TSpravCellEditorKind per column, and that kind's create, setValue and
 * value functions replace Qt's defaults. canEdit gates creation, and editStarted runs just before
 * an editor is made. FOpenEditor remembers the last editor so that FinishEditing can commit it
 * before a save.
 */
#include "ufmSpravCellDelegate.h"

#include <QAbstractItemView>

TSpravCellDelegate::TSpravCellDelegate(QAbstractItemDelegate* painter, TCallbacks callbacks, QObject* parent)
    : QStyledItemDelegate(parent)
    , FPainter(painter)
    , FCallbacks(std::move(callbacks)) {}

void TSpravCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // FPainter is a QPointer, so once the wrapped delegate is destroyed the standard painting is
    // used instead.
    if (FPainter)
        FPainter->paint(painter, option, index);
    else
        QStyledItemDelegate::paint(painter, option, index);
}

QSize TSpravCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return FPainter ? FPainter->sizeHint(option, index) : QStyledItemDelegate::sizeHint(option, index);
}

bool TSpravCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    return FPainter ? FPainter->editorEvent(event, model, option, index)
                    : QStyledItemDelegate::editorEvent(event, model, option, index);
}

QWidget* TSpravCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    // With no canEdit callback no cell can be edited, and a null return tells the view not to open
    // an editor.
    if (!FCallbacks.canEdit || !FCallbacks.canEdit(index))
        return nullptr;
    // In the book editor this queues the row as an update before any value is written back.
    if (FCallbacks.editStarted)
        FCallbacks.editStarted(index);
    const TSpravCellEditorKind* kind = FCallbacks.kindOf ? FCallbacks.kindOf(index.column()) : nullptr;
    QWidget* editor =
        kind ? kind->create(parent, FCallbacks.codesOf ? FCallbacks.codesOf(index.column()) : nullptr)
             : QStyledItemDelegate::createEditor(parent, option, index);
    // The column's header text becomes the editor's accessible name.
    if (editor)
        editor->setAccessibleName(index.model()->headerData(index.column(), Qt::Horizontal).toString());
    FOpenEditor = editor;
    return editor;
}

void TSpravCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const TSpravCellEditorKind* kind = FCallbacks.kindOf ? FCallbacks.kindOf(index.column()) : nullptr;
    if (kind)
        kind->setValue(editor, index.data(Qt::EditRole));
    else
        QStyledItemDelegate::setEditorData(editor, index);
}

void TSpravCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                      const QModelIndex& index) const {
    const TSpravCellEditorKind* kind = FCallbacks.kindOf ? FCallbacks.kindOf(index.column()) : nullptr;
    if (!kind) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // A kind with writesValue false (the colour list) shows a value but never writes it to the
    // model, so the edit ends without a change.
    if (kind->writesValue)
        model->setData(index, kind->value(editor), Qt::EditRole);
}

void TSpravCellDelegate::FinishEditing() {
    QWidget* editor = FOpenEditor.data();
    FOpenEditor = nullptr;
    // An editor the view has already let go (closed by Enter, or dropped with a reload) waits
    // for its deletion hidden: committing it again would write into whatever row now sits
    // where it was, and the view would not know it.
    const auto* view = editor && editor->parentWidget()
                           ? qobject_cast<const QAbstractItemView*>(editor->parentWidget()->parentWidget())
                           : nullptr;
    // The editor lives in the view's viewport, hence the grandparent. It is committed only if the
    // view still shows it at the current index or at its own position.
    if (!view || (view->indexWidget(view->currentIndex()) != editor &&
                  view->indexWidget(view->indexAt(editor->geometry().center())) != editor))
        return;
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}
