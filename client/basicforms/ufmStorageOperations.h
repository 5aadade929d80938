#pragma once

// The journal of storage operations ("Реестр движения по складам"): every operation of the storage
// documents of a period, by owner type and department, document types (required), status, basis,
// the storages and organisations on both sides, the responsible person, the vehicle, the label,
// the wood's attributes and the order's storages. Rows are grouped by the storage of the
// operation with their sums; a row opens its document's card or its storage's card.

#include "uStorageJournalFilter.h"
#include "ufmBaseGridFilterDep.h"

#include <functional>
#include <memory>

class QCheckBox;
class QProgressBar;
class QRadioButton;
class TButtonEdit;
class TCheckComboBox;
class TComboBox;
class TDataSetModel;
class TDateEdit;
class TTextEdit;

class TfmStorageOperations : public TfmBaseGridFilterDep {
    Q_OBJECT
public:
    explicit TfmStorageOperations(const TFormArgs& args);
    ~TfmStorageOperations() override;

    void ApplyFilter() override;
    void DataSetEdit() override;
    void UpdateActions() override;

    // "0" owner, "1" department, "2" complex of services.
    QString OwnerType() const;
    // The deepest chosen department and its level, else the user's.
    int QueryDepartment() const;
    int QueryLevel() const;
    // The checked document types, in list order.
    QList<int> CheckedDocTypes() const;
    // What the journal's own editors add to the filter, with the period already checked.
    TJournalConditions Conditions(const TJournalPeriod& period) const;
    // Opens the storage card of the current row.
    void OpenStorageCard();

    // Opens a chooser list and answers the chosen key (invalid when none); tests replace it.
    std::function<QVariant(const QString& className, const QString& formName, const QVariant& current)>
        Chooser;

    QWidget* pnOwnerType;
    QRadioButton* rbOrganization;
    QRadioButton* rbDepartment;
    QRadioButton* rbOrgHarv;
    TDateEdit* cxdeBegin;
    TDateEdit* cxdeEnd;
    TCheckComboBox* cxccbDocTypes;
    TLookupComboBox* cxlcbStatus;
    TLookupComboBox* cxlcbBasisType;
    TLookupComboBox* cxlcbStorageLeave;
    TLookupComboBox* cxlcbOrgLeave;
    TLookupComboBox* cxlcbStoragePosting;
    TLookupComboBox* cxlcbOrgPosting;
    TLookupComboBox* cxlcbEmployee;
    TButtonEdit* cxbeMachine;
    TTextEdit* cxteLabelNumber;
    TTextEdit* cxteQuarter;
    TTextEdit* cxteOutlined;
    TLookupComboBox* cxlcbSpecies;
    TLookupComboBox* cxlcbSortiment;
    TLookupComboBox* cxlcbSort;
    TLookupComboBox* cxlcbDiamGroup;
    TTextEdit* cxteLengthFrom;
    TTextEdit* cxteLengthTo;
    TComboBox* cxcbTechnicalFit;
    TComboBox* cxcbCounterpartyKind;
    QCheckBox* chbOnlyOrder;
    QCheckBox* chbExcludeOrder;
    QProgressBar* pbLoad;
    QAction* actStorageCard = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LoadEmployees();
    void LoadDocTypes();
    // Gives the editor a choose button that opens the list and puts the chosen key into it.
    void AddChooseButton(TLookupComboBox* editor, const QString& className, const QString& formName);

    std::unique_ptr<TDBData> FEmployees;
    std::unique_ptr<TDBData> FStorageRow;
    TDataSetModel* FEmployeesModel;
    bool FShownBefore = false;
};
