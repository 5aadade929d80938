/*
 * Replaces the default tab row with a TFormTabBar before any tab exists.
 */
#include "TFormTabWidget.h"

#include "TFormTabBar.h"

TFormTabWidget::TFormTabWidget(QWidget* parent)
    : QTabWidget(parent)
    , FTabBar(new TFormTabBar(this)) {
    setTabBar(FTabBar);
}
