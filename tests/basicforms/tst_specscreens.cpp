// Pictures of the storage document's line dialogs, drawn from the demo rows of a real stack: a
// receipt line found by its attributes with its volume from the cubature table, a movement with
// a line taken from the lower storage's stock, and a conversion of pine sawlogs with its rows and
// totals. Skipped unless SILVA_SCREENSHOT_DIR names the folder to write them to and
// SILVA_STACK_URL the stack (scripts/screenshot runs it inside scripts/with-stack).

#include "TClientDataSet.h"
#include "uCommonDbData.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmDocsStoragesSpecAdd.h"
#include "ufrmDocsStoragesSpecAddMove.h"
#include "ufrmDocsStoragesSpecProc.h"

#include <QDir>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

class TestSpecScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        FOut = qEnvironmentVariable("SILVA_SCREENSHOT_DIR");
        FURL = qEnvironmentVariable("SILVA_STACK_URL");
        if (FOut.isEmpty() || FURL.isEmpty())
            QSKIP("SILVA_SCREENSHOT_DIR or SILVA_STACK_URL is not set");
        QDir().mkpath(FOut);
    }

    void lineDialogs() {
        QTemporaryDir dir;
        TStderrMessageHandler quiet;
        const ScopedMessageHandler scope(&quiet);
        TResource resource(dir.filePath(QStringLiteral("silva")));
        const QString schema = QStringLiteral("silva");
        const QString token =
            TResource::Authorisation(QStringLiteral("demo"), QStringLiteral("demo"), FURL, schema);
        QVERIFY(!token.isEmpty());
        resource.SetGlobalInfo(token, QStringLiteral("demo"), FURL, schema);
        resource.SessionInfo.UserLevel = 3;
        resource.SessionInfo.UserDepId = 4;
        resource.SessionInfo.UserOrgId = 4;
        resource.LoadFormSettings();
        QVERIFY(
            resource.CheckCommonDbData({QStringLiteral("dbSortiment"), QStringLiteral("dbPoroda"),
                                        QStringLiteral("dbWoodDiamGroups"), QStringLiteral("dbWoodDiams"),
                                        QStringLiteral("dbWoodLength"), QStringLiteral("dbWoodProdCat")}));
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

        // A receipt line: pine sawlogs 4 m, found by the attributes, 5 pieces.
        TfrmDocsStoragesSpecAdd line(
            TFormArgs{nullptr, 0, false, true, QStringLiteral("frmDocsStoragesSpecAdd")});
        TSpecEntryContext receipt;
        receipt.code = QStringLiteral("003");
        receipt.storageId = 1;
        line.PrepareEntry(receipt);
        line.SetWdGrType(11);
        line.SetSortiment(1);
        line.SetLenght(6);
        line.SetNomenclSrc(1);
        line.edQuan->setText(QStringLiteral("5"));
        line.CalcVolume();
        line.show();
        QCoreApplication::processEvents();
        QVERIFY(line.grab().save(QDir(FOut).filePath(QStringLiteral("spec_line.png"))));

        // A movement from the lower storage with one line of 5 pieces taken from its first row.
        TfrmDocsStoragesSpecAddMove move(
            TFormArgs{nullptr, 0, false, true, QStringLiteral("frmDocsStoragesSpecAddMove")});
        TSpecEntryContext transfer;
        transfer.code = QStringLiteral("005");
        transfer.storageId = 3;
        move.PrepareEntry(transfer);
        QVERIFY(move.Stock() && !move.Stock()->IsEmpty());
        const int row = 0;
        TSpecEntryLine taken;
        move.Stock()->MoveTo(row);
        taken.nomenclSrcId = move.Stock()->FieldByName(QStringLiteral("nomenclature_id"))->AsInteger();
        taken.nomenclSrcName = move.Stock()->FieldByName(QStringLiteral("nomenclature_name"))->AsString();
        taken.nomenclDstId = taken.nomenclSrcId;
        taken.nomenclDstName = taken.nomenclSrcName;
        taken.quantity = 5;
        taken.volume = 1.05;
        QVERIFY(move.AddLine(taken, row));
        move.show();
        QCoreApplication::processEvents();
        QVERIFY(move.grab().save(QDir(FOut).filePath(QStringLiteral("spec_move.png"))));

        // A conversion of pine sawlogs 4 m of the lower storage into the lot without a diameter.
        TfrmDocsStoragesSpecProc proc(
            TFormArgs{nullptr, 0, false, true, QStringLiteral("frmDocsStoragesSpecProc")});
        TSpecEntryContext conversion;
        conversion.code = QStringLiteral("011");
        conversion.storageId = 3;
        proc.PrepareEntry(conversion);
        QVERIFY(proc.LoadStock());
        proc.lcbWdGrType->setEditValue(11);
        proc.lcbSortiment->setEditValue(1);
        proc.lcbLength->setEditValue(6);
        proc.lcbWoodDiamGroups->setEditValue(7);
        proc.lcbSort->setEditValue(2);
        proc.rbGOST->setChecked(true);
        QVERIFY(proc.CanGetData());
        proc.GetData();
        QVERIFY(proc.Rows()->RecordCount() > 0);
        QVERIFY(proc.IDNomenclature() > 0);
        proc.SetQuantityOut(0, 30);
        proc.show();
        QCoreApplication::processEvents();
        QVERIFY(proc.grab().save(QDir(FOut).filePath(QStringLiteral("spec_conversion.png"))));
    }

private:
    QString FOut;
    QString FURL;
};

QTEST_MAIN(TestSpecScreens)
#include "tst_specscreens.moc"
