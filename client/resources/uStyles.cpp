/*
 * Builds the program's named colour and font styles, one member per style. Mutable lists their
 * addresses in a fixed order; All, Find and SetFontSize all walk that list, so a style left out of
 * it is neither found nor resized.
 */
#include "uStyles.h"

namespace {

// An invalid QColor, the default for the text colour, means the view's own colour is kept. The
// font starts as a default QFont with only bold, italic and strike-out set.
TcxStyle Make(const char* name, QColor color, QColor text = {}, bool bold = false, bool italic = false,
              bool strikeOut = false) {
    TcxStyle s;
    s.name = QString::fromLatin1(name);
    s.color = color;
    s.textColor = text;
    s.font.setBold(bold);
    s.font.setItalic(italic);
    s.font.setStrikeOut(strikeOut);
    return s;
}

} // namespace

// Styles built with an empty background colour change only the text colour and leave the row's own
// background.
TStyleRepository::TStyleRepository()
    : cxStyleHeader(Make("cxStyleHeader", QColor(0xE4, 0xEA, 0xF2), QColor(0x1F, 0x2D, 0x3D), true))
    , cxStyleEdit(Make("cxStyleEdit", QColor(Qt::white), QColor(Qt::black)))
    , cxStyleReadOnly(Make("cxStyleReadOnly", QColor(0xF0, 0xF0, 0xF0), QColor(0x40, 0x40, 0x40)))
    , cxStyleGroup(Make("cxStyleGroup", QColor(0xDD, 0xE6, 0xF0), QColor(0x1F, 0x2D, 0x3D), true))
    , cxStyleGridData(Make("cxStyleGridData", QColor(Qt::white), QColor(Qt::black)))
    , cxStyleDataRed(Make("cxStyleDataRed", {}, QColor(0xB0, 0x00, 0x20)))
    , cxStyleDataBlue(Make("cxStyleDataBlue", {}, QColor(0x0B, 0x4F, 0xA8)))
    , cxStyleBkgrGradientInactiveCaption(
          Make("cxStyleBkgrGradientInactiveCaption", QColor(0xD7, 0xE4, 0xF2), QColor(Qt::black)))
    , cxStyleBkgrCream(Make("cxStyleBkgrCream", QColor(0xFF, 0xF8, 0xE1), QColor(Qt::black)))
    , cxStyleDeleted(
          Make("cxStyleDeleted", QColor(0xFA, 0xDB, 0xD8), QColor(0x7A, 0x1C, 0x14), false, false, true))
    , cxStyleBlocked(Make("cxStyleBlocked", QColor(0xE0, 0xE0, 0xE0), QColor(0x60, 0x60, 0x60)))
    , cxStyleDelBlock(
          Make("cxStyleDelBlock", QColor(0xE8, 0xD5, 0xD3), QColor(0x60, 0x30, 0x30), false, false, true))
    , cxStyleSumColumn(Make("cxStyleSumColumn", QColor(0xEE, 0xF3, 0xE6), QColor(Qt::black), true))
    , cxStyleSelected(Make("cxStyleSelected", QColor(0xCC, 0xE4, 0xFF), QColor(Qt::black)))
    , cxStyleOddBackground(Make("cxStyleOddBackground", QColor(0xF6, 0xF8, 0xFB)))
    , cxStyleProcent90_99(Make("cxStyleProcent90_99", QColor(0xFF, 0xF1, 0xC2), QColor(Qt::black)))
    , cxStyleProcentPlus99(Make("cxStyleProcentPlus99", QColor(0xF9, 0xCF, 0xC9), QColor(Qt::black)))
    , cxStyleDuplicate(Make("cxStyleDuplicate", QColor(0xF3, 0xE5, 0xF5), QColor(0x4A, 0x14, 0x8C)))
    , cxStyleDateEndSoon(Make("cxStyleDateEndSoon", QColor(0xFF, 0xF4, 0xB8), QColor(Qt::black)))
    , cxStyleGoodComplete(Make("cxStyleGoodComplete", QColor(0xDC, 0xF0, 0xD8), QColor(0x1B, 0x4D, 0x1F)))
    , cxStyleExpiredCancel(
          Make("cxStyleExpiredCancel", QColor(0xF4, 0xD9, 0xD0), QColor(0x6D, 0x2A, 0x1A), false, true))
    , cxStyleExpired(Make("cxStyleExpired", QColor(0xFC, 0xE4, 0xD6), QColor(0x8A, 0x2B, 0x0E)))
    , cxStyleNegativeCancel(Make("cxStyleNegativeCancel", {}, QColor(0xB0, 0x00, 0x20), false, true))
    , cxStyleNegative(Make("cxStyleNegative", {}, QColor(0xC6, 0x28, 0x28), true)) {
    // The styles are built with default fonts, so the default size of 8 is applied to every font
    // here.
    SetFontSize(FFontSize);
}

// This order is the declaration order that All promises; a new member must also be added here.
QList<TcxStyle*> TStyleRepository::Mutable() {
    return {
        &cxStyleHeader,        &cxStyleEdit,      &cxStyleReadOnly,       &cxStyleGroup,
        &cxStyleGridData,      &cxStyleDataRed,   &cxStyleDataBlue,       &cxStyleBkgrGradientInactiveCaption,
        &cxStyleBkgrCream,     &cxStyleDeleted,   &cxStyleBlocked,        &cxStyleDelBlock,
        &cxStyleSumColumn,     &cxStyleSelected,  &cxStyleOddBackground,  &cxStyleProcent90_99,
        &cxStyleProcentPlus99, &cxStyleDuplicate, &cxStyleDateEndSoon,    &cxStyleGoodComplete,
        &cxStyleExpiredCancel, &cxStyleExpired,   &cxStyleNegativeCancel, &cxStyleNegative};
}

// Casting away const is needed only to reuse Mutable; All hands out const pointers, so nothing is
// changed through them.
QList<const TcxStyle*> TStyleRepository::All() const {
    QList<const TcxStyle*> all;
    for (TcxStyle* s : const_cast<TStyleRepository*>(this)->Mutable())
        all.append(s);
    return all;
}

// A linear, case-insensitive scan in list order; the first match is returned, and an unknown name
// gives nullptr.
const TcxStyle* TStyleRepository::Find(const QString& name) const {
    for (const TcxStyle* s : All())
        if (s->name.compare(name, Qt::CaseInsensitive) == 0)
            return s;
    return nullptr;
}

// The size is stored first, so FontSize() reports it even when there are no styles to change.
void TStyleRepository::SetFontSize(int pointSize) {
    FFontSize = pointSize;
    for (TcxStyle* s : Mutable())
        s->font.setPointSize(pointSize);
}
