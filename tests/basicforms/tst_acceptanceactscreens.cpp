// Pictures of the acceptance act: its preview, and the first page of its PDF drawn by pdftoppm.
// Skipped unless SILVA_SCREENSHOT_DIR names the folder to write them to.

#include "TReportPreview.h"
#include "uAcceptanceAct.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {

TAcceptanceActInput DemoAct() {
    TAcceptanceActInput in;
    in.numberDoc = QStringLiteral("ТТН-0300");
    in.dateDoc = QDate(2026, 11, 19);
    in.basisDocumentNumber = QStringLiteral("Д-17");
    in.basisDocumentDate = QDate(2026, 1, 10);
    in.orgLeaveShortName = QStringLiteral("ГЛХУ \"Борковский лесхоз\"");
    in.organizationConsigneeName = QStringLiteral("ГЛХУ \"Дубравский лесхоз\"");
    in.printDate = QDate(2026, 12, 13);
    in.current = {{QStringLiteral("Сосна, пиловочник 4,0 м"), -18, -15, false, false},
                  {QStringLiteral("Берёза, фанкряж 2,0 м"), -18, -14.5, false, false}};
    in.previous = {{QStringLiteral("Сосна, пиловочник 4,0 м"), -18, -15, false, false},
                   {QStringLiteral("Берёза, фанкряж 2,0 м"), -20, -15.2, false, false},
                   {QStringLiteral("Дуб, дрова 2,0 м"), -2, -1.1, false, false}};
    return in;
}

} // namespace

class TestAcceptanceActScreens : public QObject {
    Q_OBJECT
private slots:
    // A skip here skips every test in the class. mkpath creates any missing parent folders.
    void initTestCase() {
        FOut = qEnvironmentVariable("SILVA_SCREENSHOT_DIR");
        if (FOut.isEmpty())
            QSKIP("SILVA_SCREENSHOT_DIR is not set");
        QDir().mkpath(FOut);
    }

    // Shows the preview at a fixed size so the pictures from successive runs can be compared.
    void preview() {
        TReportPreview preview(AcceptanceActReport(BuildAcceptanceAct(DemoAct())));
        preview.resize(1000, 900);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QTest::qWait(300); // the preview draws its pages after the first show
        QVERIFY(preview.grab().save(QDir(FOut).filePath(QStringLiteral("acceptance_act_preview.png"))));
    }

    // The PDF is written before pdftoppm is looked for, so it is saved even when no picture can be
    // drawn from it.
    void pdf() {
        const QString pdf = QDir(FOut).filePath(QStringLiteral("acceptance_act.pdf"));
        QVERIFY(SaveAcceptanceActPdf(BuildAcceptanceAct(DemoAct()), pdf));
        const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
        if (pdftoppm.isEmpty())
            QSKIP("pdftoppm is not installed");
        QProcess p;
        // At 90 dots per inch, "-singlefile" renders only the first page and writes it to the
        // given prefix plus ".png".
        p.start(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("90"),
                           QStringLiteral("-singlefile"), pdf,
                           QDir(FOut).filePath(QStringLiteral("acceptance_act_pdf"))});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
    }

private:
    // The output folder, read in initTestCase. Each picture is written into it under a fixed name.
    QString FOut;
};

QTEST_MAIN(TestAcceptanceActScreens)
#include "tst_acceptanceactscreens.moc"
