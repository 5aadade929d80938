#include "TFormTabBar.h"

#include <QFontMetrics>

#include <cmath>

TFormTabBar::TFormTabBar(QWidget* parent)
    : QTabBar(parent) {
    setObjectName(QStringLiteral("FormTabBar"));
    // Many open forms scroll rather than squeeze their captions.
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideNone);
}

QSize TFormTabBar::MinimumTabSize(const QFontMetrics& metrics, const QString& caption) {
    const int width = static_cast<int>(std::ceil(metrics.horizontalAdvance(caption) * SizeFactor));
    const int height = static_cast<int>(std::ceil(metrics.height() * SizeFactor));
    return {width, height};
}

QSize TFormTabBar::tabSizeHint(int index) const {
    // The style's size already holds the close button and the frame; the rule only widens.
    return QTabBar::tabSizeHint(index).expandedTo(MinimumTabSize(fontMetrics(), tabText(index)));
}

QSize TFormTabBar::minimumTabSizeHint(int index) const {
    return tabSizeHint(index);
}
