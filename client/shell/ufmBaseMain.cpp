/*
 * The program's main window. At construction it loads the user's form menu from a server function
 * into a tree, builds the toolbars, menus and status bar, and arranges for a new-documents poll.
 * Forms open as tabs: each tab page holds forms marked by a widget property, and they are found
 * again through that mark for activation, resizing, the table menu and closing. Free-standing
 * child windows are tracked separately through guarded pointers for the windows menu. Closing the
 * window and logging out share one sequence: FinishWork, which closes every tab and records the
 * end of activity, then ShutdownWait for background calls. After that the window closes, or a
 * logout resets the session and shows the login form.
 */
#include "ufmBaseMain.h"

#include "TAccessibleNames.h"
#include "TFormTabWidget.h"
#include "TProgramUpdater.h"
#include "uAppSettings.h"
#include "uBuildInfo.h"
#include "uCommonDbData.h"
#include "uExchDB.h"
#include "uExchDBDataThread.h"
#include "uFormFactory.h"
#include "uFormState.h"
#include "uMessages.h"
#include "uProgress.h"
#include "uResource.h"
#include "ufmBaseGrid.h"
#include "ufmLogin.h"
#include "ufrmNewDocuments.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

// Compared with the search text in SearchMenu as well, so a text equal to the hint is never
// searched.
const QString TfmBaseMain::SearchPlaceholder = QStringLiteral("Текст для поиска...");
const QString TfmBaseMain::NewDocumentsKey = QStringLiteral("LastDocStorageId");
// Text of the disabled entry added under a group that ended up with no children.
const QString TfmBaseMain::EmptyGroupText = QStringLiteral("нет доступных форм");

namespace {

const QString sError = QStringLiteral("Ошибка");
const QString sNewDocuments = QStringLiteral("Новые документы");
const QString sNewDocumentsArrived = QStringLiteral("Поступили новые документы");
// The registry name a tab's form was created under: the key of "one tab per form".
constexpr char FormClassProperty[] = "silvaFormClass";
// Set to true on widgets that are forms embedded in a tab page. EmbeddedForms counts only direct
// children of a page that carry it.
constexpr char EmbeddedProperty[] = "silvaEmbedded";

// Throws when the resource instance does not exist yet, so every method that calls it depends on
// the data module being created before this window.
TResource& Resource() {
    TResource* r = TResource::Instance();
    if (!r)
        throw std::runtime_error("модуль данных не создан");
    return *r;
}

// Gives -1 for a missing data set or field. Cell and CellBool read -1 as empty or false, so an
// absent column degrades the menu instead of failing it.
int Column(const TClientDataSet* ds, const char* field) {
    const TField* f = ds ? ds->FindField(QLatin1String(field)) : nullptr;
    return f ? f->Index() : -1;
}

QString Cell(const TClientDataSet* ds, int row, int column) {
    return column < 0 ? QString() : ds->CellText(row, column);
}

// Booleans arrive typed or as texts, depending on how the function declared them.
bool CellBool(const TClientDataSet* ds, int row, int column) {
    // A NULL cell counts as false.
    if (column < 0 || ds->CellIsNull(row, column))
        return false;
    const QVariant v = ds->CellValue(row, column);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // Text values are trimmed and lower-cased: " T " and "1" give true, while "yes" and "false"
    // give false.
    const QString t = ds->CellText(row, column).trimmed().toLower();
    return t == QLatin1String("true") || t == QLatin1String("t") || t == QLatin1String("1");
}

QString ApplicationTitle() {
    const QString title = QGuiApplication::applicationDisplayName();
    // Falls back to a fixed title when the application has no display name.
    return title.isEmpty() ? QStringLiteral("ВЕРДА") : title;
}

// The poll interval of the setting, in milliseconds; minutes beyond what a timer holds are cut
// to the longest interval instead of wrapping round to a negative one.
int PollIntervalMs(int minutes) {
    // Multiplied in 64 bits. Example: 40000 minutes gives 2,400,000,000 ms, which is above INT_MAX
    // (2,147,483,647), so the interval becomes INT_MAX.
    const qint64 ms = static_cast<qint64>(minutes) * 60000;
    return static_cast<int>(std::min<qint64>(ms, std::numeric_limits<int>::max()));
}

// The object name is what the accessibility names and the window's own lookups identify the action
// by.
QAction* NewAction(QObject* owner, const QString& caption, const char* name) {
    auto* a = new QAction(caption, owner);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// The busy cursor for the lifetime of one action.
struct BusyCursor {
    // Sets the busy cursor on construction and clears it in the destructor, so the cursor is
    // restored even when the action throws.
    BusyCursor() { SetBusyCursor(true); }
    ~BusyCursor() { SetBusyCursor(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

// The read time-out of a call plus 10 s bounds both the wait for the activity record and the wait
// for background calls at the end of work.
TfmBaseMain::TfmBaseMain(const TFormArgs& args)
    : TfmBaseForm(args)
    , FMenuModel(new QStandardItemModel(this))
    , FWindowsMenu(nullptr)
    , FArguments(QCoreApplication::arguments())
    , FShutdownLimitMs(TDBHTTP::DefaultReadTimeout + 10000) {
    // Keeps any object name already set and uses "fmBaseMain" otherwise.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("fmBaseMain"));
    // A window of its own with a task bar button, not a dialog of some other window.
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    DeleteUpdateLeftover();
    // The order is required. The actions must exist before the toolbar and menus that show them.
    // The table menu and caption need the tab widget and status bar. SetupAlarm needs TimerQuery
    // and the alarm bar.
    BuildActions();
    BuildControls();
    TAccessibleNames::NameToolButtons(this);
    FillTableMenu();
    SetCaptionAndStatus();
    LoadMenu();
    // The first checks of the session run silently. FirstIdle clears the flag once the window is
    // up.
    FAutoUpdateCheck = true;
    SetupAlarm();
    resize(1180, 760);
}

TfmBaseMain::~TfmBaseMain() {
    // The tabs go with the window's children, after the menus: their last change of the current
    // tab must not reach this window any more.
    disconnect(cxPageControlForms, nullptr, this, nullptr);
    // Stops polling before the window's members go, so no timeout runs on a half-destroyed window.
    TimerQuery->stop();
    if (FTray)
        FTray->hide();
}

// Null when there is no main form, or when the main form is not a TfmBaseMain.
QProgressBar* TfmBaseMain::SharedProgressBar() {
    auto* main = qobject_cast<TfmBaseMain*>(MainForm());
    return main ? main->ProgressBar : nullptr;
}

// ---- construction ------------------------------------------------------------------------------

void TfmBaseMain::BuildActions() {
    // Each handler below runs inside Guard, the base form's wrapper for actions.
    actHelp = NewAction(this, QStringLiteral("Справка"), "actHelp");
    actHelp->setShortcut(QKeySequence::HelpContents);
    connect(actHelp, &QAction::triggered, this, [this] { HelpShow(); });

    ActUpdateSprav = NewAction(this, QStringLiteral("Обновить справочники"), "ActUpdateSprav");
    ActUpdateSprav->setToolTip(QStringLiteral("Обновить общие справочники"));
    ActUpdateSprav->setStatusTip(ActUpdateSprav->toolTip());
    connect(ActUpdateSprav, &QAction::triggered, this, [this] { Guard([this] { UpdateSprav(); }); });

    actCheckUpdatePr = NewAction(this, QStringLiteral("Обновить программу"), "actCheckUpdatePr");
    connect(actCheckUpdatePr, &QAction::triggered, this,
            [this] { Guard([this] { CheckProgramUpdate(FAutoUpdateCheck); }); });

    aSqlLog = NewAction(this, QStringLiteral("Лог запросов"), "aSqlLog");
    connect(aSqlLog, &QAction::triggered, this, [this] {
        Guard([this] {
            const QString caption = QStringLiteral("Лог запросов");
            // OpenForm returns false both when the class is unregistered and when creating it
            // failed. The error is shown only in the first case, because a failed creation has
            // already reported its own reason.
            if (!OpenForm(QStringLiteral("uSQLLog"), QStringLiteral("TfrmSQLQueryLog"), caption,
                          QStringLiteral("frmSQLQueryLog")) &&
                !Resource().FormRegistry().Contains(QStringLiteral("TfrmSQLQueryLog")))
                ShowError(QStringLiteral("Не найден класс формы: ") + caption, sError);
        });
    });

    actCheckNewEvents = NewAction(this, sNewDocuments, "actCheckNewEvents");
    connect(actCheckNewEvents, &QAction::triggered, this,
            [this] { Guard([this] { ShowNewDocuments(false); }); });
    // Two new-documents actions share one caption. SetupAlarm shows only one of them, depending on
    // whether polling is automatic.
    actCheckNewEvents_Auto = NewAction(this, sNewDocuments, "actCheckNewEvents_Auto");
    connect(actCheckNewEvents_Auto, &QAction::triggered, this,
            [this] { Guard([this] { ShowNewDocuments(true); }); });

    // A diagnostic for support: every common list there, or named as missing.
    Action1 = NewAction(this, QStringLiteral("Проверить справочники"), "Action1");
    Action1->setToolTip(QStringLiteral("Проверить, что все общие справочники загружены"));
    connect(Action1, &QAction::triggered, this, [this] { Guard([this] { CheckCommonLists(); }); });

    // On the main window "Выход" ends the session and goes back to the login dialog.
    actExit->setObjectName(QStringLiteral("actExit"));
    // Removes the handlers this window had on actExit, so that Exit here runs Logout only and not
    // any earlier handler.
    disconnect(actExit, &QAction::triggered, this, nullptr);
    connect(actExit, &QAction::triggered, this, [this] { Guard([this] { Logout(); }); });

    // Created here so that SetupAlarm and the destructor can always use it.
    TimerQuery = new QTimer(this);
    TimerQuery->setObjectName(QStringLiteral("TimerQuery"));
    connect(TimerQuery, &QTimer::timeout, this, [this] { Guard([this] { TimerQueryTimer(); }); });
}

QToolBar* TfmBaseMain::BuildToolBar() {
    auto* bar = new QToolBar(QStringLiteral("Главная панель"), this);
    bar->setObjectName(QStringLiteral("MainBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QStyle* s = style();
    // The icons are set here rather than in BuildActions because they come from the window's
    // style.
    actHelp->setIcon(s->standardIcon(QStyle::SP_DialogHelpButton));
    ActUpdateSprav->setIcon(s->standardIcon(QStyle::SP_BrowserReload));
    actCheckUpdatePr->setIcon(s->standardIcon(QStyle::SP_ArrowDown));
    aSqlLog->setIcon(s->standardIcon(QStyle::SP_FileDialogDetailedView));
    actExit->setIcon(s->standardIcon(QStyle::SP_DialogCloseButton));
    bar->addAction(ActUpdateSprav);
    bar->addAction(actCheckUpdatePr);
    bar->addAction(aSqlLog);

    // The windows menu is emptied and refilled from the live child windows each time it is about
    // to show, so closed windows never appear in it.
    FWindowsMenu = new QMenu(this);
    FWindowsMenu->setObjectName(QStringLiteral("WindowsMenu"));
    connect(FWindowsMenu, &QMenu::aboutToShow, this, [this] { FillWindowsMenu(); });
    btWindows = new QToolButton(bar);
    btWindows->setObjectName(QStringLiteral("btWindows"));
    btWindows->setText(QStringLiteral("Новое окно"));
    btWindows->setAccessibleName(btWindows->text());
    btWindows->setIcon(s->standardIcon(QStyle::SP_TitleBarNormalButton));
    btWindows->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // With InstantPopup, a click on the button opens its menu instead of firing an action of its
    // own.
    btWindows->setPopupMode(QToolButton::InstantPopup);
    btWindows->setMenu(FWindowsMenu);
    bar->addWidget(btWindows);
    bar->addSeparator();
    bar->addAction(actHelp);
    bar->addAction(actExit);
    return bar;
}

void TfmBaseMain::BuildAlarmBar() {
    BarManagerAlarmBar = new QToolBar(QStringLiteral("AlarmBar"), this);
    BarManagerAlarmBar->setObjectName(QStringLiteral("AlarmBar"));
    BarManagerAlarmBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const QIcon bell = style()->standardIcon(QStyle::SP_MessageBoxInformation);
    actCheckNewEvents->setIcon(bell);
    actCheckNewEvents_Auto->setIcon(bell);
    BarManagerAlarmBar->addAction(actCheckNewEvents);
    BarManagerAlarmBar->addAction(actCheckNewEvents_Auto);
    // Where no tray takes the balloon, the notice stays in the window until the user looks.
    AlarmNotice = new QLabel(sNewDocumentsArrived, BarManagerAlarmBar);
    AlarmNotice->setObjectName(QStringLiteral("AlarmNotice"));
    AlarmNotice->setStyleSheet(
        QStringLiteral("QLabel { color: #b00000; font-weight: bold; padding: 0 6px; }"));
    // The label's visibility is switched through the action that addWidget returns: inside a
    // toolbar, that action controls whether the label shows.
    FAlarmNoticeAction = BarManagerAlarmBar->addWidget(AlarmNotice);
    FAlarmNoticeAction->setVisible(false);
}

void TfmBaseMain::BuildControls() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("MainMenu"));
    QMenu* file = menuBar->addMenu(QStringLiteral("&Файл"));
    auto* closeTab = NewAction(this, QStringLiteral("Закрыть вкладку"), "actCloseTab");
    // Ctrl+F4 and Ctrl+W both close the current tab; with no tab open, currentIndex is -1 and
    // nothing happens.
    closeTab->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_W)});
    connect(closeTab, &QAction::triggered, this, [this] {
        Guard([this] {
            if (cxPageControlForms->currentIndex() >= 0)
                CloseTab(cxPageControlForms->currentIndex());
        });
    });
    file->addAction(closeTab);
    file->addSeparator();
    file->addAction(actExit);
    // The context menu of the list in front, also here: a context menu pops up as a window of
    // its own that screen readers and the accessibility bus do not find by walking the program's
    // windows, while the menu bar's menus they do.
    FTableMenu = menuBar->addMenu(QStringLiteral("&Таблица"));
    FTableMenu->setObjectName(QStringLiteral("TableMenu"));
    connect(FTableMenu, &QMenu::aboutToShow, this, [this] { FillTableMenu(); });
    FServiceMenu = menuBar->addMenu(QStringLiteral("&Сервис"));
    FServiceMenu->setObjectName(QStringLiteral("ServiceMenu"));
    connect(FServiceMenu, &QMenu::aboutToShow, this, [this] { FillServiceMenu(); });
    // Filled once now so the menu already holds its entries before it is first opened; after that
    // it is refilled on every aboutToShow.
    FillServiceMenu();
    menuBar->addMenu(QStringLiteral("Спр&авка"))->addAction(actHelp);
    root->setMenuBar(menuBar);

    auto* bars = new QHBoxLayout;
    bars->setContentsMargins(0, 0, 0, 0);
    bars->addWidget(BuildToolBar());
    BuildAlarmBar();
    bars->addWidget(BarManagerAlarmBar);
    bars->addStretch(1);
    root->addLayout(bars);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("MainSplitter"));
    auto* menuPane = new QWidget(splitter);
    menuPane->setObjectName(QStringLiteral("pnMenu"));
    auto* menuLayout = new QVBoxLayout(menuPane);
    menuLayout->setContentsMargins(4, 4, 0, 4);
    cxSearch = new QLineEdit(menuPane);
    cxSearch->setObjectName(QStringLiteral("cxSearch"));
    cxSearch->setAccessibleName(QStringLiteral("Поиск в меню"));
    // A real hint: it is never the text, so it is neither searched nor read out as a value.
    cxSearch->setPlaceholderText(SearchPlaceholder);
    cxSearch->setClearButtonEnabled(true);
    connect(cxSearch, &QLineEdit::textChanged, this, [this] { SearchTextChanged(); });
    DBTreetMainMenu = new QTreeView(menuPane);
    DBTreetMainMenu->setObjectName(QStringLiteral("DBTreetMainMenu"));
    DBTreetMainMenu->setAccessibleName(QStringLiteral("Меню"));
    DBTreetMainMenu->setModel(FMenuModel);
    DBTreetMainMenu->setHeaderHidden(true);
    // Double-click expands groups but never edits: the entries open forms through doubleClicked
    // and, through the event filter, through Enter.
    DBTreetMainMenu->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBTreetMainMenu->setExpandsOnDoubleClick(true);
    // The filter lets Return and Enter on the tree open the current entry; see eventFilter.
    DBTreetMainMenu->installEventFilter(this);
    connect(DBTreetMainMenu, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& index) { Guard([this, index] { OpenMenuEntry(index); }); });
    menuLayout->addWidget(cxSearch);
    menuLayout->addWidget(DBTreetMainMenu, 1);
    setTabOrder(cxSearch, DBTreetMainMenu);

    cxPageControlForms = new TFormTabWidget(splitter);
    cxPageControlForms->setObjectName(QStringLiteral("cxPageControlForms"));
    cxPageControlForms->setAccessibleName(QStringLiteral("Открытые формы"));
    cxPageControlForms->setTabsClosable(true);
    cxPageControlForms->setMovable(true);
    cxPageControlForms->setDocumentMode(true);
    connect(cxPageControlForms, &QTabWidget::tabCloseRequested, this,
            [this](int index) { Guard([this, index] { CloseTab(index); }); });
    // This handler runs without Guard, and OpenForm and CloseTab also call TabChanged directly.
    connect(cxPageControlForms, &QTabWidget::currentChanged, this, [this](int index) { TabChanged(index); });
    splitter->addWidget(menuPane);
    splitter->addWidget(cxPageControlForms);
    // Extra width goes to the tabs; the menu pane keeps its 270 px start width.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({270, 900});
    root->addWidget(splitter, 1);

    Statbar = new QStatusBar(this);
    Statbar->setObjectName(QStringLiteral("Statbar"));
    Statbar->setSizeGripEnabled(true);
    auto* serverCaption = new QLabel(QStringLiteral("Сервер:"), Statbar);
    StatbarHost = new QLabel(Statbar);
    StatbarHost->setObjectName(QStringLiteral("StatbarHost"));
    // The buddy lets screen readers announce the host label together with its caption.
    serverCaption->setBuddy(StatbarHost);
    Statbar->addWidget(serverCaption);
    Statbar->addWidget(StatbarHost);
    // One progress bar for the whole program, reached by other forms through SharedProgressBar. It
    // stays hidden until an action shows it.
    ProgressBar = new QProgressBar(Statbar);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setMinimumWidth(260);
    ProgressBar->setTextVisible(true);
    ProgressBar->hide();
    Statbar->addPermanentWidget(ProgressBar);
    root->addWidget(Statbar);
}

void TfmBaseMain::SetCaptionAndStatus() {
    const TResource& r = Resource();
    setWindowTitle(ApplicationTitle() + u' ' + GetBuildInfoAsString(r.ProgramPath()) +
                   QStringLiteral(" Пользователь: ") + r.SessionInfo.PostName + QStringLiteral(" <") +
                   r.SessionInfo.UserName + u'>');
    StatbarHost->setText(r.ServerHostName);
}

void TfmBaseMain::DeleteUpdateLeftover() {
    // The program file an update replaced stays behind under this name until the next start.
    const QString bak = FileBesideProgram(Resource().ProgramPath(), QStringLiteral(".bak"));
    if (QFile::exists(bak) && !QFile::remove(bak))
        std::fprintf(stderr, "silva: could not delete %s left by the program update\n", qPrintable(bak));
}

// ---- menu --------------------------------------------------------------------------------------

void TfmBaseMain::LoadMenu() {
    // A failing menu call is shown to the user and does not stop construction: the tree is then
    // filled from whatever dbBase holds.
    const TResource& r = Resource();
    try {
        SetDbBase(
            ExecFunc(QStringLiteral("appforms_user_get"), {QString::number(r.SessionInfo.intVersion),
                                                           r.SessionInfo.token_id, QStringLiteral("1")}));
    } catch (const std::exception& e) {
        TBaseResource::ShowApplicationException(e);
    }
    FillMenuModel();
    if (!HasRecord(dbBase ? dbBase->DataSet() : nullptr))
        ShowError(QStringLiteral("Не удалось загрузить меню приложения"), sError);
}

void TfmBaseMain::FillMenuModel() {
    // Rebuilt from scratch; items keep only the data-set row in MenuRowRole, so the data set must
    // stay unchanged while the tree shows it.
    FMenuModel->clear();
    const TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
    if (!HasRecord(ds))
        return;
    const int idCol = Column(ds, "appform_id");
    const int parentCol = Column(ds, "parent_id");
    const int captionCol = Column(ds, "form_comment");
    const int treeCol = Column(ds, "is_tree");
    const int groupCol = Column(ds, "is_null");

    QHash<QString, QStandardItem*> byId;
    QHash<QStandardItem*, QString> parentOf;
    QList<QStandardItem*> order;
    for (int row = 0; row < ds->RecordCount(); ++row) {
        // When the is_tree column exists, rows with false in it are left out of the tree; without
        // the column every row is taken.
        if (treeCol >= 0 && !CellBool(ds, row, treeCol))
            continue;
        auto* item = new QStandardItem(Cell(ds, row, captionCol));
        item->setEditable(false);
        // The row number links the item back to its data-set row for MenuFormClass, OpenMenuEntry
        // and the empty-group test.
        item->setData(row, MenuRowRole);
        const bool group = CellBool(ds, row, groupCol);
        item->setIcon(style()->standardIcon(group ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
        const QString id = Cell(ds, row, idCol);
        // Rows without an id can still appear, but they can never be anyone's parent.
        if (!id.isEmpty())
            byId.insert(id, item);
        parentOf.insert(item, Cell(ds, row, parentCol));
        order.append(item);
    }
    // A parent that is not in the tree (or a loop of parents) puts the entry at the top level
    // rather than losing it.
    const auto reachesRoot = [&](QStandardItem* item) {
        // Follows parents for at most order.size()+1 steps. It reports true only when the chain
        // ends at a missing parent. Example: A has parent B and B has parent A; the walk from A
        // meets A again, so both go to the top level.
        QStandardItem* p = byId.value(parentOf.value(item));
        for (int steps = 0; p && steps <= order.size(); ++steps) {
            if (p == item)
                return false;
            p = byId.value(parentOf.value(p));
        }
        return p == nullptr;
    };
    QList<QStandardItem*> topLevel;
    QHash<QStandardItem*, QList<QStandardItem*>> children;
    for (QStandardItem* item : order) {
        QStandardItem* parent = byId.value(parentOf.value(item));
        // An item that is its own parent, or whose chain loops, goes to the top level. A parent id
        // that is not in byId gives a null parent, so that item goes to the top level as well.
        if (parent && parent != item && reachesRoot(item))
            children[parent].append(item);
        else
            topLevel.append(item);
    }
    // Recursion cannot loop, because only items whose chain reaches the top were put in children.
    const std::function<void(QStandardItem*)> attach = [&](QStandardItem* parent) {
        for (QStandardItem* child : children.value(parent)) {
            parent->appendRow(child);
            attach(child);
        }
    };
    for (QStandardItem* item : topLevel) {
        FMenuModel->appendRow(item);
        attach(item);
    }
    // Runs after all attaching, so a group counts as empty only if none of its rows ended up
    // beneath it.
    for (QStandardItem* item : order)
        if (item->rowCount() == 0 && CellBool(ds, item->data(MenuRowRole).toInt(), groupCol))
            item->appendRow(EmptyGroupNote());
    DBTreetMainMenu->expandAll();
    // Selects the first entry so that keyboard navigation and Enter work without a click.
    if (FMenuModel->rowCount() > 0)
        DBTreetMainMenu->setCurrentIndex(FMenuModel->index(0, 0));
}

QStandardItem* TfmBaseMain::EmptyGroupNote() const {
    auto* note = new QStandardItem(EmptyGroupText);
    // A row of -1 marks the note: OpenMenuEntry, SearchMenu and MenuFormClass all skip negative
    // rows. NoItemFlags keeps it from being selected.
    note->setData(-1, MenuRowRole);
    note->setFlags(Qt::NoItemFlags);
    QFont italic = DBTreetMainMenu->font();
    italic.setItalic(true);
    note->setFont(italic);
    return note;
}

// Empty for an invalid index, the note, a row out of range or a group.
QString TfmBaseMain::MenuFormClass(const QModelIndex& index) const {
    const TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
    const int row = index.isValid() ? index.data(MenuRowRole).toInt() : -1;
    if (!ds || row < 0 || row >= ds->RecordCount() || CellBool(ds, row, Column(ds, "is_null")))
        return {};
    return Cell(ds, row, Column(ds, "form_class"));
}

void TfmBaseMain::OpenMenuEntry(const QModelIndex& index) {
    const TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
    if (!index.isValid() || !ds)
        return;
    const int row = index.data(MenuRowRole).toInt();
    // Guards against stale indexes after the data set has changed.
    if (row < 0 || row >= ds->RecordCount())
        return;
    if (CellBool(ds, row, Column(ds, "is_null"))) {
        // A group opens nothing; one that holds no form for this user says so rather than
        // leaving the user to wonder whether the key was heard.
        const QStandardItem* item = FMenuModel->itemFromIndex(index);
        // A single child with a negative row is the empty-group note, so the message appears only
        // for groups that have no forms.
        if (item && item->rowCount() == 1 && item->child(0)->data(MenuRowRole).toInt() < 0)
            Statbar->showMessage(
                QStringLiteral("В группе «%1» нет доступных форм").arg(index.data().toString()),
                StatusMessageMs);
        return;
    }
    const QString formClass = Cell(ds, row, Column(ds, "form_class"));
    const QString caption = Cell(ds, row, Column(ds, "form_comment"));
    // Checked before OpenForm so that the error names the menu caption the user saw.
    if (!Resource().FormRegistry().Contains(formClass)) {
        ShowError(QStringLiteral("Не найден класс формы: ") + caption, sError);
        return;
    }
    OpenForm(Cell(ds, row, Column(ds, "form_unit")), formClass, caption,
             Cell(ds, row, Column(ds, "form_name")));
}

void TfmBaseMain::SearchTextChanged() {
    // The search runs SearchDelayMs after a change, through the resource's timer keyed on this
    // window, not on every keystroke.
    Resource().SetTimerAdd(
        SearchDelayMs, [this] { SearchMenu(); }, this);
}

void TfmBaseMain::SearchMenu() {
    const QString text = cxSearch->text();
    // Texts shorter than SearchMinLength are not searched.
    if (text.length() < SearchMinLength || text == SearchPlaceholder)
        return;
    // Depth first, in the order the tree shows its entries.
    QList<QModelIndex> pending;
    // A stack in reverse row order, so takeLast gives entries in the order the tree shows them.
    // Example: top entries A, B give [B, A]; A comes out first and its children A1, A2 are pushed
    // as [B, A2, A1], so A1 comes next.
    for (int row = FMenuModel->rowCount() - 1; row >= 0; --row)
        pending.append(FMenuModel->index(row, 0));
    while (!pending.isEmpty()) {
        const QModelIndex index = pending.takeLast();
        // Matches are case-insensitive prefixes of the caption, and the empty-group note is
        // skipped. The first match is selected, revealed and focused, and the search stops there.
        if (index.data(MenuRowRole).toInt() >= 0 &&
            index.data().toString().startsWith(text, Qt::CaseInsensitive)) {
            for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
                DBTreetMainMenu->expand(p);
            DBTreetMainMenu->setCurrentIndex(index);
            DBTreetMainMenu->scrollTo(index);
            DBTreetMainMenu->setFocus(Qt::OtherFocusReason);
            return;
        }
        for (int row = FMenuModel->rowCount(index) - 1; row >= 0; --row)
            pending.append(FMenuModel->index(row, 0, index));
    }
}

// ---- tabs --------------------------------------------------------------------------------------

QList<QWidget*> TfmBaseMain::EmbeddedForms(QWidget* page) const {
    QList<QWidget*> forms;
    if (!page)
        return forms;
    // Only direct children of the page are looked at; forms nested deeper inside an embedded form
    // do not count.
    for (QWidget* w : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->property(EmbeddedProperty).toBool())
            forms.append(w);
    return forms;
}

// Both the class and the object name are compared case-insensitively, and the first match in tab
// order wins.
QWidget* TfmBaseMain::FindOpenForm(const QString& className, const QString& name) const {
    for (int i = 0; i < cxPageControlForms->count(); ++i)
        for (QWidget* form : EmbeddedForms(cxPageControlForms->widget(i)))
            if (form->property(FormClassProperty).toString().compare(className, Qt::CaseInsensitive) == 0 &&
                form->objectName().compare(name, Qt::CaseInsensitive) == 0)
                return form;
    return nullptr;
}

bool TfmBaseMain::OpenForm(const QString& unit, const QString& className, const QString& caption,
                           const QString& name) {
    Q_UNUSED(unit); // the class registry needs no unit to create a form
    TResource& r = Resource();
    // Returns false without a message for an unregistered class; callers decide what to show.
    if (!r.FormRegistry().Contains(className))
        return false;
    if (QWidget* open = FindOpenForm(className, name)) {
        // The form's parent is the tab page, so switching to it brings back the existing tab
        // instead of opening a second one.
        cxPageControlForms->setCurrentWidget(open->parentWidget());
        open->setFocus(Qt::OtherFocusReason);
        return true;
    }
    auto* page = new QWidget;
    // The tab page is named "ts" plus the form name.
    page->setObjectName(QStringLiteral("ts") + name);
    {
        // No activation round for a page that has no form yet.
        const QSignalBlocker quiet(cxPageControlForms);
        // The new tab is added and made current with signals blocked, so TabChanged does not run
        // for a page that has no form yet.
        cxPageControlForms->setCurrentIndex(cxPageControlForms->addTab(page, caption));
    }
    QWidget* form = CreateFormByName(className, name, page);
    if (!form) {
        // The factory has said why; an empty tab would only be in the way.
        delete page;
        TabChanged(cxPageControlForms->currentIndex());
        return false;
    }
    form->setProperty(FormClassProperty, className);
    const QString settingsCaption = r.GetFormSettingsValue(name, QStringLiteral("form_comment"));
    // A caption stored in the form settings overrides the menu caption in the window caption,
    // while the tab itself keeps the menu caption.
    FCurrentCaption = settingsCaption.isEmpty() ? caption : settingsCaption;
    SetActiveFormCaption(FCurrentCaption);
    cxPageControlForms->setTabText(cxPageControlForms->indexOf(page), caption);
    TResource::EmbedFormInPanel(form, page, true);
    // Refilled here because the tab was made current while signals were blocked.
    FillTableMenu();
    form->setFocus(Qt::OtherFocusReason);
    // Focus moves to the first widget inside the form, if one follows it in the focus chain;
    // otherwise the form keeps focus.
    if (QWidget* first = form->nextInFocusChain(); first && form->isAncestorOf(first))
        first->setFocus(Qt::OtherFocusReason);
    return true;
}

void TfmBaseMain::CallFormHandler(QWidget* form, const char* method) const {
    // Calls the handler only when the form's meta-object has a method with this name and no
    // arguments; forms without it are left alone.
    const QByteArray signature = QByteArray(method) + "()";
    if (form && form->metaObject()->indexOfMethod(signature.constData()) >= 0)
        QMetaObject::invokeMethod(form, method);
}

void TfmBaseMain::TabChanged(int index) {
    QWidget* page = cxPageControlForms->widget(index);
    for (QWidget* form : EmbeddedForms(page))
        CallFormHandler(form, "FormActivate");
    // Index -1 (no tab) gives a null page and an empty caption.
    FCurrentCaption = page ? cxPageControlForms->tabText(index) : QString();
    SetActiveFormCaption(FCurrentCaption);
    FillTableMenu();
}

void TfmBaseMain::FillTableMenu() {
    FTableMenu->clear();
    // The first list form on the current tab; with none, the Table menu is disabled and left
    // empty.
    TfmBaseGrid* list = nullptr;
    for (QWidget* form : EmbeddedForms(cxPageControlForms->currentWidget()))
        if ((list = qobject_cast<TfmBaseGrid*>(form)))
            break;
    FTableMenu->menuAction()->setEnabled(list != nullptr);
    if (!list)
        return;
    // The same actions as the list's own context menu: their state is the list's.
    list->UpdateActions();
    FTableMenu->addActions(list->pmGrid->actions());
}

bool TfmBaseMain::CloseTab(int index) {
    QWidget* page = cxPageControlForms->widget(index);
    if (!page)
        return false;
    // While a modal window is up (a card of the form, a question of its own close query) the
    // form is in the middle of a call that will come back to it: closing it now would pull the
    // form from under that call. The keyboard and the mouse cannot reach the tab then; the
    // accessibility actions can, so the refusal is made here, for every way of closing.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        // The modal window is brought to the front so the user sees why the tab stayed open.
        modal->raise();
        modal->activateWindow();
        return false;
    }
    // A form that keeps unsaved changes refuses to close; its tab stays with it.
    for (QWidget* form : EmbeddedForms(page)) {
        // Forms already hidden have closed before and are not asked again.
        if (form->isHidden())
            continue;
        // reject() runs the form's own closing checks whether or not the window is on screen.
        if (auto* dialog = qobject_cast<QDialog*>(form))
            dialog->reject();
        else
            form->close();
        // A form still shown after its close attempt refused to close: the tab and any forms not
        // yet asked stay open.
        if (!form->isHidden())
            return false;
    }
    TResource::CloseEmbeddedForms(page);
    // The page is looked up again by pointer, because the closing handlers may have moved it.
    cxPageControlForms->removeTab(cxPageControlForms->indexOf(page));
    // deleteLater, because this may run from a signal of the tab widget or from a handler of a
    // form on this page.
    page->deleteLater();
    return true;
}

bool TfmBaseMain::CloseAllTabs() {
    // Closes from the last tab to the first and stops at the first refusal, so the tabs before it
    // stay open.
    while (cxPageControlForms->count() > 0)
        if (!CloseTab(cxPageControlForms->count() - 1))
            return false;
    return true;
}

void TfmBaseMain::resizeEvent(QResizeEvent* event) {
    TfmBaseForm::resizeEvent(event);
    // Every embedded form on every tab hears of the resize, not only the visible one.
    for (int i = 0; i < cxPageControlForms->count(); ++i)
        for (QWidget* form : EmbeddedForms(cxPageControlForms->widget(i)))
            CallFormHandler(form, "FormResize");
}

// ---- child windows -----------------------------------------------------------------------------

void TfmBaseMain::ListFormsADD(QWidget* form) {
    // Null, the main window itself and duplicates are ignored.
    if (!form || form == this || FChildWindows.contains(form))
        return;
    FChildWindows.append(form);
    // The guarded pointer becomes null when the window is destroyed, and the stale entry is then
    // removed from the list.
    connect(form, &QObject::destroyed, this, [this] { FChildWindows.removeAll(nullptr); });
}

void TfmBaseMain::ListFormsDel(QWidget* form) {
    FChildWindows.removeAll(form);
    // Also drops entries of windows already destroyed.
    FChildWindows.removeAll(nullptr);
}

QList<QWidget*> TfmBaseMain::ChildWindows() const {
    QList<QWidget*> windows;
    for (const QPointer<QWidget>& w : FChildWindows)
        if (w)
            windows.append(w);
    return windows;
}

void TfmBaseMain::FillWindowsMenu() {
    FWindowsMenu->clear();
    for (QWidget* w : ChildWindows()) {
        QAction* a = FWindowsMenu->addAction(w->windowTitle());
        a->setCheckable(true);
        a->setChecked(w->isActiveWindow());
        const QPointer<QWidget> window(w);
        // The action holds a guarded pointer, so a window destroyed while the menu is open is
        // skipped instead of used.
        connect(a, &QAction::triggered, this, [window] {
            if (!window)
                return;
            window->show();
            window->raise();
            window->activateWindow();
        });
    }
}

// ---- new documents -----------------------------------------------------------------------------

void TfmBaseMain::SetupAlarm() {
    const TAppSettings& s = Resource().Settings();
    TimerQuery->stop();
    // A negative stored document id turns the whole new-documents feature off: both actions and
    // the alarm bar are hidden.
    if (s.LastDocStorageId < 0) {
        actCheckNewEvents->setVisible(false);
        actCheckNewEvents_Auto->setVisible(false);
        BarManagerAlarmBar->setVisible(false);
        FillServiceMenu();
        return;
    }
    BarManagerAlarmBar->setVisible(true);
    // An interval of 0 or less means no polling: only the manual action shows. Otherwise the timer
    // polls and the auto action shows, enabled only while documents wait.
    if (s.AutoUpdateInterval <= 0) {
        actCheckNewEvents->setVisible(true);
        actCheckNewEvents_Auto->setVisible(false);
    } else {
        TimerQuery->start(PollIntervalMs(s.AutoUpdateInterval));
        actCheckNewEvents->setVisible(false);
        actCheckNewEvents_Auto->setVisible(true);
    }
    actCheckNewEvents_Auto->setEnabled(FNewDocumentsWaiting);
    FillServiceMenu();
}

void TfmBaseMain::FillServiceMenu() {
    // Only what can be used now: hidden actions would still be listed to screen readers, and
    // the two new-documents actions (one per mode) would read as the same entry twice.
    FServiceMenu->clear();
    // Only visible actions are listed, and the checks action always comes after the separator.
    for (QAction* a : {ActUpdateSprav, actCheckUpdatePr, aSqlLog, actCheckNewEvents, actCheckNewEvents_Auto})
        if (a->isVisible())
            FServiceMenu->addAction(a);
    FServiceMenu->addSeparator();
    FServiceMenu->addAction(Action1);
}

void TfmBaseMain::TimerQueryTimer() {
    // While a notice is unread, no further query runs. ShowNewDocuments clears the flag when
    // opened from the auto action.
    if (FNewDocumentsWaiting)
        return;
    // The previous result is dropped before the new call, so dbNewDocuments never holds an
    // outdated result.
    dbNewDocuments.reset();
    const TResource& r = Resource();
    dbNewDocuments =
        ExecFunc(QStringLiteral("new_documents_get"),
                 TfrmNewDocuments::QueryParams(r.SessionInfo.token_id, r.Settings().LastDocStorageId));
    if (!HasRecord(dbNewDocuments ? dbNewDocuments->DataSet() : nullptr))
        return;
    FNewDocumentsWaiting = true;
    AnnounceNewDocuments();
}

void TfmBaseMain::AnnounceNewDocuments() {
    actCheckNewEvents_Auto->setEnabled(FNewDocumentsWaiting);
    // The in-window notice follows the flag, even where a tray balloon is also shown.
    FAlarmNoticeAction->setVisible(FNewDocumentsWaiting);
    if (!FNewDocumentsWaiting || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // The tray icon is created once, on the first announcement; clicking its balloon brings the
    // main window to the front.
    if (!FTray) {
        FTray = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation), this);
        FTray->setToolTip(ApplicationTitle());
        connect(FTray, &QSystemTrayIcon::messageClicked, this, [this] {
            raise();
            activateWindow();
        });
    }
    FTray->show();
    FTray->showMessage(ApplicationTitle(), sNewDocumentsArrived, QSystemTrayIcon::Information);
}

void TfmBaseMain::ShowNewDocuments(bool fromTimer) {
    // The form is owned here and deleted when this method returns; it is shown only if it is a
    // dialog, run modally by exec.
    std::unique_ptr<QWidget> form(
        CreateFormByName(QStringLiteral("TfrmNewDocuments"), QStringLiteral("frmNewDocuments"), this));
    if (form) {
        form->setWindowTitle(sNewDocuments);
        if (auto* dialog = qobject_cast<QDialog*>(form.get()))
            dialog->exec();
    }
    // Only the auto action clears the waiting flag; the manual action leaves the polling state
    // alone.
    if (fromTimer) {
        FNewDocumentsWaiting = false;
        AnnounceNewDocuments();
    }
}

// ---- common lists ------------------------------------------------------------------------------

void TfmBaseMain::UpdateSprav() {
    TResource& r = Resource();
    TCommonDbData* common = r.CommonDbData();
    const QStringList names = TCommonDbData::ListNames();
    BusyCursor busy;
    Statbar->clearMessage();
    ProgressBar->setFormat(QStringLiteral("Обновление справочников: %p%"));
    // One step per list name, from 0 to the number of lists; lists missing from the common data
    // still count as done.
    SetProgress(ProgressBar, true, 0, static_cast<int>(names.size()), 0);
    // The bar has just been shown: the status bar places it now, not after the loop has ended.
    QCoreApplication::sendPostedEvents(Statbar, QEvent::LayoutRequest);
    ProgressBar->repaint();
    int done = 0;
    for (const QString& name : names) {
        if (TDBData* list = common ? common->List(name) : nullptr)
            list->DataSetReQuery();
        SetProgress(ProgressBar, true, -1, -1, ++done);
    }
    ProgressBar->hide();
    ProgressBar->setFormat(QStringLiteral("%p%"));
    // The lists the forms read by themselves follow before the refresh is reported done.
    emit r.CommonListsRefreshed();
    Statbar->showMessage(QStringLiteral("Справочники обновлены"), StatusMessageMs);
}

// Asks the resource to check the common data first, then re-queries each list it has and reports
// each missing one in a message of its own.
void TfmBaseMain::CheckCommonLists() {
    TResource& r = Resource();
    r.CheckCommonDbData();
    const QStringList names = TCommonDbData::ListNames();
    for (const QString& name : names) {
        TDBData* list = r.CommonDbData() ? r.CommonDbData()->List(name) : nullptr;
        if (!list)
            MessageShow(QStringLiteral("P") + name + QStringLiteral(": пусто"), ApplicationTitle(), miNone,
                        mfOk);
        else
            list->DataSetReQuery();
    }
}

// ---- start -------------------------------------------------------------------------------------

void TfmBaseMain::CheckProgramUpdate(bool silent) {
    // One updater per window: it refuses a second check while its download runs. The register
    // is read through this window's logged call, so the check shows in the SQL log.
    auto* updater = findChild<TProgramUpdater*>(QString(), Qt::FindDirectChildrenOnly);
    // The updater is created on the first check and kept as a direct child, so later checks reuse
    // it.
    if (!updater) {
        updater = new TProgramUpdater(this);
        updater->SetFetchRelease([this] {
            const auto call = ExecFunc(QStringLiteral("application_versions_get"),
                                       TProgramUpdater::CheckParams(Resource().SessionInfo.token_id));
            // The release row is read from the result of the logged call through the updater's own
            // converter.
            return TProgramUpdater::ReleaseFromCall(call.get());
        });
    }
    updater->CheckUpdate(silent, ProgressBar);
}

void TfmBaseMain::showEvent(QShowEvent* event) {
    // Read before the base class handles the event.
    const bool first = !FShownOnce;
    TfmBaseForm::showEvent(event);
    if (!first)
        return;
    // A first argument "/a" opens the window maximized.
    if (FArguments.value(1) == QLatin1String("/a"))
        setWindowState(windowState() | Qt::WindowMaximized);
    ProgressBar->hide();
    // The user starts in the menu: typing searches it at once.
    cxSearch->setFocus(Qt::ActiveWindowFocusReason);
    actCheckUpdatePr->trigger();
    // FirstIdle runs once the event loop is free, after the window has been shown.
    QTimer::singleShot(0, this, [this] { FirstIdle(); });
}

void TfmBaseMain::FirstIdle() {
    // The settings' CheckUpdates flag decides whether a second check runs here.
    if (Resource().Settings().CheckUpdates)
        actCheckUpdatePr->trigger();
    // From now on a check the user asks for also says when no update is needed.
    FAutoUpdateCheck = false;
}

bool TfmBaseMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DBTreetMainMenu && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Return and Enter on the tree open the current entry and are consumed, so the tree does
        // not handle them.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const QModelIndex index = DBTreetMainMenu->currentIndex();
            Guard([this, index] { OpenMenuEntry(index); });
            return true;
        }
    }
    return TfmBaseForm::eventFilter(watched, event);
}

void TfmBaseMain::keyPressEvent(QKeyEvent* event) {
    // Escape belongs to the forms in the tabs; it must not end the program.
    if (event->key() == Qt::Key_Escape) {
        // Accepted and dropped so the base form's handling of Escape never runs here.
        event->accept();
        return;
    }
    TfmBaseForm::keyPressEvent(event);
}

// ---- end ---------------------------------------------------------------------------------------

void TfmBaseMain::done(int r) {
    // Every way of closing the main window goes through the closing question.
    if (!FClosing) {
        // Until closeEvent has allowed the close, done is turned into close(), so the question and
        // the end of work always run first.
        close();
        return;
    }
    TfmBaseForm::done(r);
}

void TfmBaseMain::closeEvent(QCloseEvent* event) {
    // After Logout has set FFinished, the window closes without asking again.
    if (!FFinished) {
        if (!ShowQuestion(QStringLiteral("Завершить работу с модулем?"),
                          QStringLiteral("Завершение работы"))) {
            event->ignore();
            return;
        }
        FinishWork();
        // The close is refused while any tab is still open, because a form refused to close.
        if (cxPageControlForms->count() > 0 || !ShutdownWait()) {
            event->ignore();
            return;
        }
        FFinished = true;
    }
    // Set so that the base class's done, reached while closing, goes through instead of starting
    // another close.
    FClosing = true;
    TfmBaseForm::closeEvent(event);
}

void TfmBaseMain::FinishWork() {
    TimerQuery->stop();
    // A form that refuses to close keeps the program running with the session intact.
    if (!CloseAllTabs())
        return;
    // Runs only after every tab has closed, so a refused close leaves the session as it was.
    RecordActivityEnd();
    dbNewDocuments.reset();
}

void TfmBaseMain::RecordActivityEnd() {
    TResource& r = Resource();
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:m:ss.zzz"));
    // The audit call runs as a background thread registered with the resource, so ShutdownWait
    // also waits for it.
    QPointer<TDBDataThread> call = TDBDataThread::Create(
        r.SessionInfo, QStringLiteral("request"), QStringLiteral("query"), QStringLiteral("user_audit_set"),
        {r.SessionInfo.token_id, QStringLiteral("last_activity_date"), now});
    r.BackgroundCalls().add(call);
    const QDeadlineTimer deadline(FShutdownLimitMs);
    // Waits at most FShutdownLimitMs in steps of 50 ms, processing pending events but no user
    // input. The guarded pointer becomes null if the call object is deleted.
    while (call && call->isRunning() && !deadline.hasExpired()) {
        call->wait(QDeadlineTimer(50));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

bool TfmBaseMain::ShutdownWait() {
    TBackgroundCalls& calls = Resource().BackgroundCalls();
    const int total = calls.runningCount();
    ProgressBar->setFormat(QStringLiteral("Завершение работы"));
    // The maximum is at least 1, so the bar still has a range when no call is running.
    SetProgress(ProgressBar, true, 0, std::max(total, 1), 0);
    const QDeadlineTimer deadline(FShutdownLimitMs);
    int running = total;
    while (running > 0 && !deadline.hasExpired()) {
        calls.waitAll(100);
        running = calls.runningCount();
        // Shows how many calls have finished. Example: total 3 with 1 still running gives a value
        // of 2.
        SetProgress(ProgressBar, true, -1, -1, total - std::min(running, total));
    }
    ProgressBar->hide();
    ProgressBar->setFormat(QStringLiteral("%p%"));
    if (running > 0)
        // No thread is killed: one stopped in the middle of its exchange could leave the shared
        // state half written. The end of the program ends what its own time-out did not.
        std::fprintf(stderr, "silva: %d background call(s) still running after %d ms at the end of work\n",
                     running, FShutdownLimitMs);
    // Returns true whether or not calls remain; calls still running are only logged.
    return true;
}

void TfmBaseMain::ResetSession() {
    TResource& r = Resource();
    // Clearing the session drops the token, so calls made after this carry no session.
    r.SessionInfo = TSessionInfo();
    r.SetFormSettings(nullptr);
    if (TCommonDbData* common = r.CommonDbData())
        common->Clear();
    if (TSqlLog* log = TSqlLog::Instance())
        log->Clear();
    SetActiveFormCaption(QString());
}

void TfmBaseMain::Logout() {
    FinishWork();
    // Same order as closing the window: tabs first, then the wait for calls. A tab that refuses to
    // close keeps the user logged in.
    if (cxPageControlForms->count() > 0 || !ShutdownWait())
        return;
    FFinished = true;
    hide();
    // The window is hidden and stops being the main form before the login form is created.
    SetMainForm(nullptr);
    // The next user starts from nothing of this session: no token, no lists, no forms.
    ResetSession();
    std::unique_ptr<QWidget> login(CreateFormByName(
        QStringLiteral("TfmLogin"), QStringLiteral("fmLogin"), nullptr,
        [](const TFormArgs& a) -> QWidget* { return new TfmLogin(a.AOwner); }, 0, false, true));
    // The login form is deleted once CreateFormByName has returned.
    login.reset();
    // When no main form has been set by the time the login form is gone, the application quits.
    if (!MainForm())
        QCoreApplication::quit();
    // deleteLater, because this runs inside a handler of this window's own action.
    deleteLater();
}
