// The label forms against a stand-in gateway: the checks of label numbers and ranges in the list
// and the registration dialog, the "Большая выборка" refusal, the operations offered per status,
// the ten list parameters, a range deleted by one call, the registration's organisations and
// the range shown after it, the parameters of each operation, the history levels, the supplier
// ranges' filter and modes, and that every control can be named.

#include "../gateway/TestGatewayJson.h"
#include "../gateway/TestGatewayServer.h"
#include "TClientDataSet.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uLabelLookups.h"
#include "uLabelRules.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmLabelSupplierRange.h"
#include "ufrmLabelSupplierRangeAdd.h"
#include "ufrmLabels.h"
#include "ufrmLabelsAdd.h"
#include "ufrmLabelsChange.h"
#include "ufrmLabelsHistory.h"

#include <QAbstractButton>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Keeps every message a form raises as "caption: message", so tests can compare the exact texts. A
// plain notice (mfOk) is answered mrOk and every other request is answered mrYes, so any question
// a form asks is accepted without a window opening.
class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return r.flags == mfOk ? mrOk : mrYes;
    }
    QStringList messages;
};

const QStringList sIds = {QStringLiteral("ftInteger"), QStringLiteral("ftString")};

// Builds a gateway answer whose column types follow the column names. A name ending in "_id", or
// the name label_count, becomes ftInteger and every other name becomes ftString. For example,
// labels_id is an integer while label_number and number_doc stay strings.
QByteArray Answer(const QStringList& names, const QList<QStringList>& rows) {
    QStringList types;
    for (const QString& n : names)
        types << (n.endsWith(QLatin1String("_id")) || n == QLatin1String("label_count")
                      ? QStringLiteral("ftInteger")
                      : QStringLiteral("ftString"));
    return GatewayAnswer(names, types, rows);
}

// Builds a one-row status answer. r_errtext is empty only when the code is "0"; any other code
// carries "Отказано", which supplierRangeDeletionFailureIsTold expects to see in the warning.
// r_rows and r_id are always 1.
QByteArray ResultAnswer(const QString& code) {
    return GatewayAnswer({QStringLiteral("r_errcode"), QStringLiteral("r_errtext"), QStringLiteral("r_rows"),
                          QStringLiteral("r_id")},
                         {QStringLiteral("ftString"), QStringLiteral("ftString"), QStringLiteral("ftInteger"),
                          QStringLiteral("ftInteger")},
                         {{code, code == QLatin1String("0") ? QString() : QStringLiteral("Отказано"),
                           QStringLiteral("1"), QStringLiteral("1")}});
}

// Gives today's date as yyyy-MM-dd, the form in which the list sends its default date bounds.
QString Today() {
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// A list whose dialogs are not run by hand: the test says what the clerk does in them.
class TTestLabels : public TfrmLabels {
public:
    using TfrmLabels::TfrmLabels;
    // Decides how each card ends. A test may fill its fields and call Save inside the callback.
    // When the callback is unset the card counts as rejected, so no modal loop ever blocks the
    // test.
    std::function<int(TfmBaseGridCard*)> OnCard;
    std::function<int(QDialog*)> OnDialog;
    int ExecCard(TfmBaseGridCard* card) override { return OnCard ? OnCard(card) : QDialog::Rejected; }

protected:
    // Does the same for plain dialogs: with no callback set, every dialog counts as rejected.
    int ExecDialog(QDialog* dialog) override { return OnDialog ? OnDialog(dialog) : QDialog::Rejected; }
};

// The controls a user reaches that a screen reader could not name.
QStringList NamelessControls(QWidget* form) {
    QStringList out;
    // Walks every descendant of the form, not only its direct children.
    for (QWidget* w : form->findChildren<QWidget*>()) {
        // Only controls a keyboard user can reach are judged: those visible relative to the form,
        // able to take focus, and enabled.
        if (!w->isVisibleTo(form) || w->focusPolicy() == Qt::NoFocus || !w->isEnabled())
            continue;
        if (qobject_cast<QToolButton*>(w))
            continue;
        // Skips widgets whose parent is a field editor (other than the form itself). Such an inner
        // part is reached through the editor, and the editor's own name is judged instead.
        if (w->parentWidget() && w->parentWidget() != form && fieldEditor(w->parentWidget()))
            continue;
        QString name = w->accessibleName();
        // A button with no accessible name falls back to its visible text.
        if (const auto* b = qobject_cast<QAbstractButton*>(w); name.isEmpty() && b)
            name = b->text();
        // Mnemonic ampersands are removed before the emptiness check, so a text of only "&" or
        // blanks counts as no name. Each offender is listed as class name plus object name.
        if (name.remove(u'&').trimmed().isEmpty())
            out << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
    }
    return out;
}

} // namespace

// Each test drives the label forms against a local gateway whose answers come from Serve, then
// checks the calls the forms sent and the messages they raised.
class TestLabels : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void numberRules_data();
    void numberRules();
    void rangeChecks_data();
    void rangeChecks();
    void bigSelectionRefusedBelowLevelThree();
    void tenParametersOnShowAndOnFilter();
    void operationsPerStatus_data();
    void operationsPerStatus();
    void rangeIsDeletedByOneCall();
    void registrationSendsKnownOrganisationsAndShowsTheNewRange();
    void unknownModesAreRefused();
    void operationParameters_data();
    void operationParameters();
    void historyLevels_data();
    void historyLevels();
    void supplierRangeFilter();
    void supplierRangeDeletionFailureIsTold();
    void everyControlIsNamed();

private:
    // Answers one parsed gateway call according to its function name and the current test's
    // fields.
    QByteArray Serve(const TGatewayCall& c);
    int CallCount(const QString& func) const;

    // A temporary directory, created fresh for each test, that holds the resource's files.
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TRecorder> FRecorder;
    // Routes the forms' messages to FRecorder for as long as it lives.
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TestGatewayServer> FServer;
    std::unique_ptr<TResource> FResource;
    // Every call the forms made, in order. Tests read the last entry or the second-to-last one,
    // because each list refresh sends two calls.
    QList<TGatewayCall> FCalls;
    // The status_labels_id of the single label that labels_get returns; init resets it to "1",
    // which is a deletable status.
    QString FStatus = QStringLiteral("1");
    // The number of rows returned by label_operational_get, numbered from 1; historyLevels sets
    // it.
    int FOperationRows = 0;
    // The number of rows returned by label_status_hist_get.
    int FHistoryRows = 0;
    // The r_errcode returned for silva.label_supplier_range_del; any value other than "0" makes
    // the deletion fail.
    QString FDelCode = QStringLiteral("0");
};

QByteArray TestLabels::Serve(const TGatewayCall& c) {
    const QString& f = c.func;
    // Returns one label: id 11, number 100000001, organisation 4, department 4, document АП-0100.
    // Other tests take these values as the label's defaults.
    if (f == QLatin1String("labels_get"))
        return Answer({QStringLiteral("labels_id"), QStringLiteral("label_number"),
                       QStringLiteral("status_labels_id"), QStringLiteral("organization_id"),
                       QStringLiteral("department_id"), QStringLiteral("number_doc")},
                      {{QStringLiteral("11"), QStringLiteral("100000001"), FStatus, QStringLiteral("4"),
                        QStringLiteral("4"), QStringLiteral("АП-0100")}});
    if (f == QLatin1String("labels_count_get"))
        return Answer({QStringLiteral("organization_name"), QStringLiteral("status_name"),
                       QStringLiteral("label_count")},
                      {{QStringLiteral("ГЛХУ"), QStringLiteral("Зарегистрирована"), QStringLiteral("10")}});
    if (f == QLatin1String("status_labels_get"))
        return Answer({QStringLiteral("status_labels_id"), QStringLiteral("status_name")},
                      {{QStringLiteral("1"), QStringLiteral("Зарегистрирована")},
                       {QStringLiteral("5"), QStringLiteral("Аннулирована")}});
    // Departments 4 and 7 both belong to organisation 4, and department 5 is its own organisation.
    // So three rows name two organisations, which the registration test counts.
    if (f == QLatin1String("departments_get"))
        return Answer(
            {QStringLiteral("department_id"), QStringLiteral("organization_id"),
             QStringLiteral("organization_name"), QStringLiteral("unp")},
            {{QStringLiteral("4"), QStringLiteral("4"), QStringLiteral("ГЛХУ"), QStringLiteral("200000011")},
             {QStringLiteral("7"), QStringLiteral("4"), QStringLiteral("ГЛХУ"), QStringLiteral("200000011")},
             {QStringLiteral("5"), QStringLiteral("5"), QStringLiteral("Озёрный"), QString()}});
    if (f == QLatin1String("label_supplier_get"))
        return Answer({QStringLiteral("label_supplier_id"), QStringLiteral("label_supplier_name")},
                      {{QStringLiteral("1"), QStringLiteral("Бирка-Сервис")}});
    if (f == QLatin1String("silva.users_get"))
        return Answer({QStringLiteral("user_id"), QStringLiteral("full_name")},
                      {{QStringLiteral("2"), QStringLiteral("Ковалёва Анна Сергеевна")}});
    // Offers two document types, 2601 and 2608; operationParameters expects only 2601 to reach the
    // change card.
    if (f == QLatin1String("classifier_value_get"))
        return Answer(
            {QStringLiteral("classifier_value_id"), QStringLiteral("short_name"),
             QStringLiteral("classifier_value_code")},
            {{QStringLiteral("2601"), QStringLiteral("Приказ"), QStringLiteral("D01")},
             {QStringLiteral("2608"), QStringLiteral("Складской документ"), QStringLiteral("D08")}});
    if (f == QLatin1String("label_operational_get") || f == QLatin1String("label_status_hist_get")) {
        QList<QStringList> rows;
        // Both history functions share one row layout; only the row count differs, taken from
        // FOperationRows or FHistoryRows.
        const int n = f == QLatin1String("label_operational_get") ? FOperationRows : FHistoryRows;
        for (int i = 0; i < n; ++i)
            rows << QStringList{QString::number(i + 1), QStringLiteral("запись")};
        return Answer({QStringLiteral("row_id"), QStringLiteral("status_name")}, rows);
    }
    if (f == QLatin1String("label_supplier_range_get"))
        return Answer(
            {QStringLiteral("label_supplier_range_id"), QStringLiteral("label_supplier_id"),
             QStringLiteral("label_supplier_range_from"), QStringLiteral("label_supplier_range_to")},
            {{QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("200")}});
    if (f == QLatin1String("silva.label_supplier_range_del"))
        return ResultAnswer(FDelCode);
    // Every other function, such as the insert, delete, status change and range save, gets a
    // success answer.
    return ResultAnswer(QStringLiteral("0"));
}

// Runs before each test function, so every test starts with a new server, recorder, directory and
// call list.
void TestLabels::init() {
    // Clears any http_proxy set in the environment before the forms contact the local server.
    qunsetenv("http_proxy");
    FDir = std::make_unique<QTemporaryDir>();
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    FCalls.clear();
    FStatus = QStringLiteral("1");
    FDelCode = QStringLiteral("0");
    // Each request is parsed and recorded before it is answered, so a call appears in FCalls even
    // when the form later rejects the answer.
    FServer = std::make_unique<TestGatewayServer>([this](const QByteArray& body) {
        const TGatewayCall c = ParseGatewayCall(body);
        FCalls << c;
        return Serve(c);
    });
    FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
    FResource->SessionInfo.HostName = FServer->url();
    FResource->SessionInfo.Shema = QStringLiteral("silva");
    FResource->SessionInfo.token_id = QStringLiteral("TOKEN");
    // Level 3 and department 4 are what the list sends as its second and third parameters when it
    // is shown.
    FResource->SessionInfo.UserLevel = 3;
    FResource->SessionInfo.UserDepId = 4;
    // Registers three form classes under their class names, so forms that are created by name
    // resolve to these types.
    TFormRegistry& registry = FResource->FormRegistry();
    registry.RegisterClass(QStringLiteral("TfrmLabelsAdd"),
                           [](const TFormArgs& a) -> QWidget* { return new TfrmLabelsAdd(a); });
    registry.RegisterClass(QStringLiteral("TfrmLabelsChange"),
                           [](const TFormArgs& a) -> QWidget* { return new TfrmLabelsChange(a); });
    registry.RegisterClass(QStringLiteral("TfrmLabelsHistory"),
                           [](const TFormArgs& a) -> QWidget* { return new TfrmLabelsHistory(a); });
}

// Tears down in reverse order of creation: the resource before its server, and the scope before
// the recorder it points to.
void TestLabels::cleanup() {
    FResource.reset();
    FServer.reset();
    FScope.reset();
    FRecorder.reset();
    FDir.reset();
}

// Counts the recorded calls to one function. Tests take a count before and after an action to see
// whether that action sent anything.
int TestLabels::CallCount(const QString& func) const {
    return static_cast<int>(std::count_if(FCalls.cbegin(), FCalls.cend(),
                                          [&func](const TGatewayCall& c) { return c.func == func; }));
}

// A label number must be exactly 9 or 12 characters, every one of them a digit from 0 to 9.
void TestLabels::numberRules_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::newRow("9 digits") << QStringLiteral("100000001") << true;
    QTest::newRow("12 digits") << QStringLiteral("000100000001") << true;
    // The value 999999999999 exceeds 2^32 = 4294967296, so LabelNumberValue must hold 64 bits to
    // equal text.toLongLong().
    QTest::newRow("12 digits beyond 32 bits") << QStringLiteral("999999999999") << true;
    QTest::newRow("11 digits") << QStringLiteral("10000000001") << false;
    QTest::newRow("9 characters with letters") << QStringLiteral("10000000A") << false;
    QTest::newRow("9 characters with a sign") << QStringLiteral("-10000000") << false;
    QTest::newRow("other script's digits") << QStringLiteral("١٠٠٠٠٠٠٠١") << false;
}

void TestLabels::numberRules() {
    QFETCH(QString, text);
    QFETCH(bool, number);
    QCOMPARE(IsLabelNumber(text), number);
    // The numeric value is checked only for accepted texts, where it must match the text read as a
    // 64-bit integer.
    if (number)
        QCOMPARE(LabelNumberValue(text).value(), text.toLongLong());
}

void TestLabels::rangeChecks_data() {
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    // The expected messages carry the "Информация: " caption in the form TRecorder writes them.
    const QString number = QStringLiteral("Информация: ") + LabelNumberMessage;
    const QString wrong = QStringLiteral("Информация: ") + LabelRangeWrongMessage;
    const QString mixed = QStringLiteral("Информация: ") + LabelMixedLengthsMessage;
    // Every common case runs once against the list filter and once against the registration
    // dialog; the row names start with "list: " or "dialog: ".
    for (const bool dialog : {false, true}) {
        const QByteArray where = dialog ? "dialog: " : "list: ";
        QTest::newRow(where + "equal")
            << dialog << QStringLiteral("100000005") << QStringLiteral("100000005") << QString() << QString();
        QTest::newRow(where + "12 digits") << dialog << QStringLiteral("000100000001")
                                           << QStringLiteral("000100000009") << QString() << QString();
        // Here "с" is one more than "по" (100000006 against 100000005), which both forms refuse as
        // a wrong range.
        QTest::newRow(where + "с = по + 1")
            << dialog << QStringLiteral("100000006") << QStringLiteral("100000005") << wrong
            << QStringLiteral("eNumberFrom");
        QTest::newRow(where + "11 digits")
            << dialog << QStringLiteral("10000000001") << QStringLiteral("10000000002") << number
            << QStringLiteral("eNumberFrom");
        QTest::newRow(where + "letters in по")
            << dialog << QStringLiteral("100000001") << QStringLiteral("1000000O2") << number
            << QStringLiteral("eNumberTo");
        // The bounds 100000001 and 000100000002 are in order numerically (100000001 < 100000002),
        // but 9 and 12 characters may not be mixed.
        QTest::newRow(where + "mixed lengths")
            << dialog << QStringLiteral("100000001") << QStringLiteral("000100000002") << mixed
            << QStringLiteral("eNumberFrom");
    }
    // The list needs both bounds or neither. Either bound alone gives the wrong-range message, and
    // focus goes to "с" even when only "по" was filled.
    QTest::newRow("list: по alone") << false << QString() << QStringLiteral("100000005") << wrong
                                    << QStringLiteral("eNumberFrom");
    QTest::newRow("list: с alone") << false << QStringLiteral("100000005") << QString() << wrong
                                   << QStringLiteral("eNumberFrom");
    // In the dialog an empty "по" means a single label, so "с" is sent as both bounds.
    QTest::newRow("dialog: по empty takes с")
        << true << QStringLiteral("100000005") << QString() << QString() << QString();
    // In the dialog an empty "с" is refused as an invalid number.
    QTest::newRow("dialog: nothing") << true << QString() << QString() << number
                                     << QStringLiteral("eNumberFrom");
}

void TestLabels::rangeChecks() {
    QFETCH(bool, dialog);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    // The dialog is expected to send labels_ins when it saves; the list is expected to send
    // labels_get when it filters.
    const QString call = dialog ? QStringLiteral("labels_ins") : QStringLiteral("labels_get");
    std::unique_ptr<QWidget> form;
    QWidget *fromEdit = nullptr, *toEdit = nullptr;
    std::function<void()> run;
    if (dialog) {
        auto* add = new TfrmLabelsAdd({});
        form.reset(add);
        add->InitCard(TfrmLabelsAdd::ModeCreate, nullptr);
        add->show();
        // Department and supplier are filled, so only the numbers can stop the save.
        add->lcbDepartment->setEditValue(4);
        add->lcbSupplier->setEditValue(1);
        add->eNumberFrom->setText(from);
        add->eNumberTo->setText(to);
        fromEdit = add->eNumberFrom;
        toEdit = add->eNumberTo;
        run = [add] { add->Save(); };
    } else {
        auto* list = new TfrmLabels({});
        form.reset(list);
        list->show();
        list->eLabel_From->setText(from);
        list->eLabel_To->setText(to);
        fromEdit = list->eLabel_From;
        toEdit = list->eLabel_To;
        run = [list] { list->actGoFilter->trigger(); };
    }
    // The messages are cleared and the call count is taken after the form is shown, so the reads
    // made on show do not count.
    FRecorder->messages.clear();
    const int before = CallCount(call);
    run();
    if (message.isEmpty()) {
        QCOMPARE(FRecorder->messages, QStringList());
        QCOMPARE(CallCount(call), before + 1);
        if (dialog)
            QCOMPARE(FCalls.last().params.mid(3), (QStringList{from, to.isEmpty() ? from : to}));
    } else {
        QCOMPARE(FRecorder->messages, QStringList{message});
        QCOMPARE(CallCount(call), before);
        // On refusal, focus goes to the field named in the row, so the clerk lands on the faulty
        // bound.
        QCOMPARE(form->focusWidget(), focus == QLatin1String("eNumberTo") ? toEdit : fromEdit);
    }
}

void TestLabels::bigSelectionRefusedBelowLevelThree() {
    // A level-2 user of department 2 may not run an open selection.
    FResource->SessionInfo.UserLevel = 2;
    FResource->SessionInfo.UserDepId = 2;
    TfrmLabels list({});
    list.show();
    // A status alone does not count as a selection parameter, so the refusal still comes.
    list.lcbStatus_Labels->setEditValue(1);
    FRecorder->messages.clear();
    const int before = CallCount(QStringLiteral("labels_get"));
    list.actGoFilter->trigger();
    QCOMPARE(FRecorder->messages,
             QStringList{QStringLiteral(
                 "Информация: Большая выборка. Необходимо заполнить хоть один параметр отбора.")});
    QCOMPARE(CallCount(QStringLiteral("labels_get")), before);

    // A document number is enough; a level-2 user who gives one is sent level 0.
    list.eNumber_Doc->setText(QStringLiteral(" АП-0100 "));
    list.actGoFilter->trigger();
    QCOMPARE(CallCount(QStringLiteral("labels_get")), before + 1);
    // The entry before last is read because each filter sends labels_get and then
    // labels_count_get. Parameters 1 to 5 are: department 2, level 0, index 3 empty, the document
    // number with its spaces trimmed, and "с" empty. Empty parameters travel as ~NULL.
    QCOMPARE(FCalls.at(FCalls.size() - 2).params.mid(1, 5),
             (QStringList{QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("~NULL"),
                          QStringLiteral("АП-0100"), QStringLiteral("~NULL")}));
}

void TestLabels::tenParametersOnShowAndOnFilter() {
    TfrmLabels list({});
    list.show();
    // Finds the first labels_get, the one sent when the form is shown.
    const auto first = std::find_if(FCalls.cbegin(), FCalls.cend(), [](const TGatewayCall& c) {
        return c.func == QLatin1String("labels_get");
    });
    QVERIFY(first != FCalls.cend());
    // On show the list sends the token, department 4, level 3, five ~NULL values for the unset
    // fields, and today as both date bounds.
    const QStringList shown{QStringLiteral("TOKEN"),
                            QStringLiteral("4"),
                            QStringLiteral("3"),
                            QStringLiteral("~NULL"),
                            QStringLiteral("~NULL"),
                            QStringLiteral("~NULL"),
                            QStringLiteral("~NULL"),
                            QStringLiteral("~NULL"),
                            Today(),
                            Today()};
    QCOMPARE(first->params, shown);
    // labels_count_get follows directly, with identical parameters.
    QCOMPARE(FCalls.at(static_cast<int>(first - FCalls.cbegin()) + 1).func,
             QStringLiteral("labels_count_get"));
    QCOMPARE(FCalls.at(static_cast<int>(first - FCalls.cbegin()) + 1).params, shown);
    // The summary set holds the single row that labels_count_get returned.
    QCOMPARE(list.CountRows()->RecordCount(), 1);

    // Both sets get the same ten parameters; open dates take the outer bounds.
    list.lcbStatus_Labels->setEditValue(5);
    list.eLabel_From->setText(QStringLiteral("000100000001"));
    list.eLabel_To->setText(QStringLiteral("000100000009"));
    list.deDate_From->setEditValue(QVariant());
    list.deDate_To->setEditValue(QVariant());
    list.actGoFilter->trigger();
    // Once filter fields are set, level 3 is sent as 0. Indices 5 and 6 carry the range with its
    // leading zeros kept, index 7 carries status 5, and the cleared dates become 2015-01-01 and
    // 2030-12-31.
    const QStringList filtered{
        QStringLiteral("TOKEN"),        QStringLiteral("4"),     QStringLiteral("0"),
        QStringLiteral("~NULL"),        QStringLiteral("~NULL"), QStringLiteral("000100000001"),
        QStringLiteral("000100000009"), QStringLiteral("5"),     QStringLiteral("2015-01-01"),
        QStringLiteral("2030-12-31")};
    QCOMPARE(FCalls.at(FCalls.size() - 2).func, QStringLiteral("labels_get"));
    QCOMPARE(FCalls.at(FCalls.size() - 2).params, filtered);
    QCOMPARE(FCalls.last().func, QStringLiteral("labels_count_get"));
    QCOMPARE(FCalls.last().params, filtered);
    QVERIFY(!list.pbLoad->isVisible());
}

void TestLabels::operationsPerStatus_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<bool>("deletable");
    // Each row gives the operation names the change card should offer, in order, and whether the
    // label may be deleted; only statuses 1 and 6 are deletable.
    QTest::newRow("1 registered") << QStringLiteral("1") << QStringList{QStringLiteral("Закрепить")} << true;
    QTest::newRow("2 fixed") << QStringLiteral("2")
                             << QStringList{QStringLiteral("Распределить"), QStringLiteral("Зарезервировать"),
                                            QStringLiteral("Аннулировать")}
                             << false;
    QTest::newRow("3 distributed") << QStringLiteral("3")
                                   << QStringList{QStringLiteral("Зарезервировать"),
                                                  QStringLiteral("Аннулировать")}
                                   << false;
    // Statuses 4 and 5 offer no operation, so editing is disabled for them.
    QTest::newRow("4 used") << QStringLiteral("4") << QStringList() << false;
    QTest::newRow("5 cancelled") << QStringLiteral("5") << QStringList() << false;
    QTest::newRow("6 reserved") << QStringLiteral("6")
                                << QStringList{QStringLiteral("Закрепить"), QStringLiteral("Распределить"),
                                               QStringLiteral("Аннулировать")}
                                << true;
}

void TestLabels::operationsPerStatus() {
    QFETCH(QString, status);
    QFETCH(QStringList, offered);
    QFETCH(bool, deletable);
    // The status is set before the list is built, because showing the list reads the label row.
    FStatus = status;
    TTestLabels list(TFormArgs{});
    list.SetpPermitsStr(QStringLiteral("1,2,4,5"));
    list.show();
    QVERIFY(list.HasRows());
    QCOMPARE(list.actEdit->isEnabled(), !offered.isEmpty());
    QCOMPARE(list.actDel->isEnabled(), deletable);
    QVERIFY(list.actNew->isEnabled());
    QVERIFY(list.actShowHistory->isEnabled());
    QVERIFY(list.actOpenDocStorage->isEnabled());
    if (offered.isEmpty())
        return;
    QStringList names;
    int chosen = -1;
    QString from;
    bool locked = false;
    // Records the offered names, the chosen index, "с" and whether "с" is read-only. The card is
    // then rejected, so no status change is sent.
    list.OnCard = [&](TfmBaseGridCard* card) -> int {
        const auto* change = qobject_cast<TfrmLabelsChange*>(card);
        for (int i = 0; change && i < change->lcbStatus->count(); ++i)
            names << change->lcbStatus->itemText(i);
        if (change) {
            chosen = change->lcbStatus->currentIndex();
            from = change->eNumberFrom->text();
            locked = change->eNumberFrom->isReadOnly();
        }
        return QDialog::Rejected;
    };
    list.actEdit->trigger();
    QCOMPARE(names, offered);
    // The first offered operation is chosen; the range starts at the label, locked.
    QCOMPARE(chosen, 0);
    QCOMPARE(from, QStringLiteral("100000001"));
    QVERIFY(locked);
}

void TestLabels::rangeIsDeletedByOneCall() {
    // The default status "1" makes the label deletable.
    TTestLabels list(TFormArgs{});
    list.SetpPermitsStr(QStringLiteral("1,2,4,5"));
    list.show();
    QString title, button;
    int organisation = 0;
    bool locked = false;
    list.OnCard = [&](TfmBaseGridCard* card) -> int {
        auto* add = qobject_cast<TfrmLabelsAdd*>(card);
        title = card->windowTitle();
        if (!add)
            return QDialog::Rejected;
        organisation = add->lcbDepartment->editValue().toInt();
        locked = add->eNumberFrom->isReadOnly();
        button = add->btnSave->text();
        // Only "по" is changed; "с" stays at the label's own number, 100000001.
        add->eNumberTo->setText(QStringLiteral("100000010"));
        return add->Save() ? QDialog::Accepted : QDialog::Rejected;
    };
    // The call list is cleared, so the count and the searches below see only what the deletion
    // sent.
    FCalls.clear();
    list.actDel->trigger();
    QCOMPARE(title, QStringLiteral("Удаление"));
    // The organisation and the range come from the label; only "по" may change.
    QCOMPARE(organisation, 4);
    QVERIFY(locked);
    QCOMPARE(button, QStringLiteral("Удалить и закрыть"));
    QCOMPARE(CallCount(QStringLiteral("labels_del")), 1);
    const auto del = std::find_if(FCalls.cbegin(), FCalls.cend(), [](const TGatewayCall& c) {
        return c.func == QLatin1String("labels_del");
    });
    // The deletion sends the token, organisation 4 and the range 100000001 to 100000010, with no
    // supplier, unlike the insert.
    QCOMPARE(del->params, (QStringList{QStringLiteral("TOKEN"), QStringLiteral("4"),
                                       QStringLiteral("100000001"), QStringLiteral("100000010")}));
    // Afterwards the list only reads both sets again.
    QCOMPARE(FCalls.at(FCalls.size() - 2).func, QStringLiteral("labels_get"));
    QCOMPARE(FCalls.last().func, QStringLiteral("labels_count_get"));
}

void TestLabels::registrationSendsKnownOrganisationsAndShowsTheNewRange() {
    TTestLabels list(TFormArgs{});
    list.SetpPermitsStr(QStringLiteral("1,2,4,5"));
    list.show();
    // The document number is set here so the test can check that registering clears it.
    list.eNumber_Doc->setText(QStringLiteral("АП-0100"));
    int organisations = 0;
    list.OnCard = [&organisations](TfmBaseGridCard* card) -> int {
        auto* add = qobject_cast<TfrmLabelsAdd*>(card);
        if (!add)
            return QDialog::Rejected;
        // The organisations are counted before one is chosen.
        organisations = add->lcbDepartment->count();
        add->lcbDepartment->setEditValue(4);
        add->lcbSupplier->setEditValue(1);
        add->eNumberFrom->setText(QStringLiteral("100000500"));
        add->eNumberTo->setText(QStringLiteral("100000599"));
        return add->Save() ? QDialog::Accepted : QDialog::Rejected;
    };
    FCalls.clear();
    list.actNew->trigger();
    const auto deps = std::find_if(FCalls.cbegin(), FCalls.cend(), [](const TGatewayCall& c) {
        return c.func == QLatin1String("departments_get");
    });
    QVERIFY(deps != FCalls.cend());
    // Sent as the server knows it, and shown once per organisation.
    QCOMPARE(deps->params, (QStringList{QStringLiteral("TOKEN"), LabelForestUsersFields,
                                        LabelForestUsersValues, LabelForestUsersOperators}));
    // Checks that the values sent include the organisation subquery built from level_parent and
    // UNP.
    QVERIFY(LabelForestUsersValues.contains(QStringLiteral(
        "(SELECT d1.organization_id FROM departments d1 WHERE (d1.level_parent = 3 OR (o.UNP is not "
        "null or ((d1.level_parent = 4 AND (SELECT d2.level_parent FROM departments d2 WHERE "
        "d2.department_id = d1.parent_id) < 3)))))")));
    // Three department rows name organisations 4 and 5, so the dialog lists two entries.
    QCOMPARE(organisations, 2);
    const auto ins = std::find_if(FCalls.cbegin(), FCalls.cend(), [](const TGatewayCall& c) {
        return c.func == QLatin1String("labels_ins");
    });
    QVERIFY(ins != FCalls.cend());
    // The insert sends the token, department 4, supplier 1 and the new range.
    QCOMPARE(ins->params, (QStringList{QStringLiteral("TOKEN"), QStringLiteral("4"), QStringLiteral("1"),
                                       QStringLiteral("100000500"), QStringLiteral("100000599")}));
    // After saving, the list filter holds the new range and the document number is cleared, so the
    // refresh shows exactly the registered labels.
    QCOMPARE(list.eLabel_From->text(), QStringLiteral("100000500"));
    QCOMPARE(list.eLabel_To->text(), QStringLiteral("100000599"));
    QVERIFY(list.eNumber_Doc->text().isEmpty());
    QCOMPARE(FCalls.at(FCalls.size() - 2).func, QStringLiteral("labels_get"));
    // The reload sends index 4 as ~NULL, then the new range, status ~NULL, and today as both
    // dates.
    QCOMPARE(FCalls.at(FCalls.size() - 2).params.mid(4),
             (QStringList{QStringLiteral("~NULL"), QStringLiteral("100000500"), QStringLiteral("100000599"),
                          QStringLiteral("~NULL"), Today(), Today()}));
}

void TestLabels::unknownModesAreRefused() {
    // TfrmLabelsAdd::InitCard throws std::runtime_error for mode 1; the message text is compared
    // exactly.
    TfrmLabelsAdd add({});
    try {
        add.InitCard(1, nullptr);
        QFAIL("mode 1 accepted");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Неизвестный решим работы с бирками"));
    }
    // The range card accepts modes 0 and 1 and ModeDelete elsewhere in these tests; mode 3 throws.
    TfrmLabelSupplierRangeAdd range({});
    try {
        range.InitCard(3, nullptr);
        QFAIL("mode 3 accepted");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Unknown workMode"));
    }
}

void TestLabels::operationParameters_data() {
    QTest::addColumn<int>("target");
    // Each sent list has nine parameters: token, target status, organisation, user, document type,
    // document number, document date, "с" and "по".
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("missing");
    const QString t = QStringLiteral("TOKEN");
    const QString n = QStringLiteral("~NULL");
    const QString from = QStringLiteral("100000001");
    const QString to = QStringLiteral("100000003");
    QTest::newRow("distribute: organisation and user chosen")
        << 3
        << QStringList{t, QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("2"), n, n, n, from, to}
        << QString();
    // Reserving sends no organisation and no user, although the card shows organisation 4.
    QTest::newRow("reserve: no organisation")
        << 6 << QStringList{t, QStringLiteral("6"), n, n, n, n, n, from, to} << QString();
    QTest::newRow("cancel: the label's organisation and the basis")
        << 5 << QStringList{t,
                            QStringLiteral("5"),
                            QStringLiteral("4"),
                            n,
                            QStringLiteral("2601"),
                            QStringLiteral("П-7"),
                            Today(),
                            from,
                            to}
        << QString();
    // An empty list in sent means no call is expected; only the message in missing should appear.
    QTest::newRow("cancel without a basis number")
        << 5 << QStringList() << QStringLiteral("Информация: Поле \"Номер\" должно иметь значение.");
    QTest::newRow("distribute without a user")
        << 3 << QStringList()
        << QStringLiteral("Информация: Поле \"Ответственный сотрудник\" должно иметь значение.");
}

void TestLabels::operationParameters() {
    QFETCH(int, target);
    QFETCH(QStringList, sent);
    QFETCH(QString, missing);
    // Status 2 offers distribution, reservation and cancellation, so every target below can be
    // chosen.
    FStatus = QStringLiteral("2");
    TfrmLabels list({});
    list.show();
    TfrmLabelsChange change({});
    // Mode 1 on the list's data source makes the card start from the list's current label,
    // 100000001.
    change.InitCard(1, list.DbBase());
    QVERIFY(change.ChooseTarget(target));
    // Sets "по" so the range is 100000001 to 100000003.
    change.eNumberTo->setText(QStringLiteral("100000003"));
    // The types offered leave out the use on a storage document.
    QCOMPARE(change.lcbDocType->count(), 1);
    // The document type is set for cancellation and for both failing rows. The number is set only
    // for a successful cancellation, and the user only for a successful distribution, so each
    // failing row lacks exactly one field.
    if (!missing.isEmpty() || target == LabelStatus::Cancelled)
        change.lcbDocType->setEditValue(2601);
    if (missing.isEmpty() && target == LabelStatus::Cancelled)
        change.eDocNum->setText(QStringLiteral("П-7"));
    if (missing.isEmpty() && target == LabelStatus::Distributed)
        change.lcbUser->setEditValue(2);
    // The card shows the label's organisation, 4, whichever target was chosen.
    QCOMPARE(change.lcbDepartment->editValue().toInt(), 4);
    FRecorder->messages.clear();
    const int before = CallCount(QStringLiteral("labels_change_status"));
    const bool saved = change.Save();
    QCOMPARE(saved, missing.isEmpty());
    if (saved) {
        QCOMPARE(FCalls.last().func, QStringLiteral("labels_change_status"));
        QCOMPARE(FCalls.last().params, sent);
    } else {
        QCOMPARE(FRecorder->messages, QStringList{missing});
        // A refused save raises exactly the one message and sends no status change.
        QCOMPARE(CallCount(QStringLiteral("labels_change_status")), before);
    }
}

void TestLabels::historyLevels_data() {
    QTest::addColumn<int>("operations");
    QTest::addColumn<int>("statuses");
    QTest::addColumn<bool>("tabs");
    QTest::addColumn<QString>("first");
    // The status tab comes first when it has rows; the operations tab is current only when there
    // are no statuses.
    QTest::newRow("statuses only") << 0 << 3 << false << QStringLiteral("grStatusHist");
    QTest::newRow("both") << 2 << 3 << true << QStringLiteral("grStatusHist");
    QTest::newRow("operations only") << 2 << 0 << false << QStringLiteral("grOperations");
}

void TestLabels::historyLevels() {
    QFETCH(int, operations);
    QFETCH(int, statuses);
    QFETCH(bool, tabs);
    QFETCH(QString, first);
    FOperationRows = operations;
    FHistoryRows = statuses;
    // The label id 11 is passed in the form arguments and reaches the server.
    TfrmLabelsHistory history({nullptr, QVariant(11), false, false, QStringLiteral("frmLabelsHistory")});
    history.show();
    // The last history read sends the token and label id 11.
    QCOMPARE(FCalls.last().params, (QStringList{QStringLiteral("TOKEN"), QStringLiteral("11")}));
    QCOMPARE(history.OperationCount(), operations);
    QCOMPARE(history.StatusCount(), statuses);
    // The tab bar is visible only when both levels have rows.
    QCOMPARE(history.tcLevels->tabBar()->isVisible(), tabs);
    QCOMPARE(history.tcLevels->currentWidget()->objectName(), first);
}

void TestLabels::supplierRangeFilter() {
    TfrmLabelSupplierRange list({});
    list.lcbSupplier->setEditValue(1);
    // Supplier state index 1 turns into True and range state index 2 into False in the filter.
    list.cbSupplierState->setCurrentIndex(1);
    list.cbRangeState->setCurrentIndex(2);
    // The value "-5" appears nowhere in the fields or values built below.
    list.eNumberFrom->setText(QStringLiteral("-5"));
    list.eNumberTo->setText(QStringLiteral("200"));
    // A number inside a range is searched for by putting 150 itself in the field position and the
    // two range columns as the bounds of a between.
    list.eNumberIn->setText(QStringLiteral("150"));
    // Fields, values and operators are joined with "~" and stay aligned by position; for example,
    // the fifth field, value and operator together form 150 between from and to.
    const TFilterParams f = list.RangeFilter();
    QCOMPARE(f.fields,
             QStringLiteral("ls.label_supplier_id~ls.label_supplier_is_act~lr.label_supplier_range_is_act~"
                            "lr.label_supplier_range_to~150"));
    QCOMPARE(f.values,
             QStringLiteral("1~True~False~200~lr.label_supplier_range_from and lr.label_supplier_range_to"));
    QCOMPARE(f.operators, QStringLiteral("=~=~=~=~between"));

    list.show();
    list.actGoFilter->trigger();
    QVERIFY(list.HasRows());
    TfrmLabelSupplierRangeAdd edit({});
    // Mode 1 edits the list's current row: range 3 of supplier 1, numbered 100 to 200.
    edit.InitCard(1, list.DbBase());
    QCOMPARE(edit.windowTitle(), QStringLiteral("Редактирование"));
    // An edit sends the is_act flag as 0 and the range id 3 at the end of the values.
    QCOMPARE(
        edit.SaveParams(),
        (QStringList{QStringLiteral("TOKEN"),
                     QStringLiteral("label_supplier_id~label_supplier_range_from~label_supplier_range_to~"
                                    "label_supplier_range_is_act~label_supplier_range_id"),
                     QStringLiteral("1~100~200~0~3")}));
    TfrmLabelSupplierRangeAdd created({});
    created.InitCard(0, list.DbBase());
    created.lcbSupplier->setEditValue(1);
    created.eNumberFrom->setText(QStringLiteral("300"));
    // A "с" of 300 above a "по" of 299 is refused with a message, and nothing is saved.
    created.eNumberTo->setText(QStringLiteral("299"));
    QVERIFY(!created.Save());
    QCOMPARE(FRecorder->messages.last(),
             QStringLiteral("Информация: Не корректно задан диапазон номеров бирок."));
    created.eNumberTo->setText(QStringLiteral("400"));
    QVERIFY(created.Save());
    // A new range sends no id, and its is_act is 1.
    QCOMPARE(FCalls.last().params.value(2), QStringLiteral("1~300~400~1"));
}

void TestLabels::supplierRangeDeletionFailureIsTold() {
    TfrmLabelSupplierRange list({});
    list.show();
    list.actGoFilter->trigger();
    // The error code is set after the filter has run, so only the deletion fails.
    FDelCode = QStringLiteral("23503");
    TfrmLabelSupplierRangeAdd del({});
    del.InitCard(TfrmLabelSupplierRangeAdd::ModeDelete, list.DbBase());
    QCOMPARE(del.windowTitle(), QStringLiteral("Удаление"));
    // The range number cannot be changed in delete mode.
    QVERIFY(!del.eNumberFrom->isEnabled());
    QVERIFY(!del.Save());
    QCOMPARE(FCalls.last().func, QStringLiteral("silva.label_supplier_range_del"));
    QCOMPARE(FCalls.last().params, (QStringList{QStringLiteral("TOKEN"), QStringLiteral("3")}));
    // The warning joins a fixed text, a newline and the server's r_errtext.
    QCOMPARE(FRecorder->messages.last(), QStringLiteral("Внимание!: Запись не удалена!\nОтказано"));
    // The same card can save again; with code 0 the deletion succeeds.
    FDelCode = QStringLiteral("0");
    QVERIFY(del.Save());
}

void TestLabels::everyControlIsNamed() {
    // Status 2 gives the change card a label from which cancellation is offered.
    FStatus = QStringLiteral("2");
    TfrmLabels list({});
    list.show();
    QCOMPARE(NamelessControls(&list), QStringList());
    TfrmLabelsAdd add({});
    add.InitCard(0, nullptr);
    add.show();
    QCOMPARE(NamelessControls(&add), QStringList());
    TfrmLabelsChange change({});
    change.InitCard(1, list.DbBase());
    // Choosing cancellation before showing the card puts the controls for that target among those
    // checked.
    change.ChooseTarget(LabelStatus::Cancelled);
    change.show();
    QCOMPARE(NamelessControls(&change), QStringList());
    TfrmLabelsHistory history({});
    history.show();
    QCOMPARE(NamelessControls(&history), QStringList());
    TfrmLabelSupplierRange ranges({});
    ranges.show();
    QCOMPARE(NamelessControls(&ranges), QStringList());
    TfrmLabelSupplierRangeAdd range({});
    range.InitCard(0, nullptr);
    range.show();
    QCOMPARE(NamelessControls(&range), QStringList());
}

// QTEST_MAIN creates the application and runs every private slot in turn, calling init before each
// test function and cleanup after it.
QTEST_MAIN(TestLabels)
#include "tst_labels.moc"
