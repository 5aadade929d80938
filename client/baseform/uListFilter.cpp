/*
 * Builds the filter conditions of the list parameter panels from their editors, and checks a date
 * period before it is used. Each Add function appends at most one or two conditions through
 * AppendFilterCondition. Editors left empty add nothing.
 */
#include "uListFilter.h"

#include "uEditors.h"
#include "uGridTypes.h"
#include "uMessages.h"
#include "uResource.h"

QDate ServerToday() {
    const TResource* r = TResource::Instance();
    // With no TResource or no valid server date, the computer's date is used.
    const QDate server = r ? r->GetServerDate() : QDate();
    return server.isValid() ? server : QDate::currentDate();
}

QString DateLiteral(const QDate& date) {
    // The date is written as yyyy-MM-dd with two single quotes on each side.
    return QStringLiteral("''") + date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("''");
}

QString DateLiteral(const TDateTimeEditBase* editor) {
    return DateLiteral(editor->editValue().toDate());
}

void AddDateRange(TFilterParams& filter, const QString& fromField, const TDateTimeEditBase* from,
                  const QString& toField, const TDateTimeEditBase* to) {
    AppendFilterCondition(filter, fromField, DateLiteral(from), QStringLiteral(">="));
    AppendFilterCondition(filter, toField, DateLiteral(to), QStringLiteral("<="));
}

void AddLookup(TFilterParams& filter, const QString& field, const TLookupComboBox* editor) {
    // "~NULL" is what GetParamDB gives when nothing is chosen, and it adds no condition.
    if (const QString key = GetParamDB(editor); key != QLatin1String("~NULL"))
        AppendFilterCondition(filter, field, key, QStringLiteral("="));
}

void AddText(TFilterParams& filter, const QString& field, const QString& text) {
    if (text.trimmed().isEmpty())
        return;
    // TextLikeCondition supplies the column, parameter and operation as one triple.
    const TParams like = TextLikeCondition(field, text);
    AppendFilterCondition(filter, like.Column.toString(), like.Param.toString(), like.Operation.toString());
}

bool CheckDateRange(TDateTimeEditBase* from, TDateTimeEditBase* to) {
    const QVariant first = from->editValue();
    const QVariant last = to->editValue();
    // A null date on either side fails, as does from being after to. Equal dates pass.
    if (!isNullValue(first) && !isNullValue(last) && first.toDate() <= last.toDate())
        return true;
    ShowInfo(QStringLiteral("Не корректно задан диапазон дат."), QStringLiteral("Информация"));
    from->setFocus();
    return false;
}
