#pragma once

// The vehicles of a storage document: plates, driver, place of discharge, trailer label and the
// shipper, carrier and consignee they travel for.
//
// Embedded in the storage document card (SetIsInner(true) before it is shown) the list keeps
// every change in its queue: the card's own save sends them after the document is written, so a
// new document's vehicles get its key. Used on its own the list reads every vehicle the filter
// finds, its card asks for the document, and the list saves at once.
//
// How the card uses it:
//   auto* machines = dynamic_cast<TfrmDocStorageMachines*>(
//       CreateFormByName("TfrmDocStorageMachines", "frmDocStorageMachines", page));
//   machines->SetIsInner(true);
//   machines->SetDocStorageId(docId);    // 0 for a new document: nothing to read yet
//   connect(machines, &TfrmDocStorageMachines::VehiclesChanged, card, [..] { SetDataModify(true); });
//   ...
//   // after docs_storages_set answered with the document's key:
//   if (!machines->SaveForDocument(docId)) return;  // the card stays open, nothing is lost
//   const TDocStorageMachineInfo first = machines->MachineInfo();

#include "uDocStorageMachineInfo.h"
#include "ufmBaseGrid.h"

class TDateEdit;
class TTextEdit;

class TfrmDocStorageMachines : public TfmBaseGrid {
    Q_OBJECT
public:
    explicit TfrmDocStorageMachines(const TFormArgs& args);

    // Embedded in the document card: nothing is sent until the card saves.
    bool IsInner() const { return FIsInner; }
    void SetIsInner(bool value);
    // The document whose vehicles are listed; reads them again (0: no saved document, no rows).
    void SetDocStorageId(int docStorageId);
    int DocStorageId() const { return FDocStorageId; }

    // The document card's save: writes docStorageId into every queued vehicle row and sends the
    // queue through doc_storage_machines_set, then doc_storage_machines_del; then reads the
    // document's vehicles again. False when any of them was refused or not answered: what was
    // not accepted stays queued (the refusal has been shown) and a later call sends only that.
    // A new document's list stays empty until this, so the card calls it after every save.
    bool SaveForDocument(int docStorageId);
    // Queued vehicle changes not yet sent.
    bool HasUnsavedChanges() const;

    // The first vehicle (machine_id, number_machine, number_trailer); empty without rows.
    TDocStorageMachineInfo MachineInfo() const;
    // The organisations of the current vehicle row; 0 for none (or no row).
    int CurrentShipperId() const;
    int CurrentCarrierId() const;
    int CurrentConsigneeId() const;

    // The filter triple of doc_storage_machines_get for the list used on its own.
    TFilterParams MachinesFilter() const;

    void ApplyFilter() override;
    void DataSetInsert() override;
    void DataSetEdit() override;
    void DataSetDelete() override;
    void DataSetSave() override;

    TTextEdit* edNumberMachine;
    TTextEdit* edDischargePlace;
    TDateEdit* cxDateFrom;
    TDateEdit* cxDateTo;

signals:
    // A vehicle was added, changed or deleted in the queue (the embedded card is modified).
    void VehiclesChanged();

private:
    void OpenVehicleCard(int workMode);
    // The queue changed: the list (and the card it is embedded in) holds unsaved vehicles.
    void MarkChanged();
    int CurrentRowInt(const QString& field) const;
    bool FIsInner = false;
    int FDocStorageId = 0;
};
