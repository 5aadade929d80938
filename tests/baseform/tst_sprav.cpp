// The generic reference-book editor: reading the fields-list of a description, the columns it
// builds (a lookup field gives two), and editing, validating and saving a book against a
// stand-in gateway.
#include "../gateway/TestGatewayServer.h"
#include "TDataSetModel.h"
#include "uDataGrid.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmSprav.h"
#include "ufmSpravEdit.h"
#include "ufmSpravFields.h"
#include "ufmSpravLookupModel.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {

// Builds one self-closing field element with the attributes pasted in unchanged, so an empty
// attribute string gives a field that carries only its name, which is how the "nothing given" row
// tests the defaults.
QString Field(const QString& name, const QString& attributes) {
    return QStringLiteral("<field name=\"%1\" %2/>").arg(name, attributes);
}

// Wraps the given fields in one book for silva.banks with bank_id as key and short_name as list
// field; the fields are joined with no separator, in the order given.
QString Description(const QStringList& fields) {
    return QStringLiteral(
               "<sprav id=\"961\" name=\"Банки\" tablename=\"silva.banks\" keyfield=\"bank_id\" "
               "listfield=\"short_name\" namesys=\"frmBank\" multiselect=\"false\"><fields-list>") +
           fields.join(QString()) + QStringLiteral("</fields-list></sprav>");
}

// The book of the editor tests: a key, two names and a category chosen from a code list.
QString BankDescription() {
    // Four fields: bank_id is read-only and has genparam false, so it is never among the saved
    // fields; the other three are saved in this order, which is the order the sprav_set calls
    // below expect (full_name~short_name~category_id). category_id alone carries listsource,
    // listkey and listfield, and it is the field the lookup tests expect to become two columns and
    // to be read through spravlist_get.
    return Description({
        Field(QStringLiteral("bank_id"),
              QStringLiteral(
                  R"(orderid="1" datatype="ftInteger" title="Код" size="0" width="60" sort="" group="False" )"
                  R"(readonly="True" visible="True" genparam="false")")),
        Field(
            QStringLiteral("full_name"),
            QStringLiteral(
                R"(orderid="2" datatype="ftString" title="Наименование" size="250" width="250" sort="" group="False" )"
                R"(readonly="False" visible="True" genparam="true")")),
        Field(
            QStringLiteral("short_name"),
            QStringLiteral(
                R"(orderid="3" datatype="ftString" title="Краткое" size="100" width="120" sort="" group="False" )"
                R"(readonly="False" visible="True" genparam="true")")),
        Field(
            QStringLiteral("category_id"),
            QStringLiteral(
                R"(orderid="4" datatype="ftInteger" title="Категория" size="0" width="150" sort="" group="False" readonly="False" )"
                R"(visible="True" genparam="true" propertyedit="TcxImageComboBoxProperties" )"
                R"(listsource="v_categories" listkey="category_id" listfield="short_name")")),
    });
}

// Builds an answer in the gateway's JSON shape: an empty error array, the names, the types, one
// "0" size per name, and the rows. The counts of names, types and row cells are not checked
// against each other.
QByteArray Answer(const QStringList& names, const QStringList& types, const QList<QStringList>& rows) {
    QJsonArray data;
    for (const QStringList& row : rows) {
        QJsonArray r;
        for (const QString& v : row)
            r.append(v.isNull() ? QJsonValue() : QJsonValue(v));
        data.append(r);
    }
    QJsonArray sizes;
    for (qsizetype i = 0; i < names.size(); ++i)
        sizes.append(QStringLiteral("0"));
    const QJsonObject o{{QStringLiteral("error"), QJsonArray()},
                        {QStringLiteral("field_names"), QJsonArray::fromStringList(names)},
                        {QStringLiteral("field_type"), QJsonArray::fromStringList(types)},
                        {QStringLiteral("field_size"), sizes},
                        {QStringLiteral("data"), data}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The one-row answer given to sprav_set and sprav_del: r_rows is "1" only for code "0" and "0"
// otherwise. For example, ResultRow("23505", text, QString()) gives the row {"23505", text, "0",
// null}.
QByteArray ResultRow(const QString& code, const QString& text, const QString& id) {
    return Answer({QStringLiteral("r_errcode"), QStringLiteral("r_errtext"), QStringLiteral("r_rows"),
                   QStringLiteral("r_id")},
                  {QStringLiteral("ftString"), QStringLiteral("ftString"), QStringLiteral("ftInteger"),
                   QStringLiteral("ftInteger")},
                  {{code, text, code == QLatin1String("0") ? QStringLiteral("1") : QStringLiteral("0"), id}});
}

QString FunctionOf(const QByteArray& body) {
    const QJsonObject o = QJsonDocument::fromJson(body).object();
    return o.value(QStringLiteral("server"))
        .toArray()
        .first()
        .toObject()
        .value(QStringLiteral("name_func"))
        .toString();
}

// Reads the call's parameters from params.field_data. An object entry becomes "~" followed by its
// "param" value and a plain entry becomes its string, so {"param":"NULL"} and the string "~NULL"
// both compare as "~NULL".
QStringList ParamsOf(const QByteArray& body) {
    const QJsonObject o = QJsonDocument::fromJson(body).object();
    const QJsonArray data = o.value(QStringLiteral("server"))
                                .toArray()
                                .first()
                                .toObject()
                                .value(QStringLiteral("params"))
                                .toObject()
                                .value(QStringLiteral("field_data"))
                                .toArray();
    QStringList out;
    for (const QJsonValue& v : data)
        out << (v.isObject() ? QStringLiteral("~") + v.toObject().value(QStringLiteral("param")).toString()
                             : v.toString());
    return out;
}

// Records each message as "caption: message" and answers mrYes to every question, so every
// confirmation is accepted; init makes a fresh one for each test, so each test starts with no
// messages.
class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + ": " + r.message;
        return mrYes;
    }
    QStringList messages;
};

} // namespace

class TestSprav : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fieldsListAttributes_data();
    void fieldsListAttributes();
    void lookupFieldGivesCodeAndNameColumns();
    void nameColumnShowsAndWritesTheCode();
    void newRowWithAnEmptyFieldIsRefusedBeforeSending();
    void savingSendsEveryQueuedRowAndRefreshes();
    void refusedRowStaysQueuedAndIsSentAgain();
    void leavingALookupWithUnsavedChangesIsRefused();
    void windowAsLookupReturnsTheChosenRow();
    void typingIntoANewRowOfASortedBookReachesThatRow();
    void refusedDeleteBringsTheRowBackAtOnce();
    void filterTextNarrowsTheRows_data();
    void filterTextNarrowsTheRows();

private:
    std::unique_ptr<TfmSpravEdit> OpenBook(const QString& description = BankDescription());
    QStringList Calls(const QString& function) const;

    // Members are destroyed in reverse order: the message scope ends before its recorder, the
    // server before the resource that points at it, and the resource before its temporary folder.
    QTemporaryDir FDir;
    std::unique_ptr<TResource> FResource;
    std::unique_ptr<TestGatewayServer> FServer;
    std::unique_ptr<TRecorder> FMessages;
    std::unique_ptr<ScopedMessageHandler> FScope;
    // The code that sprav_set and sprav_del answer with: "0" means the write was done and a new id
    // is handed out; any other code is refused with FSetText. FNextId is never reset, so ids keep
    // growing across tests.
    QString FSetCode = QStringLiteral("0");
    QString FSetText;
    int FNextId = 100;
};

// The server is built once and its handler reads FSetCode and FSetText on each request, so a test
// can change the answer between two saves. sprav_get always gives the same two banks, whatever the
// parameters.
void TestSprav::initTestCase() {
    FResource = std::make_unique<TResource>(FDir.filePath(QStringLiteral("silva")));
    FServer = std::make_unique<TestGatewayServer>([this](const QByteArray& body) -> QByteArray {
        const QString f = FunctionOf(body);
        if (f == QLatin1String("sprav_get"))
            return Answer({QStringLiteral("bank_id"), QStringLiteral("full_name"),
                           QStringLiteral("short_name"), QStringLiteral("category_id")},
                          {QStringLiteral("ftInteger"), QStringLiteral("ftString"),
                           QStringLiteral("ftString"), QStringLiteral("ftInteger")},
                          {{QStringLiteral("1"), QStringLiteral("Первый банк"), QStringLiteral("Первый"),
                            QStringLiteral("2")},
                           {QStringLiteral("2"), QStringLiteral("Второй банк"), QStringLiteral("Второй"),
                            QStringLiteral("1")}});
        if (f == QLatin1String("spravlist_get"))
            return Answer({QStringLiteral("code"), QStringLiteral("name")},
                          {QStringLiteral("ftString"), QStringLiteral("ftString")},
                          {{QStringLiteral("1"), QStringLiteral("Коммерческий")},
                           {QStringLiteral("2"), QStringLiteral("Государственный")}});
        // Writes and deletes share one answer: with code "0" the next id, otherwise the refusal
        // text and a null id.
        if (f == QLatin1String("sprav_set") || f == QLatin1String("sprav_del"))
            return FSetCode == QLatin1String("0") ? ResultRow(FSetCode, QString(), QString::number(FNextId++))
                                                  : ResultRow(FSetCode, FSetText, QString());
        // Any other function gets an answer with no columns and no rows.
        return Answer({}, {}, {});
    });
    FResource->SessionInfo.HostName = FServer->url();
    // A token of 64 "a" characters; the tests build the same string again to compare it with the
    // parameters that were sent.
    FResource->SessionInfo.token_id = QString(64, u'a');
}

// Each test starts accepting writes, and the refusal text is reset, so a test that only changes
// FSetCode still gets the duplicate-row text.
void TestSprav::init() {
    FMessages = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FMessages.get());
    FSetCode = QStringLiteral("0");
    FSetText = QStringLiteral("Такая запись уже есть");
}

// The scope ends here, before the next init replaces the recorder it points to.
void TestSprav::cleanup() {
    FScope.reset();
}

// Opens a book with no parent, the given description and no filter, then switches it to editing.
// The tests show that opening it sends a sprav_get, and a spravlist_get for each lookup field.
std::unique_ptr<TfmSpravEdit> TestSprav::OpenBook(const QString& description) {
    TFormArgs args;
    args.AFormName = QStringLiteral("frmBank");
    auto edit = std::make_unique<TfmSpravEdit>(args);
    edit->AttachToWindow(nullptr, description, QString(), {});
    edit->SetEditForm();
    return edit;
}

// The parameters of each recorded call to one function, joined by "|", in the order they were
// sent. Nothing here clears the server's record, so tests that may see calls from earlier tests
// either take a count first or look only at the last call.
QStringList TestSprav::Calls(const QString& function) const {
    QStringList out;
    for (const QByteArray& body : FServer->requests())
        if (FunctionOf(body) == function)
            out << ParamsOf(body).join(u'|');
    return out;
}

// When an attribute is absent the field is not read-only, is visible, is not grouped and has size
// 50.
void TestSprav::fieldsListAttributes_data() {
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("group");
    QTest::addColumn<int>("size");
    // Exact "True" switches all three flags on, and a size that is given is read as a number.
    QTest::newRow("exact True") << R"(readonly="True" visible="True" group="True" size="7")" << true << true
                                << true << 7;
    // Only the exact text switches read-only and grouping on.
    QTest::newRow("lower-case true") << R"(readonly="true" visible="true" group="true")" << false << true
                                     << false << 50;
    QTest::newRow("upper-case TRUE") << R"(readonly="TRUE" group="TRUE")" << false << true << false << 50;
    QTest::newRow("hidden") << R"(readonly="False" visible="False")" << false << false << false << 50;
    // No attributes at all give the defaults listed above.
    QTest::newRow("nothing given") << QString() << false << true << false << 50;
}

// Also checks that the column built from the field takes its read-only flag.
void TestSprav::fieldsListAttributes() {
    QFETCH(QString, attributes);
    TSpravFields fields;
    QVERIFY(fields.LoadFieldsList(Description({Field(QStringLiteral("f"), attributes)})));
    QCOMPARE(fields.Rows().size(), 1);
    const TSpravField& f = fields.Rows().first();
    QTEST(f.ReadOnly, "readOnly");
    QTEST(f.Visible, "visible");
    QTEST(f.group, "group");
    QTEST(f.Size, "size");
    QCOMPARE(fields.BuildColumns().first().readOnly, f.ReadOnly);
}

// Four fields give five columns because the lookup field gives two, placed at 3 and 4 after the
// three plain fields. The code column gets the width 90, while the name column keeps the field's
// width of 150.
void TestSprav::lookupFieldGivesCodeAndNameColumns() {
    TSpravFields fields;
    QVERIFY(fields.LoadFieldsList(BankDescription()));
    const QList<TGridColumn> columns = fields.BuildColumns();
    QCOMPARE(columns.size(), 5);
    const TGridColumn& code = columns[3];
    const TGridColumn& name = columns[4];
    QCOMPARE(code.fieldName, QStringLiteral("category_id"));
    QCOMPARE(code.caption, QStringLiteral("Категория - код"));
    QCOMPARE(code.width, 90);
    QCOMPARE(name.fieldName, SpravLookupNameField(QStringLiteral("category_id")));
    QCOMPARE(name.caption, QStringLiteral("Категория - наименование"));
    QCOMPARE(name.width, 150);
}

void TestSprav::nameColumnShowsAndWritesTheCode() {
    const auto edit = OpenBook();
    QCOMPARE(Calls(QStringLiteral("spravlist_get")),
             QStringList{QStringLiteral("555|category_id|short_name|v_categories")});
    QCOMPARE(Calls(QStringLiteral("sprav_get")).last(),
             QStringLiteral("silva.v_banks|%1|~NULL::silva.v_banks").arg(QString(64, u'a')));
    TSpravLookupModel* model = edit->LookupModel();
    const int nameColumn = edit->ModelColumn(SpravLookupNameField(QStringLiteral("category_id")));
    const int codeColumn = edit->ModelColumn(QStringLiteral("category_id"));
    QVERIFY(nameColumn >= 0 && codeColumn >= 0);
    QCOMPARE(model->index(0, nameColumn).data().toString(), QStringLiteral("Государственный"));
    QVERIFY(model->setData(model->index(0, nameColumn), QStringLiteral("1")));
    QCOMPARE(model->index(0, codeColumn).data(Qt::EditRole).toInt(), 1);
    QCOMPARE(model->index(0, nameColumn).data().toString(), QStringLiteral("Коммерческий"));
}

// Two read rows plus the new one give three. short_name is left empty, so the save is refused by
// the check alone: no request goes out and the insert stays the one queued action.
void TestSprav::newRowWithAnEmptyFieldIsRefusedBeforeSending() {
    const auto edit = OpenBook();
    edit->actNew->trigger();
    TClientDataSet* ds = edit->DbBase()->DataSet();
    QCOMPARE(ds->RecordCount(), 3);
    ds->Edit();
    ds->FieldByName(QStringLiteral("full_name"))->SetAsString(QStringLiteral("Новый банк"));
    ds->FieldByName(QStringLiteral("category_id"))->SetAsInteger(1);
    ds->Post(); // short_name stays empty
    const qsizetype sent = FServer->requests().size();
    edit->actSave->trigger();
    QVERIFY2(FMessages->messages.join(u'\n').contains(
                 QStringLiteral("Не все обязательные поля заполнены корректно!")),
             qPrintable(FMessages->messages.join(u'\n')));
    QCOMPARE(FServer->requests().size(), sent);
    QCOMPARE(edit->DbBase()->CoreActionCount(), 1);
    QCOMPARE(ds->CurrentRow(), 2); // the current row is back where it was
}

void TestSprav::savingSendsEveryQueuedRowAndRefreshes() {
    const auto edit = OpenBook();
    TClientDataSet* ds = edit->DbBase()->DataSet();
    // Copy of the first row, then a change of the second.
    ds->MoveTo(0);
    edit->actCopy->trigger();
    QCOMPARE(ds->RecordCount(), 3);
    QCOMPARE(ds->FieldByName(QStringLiteral("full_name"))->AsString(), QStringLiteral("Первый банк"));
    QVERIFY(ds->FieldByName(QStringLiteral("bank_id"))->IsNull());
    QVERIFY(edit->EditMode()); // a new row is edited in its cells
    ds->MoveTo(1);
    edit->DbBase()->CoreUpdateRecord(ds->FieldByName(QStringLiteral("uid"))->AsInteger(), 2);
    ds->Edit();
    ds->FieldByName(QStringLiteral("short_name"))->SetAsString(QStringLiteral("Второй+"));
    ds->Post();
    edit->actSave->trigger();
    QVERIFY2(FMessages->messages.isEmpty(), qPrintable(FMessages->messages.join(u'\n')));
    const QString token(64, u'a');
    QCOMPARE(Calls(QStringLiteral("sprav_set")),
             (QStringList{QStringLiteral("~NULL|bank_id|%1|silva.banks|full_name~short_name~category_id|"
                                         "Первый банк~Первый~2")
                              .arg(token),
                          QStringLiteral("2|bank_id|%1|silva.banks|full_name~short_name~category_id|"
                                         "Второй банк~Второй+~1")
                              .arg(token)}));
    QCOMPARE(edit->DbBase()->CoreActionCount(), 0);
    QCOMPARE(ds->RecordCount(), 2); // read again from the server
    QVERIFY(!edit->DataModify());
}

// With code "23505" the write is refused with the duplicate-row text set in init. The copy stays
// queued and uncommitted with all three rows shown; the second save succeeds, so sprav_set has
// been called twice more in total: once refused and once accepted.
void TestSprav::refusedRowStaysQueuedAndIsSentAgain() {
    const auto edit = OpenBook();
    TClientDataSet* ds = edit->DbBase()->DataSet();
    ds->MoveTo(0);
    edit->actCopy->trigger();
    FSetCode = QStringLiteral("23505");
    const qsizetype before = Calls(QStringLiteral("sprav_set")).size();
    edit->actSave->trigger();
    // One message: what was not done and why, without the server's state code.
    QVERIFY2(FMessages->messages ==
                 QStringList{QStringLiteral("Внимание!: Запись не добавлена!\nТакая запись уже есть")},
             qPrintable(FMessages->messages.join(u'\n')));
    QCOMPARE(edit->DbBase()->CoreActionCount(), 1);
    QVERIFY(!edit->DbBase()->CoreAction(0).commited);
    QCOMPARE(ds->RecordCount(), 3);
    FSetCode = QStringLiteral("0");
    edit->actSave->trigger();
    QCOMPARE(Calls(QStringLiteral("sprav_set")).size(), before + 2);
    QCOMPARE(edit->DbBase()->CoreActionCount(), 0);
}

// A modal book with an unsaved new row refuses both choosing and cancelling with the same message,
// even though the recorder answers yes. The dialog keeps result 0 and the insert stays queued.
void TestSprav::leavingALookupWithUnsavedChangesIsRefused() {
    TFormArgs args;
    args.AFormName = QStringLiteral("frmBank");
    args.FormModal = true;
    TfmSpravEdit edit(args);
    edit.AttachToWindow(nullptr, BankDescription(), QString(), {});
    edit.SetEditForm();
    edit.actNew->trigger();
    const QString refusal =
        QStringLiteral("Внимание: Справочник содержит несохраненные данные! Изменения должны быть "
                       "сохранены либо отменены!");
    edit.ModalSelect();
    QCOMPARE(FMessages->messages, QStringList{refusal});
    edit.ModalCancel();
    QCOMPARE(FMessages->messages, (QStringList{refusal, refusal}));
    QCOMPARE(edit.result(), 0);
    QVERIFY(edit.DbBase()->CoreActionCount() == 1);
}

void TestSprav::windowAsLookupReturnsTheChosenRow() {
    auto settings = std::make_unique<TClientDataSet>();
    settings->FieldDefs().Add(QStringLiteral("form_name"), TFieldType::ftString, 100);
    settings->FieldDefs().Add(QStringLiteral("form_class"), TFieldType::ftString, 100);
    settings->FieldDefs().Add(QStringLiteral("form_xml"), TFieldType::ftMemo);
    settings->CreateDataSet();
    settings->Append();
    settings->FieldByName(QStringLiteral("form_name"))->SetAsString(QStringLiteral("frmBank"));
    settings->FieldByName(QStringLiteral("form_class"))->SetAsString(QStringLiteral("TfmSprav"));
    settings->FieldByName(QStringLiteral("form_xml"))->SetAsString(BankDescription());
    settings->Post();
    FResource->SetFormSettings(std::move(settings));

    TFormArgs args;
    args.AFormName = QStringLiteral("frmBank");
    args.FormModal = true;
    args.pLocateID = 2;
    TfmSprav window(args);
    QCOMPARE(window.windowTitle(), QStringLiteral("Банки"));
    window.show();
    TfmSpravEdit* edit = window.SpravEdit();
    QVERIFY(edit);
    QCOMPARE(edit->DbBase()->DataSet()->CurrentRow(), 1); // the row of the key it was opened with
    edit->ModalSelect();
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QVERIFY(!window.isVisible());
    // Choosing accepts the window and hides it, and the chosen row can be read back by key and by
    // field name.
    QCOMPARE(window.ReturnId(), 2);
    QCOMPARE(window.ReturnValueByName(0, QStringLiteral("short_name")).toString(), QStringLiteral("Второй"));
    // The settings are cleared so that later tests do not open frmBank through them.
    FResource->SetFormSettings(nullptr);
}

void TestSprav::typingIntoANewRowOfASortedBookReachesThatRow() {
    // Sorted by name, a new row (empty name) is placed among the others; what the user types
    // must reach that row however the order would change, and no other row may change.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("closeEditor")));
    QString description = BankDescription();
    // The replace has to match the attribute text in BankDescription exactly; if that text
    // changes, nothing is replaced and the book is opened unsorted.
    description.replace(QStringLiteral(R"(title="Наименование" size="250" width="250" sort="")"),
                        QStringLiteral(R"(title="Наименование" size="250" width="250" sort="1")"));
    const auto edit = OpenBook(description);
    edit->resize(900, 400);
    edit->show();
    QApplication::setActiveWindow(edit.get());
    QVERIFY(QTest::qWaitForWindowActive(edit.get()));
    TClientDataSet* ds = edit->DbBase()->DataSet();
    // Lists "full_name|short_name" in the order of the data set, not the order of the view, so a
    // row that has moved on screen still compares in place.
    const auto rows = [ds] {
        QStringList out;
        for (int r = 0; r < ds->RecordCount(); ++r)
            out << ds->CellText(r, ds->FieldDefs().IndexOf(QStringLiteral("full_name"))) + u'|' +
                       ds->CellText(r, ds->FieldDefs().IndexOf(QStringLiteral("short_name")));
        return out;
    };
    const QStringList before = rows();
    edit->actNew->trigger();
    QCOMPARE(ds->RecordCount(), 3);
    QTreeView* view = edit->findChild<TDataGrid*>()->view();
    GroupingProxyModel* proxy = edit->findChild<TDataGrid*>()->proxy();
    // The new row is source row 2 of the model; mapping it through the grouping proxy gives the
    // point where the view shows it now, wherever the sorting has placed it.
    const auto cellOfNewRow = [&](const QString& field) {
        const QModelIndex source = edit->LookupModel()->index(2, edit->ModelColumn(field));
        return view->visualRect(proxy->mapFromSource(source)).center();
    };
    const auto typeText = [](const QString& text) {
        // Each key goes where the keyboard focus is at that moment, as a user's keys do.
        for (const QChar c : text) {
            QWidget* w = QApplication::focusWidget();
            // Key code 0 with the character as text, so letters outside ASCII reach the editor as
            // well.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
            QApplication::sendEvent(w, &release);
        }
    };
    const QPoint nameCell = cellOfNewRow(QStringLiteral("full_name"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, nameCell);
    typeText(QStringLiteral("Новый банк"));
    // Enter writes the value once the editor has handled the key (a queued commit).
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Waits until no editor widget is left on the current cell, which happens once the queued
    // commit has run.
    QTRY_VERIFY(!view->indexWidget(view->currentIndex()));
    // The row stays where the user saw it: the next cell of that line is the same record.
    QCOMPARE(cellOfNewRow(QStringLiteral("full_name")), nameCell);
    // The x of the short_name column and the y of the line where the name was typed, so the click
    // lands on the line the user sees.
    const QPoint shortCell(cellOfNewRow(QStringLiteral("short_name")).x(), nameCell.y());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, shortCell);
    typeText(QStringLiteral("Новый"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!view->indexWidget(view->currentIndex()));
    // The two read rows are unchanged and the new row is last in the data set with both typed
    // values.
    QCOMPARE(rows(), before + QStringList{QStringLiteral("Новый банк|Новый")});
}

// Deleting bank_id 1 removes it from the rows at once and marks the book changed. The save is
// refused with code 23503 and its own text.
void TestSprav::refusedDeleteBringsTheRowBackAtOnce() {
    const auto edit = OpenBook();
    TClientDataSet* ds = edit->DbBase()->DataSet();
    QVERIFY(ds->Locate(QStringLiteral("bank_id"), 1));
    edit->DataSetDelete();
    QCOMPARE(ds->RecordCount(), 1);
    QVERIFY(edit->DataModify());
    FSetCode = QStringLiteral("23503");
    FSetText = QStringLiteral("Запись используется в других данных и не может быть удалена");
    const qsizetype reads = Calls(QStringLiteral("sprav_get")).size();
    edit->actSave->trigger();
    QCOMPARE(
        FMessages->messages,
        QStringList{QStringLiteral("Внимание!: Запись не удалена!\nЗапись используется в других данных и не "
                                   "может быть удалена")});
    // Back without reading the book again, with every value it had, and nothing left to save.
    QCOMPARE(Calls(QStringLiteral("sprav_get")).size(), reads);
    // The row is back with its key, name and category 2, and the delete is no longer queued, so
    // Save is disabled.
    QCOMPARE(ds->RecordCount(), 2);
    QVERIFY(ds->Locate(QStringLiteral("bank_id"), 1));
    QCOMPARE(ds->FieldByName(QStringLiteral("full_name"))->AsString(), QStringLiteral("Первый банк"));
    QCOMPARE(ds->FieldByName(QStringLiteral("category_id"))->AsInteger(), 2);
    QVERIFY(!edit->HasPendingChanges());
    QVERIFY(!edit->DataModify());
    QVERIFY(!edit->actSave->isEnabled());
}

// The filter expects the shown keys. A condition that cannot be read, or one that names a field
// the book does not have, is ignored and both rows are shown.
void TestSprav::filterTextNarrowsTheRows_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("none") << QString() << QStringList{QStringLiteral("1"), QStringLiteral("2")};
    QTest::newRow("field = value") << QStringLiteral("short_name = 'Второй'")
                                   << QStringList{QStringLiteral("2")};
    QTest::newRow("in-list") << QStringLiteral("bank_id in (2,5)") << QStringList{QStringLiteral("2")};
    // Both names match the bracketed or, and bank_id < 2 leaves only bank 1.
    QTest::newRow("or and comparison")
        << QStringLiteral("(short_name = 'Первый' or short_name = 'Второй') and bank_id < 2")
        << QStringList{QStringLiteral("1")};
    QTest::newRow("no condition: ignored")
        << QStringLiteral("bank_id in (2") << QStringList{QStringLiteral("1"), QStringLiteral("2")};
    QTest::newRow("unknown field: ignored")
        << QStringLiteral("storage_id > 1") << QStringList{QStringLiteral("1"), QStringLiteral("2")};
}

void TestSprav::filterTextNarrowsTheRows() {
    QFETCH(QString, filter);
    TFormArgs args;
    args.AFormName = QStringLiteral("frmBank");
    TfmSpravEdit edit(args);
    // The filter is the third argument of AttachToWindow; OpenBook always passes an empty one.
    edit.AttachToWindow(nullptr, BankDescription(), filter, {});
    edit.SetEditForm();
    edit.show();
    const QAbstractItemModel* source = edit.grBase->sourceModel();
    const int key = edit.grBase->sourceColumnOf(QStringLiteral("bank_id"));
    QStringList shown;
    // Takes the source rows the proxy still shows and reads bank_id in EditRole, giving the keys
    // as "1" and "2".
    for (const int row : edit.grBase->proxy()->shownSourceRows())
        shown << source->index(row, key).data(Qt::EditRole).toString();
    QTEST(shown, "shown");
}

QTEST_MAIN(TestSprav)
#include "tst_sprav.moc"
