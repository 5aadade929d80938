#pragma once

// The session token is a password for as long as the session lives: whatever shows or keeps the
// text of the calls (the SQL log, its copies and files) shows it masked.

#include <QString>

// The first and the last four characters with "****" between; a token too short to keep
// anything hidden that way becomes "****" as a whole.
QString MaskToken(const QString& token);

// The text with every occurrence of the token masked; the text itself when the token is empty.
QString MaskTokenIn(const QString& text, const QString& token);
