#pragma once

// The tab row of the main window's open forms. A tab is at least 1.4 times as wide as its
// caption and the row at least 1.4 times as high as the text, so that short captions still
// make tabs that are easy to hit and long ones are never cut.

#include <QTabBar>

class TFormTabBar : public QTabBar {
    Q_OBJECT
public:
    static constexpr double SizeFactor = 1.4;

    explicit TFormTabBar(QWidget* parent = nullptr);

    // The least size of a tab with this caption in this font.
    static QSize MinimumTabSize(const QFontMetrics& metrics, const QString& caption);

    // The accessible name of a tab's close button.
    static QString CloseButtonName(const QString& caption);

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void tabInserted(int index) override;
    void tabLayoutChange() override;

private:
    // Qt gives the close and scroll buttons of a tab row only an English hint and no name: screen
    // readers would announce nameless buttons. They are named in Russian, a close button with the
    // caption of its tab, whenever tabs are added or their captions change.
    void NameButtons();
};
