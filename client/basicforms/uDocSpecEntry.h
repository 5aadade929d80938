#pragma once

// What the storage document card hands its line dialogs and what it takes back. The
// card turns the results into signed operations; the dialogs never touch the card's queue. The
// dialogs are created through the form factory by class name and reached through these
// interfaces, so the card builds and runs before (and without) any particular dialog.

#include "uDocStorageMachineInfo.h"

#include <QString>
#include <QVector>

// One operation already among the card's lines (saved or queued), signed as stored.
struct TSpecOperation {
    int nomenclatureId = 0;
    int quantity = 0;
    double volume = 0;
};

// Everything a dialog is opened with.
struct TSpecEntryContext {
    QString code;             // code_doc_storage of the document type, "003", "011", ...
    int docStorageTypeId = 0; // doc_storage_type_id
    int storageId = 0;        // FIDStorage: the storage whose stock is offered (-1 / 0: none chosen)
    TDocStorageMachineInfo machine;
    QVector<TSpecOperation> operations; // the card's lines, for what they already take
};

// A line entered by hand or taken from stock.
struct TSpecEntryLine {
    int nomenclSrcId = 0;
    QString nomenclSrcName;
    int nomenclDstId = 0;
    QString nomenclDstName;
    int quantity = 0;
    double volume = 0;
    QString tag;           // label number, may be empty
    int transportType = 0; // 1 "Машина", 2 "Прицеп", 0 none
};

// A source row of a conversion.
struct TSpecConversionSource {
    int nomenclatureId = 0;
    QString nomenclatureName;
    int quantityOut = 0;
    double volumeOut = 0;
};

// The result of a conversion (codes 011, 012): the target product and what it is made of.
struct TSpecConversion {
    int nomenclatureId = 0; // FIDNomenclature
    QString nomenclatureName;
    int quantity = 0;       // FQuantity
    double volume = 0;      // FVolume
    QVector<TSpecConversionSource> sources;
};

// TfrmDocsStoragesSpecAdd (one line) and TfrmDocsStoragesSpecAddMove (several) implement it.
class ISpecLineDialog {
public:
    virtual ~ISpecLineDialog() = default;
    virtual void PrepareEntry(const TSpecEntryContext& context) = 0;
    // Runs the dialog modally; true on OK.
    virtual bool RunEntry() = 0;
    virtual QVector<TSpecEntryLine> EnteredLines() const = 0;
};

// TfrmDocsStoragesSpecProc implements it.
class ISpecConversionDialog {
public:
    virtual ~ISpecConversionDialog() = default;
    virtual void PrepareEntry(const TSpecEntryContext& context) = 0;
    virtual bool RunEntry() = 0;
    virtual TSpecConversion EnteredConversion() const = 0;
};
