#include "TGuiMessageHandler.h"

#include "uResource.h"
#include "ufmMessage.h"

#include <QApplication>
#include <QCursor>
#include <QStatusBar>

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

void TGuiMessageHandler::status(const QString& text) {
    const TResource* r = TResource::Instance();
    QWidget* main = r ? r->MainForm() : nullptr;
    auto* bar = main ? main->findChild<QStatusBar*>(QStringLiteral("Statbar")) : nullptr;
    if (!bar)
        return;
    if (text.isEmpty())
        bar->clearMessage();
    else
        bar->showMessage(text);
    // Shown at once: the caller waits for its answer without returning to the event loop.
    bar->repaint();
}
