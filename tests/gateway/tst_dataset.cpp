// The in-memory dataset and its item-model adapter.

#include "TClientDataSet.h"
#include "TDataSetModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Returns an open, empty dataset with four fields. The caller owns it alone, which lets
// modelSurvivesDataSetDestruction destroy it while a model still points at it.
std::unique_ptr<TClientDataSet> MakeDataSet() {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add("id", TFieldType::ftInteger);
    ds->FieldDefs().Add("name", TFieldType::ftString, 250);
    ds->FieldDefs().Add("volume", TFieldType::ftFloat);
    ds->FieldDefs().Add("uid", TFieldType::ftInteger);
    ds->CreateDataSet();
    return ds;
}

// Appends and posts one complete row, so the dataset is back in browse state afterwards. uid is
// written from RecordCount() at the moment of assignment.
void AddRow(TClientDataSet& ds, int id, const QString& name, double volume) {
    ds.Append();
    ds.FieldByName("id")->SetAsInteger(id);
    ds.FieldByName("name")->SetAsString(name);
    ds.FieldByName("volume")->SetAsFloat(volume);
    ds.FieldByName("uid")->SetAsInteger(ds.RecordCount() - 1);
    ds.Post();
}

} // namespace

class TestDataSet : public QObject {
    Q_OBJECT
private slots:
    void typeNamesRoundTrip();
    void editCycle();
    void writingOutsideEditFails();
    void deleteKeepsCursorInRange();
    void locatesByValue();
    void convertsAssignedText_data();
    void convertsAssignedText();
    void closeKeepsDefinitions();
    void modelFollowsEdits();
    void bulkLoadIsOneReset();
    void modelSurvivesDataSetDestruction();
};

void TestDataSet::typeNamesRoundTrip() {
    // Each enum value from 0 to FieldTypeCount - 1 must come back from its upper-cased name, so
    // lookup by name ignores case.
    for (int i = 0; i < FieldTypeCount; ++i) {
        const auto t = static_cast<TFieldType>(i);
        QCOMPARE(FieldTypeFromName(FieldTypeName(t).toUpper()), std::optional<TFieldType>(t));
    }
    // Server type names follow other rules: an empty name means ftString, and an unrecognised one
    // such as varchar means ftUnknown, which is stored as text.
    QCOMPARE(FieldTypeFromServerName(u""), TFieldType::ftString);
    QCOMPARE(FieldTypeFromServerName(u"varchar"), TFieldType::ftUnknown);
    QCOMPARE(StorageKindOf(TFieldType::ftUnknown), TStorageKind::Text);
}

void TestDataSet::editCycle() {
    auto ds = MakeDataSet();
    AddRow(*ds, 1, "Сосна", 1.25);
    AddRow(*ds, 2, "Ель", 2.5);
    QCOMPARE(ds->RecordCount(), 2);
    // After Append and Post the cursor rests on the new row, index 1.
    QCOMPARE(ds->CurrentRow(), 1);

    ds->First();
    ds->Edit();
    ds->FieldByName("name")->SetAsString("Берёза");
    ds->FieldByName("volume")->Clear();
    // Cancel discards both the changed name and the cleared volume and restores the posted values.
    ds->Cancel();
    QCOMPARE(ds->FieldByName("name")->AsString(), "Сосна");
    QCOMPARE(ds->FieldByName("volume")->AsFloat(), 1.25);

    ds->Edit();
    // Fields(1) reaches the same name column by position instead of by name.
    ds->Fields(1)->SetAsString("Берёза");
    ds->Post();
    QCOMPARE(ds->CellText(0, 1), "Берёза");

    ds->Append();
    ds->FieldByName("id")->SetAsInteger(3);
    // Cancelling an append removes the unposted row entirely and returns to browse state.
    ds->Cancel();
    QCOMPARE(ds->RecordCount(), 2);
    QCOMPARE(ds->State(), TDataSetState::dsBrowse);

    // Moving away from an edited row keeps the edit, as a grid does.
    ds->Edit();
    ds->FieldByName("id")->SetAsInteger(10);
    ds->Next();
    QCOMPARE(ds->State(), TDataSetState::dsBrowse);
    // CellValue reads row 0 directly while the cursor sits on row 1. This shows the value was
    // stored, not just held in the edit buffer.
    QCOMPARE(ds->CellValue(0, 0), QVariant(10));
}

void TestDataSet::writingOutsideEditFails() {
    auto ds = MakeDataSet();
    AddRow(*ds, 1, "a", 1);
    // The row was posted, so the dataset is in browse state and writing a field throws instead of
    // starting an edit.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->FieldByName("id")->SetAsInteger(5));
    // FieldByName throws for an unknown name, whereas FindField returns nullptr for the same name.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->FieldByName("missing"));
    QVERIFY(ds->FindField("missing") == nullptr);
    QCOMPARE(ds->FieldByName("ID")->Index(), 0); // field names are not case-sensitive
    // A dataset that was never created is inactive, so Append throws.
    TClientDataSet closed;
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, closed.Append());
}

void TestDataSet::deleteKeepsCursorInRange() {
    auto ds = MakeDataSet();
    for (int i = 0; i < 3; ++i)
        AddRow(*ds, i, QString::number(i), i);
    // Deleting the last of three rows moves the cursor back to the new last row, index 1.
    ds->Last();
    ds->Delete();
    QCOMPARE(ds->RecordCount(), 2);
    QCOMPARE(ds->CurrentRow(), 1);
    ds->First();
    ds->Delete();
    // Deleting row 0 leaves the cursor on row 0, which now holds the former second row, id 1.
    QCOMPARE(ds->FieldByName("id")->AsInteger(), 1);
    ds->Delete();
    QVERIFY(ds->IsEmpty());
    // With no rows left the cursor is -1 and fields read as null. Deleting once more throws.
    QCOMPARE(ds->CurrentRow(), -1);
    QVERIFY(ds->FieldByName("id")->IsNull());
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->Delete());
}

void TestDataSet::locatesByValue() {
    auto ds = MakeDataSet();
    AddRow(*ds, 5, "a", 1.5);
    AddRow(*ds, 7, "b", 2.5);
    ds->Append();
    ds->FieldByName("id")->SetAsInteger(9);
    ds->Post();
    ds->First();
    QVERIFY(ds->Locate("id", 7));
    QCOMPARE(ds->CurrentRow(), 1);
    // The text "5" still finds the integer id 5. Text that cannot match, such as "x" below, just
    // returns false without throwing.
    QVERIFY(ds->Locate("id", QStringLiteral("5")));
    QCOMPARE(ds->CurrentRow(), 0);
    QVERIFY(ds->Locate("name", QVariant())); // the row without a name
    QCOMPARE(ds->CurrentRow(), 2);
    // With several fields, every field must match within the same row.
    QVERIFY(ds->Locate({"name", "volume"}, {"b", 2.5}));
    QCOMPARE(ds->CurrentRow(), 1);
    QVERIFY(!ds->Locate({"name", "volume"}, {"b", 1.5}));
    QCOMPARE(ds->CurrentRow(), 1); // a failed search leaves the cursor alone
    QVERIFY(!ds->Locate("id", QStringLiteral("x")));
}

void TestDataSet::convertsAssignedText_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("value"); // invalid: conversion fails
    using enum TFieldType;
    // Surrounding spaces are accepted for integers, but a trailing letter fails the whole value.
    QTest::newRow("integer") << int(ftInteger) << " 42 " << QVariant(42);
    QTest::newRow("integer junk") << int(ftInteger) << "4x" << QVariant();
    // This value is one past -2^53, so it only survives if ftLargeint keeps a 64-bit integer
    // rather than a double.
    QTest::newRow("largeint") << int(ftLargeint) << "-9007199254740993"
                              << QVariant(qlonglong(-9007199254740993LL));
    QTest::newRow("float dot") << int(ftFloat) << "3.75" << QVariant(3.75);
    // Only a dot is accepted as the decimal separator; a comma fails.
    QTest::newRow("float comma") << int(ftFloat) << "3,75" << QVariant();
    // Booleans accept "t" and upper-case "FALSE" but not "yes".
    QTest::newRow("bool t") << int(ftBoolean) << "t" << QVariant(true);
    QTest::newRow("bool FALSE") << int(ftBoolean) << "FALSE" << QVariant(false);
    QTest::newRow("bool yes") << int(ftBoolean) << "yes" << QVariant();
    QTest::newRow("date iso") << int(ftDate) << "2024-03-01" << QVariant(QDate(2024, 3, 1));
    // Dates are read in ISO or day.month.year form. 31 February fails rather than rolling over
    // into March.
    QTest::newRow("date dotted") << int(ftDate) << "01.03.2024" << QVariant(QDate(2024, 3, 1));
    QTest::newRow("date invalid") << int(ftDate) << "31.02.2024" << QVariant();
    QTest::newRow("datetime dotted") << int(ftDateTime) << "01.03.2024 07:05:09"
                                     << QVariant(QDateTime(QDate(2024, 3, 1), QTime(7, 5, 9)));
    // A time whose minutes run on into a long digit string must fail, not wrap around or be cut
    // short.
    QTest::newRow("overlong time part") << int(ftTime) << "10:009254740993" << QVariant();
    QTest::newRow("time") << int(ftTime) << "08:15" << QVariant(QTime(8, 15));
    // ftUnknown keeps the text as given, and ftString keeps a 300-character value whole even
    // though the field was defined with size 250.
    QTest::newRow("unknown keeps text") << int(ftUnknown) << "{1,2}" << QVariant(QStringLiteral("{1,2}"));
    QTest::newRow("long text kept whole")
        << int(ftString) << QString(300, u'я') << QVariant(QString(300, u'я'));
}

void TestDataSet::convertsAssignedText() {
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QVariant, value);
    TClientDataSet ds;
    ds.FieldDefs().Add("f", static_cast<TFieldType>(type), 250);
    ds.CreateDataSet();
    ds.Append();
    // An invalid expected value means the assignment must throw. The freshly appended field must
    // stay null after the failure.
    if (!value.isValid()) {
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.Fields(0)->SetAsString(text));
        QVERIFY(ds.Fields(0)->IsNull());
        return;
    }
    ds.Fields(0)->SetAsString(text);
    ds.Post();
    // Post must succeed, and Value() must give the converted value rather than the original text.
    QCOMPARE(ds.Fields(0)->Value(), value);
}

void TestDataSet::closeKeepsDefinitions() {
    auto ds = MakeDataSet();
    AddRow(*ds, 1, "a", 1);
    // EmptyDataSet removes the rows but keeps the dataset open with its fields, so rows can be
    // added straight away.
    ds->EmptyDataSet();
    QCOMPARE(ds->FieldCount(), 4);
    AddRow(*ds, 1, "a", 1);
    ds->Close();
    QVERIFY(!ds->Active());
    // Close drops the field objects but keeps FieldDefs. Open rebuilds the same fields from them,
    // in the same order and with no rows.
    QCOMPARE(ds->FieldCount(), 0);
    QCOMPARE(ds->FieldDefs().Count(), 4);
    ds->Open();
    QCOMPARE(ds->FieldNames(), QStringList({"id", "name", "volume", "uid"}));
    QCOMPARE(ds->RecordCount(), 0);
}

void TestDataSet::modelFollowsEdits() {
    auto ds = MakeDataSet();
    TDataSetModel model(ds.get());
    // The tester checks every model signal against Qt's item-model rules for the rest of the test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    AddRow(*ds, 1, "a", 1.5);
    AddRow(*ds, 2, "b", 2.5);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 4);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), "name");
    QCOMPARE(model.fieldColumn("volume"), 2);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // setData writes straight through to the dataset and emits exactly one dataChanged.
    QVERIFY(model.setData(model.index(0, 1), "z"));
    QCOMPARE(ds->CellText(0, 1), "z");
    QCOMPARE(changed.count(), 1);
    // Text that cannot be converted for the integer column is refused, and the stored value stays
    // unchanged.
    QVERIFY(!model.setData(model.index(0, 0), "not a number"));
    QCOMPARE(ds->CellValue(0, 0), QVariant(1));

    ds->First();
    ds->Delete();
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.data(model.index(0, 1)).toString(), "b");
    // Closing the dataset empties the model. Reopening restores its four columns from the kept
    // definitions.
    ds->Close();
    QCOMPARE(model.rowCount(), 0);
    ds->Open();
    QCOMPARE(model.columnCount(), 4);
}

void TestDataSet::bulkLoadIsOneReset() {
    auto ds = MakeDataSet();
    AddRow(*ds, 1, "a", 1);
    TDataSetModel model(ds.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    // DisableControls detaches the model, so the 1000 appends send no row signals.
    ds->DisableControls();
    ds->EmptyDataSet();
    for (int i = 0; i < 1000; ++i)
        AddRow(*ds, i, "x", i);
    // While detached the model still reports what it last announced.
    QCOMPARE(model.rowCount(), 1);
    ds->EnableControls();
    // EnableControls announces the whole bulk change with a single reset and no rowsInserted.
    QCOMPARE(resets.count(), 1);
    QCOMPARE(inserts.count(), 0);
    QCOMPARE(model.rowCount(), 1000);
    QCOMPARE(model.data(model.index(999, 0)).toInt(), 999);
}

void TestDataSet::modelSurvivesDataSetDestruction() {
    auto ds = MakeDataSet();
    AddRow(*ds, 1, "a", 1);
    TDataSetModel model(ds.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Destroying the dataset first must clear the model's pointer and leave it reporting no rows,
    // instead of reading an object that no longer exists.
    ds.reset();
    QVERIFY(model.dataSet() == nullptr);
    QCOMPARE(model.rowCount(), 0);
}

QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset.moc"
