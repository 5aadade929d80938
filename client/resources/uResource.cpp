/*
 * Holds the program's shared state: its settings file and folders, the login session, the form
 * settings rows, the common reference lists and the background calls that fill them. The
 * constructor chooses the data folders, opens or creates the settings file, reads it and only then
 * publishes the instance that Instance() returns. A login runs Authorisation, SetGlobalInfo and
 * LoadFormSettings; the last starts one background call per common list. Each call hands its
 * result back through SetCommonList, and CheckCommonDbData waits in a progress form for lists
 * still on their way.
 */
#include "uResource.h"

#include "TClientDataSet.h"
#include "uCommonDbData.h"
#include "uExchDB.h"
#include "uExchDBData.h"
#include "uIniFile.h"
#include "uMessages.h"
#include "ufrmProgressBar.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <exception>

namespace {

// Set as the last step of the constructor and cleared by the destructor only while it still points
// at that instance, so Instance() returns nullptr before construction ends and after destruction.
TResource* TheResource = nullptr;

const QString sDB = QStringLiteral("DB");
const QString sHOST = QStringLiteral("HOST");
const QString sJS = QStringLiteral("JSFormatSettings");

// Only the first character of the value is kept; for example "./" gives '.'. A missing or empty
// value leaves the target's default untouched.
void ReadSeparator(const TIniFile& ini, const QString& key, QChar& target) {
    const QString value = ini.ReadString(sJS, key, QString());
    if (!value.isEmpty())
        target = value.at(0);
}

void ReadFormat(const TIniFile& ini, const QString& key, QString& target) {
    // An empty format would leave every timestamp of the answers unreadable.
    const QString value = ini.ReadString(sJS, key, QString());
    if (!value.isEmpty())
        target = value;
}

// Returns -1 for a null dataset or an absent field. Every caller tests for a negative column
// before touching the dataset, so a missing form settings dataset reads as "no row".
int ColumnOf(const TClientDataSet* ds, const QString& field) {
    const TField* f = ds ? ds->FindField(field) : nullptr;
    return f ? f->Index() : -1;
}

} // namespace

// The data folders depend on whether the program's own folder can be written, so they are fixed
// before anything that reads or writes a settings file.
TResource::TResource(const QString& programPath, QObject* parent)
    : TBaseResource(programPath, parent)
    , FBackgroundCalls(new TBackgroundCalls(this))
    , FTypingDelay(this)
    , FDataFolders(ChooseDataFolders(programPath, IsWritableFolder(ModuleInfo.AppDir))) {
    // The chosen folders are reported on stderr, which also works when no window can be shown yet.
    std::fprintf(stderr, "silva: %s\n", qPrintable(DataFoldersReport(FDataFolders, programPath)));
    // Published before any settings path is built, because InSettingsDir and the code reading
    // ModuleInfo both rely on it.
    ModuleInfo.SettingsDir = FDataFolders.SettingsDir;
    if (!EnsureFolder(FDataFolders.SettingsDir))
        std::fprintf(stderr, "silva: could not create the settings folder %s\n",
                     qPrintable(FDataFolders.SettingsDir));
    // Only the file name of the path beside the program is kept and placed in the settings folder.
    FIniFile = std::make_unique<TIniFile>(InSettingsDir(SettingsFileName(programPath)));
    // An empty file is created when none exists; a failed open is passed over and the ini object
    // is used anyway.
    if (!QFileInfo::exists(FIniFile->FileName())) {
        QFile create(FIniFile->FileName());
        if (create.open(QIODevice::WriteOnly))
            create.close();
    }
    FGridLayoutFile = InSettingsDir(GridLayoutFileName(programPath));
    ModuleInfo.SuperUser = QStringLiteral("gf");
    // ReadSettings needs both the open settings file and the cache folder, so it must come after
    // them.
    ReadSettings();
    FHelpTopics = ReadHelpTopicMap(HelpTopicFileName(programPath));
    TheResource = this;
}

// The background threads deliver their results to this object, so they are waited for before the
// settings are flushed and the instance is unpublished.
TResource::~TResource() {
    WaitForBackgroundCalls();
    FIniFile->UpdateFile();
    if (TheResource == this)
        TheResource = nullptr;
}

TResource* TResource::Instance() {
    return TheResource;
}

// Spreads the settings into the session, the styles, ModuleInfo and the number format. A temporary
// folder that cannot be created is reported, and loading goes on.
void TResource::ReadSettings() {
    FSettings = ReadAppSettings(*FIniFile, FDataFolders.CacheDir);
    SessionInfo.Retry = FSettings.Retry;
    FStyles.SetFontSize(FSettings.FontSize);
    ModuleInfo.ThousandSeparator = FSettings.ThousandSeparator;
    FormatSettings.ThousandSeparator = FSettings.ThousandSeparator;
    ModuleInfo.TempDir = FSettings.TempDir;
    if (!EnsureFolder(FSettings.TempDir))
        ShowError(QStringLiteral("Невозможно создать каталог \"%1\"").arg(FSettings.TempDir),
                  QStringLiteral("Ошибка"));
}

// Example: "/opt/prog/prog.ini" with the settings folder "/home/u/.cfg" gives
// "/home/u/.cfg/prog.ini".
QString TResource::InSettingsDir(const QString& besideProgram) const {
    return QDir(FDataFolders.SettingsDir).filePath(QFileInfo(besideProgram).fileName());
}

QString TResource::GetHelpTopic(int context) const {
    return HelpTopicFor(FHelpTopics, context);
}

// Works without an instance: the retry policy is copied only when one exists, and the request's
// own default applies otherwise. The error array is read before the token is taken. Any
// std::exception is shown to the user and leaves the result empty, the same value as a refused
// login.
QString TResource::Authorisation(const QString& pUserName, const QString& pPassWord, const QString& pURL,
                                 const QString& pShema) {
    QString result;
    try {
        TDBHTTP request;
        request.type_mes = QStringLiteral("authorisation");
        request.request_id = TDBHTTP::GenerateRequest_ID(12);
        request.shema = pShema;
        request.name_func = QStringLiteral("get_datauser");
        request.username = pUserName;
        request.password = HashPassword(pPassWord);
        if (const TResource* r = Instance())
            request.SetRetryPolicy(r->Settings().Retry);

        QByteArray requestStream;
        request.CreateRequest(request, requestStream);
        QByteArray responseStream;
        request.HttpRequest(pURL, requestStream, responseStream);
        if (responseStream.isEmpty()) {
            return QStringLiteral("ErrorResponse");
        }
        request.GetErrorArray(responseStream);
        result =
            request.GetValueFromJSON(responseStream, QStringLiteral("server"), 0, QStringLiteral("token"));
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("Ошибка авторизации:") + QString::fromUtf8(e.what()),
                  QStringLiteral("Ошибка"));
    }
    return result;
}

// The retry count is copied again from the settings, because ReadSettings may have run again since
// the session was first filled.
void TResource::SetGlobalInfo(const QString& pToken_id, const QString& pUserName, const QString& pURL,
                              const QString& pShema) {
    SessionInfo.Retry = FSettings.Retry;
    SessionInfo.token_id = pToken_id;
    SessionInfo.UserName = pUserName;
    SessionInfo.Shema = pShema;
    SessionInfo.HostName = pURL;
    SessionInfo.IsMainServer = IsMainServerURL(pURL);
}

// The user and host are read from the file only when still empty, so values given by SetGlobalInfo
// take precedence. Each format key that is absent or empty keeps the session's current value.
void TResource::LoadSessionInfo() {
    TIniFile& ini = *FIniFile;
    if (SessionInfo.UserName.isEmpty())
        SessionInfo.UserName = ini.ReadString(sDB, QStringLiteral("UserName"), QString());
    if (SessionInfo.HostName.isEmpty())
        SessionInfo.HostName = ini.ReadString(sHOST, QStringLiteral("HostName"), QString());
    SessionInfo.Database = ini.ReadString(sDB, QStringLiteral("silva"), QStringLiteral("silva"));
    if (ini.SectionExists(sJS)) {
        TJsonFormatSettings& f = SessionInfo.JsonFormatSettings;
        ReadSeparator(ini, QStringLiteral("DateSeparator"), f.DateSeparator);
        ReadSeparator(ini, QStringLiteral("TimeSeparator"), f.TimeSeparator);
        ReadSeparator(ini, QStringLiteral("DecimalSeparator"), f.DecimalSeparator);
        ReadFormat(ini, QStringLiteral("ShortDateFormat"), f.ShortDateFormat);
        ReadFormat(ini, QStringLiteral("ShortTimeFormat"), f.ShortTimeFormat);
        ReadFormat(ini, QStringLiteral("LongTimeFormat"), f.LongTimeFormat);
    }
}

// Example: with three URLs and stored keys HostName1 to HostName5, HostName4 and HostName5 are
// deleted and HostName1 to HostName3 are rewritten. A plain "HostName" key is not numbered and
// stays.
void TResource::SaveSessionInfo(const QStringList& urls) {
    TIniFile& ini = *FIniFile;
    if (urls.isEmpty()) {
        ini.WriteString(sHOST, QStringLiteral("HostName"), SessionInfo.HostName);
    } else {
        // Numbered keys beyond the new list would come back as stale entries at the next login.
        for (const QString& key : ini.ReadSection(sHOST)) {
            bool numbered = false;
            // "HostName" has eight characters, so mid(8) leaves the number; "HostName12" gives 12,
            // while "HostName" alone gives an empty text that fails toInt.
            const int n = key.mid(8).toInt(&numbered);
            if (key.startsWith(QLatin1String("HostName"), Qt::CaseInsensitive) && numbered && n > urls.size())
                ini.DeleteKey(sHOST, key);
        }
        for (qsizetype i = 0; i < urls.size(); ++i)
            ini.WriteString(sHOST, QStringLiteral("HostName%1").arg(i + 1), urls.at(i));
    }
    ini.WriteString(sDB, QStringLiteral("Shema"), SessionInfo.Shema);
    ini.WriteString(sDB, QStringLiteral("UserName"), SessionInfo.UserName);
    ini.WriteString(QStringLiteral("email"), QStringLiteral("admin"), QString::fromLatin1(AdminEmail));
    ini.WriteString(QStringLiteral("email"), QStringLiteral("support"), QString::fromLatin1(SupportEmail));
    const TJsonFormatSettings& f = SessionInfo.JsonFormatSettings;
    ini.WriteString(sJS, QStringLiteral("DateSeparator"), QString(f.DateSeparator));
    ini.WriteString(sJS, QStringLiteral("TimeSeparator"), QString(f.TimeSeparator));
    ini.WriteString(sJS, QStringLiteral("DecimalSeparator"), QString(f.DecimalSeparator));
    ini.WriteString(sJS, QStringLiteral("ShortDateFormat"), f.ShortDateFormat);
    ini.WriteString(sJS, QStringLiteral("ShortTimeFormat"), f.ShortTimeFormat);
    ini.WriteString(sJS, QStringLiteral("LongTimeFormat"), f.LongTimeFormat);
    // The whole section is erased before two keys are written back, so any other key kept in
    // [settings] is dropped at each save.
    ini.EraseSection(QStringLiteral("settings"));
    ini.WriteInteger(QStringLiteral("settings"), QStringLiteral("AutoUpdateInterval"),
                     FSettings.AutoUpdateInterval);
    ini.WriteInteger(QStringLiteral("settings"), QStringLiteral("LastDocStorageId"),
                     FSettings.LastDocStorageId);
    ini.WriteString(QStringLiteral("PATH"), QStringLiteral("HelpURL"), FSettings.HelpURL);
    // Everything above only changes the ini in memory; this is the one write to disk, and its
    // failure is reported but not thrown.
    if (!ini.UpdateFile())
        ShowError(QStringLiteral("Не удалось сохранить настройки в файл \"%1\"").arg(ini.FileName()),
                  QStringLiteral("Ошибка"));
}

// The busy cursor is reset on both paths. A failed call is rethrown before StartCommonLoads, so no
// list loads start without form settings.
void TResource::LoadFormSettings() {
    SetBusyCursor(true);
    try {
        TDBData call(SessionInfo, QStringLiteral("request"), QStringLiteral("query"),
                     QStringLiteral("appform_permit_get"),
                     {QStringLiteral("0"), QString(), SessionInfo.token_id});
        FFormSettings = call.TakeDataSet();
    } catch (...) {
        SetBusyCursor(false);
        throw;
    }
    SetBusyCursor(false);
    StartCommonLoads();
}

void TResource::SetFormSettings(std::unique_ptr<TClientDataSet> rows) {
    FFormSettings = std::move(rows);
}

bool TResource::HasFormSettings() const {
    // True when the form settings exist, are open and have at least one row.
    return HasRecord(FFormSettings.get(), 0);
}

// Rows are scanned in order and the first name match wins. Without form settings, or without
// either column, the result is empty.
QString TResource::GetFormSettingsValue(const QString& pNameForm, const QString& field) const {
    const TClientDataSet* ds = FFormSettings.get();
    const int nameCol = ColumnOf(ds, QStringLiteral("form_name"));
    const int valueCol = ColumnOf(ds, field);
    if (nameCol < 0 || valueCol < 0)
        return {};
    for (int row = 0; row < ds->RecordCount(); ++row)
        if (ds->CellText(row, nameCol).compare(pNameForm, Qt::CaseInsensitive) == 0)
            return ds->CellText(row, valueCol);
    return {};
}

QString TResource::GetFormClass(const QString& pNameForm) const {
    return GetFormSettingsValue(pNameForm, QStringLiteral("form_class"));
}

QString TResource::GetFormSettings(const QString& pNameForm) const {
    return GetFormSettingsValue(pNameForm, QStringLiteral("form_xml"));
}

// Rows with a null id are skipped, so a null never matches id 0 through toLongLong.
QString TResource::GetFormSettings(int pIdForm) const {
    const TClientDataSet* ds = FFormSettings.get();
    const int idCol = ColumnOf(ds, QStringLiteral("appform_id"));
    const int xmlCol = ColumnOf(ds, QStringLiteral("form_xml"));
    if (idCol < 0 || xmlCol < 0)
        return {};
    for (int row = 0; row < ds->RecordCount(); ++row)
        if (!ds->CellIsNull(row, idCol) && ds->CellValue(row, idCol).toLongLong() == pIdForm)
            return ds->CellText(row, xmlCol);
    return {};
}

// Changes only the rows held in memory; returns false when no row has that form name or a column
// is missing.
bool TResource::SetFormSettingsXML(const QString& pNameForm, const QString& pXML) {
    TClientDataSet* ds = FFormSettings.get();
    const int nameCol = ColumnOf(ds, QStringLiteral("form_name"));
    const int xmlCol = ColumnOf(ds, QStringLiteral("form_xml"));
    if (nameCol < 0 || xmlCol < 0)
        return false;
    for (int row = 0; row < ds->RecordCount(); ++row) {
        if (ds->CellText(row, nameCol).compare(pNameForm, Qt::CaseInsensitive) == 0) {
            ds->SetCellText(row, xmlCol, pXML);
            return true;
        }
    }
    return false;
}

// Each list is marked pending before its thread starts, so CheckCommonDbData counts it as awaited
// even before the call begins.
void TResource::StartCommonLoads() {
    if (!FCommonDbData)
        FCommonDbData = std::make_unique<TCommonDbData>();
    for (const TCommonLoad& load : TCommonDbData::LoginLoads(SessionInfo)) {
        FCommonDbData->MarkPending(load.list);
        RunInBackground(load);
    }
}

void TResource::RunInBackground(const TCommonLoad& load) {
    const QString list = load.list;
    // The list name is copied into the lambda, because the load it comes from may be gone by the
    // time the answer arrives.
    TDBDataTarget target{this, [this, list](std::unique_ptr<TDBData> data) {
                             if (FCommonDbData)
                                 SetCommonList(list, std::move(data));
                         }};
    FBackgroundCalls->add(TDBDataThread::Create(std::move(target), SessionInfo, QStringLiteral("request"),
                                                load.typeQuery, load.nameFunc, load.params));
}

// A null result is still stored through SetList, but no signal is sent, since nothing arrived for
// the forms to read.
void TResource::SetCommonList(const QString& name, std::unique_ptr<TDBData> data) {
    if (!FCommonDbData)
        FCommonDbData = std::make_unique<TCommonDbData>();
    const bool arrived = data != nullptr;
    FCommonDbData->SetList(name, std::move(data));
    if (arrived)
        emit CommonListArrived(name);
}

void TResource::StartBackgroundCall(const QString& typeQuery, const QString& nameFunc,
                                    const QStringList& params) {
    FBackgroundCalls->add(
        TDBDataThread::Create(SessionInfo, QStringLiteral("request"), typeQuery, nameFunc, params));
}

// The wait allows the read time-out plus ten seconds.
void TResource::WaitForBackgroundCalls() {
    // A call may take the whole read time-out of the exchange; its thread must not outlive us.
    FBackgroundCalls->waitAll(TDBHTTP::DefaultReadTimeout + 10000);
}

// Missing filters the names for this session, and Awaited keeps those still pending. The progress
// form is shown only while some call is still to deliver.
bool TResource::CheckCommonDbData(const QStringList& names) {
    if (!FCommonDbData)
        FCommonDbData = std::make_unique<TCommonDbData>();
    const QStringList wanted = FCommonDbData->Missing(names, SessionInfo);
    if (wanted.isEmpty())
        return true;
    if (!FCommonDbData->Awaited(wanted).isEmpty()) {
        // A call that failed delivers nothing. Once no call runs, whatever was delivered has been
        // handled by the next look, so two idle looks in a row mean nothing more will come.
        int idleLooks = 0;
        TfrmProgressBar progress(
            [this, wanted, &idleLooks] {
                // Example: with no call running on two looks in a row, idleLooks reaches 2 and the
                // form is given 0 even if lists are still awaited. One look with a call running
                // resets the count.
                idleLooks = FBackgroundCalls->runningCount() == 0 ? idleLooks + 1 : 0;
                const auto left = static_cast<int>(FCommonDbData->Awaited(wanted).size());
                return idleLooks >= 2 ? 0 : left;
            },
            QApplication::activeWindow());
        progress.exec();
    }
    // A list that no load brings (not for this user, or its call failed) leaves the caller without it
    // instead of waiting for ever.
    return FCommonDbData->Missing(wanted, SessionInfo).isEmpty();
}

void TResource::SetTimerAdd(int Interval, std::function<void()> procedure, QObject* owner) {
    FTypingDelay.SetTimerAdd(Interval, std::move(procedure), owner);
}

// Returns an invalid QDate when the answer has no row or no actual_date field.
QDate TResource::GetServerDate() const {
    TDBData call(SessionInfo, QStringLiteral("request"), QStringLiteral("sql"),
                 QStringLiteral("SELECT current_date as actual_date"), {});
    if (!HasRecord(call.DataSet()))
        return {};
    const TField* f = call.DataSet()->FindField(QStringLiteral("actual_date"));
    return f ? f->AsDateTime().date() : QDate();
}

// The timestamp is cut to whole seconds by the query; an empty answer gives an invalid QDateTime.
QDateTime TResource::GetServerDateTime() const {
    TDBData call(SessionInfo, QStringLiteral("request"), QStringLiteral("sql"),
                 QStringLiteral("SELECT current_timestamp::timestamp(0) as actual_datetime"), {});
    if (!HasRecord(call.DataSet()))
        return {};
    const TField* f = call.DataSet()->FindField(QStringLiteral("actual_datetime"));
    return f ? f->AsDateTime() : QDateTime();
}

// Qt::Widget turns the form from a window into a child drawn inside the panel. The property marks
// it for CloseEmbeddedForms. A panel without a layout gets a margin-free vertical one; an existing
// layout is reused as it is.
void TResource::EmbedFormInPanel(QWidget* TheForm, QWidget* ThePanel, bool ShowForm) {
    if (!TheForm || !ThePanel)
        return;
    TheForm->setParent(ThePanel);
    TheForm->setWindowFlags(Qt::Widget);
    TheForm->setProperty("silvaEmbedded", true);
    QLayout* layout = ThePanel->layout();
    if (!layout) {
        layout = new QVBoxLayout(ThePanel); // owned by the panel
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(TheForm);
    if (ShowForm)
        TheForm->show();
}

void TResource::CloseEmbeddedForms(QWidget* ThePanel) {
    if (!ThePanel)
        return;
    // Only direct children carrying the embedding mark are closed, so the panel's own widgets
    // survive.
    for (QWidget* form : ThePanel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!form->property("silvaEmbedded").toBool())
            continue;
        form->close();
        if (ThePanel->layout())
            ThePanel->layout()->removeWidget(form);
        form->hide();
        // Later, not now: the form may be the one whose handler asked for this.
        form->deleteLater();
    }
}

// n counts records to skip: n = 0 asks for at least one record, and n = 2 asks for at least three.
bool HasRecord(const TClientDataSet* dataset, int n) {
    return dataset && dataset->Active() && dataset->RecordCount() > n;
}

// The dataset is left on its first row, so a caller reading the current record without moving gets
// the first category.
std::unique_ptr<TClientDataSet> CreateProductCategories(bool withCrownWood) {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("wood_product_category_id"), TFieldType::ftInteger);
    ds->FieldDefs().Add(QStringLiteral("short_name"), TFieldType::ftString, 300);
    ds->FieldDefs().Add(QStringLiteral("wood_product_category_code"), TFieldType::ftInteger);
    ds->CreateDataSet();
    const auto add = [&](int id, const QString& name, int code) {
        ds->Append();
        ds->FieldByName(QStringLiteral("wood_product_category_id"))->SetAsInteger(id);
        ds->FieldByName(QStringLiteral("short_name"))->SetAsString(name);
        ds->FieldByName(QStringLiteral("wood_product_category_code"))->SetAsInteger(code);
        ds->Post();
    };
    add(1, QStringLiteral("Деловая древесина"), 701);
    add(2, QStringLiteral("Дровяная древесина"), 698);
    if (withCrownWood)
        add(11, QStringLiteral("Ликвид из кроны"), 861);
    ds->First();
    return ds;
}
