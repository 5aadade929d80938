/*
 * Builds an RTF document as bytes. Paragraph and Row append to a body buffer in call order, and
 * Finish wraps that body in the header with the font table, A4 paper size and margins. Row places
 * cell edges from the column widths given to the constructor, and every text passes through
 * Escape.
 */
#include "TRtfWriter.h"

#include <utility>

namespace {

// Left and any value not named in the switch give \ql.
QByteArray AlignWord(TRtfWriter::TAlign align) {
    switch (align) {
    case TRtfWriter::TAlign::Centre:
        return "\\qc";
    case TRtfWriter::TAlign::Right:
        return "\\qr";
    case TRtfWriter::TAlign::Left:
        break;
    }
    return "\\ql";
}

} // namespace

TRtfWriter::TRtfWriter(QList<int> widthsTwips)
    : FWidths(std::move(widthsTwips)) {}

QByteArray TRtfWriter::Escape(const QString& text) {
    QByteArray out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u == u'\n') {
            out += "\\line ";
        } else if (u == u'\r') {
            continue;
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u >= 0x20 && u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x20) {
            continue; // other control characters have no place in a printed text
        } else {
            // RTF reads N as a signed 16-bit number; "?" is what a reader without Unicode shows.
            out += "\\u" + QByteArray::number(static_cast<qint16>(u)) + '?';
        }
    }
    return out;
}

void TRtfWriter::Paragraph(const QString& text, TAlign align, bool bold, int pointSize) {
    // \fs counts half-points, so the default 10 points writes \fs20; \plain drops the previous
    // paragraph's character formatting.
    FBody += "\\pard\\plain" + AlignWord(align) + "\\fs" + QByteArray::number(pointSize * 2) +
             (bold ? "\\b " : " ") + Escape(text) + (bold ? "\\b0" : "") + "\\par\n";
}

void TRtfWriter::Row(const QList<TCell>& cells) {
    // \trgaph60 sets half the gap between cells to 60 twips, and \trleft0 starts the row at the
    // left margin.
    QByteArray row = "\\trowd\\trgaph60\\trleft0";
    int column = 0;
    int right = 0;
    for (const TCell& cell : cells) {
        // \cellx takes each cell's right edge, not its width, so widths add up. With widths 2000,
        // 1100 and 1100, a cell spanning the first two ends at 3100 and the next at 4200. Columns
        // beyond the given widths count as 1500 twips, and a span below 1 counts as 1.
        for (int i = 0; i < qMax(cell.span, 1); ++i, ++column)
            right += column < FWidths.size() ? FWidths[column] : 1500;
        row += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\"
               "brdrw10"
               "\\cellx" +
               QByteArray::number(right);
    }
    row += '\n';
    // The cell texts follow the cell definitions in the same order; each ends with \cell, and the
    // row ends with \row.
    for (const TCell& cell : cells)
        row += "\\pard\\plain\\intbl" + AlignWord(cell.align) + "\\fs20" + (cell.bold ? "\\b " : " ") +
               Escape(cell.text) + (cell.bold ? "\\b0" : "") + "\\cell\n";
    FBody += row + "\\row\n";
}

QByteArray TRtfWriter::Finish() const {
    // \ansicpg1251 names the code page a reader falls back to; every non-ASCII character is a
    // \u escape anyway.
    return "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\n{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}\n"
           "\\paperw11906\\paperh16838\\margl850\\margr850\\margt850\\margb850\n" +
           FBody + "}\n";
}
