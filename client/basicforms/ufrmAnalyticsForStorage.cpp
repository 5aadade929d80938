/*
 * Lists storage analytics narrowed by short name, and opens the add card to insert or edit one.
 * The constructor loads an empty answer of the right shape and then switches to load on demand.
 * Rows therefore come only when ApplyFilter builds the filter triple from the bound editors and
 * calls analytics_for_storage_get again. Delete goes to its own server function for the current
 * row.
 */
#include "ufrmAnalyticsForStorage.h"

#include "uEditors.h"
#include "uFormState.h"
#include "uListFilter.h"

namespace {
const QString sTitle = QStringLiteral("Аналитики складов");
}

TfrmAnalyticsForStorage::TfrmAnalyticsForStorage(const TFormArgs& args)
    : TfmBaseGrid(args)
    , edName(new TTextEdit(this)) {
    setWindowTitle(sTitle);
    ReadFormDescription();
    // A key field from the form description wins; only when it is empty does the analytic's id
    // become the key.
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("analytic_for_storage_id");
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(100);
    FieldBinding::setFieldName(edName, QStringLiteral("A.short_name"));
    AddParamEditor(QStringLiteral("Наименование:"), edName);
    // Nothing until asked: an empty answer of the right shape.
    LoadList(
        QStringLiteral("analytics_for_storage_get"),
        {Token(), QStringLiteral("A.analytic_for_storage_id"), QStringLiteral("-1"), QStringLiteral("=")});
    SetLoadOnDemand(true);
}

void TfrmAnalyticsForStorage::showEvent(QShowEvent* event) {
    TfmBaseGrid::showEvent(event);
    SetActiveFormCaption(sTitle);
}

TFilterParams TfrmAnalyticsForStorage::AnalyticsFilter() const {
    return BuildFilterParams(this);
}

void TfrmAnalyticsForStorage::ApplyFilter() {
    const TFilterParams f = AnalyticsFilter();
    LoadList(QStringLiteral("analytics_for_storage_get"), {Token(), f.fields, f.values, f.operators});
}

void TfrmAnalyticsForStorage::DataSetInsert() {
    OpenCard(QStringLiteral("TfrmAnalyticsForStorageAdd"), QStringLiteral("frmAnalyticsForStorageAdd"), 0);
    // Each path that opens a card sets the active caption back to this list's title afterwards.
    SetActiveFormCaption(sTitle);
}

void TfrmAnalyticsForStorage::DataSetEdit() {
    // Editing needs a current row; with none, no card opens, but the caption is still set.
    if (HasRows())
        OpenCard(QStringLiteral("TfrmAnalyticsForStorageAdd"), QStringLiteral("frmAnalyticsForStorageAdd"),
                 1);
    SetActiveFormCaption(sTitle);
}

void TfrmAnalyticsForStorage::DataSetDelete() {
    DeleteCurrent(QStringLiteral("analytics_for_storage_del"));
}
