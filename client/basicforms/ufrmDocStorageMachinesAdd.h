#pragma once

// The card of one vehicle of a storage document: plates of the vehicle and its trailer, the
// driver (an employee, or a name typed), the place of discharge, the trailer's label and the
// shipper, carrier and consignee (an organisation, or a name typed).
//
// Embedded in the document card (SetInner) the card only writes into the list's row and queues
// it, with the display names the list shows; the document card sends the queue when it saves.
// Opened from the list used on its own, the card asks for the storage document and saves at once.

#include "ufmBaseGridCard.h"

#include <memory>

class TButtonEdit;
class TDataSetModel;
class TLookupComboBox;
class TTextEdit;

class TfrmDocStorageMachinesAdd : public TfmBaseGridCard {
    Q_OBJECT
public:
    explicit TfrmDocStorageMachinesAdd(const TFormArgs& args);
    ~TfrmDocStorageMachinesAdd() override;

    // Embedded: the document (0 for one not saved yet) is the document card's; nothing is sent.
    void SetInner(bool inner, int docStorageId);
    bool IsInner() const { return FInner; }
    int DocStorageId() const { return FDocStorageId; }
    // The document chosen for a vehicle of the list used on its own.
    void SetDocument(int docStorageId, const QString& numberDoc);

    void InitCard(int workMode, TDBData* listData) override;
    bool Save() override;
    // What the list shows beside the saved fields: the names of the chosen driver and
    // organisations (or the texts typed instead) and the plates.
    void WriteDisplayNames(TDBData& data) const;

    TButtonEdit* beDocStorage;
    TLookupComboBox* lcbEmployeeDrive;
    TTextEdit* edEmployeeDrive;
    TTextEdit* edNumberMachine;
    TTextEdit* edNumberTrailer;
    TTextEdit* edDischargePlace;
    TTextEdit* edLabelNumber;
    TLookupComboBox* lcbShipper;
    TLookupComboBox* lcbCarrier;
    TLookupComboBox* lcbConsignee;
    TTextEdit* edConsignee;

private:
    void LoadLookups();
    void ChooseDocument();
    void ChooseOrganization(TLookupComboBox* editor);
    void ChooseDriver();
    bool FInner = false;
    int FDocStorageId = 0;
    QString FNumberDoc;
    std::unique_ptr<TDBData> FOrganizations;
    std::unique_ptr<TDBData> FEmployees;
    TDataSetModel* FShipperModel;
    TDataSetModel* FCarrierModel;
    TDataSetModel* FConsigneeModel;
    TDataSetModel* FEmployeeModel;
    QWidget* FDocRow = nullptr;
    QWidget* FDocLabel = nullptr;
};
