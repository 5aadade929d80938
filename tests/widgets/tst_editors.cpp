// Editors: field bindings and Tags read through any QObject, values moving in and out of every
// editor kind, date limits, button keys, the lookup list and its sizing rule, the registry.

#include "TClientDataSet.h"
#include "TDataSetModel.h"
#include "uEditorRegistry.h"
#include "uEditors.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

#include <memory>

class TestEditors : public QObject {
    Q_OBJECT
private slots:
    void registryCreatesEveryKind_data();
    void registryCreatesEveryKind();
    void registryUnknownKindAndOverride();
    void bindingAndTagAreProperties();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void dateLimits_data();
    void dateLimits();
    void digitsTypedAfterAClickReplaceThatPart_data();
    void digitsTypedAfterAClickReplaceThatPart();
    void spinEditSteps();
    void buttonEditReportsButtonTag();
    void lookupKeyAndText();
    void lookupPopupShowsTheListCaptions();
    void lookupSizingRule();
    void captionNamesEditor();
};

// Long property-class names map to the same editor as the short kind names. The all-capitals entry
// shows the lookup ignores case.
void TestEditors::registryCreatesEveryKind_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("editorKind");
    const QList<std::pair<QString, QString>> rows = {
        {"textedit", "textedit"},
        {"TcxTextEditProperties", "textedit"},
        {"spinedit", "spinedit"},
        {"maskedit", "maskedit"},
        {"TCXDATEEDITPROPERTIES", "dateedit"},
        {"datetimeedit", "datetimeedit"},
        {"buttonedit", "buttonedit"},
        {"TcxLookupComboBoxProperties", "lookupcombobox"},
        {"combobox", "combobox"},
        {"enhancedcombobox", "enhancedcombobox"},
        {"TcxImageComboBoxProperties", "imagecombobox"},
        {"checkcombobox", "checkcombobox"},
        {"richedit", "richedit"},
        {"memo", "memo"},
        {"checkbox", "checkbox"},
        {"datalabel", "datalabel"},
    };
    // qPrintable turns the kind into the row name, so a failure names the kind it came from.
    for (const auto& [kind, editorKind] : rows)
        QTest::newRow(qPrintable(kind)) << kind << editorKind;
}

// Every created widget is parented to the given parent and exposes a field binding. Each starts
// null, except checkbox and richedit.
void TestEditors::registryCreatesEveryKind() {
    QFETCH(QString, kind);
    QFETCH(QString, editorKind);
    QWidget parent;
    const TEditorRegistry registry = TEditorRegistry::standard();
    QWidget* w = registry.create(kind, &parent);
    QVERIFY(w);
    QCOMPARE(w->parent(), &parent);
    TFieldBinding* editor = fieldEditor(w);
    QVERIFY(editor);
    QCOMPARE(editor->editorKind(), editorKind);
    // Checkbox and richedit are excused because their empty values are false and empty text, not
    // null, as valuesRoundTrip shows after clearValue.
    QVERIFY(editor->isNull() || editorKind == "checkbox" || editorKind == "richedit");
}

// An unknown kind yields a null widget rather than a fallback editor.
void TestEditors::registryUnknownKindAndOverride() {
    TEditorRegistry registry = TEditorRegistry::standard();
    QWidget parent;
    QVERIFY(!registry.create("TcxColorComboBoxPropertiesX", &parent));
    // Registering under "TextEdit" replaces the factory that "textedit" finds, so registration
    // ignores case just as lookup does.
    registry.registerKind("TextEdit", [](QWidget* p) -> QWidget* { return new TMemo(p); });
    QCOMPARE(fieldEditor(registry.create("textedit", &parent))->editorKind(), QString("memo"));
}

// The field name and tag travel as QObject properties, so the FieldBinding helpers work through a
// plain QObject pointer. A widget without a binding reads tag 0.
void TestEditors::bindingAndTagAreProperties() {
    TButtonEdit edit;
    edit.setFieldName("organization_id");
    edit.setTag(57);
    QObject* asObject = &edit;
    QCOMPARE(FieldBinding::fieldName(asObject), QString("organization_id"));
    QCOMPARE(FieldBinding::tag(asObject), 57);
    FieldBinding::setFieldName(asObject, "short_name");
    QCOMPARE(edit.fieldName(), QString("short_name"));
    QCOMPARE(asObject->property("fieldName").toString(), QString("short_name"));
    QLabel plain;
    QVERIFY(!fieldEditor(&plain));
    QCOMPARE(FieldBinding::tag(&plain), 0);
}

// Values are converted on the way out. The text editor turns 12 into "12", and spin returns
// qlonglong. The date editor drops the time of a date-time. The checkbox reads "TRUE" as true. The
// label shows a date as "02.01.2026".
void TestEditors::valuesRoundTrip_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("text") << "textedit" << QVariant("Сосна") << QVariant("Сосна");
    QTest::newRow("text number") << "textedit" << QVariant(12) << QVariant("12");
    QTest::newRow("spin") << "spinedit" << QVariant(15) << QVariant(qlonglong(15));
    QTest::newRow("date") << "dateedit" << QVariant(QDate(2026, 3, 8)) << QVariant(QDate(2026, 3, 8));
    QTest::newRow("date from date-time")
        << "dateedit" << QVariant(QDateTime(QDate(2026, 3, 8), QTime(10, 0))) << QVariant(QDate(2026, 3, 8));
    QTest::newRow("date-time") << "datetimeedit" << QVariant(QDateTime(QDate(2026, 3, 8), QTime(10, 30)))
                               << QVariant(QDateTime(QDate(2026, 3, 8), QTime(10, 30)));
    QTest::newRow("button") << "buttonedit" << QVariant("ООО Лес") << QVariant("ООО Лес");
    QTest::newRow("rich") << "richedit" << QVariant("примечание") << QVariant("примечание");
    QTest::newRow("memo") << "memo" << QVariant("строка 1\nстрока 2") << QVariant("строка 1\nстрока 2");
    QTest::newRow("check") << "checkbox" << QVariant("TRUE") << QVariant(true);
    QTest::newRow("label") << "datalabel" << QVariant(QDate(2026, 1, 2)) << QVariant("02.01.2026");
}

void TestEditors::valuesRoundTrip() {
    QFETCH(QString, kind);
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    QWidget parent;
    TFieldBinding* editor = fieldEditor(TEditorRegistry::standard().create(kind, &parent));
    QVERIFY(editor);
    editor->setEditValue(value);
    QCOMPARE(editor->editValue(), expected);
    // After clearValue the checkbox reads false and richedit reads empty text; every other kind
    // reports null.
    editor->clearValue();
    if (kind == "checkbox")
        QCOMPARE(editor->editValue(), QVariant(false));
    else if (kind == "richedit")
        QCOMPARE(editor->editValue().toString(), QString());
    else
        QVERIFY2(editor->isNull(), qPrintable(editor->editValue().toString()));
}

// Invalid bounds fall back to defaults: according to the rows, 2015-01-01 and 2030-12-31. A value
// typed outside the bounds is replaced by the nearer one: 2040-05-01 becomes 2030-12-31, and
// 2010-05-01 becomes 2015-01-01.
void TestEditors::dateLimits_data() {
    QTest::addColumn<QDate>("latest");
    QTest::addColumn<QDate>("earliest");
    QTest::addColumn<QDate>("typed");
    QTest::addColumn<QDate>("kept");
    QTest::newRow("default latest") << QDate() << QDate() << QDate(2040, 5, 1) << QDate(2030, 12, 31);
    QTest::newRow("default earliest") << QDate() << QDate() << QDate(2010, 5, 1) << QDate(2015, 1, 1);
    QTest::newRow("inside") << QDate() << QDate() << QDate(2020, 5, 1) << QDate(2020, 5, 1);
    QTest::newRow("own bounds") << QDate(2026, 12, 31) << QDate(2026, 1, 1) << QDate(2027, 1, 1)
                                << QDate(2026, 12, 31);
}

void TestEditors::dateLimits() {
    QFETCH(QDate, latest);
    QFETCH(QDate, earliest);
    QFETCH(QDate, typed);
    QFETCH(QDate, kept);
    TDateEdit edit;
    setDateEditLimits(&edit, latest, earliest);
    edit.setEditValue(typed);
    // The date editor applies its limits only when focus leaves it, so the test sends a FocusOut
    // event instead of calling a method.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&edit, &leave);
    QCOMPARE(edit.editValue().toDate(), kept);

    TDateTimeEdit timeEdit;
    setDateTimeEditLimits(&timeEdit, QDateTime(), QDateTime());
    timeEdit.setEditValue(QDateTime(QDate(2031, 1, 1), QTime(8, 0)));
    // The date-time editor is checked through validateLimits. Its default upper bound is the last
    // second of 2030-12-31, so 2031-01-01 08:00 is cut back to that second.
    timeEdit.validateLimits();
    QCOMPARE(timeEdit.editValue().toDateTime(), QDateTime(QDate(2030, 12, 31), QTime(23, 59, 59)));
}

// Going by the format, a click at 1 lands in the day, at 3 or 4 in the month, and at 8 in the
// year. The digits typed then replace only that section. In an empty editor the typed day lands in
// the current month and year.
void TestEditors::digitsTypedAfterAClickReplaceThatPart_data() {
    QTest::addColumn<QVariant>("start");
    QTest::addColumn<int>("clickAt"); // character position of the click in "dd.MM.yyyy"
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("expected");
    const QDate today = QDate::currentDate();
    QTest::newRow("day") << QVariant(QDate(2026, 12, 13)) << 1 << "25" << QDate(2026, 12, 25);
    QTest::newRow("month") << QVariant(QDate(2026, 12, 13)) << 4 << "05" << QDate(2026, 5, 13);
    QTest::newRow("month at its start") << QVariant(QDate(2026, 12, 13)) << 3 << "07" << QDate(2026, 7, 13);
    QTest::newRow("year") << QVariant(QDate(2026, 12, 13)) << 8 << "2024" << QDate(2024, 12, 13);
    QTest::newRow("empty editor") << QVariant() << 0 << "25" << QDate(today.year(), today.month(), 25);
}

void TestEditors::digitsTypedAfterAClickReplaceThatPart() {
    QFETCH(QVariant, start);
    QFETCH(int, clickAt);
    QFETCH(QString, typed);
    QFETCH(QDate, expected);
    // The empty-editor case needs day 25 in the current month, so it skips when the month is
    // shorter.
    if (!start.isValid() && QDate::currentDate().daysInMonth() < 25)
        QSKIP("the day typed does not exist in this month");
    TDateEdit edit;
    setDateEditLimits(&edit, QDate(2030, 12, 31), QDate(2000, 1, 1));
    edit.setEditValue(start);
    edit.resize(160, edit.sizeHint().height());
    // The editor must be shown and active before the mouse and key events below will reach it.
    edit.show();
    QApplication::setActiveWindow(&edit);
    QVERIFY(QTest::qWaitForWindowActive(&edit));
    QLineEdit* line = edit.findChild<QLineEdit*>();
    QVERIFY(line);
    line->setCursorPosition(clickAt);
    // The cursor is placed at the click position only to measure that character's rectangle, then
    // moved 1 pixel right so the click falls inside the section.
    const QPoint at = line->inputMethodQuery(Qt::ImCursorRectangle).toRect().center() + QPoint(1, 0);
    // The cursor is reset to 0 so that only the click, not the measuring step, chooses the
    // section.
    line->setCursorPosition(0);
    QTest::mouseClick(line, Qt::LeftButton, {}, at);
    for (const QChar c : typed)
        QTest::keyClick(&edit, Qt::Key(Qt::Key_0 + c.digitValue()), Qt::NoModifier);
    QCOMPARE(edit.editValue().toDate(), expected);
}

// A null spin steps from 0, so stepBy(3) gives 3. Later steps and values are clamped to the range:
// 3 + 100 becomes 10, and -5 becomes 0. With two decimals, 2.5 comes back as 2.5.
void TestEditors::spinEditSteps() {
    TSpinEdit spin;
    spin.setRange(0, 10);
    QVERIFY(spin.isNull());
    spin.stepBy(3);
    QCOMPARE(spin.editValue().toInt(), 3);
    spin.stepBy(100);
    QCOMPARE(spin.editValue().toInt(), 10);
    spin.setEditValue(-5);
    QCOMPARE(spin.editValue().toInt(), 0);
    spin.setDecimals(2);
    spin.setEditValue(2.5);
    QCOMPARE(spin.editValue().toDouble(), 2.5);
}

// Each triggered button emits buttonClicked with its own tag, in the order triggered. The tag is
// stored on the QAction and can be read with FieldBinding::tag.
void TestEditors::buttonEditReportsButtonTag() {
    TButtonEdit edit;
    QAction* choose = edit.addButton(QIcon(), "Выбрать", 1);
    QAction* clear = edit.addButton(QIcon(), "Очистить", 2);
    QSignalSpy spy(&edit, &TButtonEdit::buttonClicked);
    clear->trigger();
    choose->trigger();
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toInt(), 2);
    QCOMPARE(spy.at(1).at(0).toInt(), 1);
    QCOMPARE(FieldBinding::tag(choose), 1);
    edit.clearButtons();
    QVERIFY(edit.buttons().isEmpty());
}

void TestEditors::lookupKeyAndText() {
    QStandardItemModel model(0, 3);
    model.setHorizontalHeaderLabels({"department_id", "short_name", "parent_name"});
    // The keys are stored as text, yet setEditValue(42) still finds the row "42".
    const QList<std::tuple<int, QString, QString>> rows = {{113, "Минлесхоз", ""},
                                                           {7, "Гомельское ГПЛХО", "Минлесхоз"},
                                                           {42, "Бобруйский лесхоз", "Могилевское ГПЛХО"}};
    for (const auto& [id, name, parent] : rows)
        model.appendRow(
            {new QStandardItem(QString::number(id)), new QStandardItem(name), new QStandardItem(parent)});
    TLookupComboBox lookup;
    lookup.setLookup(&model, "department_id", "short_name", {"short_name", "parent_name"},
                     {"Наименование", "Вышестоящее подразделение"});
    QVERIFY(lookup.isNull());
    lookup.setEditValue(42);
    QCOMPARE(lookup.currentText(), QString("Бобруйский лесхоз"));
    QCOMPARE(lookup.editValue().toInt(), 42);
    // A key missing from the list leaves the lookup null, and a null value clears the selection to
    // index -1.
    lookup.setEditValue(999);
    QVERIFY(lookup.isNull());
    lookup.setEditValue(QVariant());
    QCOMPARE(lookup.currentIndex(), -1);
}

// The dataset model shows field names as headers, so the captions must come from the lookup
// itself. shownHeaders skips hidden columns, which also checks that the key column stays hidden.
void TestEditors::lookupPopupShowsTheListCaptions() {
    // Rows as the lists bring them: a dataset model whose headers are the field names and
    // cannot be renamed.
    const auto makeRows = [](const QString& name) {
        auto ds = std::make_unique<TClientDataSet>();
        ds->FieldDefs().Add("application_type_id", TFieldType::ftInteger);
        ds->FieldDefs().Add("short_name", TFieldType::ftString, 50);
        ds->FieldDefs().Add("full_name", TFieldType::ftString, 200);
        ds->CreateDataSet();
        ds->Append();
        ds->FieldByName("application_type_id")->SetAsInteger(3);
        ds->FieldByName("short_name")->SetAsString(name);
        ds->FieldByName("full_name")->SetAsString(name + " полностью");
        ds->Post();
        return ds;
    };
    auto rows = makeRows("Клиент");
    TDataSetModel model(rows.get());
    TLookupComboBox lookup;
    lookup.setLookup(&model, "application_type_id", "short_name", {"short_name", "full_name"},
                     {"Наименование", "Полное наименование"});
    const auto shownHeaders = [&lookup] {
        QStringList out;
        QTreeView* list = lookup.listView();
        for (int c = 0; c < list->model()->columnCount(); ++c)
            if (!list->isColumnHidden(c))
                out << list->model()->headerData(c, Qt::Horizontal).toString();
        return out;
    };
    QCOMPARE(shownHeaders(), (QStringList{"Наименование", "Полное наименование"}));
    lookup.setEditValue(3);
    QCOMPARE(lookup.currentText(), QString("Клиент"));
    QCOMPARE(lookup.editValue().toInt(), 3);
    // A reloaded list keeps its captions and hidden key column once the pop-up opens.
    auto reloaded = makeRows("Сервер");
    // Swapping in a reloaded dataset resets the model. Reopening the pop-up must bring back the
    // captions and the hidden key, and the new name must be found by the same key.
    model.setDataSet(reloaded.get());
    lookup.show();
    lookup.showPopup();
    QCOMPARE(shownHeaders(), (QStringList{"Наименование", "Полное наименование"}));
    lookup.hidePopup();
    lookup.setEditValue(3);
    QCOMPARE(lookup.currentText(), QString("Сервер"));
}

// A column whose texts fit gets 150. A column with wider text gets its widest text plus 20, since
// here the long text measures more than 150.
void TestEditors::lookupSizingRule() {
    QStandardItemModel model(0, 2);
    const QString longText = QString(60, QChar(0x0416)); // wide Cyrillic letters
    model.appendRow({new QStandardItem("Ель"), new QStandardItem(longText)});
    model.appendRow({new QStandardItem("Сосна"), new QStandardItem("коротко")});
    const QFontMetrics fm(QApplication::font());
    const QList<int> widths = lookupColumnWidths(model, {0, 1}, fm);
    QCOMPARE(widths[0], 150);
    QVERIFY(fm.horizontalAdvance(longText) > 150);
    QCOMPARE(widths[1], fm.horizontalAdvance(longText) + 20);
}

// bindCaption sets the label's buddy. It also names the editor from the label text with the
// mnemonic "&" and trailing colon removed: "&Порода:" gives "Порода".
void TestEditors::captionNamesEditor() {
    QWidget form;
    auto* label = new QLabel("&Порода:", &form);
    auto* edit = new TTextEdit(&form);
    bindCaption(label, edit);
    QCOMPARE(label->buddy(), edit);
    QCOMPARE(edit->accessibleName(), QString("Порода"));
}

// Creates the application object needed by the widgets and runs every private slot.
QTEST_MAIN(TestEditors)
#include "tst_editors.moc"
