/*
 * Edits one news item and saves it itself through news_set. Title, text and both dates are
 * required, and the application type is optional. A new record starts with both dates on the
 * server's today. Save checks the required editors, then the date order, then sends SaveParams,
 * and it stops at the first step that fails.
 */
#include "ufrmNewsAdd.h"

#include "uApplicationTypeLookup.h"
#include "uEditors.h"
#include "uListFilter.h"
#include "uResource.h"
#include "ufmBaseGrid.h"

TfrmNewsAdd::TfrmNewsAdd(const TFormArgs& args)
    : TfmBaseGridCard(args)
    , edTitle(new TTextEdit(this))
    , meText(new TMemo(this))
    , deDateStart(new TDateEdit(this))
    , deDateEnd(new TDateEdit(this))
    , lcbApplicationType(new TLookupComboBox(this)) {
    setWindowTitle(QStringLiteral("Новость"));
    // Stored form settings are applied only when the resource instance exists and holds settings
    // under this form's name.
    if (const TResource* r = TResource::Instance(); r && !r->GetFormSettings(FFormName).isEmpty())
        GetSettingForm(r->GetFormSettings(FFormName));
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("news_id");
    edTitle->setObjectName(QStringLiteral("edTitle"));
    edTitle->setMaxLength(250);
    meText->setObjectName(QStringLiteral("meText"));
    meText->setMinimumHeight(140);
    deDateStart->setObjectName(QStringLiteral("deDateStart"));
    deDateEnd->setObjectName(QStringLiteral("deDateEnd"));
    lcbApplicationType->setObjectName(QStringLiteral("lcbApplicationType"));
    lcbApplicationType->setMinimumWidth(220);
    BindApplicationTypeLookup(lcbApplicationType);
    AddEditor(QStringLiteral("Заголовок новости:"), edTitle, QStringLiteral("title"), TEditorUse::Required);
    AddEditor(QStringLiteral("Текст новости:"), meText, QStringLiteral("text_message"), TEditorUse::Required);
    AddEditor(QStringLiteral("Дата с:"), deDateStart, QStringLiteral("date_start"), TEditorUse::Required);
    AddEditor(QStringLiteral("Дата по:"), deDateEnd, QStringLiteral("date_end"), TEditorUse::Required);
    AddEditor(QStringLiteral("Тип приложения:"), lcbApplicationType, QStringLiteral("application_type_id"));
    resize(560, 380);
}

void TfrmNewsAdd::OnNewRecord() {
    deDateStart->setEditValue(ServerToday().startOfDay());
    // Both dates start on the server's today, so a new item covers a single day unless the user
    // changes it.
    deDateEnd->setEditValue(ServerToday().startOfDay());
}

QString TfrmNewsAdd::TextParam(const QString& text) {
    // Only the first character counts. For example, "~abc" is sent as " ~abc", while "a~b" goes
    // unchanged.
    return text.startsWith(u'~') ? QStringLiteral(" ") + text : text;
}

QStringList TfrmNewsAdd::SaveParams() const {
    // news_set reads its parameters by position, so this order must stay as it is. The fixed "1"
    // is sent as the fifth parameter for every save.
    return {KeyParam(),
            TfmBaseGrid::Token(),
            TextParam(EditorText(edTitle)),
            TextParam(EditorText(meText)),
            QStringLiteral("1"),
            DateLiteral(deDateStart),
            DateLiteral(deDateEnd),
            GetParamDB(lcbApplicationType)};
}

bool TfrmNewsAdd::Save() {
    // The && chain short-circuits: news_set is never called when a required editor is empty or the
    // dates are out of order.
    return CheckRequired() && CheckDateRange(deDateStart, deDateEnd) &&
           SaveThrough(QStringLiteral("news_set"), SaveParams());
}
