#pragma once

#include <QByteArray>
#include <QString>

class TClientDataSet;

// Prints the answer of one call: its result set to stdout in the given format (table, csv or
// json), each error record to stderr as "<mes_type>: <message>". An answer that is not a JSON
// object is printed as it came. Returns 0 when the answer carried no error records and its rows
// decoded, 1 otherwise.
int printCallAnswer(const QByteArray& answer, const QString& format);

// The three renderings of a dataset, for the printer above and its tests.
QByteArray dataSetToCsv(const TClientDataSet& ds);
QByteArray dataSetToJson(const TClientDataSet& ds);
QByteArray dataSetToTable(const TClientDataSet& ds);
