/*
 * Runs the print preview of one report. The dialog keeps its own copy of the report and builds a
 * text document from it once, then paints that document for every preview refresh and every print.
 * It adds three save actions to the dialog's toolbar. Each action goes through SaveAs, which asks
 * the chooser for a name, adds the extension if needed and calls the report's matching Write
 * method.
 */
#include "TReportPreview.h"

#include "uMessages.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QToolBar>

#include <utility>

// FReport is declared before FDocument, so the report is moved in first and the document is built
// from the stored copy.
TReportPreview::TReportPreview(TReportDocument report, QWidget* parent)
    : QPrintPreviewDialog(parent)
    , actSavePdf(new QAction(QStringLiteral("Сохранить в PDF"), this))
    , actSaveRtf(new QAction(QStringLiteral("Сохранить в RTF"), this))
    , actSaveXlsx(new QAction(QStringLiteral("Сохранить в Excel"), this))
    , FReport(std::move(report))
    , FDocument(FReport.ToTextDocument()) {
    setObjectName(QStringLiteral("TReportPreview"));
    setWindowTitle(QStringLiteral("Предварительный просмотр: ") + FReport.title);
    setAccessibleName(windowTitle());
    // The printer gets the same A4 page and 15 mm margins that WritePdf uses.
    printer()->setPageSize(QPageSize(QPageSize::A4));
    printer()->setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    printer()->setDocName(FReport.title);
    // paintRequested arrives on every refresh of the preview and when printing; the same document
    // is drawn each time.
    connect(this, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PaintPages(p); });
    actSavePdf->setObjectName(QStringLiteral("actSavePdf"));
    actSaveRtf->setObjectName(QStringLiteral("actSaveRtf"));
    actSaveXlsx->setObjectName(QStringLiteral("actSaveXlsx"));
    // The toolbar shows the short names; the full ones are the tips and accessible names.
    actSavePdf->setIconText(QStringLiteral("PDF"));
    actSaveRtf->setIconText(QStringLiteral("RTF"));
    actSaveXlsx->setIconText(QStringLiteral("Excel"));
    connect(actSavePdf, &QAction::triggered, this, [this] { SaveAs(TFormat::Pdf); });
    connect(actSaveRtf, &QAction::triggered, this, [this] { SaveAs(TFormat::Rtf); });
    connect(actSaveXlsx, &QAction::triggered, this, [this] { SaveAs(TFormat::Xlsx); });
    // The buttons go onto the first toolbar found among the dialog's children; if there is none,
    // the actions exist but are not shown.
    if (auto* bar = findChild<QToolBar*>()) {
        bar->addSeparator();
        for (QAction* a : {actSavePdf, actSaveRtf, actSaveXlsx}) {
            bar->addAction(a);
            if (QWidget* button = bar->widgetForAction(a)) {
                button->setAccessibleName(a->text());
                button->setToolTip(a->text());
            }
        }
    }
    // The default chooser is the save dialog; SetFileChooser replaces it.
    FChooser = [this](const QString& suggested, const QString& filter) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить как"), suggested, filter);
    };
    resize(900, 800);
}

TReportPreview::~TReportPreview() = default;

void TReportPreview::PaintPages(QPrinter* printer) {
    FDocument->print(printer);
}

QString TReportPreview::SaveAs(TFormat format) {
    struct TKind {
        QString suffix;
        QString filter;
    };
    const TKind kind = format == TFormat::Pdf ? TKind{QStringLiteral(".pdf"), QStringLiteral("PDF (*.pdf)")}
                       : format == TFormat::Rtf
                           ? TKind{QStringLiteral(".rtf"), QStringLiteral("RTF (*.rtf)")}
                           : TKind{QStringLiteral(".xlsx"), QStringLiteral("Excel (*.xlsx)")};
    // The suggested name is the report title plus the extension, in the home directory. With no
    // chooser at all, the save counts as cancelled.
    QString name =
        FChooser ? FChooser(QDir::home().filePath(FReport.title + kind.suffix), kind.filter) : QString();
    if (name.isEmpty())
        return {};
    // A name without the extension gets it: "report" becomes "report.pdf", while "REPORT.PDF" is
    // kept as typed.
    if (!name.endsWith(kind.suffix, Qt::CaseInsensitive))
        name += kind.suffix;
    const bool ok = format == TFormat::Pdf   ? FReport.WritePdf(name)
                    : format == TFormat::Rtf ? FReport.WriteRtf(name)
                                             : FReport.WriteXlsx(name);
    // A failure is shown to the user and returns an empty name, as a cancel does; the detailed
    // reason was already written to stderr by the Write method.
    if (!ok) {
        ShowError(QStringLiteral("Не удалось сохранить файл ") + name, QStringLiteral("Ошибка"));
        return {};
    }
    return name;
}
