#pragma once

// The base of the shared data module: program-wide formats, the module information and the
// display of failures that reach the application.

#include <QChar>
#include <QObject>
#include <QString>

#include <exception>

struct TModuleInfo {
    QString Name;
    QString FIO;
    QChar ThousandSeparator = QChar(32);
    QString SuperUser;
    QString AppDir;      // folder of the program file, with trailing separator
    QString SettingsDir; // folder of the settings file and "Settings/", with trailing separator
    QString TempDir;
};

// The program-wide display formats.
struct TFormatSettings {
    QString ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    QString LongDateFormat = QStringLiteral("dd.MM.yyyy");
    QString CurrencyString;
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QChar(32);
};

class TBaseResource : public QObject {
    Q_OBJECT
public:
    explicit TBaseResource(const QString& programPath, QObject* parent = nullptr);
    ~TBaseResource() override;

    TModuleInfo ModuleInfo;
    TFormatSettings FormatSettings;

    const QString& ProgramPath() const { return FProgramPath; }

    // A failure that reached the application: its translated message with the caption "Ошибка";
    // the program goes on.
    static void ShowApplicationException(const std::exception& e);
    static void ShowApplicationException(const QString& message);

private:
    QString FProgramPath;
};
