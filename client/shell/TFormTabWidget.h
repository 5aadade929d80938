#pragma once

// The tab control of the main window's open forms, with the tab row of TFormTabBar.

#include <QTabWidget>

class TFormTabBar;

class TFormTabWidget : public QTabWidget {
    Q_OBJECT
public:
    explicit TFormTabWidget(QWidget* parent = nullptr);

    TFormTabBar* formTabBar() const { return FTabBar; }

private:
    TFormTabBar* FTabBar;
};
