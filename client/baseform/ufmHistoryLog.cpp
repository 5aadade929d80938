/*
 * The change-journal form: a department-filtered list whose parameter panel adds lookups for the
 * log object, the user and the operation, plus a date range. Under the grid, a read-only memo
 * shows the recorded data of the current entry, with column names replaced by form captions. The
 * form has two modes. In free browsing, the first show loads an empty journal, and ApplyFilter
 * runs LoadHistory, which checks the filter and reads the journal. In the per-record mode, exec
 * with HistoryTableName set goes to ShowModal, which hides the panel, finds the log object by
 * table name and loads that record's entries. Every load goes through LoadJournal, with parameters
 * in the order token, user, log object, operation, record key, begin date and end date.
 */
#include "ufmHistoryLog.h"

#include "TDataSetModel.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uFormState.h"
#include "uMessages.h"
#include "uResource.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const QString sFormName = QStringLiteral("fmHistoryLog");
const QString sJournal = QStringLiteral("silva.historylog_get");
// Passed in the journal parameters that a load leaves unset.
const QString sNull = QStringLiteral("~NULL");

// Trims, lowercases and drops the "silva." prefix, so " SILVA.Posts " and "silva.posts" both give
// "posts".
QString TableKey(const QString& name) {
    QString t = name.trimmed().toLower();
    if (t.startsWith(QLatin1String("silva.")))
        t = t.mid(6);
    return t;
}

// Falls back to an empty TSessionInfo when there is no TResource.
TSessionInfo Session() {
    const TResource* r = TResource::Instance();
    return r ? r->SessionInfo : TSessionInfo();
}

} // namespace

TfmHistoryLog::TfmHistoryLog(const TFormArgs& args)
    : TfmBaseGridFilterDep(args) {
    setWindowTitle(QStringLiteral("Журнал изменений"));
    const TResource* r = TResource::Instance();
    // Settings are read under the form's own name, or under "fmHistoryLog" when it has none; the
    // title changes only when the description parses and has a name.
    const QString own = FormName().isEmpty() ? sFormName : FormName();
    const QString xml = r ? r->GetFormSettings(own) : QString();
    if (!xml.isEmpty() && GetSettingForm(xml) && !FFormInfo.name.isEmpty())
        setWindowTitle(FFormInfo.name);
    CreateFilterEditors();
    InitDepartmentFilter();
    // A change on any of the four department levels reloads the user list. The connections are
    // kept so the destructor can cut them.
    for (int level = 1; level <= LevelCount; ++level)
        FConnections << connect(DepartmentEditor(level), &QComboBox::currentIndexChanged, this,
                                [this] { Guard([this] { LoadDepartmentUsers(); }); });

    // The recorded data of the current entry, in full, under the grid.
    cxSplData = new QSplitter(Qt::Vertical, gbGridBase);
    cxSplData->setObjectName(QStringLiteral("cxSplData"));
    cxmdHistoryDetail = new TMemo(cxSplData);
    cxmdHistoryDetail->setObjectName(QStringLiteral("cxmdHistoryDetail"));
    cxmdHistoryDetail->setReadOnly(true);
    cxmdHistoryDetail->setAccessibleName(QStringLiteral("Данные изменения"));
    // The grid leaves the layout for the splitter, which gives it three parts of the height and
    // the memo one.
    auto* box = static_cast<QVBoxLayout*>(gbGridBase->layout());
    box->removeWidget(grBase);
    cxSplData->addWidget(grBase);
    cxSplData->addWidget(cxmdHistoryDetail);
    cxSplData->setStretchFactor(0, 3);
    cxSplData->setStretchFactor(1, 1);
    box->addWidget(cxSplData);
    // The memo follows both a row change and a full model reset, since a reload changes rows
    // without a row change.
    FConnections << connect(grBase, &TDataGrid::currentSourceRowChanged, this,
                            [this] { ShowCurrentDetail(); });
    FConnections << connect(dsBase, &QAbstractItemModel::modelReset, this, [this] { ShowCurrentDetail(); });

    // The editors show names only once their lists have rows: bound before, they would show
    // the first column of an empty model, the raw key.
    dbLogobject = CallList(QStringLiteral("silva.logobject_get"), {Token(), QString(), QString()});
    SetLookupRows(lcbLogobject, dsLogobject, dbLogobject ? dbLogobject->DataSet() : nullptr,
                  QStringLiteral("logobject_id"), QStringLiteral("logobject_name"),
                  {QStringLiteral("logobject_name"), QStringLiteral("logobject_comment")},
                  {QStringLiteral("Наименование"), QStringLiteral("Описание")});
    dbOper = CallList(QStringLiteral("silva.operations_get"), {Token(), QString(), QString()});
    SetLookupRows(lcbOper, dsOper, dbOper ? dbOper->DataSet() : nullptr, QStringLiteral("operation_id"),
                  QStringLiteral("operation_name"), {QStringLiteral("operation_name")},
                  {QStringLiteral("Наименованеи операции")});
    // The default period runs from yesterday to today, within the one-month limit LoadHistory
    // enforces.
    const QDate today = QDate::currentDate();
    cxdeBegin->setEditValue(QDateTime(today.addDays(-1), QTime()));
    cxdeEnd->setEditValue(QDateTime(today, QTime()));
    // The user editor stays off until a department with users is chosen, and LoadHistory then does
    // not demand a user.
    lcbUser->setEnabled(false);
    FUserLabel->setEnabled(false);
    SetLoadOnDemand(true);
    // The journal is read, never edited here.
    for (QAction* a : {actNew, actEdit, actDel, actSave, actCancel}) {
        a->setVisible(false);
        a->setEnabled(false);
    }
    BuildColumns();
}

TfmHistoryLog::~TfmHistoryLog() {
    // The base forms take their editors and grid apart after this part of the form is gone:
    // their signals must not reach it any more.
    for (const QMetaObject::Connection& c : std::as_const(FConnections))
        disconnect(c);
    for (TDataSetModel* m : {dsLogobject, dsUser, dsOper})
        if (m)
            m->setDataSet(nullptr);
}

QLabel* TfmHistoryLog::AddLookup(TLookupComboBox*& editor, TDataSetModel*& model, const QString& name,
                                 const QString& caption, const QString& hint, const QString& key,
                                 const QStringList& columns, const QStringList& heads) {
    // Both the model and the editor belong to the form. The editor shows the first of columns, so
    // columns must not be empty. The clear action's Ctrl+Del works only while the editor has
    // focus.
    model = new TDataSetModel(nullptr, this);
    editor = new TLookupComboBox(this);
    editor->setObjectName(name);
    editor->setMinimumWidth(200);
    editor->setToolTip(hint);
    editor->setLookup(model, key, columns.first(), columns, heads);
    auto* clear = new QAction(QStringLiteral("Очистить"), editor);
    clear->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    clear->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    clear->setShortcutContext(Qt::WidgetShortcut);
    editor->addAction(clear);
    TLookupComboBox* target = editor;
    connect(clear, &QAction::triggered, this, [target] { target->clearValue(); });
    // Returns the caption label from AddParamEditor; only the user editor's label is kept, so it
    // can be disabled along with its editor.
    return AddParamEditor(caption, editor);
}

void TfmHistoryLog::CreateFilterEditors() {
    AddLookup(lcbLogobject, dsLogobject, QStringLiteral("lcbLogobject"), QStringLiteral("Объект логирования"),
              QStringLiteral("Отображение записей журнала только по указанному объекту логирования"),
              QStringLiteral("logobject_id"),
              {QStringLiteral("logobject_name"), QStringLiteral("logobject_comment")},
              {QStringLiteral("Наименование"), QStringLiteral("Описание")});
    FUserLabel = AddLookup(
        lcbUser, dsUser, QStringLiteral("lcbUser"), QStringLiteral("Пользователь"),
        QStringLiteral(
            "Отображение записей журнала только по указанному пользователю, который произвел изменение в БД"),
        QStringLiteral("user_id"), {QStringLiteral("full_name"), QStringLiteral("date_block")},
        {QStringLiteral("Пользователь"), QStringLiteral("Блокировка")});
    AddLookup(lcbOper, dsOper, QStringLiteral("lcbOper"), QStringLiteral("Вид операции"),
              QStringLiteral("Отображение записей журнала только по указанному виду операции"),
              QStringLiteral("operation_id"), {QStringLiteral("operation_name")},
              {QStringLiteral("Наименованеи операции")});
    // Only the editors are created here; their lists are bound later in the constructor, once
    // their rows are loaded.
    cxdeBegin = new TDateEdit(this);
    cxdeBegin->setObjectName(QStringLiteral("cxdeBegin"));
    cxdeBegin->setToolTip(QStringLiteral("Начало периода для выборки данных журнала"));
    AddParamEditor(QStringLiteral("Дата изменения с"), cxdeBegin);
    cxdeEnd = new TDateEdit(this);
    cxdeEnd->setObjectName(QStringLiteral("cxdeEnd"));
    cxdeEnd->setToolTip(QStringLiteral("Окончание периода для выборки данных журнала"));
    AddParamEditor(QStringLiteral("по"), cxdeEnd);
}

std::unique_ptr<TDBData> TfmHistoryLog::CallList(const QString& funcName, const QStringList& params) {
    return CreateDBData(Session(), QStringLiteral("request"), true, false, nullptr, params, funcName);
}

void TfmHistoryLog::BuildColumns() {
    // The count footer is shown only when the grid's footer is visible.
    grBase->setColumns(GridColumnsFromFields(FGridFields, grBase->isFooterVisible()));
    grBase->setCountFooter(grBase->isFooterVisible());
}

// Returns the log object's key for the first row whose name matches tableName after TableKey. It
// returns an invalid QVariant when the list is not loaded, lacks either field, or has no match.
QVariant TfmHistoryLog::FindLogObject(const QString& tableName) const {
    const TClientDataSet* ds = dbLogobject ? dbLogobject->DataSet() : nullptr;
    if (!ds || !ds->Active())
        return {};
    const int name = ds->FieldDefs().IndexOf(QStringLiteral("logobject_name"));
    const int key = ds->FieldDefs().IndexOf(QStringLiteral("logobject_id"));
    if (name < 0 || key < 0)
        return {};
    // Descriptions name their table with or without the schema; the journal always with it.
    for (int row = 0; row < ds->RecordCount(); ++row)
        if (TableKey(ds->CellText(row, name)) == TableKey(tableName))
            return ds->CellValue(row, key);
    return {};
}

int TfmHistoryLog::exec() {
    const QVariant table = property("HistoryTableName");
    // FInModal is true while ShowModal runs the dialog, so an exec reached then, or any exec
    // without a table, goes straight to the base.
    if (FInModal || !table.isValid())
        return TfmBaseGridFilterDep::exec();
    TFormInfo head;
    head.id = property("HistoryFormId").toInt();
    head.tablename = table.toString();
    head.name = property("HistoryFormName").toString();
    // Without a form name, the table name serves in the caption and in the error message.
    if (head.name.isEmpty())
        head.name = head.tablename;
    return ShowModal(head, LocateID());
}

int TfmHistoryLog::ShowModal(const TFormInfo& head, const QVariant& key) {
    FIsModal = true;
    FIdRec = key;
    // The filter is fixed to one record, so the select button, the parameter panel and its clear
    // action are hidden.
    btnSelect->setVisible(false);
    btnSelect->setEnabled(false);
    pnParam->setVisible(false);
    actParamClear->setVisible(false);
    pnSelect->setVisible(true);
    resize(1000, height());
    PrepareModal();
    // For example, the name "Должности", the table "silva.posts" and key 42 give "Журнал изменений
    // записи: Должности [silva.posts], id: 42.".
    setWindowTitle(QStringLiteral("Журнал изменений записи: %1 [%2], id: %3.")
                       .arg(head.name, head.tablename, QString::number(key.toInt())));
    fIdLogObj = FindLogObject(head.tablename);
    // Without a matching log object, the dialog is never shown and Rejected is returned.
    if (!fIdLogObj.isValid() || fIdLogObj.isNull()) {
        ShowError(QStringLiteral("Не найден [") + head.name +
                      QStringLiteral("] в таблице объектов журналирования!"),
                  QStringLiteral("Внимание"));
        return QDialog::Rejected;
    }
    // Only the log object and the record key are given; user, operation and both dates stay unset.
    LoadJournal({Token(), sNull, fIdLogObj.toString(), sNull, key.toString(), sNull, sNull});
    FInModal = true;
    const int result = TfmBaseGridFilterDep::exec();
    FInModal = false;
    return result;
}

void TfmHistoryLog::showEvent(QShowEvent* event) {
    const bool first = !FShownOnce;
    // Only on the first show and only in browsing mode; the per-record mode has already loaded its
    // entries in ShowModal.
    if (first && !FIsModal) {
        SetActiveFormCaption(windowTitle());
        // Nothing is shown before the user asks: the object -1 has no entries.
        LoadJournal({Token(), GetParamDB(lcbUser), QStringLiteral("-1"), sNull, sNull, sNull, sNull});
    }
    TfmBaseGridFilterDep::showEvent(event);
}

void TfmHistoryLog::LoadJournal(const QStringList& params) {
    RunLoad([&] { return CallList(sJournal, params); }, [this, params] { LoadJournal(params); });
    TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
    // After a load, a non-zero LocateID moves the data set to the entry with that historylog_id,
    // when the field exists.
    if (ds && ds->Active() && LocateID().isValid() && !LocateID().isNull() && LocateID().toInt() != 0 &&
        ds->FindField(QStringLiteral("historylog_id")))
        ds->Locate(QStringLiteral("historylog_id"), LocateID());
    ShowCurrentDetail();
    UpdateActions();
}

// The checks run in order: user, then both dates, then the span. addMonths clamps to the month's
// end, so a start on the 31st allows up to the last day of the next shorter month.
QString TfmHistoryLog::CheckHistoryFilter(bool userChosen, const QDate& from, const QDate& to) {
    if (!userChosen)
        return QStringLiteral("Поле пользователь должно быть заполнено");
    if (!from.isValid() || !to.isValid())
        return QStringLiteral("Поле дата должно быть заполнено");
    if (to > from.addMonths(1))
        return QStringLiteral("Диапазон дат не должен быть более месяца");
    return {};
}

void TfmHistoryLog::ApplyFilter() {
    LoadHistory();
}

void TfmHistoryLog::LoadHistory() {
    const QVariant from = cxdeBegin->editValue();
    const QVariant to = cxdeEnd->editValue();
    // A user is demanded only where one can be chosen: with the user editor disabled (no
    // department with users chosen) the journal is read for every user.
    const bool userGiven = !lcbUser->isEnabled() || !isNullValue(lcbUser->editValue());
    // An empty date editor gives an invalid date, which CheckHistoryFilter refuses.
    const QString refusal = CheckHistoryFilter(userGiven, from.isValid() ? from.toDateTime().date() : QDate(),
                                               to.isValid() ? to.toDateTime().date() : QDate());
    if (!refusal.isEmpty()) {
        ShowError(refusal, QStringLiteral("Ошибка"));
        return;
    }
    // The record key is left unset, so the journal is read for every record that matches the
    // filter.
    LoadJournal({Token(), GetParamDB(lcbUser), GetParamDB(lcbLogobject), GetParamDB(lcbOper), sNull,
                 GetParamDB(cxdeBegin), GetParamDB(cxdeEnd)});
}

void TfmHistoryLog::LoadDepartmentUsers() {
    // The model lets go of the old data set before dbUser frees it.
    dsUser->setDataSet(nullptr);
    dbUser.reset();
    const int department = GetFilterDepartmentId();
    bool any = false;
    // -1 means no level has a value, so the user list stays empty and the editor disabled.
    if (department != -1) {
        dbUser =
            CallList(QStringLiteral("silva.users_get"), {Token(), QStringLiteral("d.department_id"),
                                                         QString::number(department), QStringLiteral("=")});
        SetLookupRows(lcbUser, dsUser, dbUser ? dbUser->DataSet() : nullptr, QStringLiteral("user_id"),
                      QStringLiteral("full_name"),
                      {QStringLiteral("full_name"), QStringLiteral("date_block")},
                      {QStringLiteral("Пользователь"), QStringLiteral("Блокировка")});
        any = dbUser && dbUser->DataSet() && dbUser->DataSet()->Active() && !dbUser->DataSet()->IsEmpty();
    }
    // After the list: a combo box given rows picks the first one by itself.
    lcbUser->clearValue();
    lcbUser->setEnabled(any);
    FUserLabel->setEnabled(any);
}

void TfmHistoryLog::ShowCurrentDetail() {
    const QVariant data = CurrentValue(QStringLiteral("record_data"));
    // With no current row, CurrentValue is invalid and the memo is emptied.
    const QVariant table = CurrentValue(QStringLiteral("logobject_name"));
    // The server records the columns by their names; the reader knows the fields by the
    // captions of the forms that show them.
    cxmdHistoryDetail->setPlainText(
        data.isValid() ? CaptionRecordData(data.toString(), FieldCaptions(table.toString())) : QString());
}

// Only lines that start with an identifier followed by ": " change, and only the name is replaced,
// looked up in lowercase. For example, "post_name: Лесничий" with the caption "Наименование"
// becomes "Наименование: Лесничий". With no captions, the text comes back as it was.
QString TfmHistoryLog::CaptionRecordData(const QString& text, const QHash<QString, QString>& captions) {
    if (captions.isEmpty())
        return text;
    static const QRegularExpression line(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*): "));
    QStringList lines = text.split(u'\n');
    for (QString& l : lines) {
        const QRegularExpressionMatch m = line.match(l);
        if (!m.hasMatch())
            continue;
        const QString caption = captions.value(m.captured(1).toLower());
        if (!caption.isEmpty())
            l.replace(0, m.capturedLength(1), caption);
    }
    return lines.join(u'\n');
}

QHash<QString, QString> TfmHistoryLog::FieldCaptions(const QString& tableName) const {
    const QString table = TableKey(tableName);
    if (table.isEmpty())
        return {};
    // Results are cached per table key, empty ones included, so a table that no form describes is
    // scanned only once.
    if (const auto found = FCaptions.constFind(table); found != FCaptions.cend())
        return *found;
    QHash<QString, QString> captions;
    const TResource* r = TResource::Instance();
    const TClientDataSet* forms = r ? r->FormSettings() : nullptr;
    const int xmlCol = forms && forms->Active() ? forms->FieldDefs().IndexOf(QStringLiteral("form_xml")) : -1;
    for (int row = 0; xmlCol >= 0 && row < forms->RecordCount(); ++row) {
        const QString xml = forms->CellText(row, xmlCol);
        // Descriptions without the text "tablename" are skipped before the costlier parse.
        if (!xml.contains(QLatin1String("tablename")))
            continue;
        TFormDescription desc;
        QString error;
        // A broken description of another form only means fewer captions here.
        if (!ParseFormDescription(xml, desc, error) || TableKey(desc.info.tablename) != table)
            continue;
        // The first form that names a field gives its caption.
        for (const TGridField& f : desc.fields)
            if (!f.title.trimmed().isEmpty() && !captions.contains(f.name.toLower()))
                captions.insert(f.name.toLower(), f.title.trimmed());
    }
    FCaptions.insert(table, captions);
    return captions;
}
