#pragma once

// The shared data module of the program: settings, session, form settings, common reference
// lists, styles and the small services every form reaches. One instance lives for the whole run.

#include "TSessionInfo.h"
#include "uAppSettings.h"
#include "uBaseResource.h"
#include "uExchDBDataThread.h"
#include "uFormRegistry.h"
#include "uStyles.h"
#include "uTypingDelay.h"

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QWidget;
class TClientDataSet;
class TCommonDbData;
class TDBData;
struct TCommonLoad;
class TIniFile;

class TResource : public TBaseResource {
    Q_OBJECT
public:
    // Reads the settings beside programPath (created when missing), the help topic map, and
    // creates the temporary folder.
    explicit TResource(const QString& programPath, QObject* parent = nullptr);
    ~TResource() override;

    // The one instance, or nullptr outside its lifetime.
    static TResource* Instance();

    // The login request: returns the session token, the empty text when the server granted
    // none, or "ErrorResponse" when no answer came back (the reason has been shown already).
    static QString Authorisation(const QString& pUserName, const QString& pPassWord, const QString& pURL,
                                 const QString& pShema);

    // --- settings
    TIniFile& IniFile() { return *FIniFile; }
    const TAppSettings& Settings() const { return FSettings; }
    TAppSettings& Settings() { return FSettings; }
    const QString& GridLayoutFile() const { return FGridLayoutFile; }
    // Where the settings and the temporary files are kept (beside the program or the user's).
    const TDataFolders& DataFolders() const { return FDataFolders; }
    int GetFontSize() const { return FSettings.FontSize; }
    int GetRequestAutoRefresh() const { return FSettings.RequestAutoRefresh; }
    QString GetHelpTopic(int context) const;

    // --- session
    TSessionInfo SessionInfo;
    // The server's host name shown in the main window's status bar.
    QString ServerHostName;
    void SetGlobalInfo(const QString& pToken_id, const QString& pUserName, const QString& pURL,
                       const QString& pShema);
    void LoadSessionInfo();
    // An empty list writes the session's URL as [HOST] "HostName".
    void SaveSessionInfo(const QStringList& urls);

    // The application's main window once the login has opened it.
    QWidget* MainForm() const { return FMainForm.data(); }
    void SetMainForm(QWidget* form) { FMainForm = form; }

    // --- form settings and registry
    TFormRegistry& FormRegistry() { return FFormRegistry; }
    // The form settings call, then the start of the common reference loads.
    void LoadFormSettings();
    // Replaces the form settings rows (the login does it through LoadFormSettings).
    void SetFormSettings(std::unique_ptr<TClientDataSet> rows);
    const TClientDataSet* FormSettings() const { return FFormSettings.get(); }
    bool HasFormSettings() const;
    QString GetFormClass(const QString& pNameForm) const;
    QString GetFormSettings(const QString& pNameForm) const;
    QString GetFormSettings(int pIdForm) const;
    // A field of the row of that form name (without regard to case); empty when there is none.
    QString GetFormSettingsValue(const QString& pNameForm, const QString& field) const;
    bool SetFormSettingsXML(const QString& pNameForm, const QString& pXML);

    // --- common reference lists
    TCommonDbData* CommonDbData() { return FCommonDbData.get(); }
    // Makes sure the named lists (names without the "P") are loaded, waiting in the progress form
    // when needed; no names means all of them.
    bool CheckCommonDbData(const QStringList& names = {});
    // Starts the background loads of the common reference lists.
    void StartCommonLoads();
    // Stores an arrived common list (name without "P") and tells the forms waiting for it.
    void SetCommonList(const QString& name, std::unique_ptr<TDBData> data);
    // Waits for the background calls that are still running (at logout and at the end).
    void WaitForBackgroundCalls();
    // A background call whose result nobody needs (the activity record); its handle is kept.
    void StartBackgroundCall(const QString& typeQuery, const QString& nameFunc, const QStringList& params);
    TBackgroundCalls& BackgroundCalls() { return *FBackgroundCalls; }

    // --- services
    TStyleRepository& Styles() { return FStyles; }
    TTypingDelay& TypingDelay() { return FTypingDelay; }
    void SetTimerAdd(int Interval, std::function<void()> procedure, QObject* owner);
    QDate GetServerDate() const;
    QDateTime GetServerDateTime() const;
    static void EmbedFormInPanel(QWidget* TheForm, QWidget* ThePanel, bool ShowForm);
    static void CloseEmbeddedForms(QWidget* ThePanel);

signals:
    // A common list has arrived; name without "P".
    void CommonListArrived(const QString& name);
    // "Обновить справочники" has asked the loaded common lists again; the lists a form reads
    // by itself are asked again on this.
    void CommonListsRefreshed();

private:
    void ReadSettings();
    // The file of that name in the settings folder.
    QString InSettingsDir(const QString& besideProgram) const;
    void RunInBackground(const TCommonLoad& load);

    std::unique_ptr<TIniFile> FIniFile;
    TAppSettings FSettings;
    QString FGridLayoutFile;
    QMap<int, QString> FHelpTopics;
    TFormRegistry FFormRegistry;
    std::unique_ptr<TClientDataSet> FFormSettings;
    std::unique_ptr<TCommonDbData> FCommonDbData;
    TBackgroundCalls* FBackgroundCalls; // child of this module
    TStyleRepository FStyles;
    TTypingDelay FTypingDelay;
    TDataFolders FDataFolders;
    QPointer<QWidget> FMainForm;
};

// The dataset exists, is open and has more than n records.
bool HasRecord(const TClientDataSet* dataset, int n = 0);

// The wood product categories as an in-memory dataset; the crown wood row only when asked.
std::unique_ptr<TClientDataSet> CreateProductCategories(bool withCrownWood);
