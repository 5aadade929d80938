#include "ufrmNewsAdd.h"

#include "TDataSetModel.h"
#include "uEditors.h"
#include "uKartUtils.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmBaseGrid.h"

namespace {

QString DateLiteral(const TDateEdit* editor) {
    return QStringLiteral("''") + editor->editValue().toDate().toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral("''");
}

QString SessionToken() {
    const TResource* r = TResource::Instance();
    return r ? r->SessionInfo.token_id : QString();
}

} // namespace

TfrmNewsAdd::TfrmNewsAdd(const TFormArgs& args)
    : TfmBaseGridCard(args)
    , edTitle(new TTextEdit(this))
    , meText(new TMemo(this))
    , deDateStart(new TDateEdit(this))
    , deDateEnd(new TDateEdit(this))
    , lcbApplicationType(new TLookupComboBox(this))
    , dsApplicationTypes(new TDataSetModel(nullptr, this)) {
    setWindowTitle(QStringLiteral("Новость"));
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
    lcbApplicationType->setLookup(dsApplicationTypes, QStringLiteral("application_type_id"),
                                  QStringLiteral("short_name"),
                                  {QStringLiteral("short_name"), QStringLiteral("full_name")},
                                  {QStringLiteral("Наименование"), QStringLiteral("Полное наименование")});
    SetEditButtons(lcbApplicationType, {TEditButtonKind::bkGlyph}, {CreateClearAction(lcbApplicationType)});
    AddEditor(QStringLiteral("Заголовок новости:"), edTitle, QStringLiteral("title"));
    AddEditor(QStringLiteral("Текст новости:"), meText, QStringLiteral("text_message"));
    AddEditor(QStringLiteral("Дата с:"), deDateStart, QStringLiteral("date_start"));
    AddEditor(QStringLiteral("Дата по:"), deDateEnd, QStringLiteral("date_end"));
    AddEditor(QStringLiteral("Тип приложения:"), lcbApplicationType, QStringLiteral("application_type_id"));
    resize(560, 380);
    if (!SessionToken().isEmpty()) {
        dbApplicationTypes = ExecFunc(QStringLiteral("sprav_get"),
                                      {QStringLiteral("silva.v_application_types"), SessionToken(),
                                       QStringLiteral("~NULL::silva.v_application_types")});
        TfmBaseGrid::SetLookupRows(lcbApplicationType, dsApplicationTypes,
                                   dbApplicationTypes ? dbApplicationTypes->DataSet() : nullptr,
                                   QStringLiteral("application_type_id"), QStringLiteral("short_name"),
                                   {QStringLiteral("short_name"), QStringLiteral("full_name")},
                                   {QStringLiteral("Наименование"), QStringLiteral("Полное наименование")});
    }
}

TfrmNewsAdd::~TfrmNewsAdd() {
    dsApplicationTypes->setDataSet(nullptr);
}

void TfrmNewsAdd::OnNewRecord() {
    const TResource* r = TResource::Instance();
    const QDate server = r ? r->GetServerDate() : QDate();
    const QDate today = server.isValid() ? server : QDate::currentDate();
    deDateStart->setEditValue(today.startOfDay());
    deDateEnd->setEditValue(today.startOfDay());
}

QString TfrmNewsAdd::TextParam(const QString& text) {
    return text.startsWith(u'~') ? QStringLiteral(" ") + text : text;
}

QStringList TfrmNewsAdd::SaveParams() const {
    return {KeyParam(),
            SessionToken(),
            TextParam(EditorText(edTitle)),
            TextParam(EditorText(meText)),
            QStringLiteral("1"),
            DateLiteral(deDateStart),
            DateLiteral(deDateEnd),
            GetParamDB(lcbApplicationType)};
}

bool TfrmNewsAdd::Save() {
    for (QWidget* required : {static_cast<QWidget*>(edTitle), static_cast<QWidget*>(meText),
                              static_cast<QWidget*>(deDateStart), static_cast<QWidget*>(deDateEnd)})
        if (!RequireFilled(required))
            return false;
    if (deDateStart->editValue().toDate() > deDateEnd->editValue().toDate()) {
        ShowInfo(QStringLiteral("Не корректно задан диапазон дат."), QStringLiteral("Информация"));
        deDateStart->setFocus();
        return false;
    }
    return SaveThrough(QStringLiteral("news_set"), SaveParams());
}
