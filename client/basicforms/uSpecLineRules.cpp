/*
 * Widget-free helpers of the specification dialogs: predicates over fixed document-code lists,
 * number masks and parsing with the locale's separator, the flags of a volume method, stack
 * volume, and three-decimal rounding. The stock arithmetic, the refusals and the diameter
 * condition follow. The stock and refusal functions all go through RoundVolume, so stored figures
 * and comparisons agree at three decimals.
 */
#include "uSpecLineRules.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace SpecLineRules {

namespace {

// Compares whole strings exactly, so "4" or " 004" matches no code.
bool OneOf(const QString& code, std::initializer_list<const char*> codes) {
    for (const char* c : codes)
        if (code == QLatin1String(c))
            return true;
    return false;
}

} // namespace

bool TakesStock(const QString& code) {
    return OneOf(code, {"004", "005", "006", "007", "008", "009"});
}

bool HasTransport(const QString& code) {
    return OneOf(code, {"004", "005", "006", "009"});
}

bool CalculatesVolume(const QString& code) {
    // Adds 002 and 003 to the six stock codes.
    return TakesStock(code) || OneOf(code, {"002", "003"});
}

bool ShowsStack(const QString& code) {
    return TakesStock(code) || code == QLatin1String("003");
}

QString NumberMask(QChar decimalSeparator, bool signAllowed) {
    // The separator is escaped in case it is a regular-expression character such as ".".
    const QString d = QRegularExpression::escape(QString(decimalSeparator));
    // With "," and no sign the mask is "[+]?([0-9]*[,])?[0-9]+". It accepts "12", "+1,5" and ",5",
    // but not "1," or "-1".
    return (signAllowed ? QStringLiteral("[+-]?([0-9]*[") : QStringLiteral("[+]?([0-9]*[")) + d +
           QStringLiteral("])?[0-9]+");
}

bool MatchesMask(const QString& text, QChar decimalSeparator, bool signAllowed) {
    const QRegularExpression re(
        QRegularExpression::anchoredPattern(NumberMask(decimalSeparator, signAllowed)));
    return re.match(text).hasMatch();
}

std::optional<double> ParseNumber(const QString& text, QChar decimalSeparator) {
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    t.replace(decimalSeparator, u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

TMethodEnabling EnablingForMethod(int method) {
    TMethodEnabling e;
    // Method 2, for example, clears quantityEnabled and sets quantityZero, leaving the rest at
    // their defaults. Methods 3, 0 or any other return the defaults.
    switch (method) {
    case 1:
        e.volumeReadOnly = true;
        break;
    case 2:
        e.quantityEnabled = false;
        e.quantityZero = true;
        break;
    case 4:
        e.volumeEnabled = false;
        e.volumeCleared = true;
        break;
    default:
        break;
    }
    return e;
}

double StackVolume(std::optional<double> height, std::optional<double> length,
                   std::optional<double> coefficient) {
    // Any missing figure gives 0, not a partial product.
    if (!height || !length || !coefficient)
        return 0;
    return *height * *length * *coefficient;
}

QString FormatVolume(double value, int decimals, QChar decimalSeparator) {
    // Fixed notation with exactly the given decimals, then the point is swapped for the separator.
    QString s = QString::number(value, 'f', decimals);
    s.replace(u'.', decimalSeparator);
    return s;
}

double RoundVolume(double value) {
    // Volumes are kept to three decimals; the small bias keeps 0.0005 steps from falling below
    // their binary neighbour.
    return std::round(value * 1000.0 + (value >= 0 ? 1e-7 : -1e-7)) / 1000.0;
}

TStockFigures TakeFromStock(const TStockFigures& stock, int quantity, double volume) {
    // Quantity and volume are clamped at zero separately. Stock {5, 1.2} less 7 pieces and 0.5
    // gives {0, 0.7}.
    return {std::max(0, stock.quantity - quantity), std::max(0.0, RoundVolume(stock.volume - volume))};
}

TStockFigures GiveBackToStock(const TStockFigures& stock, int quantity, double volume) {
    // No upper bound is applied when figures are returned.
    return {stock.quantity + quantity, RoundVolume(stock.volume + volume)};
}

QString StockRefusal(const TStockFigures& available, int quantity, double volume) {
    // Quantity is checked first; when both figures exceed the stock, only the quantity message is
    // returned.
    if (quantity > available.quantity)
        return QStringLiteral("Превышено допустимое количество имеющихся лесоматериалов");
    if (RoundVolume(volume) > RoundVolume(available.volume))
        return QStringLiteral("Превышен допустимый объем имеющихся лесоматериалов");
    return {};
}

QString ConversionRefusal(int quantity, double volume, int quantityLimit, double volumeLimit) {
    // Below one piece, the conversion is refused before the limits are looked at.
    if (quantity < 1)
        return QStringLiteral("Необходимо выбрать продукцию для перевода");
    return StockRefusal({quantityLimit, volumeLimit}, quantity, volume);
}

QString DiameterGroupCondition(std::optional<double> minimum, std::optional<double> maximum,
                               const QList<TDiameter>& diameters) {
    // The leading 0 keeps the list from ever being empty. Bounds are inclusive: with min 10, max
    // 20 and diameters {1:8},{2:12},{3:20}, the result is "wood_diam_id in (0,2,3)".
    QString s = QStringLiteral("wood_diam_id in (0");
    for (const TDiameter& d : diameters) {
        if ((minimum && d.value < *minimum) || (maximum && d.value > *maximum))
            continue;
        s += u',' + QString::number(d.id);
    }
    return s + u')';
}

} // namespace SpecLineRules
