#pragma once

// Small services for editors: date limits and validation, month and year lists, the
// read-only switch and the sizing of lookup drop-downs.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QFontMetrics;
class QTableView;
class QWidget;

// The program-wide short date and date-time display formats.
inline constexpr char ShortDateFormat[] = "dd.MM.yyyy";
inline constexpr char ShortDateTimeFormat[] = "dd.MM.yyyy HH:mm:ss";

// Bounds used when a limit is given as "none".
QDate DefaultMinDate(); // 2015-01-01
QDate DefaultMaxDate(); // 2030-12-31

// The typed text read with the program-wide format: unreadable text gives min; a value outside
// [min, max] becomes the nearest bound.
QDate ValidateDateText(const QString& text, const QDate& min, const QDate& max);
// As above with date and time; unreadable text gives the earlier of now and max.
QDateTime ValidateDateTimeText(const QString& text, const QDateTime& min, const QDateTime& max,
                               const QDateTime& now);

// Earliest and latest date of the editor (a null bound means the default one), the calendar
// offers only those, and leaving the editor applies the validation rules above.
void SetDateEditLimits(QDateEdit* editor, QDate max, QDate min);
void SetDateTimeEditLimits(QDateTimeEdit* editor, QDateTime max, QDateTime min);
// The limits set above (the editor's own range when none were set).
QDateTime DateTimeEditMinimum(const QDateTimeEdit* editor);
QDateTime DateTimeEditMaximum(const QDateTimeEdit* editor);

// Twelve month names with the month numbers 1..12 as item data.
void FillMonthCombo(QComboBox* combo);
// Years from the current year + ahead down to from, the year as item data.
void FillYearCombo(QComboBox* combo, int from, int ahead);
void FillYearCombo(QComboBox* combo, int from, int ahead, int currentYear);

// Editable (enabled) or read-only: buttons follow, the background is the window colour when
// editable and the light 3-D colour when read-only; a read-only drop-down does not open.
void SetEditorEnabled(QWidget* editor, bool enabled);
bool IsEditorReadOnly(const QWidget* editor);

// Width of each lookup column: its longest text plus 20 pixels when that exceeds 150, else 150.
QList<int> LookupColumnWidths(const QList<QStringList>& columnTexts, const QFontMetrics& metrics);
// Applies LookupColumnWidths to the popup table of a lookup editor; the popup becomes as wide
// as its columns.
void LPropertiesInitPopup(QTableView* popup);
