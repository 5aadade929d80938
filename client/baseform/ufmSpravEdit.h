#pragma once

// The editor grid of a reference book: lists the rows of the book's view, edits them in the
// cells (lookup fields as a code column and a name column), copies, deletes, and saves the queued
// changes through "sprav_set" and "sprav_del"; in a lookup dialog it returns the chosen rows.
// It lives inside the reference-book window TfmSprav, whose description it copies.

#include "ufmBaseGrid.h"
#include "ufmSpravCellEditors.h"
#include "ufmSpravFields.h"

#include <QPointer>

#include <functional>

class TSpravCellDelegate;
class TSpravLookupModel;

class TfmSpravEdit : public TfmBaseGrid {
    Q_OBJECT
public:
    explicit TfmSpravEdit(const TFormArgs& args);
    ~TfmSpravEdit() override;

    // Takes the window's description head, field list, record to locate, form name and
    // multi-select flag, and the filter of its rows; hides the parameter panel. onClosed is
    // called with the dialog result when the editor closes.
    void AttachToWindow(TfmBaseForm* window, const QString& descriptionXml, const QString& filterText,
                        std::function<void(int)> onClosed);
    // Hides the editor, loads the book, shows it again.
    void Init(int bookId);
    // Loads the book and builds its grid.
    void SetEditForm();
    void SetFormIsControl(TfmBaseForm* form) { FFormIsControl = form; }

    // Every queued insertion and update that is not sent yet must have its visible, editable
    // fields filled; throws EFormError with the text the user sees.
    void ValidateSpravChanges();
    // Sends the queue once, in order; true when everything was sent.
    bool SaveSpravChanges();
    // Field and value lists (joined by "~") of the genParam fields of the row uid.
    QPair<QString, QString> GenerateParams(TDBData* pDBData, TCoreActionType pAction, int pUid) const;
    // False (after saying why) while changes are queued.
    bool CheckNoPendingChanges();

    const TSpravFields& Fields() const { return FFields; }
    TSpravLookupModel* LookupModel() const { return FLookup; }
    TSpravCellEditors& CellEditors() { return FCellEditors; }
    bool EditMode() const { return FEditMode; }
    bool HasPendingChanges() const;
    QString FilterText;

    QAction* actCopy = nullptr;
    QAction* actViewFile = nullptr;
    QAction* actLoadFile = nullptr;

    // The key of the book's rows and the column number of a field in the grid's model.
    QString KeyField() const { return FFormInfo.keyfield; }
    int ModelColumn(const QString& fieldName) const;

    // --- the list operations of the book
    void DataSetInsert() override;
    void DataSetEdit() override;
    void DataSetDelete() override;
    void DataSetSave() override;
    void DataSetRefresh() override;
    void SetReturnValues(TDataGrid* view = nullptr, QTreeView* tree = nullptr) override;
    void ModalSelect() override;
    void ModalCancel() override;
    void UpdateActions() override;

protected:
    // The code list of a lookup field ("spravlist_get"); a seam for special books.
    virtual TSpravCodeList LoadCodeList(const TSpravField& field);
    void done(int r) override;
    void showEvent(QShowEvent* event) override;
    void GridRowActivated(int sourceRow) override;

private:
    void CreateSpravActions();
    void BuildSpravColumns();
    void SetEditMode(bool on);
    void MarkModified();
    void QueueRowUpdate(int sourceRow);
    void CopyCurrentRow();
    void ViewFile();
    void ApplyFilterText();
    void FinishCellEditing();
    bool FieldEditable(int modelColumn) const;
    int RowOfUid(int uid) const;
    // A row the server refused to delete comes back with the values it had.
    void RestoreDeletedRow(int uid);
    // One message for a refused row: what was not done and the server's reason.
    void ShowRefusal(const QString& what, const TDBData* answer);

    TSpravFields FFields;
    TSpravCellEditors FCellEditors = TSpravCellEditors::Standard();
    TSpravLookupModel* FLookup;
    TSpravCellDelegate* FDelegate = nullptr;
    QPointer<TfmBaseForm> FWindow;
    QPointer<TfmBaseForm> FFormIsControl;
    std::function<void(int)> FOnClosed;
    QString FDescriptionXml;
    QString FFieldEdit;
    QPointer<QWidget> FOpenEditor;
    QHash<int, QVariantList> FDeletedRows; // by uid, until the delete is sent or refused
    bool FEditMode = false;
};
