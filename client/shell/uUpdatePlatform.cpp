#include "uUpdatePlatform.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

class TSystemUpdatePlatform final : public TUpdatePlatform {
public:
    void ReleaseSingleInstance() override {
        // The guard is a lock file of this process: it goes with the process. The new program
        // is therefore started only after this process has gone (see StartProgram), so that it
        // does not find the guard taken and hand over to the instance that is ending.
    }

    bool StartProgram(const QString& programPath) override {
#ifdef Q_OS_WIN
        return QProcess::startDetached(programPath, {}, QFileInfo(programPath).absolutePath());
#else
        // A detached shell waits for this process to end, then becomes the new program.
        const QString script =
            QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.1; done; exec \"$0\"");
        return QProcess::startDetached(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), script, programPath, QString::number(QCoreApplication::applicationPid())},
            QFileInfo(programPath).absolutePath());
#endif
    }

    void EndRunningInstance() override {
        std::fflush(nullptr);
        std::_Exit(EXIT_SUCCESS);
    }
};

} // namespace

TUpdatePlatform& TUpdatePlatform::System() {
    static TSystemUpdatePlatform platform; // stateless
    return platform;
}
