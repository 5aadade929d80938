#include "TApplicationStart.h"
#include "TGuiMessageHandler.h"
#include "uErrorText.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Any exception that reaches the event loop is shown translated and the program goes on.
    TGuardedApplication<QApplication> app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ВЕРДА"));
    // Every message of the program from here on is a modal box on this thread.
    TGuiMessageHandler messageHandler;
    const ScopedMessageHandler messages(&messageHandler);
    TApplicationStart start;
    return start.Run(app);
}
