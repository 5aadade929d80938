#pragma once

// The labels list: the labels of the department cascade and the parameters below it in the
// grid, and how many of them each organisation holds in each status in a second grid, both read
// with the same ten parameters. Registration, deletion and the operations of a range open their
// dialogs, which make the server call; the list reads both sets again when a dialog closed with
// OK.

#include "ufmBaseGridFilterDep.h"

#include <memory>

class QProgressBar;
class TDataGrid;
class TDataSetModel;
class TDateEdit;
class TTextEdit;

class TfrmLabels : public TfmBaseGridFilterDep {
    Q_OBJECT
public:
    explicit TfrmLabels(const TFormArgs& args);
    ~TfrmLabels() override;

    void ApplyFilter() override;
    void DataSetInsert() override;
    void DataSetEdit() override;
    void DataSetDelete() override;
    void DataSetRefresh() override;
    void UpdateActions() override;

    // The department and level sent: the deepest chosen editor's, else the user's own, level 0
    // for a user above level 4 who looks for a label or document number.
    int QueryDepartment() const;
    int QueryLevel() const;
    // The checks of the parameters in order; false after the message, the focus on the editor.
    bool CheckParams();
    // The ten parameters of labels_get and labels_count_get for the editors' values.
    QStringList LabelsParams() const;
    // The parameters of the first reading when the list is shown.
    QStringList InitialParams() const;
    // Reads both sets with params, with the progress bar; true when the labels came.
    bool LoadLabels(const QStringList& params);
    // The counts grid's rows.
    TClientDataSet* CountRows() const;

    void ShowHistory();
    void OpenDocStorage();

    TLookupComboBox* lcbEmployee;
    TTextEdit* eNumber_Doc;
    TTextEdit* eLabel_From;
    TTextEdit* eLabel_To;
    TLookupComboBox* lcbStatus_Labels;
    TDateEdit* deDate_From;
    TDateEdit* deDate_To;
    TDataGrid* grCnt;
    TDataSetModel* dsBaseCnt;
    QProgressBar* pbLoad;
    QAction* actShowHistory = nullptr;
    QAction* actOpenDocStorage = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    // Runs a dialog the list opened; tests replace it.
    virtual int ExecDialog(QDialog* dialog);

private:
    void LoadEmployees();
    void LoadStatuses();
    // Opens a label dialog on the current row; true when it closed with OK.
    bool RunLabelCard(const QString& className, const QString& formName, int workMode);
    int CurrentStatus() const;

    std::unique_ptr<TDBData> dbBaseCnt;
    std::unique_ptr<TDBData> FEmployees;
    std::unique_ptr<TDBData> FStatuses;
    TDataSetModel* FEmployeesModel;
    TDataSetModel* FStatusesModel;
    QStringList FLastParams;
    bool FShownBefore = false;
};
