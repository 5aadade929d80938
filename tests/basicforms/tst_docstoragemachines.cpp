// The vehicles of a storage document against a stand-in gateway: embedded in the document card
// the list and its card only queue, and the document's save sends the queue with the document's
// key; a refused vehicle stays queued and a retry sends only what is left; the vehicle card's
// required fields; what the document card reads back from the list.

#include "../gateway/TestGatewayJson.h"
#include "../gateway/TestGatewayServer.h"
#include "TClientDataSet.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmDocStorageMachines.h"
#include "ufrmDocStorageMachinesAdd.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>

#include <QtTest>
#include <functional>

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

struct TColumn {
    QString name;
    QString type;
    bool saved;
};

// The columns of doc_storage_machines_get; the saved ones are those doc_storage_machines_set takes.
const QList<TColumn> kColumns = {
    {QStringLiteral("doc_storage_machine_id"), QStringLiteral("ftInteger"), false},
    {QStringLiteral("doc_storage_id"), QStringLiteral("ftInteger"), true},
    {QStringLiteral("number_doc"), QStringLiteral("ftString"), false},
    {QStringLiteral("machine_id"), QStringLiteral("ftInteger"), true},
    {QStringLiteral("number_machine"), QStringLiteral("ftString"), true},
    {QStringLiteral("number_trailer"), QStringLiteral("ftString"), true},
    {QStringLiteral("machine_name"), QStringLiteral("ftString"), false},
    {QStringLiteral("employee_drive_id"), QStringLiteral("ftInteger"), true},
    {QStringLiteral("employee_drive"), QStringLiteral("ftString"), true},
    {QStringLiteral("employee_drive_name"), QStringLiteral("ftString"), false},
    {QStringLiteral("discharge_place"), QStringLiteral("ftString"), true},
    {QStringLiteral("label_number"), QStringLiteral("ftString"), true},
    {QStringLiteral("organization_consignee_id"), QStringLiteral("ftInteger"), true},
    {QStringLiteral("organization_consignee"), QStringLiteral("ftString"), true},
    {QStringLiteral("organization_consignee_name"), QStringLiteral("ftString"), false},
    {QStringLiteral("organization_shipper_id"), QStringLiteral("ftInteger"), true},
    {QStringLiteral("organization_shipper_name"), QStringLiteral("ftString"), false},
    {QStringLiteral("organization_trans_customer_id"), QStringLiteral("ftInteger"), true},
    {QStringLiteral("organization_trans_customer_name"), QStringLiteral("ftString"), false},
};

QString Description(int id, const QString& name) {
    QString xml =
        QStringLiteral(R"(<sprav id="%1" category="Склады" name="Транспортные средства" )"
                       R"(tablename="doc_storage_machines" keyfield="doc_storage_machine_id" )"
                       R"(listfield="number_machine" namesys="%2" multiselect="false"><fields-list>)")
            .arg(id)
            .arg(name);
    int order = 0;
    for (const TColumn& c : kColumns)
        xml += QStringLiteral(R"(<field orderid="%1" name="%2" datatype="%3" sort="" title="%2" size="0" )"
                              R"(width="80" readonly="true" visible="true" genparam="%4" group="false"/>)")
                   .arg(++order)
                   .arg(c.name, c.type, c.saved ? QStringLiteral("true") : QStringLiteral("false"));
    return xml + QStringLiteral("</fields-list></sprav>");
}

std::unique_ptr<TClientDataSet> FormSettingsRows() {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("appform_id"), TFieldType::ftInteger);
    ds->FieldDefs().Add(QStringLiteral("form_name"), TFieldType::ftString, 100);
    ds->FieldDefs().Add(QStringLiteral("form_xml"), TFieldType::ftMemo);
    ds->CreateDataSet();
    for (const auto& [id, name] : {std::pair{212, QStringLiteral("frmDocStorageMachines")},
                                   std::pair{100212, QStringLiteral("frmDocStorageMachinesAdd")}}) {
        ds->Append();
        ds->FieldByName(QStringLiteral("appform_id"))->SetAsInteger(id);
        ds->FieldByName(QStringLiteral("form_name"))->SetAsString(name);
        ds->FieldByName(QStringLiteral("form_xml"))->SetAsString(Description(id, name));
        ds->Post();
    }
    return ds;
}

// The vehicles of document 55: one saved, with a trailer; none for any other document.
QByteArray VehiclesAnswer(const QString& doc) {
    QStringList names;
    QStringList types;
    for (const TColumn& c : kColumns) {
        names << c.name;
        types << c.type;
    }
    QList<QStringList> rows;
    if (doc == QLatin1String("55"))
        rows << QStringList{QStringLiteral("9"),
                            QStringLiteral("55"),
                            QStringLiteral("ТТН-55"),
                            QStringLiteral("3"),
                            QStringLiteral("АВ 4521-7"),
                            QStringLiteral("А 2318 А-7"),
                            QStringLiteral("АВ 4521-7"),
                            QString(),
                            QStringLiteral("Сидоренко"),
                            QStringLiteral("Сидоренко"),
                            QStringLiteral("Оптовый склад"),
                            QStringLiteral("П-1"),
                            QStringLiteral("6"),
                            QString(),
                            QStringLiteral("Дубравский"),
                            QStringLiteral("4"),
                            QStringLiteral("Борковский"),
                            QStringLiteral("5"),
                            QStringLiteral("Озёрный")};
    return GatewayAnswer(names, types, rows);
}

QByteArray OrganizationsAnswer() {
    return GatewayAnswer(
        {QStringLiteral("organization_id"), QStringLiteral("short_name"), QStringLiteral("unp")},
        {QStringLiteral("ftInteger"), QStringLiteral("ftString"), QStringLiteral("ftString")},
        {{QStringLiteral("4"), QStringLiteral("ГЛХУ \"Борковский лесхоз\""), QStringLiteral("200000011")},
         {QStringLiteral("6"), QStringLiteral("ГЛХУ \"Дубравский лесхоз\""), QStringLiteral("300000011")}});
}

QByteArray EmployeesAnswer() {
    return GatewayAnswer(
        {QStringLiteral("employee_id"), QStringLiteral("fio"), QStringLiteral("post_name")},
        {QStringLiteral("ftInteger"), QStringLiteral("ftString"), QStringLiteral("ftString")},
        {{QStringLiteral("3"), QStringLiteral("Жуков Пётр Иванович"), QStringLiteral("Мастер")}});
}

QByteArray WriteAnswer(const QString& code, const QString& id) {
    return GatewayAnswer(
        {QStringLiteral("r_errcode"), QStringLiteral("r_errtext"), QStringLiteral("r_rows"),
         QStringLiteral("r_id")},
        {QStringLiteral("ftString"), QStringLiteral("ftString"), QStringLiteral("ftInteger"),
         QStringLiteral("ftInteger")},
        {{code,
          code == QLatin1String("0") ? QString() : QStringLiteral("Место разгрузки должно иметь значение"),
          QStringLiteral("1"), id}});
}

// The embedded list with the vehicle card run by the test instead of the user.
class TEmbeddedList : public TfrmDocStorageMachines {
public:
    using TfrmDocStorageMachines::TfrmDocStorageMachines;
    std::function<void(TfrmDocStorageMachinesAdd&)> fill;
    int ExecCard(TfmBaseGridCard* card) override {
        auto* vehicle = dynamic_cast<TfrmDocStorageMachinesAdd*>(card);
        if (!vehicle || !fill)
            return QDialog::Rejected;
        fill(*vehicle);
        return vehicle->Save() ? QDialog::Accepted : QDialog::Rejected;
    }
};

// Focusable controls a screen reader would announce without a name (the parts of a combo box,
// spin box or date editor speak for their editor).
QStringList NamelessControls(QWidget* form) {
    QStringList out;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(form) || w->focusPolicy() == Qt::NoFocus || !w->isEnabled())
            continue;
        bool part = false;
        for (QWidget* p = w->parentWidget(); p && p != form && !part; p = p->parentWidget())
            part = qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p);
        if (part)
            continue;
        QString name = w->accessibleName();
        if (const auto* b = qobject_cast<QAbstractButton*>(w); name.isEmpty() && b)
            name = b->text();
        if (name.remove(u'&').trimmed().isEmpty())
            out << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
    }
    return out;
}

} // namespace

class TestDocStorageMachines : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void embeddedCardOnlyQueuesAndTheDocumentSaveSendsIt();
    void refusedVehicleStaysQueuedAndRetrySendsOnlyIt();
    void refusedDeleteFailsTheSave();
    void cardRefusesBeforeAnyCall_data();
    void cardRefusesBeforeAnyCall();
    void documentCardReadsTheFirstVehicleAndTheOrganisations();
    void everyFocusableControlHasAName();
    void pictures();

private:
    // The embedded list of document doc, as the document card holds it.
    std::unique_ptr<TEmbeddedList> Embedded(int doc);
    // Adds a vehicle through the embedded list's card.
    void AddVehicle(TEmbeddedList& list, const QString& plate);
    QList<TGatewayCall> CallsOf(const QString& func) const;

    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TestGatewayServer> FServer;
    std::unique_ptr<TResource> FResource;
    QList<TGatewayCall> FCalls;
    // Answers of doc_storage_machines_set, in turn; "0" once they are used up.
    QStringList FSetCodes;
    QString FDelCode = QStringLiteral("0");
    int FNextId = 100;
};

void TestDocStorageMachines::init() {
    qunsetenv("http_proxy");
    FDir = std::make_unique<QTemporaryDir>();
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    FCalls.clear();
    FSetCodes.clear();
    FDelCode = QStringLiteral("0");
    FServer = std::make_unique<TestGatewayServer>([this](const QByteArray& body) {
        const TGatewayCall c = ParseGatewayCall(body);
        FCalls << c;
        if (c.func == QLatin1String("doc_storage_machines_get"))
            return VehiclesAnswer(c.params.value(4));
        if (c.func == QLatin1String("doc_storage_machines_set")) {
            const QString code = FSetCodes.isEmpty() ? QStringLiteral("0") : FSetCodes.takeFirst();
            return WriteAnswer(code, QString::number(++FNextId));
        }
        if (c.func == QLatin1String("doc_storage_machines_del"))
            return WriteAnswer(FDelCode, c.params.value(0));
        if (c.func == QLatin1String("cmb_organizations_get"))
            return OrganizationsAnswer();
        return EmployeesAnswer();
    });
    FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
    FResource->SessionInfo.HostName = FServer->url();
    FResource->SessionInfo.Shema = QStringLiteral("silva");
    FResource->SessionInfo.token_id = QStringLiteral("TOKEN");
    FResource->SetFormSettings(FormSettingsRows());
    FResource->FormRegistry().RegisterClass(
        QStringLiteral("TfrmDocStorageMachinesAdd"),
        [](const TFormArgs& a) { return new TfrmDocStorageMachinesAdd(a); });
}

void TestDocStorageMachines::cleanup() {
    FResource.reset();
    FServer.reset();
    FScope.reset();
    FRecorder.reset();
    FDir.reset();
}

std::unique_ptr<TEmbeddedList> TestDocStorageMachines::Embedded(int doc) {
    TFormArgs args;
    args.AFormName = QStringLiteral("frmDocStorageMachines");
    auto list = std::make_unique<TEmbeddedList>(args);
    list->SetIsInner(true);
    list->SetDocStorageId(doc);
    return list;
}

void TestDocStorageMachines::AddVehicle(TEmbeddedList& list, const QString& plate) {
    bool filled = false;
    list.fill = [&](TfrmDocStorageMachinesAdd& card) {
        filled = true;
        QVERIFY(card.IsInner());
        QCOMPARE(card.windowTitle(), QStringLiteral("Добавление"));
        card.edNumberMachine->setText(plate);
        card.edDischargePlace->setText(QStringLiteral("Нижний склад"));
        card.lcbEmployeeDrive->setEditValue(3);
        card.lcbShipper->setEditValue(4);
        card.edConsignee->setText(QStringLiteral("ИП Иванов"));
    };
    list.DataSetInsert();
    QVERIFY(filled);
}

QList<TGatewayCall> TestDocStorageMachines::CallsOf(const QString& func) const {
    QList<TGatewayCall> out;
    for (const TGatewayCall& c : FCalls)
        if (c.func == func)
            out << c;
    return out;
}

void TestDocStorageMachines::embeddedCardOnlyQueuesAndTheDocumentSaveSendsIt() {
    // A new document: the list asks for document "0" and gets the columns without rows.
    auto list = Embedded(0);
    QCOMPARE(CallsOf(QStringLiteral("doc_storage_machines_get")).last().params.value(4), QStringLiteral("0"));
    QSignalSpy changed(list.get(), &TfrmDocStorageMachines::VehiclesChanged);
    AddVehicle(*list, QStringLiteral("АЕ 0001-7"));
    QCOMPARE(changed.count(), 1);
    QVERIFY(CallsOf(QStringLiteral("doc_storage_machines_set")).isEmpty());
    QVERIFY(list->HasUnsavedChanges());
    // The row shows what was chosen, by name, before anything is saved.
    const TClientDataSet* ds = list->DbBase()->DataSet();
    QCOMPARE(ds->RecordCount(), 1);
    QCOMPARE(ds->FieldByName(QStringLiteral("employee_drive_name"))->AsString(),
             QStringLiteral("Жуков Пётр Иванович"));
    QCOMPARE(ds->FieldByName(QStringLiteral("organization_shipper_name"))->AsString(),
             QStringLiteral("ГЛХУ \"Борковский лесхоз\""));
    QCOMPARE(ds->FieldByName(QStringLiteral("organization_consignee_name"))->AsString(),
             QStringLiteral("ИП Иванов"));
    QCOMPARE(ds->FieldByName(QStringLiteral("machine_name"))->AsString(), QStringLiteral("АЕ 0001-7"));

    // The document was saved as 55: the vehicle goes with that key, and the list reads 55.
    QVERIFY(list->SaveForDocument(55));
    const QList<TGatewayCall> sets = CallsOf(QStringLiteral("doc_storage_machines_set"));
    QCOMPARE(sets.size(), 1);
    QCOMPARE(sets[0].params.value(0), QStringLiteral("~NULL"));
    QCOMPARE(sets[0].params.value(2),
             QStringLiteral("doc_storage_id~number_machine~employee_drive_id~discharge_place~"
                            "organization_consignee~organization_shipper_id"));
    QCOMPARE(sets[0].params.value(3), QStringLiteral("55~АЕ 0001-7~3~Нижний склад~ИП Иванов~4"));
    QCOMPARE(CallsOf(QStringLiteral("doc_storage_machines_get")).last().params.value(4),
             QStringLiteral("55"));
    QVERIFY(!list->HasUnsavedChanges());
    QVERIFY(FRecorder->messages.isEmpty());
}

void TestDocStorageMachines::refusedVehicleStaysQueuedAndRetrySendsOnlyIt() {
    auto list = Embedded(0);
    AddVehicle(*list, QStringLiteral("АЕ 0001-7"));
    AddVehicle(*list, QStringLiteral("АЕ 0002-7"));
    // The first is accepted, the second refused: the save fails and keeps the second queued.
    FSetCodes = {QStringLiteral("0"), QStringLiteral("23502")};
    QVERIFY(!list->SaveForDocument(55));
    QVERIFY(list->HasUnsavedChanges());
    QVERIFY(!FRecorder->messages.isEmpty());
    QCOMPARE(CallsOf(QStringLiteral("doc_storage_machines_set")).size(), 2);

    // Again: only the refused one goes out.
    QVERIFY(list->SaveForDocument(55));
    const QList<TGatewayCall> sets = CallsOf(QStringLiteral("doc_storage_machines_set"));
    QCOMPARE(sets.size(), 3);
    QVERIFY(sets.last().params.value(3).contains(QStringLiteral("АЕ 0002-7")));
    QVERIFY(!list->HasUnsavedChanges());
}

void TestDocStorageMachines::refusedDeleteFailsTheSave() {
    auto list = Embedded(55);
    QCOMPARE(list->DbBase()->DataSet()->RecordCount(), 1);
    list->SetpPermitsStr(QStringLiteral("1,2,4"));
    list->DataSetDelete();
    QVERIFY(CallsOf(QStringLiteral("doc_storage_machines_del")).isEmpty());
    QCOMPARE(list->DbBase()->DataSet()->RecordCount(), 0);

    FDelCode = QStringLiteral("42501");
    QVERIFY(!list->SaveForDocument(55));
    QCOMPARE(CallsOf(QStringLiteral("doc_storage_machines_del")).last().params,
             (QStringList{QStringLiteral("9"), QStringLiteral("TOKEN")}));
    // The vehicle is still there, and shown again.
    QCOMPARE(list->DbBase()->DataSet()->RecordCount(), 1);
}

void TestDocStorageMachines::cardRefusesBeforeAnyCall_data() {
    QTest::addColumn<bool>("inner");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("message");
    QTest::newRow("no place of discharge")
        << true << QStringLiteral("  ")
        << QStringLiteral("Информация: Поле \"Место разгрузки\" должно иметь значение.");
    QTest::newRow("alone without a document")
        << false << QStringLiteral("Склад")
        << QStringLiteral("Информация: Поле \"Складской документ\" должно иметь значение.");
}

void TestDocStorageMachines::cardRefusesBeforeAnyCall() {
    QFETCH(bool, inner);
    QFETCH(QString, place);
    QFETCH(QString, message);
    auto list = Embedded(0);
    TFormArgs args;
    args.AFormName = QStringLiteral("frmDocStorageMachinesAdd");
    TfrmDocStorageMachinesAdd card(args);
    card.SetInner(inner, 0);
    card.InitCard(0, list->DbBase());
    card.show();
    card.edNumberMachine->setText(QStringLiteral("АЕ 0001-7"));
    card.edDischargePlace->setText(place);
    const qsizetype before = FCalls.size();
    QVERIFY(!card.Save());
    QCOMPARE(FRecorder->messages, QStringList{message});
    QCOMPARE(FCalls.size(), before);
    QCOMPARE(list->DbBase()->DataSet()->RecordCount(), 0);
    QVERIFY(!list->HasUnsavedChanges());
}

void TestDocStorageMachines::documentCardReadsTheFirstVehicleAndTheOrganisations() {
    auto none = Embedded(0);
    QVERIFY(none->MachineInfo().IsEmpty());
    QCOMPARE(none->CurrentShipperId(), 0);

    auto list = Embedded(55);
    const TDocStorageMachineInfo info = list->MachineInfo();
    QCOMPARE(info.IdMachine, 3);
    QCOMPARE(info.NumberMachine, QStringLiteral("АВ 4521-7"));
    QCOMPARE(info.NumberTrailer, QStringLiteral("А 2318 А-7"));
    QVERIFY(!info.VehicleOnly());
    QCOMPARE(list->CurrentShipperId(), 4);
    QCOMPARE(list->CurrentCarrierId(), 5);
    QCOMPARE(list->CurrentConsigneeId(), 6);
}

void TestDocStorageMachines::everyFocusableControlHasAName() {
    auto embedded = Embedded(55);
    TFormArgs listArgs;
    listArgs.AFormName = QStringLiteral("frmDocStorageMachines");
    TfrmDocStorageMachines alone(listArgs);
    for (const bool inner : {true, false}) {
        TFormArgs args;
        args.AFormName = QStringLiteral("frmDocStorageMachinesAdd");
        TfrmDocStorageMachinesAdd card(args);
        card.SetInner(inner, 55);
        card.InitCard(1, embedded->DbBase());
        const QStringList nameless = NamelessControls(&card);
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(u',')));
    }
    for (QWidget* list : {static_cast<QWidget*>(embedded.get()), static_cast<QWidget*>(&alone)}) {
        const QStringList nameless = NamelessControls(list);
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(u',')));
    }
}

// The embedded list with the demo dispatch's vehicle and the card editing it, for
// scripts/screenshot; skipped unless SILVA_SCREENSHOT_DIR names the folder.
void TestDocStorageMachines::pictures() {
    const QString out = qEnvironmentVariable("SILVA_SCREENSHOT_DIR");
    if (out.isEmpty())
        QSKIP("SILVA_SCREENSHOT_DIR is not set");
    auto list = Embedded(55);
    list->resize(1000, 260);
    list->show();
    QVERIFY(QTest::qWaitForWindowExposed(list.get()));
    QVERIFY(!list->pnParam->isVisible());
    QVERIFY(list->grab().save(QDir(out).filePath(QStringLiteral("doc_storage_machines.png"))));
    TFormArgs args;
    args.AFormName = QStringLiteral("frmDocStorageMachinesAdd");
    TfrmDocStorageMachinesAdd card(args);
    card.SetInner(false, 0);
    card.InitCard(1, list->DbBase());
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    QVERIFY(card.grab().save(QDir(out).filePath(QStringLiteral("doc_storage_machines_card.png"))));
}

QTEST_MAIN(TestDocStorageMachines)
#include "tst_docstoragemachines.moc"
