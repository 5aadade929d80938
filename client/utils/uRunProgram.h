#pragma once

// Opening a document or an address with the program the desktop has for it. Forms hold the
// opener as a replaceable function, so that a test reads what would have been opened instead of
// starting a browser.

#include "uGridExport.h"

#include <QString>

#include <functional>

// Opens target; false when the desktop could not. The desktop's opener is RunProgram.
using TProgramRunner = std::function<bool(const QString& target)>;

// The default address of a place on the web map: latitude and longitude in place of {lat} and
// {lon}.
inline const QString DefaultMapPlaceURL = QStringLiteral("https://www.google.com/maps/place/{lat},{lon}");

// The address of the place at latitude, longitude on the map of urlTemplate (DefaultMapPlaceURL
// when empty). A decimal comma is written as a dot, whatever the locale typed it; empty when a
// coordinate is missing or no number.
QString MapPlaceURL(const QString& urlTemplate, const QString& latitude, const QString& longitude);
