#pragma once

// A responsible person of a storage: the employee (of the storage's organisation, or of a
// contractor that fells and ships at its cutting area), what the person does there and from when
// to when. A contractor's employee may only account the stock: releasing wood and material
// responsibility stay with the storage's own people.

#include "ufmBaseGridCard.h"
#include "ufrmStoragesAdd.h"

#include <memory>

class TCheckEdit;
class TDataSetModel;
class TDateEdit;
class TLookupComboBox;

class TfrmStoragesAddMol : public TfmBaseGridCard {
    Q_OBJECT
public:
    explicit TfrmStoragesAddMol(const TFormArgs& args);
    ~TfrmStoragesAddMol() override;

    // The storage's organisation and cutting area (0: none) decide whom the list offers.
    void Prepare(int storageOrganization, int cuttingArea);
    void SetPerson(const TStoragePerson& person);
    TStoragePerson Person() const { return FPerson; }
    // Checks the dialog and reads the names of the employee's organisation and post.
    bool Save() override;
    // The organisation of the chosen employee (0 when none is chosen).
    int EmployeeOrganization() const;

    TLookupComboBox* lcbEmployee;
    TCheckEdit* chbUchet;
    TCheckEdit* chbOtpusk;
    TCheckEdit* chbMol;
    TDateEdit* deDateStart;
    TDateEdit* deDateEnd;

protected:
    void OnNewRecord() override;

private:
    void EmployeeChanged();
    QString EmployeeCell(const QString& field) const;
    std::unique_ptr<TDBData> FEmployees;
    TDataSetModel* FModel;
    int FStorageOrganization = 0;
    TStoragePerson FPerson;
};
