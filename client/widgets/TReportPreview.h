#pragma once

// The preview of a printed form: the pages as they will print, the printer dialog, and saving
// the form as PDF, RTF or an .xlsx spreadsheet. The file name is asked through a chooser that
// tests replace.

#include "TReportDocument.h"

#include <QPrintPreviewDialog>

#include <functional>
#include <memory>

class QAction;
class QPrinter;

class TReportPreview : public QPrintPreviewDialog {
    Q_OBJECT
public:
    enum class TFormat { Pdf, Rtf, Xlsx };
    // Asks where to save (suggested name, filter); empty when cancelled.
    using TFileChooser = std::function<QString(const QString& suggested, const QString& filter)>;

    TReportPreview(TReportDocument report, QWidget* parent = nullptr);
    ~TReportPreview() override;

    void SetFileChooser(TFileChooser chooser) { FChooser = std::move(chooser); }
    // Asks for a file and writes the report there in format; the file written, or empty
    // (cancelled, or the failure was shown).
    QString SaveAs(TFormat format);
    const TReportDocument& Report() const { return FReport; }

    QAction* actSavePdf;
    QAction* actSaveRtf;
    QAction* actSaveXlsx;

private:
    void PaintPages(QPrinter* printer);
    TReportDocument FReport;
    std::unique_ptr<QTextDocument> FDocument;
    TFileChooser FChooser;
};
