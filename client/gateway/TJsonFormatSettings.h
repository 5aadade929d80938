#pragma once
// How the gateway writes dates and times in answers. The shared data module fills it from the
// [JSFormatSettings] section of the settings file; the defaults read the gateway's own ISO
// timestamps ("yyyy-mm-dd hh:mm:ss") and dates ("yyyy-mm-dd").

#include <QChar>
#include <QDateTime>
#include <QString>

#include <optional>

struct TJsonFormatSettings {
    QChar DateSeparator = QLatin1Char('-');
    QChar TimeSeparator = QLatin1Char(':');
    QString ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QChar DecimalSeparator = QLatin1Char('.');

    bool operator==(const TJsonFormatSettings&) const = default;
};

// Reads a date, optionally followed by a time (blank or "T" between them), in the order of
// ShortDateFormat with DateSeparator and TimeSeparator; seconds and a fraction of them are
// optional. Nothing when the text does not match.
std::optional<QDateTime> JsonTextToDateTime(QStringView text, const TJsonFormatSettings& fmt);
