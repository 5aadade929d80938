/*
 * Hides all but both ends of the session token in texts that are shown or kept.
 */
#include "uTokenMask.h"

namespace {
constexpr int KeptAtEachEnd = 4;
const QString Hidden = QStringLiteral("****");
} // namespace

QString MaskToken(const QString& token) {
    // Example: a 10-character token "abcdefghij" becomes "abcd****ghij"; one of 8 characters or
    // fewer becomes "****".
    if (token.size() <= 2 * KeptAtEachEnd)
        return Hidden;
    return token.left(KeptAtEachEnd) + Hidden + token.right(KeptAtEachEnd);
}

QString MaskTokenIn(const QString& text, const QString& token) {
    if (token.isEmpty() || !text.contains(token))
        return text;
    QString masked = text;
    masked.replace(token, MaskToken(token));
    return masked;
}
