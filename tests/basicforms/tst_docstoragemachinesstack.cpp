// The vehicles of a storage document end to end against the real gateway and database of a
// throwaway stack: the embedded list of the clerk's processing act 400 adds a vehicle through its
// card, the document's save sends it with the form descriptions and functions of the package,
// and a later save deletes it. Without SILVA_STACK_URL (set by scripts/with-stack) it is skipped.

#include "TClientDataSet.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmDocStorageMachines.h"
#include "ufrmDocStorageMachinesAdd.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Collects every message the forms raise instead of showing it, so the test can print them on
// failure and check that none appeared.
class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        // Plain notices get OK and any question gets Yes, so a confirmation never stops the run.
        return r.flags == mfOk ? mrOk : mrYes;
    }
    QStringList messages;
};

// Stands in for the modal run of the vehicle card: the test's fill sets the card's editors, then
// the card saves itself, so DataSetInsert completes without a user.
class TDrivenList : public TfrmDocStorageMachines {
public:
    using TfrmDocStorageMachines::TfrmDocStorageMachines;
    std::function<void(TfrmDocStorageMachinesAdd&)> fill;
    int ExecCard(TfmBaseGridCard* card) override {
        auto* vehicle = dynamic_cast<TfrmDocStorageMachinesAdd*>(card);
        // Another card type, or no fill set, behaves as if the user pressed Cancel.
        if (!vehicle || !fill)
            return QDialog::Rejected;
        fill(*vehicle);
        // Only a successful Save of the card counts as Accepted; a save the card refuses reports
        // as a cancelled dialog.
        return vehicle->Save() ? QDialog::Accepted : QDialog::Rejected;
    }
};

// Looks a column up by field name through the field definitions, so the check does not depend on
// column order.
QString Cell(const TfrmDocStorageMachines& list, int row, const QString& field) {
    const TClientDataSet* ds = list.DbBase()->DataSet();
    return ds->CellText(row, ds->FieldDefs().IndexOf(field));
}

} // namespace

class TestDocStorageMachinesStack : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void embeddedVehicleSavedWithTheDocumentAndDeleted();

private:
    QString FURL;
};

void TestDocStorageMachinesStack::initTestCase() {
    FURL = qEnvironmentVariable("SILVA_STACK_URL");
    // With no stack to talk to, every test in this class is skipped, not failed.
    if (FURL.isEmpty())
        QSKIP("SILVA_STACK_URL is not set (see scripts/with-stack)");
}

void TestDocStorageMachinesStack::embeddedVehicleSavedWithTheDocumentAndDeleted() {
    QTemporaryDir dir;
    TRecorder recorder;
    const ScopedMessageHandler scope(&recorder);
    // The resource keeps its files in a temporary directory that is removed when the test ends.
    TResource resource(dir.filePath(QStringLiteral("silva")));
    // The list creates its card by class name, so the vehicle card must be registered before any
    // insert.
    resource.FormRegistry().RegisterClass(
        QStringLiteral("TfrmDocStorageMachinesAdd"),
        [](const TFormArgs& a) -> QWidget* { return new TfrmDocStorageMachinesAdd(a); });
    const QString schema = QStringLiteral("silva");
    const QString token =
        TResource::Authorisation(QStringLiteral("demo"), QStringLiteral("demo"), FURL, schema);
    // A failed login gives an empty token or the literal ErrorResponse; the recorded messages
    // explain which.
    QVERIFY2(!token.isEmpty() && token != QLatin1String("ErrorResponse"),
             qPrintable(recorder.messages.join(u'\n')));
    resource.SetGlobalInfo(token, QStringLiteral("demo"), FURL, schema);
    resource.LoadFormSettings();

    TDrivenList list(TFormArgs{nullptr, 0, false, false, QStringLiteral("frmDocStorageMachines")});
    list.SetIsInner(true);
    list.SetDocStorageId(400);
    // The document starts with no vehicles, so exactly one record after the save is the vehicle
    // added here.
    QCOMPARE(list.DbBase()->DataSet()->RecordCount(), 0);
    list.fill = [](TfrmDocStorageMachinesAdd& card) {
        card.edNumberMachine->setText(QStringLiteral("АЕ 0400-7"));
        card.edNumberTrailer->setText(QStringLiteral("А 0400 А-7"));
        card.edDischargePlace->setText(QStringLiteral("Нижний склад"));
        card.edEmployeeDrive->setText(QStringLiteral("Петров П. П."));
        card.lcbShipper->setEditValue(4);
        card.lcbConsignee->setEditValue(6);
    };
    // Runs ExecCard, which fills and saves the card; the row then waits in the list until the
    // document is saved.
    list.DataSetInsert();
    QVERIFY(list.HasUnsavedChanges());
    QVERIFY2(list.SaveForDocument(400), qPrintable(recorder.messages.join(u'\n')));
    QVERIFY(recorder.messages.isEmpty());

    // Read back from the database: what the card held, the names joined by the list.
    QCOMPARE(list.DbBase()->DataSet()->RecordCount(), 1);
    QCOMPARE(Cell(list, 0, QStringLiteral("number_trailer")), QStringLiteral("А 0400 А-7"));
    QCOMPARE(Cell(list, 0, QStringLiteral("employee_drive_name")), QStringLiteral("Петров П. П."));
    // The consignee's name is not typed into the card; it comes from the list's join on the key
    // the card chose.
    QCOMPARE(Cell(list, 0, QStringLiteral("organization_consignee_name")),
             QStringLiteral("ГЛХУ \"Дубравский лесхоз\""));
    QCOMPARE(list.CurrentShipperId(), 4);
    QCOMPARE(list.MachineInfo().NumberMachine, QStringLiteral("АЕ 0400-7"));

    // Only marks the row; the next SaveForDocument removes it from the database, and the reload
    // then shows none.
    list.DataSetDelete();
    QVERIFY(list.SaveForDocument(400));
    QCOMPARE(list.DbBase()->DataSet()->RecordCount(), 0);
    QVERIFY(recorder.messages.isEmpty());
}

QTEST_MAIN(TestDocStorageMachinesStack)
#include "tst_docstoragemachinesstack.moc"
