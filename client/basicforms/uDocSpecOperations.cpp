/*
 * Turns what the line and conversion dialogs return into the signed operation rows the storage
 * card queues, and holds the card's small helpers. SpecEntryOperations picks by document code:
 * Conversion for 011 and 012, a one-row entry for 003, and Move for 004 to 009. Each passes its
 * rows through Add, which drops rows without nomenclature and stamps consolidation and rank.
 * DrawConsolidation supplies the numbers, and ParseHistoryPanes reads one history log entry into
 * its two panes.
 */
#include "uDocSpecOperations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <stdexcept>

namespace {

TSpecOperationRow Operation(int nomenclatureId, const QString& name, int quantity, double volume,
                            int visible) {
    TSpecOperationRow r;
    r.nomenclatureId = nomenclatureId;
    r.nomenclatureName = name;
    r.quantity = quantity;
    r.volume = volume;
    r.visible = visible;
    return r;
}

// Operations without nomenclature are refused one by one, as the card refuses them.
void Add(TSpecEntryOperations& out, TSpecOperationRow row, int consolidation, int rank) {
    // A refused row only sets the flag; the rank and consolidation the caller already took are not
    // given back.
    if (row.nomenclatureId <= 0) {
        out.missingNomenclature = true;
        return;
    }
    row.consolidation = consolidation;
    row.rank = rank;
    out.rows.append(row);
}

// sign is 1 for 011 and -1 for 012. For 011, a product of 10 pieces and 2.5 volume made from a
// source of 4 pieces and 1.0 volume gives +10/+2.5 shown and -4/-1.0 hidden. For 012 the product
// is -10/-2.5, and, mirrored, the source gives +4/+1.0 and then -4/-1.0.
void Conversion(TSpecEntryOperations& out, const TSpecConversion& c, int sign, bool mirrored,
                int consolidation, int rank) {
    const int before = static_cast<int>(out.rows.size());
    Add(out, Operation(c.nomenclatureId, c.nomenclatureName, c.quantity * sign, c.volume * sign, 1),
        consolidation, rank);
    // The sources follow only a product that was added.
    if (out.rows.size() == before)
        return;
    for (const TSpecConversionSource& s : c.sources) {
        // Sources with no positive outgoing quantity add no rows.
        if (s.quantityOut <= 0)
            continue;
        Add(out,
            Operation(s.nomenclatureId, s.nomenclatureName, -s.quantityOut * sign, -s.volumeOut * sign, 0),
            consolidation, rank);
        if (mirrored)
            Add(out,
                Operation(s.nomenclatureId, s.nomenclatureName, s.quantityOut * sign, s.volumeOut * sign, 0),
                consolidation, rank);
    }
}

void Move(TSpecEntryOperations& out, const QString& code, const TSpecEntryLine& l, int consolidation,
          int rank) {
    // Equal source and target ids decide between a single row and the pair or triple of rows
    // below.
    const bool differ = l.nomenclSrcId != l.nomenclDstId;
    const auto tagged = [&](TSpecOperationRow r) {
        r.tag = l.tag;
        // Codes 007 and 008 never keep a transport type; every other code copies the line's.
        r.transportType =
            (code == QLatin1String("007") || code == QLatin1String("008")) ? 0 : l.transportType;
        return r;
    };
    if (code == QLatin1String("008")) {
        Add(out, tagged(Operation(l.nomenclSrcId, l.nomenclSrcName, -l.quantity, -l.volume, 1)),
            consolidation, rank);
        return;
    }
    if (code == QLatin1String("007")) {
        // For 007 a line with equal ids yields nothing. Otherwise the source is negated and
        // hidden, and the target is positive and shown.
        if (!differ)
            return;
        Add(out, tagged(Operation(l.nomenclSrcId, l.nomenclSrcName, -l.quantity, -l.volume, 0)),
            consolidation, rank);
        Add(out, tagged(Operation(l.nomenclDstId, l.nomenclDstName, l.quantity, l.volume, 1)), consolidation,
            rank);
        return;
    }
    if (!differ) {
        Add(out, tagged(Operation(l.nomenclSrcId, l.nomenclSrcName, -l.quantity, -l.volume, 1)),
            consolidation, rank);
        return;
    }
    // Other codes with differing ids: source 5 and target 6 moving 3 give 5:-3 hidden, 6:+3 hidden
    // and 6:-3 shown, so only the last row is shown for the entry.
    Add(out, tagged(Operation(l.nomenclSrcId, l.nomenclSrcName, -l.quantity, -l.volume, 0)), consolidation,
        rank);
    Add(out, tagged(Operation(l.nomenclDstId, l.nomenclDstName, l.quantity, l.volume, 0)), consolidation,
        rank);
    Add(out, tagged(Operation(l.nomenclDstId, l.nomenclDstName, -l.quantity, -l.volume, 1)), consolidation,
        rank);
}

// Null, undefined and the string "null" give empty text. Numbers use up to 15 significant digits,
// so 12 prints "12" and 2.5 prints "2.5".
QString JsonText(const QJsonValue& v) {
    if (v.isNull() || v.isUndefined())
        return {};
    if (v.isString())
        return v.toString() == QLatin1String("null") ? QString() : v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

double JsonNumber(const QJsonValue& v) {
    // Numbers stored as text may use a decimal comma: "1,25" reads as 1.25, and text that does not
    // parse reads as 0.
    return v.isDouble() ? v.toDouble() : JsonText(v).replace(u',', u'.').toDouble();
}

} // namespace

TSpecEntryOperations SpecEntryOperations(const QString& code, const QVector<TSpecEntryLine>& lines,
                                         const TSpecConversion& conversion, int rank,
                                         const std::function<int()>& drawConsolidation) {
    TSpecEntryOperations out;
    out.rank = rank;
    if (code == QLatin1String("011") || code == QLatin1String("012")) {
        const bool processing = code == QLatin1String("011");
        // A conversion is one entry: rank moves by one for the product and all its sources. It
        // falls back to the given rank when the product was refused, though a consolidation number
        // has still been drawn.
        out.rank = rank + 1;
        Conversion(out, conversion, processing ? 1 : -1, !processing, drawConsolidation(), out.rank);
        if (out.rows.isEmpty())
            out.rank = rank;
    } else if (code == QLatin1String("003")) {
        // All lines of a 003 entry share one consolidation number but each takes its own rank,
        // even a line that Add refuses.
        const int consolidation = drawConsolidation();
        for (const TSpecEntryLine& l : lines) {
            out.rank += 1;
            TSpecOperationRow r = Operation(l.nomenclSrcId, l.nomenclSrcName, l.quantity, l.volume, 1);
            r.tag = l.tag;
            Add(out, r, consolidation, out.rank);
        }
    } else if (QStringList{QStringLiteral("004"), QStringLiteral("005"), QStringLiteral("006"),
                           QStringLiteral("007"), QStringLiteral("008"), QStringLiteral("009")}
                   .contains(code)) {
        for (const TSpecEntryLine& l : lines) {
            out.rank += 1;
            // Each moved line draws its own consolidation number, shared by the one to three rows
            // Move adds for it.
            Move(out, code, l, drawConsolidation(), out.rank);
        }
    }
    return out;
}

int DrawConsolidation(QSet<int>& used, const std::function<int()>& random) {
    // 100000 numbers and a document of at most a few thousand entries: a free one comes soon;
    // the walk after many misses keeps a pathological random source from looping for ever.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int n = random();
        // Values outside 0–99999 and numbers already in used count as misses.
        if (n >= 0 && n <= 99999 && !used.contains(n)) {
            used.insert(n);
            return n;
        }
    }
    // After 1000 misses the lowest free number is taken; the throw below is reached only when all
    // 100000 are used.
    for (int n = 0; n <= 99999; ++n) {
        if (!used.contains(n)) {
            used.insert(n);
            return n;
        }
    }
    throw std::runtime_error("no free consolidation number");
}

QString NewDocNumber(const QDateTime& now, int random10to98, int storageId) {
    // Storage digits follow the random number with no separator: random 42 with storage 7 ends in
    // "-427", and with storage 0 or -1 in "-42".
    return now.toString(QStringLiteral("yyMMddhhmmss")) + u'-' + QString::number(random10to98) +
           (storageId > 0 ? QString::number(storageId) : QString());
}

THistoryPanes ParseHistoryPanes(const QString& logData) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(logData.toUtf8(), &error);
    // A malformed log and a non-object document both reach the caller as std::runtime_error.
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error(error.errorString().toStdString());
    if (!doc.isObject())
        throw std::runtime_error("not a JSON object");
    static const QList<QPair<QString, QString>> labels = {
        {QStringLiteral("activity_kind"), QStringLiteral("Вид деятельности")},
        {QStringLiteral("basic_document_type_name"), QStringLiteral("Основание складской операции")},
        {QStringLiteral("basic_document_number"), QStringLiteral("Номер основания")},
        {QStringLiteral("basic_document_date"), QStringLiteral("Дата основания")},
        {QStringLiteral("number_machine"), QStringLiteral("Госномер транспорта")},
        {QStringLiteral("number_trailer"), QStringLiteral("Госномер прицепа")},
        {QStringLiteral("employee_drive"), QStringLiteral("ФИО водителя")},
        {QStringLiteral("is_accepted"), QStringLiteral("Статус")},
    };
    THistoryPanes panes;
    const QJsonObject o = doc.object();
    // The pane lists the members in a fixed order, whatever order the object was written in.
    for (const auto& [member, label] : labels) {
        // Keys match case-insensitively, and every matching key adds its own row.
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (it.key().compare(member, Qt::CaseInsensitive) != 0)
                continue;
            QString value = JsonText(it.value());
            // Status shows "Аннулирован" only for the text "0"; anything else, including an empty
            // or null value, shows "Проведен".
            if (member == QLatin1String("is_accepted"))
                value =
                    value == QLatin1String("0") ? QStringLiteral("Аннулирован") : QStringLiteral("Проведен");
            panes.attrs.append({label, value});
        }
    }
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it.key().compare(QLatin1String("operation_storages"), Qt::CaseInsensitive) != 0)
            continue;
        // A member that is not an array yields no rows. An element that is not an object gives a
        // row with an empty name and zeros.
        for (const QJsonValue& v : it.value().toArray()) {
            const QJsonObject r = v.toObject();
            THistorySpecRow row;
            row.nomenclatureName = JsonText(r.value(QLatin1String("nomenclature_name")));
            // Quantity is truncated toward zero: 3.9 becomes 3.
            row.quantity = static_cast<int>(JsonNumber(r.value(QLatin1String("quantity"))));
            row.volume = JsonNumber(r.value(QLatin1String("volume")));
            const QString transport = JsonText(r.value(QLatin1String("transport_type")));
            // "1" and "2" match whether stored as text or as a number; any other value leaves the
            // cell empty.
            row.transportType = transport == QLatin1String("1")   ? QStringLiteral("Машина")
                                : transport == QLatin1String("2") ? QStringLiteral("Прицеп")
                                                                  : QString();
            row.labelTag = JsonText(r.value(QLatin1String("label_tag")));
            panes.spec.append(row);
        }
    }
    return panes;
}
