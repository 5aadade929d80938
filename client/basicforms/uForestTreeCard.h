#pragma once

// What the two forest tree cards share: the parent the list chose (its property "pParentId",
// above 0 for a row below another), the dates of validity checked as a range that may stay
// open, texts without the list separator "~", and the save through a field list and a value
// list.

#include <QString>
#include <QStringList>

class QWidget;
class TDateEdit;
class TTextEdit;
class TfmBaseGridCard;

// The parent key the list gave the card, as the value of parent_id: empty for the top level.
QString TreeCardParent(const QWidget* card);
// A text editor whose text cannot hold "~", which would split the value list.
void KeepOutListSeparator(TTextEdit* editor);
// The end date is empty or not before the start date; otherwise says "Не корректно задан
// диапазон дат." and puts the focus on the end date.
bool CheckOpenDateRange(TDateEdit* from, TDateEdit* to);
// A date editor's value as a value of the list ("yyyy-mm-dd"), empty for none.
QString TreeDateValue(const TDateEdit* editor);
