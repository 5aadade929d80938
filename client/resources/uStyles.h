#pragma once

// Named visual styles that grids and editors use to colour rows and cells by state.
//
// The colours are chosen to stay readable with black text on light backgrounds and to keep one
// meaning per hue across the whole program: red tones for deleted / negative / expired rows,
// grey for blocked, green for completed, yellow for "soon", blue for informative data.

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

struct TcxStyle {
    QString name;
    QColor color;     // background; invalid = leave the view's own
    QColor textColor; // invalid = leave the view's own
    QFont font;

    bool HasColor() const { return color.isValid(); }
    bool HasTextColor() const { return textColor.isValid(); }
};

class TStyleRepository {
public:
    TStyleRepository();

    TcxStyle cxStyleHeader;
    TcxStyle cxStyleEdit;
    TcxStyle cxStyleReadOnly;
    TcxStyle cxStyleGroup;
    TcxStyle cxStyleGridData;
    TcxStyle cxStyleDataRed;
    TcxStyle cxStyleDataBlue;
    TcxStyle cxStyleBkgrGradientInactiveCaption;
    TcxStyle cxStyleBkgrCream;
    TcxStyle cxStyleDeleted;
    TcxStyle cxStyleBlocked;
    TcxStyle cxStyleDelBlock;
    TcxStyle cxStyleSumColumn;
    TcxStyle cxStyleSelected;
    TcxStyle cxStyleOddBackground;
    TcxStyle cxStyleProcent90_99;
    TcxStyle cxStyleProcentPlus99;
    TcxStyle cxStyleDuplicate;
    TcxStyle cxStyleDateEndSoon;
    TcxStyle cxStyleGoodComplete;
    TcxStyle cxStyleExpiredCancel;
    TcxStyle cxStyleExpired;
    TcxStyle cxStyleNegativeCancel;
    TcxStyle cxStyleNegative;

    // Every style, in declaration order.
    QList<const TcxStyle*> All() const;
    // The style of that name (without regard to case), or nullptr.
    const TcxStyle* Find(const QString& name) const;
    // Sets the point size of every style's font.
    void SetFontSize(int pointSize);
    int FontSize() const { return FFontSize; }

private:
    QList<TcxStyle*> Mutable();
    int FFontSize = 8;
};
