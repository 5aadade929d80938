/*
 * A list window over server rows: a toolbar and menus of actions, a parameter panel in a scroll
 * area that rewraps its editors to the width, a grid bound to dsBase, a load-failure panel with a
 * retry button, and a select/cancel panel for modal lookups. Loads go through RunLoad, and
 * re-queries through DataSetRefresh; both keep the rows already shown when a load fails, and show
 * the failure panel only when no rows are left. The dataset's current row and the grid's current
 * row follow each other, with FSyncing stopping the echo. Cards open through OpenCard, and an
 * accepted card makes the list re-query and locate the saved key. In a modal lookup,
 * SetReturnValues copies the chosen rows into FRetValue.
 */
#include "ufmBaseGrid.h"

#include "TDataSetModel.h"
#include "TMessageCollector.h"
#include "uBaseResource.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uFormFactory.h"
#include "uFormState.h"
#include "uGridExport.h"
#include "uGridLayout.h"
#include "uKartUtils.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmBaseGridCard.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDynamicPropertyChangeEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

namespace {

// The field that holds a row's mark in multi-select lists. Grid columns match it in any case;
// datasets look it up through FieldDefs().IndexOf.
const QString sCheck = QStringLiteral("check");
// The row identity CheckAll uses to return to the row that was current before marking.
const QString sUid = QStringLiteral("uid");
// Asked both by the refresh action while changes are unsaved and by DataSetCancel before dropping
// the queue.
const QString sQuestionCancel = QStringLiteral("Не сохранять изменения? Вы уверены?");
const QString sCaptionCancel = QStringLiteral("Отмена внесенных изменений");
// The most label-and-editor pairs one parameter row holds; ReflowParams starts here and narrows.
constexpr int ParamPairsPerRow = 3;

// Shows the busy cursor for its scope and restores it when the scope ends, also when an exception
// leaves it; it cannot be copied, so the cursor is restored once.
struct BusyCursor {
    BusyCursor() { SetBusyCursor(true); }
    ~BusyCursor() { SetBusyCursor(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Detaches the bound views of a dataset for the lifetime of a bulk change.
struct ControlsOff {
    // Takes a dataset that is not null. Each DisableControls is matched by the EnableControls in
    // the destructor, also when an exception leaves the scope.
    explicit ControlsOff(TClientDataSet* ds)
        : FDs(ds) {
        FDs->DisableControls();
    }
    ~ControlsOff() { FDs->EnableControls(); }
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;
    TClientDataSet* FDs;
};

// The module's temporary folder from the resource, or the system temp path when there is no
// resource; the Excel exports pass it on.
QString TempDir() {
    const TResource* r = TResource::Instance();
    return r ? r->ModuleInfo.TempDir : QDir::tempPath();
}

// The editor kinds ClearParamControls empties; it searches below any other child, but never inside
// these.
bool IsClearedByParamClear(const QObject* o) {
    return qobject_cast<const TLookupComboBox*>(o) || qobject_cast<const TTextEdit*>(o) ||
           qobject_cast<const TButtonEdit*>(o) || qobject_cast<const TMaskEdit*>(o);
}

// The column of a view's model whose header names the field; -1 when none does.
int ModelColumn(const QAbstractItemModel* model, const QString& field) {
    return model ? findFieldColumn(*model, field) : -1;
}

// Holds the parameter panel so that its editors never widen the window past the screen: the
// panel wraps them to the width given here, and scrolls sideways only when even one editor per
// row does not fit. It is always as tall as the panel (plus the scroll bar when one is shown),
// and hidden together with the panel.
class TParamScrollArea : public QScrollArea {
public:
    explicit TParamScrollArea(QWidget* parent)
        : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // No vertical scrolling: Fit makes the area exactly as tall as the panel.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // An ignored width lets the window shrink below the panel's width, and the fixed height is
        // the one Fit sets.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Watching the bar lets Fit add or drop the bar's height when it appears or goes.
        horizontalScrollBar()->installEventFilter(this);
    }
    // The panel is watched too, so that its showing, hiding and layout changes refit the area.
    void SetPanel(QWidget* panel) {
        setWidget(panel);
        panel->installEventFilter(this);
        Fit();
    }
    // Told the width the panel may take, so that it can wrap its editors to it.
    std::function<void(int)> WidthChanged;
    // Asks for the panel's own width so that the layout gives room for it; the height is the fixed
    // one from Fit.
    QSize sizeHint() const override { return {widget() ? widget()->sizeHint().width() : 0, height()}; }
    // A minimum width of zero means the panel never forces the window wider; the editors scroll
    // instead.
    QSize minimumSizeHint() const override { return {0, height()}; }
    // Follows the panel: shown when it is, as tall as it needs.
    void Fit() {
        QWidget* panel = widget();
        if (!panel)
            return;
        // Hidden counts only after an explicit hide. A panel not shown yet because its window is
        // not shown yet still counts as visible.
        const bool hidden = panel->testAttribute(Qt::WA_WState_ExplicitShowHide) && panel->isHidden();
        setVisible(!hidden);
        const QScrollBar* bar = horizontalScrollBar();
        // Example: a panel with a minimum height of 60 and a visible bar with a height hint of 17
        // gives 77; with the bar hidden, 60.
        const int h = panel->minimumSizeHint().height() + (bar->isVisible() ? bar->sizeHint().height() : 0);
        // Setting the height only when it changes keeps the refits that a resize queues from
        // starting each other again and again.
        if (h != height() || minimumHeight() != h)
            setFixedHeight(h);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        // The viewport's width, not the area's, is the room the panel can use.
        if (WidthChanged)
            WidthChanged(viewport()->width());
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::LayoutRequest:
        case QEvent::Show:
        case QEvent::Hide:
            // The refit is queued so that it runs after the layout has settled, once sizes and the
            // bar's visibility are current. The event still goes on to the base filter.
            if (watched == widget() || watched == horizontalScrollBar())
                QMetaObject::invokeMethod(
                    this, [this] { Fit(); }, Qt::QueuedConnection);
            break;
        default:
            break;
        }
        return QScrollArea::eventFilter(watched, event);
    }
};

} // namespace

TfmBaseGrid::TfmBaseGrid(const TFormArgs& args)
    : TfmBaseForm(args) {
    // Built in this order: button() and btnFilter need the actions, and the menus need
    // grBase->view().
    setWindowTitle(QStringLiteral("Список"));
    CreateListActions();
    CreateComponents();
    CreateMenus();
    // The resource is watched for changes to its ActiveFormCaption property, see eventFilter.
    if (TResource* r = TResource::Instance())
        r->installEventFilter(this);
    resize(1000, 640);
}

TfmBaseGrid::~TfmBaseGrid() {
    // Undoes the filter that the constructor installed.
    if (TResource* r = TResource::Instance())
        r->removeEventFilter(this);
    // The base form empties the model after this part of the form is gone: nothing may call
    // back into it then. The grid itself is not touched, since a list docked into another window
    // goes while that window tears down its children.
    disconnect(dsBase, nullptr, this, nullptr);
    disconnect(grBase, nullptr, this, nullptr);
}

// ---- construction ------------------------------------------------------------------------------

void TfmBaseGrid::CreateListActions() {
    // Every action is added to the form and runs through Guard, so a thrown error is shown and
    // does not escape the event loop. Tag 0 leaves the action untagged; new, edit, delete and
    // export get tags 1, 2, 4 and 5.
    const auto make = [this](const QString& text, const QKeySequence& key, int tag, auto handler) {
        auto* a = new QAction(text, this);
        a->setShortcut(key);
        // A list embedded in a tab must not take the keys of the list beside it.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        if (tag != 0)
            FieldBinding::setTag(a, tag);
        addAction(a);
        connect(a, &QAction::triggered, this, [handler] { Guard(handler); });
        return a;
    };
    actNew = make(QStringLiteral("Создать новый"), {}, 1, [this] { DataSetInsert(); });
    actEdit = make(QStringLiteral("Редактировать"), {}, 2, [this] { DataSetEdit(); });
    // Deletion is asked for first; a No leaves the row and the queue untouched.
    actDel = make(QStringLiteral("Удалить"), {}, 4, [this] {
        if (ShowQuestion(QStringLiteral("Удалить запись? Вы уверены?"), QStringLiteral("Удаление записи")))
            DataSetDelete();
    });
    actRefresh = make(QStringLiteral("Обновить"), {}, 0, [this] {
        // With unsaved changes, a No keeps everything as it is, including the modified mark.
        if (DataModify() && !ShowQuestion(sQuestionCancel, sCaptionCancel))
            return;
        DataSetRefresh();
        // What the user agreed to drop is gone with the re-query; a failed one kept it all.
        if (!RefreshFailed())
            FDataModify = false;
        UpdateActions();
    });
    actGetData = make(QStringLiteral("Получить данные"), {}, 0, [] {});
    actSave =
        make(QStringLiteral("Сохранить изменения"), QKeySequence(Qt::Key_F2), 0, [this] { DataSetSave(); });
    actCancel = make(QStringLiteral("Отменить изменения"), {}, 0, [this] { DataSetCancel(); });
    // Turning the filter row off also clears its filter, so a hidden filter cannot keep rows out.
    actFilter = make(QStringLiteral("Фильтр"), {}, 0, [this] {
        grBase->setFilterRowVisible(actFilter->isChecked());
        if (!actFilter->isChecked())
            grBase->clearFilter();
    });
    actFilter->setCheckable(true);
    actExcel = make(QStringLiteral("Экспорт в Excel"), QKeySequence(Qt::CTRL | Qt::Key_R), 5,
                    [this] { ExportToExcel(); });
    // Empties every search editor inside the parameter panel, at any depth.
    actParamClear =
        make(QStringLiteral("Очистить параметры поиска"), {}, 0, [this] { ClearParamControls(pnParam); });
    actHistoryLog = make(QStringLiteral("История"), {}, 0, [this] {
        // Only with rows; the history is asked for the key field's value in the current row.
        if (HasRows())
            ShowHistory(FFormInfo, CurrentValue(FFormInfo.keyfield));
    });
    actHistoryLog->setToolTip(QStringLiteral("Отобразить историю изменений записи"));
    actSelectAll = make(QStringLiteral("Отметить все"), {}, 0, [this] { CheckAll(true); });
    actSelectAll->setToolTip(QStringLiteral("Отметить все записи"));
    actUnselectAll = make(QStringLiteral("Снять все"), {}, 0, [this] { CheckAll(false); });
    actUnselectAll->setToolTip(QStringLiteral("Снять отметку со всех записей"));
    actGoFilter = make(QStringLiteral("Получить F7"), QKeySequence(Qt::Key_F7), 0, [this] { RunGoFilter(); });
    actGridViewCustomize->setToolTip(QStringLiteral("Настроить видимость столбцов"));
    // A separator that UpdateActions shows and hides together with the two marking actions.
    N100Select = new QAction(this);
    N100Select->setSeparator(true);
}

void TfmBaseGrid::CreateComponents() {
    // Top to bottom: the toolbar, a splitter holding the parameter area over the grid frame, and
    // the select panel of modal lookups.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    barMain = new QToolBar(QStringLiteral("Панель действий"), this);
    barMain->setToolButtonStyle(Qt::ToolButtonTextOnly);
    barMain->setIconSize(QSize(16, 16));
    // Keeps the tool button that the toolbar made for the action and names it after the action's
    // text for screen readers.
    const auto button = [this](QAction* a) {
        barMain->addAction(a);
        auto* b = qobject_cast<QToolButton*>(barMain->widgetForAction(a));
        b->setAccessibleName(a->text());
        return b;
    };
    btNew = button(actNew);
    btEdit = button(actEdit);
    btDel = button(actDel);
    barMain->addSeparator();
    btSave = button(actSave);
    btRefresh = button(actRefresh);
    barMain->addSeparator();
    btParamClear = button(actParamClear);
    btFilter = button(actFilter);
    barMain->addSeparator();
    btExcel = button(actExcel);
    root->addWidget(barMain);

    cxspltrParam = new QSplitter(Qt::Vertical, this);
    // Neither the parameters nor the grid can be dragged down to nothing.
    cxspltrParam->setChildrenCollapsible(false);

    auto* paramScroll = new TParamScrollArea(cxspltrParam);
    FParamScroll = paramScroll;
    paramScroll->setObjectName(QStringLiteral("scParam"));
    // It takes the focus to scroll the editors with the keyboard, so a screen reader names it.
    paramScroll->setAccessibleName(QStringLiteral("Параметры выборки"));
    // Made without a parent: SetPanel gives it to the scroll area through setWidget.
    pnParam = new QFrame;
    pnParam->setObjectName(QStringLiteral("pnParam"));
    pnParam->setFrameShape(QFrame::StyledPanel);
    auto* paramBox = new QVBoxLayout(pnParam);
    paramBox->setContentsMargins(8, 4, 8, 6);
    lbParam = new QLabel(QStringLiteral("Параметры выборки"), pnParam);
    QFont bold = lbParam->font();
    bold.setBold(true);
    lbParam->setFont(bold);
    paramBox->addWidget(lbParam);
    auto* paramRow = new QHBoxLayout;
    FParamLayout = new QGridLayout;
    FParamLayout->setHorizontalSpacing(8);
    FParamLayout->setVerticalSpacing(4);
    paramRow->addLayout(FParamLayout);
    paramRow->addSpacing(12);
    // Mirrors actGoFilter: a click triggers the action, and its enabled state follows the
    // action's. It stays hidden until SetLoadOnDemand(true).
    btnFilter = new QPushButton(actGoFilter->text(), pnParam);
    btnFilter->setObjectName(QStringLiteral("btnFilter"));
    btnFilter->setAccessibleName(actGoFilter->text());
    connect(btnFilter, &QPushButton::clicked, actGoFilter, &QAction::trigger);
    connect(actGoFilter, &QAction::changed, btnFilter,
            [this] { btnFilter->setEnabled(actGoFilter->isEnabled()); });
    btnFilter->setVisible(false);
    paramRow->addWidget(btnFilter, 0, Qt::AlignBottom);
    paramRow->addStretch(1);
    paramBox->addLayout(paramRow);
    paramScroll->SetPanel(pnParam);
    // Each resize of the area rewraps the editors to the viewport's width.
    paramScroll->WidthChanged = [this](int width) { ReflowParams(width); };

    gbGridBase = new QFrame(cxspltrParam);
    gbGridBase->setObjectName(QStringLiteral("gbGridBase"));
    auto* gridBox = new QVBoxLayout(gbGridBase);
    gridBox->setContentsMargins(0, 0, 0, 0);
    // A load that failed with nothing to show says so here, with a way to try again, so that
    // the form never stands as an empty page.
    pnLoadFailure = new QFrame(gbGridBase);
    pnLoadFailure->setObjectName(QStringLiteral("pnLoadFailure"));
    pnLoadFailure->setFrameShape(QFrame::StyledPanel);
    auto* failureRow = new QHBoxLayout(pnLoadFailure);
    failureRow->setContentsMargins(8, 6, 8, 6);
    lbLoadFailure = new QLabel(pnLoadFailure);
    lbLoadFailure->setObjectName(QStringLiteral("lbLoadFailure"));
    lbLoadFailure->setWordWrap(true);
    lbLoadFailure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnRetry = new QPushButton(QStringLiteral("Повторить"), pnLoadFailure);
    btnRetry->setObjectName(QStringLiteral("btnRetry"));
    btnRetry->setAccessibleName(btnRetry->text());
    btnRetry->setAutoDefault(false);
    failureRow->addWidget(lbLoadFailure, 1);
    failureRow->addWidget(btnRetry, 0, Qt::AlignVCenter);
    connect(btnRetry, &QPushButton::clicked, this, [this] {
        Guard([this] {
            // The retry may replace itself (a new failure): it runs from a copy.
            const std::function<void()> retry = FRetry;
            if (retry)
                retry();
        });
    });
    pnLoadFailure->setVisible(false);
    gridBox->addWidget(pnLoadFailure);
    // Shows dsBase, the model of the base form, so rows reach the grid through the dataset that
    // model holds.
    grBase = new TDataGrid(gbGridBase);
    grBase->setObjectName(QStringLiteral("grBaseDBTableView"));
    grBase->setNoDataText(QStringLiteral("<нет данных>"));
    grBase->setModel(dsBase);
    grBase->setFooterVisible(true);
    grBase->setAccessibleName(QStringLiteral("Список"));
    gridBox->addWidget(grBase);
    // The parameter area keeps its height; the grid takes the rest.
    cxspltrParam->setStretchFactor(0, 0);
    cxspltrParam->setStretchFactor(1, 1);
    root->addWidget(cxspltrParam, 1);

    connect(grBase, &TDataGrid::rowActivated, this,
            [this](int row) { Guard([this, row] { GridRowActivated(row); }); });
    // Grid to dataset. While SyncCurrentRow is moving the grid this returns at once, so the move
    // is not sent back. Rows outside the dataset's range, or an inactive dataset, only update the
    // actions.
    connect(grBase, &TDataGrid::currentSourceRowChanged, this, [this](int row) {
        if (FSyncing)
            return;
        TClientDataSet* ds = dsBase->dataSet();
        if (ds && ds->Active() && row >= 0 && row < ds->RecordCount() && ds->CurrentRow() != row) {
            FSyncing = true;
            ds->MoveTo(row);
            FSyncing = false;
        }
        UpdateActions();
    });
    // Dataset to grid, for moves that the code makes (Locate, MoveTo, a re-query).
    connect(dsBase, &TDataSetModel::currentRowChanged, this, [this] { SyncCurrentRow(); });
    connect(dsBase, &QAbstractItemModel::modelReset, this, [this] { UpdateActions(); });
    connect(grBase, &TDataGrid::customizationClosed, this, [this] { GridViewCustomization(grBase); });

    // Shown only by PrepareModal, when the list serves as a lookup.
    pnSelect = new QFrame(this);
    pnSelect->setObjectName(QStringLiteral("pnSelect"));
    auto* selectRow = new QHBoxLayout(pnSelect);
    selectRow->setContentsMargins(8, 6, 8, 8);
    selectRow->addStretch(1);
    btnSelect = new QPushButton(QStringLiteral("Выбрать"), pnSelect);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), pnSelect);
    // Neither button is the default until PrepareModal makes Select the default.
    btnSelect->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    selectRow->addWidget(btnSelect);
    selectRow->addWidget(btnCancel);
    connect(btnSelect, &QPushButton::clicked, this, [this] { Guard([this] { ModalSelect(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Guard([this] { ModalCancel(); }); });
    pnSelect->setVisible(false);
    root->addWidget(pnSelect);
}

void TfmBaseGrid::CreateMenus() {
    // The menus share the toolbar's actions, so UpdateActions enables and hides all three places
    // at once.
    mnFile = new QMenu(QStringLiteral("Форма"), this);
    mnFile->addActions({actRefresh, actGetData, actFilter, actExcel, actParamClear});
    mnFile->addSeparator();
    mnFile->addActions({actNew, actEdit, actDel});
    mnFile->addSeparator();
    mnFile->addActions({actSave, actCancel});
    mnFile->addSeparator();
    mnFile->addAction(actExit);
    actGetData->setVisible(false);

    pmGrid = new QMenu(this);
    pmGrid->addActions({actRefresh, actGetData});
    pmGrid->addSeparator();
    pmGrid->addActions({actNew, actEdit, actDel});
    pmGrid->addAction(N100Select);
    pmGrid->addActions({actSelectAll, actUnselectAll});
    pmGrid->addSeparator();
    pmGrid->addAction(actHistoryLog);
    pmGrid->addSeparator();
    pmGrid->addActions({actSave, actCancel});
    QMenu* view = pmGrid->addMenu(QStringLiteral("Настроить вид таблицы"));
    view->addActions({actGridViewCustomize, actGridViewRestore, aGroupPanel, nAutoAlign, aFill});

    QTreeView* tree = grBase->view();
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint& pos) {
        // Actions are brought up to date first, so the menu matches the row under the click.
        UpdateActions();
        pmGrid->popup(tree->viewport()->mapToGlobal(pos));
    });
}

// ---- parameter panel ---------------------------------------------------------------------------

QLabel* TfmBaseGrid::AddParamEditor(const QString& caption, QWidget* editor) {
    // Puts the pair into the next free slot for the current number of pairs per row; each pair
    // takes two grid columns. Example: with 3 pairs per row and 3 pairs already added, this one
    // goes to row 1, label in column 0 and editor in column 1.
    const int pairs = FParamPairsShown;
    const int row = FParamCount / pairs;
    const int column = (FParamCount % pairs) * 2;
    ++FParamCount;
    auto* label = new QLabel(caption, pnParam);
    editor->setParent(pnParam);
    FParamLayout->addWidget(label, row, column, Qt::AlignRight | Qt::AlignVCenter);
    FParamLayout->addWidget(editor, row, column + 1);
    // Kept in the order added, for ParamPanelWidth and ReflowParams.
    FParamPairs.append({label, editor});
    bindCaption(label, editor);
    return label;
}

QLabel* TfmBaseGrid::AddParamRange(const QString& caption, QWidget* from, const QString& toCaption,
                                   QWidget* to) {
    // Both bounds and the caption between them sit in one box, so a range takes the slot of a
    // single pair.
    auto* box = new QWidget(pnParam);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    from->setParent(box);
    row->addWidget(from, 1);
    auto* toLabel = new QLabel(toCaption, box);
    row->addWidget(toLabel);
    to->setParent(box);
    row->addWidget(to, 1);
    QLabel* label = AddParamEditor(caption, box);
    bindCaption(label, from);
    bindCaption(toLabel, to);
    // "по" alone tells a screen reader nothing: name the second bound after the whole range.
    QString base = from->accessibleName();
    const qsizetype lastWord = base.lastIndexOf(QLatin1Char(' '));
    if (lastWord > 0)
        base.truncate(lastWord);
    to->setAccessibleName(base + QLatin1Char(' ') + to->accessibleName());
    return label;
}

// The width that pairs per row would need. For each slot it takes the widest label plus the widest
// editor minimum over the pairs placed there. Example: with 2 per row and 5 pairs, slot 0 holds
// pairs 0, 2 and 4, and slot 1 holds pairs 1 and 3. It then adds a spacing between each of the
// 2*pairs grid columns, the panel's margins, and the filter button with its 12-pixel gap.
int TfmBaseGrid::ParamPanelWidth(int pairs) const {
    int width = 0;
    for (int c = 0; c < pairs; ++c) {
        int label = 0;
        int editor = 0;
        for (qsizetype i = c; i < FParamPairs.size(); i += pairs) {
            const auto& [l, e] = FParamPairs[i];
            if (l)
                label = std::max(label, l->sizeHint().width());
            if (e)
                editor = std::max({editor, e->minimumWidth(), e->minimumSizeHint().width()});
        }
        width += label + editor;
    }
    const QMargins m = pnParam->layout()->contentsMargins();
    const int spacing = FParamLayout->horizontalSpacing();
    // A hidden filter button takes no room.
    const int button = btnFilter->isHidden() ? 0 : btnFilter->sizeHint().width() + 12;
    return width + spacing * (2 * pairs - 1) + m.left() + m.right() + button;
}

void TfmBaseGrid::ReflowParams(int width) {
    // As many editors side by side as fit (at most three); the rest wrap onto more rows.
    int pairs = ParamPairsPerRow;
    // Never goes below one pair; when even one pair does not fit, the scroll area scrolls
    // sideways. Example: 3 pairs need 900, 2 need 620, width 700: two pairs per row.
    while (pairs > 1 && ParamPanelWidth(pairs) > width)
        --pairs;
    // The same count as now, or nothing to place, leaves the layout alone.
    if (pairs == FParamPairsShown || FParamPairs.isEmpty())
        return;
    FParamPairsShown = pairs;
    // Everything is taken out first and then put back in the order added, so no two pairs ever
    // share a cell.
    for (const auto& [label, editor] : std::as_const(FParamPairs)) {
        FParamLayout->removeWidget(label);
        FParamLayout->removeWidget(editor);
    }
    for (qsizetype i = 0; i < FParamPairs.size(); ++i) {
        const auto& [label, editor] = FParamPairs[i];
        const int row = static_cast<int>(i) / pairs;
        const int column = (static_cast<int>(i) % pairs) * 2;
        if (label)
            FParamLayout->addWidget(label, row, column, Qt::AlignRight | Qt::AlignVCenter);
        if (editor)
            FParamLayout->addWidget(editor, row, column + 1);
    }
}

// On demand, the list loads only when F7 or the button asks, and F7 works only for the form in
// front.
void TfmBaseGrid::SetLoadOnDemand(bool on) {
    FLoadOnDemand = on;
    btnFilter->setVisible(on);
    UpdateActions();
}

void TfmBaseGrid::ClaimFront() {
    // Marks this form as the one in front; other on-demand lists hear of it through their
    // eventFilter and disable their F7.
    if (FLoadOnDemand)
        SetActiveFormCaption(windowTitle());
    UpdateActions();
}

void TfmBaseGrid::RunGoFilter() {
    // The key can arrive between a caption change and the next update of the actions.
    if (FLoadOnDemand && ActiveFormCaption() != windowTitle())
        return;
    // Runs after the load whether it succeeded or threw; on a throw it runs before the exception
    // goes on.
    const auto after = [this] {
        // A list opened to show one record stays on it; any other load starts at the top.
        const bool located = LocateID().toInt() != 0 && CurrentValue(FFormInfo.keyfield) == LocateID();
        if (located)
            SyncCurrentRow();
        else
            grBase->setCurrentSourceRow(0);
        grBase->collapseAllGroups();
        UpdateActions();
    };
    try {
        // The busy cursor covers the load alone and is gone before the row is placed.
        BusyCursor busy;
        ApplyFilter();
    } catch (...) {
        after();
        throw;
    }
    after();
}

bool TfmBaseGrid::LoadList(const QString& funcName, const QStringList& params) {
    // The retry holds copies of the function name and parameters, so it can run after this call
    // has returned.
    const bool ok = RunLoad([&] { return ExecFunc(funcName, params, false, GetFieldsArray()); },
                            [this, funcName, params] { LoadList(funcName, params); });
    // Locates only when a key field is named and present in the answer and LocateID is not 0;
    // otherwise the row stays where the load left it.
    if (dbBase && dbBase->DataSet() && !FFormInfo.keyfield.isEmpty() &&
        dbBase->DataSet()->FindField(FFormInfo.keyfield) && LocateID().toInt() != 0)
        dbBase->DataSet()->Locate(FFormInfo.keyfield, LocateID());
    SyncCurrentRow();
    UpdateActions();
    return ok;
}

bool TfmBaseGrid::RunLoad(const std::function<std::unique_ptr<TDBData>()>& call,
                          const std::function<void()>& retry) {
    std::unique_ptr<TDBData> data;
    QStringList reasons;
    {
        // The transport still shows its failure; its text is kept for the failure panel.
        const TMessageCollector collector(true);
        data = call();
        reasons = collector.Messages();
    }
    // Success needs an answer without errors that has an active dataset.
    const bool ok = data && !data->IsError() && data->DataSet() && data->DataSet()->Active();
    // An answer with no field definitions gets them from the form's grid fields, so the columns
    // still find their fields.
    if (data && data->DataSet() && data->DataSet()->FieldDefs().Count() == 0)
        PrepareResultFields(data.get(), FGridFields);
    // The gateway's errors are shown once here, and their texts become the reasons on the failure
    // panel.
    if (data && data->IsError()) {
        ShowCallErrors(*data);
        for (const TError& e : data->Errors())
            reasons << e.message;
    }
    // A failed load keeps the rows the list had: a fault must not look like "no data".
    const bool keep = !ok && dbBase && dbBase->DataSet() && dbBase->DataSet()->Active();
    // When the old rows are kept, the new answer is destroyed with data at the end of this call.
    if (!keep)
        SetDbBase(std::move(data));
    if (ok)
        HideLoadFailure();
    else if (!HasRows())
        ShowLoadFailure(reasons.join(u'\n'), retry);
    return ok;
}

bool TfmBaseGrid::ReadFormDescription() {
    // False without a resource, without a stored description, or when GetSettingForm rejects it;
    // the grid's columns are then left as they were.
    const TResource* r = TResource::Instance();
    const QString xml = r ? r->GetFormSettings(FFormName) : QString();
    if (xml.isEmpty() || !GetSettingForm(xml))
        return false;
    grBase->setColumns(GridColumnsFromFields(FGridFields, grBase->isFooterVisible()));
    grBase->setCountFooter(true);
    return true;
}

std::unique_ptr<TDBData> TfmBaseGrid::GetSprav(const QString& viewName) {
    // Adds the schema prefix once: "orders" becomes "silva.orders", and "silva.orders" stays as it
    // is.
    const QString view =
        viewName.startsWith(QLatin1String("silva.")) ? viewName : QStringLiteral("silva.") + viewName;
    return ExecFunc(QStringLiteral("sprav_get"), {view, Token(), QStringLiteral("~NULL::") + view});
}

void TfmBaseGrid::SetLookupRows(TLookupComboBox* editor, TDataSetModel* model, TClientDataSet* rows,
                                const QString& keyField, const QString& listField, const QStringList& columns,
                                const QStringList& captions) {
    // The editor starts with no value, so nothing is preselected from the new rows.
    model->setDataSet(rows);
    editor->setLookup(model, keyField, listField, columns, captions);
    editor->setEditValue(QVariant());
}

QString TfmBaseGrid::Token() {
    // Empty when there is no resource.
    const TResource* r = TResource::Instance();
    return r ? r->SessionInfo.token_id : QString();
}

// ---- state -------------------------------------------------------------------------------------

bool TfmBaseGrid::HasRows() const {
    const TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
    // False without data, with an inactive dataset, or with no rows.
    return ds && ds->Active() && !ds->IsEmpty();
}

QVariant TfmBaseGrid::CurrentValue(const QString& fieldName) const {
    // A null field, a missing field and no current row all give an invalid QVariant, so callers
    // cannot tell them apart.
    const TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->CurrentRow() < 0)
        return {};
    const TField* f = ds->FindField(fieldName);
    return f && !f->IsNull() ? f->Value() : QVariant();
}

bool TfmBaseGrid::CheckColumnShown(const TDataGrid* view) const {
    // True only when a column named check is visible and the grid's source model has that field
    // too.
    for (const TGridColumn& c : view->columns())
        if (c.fieldName.compare(sCheck, Qt::CaseInsensitive) == 0 && c.visible &&
            view->sourceColumnOf(sCheck) >= 0)
            return true;
    return false;
}

void TfmBaseGrid::UpdateActions() {
    // The base sets the states first; here new and edit are only ever turned off, never on.
    TfmBaseForm::UpdateActions();
    if (!CanInsert())
        actNew->setEnabled(false);
    if (!CanEdit())
        actEdit->setEnabled(false);
    actSave->setEnabled(DataModify());
    // Without data, cancel keeps whatever state it had.
    if (dbBase)
        actCancel->setEnabled(dbBase->CoreActionCount() > 0);
    // The marking actions are visible and enabled only when there are rows and a mark column is
    // shown.
    const bool marks = HasRows() && CheckColumnShown(grBase);
    for (QAction* a : {actSelectAll, actUnselectAll, N100Select}) {
        a->setVisible(marks);
        a->setEnabled(marks);
    }
    // Enabled unless the list loads on demand and another form is in front.
    actGoFilter->setEnabled(!FLoadOnDemand || ActiveFormCaption() == windowTitle());
}

void TfmBaseGrid::SetDataModify(bool value) {
    TfmBaseForm::SetDataModify(value);
    UpdateActions();
}

// Only a change of the resource's ActiveFormCaption property matters; every event still goes on to
// the base filter, and none is consumed.
bool TfmBaseGrid::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange && watched == TResource::Instance()) {
        const auto* e = static_cast<QDynamicPropertyChangeEvent*>(event);
        if (e->propertyName() == "ActiveFormCaption")
            actGoFilter->setEnabled(!FLoadOnDemand || ActiveFormCaption() == windowTitle());
    }
    return TfmBaseForm::eventFilter(watched, event);
}

void TfmBaseGrid::SyncCurrentRow() {
    if (FSyncing)
        return;
    const TClientDataSet* ds = dsBase->dataSet();
    // No move when the dataset has no current row or the grid already stands on it.
    if (!ds || !ds->Active() || ds->CurrentRow() < 0 || grBase->currentSourceRow() == ds->CurrentRow())
        return;
    // While the flag is set, the grid's row-change handler leaves the dataset alone.
    FSyncing = true;
    grBase->setCurrentSourceRow(ds->CurrentRow());
    FSyncing = false;
}

// ---- show and lookup ---------------------------------------------------------------------------

void TfmBaseGrid::showEvent(QShowEvent* event) {
    // Read before the base handler runs, so the work below sees the state from before this show.
    const bool first = !FShownOnce;
    // The factory shows a lookup through the plain modal loop; it becomes one here.
    if (FFormModal && !FIsModal && isModal()) {
        PrepareModal();
        FIsModal = true;
    }
    TfmBaseForm::showEvent(event);
    // Descendants may have hidden the parameter panel while they were being built.
    static_cast<TParamScrollArea*>(FParamScroll)->Fit();
    if (first) {
        // Lookups and multi-select lists are read-only in every column; the mark column is added
        // after, so it stays editable.
        if (FIsModal || FMultiSelect) {
            QList<TGridColumn> columns = grBase->columns();
            for (TGridColumn& c : columns)
                c.readOnly = true;
            grBase->setColumns(columns);
            if (FMultiSelect)
                AddCheckColumn(grBase);
        }
        // Restored once, after the mark column exists, so a saved layout can place it too.
        restoreGridLayout(*grBase, UserLayoutFile(), QStringLiteral("grBaseDBTableView"));
    }
    ClaimFront();
}

int TfmBaseGrid::ShowModal() {
    PrepareModal();
    // Set before exec, so the showEvent of this show does not prepare again.
    FIsModal = true;
    const int result = exec();
    return result;
}

bool TfmBaseGrid::PrepareModal() {
    pnSelect->setVisible(true);
    // Centred on the primary screen's available area; without a screen it stays where it is.
    if (const QScreen* screen = QApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // Enter selects (the default button; Enter in a parameter editor still moves on, and on a
    // grid row it selects that row) and Esc cancels through the dialog's own reject.
    btnSelect->setDefault(true);
    return true;
}

void TfmBaseGrid::ModalSelect() {
    // A list without its own selection rules returns the rows of its main view.
    if (ReturnCount() == 0)
        SetReturnValues();
    // Accepts only when at least one row was returned; otherwise the user is told and the dialog
    // stays open.
    if (ReturnCount() > 0) {
        accept();
        return;
    }
    ShowInfo(QStringLiteral("Вы не выбрали ни одной записи!"), QStringLiteral("Информация"));
}

void TfmBaseGrid::ModalCancel() {
    reject();
}

void TfmBaseGrid::GridRowActivated(int sourceRow) {
    Q_UNUSED(sourceRow)
    if (FIsModal) {
        ModalSelect();
        return;
    }
    if (actEdit->isEnabled())
        actEdit->trigger();
}

// Fills FRetValue from either a plain tree view or a data grid (grBase when none is given). Each
// returned entry holds the form's grid fields found in the dataset, with null cells returned as
// invalid values.
void TfmBaseGrid::SetReturnValues(TDataGrid* view, QTreeView* tree) {
    const QAbstractItemModel* model = nullptr;
    TClientDataSet* ds = nullptr;
    bool multi = false;
    int currentRow = -1;
    if (tree) {
        model = tree->model();
        if (const auto* m = qobject_cast<const TDataSetModel*>(model))
            ds = m->dataSet();
        const int col = ModelColumn(model, sCheck);
        // For a tree, multi-select means the model has a mark column and the tree shows it.
        multi = col >= 0 && !tree->isColumnHidden(col);
        const QModelIndexList sel =
            tree->selectionModel() ? tree->selectionModel()->selectedRows() : QModelIndexList();
        // The first selected row wins over the current index.
        currentRow = !sel.isEmpty() ? sel.first().row() : tree->currentIndex().row();
    } else {
        if (!view)
            view = grBase;
        model = view->sourceModel();
        if (const auto* m = qobject_cast<const TDataSetModel*>(model))
            ds = m->dataSet();
        // For a grid, the mark column must be shown and must be the one AddCheckColumn added to
        // that same view.
        multi = CheckColumnShown(view) &&
                view->property("checkColumnName").toString() == view->objectName() + sCheck;
        currentRow = view->currentSourceRow();
    }
    // With no rows, FRetValue keeps what it held before.
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    FRetValue->Clear();
    const auto putRow = [this, ds](int entry, int row) {
        const IMultiArrayPtr item = FRetValue->Item(entry);
        for (const TGridField& f : FGridFields) {
            const int col = ds->FieldDefs().IndexOf(f.name);
            if (col >= 0)
                item->Item(f.name)->SetAsVariant(ds->CellIsNull(row, col) ? QVariant()
                                                                          : ds->CellValue(row, col));
        }
    };
    // The marked rows go in dataset order; example: rows 1 and 3 marked out of 5 give entries 0
    // and 1 from rows 1 and 3. With nothing marked, the dataset's current row is returned alone.
    if (multi) {
        const int checkCol = ds->FieldDefs().IndexOf(sCheck);
        int entry = 0;
        for (int row = 0; row < ds->RecordCount(); ++row)
            if (checkCol >= 0 && !ds->CellIsNull(row, checkCol) && ds->CellValue(row, checkCol).toBool())
                putRow(entry++, row);
        if (entry == 0 && ds->CurrentRow() >= 0)
            putRow(0, ds->CurrentRow());
        return;
    }
    // A single-row selection outside the dataset's range returns nothing.
    if (currentRow >= 0 && currentRow < ds->RecordCount())
        putRow(0, currentRow);
}

// Adds the mark column once per view: a view that already has one is left alone. It goes first, 24
// pixels wide, and is visible only in multi-select lists; the property lets SetReturnValues know
// it belongs to this view.
void TfmBaseGrid::AddCheckColumn(TDataGrid* view) {
    if (!view)
        return;
    QList<TGridColumn> columns = view->columns();
    for (const TGridColumn& c : columns)
        if (c.fieldName.compare(sCheck, Qt::CaseInsensitive) == 0)
            return;
    TGridColumn check;
    check.fieldName = sCheck;
    check.caption = QString();
    check.isCheck = true;
    check.readOnly = false;
    check.width = 24;
    check.visible = FMultiSelect;
    columns.prepend(check);
    view->setColumns(columns);
    view->setProperty("checkColumnName", view->objectName() + sCheck);
    view->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    UpdateActions();
}

// ---- rows --------------------------------------------------------------------------------------

void TfmBaseGrid::CheckAll(bool value) {
    // Sets the mark of every row; nothing happens without rows or without the mark field.
    TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    const int checkCol = ds->FieldDefs().IndexOf(sCheck);
    const TField* uid = ds->FindField(sUid);
    if (checkCol < 0)
        return;
    const QVariant current = uid && ds->CurrentRow() >= 0 ? uid->Value() : QVariant();
    {
        // The views are detached during the loop, so they redraw once rather than for every row.
        ControlsOff off(ds);
        for (int row = 0; row < ds->RecordCount(); ++row)
            ds->SetCellBoolean(row, checkCol, value);
    }
    // Goes back by uid to the row that was current; without a uid field, or with no current row,
    // the dataset's position is left as the loop left it.
    if (current.isValid())
        ds->Locate(sUid, current);
}

// ---- refresh, cancel, column building ----------------------------------------------------------

void TfmBaseGrid::DataSetRefresh() {
    // A refresh started from inside another refresh is dropped; the flag is also reset when the
    // base refresh throws.
    if (FRefreshing)
        return;
    FRefreshing = true;
    try {
        TfmBaseForm::DataSetRefresh();
        // The base refresh may replace dbBase, and then the model is pointed at the new dataset.
        if (dbBase && dsBase->dataSet() != dbBase->DataSet())
            dsBase->setDataSet(dbBase->DataSet());
    } catch (...) {
        FRefreshing = false;
        throw;
    }
    FRefreshing = false;
    if (!RefreshFailed()) {
        HideLoadFailure();
    } else if (!HasRows() && dbBase) {
        QStringList reasons;
        // Reasons are taken from the errors only when the re-query was refused; otherwise the
        // panel says the server did not answer.
        if (dbBase->ReQueryRefused())
            for (const TError& e : dbBase->Errors())
                reasons << e.message;
        ShowLoadFailure(reasons.join(u'\n'), [this] { DataSetRefresh(); });
    }
    SyncCurrentRow();
    UpdateActions();
}

void TfmBaseGrid::ShowLoadFailure(const QString& reason, const std::function<void()>& retry) {
    FRetry = retry;
    // A reason that is empty after trimming is replaced by the server-did-not-answer text.
    lbLoadFailure->setText(
        QStringLiteral("Данные не загружены. ") +
        (reason.trimmed().isEmpty() ? QStringLiteral("Сервер не ответил.") : reason.trimmed()));
    // Without a retry, the button is hidden.
    btnRetry->setVisible(static_cast<bool>(retry));
    pnLoadFailure->setVisible(true);
}

bool TfmBaseGrid::LoadFailureShown() const {
    // isHidden rather than isVisible, so the answer is the same while the window itself is not
    // shown.
    return !pnLoadFailure->isHidden();
}

void TfmBaseGrid::HideLoadFailure() {
    // Dropping the retry releases whatever its closure holds.
    FRetry = nullptr;
    pnLoadFailure->setVisible(false);
}

void TfmBaseGrid::DataSetCancel() {
    // With nothing queued there is nothing to cancel, and no question is asked.
    if (!dbBase || dbBase->CoreActionCount() == 0)
        return;
    if (!ShowQuestion(sQuestionCancel, sCaptionCancel))
        return;
    // Cancelling means re-querying; a failed re-query keeps the modified mark and the queue's
    // state.
    DataSetRefresh();
    if (RefreshFailed())
        return;
    FDataModify = false;
    UpdateActions();
}

void TfmBaseGrid::FillGridColumnByXML(const QString& formName, int countFooter, TDataGrid* view) {
    // An empty name means this form's own description; both lookups fail with a message and leave
    // the columns untouched.
    const QString name = formName.isEmpty() ? FFormName : formName;
    if (!view)
        view = grBase;
    if (!view) {
        ShowError(QStringLiteral("Грид для [FillGridColumnByXML] не найден!"), QStringLiteral("Ошибка"));
        return;
    }
    const TResource* r = TResource::Instance();
    if (!r || r->GetFormClass(name).isEmpty()) {
        ShowError(QStringLiteral("Указанный класс формы [") + name + QStringLiteral("] не найден!"),
                  QStringLiteral("Класс не найден"));
        return;
    }
    TfmBaseForm::FillGridColumnByXML(name, countFooter, view);
    UpdateActions();
}

// ---- cards and deletion ------------------------------------------------------------------------

bool TfmBaseGrid::OpenCard(const QString& className, const QString& formName, int workMode) {
    // Work mode 0 opens a new record with key 0; any other mode opens the current row's key.
    const QVariant key = workMode == 0 ? QVariant(0) : CurrentValue(FFormInfo.keyfield);
    std::unique_ptr<QWidget> form(CreateFormByName(className, formName, this, {}, key, false, false));
    auto* card = dynamic_cast<TfmBaseGridCard*>(form.get());
    // A form of another kind is destroyed with its unique_ptr, and false is returned.
    if (!card) {
        ClaimFront();
        return false;
    }
    bool ok = false;
    try {
        card->InitCard(workMode, dbBase.get());
        ok = ExecCard(card) == QDialog::Accepted;
    } catch (...) {
        ClaimFront();
        throw;
    }
    if (ok) {
        // The saved key is read before the card is destroyed, and the refresh runs after.
        const QVariant saved = card->LocateID();
        form.reset();
        if (dbBase) {
            DataSetRefresh();
            if (TClientDataSet* ds = dbBase->DataSet();
                ds && ds->Active() && ds->FindField(FFormInfo.keyfield))
                ds->Locate(FFormInfo.keyfield, saved);
        }
        SetLocateID(saved);
    }
    // Every path ends with ClaimFront, so the list is again the form in front once the card is
    // gone.
    ClaimFront();
    return ok;
}

int TfmBaseGrid::ExecCard(TfmBaseGridCard* card) {
    return card->exec();
}

bool TfmBaseGrid::DeleteCurrent(const QString& delFunc) {
    if (!HasRows())
        return false;
    // The queueing of the base form: descendants route their own DataSetDelete here.
    TfmBaseForm::DataSetDelete();
    if (!dbBase || dbBase->CoreActionCount() == 0)
        return false;
    // A delete whose answer never came stays queued (the row may be gone on the server or not):
    // the next delete sends it again under the same request id instead of forgetting it.
    const bool ok = CommitData(dbBase.get(), delFunc, true);
    SyncCurrentRow();
    UpdateActions();
    return ok;
}

// ---- parameters --------------------------------------------------------------------------------

QString TfmBaseGrid::GetParamDB(const TLookupComboBox* editor, bool IsFullCheck) {
    return ::GetParamDB(editor, IsFullCheck);
}

QString TfmBaseGrid::GetParamDB(const TDateTimeEditBase* editor) {
    return ::GetParamDB(editor);
}

QString TfmBaseGrid::GetParamDB(const TComboBox* editor) {
    return ::GetParamDB(editor);
}

void TfmBaseGrid::AppendParamSeparators(QString& names, QString& values, QString& operators) {
    ::AppendParamSeparators(names, values, operators);
}

// Searches the whole tree of children below component; a listed editor kind is emptied through its
// field binding and is not searched inside.
void TfmBaseGrid::ClearParamControls(QObject* component) {
    if (!component)
        return;
    for (QObject* child : component->children()) {
        if (IsClearedByParamClear(child)) {
            if (TFieldBinding* e = fieldEditor(child))
                e->clearValue();
            continue;
        }
        ClearParamControls(child);
    }
}

// ---- export ------------------------------------------------------------------------------------

void TfmBaseGrid::ExportToExcel(const QString& fileName) {
    QString error;
    // Groups are expanded first, so grouped rows go into the file too; they stay expanded
    // afterwards.
    grBase->expandAllGroups();
    // A message appears only when no file came back and the export gave a reason.
    if (::ExportToExcel(*grBase, fileName, TempDir(), {}, &error).isEmpty() && !error.isEmpty())
        ShowError(error, QStringLiteral("Ошибка"));
}

void TfmBaseGrid::ExportTreeToExcel(QTreeView* tree, const QString& fileName) {
    if (!tree)
        return;
    QString error;
    if (::ExportTreeToExcel(*tree, fileName, TempDir(), {}, &error).isEmpty() && !error.isEmpty())
        ShowError(error, QStringLiteral("Ошибка"));
}

// ---- small helpers -----------------------------------------------------------------------------

bool EnsureDir(const QString& folder) {
    const QDir dir(folder);
    // QDir::mkdir makes the last folder only; a missing parent makes this false.
    return dir.exists() || QDir().mkdir(folder);
}

bool StrIsTrue(const QString& text) {
    // Only "true" in any case counts; "1" or "yes" is false.
    return text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
}

QString BoolToText(bool flag) {
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}

QVariant NullToDefault(const QVariant& value, int defaultValue) {
    // Null values, as isNullValue decides, give the default; any other value is returned as it is.
    return isNullValue(value) ? QVariant(defaultValue) : value;
}

int VarToIntDef(const QVariant& value) {
    // Null gives 0; anything else goes through toInt, which also gives 0 for text that is not a
    // number.
    return isNullValue(value) ? 0 : value.toInt();
}

QDate LastDayOfMonth(int year, int month) {
    const QDate first(year, month, 1);
    // An invalid month, such as 13, gives an invalid date; a leap-year February gives its 29th.
    return first.isValid() ? QDate(year, month, first.daysInMonth()) : QDate();
}
