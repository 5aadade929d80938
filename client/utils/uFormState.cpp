/*
 * Keeps the SQL log and the caption of the front form on the one TResource object. Instance finds
 * the log among that object's direct children by object name and creates it there on first use.
 * The caption is a dynamic property of the same object. Every change to the lines emits changed,
 * so a view can rebuild itself from Lines.
 */
#include "uFormState.h"

#include "uResource.h"
#include "uTokenMask.h"

#include <QDateTime>

namespace {
constexpr char SqlLogName[] = "SqlLog";
constexpr char ActiveCaptionProperty[] = "ActiveFormCaption";
} // namespace

TSqlLog::TSqlLog(QObject* parent)
    : QObject(parent) {
    setObjectName(QLatin1String(SqlLogName));
}

TSqlLog* TSqlLog::Instance() {
    TResource* r = TResource::Instance();
    if (!r)
        return nullptr;
    // The lookup is by name among direct children only, so later calls return the same log instead
    // of creating a second one.
    if (auto* log = r->findChild<TSqlLog*>(QLatin1String(SqlLogName), Qt::FindDirectChildrenOnly))
        return log;
    return new TSqlLog(r); // owned by the shared data module
}

void TSqlLog::Add(const QString& line) {
    // Masked on the way in, so that neither the view nor a copy or a file made from it can hold
    // the token of the session.
    const TResource* r = TResource::Instance();
    FLines.append(r ? MaskTokenIn(line, r->SessionInfo.token_id) : line);
    emit changed();
}

void TSqlLog::Clear() {
    FLines.clear();
    emit changed();
}

void TSqlLog::Trim() {
    if (FLines.size() <= MaxLines)
        return;
    // Example: at 601 lines the 31 oldest go and 570 remain; at exactly 600 lines nothing is
    // removed.
    FLines.remove(0, FLines.size() - KeepLines);
    emit changed();
}

QString TSqlLog::TimeStamp() {
    // The trailing space separates the stamp from the function name; LogCallEnd adds its own
    // leading space, which gives two spaces before the END marker.
    return QStringLiteral("¤ ") + QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) +
           u' ';
}

void TSqlLog::LogCallStart(const QString& funcName, const QStringList& params) {
    Add(TimeStamp() + funcName + QStringLiteral(" ©"));
    QStringList quoted;
    quoted.reserve(params.size());
    for (const QString& p : params)
        quoted << u'\'' + p + u'\'';
    Add(QStringLiteral("select * from ") + funcName + u'(' + quoted.join(u',') + u')');
}

void TSqlLog::LogCallEnd() {
    Add(TimeStamp() + QStringLiteral(" --- END --- ©"));
}

QString ActiveFormCaption() {
    const TResource* r = TResource::Instance();
    // The caption is empty without a data module or before the first SetActiveFormCaption.
    return r ? r->property(ActiveCaptionProperty).toString() : QString();
}

void SetActiveFormCaption(const QString& caption) {
    if (TResource* r = TResource::Instance())
        r->setProperty(ActiveCaptionProperty, caption);
}
