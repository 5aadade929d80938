/*
 * Edits one storage analytic: full and short name, code, the SQL condition and an accounting
 * period chosen from a lookup. The constructor registers each editor with its field and whether it
 * is required, then fills the period lookup from accounting_period_get. That result set lives in
 * FPeriods while the model shows it, and the destructor detaches the model so it never points at a
 * freed set. Save checks the required editors, then sends SaveParams to analytics_for_storage_set.
 */
#include "ufrmAnalyticsForStorageAdd.h"

#include "TDataSetModel.h"
#include "uEditors.h"
#include "ufmBaseGrid.h"

TfrmAnalyticsForStorageAdd::TfrmAnalyticsForStorageAdd(const TFormArgs& args)
    : TfmBaseGridCard(args)
    , edFullName(new TTextEdit(this))
    , edShortName(new TTextEdit(this))
    , edCode(new TTextEdit(this))
    , meSqlWhere(new TMemo(this))
    , lcbPeriod(new TLookupComboBox(this))
    , FPeriodsModel(new TDataSetModel(nullptr, this)) {
    setWindowTitle(QStringLiteral("Аналитика склада"));
    // The key is fixed here rather than read from a form description.
    FFormInfo.keyfield = QStringLiteral("analytic_for_storage_id");
    edFullName->setObjectName(QStringLiteral("edFullName"));
    edShortName->setObjectName(QStringLiteral("edShortName"));
    edCode->setObjectName(QStringLiteral("edCode"));
    meSqlWhere->setObjectName(QStringLiteral("meSqlWhere"));
    lcbPeriod->setObjectName(QStringLiteral("lcbPeriod"));
    edFullName->setMaxLength(250);
    edShortName->setMaxLength(100);
    edCode->setMaxLength(20);
    meSqlWhere->setMinimumHeight(120);
    lcbPeriod->setLookup(FPeriodsModel, QStringLiteral("accounting_period_id"), QStringLiteral("full_name"),
                         {QStringLiteral("full_name"), QStringLiteral("period_hours")},
                         {QStringLiteral("Наименование"), QStringLiteral("В часах")});
    AddEditor(QStringLiteral("Полное наименование"), edFullName, QStringLiteral("full_name"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Краткое наименование:"), edShortName, QStringLiteral("short_name"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Код аналитики:"), edCode, QStringLiteral("code"));
    AddEditor(QStringLiteral("SQL запрос"), meSqlWhere, QStringLiteral("sql_where"), TEditorUse::Required);
    AddEditor(QStringLiteral("Временной период"), lcbPeriod, QStringLiteral("accounting_period_id"),
              TEditorUse::Required);
    FPeriods = ExecFunc(QStringLiteral("accounting_period_get"), {TfmBaseGrid::Token()});
    // FPeriods is null when the call gives no answer; the lookup then gets a null data set instead
    // of a dereference.
    TfmBaseGrid::SetLookupRows(lcbPeriod, FPeriodsModel, FPeriods ? FPeriods->DataSet() : nullptr,
                               QStringLiteral("accounting_period_id"), QStringLiteral("full_name"),
                               {QStringLiteral("full_name"), QStringLiteral("period_hours")},
                               {QStringLiteral("Наименование"), QStringLiteral("В часах")});
    resize(560, 400);
}

TfrmAnalyticsForStorageAdd::~TfrmAnalyticsForStorageAdd() {
    FPeriodsModel->setDataSet(nullptr);
}

QStringList TfrmAnalyticsForStorageAdd::SaveParams() const {
    // simplified trims the condition and collapses line breaks and runs of spaces, so "S.a > 1\n
    // AND S.b" is sent as "S.a > 1 AND S.b".
    const QStringList values{EditorText(edFullName), EditorText(edShortName), EditorText(edCode),
                             EditorText(meSqlWhere).simplified(), lcbPeriod->editValue().toString()};
    // Field names and values are each joined with '~' in matching order, five against five, so the
    // fourth value lands on sql_where and the fifth on accounting_period_id.
    return {KeyParam(), TfmBaseGrid::Token(),
            QStringLiteral("full_name~short_name~code~sql_where~accounting_period_id"), values.join(u'~')};
}

bool TfrmAnalyticsForStorageAdd::Save() {
    // CheckRequired runs first and short-circuits, so nothing is sent while a required editor is
    // empty.
    return CheckRequired() && SaveThrough(QStringLiteral("analytics_for_storage_set"), SaveParams());
}
