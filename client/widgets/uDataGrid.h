#pragma once

// The data grid of every list form: a tree view over GroupingProxyModel with a group-by box,
// a filter row, a footer, a row indicator, a check column for multiple selection, per-row
// styles and image columns. It reads any flat QAbstractItemModel whose horizontal header names
// its fields; the columns shown come from a list of TGridColumn.

#include "uGridTypes.h"
#include "uGroupingProxyModel.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTreeView>
#include <QWidget>

#include <optional>

class QHeaderView;
class QMenu;
class QLabel;
class QLineEdit;
class QHBoxLayout;
class QTimer;
class TGridView;
class TGroupByBox;
class TColumnCustomizationBox;

// What a layout keeps of a grid view.
struct TGridViewState {
    QStringList columnOrder;    // field names in shown order
    QHash<QString, int> widths; // by field name
    QStringList hiddenColumns;  // field names
    QString sortField;          // empty: unsorted
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    QStringList groupFields; // outermost first
    bool autoWidth = false;
    bool groupByBoxVisible = false;
    friend bool operator==(const TGridViewState&, const TGridViewState&) = default;
};

class TDataGrid : public QWidget {
    Q_OBJECT
public:
    explicit TDataGrid(QWidget* parent = nullptr);
    ~TDataGrid() override;

    // The grid does not own the model.
    void setModel(QAbstractItemModel* model);
    QAbstractItemModel* sourceModel() const;
    GroupingProxyModel* proxy() const { return FProxy; }
    QTreeView* view() const;

    // Columns in shown order. A column whose field the model lacks is kept (so a layout can
    // name it) but not shown.
    void setColumns(const QList<TGridColumn>& columns);
    const QList<TGridColumn>& columns() const { return FColumns; }
    int sourceColumnOf(const QString& fieldName) const;
    // Visible columns as source columns, in shown order.
    QList<int> visibleSourceColumns() const;

    // The first visible column's footer counts records ("Записей: #").
    void setCountFooter(bool on);
    void setFooterVisible(bool on);
    bool isFooterVisible() const;

    void setGroupByBoxVisible(bool on);
    bool isGroupByBoxVisible() const;
    void groupBy(const QStringList& fieldNames);
    QStringList groupedFields() const;
    void expandAllGroups();
    void collapseAllGroups();

    void sortBy(const QString& fieldName, Qt::SortOrder order = Qt::AscendingOrder);

    void setFilterRowVisible(bool on);
    bool isFilterRowVisible() const;
    void setFilterText(const QString& fieldName, const QString& text);
    // Keeps only the rows that satisfy a condition (see TRowFilter); an empty text keeps all.
    // False, and the rows left as they were, when the text is no condition or names a field the
    // rows lack.
    bool setFilterExpression(const QString& expression);
    const QString& filterExpression() const { return FFilterExpression; }
    // Clears the filter row and the condition.
    void clearFilter();

    void setAutoWidth(bool on);
    bool autoWidth() const { return FAutoWidth; }
    void fitColumnsToValues();

    void setCustomizationVisible(bool on);
    bool isCustomizationVisible() const;
    void setColumnVisible(const QString& fieldName, bool visible);
    bool isColumnVisible(const QString& fieldName) const;
    void moveColumn(const QString& fieldName, int shownPosition);

    void setRowStyle(TRowStyleFunc style);
    const TRowStyleFunc& rowStyle() const { return FRowStyle; }
    void setNoDataText(const QString& text);
    QString noDataText() const { return FNoDataText; }
    void setThousandSeparator(QChar separator);

    // Check column: the source rows whose check field is true, and marking all rows.
    QList<int> checkedSourceRows() const;
    void checkAll(bool value);
    void toggleCheck(int sourceRow);
    int checkSourceColumn() const;

    int currentSourceRow() const;
    void setCurrentSourceRow(int sourceRow);

    TGridViewState saveState() const;
    void restoreState(const TGridViewState& state);

    // The column menu (sorting, grouping, hiding, the view settings) of a source column, for the
    // header's context menu and for forms that offer it in their own menus (keyboard users).
    QMenu* createColumnMenu(int sourceColumn, QWidget* parent);

    // Column caption and format of a source column (empty when it has no TGridColumn).
    const TGridColumn* columnForSource(int sourceColumn) const;

signals:
    void currentSourceRowChanged(int sourceRow);
    // Double click or Enter on a data row.
    void rowActivated(int sourceRow);
    // The user closed the column customisation box (the form may offer to save the layout).
    void customizationClosed();

private:
    void applyColumns();
    void rebindFilterExpression();
    int captionWidth(const QString& caption) const;
    void indexColumns();
    void syncColumnsFromHeader();
    void captureHeaderWidths();
    void rememberExpanded();
    void restoreExpanded();
    void updateSummarySpecs();
    void showHeaderMenu(const QPoint& pos);
    void refreshGroupBox();

    QList<TGridColumn> FColumns;
    QList<int> FColumnIndex; // source column → index in FColumns, -1 when not described
    QPointer<QAbstractItemModel> FSource;
    GroupingProxyModel* FProxy = nullptr;
    TGridView* FView = nullptr;
    TGroupByBox* FGroupBox = nullptr;
    TColumnCustomizationBox* FCustomization = nullptr;
    TRowStyleFunc FRowStyle;
    QString FNoDataText;
    QString FFilterExpression;
    bool FCountFooter = false;
    bool FAutoWidth = false;
    bool FApplying = false;
    QStringList FExpandedPaths;
    // The current cell across a reset of the grid's own making (sorting, grouping, filtering).
    int FKeptRow = -1;
    int FKeptColumn = -1;
    QChar FThousandSeparator = QChar(' ');
    friend class TGridView;
    friend class TGridDelegate;
};
