#include "TApplicationStart.h"
#include "TGuiMessageHandler.h"
#include "TStartForm.h"
#include "uErrorText.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Any exception that reaches the event loop is shown translated and the program goes on.
    TGuardedApplication<QApplication> app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ВЕРДА"));
    // Every message of the program from here on is a modal box on this thread.
    TGuiMessageHandler messageHandler;
    const ScopedMessageHandler messages(&messageHandler);
    // Support: "--form frmNews" opens that form of the user's forms right after the login.
    TStartForm startForm(TStartForm::FormNameFromArguments(QApplication::arguments()));
    startForm.Start();
    TApplicationStart start;
    return start.Run(app);
}
