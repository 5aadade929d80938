/*
 * Shows analytic balances over a period, narrowed by analytic, storage, storage owner, forest
 * quarter and taxation unit. The constructor fills three lookups from their list functions and
 * keeps each result set in a member while its model shows it. The destructor detaches the models
 * first. The period starts as the first of the server's current month through today. Rows load
 * only on demand, when ApplyFilter checks the range, turns the editors into a filter triple
 * through AnalyticsFilter and calls balances_storage_analytics_get.
 */
#include "ufrmBalancesStorageAnalytics.h"

#include "TDataSetModel.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uFormState.h"
#include "uListFilter.h"

namespace {
const QString sTitle = QStringLiteral("Аналитические балансы");
}

TfrmBalancesStorageAnalytics::TfrmBalancesStorageAnalytics(const TFormArgs& args)
    : TfmBaseGrid(args)
    , lcbAnalytic(new TLookupComboBox(this))
    , lcbStorage(new TLookupComboBox(this))
    , lcbOwner(new TLookupComboBox(this))
    , deFrom(new TDateEdit(this))
    , deTo(new TDateEdit(this))
    , edQuarter(new TTextEdit(this))
    , edOutlined(new TTextEdit(this))
    , FAnalyticsModel(new TDataSetModel(nullptr, this))
    , FStoragesModel(new TDataSetModel(nullptr, this))
    , FOwnersModel(new TDataSetModel(nullptr, this)) {
    setWindowTitle(sTitle);
    ReadFormDescription();
    lcbAnalytic->setObjectName(QStringLiteral("lcbAnalytic"));
    lcbStorage->setObjectName(QStringLiteral("lcbStorage"));
    lcbOwner->setObjectName(QStringLiteral("lcbOwner"));
    deFrom->setObjectName(QStringLiteral("deFrom"));
    deTo->setObjectName(QStringLiteral("deTo"));
    edQuarter->setObjectName(QStringLiteral("edQuarter"));
    edOutlined->setObjectName(QStringLiteral("edOutlined"));
    // Each lookup gets a clear action so a choice can be undone back to empty.
    for (TLookupComboBox* e : {lcbAnalytic, lcbStorage, lcbOwner}) {
        e->setMinimumWidth(200);
        CreateClearAction(e);
    }
    FAnalytics =
        ExecFunc(QStringLiteral("analytics_for_storage_get"), {Token(), QString(), QString(), QString()});
    SetLookupRows(lcbAnalytic, FAnalyticsModel, FAnalytics ? FAnalytics->DataSet() : nullptr,
                  QStringLiteral("analytic_for_storage_id"), QStringLiteral("short_name"));
    FStorages = ExecFunc(QStringLiteral("cmb_storages_get"), {Token(), QString(), QString(), QString()});
    SetLookupRows(lcbStorage, FStoragesModel, FStorages ? FStorages->DataSet() : nullptr,
                  QStringLiteral("storage_id"), QStringLiteral("short_name"));
    FOwners = ExecFunc(QStringLiteral("cmb_organizations_get"), {Token(), QString(), QString(), QString()});
    SetLookupRows(lcbOwner, FOwnersModel, FOwners ? FOwners->DataSet() : nullptr,
                  QStringLiteral("organization_id"), QStringLiteral("short_name"));
    // The server's date, not the client clock, sets the default period: on the 17th of a month it
    // runs from the 1st to the 17th, both at the start of the day.
    const QDate today = ServerToday();
    deFrom->setEditValue(QDate(today.year(), today.month(), 1).startOfDay());
    deTo->setEditValue(today.startOfDay());
    AddParamEditor(QStringLiteral("Аналитика:"), lcbAnalytic);
    AddParamEditor(QStringLiteral("Склад:"), lcbStorage);
    AddParamEditor(QStringLiteral("Владелец склада:"), lcbOwner);
    AddParamEditor(QStringLiteral("Период:"), deFrom);
    AddParamEditor(QStringLiteral("по"), deTo);
    AddParamEditor(QStringLiteral("Номер лесного квартала:"), edQuarter);
    AddParamEditor(QStringLiteral("Номер таксационного выдела:"), edOutlined);
    SetLoadOnDemand(true);
}

TfrmBalancesStorageAnalytics::~TfrmBalancesStorageAnalytics() {
    // The models are detached before the member result sets they show are freed.
    for (TDataSetModel* m : {FAnalyticsModel, FStoragesModel, FOwnersModel})
        m->setDataSet(nullptr);
}

void TfrmBalancesStorageAnalytics::showEvent(QShowEvent* event) {
    TfmBaseGrid::showEvent(event);
    SetActiveFormCaption(sTitle);
}

TFilterParams TfrmBalancesStorageAnalytics::AnalyticsFilter() const {
    TFilterParams f;
    AddLookup(f, QStringLiteral("A.analytic_for_storage_id"), lcbAnalytic);
    AddLookup(f, QStringLiteral("S.storage_id"), lcbStorage);
    AddLookup(f, QStringLiteral("S.organization_id"), lcbOwner);
    // Blank or spaces-only input adds no condition; otherwise the trimmed quarter is wrapped in
    // doubled single quotes, so 12 becomes ''12'', the same quoting the delivery card uses for its
    // datetime.
    if (!edQuarter->text().trimmed().isEmpty())
        AppendFilterCondition(f, QStringLiteral("S.quarter"),
                              QStringLiteral("''") + edQuarter->text().trimmed() + QStringLiteral("''"),
                              QStringLiteral("="));
    // Unlike the quarter, the taxation unit goes in bare, with the "position" operator instead of
    // equality.
    if (!edOutlined->text().trimmed().isEmpty())
        AppendFilterCondition(f, QStringLiteral("S.outlined"), edOutlined->text().trimmed(),
                              QStringLiteral("position"));
    // The date condition is always added, as the single value "from AND to" under BETWEEN, so both
    // ends of the period are included.
    AppendFilterCondition(f, QStringLiteral("O.date_operation"),
                          DateLiteral(deFrom) + QStringLiteral(" AND ") + DateLiteral(deTo),
                          QStringLiteral("BETWEEN"));
    return f;
}

void TfrmBalancesStorageAnalytics::ApplyFilter() {
    // An invalid range returns before any query, so the grid keeps whatever it showed before.
    if (!CheckDateRange(deFrom, deTo))
        return;
    const TFilterParams f = AnalyticsFilter();
    LoadList(QStringLiteral("balances_storage_analytics_get"), {Token(), f.fields, f.values, f.operators});
}
