/*
 * Runs the program's start sequence. A lock file in the temporary folder allows one instance per
 * program file and user. A local server under the same name lets a later start ask the running one
 * to raise its window. Run then installs the accessible-name filter, creates the shared data
 * module on its stack, registers the form classes and shows the login window. It enters the event
 * loop only when a main window exists.
 */
#include "TApplicationStart.h"

#include "TAccessibleNames.h"
#include "uFormClasses.h"
#include "uFormFactory.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmLogin.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace {
const QString AppTitle = QStringLiteral("ВЕРДА");
}

TApplicationStart::TApplicationStart(QObject* parent)
    : QObject(parent) {}

TApplicationStart::~TApplicationStart() = default;

QString TApplicationStart::InstanceName(const QString& programPath) {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    // Example: program /opt/v/silva and user u give "silva-silva-u". With neither variable set,
    // the name ends in "-".
    return QStringLiteral("silva-%1-%2").arg(QFileInfo(programPath).fileName(), user);
}

bool TApplicationStart::AcquireInstance(const QString& programPath) {
    const QString name = InstanceName(programPath);
    const QString lockPath = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                                 .filePath(name + QStringLiteral(".lock"));
    FLock = std::make_unique<QLockFile>(lockPath);
    // A lock left by a crashed run is taken over (QLockFile checks that its process is gone).
    FLock->setStaleLockTime(0);
    // tryLock(0) does not wait. The running instance's server reacts to the connection itself and
    // never reads the bytes sent.
    if (!FLock->tryLock(0)) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(1000)) {
            socket.write("raise");
            socket.waitForBytesWritten(1000);
        }
        FLock.reset();
        return false;
    }
    // A socket left by a crashed run would make listen fail, so it is removed first.
    QLocalServer::removeServer(name);
    FServer = new QLocalServer(this);
    connect(FServer, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = FServer->nextPendingConnection()) {
            s->deleteLater();
            BringForward();
        }
    });
    FServer->listen(name);
    return true;
}

void TApplicationStart::BringForward() {
    // Order of choice: an open modal dialog, then the main window, then the first visible
    // top-level window.
    QWidget* window = QApplication::activeModalWidget();
    if (!window)
        window = MainForm();
    if (!window)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) {
                window = w;
                break;
            }
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

int TApplicationStart::Run(QApplication& app) {
    QApplication::setApplicationName(AppTitle);
    QApplication::setApplicationDisplayName(AppTitle);
    const QString program = QApplication::applicationFilePath();
    if (!AcquireInstance(program)) {
        MessageShow(QStringLiteral("Программа уже запущена!"), AppTitle, miInfo, mfOk);
        return 0;
    }
    // The filter is parented to this object. It is installed before any window exists, so every
    // tool bar's first Show is seen.
    app.installEventFilter(new TAccessibleNames(this));
    TResource resource(program);
    RegisterFormClasses(resource.FormRegistry());
    {
        // The login window comes and goes before the main loop; the main window it opens
        // keeps the program running.
        const bool quitOnLast = QApplication::quitOnLastWindowClosed();
        QWidget* login = CreateFormByName(
            QStringLiteral("TfmLogin"), QStringLiteral("fmLogin"), nullptr,
            [](const TFormArgs& a) -> QWidget* { return new TfmLogin(a.AOwner); }, 0, false, true);
        delete login;
        QApplication::setQuitOnLastWindowClosed(quitOnLast);
    }
    // If no main window exists after the login, the run ends here without an event loop.
    if (!MainForm())
        return 0;
    return app.exec();
}
