#pragma once

// The root of all forms: carries what the factory hands over (registry name, record key,
// selection mode) and the behaviour every form shares (font size, Enter moving on, help).

#include "uFormRegistry.h"

#include <QDialog>
#include <QVariant>

class TfmBase : public QDialog {
    Q_OBJECT
public:
    // Name, key and mode are stored before anything of the form itself is built, so that the
    // constructors of derived forms can rely on them.
    explicit TfmBase(const TFormArgs& args);
    TfmBase(QWidget* AOwner, const QVariant& pLocateID, bool MultiSel, bool FormModal,
            const QString& AFormName);
    ~TfmBase() override;

    const QString& FormName() const { return FFormName; }
    const QVariant& LocateID() const { return FFormLocateID; }
    bool MultiSelect() const { return FMultiSelect; }
    bool FormModal() const { return FFormModal; }
    virtual void SetLocateID(const QVariant& value);

    // Opens the help page of the control in front (or of the form) in the browser.
    void HelpShow();
    // The first non-zero help context from widget up through its parents; 0 when none.
    static int HelpContextOf(const QWidget* widget);
    // Sets the help context of a widget (kept as a property, the platform has none).
    static void SetHelpContext(QWidget* widget, int context);
    // The page opened by HelpShow: help URL + topic of the context.
    static QString HelpAddress(int context);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

    QString FFormName;
    QVariant FFormLocateID;
    bool FMultiSelect = false;
    bool FFormModal = false;

private:
    void FormCreate();
};

// True for single-line editors: where Enter moves on to the next control.
bool IsSingleLineEditor(const QWidget* widget);
