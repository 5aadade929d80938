#pragma once

// The base of every list form: a parameter panel on top, one grid bound to dbBase, a bar, a
// "Форма" menu and a grid pop-up with the list actions. The same list serves as a tab page where
// the user browses and edits, and as a lookup dialog whose chosen rows a card reads back through
// ReturnValue, ReturnId and ReturnName.
//
// A business list is meant to be mostly declarations: it puts its editors on the parameter panel
// (AddParamEditor), says that it loads on demand (SetLoadOnDemand) and implements ApplyFilter
// with its own server call (LoadList); new, edit and delete open its card (OpenCard) or save at
// once (DeleteCurrent). Everything else here is shared.

#include "ufmBaseForm.h"

#include <QString>

#include <functional>

class QAction;
class QFrame;
class QGridLayout;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeView;
class TComboBox;
class TDateTimeEditBase;
class TLookupComboBox;
class TfmBaseGridCard;

class TfmBaseGrid : public TfmBaseForm {
    Q_OBJECT
    Q_PROPERTY(bool IsSprav READ IsSprav WRITE SetIsSprav)
public:
    explicit TfmBaseGrid(const TFormArgs& args);
    ~TfmBaseGrid() override;

    // The list is shown inside the reference-book editor (the base does not read it).
    bool IsSprav() const { return FIsSprav; }
    void SetIsSprav(bool value) { FIsSprav = value; }
    // The list is open as a lookup dialog.
    bool IsModal() const { return FIsModal; }

    // --- the virtual operations of a list
    using TfmBaseForm::FillGridColumnByXML;
    // An empty form name means this form's; no view means grBase.
    void FillGridColumnByXML(const QString& formName, int countFooter, TDataGrid* view) override;
    // Nothing in the base; descendants save their queue with CommitData.
    virtual void DataSetSave() {}
    // Asks before dropping queued changes, then re-queries.
    virtual void DataSetCancel();
    void DataSetRefresh() override;
    // Fills ReturnValue from the marked rows (or the current one) of the view or tree list;
    // grBase when neither is given.
    virtual void SetReturnValues(TDataGrid* view = nullptr, QTreeView* tree = nullptr);
    // Shows the select panel, centres the form, Esc cancels and Enter selects.
    virtual bool PrepareModal();
    // Closes with OK when something is returned (the rows of grBase when nothing was set
    // before), else says so and stays open. Descendants test their own conditions, call
    // SetReturnValues, then this.
    virtual void ModalSelect();
    virtual void ModalCancel();
    // Loads the list from the parameter panel (actGoFilter); empty in the base.
    virtual void ApplyFilter() {}
    // Lookup use: PrepareModal, then the modal loop; the dialog's result.
    int ShowModal();

    // --- parameters of calls
    // "~NULL" for no value, else the key as text.
    static QString GetParamDB(const TLookupComboBox* editor, bool IsFullCheck = false);
    // "~NULL" for no date, else the date in the short date format of the answers.
    static QString GetParamDB(const TDateTimeEditBase* editor);
    // A yes/no combo box: "true", "false", "~NULL" without an item, "" for any other item.
    static QString GetParamDB(const TComboBox* editor);
    // Appends "~" to each of the three texts that is not empty.
    static void AppendParamSeparators(QString& names, QString& values, QString& operators);
    // Clears lookup combo boxes and text editors owned by component, descending into the rest.
    static void ClearParamControls(QObject* component);

    // --- rows
    // Sets the check mark of every row; the current row stays current.
    void CheckAll(bool value);
    // Makes multiple selection possible: a check column first, shown only with MultiSelect.
    void AddCheckColumn(TDataGrid* view);
    // The value of a field in the current row of dbBase; invalid when there is none.
    QVariant CurrentValue(const QString& fieldName) const;
    // Whether dbBase has an open result set with rows.
    bool HasRows() const;

    // --- export
    // An empty name means a time-stamped file in the temporary folder; the file is then opened.
    void ExportToExcel(const QString& fileName = {});
    void ExportTreeToExcel(QTreeView* tree, const QString& fileName = {});

    // --- what descendants declare
    // Puts a captioned editor on the parameter panel, in reading order (three per row); the
    // caption becomes the editor's buddy and accessible name. Returns the caption label.
    QLabel* AddParamEditor(const QString& caption, QWidget* editor);
    // The two bounds of one range ("Дата открытия с" [from] "по" [to]) share one place on the
    // panel, so that reflowing never puts them into different columns or rows. The second
    // editor's accessible name is the caption with its last word replaced by toCaption.
    QLabel* AddParamRange(const QString& caption, QWidget* from, const QString& toCaption, QWidget* to);
    // A list that loads on demand shows "Получить F7" on its parameter panel, claims the
    // caption of the form in front when shown and reacts to F7 only while it is in front.
    void SetLoadOnDemand(bool on);
    bool LoadOnDemand() const { return FLoadOnDemand; }
    // Replaces dbBase with the answer of funcName (columns from the form description), binds it
    // to the grid and goes to the first row with groups collapsed. False when the call failed.
    bool LoadList(const QString& funcName, const QStringList& params);
    // Opens a card of the current list through the form factory, as a modal dialog: the card is
    // given workMode (0 new, 1 edit) and dbBase before it is shown. True when it closed with OK;
    // the list is then re-queried and the card's saved key located.
    bool OpenCard(const QString& className, const QString& formName, int workMode);
    // Runs an opened card modally; the dialog's result. Tests and special lists replace it.
    virtual int ExecCard(TfmBaseGridCard* card);
    // Queues the current row for deletion and saves it at once through delFunc ("_del").
    bool DeleteCurrent(const QString& delFunc);
    // Makes the answer of call the rows of the list. A failed load is told and keeps the rows
    // the list had; with none to keep, the failure panel offers retry. True when loaded.
    bool RunLoad(const std::function<std::unique_ptr<TDBData>()>& call, const std::function<void()>& retry);
    // The panel above the grid that says a load failed (reason under "Данные не загружены.")
    // and offers "Повторить", which runs retry; a successful load or refresh hides it.
    void ShowLoadFailure(const QString& reason, const std::function<void()>& retry);
    void HideLoadFailure();
    bool LoadFailureShown() const;
    // Reads this form's description from the form settings and builds grBase's columns from
    // it (with the record count in the first column's footer). False when there is none.
    bool ReadFormDescription();
    // The rows of a reference view of silva ("v_application_types") through sprav_get.
    std::unique_ptr<TDBData> GetSprav(const QString& viewName);
    // Shows rows in a lookup editor through model (which the editor does not own); the list
    // columns are found by name once the rows are there. No value is chosen afterwards.
    static void SetLookupRows(TLookupComboBox* editor, TDataSetModel* model, TClientDataSet* rows,
                              const QString& keyField, const QString& listField,
                              const QStringList& columns = {}, const QStringList& captions = {});
    // The session token of the calls (empty outside a session).
    static QString Token();
    // The save action follows the modified state.
    void SetDataModify(bool value) override;
    // Re-evaluates the enabled and visible states of the list actions.
    void UpdateActions() override;

    // --- components
    QFrame* pnParam;
    QLabel* lbParam;
    QGridLayout* FParamLayout;
    QPushButton* btnFilter; // carries actGoFilter
    QSplitter* cxspltrParam;
    QFrame* gbGridBase;
    QFrame* pnLoadFailure;
    QLabel* lbLoadFailure;
    QPushButton* btnRetry;
    // The main view; its layout section is "grBaseDBTableView".
    TDataGrid* grBase;
    QFrame* pnSelect;
    QPushButton* btnSelect;
    QPushButton* btnCancel;
    QToolBar* barMain;
    QToolButton* btNew;
    QToolButton* btEdit;
    QToolButton* btDel;
    QToolButton* btSave;
    QToolButton* btRefresh;
    QToolButton* btParamClear;
    QToolButton* btFilter;
    QToolButton* btExcel;
    QMenu* mnFile;
    QMenu* pmGrid;

    // --- actions (Tag: 1 create, 2 edit, 4 delete, 5 export)
    QAction* actNew;
    QAction* actEdit;
    QAction* actDel;
    QAction* actRefresh;
    QAction* actGetData;
    QAction* actSave;
    QAction* actCancel;
    QAction* actFilter;
    QAction* actExcel;
    QAction* actParamClear;
    QAction* actHistoryLog;
    QAction* actSelectAll;
    QAction* actUnselectAll;
    QAction* actGoFilter;
    QAction* N100Select;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Double click or Enter on a row: ModalSelect in a lookup dialog, actEdit otherwise.
    virtual void GridRowActivated(int sourceRow);
    // Where a card opened by this list has closed: the list is in front again.
    void ClaimFront();

    bool FIsSprav = false;
    bool FIsModal = false;
    bool FLoadOnDemand = false;
    bool FRefreshing = false;

private:
    void CreateListActions();
    void CreateComponents();
    void CreateMenus();
    void SyncCurrentRow();
    void RunGoFilter();
    bool CheckColumnShown(const TDataGrid* view) const;
    // The width the parameter panel needs with that many editors side by side.
    int ParamPanelWidth(int pairs) const;
    void ReflowParams(int width);
    QScrollArea* FParamScroll = nullptr;
    int FParamCount = 0;
    int FParamPairsShown = 3;
    QList<QPair<QPointer<QLabel>, QPointer<QWidget>>> FParamPairs;
    bool FSyncing = false;
    std::function<void()> FRetry;
};

// Small helpers many lists use.
bool EnsureDir(const QString& folder);
bool StrIsTrue(const QString& text);
QString BoolToText(bool flag);
QVariant NullToDefault(const QVariant& value, int defaultValue);
int VarToIntDef(const QVariant& value);
QDate LastDayOfMonth(int year, int month);
