#pragma once

// The base of every window that shows or edits server data: one way to call server functions
// (with the SQL log), the saving protocol of a card, the form description the server keeps for
// the form and the grid columns built from it, the returned selection of a lookup, permissions,
// read-only and modified states, grid layouts and the close request.

#include "uArrayV.h"
#include "uExchDBData.h"
#include "uFormInfo.h"
#include "uKartUtils.h"
#include "ufmBase.h"

#include <QPointer>
#include <QStringList>

#include <memory>
#include <stdexcept>

class QAction;
class TDataGrid;
class TDataSetModel;

// A refusal of the form (editing in view mode, closing with unsaved changes); the text is shown
// as it is.
class EFormError : public std::runtime_error {
public:
    explicit EFormError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromUtf8(what()); }
};

// The form's request to close itself, handled once control is back in the event loop.
inline constexpr int WM_CLOSEFORM = 300;

class TfmBaseForm : public TfmBase {
    Q_OBJECT
    Q_PROPERTY(int ReturnId READ ReturnId)
    Q_PROPERTY(QString ReturnName READ ReturnName)
    Q_PROPERTY(int ReturnCount READ ReturnCount)
public:
    explicit TfmBaseForm(const TFormArgs& args);
    ~TfmBaseForm() override;

    // --- server calls; the caller owns the result unless it becomes dbBase
    virtual std::unique_ptr<TDBData>
    CreateDBData(const TSessionInfo& session, const QString& typeMes, bool log, bool prepareFields,
                 const IIntegerArrayPtr& fields, const QStringList& params, const QString& funcName,
                 const QString& typeQuery = QStringLiteral("query"), const QString& requestId = {});
    // requestId: see TPendingWrite; empty for a call of its own.
    virtual std::unique_ptr<TDBData> ExecFunc(const QString& funcName, const QStringList& params,
                                              bool prepareFields = false,
                                              const IIntegerArrayPtr& fields = nullptr,
                                              const QString& requestId = {});
    virtual std::unique_ptr<TDBData> ExecFuncByForm(const QString& funcName, const QStringList& params,
                                                    const QString& formName);
    virtual std::unique_ptr<TDBData> ExecFuncExt(const QString& funcName, const QStringList& params,
                                                 int gridExt);
    // Sends the change queue of pData to FuncName ("_set" saves inserts and updates, "_del"
    // deletes); see the .cpp for the walk.
    bool CommitData(TDBData* pData, const QString& FuncName, bool RefreshData = true);
    // Field and value lists (joined by "~") of the queued row uid, from the genParam fields.
    QPair<QString, QString> BuildSetParams(TDBData& pData, int uid) const;
    virtual bool CheckCallErrors(const TDBData* data);
    virtual bool CheckResultRows(const TDBData* data, bool showMessages);
    // One saving call. When the exchange fails or the gateway answers with errors, the user
    // gets one message, which says that the record was not saved (insert: "Запись не
    // добавлена!", else "Запись не изменена!"), why, and that the typed data is still there;
    // the result is then nullptr. With pending, the call goes out through it: a save whose
    // answer was lost is sent again under the same "request_id" and is not written twice.
    std::unique_ptr<TDBData> ExecSave(const QString& funcName, const QStringList& params, bool insert,
                                      TPendingWrite* pending = nullptr);
    // Sends one call with the given request id, for TPendingWrite.
    TPendingWrite::TSend PendingSender();
    // The errors the gateway put into the answer of data, one message each.
    static void ShowCallErrors(const TDBData& data);

    // --- rows and fields
    IIntegerArrayPtr GetFieldsArray(const TGridFields* fields = nullptr) const;
    TGridFields GetGridFieldsExtIndex(int index) const;
    int GridFieldsExtCount() const { return static_cast<int>(FGridFieldsExt.size()); }
    static int IntegerFromVar(const QVariant& v);
    static QString GetViewFromTable(const QString& table);
    virtual QString ModuleName() const { return {}; }
    virtual QString BaseTableName() const { return {}; }
    void PrepareResultFields(TDBData* data, const TGridFields& fields);
    virtual void DataSetRefresh();
    // The last DataSetRefresh reloaded nothing (its failure was shown; the rows were kept).
    bool RefreshFailed() const { return FRefreshFailed; }
    virtual void DataSetInsert();
    virtual void DataSetEdit();
    virtual void DataSetDelete();
    TDBData* DbBase() const { return dbBase.get(); }
    void SetDbBase(std::unique_ptr<TDBData> data);

    // --- form description
    bool GetSettingForm(const QString& pXml);
    const TFormInfo& FormInfo() const { return FFormInfo; }
    const TGridFields& GridFields() const { return FGridFields; }
    const TGridFieldsExt& GridFieldsExt() const { return FGridFieldsExt; }
    const TControlForms& ControlForms() const { return FControlForms; }
    const QString& pListField() const { return FpListField; }
    // The first control rule of that document type and name; result untouched when none.
    bool FindControlDescription(const QVariant& pCodeDoc, const QString& pNameControl,
                                TControlForm& result) const;
    virtual void FillGridColumnByXML(const QString& formName, int countFooter, TDataGrid* view);
    virtual void FillGridColumnByXML(int gridExt, int countFooter, TDataGrid* view);

    // --- returned selection
    IMultiArrayPtr ReturnValue() const { return FRetValue; }
    int ReturnCount() const { return FRetValue ? FRetValue->Count() : 0; }
    bool ReturnIsExisit() const { return ReturnCount() > 0; }
    int ReturnId() const;
    QString ReturnName() const;
    QVariant ReturnValueByName(int pIndex, const QString& pName) const;
    IMultiArrayPtr GetReturnValue(int index) const;

    // --- permissions and states
    const QString& pPermitsStr() const { return FPermitsStr; }
    void SetpPermitsStr(const QString& value);
    virtual void ApplyPermits();
    // The substring rule: the decimal text of tag occurs in permits ("1" is found in "12").
    static bool PermitAllows(const QString& permits, int tag);
    // The nearest base form above o, or nullptr.
    static const TfmBaseForm* OwningForm(const QObject* o);
    bool DataReadOnly() const { return FDataReadOnly; }
    virtual void SetDataReadOnly(bool value);
    bool DataModify() const { return FDataModify; }
    virtual void SetDataModify(bool value);
    const QString& TableBasePrivil() const { return FTableBasePrivil; }
    virtual void SetTableBasePrivil(const QString& value) { FTableBasePrivil = value; }
    int Multiform() const { return FMultiform; }
    int FormNumber() const { return FFormNumber; }
    virtual void SetFormNumber(int value) { FFormNumber = value; }
    virtual bool CanInsert() const { return !FDataReadOnly; }
    virtual bool CanEdit() const { return !FDataReadOnly; }
    virtual bool CanDelete() const { return !FDataReadOnly; }
    virtual bool CanCloseForm() { return true; }
    virtual void OnRefresh() {}
    virtual void CreateMenuPlugins() {}

    // --- editor bindings kept out of the controls while the form is in use
    void CleanerImeName(QWidget* owner);
    void AddImeName(QWidget* owner);
    const QString& ComponentsImeName() const { return FComponentsImeName; }

    // --- grid layouts
    QString UserLayoutFile() const;
    // Deletes the user's layout file; with staleTest only when the server's description is newer.
    bool DeleteGridLayout(bool staleTest);
    // Asks and stores the view's layout when the user closes its customisation box; a form
    // connects it to the customizationClosed signal of each grid it lets the user customise.
    void GridViewCustomization(TDataGrid* grid);
    void RestoreDefaultLayouts();

    // --- history and the close request
    void ShowHistory(const TFormInfo& info, const QVariant& key);
    void RequestClose();

    // --- the card workflow, shared by every card
    // Creation: the card's description, by its numeric form identifier.
    bool ReadCardDescription(int formId);
    // Show: the card counts as modified (unless in view mode), an edited record fills the
    // editors from the current row of data, and the field bindings are stored away.
    void CardShow(TDBData* data, bool editing);
    // Saves through the card workflow: bindings back, required check, row written, queue sent.
    bool SaveCard(TDBData* pData, const QString& FuncName, const QList<QWidget*>& required,
                  const std::function<void(TDBData&)>& extraFields = {});
    // Removes the row and queue entry of a new record this card added but never saved.
    void DropUnsavedInsert(TDBData* data);
    static bool HasQueuedInsert(const TDBData& data, int uid);
    // The close question of a card while something is unsaved: on Yes the modified mark goes
    // (with the row of a new record never saved into data) and true lets the card close.
    bool CardCloseQuery(TDBData* data);

    // Actions every form has.
    QAction* actExit;
    QAction* actGridViewCustomize;
    QAction* actGridViewRestore;
    QAction* actNewWindow;
    QAction* aGroupPanel;
    QAction* nAutoAlign;
    QAction* aFill;
    QAction* actFieldsClear;

    // The user card saves with these set, so a duplicate login gets its own message.
    bool UserSaveActive = false;
    QString UserSaveLogin;

    int IsMod = 0;
    QStringList aPluginParams;

protected:
    void showEvent(QShowEvent* event) override;
    void customEvent(QEvent* event) override;
    void done(int r) override;
    // Whether the form may close now (asks CanCloseForm, refuses unsaved changes).
    bool CloseAllowed();
    // The grid that holds the focus, or nullptr.
    TDataGrid* FocusedGrid() const;
    // Runs an action handler; a failure is shown as the application would show it.
    static void Guard(const std::function<void()>& handler);
    virtual void UpdateActions();

    std::unique_ptr<TDBData> dbBase;
    TDataSetModel* dsBase;
    IMultiArrayPtr FRetValue;
    TFormInfo FFormInfo;
    TGridFields FGridFields;
    TGridFieldsExt FGridFieldsExt;
    TControlForms FControlForms;
    QString FpListField;
    QString FPermitsStr;
    QString FComponentsImeName;
    QString FTableBasePrivil;
    bool FDataReadOnly = false;
    bool FDataModify = false;
    int FMultiform = 3;
    int FFormNumber = 0;
    bool FShownOnce = false;
    bool FRefreshFailed = false;
    QMetaObject::Connection FFocusWatch;
    // The row of a new record this card queued; kept across failed saves.
    int FCardInsertUid = -1;

private:
    void CreateActions();
    void UpdateGridViewActions();
    void ApplyUserPermits();
    void CloseRequested();
};

// The reference book of formName as a lookup through the form factory.
bool OpenSpravLookup(const QString& formName, QVariant& key);
