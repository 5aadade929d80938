#pragma once

// The storages list and the storage chooser of other forms: owner type and the four department
// levels, responsible person, kind, activity, state, opening period, forest quarter and taxation
// unit. Closed storages are shown in their own colour. A storage under no correction can be
// blocked for a balance correction, one under correction released; one with coordinates is shown
// on the web map.

#include "uRunProgram.h"
#include "ufmBaseGridFilterDep.h"

class QRadioButton;
class TComboBox;
class TDataSetModel;
class TDateEdit;
class TTextEdit;

// The wood document a storage list or card works for (set by the wood document card); id 0 when
// there is none.
struct TWoodDocContext {
    int id = 0;
    QString fioWoodUse;
    int departmentId = 0;
    int typeId = 0;
};

class TfrmStorages : public TfmBaseGridFilterDep {
    Q_OBJECT
public:
    explicit TfrmStorages(const TFormArgs& args);
    ~TfrmStorages() override;

    void ApplyFilter() override;
    void DataSetInsert() override;
    void DataSetEdit() override;
    void DataSetDelete() override;
    void UpdateActions() override;

    // The owner type of the radio buttons: "0" owner, "1" department, "2" complex of services.
    QString OwnerType() const;
    // The department and its level the list asks for: the deepest chosen one, else the user's;
    // in selection mode a user of group post 33 looks one level higher.
    int QueryDepartment() const;
    int QueryLevel() const;
    // The 17 parameters of storages_get for the editors' values and the owner type.
    QStringList StoragesParams(const QString& ownerType) const;
    // The address "Показать на карте" opens for the current row; empty without coordinates.
    QString CurrentMapURL() const;

    // Blocks the current storage for a balance correction (the correction dialog).
    void OpenCorrection();
    // Releases the current storage: its open correction is cancelled.
    void CancelCorrection();
    void ShowOnMap();

    TWoodDocContext WoodDoc;
    // Opens the map's address; a test reads it instead.
    TProgramRunner Runner = RunProgram;

    QWidget* pnOwnerType;
    QRadioButton* rbOwner;
    QRadioButton* rbDepartment;
    QRadioButton* rbComplex;
    TLookupComboBox* cxlcbMOL;
    TLookupComboBox* cxlcbStorageType;
    TLookupComboBox* cxlcbAktKind;
    TComboBox* cxcbState;
    TDateEdit* cxDateFrom;
    TDateEdit* cxDateTo;
    TTextEdit* edQuarter;
    TTextEdit* edOutlined;
    QAction* actCorrection;
    QAction* actCorrectionCancel;
    QAction* actShowMap;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LoadEmployees();
    std::unique_ptr<TDBData> FEmployees;
    TDataSetModel* FEmployeesModel;
    bool FShownBefore = false;
};
