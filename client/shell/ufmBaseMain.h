#pragma once

// The main window after login: the menu tree of the forms the server grants the user, with a
// search box; one tab per open form; the refresh of the common lists, the program update, the
// SQL log and the alarm for newly arrived storage documents. Closing it (or logging out) records
// the end of the user's work and waits for every background call of the session.

#include "ufmBaseForm.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QModelIndex;
class QProgressBar;
class QStandardItem;
class QStandardItemModel;
class QStatusBar;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;

class TfmBaseMain : public TfmBaseForm {
    Q_OBJECT
public:
    // Data roles of the menu items: the row of the menu dataset an item stands for.
    static constexpr int MenuRowRole = Qt::UserRole + 1;
    static constexpr int SearchDelayMs = 1050;
    // Below this many characters the search box does not search.
    static constexpr int SearchMinLength = 3;
    static const QString SearchPlaceholder;
    static const QString NewDocumentsKey; // "LastDocStorageId"
    // The greyed line under a menu group that holds no form for the user.
    static const QString EmptyGroupText;
    // How long a short note stays in the status bar.
    static constexpr int StatusMessageMs = 8000;

    explicit TfmBaseMain(const TFormArgs& args);
    ~TfmBaseMain() override;

    // The main window's progress bar while a TfmBaseMain is the program's main window.
    static QProgressBar* SharedProgressBar();

    // Opens the form as a tab, or brings its open tab forward; false when the class is not
    // registered or the form could not be created.
    bool OpenForm(const QString& unit, const QString& className, const QString& caption, const QString& name);
    // The form class of a menu entry; empty for a group and for the note of an empty group.
    QString MenuFormClass(const QModelIndex& index) const;
    // The menu entry of the tree: its form, or "Не найден класс формы: " for an unknown class.
    void OpenMenuEntry(const QModelIndex& index);
    // What the typing delay runs: moves the tree to the first entry that begins with the text.
    void SearchMenu();
    // One round of the new-documents poll (what TimerQuery runs).
    void TimerQueryTimer();
    // "Новые документы": the list of new documents; fromTimer also ends the pause of the poll.
    void ShowNewDocuments(bool fromTimer);
    // "Обновить справочники": every loaded common list asks the server again.
    void UpdateSprav();
    // The diagnostic action: every common list loaded, or named as missing.
    void CheckCommonLists();
    // Waits for every background call of the session, with the progress bar; true when none
    // runs any more. A call cannot hang for ever: its exchange gives up after its read time-out,
    // so the wait is bounded by that (and a margin) and never kills a thread.
    bool ShutdownWait();
    // The end of the user's work: the activity record, the new-documents call, the tabs.
    void FinishWork();
    // "Выход": back to the login dialog with a fresh session.
    void Logout();

    // The command line the window reads when shown ("/a" maximises); the program's by default.
    void SetCommandLine(const QStringList& arguments) { FArguments = arguments; }

    // Free-floating child windows, for "Новое окно" (the base forms call these by name).
    Q_INVOKABLE void ListFormsADD(QWidget* form);
    Q_INVOKABLE void ListFormsDel(QWidget* form);
    QList<QWidget*> ChildWindows() const;

    bool NewDocumentsWaiting() const { return FNewDocumentsWaiting; }
    bool AutoUpdateCheck() const { return FAutoUpdateCheck; }
    const QString& CurrentCaption() const { return FCurrentCaption; }
    QStandardItemModel* MenuModel() const { return FMenuModel; }
    // The upper bound of the shutdown wait (ms); tests shorten it.
    void SetShutdownLimit(int ms) { FShutdownLimitMs = ms; }

    // Components, named as the window knows them.
    QTreeView* DBTreetMainMenu;
    QLineEdit* cxSearch;
    QTabWidget* cxPageControlForms;
    QStatusBar* Statbar;
    QLabel* StatbarHost;
    QProgressBar* ProgressBar;
    QToolBar* BarManagerAlarmBar;
    QLabel* AlarmNotice;
    QToolButton* btWindows;
    QTimer* TimerQuery;

    QAction* actHelp;
    QAction* ActUpdateSprav;
    QAction* actCheckUpdatePr;
    QAction* aSqlLog;
    QAction* actCheckNewEvents;
    QAction* actCheckNewEvents_Auto;
    QAction* Action1;

public slots:
    // The program update check ("Обновить программу"). silent: a check made automatically at
    // start says nothing when no update is needed. The program update fills this in.
    void CheckProgramUpdate(bool silent);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int r) override;

private:
    void BuildControls();
    void BuildActions();
    QToolBar* BuildToolBar();
    void BuildAlarmBar();
    void SetCaptionAndStatus();
    void DeleteUpdateLeftover();
    void LoadMenu();
    void FillMenuModel();
    void SetupAlarm();
    void FirstIdle();
    void SearchTextChanged();
    QStandardItem* EmptyGroupNote() const;
    void FillServiceMenu();
    // The context menu of the list in the current tab, for the menu bar.
    void FillTableMenu();
    void TabChanged(int index);
    bool CloseTab(int index);
    bool CloseAllTabs();
    QWidget* FindOpenForm(const QString& className, const QString& name) const;
    QList<QWidget*> EmbeddedForms(QWidget* page) const;
    void CallFormHandler(QWidget* form, const char* method) const;
    void AnnounceNewDocuments();
    void RecordActivityEnd();
    void ResetSession();
    void FillWindowsMenu();

    QStandardItemModel* FMenuModel;
    QMenu* FWindowsMenu;
    QMenu* FServiceMenu = nullptr;
    QMenu* FTableMenu = nullptr;
    QSystemTrayIcon* FTray = nullptr;
    QAction* FAlarmNoticeAction = nullptr;
    std::unique_ptr<TDBData> dbNewDocuments;
    QList<QPointer<QWidget>> FChildWindows;
    QStringList FArguments;
    QString FCurrentCaption;
    bool FNewDocumentsWaiting = false;
    bool FAutoUpdateCheck = true;
    bool FClosing = false;
    bool FFinished = false;
    int FShutdownLimitMs;
};
