/*
 * Builds the data grid widget: a tree view over a GroupingProxyModel that groups, sorts, filters
 * and summarises a source model. Around it sit a header that drags columns to a group-by strip, a
 * delegate that paints check, image and formatted cells, and strips for a filter row, a footer and
 * a row indicator. TGridColumn entries are matched to source columns by field name, and
 * FColumnIndex, rebuilt whenever the columns or the source change, maps each source column to its
 * entry. Column order, widths and visibility live both in the header and in FColumns; FApplying
 * keeps header moves made by applyColumns from being copied back. Each proxy reset saves and then
 * restores the expanded groups and the current record.
 */
#include "uDataGrid.h"

#include "uRowFilter.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QScopedValueRollback>
#include <QSet>

#include <algorithm>
#include <functional>

namespace {

// MIME type of a column dragged from the header; the payload is the source column number written
// as text.
const char* const kColumnMime = "application/x-silva-grid-column";

// The look of the grid: quiet business colours that keep Cyrillic text readable.
namespace Palette {
const QColor headerTop(0xF4, 0xF6, 0xF9);
const QColor gridLine(0xD5, 0xDB, 0xE3);
const QColor group(0xE3, 0xEA, 0xF3);
const QColor groupText(0x1F, 0x3A, 0x5F);
const QColor groupFooter(0xF3, 0xF1, 0xE4);
const QColor footer(0xEE, 0xF1, 0xF5);
const QColor oddRow(0xF8, 0xFA, 0xFC);
const QColor indicator(0xF0, 0xF2, 0xF5);
const QColor marker(0x2F, 0x5D, 0x8C);
const QColor noData(0x80, 0x88, 0x93);
} // namespace Palette

// Width in pixels of the indicator strip, which is also the view's left viewport margin.
constexpr int kIndicatorWidth = 14;

// Only a non-string value that numericValue can read counts as numeric, so a string of digits
// stays left-aligned.
bool isNumericType(const QVariant& v) {
    return v.typeId() != QMetaType::QString && numericValue(v).has_value();
}

} // namespace

// The header starts a drag of a column when it is pulled down or up, so that the column can be
// dropped on the group-by box; pulled sideways it moves the column as usual.
class TGridHeader : public QHeaderView {
public:
    TGridHeader(TDataGrid* grid, QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent)
        , FGrid(grid) {}

protected:
    void mousePressEvent(QMouseEvent* e) override {
        FPressPos = e->position().toPoint();
        FPressSection = logicalIndexAt(FPressPos);
        QHeaderView::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint d = e->position().toPoint() - FPressPos;
        // A drag starts only while the group box is shown, with the pointer moved vertically more
        // than twice the start-drag distance and more vertically than sideways. With the usual
        // 10-pixel distance, 21 pixels down and 5 across start a drag, while 21 across and 5 down
        // move the section.
        if ((e->buttons() & Qt::LeftButton) && FPressSection >= 0 && FGrid->isGroupByBoxVisible() &&
            std::abs(d.y()) > QApplication::startDragDistance() * 2 && std::abs(d.x()) < std::abs(d.y())) {
            const int section = FPressSection;
            // Cleared so that the same press cannot start a second drag.
            FPressSection = -1;
            // Ends the header's own press without a click (and so without sorting).
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-1, -1), QPointF(-1, -1), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QHeaderView::mouseReleaseEvent(&release);
            // The drag belongs to the header; exec blocks until the column is dropped or the drag
            // is cancelled.
            auto* drag = new QDrag(this);
            auto* mime = new QMimeData;
            mime->setData(kColumnMime, QByteArray::number(section));
            drag->setMimeData(mime);
            drag->exec(Qt::MoveAction);
            return;
        }
        QHeaderView::mouseMoveEvent(e);
    }

private:
    TDataGrid* FGrid;
    QPoint FPressPos;
    int FPressSection = -1;
};

// The strip above the grid that lists the grouping columns; columns are dropped on it from the
// header and leave it by a click on their chip.
class TGroupByBox : public QFrame {
public:
    TGroupByBox(TDataGrid* grid, QWidget* parent)
        : QFrame(parent)
        , FGrid(grid) {
        setAcceptDrops(true);
        setFrameShape(QFrame::StyledPanel);
        setAccessibleName(QStringLiteral("Панель группировки"));
        setStyleSheet(QStringLiteral("TGroupByBox { background: #E9EDF2; border: 1px solid #D5DBE3; }"));
        FLayout = new QHBoxLayout(this);
        FLayout->setContentsMargins(6, 4, 6, 4);
        FLayout->setSpacing(4);
    }
    // Rebuilds the strip from groupedFields: the old widgets are deleted, the hint label appears
    // only when nothing is grouped, and neighbouring chips are separated by "›".
    void refresh() {
        while (QLayoutItem* item = FLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const QStringList fields = FGrid->groupedFields();
        if (fields.isEmpty()) {
            auto* hint = new QLabel(
                QStringLiteral("Перетащите сюда заголовок столбца, чтобы сгруппировать по нему"), this);
            hint->setStyleSheet(QStringLiteral("color: #6B7480;"));
            FLayout->addWidget(hint);
        }
        for (int i = 0; i < fields.size(); ++i) {
            // The chip shows the column's caption; a grouped field without a TGridColumn shows its
            // field name.
            const int src = FGrid->sourceColumnOf(fields[i]);
            const TGridColumn* col = FGrid->columnForSource(src);
            auto* chip = new QToolButton(this);
            chip->setText((col ? col->caption : fields[i]) + QStringLiteral("  ✕"));
            chip->setToolTip(QStringLiteral("Разгруппировать"));
            chip->setAccessibleName(QStringLiteral("Группировка: ") + (col ? col->caption : fields[i]));
            chip->setStyleSheet(QStringLiteral("QToolButton { background: #FFFFFF; border: 1px solid #9FB1C8;"
                                               " border-radius: 3px; padding: 2px 6px; color: #1F3A5F; }"));
            const QString field = fields[i];
            // The field is captured by value. A click regroups by the remaining fields in their
            // order, and groupBy then rebuilds this strip.
            connect(chip, &QToolButton::clicked, FGrid, [g = FGrid, field] {
                QStringList rest = g->groupedFields();
                rest.removeAll(field);
                g->groupBy(rest);
            });
            FLayout->addWidget(chip);
            if (i + 1 < fields.size())
                FLayout->addWidget(new QLabel(QStringLiteral("›"), this));
        }
        FLayout->addStretch(1);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (e->mimeData()->hasFormat(kColumnMime))
            e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override {
        // The payload is the header's logical section, which throughout this file is also the
        // source column.
        const int section = e->mimeData()->data(kColumnMime).toInt();
        const TGridColumn* col = FGrid->columnForSource(section);
        if (!col)
            return;
        QStringList fields = FGrid->groupedFields();
        // A field already grouped, compared without case, is not added twice; a new one is
        // appended as the last grouping level.
        if (!fields.contains(col->fieldName, Qt::CaseInsensitive))
            fields.append(col->fieldName);
        FGrid->groupBy(fields);
        e->acceptProposedAction();
    }

private:
    TDataGrid* FGrid;
    QHBoxLayout* FLayout;
};

// Cells of data rows: formats, the check box of the check column, images, and the row style.
class TGridDelegate : public QStyledItemDelegate {
public:
    TGridDelegate(TDataGrid* grid, QObject* parent)
        : QStyledItemDelegate(parent)
        , FGrid(grid) {}

    // Paints one cell in this order: the row style from FRowStyle, then either a centred check
    // box, a centred 16-pixel image, or the text in its alignment, elided on the right, and
    // finally a grid line on the right edge.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const int srcColumn = index.column();
        const TGridColumn* col = FGrid->columnForSource(srcColumn);
        // A row with no source row (a negative value) gets no row style and keeps the proxy's own
        // display text.
        const int srcRow = index.data(GridRoles::SourceRowRole).toInt();
        if (FGrid->FRowStyle && FGrid->FSource && srcRow >= 0) {
            if (const auto style = FGrid->FRowStyle(*FGrid->FSource, srcRow)) {
                if (style->background)
                    opt.backgroundBrush = *style->background;
                if (style->foreground)
                    opt.palette.setColor(QPalette::Text, *style->foreground);
                if (style->font)
                    opt.font = *style->font;
            }
        }
        const QVariant raw = index.data(Qt::EditRole);
        if (col && col->isCheck) {
            paintBackground(p, opt);
            QStyleOptionButton box;
            box.state = QStyle::State_Enabled | (raw.toBool() ? QStyle::State_On : QStyle::State_Off);
            const int size = opt.widget->style()->pixelMetric(QStyle::PM_IndicatorWidth);
            box.rect = QRect(opt.rect.center().x() - size / 2, opt.rect.center().y() - size / 2, size, size);
            opt.widget->style()->drawControl(QStyle::CE_CheckBox, &box, p, opt.widget);
            return;
        }
        if (col && col->isImage) {
            QIcon icon;
            // An image column shows a QIcon or QPixmap value as it is. A number picks from
            // col->images, so 2 shows images[2], and 5 shows nothing when there are three images.
            if (raw.canConvert<QIcon>() && raw.typeId() == QMetaType::QIcon)
                icon = raw.value<QIcon>();
            else if (raw.typeId() == QMetaType::QPixmap)
                icon = QIcon(raw.value<QPixmap>());
            else if (const auto n = numericValue(raw); n && int(*n) >= 0 && int(*n) < col->images.size())
                icon = col->images[int(*n)];
            paintBackground(p, opt);
            if (!icon.isNull()) {
                const QSize s(16, 16);
                icon.paint(p, QRect(opt.rect.center() - QPoint(8, 8), s));
            }
            return;
        }
        // Data cells take their text from the proxy's sourceText for the source row and column,
        // not from the display role.
        if (srcRow >= 0 && FGrid->FProxy)
            opt.text = FGrid->FProxy->sourceText(srcRow, srcColumn);
        // The column's own alignment wins; otherwise non-string numbers are right-aligned and
        // everything else keeps the style's default.
        if (col && col->alignment != Qt::Alignment())
            opt.displayAlignment = col->alignment | Qt::AlignVCenter;
        else if (isNumericType(raw))
            opt.displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
        // The style draws the background, selection and focus with the text removed. The text is
        // then drawn 4 pixels in from each side, so it can be elided and coloured here.
        opt.features &= ~QStyleOptionViewItem::HasDisplay;
        const QString text = opt.text;
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
        const bool selected = opt.state & QStyle::State_Selected;
        p->save();
        p->setFont(opt.font);
        p->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QRect r = opt.rect.adjusted(4, 0, -4, 0);
        p->drawText(r, int(opt.displayAlignment),
                    opt.fontMetrics.elidedText(text, Qt::ElideRight, r.width()));
        p->setPen(Palette::gridLine);
        p->drawLine(opt.rect.topRight(), opt.rect.bottomRight());
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Airy rows read better in long lists than the style's tight default.
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Rows are at least the font height plus 8 pixels; a 16-pixel font gives 24.
        s.setHeight(std::max(s.height(), option.fontMetrics.height() + 8));
        return s;
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        const TGridColumn* col = FGrid->columnForSource(index.column());
        // On a data row's check cell, a left-button release inside the cell flips the value
        // through the model, and a double-click is consumed here so that no editor opens.
        if (col && col->isCheck && index.data(GridRoles::SourceRowRole).toInt() >= 0) {
            if (event->type() == QEvent::MouseButtonRelease) {
                auto* me = static_cast<QMouseEvent*>(event);
                if (me->button() == Qt::LeftButton && option.rect.contains(me->position().toPoint())) {
                    model->setData(index, !index.data(Qt::EditRole).toBool(), Qt::EditRole);
                    return true;
                }
            }
            if (event->type() == QEvent::MouseButtonDblClick)
                return true;
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        const TGridColumn* col = FGrid->columnForSource(index.column());
        // No editor opens for read-only, check or image columns, nor for source columns without a
        // TGridColumn.
        if (!col || col->readOnly || col->isCheck || col->isImage)
            return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

private:
    // Fills the selection colour or the row style's brush, then draws the right grid line; the
    // check and image cells use it instead of the style's item drawing.
    static void paintBackground(QPainter* p, const QStyleOptionViewItem& opt) {
        if (opt.state & QStyle::State_Selected)
            p->fillRect(opt.rect, opt.palette.highlight());
        else if (opt.backgroundBrush.style() != Qt::NoBrush)
            p->fillRect(opt.rect, opt.backgroundBrush);
        p->save();
        p->setPen(Palette::gridLine);
        p->drawLine(opt.rect.topRight(), opt.rect.bottomRight());
        p->restore();
    }
    TDataGrid* FGrid;
};

// The strips that sit around the viewport: the filter row under the header, the footer under
// the rows and the row indicator on the left. They follow the header's sections.
class TGridStrip : public QWidget {
public:
    enum class Kind { Filter, Footer, Indicator, Corner };
    TGridStrip(Kind kind, TGridView* view, TDataGrid* grid);
    void relayout();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Kind FKind;
    TGridView* FView;
    TDataGrid* FGrid;
    // Line edits of the filter row, created on demand for each source column and kept across
    // relayouts.
    QHash<int, QLineEdit*> FEdits; // by source column
    // Single-shot delay shared by all filter edits; only the filter strip has one.
    QTimer* FDelay = nullptr;
};

class TGridView : public QTreeView {
public:
    // Replaces the header with TGridHeader and adds four strips as child widgets. Header resizes,
    // moves and geometry changes, and horizontal scrolling, all relayout the strips; vertical
    // scrolling only repaints the indicator.
    TGridView(TDataGrid* grid, QWidget* parent)
        : QTreeView(parent)
        , FGrid(grid) {
        setHeader(new TGridHeader(grid, this));
        FFilter = new TGridStrip(TGridStrip::Kind::Filter, this, grid);
        FFooter = new TGridStrip(TGridStrip::Kind::Footer, this, grid);
        FIndicator = new TGridStrip(TGridStrip::Kind::Indicator, this, grid);
        FCorner = new TGridStrip(TGridStrip::Kind::Corner, this, grid);
        FFilter->hide();
        connect(header(), &QHeaderView::sectionResized, this, &TGridView::relayoutStrips);
        connect(header(), &QHeaderView::sectionMoved, this, &TGridView::relayoutStrips);
        connect(header(), &QHeaderView::geometriesChanged, this, &TGridView::relayoutStrips);
        connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &TGridView::relayoutStrips);
        connect(verticalScrollBar(), &QScrollBar::valueChanged, FIndicator, qOverload<>(&QWidget::update));
    }

    // Showing or hiding a strip changes the viewport margins, so the geometry is recomputed at
    // once.
    void setFilterVisible(bool on) {
        FFilter->setVisible(on);
        updateGeometries();
    }
    bool filterVisible() const { return !FFilter->isHidden(); }
    void setFooterVisible(bool on) {
        FFooter->setVisible(on);
        updateGeometries();
    }
    bool footerVisible() const { return !FFooter->isHidden(); }
    void relayoutStrips() {
        FFilter->relayout();
        FFooter->update();
        FIndicator->update();
    }
    void updateFooter() { FFooter->update(); }
    void updateIndicator() { FIndicator->update(); }
    void rebuildFilter() { FFilter->relayout(); }

    // A strip is one text line plus 8 pixels high.
    static int stripHeight(const QWidget* w) { return w->fontMetrics().height() + 8; }

protected:
    // Places the header and the strips around the viewport by hand: header, then filter row, above
    // the rows; the footer below them; the indicator to their left. With a 24-pixel header and a
    // 16-pixel font, the filter row takes 26 pixels and the top margin is 50.
    void updateGeometries() override {
        // The flag keeps a nested call, made while the margins are being set, from running the
        // layout a second time.
        if (FInGeometry)
            return;
        FInGeometry = true;
        QTreeView::updateGeometries();
        const int headerH = header()->isHidden() ? 0 : header()->height();
        const int filterH = filterVisible() ? stripHeight(this) + 2 : 0;
        const int footerH = footerVisible() ? stripHeight(this) + 2 : 0;
        setViewportMargins(kIndicatorWidth, headerH + filterH, 0, footerH);
        const QRect vg = viewport()->geometry();
        // The header is placed above the filter row, not directly on the rows, so that the filter
        // strip fits between them.
        header()->setGeometry(vg.left(), vg.top() - filterH - headerH, vg.width(), headerH);
        FCorner->setGeometry(vg.left() - kIndicatorWidth, vg.top() - filterH - headerH, kIndicatorWidth,
                             headerH + filterH);
        FFilter->setGeometry(vg.left(), vg.top() - filterH, vg.width(), filterH);
        FFooter->setGeometry(vg.left(), vg.bottom() + 1, vg.width(), footerH);
        FIndicator->setGeometry(vg.left() - kIndicatorWidth, vg.top(), kIndicatorWidth, vg.height());
        FInGeometry = false;
        relayoutStrips();
    }

    // Data rows draw as usual. Group rows draw a full-width band with an arrow and their display
    // text, and any other kind draws a summary line; in both cases the cells' own painting is
    // skipped.
    void drawRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto kind = TRowKind(index.data(GridRoles::RowKindRole).toInt());
        if (kind == TRowKind::Data) {
            QTreeView::drawRow(p, option, index);
            return;
        }
        const QRect r = option.rect;
        const int level = index.data(GridRoles::GroupLevelRole).toInt();
        // Rows are compared at column 0, so a band shows as current wherever its current cell is,
        // and it is darkened only while the view has focus.
        const bool current =
            currentIndex().isValid() && currentIndex().siblingAtColumn(0) == index.siblingAtColumn(0);
        p->save();
        if (kind == TRowKind::Group) {
            p->fillRect(r, current && hasFocus() ? Palette::group.darker(112) : Palette::group);
            p->setPen(Palette::gridLine);
            p->drawLine(r.bottomLeft(), r.bottomRight());
            // Each grouping level indents the arrow 16 pixels; the arrow points down when the
            // group is expanded and right when it is collapsed.
            const int indentX = r.left() + level * 16;
            const QRect arrow(indentX + 4, r.top() + r.height() / 2 - 4, 8, 8);
            p->setRenderHint(QPainter::Antialiasing);
            p->setBrush(Palette::groupText);
            p->setPen(Qt::NoPen);
            QPolygon tri;
            if (isExpanded(index))
                tri << arrow.topLeft() << arrow.topRight() << QPoint(arrow.center().x(), arrow.bottom());
            else
                tri << arrow.topLeft() << arrow.bottomLeft() << QPoint(arrow.right(), arrow.center().y());
            p->drawPolygon(tri);
            QFont f = option.font;
            f.setBold(true);
            p->setFont(f);
            p->setPen(Palette::groupText);
            p->drawText(QRect(arrow.right() + 8, r.top(), r.width() - arrow.right() - 8, r.height()),
                        Qt::AlignVCenter | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
        } else {
            p->fillRect(r, Palette::groupFooter);
            p->setPen(Palette::gridLine);
            p->drawLine(r.bottomLeft(), r.bottomRight());
            QFont f = option.font;
            f.setItalic(true);
            p->setFont(f);
            p->setPen(QColor(0x4A, 0x44, 0x20));
            // Group summaries are placed under their columns at the header's positions,
            // right-aligned and elided on the left so that the end of a long number stays visible;
            // hidden columns and empty summaries are skipped.
            for (int c = 0; c < model()->columnCount(); ++c) {
                if (header()->isSectionHidden(c))
                    continue;
                const QString text = index.siblingAtColumn(c).data(GridRoles::SummaryTextRole).toString();
                if (text.isEmpty())
                    continue;
                const QRect cell(header()->sectionViewportPosition(c) + 4, r.top(),
                                 header()->sectionSize(c) - 8, r.height());
                p->drawText(cell, Qt::AlignVCenter | Qt::AlignRight,
                            option.fontMetrics.elidedText(text, Qt::ElideLeft, cell.width()));
            }
        }
        p->restore();
    }

    void paintEvent(QPaintEvent* e) override {
        QTreeView::paintEvent(e);
        // When the model has no top-level rows, the no-data text is drawn 12 pixels below the top
        // of the viewport.
        if (model() && model()->rowCount() == 0) {
            QPainter p(viewport());
            p.setPen(Palette::noData);
            p.drawText(viewport()->rect().adjusted(0, 12, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                       FGrid->noDataText());
        }
    }

    void keyPressEvent(QKeyEvent* e) override {
        const QModelIndex cur = currentIndex();
        // Space on a data row toggles the check column when the grid has one; otherwise the key
        // goes on to the view.
        if (cur.isValid() && e->key() == Qt::Key_Space && e->modifiers() == Qt::NoModifier) {
            const int srcRow = cur.data(GridRoles::SourceRowRole).toInt();
            if (srcRow >= 0 && FGrid->checkSourceColumn() >= 0) {
                FGrid->toggleCheck(srcRow);
                return;
            }
        }
        // Enter activates a data row and opens or closes a group row; while an editor is open,
        // Enter belongs to the editor.
        if (cur.isValid() && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
            state() != EditingState) {
            const int srcRow = cur.data(GridRoles::SourceRowRole).toInt();
            if (srcRow >= 0) {
                emit FGrid->rowActivated(srcRow);
                return;
            }
            setExpanded(cur.siblingAtColumn(0), !isExpanded(cur.siblingAtColumn(0)));
            return;
        }
        // A printable key without Ctrl, Alt or Meta counts as typing; Shift is allowed, so
        // capitals count too.
        const bool typing = !e->text().isEmpty() && e->text().at(0).isPrint() &&
                            !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (typing && (editTriggers() & AnyKeyPressed) && state() != EditingState) {
            // A click on a cell that was already selected waits a double-click interval before
            // it edits, and the view refuses to edit meanwhile: the first key would be lost, and
            // the wait would then open the editor on whatever row is current by then. The key
            // ends that wait and starts the editor itself.
            QTreeView::edit(cur, CurrentChanged, nullptr);
        }
        QTreeView::keyPressEvent(e);
    }

    void keyboardSearch(const QString& search) override {
        // Where typing edits the cells, a key that could not start an editor must not carry
        // the user to another row (whose cell the next keys would then fill).
        if (editTriggers() & AnyKeyPressed)
            return;
        QTreeView::keyboardSearch(search);
    }

    void contextMenuEvent(QContextMenuEvent* e) override {
        // Without a form menu, the view offers the column menu of the cell (the menu key and
        // Shift+F10 reach it from the keyboard).
        const QModelIndex at =
            e->reason() == QContextMenuEvent::Keyboard ? currentIndex() : indexAt(e->pos());
        // When no cell is under the pointer, the column is taken from the header at the same x, so
        // empty space below the rows still gives that column's menu.
        const int column = at.isValid() ? at.column() : header()->logicalIndexAt(e->pos().x());
        QMenu* menu = FGrid->createColumnMenu(column, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const QPoint where = e->reason() == QContextMenuEvent::Keyboard ? visualRect(at).center() : e->pos();
        menu->popup(viewport()->mapToGlobal(where));
    }

    // The proxy's layout is held only if an editor actually opened; closeEditor releases it once
    // no editor is left.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
        const bool started = QTreeView::edit(index, trigger, event);
        if (state() == EditingState)
            FGrid->FProxy->setLayoutHeld(true);
        return started;
    }

    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        QTreeView::closeEditor(editor, hint);
        // A grouping value written by the editor regroups once the editor is gone.
        if (state() != EditingState)
            FGrid->FProxy->setLayoutHeld(false);
    }

    // The indicator follows the current cell. currentSourceRowChanged is emitted only when the row
    // changes, not for a move between columns, and carries a negative row for a group row.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        QTreeView::currentChanged(current, previous);
        FIndicator->update();
        if (current.siblingAtColumn(0) != previous.siblingAtColumn(0))
            emit FGrid->currentSourceRowChanged(current.data(GridRoles::SourceRowRole).toInt());
    }

private:
    TDataGrid* FGrid;
    TGridStrip* FFilter;
    TGridStrip* FFooter;
    TGridStrip* FIndicator;
    TGridStrip* FCorner;
    bool FInGeometry = false;
    friend class TGridStrip;
};

// Only the filter strip has the delay: each edit restarts it, and 350 ms after the last key the
// texts of all edits go to the proxy together.
TGridStrip::TGridStrip(Kind kind, TGridView* view, TDataGrid* grid)
    : QWidget(view)
    , FKind(kind)
    , FView(view)
    , FGrid(grid) {
    if (kind == Kind::Filter) {
        FDelay = new QTimer(this);
        FDelay->setSingleShot(true);
        FDelay->setInterval(350);
        connect(FDelay, &QTimer::timeout, this, [this] {
            for (auto it = FEdits.cbegin(); it != FEdits.cend(); ++it)
                FGrid->proxy()->setFilterText(it.key(), it.value()->text());
        });
    }
}

// Other strips just repaint. The filter strip keeps one edit per source column, placed over its
// header section; the edit is hidden for hidden, check and image columns and for columns without a
// TGridColumn.
void TGridStrip::relayout() {
    if (FKind != Kind::Filter) {
        update();
        return;
    }
    QHeaderView* h = FView->header();
    const int columns = FView->model() ? FView->model()->columnCount() : 0;
    for (int c = 0; c < columns; ++c) {
        const TGridColumn* col = FGrid->columnForSource(c);
        QLineEdit*& edit = FEdits[c];
        if (!edit) {
            edit = new QLineEdit(this);
            edit->setFrame(false);
            edit->setPlaceholderText(QStringLiteral("…"));
            edit->setClearButtonEnabled(false);
            edit->setStyleSheet(
                QStringLiteral("QLineEdit { background: #FFFEF2; border-right: 1px solid #D5DBE3; }"));
            // Only textEdited starts the timer, so the setText below, which refreshes an edit from
            // the proxy, does not start filtering.
            connect(edit, &QLineEdit::textEdited, FDelay, qOverload<>(&QTimer::start));
            // Enter stops the pending delay and applies all filter texts at once.
            connect(edit, &QLineEdit::returnPressed, this, [this] {
                FDelay->stop();
                for (auto it = FEdits.cbegin(); it != FEdits.cend(); ++it)
                    FGrid->proxy()->setFilterText(it.key(), it.value()->text());
            });
        }
        edit->setAccessibleName(QStringLiteral("Фильтр: ") + (col ? col->caption : QString()));
        const QString current = FGrid->proxy()->filterText(c);
        // The edit the user is typing in is not overwritten by the proxy's stored text.
        if (!edit->hasFocus() && edit->text() != current)
            edit->setText(current);
        const bool shown = !h->isSectionHidden(c) && col && !col->isCheck && !col->isImage;
        edit->setVisible(shown);
        if (shown)
            edit->setGeometry(h->sectionViewportPosition(c), 1, h->sectionSize(c), height() - 2);
    }
}

void TGridStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QHeaderView* h = FView->header();
    switch (FKind) {
    case Kind::Filter:
        p.fillRect(rect(), QColor(0xFF, 0xFE, 0xF2));
        p.setPen(Palette::gridLine);
        p.drawLine(rect().bottomLeft(), rect().bottomRight());
        break;
    case Kind::Corner:
        p.fillRect(rect(), Palette::headerTop);
        p.setPen(Palette::gridLine);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        break;
    case Kind::Footer: {
        p.fillRect(rect(), Palette::footer);
        p.setPen(Palette::gridLine);
        p.drawLine(rect().topLeft(), rect().topRight());
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        const int columns = FView->model() ? FView->model()->columnCount() : 0;
        for (int c = 0; c < columns; ++c) {
            if (h->isSectionHidden(c))
                continue;
            const QString text = FGrid->proxy()->footerText(c);
            // Each footer cell is its header section less 4 pixels on each side; the separator is
            // drawn at the section's right edge.
            const QRect cell(h->sectionViewportPosition(c) + 4, 0, h->sectionSize(c) - 8, height());
            p.setPen(Palette::gridLine);
            p.drawLine(cell.right() + 4, 2, cell.right() + 4, height() - 3);
            if (text.isEmpty())
                continue;
            p.setPen(QColor(0x1F, 0x2D, 0x3D));
            p.drawText(cell, Qt::AlignVCenter | Qt::AlignRight,
                       fontMetrics().elidedText(text, Qt::ElideLeft, cell.width()));
        }
        break;
    }
    case Kind::Indicator: {
        p.fillRect(rect(), Palette::indicator);
        p.setPen(Palette::gridLine);
        p.drawLine(rect().topRight(), rect().bottomRight());
        const QModelIndex cur = FView->currentIndex();
        if (!cur.isValid())
            break;
        // The strip starts at the viewport's top, so the current cell's viewport y is also its y
        // in the strip; the marker is drawn only when that cell lies at least partly within the
        // strip.
        const QRect r = FView->visualRect(cur.siblingAtColumn(cur.column()));
        if (!r.isValid() || r.bottom() < 0 || r.top() > height())
            break;
        const int cy = r.center().y();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::marker);
        p.drawPolygon(QPolygon({QPoint(4, cy - 4), QPoint(4, cy + 4), QPoint(9, cy)}));
        break;
    }
    }
}

// The column customisation box: columns shown or hidden by their check boxes and reordered by
// dragging in the list.
class TColumnCustomizationBox : public QDialog {
public:
    // Tool window listing the grid's columns; check-box changes and reordering go straight to the
    // grid.
    explicit TColumnCustomizationBox(TDataGrid* grid)
        : QDialog(grid, Qt::Tool)
        , FGrid(grid) {
        setWindowTitle(QStringLiteral("Настройка столбцов"));
        auto* layout = new QVBoxLayout(this);
        auto* label =
            new QLabel(QStringLiteral("Отметьте видимые столбцы; порядок меняется перетаскиванием:"), this);
        label->setWordWrap(true);
        FList = new QListWidget(this);
        FList->setDragDropMode(QAbstractItemView::InternalMove);
        FList->setAccessibleName(QStringLiteral("Столбцы таблицы"));
        label->setBuddy(FList);
        auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
        // Reordering without a mouse: the chosen column moves one place up or down.
        auto* up = new QPushButton(QStringLiteral("Выше"), this);
        auto* down = new QPushButton(QStringLiteral("Ниже"), this);
        up->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
        down->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
        connect(up, &QPushButton::clicked, this, [this] { shift(-1); });
        connect(down, &QPushButton::clicked, this, [this] { shift(1); });
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(up);
        buttons->addWidget(down);
        buttons->addStretch(1);
        buttons->addWidget(close);
        layout->addWidget(label);
        layout->addWidget(FList, 1);
        layout->addLayout(buttons);
        connect(close, &QPushButton::clicked, this, &QDialog::close);
        // Changes made while fill runs are ignored through FFilling, so filling the list neither
        // hides nor shows columns.
        connect(FList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
            if (!FFilling)
                FGrid->setColumnVisible(item->data(Qt::UserRole).toString(),
                                        item->checkState() == Qt::Checked);
        });
        // A drag inside the list applies the whole list order to the grid.
        connect(FList->model(), &QAbstractItemModel::rowsMoved, this, [this] { applyOrder(); });
        resize(280, 360);
    }
    // Lists the columns in the header's visual order, hidden ones included and check columns left
    // out. The field name goes in UserRole, and the text is the caption, or the field name when
    // the caption is empty.
    void fill() {
        FFilling = true;
        FList->clear();
        QHeaderView* h = FGrid->view()->header();
        for (int v = 0; v < h->count(); ++v) {
            const TGridColumn* col = FGrid->columnForSource(h->logicalIndex(v));
            if (!col || col->isCheck)
                continue;
            auto* item = new QListWidgetItem(col->caption.isEmpty() ? col->fieldName : col->caption, FList);
            item->setData(Qt::UserRole, col->fieldName);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                           Qt::ItemIsDragEnabled);
            item->setCheckState(FGrid->isColumnVisible(col->fieldName) ? Qt::Checked : Qt::Unchecked);
        }
        FFilling = false;
    }

protected:
    // customizationClosed is emitted for every close, including one made through
    // setCustomizationVisible(false).
    void closeEvent(QCloseEvent* e) override {
        QDialog::closeEvent(e);
        emit FGrid->customizationClosed();
    }

private:
    // Moves the current item one row up (-1) or down (1); nothing happens at either end or when no
    // item is current.
    void shift(int by) {
        const int row = FList->currentRow();
        const int target = row + by;
        if (row < 0 || target < 0 || target >= FList->count())
            return;
        QListWidgetItem* item = FList->takeItem(row);
        FList->insertItem(target, item);
        FList->setCurrentRow(target);
        applyOrder();
    }

private:
    // Each listed field, in list order, is moved to the shown position equal to its list row;
    // moveColumn turns that into a header position.
    void applyOrder() {
        for (int i = 0; i < FList->count(); ++i)
            FGrid->moveColumn(FList->item(i)->data(Qt::UserRole).toString(), i);
    }
    TDataGrid* FGrid;
    QListWidget* FList;
    bool FFilling = false;
};

// ---------------------------------------------------------------------------------------------

TDataGrid::TDataGrid(QWidget* parent)
    : QWidget(parent)
    , FNoDataText(QStringLiteral("<нет данных>")) {
    // The proxy is created first because the group box, the view and the delegate all read it
    // through the grid.
    FProxy = new GroupingProxyModel(this);
    FGroupBox = new TGroupByBox(this, this);
    FGroupBox->hide();
    FView = new TGridView(this, this);
    FView->setModel(FProxy);
    FView->setItemDelegate(new TGridDelegate(this, FView));
    FView->setUniformRowHeights(true);
    FView->setRootIsDecorated(false);
    // Rows are not indented under their groups: the group bands show the nesting, and an
    // indent would eat into whatever column the user moved first (often the check column).
    FView->setIndentation(0);
    FView->setSortingEnabled(false);
    FView->setAllColumnsShowFocus(true);
    FView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Editing starts with the edit key or a click on an already selected cell, not by typing, so
    // keyboardSearch stays active.
    FView->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    FView->setAlternatingRowColors(true);
    FView->setAccessibleName(QStringLiteral("Таблица"));
    QPalette pal = FView->palette();
    pal.setColor(QPalette::AlternateBase, Palette::oddRow);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Highlight, QColor(0xCF, 0xE0, 0xF5));
    pal.setColor(QPalette::HighlightedText, QColor(0x10, 0x20, 0x30));
    FView->setPalette(pal);
    QHeaderView* h = FView->header();
    h->setSectionsMovable(true);
    h->setSectionsClickable(true);
    h->setSortIndicatorShown(true);
    // Sort indicator -1 shows no column as sorted at the start.
    h->setSortIndicator(-1, Qt::AscendingOrder);
    h->setStretchLastSection(false);
    h->setDefaultAlignment(Qt::AlignCenter | Qt::AlignVCenter);
    h->setHighlightSections(false);
    h->setContextMenuPolicy(Qt::CustomContextMenu);
    h->setStyleSheet(
        QStringLiteral("QHeaderView::section { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 "
                       "#F7F9FB, stop:1 #E6EBF1);"
                       " color: #1F2D3D; padding: 4px 6px; border: none; border-right: 1px solid #D5DBE3;"
                       " border-bottom: 1px solid #C3CCD8; font-weight: 600; }"));
    connect(h, &QHeaderView::customContextMenuRequested, this, &TDataGrid::showHeaderMenu);
    // The user's header moves are copied into FColumns; moves made while FApplying is set are not.
    connect(h, &QHeaderView::sectionMoved, this, [this] {
        if (!FApplying)
            syncColumnsFromHeader();
    });
    // A click sorts a column ascending; a further click on the sorted column alternates between
    // descending and ascending. Check and image columns do not sort.
    connect(h, &QHeaderView::sectionClicked, this, [this](int section) {
        const TGridColumn* col = columnForSource(section);
        if (!col || col->isCheck || col->isImage)
            return;
        const bool same = FProxy->sortColumn() == section;
        const Qt::SortOrder order =
            same && FProxy->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        sortBy(col->fieldName, order);
    });
    connect(FProxy, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // While the mapping of columns still holds, the header's widths go into the column
        // list: a reload that brings other fields applies the list again.
        captureHeaderWidths();
        // FApplying stays set across the reset, so header moves the reset causes are not copied
        // into FColumns.
        FApplying = true;
        rememberExpanded();
        // Only a reset that does not come from the source remembers the current source row; the
        // current column is kept in either case.
        FKeptRow = FProxy->resettingFromSource() ? -1 : currentSourceRow();
        FKeptColumn = FView->currentIndex().column();
    });
    connect(FProxy, &QAbstractItemModel::modelReset, this, [this] {
        FApplying = false;
        // A reloaded source with other fields needs its columns matched again; the header
        // keeps order, widths and visibility by itself while the column count stays.
        if (FSource && FSource->columnCount() != FColumnIndex.size())
            applyColumns();
        restoreExpanded();
        // Re-ordering the rows keeps the user on his record (a reload finds it by itself).
        if (FSource && FKeptRow >= 0 && FKeptRow < FSource->rowCount() && FKeptColumn >= 0) {
            const QModelIndex idx = FProxy->mapFromSource(FSource->index(FKeptRow, FKeptColumn));
            if (idx.isValid()) {
                for (QModelIndex p = idx.parent(); p.isValid(); p = p.parent())
                    FView->expand(p);
                FView->setCurrentIndex(idx);
            }
        }
        FKeptRow = -1;
    });
    connect(FProxy, &GroupingProxyModel::summariesChanged, this, [this] { FView->updateFooter(); });
    connect(FView, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        const int srcRow = index.data(GridRoles::SourceRowRole).toInt();
        const TGridColumn* col = columnForSource(index.column());
        // A double-click on a check cell does not activate the row.
        if (srcRow >= 0 && !(col && col->isCheck))
            emit rowActivated(srcRow);
    });
    // Group rows open and close with one click, as the user expects of a band with an arrow.
    FView->setExpandsOnDoubleClick(false);
    connect(FView, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        // A single click on any cell of a group row opens or closes it.
        if (FProxy->rowKind(index) == TRowKind::Group)
            FView->setExpanded(index.siblingAtColumn(0), !FView->isExpanded(index.siblingAtColumn(0)));
    });
    connect(FView, &QTreeView::expanded, this, [this] { FView->updateIndicator(); });
    connect(FView, &QTreeView::collapsed, this, [this] { FView->updateIndicator(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FGroupBox);
    layout->addWidget(FView, 1);
    // Focus given to the grid goes to the view.
    setFocusProxy(FView);
    // The footer starts shown and the filter row hidden.
    FView->setFooterVisible(true);
    // Shows the hint in the group box before any model is set.
    refreshGroupBox();
}

TDataGrid::~TDataGrid() {
    // The view and its strips call back into this grid while Qt tears children down; they go
    // first, while the columns they read still exist.
    delete FCustomization;
    delete FView;
}

QTreeView* TDataGrid::view() const {
    return FView;
}

QAbstractItemModel* TDataGrid::sourceModel() const {
    return FSource.data();
}

// Grouping is kept by field name across the model change: it is read before the proxy switches and
// applied again to the new model's columns, so fields the new model lacks drop out.
void TDataGrid::setModel(QAbstractItemModel* model) {
    const QStringList grouped = groupedFields();
    // Only this grid's connections to the old model are cut.
    if (FSource)
        disconnect(FSource, nullptr, this, nullptr);
    FSource = model;
    FProxy->setSourceModel(model);
    if (model) {
        // Fields are matched by their header names, which a reloaded source may set after
        // its columns appeared.
        connect(model, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation o) {
            if (o == Qt::Horizontal) {
                applyColumns();
                rebindFilterExpression();
            }
        });
    }
    applyColumns();
    rebindFilterExpression();
    groupBy(grouped);
}

// An empty, invalid or sourceless expression clears the row filter. Otherwise the predicate is
// built against the current source, so it is rebuilt whenever the source or its header changes.
void TDataGrid::rebindFilterExpression() {
    // The condition reads columns by position, found from the header of the model it tests.
    const TRowFilter filter = TRowFilter::Parse(FFilterExpression);
    FProxy->setRowFilter(filter.IsEmpty() || !filter.IsValid() || !FSource ? std::function<bool(int)>()
                                                                           : filter.RowPredicate(*FSource));
}

// Replacing the columns keeps the grouping by field name, as setModel does.
void TDataGrid::setColumns(const QList<TGridColumn>& columns) {
    const QStringList grouped = groupedFields();
    FColumns = columns;
    applyColumns();
    groupBy(grouped);
}

int TDataGrid::sourceColumnOf(const QString& fieldName) const {
    return FSource ? findFieldColumn(*FSource, fieldName) : -1;
}

const TGridColumn* TDataGrid::columnForSource(int sourceColumn) const {
    // Asked for every painted cell, so answered from the index built with the columns.
    const int i = sourceColumn >= 0 && sourceColumn < FColumnIndex.size() ? FColumnIndex[sourceColumn] : -1;
    return i >= 0 ? &FColumns[i] : nullptr;
}

// Rebuilds FColumnIndex with one slot per source column; when two entries name the same source
// column, the first keeps it. For entries whose fields are at source columns 2 and 0, the index of
// a 3-column source is [1, -1, 0].
void TDataGrid::indexColumns() {
    const int count = FSource ? FSource->columnCount() : 0;
    FColumnIndex.fill(-1, count);
    for (qsizetype i = 0; i < FColumns.size(); ++i) {
        const int src = sourceColumnOf(FColumns[i].fieldName);
        if (src >= 0 && FColumnIndex[src] < 0)
            FColumnIndex[src] = int(i);
    }
}

// Copies the header's widths back into FColumns. Hidden and zero-width sections keep their stored
// width, and nothing is copied when the header's section count no longer matches the index.
void TDataGrid::captureHeaderWidths() {
    QHeaderView* h = FView->header();
    if (FColumnIndex.size() != h->count())
        return;
    for (int logical = 0; logical < h->count(); ++logical) {
        const int i = FColumnIndex[logical];
        if (i >= 0 && !h->isSectionHidden(logical) && h->sectionSize(logical) > 0)
            FColumns[i].width = h->sectionSize(logical);
    }
}

void TDataGrid::syncColumnsFromHeader() {
    // The user's moves in the header become the column list's order, so that a reload of the
    // source (which applies the list again) keeps them.
    QHeaderView* h = FView->header();
    QList<TGridColumn> ordered;
    // Entries the header does not place, because their field is missing or an earlier entry took
    // their source column, follow in their previous order.
    QList<bool> taken(FColumns.size(), false);
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        const int i = logical < FColumnIndex.size() ? FColumnIndex[logical] : -1;
        if (i >= 0 && !taken[i]) {
            ordered.append(FColumns[i]);
            taken[i] = true;
        }
    }
    for (qsizetype i = 0; i < FColumns.size(); ++i)
        if (!taken[i])
            ordered.append(FColumns[i]);
    FColumns = ordered;
    indexColumns();
}

// Applies FColumns to the header from scratch. Every section is hidden first; then each matched
// entry, in list order, moves to the next visual position, is shown or hidden by its visible flag
// and is sized. Source columns no entry names stay hidden, and captions and formats go to the
// proxy.
void TDataGrid::applyColumns() {
    // The rollback restores FApplying on return, which also holds when this runs inside a reset
    // that has already set it.
    const QScopedValueRollback<bool> applying(FApplying, true);
    indexColumns();
    QHeaderView* h = FView->header();
    const int count = FSource ? FSource->columnCount() : 0;
    for (int c = 0; c < count; ++c)
        h->setSectionHidden(c, true);
    int visual = 0;
    for (const auto& col : FColumns) {
        const int src = sourceColumnOf(col.fieldName);
        if (src < 0)
            continue;
        FProxy->setColumnCaption(src, col.caption);
        FProxy->setColumnFormat(src, col.displayFormat);
        h->moveSection(h->visualIndex(src), visual++);
        h->setSectionHidden(src, !col.visible);
        // Check and image columns default to 24 pixels; other columns default to 100 and never
        // drop below captionWidth, even with a stored width.
        if (col.isCheck || col.isImage)
            h->resizeSection(src, col.width > 0 ? col.width : 24);
        else
            h->resizeSection(src, std::max(col.width > 0 ? col.width : 100, captionWidth(col.caption)));
    }
    updateSummarySpecs();
    FView->rebuildFilter();
    if (FCustomization && FCustomization->isVisible())
        FCustomization->fill();
}

int TDataGrid::captionWidth(const QString& caption) const {
    // A clipped caption ("раткое наименовани") reads as a different word: a column is never
    // given less than its caption needs (the header's bold text, its padding, the sort mark).
    QFont bold = FView->header()->font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(caption) + 28;
}

// Shown source columns in the header's visual order, leaving out hidden sections and source
// columns without an entry.
QList<int> TDataGrid::visibleSourceColumns() const {
    QList<int> out;
    QHeaderView* h = FView->header();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (!h->isSectionHidden(logical) && columnForSource(logical))
            out.append(logical);
    }
    return out;
}

// Rebuilds the footer and group summary lists from FColumns. The automatic count goes in the first
// shown column that is neither check nor image, only when the count footer is on and no shown
// column already counts. That column's own footer kind is then replaced by the count.
void TDataGrid::updateSummarySpecs() {
    QList<TSummarySpec> footer;
    QList<TSummarySpec> group;
    int countColumn = -1;
    // A description that counts in a column of its own choice keeps that one count: two
    // "Записей" cells side by side, one of them cut off in a narrow key column, help nobody.
    const QList<int> visible = visibleSourceColumns();
    const bool described = std::any_of(FColumns.cbegin(), FColumns.cend(), [&](const auto& col) {
        return col.footerKind == TSummaryKind::skCount && visible.contains(sourceColumnOf(col.fieldName));
    });
    if (FCountFooter && !described) {
        for (const int c : visible) {
            const TGridColumn* col = columnForSource(c);
            if (col && !col->isCheck && !col->isImage) {
                countColumn = c;
                break;
            }
        }
    }
    for (const auto& col : FColumns) {
        const int src = sourceColumnOf(col.fieldName);
        if (src < 0)
            continue;
        if (src == countColumn)
            footer.append({src, TSummaryKind::skCount, QStringLiteral("Записей: #")});
        else if (col.footerKind != TSummaryKind::skNone)
            footer.append({src, col.footerKind, col.footerFormat});
        if (col.groupFooterKind != TSummaryKind::skNone)
            group.append({src, col.groupFooterKind, col.groupFooterFormat});
    }
    FProxy->setFooterSummaries(footer);
    // Footer summaries are always set; group summaries are replaced only when their number, or
    // some entry's column, kind or format, changed.
    if (group.size() != FProxy->groupSpecs().size() ||
        !std::equal(group.begin(), group.end(), FProxy->groupSpecs().begin(),
                    [](const auto& a, const auto& b) {
                        return a.column == b.column && a.kind == b.kind && a.format == b.format;
                    }))
        FProxy->setGroupSummaries(group);
}

// Switching the count footer rebuilds the summaries at once.
void TDataGrid::setCountFooter(bool on) {
    FCountFooter = on;
    updateSummarySpecs();
}

void TDataGrid::setFooterVisible(bool on) {
    FView->setFooterVisible(on);
}

bool TDataGrid::isFooterVisible() const {
    return FView->footerVisible();
}

void TDataGrid::setGroupByBoxVisible(bool on) {
    FGroupBox->setVisible(on);
}

bool TDataGrid::isGroupByBoxVisible() const {
    return !FGroupBox->isHidden();
}

// Unknown and repeated field names are dropped; the rest keep their order as grouping levels.
void TDataGrid::groupBy(const QStringList& fieldNames) {
    QList<int> columns;
    for (const auto& name : fieldNames) {
        const int src = sourceColumnOf(name);
        if (src >= 0 && !columns.contains(src))
            columns.append(src);
    }
    FProxy->setGroupColumns(columns);
    FView->setRootIsDecorated(false);
    refreshGroupBox();
}

QStringList TDataGrid::groupedFields() const {
    QStringList out;
    for (const int c : FProxy->groupColumns()) {
        const TGridColumn* col = columnForSource(c);
        // A grouped source column without an entry is reported by its header caption.
        out.append(col ? col->fieldName : FProxy->headerData(c, Qt::Horizontal).toString());
    }
    return out;
}

void TDataGrid::refreshGroupBox() {
    FGroupBox->refresh();
}

void TDataGrid::expandAllGroups() {
    FView->expandAll();
}

void TDataGrid::collapseAllGroups() {
    FView->collapseAll();
}

// Records the group path of every expanded group, depth first. Collapsed groups are not entered,
// so any expanded groups inside them are not recorded.
void TDataGrid::rememberExpanded() {
    FExpandedPaths.clear();
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        const int rows = FProxy->rowCount(parent);
        for (int r = 0; r < rows; ++r) {
            const QModelIndex idx = FProxy->index(r, 0, parent);
            if (FProxy->rowKind(idx) != TRowKind::Group)
                return; // data rows follow group rows only at the last level
            if (FView->isExpanded(idx)) {
                FExpandedPaths.append(FProxy->groupPath(idx));
                walk(idx);
            }
        }
    };
    if (!FProxy->groupColumns().isEmpty())
        walk({});
}

// Expands the groups whose paths were recorded, matching by path rather than by row, so a group
// that moved is still found; paths that no longer exist are ignored.
void TDataGrid::restoreExpanded() {
    if (FExpandedPaths.isEmpty() || FProxy->groupColumns().isEmpty())
        return;
    const QSet<QString> wanted(FExpandedPaths.begin(), FExpandedPaths.end());
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        const int rows = FProxy->rowCount(parent);
        for (int r = 0; r < rows; ++r) {
            const QModelIndex idx = FProxy->index(r, 0, parent);
            if (FProxy->rowKind(idx) != TRowKind::Group)
                return;
            if (wanted.contains(FProxy->groupPath(idx))) {
                FView->setExpanded(idx, true);
                walk(idx);
            }
        }
    };
    walk({});
}

// An empty field name, or one the source lacks, passes column -1 to both the proxy and the header;
// the menu's clear-sort entry relies on this.
void TDataGrid::sortBy(const QString& fieldName, Qt::SortOrder order) {
    const int src = fieldName.isEmpty() ? -1 : sourceColumnOf(fieldName);
    FProxy->sort(src, order);
    FView->header()->setSortIndicator(src, order);
}

void TDataGrid::setFilterRowVisible(bool on) {
    FView->setFilterVisible(on);
    // A hidden filter row filters nothing: what the user cannot see must not hide rows.
    if (!on)
        FProxy->clearFilters();
    FView->rebuildFilter();
}

bool TDataGrid::isFilterRowVisible() const {
    return FView->filterVisible();
}

// A field the source lacks changes no filter, but the filter row is still refreshed.
void TDataGrid::setFilterText(const QString& fieldName, const QString& text) {
    const int src = sourceColumnOf(fieldName);
    if (src >= 0)
        FProxy->setFilterText(src, text);
    FView->rebuildFilter();
}

// An expression is accepted only if it parses and every field it names exists in the source.
// Otherwise a warning is logged and the previous expression stays in force. An empty expression is
// stored as an empty string.
bool TDataGrid::setFilterExpression(const QString& expression) {
    const TRowFilter filter = TRowFilter::Parse(expression);
    if (!filter.IsValid()) {
        qWarning("TDataGrid: filter \"%s\" ignored: %s", qPrintable(expression), qPrintable(filter.Error()));
        return false;
    }
    for (const QString& field : filter.Fields()) {
        if (sourceColumnOf(field) < 0) {
            qWarning("TDataGrid: filter \"%s\" ignored: no field %s", qPrintable(expression),
                     qPrintable(field));
            return false;
        }
    }
    FFilterExpression = filter.IsEmpty() ? QString() : expression;
    rebindFilterExpression();
    return true;
}

// Clears both the expression and the per-column filter texts, then empties the filter edits.
void TDataGrid::clearFilter() {
    FFilterExpression.clear();
    FProxy->setRowFilter({});
    FProxy->clearFilters();
    FView->rebuildFilter();
}

// Auto width stretches every section to fill the view; turning it off makes the sections resizable
// by the user again.
void TDataGrid::setAutoWidth(bool on) {
    FAutoWidth = on;
    FView->header()->setSectionResizeMode(on ? QHeaderView::Stretch : QHeaderView::Interactive);
}

// Sizes each shown text column to its caption, the texts of the first 2000 shown rows at most, and
// its footer text, adding 14 pixels and capping at 600. A caption needing 90 pixels and a longest
// value of 250 give 264. Auto width is switched off first, since stretched sections cannot be
// resized.
void TDataGrid::fitColumnsToValues() {
    if (!FSource)
        return;
    if (FAutoWidth)
        setAutoWidth(false);
    const QFontMetrics fm(FView->font());
    const auto& rows = FProxy->shownSourceRows();
    // Wide enough for what is on screen and what follows; long lists are sampled.
    const size_t sample = std::min<size_t>(rows.size(), 2000);
    for (const int c : visibleSourceColumns()) {
        const TGridColumn* col = columnForSource(c);
        // col is never null here, because visibleSourceColumns returns only columns that have an
        // entry.
        if (col->isCheck || col->isImage)
            continue;
        int width = captionWidth(col->caption);
        for (size_t i = 0; i < sample; ++i)
            width = std::max(width, fm.horizontalAdvance(FProxy->sourceText(rows[i], c)) + 14);
        width = std::max(width, fm.horizontalAdvance(FProxy->footerText(c)) + 14);
        FView->header()->resizeSection(c, std::min(width, 600));
    }
}

// The box is created on first use and kept; each show refills it from the header.
void TDataGrid::setCustomizationVisible(bool on) {
    if (!FCustomization)
        FCustomization = new TColumnCustomizationBox(this);
    if (on) {
        FCustomization->fill();
        FCustomization->show();
        FCustomization->raise();
    } else if (FCustomization->isVisible()) {
        FCustomization->close();
    }
}

bool TDataGrid::isCustomizationVisible() const {
    return FCustomization && FCustomization->isVisible();
}

// Every entry with the field name, compared without case, takes the flag; the summaries and filter
// edits then follow the change.
void TDataGrid::setColumnVisible(const QString& fieldName, bool visible) {
    for (auto& col : FColumns) {
        if (col.fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            col.visible = visible;
    }
    const int src = sourceColumnOf(fieldName);
    if (src >= 0)
        FView->header()->setSectionHidden(src, !visible);
    updateSummarySpecs();
    FView->rebuildFilter();
}

bool TDataGrid::isColumnVisible(const QString& fieldName) const {
    const int src = sourceColumnOf(fieldName);
    return src >= 0 && !FView->header()->isSectionHidden(src);
}

void TDataGrid::moveColumn(const QString& fieldName, int shownPosition) {
    const int src = sourceColumnOf(fieldName);
    if (src < 0)
        return;
    // Positions count shown columns; the header counts hidden ones too.
    QHeaderView* h = FView->header();
    const QList<int> shown = visibleSourceColumns();
    // Positions past the last shown column go to the header's end, and a negative position counts
    // as 0. With shown columns at visual positions 0, 2 and 5, position 1 moves the column to
    // visual position 2.
    int target = h->count() - 1;
    if (shownPosition < shown.size())
        target = h->visualIndex(shown[std::max(0, shownPosition)]);
    h->moveSection(h->visualIndex(src), target);
}

void TDataGrid::setRowStyle(TRowStyleFunc style) {
    FRowStyle = std::move(style);
    FView->viewport()->update();
}

void TDataGrid::setNoDataText(const QString& text) {
    FNoDataText = text;
    FView->viewport()->update();
}

void TDataGrid::setThousandSeparator(QChar separator) {
    FThousandSeparator = separator;
    FProxy->setThousandSeparator(separator);
    FView->viewport()->update();
    FView->updateFooter();
}

// The first entry marked as a check column, if its field exists in the source; -1 otherwise.
int TDataGrid::checkSourceColumn() const {
    for (const auto& c : FColumns) {
        if (c.isCheck)
            return sourceColumnOf(c.fieldName);
    }
    return -1;
}

// Checked rows are read from the source in source order, regardless of filters or grouping.
QList<int> TDataGrid::checkedSourceRows() const {
    QList<int> out;
    const int c = checkSourceColumn();
    if (c < 0 || !FSource)
        return out;
    const int rows = FSource->rowCount();
    for (int r = 0; r < rows; ++r) {
        if (FSource->index(r, c).data(Qt::EditRole).toBool())
            out.append(r);
    }
    return out;
}

// Writes only the rows whose value differs, then makes the previously current row current again.
void TDataGrid::checkAll(bool value) {
    const int c = checkSourceColumn();
    if (c < 0 || !FSource)
        return;
    const int current = currentSourceRow();
    const int rows = FSource->rowCount();
    for (int r = 0; r < rows; ++r) {
        const QModelIndex idx = FSource->index(r, c);
        if (idx.data(Qt::EditRole).toBool() != value)
            FSource->setData(idx, value, Qt::EditRole);
    }
    if (current >= 0)
        setCurrentSourceRow(current);
}

void TDataGrid::toggleCheck(int sourceRow) {
    const int c = checkSourceColumn();
    // A row outside the source or a grid without a check column leaves everything unchanged.
    if (c < 0 || !FSource || sourceRow < 0 || sourceRow >= FSource->rowCount())
        return;
    const QModelIndex idx = FSource->index(sourceRow, c);
    FSource->setData(idx, !idx.data(Qt::EditRole).toBool(), Qt::EditRole);
}

// -1 without a current cell; otherwise the row's SourceRowRole, which is negative on rows that are
// not data.
int TDataGrid::currentSourceRow() const {
    const QModelIndex cur = FView->currentIndex();
    return cur.isValid() ? cur.data(GridRoles::SourceRowRole).toInt() : -1;
}

// The row is looked up in the first shown column, its groups are expanded and it is scrolled into
// view. A row that does not map, such as a filtered-out one, changes nothing.
void TDataGrid::setCurrentSourceRow(int sourceRow) {
    if (!FSource)
        return;
    const QList<int> shown = visibleSourceColumns();
    const int column = shown.isEmpty() ? 0 : shown.first();
    const QModelIndex idx = FProxy->mapFromSource(FSource->index(sourceRow, column));
    if (!idx.isValid())
        return;
    for (QModelIndex p = idx.parent(); p.isValid(); p = p.parent())
        FView->expand(p);
    FView->setCurrentIndex(idx);
    FView->scrollTo(idx);
}

// Saves, in header visual order, each matched column's field name, width and hidden flag. It also
// saves the sort field when the sort column has an entry, the grouped fields, auto width and the
// group box's visibility.
TGridViewState TDataGrid::saveState() const {
    TGridViewState s;
    QHeaderView* h = FView->header();
    for (int v = 0; v < h->count(); ++v) {
        const TGridColumn* col = columnForSource(h->logicalIndex(v));
        if (!col)
            continue;
        s.columnOrder.append(col->fieldName);
        s.widths.insert(col->fieldName, h->sectionSize(h->logicalIndex(v)));
        if (h->isSectionHidden(h->logicalIndex(v)))
            s.hiddenColumns.append(col->fieldName);
    }
    if (const TGridColumn* col = columnForSource(FProxy->sortColumn())) {
        s.sortField = col->fieldName;
        s.sortOrder = FProxy->sortOrder();
    }
    s.groupFields = groupedFields();
    s.autoWidth = FAutoWidth;
    s.groupByBoxVisible = isGroupByBoxVisible();
    return s;
}

void TDataGrid::restoreState(const TGridViewState& state) {
    // Columns the layout does not know keep their place after the known ones; names the view
    // no longer has are skipped, so an old layout never breaks a changed form.
    QList<TGridColumn> ordered;
    QList<TGridColumn> rest = FColumns;
    for (const auto& name : state.columnOrder) {
        const auto it = std::find_if(rest.begin(), rest.end(), [&](const TGridColumn& c) {
            return c.fieldName.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (it == rest.end())
            continue;
        TGridColumn col = *it;
        rest.erase(it);
        // Hidden flags are matched without case; a stored width of 0, or none, keeps the current
        // width.
        col.visible = !state.hiddenColumns.contains(col.fieldName, Qt::CaseInsensitive);
        if (const int w = state.widths.value(col.fieldName, 0); w > 0)
            col.width = w;
        ordered.append(col);
    }
    ordered.append(rest);
    FColumns = ordered;
    applyColumns();
    setAutoWidth(state.autoWidth);
    setGroupByBoxVisible(state.groupByBoxVisible);
    groupBy(state.groupFields);
    // An empty sortField clears the sort.
    sortBy(state.sortField, state.sortOrder);
}

void TDataGrid::showHeaderMenu(const QPoint& pos) {
    QHeaderView* h = FView->header();
    QMenu* menu = createColumnMenu(h->logicalIndexAt(pos), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(h->mapToGlobal(pos));
}

// Builds a menu that the caller shows and deletes. Sort, group and hide entries appear only for a
// column that has an entry and is neither check nor image. Expand, collapse and ungroup-all appear
// only while something is grouped, and the view toggles always appear.
QMenu* TDataGrid::createColumnMenu(int sourceColumn, QWidget* parent) {
    const TGridColumn* col = columnForSource(sourceColumn);
    auto* menuPtr = new QMenu(parent);
    QMenu& menu = *menuPtr;
    if (col && !col->isCheck && !col->isImage) {
        const QString field = col->fieldName;
        menu.addAction(QStringLiteral("Сортировать по возрастанию"), this,
                       [this, field] { sortBy(field, Qt::AscendingOrder); });
        menu.addAction(QStringLiteral("Сортировать по убыванию"), this,
                       [this, field] { sortBy(field, Qt::DescendingOrder); });
        menu.addAction(QStringLiteral("Очистить сортировку"), this, [this] { sortBy(QString()); });
        // The re-sort entry appears only when the proxy reports its order as stale.
        if (FProxy->orderStale())
            menu.addAction(QStringLiteral("Упорядочить строки заново"), this, [this] { FProxy->resort(); });
        menu.addSeparator();
        // Grouping appends the field as the last level; ungrouping removes it and keeps the order
        // of the others.
        if (!groupedFields().contains(field, Qt::CaseInsensitive))
            menu.addAction(QStringLiteral("Группировать по этому столбцу"), this,
                           [this, field] { groupBy(groupedFields() << field); });
        else
            menu.addAction(QStringLiteral("Разгруппировать по этому столбцу"), this, [this, field] {
                QStringList rest = groupedFields();
                rest.removeAll(field);
                groupBy(rest);
            });
        menu.addAction(QStringLiteral("Скрыть этот столбец"), this,
                       [this, field] { setColumnVisible(field, false); });
    }
    if (!groupedFields().isEmpty()) {
        menu.addAction(QStringLiteral("Развернуть все группы"), this, &TDataGrid::expandAllGroups);
        menu.addAction(QStringLiteral("Свернуть все группы"), this, &TDataGrid::collapseAllGroups);
        menu.addAction(QStringLiteral("Убрать группировку"), this, [this] { groupBy({}); });
    }
    menu.addSeparator();
    QAction* box = menu.addAction(QStringLiteral("Панель группировки"));
    box->setCheckable(true);
    box->setChecked(isGroupByBoxVisible());
    // The checkable entries call the setters directly on toggle; their checked state is read once,
    // when the menu is built.
    connect(box, &QAction::toggled, this, &TDataGrid::setGroupByBoxVisible);
    QAction* filter = menu.addAction(QStringLiteral("Фильтр"));
    filter->setCheckable(true);
    filter->setChecked(isFilterRowVisible());
    connect(filter, &QAction::toggled, this, &TDataGrid::setFilterRowVisible);
    QAction* autoWidthAction = menu.addAction(QStringLiteral("Выровнять ячейки по ширине таблицы"));
    autoWidthAction->setCheckable(true);
    autoWidthAction->setChecked(FAutoWidth);
    connect(autoWidthAction, &QAction::toggled, this, &TDataGrid::setAutoWidth);
    menu.addAction(QStringLiteral("Заполнить по ширине значений"), this, &TDataGrid::fitColumnsToValues);
    menu.addAction(QStringLiteral("Настроить вид таблицы"), this, [this] { setCustomizationVisible(true); });
    return menuPtr;
}
