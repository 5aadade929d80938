#pragma once

// The message box of the program: one text, a picture and one of three button sets.

#include <QDialog>

class QLabel;
class QPushButton;
class QWidget;

class TfmMessage : public QDialog {
    Q_OBJECT

public:
    explicit TfmMessage(QWidget* parent = nullptr);

    // Creates the dialog, fills it, shows it modally and returns OK 1, Cancel 2, Yes 6, No 7,
    // or -1 when the window was closed in any other way.
    static int MessageShow(const QString& pMessage, const QString& pCaption, int pIDImg, int pFlags,
                           QWidget* parent = nullptr);

    // Fills the dialog without showing it. Flags 0: OK; 3: Yes, No, Cancel; 4: Yes, No (any
    // other value shows OK, so the box can always be answered). pIDImg -1 hides the picture.
    void Fill(const QString& pMessage, const QString& pCaption, int pIDImg, int pFlags);
    // Shows the filled dialog modally; the result as for MessageShow.
    int Execute();

    QLabel* lbMessage = nullptr;
    QWidget* pnButton = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btYes = nullptr;
    QPushButton* btNo = nullptr;
    QWidget* pnImage = nullptr;
    QLabel* Image = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceButtons();

    int FFlags = 0;
};
