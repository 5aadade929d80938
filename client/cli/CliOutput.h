#pragma once

#include <QByteArray>
#include <QString>

// Prints the answer of one call: the result to stdout in the given format (table, csv or json),
// each error record to stderr as "<mes_type>: <message>". Returns 0 when the answer carried no
// error records, 1 otherwise.
int printCallAnswer(const QByteArray& answer, const QString& format);
