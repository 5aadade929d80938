/*
 * Tab row whose tabs are never narrower than 1.4 times their caption, using scroll buttons instead
 * of eliding. After each tab insertion or layout change, it gives Russian accessible names to the
 * close buttons and the scroll arrows.
 */
#include "TFormTabBar.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QToolButton>

#include <cmath>

TFormTabBar::TFormTabBar(QWidget* parent)
    : QTabBar(parent) {
    setObjectName(QStringLiteral("FormTabBar"));
    // Many open forms scroll rather than squeeze their captions.
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideNone);
}

QSize TFormTabBar::MinimumTabSize(const QFontMetrics& metrics, const QString& caption) {
    // Example: a caption 50 px wide in a font 16 px high gives 70 by 23, with each side rounded
    // up.
    const int width = static_cast<int>(std::ceil(metrics.horizontalAdvance(caption) * SizeFactor));
    const int height = static_cast<int>(std::ceil(metrics.height() * SizeFactor));
    return {width, height};
}

QSize TFormTabBar::tabSizeHint(int index) const {
    // The style's size already holds the close button and the frame; the rule only widens.
    return QTabBar::tabSizeHint(index).expandedTo(MinimumTabSize(fontMetrics(), tabText(index)));
}

QSize TFormTabBar::minimumTabSizeHint(int index) const {
    // Matching the full hint means the row never squeezes a tab below the 1.4 rule; it scrolls
    // instead.
    return tabSizeHint(index);
}

QString TFormTabBar::CloseButtonName(const QString& caption) {
    return QStringLiteral("Закрыть вкладку «%1»").arg(caption);
}

void TFormTabBar::tabInserted(int index) {
    QTabBar::tabInserted(index);
    NameButtons();
}

void TFormTabBar::tabLayoutChange() {
    QTabBar::tabLayoutChange();
    NameButtons();
}

void TFormTabBar::NameButtons() {
    for (int i = 0; i < count(); ++i)
        for (const ButtonPosition side : {LeftSide, RightSide})
            if (QWidget* b = tabButton(i, side); qobject_cast<QAbstractButton*>(b)) {
                const QString name = CloseButtonName(tabText(i));
                // Comparing first avoids resetting the name and hint on every layout change.
                if (b->accessibleName() != name) {
                    b->setAccessibleName(name);
                    b->setToolTip(QStringLiteral("Закрыть вкладку"));
                }
            }
    for (QToolButton* scroll : findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        // An up arrow also counts as backwards, for tab rows laid out vertically.
        const bool back = scroll->objectName().contains(QLatin1String("Left")) ||
                          scroll->arrowType() == Qt::LeftArrow || scroll->arrowType() == Qt::UpArrow;
        const QString name =
            back ? QStringLiteral("Прокрутить вкладки назад") : QStringLiteral("Прокрутить вкладки вперёд");
        if (scroll->accessibleName() != name)
            scroll->setAccessibleName(name);
    }
}
