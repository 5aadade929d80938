// The base card form: form descriptions and their five error texts, control rules, permissions,
// the saving protocol against a stand-in gateway, the call log, the returned selection, the
// read-only and modified states, the queued self-close and the card save.

#include "../gateway/TestGatewayServer.h"
#include "TClientDataSet.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uFormState.h"
#include "uGridTypes.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmBaseForm.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Routes every message request to lists instead of a dialog, so tests can read back what the form
// would have shown and steer its yes/no questions through a fixed answer. init installs one
// through ScopedMessageHandler for each test slot.
class TRecorder : public TMessageHandler {
public:
    // Appends "caption: message" to messages and the image code to images in the same call, so
    // entry i of both lists belongs to the same request. It then returns answer as the user's
    // choice.
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        images << r.image;
        return answer;
    }
    QStringList messages;
    QList<int> images;
    // Defaults to mrYes. Tests set mrNo before an action to take the refusing branch of a
    // question, as restoreLayoutAsksAndDeletes and cardCloseQuestion do.
    int answer = mrYes;
};

// A card of organisations: the description's head and fields are those the saving tests use.
const QString OrgXml = QStringLiteral(
    R"(<sprav id="31" category="НСИ" name="Организации" tablename="silva.orgs" keyfield="org_id" listfield="name" namesys="frmOrgs" multiselect="false">)"
    R"(<fields-list>)"
    R"(<field orderid="1" name="org_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>)"
    R"(<field orderid="2" name="name" datatype="ftString" sort="asc" title="Наименование" size="100" width="200" readonly="false" visible="true" genparam="true" group="false" footerkind="SKCOUNT" footerformat="n"/>)"
    R"(<field orderid="3" name="date_reg" datatype="ftDate" sort="" title="Дата" size="0" width="0" readonly="false" visible="true" genparam="true" group="false"/>)"
    R"(<field orderid="4" name="note" datatype="ftString" sort="" title="Примечание" size="100" width="0" readonly="false" visible="true" genparam="true" group="false"/>)"
    R"(<field orderid="5" name="update_note" datatype="ftString" sort="" title="Причина" size="100" width="0" readonly="false" visible="true" genparam="true" group="false"/>)"
    R"(<field orderid="6" name="volume" datatype="ftFloat" sort="" title="Объём" size="0" width="0" readonly="false" visible="true" genparam="false" group="true" groupfooterkind="skSum" groupfooterformat="0.00"/>)"
    R"(</fields-list>)"
    R"(<controls-list><documentTypes>)"
    R"(<documentType doctype="1"><controls>)"
    R"(<control name="liNumber" caption="Номер акта" visible="false"/>)"
    R"(<control name="liDate" caption="Дата акта" required="true" enabled="nonsense"/>)"
    R"(</controls></documentType>)"
    R"(<documentType doctype="2"><controls><control name="LINUMBER" caption="Номер ТТН" readonly="true"/></controls></documentType>)"
    R"(</documentTypes></controls-list>)"
    R"(<gridsExt-list>)"
    R"(<grid><field orderid="1" name="line_id" datatype="ftLargeint" sort="" title="Строка" size="0" width="0" readonly="true" visible="true" genparam="false" group="false"/></grid>)"
    R"(<grid/>)"
    R"(<grid><field orderid="1" name="x" datatype="ftWhatever" sort="" title="X" size="5" width="0" readonly="false" visible="true" genparam="false" group="false"/></grid>)"
    R"(</gridsExt-list></sprav>)");

// A form that lets the tests reach what descendants reach.
class TfrmProbe : public TfmBaseForm {
    Q_OBJECT
public:
    // Passes the arguments through unchanged, so the probe is built exactly like its base.
    explicit TfrmProbe(const TFormArgs& a)
        : TfmBaseForm(a) {}
    // Replaces FRetValue with a fresh TMultiArray and writes row i's pairs through
    // Item(i)->Item(key). A key absent from a row is never written, which returnedSelection relies
    // on when it expects an invalid value for row 1's "name".
    void SetReturnRows(const QList<QVariantMap>& rows) {
        FRetValue = TMultiArray::New();
        for (int i = 0; i < rows.size(); ++i)
            for (auto it = rows[i].cbegin(); it != rows[i].cend(); ++it)
                FRetValue->Item(i)->Item(it.key())->SetAsVariant(it.value());
    }
    // Counts the calls so permitsFromFormSettingsAtShow can check that two shows build the reports
    // menu only once.
    void CreateMenuPlugins() override { ++pluginMenus; }
    // An empty std::function converts to false, so a probe without closeAnswer always allows
    // closing. Once closeAnswer is set, its result decides.
    bool CanCloseForm() override { return closeAnswer ? closeAnswer() : true; }
    int pluginMenus = 0;
    std::function<bool()> closeAnswer;
};

// A reference book that is chosen from at once: the row of key 42, or Cancel for key 0.
class TfmSpravProbe : public TfrmProbe {
    Q_OBJECT
public:
    // Loads OrgXml first, so LocateID and FormName are read from a form that has its description.
    // They are copied into the statics at construction, which lets lookupThroughFactory check what
    // the factory handed to the form before it was shown.
    explicit TfmSpravProbe(const TFormArgs& a)
        : TfrmProbe(a) {
        GetSettingForm(OrgXml);
        seenKey = LocateID();
        seenName = FormName();
    }
    // Static, so the values outlive the form that OpenSpravLookup creates and frees. They are
    // overwritten by each new instance.
    static inline QVariant seenKey;
    static inline QString seenName;

protected:
    // Chooses after the base show, on a zero-delay timer, so accept or reject runs inside the
    // dialog's own event loop rather than before it starts. Key 0 rejects. Any other key returns
    // one row with org_id 42 and accepts. The timer has this as its context, so Qt drops the call
    // if the form is gone first.
    void showEvent(QShowEvent* e) override {
        TfrmProbe::showEvent(e);
        QTimer::singleShot(0, this, [this] {
            if (seenKey.toInt() == 0) {
                reject();
                return;
            }
            SetReturnRows(
                {{{QStringLiteral("org_id"), 42}, {QStringLiteral("name"), QStringLiteral("Выбранная")}}});
            accept();
        });
    }
};

// The answer of a list or saving function, from the function's name and its parameters.
using TAnswerer = std::function<QByteArray(const QString& func, const QStringList& params)>;

// Reads params.field_data of one decoded call. Strings are kept as they are, and an object becomes
// "~" followed by its "param" value. For example, {"param":"NULL"} reads as "~NULL", so expected
// lists can be compared as plain strings.
QStringList ParamsOf(const QJsonObject& call) {
    QStringList out;
    for (const QJsonValue& v :
         call.value(QStringLiteral("params")).toObject().value(QStringLiteral("field_data")).toArray())
        out << (v.isObject() ? QStringLiteral("~") + v.toObject().value(QStringLiteral("param")).toString()
                             : v.toString());
    return out;
}

// Builds a gateway answer with an empty error array, the column names and types, a field_size of
// "100" per column, and the data rows as arrays of strings. Rows({"a"},{"ftString"},{{"x"}}) gives
// one column "a" holding one row "x". An empty data list gives the columns with no rows.
QByteArray Rows(const QStringList& names, const QStringList& types, const QList<QStringList>& data) {
    QJsonArray sizes, rows;
    for (int i = 0; i < names.size(); ++i)
        sizes.append(QStringLiteral("100"));
    for (const QStringList& r : data)
        rows.append(QJsonArray::fromStringList(r));
    QJsonObject o{{QStringLiteral("error"), QJsonArray()},
                  {QStringLiteral("field_names"), QJsonArray::fromStringList(names)},
                  {QStringLiteral("field_type"), QJsonArray::fromStringList(types)},
                  {QStringLiteral("field_size"), sizes},
                  {QStringLiteral("data"), rows}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// One-row save answer with r_errcode, r_errtext, r_rows and r_id. ("0","","1","99") is the default
// success. failedSavesStopAndKeepQueue varies each of the four values in turn to reach a different
// failure message.
QByteArray SaveAnswer(const QString& code, const QString& text, const QString& rows, const QString& id) {
    return Rows({QStringLiteral("r_errcode"), QStringLiteral("r_errtext"), QStringLiteral("r_rows"),
                 QStringLiteral("r_id")},
                {QStringLiteral("ftString"), QStringLiteral("ftString"), QStringLiteral("ftInteger"),
                 QStringLiteral("ftInteger")},
                {{code, text, rows, id}});
}

// Three rows with keys 15, 16 and 17 in OrgXml's six columns. Row 15 carries a date and a volume,
// row 16 a note "n", and the rest are empty. Every default "_get" answer returns these rows, so a
// list that is re-run always comes back with three rows.
QByteArray OrgRows() {
    return Rows(
        {QStringLiteral("org_id"), QStringLiteral("name"), QStringLiteral("date_reg"), QStringLiteral("note"),
         QStringLiteral("update_note"), QStringLiteral("volume")},
        {QStringLiteral("ftInteger"), QStringLiteral("ftString"), QStringLiteral("ftDate"),
         QStringLiteral("ftString"), QStringLiteral("ftString"), QStringLiteral("ftFloat")},
        {{QStringLiteral("15"), QStringLiteral("Борки"), QStringLiteral("2024-03-05"), QString(), QString(),
          QStringLiteral("1.5")},
         {QStringLiteral("16"), QStringLiteral("Лунинец"), QString(), QStringLiteral("n"), QString(),
          QString()},
         {QStringLiteral("17"), QStringLiteral("Пинск"), QString(), QString(), QString(), QString()}});
}

} // namespace

// Each slot runs between init and cleanup, so every test gets its own temporary directory,
// resource, recorder, gateway server and default answerer, and nothing recorded leaks from one
// test into the next.
class TestBaseForm : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void parsesWholeDescription();
    void descriptionErrors_data();
    void descriptionErrors();
    void findsControlRuleByTypeAndName();

    void permitsBySubstring_data();
    void permitsBySubstring();
    void permitsFromFormSettingsAtShow();

    void buildSetParams();
    void buildSetParamsRefusesRowsItCannotSend();
    void commitsTwoQueuedChangesInOrder();
    void refusedDeleteRestoresRow();
    void failedSavesStopAndKeepQueue_data();
    void failedSavesStopAndKeepQueue();
    void actionNotFittingFunctionStays();

    void callLogLinesAndTrimming();
    void emptyAnswerGetsDescriptionColumns();
    void missingExtraGrid();
    void descriptionOfAnotherForm();
    void queuesCurrentRow();
    void clearActionEmptiesFocusedEditor();
    void viewFromTable_data();
    void viewFromTable();

    void returnedSelection();
    void lookupThroughFactory();
    void editorBindingsStoredAndRestored();

    void readOnlyRefusesModification();
    void unsavedChangesRefuseClose();
    void queuedSelfClose();
    void restoreLayoutAsksAndDeletes();
    void staleLayoutDropped_data();
    void staleLayoutDropped();
    void gridColumnsFromDescription();

    void cardSaveRetriesWithoutDuplicate();
    void cardCloseQuestion();
    void cardShowFillsAndStoresBindings();
    void gridViewActionsFollowFocus();

private:
    // Builds the form under test named frmOrgs. An empty xml skips GetSettingForm, so a test can
    // feed its own description and see the only messages it causes.
    std::unique_ptr<TfrmProbe> NewForm(const QString& xml = OrgXml);
    // A list bound to orgs_get with the session token as its one parameter. The tests expect
    // OrgRows' three rows in its data set right after construction, without opening it themselves.
    std::unique_ptr<TDBData> OrgList();
    // Decodes every request the server has seen into the function name, without the "silva."
    // prefix, and its parameters.
    QList<QPair<QString, QStringList>> Calls() const;

    // Holds the resource's "silva" directory, so layout files and settings written during a test
    // disappear with it.
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TResource> FResource;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TestGatewayServer> FServer;
    // Consulted by the server for each request. A test replaces it to change answers from the next
    // request on; lambdas that capture locals by reference are only called while that test runs.
    TAnswerer FAnswer;
};

void TestBaseForm::init() {
    // Cleared before any request is made, so a proxy set in the environment cannot redirect calls
    // meant for the local server.
    qunsetenv("http_proxy");
    FDir = std::make_unique<QTemporaryDir>();
    FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    // Default answers: a function ending in "_get" returns OrgRows, and any other returns a
    // successful save with key 99.
    FAnswer = [](const QString& func, const QStringList&) {
        return func.endsWith(QLatin1String("_get")) ? OrgRows() : SaveAnswer("0", "", "1", "99");
    };
    // The handler captures this rather than FAnswer, so a later assignment to FAnswer is seen by
    // the server. It answers from the first element of the body's "server" array only.
    FServer = std::make_unique<TestGatewayServer>([this](const QByteArray& body) {
        const QJsonObject call =
            QJsonDocument::fromJson(body).object().value(QStringLiteral("server")).toArray().at(0).toObject();
        return FAnswer(call.value(QStringLiteral("name_func")).toString(), ParamsOf(call));
    });
    // Points the session at the local server. "TOKEN" is the value that appears as the second
    // parameter of every expected save call and that the call log must mask.
    FResource->SessionInfo.HostName = FServer->url();
    FResource->SessionInfo.Shema = QStringLiteral("silva");
    FResource->SessionInfo.token_id = QStringLiteral("TOKEN");
}

// Tears down in reverse dependency order: the server first, so no request reaches a handler whose
// answerer is gone; the message scope before the recorder it was given; the directory last, after
// the resource that lives in it.
void TestBaseForm::cleanup() {
    FServer.reset();
    FScope.reset();
    FRecorder.reset();
    FResource.reset();
    FDir.reset();
}

std::unique_ptr<TfrmProbe> TestBaseForm::NewForm(const QString& xml) {
    // A parentless form named frmOrgs. gridColumnsFromDescription and the settings tests match
    // stored rows against this name.
    auto f = std::make_unique<TfrmProbe>(TFormArgs{nullptr, 0, false, false, QStringLiteral("frmOrgs")});
    if (!xml.isEmpty())
        f->GetSettingForm(xml);
    return f;
}

std::unique_ptr<TDBData> TestBaseForm::OrgList() {
    return std::make_unique<TDBData>(FResource->SessionInfo, QStringLiteral("request"),
                                     QStringLiteral("query"), QStringLiteral("orgs_get"),
                                     QStringList{QStringLiteral("TOKEN")});
}

QList<QPair<QString, QStringList>> TestBaseForm::Calls() const {
    QList<QPair<QString, QStringList>> out;
    for (const QByteArray& body : FServer->requests()) {
        const QJsonObject call =
            QJsonDocument::fromJson(body).object().value(QStringLiteral("server")).toArray().at(0).toObject();
        QString func = call.value(QStringLiteral("name_func")).toString();
        // Dropping the schema prefix lets expectations compare against "orgs_set" whether or not
        // the form qualified the name.
        func.remove(QStringLiteral("silva."));
        out.append({func, ParamsOf(call)});
    }
    return out;
}

// ---- form descriptions ---------------------------------------------------------------------------

void TestBaseForm::parsesWholeDescription() {
    const auto f = NewForm();
    // A correct description shows no message at all.
    QVERIFY(FRecorder->messages.isEmpty());
    const TFormInfo& i = f->FormInfo();
    QCOMPARE(i.id, 31);
    QCOMPARE(i.tablename, QStringLiteral("silva.orgs"));
    QCOMPARE(i.keyfield, QStringLiteral("org_id"));
    QCOMPARE(f->pListField(), QStringLiteral("name"));
    QVERIFY(!i.multiselect);
    const TGridFields& g = f->GridFields();
    // All six fields of OrgXml are kept, including the hidden key org_id at index 0.
    QCOMPARE(g.size(), 6);
    QCOMPARE(g[1].fieldType, TFieldType::ftString);
    QCOMPARE(g[1].size, 100);
    QCOMPARE(g[1].width, 200);
    QVERIFY(g[1].genParam && g[1].visible && !g[1].readonly);
    QCOMPARE(g[1].FooterKind, TSummaryKind::skCount); // names compared without case
    QCOMPARE(g[2].fieldType, TFieldType::ftDate);
    QCOMPARE(g[5].GroupFooterKind, TSummaryKind::skSum);
    QCOMPARE(g[5].FooterKind, TSummaryKind::skNone);
    QVERIFY(g[5].group);
    // The empty extra grid is not counted; an unknown type name reads as ftUnknown.
    QCOMPARE(f->GridFieldsExtCount(), 2);
    // Extra grids are numbered from 1. Index 1 is the line_id grid, and index 2 is the third grid
    // in the XML because the empty one in between was skipped.
    QCOMPARE(f->GetGridFieldsExtIndex(1).at(0).fieldType, TFieldType::ftLargeint);
    QCOMPARE(f->GetGridFieldsExtIndex(2).at(0).fieldType, TFieldType::ftUnknown);
    // Indexes outside 1..count, here 3 and 0, give an empty list rather than failing.
    QVERIFY(f->GetGridFieldsExtIndex(3).isEmpty());
    QVERIFY(f->GetGridFieldsExtIndex(0).isEmpty());
    // One entry per control across both document types: two under doctype 1 and one under doctype
    // 2.
    QCOMPARE(f->ControlForms().size(), 3);
    const TControlForm& c = f->ControlForms().at(1);
    // Index 1 is liDate of doctype 1. Its required flag is read from the XML, while its unreadable
    // enabled value is covered by the rule below.
    QCOMPARE(c.docType.toString(), QStringLiteral("1"));
    // Control flags that cannot be read fall back to their defaults.
    QVERIFY(c.required && c.enabled && c.visible && !c.readonly);
    // Index 0 is liNumber, whose visible="false" is read as written.
    QVERIFY(!f->ControlForms().at(0).visible);
    // One size entry per description field, six here.
    const IIntegerArrayPtr sizes = f->GetFieldsArray();
    QVERIFY(sizes);
    QCOMPARE(sizes->Count(), 6);
}

void TestBaseForm::descriptionErrors_data() {
    // Each row gives a description, the text expected after the common head of the message, and
    // how many fields were kept before reading stopped.
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("message"); // after the common head
    QTest::addColumn<int>("fieldsRead");
    const QString head = QStringLiteral(
        R"(<sprav id="5" category="" name="" tablename="" keyfield="k" listfield="n" namesys="" multiselect="false">)");
    const QString field = QStringLiteral(
        R"(<field orderid="1" name="a" datatype="ftString" sort="" title="A" size="10" width="0" readonly="false" visible="true" genparam="true" group="false"/>)");
    // An empty text and a root other than sprav fail the same way, before any field is read.
    QTest::newRow("no text") << QString() << "Отсуствует корневой элемент справочника <sprav>!" << 0;
    QTest::newRow("other root") << "<form id='1'/>"
                                << "Отсуствует корневой элемент справочника <sprav>!" << 0;
    QTest::newRow("no fields") << head + "</sprav>"
                               << "Отсуствует описание полей справочника <fields-list>!" << 0;
    // A head that cannot be converted stops reading before the field list, so nothing is kept.
    QTest::newRow("head number") << R"(<sprav id="abc"><fields-list/></sprav>)"
                                 << "Ошибка конвертации параметра [id]: 'abc' не является целым числом" << 0;
    // The first field is complete and kept. The second lacks its attributes, and the message only
    // has to start with the size attribute's name.
    QTest::newRow("missing number") << QString(head + "<fields-list>" + field +
                                               R"(<field orderid="2" name="b"/>)" + "</fields-list></sprav>")
                                    << "Ошибка конвертации параметра [size]" << 1;
    // Swaps the visible value of an otherwise valid field for a word that is not a boolean.
    QString badBool = field;
    badBool.replace(QStringLiteral(R"(visible="true")"), QStringLiteral(R"(visible="да")"));
    QTest::newRow("field boolean")
        << QString(head + "<fields-list>" + field + badBool + "</fields-list></sprav>")
        << "Ошибка конвертации параметра [visible]: 'да' не является логическим значением" << 1;
    // A width beyond 16 bits would wrap into another width; it is refused instead.
    QString wide = field;
    // 70000 exceeds 65535, the largest 16-bit width, so the field is refused rather than stored as
    // a wrapped number.
    wide.replace(QStringLiteral(R"(width="0")"), QStringLiteral(R"(width="70000")"));
    QTest::newRow("out of range") << QString(head + "<fields-list>" + field + wide + "</fields-list></sprav>")
                                  << "Ошибка получения параметра[width]: 70000 вне допустимого диапазона"
                                  << 1;
}

void TestBaseForm::descriptionErrors() {
    QFETCH(QString, xml);
    QFETCH(QString, message);
    QFETCH(int, fieldsRead);
    // Starts without a description, so the single expected message comes only from the XML under
    // test.
    const auto f = NewForm(QString());
    QVERIFY(!f->GetSettingForm(xml));
    QCOMPARE(FRecorder->messages.size(), 1);
    const QString shown = FRecorder->messages.at(0);
    const QString expectedHead =
        QStringLiteral("Открытие справочнка НСИ: Данный справочник НСИ содержит неверную структуру: ");
    // startsWith lets the message carry more detail after the expected text, as "missing number"
    // does after "[size]".
    QVERIFY2(shown.startsWith(expectedHead + message), qPrintable(shown));
    // Fields read before the failing one remain, so a partly broken description still leaves its
    // valid leading fields.
    QCOMPARE(f->GridFields().size(), fieldsRead);
}

void TestBaseForm::findsControlRuleByTypeAndName() {
    const auto f = NewForm();
    TControlForm found;
    // The document type can be given as a number or as text, and control names match without case:
    // liNumber finds LINUMBER under doctype 2.
    QVERIFY(f->FindControlDescription(2, QStringLiteral("liNumber"), found));
    QCOMPARE(found.Caption, QStringLiteral("Номер ТТН"));
    QVERIFY(found.readonly);
    // The reverse also holds: LINUMBER finds liNumber under doctype 1, a different rule from
    // doctype 2's.
    QVERIFY(f->FindControlDescription(QStringLiteral("1"), QStringLiteral("LINUMBER"), found));
    QCOMPARE(found.Caption, QStringLiteral("Номер акта"));
    TControlForm untouched;
    untouched.Caption = QStringLiteral("своя");
    // An unknown document type or control name returns false and leaves the passed rule unchanged,
    // so callers can preset defaults in it.
    QVERIFY(!f->FindControlDescription(3, QStringLiteral("liNumber"), untouched));
    QVERIFY(!f->FindControlDescription(1, QStringLiteral("liOther"), untouched));
    QCOMPARE(untouched.Caption, QStringLiteral("своя"));
}

// ---- permissions ---------------------------------------------------------------------------------

void TestBaseForm::permitsBySubstring_data() {
    QTest::addColumn<QString>("permits");
    // A tag is enabled when its number occurs anywhere in the permits text.
    QTest::addColumn<QString>("enabled"); // tags enabled, in the order 1 2 4 12 5 6
    // "12" contains "1", "2" and "12" but not "4", "5" or "6".
    QTest::newRow("12") << "12"
                        << "1 2 12";
    QTest::newRow("none") << ""
                          << "";
    QTest::newRow("all") << "12456"
                         << "1 2 4 12 5 6";
    // "21" contains "1" and "2", yet not "12", because the match is on substrings, not on single
    // digits.
    QTest::newRow("21 holds neither 12 nor 5") << "21"
                                               << "1 2";
}

void TestBaseForm::permitsBySubstring() {
    QFETCH(QString, permits);
    QFETCH(QString, enabled);
    const auto f = NewForm();
    QMap<int, QObject*> tagged;
    // Buttons and actions are both covered, so tags 1, 2, 4 and 12 go on widgets and 5 and 6 on
    // actions.
    for (int tag : {1, 2, 4, 12}) {
        auto* b = new QPushButton(QString::number(tag), f.get());
        FieldBinding::setTag(b, tag);
        tagged.insert(tag, b);
    }
    for (int tag : {5, 6}) {
        auto* a = new QAction(QString::number(tag), f.get());
        FieldBinding::setTag(a, tag);
        tagged.insert(tag, a);
    }
    // A control without a tag is not touched by permits, so it stays disabled even when permits
    // are granted.
    auto* untagged = new QPushButton(f.get());
    untagged->setEnabled(false);
    // Tags of these editors are data (a chosen key, a value mode), not permission codes.
    auto* combo = new TEnhancedComboBox(f.get());
    combo->setTag(1);
    auto* button = new TButtonEdit(f.get());
    button->setTag(57);
    // A form embedded in this one keeps to its own permissions.
    auto* inner = new TfrmProbe(TFormArgs{f.get(), 0, false, false, QStringLiteral("frmInner")});
    inner->setWindowFlags(Qt::Widget);
    auto* innerButton = new QPushButton(inner);
    FieldBinding::setTag(innerButton, 3);

    f->SetpPermitsStr(permits);
    QStringList on;
    for (int tag : {1, 2, 4, 12, 5, 6}) {
        QObject* o = tagged.value(tag);
        // A QAction is not a QWidget, so each kind is asked for its own enabled state.
        const bool isOn = qobject_cast<QWidget*>(o) ? static_cast<QWidget*>(o)->isEnabled()
                                                    : static_cast<QAction*>(o)->isEnabled();
        if (isOn)
            on << QString::number(tag);
    }
    QCOMPARE(on.join(u' '), enabled);
    QVERIFY(!untagged->isEnabled());
    // These stay enabled even for the "none" row, where every tagged control is switched off.
    QVERIFY(combo->isEnabled());
    QVERIFY(button->isEnabled());
    QVERIFY(innerButton->isEnabled());
    // The text is stored as given, so it reads back unchanged.
    QCOMPARE(f->pPermitsStr(), permits);
}

void TestBaseForm::permitsFromFormSettingsAtShow() {
    // A settings row for form id 31 whose name is written in capitals and whose permits are "26".
    // The form is expected to take its permits from this row when it is shown.
    auto rows = std::make_unique<TClientDataSet>();
    for (const char* name :
         {"appform_id", "form_name", "form_class", "form_comment", "form_xml", "user_permits"})
        rows->FieldDefs().Add(QString::fromLatin1(name), TFieldType::ftString, 200);
    rows->CreateDataSet();
    rows->Append();
    rows->FieldByName(QStringLiteral("appform_id"))->SetAsString(QStringLiteral("31"));
    rows->FieldByName(QStringLiteral("form_name"))->SetAsString(QStringLiteral("FRMORGS"));
    rows->FieldByName(QStringLiteral("form_class"))->SetAsString(QStringLiteral("TfrmProbe"));
    rows->FieldByName(QStringLiteral("user_permits"))->SetAsString(QStringLiteral("26"));
    rows->Post();
    FResource->SetFormSettings(std::move(rows));
    const auto f = NewForm();
    auto* save = new QPushButton(f.get());
    FieldBinding::setTag(save, 6);
    auto* del = new QPushButton(f.get());
    FieldBinding::setTag(del, 4);
    QCOMPARE(f->pluginMenus, 0);
    // Permits are applied at show, not at construction, so both buttons are created before show.
    f->show();
    // Headless platforms may never report exposure, so visibility is accepted as well.
    QVERIFY(QTest::qWaitForWindowExposed(f.get()) || f->isVisible());
    QCOMPARE(f->pPermitsStr(), QStringLiteral("26"));
    // "26" contains "6" but not "4", so save is enabled and delete is not.
    QVERIFY(save->isEnabled());
    QVERIFY(!del->isEnabled());
    // The reports menu of a descendant is built once, when the whole form exists.
    QCOMPARE(f->pluginMenus, 1);
    f->hide();
    f->show();
    QCOMPARE(f->pluginMenus, 1);
}

// ---- saving --------------------------------------------------------------------------------------

void TestBaseForm::buildSetParams() {
    const auto f = NewForm();
    const auto list = OrgList();
    TClientDataSet& ds = *list->DataSet();
    // Row 0: name, a date and a float that is not sent; the empty fields are left out.
    auto [names, values] = f->BuildSetParams(*list, 0);
    QCOMPARE(names, QStringLiteral("name~date_reg"));
    QCOMPARE(values, QStringLiteral("Борки~2024-03-05"));
    // A text field whose name holds "date" keeps its text.
    ds.MoveTo(1);
    // Sets update_note on row 1 so that, together with its note "n", three sent fields are filled.
    ds.Edit();
    ds.FieldByName(QStringLiteral("update_note"))->SetAsString(QStringLiteral("по письму"));
    ds.Post();
    std::tie(names, values) = f->BuildSetParams(*list, 1);
    QCOMPARE(names, QStringLiteral("name~note~update_note"));
    QCOMPARE(values, QStringLiteral("Лунинец~n~по письму"));
    // A row whose sent fields are all empty gives two empty lists.
    ds.MoveTo(2);
    ds.Edit();
    ds.FieldByName(QStringLiteral("name"))->Clear();
    ds.Post();
    std::tie(names, values) = f->BuildSetParams(*list, 2);
    QCOMPARE(names, QString());
    QCOMPARE(values, QString());
}

void TestBaseForm::buildSetParamsRefusesRowsItCannotSend() {
    const auto f = NewForm();
    const auto list = OrgList();
    try {
        // Row 42 is past the three rows of OrgRows.
        f->BuildSetParams(*list, 42);
        QFAIL("no exception");
    } catch (const EDatabaseError& e) {
        QCOMPARE(
            QString::fromUtf8(e.what()),
            QStringLiteral("При формировании параметров не обнаружена запись по указанному идентификатору!"));
    }
    // A "~" would move every later value onto the wrong field.
    TClientDataSet& ds = *list->DataSet();
    ds.MoveTo(0);
    ds.Edit();
    ds.FieldByName(QStringLiteral("note"))->SetAsString(QStringLiteral("a~b"));
    ds.Post();
    // The names and values are joined with "~", so a value that holds one is refused rather than
    // sent.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, f->BuildSetParams(*list, 0));
}

void TestBaseForm::commitsTwoQueuedChangesInOrder() {
    const auto f = NewForm();
    const auto list = OrgList();
    TClientDataSet& ds = *list->DataSet();
    // Changes row 1 (key 16) and queues its update, then queues an insert whose new row gets a
    // name and a date.
    ds.MoveTo(1);
    ds.Edit();
    ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("Лунинец-2"));
    ds.Post();
    list->CoreUpdateRecord(1, 16);
    list->CoreInsertRecord();
    ds.Edit();
    ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("Новая"));
    ds.FieldByName(QStringLiteral("date_reg"))->SetAsDateTime(QDateTime(QDate(2025, 12, 31), QTime()));
    ds.Post();
    // Each save answers with the next key, 41 and then 42, so the final LocateID shows which
    // answer was taken last.
    int id = 40;
    FAnswer = [&id](const QString& func, const QStringList&) {
        return func.endsWith(QLatin1String("_get")) ? OrgRows()
                                                    : SaveAnswer("0", "", "1", QString::number(++id));
    };
    // Requests made while building the list are counted out, so only the commit's calls are
    // compared.
    const int before = FServer->requests().size();

    QVERIFY(f->CommitData(list.get(), QStringLiteral("orgs_set")));
    const auto calls = Calls().mid(before);
    QCOMPARE(calls.size(), 3);
    QCOMPARE(calls[0].first, QStringLiteral("orgs_set"));
    // An update sends the row's key, the token, the names and the values. note "n" is sent while
    // the empty update_note is not.
    QCOMPARE(calls[0].second, (QStringList{"16", "TOKEN", "name~note", "Лунинец-2~n"}));
    // An insert has no key yet and sends the null marker in its place.
    QCOMPARE(calls[1].second, (QStringList{"~NULL", "TOKEN", "name~date_reg", "Новая~2025-12-31"}));
    QCOMPARE(calls[2].first, QStringLiteral("orgs_get")); // the list is re-run once, at the end
    // Each queued action is dropped once its save succeeds.
    QCOMPARE(list->CoreActionCount(), 0);
    QCOMPARE(f->LocateID(), QVariant(42));
    QVERIFY(FRecorder->messages.isEmpty());
}

void TestBaseForm::refusedDeleteRestoresRow() {
    const auto f = NewForm();
    const auto list = OrgList();
    // Two deletes remove rows 0 and 2 at once, leaving one row until the commit.
    list->CoreDeleteRecord(0, 15);
    list->CoreDeleteRecord(2, 17);
    QCOMPARE(list->DataSet()->RecordCount(), 1);
    // The column is named r_errCode here. Key 15 gets the code the form turns into the in-use
    // refusal, and key 17 succeeds.
    FAnswer = [](const QString& func, const QStringList& params) {
        if (func.endsWith(QLatin1String("_get")))
            return OrgRows();
        return Rows({QStringLiteral("r_errCode")}, {QStringLiteral("ftString")},
                    {{params.at(0) == QLatin1String("15") ? QStringLiteral("23503") : QStringLiteral("0")}});
    };
    const int before = FServer->requests().size();
    // A refused delete is no stop.
    QVERIFY(f->CommitData(list.get(), QStringLiteral("orgs_del")));
    QCOMPARE(
        FRecorder->messages,
        QStringList{QStringLiteral("Ошибка: Вы не можете удалить эту запись,т.к. она используется в других "
                                   "таблицах или имеет подчиненные записи!")});
    const auto calls = Calls().mid(before);
    // The delete queued after the refused one is still sent, then the list is re-run.
    QCOMPARE(calls.size(), 3);
    QCOMPARE(calls[0].second, (QStringList{"15", "TOKEN"}));
    QCOMPARE(calls[1].second, (QStringList{"17", "TOKEN"}));
    QCOMPARE(calls[2].first, QStringLiteral("orgs_get"));
    QCOMPARE(list->CoreActionCount(), 0);
    // The re-run after the commit brings all three rows back, including the refused one.
    QCOMPARE(list->DataSet()->RecordCount(), 3);
}

void TestBaseForm::failedSavesStopAndKeepQueue_data() {
    // Each row gives the save answer, whether the user card mode is on, the messages expected in
    // order, and their image codes.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("userSave");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QList<int>>("images");
    const QString notAdded = QStringLiteral("Ошибка изменения: Запись не изменена!");
    // A failing answer gives its own message first and then the common "not changed" message.
    QTest::newRow("server code") << SaveAnswer("23514", "check", "0", "") << false
                                 << QStringList{"Ошибка: check", notAdded} << QList<int>{miError, miError};
    // With user save mode on, this code is reported with the card's login instead of the server
    // text.
    QTest::newRow("duplicate login")
        << SaveAnswer("23505", "dup", "0", "") << true
        << QStringList{"Ошибка: Пользователь с логином: <ivanov> уже зарегистрирован в системе", notAdded}
        << QList<int>{miError, miError};
    QTest::newRow("duplicate outside the user card")
        << SaveAnswer("23505", "dup", "0", "") << false << QStringList{"Ошибка: dup", notAdded}
        << QList<int>{miError, miError};
    // Zero rows, an empty row count and an empty key each give the "not processed" message with a
    // different image code from the error ones.
    QTest::newRow("no rows affected")
        << SaveAnswer("0", "", "0", "5") << false
        << QStringList{"Ошибка: Запись не обработана: <0> []", notAdded} << QList<int>{2, miError};
    QTest::newRow("null count of rows")
        << SaveAnswer("0", "", "", "5") << false
        << QStringList{"Ошибка: Запись не обработана: <0> []", notAdded} << QList<int>{2, miError};
    QTest::newRow("no key returned") << SaveAnswer("0", "", "1", "") << false
                                     << QStringList{"Ошибка: Запись не обработана: <0> []", notAdded}
                                     << QList<int>{2, miError};
    // An answer without rows saved nothing; it must not pass for a saved record.
    QTest::newRow("answer without rows") << Rows({"r_errcode", "r_errtext", "r_rows", "r_id"},
                                                 {"ftString", "ftString", "ftInteger", "ftInteger"}, {})
                                         << false << QStringList{notAdded} << QList<int>{miError};
    // A gateway-level error is folded into one message: the common text, the server's message and
    // a note that the entered data is kept.
    QTest::newRow("gateway error") << QByteArray(
                                          R"({"error":[{"mes_type":"Ошибка сервера","message":"нет прав"}]})")
                                   << false
                                   << QStringList{notAdded + "\nнет прав\nВведённые данные не потеряны: они "
                                                             "остались в окне, сохраните их ещё раз позже."}
                                   << QList<int>{miError};
}

void TestBaseForm::failedSavesStopAndKeepQueue() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, userSave);
    QFETCH(QStringList, messages);
    QFETCH(QList<int>, images);
    const auto f = NewForm();
    // The login is set for every row but only used where userSave is on.
    f->UserSaveActive = userSave;
    f->UserSaveLogin = QStringLiteral("ivanov");
    const auto list = OrgList();
    list->CoreUpdateRecord(0, 15);
    list->CoreUpdateRecord(1, 16);
    // answer is captured by reference and stays alive until the commit below returns.
    FAnswer = [&answer](const QString& func, const QStringList&) {
        return func.endsWith(QLatin1String("_get")) ? OrgRows() : answer;
    };
    const int before = FServer->requests().size();
    // The first failure stops the whole commit, so CommitData returns false.
    QVERIFY(!f->CommitData(list.get(), QStringLiteral("orgs_set")));
    QCOMPARE(FRecorder->messages, messages);
    QCOMPARE(FRecorder->images, images);
    // Only the first was sent; it and the one after it stay for the next attempt.
    QCOMPARE(FServer->requests().size() - before, 1);
    QCOMPARE(list->CoreActionCount(), 2);
    // No save succeeded, so no key is located and LocateID stays 0.
    QCOMPARE(f->LocateID(), QVariant(0));
}

void TestBaseForm::actionNotFittingFunctionStays() {
    const auto f = NewForm();
    const auto list = OrgList();
    // Queues an update of key 15 and a delete of key 17.
    list->CoreUpdateRecord(0, 15);
    list->CoreDeleteRecord(2, 17);
    const int before = FServer->requests().size();
    FAnswer = [](const QString& func, const QStringList&) {
        return func.endsWith(QLatin1String("_get")) ? OrgRows() : SaveAnswer("0", "", "1", "15");
    };
    // A "_set" function takes updates. The delete is left queued rather than sent to a function
    // that does not handle it.
    QVERIFY(f->CommitData(list.get(), QStringLiteral("orgs_set")));
    // The update went; the delete waits for a "_del" function.
    QCOMPARE(Calls().mid(before).size(), 1);
    QCOMPARE(list->CoreActionCount(), 1);
    QCOMPARE(list->GetCoreAction(0).oper, catDelete);
}

// ---- calls ---------------------------------------------------------------------------------------

void TestBaseForm::callLogLinesAndTrimming() {
    const auto f = NewForm();
    // The log is shared across forms, so it is cleared before counting lines.
    TSqlLog* log = TSqlLog::Instance();
    QVERIFY(log);
    log->Clear();
    // One call writes three lines: a stamped head ending with the function name, the select text,
    // and a stamped end line.
    f->ExecFunc(QStringLiteral("orgs_get"), {QStringLiteral("TOKEN"), QStringLiteral("~NULL")});
    QCOMPARE(log->Lines().size(), 3);
    // The stamp is a day.month.year time prefix after the marker character.
    const QRegularExpression stamp(QStringLiteral(R"(^¤ \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d )"));
    QVERIFY(stamp.match(log->Lines().at(0)).hasMatch());
    QVERIFY(log->Lines().at(0).endsWith(QStringLiteral(" orgs_get ©")));
    // The session token ("TOKEN") is masked; one this short entirely.
    QCOMPARE(log->Lines().at(1), QStringLiteral("select * from orgs_get('****','~NULL')"));
    QVERIFY(stamp.match(log->Lines().at(2)).hasMatch());
    QVERIFY(log->Lines().at(2).endsWith(QStringLiteral("  --- END --- ©")));

    // Past 600 lines the log is cut back to 570, the newest kept.
    struct TCase {
        int before;
        int after;
    };
    // 597 lines plus three makes 600, which is kept as is. 598 plus three makes 601, which goes
    // past 600 and is cut to 570. 900 plus three is cut to 570 in the same way.
    for (const TCase& c : {TCase{597, 600}, TCase{598, 570}, TCase{900, 570}}) {
        log->Clear();
        for (int i = 0; i < c.before; ++i)
            log->Add(QString::number(i));
        f->ExecFunc(QStringLiteral("orgs_get"), {QStringLiteral("TOKEN")});
        QCOMPARE(log->Lines().size(), c.after);
        // After a cut the last line is still the call's end line, so the oldest lines are the ones
        // removed.
        QVERIFY(log->Lines().last().endsWith(QStringLiteral("--- END --- ©")));
    }
    // The logged form of CreateDBData writes the two opening lines only.
    log->Clear();
    // Passing the logging flag as true writes the head and the select line only, because no end
    // line follows here.
    f->CreateDBData(FResource->SessionInfo, QStringLiteral("request"), true, false, nullptr,
                    {QStringLiteral("a")}, QStringLiteral("orgs_get"));
    QCOMPARE(log->Lines().size(), 2);
}

void TestBaseForm::emptyAnswerGetsDescriptionColumns() {
    const auto f = NewForm();
    // An answer with no columns or rows at all.
    FAnswer = [](const QString&, const QStringList&) { return QByteArray(R"({"error":[]})"); };
    const auto data = f->ExecFunc(QStringLiteral("orgs_get"), {QStringLiteral("TOKEN")}, true);
    QVERIFY(data && data->DataSet());
    // The columns come from the description, followed by "uid" and "check", and the data set is
    // open even though no rows arrived.
    QCOMPARE(data->DataSet()->FieldNames(),
             (QStringList{"org_id", "name", "date_reg", "note", "update_note", "volume", "uid", "check"}));
    QVERIFY(data->DataSet()->Active());
    // A description that lists "check" itself still gives one column of it.
    TGridFields fields = f->GridFields().mid(0, 2);
    TGridField check;
    check.name = QStringLiteral("check");
    check.fieldType = TFieldType::ftBoolean;
    fields.prepend(check);
    f->PrepareResultFields(data.get(), fields);
    // check appears once and last, after uid, whatever its place in the given list.
    QCOMPARE(data->DataSet()->FieldNames(), (QStringList{"org_id", "name", "uid", "check"}));
}

void TestBaseForm::missingExtraGrid() {
    const auto f = NewForm();
    const int before = FServer->requests().size();
    // Index 3 is past the two extra grids, so the call is refused with an error message before any
    // request is made.
    QVERIFY(!f->ExecFuncExt(QStringLiteral("lines_get"), {QStringLiteral("TOKEN")}, 3));
    QCOMPARE(FRecorder->messages,
             QStringList{QStringLiteral("Ошибка: Описание дополнительного грида [3] отсуствует в XML!")});
    QCOMPARE(FRecorder->images, QList<int>{miError});
    QCOMPARE(FServer->requests().size(), before);
    // An answer that lists line_id but holds no rows.
    FAnswer = [](const QString&, const QStringList&) {
        return Rows({QStringLiteral("line_id")}, {QStringLiteral("ftLargeint")}, {});
    };
    const auto data = f->ExecFuncExt(QStringLiteral("lines_get"), {QStringLiteral("TOKEN")}, 1);
    QVERIFY(data && data->DataSet());
    // Extra grid 1's description gives line_id, and uid and check are added after it.
    QCOMPARE(data->DataSet()->FieldNames(), (QStringList{"line_id", "uid", "check"}));
}

void TestBaseForm::descriptionOfAnotherForm() {
    // A settings row for another form, frmLines, whose stored description has an integer key and a
    // float volume.
    auto rows = std::make_unique<TClientDataSet>();
    for (const char* name : {"appform_id", "form_name", "form_class", "form_xml"})
        rows->FieldDefs().Add(QString::fromLatin1(name), TFieldType::ftString, 4000);
    rows->CreateDataSet();
    rows->Append();
    rows->FieldByName(QStringLiteral("appform_id"))->SetAsString(QStringLiteral("40"));
    rows->FieldByName(QStringLiteral("form_name"))->SetAsString(QStringLiteral("frmLines"));
    rows->FieldByName(QStringLiteral("form_xml"))
        ->SetAsString(QStringLiteral(
            R"(<sprav id="40" keyfield="line_id" listfield="" multiselect="false"><fields-list>)"
            R"(<field orderid="1" name="line_id" datatype="ftInteger" sort="" title="" size="0" )"
            R"(width="0" readonly="true" visible="true" genparam="false" group="false"/>)"
            R"(<field orderid="2" name="volume" datatype="ftFloat" sort="" title="" size="0" )"
            R"(width="0" readonly="true" visible="true" genparam="false" group="false"/>)"
            R"(</fields-list></sprav>)"));
    rows->Post();
    FResource->SetFormSettings(std::move(rows));
    const auto f = NewForm();
    // An empty list still has the other form's columns, its row numbers and its check column.
    FAnswer = [](const QString&, const QStringList&) { return QByteArray(R"({"error":[]})"); };
    const auto data =
        f->ExecFuncByForm(QStringLiteral("lines_get"), {QStringLiteral("TOKEN")}, QStringLiteral("frmLines"));
    QVERIFY(data && data->DataSet());
    QCOMPARE(data->DataSet()->FieldNames(), (QStringList{"line_id", "volume", "uid", "check"}));
    // Types come from the other form's description, so an empty list still gets a float volume
    // column.
    QCOMPARE(data->DataSet()->FieldByName(QStringLiteral("volume"))->DataType(), TFieldType::ftFloat);
    // The form's own description is not touched.
    QCOMPARE(f->FormInfo().keyfield, QStringLiteral("org_id"));
    QVERIFY(FRecorder->messages.isEmpty());
}

void TestBaseForm::queuesCurrentRow() {
    const auto f = NewForm();
    // Called before any list is set, so it must do nothing and queue nothing.
    f->DataSetInsert(); // no call yet: nothing happens
    f->SetDbBase(OrgList());
    TClientDataSet& ds = *f->DbBase()->DataSet();
    // Queues an update for row 1 (key 16), then a delete for row 2 (key 17), then an insert.
    ds.MoveTo(1);
    f->DataSetEdit();
    ds.MoveTo(2);
    f->DataSetDelete();
    f->DataSetInsert();
    TDBData& d = *f->DbBase();
    QCOMPARE(d.CoreActionCount(), 3);
    QCOMPARE(d.GetCoreAction(0).uid, 1);
    QCOMPARE(d.GetCoreAction(0).id.toInt(), 16);
    QCOMPARE(d.GetCoreAction(0).oper, catUpdate);
    QCOMPARE(d.GetCoreAction(1).id.toInt(), 17);
    QCOMPARE(d.GetCoreAction(1).oper, catDelete);
    QCOMPARE(d.GetCoreAction(2).oper, catInsert);
    // One row is deleted and one is inserted, so the count stays at three.
    QCOMPARE(ds.RecordCount(), 3);
    // A refresh re-runs the call: rows back, queue empty.
    f->DataSetRefresh();
    QCOMPARE(d.CoreActionCount(), 0);
    QCOMPARE(ds.RecordCount(), 3);
}

void TestBaseForm::clearActionEmptiesFocusedEditor() {
    const auto f = NewForm();
    auto* layout = new QVBoxLayout(f.get());
    auto* edit = new TTextEdit(f.get());
    edit->setText(QStringLiteral("текст"));
    layout->addWidget(edit);
    f->show();
    // The window has to be active for focus to land, and focus changes arrive through events,
    // hence the waiting checks.
    QApplication::setActiveWindow(f.get());
    QVERIFY(QTest::qWaitForWindowActive(f.get()));
    edit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edit));
    // The clear action works on whatever editor holds focus.
    f->actFieldsClear->trigger();
    QVERIFY(edit->isNull());
}

void TestBaseForm::viewFromTable_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("view");
    // "v_" is placed before the part after the first dot, or at the start when there is no dot.
    QTest::newRow("with schema") << "silva.orgs"
                                 << "silva.v_orgs";
    QTest::newRow("without schema") << "orgs"
                                    << "v_orgs";
    // Only the first dot counts, so "a.b.c" becomes "a.v_b.c".
    QTest::newRow("two dots") << "a.b.c"
                              << "a.v_b.c";
    // An empty table name still gets the prefix.
    QTest::newRow("empty") << ""
                           << "v_";
}

void TestBaseForm::viewFromTable() {
    QFETCH(QString, table);
    QTEST(TfmBaseForm::GetViewFromTable(table), "view");
}

// ---- selection and bindings ----------------------------------------------------------------------

void TestBaseForm::returnedSelection() {
    const auto f = NewForm();
    // Before any selection the key reads -1, the name empty, and value lookups give invalid
    // values.
    QCOMPARE(f->ReturnId(), -1);
    QCOMPARE(f->ReturnName(), QString());
    QVERIFY(!f->ReturnIsExisit());
    QVERIFY(!f->ReturnValueByName(0, QStringLiteral("name")).isValid());
    QVERIFY(!f->GetReturnValue(0));
    f->SetReturnRows({{{QStringLiteral("org_id"), 16}, {QStringLiteral("name"), QStringLiteral("Лунинец")}},
                      {{QStringLiteral("org_id"), 17}}});
    QCOMPARE(f->ReturnCount(), 2);
    QVERIFY(f->ReturnIsExisit());
    // ReturnId is row 0's value of the key field org_id, and ReturnName is its value of the list
    // field name.
    QCOMPARE(f->ReturnId(), 16);
    QCOMPARE(f->property("ReturnId").toInt(), 16); // what a lookup reads back
    QCOMPARE(f->ReturnName(), QStringLiteral("Лунинец"));
    QCOMPARE(f->ReturnValueByName(1, QStringLiteral("org_id")).toInt(), 17);
    QVERIFY(!f->ReturnValueByName(1, QStringLiteral("name")).isValid());
    // A row index past the two returned rows gives an invalid value rather than failing.
    QVERIFY(!f->ReturnValueByName(5, QStringLiteral("org_id")).isValid());
    // A row without the key field makes ReturnId fall back to -1.
    f->SetReturnRows({{{QStringLiteral("name"), QStringLiteral("без ключа")}}});
    QCOMPARE(f->ReturnId(), -1);
}

void TestBaseForm::lookupThroughFactory() {
    // The lookup creates its form through the registry under the TfmSprav class name, so the probe
    // stands in for that class here.
    FResource->FormRegistry().RegisterClass(
        QStringLiteral("TfmSprav"), [](const TFormArgs& a) -> QWidget* { return new TfmSpravProbe(a); });
    QVariant key = 7;
    // Key 7 goes in and the probe's chosen row replaces it with 42. The factory is expected to
    // give the form its key and name before its constructor ends.
    QVERIFY(OpenSpravLookup(QStringLiteral("frmSpravOrgs"), key));
    QCOMPARE(key.toInt(), 42);
    QCOMPARE(TfmSpravProbe::seenKey.toInt(), 7);
    QCOMPARE(TfmSpravProbe::seenName, QStringLiteral("frmSpravOrgs"));
    key = 0;
    // Key 0 makes the probe reject, so the lookup returns false and the key is left at 0.
    QVERIFY(!OpenSpravLookup(QStringLiteral("frmSpravOrgs"), key));
    QCOMPARE(key.toInt(), 0);
    QVERIFY(FRecorder->messages.isEmpty());
    // No window of the reference book stays behind.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TfmSpravProbe*>(w));
}

void TestBaseForm::editorBindingsStoredAndRestored() {
    const auto f = NewForm();
    auto* ed = new TTextEdit(f.get());
    ed->setObjectName(QStringLiteral("edName"));
    ed->setFieldName(QStringLiteral("name"));
    // A name that ends with another editor's name.
    auto* cx = new TTextEdit(f.get());
    cx->setObjectName(QStringLiteral("cxedName"));
    cx->setFieldName(QStringLiteral("short_name"));
    auto* dashed = new TTextEdit(f.get());
    dashed->setObjectName(QStringLiteral("edDashed"));
    dashed->setFieldName(QStringLiteral("a-b"));
    auto* memo = new TMemo(f.get());
    memo->setObjectName(QStringLiteral("mmNote"));
    memo->setFieldName(QStringLiteral("note"));

    // Removes each text editor's binding and keeps it in ComponentsImeName. edName and cxedName,
    // whose names overlap at the end, are both cleared.
    f->CleanerImeName(f.get());
    QCOMPARE(ed->fieldName(), QString());
    QCOMPARE(cx->fieldName(), QString());
    // A binding that could not be read back stays in its control; memos are not stored.
    QCOMPARE(dashed->fieldName(), QStringLiteral("a-b"));
    QCOMPARE(memo->fieldName(), QStringLiteral("note"));
    // Kept to check that a second store changes nothing.
    const QString stored = f->ComponentsImeName();
    // Only once while something is stored.
    ed->setFieldName(QStringLiteral("other"));
    f->CleanerImeName(f.get());
    QCOMPARE(f->ComponentsImeName(), stored);
    ed->setFieldName(QString());

    // Restores the stored bindings, each to its own editor: edName gets "name" and cxedName gets
    // "short_name" despite the overlapping names.
    f->AddImeName(f.get());
    QCOMPARE(ed->fieldName(), QStringLiteral("name"));
    QCOMPARE(cx->fieldName(), QStringLiteral("short_name"));
}

// ---- states --------------------------------------------------------------------------------------

void TestBaseForm::readOnlyRefusesModification() {
    const auto f = NewForm();
    // Outside view mode the flag can be set and cleared freely.
    f->SetDataModify(true);
    QVERIFY(f->DataModify());
    f->SetDataModify(false);
    f->SetDataReadOnly(true);
    // View mode forbids insert, edit and delete.
    QVERIFY(!f->CanInsert() && !f->CanEdit() && !f->CanDelete());
    try {
        f->SetDataModify(true);
        QFAIL("no exception");
    } catch (const EFormError& e) {
        QCOMPARE(e.Message(), QStringLiteral("Режим просмотра. Редактирование данных запрещено"));
    }
    // The refused setting leaves the flag unchanged.
    QVERIFY(!f->DataModify());
    f->SetDataModify(false); // clearing is always allowed
}

void TestBaseForm::unsavedChangesRefuseClose() {
    const auto f = NewForm();
    f->setWindowTitle(QStringLiteral("Организации"));
    f->show();
    // Set after show so that only the close attempt below reacts to it.
    f->SetDataModify(true);
    // Unsaved changes refuse the close and report it with the window title in the message.
    QVERIFY(!f->close());
    QVERIFY(f->isVisible());
    QCOMPARE(FRecorder->messages,
             QStringList{QStringLiteral(
                 "Ошибка: Организации\nОстались несохраненные изменения. Закрывать форму нельзя")});
    // CanCloseForm is asked first.
    f->SetDataModify(false);
    // With no unsaved changes, CanCloseForm alone can still refuse.
    f->closeAnswer = [] { return false; };
    QVERIFY(!f->close());
    f->closeAnswer = {};
    QVERIFY(f->close());
}

void TestBaseForm::queuedSelfClose() {
    // A window of its own: closed and released once the event loop runs, unsaved marks or not.
    QPointer<TfrmProbe> own = NewForm().release();
    own->show();
    own->SetDataModify(true);
    own->RequestClose();
    // The close is queued, so the form is still there until events are processed.
    QVERIFY(own && own->isVisible()); // nothing happens before the loop runs
    // QTRY_VERIFY spins the event loop until the form is gone. Its unsaved mark neither blocked
    // the close nor raised a message.
    QTRY_VERIFY(own.isNull());
    QVERIFY(FRecorder->messages.isEmpty());

    // A form in a tab page goes with its page.
    QTabWidget tabs;
    auto* page = new QWidget;
    tabs.addTab(page, QStringLiteral("Организации"));
    // A form placed inside a tab page instead of being a window of its own.
    QPointer<TfrmProbe> embedded = new TfrmProbe(TFormArgs{page, 0, false, false, QStringLiteral("frmOrgs")});
    embedded->setWindowFlags(Qt::Widget);
    QPointer<QWidget> pagePtr = page;
    embedded->RequestClose();
    QTRY_VERIFY(embedded.isNull());
    // Closing removes the whole page, so the tab widget is left empty.
    QVERIFY(pagePtr.isNull());
    QCOMPARE(tabs.count(), 0);

    // A modal form ends its loop; the one who opened it frees it.
    const auto modal = NewForm();
    // The request is made after exec has started its loop, which then ends with Rejected.
    QTimer::singleShot(0, modal.get(), [&modal] { modal->RequestClose(); });
    QCOMPARE(modal->exec(), int(QDialog::Rejected));
    // Delivering deferred deletes shows the modal form is not freed by itself; the unique_ptr
    // still owns it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!modal->isVisible());
}

void TestBaseForm::restoreLayoutAsksAndDeletes() {
    const auto f = NewForm();
    // The per-user layout file the form reads and deletes.
    const QString file = f->UserLayoutFile();
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("[grBaseDBTableView]\n");
    out.close();
    // A No answer leaves the file in place, and a Yes deletes it and adds a note that the layout
    // returns on reopening.
    FRecorder->answer = mrNo;
    f->actGridViewRestore->trigger();
    QVERIFY(QFile::exists(file));
    FRecorder->answer = mrYes;
    f->actGridViewRestore->trigger();
    QVERIFY(!QFile::exists(file));
    QCOMPARE(
        FRecorder->messages,
        (QStringList{"Восстановление вида таблицы: Восстановить вид таблицы?",
                     "Восстановление вида таблицы: Восстановить вид таблицы?",
                     "Восстановление вида таблицы: Исходный вид таблицы будет восстановлен после повторного "
                     "открытия окна"}));
}

void TestBaseForm::staleLayoutDropped_data() {
    // The server's change date is set this many days after the file's modification time.
    QTest::addColumn<int>("serverAgeDays"); // the description's change, days after the file
    QTest::addColumn<bool>("deleted");
    QTest::newRow("changed later") << 1 << true;
    QTest::newRow("changed before") << -1 << false;
}

void TestBaseForm::staleLayoutDropped() {
    QFETCH(int, serverAgeDays);
    QFETCH(bool, deleted);
    const auto f = NewForm();
    const QString file = f->UserLayoutFile();
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("[grBaseDBTableView]\n");
    out.close();
    // One day later than the file makes the saved layout stale, and one day earlier keeps it.
    const QDateTime changed = QFileInfo(file).lastModified().addDays(serverAgeDays);
    QStringList asked;
    FAnswer = [&](const QString& func, const QStringList& params) {
        asked = QStringList{func} + params;
        return Rows({QStringLiteral("appform_id"), QStringLiteral("date_update")},
                    {QStringLiteral("ftInteger"), QStringLiteral("ftDateTime")},
                    {{QStringLiteral("31"), changed.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}});
    };
    // The form asks the server for its description's change date and deletes the file only when
    // that date is later.
    QCOMPARE(f->DeleteGridLayout(true), deleted);
    QCOMPARE(QFile::exists(file), !deleted);
    // The request asks appform_get for form 31, with an empty second parameter and a typed null
    // third one.
    QCOMPARE(asked, (QStringList{"appform_get", "31", "", "~NULL::silva.appforms"}));
}

void TestBaseForm::gridColumnsFromDescription() {
    // Two forms: this one (its own description) and another whose description is read.
    auto rows = std::make_unique<TClientDataSet>();
    for (const char* name :
         {"appform_id", "form_name", "form_class", "form_comment", "form_xml", "user_permits"})
        rows->FieldDefs().Add(QString::fromLatin1(name), TFieldType::ftString, 4000);
    rows->CreateDataSet();
    const auto add = [&rows](const char* id, const char* name, const QString& cls, const QString& xml) {
        rows->Append();
        rows->FieldByName(QStringLiteral("appform_id"))->SetAsString(QString::fromLatin1(id));
        rows->FieldByName(QStringLiteral("form_name"))->SetAsString(QString::fromLatin1(name));
        rows->FieldByName(QStringLiteral("form_class"))->SetAsString(cls);
        rows->FieldByName(QStringLiteral("form_xml"))->SetAsString(xml);
        rows->Post();
    };
    const auto f = NewForm();
    // The class name ties row 31 to this form, so the form uses the description it has already
    // read instead of the stored "<sprav/>".
    const QString ownClass = QString::fromLatin1(f->metaObject()->className());
    QString lines = OrgXml;
    // frmLines differs from OrgXml only in the caption of its name field, so a caption change
    // shows which description was used.
    lines.replace(QStringLiteral(R"(title="Наименование")"), QStringLiteral(R"(title="Строка")"));
    add("31", "frmOrgs", ownClass, QStringLiteral("<sprav/>")); // this form uses what it has read
    add("32", "frmLines", QStringLiteral("TfrmLines"), lines);
    FResource->SetFormSettings(std::move(rows));

    TDataGrid grid;
    // A shown footer lets columns take the footer and group footer kinds from the description.
    grid.setFooterVisible(true);
    f->FillGridColumnByXML(QStringLiteral("frmOrgs"), 1, &grid);
    QVERIFY(FRecorder->messages.isEmpty());
    QCOMPARE(grid.columns().size(), 6);
    const TGridColumn& name = grid.columns().at(1);
    QCOMPARE(name.fieldName, QStringLiteral("name"));
    QCOMPARE(name.caption, QStringLiteral("Наименование"));
    QCOMPARE(name.width, 200);
    QVERIFY(name.visible && !name.readOnly);
    QCOMPARE(name.footerKind, TSummaryKind::skCount);
    // The hidden, read-only key field becomes a hidden, read-only column.
    QVERIFY(!grid.columns().at(0).visible);
    QVERIFY(grid.columns().at(0).readOnly);
    QCOMPARE(grid.columns().at(5).groupFooterKind, TSummaryKind::skSum);

    // For another form the stored description is read, so column 1 takes the changed caption.
    f->FillGridColumnByXML(QStringLiteral("frmLines"), 0, &grid);
    QCOMPARE(grid.columns().at(1).caption, QStringLiteral("Строка"));

    // Without a shown footer the columns carry no summaries.
    TDataGrid plain;
    plain.setFooterVisible(false);
    // Reads the third extra grid's single field x, as numbered in parsesWholeDescription.
    f->FillGridColumnByXML(2, 0, &plain);
    QCOMPARE(plain.columns().size(), 1);
    QCOMPARE(plain.columns().at(0).fieldName, QStringLiteral("x"));

    // An unknown form and a null grid each give one "not enough data" message.
    f->FillGridColumnByXML(QStringLiteral("frmMissing"), 0, &grid);
    f->FillGridColumnByXML(QStringLiteral("frmOrgs"), 0, nullptr);
    QCOMPARE(FRecorder->messages,
             (QStringList{"Недостаточно данных: Функция [FillGridColumnByXML] не выполнена!",
                          "Недостаточно данных: Функция [FillGridColumnByXML] не выполнена!"}));
    QCOMPARE(grid.columns().at(1).caption, QStringLiteral("Строка")); // the grid keeps its columns
}

// ---- the card save -------------------------------------------------------------------------------

void TestBaseForm::cardSaveRetriesWithoutDuplicate() {
    // A new record whose first save fails: corrected and saved again, it is sent as one record.
    const auto list = OrgList();
    const auto card = NewForm();
    auto* name = new TTextEdit(card.get());
    name->setObjectName(QStringLiteral("edName"));
    name->setFieldName(QStringLiteral("name"));
    // Bindings are stored before saving, so the card reads field names from the stored copy while
    // the editor's own binding is empty.
    card->CleanerImeName(card.get());
    QList<QWidget*> required{name};

    const int before = FServer->requests().size();
    // The empty required editor stops the save with one message before any request is made.
    QVERIFY(!card->SaveCard(list.get(), QStringLiteral("orgs_set"), required));
    QCOMPARE(FServer->requests().size(), before); // the required check stopped it
    QCOMPARE(FRecorder->messages.size(), 1);

    name->setText(QStringLiteral("Первая"));
    FAnswer = [](const QString& func, const QStringList&) {
        return func.endsWith(QLatin1String("_get")) ? OrgRows() : SaveAnswer("23514", "check", "0", "");
    };
    // The failed save leaves the new row in the list, one more than OrgRows' three.
    QVERIFY(!card->SaveCard(list.get(), QStringLiteral("orgs_set"), required));
    QCOMPARE(list->DataSet()->RecordCount(), 4);

    name->setText(QStringLiteral("Вторая"));
    FAnswer = [](const QString& func, const QStringList&) {
        return func.endsWith(QLatin1String("_get")) ? OrgRows() : SaveAnswer("0", "", "1", "77");
    };
    QVERIFY(card->SaveCard(list.get(), QStringLiteral("orgs_set"), required));
    const auto calls = Calls().mid(before);
    QStringList sets;
    for (const auto& [func, params] : calls)
        if (func == QLatin1String("orgs_set"))
            sets << params.join(u'|');
    // Both attempts are sent as inserts with the null key, so the corrected save goes in place of
    // the failed one rather than as an extra record.
    QCOMPARE(sets, (QStringList{"~NULL|TOKEN|name|Первая", "~NULL|TOKEN|name|Вторая"}));
    QCOMPARE(list->CoreActionCount(), 0);
    // The key from the successful answer becomes the located record, the unsaved mark is cleared
    // and the dialog is accepted.
    QCOMPARE(card->LocateID(), QVariant(77));
    QVERIFY(!card->DataModify());
    QCOMPARE(card->result(), int(QDialog::Accepted));
}

void TestBaseForm::cardCloseQuestion() {
    const auto list = OrgList();
    const auto card = NewForm();
    auto* name = new TTextEdit(card.get());
    name->setObjectName(QStringLiteral("edName"));
    name->setFieldName(QStringLiteral("name"));
    name->setText(QStringLiteral("Черновик"));
    FAnswer = [](const QString& func, const QStringList&) {
        return func.endsWith(QLatin1String("_get")) ? OrgRows() : SaveAnswer("1", "нет", "0", "");
    };
    // A save answered with a nonzero code fails and leaves the new row in the list.
    QVERIFY(!card->SaveCard(list.get(), QStringLiteral("orgs_set"), {name}));
    QCOMPARE(list->DataSet()->RecordCount(), 4);
    card->SetDataModify(true);
    FRecorder->messages.clear();

    FRecorder->answer = mrNo;
    // With unsaved data the form asks first. A No keeps the card open and its unsaved mark.
    QVERIFY(!card->CardCloseQuery(list.get()));
    QVERIFY(card->DataModify());
    QCOMPARE(FRecorder->messages,
             QStringList{
                 QStringLiteral("Удаление записи: Возможно у Вас имеются несохраненные данные, закрывая окно "
                                "Вы можете их потерять! Закрыть окно не сохраняя данные?")});
    // Closing without saving takes the never-saved row out of the list and its queue.
    FRecorder->answer = mrYes;
    QVERIFY(card->CardCloseQuery(list.get()));
    QVERIFY(!card->DataModify());
    QCOMPARE(list->DataSet()->RecordCount(), 3);
    QCOMPARE(list->CoreActionCount(), 0);
    // Nothing unsaved: no question.
    FRecorder->messages.clear();
    // Without unsaved data the close is allowed without a question.
    QVERIFY(card->CardCloseQuery(list.get()));
    QVERIFY(FRecorder->messages.isEmpty());
}

void TestBaseForm::cardShowFillsAndStoresBindings() {
    // Stores OrgXml as form 31, so ReadCardDescription can load it by id into a form that has
    // none.
    auto rows = std::make_unique<TClientDataSet>();
    for (const char* name : {"appform_id", "form_name", "form_class", "form_xml"})
        rows->FieldDefs().Add(QString::fromLatin1(name), TFieldType::ftString, 4000);
    rows->CreateDataSet();
    rows->Append();
    rows->FieldByName(QStringLiteral("appform_id"))->SetAsString(QStringLiteral("31"));
    rows->FieldByName(QStringLiteral("form_name"))->SetAsString(QStringLiteral("frmOrgsAdd"));
    rows->FieldByName(QStringLiteral("form_xml"))->SetAsString(OrgXml);
    rows->Post();
    FResource->SetFormSettings(std::move(rows));
    const auto list = OrgList();
    // The current row is row 1, key 16.
    list->DataSet()->MoveTo(1);

    const auto card = NewForm(QString());
    QVERIFY(card->ReadCardDescription(31));
    QCOMPARE(card->FormInfo().keyfield, QStringLiteral("org_id"));
    auto* name = new TTextEdit(card.get());
    name->setObjectName(QStringLiteral("edName"));
    name->setFieldName(QStringLiteral("name"));
    // Opening an existing record fills the editors from the current row, marks the card modified
    // and stores the bindings, which clears the editor's field name.
    card->CardShow(list.get(), true);
    QCOMPARE(name->text(), QStringLiteral("Лунинец"));
    QVERIFY(card->DataModify());
    QCOMPARE(name->fieldName(), QString());

    // A new record: nothing filled. View mode: nothing marked, nothing refused.
    const auto fresh = NewForm();
    auto* other = new TTextEdit(fresh.get());
    other->setFieldName(QStringLiteral("name"));
    fresh->SetDataReadOnly(true);
    // Both view mode and a new record are used here. The name stays empty and the modified mark is
    // never set, so read-only mode has nothing to refuse.
    fresh->CardShow(list.get(), false);
    QCOMPARE(other->text(), QString());
    QVERIFY(!fresh->DataModify());
    QVERIFY(FRecorder->messages.isEmpty());
}

void TestBaseForm::gridViewActionsFollowFocus() {
    const auto f = NewForm();
    auto* layout = new QVBoxLayout(f.get());
    auto* edit = new TTextEdit(f.get());
    auto* grid = new TDataGrid(f.get());
    layout->addWidget(edit);
    layout->addWidget(grid);
    f->show();
    QApplication::setActiveWindow(f.get());
    QVERIFY(QTest::qWaitForWindowActive(f.get()));
    // The grid view actions follow focus, so they are disabled while the editor holds it.
    edit->setFocus();
    QTRY_VERIFY(!f->actGridViewCustomize->isEnabled());
    grid->view()->setFocus();
    QTRY_VERIFY(f->actGridViewCustomize->isEnabled());
    QVERIFY(f->actGridViewRestore->isEnabled());
    // The group panel and customize actions act on the grid that had focus last.
    f->aGroupPanel->trigger();
    QVERIFY(grid->isGroupByBoxVisible());
    f->actGridViewCustomize->trigger();
    QVERIFY(grid->isCustomizationVisible());
    // Moving focus back to the editor disables the actions again.
    edit->setFocus();
    QTRY_VERIFY(!f->actGridViewRestore->isEnabled());
}

QTEST_MAIN(TestBaseForm)
#include "tst_baseform.moc"
