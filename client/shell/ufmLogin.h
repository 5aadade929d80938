#pragma once

// The login dialog: the gateway URLs used before, user name and password, optionally a new
// password; on success it completes the session and opens the main window.

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TIniFile;

class TfmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TfmLogin(QWidget* parent = nullptr);
    ~TfmLogin() override;

    // Fills the user name, the login schema and the URL list from the settings file: [HOST]
    // lines in the order of their whole text (so "HostName10" comes before "HostName2"), a URL
    // seen before loses its key.
    void LoadListConfig(TIniFile& ini);
    // Changes the logged-in user's password; true when the server accepted it.
    bool UserPasswordChange(const QString& pNewPassword);
    // Moves every file matching fromDir (a folder plus "*.ini") into toDir, overwriting; the
    // names in keep (the program's own settings and layout files) stay where they are.
    static bool MoveDir(const QString& fromDir, const QString& toDir, const QStringList& keep);
    // The URLs of the list, in order.
    QStringList ServerList() const;
    // The text shown by "?".
    static QString PasswordAdvice();

    // The dialog's height with both panels shown, taken at creation.
    int FullHeight() const { return FFullHeight; }
    bool Connected() const { return FConnected; }
    const QString& LoginShema() const { return FLoginShema; }

    // Controls, named as the dialog knows them.
    QComboBox* cbServer;
    QLineEdit* edUser;
    QLineEdit* edPass;
    QFrame* pnAdvance;
    QCheckBox* cbSaveBD;
    QLineEdit* edHost;
    QFrame* pnChangePass;
    QLineEdit* edPassNew1;
    QLineEdit* edPassNew2;
    QToolButton* btnPassInfo;
    QPushButton* btChangePass;
    QPushButton* btAdvance;
    QPushButton* btOk;
    QPushButton* btCancel;

public slots:
    void btOkClick();
    void btAdvanceClick();
    void btChangePassClick();
    void btnPassInfoClick();
    void cbServerChange();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void UpdateHeight();
    bool Login();
    bool ReadUserRecord();
    void ReadUserPlace();
    void TidySettingsFolder();
    void PutServerOnTop(const QString& url);
    void OpenMainWindow();

    int FFullHeight = 0;
    bool FConnected = false;
    QString FLoginShema;
};
