/*
 * Card of one kind of forest use or felling. The constructor applies stored form settings, builds
 * the code, name and date editors with their field names and required marks, and adds a read-only
 * parent line. showEvent fills that line from the pParentName property, and OnNewRecord sets the
 * default dates. Save checks the required fields and the date order before sending SaveParams
 * through felling_types_set.
 */
#include "ufrmFellingTypesAdd.h"

#include "uEditors.h"
#include "uForestTreeCard.h"
#include "uListFilter.h"
#include "uResource.h"
#include "ufmBaseGrid.h"

#include <QFormLayout>

TfrmFellingTypesAdd::TfrmFellingTypesAdd(const TFormArgs& args)
    : TfmBaseGridCard(args)
    , edParent(new TTextEdit(this))
    , edCode(new TTextEdit(this))
    , edShortName(new TTextEdit(this))
    , edFullName(new TTextEdit(this))
    , deDateOn(new TDateEdit(this))
    , deDateOff(new TDateEdit(this)) {
    setWindowTitle(QStringLiteral("Вид рубки"));
    // Settings are applied only when the resource exists and holds a non-empty entry for
    // DescriptionId.
    if (const TResource* r = TResource::Instance(); r && !r->GetFormSettings(DescriptionId).isEmpty())
        GetSettingForm(r->GetFormSettings(DescriptionId));
    // The key field falls back to felling_type_id when the settings gave none.
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("felling_type_id");
    edParent->setObjectName(QStringLiteral("edParent"));
    edParent->setReadOnly(true);
    edCode->setObjectName(QStringLiteral("edCode"));
    edCode->setMaxLength(20);
    edShortName->setObjectName(QStringLiteral("edShortName"));
    edShortName->setMaxLength(100);
    edFullName->setObjectName(QStringLiteral("edFullName"));
    edFullName->setMaxLength(250);
    // SaveParams joins these values with "~". A "~" inside a name would shift every later value
    // into the wrong field, so all three text editors get KeepOutListSeparator.
    for (TTextEdit* e : {edCode, edShortName, edFullName})
        KeepOutListSeparator(e);
    deDateOn->setObjectName(QStringLiteral("deDateOn"));
    deDateOff->setObjectName(QStringLiteral("deDateOff"));
    // Shown, not a field of the card: the parent comes from the list.
    FEditors->addRow(QStringLiteral("Вид лесопользования:"), edParent);
    edParent->setAccessibleName(QStringLiteral("Вид лесопользования"));
    AddEditor(QStringLiteral("Код:"), edCode, QStringLiteral("code"), TEditorUse::Required);
    AddEditor(QStringLiteral("Краткое наименование:"), edShortName, QStringLiteral("short_name"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Полное наименование:"), edFullName, QStringLiteral("full_name"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Дата начала действия:"), deDateOn, QStringLiteral("date_on"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Дата окончания действия:"), deDateOff, QStringLiteral("date_off"));
    // Only the end date gets a clear button, since it is the one optional date; clearing it leaves
    // the kind valid with no end.
    SetEditButtons(deDateOff, {TEditButtonKind::bkGlyph}, {CreateClearAction(deDateOff)});
    resize(560, 260);
}

void TfrmFellingTypesAdd::showEvent(QShowEvent* event) {
    // The list names the parent after the card was prepared, just before showing it.
    const QString parent = property("pParentName").toString();
    // A missing or empty property shows "Отсутствует" instead of a blank line.
    edParent->setText(parent.isEmpty() ? QStringLiteral("Отсутствует") : parent);
    TfmBaseGridCard::showEvent(event);
}

void TfrmFellingTypesAdd::OnNewRecord() {
    // A new record starts on the server's today at the start of the day, with no end date.
    deDateOn->setEditValue(ServerToday().startOfDay());
    deDateOff->setEditValue(QVariant());
}

QStringList TfrmFellingTypesAdd::SaveParams() const {
    // A required field first: a value list beginning with an empty value would begin with "~".
    return {KeyParam(), TfmBaseGrid::Token(),
            QStringLiteral("short_name~full_name~code~parent_id~date_on~date_off"),
            QStringList{EditorText(edShortName), EditorText(edFullName), EditorText(edCode),
                        TreeCardParent(this), TreeDateValue(deDateOn), TreeDateValue(deDateOff)}
                .join(u'~')};
}

bool TfrmFellingTypesAdd::Save() {
    // Short-circuit order: the date range is checked only once the required fields are filled, and
    // nothing is sent unless both checks pass.
    return CheckRequired() && CheckOpenDateRange(deDateOn, deDateOff) &&
           SaveThrough(QStringLiteral("felling_types_set"), SaveParams());
}
