#include "uRunProgram.h"

namespace {

// A coordinate as the map wants it: dot as the decimal separator, no blanks; empty for no number.
QString Coordinate(const QString& text) {
    QString value = text.trimmed();
    value.remove(u' ');
    value.replace(u',', u'.');
    bool ok = false;
    value.toDouble(&ok);
    return ok ? value : QString();
}

} // namespace

QString MapPlaceURL(const QString& urlTemplate, const QString& latitude, const QString& longitude) {
    const QString lat = Coordinate(latitude);
    const QString lon = Coordinate(longitude);
    if (lat.isEmpty() || lon.isEmpty())
        return {};
    QString url = urlTemplate.trimmed().isEmpty() ? DefaultMapPlaceURL : urlTemplate.trimmed();
    url.replace(QStringLiteral("{lat}"), lat);
    url.replace(QStringLiteral("{lon}"), lon);
    return url;
}
