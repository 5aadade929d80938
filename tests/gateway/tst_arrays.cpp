/*
 * Checks the keyed arrays of uArrays and uArrayV. In a TArray, each item has a key and a position
 * in value order, and the keys are also kept in a separate sorted key order. Typed interface views
 * (integer, string, variant, object and others) share one store and convert values between types.
 * The tests cover the cursor and its Bof/Eof flags, capacity growth, position errors, sorting and
 * searching, object ownership, the TMultiArray tree of nodes, and the free search functions over
 * plain arrays.
 */
#include "uArrayV.h"
#include "uArrays.h"

#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

// Reads by position 0..Count-1, which lists the values in value order rather than key order.
QVariantList ValuesInValueOrder(const IVariantArrayPtr& A) {
    QVariantList Values;
    for (int i = 0; i < A->Count(); ++i)
        Values.append(A->Value(i));
    return Values;
}

// Lists the keys by position, i.e. in value order. KeysInKeyOrder gives the sorted order instead.
QVariantList KeysInValueOrder(const IAbstractArrayPtr& A) {
    QVariantList Keys;
    for (int i = 0; i < A->Count(); ++i)
        Keys.append(A->Key(i));
    return Keys;
}

// A key repeated in Items replaces the earlier value at its original position rather than adding a
// new item.
IVariantArrayPtr VariantArrayOf(const QList<std::pair<QVariant, QVariant>>& Items) {
    IVariantArrayPtr A = TArray::NewVariantArray();
    for (const auto& [Key, Value] : Items)
        A->SetItem(Key, Value);
    return A;
}

// Returns the message of an EArrayError, or the marker "<no error>" when the action does not
// throw, so a test can compare error texts directly. Exceptions of any other type pass through.
QString ErrorText(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const EArrayError& E) {
        return E.Message();
    }
    return QStringLiteral("<no error>");
}

// Reduces a comparison result to -1, 0 or 1, for example -7 to -1, so the tests compare only the
// sign.
int Sign(int V) {
    return (V > 0) - (V < 0);
}

// Swaps the operands of the default comparison, which gives a descending order. This shows whether
// child nodes really use the comparison given to their root.
int ReverseCompare(const QVariant& A, const QVariant& B) {
    return DefaultVariantCompare(B, A);
}

} // namespace

// The three objects are members so that the pointers stored in the comparison data rows stay valid
// until the test function reads them.
class TestArrays : public QObject {
    Q_OBJECT

private slots:
    void valueOrderIsInsertionOrderAndKeyOrderIsSorted();
    void keysOfDifferentTypesAreDifferentKeys();
    void keyOrderFollowsTypeCodeThenValue();
    void narrowKeysIgnoreCaseUnlessCaseSensitive();
    void settingExistingKeyReplacesValueInPlace();
    void missingKeyReadsAsEmptyValueOfTheType();
    void interfacesOfOneArrayShareItemsAndCount();

    void cursorWalkVisitsEveryItemOnce_data();
    void cursorWalkVisitsEveryItemOnce();
    void setCurrentIndexClampsAndFlags_data();
    void setCurrentIndexClampsAndFlags();
    void firstAndLastSetTheirFlag();
    void removingBeforeCursorKeepsCursorOnItsItem_data();
    void removingBeforeCursorKeepsCursorOnItsItem();

    void capacityGrowsInSteps();
    void packAndSetCapacityNeverDropItems();
    void clearEmptiesAndResetsCursor();

    void positionErrorsNameThePosition_data();
    void positionErrorsNameThePosition();
    void operationsOnMissingKeysChangeNothing();
    void exchangeSwapsValuesUnderKeys();
    void renameMovesKeyKeepsValuePosition();

    void findValueUnsorted();
    void findValueSorted_data();
    void findValueSorted();
    void sortedArrayKeepsValueOrderOnSet();
    void sortOrdersValuesOnlyAndSortedOffKeepsOrder();

    void defaultComparison_data();
    void defaultComparison();

    void ownedObjectsAreFreedWithTheirItems();
    void objectsAreKeptWhenNotOwned();

    void multiArrayReadsCreateMissingChildren();
    void multiArrayChildrenInheritComparison();
    void multiArraySetItemReleasesOldChild();
    void multiArrayOwnValueConversions();
    void multiArrayFindValue();

    void plainArraySearches_data();
    void plainArraySearches();

private:
    QObject FPlainObject;
    QTimer FTimerObject;
    QTimer FOtherTimer;
};

// Keys 5, 1, 3 keep their insertion order by position and sort to 1, 3, 5 in key order. FindKey
// reports the position in value order: key 1 was inserted second, so Index is 1, not 0.
void TestArrays::valueOrderIsInsertionOrderAndKeyOrderIsSorted() {
    IStringArrayPtr A = TArray::NewStringArray();
    A->SetItem(5, QStringLiteral("five"));
    A->SetItem(1, QStringLiteral("one"));
    A->SetItem(3, QStringLiteral("three"));

    QCOMPARE(A->Count(), 3);
    QCOMPARE(KeysInValueOrder(A), (QVariantList{5, 1, 3}));
    QCOMPARE(A->Instance()->KeysInKeyOrder(), (QVariantList{1, 3, 5}));
    QCOMPARE(A->Value(0), QStringLiteral("five"));
    QCOMPARE(A->Item(3), QStringLiteral("three"));
    int Index = -2;
    QVERIFY(A->FindKey(1, Index));
    QCOMPARE(Index, 1);
}

// The int 1, the text "1", the qint64 1 and the double 1.0 are four separate keys. Removing the
// text key leaves the int key in place.
void TestArrays::keysOfDifferentTypesAreDifferentKeys() {
    IIntegerArrayPtr A = TArray::NewIntegerArray();
    A->SetItem(1, 10);
    A->SetItem(QStringLiteral("1"), 20);
    A->SetItem(qint64(1), 30);
    A->SetItem(1.0, 40);

    QCOMPARE(A->Count(), 4);
    QCOMPARE(A->Item(1), 10);
    QCOMPARE(A->Item(QStringLiteral("1")), 20);
    QCOMPARE(A->Item(qint64(1)), 30);
    QCOMPARE(A->Item(1.0), 40);
    QVERIFY(A->Remove(QStringLiteral("1")));
    QVERIFY(A->Exist(1));
    QVERIFY(!A->Exist(QStringLiteral("1")));
}

void TestArrays::keyOrderFollowsTypeCodeThenValue() {
    IVariantArrayPtr A = VariantArrayOf({{QStringLiteral("b"), 0},
                                         {10, 0},
                                         {QStringLiteral("B"), 0},
                                         {true, 0},
                                         {-3, 0},
                                         {QStringLiteral("a"), 0},
                                         {2.5, 0},
                                         {QStringLiteral("Я"), 0},
                                         {QStringLiteral("ab"), 0},
                                         {2, 0}});
    // Bool < Int < Double < QString; texts by code unit, so upper case before lower case.
    const QVariantList Expected{true,
                                -3,
                                2,
                                10,
                                2.5,
                                QStringLiteral("B"),
                                QStringLiteral("a"),
                                QStringLiteral("ab"),
                                QStringLiteral("b"),
                                QStringLiteral("Я")};
    // Each key's type is checked as well as its value, so a key of another type with an equal
    // value would fail the test.
    const QVariantList Keys = A->Instance()->KeysInKeyOrder();
    QCOMPARE(Keys.size(), Expected.size());
    for (int i = 0; i < Keys.size(); ++i) {
        QCOMPARE(Keys[i].metaType(), Expected[i].metaType());
        QCOMPARE(Keys[i], Expected[i]);
    }
    for (const QVariant& Key : Expected)
        QVERIFY2(A->Exist(Key), qPrintable(Key.toString()));
}

// QByteArray keys ignore case by default, so "Name" and "NAME" are one item, holding the later
// value 2. A QString key is a separate key whose lookups respect case. After switching to
// case-sensitive, the stored byte key keeps its first spelling "Name", so "name" becomes a new
// item: the byte key "Name", the string key "Name" and the byte key "name" make a count of 3.
void TestArrays::narrowKeysIgnoreCaseUnlessCaseSensitive() {
    IIntegerArrayPtr A = TArray::NewIntegerArray();
    QVERIFY(!A->KeyCaseSensitive());
    A->SetItem(QByteArray("Name"), 1);
    A->SetItem(QByteArray("NAME"), 2);
    QCOMPARE(A->Count(), 1);
    QCOMPARE(A->Item(QByteArray("name")), 2);

    A->SetItem(QStringLiteral("Name"), 3);
    QVERIFY(!A->Exist(QStringLiteral("NAME")));

    A->SetKeyCaseSensitive(true);
    QVERIFY(!A->Exist(QByteArray("name")));
    QVERIFY(A->Exist(QByteArray("Name")));
    A->SetItem(QByteArray("name"), 4);
    QCOMPARE(A->Count(), 3);
    QCOMPARE(A->Item(QByteArray("Name")), 2);
    QCOMPARE(A->Item(QByteArray("name")), 4);
}

// The value is replaced at position 0, where "a" was first inserted; it does not move to the end.
void TestArrays::settingExistingKeyReplacesValueInPlace() {
    IIntegerArrayPtr A = TArray::NewIntegerArray();
    A->SetItem(QStringLiteral("a"), 1);
    A->SetItem(QStringLiteral("b"), 2);
    A->SetItem(QStringLiteral("c"), 3);
    A->SetItem(QStringLiteral("a"), 100);
    QCOMPARE(A->Count(), 3);
    QCOMPARE(A->Value(0), 100);
    QCOMPARE(A->Key(0), QVariant(QStringLiteral("a")));
}

// Reading a missing key throws nothing. It returns the empty value of the view's type: 0, false,
// an empty text, an invalid date or variant, or nullptr.
void TestArrays::missingKeyReadsAsEmptyValueOfTheType() {
    const QVariant Missing = QStringLiteral("missing");
    QCOMPARE(TArray::NewIntegerArray()->Item(Missing), 0);
    QCOMPARE(TArray::NewInt64Array()->Item(Missing), qint64(0));
    QCOMPARE(TArray::NewFloatArray()->Item(Missing), 0.0);
    QCOMPARE(TArray::NewBooleanArray()->Item(Missing), false);
    QCOMPARE(TArray::NewStringArray()->Item(Missing), QString());
    QVERIFY(!TArray::NewDateTimeArray()->Item(Missing).isValid());
    QVERIFY(!TArray::NewVariantArray()->Item(Missing).isValid());
    QCOMPARE(TArray::NewObjectArray()->Item(Missing), nullptr);
    QCOMPARE(TArray::NewClassArray()->Item(Missing), nullptr);
    QCOMPARE(TArray::NewPointerArray()->Item(Missing), nullptr);
}

// The core and each view it hands out share one reference count: the core plus two views make 3.
// One view converts the others' values: 42 reads as "42", and "7" reads as 7. The store lives as
// long as any view, so it expires only when the last view is reset.
void TestArrays::interfacesOfOneArrayShareItemsAndCount() {
    std::shared_ptr<TArray> Core = TArray::New();
    QCOMPARE(Core->RefCount(), 1);
    IIntegerArrayPtr Ints = Core->AsIntegerArray();
    IStringArrayPtr Texts = Core->AsStringArray();
    QCOMPARE(Ints->RefCount(), 3);

    Ints->SetItem(QStringLiteral("size"), 42);
    QCOMPARE(Texts->Item(QStringLiteral("size")), QStringLiteral("42"));
    Texts->SetItem(QStringLiteral("name"), QStringLiteral("7"));
    QCOMPARE(Ints->Item(QStringLiteral("name")), 7);
    QCOMPARE(Texts->Instance(), Core.get());

    const std::weak_ptr<TArray> Watch = Core;
    Core.reset();
    Ints.reset();
    QCOMPARE(Texts->RefCount(), 1);
    QVERIFY(!Watch.expired());
    Texts.reset();
    QVERIFY(Watch.expired());
}

void TestArrays::cursorWalkVisitsEveryItemOnce_data() {
    QTest::addColumn<QStringList>("items");
    QTest::newRow("empty") << QStringList{};
    QTest::newRow("one") << QStringList{"a"};
    QTest::newRow("three") << QStringList{"a", "b", "c"};
}

// Next past the last item clamps to the last position and sets Eof instead of moving beyond it.
// After the forward walk the cursor is therefore at count-1 (2 for three items, -1 when empty).
// The backward walk ends the same way, through Bof.
void TestArrays::cursorWalkVisitsEveryItemOnce() {
    QFETCH(QStringList, items);
    IStringArrayPtr A = TArray::NewStringArray();
    for (int i = 0; i < items.size(); ++i)
        A->SetItem(i, items[i]);

    QStringList Seen;
    A->First();
    while (!A->Eof()) {
        Seen.append(A->CurrentValue());
        QCOMPARE(A->CurrentKey(), QVariant(int(Seen.size() - 1)));
        A->Next();
    }
    QCOMPARE(Seen, items);
    QCOMPARE(A->CurrentIndex(), items.size() - 1);

    QStringList Backwards;
    A->Last();
    while (!A->Bof()) {
        Backwards.prepend(A->CurrentValue());
        A->Prior();
    }
    QCOMPARE(Backwards, items);
}

// The index is clamped to 0..count-1, or to -1 when the array is empty. Going below the range sets
// Bof and going past it sets Eof: with three items, 99 lands on 2 with Eof, and -5 lands on 0 with
// Bof. On an empty array, -1 sets both flags and 0 sets only Eof.
void TestArrays::setCurrentIndexClampsAndFlags_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("bof");
    QTest::addColumn<bool>("eof");
    QTest::newRow("empty, -1") << 0 << -1 << -1 << true << true;
    QTest::newRow("empty, 0") << 0 << 0 << -1 << false << true;
    QTest::newRow("three, -5") << 3 << -5 << 0 << true << false;
    QTest::newRow("three, 0") << 3 << 0 << 0 << false << false;
    QTest::newRow("three, 2") << 3 << 2 << 2 << false << false;
    QTest::newRow("three, 3") << 3 << 3 << 2 << false << true;
    QTest::newRow("three, 99") << 3 << 99 << 2 << false << true;
}

void TestArrays::setCurrentIndexClampsAndFlags() {
    QFETCH(int, count);
    QFETCH(int, index);
    IIntegerArrayPtr A = TArray::NewIntegerArray();
    for (int i = 0; i < count; ++i)
        A->SetItem(i, i);
    A->SetCurrentIndex(index);
    QTEST(A->CurrentIndex(), "position");
    QTEST(A->Bof(), "bof");
    QTEST(A->Eof(), "eof");
}

// An empty array starts at -1 with both flags set, and First leaves it there. With items, First
// sets Bof even on the valid position 0, and Next clears it. Last sets Eof on the last item.
void TestArrays::firstAndLastSetTheirFlag() {
    IIntegerArrayPtr A = TArray::NewIntegerArray();
    QCOMPARE(A->CurrentIndex(), -1);
    QVERIFY(A->Bof());
    QVERIFY(A->Eof());
    A->First();
    QVERIFY(A->Bof());
    QVERIFY(A->Eof());
    QCOMPARE(A->CurrentIndex(), -1);

    A->SetItem(0, 10);
    A->SetItem(1, 11);
    A->First();
    QCOMPARE(A->CurrentIndex(), 0);
    QVERIFY(A->Bof());
    QVERIFY(!A->Eof());
    A->Next();
    QVERIFY(!A->Bof());
    A->Last();
    QCOMPARE(A->CurrentIndex(), 1);
    QVERIFY(A->Eof());
    QCOMPARE(A->CurrentValue(), 11);
}

// Example: with the cursor on 2 ("c"), deleting position 0 moves the cursor to 1, still on "c".
// Deleting the item under the cursor leaves the cursor at the same position, which now holds the
// next item.
void TestArrays::removingBeforeCursorKeepsCursorOnItsItem_data() {
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("eof");
    QTest::newRow("before the cursor") << 2 << 0 << 1 << "c" << false;
    QTest::newRow("at the cursor") << 1 << 1 << 1 << "c" << false;
    QTest::newRow("after the cursor") << 1 << 3 << 1 << "b" << false;
    // The cursor may not stay past the end: it goes to the new last item and sets Eof.
    QTest::newRow("last, under the cursor") << 3 << 3 << 2 << "c" << true;
}

// Each row runs twice, once removing by position and once by key. Keys equal values here, so
// Items[deleted] is the key at the deleted position.
void TestArrays::removingBeforeCursorKeepsCursorOnItsItem() {
    QFETCH(int, cursor);
    QFETCH(int, deleted);
    const QStringList Items{"a", "b", "c", "d"};
    for (const bool ByKey : {false, true}) {
        IStringArrayPtr A = TArray::NewStringArray();
        for (const QString& Item : Items)
            A->SetItem(Item, Item);
        A->SetCurrentIndex(cursor);
        if (ByKey)
            QVERIFY(A->Remove(Items[deleted]));
        else
            A->Delete(deleted);
        QCOMPARE(A->Count(), 3);
        QTEST(A->CurrentIndex(), "position");
        QTEST(A->CurrentValue(), "current");
        QTEST(A->Eof(), "eof");
    }
}

// Capacity grows by 4 while it is 8 or less, by 16 up to 64, and above that by a quarter of
// itself. For example, 12 + 16 = 28, 60 + 16 = 76, and then 76 + 19 = 95.
void TestArrays::capacityGrowsInSteps() {
    IIntegerArrayPtr A = TArray::NewIntegerArray();
    QList<int> Steps{A->Capacity()};
    for (int i = 0; i < 120; ++i) {
        A->SetItem(i, i);
        if (A->Capacity() != Steps.last())
            Steps.append(A->Capacity());
    }
    QCOMPARE(Steps, (QList<int>{0, 4, 8, 12, 28, 44, 60, 76, 95, 118, 147}));
}

// Five items take capacity 8. Pack shrinks it to the count, 5. SetCapacity below the count is
// ignored. A larger capacity of 40 survives a further SetItem, and every value stays readable.
void TestArrays::packAndSetCapacityNeverDropItems() {
    IIntegerArrayPtr A = TArray::NewIntegerArray();
    for (int i = 0; i < 5; ++i)
        A->SetItem(i, i * 10);
    QCOMPARE(A->Capacity(), 8);
    A->Pack();
    QCOMPARE(A->Capacity(), 5);
    A->SetCapacity(2);
    QCOMPARE(A->Capacity(), 5);
    A->SetCapacity(40);
    QCOMPARE(A->Capacity(), 40);
    A->SetItem(5, 50);
    QCOMPARE(A->Capacity(), 40);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(A->Item(i), i * 10);
}

// Clear also releases the capacity and resets the cursor to -1 with both flags set. The array is
// still usable afterwards.
void TestArrays::clearEmptiesAndResetsCursor() {
    IIntegerArrayPtr A = TArray::NewIntegerArray();
    for (int i = 0; i < 5; ++i)
        A->SetItem(i, i);
    A->SetCurrentIndex(3);
    A->Clear();
    QCOMPARE(A->Count(), 0);
    QCOMPARE(A->Capacity(), 0);
    QCOMPARE(A->CurrentIndex(), -1);
    QVERIFY(A->Bof());
    QVERIFY(A->Eof());
    QVERIFY(!A->Exist(1));
    A->SetItem(1, 7);
    QCOMPARE(A->Item(1), 7);
}

// The error text names the offending position in parentheses: Value(3) on three items gives "(3)".
// On an empty array, the cursor reads report the cursor position -1.
void TestArrays::positionErrorsNameThePosition_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("position");
    QTest::newRow("current value, empty") << 0 << "CurrentValue" << -1;
    QTest::newRow("current key, empty") << 0 << "CurrentKey" << -1;
    QTest::newRow("value below 0") << 3 << "Value" << -1;
    QTest::newRow("value at count") << 3 << "Value" << 3;
    QTest::newRow("key at count") << 3 << "Key" << 3;
    QTest::newRow("key below 0") << 3 << "Key" << -7;
    QTest::newRow("delete at count") << 2 << "Delete" << 2;
    QTest::newRow("delete, empty") << 0 << "Delete" << 0;
}

void TestArrays::positionErrorsNameThePosition() {
    QFETCH(int, count);
    QFETCH(QString, operation);
    QFETCH(int, position);
    IIntegerArrayPtr A = TArray::NewIntegerArray();
    for (int i = 0; i < count; ++i)
        A->SetItem(i, i);
    const QHash<QString, std::function<void()>> Operations{
        {"CurrentValue", [&] { A->CurrentValue(); }}, {"CurrentKey", [&] { A->CurrentKey(); }},
        {"Value", [&] { A->Value(position); }},       {"Key", [&] { A->Key(position); }},
        {"Delete", [&] { A->Delete(position); }},
    };
    // The count is checked again to show that a failed Delete removes nothing.
    QCOMPARE(ErrorText(Operations.value(operation)),
             QStringLiteral("Индекс за пределами массива (%1)").arg(position));
    QCOMPARE(A->Count(), count);
}

// Each failing call returns false and changes neither order. Rename is refused when the new key
// already exists, the text "1" does not match the int key 1, and a missed FindKey sets Index to
// -1.
void TestArrays::operationsOnMissingKeysChangeNothing() {
    IVariantArrayPtr A = VariantArrayOf({{1, "one"}, {2, "two"}});
    const auto Snapshot = [&] { return std::pair(A->Instance()->KeysInKeyOrder(), ValuesInValueOrder(A)); };
    const auto Before = Snapshot();
    int Index = 5;

    QVERIFY(!A->Remove(3));
    QVERIFY(!A->Remove(QStringLiteral("1")));
    QVERIFY(!A->Rename(3, 4));
    QVERIFY(!A->Rename(1, 2)); // the new key is taken
    QVERIFY(!A->Exchange(1, 3));
    QVERIFY(!A->Exchange(3, 1));
    QVERIFY(!A->FindKey(3, Index));
    QCOMPARE(Index, -1);
    QCOMPARE(Snapshot(), Before);
}

// Exchange swaps the values held by two keys, so the values keep their positions, 1, 2, 3, while
// the keys in value order become z, y, x. Key order is not affected.
void TestArrays::exchangeSwapsValuesUnderKeys() {
    IVariantArrayPtr A = VariantArrayOf({{"x", 1}, {"y", 2}, {"z", 3}});
    QVERIFY(A->Exchange("x", "z"));
    QCOMPARE(A->Item("x"), QVariant(3));
    QCOMPARE(A->Item("z"), QVariant(1));
    QCOMPARE(ValuesInValueOrder(A), (QVariantList{1, 2, 3}));
    QCOMPARE(KeysInValueOrder(A), (QVariantList{"z", "y", "x"}));
    QCOMPARE(A->Instance()->KeysInKeyOrder(), (QVariantList{"x", "y", "z"}));
}

// Rename changes the key at its value position and re-sorts the key order. "c" renamed to "a"
// stays at position 1 and moves to the front of the key order.
void TestArrays::renameMovesKeyKeepsValuePosition() {
    IVariantArrayPtr A = VariantArrayOf({{"b", 1}, {"c", 2}, {"d", 3}});
    QVERIFY(A->Rename("c", "a"));
    QCOMPARE(A->Instance()->KeysInKeyOrder(), (QVariantList{"a", "b", "d"}));
    QCOMPARE(KeysInValueOrder(A), (QVariantList{"b", "a", "d"}));
    QCOMPARE(A->Item("a"), QVariant(2));
    QVERIFY(!A->Exist("c"));
    QVERIFY(A->Rename("a", "z"));
    QCOMPARE(A->Instance()->KeysInKeyOrder(), (QVariantList{"b", "d", "z"}));
}

// Without sorting, the search scans and returns the first match: 3 sits at positions 1 and 3, so
// it gives 1. A miss sets Index to the count, 4.
void TestArrays::findValueUnsorted() {
    IIntegerArrayPtr A = TArray::NewIntegerArray();
    for (const int V : {5, 3, 9, 3})
        A->SetItem(A->Count(), V);
    int Index = -1;
    QVERIFY(A->FindValue(3, Index));
    QCOMPARE(Index, 1);
    QVERIFY(!A->FindValue(4, Index));
    QCOMPARE(Index, 4);
}

// A sorted search returns the first of equal values, and on a miss returns the position where the
// value would go. For example, 4 belongs before 5 at position 4, and 9 belongs at the end,
// position 6.
void TestArrays::findValueSorted_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("index");
    // Sorted values: 1 2 2 2 5 8
    QTest::newRow("first of equal run") << 2 << true << 1;
    QTest::newRow("smallest") << 1 << true << 0;
    QTest::newRow("largest") << 8 << true << 5;
    QTest::newRow("gap") << 4 << false << 4;
    QTest::newRow("below all") << 0 << false << 0;
    QTest::newRow("above all") << 9 << false << 6;
}

// The values go in unsorted, and SetSorted(true) reorders them before the search.
void TestArrays::findValueSorted() {
    IIntegerArrayPtr A = TArray::NewIntegerArray();
    for (const int V : {5, 2, 8, 2, 1, 2})
        A->SetItem(A->Count(), V);
    A->SetSorted(true);
    int Index = -1;
    QFETCH(int, value);
    QTEST(A->FindValue(value, Index), "found");
    QTEST(Index, "index");
}

// With sorting on, SetItem places each value in value order. A new 5 goes before the existing 5s,
// at position 1. Changing "a" from 9 to 0 moves it to the front, and changing "c" from 1 to 7
// moves it to position 4.
void TestArrays::sortedArrayKeepsValueOrderOnSet() {
    IIntegerArrayPtr A = TArray::NewIntegerArray();
    A->SetSorted(true);
    for (const auto& [Key, Value] : QList<std::pair<QString, int>>{{"e", 5}, {"a", 9}, {"c", 1}, {"d", 5}})
        A->SetItem(Key, Value);
    const auto Values = [&] {
        QList<int> L;
        for (int i = 0; i < A->Count(); ++i)
            L.append(A->Value(i));
        return L;
    };
    QCOMPARE(Values(), (QList<int>{1, 5, 5, 9}));
    QCOMPARE(A->Key(0), QVariant("c"));

    // A new value equal to others goes before them; a changed value moves.
    A->SetItem("b", 5);
    QCOMPARE(A->Key(1), QVariant("b"));
    A->SetItem("a", 0);
    QCOMPARE(Values(), (QList<int>{0, 1, 5, 5, 5}));
    QCOMPARE(A->Key(0), QVariant("a"));
    A->SetItem("c", 7);
    QCOMPARE(Values(), (QList<int>{0, 5, 5, 5, 7}));
    QCOMPARE(A->Key(4), QVariant("c"));
}

// Sort reorders the values once without switching Sorted on. Each item keeps its key, and the key
// order is untouched (0..199). A fixed linear congruential seed produces 200 repeatable values in
// 0..49, many of them duplicates. For B, switching sorting off keeps the sorted order, and a later
// item is simply appended.
void TestArrays::sortOrdersValuesOnlyAndSortedOffKeepsOrder() {
    IIntegerArrayPtr A = TArray::NewIntegerArray();
    QList<int> Inserted;
    unsigned Seed = 12345;
    for (int i = 0; i < 200; ++i) {
        Seed = Seed * 1103515245u + 12345u;
        Inserted.append(int(Seed >> 16) % 50);
        A->SetItem(i, Inserted.last());
    }
    A->Sort();
    QVERIFY(!A->Sorted());
    QList<int> Values;
    for (int i = 0; i < A->Count(); ++i) {
        Values.append(A->Value(i));
        QCOMPARE(A->Item(A->Key(i)), Values.last()); // items keep their keys
    }
    QList<int> Expected = Inserted;
    std::sort(Expected.begin(), Expected.end());
    QCOMPARE(Values, Expected);
    QCOMPARE(A->Instance()->KeysInKeyOrder().first(), QVariant(0));
    QCOMPARE(A->Instance()->KeysInKeyOrder().last(), QVariant(199));

    IIntegerArrayPtr B = TArray::NewIntegerArray();
    for (const int V : {3, 1, 2})
        B->SetItem(B->Count(), V);
    B->SetSorted(true);
    QCOMPARE(B->Value(0), 1);
    B->SetSorted(false);
    B->SetItem(9, 0);
    QCOMPARE(B->Value(0), 1);
    QCOMPARE(B->Value(3), 0);
}

// Across types, values compare by type code and then by tag: text before class before object, with
// empty or null values first. Classes compare by name and objects by their class name. Multi-array
// leaves compare by their own value, and parent nodes by child count, with a leaf before a parent.
void TestArrays::defaultComparison_data() {
    QTest::addColumn<QVariant>("left");
    QTest::addColumn<QVariant>("right");
    QTest::addColumn<int>("expected");

    IMultiArrayPtr Leaf5 = TMultiArray::New();
    Leaf5->SetAsInteger(5);
    IMultiArrayPtr Leaf7 = TMultiArray::New();
    Leaf7->SetAsInteger(7);
    IMultiArrayPtr TwoChildren = TMultiArray::New();
    // Reading a missing key creates an empty child, so these two reads alone give the node two
    // children.
    TwoChildren->Item(1);
    TwoChildren->Item(2);
    IMultiArrayPtr OneChild = TMultiArray::New();
    OneChild->Item(1)->SetAsInteger(100);
    const auto Node = [](const IMultiArrayPtr& N) { return QVariant::fromValue(N); };
    const auto Class = [](const QMetaObject* M) { return QVariant::fromValue(M); };
    const auto Object = [](QObject* O) { return QVariant::fromValue(O); };

    QTest::newRow("equal ints") << QVariant(3) << QVariant(3) << 0;
    QTest::newRow("ints") << QVariant(2) << QVariant(10) << -1;
    QTest::newRow("texts") << QVariant("b") << QVariant("a") << 1;
    QTest::newRow("int before text by type code") << QVariant(99) << QVariant("1") << -1;
    QTest::newRow("int before double by type code") << QVariant(5) << QVariant(1.5) << -1;
    QTest::newRow("empty first") << QVariant() << QVariant(0) << -1;
    QTest::newRow("two empties") << QVariant() << QVariant() << 0;
    QTest::newRow("dates") << QVariant(QDateTime(QDate(2024, 1, 2), QTime(0, 0)))
                           << QVariant(QDateTime(QDate(2023, 5, 1), QTime(0, 0))) << 1;
    QTest::newRow("classes by name") << Class(&QTimer::staticMetaObject) << Class(&QObject::staticMetaObject)
                                     << 1;
    QTest::newRow("null class first") << Class(nullptr) << Class(&QObject::staticMetaObject) << -1;
    QTest::newRow("same class") << Class(&QTimer::staticMetaObject) << Class(&QTimer::staticMetaObject) << 0;
    QTest::newRow("objects by class name") << Object(&FPlainObject) << Object(&FTimerObject) << -1;
    QTest::newRow("null object first") << Object(nullptr) << Object(&FPlainObject) << -1;
    QTest::newRow("objects of one class") << Object(&FTimerObject) << Object(&FOtherTimer) << 0;
    QTest::newRow("text before class by tag") << QVariant("zzz") << Class(&QObject::staticMetaObject) << -1;
    QTest::newRow("class before object by tag")
        << Class(&QTimer::staticMetaObject) << Object(&FPlainObject) << -1;
    QTest::newRow("leaves by own value") << Node(Leaf7) << Node(Leaf5) << 1;
    QTest::newRow("nodes by child count") << Node(OneChild) << Node(TwoChildren) << -1;
    QTest::newRow("leaf before parent") << Node(Leaf7) << Node(OneChild) << -1;
    QTest::newRow("null node first") << Node(nullptr) << Node(Leaf5) << -1;
}

// Checks both operand orders, so each row also proves the comparison is antisymmetric.
void TestArrays::defaultComparison() {
    QFETCH(QVariant, left);
    QFETCH(QVariant, right);
    QFETCH(int, expected);
    QCOMPARE(Sign(DefaultVariantCompare(left, right)), expected);
    QCOMPARE(Sign(DefaultVariantCompare(right, left)), -expected);
}

// An owning array frees an object when its item is removed, deleted, replaced by another object or
// cleared, and when the array itself is destroyed. Setting the same object again under its key
// does not free it.
void TestArrays::ownedObjectsAreFreedWithTheirItems() {
    IObjectArrayPtr A = TArray::NewObjectArray();
    QVERIFY(!A->OwnsObjects());
    A->SetOwnsObjects(true);
    QList<QPointer<QObject>> Objects;
    for (int i = 0; i < 6; ++i) {
        Objects.append(new QObject);
        A->SetItem(i, Objects.last());
    }

    QVERIFY(A->Remove(0));
    QVERIFY(Objects[0].isNull());
    A->Delete(0); // key 1
    QVERIFY(Objects[1].isNull());

    A->SetItem(2, Objects[2]); // the same object again stays
    QVERIFY(!Objects[2].isNull());
    QPointer<QObject> Replacement = new QObject;
    A->SetItem(2, Replacement);
    QVERIFY(Objects[2].isNull());
    QCOMPARE(A->Item(2), Replacement.data());

    A->Remove(3);
    QVERIFY(Objects[3].isNull());
    A->Clear();
    QVERIFY(Objects[4].isNull());
    QVERIFY(Replacement.isNull());

    QPointer<QObject> Last = new QObject;
    A->SetItem(0, Last);
    A.reset();
    QVERIFY(Last.isNull());
}

// Without ownership, removing the item and destroying the array both leave the object alive;
// Parent frees it at the end. FindValue matches the pointer, at position 0.
void TestArrays::objectsAreKeptWhenNotOwned() {
    QObject Parent;
    QPointer<QObject> Child = new QObject(&Parent);
    {
        IObjectArrayPtr A = TArray::NewObjectArray();
        A->SetItem("child", Child);
        QCOMPARE(A->Item("child"), Child.data());
        int Index = -1;
        QVERIFY(A->FindValue(Child, Index));
        QCOMPARE(Index, 0);
        A->Remove("child");
        A->SetItem("child", Child);
    }
    QVERIFY(!Child.isNull());
}

// Item(key) creates a missing child and returns the same child on later reads. A key stored with
// nullptr also gets a child when read through Value or the cursor. Positions past the end still
// throw.
void TestArrays::multiArrayReadsCreateMissingChildren() {
    IMultiArrayPtr Root = TMultiArray::New();
    QVERIFY(!Root->Exist(0));
    IMultiArrayPtr Row = Root->Item(0);
    QVERIFY(Row);
    QCOMPARE(Root->Count(), 1);
    QVERIFY(Root->Item(0) == Row);

    Root->Item(0)->Item(QStringLiteral("id"))->SetAsVariant(15);
    Root->Item(1)->Item(QStringLiteral("id"))->SetAsVariant(16);
    QCOMPARE(Root->Count(), 2);
    QCOMPARE(Root->Value(1)->Item(QStringLiteral("id"))->AsVariant(), QVariant(16));
    QCOMPARE(Root->Item(0)->Item(QStringLiteral("id"))->AsInteger(), 15);

    // A key stored without a child gets one when read by position or cursor.
    Root->SetItem(2, nullptr);
    QVERIFY(!Root->Instance()->VarValue(2).value<IMultiArrayPtr>());
    IMultiArrayPtr Created = Root->Value(2);
    QVERIFY(Created);
    QVERIFY(Root->Value(2) == Created);
    Root->SetItem(3, nullptr);
    Root->Last();
    QVERIFY(Root->CurrentValue());
    QCOMPARE(Root->Count(), 4);

    QCOMPARE(ErrorText([&] { Root->Value(4); }), QStringLiteral("Индекс за пределами массива (4)"));
    QCOMPARE(ErrorText([&] { TMultiArray::New()->CurrentValue(); }),
             QStringLiteral("Индекс за пределами массива (-1)"));
}

// Children created through Item, and their own children, take the root's comparison function.
// Sorting with the reversed comparison orders the leaves by value as keys 3, 2, 1.
void TestArrays::multiArrayChildrenInheritComparison() {
    IMultiArrayPtr Root = TMultiArray::New(ReverseCompare);
    IMultiArrayPtr Child = Root->Item("rows");
    QVERIFY(Child->Instance()->ValueCompare() == &ReverseCompare);
    QVERIFY(TMultiArray::New()->Instance()->ValueCompare() == &DefaultVariantCompare);

    for (const int V : {1, 3, 2})
        Child->Item(V)->SetAsInteger(V);
    QVERIFY(Child->Item(2)->Instance()->ValueCompare() == &ReverseCompare);
    Child->Sort();
    QCOMPARE(KeysInValueOrder(Child), (QVariantList{3, 2, 1}));
}

// Replacing or removing a child, or destroying the root, lets the child's weak pointer expire. The
// weak pointers expiring show the tree held the only strong reference, including to nested nodes.
void TestArrays::multiArraySetItemReleasesOldChild() {
    IMultiArrayPtr Root = TMultiArray::New();
    std::weak_ptr<IMultiArray> Old = Root->Item("a");
    QVERIFY(!Old.expired());
    Root->SetItem("a", TMultiArray::New());
    QVERIFY(Old.expired());

    std::weak_ptr<IMultiArray> Removed = Root->Item("b");
    Root->Remove("b");
    QVERIFY(Removed.expired());

    std::weak_ptr<IMultiArray> Nested = Root->Item("c")->Item("d");
    Root.reset();
    QVERIFY(Nested.expired());
}

// A node's own value converts between types, and an empty node reads as an empty text, 0 and an
// invalid variant. After a class or object is stored, VariantKind reports varClassRef or
// varObject.
void TestArrays::multiArrayOwnValueConversions() {
    IMultiArrayPtr N = TMultiArray::New();
    QCOMPARE(N->AsString(), QString());
    QCOMPARE(N->AsInteger(), 0);
    QVERIFY(!N->AsVariant().isValid());

    N->SetAsString(QStringLiteral("42"));
    QCOMPARE(N->AsInteger(), 42);
    QCOMPARE(N->AsInt64(), qint64(42));
    QCOMPARE(N->AsFloat(), 42.0);
    N->SetAsBoolean(true);
    QCOMPARE(N->AsBoolean(), true);
    const QDateTime When(QDate(2024, 3, 1), QTime(12, 30));
    N->SetAsDateTime(When);
    QCOMPARE(N->AsDateTime(), When);
    N->SetAsClass(&QTimer::staticMetaObject);
    QCOMPARE(N->AsClass(), &QTimer::staticMetaObject);
    QCOMPARE(VariantKind(N->AsVariant()), varClassRef);
    QTimer Timer;
    N->SetAsObject(&Timer);
    QCOMPARE(N->AsObject(), &Timer);
    QCOMPARE(VariantKind(N->AsVariant()), varObject);
}

// FindValue compares a probe node by its own value. The children were added under keys 4, 8, 6, so
// 60 sits at position 2. The miss 61 sets Index to the count, 3.
void TestArrays::multiArrayFindValue() {
    IMultiArrayPtr Root = TMultiArray::New();
    for (const int V : {4, 8, 6})
        Root->Item(V)->SetAsInteger(V * 10);
    IMultiArrayPtr Probe = TMultiArray::New();
    Probe->SetAsInteger(60);
    int Index = -1;
    QVERIFY(Root->FindValue(Probe, Index));
    QCOMPARE(Index, 2);
    Probe->SetAsInteger(61);
    QVERIFY(!Root->FindValue(Probe, Index));
    QCOMPARE(Index, 3);
}

void TestArrays::plainArraySearches_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("expected");
    QTest::newRow("integer, first of two") << "IndexOfInteger 7" << 1;
    QTest::newRow("integer, missing") << "IndexOfInteger 8" << -1;
    QTest::newRow("integer, empty array") << "IndexOfInteger in empty" << -1;
    QTest::newRow("common item") << "HasCommonItem 33" << 1;
    QTest::newRow("no common item") << "HasCommonItem none" << 0;
    QTest::newRow("common with empty") << "HasCommonItem empty" << 0;
    QTest::newRow("variant, same type") << "IndexOfVariant 2" << 2;
    QTest::newRow("variant, text") << "IndexOfVariant a" << 1;
    QTest::newRow("variant, missing") << "IndexOfVariant b" << -1;
    QTest::newRow("string by value's text") << "IndexOfString 5" << 1;
    QTest::newRow("string, exact") << "IndexOfString x" << 0;
    QTest::newRow("string, case differs") << "IndexOfString X" << -1;
}

// IndexOfInteger returns the first match, so 7 gives 1. IndexOfString converts the searched value
// to text, so 5 finds "5" at position 1, and its match respects case. HasCommonItem yields 1 or 0
// once converted to int.
void TestArrays::plainArraySearches() {
    QFETCH(QString, search);
    const TIntegerArray Ints{3, 7, 7, 33};
    const TVariantDynArray Variants{1, "a", 2, "2"};
    const TStringArray Texts{"x", "5", "y"};
    const QHash<QString, std::function<int()>> Searches{
        {"IndexOfInteger 7", [&] { return IndexOfInteger(Ints, 7); }},
        {"IndexOfInteger 8", [&] { return IndexOfInteger(Ints, 8); }},
        {"IndexOfInteger in empty", [&] { return IndexOfInteger({}, 0); }},
        {"HasCommonItem 33",
         [&] {
             return int(HasCommonItem(Ints, {36, 33}));
         }},
        {"HasCommonItem none",
         [&] {
             return int(HasCommonItem(Ints, {36, 37}));
         }},
        {"HasCommonItem empty", [&] { return int(HasCommonItem({}, Ints)); }},
        {"IndexOfVariant 2", [&] { return IndexOfVariant(Variants, 2); }},
        {"IndexOfVariant a", [&] { return IndexOfVariant(Variants, "a"); }},
        {"IndexOfVariant b", [&] { return IndexOfVariant(Variants, "b"); }},
        {"IndexOfString 5", [&] { return IndexOfString(Texts, 5); }},
        {"IndexOfString x", [&] { return IndexOfString(Texts, "x"); }},
        {"IndexOfString X", [&] { return IndexOfString(Texts, "X"); }},
    };
    // Fails on a row name missing from the table instead of calling an empty function.
    QVERIFY(Searches.contains(search));
    QTEST(Searches.value(search)(), "expected");
}

QTEST_GUILESS_MAIN(TestArrays)
#include "tst_arrays.moc"
