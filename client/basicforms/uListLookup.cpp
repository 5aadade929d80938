/*
 * Opens a registry list as a modal lookup and returns the chosen key. Also joins (field, value)
 * pairs into the "~"-separated lists of a saving call, refusing any value that holds the
 * separator.
 */
#include "uListLookup.h"

#include "uFormFactory.h"
#include "uMessages.h"
#include "ufmBaseGrid.h"

#include <memory>

QVariant OpenListLookup(QWidget* owner, const QString& className, const QString& formName,
                        const QVariant& current, const std::function<void(QWidget* list)>& prepare) {
    // The unique_ptr owns the form, so it is destroyed on every return path, including after
    // ShowModal.
    std::unique_ptr<QWidget> form(CreateFormByName(className, formName, owner, {}, current, false, true));
    auto* list = dynamic_cast<TfmBaseGrid*>(form.get());
    // A missing class, or one that is not a TfmBaseGrid, gives an invalid QVariant.
    if (!list)
        return {};
    if (prepare)
        prepare(list);
    if (list->ShowModal() != QDialog::Accepted || list->ReturnId() <= 0)
        return {};
    return list->ReturnId();
}

bool JoinSaveFields(const QList<QPair<QString, QString>>& pairs, QString& fields, QString& values) {
    QStringList f;
    QStringList v;
    for (const auto& [field, value] : pairs) {
        // The check runs on the untrimmed value before any output is written; on failure, fields
        // and values keep what they held.
        if (value.contains(u'~')) {
            ShowError(QStringLiteral("Значение поля [%1] содержит недопустимый символ \"~\"").arg(field),
                      QStringLiteral("Ошибка"));
            return false;
        }
        f << field;
        // Values are trimmed and fields are not. Empty values still take a slot, so
        // {("a","1"),("b","")} gives "a~b" and "1~".
        v << value.trimmed();
    }
    fields = f.join(u'~');
    values = v.join(u'~');
    return true;
}
