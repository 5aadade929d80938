// Card helpers: the filter triple of list calls, values between editors and rows, the
// required-field check, editor buttons, reference-book lookups and stored files.

#include "../gateway/TestGatewayServer.h"
#include "TClientDataSet.h"
#include "uEditors.h"
#include "uExchDBData.h"
#include "uKartUtils.h"
#include "uMessages.h"

#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Stands in for the user during the tests: it records every message request instead of showing it.
// The tests then compare the recorded captions, texts and images with what the helpers were
// expected to say.
class TRecorder : public TMessageHandler {
public:
    // Answers mrOk to every request, so any helper that asks a question carries on as if it were
    // confirmed. Each entry is stored as "caption: message", which lets a test compare whole
    // sentences.
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        images << r.image;
        return mrOk;
    }
    // One entry per shown message, in call order; tests compare the whole list, so an extra or
    // repeated message fails them.
    QStringList messages;
    // Runs in step with messages, so images.at(i) is the image of messages.at(i); used to check
    // that an error was shown with miError.
    QList<int> images;
};

// Departments as a lookup list: key department_id, text short_name.
std::unique_ptr<QStandardItemModel> Departments() {
    // Starts with two columns and no rows. The header labels are the names that setLookup later
    // takes as key and text column, so renaming them would break every lookup below.
    auto m = std::make_unique<QStandardItemModel>(0, 2);
    m->setHorizontalHeaderLabels({QStringLiteral("department_id"), QStringLiteral("short_name")});
    // Two departments with keys 7 and 113; the tests choose these keys as edit values and expect
    // them back as filter values or parameters. Keys are stored as text through QString::number.
    for (const auto& [id, name] :
         QList<QPair<int, QString>>{{7, QStringLiteral("Борки")}, {113, QStringLiteral("Минлесхоз")}})
        m->appendRow({new QStandardItem(QString::number(id)), new QStandardItem(name)});
    return m;
}

// One row of a card's list: key, name, code, flags, dates and who made it.
QByteArray RowAnswer() {
    // Gateway answer with parallel arrays: field_names, field_type and field_size each have eleven
    // entries, matched by position, plus one data row of strings. From it, org_id 15 becomes the
    // id of queued updates, is_active "true" selects the first yes/no item and kind 2 the second
    // item. The dates and users feed the creation and update labels.
    return R"({"error":[],
        "field_names":["org_id","name","code","is_active","kind","date_doc","note","date_create","user_create_name","date_update","user_update_name"],
        "field_type":["ftInteger","ftString","ftString","ftBoolean","ftInteger","ftDate","ftString","ftDateTime","ftString","ftDateTime","ftString"],
        "field_size":["0","100","20","0","0","0","100","0","50","0","50"],
        "data":[["15","Лесхоз","A1","true","2","2024-03-05","x","2024-01-02 10:20:30","Иванов","2024-02-03 11:00:00","Петров"]]})";
}

} // namespace

// Every slot runs against a fresh recorder, message scope and gateway server, built in init and
// torn down in cleanup. No slot sees messages or rows left by another.
class TestKartUtils : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // Data-driven: each row of filterOfOneEditor_data builds one editor and names the three filter
    // strings it must produce.
    void filterOfOneEditor_data();
    void filterOfOneEditor();
    void filterJoinsConditionsInOrder();
    void emptyPanelGivesEmptyLists();
    void separatorsAfterFixedConditions();

    void editorValues_data();
    void editorValues();
    void fillsEditorsAndStampsFromRow();
    void writesEditorsIntoQueuedRow();
    void failedWriteLeavesNoEmptyNewRow();

    void requiredCheckMarksEmptyEditors();
    void hiddenRequiredEditorIsSkipped();
    void warningColourIsSeen_data();
    void warningColourIsSeen();

    void unequalButtonListsAddNothing();
    void buttonEditGetsOneButtonPerPair();

    void lookupReturnsChosenKey();
    void paramOfEditors();

    void blobToFileStaysInFolder();
    void blobFailures_data();
    void blobFailures();
    void blobSaveAsAsksForName();

private:
    // Points the session at the local test server, so every call made with it is answered by
    // RowAnswer.
    TSessionInfo session() const;
    // Loads the one-row answer and leaves the cursor on that row; the row-filling and row-writing
    // tests start from it.
    std::unique_ptr<TDBData> callRow();

    // FScope keeps a raw pointer to the recorder, so the recorder must be created before the scope
    // and destroyed after it.
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TestGatewayServer> FServer;
};

void TestKartUtils::init() {
    // Removes http_proxy from the environment before any request is made, so that a proxy set in
    // the environment does not sit between the calls and the local test server.
    qunsetenv("http_proxy");
    FRecorder = std::make_unique<TRecorder>();
    // Installs the recorder as the message handler for the length of one test; every message shown
    // by the helpers lands in FRecorder.
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    // The server ignores the request body and returns the same row for every call, whatever the
    // query name.
    FServer = std::make_unique<TestGatewayServer>([](const QByteArray&) { return RowAnswer(); });
}

void TestKartUtils::cleanup() {
    // The server is torn down first, then the scope while the recorder it points to still exists,
    // and the recorder last.
    FServer.reset();
    FScope.reset();
    FRecorder.reset();
}

TSessionInfo TestKartUtils::session() const {
    TSessionInfo s;
    s.HostName = FServer->url();
    s.Shema = QStringLiteral("silva");
    // Same token that callRow passes as the call's only argument.
    s.token_id = QStringLiteral("TOKEN");
    return s;
}

std::unique_ptr<TDBData> TestKartUtils::callRow() {
    // The dataset is read right after construction, so the constructor itself makes the call to
    // the test server. The query name orgs_get does not change the answer.
    auto d = std::make_unique<TDBData>(session(), QStringLiteral("request"), QStringLiteral("query"),
                                       QStringLiteral("orgs_get"), QStringList{QStringLiteral("TOKEN")});
    // Puts the cursor on the only row. WriteEditorsToRow with index 0 and FillEditorsFromRow both
    // act on the current row.
    d->DataSet()->First();
    return d;
}

// ---- the filter triple ---------------------------------------------------------------------------

void TestKartUtils::filterOfOneEditor_data() {
    // Chooses which editor filterOfOneEditor builds; text and digits are both TTextEdit, differing
    // only in setDigitsOnly.
    QTest::addColumn<QString>("kind"); // text, digits, button, lookup
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("operators");
    // Items joined by "&&" become an in-list. Numeric items go in bare and the field name is not
    // wrapped in UPPER.
    QTest::newRow("list of codes") << "text"
                                   << "12&&15&&20"
                                   << "code"
                                   << "(12,15,20)"
                                   << "in";
    // A free search text is upper-cased and enclosed in $$ quotes, and the field is wrapped in
    // UPPER so that the like comparison ignores case.
    QTest::newRow("search text") << "text"
                                 << "ab"
                                 << "UPPER(code)"
                                 << "$$AB$$"
                                 << "like";
    QTest::newRow("cyrillic upper case") << "text"
                                         << "лес"
                                         << "UPPER(code)"
                                         << "$$ЛЕС$$"
                                         << "like";
    // A digits-only edit matches exactly with "=", and its text keeps the leading zeros: 0042
    // stays 0042, not 42.
    QTest::newRow("digits-only edit") << "digits"
                                      << "0042"
                                      << "code"
                                      << "0042"
                                      << "=";
    // Only the digits-only flag makes digits an exact match; in a plain edit, "42" is still
    // searched as text.
    QTest::newRow("digits in a plain edit search") << "text"
                                                   << "42"
                                                   << "UPPER(code)"
                                                   << "$$42$$"
                                                   << "like";
    // Separators of the call protocol inside a search text would shift every later condition.
    QTest::newRow("separator in text") << "text"
                                       << "a~b|c"
                                       << "UPPER(code)"
                                       << "$$ABC$$"
                                       << "like";
    // A "$$" typed inside the text is dropped, so it cannot close the quoted value early: "a$$b"
    // becomes $$AB$$.
    QTest::newRow("quote end in text") << "text"
                                       << "a$$b"
                                       << "UPPER(code)"
                                       << "$$AB$$"
                                       << "like";
    // A non-numeric list item is quoted but keeps its case: "ab" stays ab, whereas a single search
    // text would be upper-cased.
    QTest::newRow("texts in a list are quoted") << "text"
                                                << "ab&&12"
                                                << "code"
                                                << "($$ab$$,12)"
                                                << "in";
    // Empty items between separators are left out, so "12&&&&15" yields two items, not an empty
    // one.
    QTest::newRow("empty list items dropped") << "text"
                                              << "12&&&&15"
                                              << "code"
                                              << "(12,15)"
                                              << "in";
    // A button edit's text is searched like a plain text edit; any key it holds is not used in the
    // filter.
    QTest::newRow("button edit") << "button"
                                 << "Борки"
                                 << "UPPER(code)"
                                 << "$$БОРКИ$$"
                                 << "like";
    // An empty editor contributes nothing: all three strings stay empty, not even a separator is
    // added.
    QTest::newRow("empty button edit") << "button"
                                       << ""
                                       << ""
                                       << ""
                                       << "";
    // A lookup filters by the chosen key with "=", and its field is not wrapped in UPPER.
    QTest::newRow("lookup") << "lookup"
                            << "113"
                            << "code"
                            << "113"
                            << "=";
    // A lookup with a null edit value contributes no condition, like an empty text.
    QTest::newRow("lookup without choice") << "lookup"
                                           << ""
                                           << ""
                                           << ""
                                           << "";
}

// Builds exactly one editor on a bare panel. BuildFilterParams finds it among the panel's children
// and turns it into the fields, values and operators strings.
void TestKartUtils::filterOfOneEditor() {
    QFETCH(QString, kind);
    QFETCH(QString, input);
    QWidget panel;
    const auto model = Departments();
    if (kind == QLatin1String("text") || kind == QLatin1String("digits")) {
        auto* e = new TTextEdit(&panel);
        e->setDigitsOnly(kind == QLatin1String("digits"));
        e->setText(input);
        e->setFieldName(QStringLiteral("code"));
    } else if (kind == QLatin1String("button")) {
        auto* e = new TButtonEdit(&panel);
        e->setText(input);
        e->setFieldName(QStringLiteral("code"));
    } else {
        auto* e = new TLookupComboBox(&panel);
        e->setLookup(model.get(), QStringLiteral("department_id"), QStringLiteral("short_name"));
        // An empty input becomes a null QVariant, which is the "lookup without choice" case.
        e->setEditValue(input.isEmpty() ? QVariant() : QVariant(input));
        e->setFieldName(QStringLiteral("code"));
    }
    const TFilterParams p = BuildFilterParams(&panel);
    QTEST(p.fields, "fields");
    QTEST(p.values, "values");
    QTEST(p.operators, "operators");
}

// Five editors are created in this order. Only the ones with both a field name and a value produce
// a condition, and these are joined with "~" in creation order.
void TestKartUtils::filterJoinsConditionsInOrder() {
    QWidget panel;
    const auto model = Departments();
    auto* name = new TTextEdit(&panel);
    name->setFieldName(QStringLiteral("o.name"));
    name->setText(QStringLiteral("ab"));
    auto* unbound = new TTextEdit(&panel);
    // Has text but no field name, so it is left out of the filter.
    unbound->setText(QStringLiteral("ignored"));
    auto* dep = new TLookupComboBox(&panel);
    dep->setFieldName(QStringLiteral("o.department_id"));
    dep->setLookup(model.get(), QStringLiteral("department_id"), QStringLiteral("short_name"));
    dep->setEditValue(7);
    // Shares field o.code with the list editor below but has no text; it adds nothing and does not
    // block the later condition on the same field.
    auto* empty = new TTextEdit(&panel);
    empty->setFieldName(QStringLiteral("o.code"));
    auto* codes = new TTextEdit(&panel);
    codes->setFieldName(QStringLiteral("o.code"));
    codes->setText(QStringLiteral("1&&2"));
    const TFilterParams p = BuildFilterParams(&panel);
    // Three conditions in creation order: a like search on the name, key 7 of the lookup, and the
    // in-list (1,2).
    QCOMPARE(p, (TFilterParams{QStringLiteral("UPPER(o.name)~o.department_id~o.code"),
                               QStringLiteral("$$AB$$~7~(1,2)"), QStringLiteral("like~=~in")}));
}

// Editors with field names but no text produce a default-constructed TFilterParams, that is, three
// empty strings without separators.
void TestKartUtils::emptyPanelGivesEmptyLists() {
    QWidget panel;
    for (int i = 0; i < 3; ++i)
        (new TTextEdit(&panel))->setFieldName(QStringLiteral("f%1").arg(i));
    (new TButtonEdit(&panel))->setFieldName(QStringLiteral("b"));
    QCOMPARE(BuildFilterParams(&panel), TFilterParams());
}

void TestKartUtils::separatorsAfterFixedConditions() {
    // A list adds its own conditions after those of its editors.
    TFilterParams p;
    // On empty params, AppendParamSeparators adds nothing, so a list without editor conditions
    // does not begin with a stray "~".
    AppendParamSeparators(p);
    QCOMPARE(p, TFilterParams());
    // The second condition appended gets its "~" in each of the three strings, giving
    // a.is_work~a.date_block, true~NULL and =~is.
    AppendFilterCondition(p, QStringLiteral("a.is_work"), QStringLiteral("true"), QStringLiteral("="));
    AppendFilterCondition(p, QStringLiteral("a.date_block"), QStringLiteral("NULL"), QStringLiteral("is"));
    QCOMPARE(p, (TFilterParams{QStringLiteral("a.is_work~a.date_block"), QStringLiteral("true~NULL"),
                               QStringLiteral("=~is")}));
    // An empty first value must not drop a separator: the lists stay aligned.
    TFilterParams q;
    // The first value is empty here. The separator count in values must still match the one in
    // fields, or later values would pair with the wrong fields.
    AppendFilterCondition(q, QStringLiteral("a"), QString(), QStringLiteral("="));
    AppendFilterCondition(q, QStringLiteral("b"), QStringLiteral("1"), QStringLiteral("="));
    QCOMPARE(q.values.count(u'~'), q.fields.count(u'~'));
}

// ---- editors and rows ----------------------------------------------------------------------------

void TestKartUtils::editorValues_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("input");
    // Stored through FieldBinding::setTag. For a button edit it holds a key; for an enhanced combo
    // it selects how the value is read.
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("field"); // empty: the editor is skipped
    QTest::addColumn<QVariant>("value");
    // A non-zero tag on a button edit is returned as the value instead of its text: 57, not the
    // name shown.
    QTest::newRow("button edit key wins over text") << "button"
                                                    << "Лесхоз" << 57 << "org_id" << QVariant(57);
    QTest::newRow("button edit text") << "button"
                                      << "Лесхоз" << 0 << "org_id" << QVariant(QStringLiteral("Лесхоз"));
    // An empty button edit gives null even though its tag holds 57.
    QTest::newRow("empty button edit is null") << "button"
                                               << "" << 57 << "org_id" << QVariant();
    QTest::newRow("empty text is null") << "text"
                                        << "" << 0 << "org_id" << QVariant();
    QTest::newRow("text") << "text"
                          << "abc" << 0 << "org_id" << QVariant(QStringLiteral("abc"));
    // A plain combo is read as yes/no. Index 0 gives true, index 1 false, and no item gives an
    // empty string, not null.
    QTest::newRow("yes/no first item") << "combo"
                                       << "0" << 0 << "org_id" << QVariant(true);
    QTest::newRow("yes/no second item") << "combo"
                                        << "1" << 0 << "org_id" << QVariant(false);
    QTest::newRow("yes/no without item") << "combo"
                                         << "-1" << 0 << "org_id" << QVariant(QString());
    // With tag 1 the enhanced combo returns the item text, so index 1 gives "b".
    QTest::newRow("enhanced mode 1 text") << "enhanced"
                                          << "1" << 1 << "org_id" << QVariant(QStringLiteral("b"));
    // With tag 2 it returns index plus one (index 1 gives 2), and null when no item is chosen.
    QTest::newRow("enhanced mode 2 item") << "enhanced"
                                          << "1" << 2 << "org_id" << QVariant(2);
    QTest::newRow("enhanced mode 2 none") << "enhanced"
                                          << "-1" << 2 << "org_id" << QVariant();
    // With any other tag, no item gives index plus one as well: -1 gives 0, not null.
    QTest::newRow("enhanced other none") << "enhanced"
                                         << "-1" << 0 << "org_id" << QVariant(0);
    // The value is the index 1, not the 20 given to addImageItem.
    QTest::newRow("image combo item") << "image"
                                      << "1" << 0 << "org_id" << QVariant(1);
    // An image combo with no item has an empty field, so the caller skips it.
    QTest::newRow("image combo without item") << "image"
                                              << "-1" << 0 << "" << QVariant();
    QTest::newRow("check box has no rule") << "check"
                                           << "1" << 0 << "" << QVariant();
}

// Builds one editor of the row's kind and binds it through the FieldBinding free functions. Every
// widget kind thus goes through the same route into GetEditorValue.
void TestKartUtils::editorValues() {
    QFETCH(QString, kind);
    QFETCH(QString, input);
    QFETCH(int, tag);
    QWidget form;
    QWidget* w = nullptr;
    if (kind == QLatin1String("button")) {
        auto* e = new TButtonEdit(&form);
        e->setText(input);
        w = e;
    } else if (kind == QLatin1String("text")) {
        auto* e = new TTextEdit(&form);
        e->setText(input);
        w = e;
    } else if (kind == QLatin1String("combo")) {
        auto* e = new TComboBox(&form);
        e->addItems({QStringLiteral("Да"), QStringLiteral("Нет")});
        e->setCurrentIndex(input.toInt());
        w = e;
    } else if (kind == QLatin1String("enhanced")) {
        auto* e = new TEnhancedComboBox(&form);
        e->addItems({QStringLiteral("a"), QStringLiteral("b")});
        e->setCurrentIndex(input.toInt());
        w = e;
    } else if (kind == QLatin1String("image")) {
        auto* e = new TImageComboBox(&form);
        e->addImageItem(QIcon(), QStringLiteral("a"), 10);
        e->addImageItem(QIcon(), QStringLiteral("b"), 20);
        e->setCurrentIndex(input.toInt());
        w = e;
    } else {
        auto* e = new TCheckEdit(&form);
        e->setChecked(true);
        w = e;
    }
    FieldBinding::setFieldName(w, QStringLiteral("org_id"));
    FieldBinding::setTag(w, tag);
    const TEditorValue v = GetEditorValue(w);
    QTEST(v.field, "field");
    QTEST(v.value, "value");
}

// Fills editors from the row of RowAnswer. Each editor is matched by its field name, and the two
// labels are found by their object names.
void TestKartUtils::fillsEditorsAndStampsFromRow() {
    const auto data = callRow();
    QWidget form;
    auto* name = new TTextEdit(&form);
    name->setFieldName(QStringLiteral("name"));
    auto* active = new TComboBox(&form);
    active->addItems({QStringLiteral("Да"), QStringLiteral("Нет")});
    active->setFieldName(QStringLiteral("is_active"));
    auto* kind = new TEnhancedComboBox(&form);
    kind->addItems({QStringLiteral("первый"), QStringLiteral("второй")});
    kind->setFieldName(QStringLiteral("kind"));
    auto* date = new TDateEdit(&form);
    date->setFieldName(QStringLiteral("date_doc"));
    auto* unbound = new TTextEdit(&form);
    unbound->setText(QStringLiteral("keep"));
    auto* created = new QLabel(&form);
    created->setObjectName(QStringLiteral("LCreate"));
    auto* updated = new QLabel(&form);
    updated->setObjectName(QStringLiteral("LUpdate"));

    FillEditorsFromRow(&form, data.get());
    QCOMPARE(name->text(), QStringLiteral("Лесхоз"));
    // The stored "true" selects the first yes/no item.
    QCOMPARE(active->currentIndex(), 0);
    QCOMPARE(kind->currentIndex(), 1); // value 2 is the second item
    // The date text "2024-03-05" is parsed into the date edit.
    QCOMPARE(date->editValue().toDate(), QDate(2024, 3, 5));
    // An editor without a field name keeps its text.
    QCOMPARE(unbound->text(), QStringLiteral("keep"));
    // Creation date (as day.month.year time), then " - " and the user, taken from date_create and
    // user_create_name.
    QCOMPARE(created->text(), QStringLiteral("02.01.2024 10:20:30 - Иванов"));
    QCOMPARE(updated->text(), QStringLiteral("03.02.2024 11:00:00 - Петров"));
}

// Index 0 writes into the current row and queues an update keyed by org_id. Index 1 appends a new
// row and queues an insert.
void TestKartUtils::writesEditorsIntoQueuedRow() {
    const auto data = callRow();
    QWidget form;
    auto* name = new TTextEdit(&form);
    name->setFieldName(QStringLiteral("name"));
    name->setText(QStringLiteral("Новое"));
    auto* note = new TTextEdit(&form);
    note->setFieldName(QStringLiteral("note"));
    auto* org = new TButtonEdit(&form);
    org->setFieldName(QStringLiteral("kind"));
    org->setText(QStringLiteral("что угодно"));
    // The tag, not the text, is written into the integer field kind, which is why the non-numeric
    // text does no harm.
    org->setTag(57);

    WriteEditorsToRow(&form, *data, 0, QStringLiteral("org_id"));
    TClientDataSet& ds = *data->DataSet();
    QCOMPARE(ds.RecordCount(), 1);
    QCOMPARE(ds.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("Новое"));
    // The note editor was never given text, so its field is written as null rather than as an
    // empty string.
    QVERIFY(ds.FieldByName(QStringLiteral("note"))->IsNull());
    QCOMPARE(ds.FieldByName(QStringLiteral("kind"))->AsInteger(), 57);
    QCOMPARE(data->CoreActionCount(), 1);
    QCOMPARE(data->GetCoreAction(0).oper, catUpdate);
    // The update's id comes from the key field named in the call, org_id, which holds 15.
    QCOMPARE(data->GetCoreAction(0).id.toInt(), 15);

    // The same editors are written again, now as a new row.
    WriteEditorsToRow(&form, *data, 1, QStringLiteral("org_id"));
    QCOMPARE(ds.RecordCount(), 2);
    // The cursor stays on the appended row.
    QCOMPARE(ds.CurrentRow(), 1);
    QCOMPARE(ds.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("Новое"));
    QCOMPARE(data->CoreActionCount(), 2);
    QCOMPARE(data->GetCoreAction(1).oper, catInsert);
    // A new row has no key yet, so the insert's id is null.
    QVERIFY(data->GetCoreAction(1).id.isNull());
    // The helper posts the row, leaving the dataset in browse state.
    QCOMPARE(ds.State(), TDataSetState::dsBrowse);
}

// Writing "два" into the integer field kind raises EDatabaseError. Each case then checks that no
// half-written row or queued action remains.
void TestKartUtils::failedWriteLeavesNoEmptyNewRow() {
    const auto data = callRow();
    QWidget form;
    auto* name = new TTextEdit(&form);
    name->setFieldName(QStringLiteral("name"));
    name->setText(QStringLiteral("Новое"));
    auto* kind = new TTextEdit(&form);
    kind->setFieldName(QStringLiteral("kind")); // an integer field
    kind->setText(QStringLiteral("два"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, WriteEditorsToRow(&form, *data, 1, QStringLiteral("org_id")));
    // The appended row is removed again: still one row, nothing queued, and the dataset is back in
    // browse state.
    QCOMPARE(data->DataSet()->RecordCount(), 1);
    QCOMPARE(data->CoreActionCount(), 0);
    QCOMPARE(data->DataSet()->State(), TDataSetState::dsBrowse);
    // The existing row keeps its values when its update fails.
    data->DataSet()->First();
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, WriteEditorsToRow(&form, *data, 0, QStringLiteral("org_id")));
    // The name editor is written with the others, yet the row keeps "Лесхоз": the failed update
    // leaves no field changed.
    QCOMPARE(data->DataSet()->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("Лесхоз"));
}

// ---- required editors ----------------------------------------------------------------------------

void TestKartUtils::requiredCheckMarksEmptyEditors() {
    QWidget form;
    const auto model = Departments();
    auto* text = new TTextEdit(&form);
    // Text made only of spaces counts as empty.
    text->setText(QStringLiteral("   "));
    auto* filled = new TTextEdit(&form);
    filled->setText(QStringLiteral("есть"));
    auto* button = new TButtonEdit(&form);
    auto* date = new TDateEdit(&form);
    // A cleared date counts as empty.
    date->clearValue();
    auto* lookup = new TLookupComboBox(&form);
    lookup->setLookup(model.get(), QStringLiteral("department_id"), QStringLiteral("short_name"));
    // A lookup holding key 7 counts as filled.
    lookup->setEditValue(7);
    const QList<QWidget*> required{text, filled, button, date, lookup};

    // The second argument is false, so hidden editors are checked too (see
    // hiddenRequiredEditorIsSkipped).
    QVERIFY(!CheckRequiredFields(required, false));
    // One warning for the whole check, not one per empty editor.
    QCOMPARE(FRecorder->messages,
             QStringList{QStringLiteral(
                 "Внимание: Вы не заполнили обязательные поля! Обратите внимание на указатель!")});
    // Each empty editor gets the warning colour (255,210,210) as its Base; filled ones are left
    // without it.
    for (QWidget* w : QList<QWidget*>{text, button, date})
        QCOMPARE(w->palette().color(QPalette::Base), QColor(255, 210, 210));
    for (QWidget* w : QList<QWidget*>{filled, lookup})
        QVERIFY(w->palette().color(QPalette::Base) != QColor(255, 210, 210));

    // Filled in, the marks go and nothing is said.
    text->setText(QStringLiteral("x"));
    button->setText(QStringLiteral("y"));
    date->setEditValue(QDate(2024, 1, 1));
    // Clears the recorded messages, so the check below proves that a passing check shows nothing.
    FRecorder->messages.clear();
    // The same call now passes and takes the mark off each editor that was marked before.
    QVERIFY(CheckRequiredFields(required, false));
    QVERIFY(FRecorder->messages.isEmpty());
    QVERIFY(text->palette().color(QPalette::Base) != QColor(255, 210, 210));
}

void TestKartUtils::hiddenRequiredEditorIsSkipped() {
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* shown = new TTextEdit(&form);
    shown->setText(QStringLiteral("есть"));
    auto* hidden = new TTextEdit(&form);
    layout->addWidget(shown);
    layout->addWidget(hidden);
    // Hidden inside the form after it was laid out; only this widget's own visibility is turned
    // off.
    hidden->setVisible(false);
    // The form itself is not on the screen: visibility within the form decides.
    QVERIFY(CheckRequiredFields({shown, hidden}, true));
    QVERIFY(FRecorder->messages.isEmpty());
    // With false, the hidden editor counts, the check fails and exactly one warning is shown.
    QVERIFY(!CheckRequiredFields({shown, hidden}, false));
    QCOMPARE(FRecorder->messages.size(), 1);
}

void TestKartUtils::warningColourIsSeen_data() {
    QTest::addColumn<QString>("kind");
    // One test row per editor kind that can be marked.
    for (const char* kind : {"text", "button", "date", "lookup", "enhanced", "check", "rich", "mask"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestKartUtils::warningColourIsSeen() {
    // The mark must show on the editor as drawn, whatever part of the palette its kind paints.
    QFETCH(QString, kind);
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    const auto model = Departments();
    QWidget* w = nullptr;
    // The editors are made without a parent; layout->addWidget below reparents them to form, which
    // then destroys them.
    if (kind == QLatin1String("text"))
        w = new TTextEdit;
    else if (kind == QLatin1String("button"))
        w = new TButtonEdit;
    else if (kind == QLatin1String("date")) {
        auto* d = new TDateEdit;
        d->clearValue();
        w = d;
    } else if (kind == QLatin1String("lookup")) {
        auto* l = new TLookupComboBox;
        l->setLookup(model.get(), QStringLiteral("department_id"), QStringLiteral("short_name"));
        l->setEditValue(QVariant());
        w = l;
    } else if (kind == QLatin1String("enhanced"))
        w = new TEnhancedComboBox;
    else if (kind == QLatin1String("check"))
        w = new TCheckComboBox;
    else if (kind == QLatin1String("rich"))
        w = new TRichEdit;
    else
        w = new TMaskEdit;
    layout->addWidget(w);
    // A fixed size gives the grab enough pixels to scan.
    w->resize(200, 40);
    QVERIFY(!CheckRequiredFields({w}, false));
    // Renders the widget as it would be drawn, so the check covers what is painted and not only
    // the palette.
    const QImage shot = w->grab().toImage();
    int pink = 0;
    // Scans the middle row of pixels from x = 4 to half the width. The colour ranges allow for
    // style shading around 255/210/210, and more than 10 such pixels must be found.
    for (int x = 4; x < shot.width() / 2; ++x) {
        const QColor c = shot.pixelColor(x, shot.height() / 2);
        if (c.red() > 240 && c.green() > 190 && c.green() < 225 && c.blue() > 190 && c.blue() < 225)
            ++pink;
    }
    QVERIFY2(pink > 10, qPrintable(QStringLiteral("%1 pink pixels").arg(pink)));
    // Filled in, the mark goes.
    QCOMPARE(w->palette().color(QPalette::Base), QColor(255, 210, 210));
    // Besides the Base colour, clearing the mark must leave no style sheet on the editor.
    SetRequiredWarning(w, false);
    QVERIFY(w->palette().color(QPalette::Base) != QColor(255, 210, 210));
    QVERIFY(w->styleSheet().isEmpty());
}

// ---- editor buttons ------------------------------------------------------------------------------

void TestKartUtils::unequalButtonListsAddNothing() {
    TButtonEdit edit;
    edit.addButton(QIcon(), QStringLiteral("old"), 0);
    QAction clear(QStringLiteral("Очистить"));
    // Two button kinds but one action: the call refuses, returns false and shows an error.
    QVERIFY(!SetEditButtons(&edit, {TEditButtonKind::bkGlyph, TEditButtonKind::bkEllipsis}, {&clear}));
    QCOMPARE(FRecorder->messages,
             QStringList{QStringLiteral("Ошибка: Установка параметров кнопок выпадающего списка: неравное "
                                        "количество параметров в массивах!")});
    // The error is shown with the error image.
    QCOMPARE(FRecorder->images, QList<int>{miError});
    // The "old" button added earlier is gone as well, so after the failed call the edit has no
    // buttons.
    QVERIFY(edit.buttons().isEmpty());
}

void TestKartUtils::buttonEditGetsOneButtonPerPair() {
    TButtonEdit edit;
    edit.setText(QStringLiteral("x"));
    // The clear action is tied to this edit; triggering it empties the edit.
    QAction* clear = CreateClearAction(&edit);
    QAction choose(QStringLiteral("Выбрать"));
    int chosen = 0;
    connect(&choose, &QAction::triggered, this, [&chosen] { ++chosen; });
    // One button per kind/action pair, in list order: index 0 clears and index 1 chooses.
    QVERIFY(SetEditButtons(&edit, {TEditButtonKind::bkGlyph, TEditButtonKind::bkEllipsis}, {clear, &choose}));
    QCOMPARE(edit.buttons().size(), 2);
    // After the buttons are set, the edit is 22 pixels high.
    QCOMPARE(edit.height(), 22);
    edit.buttons().at(1)->trigger();
    QCOMPARE(chosen, 1);
    edit.buttons().at(0)->trigger();
    // The first button's action cleared the text, leaving the edit null.
    QVERIFY(edit.isNull());
    QVERIFY(FRecorder->messages.isEmpty());
}

// ---- lookups and parameters ----------------------------------------------------------------------

void TestKartUtils::lookupReturnsChosenKey() {
    // The reference book closes with OK and its ReturnId, or with Cancel; it is freed either way.
    struct TCase {
        // Dialog result that the factory sets on the form it creates.
        int result;
        // Expected return value of OpenSpravLookup.
        bool ok;
        // Expected key after the call; the rejected case expects the starting 7.
        QVariant key;
    };
    // Accepted: the key takes the form's ReturnId, 42. Rejected: the key keeps 7 and the call
    // returns false.
    for (const TCase& c : {TCase{QDialog::Accepted, true, 42}, TCase{QDialog::Rejected, false, 7}}) {
        QPointer<QDialog> opened;
        QString openedClass;
        QVariant locate;
        QVariant key = 7;
        const bool ok =
            OpenSpravLookup(QStringLiteral("frmSpravWoodTypes"), key,
                            [&](const QString& cls, const QString& formName, const QVariant& id) -> QWidget* {
                                openedClass = cls;
                                locate = id;
                                auto* d = new QDialog;
                                d->setObjectName(formName);
                                d->setProperty("ReturnId", 42);
                                d->setResult(c.result);
                                opened = d;
                                return d;
                            });
        QCOMPARE(ok, c.ok);
        QCOMPARE(key, c.key);
        // The factory is asked for class TfmSprav, not for the name passed in; that name reaches
        // it only as the second argument.
        QCOMPARE(openedClass, QStringLiteral("TfmSprav"));
        // The key held before the call is passed on as the row to locate.
        QCOMPARE(locate, QVariant(7));
        QVERIFY(opened.isNull());
    }
    QVariant key = 3;
    // A factory that returns no form makes the call fail and leaves the key at 3.
    QVERIFY(!OpenSpravLookup(QStringLiteral("x"), key, [](auto&&...) -> QWidget* { return nullptr; }));
    QCOMPARE(key, QVariant(3));
}

void TestKartUtils::paramOfEditors() {
    const auto model = Departments();
    TLookupComboBox lookup;
    lookup.setLookup(model.get(), QStringLiteral("department_id"), QStringLiteral("short_name"));
    // A lookup without a choice gives "~NULL"; with a key, it gives the key as text.
    QCOMPARE(GetParamDB(&lookup), QStringLiteral("~NULL"));
    lookup.setEditValue(113);
    QCOMPARE(GetParamDB(&lookup), QStringLiteral("113"));
    TComboBox yesNo;
    yesNo.addItems({QStringLiteral("Да"), QStringLiteral("Нет"), QStringLiteral("Все")});
    // Index -1 gives "~NULL", 0 gives "true", 1 gives "false", and the third item gives an empty
    // string.
    const QList<QPair<int, QString>> cases{{-1, "~NULL"}, {0, "true"}, {1, "false"}, {2, ""}};
    for (const auto& [item, text] : cases) {
        yesNo.setCurrentIndex(item);
        QCOMPARE(GetParamDB(&yesNo), text);
    }
    TDateEdit date;
    date.clearValue();
    // A cleared date also gives "~NULL".
    QCOMPARE(GetParamDB(&date), QStringLiteral("~NULL"));
}

// ---- stored files --------------------------------------------------------------------------------

namespace {

// Builds a one-row dataset with a blob field and a name field. With null true, the blob is never
// set and stays null.
std::unique_ptr<TClientDataSet> FileRow(const QByteArray& content, bool null = false) {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("file_data"), TFieldType::ftBlob);
    ds->FieldDefs().Add(QStringLiteral("file_name"), TFieldType::ftString, 100);
    ds->CreateDataSet();
    ds->Append();
    if (!null)
        ds->FieldByName(QStringLiteral("file_data"))->SetValue(content);
    ds->FieldByName(QStringLiteral("file_name"))->SetAsString(QStringLiteral("акт.docx"));
    ds->Post();
    return ds;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    // Returns an empty array when the file cannot be opened, so a missing file fails the
    // comparison instead of the test stopping.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

void TestKartUtils::blobToFileStaysInFolder() {
    QTemporaryDir dir;
    // Writes into a subfolder, so anything that escaped it would land in dir and could be seen.
    const QString folder = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    const auto ds = FileRow("PK\x03\x04 data");
    // Returns the full path of the file it wrote: the folder, a slash and the stored name.
    QCOMPARE(SaveBlobFieldToFile(*ds, QStringLiteral("file_data"), QStringLiteral("акт.docx"), folder),
             folder + QStringLiteral("/акт.docx"));
    QCOMPARE(ReadAll(folder + QStringLiteral("/акт.docx")), QByteArray("PK\x03\x04 data"));
    // A stored name that climbs out of the folder is cut to its last part.
    const QString written =
        SaveBlobFieldToFile(*ds, QStringLiteral("file_data"), QStringLiteral("..\\../evil.txt"), folder);
    // Both the backslash and the slash parts are cut, leaving evil.txt inside the folder.
    QCOMPARE(written, folder + QStringLiteral("/evil.txt"));
    // Nothing was written into the parent folder.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("evil.txt"))));
}

void TestKartUtils::blobFailures_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("null");
    QTest::addColumn<QString>("fileName");
    // Each case must end in the same EDatabaseError about an empty field. The last one has an
    // empty name, and a callback stands ready to answer "x".
    QTest::newRow("null field") << "file_data" << true << "a.txt";
    QTest::newRow("missing field") << "nothing" << false << "a.txt";
    QTest::newRow("not a blob") << "file_name" << false << "a.txt";
    QTest::newRow("empty blob through the dialog route") << "file_data" << true << "";
}

void TestKartUtils::blobFailures() {
    QFETCH(QString, field);
    QFETCH(bool, null);
    QFETCH(QString, fileName);
    QTemporaryDir dir;
    const auto ds = FileRow(QByteArray(), null);
    try {
        // The callback returns "x" whenever a name is asked for; it is used only on the empty-name
        // route.
        SaveBlobFieldToFile(*ds, field, fileName, dir.path(), [](auto&&...) { return QStringLiteral("x"); });
        QFAIL("no exception");
    } catch (const EDatabaseError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Поле пустое. Выгрузка файла невозможна"));
    }
    // A failed save leaves no file behind.
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

void TestKartUtils::blobSaveAsAsksForName() {
    QTemporaryDir dir;
    const auto ds = FileRow("content");
    QString askedFolder, askedName;
    QStringList askedFilters;
    const QString target = dir.filePath(QStringLiteral("chosen.bin"));
    const QString chosen =
        SaveBlobFieldAs(*ds, QStringLiteral("file_data"), QStringLiteral("акт.docx"), dir.path(),
                        [&](const QString& folder, const QString& name, const QStringList& filters) {
                            askedFolder = folder;
                            askedName = name;
                            askedFilters = filters;
                            return target;
                        });
    QCOMPARE(chosen, target);
    QCOMPARE(ReadAll(target), QByteArray("content"));
    QCOMPARE(askedFolder, dir.path());
    QCOMPARE(askedName, QStringLiteral("акт.docx"));
    // Eight filters are offered, the first being the all-files filter.
    QCOMPARE(askedFilters.size(), 8);
    QVERIFY(askedFilters.first().startsWith(QStringLiteral("Все файлы")));
    // Cancelled: nothing written, nothing returned. Not a blob: nothing at all.
    QCOMPARE(SaveBlobFieldAs(*ds, QStringLiteral("file_data"), QString(), dir.path(),
                             [](auto&&...) { return QString(); }),
             QString());
    // Unlike SaveBlobFieldToFile, a field that is not a blob raises no EDatabaseError here; the
    // call just returns an empty string, even with a valid target.
    QCOMPARE(SaveBlobFieldAs(*ds, QStringLiteral("file_name"), QString(), dir.path(),
                             [&target](auto&&...) { return target; }),
             QString());
}

// Generates main for the class. The moc include after it is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(TestKartUtils)
#include "tst_kartutils.moc"
