#include "ufrmNews.h"

#include "TDataSetModel.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uKartUtils.h"
#include "uMessages.h"
#include "uResource.h"

namespace {

const QString sRangeMessage = QStringLiteral("Не корректно задан диапазон дат.");

QDate Today() {
    const TResource* r = TResource::Instance();
    const QDate server = r ? r->GetServerDate() : QDate();
    return server.isValid() ? server : QDate::currentDate();
}

QString DateLiteral(const TDateEdit* editor) {
    return QStringLiteral("''") + editor->editValue().toDate().toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral("''");
}

} // namespace

TfrmNews::TfrmNews(const TFormArgs& args)
    : TfmBaseGrid(args)
    , cxDateFrom(new TDateEdit(this))
    , cxDateTo(new TDateEdit(this))
    , lcbApplicationType(new TLookupComboBox(this))
    , dsApplicationTypes(new TDataSetModel(nullptr, this)) {
    setWindowTitle(QStringLiteral("Новости"));
    ReadFormDescription();
    // The key is what edit and delete send; it does not depend on the description's presence.
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("news_id");
    const QDate today = Today();
    cxDateFrom->setObjectName(QStringLiteral("cxDateFrom"));
    cxDateTo->setObjectName(QStringLiteral("cxDateTo"));
    lcbApplicationType->setObjectName(QStringLiteral("lcbApplicationType"));
    // The items of the last weeks and of the coming ones: the previous, this and the next two
    // months.
    const QDate from = QDate(today.year(), today.month(), 1).addMonths(-1);
    cxDateFrom->setEditValue(from.startOfDay());
    cxDateTo->setEditValue(from.addMonths(4).addDays(-1).startOfDay());
    lcbApplicationType->setLookup(dsApplicationTypes, QStringLiteral("application_type_id"),
                                  QStringLiteral("short_name"),
                                  {QStringLiteral("short_name"), QStringLiteral("full_name")},
                                  {QStringLiteral("Наименование"), QStringLiteral("Полное наименование")});
    lcbApplicationType->setMinimumWidth(180);
    SetEditButtons(lcbApplicationType, {TEditButtonKind::bkGlyph}, {CreateClearAction(lcbApplicationType)});
    AddParamEditor(QStringLiteral("Дата с:"), cxDateFrom);
    AddParamEditor(QStringLiteral("Дата по:"), cxDateTo);
    AddParamEditor(QStringLiteral("Тип приложения:"), lcbApplicationType);
    SetLoadOnDemand(true);
    grBase->sortBy(QStringLiteral("date_start"), Qt::DescendingOrder);
    if (!Token().isEmpty())
        LoadApplicationTypes();
}

TfrmNews::~TfrmNews() {
    dsApplicationTypes->setDataSet(nullptr);
}

void TfrmNews::LoadApplicationTypes() {
    auto list = GetSprav(QStringLiteral("v_application_types"));
    dsApplicationTypes->setDataSet(nullptr);
    dbApplicationTypes = std::move(list);
    SetLookupRows(lcbApplicationType, dsApplicationTypes,
                  dbApplicationTypes ? dbApplicationTypes->DataSet() : nullptr,
                  QStringLiteral("application_type_id"), QStringLiteral("short_name"),
                  {QStringLiteral("short_name"), QStringLiteral("full_name")},
                  {QStringLiteral("Наименование"), QStringLiteral("Полное наименование")});
}

TFilterParams TfrmNews::NewsFilter() const {
    TFilterParams f = BuildFilterParams(this);
    AppendFilterCondition(f, QStringLiteral("a.date_start"), DateLiteral(cxDateFrom), QStringLiteral(">="));
    AppendFilterCondition(f, QStringLiteral("a.date_end"), DateLiteral(cxDateTo), QStringLiteral("<="));
    if (const QString type = GetParamDB(lcbApplicationType); type != QLatin1String("~NULL"))
        AppendFilterCondition(f, QStringLiteral("a.application_type_id"), type, QStringLiteral("="));
    return f;
}

void TfrmNews::ApplyFilter() {
    const QVariant from = cxDateFrom->editValue();
    const QVariant to = cxDateTo->editValue();
    if (isNullValue(from) || isNullValue(to) || from.toDate() > to.toDate()) {
        ShowInfo(sRangeMessage, QStringLiteral("Информация"));
        cxDateFrom->setFocus();
        return;
    }
    const TFilterParams f = NewsFilter();
    LoadList(QStringLiteral("news_get"), {Token(), f.fields, f.values, f.operators});
}

void TfrmNews::DataSetInsert() {
    OpenCard(QStringLiteral("TfrmNewsAdd"), QStringLiteral("frmNewsAdd"), 0);
}

void TfrmNews::DataSetEdit() {
    if (HasRows())
        OpenCard(QStringLiteral("TfrmNewsAdd"), QStringLiteral("frmNewsAdd"), 1);
}

void TfrmNews::DataSetDelete() {
    DeleteCurrent(QStringLiteral("news_del"));
}
