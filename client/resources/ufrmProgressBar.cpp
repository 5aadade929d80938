/*
 * Modal wait dialog for reference-list loading. The constructor asks awaited() once for the
 * starting count. After the dialog is shown, a 100 ms timer polls awaited() again, advances the
 * bar by the number of lists that have arrived, and accepts the dialog once none remain.
 */
#include "ufrmProgressBar.h"

#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

TfrmProgressBar::TfrmProgressBar(std::function<int()> awaited, QWidget* parent)
    : QDialog(parent)
    , FAwaited(std::move(awaited))
    , FLabel(new QLabel(QStringLiteral("Пожалуйста, подождите: загружаются справочники."), this))
    , FBar(new QProgressBar(this))
    , FTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("frmProgressBar"));
    setWindowTitle(QStringLiteral("Загрузка справочников..."));
    // Closing it would only leave the form that asked without its lists.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    FBar->setTextVisible(true);
    FBar->setAccessibleName(QStringLiteral("Загрузка справочников"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(10);
    layout->addWidget(FLabel);
    layout->addWidget(FBar);
    setMinimumWidth(380);
    // FTotal is the count at construction, and the bar's range never changes after this point.
    FTotal = FAwaited ? FAwaited() : 0;
    // A range of at least 0..1 keeps the bar out of Qt's busy mode when nothing is awaited.
    FBar->setRange(0, std::max(FTotal, 1));
    FBar->setValue(0);
    FTimer->setInterval(100);
    connect(FTimer, &QTimer::timeout, this, &TfrmProgressBar::Poll);
}

void TfrmProgressBar::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Polling begins only when the dialog appears, not at construction.
    FTimer->start();
}

void TfrmProgressBar::Poll() {
    const int left = FAwaited ? FAwaited() : 0;
    // Example: FTotal 5 and left 2 give 3. Lists requested later can make left exceed FTotal, and
    // the value then clamps to 0.
    FBar->setValue(std::clamp(FTotal - left, 0, FBar->maximum()));
    if (left <= 0) {
        FTimer->stop();
        accept();
    }
}
