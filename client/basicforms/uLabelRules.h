#pragma once

// The rules every label form shares: what a label number is (9 or 12 decimal digits, a 64-bit
// value), when a range "с" .. "по" is sound, and which operations a label's status allows.

#include <QList>
#include <QString>

#include <optional>

// The value of a label number: 9 or 12 digits, blanks around it aside; nothing for anything else
// (an 11-digit number, letters, an empty text).
std::optional<qint64> LabelNumberValue(const QString& text);
bool IsLabelNumber(const QString& text);

// What is wrong with a range, in the order the forms check it.
enum class TLabelRangeFault {
    None,
    FromNotNumber, // "с" given but not 9 or 12 digits
    ToNotNumber,   // "по" given but not 9 or 12 digits
    MixedLengths,  // one of 9 and one of 12 digits
    Incomplete,    // only one of the two given
    Inverted,      // "с" greater than "по"
};

// Checks a range of the texts as typed. Both empty is sound (no range). An empty "по" counts as
// "с" when emptyToIsFrom (the registration dialog), else it makes the range incomplete.
TLabelRangeFault CheckLabelRange(const QString& from, const QString& to, bool emptyToIsFrom);
// The information text of a fault; empty for None.
QString LabelRangeMessage(TLabelRangeFault fault);

inline const QString LabelNumberMessage = QStringLiteral("Номер бирки должен состоять из 9 или 12 цифр.");
inline const QString LabelRangeWrongMessage = QStringLiteral("Не корректно задан диапазон номеров бирок.");
inline const QString LabelMixedLengthsMessage =
    QStringLiteral("Номера бирок диапазона должны быть одной длины: 9 или 12 цифр.");

// The label statuses the operations know.
namespace LabelStatus {
inline constexpr int Registered = 1;
inline constexpr int Fixed = 2;
inline constexpr int Distributed = 3;
inline constexpr int Used = 4;
inline constexpr int Cancelled = 5;
inline constexpr int Reserved = 6;
} // namespace LabelStatus

// An operation: its caption, the status it gives and the statuses it may start from.
struct TLabelOperation {
    QString name;
    int target = 0;
    QList<int> from;
};

// "Закрепить", "Распределить", "Зарезервировать", "Аннулировать", in that order.
const QList<TLabelOperation>& LabelOperations();
// The operations a label in that status may undergo; all four for status 0 (no label).
QList<TLabelOperation> LabelOperationsFor(int status);
// A label in status 1 or 6 may be deleted.
bool LabelDeletable(int status);
// Operations are open for labels in status 1, 2, 3 or 6.
bool LabelOperable(int status);
