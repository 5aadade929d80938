/*
 * Edits one organisation and saves it through organizations_set as two "~"-joined lists, one of
 * field names and one of values. The UNP check asks a TEgrIntegrator for registry data and, once
 * the user agrees, fills the name, address and phone editors. The bank is chosen through the banks
 * reference book and shown through a bound lookup. InitCard runs after the base has filled the
 * editors: it reads ext_org in edit mode, defaults the blocked box, enables that box by the user's
 * permit level and takes a snapshot of the editors. Save checks the required editors and builds
 * the lists from FSaved. When the save fails, it requeries the list and locates the organisation
 * again.
 */
#include "ufrmOrganizationsAdd.h"

#include "TEgrIntegrator.h"
#include "uEditors.h"
#include "uLookupBinding.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmBaseGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>

const QString TfrmOrganizationsAdd::NotFoundMessage = QStringLiteral("Информация об организации не найдена");
const QString TfrmOrganizationsAdd::BlockedMessage = QStringLiteral("Организация заблокирована");
const QString TfrmOrganizationsAdd::FillQuestion =
    QStringLiteral("Данные об организации найдены. Хотите заполнить необходимые поля?");

namespace {

const QString InfoCaption = QStringLiteral("Информация");

QString EgrUrl() {
    const TResource* r = TResource::Instance();
    // Without a resource instance, the built-in DefaultEgrURL is used. The URL is read only once,
    // when FEgr is built in the constructor.
    return r ? r->Settings().EgrURL : QString::fromLatin1(DefaultEgrURL);
}

// A maxLength of zero or less leaves the editor's own length limit in place.
TTextEdit* NewText(QWidget* parent, const char* name, int maxLength = 0) {
    auto* e = new TTextEdit(parent);
    e->setObjectName(QLatin1String(name));
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

} // namespace

TfrmOrganizationsAdd::TfrmOrganizationsAdd(const TFormArgs& args)
    : TfmBaseGridCard(args)
    , eFullName(NewText(this, "eFullName"))
    , eShortName(NewText(this, "eShortName"))
    , eUNP(NewText(this, "eUNP", 10))
    , btnCheckUNP(new QPushButton(QStringLiteral("Проверить УНП"), this))
    , eOKPO(NewText(this, "eOKPO", 15))
    , eRegEGR(NewText(this, "eRegEGR"))
    , eRegNumber(NewText(this, "eRegNumber"))
    , cxDocDateFrom(new TDateEdit(this))
    , eRegOrgan(NewText(this, "eRegOrgan"))
    , eCountryCode(NewText(this, "eCountryCode"))
    , eCountryName(NewText(this, "eCountryName"))
    , ePostalCode(NewText(this, "ePostalCode", 6))
    , eRegion(NewText(this, "eRegion"))
    , eCity(NewText(this, "eCity"))
    , eStreetHome(NewText(this, "eStreetHome"))
    , eTelefon(NewText(this, "eTelefon", 50))
    , eFax(NewText(this, "eFax", 50))
    , eEMail(NewText(this, "eEMail"))
    , eRCount(NewText(this, "eRCount", 30))
    , cxBanks(new TLookupComboBox(this))
    , cIsBlocked(new TComboBox(this))
    , isSignExtOrg(new QCheckBox(QStringLiteral("Признак сторонних организаций"), this))
    , LCreate(new QLabel(this))
    , LUpdate(new QLabel(this))
    , actCheckUNP(new QAction(QStringLiteral("Проверить УНП"), this))
    , actSetBank(new QAction(QStringLiteral("Выбрать банк"), this))
    , actBankClear(new QAction(QStringLiteral("Очистить банк"), this))
    , actDocDateFromClear(new QAction(QStringLiteral("Очистить дату"), this))
    , FEgr(std::make_unique<TEgrIntegrator>(EgrUrl())) {
    setWindowTitle(QStringLiteral("Организация"));
    if (const TResource* r = TResource::Instance(); r && !r->GetFormSettings(FFormName).isEmpty())
        GetSettingForm(r->GetFormSettings(FFormName));
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("organization_id");

    // UNP, OKPO and postal code accept digits only.
    eUNP->setDigitsOnly(true);
    eOKPO->setDigitsOnly(true);
    ePostalCode->setDigitsOnly(true);
    // An account number is typed in digits and Latin letters only.
    eRCount->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z]*")), eRCount));
    cxDocDateFrom->setObjectName(QStringLiteral("cxDocDateFrom"));
    cxBanks->setObjectName(QStringLiteral("cxBanks"));
    cxBanks->setMinimumWidth(260);
    cIsBlocked->setObjectName(QStringLiteral("cIsBlocked"));
    // Item 0 is true, item 1 false: the order the card helpers read a yes/no box in.
    cIsBlocked->addItems({QStringLiteral("Да"), QStringLiteral("Нет")});
    isSignExtOrg->setObjectName(QStringLiteral("isSignExtOrg"));
    LCreate->setObjectName(QStringLiteral("LCreate"));
    LUpdate->setObjectName(QStringLiteral("LUpdate"));
    btnCheckUNP->setObjectName(QStringLiteral("btnCheckUNP"));
    btnCheckUNP->setAccessibleName(QStringLiteral("Проверить УНП"));
    actCheckUNP->setObjectName(QStringLiteral("actCheckUNP"));
    actSetBank->setObjectName(QStringLiteral("actSetBank"));
    actBankClear->setObjectName(QStringLiteral("actBankClear"));
    actDocDateFromClear->setObjectName(QStringLiteral("actDocDateFromClear"));
    actSetBank->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    actBankClear->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    actDocDateFromClear->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));

    // FBanks is kept so that SetBank can refresh the lookup after a choice.
    FBanks = BindLookup(cxBanks, SpravList(QStringLiteral("banks")),
                        {QStringLiteral("bank_id"),
                         QStringLiteral("short_name"),
                         {QStringLiteral("short_name")},
                         {QStringLiteral("Наименование")}});
    // The bank editor gets two buttons, bound to choosing and clearing the bank. The date editor
    // gets one, which clears the date.
    SetEditButtons(cxBanks, {TEditButtonKind::bkEllipsis, TEditButtonKind::bkGlyph},
                   {actSetBank, actBankClear});
    SetEditButtons(cxDocDateFrom, {TEditButtonKind::bkGlyph}, {actDocDateFromClear});
    connect(actSetBank, &QAction::triggered, this, [this] { SetBank(); });
    connect(actBankClear, &QAction::triggered, this, [this] { cxBanks->clearValue(); });
    connect(actDocDateFromClear, &QAction::triggered, this, [this] { cxDocDateFrom->clearValue(); });
    connect(actCheckUNP, &QAction::triggered, this, [this] { CheckUNP(); });
    // The button and the action share one path, so CheckUNP runs the same way from either.
    // addAction attaches the action to the form itself.
    connect(btnCheckUNP, &QPushButton::clicked, actCheckUNP, &QAction::trigger);
    addAction(actCheckUNP);

    AddEditor(QStringLiteral("Полное наименование:"), eFullName, QStringLiteral("full_name"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Краткое наименование:"), eShortName, QStringLiteral("short_name"));
    AddEditor(QStringLiteral("УНП:"), eUNP, QStringLiteral("unp"));
    // The check button sits on its own unlabelled row, directly under the UNP editor.
    FEditors->addRow(QString(), btnCheckUNP);
    AddEditor(QStringLiteral("ОКПО:"), eOKPO, QStringLiteral("okpo"));
    AddEditor(QStringLiteral("Регистрационный номер ЕГР:"), eRegEGR, QStringLiteral("reg_egr"));
    AddEditor(QStringLiteral("Номер решения о регистрации ЕГР:"), eRegNumber, QStringLiteral("reg_number"));
    AddEditor(QStringLiteral("Дата решения о регистрации ЕГР:"), cxDocDateFrom,
              QStringLiteral("reg_decision_date"));
    AddEditor(QStringLiteral("Орган регистрации:"), eRegOrgan, QStringLiteral("reg_organ"));
    AddEditor(QStringLiteral("Код страны:"), eCountryCode, QStringLiteral("country_code"));
    AddEditor(QStringLiteral("Наименование страны:"), eCountryName, QStringLiteral("country_name"));
    AddEditor(QStringLiteral("Почтовый индекс:"), ePostalCode, QStringLiteral("postal_code"));
    AddEditor(QStringLiteral("Область:"), eRegion, QStringLiteral("region"));
    AddEditor(QStringLiteral("Город:"), eCity, QStringLiteral("city"));
    AddEditor(QStringLiteral("Улица, дом:"), eStreetHome, QStringLiteral("street_home"));
    AddEditor(QStringLiteral("Телефон:"), eTelefon, QStringLiteral("telefon"));
    AddEditor(QStringLiteral("Факс:"), eFax, QStringLiteral("fax"));
    AddEditor(QStringLiteral("Электронная почта:"), eEMail, QStringLiteral("email"));
    AddEditor(QStringLiteral("Расчетный счет:"), eRCount, QStringLiteral("rcount"));
    AddEditor(QStringLiteral("Банк:"), cxBanks, QStringLiteral("bank_id"));
    AddEditor(QStringLiteral("Блокировано:"), cIsBlocked, QStringLiteral("is_blocked"));
    FEditors->addRow(QString(), isSignExtOrg);
    auto* createdCaption = new QLabel(QStringLiteral("Запись создана:"), this);
    auto* updatedCaption = new QLabel(QStringLiteral("Запись отредактирована:"), this);
    FEditors->addRow(createdCaption, LCreate);
    FEditors->addRow(updatedCaption, LUpdate);
    // FSaved lists the editors that SaveFields reads, in the order they are sent. isSignExtOrg is
    // left out because it is appended separately as ext_org. The created and updated labels are
    // never saved.
    FSaved = {eFullName, eShortName,   eUNP,         eOKPO,       eRegEGR, eRegNumber, cxDocDateFrom,
              eRegOrgan, eCountryCode, eCountryName, ePostalCode, eRegion, eCity,      eStreetHome,
              eTelefon,  eFax,         eEMail,       eRCount,     cxBanks, cIsBlocked};
    // Chosen through the reference book of banks (a modal list of the generic editor).
    ChooseBank = [](const QVariant& current) {
        // The lookup changes key in place. A cancelled choice returns an invalid QVariant, which
        // SetBank ignores.
        QVariant key = current;
        return OpenSpravLookup(QStringLiteral("frmBank"), key) ? key : QVariant();
    };
    resize(620, 760);
}

TfrmOrganizationsAdd::~TfrmOrganizationsAdd() = default;

void TfrmOrganizationsAdd::OnNewRecord() {
    // Item 1 is "Нет", so a new organisation starts as not blocked.
    cIsBlocked->setCurrentIndex(1);
    isSignExtOrg->setChecked(false);
}

int TfrmOrganizationsAdd::ReadPermitLevel() {
    // Each failure gives -1: no answer, an inactive or empty set, or a missing or null field.
    const auto answer = ExecFunc(QStringLiteral("user_check_permit_level_get"), {TfmBaseGrid::Token()});
    const TClientDataSet* ds = answer ? answer->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->IsEmpty())
        return -1;
    const TField* f = ds->FindField(QStringLiteral("user_check_permit_level"));
    return f && !f->IsNull() ? f->AsInteger() : -1;
}

void TfrmOrganizationsAdd::InitCard(int workMode, TDBData* listData) {
    // The base runs first, so the editors hold the record's values before the overrides below.
    TfmBaseGridCard::InitCard(workMode, listData);
    if (workMode == 1 && listData && listData->DataSet()) {
        const TField* ext = listData->DataSet()->FindField(QStringLiteral("ext_org"));
        // ext_org is read only in edit mode and only from a live data set. In other cases the box
        // keeps whatever state it had.
        isSignExtOrg->setChecked(ext && !ext->IsNull() && StrIsTrue(ext->AsString()));
    }
    // If the record left no item selected, the box falls back to "not blocked".
    if (cIsBlocked->currentIndex() < 0)
        cIsBlocked->setCurrentIndex(1);
    // When the permit level cannot be read, MayBlock receives -1.
    cIsBlocked->setEnabled(MayBlock(ReadPermitLevel()));
    // The snapshot is taken last, so it includes the defaults set above.
    TakeEditorSnapshot();
}

void TfrmOrganizationsAdd::SetBank() {
    if (!ChooseBank)
        return;
    const QVariant chosen = ChooseBank(cxBanks->editValue());
    // A cancelled or empty choice leaves the current bank as it is.
    if (!chosen.isValid() || chosen.isNull())
        return;
    // The book may have gained the bank just now.
    FBanks->Refresh();
    // The value is set after the refresh, so that a bank just added to the book is among the
    // lookup's items.
    cxBanks->setEditValue(chosen);
}

bool TfrmOrganizationsAdd::CheckUNP() {
    const QString unp = eUNP->text().trimmed();
    // An empty UNP gets the "not found" message without any request being sent.
    if (unp.isEmpty()) {
        ShowInfo(NotFoundMessage, InfoCaption);
        return false;
    }
    bool loaded = false;
    {
        // The busy cursor is shown only for the duration of the registry request.
        SetBusyCursor(true);
        loaded = FEgr->Load(unp);
        SetBusyCursor(false);
    }
    // A failed request has said why already; "not found" would tell the user something false.
    if (!loaded && FEgr->RequestFailed())
        return false;
    const TEgrInfo& info = FEgr->EgrInfo;
    // An ngrn of 0 is treated as the registry having no such organisation.
    if (!loaded || info.ngrn == 0) {
        ShowInfo(NotFoundMessage, InfoCaption);
        return false;
    }
    // Any nksost other than 1 shows the blocked message and fills nothing.
    if (info.nksost != 1) {
        ShowInfo(BlockedMessage, InfoCaption);
        return false;
    }
    if (!ShowQuestion(FillQuestion, QStringLiteral("Запрос")))
        return false;
    // The names are replaced only when the registry gives a full name, and the short name is
    // replaced along with it even if empty. The five editors below are always overwritten, even
    // with empty text.
    if (!info.FullName().isEmpty()) {
        eFullName->setText(info.FullName());
        eShortName->setText(info.ShortName());
    }
    ePostalCode->setText(info.PostalCode());
    eCountryName->setText(info.vnstranp);
    eCity->setText(info.City());
    eStreetHome->setText(info.StreetHome());
    eTelefon->setText(info.vtels);
    return true;
}

bool TfrmOrganizationsAdd::SaveFields(QString& fields, QString& values) const {
    QStringList names;
    QStringList texts;
    for (QWidget* editor : FSaved) {
        const TEditorValue v = GetEditorValue(editor);
        // Editors without a field name or with a null value are left out, so only filled fields
        // are sent.
        if (v.field.isEmpty() || isNullValue(v.value))
            continue;
        QString text;
        // A bool is sent as BoolToText's text and a date or date-time as yyyy-MM-dd. Anything else
        // is trimmed, and a text that is empty after trimming is skipped.
        if (v.value.typeId() == QMetaType::Bool)
            text = BoolToText(v.value.toBool());
        else if (v.value.typeId() == QMetaType::QDate || v.value.typeId() == QMetaType::QDateTime)
            text = v.value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        else
            text = v.value.toString().trimmed();
        if (text.isEmpty())
            continue;
        // Fields and values travel as lists joined by "~": one inside a value would move every
        // later value onto the wrong field.
        if (text.contains(u'~')) {
            ShowError(QStringLiteral("Поле \"%1\" содержит недопустимый символ \"~\"").arg(CaptionOf(editor)),
                      QStringLiteral("Ошибка"));
            return false;
        }
        names << v.field;
        texts << text;
    }
    // ext_org always goes last, so even an empty card sends one pair. For example, a full name of
    // "Alpha" with the box unchecked gives fields "full_name~ext_org" and values "Alpha~" followed
    // by BoolToText(false).
    names << QStringLiteral("ext_org");
    texts << BoolToText(isSignExtOrg->isChecked());
    fields = names.join(u'~');
    values = texts.join(u'~');
    return true;
}

bool TfrmOrganizationsAdd::Save() {
    QString fields;
    QString values;
    // SaveFields runs only after the required check passes, and its own refusal also stops the
    // save.
    if (!CheckRequired() || !SaveFields(fields, values))
        return false;
    // organizations_set takes the key, the token, then the field and value lists.
    if (SaveThrough(QStringLiteral("organizations_set"), {KeyParam(), TfmBaseGrid::Token(), fields, values}))
        return true;
    // The list shows the server's state again, on the same organisation.
    if (TDBData* list = ListData()) {
        list->DataSetReQuery();
        // The organisation is located again only in edit mode; a new record has no key to find in
        // the list.
        if (TClientDataSet* ds = list->DataSet(); ds && ds->Active() && FWorkMode == 1)
            ds->Locate(FFormInfo.keyfield, LocateID());
    }
    return false;
}
