#include "ufrmDocStorageMachines.h"

#include "uListFilter.h"

TfrmDocStorageMachines::TfrmDocStorageMachines(const TFormArgs& args)
    : TfmBaseGrid(args) {
    setWindowTitle(QStringLiteral("Транспортные средства"));
    ReadFormDescription();
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("doc_storage_machine_id");
}

void TfrmDocStorageMachines::SetIsInner(bool value) {
    FIsInner = value;
}

void TfrmDocStorageMachines::SetDocStorageId(int docStorageId) {
    FDocStorageId = docStorageId;
}

bool TfrmDocStorageMachines::SaveForDocument(int docStorageId) {
    FDocStorageId = docStorageId;
    return false;
}

bool TfrmDocStorageMachines::HasUnsavedChanges() const {
    return false;
}

TDocStorageMachineInfo TfrmDocStorageMachines::MachineInfo() const {
    return {};
}

int TfrmDocStorageMachines::CurrentShipperId() const {
    return 0;
}

int TfrmDocStorageMachines::CurrentCarrierId() const {
    return 0;
}

int TfrmDocStorageMachines::CurrentConsigneeId() const {
    return 0;
}

TFilterParams TfrmDocStorageMachines::MachinesFilter() const {
    return BuildFilterParams(this);
}

void TfrmDocStorageMachines::ApplyFilter() {}

void TfrmDocStorageMachines::DataSetInsert() {}

void TfrmDocStorageMachines::DataSetEdit() {}

void TfrmDocStorageMachines::DataSetDelete() {}

void TfrmDocStorageMachines::DataSetSave() {}

void TfrmDocStorageMachines::OpenVehicleCard(int) {}
