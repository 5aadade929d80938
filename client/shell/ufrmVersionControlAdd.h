#pragma once

// The card of a program release: in the first mode it packs the chosen program file and the
// extra files into the release archive, uploads it to the update folder of the server and
// records the release; in the other modes it records (or corrects) the register entry only.

#include "ufmBaseGridCard.h"

#include <QStringList>

class QListWidget;
class QPushButton;
class TButtonEdit;
class TComboBox;
class TDateEdit;
class TTextEdit;

class TfrmVersionControlAdd : public TfmBaseGridCard {
    Q_OBJECT
public:
    explicit TfrmVersionControlAdd(const TFormArgs& args);

    static constexpr int ModeUploadAndRecord = 0;
    static constexpr int ModeRecordOnly = 1;
    // The program file's name, which the extra files may not carry.
    static QString DefaultProgramFileName() { return QStringLiteral("Silvanor.exe"); }

    void InitCard(int workMode, TDBData* listData) override;
    bool Save() override;

    // The program file to publish: fills "Билд", "Версия" and "URL" from it.
    void SetProgramFile(const QString& fileName);
    // Adds extra files once each; the program file itself is refused with a message.
    void AddExtraFiles(const QStringList& fileNames);
    void RemoveSelectedExtraFile();
    QStringList ExtraFiles() const;
    // Switches the mode: enables the editors of that mode and resets "URL".
    void SetMode(int mode);
    int Mode() const;
    // version~build~file name~URL~type number~date, the record text of the saving function.
    QString RecordText() const;
    // The upload address of an archive: UpdateFolderURL?token=...&filename=...
    static QString UploadUrl(const QString& folderUrl, const QString& token, const QString& archiveName);

    TButtonEdit* cxBEdtUpload;
    TTextEdit* cxEdtBuild;
    TTextEdit* cxedtVersion;
    TComboBox* cxcbTypeApp;
    TDateEdit* cxdedtDate;
    TComboBox* cxcbMode;
    TTextEdit* cxedtURL;
    TTextEdit* cxedtFileName;
    QListWidget* lcbExtFiles;
    QPushButton* btnAddFiles;
    QPushButton* btnDelFile;

protected:
    void OnNewRecord() override;

private:
    void ChooseProgramFile();
    void ChooseExtraFiles();
    void ApplyModeState();
    // Packs and uploads the release archive; false (the reason shown) when it did not arrive.
    bool PublishArchive();
    // The settings' addresses; without them, the update folder of the session's gateway.
    static QString DownloadBaseUrl();
    static QString UploadFolderUrl();
};
