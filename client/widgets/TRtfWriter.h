#pragma once

// A small RTF writer: paragraphs (plain or bold, left or centred) and tables with borders, in
// one font. Text is written as 7-bit RTF: every character outside ASCII as a \uN? escape, so
// the file opens alike in every word processor whatever its code page.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TRtfWriter {
public:
    enum class TAlign { Left, Centre, Right };

    struct TCell {
        QString text;
        TAlign align = TAlign::Left;
        bool bold = false;
        int span = 1; // columns the cell covers
    };

    // widthsTwips: the width of each column of the tables that follow, in twips (1/1440 inch).
    explicit TRtfWriter(QList<int> widthsTwips = {});

    void Paragraph(const QString& text, TAlign align = TAlign::Left, bool bold = false, int pointSize = 10);
    void Row(const QList<TCell>& cells);
    // The whole document.
    QByteArray Finish() const;

    // Text as RTF: "\", "{" and "}" escaped, line breaks as \line, non-ASCII as \uN? (N the signed
    // 16-bit UTF-16 unit, so characters beyond the basic plane become two escapes).
    static QByteArray Escape(const QString& text);

private:
    QList<int> FWidths;
    QByteArray FBody;
};
