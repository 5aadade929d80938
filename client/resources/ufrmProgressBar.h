#pragma once

// The progress form of the common reference loads: watches the awaited lists on a timer,
// advances its bar as they arrive and closes when none is awaited any more.

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QTimer;

class TfrmProgressBar : public QDialog {
    Q_OBJECT
public:
    // awaited() answers how many of the lists are still on their way.
    TfrmProgressBar(std::function<int()> awaited, QWidget* parent = nullptr);

    QProgressBar* ProgressBar() const { return FBar; }
    // One look at the lists; the timer calls it.
    void Poll();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<int()> FAwaited;
    QLabel* FLabel;
    QProgressBar* FBar;
    QTimer* FTimer;
    int FTotal = 0;
};
