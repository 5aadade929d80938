/*
 * Implements the data-bound base form used by list and card forms. Server calls go through
 * CreateDBData and ExecFunc and come back as owned TDBData objects. Edits are queued in a TDBData
 * as core actions, and CommitData sends them one by one through ExecSave, checking each answer's
 * result rows. The card helpers (CardShow, SaveCard, CardCloseQuery) share FCardInsertUid and
 * FDataModify: CardShow marks the form modified and moves editor bindings into FComponentsImeName,
 * SaveCard puts them back, writes the editors into a row and commits, and closing is refused while
 * FDataModify is set. Permissions, grid layouts and main-window registration are applied once, at
 * the first show.
 */
#include "ufmBaseForm.h"

#include "TDataSetModel.h"
#include "TMessageCollector.h"
#include "TQueueSaver.h"
#include "uBaseResource.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uErrorText.h"
#include "uFormFactory.h"
#include "uFormState.h"
#include "uGridLayout.h"
#include "uMessages.h"
#include "uResource.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QStackedWidget>
#include <QTabWidget>

namespace {

constexpr int miWarning = 2;
const QString sError = QStringLiteral("Ошибка");

// Without a resource instance, calls go out with a default-constructed session.
TSessionInfo CurrentSession() {
    const TResource* r = TResource::Instance();
    return r ? r->SessionInfo : TSessionInfo();
}

// The busy cursor for the lifetime of one call.
struct BusyCursor {
    BusyCursor() { SetBusyCursor(true); }
    ~BusyCursor() { SetBusyCursor(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Detaches the bound controls of a dataset for the lifetime of a bulk change.
struct ControlsOff {
    // A null dataset is allowed and makes both ends of the guard do nothing.
    explicit ControlsOff(TClientDataSet* ds)
        : FDs(ds) {
        if (FDs)
            FDs->DisableControls();
    }
    ~ControlsOff() {
        if (FDs)
            FDs->EnableControls();
    }
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;
    TClientDataSet* FDs;
};

// Gives an empty string when the data, its dataset or the field is missing, so a caller comparing
// with "0" sees any of these as a non-zero code.
QString FieldText(const TDBData* data, const char* name) {
    const TClientDataSet* ds = data ? data->DataSet() : nullptr;
    const TField* f = ds ? ds->FindField(QLatin1String(name)) : nullptr;
    return f ? f->AsString() : QString();
}

bool IsDateStorage(TFieldType type) {
    switch (type) {
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
    case TFieldType::ftOraTimeStamp:
    case TFieldType::ftTimeStampOffset:
        return true;
    default:
        return false;
    }
}

// A field named "...date..." goes as "yyyy-mm-dd". The name alone does not make a date: a text
// field such as "update_note" keeps its text, where reading it as a date would fail the save or
// send an empty value.
QString SetParamText(const QString& name, const TField& f) {
    // The test is a case-insensitive substring, so "DateBegin" and "update_note" both go on to the
    // checks below.
    if (!name.contains(QLatin1String("date"), Qt::CaseInsensitive))
        return f.AsString();
    if (IsDateStorage(f.DataType()))
        return f.AsDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    // A text field typed in the day.month.year form is converted; for example a text of
    // "05.03.YYYY" would go as "YYYY-03-05".
    const QDate typed = QDate::fromString(f.AsString().trimmed(), QStringLiteral("dd.MM.yyyy"));
    if (typed.isValid())
        return typed.toString(QStringLiteral("yyyy-MM-dd"));
    // When neither the storage type nor either text form gives a date, the text is sent unchanged.
    const QDateTime parsed = QDateTime::fromString(f.AsString().trimmed(), Qt::ISODate);
    return parsed.isValid() ? parsed.date().toString(QStringLiteral("yyyy-MM-dd")) : f.AsString();
}

// Only a form whose parent is the main window is reported, and only when the main window declares
// a method of that name taking a QWidget*; for example "ListFormsADD" is looked up as
// "ListFormsADD(QWidget*)".
void NotifyMainWindow(QWidget* form, const char* method) {
    QWidget* main = MainForm();
    if (!main || main == form || form->parent() != main)
        return;
    const QByteArray signature = QByteArray(method) + "(QWidget*)";
    if (main->metaObject()->indexOfMethod(signature.constData()) >= 0)
        QMetaObject::invokeMethod(main, method, Q_ARG(QWidget*, form));
}

// These are the editor classes whose field bindings CleanerImeName and AddImeName move out and
// back in.
bool IsBindingEditor(const QObject* o) {
    return qobject_cast<const TTextEdit*>(o) || qobject_cast<const TSpinEdit*>(o) ||
           qobject_cast<const TButtonEdit*>(o) || qobject_cast<const TDataLabel*>(o) ||
           qobject_cast<const TLookupComboBox*>(o) || qobject_cast<const TComboBox*>(o) ||
           qobject_cast<const TEnhancedComboBox*>(o) || qobject_cast<const TImageComboBox*>(o) ||
           qobject_cast<const TRichEdit*>(o) || qobject_cast<const TDateTimeEditBase*>(o) ||
           qobject_cast<const TMaskEdit*>(o);
}

} // namespace

// The model is parented to the form, so it lives as long as the form, while the rows it shows are
// owned by dbBase.
TfmBaseForm::TfmBaseForm(const TFormArgs& args)
    : TfmBase(args)
    , dsBase(new TDataSetModel(nullptr, this))
    , FRetValue(TMultiArray::New()) {
    CreateActions();
    // The grid-view actions follow the focus: they apply to the grid the user is in.
    FFocusWatch = connect(qApp, &QApplication::focusChanged, this, [this] {
        if (isVisible())
            UpdateGridViewActions();
    });
    // CreateMenuPlugins is virtual: called from here it would never reach a descendant's
    // version, so it runs at the first show, when the whole form exists.
}

TfmBaseForm::~TfmBaseForm() {
    // Children (the actions among them) go while the widget part is destroyed, and focus moves
    // then: the watch must not outlive this part of the form.
    disconnect(FFocusWatch);
    // The model lets go of the rows before the call that owns them goes.
    dsBase->setDataSet(nullptr);
}

void TfmBaseForm::CreateActions() {
    // Every action is added to the form so its shortcut works anywhere in it, and its handler runs
    // inside Guard so a thrown std::exception becomes a message instead of leaving the Qt slot.
    const auto make = [this](const QString& text, auto handler) {
        auto* a = new QAction(text, this);
        addAction(a);
        connect(a, &QAction::triggered, this, [handler] { Guard(handler); });
        return a;
    };
    actExit = make(QStringLiteral("Выход"), [this] { close(); });
    actGridViewCustomize = make(QStringLiteral("Настроить вид таблицы"), [this] {
        if (TDataGrid* g = FocusedGrid())
            g->setCustomizationVisible(!g->isCustomizationVisible());
    });
    actGridViewRestore = make(QStringLiteral("Восстановить вид таблицы"), [this] {
        const QString caption = QStringLiteral("Восстановление вида таблицы");
        if (!ShowQuestion(QStringLiteral("Восстановить вид таблицы?"), caption))
            return;
        DeleteGridLayout(false);
        ShowInfo(QStringLiteral("Исходный вид таблицы будет восстановлен после повторного открытия окна"),
                 caption);
    });
    actNewWindow = make(QStringLiteral("Новое окно"), [] {});
    aGroupPanel = make(QStringLiteral("Панель группировки"), [this] {
        if (TDataGrid* g = FocusedGrid())
            g->setGroupByBoxVisible(!g->isGroupByBoxVisible());
    });
    nAutoAlign = make(QStringLiteral("Выровнять ячейки по ширине таблицы"), [this] {
        if (TDataGrid* g = FocusedGrid())
            g->setAutoWidth(!g->autoWidth());
    });
    aFill = make(QStringLiteral("Заполнить по ширине значений"), [this] {
        if (TDataGrid* g = FocusedGrid())
            g->fitColumnsToValues();
    });
    actFieldsClear = make(QStringLiteral("Очистить"), [] {
        // Clears the value of whichever bound editor has the focus, if the focused widget has a
        // field binding.
        if (TFieldBinding* e = fieldEditor(QApplication::focusWidget()))
            e->clearValue();
    });
}

// Only std::exception is caught here; anything else propagates.
void TfmBaseForm::Guard(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        TBaseResource::ShowApplicationException(e);
    }
}

// The walk stops at this form, so a grid in an outer window is never returned, and a grid found
// outside this form gives nullptr.
TDataGrid* TfmBaseForm::FocusedGrid() const {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto* g = qobject_cast<TDataGrid*>(w))
            return isAncestorOf(g) ? g : nullptr;
        if (w == this)
            break;
    }
    return nullptr;
}

void TfmBaseForm::UpdateActions() {
    UpdateGridViewActions();
}

void TfmBaseForm::UpdateGridViewActions() {
    const bool onGrid = FocusedGrid() != nullptr;
    actGridViewCustomize->setEnabled(onGrid);
    actGridViewRestore->setEnabled(onGrid);
}

// ---- calls -------------------------------------------------------------------------------------

std::unique_ptr<TDBData> TfmBaseForm::CreateDBData(const TSessionInfo& session, const QString& typeMes,
                                                   bool log, bool prepareFields,
                                                   const IIntegerArrayPtr& fields, const QStringList& params,
                                                   const QString& funcName, const QString& typeQuery,
                                                   const QString& requestId) {
    // The busy cursor covers the construction of the TDBData and the field preparation, and is
    // restored when the function leaves, also by an exception.
    BusyCursor busy;
    TSqlLog* sqlLog = log ? TSqlLog::Instance() : nullptr;
    if (sqlLog)
        sqlLog->LogCallStart(funcName, params);
    auto data = std::make_unique<TDBData>(session, typeMes, typeQuery, funcName, params, fields, requestId);
    if (sqlLog)
        sqlLog->Trim();
    // An answer that came back without field definitions gets the columns of the form's own grid
    // description, so bound grids still find their fields.
    if (prepareFields && data->DataSet() && data->DataSet()->FieldDefs().Count() == 0)
        PrepareResultFields(data.get(), FGridFields);
    return data;
}

std::unique_ptr<TDBData> TfmBaseForm::ExecFunc(const QString& funcName, const QStringList& params,
                                               bool prepareFields, const IIntegerArrayPtr& fields,
                                               const QString& requestId) {
    TSqlLog* sqlLog = TSqlLog::Instance();
    if (sqlLog)
        sqlLog->LogCallStart(funcName, params);
    // Logging is done here, so CreateDBData is told not to log again; the call type is always
    // "request"/"query".
    auto data = CreateDBData(CurrentSession(), QStringLiteral("request"), false, prepareFields, fields,
                             params, funcName, QStringLiteral("query"), requestId);
    if (sqlLog) {
        sqlLog->LogCallEnd();
        sqlLog->Trim();
    }
    return data;
}

std::unique_ptr<TDBData> TfmBaseForm::ExecFuncByForm(const QString& funcName, const QStringList& params,
                                                     const QString& formName) {
    // Only the description of the other form is needed, so it is parsed without building that
    // form (whose creation may itself call the server).
    const TResource* r = TResource::Instance();
    TFormDescription desc;
    QString error;
    // A broken description is reported, but the call still goes out with whatever fields were
    // parsed before the failure.
    if (!ParseFormDescription(r ? r->GetFormSettings(formName) : QString(), desc, error))
        ShowError(QStringLiteral("Данный справочник НСИ содержит неверную структуру: ") + error,
                  QStringLiteral("Открытие справочнка НСИ"));
    auto data = ExecFunc(funcName, params, false, GetFieldsArray(&desc.fields));
    // Only an empty answer gets the other form's columns, so the list shows the right headers even
    // without rows.
    if (data && data->DataSet() && data->DataSet()->IsEmpty())
        PrepareResultFields(data.get(), desc.fields);
    return data;
}

std::unique_ptr<TDBData> TfmBaseForm::ExecFuncExt(const QString& funcName, const QStringList& params,
                                                  int gridExt) {
    // Extra grids are numbered from 1; an index outside 1..GridFieldsExtCount() is reported and
    // gives nullptr.
    if (gridExt < 1 || gridExt > GridFieldsExtCount()) {
        MessageShow(QStringLiteral("Описание дополнительного грида [%1] отсуствует в XML!").arg(gridExt),
                    sError, miError, mfOk);
        return nullptr;
    }
    const TGridFields fields = GetGridFieldsExtIndex(gridExt);
    auto data = ExecFunc(funcName, params, false, GetFieldsArray(&fields));
    if (data && data->DataSet() && data->DataSet()->IsEmpty())
        PrepareResultFields(data.get(), fields);
    return data;
}

// ---- saving ------------------------------------------------------------------------------------

QPair<QString, QString> TfmBaseForm::BuildSetParams(TDBData& pData, int uid) const {
    // The row is found by its "uid"; an inactive dataset or a uid not in it throws rather than
    // saving an unrelated current row.
    TClientDataSet* ds = pData.DataSet();
    if (!ds || !ds->Active() || !ds->Locate(QStringLiteral("uid"), uid))
        throw EDatabaseError(QueueRowNotFoundText);
    QStringList names;
    QStringList values;
    for (const TGridField& gf : FGridFields) {
        if (!gf.genParam)
            continue;
        const TField* f = ds->FindField(gf.name);
        // Fields whose text is empty are left out entirely, so the server receives only the names
        // and values that are set.
        if (!f || f->AsString().isEmpty())
            continue;
        const QString value = SetParamText(gf.name, *f);
        // A "~" inside a value would shift every later value onto the wrong field on the server.
        if (value.contains(u'~'))
            throw EDatabaseError(
                QStringLiteral("Значение поля [%1] содержит недопустимый символ \"~\"").arg(gf.name));
        names << gf.name;
        values << value;
    }
    // Names and values are joined in the same order, so for fields a=1 and b=x the pair is ("a~b",
    // "1~x").
    return {names.join(u'~'), values.join(u'~')};
}

// Returns true only when an answer exists and carries errors, after showing each of them.
bool TfmBaseForm::CheckCallErrors(const TDBData* data) {
    if (!data || !data->IsError())
        return false;
    for (const TError& e : data->Errors())
        ShowError(QStringLiteral("Ошибка при добавлении данных: ") + e.message, e.mes_type);
    return true;
}

// The sender captures this form, so it must not be used after the form is gone.
TPendingWrite::TSend TfmBaseForm::PendingSender() {
    return [this](const QString& funcName, const QStringList& params, const QString& requestId) {
        return ExecFunc(funcName, params, false, nullptr, requestId);
    };
}

std::unique_ptr<TDBData> TfmBaseForm::ExecSave(const QString& funcName, const QStringList& params,
                                               bool insert, TPendingWrite* pending) {
    std::unique_ptr<TDBData> answer;
    QStringList reasons;
    {
        // The transport shows its own failure; taken here, it becomes part of the one message.
        const TMessageCollector collector;
        // With a pending write, the send goes through it so that an unanswered insert can be
        // settled later; otherwise it is a plain ExecFunc.
        answer = pending ? pending->Send(funcName, params, PendingSender()) : ExecFunc(funcName, params);
        reasons = collector.Messages();
    }
    // The checks run in order: transport messages first, then a missing or unanswered reply, then
    // the server's errors; only the first kind found is reported.
    if (reasons.isEmpty() && (!answer || !answer->Answered()))
        reasons << QStringLiteral("Нет связи с сервером. Проверьте подключение.");
    if (reasons.isEmpty() && answer && answer->IsError())
        for (const TError& e : answer->Errors())
            reasons << e.message;
    if (reasons.isEmpty())
        return answer;
    ShowError((insert ? QStringLiteral("Запись не добавлена!") : QStringLiteral("Запись не изменена!")) +
                  u'\n' + reasons.join(u'\n') + u'\n' +
                  QStringLiteral("Введённые данные не потеряны: они остались в окне, сохраните их ещё раз "
                                 "позже."),
              insert ? QStringLiteral("Ошибка добавления") : QStringLiteral("Ошибка изменения"));
    // nullptr tells CommitData to stop, leaving the action queued.
    return nullptr;
}

void TfmBaseForm::ShowCallErrors(const TDBData& data) {
    for (const TError& e : data.Errors())
        ShowError(e.message, e.mes_type.isEmpty() ? sError : e.mes_type);
}

// The result is true when there is a problem, false when every row is saved.
bool TfmBaseForm::CheckResultRows(const TDBData* data, bool showMessages) {
    const TClientDataSet* src = data ? data->DataSet() : nullptr;
    // An answer without rows saved nothing: it must not count as a saved record.
    if (!src || !src->Active() || src->IsEmpty())
        return true;
    const int code = src->FieldDefs().IndexOf(QStringLiteral("r_errcode"));
    const int text = src->FieldDefs().IndexOf(QStringLiteral("r_errtext"));
    const int rows = src->FieldDefs().IndexOf(QStringLiteral("r_rows"));
    const int id = src->FieldDefs().IndexOf(QStringLiteral("r_id"));
    // A missing column reads as an empty string; with no "r_errcode" column every row therefore
    // counts as an error.
    const auto cell = [src](int row, int col) { return col < 0 ? QString() : src->CellText(row, col); };
    bool problem = false;
    for (int row = 0; row < src->RecordCount(); ++row) {
        const QString errCode = cell(row, code);
        const QString errText = cell(row, text);
        // "23505" gets the duplicate-login message only while a user save is active; every other
        // code goes through ResultRowErrorText.
        if (errCode != QLatin1String("0")) {
            problem = true;
            if (!showMessages)
                continue;
            if (errCode == QLatin1String("23505") && UserSaveActive)
                ShowError(QStringLiteral("Пользователь с логином: <%1> уже зарегистрирован в системе")
                              .arg(UserSaveLogin),
                          sError);
            else
                ShowError(ResultRowErrorText(errCode, errText), sError);
            continue;
        }
        // A null count of rows counts as none. A function that answers without the column at
        // all is judged by its key alone.
        const bool rowsOk =
            rows < 0 || (!src->CellIsNull(row, rows) && src->CellValue(row, rows).toLongLong() != 0);
        const bool idOk = id >= 0 && !src->CellIsNull(row, id);
        if (rowsOk && idOk)
            continue;
        problem = true;
        if (showMessages)
            MessageShow(QStringLiteral("Запись не обработана: <%1> [%2]").arg(errCode, errText), sError,
                        miWarning, mfOk);
    }
    return problem;
}

bool TfmBaseForm::CommitData(TDBData* pData, const QString& FuncName, bool RefreshData) {
    if (!pData)
        return false;
    // Which actions are sent is picked from the function name: "_set" names send inserts and
    // updates, "_del" names send deletes.
    const bool saves = FuncName.contains(QLatin1String("_set"));
    const bool deletes = FuncName.contains(QLatin1String("_del"));
    const QString token = CurrentSession().token_id;
    bool reQuery = false;
    try {
        int i = 0;
        // The index advances only past actions that are kept; a sent action is removed, and the
        // next one takes its place at the same index.
        while (i < pData->CoreActionCount()) {
            const TCoreAction a = pData->GetCoreAction(i);
            const bool insert = a.oper == catInsert;
            if ((insert || a.oper == catUpdate) && saves) {
                const auto [names, values] = BuildSetParams(*pData, a.uid);
                // An insert goes out with the literal "~NULL" as its key; an update uses the row's
                // id.
                const QString key = insert ? QStringLiteral("~NULL") : a.id.toString();
                const auto answer =
                    ExecSave(FuncName, {key, token, names, values}, insert, pData->CorePending(a.uid));
                if (!answer)
                    return false;
                if (CheckResultRows(answer.get(), true)) {
                    ShowError(insert ? QStringLiteral("Запись не добавлена!")
                                     : QStringLiteral("Запись не изменена!"),
                              insert ? QStringLiteral("Ошибка добавления")
                                     : QStringLiteral("Ошибка изменения"));
                    return false;
                }
                // The key from the answer becomes the form's locate key, so the row can be found
                // again after the re-query.
                SetLocateID(answer->DataSet()->FieldByName(QStringLiteral("r_id"))->Value());
                pData->RemoveCoreAction(a.uid);
                // For sends that succeed, a re-query is asked for once the last queued action has
                // been sent and RefreshData is set.
                reQuery = reQuery || (RefreshData && pData->CoreActionCount() == 0);
            } else if (a.oper == catDelete && deletes) {
                TPendingWrite* pending = pData->CorePending(a.uid);
                QVariant id = a.id;
                // A delete of a row whose insert was never answered has no id yet, so the pending
                // insert is settled first to learn the key.
                if (id.isNull() && pending && pending->IsPending()) {
                    // The row's insert went out without an answer: sent again under its id, it
                    // tells whether the row exists and its key.
                    const TPendingWrite::TSettled settled = pending->Settle(PendingSender());
                    if (!settled.answered)
                        return false; // the transport has said why; the delete stays queued
                    id = settled.key;
                }
                // A row that never reached the server needs no delete: its action is dropped
                // without a call.
                if (id.isNull()) {
                    pData->RemoveCoreAction(a.uid);
                    continue;
                }
                const auto answer = pending ? pending->Send(FuncName, {id.toString(), token}, PendingSender())
                                            : ExecFunc(FuncName, {id.toString(), token});
                // No answer is no refusal: the row may still be deleted, so the delete stays
                // queued for the next attempt and the walk stops here.
                if (!answer || !answer->Answered())
                    return false;
                if (FieldText(answer.get(), "r_errCode") != QLatin1String("0")) {
                    // The refused row comes back with the re-query after the walk; the deletes
                    // queued after it are still sent, so none of them is dropped unsaved.
                    ShowError(QStringLiteral("Вы не можете удалить эту запись,т.к. она используется в других "
                                             "таблицах или имеет подчиненные записи!"),
                              sError);
                    reQuery = true;
                } else {
                    // The count is taken before the removal below, so 1 means this delete was the
                    // last queued action.
                    reQuery = reQuery || (RefreshData && pData->CoreActionCount() == 1);
                }
                pData->RemoveCoreAction(a.uid);
            } else {
                ++i; // does not fit this function: stays queued
            }
        }
        // After a failed re-query, errors are shown only when the server refused it, not when it
        // simply failed to arrive.
        if (reQuery && !pData->DataSetReQuery() && pData->ReQueryRefused())
            ShowCallErrors(*pData);
    } catch (const std::exception& e) {
        TBaseResource::ShowApplicationException(e);
        return false;
    }
    // The cursor returns to the record of the last saved key when the form has a key field and the
    // dataset holds it.
    if (TClientDataSet* ds = pData->DataSet();
        ds && ds->Active() && !FFormInfo.keyfield.isEmpty() && ds->FindField(FFormInfo.keyfield))
        ds->Locate(FFormInfo.keyfield, LocateID());
    return true;
}

// ---- rows and fields ---------------------------------------------------------------------------

IIntegerArrayPtr TfmBaseForm::GetFieldsArray(const TGridFields* fields) const {
    // A null pointer means the form's own grid fields; an empty list gives nullptr, so the call
    // carries no field sizes.
    const TGridFields& list = fields ? *fields : FGridFields;
    if (list.isEmpty())
        return nullptr;
    IIntegerArrayPtr out = TArray::NewIntegerArray();
    for (const TGridField& f : list)
        out->SetItem(f.name, f.size);
    return out;
}

TGridFields TfmBaseForm::GetGridFieldsExtIndex(int index) const {
    // Out-of-range indices give an empty field list rather than failing.
    return index >= 1 && index <= GridFieldsExtCount() ? FGridFieldsExt[index - 1] : TGridFields();
}

// A null value gives -1, which callers read as "no id".
int TfmBaseForm::IntegerFromVar(const QVariant& v) {
    return isNullValue(v) ? -1 : v.toInt();
}

// The "v_" prefix goes after the schema: "silva.appforms" gives "silva.v_appforms", and a name
// without a dot, where indexOf gives -1, becomes "v_" plus the name.
QString TfmBaseForm::GetViewFromTable(const QString& table) {
    const qsizetype dot = table.indexOf(u'.');
    return table.left(dot + 1) + QStringLiteral("v_") + table.mid(dot + 1);
}

void TfmBaseForm::PrepareResultFields(TDBData* data, const TGridFields& fields) {
    TClientDataSet* ds = data ? data->DataSet() : nullptr;
    if (!ds || fields.isEmpty())
        return;
    // The dataset is closed and its definitions are rebuilt, so any rows it held are lost; a null
    // data or an empty field list leaves it untouched.
    ds->Close();
    ds->FieldDefs().Clear();
    // A description may list "uid" or "check" itself; one column of a name is all a row can use.
    for (const TGridField& f : fields)
        if (ds->FieldDefs().IndexOf(f.name) < 0 &&
            f.name.compare(QLatin1String("uid"), Qt::CaseInsensitive) != 0 &&
            f.name.compare(QLatin1String("check"), Qt::CaseInsensitive) != 0)
            ds->FieldDefs().Add(f.name, f.fieldType, f.size);
    // "uid" and "check" always come last, after the described fields, whatever the description
    // listed.
    ds->FieldDefs().Add(QStringLiteral("uid"), TFieldType::ftInteger);
    ds->FieldDefs().Add(QStringLiteral("check"), TFieldType::ftBoolean);
    ds->CreateDataSet();
}

void TfmBaseForm::SetDbBase(std::unique_ptr<TDBData> data) {
    // The model is detached before the old data is destroyed, so it never points at freed rows.
    dsBase->setDataSet(nullptr);
    dbBase = std::move(data);
    dsBase->setDataSet(dbBase ? dbBase->DataSet() : nullptr);
}

void TfmBaseForm::DataSetRefresh() {
    if (!dbBase)
        return;
    bool reloaded = false;
    {
        // The bound controls stay detached only during the re-query; they come back before errors
        // are shown.
        ControlsOff off(dbBase->DataSet());
        reloaded = dbBase->DataSetReQuery();
    }
    // A failed re-query kept the rows it had; it must not look like a list without data.
    FRefreshFailed = !reloaded;
    if (!reloaded && dbBase->ReQueryRefused())
        ShowCallErrors(*dbBase);
    if (dbBase->DataSet() && dbBase->DataSet()->FieldDefs().Count() == 0)
        PrepareResultFields(dbBase.get(), FGridFields);
}

// Only an active dataset takes a new row.
void TfmBaseForm::DataSetInsert() {
    if (dbBase && dbBase->DataSet() && dbBase->DataSet()->Active())
        dbBase->CoreInsertRecord();
}

void TfmBaseForm::DataSetEdit() {
    TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->CurrentRow() < 0)
        return;
    const TField* key = ds->FindField(FFormInfo.keyfield);
    // A null or missing key field gives an empty key, so CommitData treats the row as never saved
    // to the server.
    dbBase->CoreUpdateRecord(ds->FieldByName(QStringLiteral("uid"))->AsInteger(),
                             key && !key->IsNull() ? QVariant(key->AsInteger()) : QVariant());
}

void TfmBaseForm::DataSetDelete() {
    TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->CurrentRow() < 0)
        return;
    const TField* key = ds->FindField(FFormInfo.keyfield);
    dbBase->CoreDeleteRecord(ds->FieldByName(QStringLiteral("uid"))->AsInteger(),
                             key && !key->IsNull() ? QVariant(key->AsInteger()) : QVariant());
}

// ---- description -------------------------------------------------------------------------------

bool TfmBaseForm::GetSettingForm(const QString& pXml) {
    TFormDescription desc;
    QString error;
    // The parts are assigned even when parsing fails, so the form keeps what was read up to the
    // error.
    const bool ok = ParseFormDescription(pXml, desc, error);
    // What was read before a failure stays.
    FFormInfo = desc.info;
    FpListField = desc.info.listfield;
    FGridFields = desc.fields;
    FControlForms = desc.controls;
    FGridFieldsExt = desc.fieldsExt;
    if (!ok)
        ShowError(QStringLiteral("Данный справочник НСИ содержит неверную структуру: ") + error,
                  QStringLiteral("Открытие справочнка НСИ"));
    return ok;
}

bool TfmBaseForm::FindControlDescription(const QVariant& pCodeDoc, const QString& pNameControl,
                                         TControlForm& result) const {
    // The document type is compared as text and the control name without case; the first match
    // wins.
    for (const TControlForm& c : FControlForms) {
        if (c.docType.toString() == pCodeDoc.toString() &&
            c.name.compare(pNameControl, Qt::CaseInsensitive) == 0) {
            result = c;
            return true;
        }
    }
    return false;
}

void TfmBaseForm::FillGridColumnByXML(const QString& formName, int countFooter, TDataGrid* view) {
    const TResource* r = TResource::Instance();
    const QString cls = r ? r->GetFormClass(formName) : QString();
    if (formName.isEmpty() || !view || cls.isEmpty()) {
        ShowError(QStringLiteral("Функция [FillGridColumnByXML] не выполнена!"),
                  QStringLiteral("Недостаточно данных"));
        return;
    }
    TGridFields fields = FGridFields;
    // The form's own fields are used only when the registered class for formName is this form's
    // class and it has fields; otherwise the registry description is parsed again.
    if (cls.compare(QLatin1String(metaObject()->className()), Qt::CaseInsensitive) != 0 || fields.isEmpty()) {
        TFormDescription desc;
        QString error;
        if (!ParseFormDescription(r->GetFormSettings(formName), desc, error))
            ShowError(QStringLiteral("Данный справочник НСИ содержит неверную структуру: ") + error,
                      QStringLiteral("Открытие справочнка НСИ"));
        fields = desc.fields;
    }
    view->setColumns(GridColumnsFromFields(fields, view->isFooterVisible()));
    // The count footer is shown only for countFooter 1 on a grid whose footer is visible.
    view->setCountFooter(countFooter == 1 && view->isFooterVisible());
}

void TfmBaseForm::FillGridColumnByXML(int gridExt, int countFooter, TDataGrid* view) {
    if (!view)
        return;
    view->setColumns(GridColumnsFromFields(GetGridFieldsExtIndex(gridExt), view->isFooterVisible()));
    view->setCountFooter(countFooter == 1 && view->isFooterVisible());
}

// ---- returned selection ------------------------------------------------------------------------

IMultiArrayPtr TfmBaseForm::GetReturnValue(int index) const {
    // Index 0 is the first selected row; a missing index gives nullptr.
    return FRetValue && FRetValue->Exist(index) ? FRetValue->Item(index) : nullptr;
}

QVariant TfmBaseForm::ReturnValueByName(int pIndex, const QString& pName) const {
    const IMultiArrayPtr row = GetReturnValue(pIndex);
    return row && row->Exist(pName) ? row->Item(pName)->AsVariant() : QVariant();
}

int TfmBaseForm::ReturnId() const {
    // Reads the key field of the first returned row, giving -1 when there is no selection.
    const QVariant v = ReturnValueByName(0, FFormInfo.keyfield);
    return isNullValue(v) ? -1 : v.toInt();
}

QString TfmBaseForm::ReturnName() const {
    const QVariant v = ReturnValueByName(0, FFormInfo.listfield);
    return isNullValue(v) ? QString() : v.toString();
}

// ---- permissions and states --------------------------------------------------------------------

bool TfmBaseForm::PermitAllows(const QString& permits, int tag) {
    // A plain substring test on the decimal text of the tag within the permission string.
    return permits.contains(QString::number(tag));
}

void TfmBaseForm::SetpPermitsStr(const QString& value) {
    FPermitsStr = value;
    ApplyPermits();
}

const TfmBaseForm* TfmBaseForm::OwningForm(const QObject* o) {
    // The search starts at the parent, so a nested form is owned by the form above it, not by
    // itself.
    for (const QObject* p = o ? o->parent() : nullptr; p; p = p->parent())
        if (const auto* form = qobject_cast<const TfmBaseForm*>(p))
            return form;
    return nullptr;
}

void TfmBaseForm::ApplyPermits() {
    // Only objects that exist when this runs are covered; tag 0 means the object has no permission
    // and is left alone.
    for (QObject* o : findChildren<QObject*>()) {
        const int tag = FieldBinding::tag(o);
        if (tag == 0)
            continue;
        // The Tag of a button edit holds the key of the chosen row and that of an enhanced
        // combo box its value mode: numbers of data, not permission codes. Read as permissions
        // they would lock editors for users who may edit (a mode 1 combo without right 1).
        if (qobject_cast<TButtonEdit*>(o) || qobject_cast<TEnhancedComboBox*>(o))
            continue;
        // A form embedded in this one (a tab of the main window, a docked list) answers to its
        // own permission string.
        if (OwningForm(o) != this)
            continue;
        if (auto* a = qobject_cast<QAction*>(o)) {
            // The buttons inside a button edit number themselves; they are no permissions.
            if (qobject_cast<TButtonEdit*>(a->parent()))
                continue;
            // Each tagged action or widget of this form is enabled or disabled by the permission
            // string; this changes state both ways, so calling it again after SetpPermitsStr
            // undoes earlier locks.
            a->setEnabled(PermitAllows(FPermitsStr, tag));
        } else if (auto* w = qobject_cast<QWidget*>(o)) {
            w->setEnabled(PermitAllows(FPermitsStr, tag));
        }
    }
}

void TfmBaseForm::SetDataReadOnly(bool value) {
    FDataReadOnly = value;
}

void TfmBaseForm::SetDataModify(bool value) {
    // Marking a read-only form as modified throws, so callers must check FDataReadOnly first, as
    // CardShow does.
    if (value && FDataReadOnly)
        throw EFormError(QStringLiteral("Режим просмотра. Редактирование данных запрещено"));
    FDataModify = value;
}

void TfmBaseForm::ApplyUserPermits() {
    const TResource* r = TResource::Instance();
    // Nothing changes unless the settings hold an entry for this form, checked through its
    // "form_name" value.
    if (!r || !r->HasFormSettings() || FFormName.isEmpty())
        return;
    if (r->GetFormSettingsValue(FFormName, QStringLiteral("form_name")).isEmpty())
        return;
    SetpPermitsStr(r->GetFormSettingsValue(FFormName, QStringLiteral("user_permits")));
}

// ---- editor bindings ---------------------------------------------------------------------------

void TfmBaseForm::CleanerImeName(QWidget* owner) {
    // Runs once: while stored bindings are pending, a second call does not overwrite them.
    if (!owner || !FComponentsImeName.isEmpty())
        return;
    for (QWidget* w : owner->findChildren<QWidget*>()) {
        const QString binding = FieldBinding::fieldName(w);
        // A binding with a separator in it could not be read back: it stays in its control.
        if (!IsBindingEditor(w) || binding.isEmpty() || w->objectName().isEmpty() || binding.contains(u'-') ||
            binding.contains(u'~'))
            continue;
        // Entries are stored as "name~binding-", for example "edName~full_name-edCode~code-", and
        // the control's own binding is cleared.
        FComponentsImeName += w->objectName() + u'~' + binding + u'-';
        FieldBinding::setFieldName(w, QString());
    }
}

void TfmBaseForm::AddImeName(QWidget* owner) {
    if (!owner)
        return;
    // Read as whole "name~binding" entries, so that one name ending another is not mistaken.
    QHash<QString, QString> stored;
    for (const QString& entry : FComponentsImeName.split(u'-', Qt::SkipEmptyParts)) {
        const qsizetype sep = entry.indexOf(u'~');
        // An entry without "~", or one that starts with it, is skipped.
        if (sep > 0)
            stored.insert(entry.left(sep), entry.mid(sep + 1));
    }
    for (QWidget* w : owner->findChildren<QWidget*>())
        if (IsBindingEditor(w) && stored.contains(w->objectName()))
            FieldBinding::setFieldName(w, stored.value(w->objectName()));
}

// ---- layouts -----------------------------------------------------------------------------------

QString TfmBaseForm::UserLayoutFile() const {
    const TResource* r = TResource::Instance();
    // One layout file per form class, under the settings directory or, without a resource, the
    // program directory.
    return userLayoutFileName(r ? r->ModuleInfo.SettingsDir : QCoreApplication::applicationDirPath(),
                              QLatin1String(metaObject()->className()));
}

bool TfmBaseForm::DeleteGridLayout(bool staleTest) {
    // Without the stale test the user's layout is deleted unconditionally.
    if (!staleTest)
        return deleteGridLayout(UserLayoutFile());
    const auto answer = ExecFunc(QStringLiteral("appform_get"), {QString::number(FFormInfo.id), QString(),
                                                                 QStringLiteral("~NULL::silva.appforms")});
    const TClientDataSet* ds = answer ? answer->DataSet() : nullptr;
    const TField* f = ds && !ds->IsEmpty() ? ds->FindField(QStringLiteral("date_update")) : nullptr;
    // When the server gives no update date, nothing is deleted and false is returned.
    if (!f || f->IsNull())
        return false;
    return deleteGridLayout(UserLayoutFile(), f->AsDateTime());
}

void TfmBaseForm::GridViewCustomization(TDataGrid* grid) {
    if (!grid || !ShowQuestion(QStringLiteral("Сохранить вид таблицы?"), windowTitle()))
        return;
    QString error;
    // The layout is saved under the grid's object name, so grids must have unique names in a form.
    if (!saveGridLayout(*grid, UserLayoutFile(), grid->objectName(), &error))
        ShowError(error, sError);
}

void TfmBaseForm::RestoreDefaultLayouts() {
    const TResource* r = TResource::Instance();
    if (!r)
        return;
    try {
        const QString file = defaultLayoutFileName(r->ProgramPath());
        // Each grid looks up its own entry in the default layout file by object name; any
        // exception during the walk shows one error and stops it.
        for (TDataGrid* g : findChildren<TDataGrid*>())
            restoreGridLayout(*g, file, g->objectName());
    } catch (const std::exception&) {
        ShowError(QStringLiteral("Ошибка создания формы"), sError);
    }
}

// ---- lifecycle ---------------------------------------------------------------------------------

void TfmBaseForm::showEvent(QShowEvent* event) {
    TfmBase::showEvent(event);
    // Everything below runs on the first show only; later shows just pass the event on.
    if (FShownOnce)
        return;
    FShownOnce = true;
    // Order: registration with the main window, plugin menus, default layouts, then permissions
    // and action states, so the permission walk sees the objects created by the earlier steps.
    NotifyMainWindow(this, "ListFormsADD");
    CreateMenuPlugins();
    RestoreDefaultLayouts();
    ApplyUserPermits();
    UpdateActions();
}

bool TfmBaseForm::CloseAllowed() {
    // The descendant's CanCloseForm is asked first; the main window is told only once the close is
    // allowed.
    if (!CanCloseForm())
        return false;
    if (FDataModify) {
        ShowError(windowTitle() + u'\n' +
                      QStringLiteral("Остались несохраненные изменения. Закрывать форму нельзя"),
                  sError);
        return false;
    }
    NotifyMainWindow(this, "ListFormsDel");
    return true;
}

void TfmBaseForm::done(int r) {
    // Every accept and reject passes through this check; a refused close leaves the dialog open
    // with no result.
    if (!CloseAllowed())
        return;
    TfmBase::done(r);
}

void TfmBaseForm::RequestClose() {
    // Posting defers the close until the current event handler has returned, so the form is not
    // torn down while its own code is still on the stack.
    QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(QEvent::User + WM_CLOSEFORM)));
}

void TfmBaseForm::customEvent(QEvent* event) {
    if (event->type() == static_cast<QEvent::Type>(QEvent::User + WM_CLOSEFORM)) {
        CloseRequested();
        return;
    }
    TfmBase::customEvent(event);
}

void TfmBaseForm::CloseRequested() {
    try {
        // A form embedded in a tab goes with its tab page.
        for (QWidget* w = this; w && !w->isWindow(); w = w->parentWidget()) {
            auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
            if (stack && qobject_cast<QTabWidget*>(stack->parentWidget())) {
                w->deleteLater();
                return;
            }
        }
        FDataModify = false; // a form that cannot work has nothing to keep
        // A modal form is freed by whoever runs it once its loop ends; freeing it here as well
        // would leave that owner with a dangling pointer.
        const bool modal = isModal();
        // The base done is called directly, so the unsaved-changes check in this class's done does
        // not block the close.
        TfmBase::done(QDialog::Rejected);
        if (!modal)
            deleteLater();
    } catch (const std::exception&) {
        ShowError(QStringLiteral("Ошибка уничтожения класса: ") + QLatin1String(metaObject()->className()),
                  sError);
    }
}

void TfmBaseForm::ShowHistory(const TFormInfo& info, const QVariant& key) {
    // The history form is owned here and deleted when the function returns, after its modal loop;
    // a form that is not a QDialog is deleted without being shown.
    std::unique_ptr<QWidget> form(CreateFormByName(
        QStringLiteral("TfmHistoryLog"), QStringLiteral("fmHistoryLog"), this, {}, key, false, false));
    if (!form)
        return;
    form->setProperty("HistoryFormId", info.id);
    form->setProperty("HistoryTableName", info.tablename);
    form->setProperty("HistoryFormName", info.name);
    if (auto* d = qobject_cast<QDialog*>(form.get()))
        d->exec();
}

bool TfmBaseForm::SaveCard(TDBData* pData, const QString& FuncName, const QList<QWidget*>& required,
                           const std::function<void(TDBData&)>& extraFields) {
    // The bindings moved out by CardShow are put back first, so the editors carry their field
    // names again when they are written into the row.
    AddImeName(this);
    TClientDataSet* ds = pData ? pData->DataSet() : nullptr;
    if (!ds || !ds->Active())
        return false;
    if (!CheckRequiredFields(required, true))
        return false;
    bool ok = false;
    {
        ControlsOff off(ds);
        // A locate key of 0 means a new record (mode 1); any other key means editing the existing
        // one (mode 0).
        IsMod = LocateID().toInt() == 0 ? 1 : 0;
        // A new record whose earlier save failed is still queued with its row: that row is
        // written again. Adding a second one would send both, and save the record twice.
        const bool retry = IsMod == 1 && HasQueuedInsert(*pData, FCardInsertUid) &&
                           ds->Locate(QStringLiteral("uid"), FCardInsertUid);
        // On a retry the queued row is overwritten in edit mode instead of a new row being added.
        WriteEditorsToRow(this, *pData, retry ? 0 : IsMod, FFormInfo.keyfield);
        if (IsMod == 1 && !retry)
            if (const TField* uid = ds->FindField(QStringLiteral("uid")); uid && ds->CurrentRow() >= 0)
                FCardInsertUid = uid->AsInteger();
        if (extraFields) {
            // The extra fields are set inside one edit of the current row before it is committed.
            ds->Edit();
            extraFields(*pData);
            ds->Post();
        }
        ok = CommitData(pData, FuncName, true);
    }
    if (ok) {
        // Only a successful save clears the insert marker and the modified flag and closes the
        // card with accept.
        FCardInsertUid = -1;
        FDataModify = false;
        accept();
    }
    return ok;
}

bool TfmBaseForm::HasQueuedInsert(const TDBData& data, int uid) {
    // A negative uid, as the -1 reset value, never matches.
    if (uid < 0)
        return false;
    for (const auto& entry : data.CoreActionList())
        if (entry.second.uid == uid && entry.second.oper == catInsert)
            return true;
    return false;
}

void TfmBaseForm::DropUnsavedInsert(TDBData* data) {
    // The row of a new record that was never saved goes with its queue entry, so the list
    // neither shows it nor sends it with a later save.
    if (data && HasQueuedInsert(*data, FCardInsertUid))
        data->CoreDeleteRecord(FCardInsertUid, QVariant());
    FCardInsertUid = -1;
}

bool TfmBaseForm::ReadCardDescription(int formId) {
    const TResource* r = TResource::Instance();
    return GetSettingForm(r ? r->GetFormSettings(formId) : QString());
}

void TfmBaseForm::CardShow(TDBData* data, bool editing) {
    // A card in view mode holds nothing to save; marking it would refuse the view mode.
    if (!FDataReadOnly)
        SetDataModify(true);
    if (editing && data && data->DataSet() && data->DataSet()->CurrentRow() >= 0)
        FillEditorsFromRow(this, data);
    // The bindings are moved out after filling, so later edits are not written back until SaveCard
    // restores them.
    CleanerImeName(this);
}

bool TfmBaseForm::CardCloseQuery(TDBData* data) {
    // An unmodified card closes at once; after the user agrees, the flag is cleared and an unsaved
    // new row is dropped.
    if (!FDataModify)
        return true;
    if (!ShowQuestion(
            QStringLiteral("Возможно у Вас имеются несохраненные данные, закрывая окно Вы можете их "
                           "потерять! Закрыть окно не сохраняя данные?"),
            QStringLiteral("Удаление записи")))
        return false;
    FDataModify = false;
    DropUnsavedInsert(data);
    return true;
}

bool OpenSpravLookup(const QString& formName, QVariant& key) {
    // The form is created by class and name with the key to locate, and with no owner widget.
    return OpenSpravLookup(formName, key, [](const QString& cls, const QString& name, const QVariant& id) {
        return CreateFormByName(cls, name, nullptr, {}, id, false, true);
    });
}
