/*
 * Builds a plain start screen with three labels, stacked at the top of a vertical layout with a
 * stretch below them. The labels show the session's user name, the server host and the build
 * information of the program file. Without a resource instance, each label shows its caption with
 * an empty value.
 */
#include "ufmStartWindow.h"

#include "uBuildInfo.h"
#include "uResource.h"

#include <QLabel>
#include <QVBoxLayout>

TfmStartWindow::TfmStartWindow(const TFormArgs& args)
    : TfmBase(args) {
    setWindowTitle(QStringLiteral("ВЕРДА"));
    const TResource* r = TResource::Instance();
    const QString user = r ? r->SessionInfo.UserName : QString();
    const QString host = r ? r->ServerHostName : QString();
    const QString build = r ? GetBuildInfoAsString(r->ProgramPath()) : QString();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* greeting = new QLabel(QStringLiteral("Пользователь: %1").arg(user), this);
    auto* server = new QLabel(QStringLiteral("Сервер: %1").arg(host), this);
    auto* version = new QLabel(QStringLiteral("Версия: %1").arg(build), this);
    for (QLabel* l : {greeting, server, version})
        layout->addWidget(l);
    layout->addStretch(1);
    resize(800, 500);
}
