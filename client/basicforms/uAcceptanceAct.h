#pragma once

// The printed acceptance act of a storage document ("Акт приемки лесопродукции"): what was
// dispatched (the lines before the correction) beside what was accepted (the operations shown).
// The card fills a plain TAcceptanceActInput from its rows, signed as stored; the act turns the
// signs, prints "б/н" and "0" for what is missing and previews the result, from where it is
// printed or saved as PDF, RTF or xlsx.

#include "TReportDocument.h"

#include <QDate>
#include <QString>
#include <QVector>

class QWidget;

// One document line as the card holds it: quantity and volume signed as stored (an
// acceptance is booked negative, the act shows it positive). The empty flags tell a missing
// value from a stored zero.
struct TAcceptanceActRow {
    QString name;
    double quantity = 0;
    double volume = 0;
    bool emptyQuantity = false;
    bool emptyVolume = false;
};

struct TAcceptanceActInput {
    QString numberDoc;           // number_doc
    QDate dateDoc;               // date_doc: the date of dispatch
    QString basisDocumentNumber; // basis_document_number: the contract
    QDate basisDocumentDate;     // basis_document_date
    QString orgLeaveShortName;   // the shipper
    QString organizationConsigneeName;
    QVector<TAcceptanceActRow> current;  // the visible operations (operation_visible 1)
    QVector<TAcceptanceActRow> previous; // the lines before the correction, in their order
    QDate printDate;                     // the date of acceptance: the day the act is printed
};

// One printed line: the dispatched item on the left, the accepted one on the right; a side
// without a row is blank.
struct TAcceptanceActLine {
    QString previousName;
    QString previousQuantity;
    QString previousVolume;
    QString currentName;
    QString currentQuantity;
    QString currentVolume;
};

// The act as printed: every text in its place, numbers already formatted.
struct TAcceptanceAct {
    QString title;
    QString number;         // "№ акта"
    QString dateShipment;   // "Дата отгрузки"
    QString dateAcceptance; // "Дата приемки"
    QString shipper;        // "Грузоотправитель:"
    QString contractNumber; // "По договору:"
    QString contractDate;   // "от"
    QString consignee;      // "Грузополучатель:"
    QString numberDoc;      // "Номер документа ВЕРДА:"
    QVector<TAcceptanceActLine> lines;
    double totalPreviousQuantity = 0;
    double totalPreviousVolume = 0;
    double totalCurrentQuantity = 0;
    double totalCurrentVolume = 0;
};

// The act of input: signs turned, empties as "б/н" (texts) and "0" (numbers), previous rows
// paired with current ones by position, the previous rows left over appended, sums of the
// four numeric columns.
TAcceptanceAct BuildAcceptanceAct(const TAcceptanceActInput& input);

// A number as the act prints it: no thousands separator, a point, at most three decimals,
// no trailing zeros ("12.5", "3", "0").
QString AcceptanceActNumber(double value);

// The act as a printed form: title, fields, the two bands of the table, the totals, the
// signatures and the statement.
TReportDocument AcceptanceActReport(const TAcceptanceAct& act);

// Writes the act as PDF into fileName; false (with the reason on stderr) when it cannot.
bool SaveAcceptanceActPdf(const TAcceptanceAct& act, const QString& fileName);

// Shows the act in a modal preview that prints it and saves it as PDF, RTF or xlsx.
void PreviewAcceptanceAct(QWidget* parent, const TAcceptanceActInput& input);
