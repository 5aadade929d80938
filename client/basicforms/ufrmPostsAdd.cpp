/*
 * The card of one post. The constructor registers each editor with its field name and limits.
 * showEvent fills the parent label once from the list's properties. Save checks the required
 * fields, builds the posts_set parameters through SaveParams, and passes them to SaveThrough. An
 * empty parameter list stops the save.
 */
#include "ufrmPostsAdd.h"

#include "uEditors.h"
#include "uListFilter.h"
#include "uListLookup.h"
#include "ufmBaseGrid.h"

#include <QLabel>

TfrmPostsAdd::TfrmPostsAdd(const TFormArgs& args)
    : TfmBaseGridCard(args)
    , lbParent(new QLabel(this))
    , edCode(new TTextEdit(this))
    , edFullName(new TTextEdit(this))
    , edShortName(new TTextEdit(this))
    , deDateBlock(new TDateEdit(this))
    , LCreate(new QLabel(this))
    , LUpdate(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Должность"));
    ReadCardDescription(100204);
    // If the card description gives no key field, post_id is used.
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("post_id");
    lbParent->setObjectName(QStringLiteral("lbParent"));
    edCode->setObjectName(QStringLiteral("edCode"));
    // The post code accepts digits only, at most 20 of them.
    edCode->setDigitsOnly(true);
    edCode->setMaxLength(20);
    edFullName->setObjectName(QStringLiteral("edFullName"));
    edFullName->setMaxLength(500);
    edShortName->setObjectName(QStringLiteral("edShortName"));
    edShortName->setMaxLength(250);
    deDateBlock->setObjectName(QStringLiteral("deDateBlock"));
    LCreate->setObjectName(QStringLiteral("LCreate"));
    LUpdate->setObjectName(QStringLiteral("LUpdate"));
    AddEditor(QStringLiteral("Вышестоящее подразделение:"), lbParent, QString());
    AddEditor(QStringLiteral("Код должности:"), edCode, QStringLiteral("code"));
    AddEditor(QStringLiteral("Полное наименование"), edFullName, QStringLiteral("full_name"));
    AddEditor(QStringLiteral("Краткое наименование:"), edShortName, QStringLiteral("short_name"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Дата блокировки:"), deDateBlock, QStringLiteral("date_block"));
    AddEditor(QStringLiteral("Создано:"), LCreate, QString());
    AddEditor(QStringLiteral("Изменено:"), LUpdate, QString());
    resize(560, 300);
}

void TfrmPostsAdd::showEvent(QShowEvent* event) {
    // FShownOnce keeps the label from being reset on later shows. Without a pParentName the label
    // reads "Отсутствует".
    if (!FShownOnce) {
        const QString parent = property("pParentName").toString();
        lbParent->setText(parent.isEmpty() ? QStringLiteral("Отсутствует") : parent);
    }
    TfmBaseGridCard::showEvent(event);
}

QStringList TfrmPostsAdd::SaveParams() const {
    // An empty date editor gives an invalid QDateTime, which is sent as an empty value. Any other
    // date is sent in ISO form, yyyy-MM-dd.
    const QDateTime block = deDateBlock->editValue().toDateTime();
    QList<QPair<QString, QString>> pairs = {
        {QStringLiteral("code"), EditorText(edCode)},
        {QStringLiteral("full_name"), EditorText(edFullName)},
        {QStringLiteral("short_name"), EditorText(edShortName)},
        {QStringLiteral("date_block"), block.isValid() ? block.date().toString(Qt::ISODate) : QString()},
    };
    // pParentId is sent only when positive. For example, -1 or a missing property (toInt gives 0)
    // becomes an empty parent_id, and 15 becomes "15".
    const QVariant parent = property("pParentId");
    pairs.append(
        {QStringLiteral("parent_id"), parent.toInt() > 0 ? QString::number(parent.toInt()) : QString()});
    QString fields;
    QString values;
    // JoinSaveFields refuses a value that cannot be sent. The empty list returned here is what
    // Save treats as a refusal.
    if (!JoinSaveFields(pairs, fields, values))
        return {};
    // The order is key, token, field list, value list.
    return {KeyParam(), TfmBaseGrid::Token(), fields, values};
}

bool TfrmPostsAdd::Save() {
    // The required fields are checked before any parameters are built.
    if (!CheckRequired())
        return false;
    const QStringList params = SaveParams();
    // An empty parameter list never reaches posts_set.
    return !params.isEmpty() && SaveThrough(QStringLiteral("posts_set"), params);
}
