#pragma once

// "Операция с бирками": one of the four operations on the range of labels that starts at the
// list's label. The operations offered follow the label's status; the items shown follow the
// operation (the organisation and responsible user to fix or distribute to, the basis document
// of a cancellation). labels_change_status moves the whole range or nothing.

#include "uLabelRules.h"
#include "ufmBaseGridCard.h"

#include <memory>

class QLabel;
class TComboBox;
class TDataSetModel;
class TDateEdit;
class TLookupComboBox;
class TTextEdit;

class TfrmLabelsChange : public TfmBaseGridCard {
    Q_OBJECT
public:
    explicit TfrmLabelsChange(const TFormArgs& args);
    ~TfrmLabelsChange() override;

    // Mode 1 (the current row of listData is the label) or 0 (no label: every operation).
    void InitCard(int workMode, TDBData* listData) override;
    bool Save() override;

    // The operations offered now, in the order of lcbStatus.
    const QList<TLabelOperation>& OfferedOperations() const { return FOffered; }
    // The chosen operation's target status, 0 when none.
    int ChosenTarget() const;
    // Chooses the operation of that target status; false when it is not offered.
    bool ChooseTarget(int target);
    // The parameters of labels_change_status for the editors' values.
    QStringList ChangeParams() const;

    TComboBox* lcbStatus;
    TLookupComboBox* lcbDepartment;
    TLookupComboBox* lcbUser;
    TTextEdit* eNumberFrom;
    TTextEdit* eNumberTo;
    QLabel* lbBaseDoc;
    TLookupComboBox* lcbDocType;
    TTextEdit* eDocNum;
    TDateEdit* deDocDate;

private:
    void LoadLookups();
    void LoadUsers();
    // Shows the items of the chosen operation.
    void OperationChanged();
    bool RowShown(QWidget* editor) const;
    bool CheckNumbers();

    QList<TLabelOperation> FOffered;
    bool FPlacedShown = false;
    bool FDocShown = false;
    QVariant FLabelOrganization;
    std::unique_ptr<TDBData> FDepartments;
    std::unique_ptr<TDBData> FUsers;
    std::unique_ptr<TDBData> FDocTypes;
    TDataSetModel* FDepartmentsModel;
    TDataSetModel* FUsersModel;
    TDataSetModel* FDocTypesModel;
};
