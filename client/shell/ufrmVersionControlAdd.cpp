/*
 * Edits one program version record and, in the upload mode, publishes a release archive before
 * recording it. Choosing a program file fills in the build, the version and the download URL from
 * that file, and listed extra files go into the same archive. Save checks the required editors; in
 * the upload mode it then builds the archive and waits for the upload. Save then sends the six
 * values of RecordText, together with the key and the token, to the set function. The mode combo
 * decides which editors are enabled: build and version are typed by hand only in the record-only
 * mode, which an existing record always opens in.
 */
#include "ufrmVersionControlAdd.h"

#include "TFTPHTTP.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "uUpdate.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

QString DateText(const QDate& date) {
    // The answers' short date format ("yyyy-mm-dd" by default) with its separator.
    const TResource* r = TResource::Instance();
    TJsonFormatSettings f = r ? r->SessionInfo.JsonFormatSettings : TJsonFormatSettings{};
    QString format = f.ShortDateFormat;
    // Qt reads "mm" as minutes, so it is turned into "MM" for months. Example: "yyyy-mm-dd" with
    // the separator "." gives "yyyy.MM.dd". Only "-" is replaced by the separator.
    format.replace(QLatin1String("mm"), QLatin1String("MM"), Qt::CaseInsensitive);
    format.replace(u'-', f.DateSeparator);
    return date.toString(format);
}

QString SessionToken() {
    const TResource* r = TResource::Instance();
    return r ? r->SessionInfo.token_id : QString();
}

QString ProgramFolder() {
    const TResource* r = TResource::Instance();
    // Without the resource, the folder of the running executable is used.
    return QFileInfo(r ? r->ProgramPath() : QCoreApplication::applicationFilePath()).absolutePath();
}

} // namespace

TfrmVersionControlAdd::TfrmVersionControlAdd(const TFormArgs& args)
    : TfmBaseGridCard(args)
    , cxBEdtUpload(new TButtonEdit(this))
    , cxEdtBuild(new TTextEdit(this))
    , cxedtVersion(new TTextEdit(this))
    , cxcbTypeApp(new TComboBox(this))
    , cxdedtDate(new TDateEdit(this))
    , cxcbMode(new TComboBox(this))
    , cxedtURL(new TTextEdit(this))
    , cxedtFileName(new TTextEdit(this))
    , lcbExtFiles(new QListWidget(this))
    , btnAddFiles(new QPushButton(QStringLiteral("Добавить"), this))
    , btnDelFile(new QPushButton(QStringLiteral("Удалить"), this)) {
    setWindowTitle(QStringLiteral("Версия программы"));
    cxBEdtUpload->setObjectName(QStringLiteral("cxBEdtUpload"));
    cxBEdtUpload->setReadOnly(true);
    QAction* choose = cxBEdtUpload->addButton(style()->standardIcon(QStyle::SP_DialogOpenButton),
                                              QStringLiteral("Выбрать"), 0);
    choose->setText(QStringLiteral("Выбрать"));
    connect(cxBEdtUpload, &TButtonEdit::buttonClicked, this, [this] { ChooseProgramFile(); });
    // The button of the editor is out of reach of the keyboard: Alt+Down opens the choice too.
    auto* chooseKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Down), cxBEdtUpload);
    chooseKey->setContext(Qt::WidgetShortcut);
    connect(chooseKey, &QShortcut::activated, this, [this] { ChooseProgramFile(); });
    // The editors given no field name here (upload, type, mode and files) are read and set by this
    // code.
    AddEditor(QStringLiteral("Загрузить"), cxBEdtUpload, {});

    cxEdtBuild->setObjectName(QStringLiteral("cxEdtBuild"));
    AddEditor(QStringLiteral("Билд"), cxEdtBuild, QStringLiteral("number_build"));
    cxedtVersion->setObjectName(QStringLiteral("cxedtVersion"));
    AddEditor(QStringLiteral("Версия"), cxedtVersion, QStringLiteral("number_version"));

    cxcbTypeApp->setObjectName(QStringLiteral("cxcbTypeApp"));
    cxcbTypeApp->addItems({QStringLiteral("Десктоп"), QStringLiteral("Мобильное приложение"),
                           QStringLiteral("Личный кабинет")});
    // The index plus 1 is the type id sent in RecordText and read back in InitCard.
    cxcbTypeApp->setCurrentIndex(0);
    AddEditor(QStringLiteral("Тип"), cxcbTypeApp, {});

    cxdedtDate->setObjectName(QStringLiteral("cxdedtDate"));
    AddEditor(QStringLiteral("Дата"), cxdedtDate, QStringLiteral("date_release"));

    cxcbMode->setObjectName(QStringLiteral("cxcbMode"));
    cxcbMode->addItems({QStringLiteral("Загрузка приложения + данные"), QStringLiteral("Только данные")});
    cxcbMode->setCurrentIndex(ModeUploadAndRecord);
    AddEditor(QStringLiteral("Режим"), cxcbMode, {});
    // activated fires only on the user's choice, so setting the index from code does not run
    // SetMode.
    connect(cxcbMode, &QComboBox::activated, this, [this](int index) { SetMode(index); });

    cxedtURL->setObjectName(QStringLiteral("cxedtURL"));
    AddEditor(QStringLiteral("URL"), cxedtURL, QStringLiteral("url_file"));
    cxedtFileName->setObjectName(QStringLiteral("cxedtFileName"));
    // The file name defaults to the program's usual name, and AddExtraFiles also treats it as a
    // program name.
    cxedtFileName->setText(DefaultProgramFileName());
    AddEditor(QStringLiteral("Имя файла"), cxedtFileName, QStringLiteral("file_name"));

    lcbExtFiles->setObjectName(QStringLiteral("lcbExtFiles"));
    lcbExtFiles->setMinimumHeight(90);
    auto* files = new QWidget(this);
    auto* filesLayout = new QVBoxLayout(files);
    filesLayout->setContentsMargins(0, 0, 0, 0);
    filesLayout->addWidget(lcbExtFiles);
    auto* fileButtons = new QHBoxLayout;
    fileButtons->addWidget(btnAddFiles);
    fileButtons->addWidget(btnDelFile);
    fileButtons->addStretch(1);
    filesLayout->addLayout(fileButtons);
    AddEditor(QStringLiteral("Файлы"), files, {});
    lcbExtFiles->setAccessibleName(QStringLiteral("Файлы"));
    btnAddFiles->setAccessibleName(QStringLiteral("Добавить файлы"));
    btnDelFile->setAccessibleName(QStringLiteral("Удалить файл"));
    connect(btnAddFiles, &QPushButton::clicked, this, [this] { ChooseExtraFiles(); });
    connect(btnDelFile, &QPushButton::clicked, this, [this] { RemoveSelectedExtraFile(); });

    cxedtURL->setText(DownloadBaseUrl());
    // The enabled editors must match the initial mode before the card is shown.
    ApplyModeState();
}

QString TfrmVersionControlAdd::DownloadBaseUrl() {
    const TResource* r = TResource::Instance();
    if (!r)
        return {};
    const QString configured = r->Settings().UpdateDownloadURL.trimmed();
    // A blank setting falls back to the update address derived from the session host.
    return configured.isEmpty() ? GatewayUpdateUrl(r->SessionInfo.HostName) : configured;
}

QString TfrmVersionControlAdd::UploadFolderUrl() {
    const TResource* r = TResource::Instance();
    if (!r)
        return {};
    const QString configured = r->Settings().UpdateFolderURL.trimmed();
    return configured.isEmpty() ? GatewayUpdateUrl(r->SessionInfo.HostName) : configured;
}

void TfrmVersionControlAdd::OnNewRecord() {
    cxdedtDate->setEditValue(QDate::currentDate());
}

void TfrmVersionControlAdd::InitCard(int workMode, TDBData* listData) {
    TfmBaseGridCard::InitCard(workMode, listData);
    // Only work mode 1, an existing record, is adjusted; a new record keeps the upload mode.
    if (workMode != 1)
        return;
    // An existing record is corrected, not published again. Its address stays as recorded.
    cxcbMode->setCurrentIndex(ModeRecordOnly);
    // ApplyModeState is called rather than SetMode, so the URL read from the record is not
    // replaced.
    ApplyModeState();
    const TClientDataSet* ds = listData->DataSet();
    if (const TField* type = ds->FindField(QStringLiteral("application_type_id")); type && !type->IsNull()) {
        // Type ids start at 1, and an id outside the list selects the first type. Example: id 3
        // selects index 2.
        const int index = type->AsInteger() - 1;
        cxcbTypeApp->setCurrentIndex(index >= 0 && index < cxcbTypeApp->count() ? index : 0);
    }
    // The setup above does not count as a user change.
    FDataModify = false;
}

int TfrmVersionControlAdd::Mode() const {
    return cxcbMode->currentIndex();
}

void TfrmVersionControlAdd::SetMode(int mode) {
    cxcbMode->setCurrentIndex(mode);
    ApplyModeState();
    // Switching the mode resets the URL to the base address, dropping any archive name that
    // SetProgramFile added.
    cxedtURL->setText(DownloadBaseUrl());
}

void TfrmVersionControlAdd::ApplyModeState() {
    const bool upload = Mode() == ModeUploadAndRecord;
    cxBEdtUpload->setEnabled(upload);
    lcbExtFiles->setEnabled(upload);
    btnAddFiles->setEnabled(upload);
    btnDelFile->setEnabled(upload);
    cxEdtBuild->setEnabled(!upload);
    cxedtVersion->setEnabled(!upload);
    // In the record-only mode, a program file chosen before the switch is not kept.
    if (!upload)
        cxBEdtUpload->clear();
}

void TfrmVersionControlAdd::ChooseProgramFile() {
    const QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("Загрузить"), {},
        QStringLiteral("%1 (%1);;Программы (*.exe silva);;Все файлы (*)").arg(DefaultProgramFileName()));
    if (!file.isEmpty())
        SetProgramFile(file);
}

void TfrmVersionControlAdd::SetProgramFile(const QString& fileName) {
    cxBEdtUpload->setText(fileName);
    // Build and version are read from the file itself. The URL becomes the download base, then
    // "/", then the archive name built from that build.
    const QString build = ProgramFileVersion(fileName);
    cxEdtBuild->setText(build);
    cxedtVersion->setText(ProgramProductVersion(fileName));
    cxedtURL->setText(DownloadBaseUrl() + u'/' + ReleaseArchiveName(build));
    FDataModify = true;
}

void TfrmVersionControlAdd::ChooseExtraFiles() {
    const QStringList files = QFileDialog::getOpenFileNames(this, QStringLiteral("Файлы"));
    if (!files.isEmpty())
        AddExtraFiles(files);
}

void TfrmVersionControlAdd::AddExtraFiles(const QStringList& fileNames) {
    const QStringList programNames{DefaultProgramFileName(), cxedtFileName->text().trimmed(),
                                   QFileInfo(cxBEdtUpload->text()).fileName()};
    for (const QString& file : fileNames) {
        const QString name = QFileInfo(file).fileName();
        // The empty check keeps unset names, such as a blank file-name editor, from matching.
        if (programNames.contains(name, Qt::CaseInsensitive) && !name.isEmpty()) {
            ShowInfo(
                QStringLiteral("Исполняемый файл приложение нельзя добавить в список дополнительных файлов!"),
                QStringLiteral("Неверный ввод"));
            continue;
        }
        // The archive keeps names without folders: two files of one name would overwrite each other.
        bool known = false;
        // The list is read again for every file, so duplicates within one selection are caught
        // too. Example: "lib.dll" is skipped when "D:/x/LIB.DLL" is already listed.
        for (const QString& existing : ExtraFiles())
            known = known || QFileInfo(existing).fileName().compare(name, Qt::CaseInsensitive) == 0;
        if (!known) {
            lcbExtFiles->addItem(file);
            FDataModify = true;
        }
    }
}

void TfrmVersionControlAdd::RemoveSelectedExtraFile() {
    // With no current row, takeItem returns null and nothing is deleted.
    delete lcbExtFiles->takeItem(lcbExtFiles->currentRow());
}

QStringList TfrmVersionControlAdd::ExtraFiles() const {
    QStringList files;
    for (int i = 0; i < lcbExtFiles->count(); ++i)
        files << lcbExtFiles->item(i)->text();
    return files;
}

QString TfrmVersionControlAdd::RecordText() const {
    // Six values joined by "~", in this order: version, build, file name, URL, type id and release
    // date.
    return QStringList{cxedtVersion->text().trimmed(),
                       cxEdtBuild->text().trimmed(),
                       cxedtFileName->text().trimmed(),
                       cxedtURL->text().trimmed(),
                       QString::number(cxcbTypeApp->currentIndex() + 1),
                       DateText(cxdedtDate->editValue().toDate())}
        .join(u'~');
}

QString TfrmVersionControlAdd::UploadUrl(const QString& folderUrl, const QString& token,
                                         const QString& archiveName) {
    // A blank folder address gives an empty URL.
    if (folderUrl.trimmed().isEmpty())
        return {};
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("token"), token);
    query.addQueryItem(QStringLiteral("filename"), archiveName);
    // Example: folder "F", token "t" and archive "a b.zip" give "F?token=t&filename=a%20b.zip".
    return folderUrl.trimmed() + u'?' + query.toString(QUrl::FullyEncoded);
}

bool TfrmVersionControlAdd::PublishArchive() {
    const QString archiveName = ReleaseArchiveName(cxEdtBuild->text().trimmed());
    // The archive is built in the "Temp" folder beside the program.
    const QString archive = QDir(ProgramFolder()).filePath(QStringLiteral("Temp/") + archiveName);
    QString error;
    if (!BuildReleaseArchive(archive, cxBEdtUpload->text(), ExtraFiles(), &error)) {
        ShowError(error, QStringLiteral("Ошибка"));
        return false;
    }
    const QString url = UploadUrl(UploadFolderUrl(), SessionToken(), archiveName);
    // The record follows the archive: a release that clients cannot download must not be
    // announced, so the card waits for the upload to end before it records anything.
    QEventLoop wait;
    bool uploaded = false;
    const QFileInfo info(archive);
    new TFTPHTTP(
        TFTPHTTP::TOperation::Upload,
        [&](const QString& file, bool succeeded) {
            uploaded = succeeded;
            // The file passed back is removed whatever the outcome.
            QFile::remove(file);
            wait.quit();
        },
        this, info.absolutePath(), info.fileName(), url); // frees itself
    SetBusyCursor(true);
    // User input is excluded while waiting, so the card cannot be changed or closed during the
    // upload. The callback's quit ends the wait, and its result becomes the return value.
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    SetBusyCursor(false);
    return uploaded;
}

bool TfrmVersionControlAdd::Save() {
    // All required editors are checked before anything is uploaded, so an incomplete card
    // publishes nothing.
    if (Mode() == ModeUploadAndRecord && !RequireFilled(cxBEdtUpload))
        return false;
    for (QWidget* required : QList<QWidget*>{cxEdtBuild, cxedtVersion, cxdedtDate, cxedtURL, cxedtFileName})
        if (!RequireFilled(required))
            return false;
    // A failed archive build or upload stops the save with no record written.
    if (Mode() == ModeUploadAndRecord && !PublishArchive())
        return false;
    return SaveThrough(QStringLiteral("silva.application_versions_set"),
                       {KeyParam(), SessionToken(), RecordText()});
}
