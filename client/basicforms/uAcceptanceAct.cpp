/*
 * Builds the acceptance act from the card's plain input and lays it out as a report document.
 * BuildAcceptanceAct turns the stored signs and fills missing texts and dates with kNoNumber. It
 * pairs dispatched and accepted rows by position and sums the turned values. AcceptanceActReport
 * places those texts into fields, two three-column bands, a totals row and closing lines,
 * formatting each total with AcceptanceActNumber. Saving and previewing both go through
 * AcceptanceActReport, so they share one layout.
 */
#include "uAcceptanceAct.h"

#include "TReportPreview.h"

#include <QLocale>

#include <cmath>

namespace {

const QString kNoNumber = QStringLiteral("б/н");

// Whitespace-only text counts as missing, and kept text is printed trimmed.
QString OrNoNumber(const QString& text) {
    return text.trimmed().isEmpty() ? kNoNumber : text.trimmed();
}

QString DateOrNoNumber(const QDate& date) {
    // An invalid date, including a default QDate the card left unset, prints as kNoNumber rather
    // than an empty string.
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : kNoNumber;
}

// A stored value with its sign turned; an empty one prints "0". Adding 0.0 keeps a turned zero
// from printing as "-0".
double Turned(double value, bool empty) {
    return empty ? 0.0 : -value + 0.0;
}

} // namespace

QString AcceptanceActNumber(double value) {
    // NaN and infinities print as "0" instead of "nan" or "inf".
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // Rounds to three decimals first, then strips trailing zeros and a bare point. 12.5 gives
    // "12.500" and then "12.5", and 10 gives "10.000", then "10." and "10". -0.0004 rounds to a
    // negative zero that the added 0.0 turns into "0.000", and so "0".
    QString text = QString::number(std::round(value * 1000.0) / 1000.0 + 0.0, 'f', 3);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

TAcceptanceAct BuildAcceptanceAct(const TAcceptanceActInput& input) {
    TAcceptanceAct act;
    act.title = QStringLiteral("Акт приемки лесопродукции");
    // Left empty, so the report prints the underscore blank in the act number field.
    act.number = QString();
    act.dateShipment = DateOrNoNumber(input.dateDoc);
    act.dateAcceptance = DateOrNoNumber(input.printDate);
    act.shipper = OrNoNumber(input.orgLeaveShortName);
    act.contractNumber = OrNoNumber(input.basisDocumentNumber);
    act.contractDate = DateOrNoNumber(input.basisDocumentDate);
    act.consignee = OrNoNumber(input.organizationConsigneeName);
    act.numberDoc = OrNoNumber(input.numberDoc);
    // Line i shows the i-th accepted operation beside the i-th dispatched row; what one side has
    // more of is printed with the other side blank.
    const qsizetype count = qMax(input.current.size(), input.previous.size());
    for (qsizetype i = 0; i < count; ++i) {
        TAcceptanceActLine line;
        if (i < input.previous.size()) {
            const TAcceptanceActRow& p = input.previous[i];
            // A stored -12 becomes 12 on the act; an empty quantity becomes 0 whatever was stored.
            const double q = Turned(p.quantity, p.emptyQuantity);
            const double v = Turned(p.volume, p.emptyVolume);
            line.previousName = p.name;
            line.previousQuantity = AcceptanceActNumber(q);
            line.previousVolume = AcceptanceActNumber(v);
            // Totals add the unrounded turned values; they are rounded only when the report
            // formats them.
            act.totalPreviousQuantity += q;
            act.totalPreviousVolume += v;
        }
        if (i < input.current.size()) {
            const TAcceptanceActRow& c = input.current[i];
            const double q = Turned(c.quantity, c.emptyQuantity);
            const double v = Turned(c.volume, c.emptyVolume);
            line.currentName = c.name;
            line.currentQuantity = AcceptanceActNumber(q);
            line.currentVolume = AcceptanceActNumber(v);
            act.totalCurrentQuantity += q;
            act.totalCurrentVolume += v;
        }
        // A line is appended for every index, so with three previous rows and two current ones the
        // third line has its current cells empty.
        act.lines << line;
    }
    return act;
}

TReportDocument AcceptanceActReport(const TAcceptanceAct& act) {
    TReportDocument r;
    r.title = act.title;
    const QString blank = QStringLiteral("____________________");
    // The contract field joins number and date with " от ", so a missing contract prints "б/н от
    // б/н".
    r.fields = {
        {QStringLiteral("№ акта"), act.number.isEmpty() ? blank : act.number},
        {QStringLiteral("Дата отгрузки"), act.dateShipment},
        {QStringLiteral("Дата приемки"), act.dateAcceptance},
        {QStringLiteral("Грузоотправитель:"), act.shipper},
        {QStringLiteral("По договору:"), act.contractNumber + QStringLiteral(" от ") + act.contractDate},
        {QStringLiteral("Грузополучатель:"), act.consignee},
        {QStringLiteral("Место составления:"), blank},
        {QStringLiteral("Номер документа ВЕРДА:"), act.numberDoc},
    };
    const QList<TReportColumn> columns = {{QStringLiteral("Наименование"), false, 24},
                                          {QStringLiteral("Кол-во"), true, 13},
                                          {QStringLiteral("Объем"), true, 13}};
    // Both bands share the same three columns; each row and the totals list their six cells in
    // band order, previous then current.
    r.bands = {{QStringLiteral("Номенклатура по отпуску"), columns},
               {QStringLiteral("Номенклатура по приемке"), columns}};
    for (const TAcceptanceActLine& l : act.lines)
        r.rows << QStringList{l.previousName, l.previousQuantity, l.previousVolume,
                              l.currentName,  l.currentQuantity,  l.currentVolume};
    r.totals = {QStringLiteral("Итого:"),
                AcceptanceActNumber(act.totalPreviousQuantity),
                AcceptanceActNumber(act.totalPreviousVolume),
                QStringLiteral("Итого:"),
                AcceptanceActNumber(act.totalCurrentQuantity),
                AcceptanceActNumber(act.totalCurrentVolume)};
    r.closing = {
        QString(), QStringLiteral("Принял: ______________________________"),
        QStringLiteral("Отпустил: ____________________________"), QString(),
        QStringLiteral("С правилами приемки лесоматериалов по количеству, качеству и комплектности все лица, "
                       "подписывающие настоящий акт, ознакомлены и предупреждены о том, что они несут "
                       "ответственность за подписание акта, содержащие данные не соответствующие "
                       "действительности.")};
    return r;
}

bool SaveAcceptanceActPdf(const TAcceptanceAct& act, const QString& fileName) {
    return AcceptanceActReport(act).WritePdf(fileName);
}

void PreviewAcceptanceAct(QWidget* parent, const TAcceptanceActInput& input) {
    // The preview is modal and lives on the stack, so this returns only after the dialog closes.
    TReportPreview preview(AcceptanceActReport(BuildAcceptanceAct(input)), parent);
    preview.exec();
}
