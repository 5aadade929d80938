/*
 * Builds and runs the login dialog. The constructor builds the controls, measures the height with
 * both optional panels shown, hides the panels, and fills the user name, login schema and server
 * list from the settings file. The OK button checks that the two new-password fields agree, then
 * runs Login. Login authenticates against the chosen URL, stores the token in the shared
 * resource's session, reads the user's record and place, optionally adds a URL and changes the
 * password, tidies the settings folder, saves the server list with the used URL first, and opens
 * the main window. The shared TResource object carries all session state; Resource() throws when
 * it is absent, and btOkClick catches and reports that. The dialog's height is fixed, so every
 * show or hide of a panel must be followed by UpdateHeight.
 */
#include "ufmLogin.h"

#include "uAppSettings.h"
#include "uBuildInfo.h"
#include "uExchDB.h"
#include "uExchDBData.h"
#include "uFormFactory.h"
#include "uIniFile.h"
#include "uMessages.h"
#include "uResource.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// Window captions for the error and information boxes that the steps below show.
const QString sError = QStringLiteral("Ошибка");
const QString sInfo = QStringLiteral("Информация");

// The head enterprise is level 1 whatever its department says.
const QString HeadEnterprise = QStringLiteral("РУП \"Сильванор\"");

// Makes a label whose mnemonic moves focus to editor, and gives editor the caption as its
// accessible name, trimmed of the padding spaces some captions carry. BuildControls later finds
// these labels by their buddy to line them up.
QLabel* CaptionFor(const QString& caption, QWidget* editor, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setBuddy(editor);
    editor->setAccessibleName(caption.trimmed());
    return label;
}

// The 230-pixel minimum width matches the server combo box, so the three top fields start out
// equally wide.
QLineEdit* NewEdit(QWidget* parent, const char* name, bool password) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    edit->setMinimumWidth(230);
    return edit;
}

// With autoDefault off, a button does not become the default on focus, so Enter always goes to the
// one button made default (OK).
QPushButton* NewButton(const QString& caption, const char* name, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

// BuildControls reads the panel's frame width to work out how far its labels are inset.
QFrame* NewPanel(const char* name, QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    return panel;
}

// Lets the login steps take a reference without checking for null: an absent resource object
// becomes a std::runtime_error, which btOkClick reports.
TResource& Resource() {
    TResource* r = TResource::Instance();
    if (!r)
        throw std::runtime_error("модуль данных не создан");
    return *r;
}

} // namespace

TfmLogin::TfmLogin(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("fmLogin"));
    BuildControls();
    // The full height is taken with both panels shown; hiding a panel takes its height off.
    layout()->activate();
    // The layout was activated just above, so this size hint already counts both panels; reading
    // it after the hides would give the collapsed height instead.
    FFullHeight = sizeHint().height();
    pnAdvance->hide();
    pnChangePass->hide();
    UpdateHeight();
    // Without the resource object the fields stay empty instead of the constructor throwing.
    if (TResource* r = TResource::Instance())
        LoadListConfig(r->IniFile());
    setWindowTitle(QGuiApplication::applicationDisplayName());
}

TfmLogin::~TfmLogin() = default;

// Called once, from the constructor. Creates every control and lays it out as a title band over a
// body: the server, user and password grid, the two panels, then the button row. Afterwards it
// aligns the captions, sets the tab order and connects the handlers.
void TfmLogin::BuildControls() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 12);
    root->setSpacing(10);

    // A title band: the program's name and what it is for.
    auto* band = new QFrame(this);
    band->setObjectName(QStringLiteral("pnTitle"));
    // Without autoFillBackground the frame would not paint the palette's Window colour and would
    // show the dialog's background instead.
    band->setAutoFillBackground(true);
    QPalette bandPalette = band->palette();
    bandPalette.setColor(QPalette::Window, QColor(0x2E, 0x5E, 0x3E));
    bandPalette.setColor(QPalette::WindowText, QColor(Qt::white));
    band->setPalette(bandPalette);
    auto* bandLayout = new QVBoxLayout(band);
    bandLayout->setContentsMargins(16, 10, 16, 10);
    bandLayout->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("ВЕРДА"), band);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto* subtitle = new QLabel(QStringLiteral("Учёт заготовленной древесины"), band);
    bandLayout->addWidget(title);
    bandLayout->addWidget(subtitle);
    root->addWidget(band);

    auto* body = new QVBoxLayout();
    body->setContentsMargins(16, 0, 16, 0);
    body->setSpacing(10);
    root->addLayout(body);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    // Editable, so that a URL not in the list can be typed. NoInsert keeps typed text out of the
    // list; the list changes only through LoadListConfig, Login and PutServerOnTop.
    cbServer = new QComboBox(this);
    cbServer->setObjectName(QStringLiteral("cbServer"));
    cbServer->setEditable(true);
    cbServer->setInsertPolicy(QComboBox::NoInsert);
    cbServer->setMinimumWidth(230);
    edUser = NewEdit(this, "edUser", false);
    edPass = NewEdit(this, "edPass", true);
    grid->addWidget(CaptionFor(QStringLiteral("Сервер"), cbServer, this), 0, 0);
    grid->addWidget(cbServer, 0, 1);
    // The trailing spaces widen the label's size hint, and so the common label width worked out
    // below; CaptionFor trims them only for the accessible name.
    grid->addWidget(CaptionFor(QStringLiteral("Пользователь     "), edUser, this), 1, 0);
    grid->addWidget(edUser, 1, 1);
    grid->addWidget(CaptionFor(QStringLiteral("Пароль     "), edPass, this), 2, 0);
    grid->addWidget(edPass, 2, 1);
    grid->setColumnStretch(1, 1);
    body->addLayout(grid);

    pnChangePass = NewPanel("pnChangePass", this);
    auto* passGrid = new QGridLayout(pnChangePass);
    passGrid->setContentsMargins(8, 8, 8, 8);
    passGrid->setHorizontalSpacing(10);
    edPassNew1 = NewEdit(pnChangePass, "edPassNew1", true);
    edPassNew2 = NewEdit(pnChangePass, "edPassNew2", true);
    btnPassInfo = new QToolButton(pnChangePass);
    btnPassInfo->setObjectName(QStringLiteral("btnPassInfo"));
    btnPassInfo->setText(QStringLiteral("?"));
    btnPassInfo->setAccessibleName(QStringLiteral("Рекомендации к паролю"));
    btnPassInfo->setToolTip(QStringLiteral("Рекомендации к паролю"));
    passGrid->addWidget(CaptionFor(QStringLiteral("Новый пароль     "), edPassNew1, pnChangePass), 0, 0);
    passGrid->addWidget(edPassNew1, 0, 1);
    passGrid->addWidget(btnPassInfo, 0, 2);
    passGrid->addWidget(CaptionFor(QStringLiteral("повторить     "), edPassNew2, pnChangePass), 1, 0);
    // The repeat field runs under the "?" button, so that both fields end where those above do.
    passGrid->addWidget(edPassNew2, 1, 1, 1, 2);
    passGrid->setColumnStretch(1, 1);
    body->addWidget(pnChangePass);

    pnAdvance = NewPanel("pnAdvance", this);
    auto* advGrid = new QGridLayout(pnAdvance);
    advGrid->setContentsMargins(8, 8, 8, 8);
    advGrid->setHorizontalSpacing(10);
    cbSaveBD = new QCheckBox(QStringLiteral("Сохранить"), pnAdvance);
    cbSaveBD->setObjectName(QStringLiteral("cbSaveBD"));
    cbSaveBD->setAccessibleName(QStringLiteral("Сохранить"));
    edHost = NewEdit(pnAdvance, "edHost", false);
    edHost->setPlaceholderText(QStringLiteral("https://сервер/шлюз"));
    advGrid->addWidget(CaptionFor(QStringLiteral("Сервер"), edHost, pnAdvance), 0, 0);
    advGrid->addWidget(edHost, 0, 1);
    advGrid->addWidget(cbSaveBD, 1, 1);
    advGrid->setColumnStretch(1, 1);
    body->addWidget(pnAdvance);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    btChangePass = NewButton(QStringLiteral("Сменить пароль"), "btChangePass", this);
    btAdvance = NewButton(QStringLiteral("Дополнительно >>"), "btAdvance", this);
    btOk = NewButton(QStringLiteral("Войти"), "btOk", this);
    btCancel = NewButton(QStringLiteral("Отмена"), "btCancel", this);
    btOk->setDefault(true);
    buttons->addWidget(btChangePass);
    buttons->addWidget(btAdvance);
    buttons->addStretch(1);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    body->addLayout(buttons);

    // The editors of the panels line up with those above them: a panel's labels are narrower by
    // the panel's margin and frame.
    int labelWidth = 0;
    // findChildren searches recursively, so this also finds the labels inside both panels. Only
    // captions have a buddy, so the title and subtitle are left out.
    const QList<QLabel*> captions = findChildren<QLabel*>();
    for (const QLabel* l : captions)
        if (l->buddy())
            labelWidth = std::max(labelWidth, l->sizeHint().width());
    // For example, with a widest caption of 100, an 8-pixel margin and a 2-pixel frame, the inset
    // is 10. Top-level captions get 110 and panel captions 100, so every editor starts at the same
    // x.
    const int panelInset = passGrid->contentsMargins().left() + pnChangePass->frameWidth();
    for (QLabel* l : captions)
        if (l->buddy())
            l->setFixedWidth(l->parentWidget() == this ? labelWidth + panelInset : labelWidth);
    // Their right edges too: the fields above stop short by the same inset.
    grid->setContentsMargins(0, 0, panelInset, 0);

    // The caption changes with the panel; the button keeps one width so the row does not jump.
    btAdvance->setMinimumWidth(btAdvance->sizeHint().width());

    // These accessible names are taken once; btAdvanceClick renews btAdvance's whenever its
    // caption changes.
    for (QPushButton* b : {btChangePass, btAdvance, btOk, btCancel})
        b->setAccessibleName(b->text());

    // Keyboard order follows the reading order; the panels' fields come right after the
    // password so that a shown panel is next.
    setTabOrder(cbServer, edUser);
    setTabOrder(edUser, edPass);
    setTabOrder(edPass, edPassNew1);
    setTabOrder(edPassNew1, edPassNew2);
    setTabOrder(edPassNew2, btnPassInfo);
    setTabOrder(btnPassInfo, edHost);
    setTabOrder(edHost, cbSaveBD);
    setTabOrder(cbSaveBD, btOk);
    setTabOrder(btOk, btCancel);
    setTabOrder(btCancel, btChangePass);
    setTabOrder(btChangePass, btAdvance);

    connect(btOk, &QPushButton::clicked, this, &TfmLogin::btOkClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btAdvance, &QPushButton::clicked, this, &TfmLogin::btAdvanceClick);
    connect(btChangePass, &QPushButton::clicked, this, &TfmLogin::btChangePassClick);
    connect(btnPassInfo, &QToolButton::clicked, this, &TfmLogin::btnPassInfoClick);
    // Every edit of the server text, typed or selected, clears the password and records the text
    // as the session's connection name.
    connect(cbServer, &QComboBox::currentTextChanged, this, &TfmLogin::cbServerChange);
    setMinimumWidth(420);
}

// Works from the full height by taking off each hidden panel's size hint plus one body spacing.
// Example: full 400, advance panel 70, password panel 80, both hidden: 400 − 80 − 90 = 230; with
// the advance panel shown: 310.
void TfmLogin::UpdateHeight() {
    int height = FFullHeight;
    // The 10 is the body layout's spacing set in BuildControls, which is the gap each hidden panel
    // no longer takes.
    const int spacing = layout()->spacing() >= 0 ? 10 : 0;
    for (const QFrame* panel : {pnAdvance, pnChangePass})
        if (panel->isHidden())
            height -= panel->sizeHint().height() + spacing;
    setFixedHeight(height);
}

void TfmLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    setWindowTitle(QGuiApplication::applicationDisplayName());
    // LoadListConfig fills the name from the settings and always clears the password, so with a
    // known user the cursor goes straight to the password.
    if (edUser->text().isEmpty())
        edUser->setFocus();
    else
        edPass->setFocus();
}

// Without a [DB] section, the user name and schema keep their current values. The combo box is
// always cleared and then refilled from [HOST].
void TfmLogin::LoadListConfig(TIniFile& ini) {
    const QString sDB = QStringLiteral("DB");
    const QString sHOST = QStringLiteral("HOST");
    if (ini.SectionExists(sDB)) {
        edUser->setText(ini.ReadString(sDB, QStringLiteral("UserName"), QString()));
        FLoginShema = ini.ReadString(sDB, QStringLiteral("Shema"), QString());
    }
    cbServer->clear();
    if (ini.SectionExists(sHOST)) {
        // Sorted as texts, without regard to case: "HostName10" comes before "HostName2". The key
        // is compared first so that "HostName1" stays before "HostName10" whatever the URLs are.
        QStringList lines = ini.ReadSectionValues(sHOST);
        // A line without "=" has index −1; left(−1) returns the whole line and mid(0) returns the
        // whole line too, so key and URL are both the full text.
        const auto keyOf = [](const QString& line) { return line.left(line.indexOf(u'=')); };
        std::stable_sort(lines.begin(), lines.end(), [&](const QString& a, const QString& b) {
            const int byKey = keyOf(a).compare(keyOf(b), Qt::CaseInsensitive);
            return byKey != 0 ? byKey < 0 : a.compare(b, Qt::CaseInsensitive) < 0;
        });
        QStringList urls;
        for (const QString& line : lines) {
            // Each URL is kept once, at its first place after sorting. Example: HostName1=u,
            // HostName2=v, HostName3=u gives the list u, v, and HostName3 is deleted from [HOST].
            const qsizetype eq = line.indexOf(u'=');
            const QString key = line.left(eq);
            const QString url = line.mid(eq + 1);
            if (urls.contains(url))
                ini.DeleteKey(sHOST, key);
            else
                urls.append(url);
        }
        cbServer->addItems(urls);
    }
    // Writes the deletions of repeated keys back to the file, even when nothing else changed.
    ini.UpdateFile();
    if (cbServer->count() > 0)
        cbServer->setCurrentIndex(0);
    edPass->clear();
}

QStringList TfmLogin::ServerList() const {
    QStringList urls;
    for (int i = 0; i < cbServer->count(); ++i)
        urls.append(cbServer->itemText(i));
    return urls;
}

// Clears the password even without the resource object; only the connection name then goes
// unrecorded.
void TfmLogin::cbServerChange() {
    edPass->clear();
    if (TResource* r = TResource::Instance())
        r->SessionInfo.ConName = cbServer->currentText();
}

void TfmLogin::btAdvanceClick() {
    // setVisible(isHidden()) flips the panel. The caption, accessible name, height and focus then
    // follow its new state.
    pnAdvance->setVisible(pnAdvance->isHidden());
    btAdvance->setText(pnAdvance->isHidden() ? QStringLiteral("Дополнительно >>")
                                             : QStringLiteral("<< Скрыть"));
    btAdvance->setAccessibleName(btAdvance->text());
    UpdateHeight();
    if (!pnAdvance->isHidden())
        edHost->setFocus();
}

// Flips the password panel in the same way as btAdvanceClick. When the panel is shown, focus moves
// to the first new-password field.
void TfmLogin::btChangePassClick() {
    pnChangePass->setVisible(pnChangePass->isHidden());
    UpdateHeight();
    if (!pnChangePass->isHidden())
        edPassNew1->setFocus();
}

QString TfmLogin::PasswordAdvice() {
    return QStringLiteral("Рекомендуется использовать пароль с следующими характеристиками:\n"
                          "- длина не менее 8 символов;\n"
                          "- использовать буквы латинского алфавита и цифры;\n"
                          "- использовать буквы в разном регистре.");
}

void TfmLogin::btnPassInfoClick() {
    ShowInfo(PasswordAdvice(), sInfo);
}

// Login's return value goes unused here; each failing step in it either shows its own message or
// ends quietly.
void TfmLogin::btOkClick() {
    const QString new1 = edPassNew1->text();
    const QString new2 = edPassNew2->text();
    // Both new-password fields empty means no change is wanted. One empty and one filled counts as
    // a mismatch, and the login is not attempted.
    if (new1 != new2 && (!new1.isEmpty() || !new2.isEmpty())) {
        ShowError(QStringLiteral("Введенные пароли для измения не совпадают!"), sError);
        return;
    }
    // OK stays disabled while Login runs and is enabled again after it, whether it succeeded,
    // failed or threw.
    btOk->setEnabled(false);
    try {
        Login();
    } catch (const std::exception& e) {
        // A failure half-way must not leave the dialog without its button.
        TResource::ShowApplicationException(e);
    }
    btOk->setEnabled(true);
}

// The steps depend on their order. SetGlobalInfo stores the token before LoadSessionInfo and the
// two reads send SessionInfo.token_id. Login returns false at the first failed step; once a token
// is accepted, FConnected stays true even if a later step fails.
bool TfmLogin::Login() {
    TResource& r = Resource();
    const QString user = edUser->text();
    const QString url = cbServer->currentText().trimmed();
    const QString token = TResource::Authorisation(user, edPass->text(), url, FLoginShema);
    // The literal "ErrorResponse" ends the login with no message shown here; an empty token means
    // the server rejected the name or password.
    if (token == QLatin1String("ErrorResponse"))
        return false;
    if (token.isEmpty()) {
        ShowError(QStringLiteral("Неверный логин или пароль"), sError);
        return false;
    }
    FConnected = true;
    r.SetGlobalInfo(token, user, url, FLoginShema);
    r.LoadSessionInfo();
    if (!ReadUserRecord()) {
        ShowError(QStringLiteral("Пользователь заблокирован!"), sError);
        return false;
    }
    ReadUserPlace();
    r.LoadFormSettings();

    // The typed host joins the list only if Save is checked, the text is not empty, and no item
    // already matches it ignoring case (MatchFixedString). SaveSessionInfo then stores it with the
    // rest.
    const QString host = edHost->text().trimmed();
    if (cbSaveBD->isChecked() && !host.isEmpty() && cbServer->findText(host, Qt::MatchFixedString) < 0)
        cbServer->addItem(host);

    // The password is changed only after a successful login, using the session token; btOkClick
    // has already checked that both fields agree.
    if (!edPassNew1->text().isEmpty()) {
        const bool changed = UserPasswordChange(edPassNew1->text());
        ShowInfo(changed ? QStringLiteral("Пароль был изменен!") : QStringLiteral("Пароль не изменен!"),
                 sInfo);
    }

    // Sends the token, a field name and the current local time as text through
    // StartBackgroundCall.
    r.StartBackgroundCall(QStringLiteral("query"), QStringLiteral("user_audit_set"),
                          {token, QStringLiteral("first_activity_date"),
                           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:m:ss.zzz"))});
    TidySettingsFolder();
    r.ServerHostName = HostOfURL(url);
    // Must run before SaveSessionInfo, so that the saved list starts with the URL just used.
    PutServerOnTop(url);
    r.SaveSessionInfo(ServerList());
    r.SessionInfo.intVersion = GetBuildInfoAsInteger(r.ProgramPath());
    OpenMainWindow();
    return true;
}

// Asks get_datauser with the session token. No record is read as a blocked user, as Login reports.
// PostName becomes empty when the short_name field is missing.
bool TfmLogin::ReadUserRecord() {
    TResource& r = Resource();
    TDBData call(r.SessionInfo, QStringLiteral("request"), QStringLiteral("query"),
                 QStringLiteral("get_datauser"), {r.SessionInfo.token_id});
    if (!HasRecord(call.DataSet()))
        return false;
    const TField* post = call.DataSet()->FindField(QStringLiteral("short_name"));
    r.SessionInfo.PostName = post ? post->AsString() : QString();
    return true;
}

// Reads the user's group posts and place with one statement keyed by the session token. The head
// enterprise's department is forced to level 1, and a missing level_parent counts as −1.
void TfmLogin::ReadUserPlace() {
    TResource& r = Resource();
    QString token = r.SessionInfo.token_id;
    // The token is quoted into the statement; a quotation mark in it must not end the literal.
    token.replace(u'\'', QStringLiteral("''"));
    const QString sql =
        QStringLiteral("SELECT ugp.group_post_id, case when d.short_name = '") + HeadEnterprise +
        QStringLiteral(
            "' then 1 else COALESCE(d.level_parent, -1) end as level_parent, e.organization_id, "
            "d.department_id FROM silva.users AS u join user_group_posts ugp on ugp.user_id = "
            "u.user_id JOIN employees AS e ON e.employee_id = u.employee_id JOIN departments AS d ON "
            "d.organization_id = e.organization_id WHERE u.token_id = '") +
        token + QStringLiteral("' ");
    TDBData call(r.SessionInfo, QStringLiteral("request"), QStringLiteral("sql"), sql, {});
    const TClientDataSet* ds = call.DataSet();
    // With no rows, or fewer than four columns, GroupPosts, level, organisation and department all
    // keep their previous values.
    if (!HasRecord(ds) || ds->FieldCount() < 4)
        return;
    // The statement yields a row per group post and department of the organisation, in no fixed
    // order. The organisation's own place is its highest department (the smallest level); taking
    // whichever row came first would give a forest enterprise's clerk the level of one of its
    // forest districts on some logins.
    r.SessionInfo.GroupPosts.clear();
    int place = 0;
    // GroupPosts collects each distinct post once, in the order first seen. Example of the place
    // choice with levels −1, 3, 2: row 1 replaces row 0 because −1 < 1, then row 2 replaces row 1
    // because 2 < 3, so the level is 2. When no row reaches 1, row 0 is kept.
    for (int row = 0; row < ds->RecordCount(); ++row) {
        const int post = ds->CellValue(row, 0).toInt();
        if (!r.SessionInfo.GroupPosts.contains(post))
            r.SessionInfo.GroupPosts.append(post);
        const int level = ds->CellValue(row, 1).toInt();
        const int best = ds->CellValue(place, 1).toInt();
        if (level >= 1 && (best < 1 || level < best))
            place = row;
    }
    // The −1 level of a department without level_parent becomes 255 in this 8-bit field.
    r.SessionInfo.UserLevel = static_cast<quint8>(ds->CellValue(place, 1).toInt());
    r.SessionInfo.UserOrgId = ds->CellValue(place, 2).toInt();
    r.SessionInfo.UserDepId = ds->CellValue(place, 3).toInt();
}

// An empty password is refused with a message before any call is made. Otherwise the call sends
// the token and HashPassword's result.
bool TfmLogin::UserPasswordChange(const QString& pNewPassword) {
    if (pNewPassword.isEmpty()) {
        ShowError(QStringLiteral("Пароль не может быть пустым!"), sError);
        return false;
    }
    TResource& r = Resource();
    TDBData call(r.SessionInfo, QStringLiteral("request"), QStringLiteral("query"),
                 QStringLiteral("users_password_set"), {r.SessionInfo.token_id, HashPassword(pNewPassword)});
    if (!HasRecord(call.DataSet()))
        return false;
    // Only an r_errCode field reading exactly "0" counts as accepted; a missing field counts as
    // refused.
    const TField* code = call.DataSet()->FindField(QStringLiteral("r_errCode"));
    return code && code->AsString() == QLatin1String("0");
}

// Moves the .ini files of the settings folder into the forms folder, except the program's own
// settings and grid layout files. When the forms folder cannot be created, nothing moves.
void TfmLogin::TidySettingsFolder() {
    const TResource& r = Resource();
    const QString settingsDir = r.ModuleInfo.SettingsDir;
    const QString formsDir = FormSettingsDir(settingsDir);
    if (!QDir().mkpath(formsDir))
        return;
    // Only the file names are kept, because MoveDir compares the names it lists with these
    // ignoring case.
    const QStringList keep = {QFileInfo(SettingsFileName(r.ProgramPath())).fileName(),
                              QFileInfo(GridLayoutFileName(r.ProgramPath())).fileName()};
    MoveDir(QDir(settingsDir).filePath(QStringLiteral("*.ini")), formsDir, keep);
}

// fromDir is split into a folder and a wildcard; with QDir::Files, only files that match the
// wildcard are listed. A file that cannot be replaced or moved makes the result false, but the
// remaining files are still tried.
bool TfmLogin::MoveDir(const QString& fromDir, const QString& toDir, const QStringList& keep) {
    const QFileInfo pattern(fromDir);
    const QDir source = pattern.dir();
    const QDir target(toDir);
    if (!target.exists() && !QDir().mkpath(toDir))
        return false;
    bool ok = true;
    const QStringList files = source.entryList({pattern.fileName()}, QDir::Files);
    for (const QString& name : files) {
        const bool kept = std::any_of(keep.cbegin(), keep.cend(), [&](const QString& k) {
            return k.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (kept)
            continue;
        const QString from = source.filePath(name);
        const QString to = target.filePath(name);
        // QFile::rename and QFile::copy do not overwrite, so an existing file at the target is
        // removed first; if that fails, the file is skipped.
        if (QFileInfo::exists(to) && !QFile::remove(to)) {
            ok = false;
            continue;
        }
        // Rename fails across file systems; a copy and a removal do the same there.
        if (!QFile::rename(from, to) && !(QFile::copy(from, to) && QFile::remove(from)))
            ok = false;
    }
    return ok;
}

// removeAll followed by prepend keeps a single copy of the URL. Example: a, b, c with url c gives
// c, a, b, and a URL not yet in the list is added at the front.
void TfmLogin::PutServerOnTop(const QString& url) {
    QStringList urls = ServerList();
    urls.removeAll(url);
    urls.prepend(url);
    // Blocking the signals stops clear and setCurrentIndex from calling cbServerChange, which
    // would clear the password and reset the connection name.
    const QSignalBlocker block(cbServer);
    cbServer->clear();
    cbServer->addItems(urls);
    cbServer->setCurrentIndex(0);
}

// The main form is created by its class name. If that fails, nothing more happens and the login
// dialog stays open; otherwise it is registered and shown before the dialog is accepted.
void TfmLogin::OpenMainWindow() {
    QWidget* main = CreateFormByName(QStringLiteral("TfmBaseMain"), QStringLiteral("fmBaseMain"), nullptr);
    if (!main)
        return;
    SetMainForm(main);
    main->show();
    accept();
}
