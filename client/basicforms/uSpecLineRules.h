#pragma once

// The rules the specification dialogs share, apart from their widgets: which document codes take
// their lines from stock or ask for the transport, the input masks, what a volume method enables,
// the stack volume, the remaining figures of a stock row, and the limits of a conversion.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace SpecLineRules {

// Codes whose source is the storage's stock and whose line names a product to ship:
// 004, 005, 006, 007, 008, 009.
bool TakesStock(const QString& code);
// Codes whose line is on a vehicle or its trailer: 004, 005, 006, 009.
bool HasTransport(const QString& code);
// Codes whose quantity gives a volume through the cubature table: the stock codes and 002, 003.
bool CalculatesVolume(const QString& code);
// The stack editors follow method 2 for these: the stock codes and 003.
bool ShowsStack(const QString& code);

// The input mask of a number editor with the locale's decimal separator; a sign only where
// allowed (the quantity of a correction, code 002).
QString NumberMask(QChar decimalSeparator, bool signAllowed);
// Whether a typed text passes the mask as a whole.
bool MatchesMask(const QString& text, QChar decimalSeparator, bool signAllowed);
// A number typed with the locale's separator (or a point); nothing for an empty or bad text.
std::optional<double> ParseNumber(const QString& text, QChar decimalSeparator);

// What the volume method of the item that governs a line does to the quantity and volume.
struct TMethodEnabling {
    bool quantityEnabled = true;
    bool volumeReadOnly = false;
    bool volumeEnabled = true;
    bool quantityZero = false; // quantity set to "0"
    bool volumeCleared = false;
};
// 1 by pieces: quantity open, volume read-only; 2 by stack: quantity "0" and closed, volume
// editable; 4 quantity only: volume closed and emptied; any other: both open.
TMethodEnabling EnablingForMethod(int method);

// Stack volume: height × length × coefficient when all three are given, else 0.
double StackVolume(std::optional<double> height, std::optional<double> length,
                   std::optional<double> coefficient);
// A number with the locale's separator and the given decimals, as the dialogs show volumes.
QString FormatVolume(double value, int decimals, QChar decimalSeparator);

// A stock row's figures after a line took from it (never below zero) and after the line was
// given back.
struct TStockFigures {
    int quantity = 0;
    double volume = 0;
};
TStockFigures TakeFromStock(const TStockFigures& stock, int quantity, double volume);
TStockFigures GiveBackToStock(const TStockFigures& stock, int quantity, double volume);
// A line above what the stock row holds is refused with the conversion's messages; empty when
// it fits. Volumes compare at three decimal places.
QString StockRefusal(const TStockFigures& available, int quantity, double volume);

// A conversion's totals against its limits: "Необходимо выбрать продукцию для перевода" below
// one piece, the quantity and volume messages above the limits (volumes rounded to three
// decimal places); empty when it may be saved.
QString ConversionRefusal(int quantity, double volume, int quantityLimit, double volumeLimit);
// Rounded to three decimal places, the precision volumes are stored with.
double RoundVolume(double value);

// "wood_diam_id in (0,…)": the diameters whose value lies in [min, max]; a missing bound is
// open.
struct TDiameter {
    int id = 0;
    double value = 0;
};
QString DiameterGroupCondition(std::optional<double> minimum, std::optional<double> maximum,
                               const QList<TDiameter>& diameters);

} // namespace SpecLineRules
