/*
 * Implements the program's modal message box. The constructor builds the picture, the text label
 * and all four buttons once, and each button ends the dialog through done with its own code. Fill
 * sets the text, caption and picture, picks one of three button sets from the flags into FFlags,
 * and places the buttons. Execute, or the static MessageShow, runs the box and maps the result to
 * a button code. The button panel has no layout; an event filter calls PlaceButtons on every
 * resize, and PlaceButtons centres the visible buttons at fixed fractions of the panel's width
 * chosen by FFlags.
 */
#include "ufmMessage.h"

#include "uMessages.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace {

constexpr int kButtonPanelHeight = 48;
constexpr int kPictureSize = 32;

// The picture of an index of the dialog image list; a null icon for indexes without one.
QIcon DialogPicture(const QStyle* style, int index) {
    // An index without a case here gives a null icon, and Fill then hides the picture panel.
    switch (index) {
    case miQuestion:
        return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    case miInfo:
        return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case 2:
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case miError:
        return style->standardIcon(QStyle::SP_MessageBoxCritical);
    default:
        return {};
    }
}

} // namespace

TfmMessage::TfmMessage(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("fmMessage"));
    setModal(true);
    setMinimumWidth(380);

    pnImage = new QWidget(this);
    pnImage->setObjectName(QStringLiteral("pnImage"));
    Image = new QLabel(pnImage);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setFixedSize(kPictureSize, kPictureSize);
    auto* imageLayout = new QVBoxLayout(pnImage);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    imageLayout->addWidget(Image);
    imageLayout->addStretch();

    lbMessage = new QLabel(this);
    lbMessage->setObjectName(QStringLiteral("lbMessage"));
    lbMessage->setWordWrap(true);
    lbMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Plain text, so the message is never read as rich-text markup.
    lbMessage->setTextFormat(Qt::PlainText);

    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    body->addWidget(pnImage, 0, Qt::AlignTop);
    body->addWidget(lbMessage, 1);

    // The buttons sit at fixed fractions of the panel's width, so the panel has no layout of its
    // own: PlaceButtons puts them whenever the panel is resized.
    pnButton = new QWidget(this);
    pnButton->setObjectName(QStringLiteral("pnButton"));
    pnButton->setFixedHeight(kButtonPanelHeight);
    pnButton->installEventFilter(this);
    // Each button is sized here because pnButton has no layout to size it; PlaceButtons only moves
    // them.
    const auto makeButton = [this](const char* name, const QString& text, int result) {
        auto* button = new QPushButton(text, pnButton);
        button->setObjectName(QLatin1String(name));
        button->setMinimumWidth(90);
        button->resize(button->sizeHint().expandedTo(button->minimumSize()));
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        return button;
    };
    btOk = makeButton("btOk", QStringLiteral("OK"), mrOk);
    btCancel = makeButton("btCancel", QStringLiteral("Отмена"), mrCancel);
    btYes = makeButton("btYes", QStringLiteral("Да"), mrYes);
    btNo = makeButton("btNo", QStringLiteral("Нет"), mrNo);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(pnButton);
}

void TfmMessage::Fill(const QString& pMessage, const QString& pCaption, int pIDImg, int pFlags) {
    lbMessage->setText(pMessage);
    setWindowTitle(pCaption);
    const QIcon picture = DialogPicture(style(), pIDImg);
    Image->setPixmap(picture.isNull() ? QPixmap() : picture.pixmap(kPictureSize, kPictureSize));
    pnImage->setVisible(!picture.isNull());

    // Any flags other than the two Yes/No sets fall back to OK, and PlaceButtons uses the value
    // stored here.
    FFlags = (pFlags == mfYesNoCancel || pFlags == mfYesNo) ? pFlags : mfOk;
    btOk->setVisible(FFlags == mfOk);
    btYes->setVisible(FFlags != mfOk);
    btNo->setVisible(FFlags != mfOk);
    btCancel->setVisible(FFlags == mfYesNoCancel);
    QPushButton* first = FFlags == mfOk ? btOk : btYes;
    for (QPushButton* button : {btOk, btCancel, btYes, btNo}) {
        button->setDefault(button == first);
    }
    first->setFocus();
    // Placing the buttons here as well covers a refill that does not resize the panel, since no
    // resize event would then come.
    PlaceButtons();
}

int TfmMessage::Execute() {
    // Fits the dialog to the new text before it is shown.
    adjustSize();
    const int result = exec();
    // Closing by the title bar or Escape ends with reject(), code 0: that is "closed".
    return result > 0 ? result : mrClosed;
}

int TfmMessage::MessageShow(const QString& pMessage, const QString& pCaption, int pIDImg, int pFlags,
                            QWidget* parent) {
    TfmMessage dialog(parent);
    dialog.Fill(pMessage, pCaption, pIDImg, pFlags);
    return dialog.Execute();
}

bool TfmMessage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pnButton && event->type() == QEvent::Resize) {
        PlaceButtons();
    }
    return QDialog::eventFilter(watched, event);
}

void TfmMessage::PlaceButtons() {
    // Centres as fractions of the panel's width, in sixths: OK at 1/2; Yes, No, Cancel at 1/6,
    // 3/6, 5/6; Yes, No at 1/4, 3/4 (1.5/6 and 4.5/6).
    std::vector<std::pair<QPushButton*, double>> centres;
    switch (FFlags) {
    case mfYesNoCancel:
        centres = {{btYes, 1.0 / 6}, {btNo, 3.0 / 6}, {btCancel, 5.0 / 6}};
        break;
    case mfYesNo:
        centres = {{btYes, 1.0 / 4}, {btNo, 3.0 / 4}};
        break;
    default:
        centres = {{btOk, 1.0 / 2}};
        break;
    }
    const int width = pnButton->width();
    for (const auto& [button, fraction] : centres) {
        // Example: on a 360-pixel panel with Yes and No, the centres are at 90 and 270. A 90-pixel
        // button then starts at x 45, and a 30-pixel-high one at y (48 − 30) / 2 = 9.
        const int centre = qRound(width * fraction);
        button->move(centre - button->width() / 2, (pnButton->height() - button->height()) / 2);
    }
}
