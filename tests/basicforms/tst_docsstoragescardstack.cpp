// The storage document card end to end against the real gateway and database of a throwaway
// stack: a processing act (011) saved with a conversion handed to the card as the conversion
// dialog hands it, read back with its signed operations, and the stock that follows from them;
// then corrected, which leaves its previous specification in the history. With
// SILVA_SCREENSHOT_DIR set it also draws the four pages of the demo shipment that was corrected.
//   SILVA_STACK_URL=<gateway URL> SILVA_CA_FILE=<its certificate>
// (scripts/with-stack sets both). Without SILVA_STACK_URL the test is skipped.

#include "TClientDataSet.h"
#include "uCommonDbData.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmDocsStoragesAdd.h"

#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return r.flags == mfOk ? mrOk : mrYes;
    }
    QStringList messages;
};

} // namespace

class TestDocsStoragesCardStack : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void processingActSavedReadBackAndCorrected();
    void pictures();

private:
    std::unique_ptr<TDBData> Sql(const QString& statement);
    double Stock(int nomenclature);

    QTemporaryDir FDir;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TResource> FResource;
};

void TestDocsStoragesCardStack::initTestCase() {
    const QString url = qEnvironmentVariable("SILVA_STACK_URL");
    if (url.isEmpty())
        QSKIP("SILVA_STACK_URL is not set: run inside scripts/with-stack");
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    FResource = std::make_unique<TResource>(FDir.filePath(QStringLiteral("silva")));
    const QString schema = QStringLiteral("silva");
    const QString token = TResource::Authorisation(QStringLiteral("demo"), QStringLiteral("demo"), url, schema);
    QVERIFY(!token.isEmpty());
    FResource->SetGlobalInfo(token, QStringLiteral("demo"), url, schema);
    FResource->SessionInfo.UserLevel = 3;
    FResource->SessionInfo.UserDepId = 4;
    FResource->SessionInfo.UserOrgId = 4;
    FResource->LoadFormSettings();
    const QStringList lists = {QStringLiteral("dbDocStorageTypes"), QStringLiteral("dbBasisDocumentTypes"),
                               QStringLiteral("dbDocStorageStatus"), QStringLiteral("dbDocStorageTypeActivity"),
                               QStringLiteral("dbOrganization")};
    FResource->CheckCommonDbData(lists);
    QVERIFY(FResource->CommonDbData());
    if (!FResource->CommonDbData()->IsLoaded(QStringLiteral("dbDocStorageTypes")))
        FResource->CommonDbData()->SetList(
            QStringLiteral("dbDocStorageTypes"),
            std::make_unique<TDBData>(FResource->SessionInfo, QStringLiteral("request"), QStringLiteral("sql"),
                                      QStringLiteral("SELECT doc_storage_type_id, short_name, code_doc_storage "
                                                     "FROM doc_storage_types"),
                                      QStringList{}));
}

void TestDocsStoragesCardStack::cleanupTestCase() {
    FResource.reset();
    FScope.reset();
}

std::unique_ptr<TDBData> TestDocsStoragesCardStack::Sql(const QString& statement) {
    return std::make_unique<TDBData>(FResource->SessionInfo, QStringLiteral("request"), QStringLiteral("sql"),
                                     statement, QStringList{});
}

double TestDocsStoragesCardStack::Stock(int nomenclature) {
    const auto s = Sql(QStringLiteral("SELECT coalesce(sum(sign * volume_m3), 0) AS v FROM operations_storages "
                                      "WHERE storage_id = 3 AND nomenclature_id = %1")
                           .arg(nomenclature));
    return s && s->DataSet() && !s->DataSet()->IsEmpty() ? s->DataSet()->CellValue(0, 0).toDouble() : -1;
}

void TestDocsStoragesCardStack::processingActSavedReadBackAndCorrected() {
    const double firewood = Stock(5);
    const double pine = Stock(1);
    int docId = 0;
    {
        TfrmDocsStoragesAdd card(TFormArgs{nullptr, 0, false, false, QStringLiteral("frmDocsStoragesAdd")});
        card.InitCard(0, nullptr);
        card.setResult(QDialog::Rejected);
        card.cxDocStorageTypes->setEditValue(11);
        card.cxStoragesLeave->setEditValue(3);
        QVERIFY(!card.eNumberDoc->text().isEmpty());
        QVERIFY(card.pcMain->isTabEnabled(card.pcMain->indexOf(card.tsSpec)));
        // What the conversion dialog hands back: firewood out of pine, a second source unused.
        TSpecConversion c;
        c.nomenclatureId = 5;
        c.nomenclatureName = QStringLiteral("Сосна, дрова 2,0 м");
        c.quantity = 0;
        c.volume = 6.5;
        c.sources = {{1, QStringLiteral("Сосна, пиловочник"), 9, 7.0}, {2, QStringLiteral("Ель, балансы"), 0, 0.0}};
        QVERIFY(card.AddEntry({}, c));
        QVERIFY2(card.Save(), qPrintable(FRecorder->messages.join(u'\n')));
        QCOMPARE(card.result(), int(QDialog::Accepted));
        docId = card.DocId();
        QVERIFY(docId > 0);
    }
    QCOMPARE(Stock(5), firewood + 6.5);
    QCOMPARE(Stock(1), pine - 7.0);

    // Read back through the card: two operations of one entry, signed as entered.
    auto list = Sql(QStringLiteral("SELECT doc_storage_id, number_doc FROM docs_storages WHERE doc_storage_id = %1")
                        .arg(docId));
    QVERIFY(list && list->DataSet() && !list->DataSet()->IsEmpty());
    TfrmDocsStoragesAdd card(TFormArgs{nullptr, 0, false, false, QStringLiteral("frmDocsStoragesAdd")});
    card.InitCard(1, list.get());
    card.setResult(QDialog::Rejected);
    TClientDataSet* ops = card.SpecData()->DataSet();
    QCOMPARE(ops->RecordCount(), 2);
    const TField* vol = ops->FieldByName(QStringLiteral("volume_m3"));
    const TField* cons = ops->FieldByName(QStringLiteral("consolidation_operation_id"));
    QCOMPARE(ops->CellValue(0, cons->Index()), ops->CellValue(1, cons->Index()));
    QList<double> volumes{ops->CellValue(0, vol->Index()).toDouble(), ops->CellValue(1, vol->Index()).toDouble()};
    std::sort(volumes.begin(), volumes.end());
    QCOMPARE(volumes, (QList<double>{-7.0, 6.5}));

    // A correction with a reason: the entry goes, the history keeps it.
    card.cxBasisMaking->setEditValue(2);
    card.eBasisMakingNumber->setEditValue(QStringLiteral("бн"));
    card.deBasisMakingDate->setEditValue(card.cxDateDoc->editValue());
    ops->First();
    QVERIFY(card.DeleteCurrentEntry());
    QVERIFY2(card.Save(), qPrintable(FRecorder->messages.join(u'\n')));
    QCOMPARE(Stock(5), firewood);
    TfrmDocsStoragesAdd again(TFormArgs{nullptr, 0, false, false, QStringLiteral("frmDocsStoragesAdd")});
    list = Sql(QStringLiteral("SELECT doc_storage_id FROM docs_storages WHERE doc_storage_id = %1").arg(docId));
    again.InitCard(1, list.get());
    QCOMPARE(again.SpecData()->DataSet()->RecordCount(), 0);
    QVERIFY(again.pcMain->isTabEnabled(again.pcMain->indexOf(again.tsHistory)));
    QCOMPARE(again.PreviousSpec()->RecordCount(), 1); // the shown operation of the entry
    again.SetDataModify(false);
}

void TestDocsStoragesCardStack::pictures() {
    const QString out = qEnvironmentVariable("SILVA_SCREENSHOT_DIR");
    if (out.isEmpty())
        QSKIP("SILVA_SCREENSHOT_DIR is not set");
    QDir().mkpath(out);
    auto list = Sql(QStringLiteral("SELECT doc_storage_id FROM docs_storages WHERE doc_storage_id = 2120"));
    QVERIFY(list && list->DataSet() && !list->DataSet()->IsEmpty());
    TfrmDocsStoragesAdd card(TFormArgs{nullptr, 0, false, false, QStringLiteral("frmDocsStoragesAdd")});
    card.InitCard(1, list.get());
    card.resize(1100, 720);
    card.show();
    const QStringList names = {QStringLiteral("doc_card_main.png"), QStringLiteral("doc_card_transport.png"),
                               QStringLiteral("doc_card_spec.png"), QStringLiteral("doc_card_history.png")};
    for (int page = 0; page < card.pcMain->count(); ++page) {
        card.pcMain->setTabEnabled(page, true);
        card.pcMain->setCurrentIndex(page);
        QCoreApplication::processEvents();
        QVERIFY(card.grab().save(QDir(out).filePath(names.value(page))));
    }
    card.SetDataModify(false);
}

QTEST_MAIN(TestDocsStoragesCardStack)
#include "tst_docsstoragescardstack.moc"
