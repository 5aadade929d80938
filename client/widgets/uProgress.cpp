/*
 * Updates a progress bar in one call; a null bar is ignored, and the repaint draws it without
 * waiting for the event loop.
 */
#include "uProgress.h"

#include <QProgressBar>

void SetProgress(QProgressBar* bar, bool visible, int minimum, int maximum, int position) {
    if (bar == nullptr) {
        return;
    }
    bar->setVisible(visible);
    if (minimum >= 0) {
        bar->setMinimum(minimum);
    }
    if (maximum >= 0) {
        bar->setMaximum(maximum);
    }
    bar->setValue(position);
    bar->repaint();
}
