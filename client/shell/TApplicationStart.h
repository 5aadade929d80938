#pragma once

// Start of the program: one instance per program file, the shared data module, the form
// classes and the login dialog.

#include <QObject>
#include <QString>

#include <memory>

class QApplication;
class QLocalServer;
class QLockFile;

class TApplicationStart : public QObject {
    Q_OBJECT
public:
    explicit TApplicationStart(QObject* parent = nullptr);
    ~TApplicationStart() override;

    // Name of the instance guard of a program file: its file name without folder, per user.
    static QString InstanceName(const QString& programPath);

    // Takes the guard of this program file; false when another instance holds it, which has then
    // been asked to come forward.
    bool AcquireInstance(const QString& programPath);
    // The whole run; the exit code of the program.
    int Run(QApplication& app);

private:
    void BringForward();

    std::unique_ptr<QLockFile> FLock;
    QLocalServer* FServer = nullptr;
};
