/*
 * Edits one logged object in a modal card. SetData must run before the first show; it passes the
 * list data, the mode (0 for new, 1 for edit) and the key. On the first show the card runs plain
 * SQL requests for three things: the next free id (new mode only), the base tables of schema silva
 * that are not yet logged, and the accounting periods. It then fills the editors from the list's
 * current row or from the first rows of these queries. Choosing a table reloads that table's
 * integer columns as key candidates. Save joins the editors with '~' into one value list, sends it
 * to "silva.logobject_set", keeps the returned id and closes with Accepted.
 */
#include "ufmHistorySettingsAdd.h"

#include "TDataSetModel.h"
#include "uEditors.h"
#include "uKartUtils.h"
#include "uMessages.h"
#include "uResource.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Gives a default session when there is no resource instance.
TSessionInfo Session() {
    const TResource* r = TResource::Instance();
    return r ? r->SessionInfo : TSessionInfo();
}

QString Token() {
    return Session().token_id;
}

// A name inside a statement's text literal: doubled quotes cannot end the literal.
QString Literal(const QString& text) {
    // For example, a'b becomes a''b.
    return QString(text).replace(u'\'', QStringLiteral("''"));
}

QString WithoutSchema(const QString& name) {
    // Strips the six characters of "silva." in any case: "SILVA.banks" gives "banks", while
    // "banks" stays as it is.
    return name.startsWith(QLatin1String("silva."), Qt::CaseInsensitive) ? name.mid(6) : name;
}

QString CellOf(const TDBData* data, const QString& field) {
    const TClientDataSet* ds = data ? data->DataSet() : nullptr;
    // Gives an empty text when the data is null or inactive, there is no current row, or the field
    // is missing or null.
    const TField* f = ds && ds->Active() && ds->CurrentRow() >= 0 ? ds->FindField(field) : nullptr;
    return f && !f->IsNull() ? f->AsString() : QString();
}

bool IsTrueText(const QString& text) {
    // Only "true" and "t" (in any case) or "1" count as checked; any other text, empty included,
    // gives false.
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1") ||
           text.compare(QLatin1String("t"), Qt::CaseInsensitive) == 0;
}

QVariant FirstValue(const TDBData* data, const QString& field) {
    const TClientDataSet* ds = data ? data->DataSet() : nullptr;
    // Reads row 0 rather than the current row; gives an invalid value when the data is null,
    // inactive or empty, or the field is unknown.
    const int column = ds && ds->Active() && !ds->IsEmpty() ? ds->FieldDefs().IndexOf(field) : -1;
    return column < 0 ? QVariant() : ds->CellValue(0, column);
}

} // namespace

// The three models start with no dataset and are owned by the card; showEvent and TableChosen
// attach their datasets.
TfmHistorySettingsAdd::TfmHistorySettingsAdd(const TFormArgs& args)
    : TfmBaseForm(args)
    , dsTables(new TDataSetModel(nullptr, this))
    , dsColumns(new TDataSetModel(nullptr, this))
    , dsPeriods(new TDataSetModel(nullptr, this)) {
    setWindowTitle(QStringLiteral("Объект журналирования"));
    const TResource* r = TResource::Instance();
    const QString xml =
        r ? r->GetFormSettings(FormName().isEmpty() ? QStringLiteral("fmHistorySettingsAdd") : FormName())
          : QString();
    if (!xml.isEmpty() && GetSettingForm(xml) && !FFormInfo.name.isEmpty())
        setWindowTitle(FFormInfo.name);
    CreateComponents();
    // The id, table, key column and view must be filled before saving; the period may stay empty.
    ListRequired = {cxbedtID, cxlcbObjectLog, cxlcbObjectKey, cxbedtView};
}

TfmHistorySettingsAdd::~TfmHistorySettingsAdd() {
    // Emptying the lists below must not start a reload of the columns.
    disconnect(cxlcbObjectLog, nullptr, this, nullptr);
    disconnect(cxlcbPeriod, nullptr, this, nullptr);
    // The models are deleted later as children of the card, so detaching them here means they
    // never point at datasets freed with the members.
    for (TDataSetModel* m : {dsTables, dsColumns, dsPeriods})
        m->setDataSet(nullptr);
}

void TfmHistorySettingsAdd::CreateComponents() {
    auto* root = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Each row gets a label tied to its editor and the same caption as the editor's accessible
    // name.
    const auto add = [this, form](const QString& caption, QWidget* editor) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(editor);
        editor->setAccessibleName(caption);
        form->addRow(label, editor);
    };
    cxlcbObjectLog = new TLookupComboBox(this);
    cxlcbObjectLog->setObjectName(QStringLiteral("cxlcbObjectLog"));
    // The key and the display field are both table_name, so the edit value is the bare table name
    // without the schema.
    cxlcbObjectLog->setLookup(dsTables, QStringLiteral("table_name"), QStringLiteral("table_name"),
                              {QStringLiteral("table_name")}, {QStringLiteral("Таблица")});
    add(QStringLiteral("Объект логирования"), cxlcbObjectLog);
    cxlcbObjectKey = new TLookupComboBox(this);
    cxlcbObjectKey->setObjectName(QStringLiteral("cxlcbObjectKey"));
    cxlcbObjectKey->setLookup(dsColumns, QStringLiteral("column_name"), QStringLiteral("column_name"),
                              {QStringLiteral("column_name")}, {QStringLiteral("Поле")});
    add(QStringLiteral("Ключевое поле"), cxlcbObjectKey);
    cxbedtID = new TTextEdit(this);
    cxbedtID->setObjectName(QStringLiteral("cxbedtID"));
    // The id is restricted to digits.
    cxbedtID->setDigitsOnly(true);
    add(QStringLiteral("Идентификатор"), cxbedtID);
    cxbedtView = new TTextEdit(this);
    cxbedtView->setObjectName(QStringLiteral("cxbedtView"));
    add(QStringLiteral("Представление"), cxbedtView);
    cxChbIsEnabled = new TCheckEdit(this);
    cxChbIsEnabled->setObjectName(QStringLiteral("cxChbIsEnabled"));
    cxChbIsEnabled->setText(QStringLiteral("Включен журнал операций"));
    cxChbIsEnabled->setAccessibleName(cxChbIsEnabled->text());
    form->addRow(QString(), cxChbIsEnabled);
    cxChbIsUseRights = new TCheckEdit(this);
    cxChbIsUseRights->setObjectName(QStringLiteral("cxChbIsUseRights"));
    cxChbIsUseRights->setText(QStringLiteral("Использовать права для выборки данных"));
    cxChbIsUseRights->setAccessibleName(cxChbIsUseRights->text());
    form->addRow(QString(), cxChbIsUseRights);
    cxlcbPeriod = new TLookupComboBox(this);
    cxlcbPeriod->setObjectName(QStringLiteral("cxlcbPeriod"));
    // The period's edit value is accounting_period_id; the combo shows full_name. showEvent passes
    // it as an int to match.
    cxlcbPeriod->setLookup(dsPeriods, QStringLiteral("accounting_period_id"), QStringLiteral("full_name"),
                           {QStringLiteral("full_name"), QStringLiteral("period_hours")},
                           {QStringLiteral("Наименование"), QStringLiteral("Период")});
    add(QStringLiteral("Период обновления"), cxlcbPeriod);
    root->addLayout(form);

    actOk = new QAction(QStringLiteral("Сохранить и закрыть F2"), this);
    actOk->setToolTip(QStringLiteral("Сохранить введенные данные"));
    actOk->setShortcut(QKeySequence(Qt::Key_F2));
    actCancel = new QAction(QStringLiteral("Отмена"), this);
    actCancel->setToolTip(QStringLiteral("Закрыть окно без сохранения"));
    actPeriodClear = new QAction(QStringLiteral("Очистить"), cxlcbPeriod);
    actPeriodClear->setToolTip(QStringLiteral("Очистить поле выбора"));
    actPeriodClear->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    actPeriodClear->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    // Ctrl+Del clears the period only while the period combo has focus.
    actPeriodClear->setShortcutContext(Qt::WidgetShortcut);
    cxlcbPeriod->addAction(actPeriodClear);
    addAction(actOk);
    addAction(actCancel);
    connect(actOk, &QAction::triggered, this, [this] { Guard([this] { Save(); }); });
    connect(actCancel, &QAction::triggered, this, [this] { reject(); });
    connect(actPeriodClear, &QAction::triggered, this, [this] { cxlcbPeriod->clearValue(); });
    connect(cxlcbObjectLog, &QComboBox::currentIndexChanged, this,
            [this] { Guard([this] { TableChosen(); }); });
    connect(cxlcbPeriod, &QComboBox::currentIndexChanged, this, [this] { Guard([this] { TableChosen(); }); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QAction* a : {actOk, actCancel}) {
        auto* b = new QPushButton(a->text(), this);
        b->setToolTip(a->toolTip());
        b->setAccessibleName(a->text());
        // Without auto-default, Enter in an editor does not press either button.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        buttons->addWidget(b);
    }
    root->addLayout(buttons);
    // The card is 460 wide, with its height taken from the layout.
    resize(460, sizeHint().height());
}

void TfmHistorySettingsAdd::SetData(TDBData* list, int mode, const QVariant& key) {
    // The list data is only pointed to, not owned; EditedTable, showEvent and TableChosen read its
    // current row.
    FList = list;
    FMode = mode;
    FKey = key;
}

std::unique_ptr<TDBData> TfmHistorySettingsAdd::QuerySql(const QString& statement) {
    // Sends the statement text as a request of type "sql".
    return CreateDBData(Session(), QStringLiteral("request"), true, false, nullptr, {}, statement,
                        QStringLiteral("sql"));
}

QString TfmHistorySettingsAdd::TablesSql(const QString& editedTable) {
    // Returns the base tables of schema silva whose names, without the "silva." prefix, are not
    // yet in logobjects. The edited table is added back so it stays selectable; for example,
    // editing "banks" keeps banks in the list. In new mode the empty name matches no table and
    // adds nothing.
    return QStringLiteral(
               "SELECT table_name FROM information_schema.tables WHERE table_schema = 'silva' AND "
               "table_type = 'BASE TABLE'   AND (table_name NOT IN (SELECT replace(logobject_name, "
               "'silva.', '' ) FROM logobjects) OR table_name = '") +
           Literal(editedTable) + QStringLiteral("') ") + QStringLiteral("ORDER BY table_name;");
}

QString TfmHistorySettingsAdd::ColumnsSql(const QString& table) {
    // Only integer columns are offered as key candidates.
    return QStringLiteral(
               "SELECT column_name FROM information_schema.columns WHERE table_schema = 'silva' AND "
               "data_type = 'integer'   AND table_name = '") +
           Literal(table) + QStringLiteral("' ") + QStringLiteral("ORDER BY column_name;");
}

QString TfmHistorySettingsAdd::EditedTable() const {
    // In edit mode, returns logobject_name of the list's current row without the schema; in new
    // mode, an empty text.
    return FMode == 1 ? WithoutSchema(CellOf(FList, QStringLiteral("logobject_name"))) : QString();
}

void TfmHistorySettingsAdd::showEvent(QShowEvent* event) {
    const bool first = !FShownOnce;
    TfmBaseForm::showEvent(event);
    if (!first)
        return;
    // While loading, the index-change signals fired by setEditValue do not reload the columns; the
    // single explicit TableChosen at the end does it once.
    FLoading = true;
    if (FMode == 0) {
        // On an empty list MAX()+1 is NULL: the first object gets 1.
        const auto proposed = QuerySql(QStringLiteral("SELECT MAX(logobject_id)+1 as idd FROM logobjects;"));
        const QVariant idd = FirstValue(proposed.get(), QStringLiteral("idd"));
        // For example, a maximum of 12 proposes "13".
        cxbedtID->setEditValue(isNullValue(idd) ? QStringLiteral("1") : idd.toString());
    }
    dbTables = QuerySql(TablesSql(EditedTable()));
    dsTables->setDataSet(dbTables ? dbTables->DataSet() : nullptr);
    dbPeriods = QuerySql(QStringLiteral("SELECT accounting_period_id, full_name, period_hours, code FROM "
                                        "silva.accounting_periods ORDER BY full_name;"));
    dsPeriods->setDataSet(dbPeriods ? dbPeriods->DataSet() : nullptr);
    // Values are copied from the list only when it has a current row; otherwise the first table
    // and first period are chosen as for a new object.
    if (FMode == 1 && FList && FList->DataSet() && FList->DataSet()->CurrentRow() >= 0) {
        cxlcbObjectLog->setEditValue(EditedTable());
        cxbedtView->setEditValue(CellOf(FList, QStringLiteral("logobject_view")));
        cxbedtID->setEditValue(CellOf(FList, QStringLiteral("logobject_id")));
        const QString period = CellOf(FList, QStringLiteral("accounting_period_id"));
        // An empty period gives a null value, which leaves the combo with no period.
        cxlcbPeriod->setEditValue(period.isEmpty() ? QVariant() : QVariant(period.toInt()));
        cxChbIsEnabled->setChecked(IsTrueText(CellOf(FList, QStringLiteral("isenabled"))));
        cxChbIsUseRights->setChecked(IsTrueText(CellOf(FList, QStringLiteral("isuserights"))));
    } else {
        cxlcbObjectLog->setEditValue(FirstValue(dbTables.get(), QStringLiteral("table_name")));
        cxlcbPeriod->setEditValue(FirstValue(dbPeriods.get(), QStringLiteral("accounting_period_id")));
    }
    FLoading = false;
    TableChosen();
}

void TfmHistorySettingsAdd::TableChosen() {
    if (FLoading)
        return;
    const QVariant table = cxlcbObjectLog->editValue();
    if (isNullValue(table))
        return;
    // The model is detached before dbColumns is replaced so it never refers to the old dataset
    // once that is freed.
    dsColumns->setDataSet(nullptr);
    dbColumns = QuerySql(ColumnsSql(table.toString()));
    dsColumns->setDataSet(dbColumns ? dbColumns->DataSet() : nullptr);
    // In edit mode the stored logobject_key is kept. Otherwise the first integer column is chosen,
    // or a null value when the table has none.
    const QString key = FMode == 1 ? CellOf(FList, QStringLiteral("logobject_key")) : QString();
    cxlcbObjectKey->setEditValue(!key.isEmpty() ? QVariant(key)
                                                : FirstValue(dbColumns.get(), QStringLiteral("column_name")));
    // For example, table banks gives the view vl_banks.
    cxbedtView->setEditValue(QStringLiteral("vl_") + table.toString());
}

QString TfmHistorySettingsAdd::ValueList() const {
    // A null editor gives an empty field between the separators.
    const auto text = [](const TFieldBinding* e) {
        const QVariant v = e->editValue();
        return isNullValue(v) ? QString() : v.toString();
    };
    const QVariant period = cxlcbPeriod->editValue();
    // Seven fields in this order: id, table with "silva.", key column, view, enabled, rights,
    // period; for example "13~silva.banks~bank_id~vl_banks~true~false~NULL".
    return text(cxbedtID) + u'~' + QStringLiteral("silva.") + text(cxlcbObjectLog) + u'~' +
           text(cxlcbObjectKey) + u'~' + text(cxbedtView) + u'~' +
           (cxChbIsEnabled->isChecked() ? QStringLiteral("true") : QStringLiteral("false")) + u'~' +
           (cxChbIsUseRights->isChecked() ? QStringLiteral("true") : QStringLiteral("false")) + u'~' +
           (isNullValue(period) ? QStringLiteral("NULL") : period.toString());
}

bool TfmHistorySettingsAdd::Save() {
    // OK stays disabled during the call, so a repeated F2 cannot start a second save; the guard
    // re-enables it on every return.
    actOk->setEnabled(false);
    const auto enable = qScopeGuard([this] { actOk->setEnabled(true); });
    if (!CheckRequiredFields(ListRequired, false))
        return false;
    // New objects, and edits without a usable key, send "~NULL" as the key.
    const QString key =
        FMode == 1 && FKey.isValid() && !FKey.isNull() ? FKey.toString() : QStringLiteral("~NULL");
    const auto answer = ExecFunc(QStringLiteral("silva.logobject_set"), {key, Token(), ValueList()});
    if (CheckCallErrors(answer.get()))
        return false;
    if (CheckResultRows(answer.get(), true)) {
        MessageShow(FMode == 1 ? QStringLiteral("Запись не изменена!")
                               : QStringLiteral("Запись не добавлена!"),
                    QStringLiteral("Внимание!"), miError, mfOk);
        return false;
    }
    // When the answer has no r_id, FKey keeps its previous value, which is null for a new object
    // opened by TfmHistorySettings.
    const QString saved = CellOf(answer.get(), QStringLiteral("r_id"));
    if (!saved.isEmpty())
        FKey = saved.toInt();
    accept();
    return true;
}
