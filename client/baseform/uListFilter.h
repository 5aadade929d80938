#pragma once

// What the lists ask of their parameter panel every time: the period of two date editors, an
// optional lookup and an optional text, each added to the filter triple of a "_get" call; and
// the one "today" every form starts its periods from.

#include "uKartUtils.h"

#include <QDate>
#include <QString>

class QWidget;
class TDateTimeEditBase;
class TLookupComboBox;

// The server's date; the computer's while no server date is known.
QDate ServerToday();

// A date as the filter texts and the saving functions take it: ''yyyy-mm-dd'' (quoted twice,
// since the gateway puts the text into a statement as it is).
QString DateLiteral(const QDate& date);
QString DateLiteral(const TDateTimeEditBase* editor);

// The period from..to: fromField >= from and toField <= to.
void AddDateRange(TFilterParams& filter, const QString& fromField, const TDateTimeEditBase* from,
                  const QString& toField, const TDateTimeEditBase* to);
// field = the chosen key; nothing when nothing is chosen ("~NULL").
void AddLookup(TFilterParams& filter, const QString& field, const TLookupComboBox* editor);
// field like the text, without regard to case; nothing for an empty text.
void AddText(TFilterParams& filter, const QString& field, const QString& text);

// Both dates are there and from is not after to; otherwise says "Не корректно задан диапазон
// дат." and puts the focus on from.
bool CheckDateRange(TDateTimeEditBase* from, TDateTimeEditBase* to);
