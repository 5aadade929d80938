#include "TGuiMessageHandler.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ВЕРДА"));
    // Every message of the program from here on is a modal box on this thread.
    TGuiMessageHandler messageHandler;
    const ScopedMessageHandler messages(&messageHandler);
    QLabel window(QStringLiteral("Silva"));
    window.setWindowTitle(QStringLiteral("ВЕРДА"));
    window.resize(640, 400);
    window.show();
    return app.exec();
}
