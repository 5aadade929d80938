#include "TGuiMessageHandler.h"

#include "ufmMessage.h"

#include <QApplication>
#include <QCursor>

int TGuiMessageHandler::show(const TMessageRequest& request) {
    return TfmMessage::MessageShow(request.message, request.caption, request.image, request.flags,
                                   QApplication::activeWindow());
}

void TGuiMessageHandler::busy(bool on) {
    // One screen cursor, not a stack: "on" twice and "off" once leaves the normal cursor.
    if (on) {
        if (QApplication::overrideCursor() != nullptr) {
            QApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
        } else {
            QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        }
    } else {
        while (QApplication::overrideCursor() != nullptr) {
            QApplication::restoreOverrideCursor();
        }
    }
    QApplication::processEvents();
}
