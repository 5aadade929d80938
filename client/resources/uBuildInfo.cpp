#include "uBuildInfo.h"

#include <QFile>
#include <QRegularExpression>

#ifndef SILVA_VERSION
#define SILVA_VERSION "0.0.0"
#endif

namespace {

// The prefix alone also lands in the program (as the search text below), so only a prefix that
// is followed by a version counts.
constexpr char MarkerPrefix[] = "@(#)SILVA-FILE-VERSION:";
[[gnu::used]] constexpr char Marker[] = "@(#)SILVA-FILE-VERSION:" SILVA_VERSION "\0";

bool ParseVersion(const QString& text, TBuildNumber& number) {
    static const QRegularExpression re(
        QStringLiteral(R"(^(\d{1,3})\.(\d{1,3})(?:\.(\d{1,3}))?(?:\.(\d{1,3}))?)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    number.major = m.captured(1).toInt();
    number.minor = m.captured(2).toInt();
    number.release = m.captured(3).toInt();
    number.build = m.captured(4).toInt();
    return number.major < 256 && number.minor < 256 && number.release < 256 && number.build < 256;
}

} // namespace

TBuildNumber CompiledBuildNumber() {
    TBuildNumber n;
    // Reading through the array keeps the marker in every program that asks for its version.
    ParseVersion(QString::fromLatin1(Marker + sizeof(MarkerPrefix) - 1), n);
    return n;
}

bool ReadBuildNumber(const QString& fileName, TBuildNumber& number) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    const QByteArray prefix(MarkerPrefix);
    for (qsizetype at = data.indexOf(prefix); at >= 0; at = data.indexOf(prefix, at + 1)) {
        const QByteArray tail = data.mid(at + prefix.size(), 16);
        if (ParseVersion(QString::fromLatin1(tail), number))
            return true;
    }
    return false;
}

int BuildNumberAsInteger(const TBuildNumber& n) {
    return (n.major << 24) | (n.minor << 16) | (n.release << 8) | n.build;
}

QString GetBuildInfoAsString(const QString& fileName) {
    TBuildNumber n;
    if (!ReadBuildNumber(fileName, n))
        return QStringLiteral("------");
    return QStringLiteral("%1.%2.%3.%4").arg(n.major).arg(n.minor).arg(n.release).arg(n.build);
}

int GetBuildInfoAsInteger(const QString& fileName) {
    TBuildNumber n;
    return ReadBuildNumber(fileName, n) ? BuildNumberAsInteger(n) : 0;
}
