/*
 * Lists news items through news_get, filtered by a date range and an optional application type,
 * and hands new and edit to the TfrmNewsAdd card. The constructor sets the editors' defaults and
 * registers them as parameters. ApplyFilter checks the range, builds the filter triple with
 * NewsFilter and loads. Insert opens the card in mode 0, edit opens it in mode 1 only when there
 * are rows, and delete goes through news_del.
 */
#include "ufrmNews.h"

#include "uApplicationTypeLookup.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uListFilter.h"

TfrmNews::TfrmNews(const TFormArgs& args)
    : TfmBaseGrid(args)
    , cxDateFrom(new TDateEdit(this))
    , cxDateTo(new TDateEdit(this))
    , lcbApplicationType(new TLookupComboBox(this)) {
    setWindowTitle(QStringLiteral("Новости"));
    ReadFormDescription();
    // The key is what edit and delete send; it does not depend on the description's presence.
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("news_id");
    cxDateFrom->setObjectName(QStringLiteral("cxDateFrom"));
    cxDateTo->setObjectName(QStringLiteral("cxDateTo"));
    lcbApplicationType->setObjectName(QStringLiteral("lcbApplicationType"));
    lcbApplicationType->setMinimumWidth(180);
    BindApplicationTypeLookup(lcbApplicationType);
    // The items of the last weeks and of the coming ones: the previous, this and the next two
    // months.
    const QDate today = ServerToday();
    // The default range runs from the first day of the previous month. For example, on the 17th of
    // the fifth month, from is the 1st of the fourth month.
    const QDate from = QDate(today.year(), today.month(), 1).addMonths(-1);
    cxDateFrom->setEditValue(from.startOfDay());
    // Four months on from that start, less a day, gives the last day of the second month ahead:
    // the last day of the seventh month in the example above.
    cxDateTo->setEditValue(from.addMonths(4).addDays(-1).startOfDay());
    AddParamEditor(QStringLiteral("Дата с:"), cxDateFrom);
    AddParamEditor(QStringLiteral("Дата по:"), cxDateTo);
    AddParamEditor(QStringLiteral("Тип приложения:"), lcbApplicationType);
    SetLoadOnDemand(true);
    // Newest start dates come first.
    grBase->sortBy(QStringLiteral("date_start"), Qt::DescendingOrder);
}

TFilterParams TfrmNews::NewsFilter() const {
    TFilterParams f = BuildFilterParams(this);
    // The from editor is paired with a.date_start and the to editor with a.date_end; AddDateRange
    // decides how each pair is compared.
    AddDateRange(f, QStringLiteral("a.date_start"), cxDateFrom, QStringLiteral("a.date_end"), cxDateTo);
    AddLookup(f, QStringLiteral("a.application_type_id"), lcbApplicationType);
    return f;
}

void TfrmNews::ApplyFilter() {
    // A range that fails the check stops here, so no load runs and the rows already shown stay.
    if (!CheckDateRange(cxDateFrom, cxDateTo))
        return;
    const TFilterParams f = NewsFilter();
    // news_get takes the session token first, then the three filter lists in the order fields,
    // values, operators.
    LoadList(QStringLiteral("news_get"), {Token(), f.fields, f.values, f.operators});
}

void TfrmNews::DataSetInsert() {
    OpenCard(QStringLiteral("TfrmNewsAdd"), QStringLiteral("frmNewsAdd"), 0);
}

void TfrmNews::DataSetEdit() {
    // Edit needs a current row; on an empty list nothing opens.
    if (HasRows())
        OpenCard(QStringLiteral("TfrmNewsAdd"), QStringLiteral("frmNewsAdd"), 1);
}

void TfrmNews::DataSetDelete() {
    DeleteCurrent(QStringLiteral("news_del"));
}
