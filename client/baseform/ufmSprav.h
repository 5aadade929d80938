#pragma once

// The reference-book window: opens a book by the form name of its description and hosts the
// book's editor grid TfmSpravEdit in pnOwner, as a tab page or as a lookup dialog whose chosen
// rows the caller reads back (ReturnId, ReturnName, ReturnValue).

#include "ufmBaseForm.h"

#include <QPointer>

class QFrame;
class QLabel;
class TfmSpravEdit;

class TfmSprav : public TfmBaseForm {
    Q_OBJECT
    Q_PROPERTY(QString FilterText READ FilterText WRITE SetFilterText)
public:
    explicit TfmSprav(const TFormArgs& args);
    ~TfmSprav() override;

    // Centres the window and shows it modally; the dialog's result.
    int ShowModal();
    const QString& FilterText() const { return FFilterText; }
    void SetFilterText(const QString& value) { FFilterText = value; }
    TfmSpravEdit* SpravEdit() const;
    bool IsModal() const { return FIsModal; }

    QFrame* pnOwner;

protected:
    void showEvent(QShowEvent* event) override;
    bool CanCloseForm() override;

private:
    void CreateEditor();
    void EditorClosed(int result);

    QPointer<TfmSpravEdit> fmSpravEdit;
    QLabel* FNoTable = nullptr;
    QString FDescriptionXml;
    QString FFilterText;
    bool FIsModal = false;
};
