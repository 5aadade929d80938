#include "ufrmDocStorageMachines.h"

#include "TClientDataSet.h"
#include "uEditors.h"
#include "uFormFactory.h"
#include "uListFilter.h"
#include "ufrmDocStorageMachinesAdd.h"

#include <QAction>
#include <QSplitter>
#include <QToolButton>

#include <memory>

namespace {

const QString kCardClass = QStringLiteral("TfrmDocStorageMachinesAdd");
const QString kCardForm = QStringLiteral("frmDocStorageMachinesAdd");

// The integer in a field of a row; 0 when it is empty or missing.
int RowInt(const TClientDataSet* ds, int row, const QString& field) {
    if (!ds || !ds->Active() || row < 0 || row >= ds->RecordCount())
        return 0;
    const int col = ds->FieldDefs().IndexOf(field);
    return col < 0 || ds->CellIsNull(row, col) ? 0 : ds->CellValue(row, col).toInt();
}

QString RowText(const TClientDataSet* ds, int row, const QString& field) {
    if (!ds || !ds->Active() || row < 0 || row >= ds->RecordCount())
        return {};
    const int col = ds->FieldDefs().IndexOf(field);
    return col < 0 ? QString() : ds->CellText(row, col);
}

} // namespace

TfrmDocStorageMachines::TfrmDocStorageMachines(const TFormArgs& args)
    : TfmBaseGrid(args)
    , edNumberMachine(new TTextEdit(this))
    , edDischargePlace(new TTextEdit(this))
    , cxDateFrom(new TDateEdit(this))
    , cxDateTo(new TDateEdit(this)) {
    setWindowTitle(QStringLiteral("Транспортные средства"));
    ReadFormDescription();
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("doc_storage_machine_id");
    edNumberMachine->setObjectName(QStringLiteral("edNumberMachine"));
    FieldBinding::setFieldName(edNumberMachine, QStringLiteral("a.number_machine"));
    edDischargePlace->setObjectName(QStringLiteral("edDischargePlace"));
    FieldBinding::setFieldName(edDischargePlace, QStringLiteral("a.discharge_place"));
    cxDateFrom->setObjectName(QStringLiteral("cxDateFrom"));
    cxDateTo->setObjectName(QStringLiteral("cxDateTo"));
    // The vehicles of the documents of the last months.
    const QDate today = ServerToday();
    cxDateFrom->setEditValue(QDate(today.year(), today.month(), 1).addMonths(-2).startOfDay());
    cxDateTo->setEditValue(today.startOfDay());
    AddParamEditor(QStringLiteral("Дата документа с:"), cxDateFrom);
    AddParamEditor(QStringLiteral("по:"), cxDateTo);
    AddParamEditor(QStringLiteral("Гос. номер:"), edNumberMachine);
    AddParamEditor(QStringLiteral("Место разгрузки:"), edDischargePlace);
    SetLoadOnDemand(true);
}

void TfrmDocStorageMachines::SetIsInner(bool value) {
    FIsInner = value;
    // Embedded, the list is a page of the document card: no window of its own, no parameters
    // (the document is the only one), and no save of its own (the card saves).
    if (value && isWindow())
        setWindowFlags(Qt::Widget);
    SetLoadOnDemand(!value);
    // The scroll area around the parameter panel follows the panel's own visibility.
    pnParam->setVisible(!value);
    if (QWidget* params = cxspltrParam->widget(0))
        params->setVisible(!value);
    btSave->setVisible(!value);
    btParamClear->setVisible(!value);
    actSave->setEnabled(!value);
}

void TfrmDocStorageMachines::SetDocStorageId(int docStorageId) {
    FDocStorageId = docStorageId;
    ApplyFilter();
}

TFilterParams TfrmDocStorageMachines::MachinesFilter() const {
    TFilterParams f = BuildFilterParams(this);
    if (!FIsInner)
        AddDateRange(f, QStringLiteral("d.date_doc"), cxDateFrom, QStringLiteral("d.date_doc"), cxDateTo);
    return f;
}

void TfrmDocStorageMachines::ApplyFilter() {
    if (FIsInner) {
        // A document not saved yet has no vehicles: "0" answers the columns without rows.
        LoadList(QStringLiteral("doc_storage_machines_get"),
                 {Token(), QString(), QString(), QString(), QString::number(qMax(FDocStorageId, 0))});
        return;
    }
    if (!CheckDateRange(cxDateFrom, cxDateTo))
        return;
    const TFilterParams f = MachinesFilter();
    LoadList(QStringLiteral("doc_storage_machines_get"),
             {Token(), f.fields, f.values, f.operators,
              FDocStorageId > 0 ? QString::number(FDocStorageId) : QString()});
}

void TfrmDocStorageMachines::DataSetInsert() {
    OpenVehicleCard(0);
}

void TfrmDocStorageMachines::DataSetEdit() {
    if (!HasRows())
        return;
    // Alone, only a saved vehicle is edited; embedded, a vehicle added since the card opened is
    // still a row of the queue and is edited there.
    if (!FIsInner && RowInt(dbBase->DataSet(), dbBase->DataSet()->CurrentRow(), FFormInfo.keyfield) <= 0)
        return;
    OpenVehicleCard(1);
}

void TfrmDocStorageMachines::DataSetDelete() {
    if (!FIsInner) {
        DeleteCurrent(QStringLiteral("doc_storage_machines_del"));
        return;
    }
    if (!HasRows())
        return;
    TfmBaseForm::DataSetDelete();
    MarkChanged();
}

void TfrmDocStorageMachines::DataSetSave() {
    if (FIsInner || !dbBase)
        return;
    if (CommitData(dbBase.get(), QStringLiteral("doc_storage_machines_set")) &&
        CommitData(dbBase.get(), QStringLiteral("doc_storage_machines_del")))
        SetDataModify(dbBase->CoreActionCount() > 0);
}

void TfrmDocStorageMachines::OpenVehicleCard(int workMode) {
    if (!FIsInner) {
        OpenCard(kCardClass, kCardForm, workMode);
        return;
    }
    // Embedded: the card only writes into the row and queues it; re-reading the list, as a card
    // of a list used alone does, would drop what is queued.
    if (!dbBase)
        ApplyFilter();
    if (!dbBase || !dbBase->DataSet() || !dbBase->DataSet()->Active())
        return;
    const QVariant key = workMode == 0 ? QVariant(0) : CurrentValue(FFormInfo.keyfield);
    std::unique_ptr<QWidget> form(CreateFormByName(kCardClass, kCardForm, this, {}, key, false, false));
    auto* card = dynamic_cast<TfrmDocStorageMachinesAdd*>(form.get());
    if (!card) {
        ClaimFront();
        return;
    }
    card->SetInner(true, FDocStorageId);
    bool ok = false;
    try {
        card->InitCard(workMode, dbBase.get());
        ok = ExecCard(card) == QDialog::Accepted;
    } catch (...) {
        ClaimFront();
        throw;
    }
    ClaimFront();
    if (ok)
        MarkChanged();
}

void TfrmDocStorageMachines::MarkChanged() {
    SetDataModify(true);
    UpdateActions();
    emit VehiclesChanged();
}

bool TfrmDocStorageMachines::HasUnsavedChanges() const {
    return dbBase && dbBase->CoreActionCount() > 0;
}

bool TfrmDocStorageMachines::SaveForDocument(int docStorageId) {
    if (docStorageId <= 0)
        return false;
    FDocStorageId = docStorageId;
    if (!dbBase || !dbBase->DataSet() || !dbBase->DataSet()->Active())
        return true; // never shown: nothing was queued
    TClientDataSet* ds = dbBase->DataSet();
    QVariantList deleted;
    {
        // Every queued row goes to this document: a new document's key is known only now.
        const int column = ds->FieldDefs().IndexOf(QStringLiteral("doc_storage_id"));
        for (const auto& entry : dbBase->CoreActionList()) {
            const TCoreAction& a = entry.second;
            if (a.oper == catDelete) {
                if (!a.id.isNull())
                    deleted << a.id;
                continue;
            }
            const int uidColumn = ds->FieldDefs().IndexOf(QStringLiteral("uid"));
            const int row = uidColumn < 0 ? -1 : ds->FindRow(uidColumn, a.uid);
            if (row >= 0 && column >= 0)
                ds->SetCellInteger(row, column, docStorageId);
        }
    }
    // Re-reading with the refusals in between would lose the queue: it is read once at the end.
    const bool sent = CommitData(dbBase.get(), QStringLiteral("doc_storage_machines_set"), false) &&
                      CommitData(dbBase.get(), QStringLiteral("doc_storage_machines_del"), false);
    if (!sent || dbBase->CoreActionCount() > 0)
        return false;
    // A refused delete has been said and its row comes back with the list; the save failed.
    ApplyFilter();
    bool refused = false;
    if (dbBase && dbBase->DataSet() && dbBase->DataSet()->Active())
        for (const QVariant& id : deleted)
            refused = refused || dbBase->DataSet()->FindRow(
                                     dbBase->DataSet()->FieldDefs().IndexOf(FFormInfo.keyfield), id) >= 0;
    SetDataModify(false);
    return !refused;
}

TDocStorageMachineInfo TfrmDocStorageMachines::MachineInfo() const {
    const TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->RecordCount() == 0)
        return {};
    return {RowInt(ds, 0, QStringLiteral("machine_id")), RowText(ds, 0, QStringLiteral("number_machine")),
            RowText(ds, 0, QStringLiteral("number_trailer"))};
}

int TfrmDocStorageMachines::CurrentRowInt(const QString& field) const {
    const TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
    return ds ? RowInt(ds, ds->CurrentRow(), field) : 0;
}

int TfrmDocStorageMachines::CurrentShipperId() const {
    return CurrentRowInt(QStringLiteral("organization_shipper_id"));
}

int TfrmDocStorageMachines::CurrentCarrierId() const {
    return CurrentRowInt(QStringLiteral("organization_trans_customer_id"));
}

int TfrmDocStorageMachines::CurrentConsigneeId() const {
    return CurrentRowInt(QStringLiteral("organization_consignee_id"));
}
