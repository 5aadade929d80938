/*
 * Turns the answer of one gateway call into text for scripts. printCallAnswer collects the
 * answer's error records, decodes the JSON object into a dataset and hands it to one of three
 * renderers. Each renderer walks the rows by column index and formats each cell through plainCell
 * or jsonCell, which choose by the column's storage kind. The result goes to stdout, which is
 * flushed before the error records are written to stderr.
 */
#include "CliOutput.h"

#include "TClientDataSet.h"
#include "uExchDB.h"
#include "uExchDBJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>

namespace {

void writeBytes(std::FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

// A cell as scripts want it: null empty, booleans true/false, numbers with ".", date and time
// "yyyy-mm-dd hh:mm:ss" (dates and times alone in their own part).
QString plainCell(const TClientDataSet& ds, int row, int column) {
    if (ds.CellIsNull(row, column))
        return {};
    // Booleans are spelled out as true/false instead of taking CellText; every other kind uses the
    // dataset's own text.
    if (StorageKindOf(ds.Fields(column)->DataType()) == TStorageKind::Boolean)
        return ds.CellValue(row, column).toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return ds.CellText(row, column);
}

QString csvQuoted(const QString& text) {
    // Only a value that holds a comma, a quote or a line break is quoted, with inner quotes
    // doubled. For example, a"b becomes "a""b", while plain text passes through unchanged.
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QJsonValue jsonCell(const TClientDataSet& ds, int row, int column) {
    if (ds.CellIsNull(row, column))
        return QJsonValue::Null;
    switch (StorageKindOf(ds.Fields(column)->DataType())) {
    // Integers go out as JSON numbers read as 64-bit values, floats as doubles and booleans as
    // true/false; any other kind falls back to the cell text.
    case TStorageKind::Integer:
        return QJsonValue(ds.CellValue(row, column).toLongLong());
    case TStorageKind::Float:
        return QJsonValue(ds.CellValue(row, column).toDouble());
    case TStorageKind::Boolean:
        return QJsonValue(ds.CellValue(row, column).toBool());
    default:
        return QJsonValue(ds.CellText(row, column));
    }
}

bool rightAligned(TFieldType t) {
    const TStorageKind k = StorageKindOf(t);
    return k == TStorageKind::Integer || k == TStorageKind::Float;
}

} // namespace

QByteArray dataSetToCsv(const TClientDataSet& ds) {
    // RFC 4180: CRLF between records, quotes only where a value needs them.
    QStringList lines;
    QStringList header;
    for (const QString& name : ds.FieldNames())
        header << csvQuoted(name);
    lines << header.join(u',');
    for (int r = 0; r < ds.RecordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < ds.FieldCount(); ++c)
            cells << csvQuoted(plainCell(ds, r, c));
        lines << cells.join(u',');
    }
    // The last record also ends in CRLF, so an empty set gives only the header line followed by
    // CRLF.
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

QByteArray dataSetToJson(const TClientDataSet& ds) {
    QJsonArray rows;
    const QStringList names = ds.FieldNames();
    for (int r = 0; r < ds.RecordCount(); ++r) {
        QJsonObject row;
        for (int c = 0; c < ds.FieldCount(); ++c)
            row.insert(names[c], jsonCell(ds, r, c));
        rows.append(row);
    }
    return QJsonDocument(rows).toJson(QJsonDocument::Indented);
}

QByteArray dataSetToTable(const TClientDataSet& ds) {
    const int cols = ds.FieldCount();
    const QStringList names = ds.FieldNames();
    std::vector<qsizetype> width(static_cast<size_t>(cols));
    std::vector<QStringList> cells(static_cast<size_t>(ds.RecordCount()));
    for (int c = 0; c < cols; ++c)
        width[static_cast<size_t>(c)] = names[c].size();
    for (int r = 0; r < ds.RecordCount(); ++r)
        for (int c = 0; c < cols; ++c) {
            // Line breaks inside a value would tear the table apart.
            QString text = plainCell(ds, r, c);
            text.replace(u'\n', u' ').replace(u'\r', u' ');
            width[static_cast<size_t>(c)] = std::max(width[static_cast<size_t>(c)], text.size());
            cells[static_cast<size_t>(r)] << text;
        }
    const auto line = [&](const QStringList& values, bool header) {
        QStringList padded;
        for (int c = 0; c < cols; ++c) {
            const auto w = static_cast<int>(width[static_cast<size_t>(c)]);
            // Only the data cells of integer and float columns are right-aligned; the header row
            // always aligns left.
            const bool right = !header && rightAligned(ds.Fields(c)->DataType());
            padded << (right ? values[c].rightJustified(w) : values[c].leftJustified(w));
        }
        QString text = padded.join(QStringLiteral(" | "));
        // The padding of the last column is trimmed, so no line ends in spaces.
        while (text.endsWith(u' '))
            text.chop(1);
        return text + u'\n';
    };
    QString out = line(names, true);
    QStringList rule;
    for (int c = 0; c < cols; ++c)
        rule << QString(width[static_cast<size_t>(c)], u'-');
    // The rule joins its dashes with "-+-" so that its crosses fall under the " | " separators of
    // the rows.
    out += rule.join(QStringLiteral("-+-")) + u'\n';
    for (const QStringList& row : cells)
        out += line(row, false);
    out += QStringLiteral("(%1 rows)\n").arg(ds.RecordCount());
    return out.toUtf8();
}

int printCallAnswer(const QByteArray& answer, const QString& format) {
    TDBHTTP reader;
    reader.GetErrorArray(answer);
    // The exit code starts from the error records alone; a decode failure below can raise it to 1,
    // but nothing lowers it.
    int exitCode = reader.ErrorArray().isEmpty() ? 0 : 1;

    const std::optional<QJsonObject> object = TDBHTTP::ToJSONObject(answer);
    if (!object) {
        // An answer that is not a JSON object is echoed as it came, with a newline added only when
        // it lacks one.
        writeBytes(stdout, answer.endsWith('\n') ? answer : answer + '\n');
    } else {
        try {
            int maxUid = 0;
            const auto ds = DecodeJsonDataSet(&*object, TJsonDecodeOptions{}, maxUid);
            // A set with no columns prints nothing, except that json prints an empty array so the
            // output still parses.
            if (ds && ds->FieldCount() > 0) {
                if (format == u"csv")
                    writeBytes(stdout, dataSetToCsv(*ds));
                else if (format == u"json")
                    writeBytes(stdout, dataSetToJson(*ds));
                else
                    writeBytes(stdout, dataSetToTable(*ds));
            } else if (format == u"json") {
                writeBytes(stdout, "[]\n");
            }
        } catch (const EDatabaseError& e) {
            writeBytes(stderr, (QStringLiteral("Ошибка: ") + e.Message() + u'\n').toUtf8());
            exitCode = 1;
        }
    }
    // stdout is flushed before the error records are written, so on a shared terminal the result
    // comes before the errors.
    std::fflush(stdout);
    for (const TError& error : reader.ErrorArray())
        writeBytes(stderr, (error.mes_type + QStringLiteral(": ") + error.message + u'\n').toUtf8());
    std::fflush(stderr);
    return exitCode;
}
