#include "uBaseResource.h"

#include "uErrorText.h"
#include "uMessages.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

TBaseResource::TBaseResource(const QString& programPath, QObject* parent)
    : QObject(parent)
    , FProgramPath(programPath) {
    // Calendars and month names speak Russian; numbers and dates are shown with the formats of
    // FormatSettings (decimal point, "dd.mm.yyyy"), which the editors and grids apply themselves.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    ModuleInfo.AppDir = QDir::cleanPath(QFileInfo(programPath).absolutePath()) + u'/';
    ModuleInfo.SettingsDir = ModuleInfo.AppDir;
}

TBaseResource::~TBaseResource() = default;

void TBaseResource::ShowApplicationException(const std::exception& e) {
    ShowApplicationException(QString::fromUtf8(e.what()));
}

void TBaseResource::ShowApplicationException(const QString& message) {
    ShowError(TranslateErrorText(message), QStringLiteral("Ошибка"));
}
