/*
 * Implements a keyed variant array that holds each item once and orders it twice. FKeys owns the
 * items and is kept sorted by key for binary-search lookups. FValues holds raw pointers to the
 * same items in insertion order, or in value order when Sorted, and serves positional access and
 * the cursor. Every key operation must keep both orders and the cursor in step. TArrayFacet
 * templates forward to a TVariantArray owner and convert typed values to and from QVariant. TArray
 * deletes the QObjects it owns when they are replaced or removed, and TMultiArray builds nested
 * arrays created on first access.
 */
#include "uArrayV.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <cstring>

namespace {

QString IndexOutOfRangeText(int Index) {
    return QStringLiteral("Индекс за пределами массива (%1)").arg(Index);
}

QString IndexSearchFailedText() {
    return QStringLiteral("Внутренняя ошибка поиска индекса");
}

// Unordered pairs map to 0, so keys that cannot be compared are treated as equal.
int Sign(QPartialOrdering Order) {
    if (Order == QPartialOrdering::Less)
        return -1;
    if (Order == QPartialOrdering::Greater)
        return 1;
    return 0;
}

// Only operator< is needed. For example, ThreeWay(3, 5) is -1 and ThreeWay(5, 5) is 0.
template <class T> int ThreeWay(const T& A, const T& B) {
    return A < B ? -1 : (B < A ? 1 : 0);
}

QObject* ObjectOf(const QVariant& V) {
    return V.value<QObject*>();
}

const QMetaObject* ClassOf(const QVariant& V) {
    return V.value<const QMetaObject*>();
}

// Null sorts first; otherwise by class name.
int CompareClasses(const QMetaObject* A, const QMetaObject* B) {
    if (A == nullptr || B == nullptr)
        return ThreeWay(A != nullptr, B != nullptr);
    // Two nulls compare equal. Two metaobjects with the same class name also compare equal, and
    // the strcmp result is reduced to -1, 0 or 1.
    return ThreeWay(std::strcmp(A->className(), B->className()), 0);
}

// A null node sorts first. Two leaves without children compare by their own values. Otherwise the
// node with fewer children sorts first, and nodes with the same nonzero child count compare equal.
int CompareNodes(const IMultiArrayPtr& A, const IMultiArrayPtr& B) {
    if (A == nullptr || B == nullptr)
        return ThreeWay(A != nullptr, B != nullptr);
    if (A->Count() == 0 && B->Count() == 0)
        return DefaultVariantCompare(A->AsVariant(), B->AsVariant());
    return ThreeWay(A->Count(), B->Count());
}

// Binary search over the first Count slots: Index becomes the first slot whose element is not less
// than the target (CompareAt(i) gives element i against the target), which is the first equal one
// if there is any.
template <class Compare> bool LowerBound(int Count, Compare CompareAt, int& Index) {
    int L = 0;
    int H = Count - 1;
    bool Found = false;
    while (L <= H) {
        // Over [1,3,3,5] with target 3: I=1 is equal, so H=0; I=0 is less, so L=1. The result is
        // Index 1 and true. With target 4 the search ends at Index 3 and false, which is the
        // insertion slot.
        const int I = (L + H) / 2;
        const int C = CompareAt(I);
        if (C < 0) {
            L = I + 1;
        } else {
            H = I - 1;
            if (C == 0)
                Found = true;
        }
    }
    Index = L;
    return Found;
}

// Both orders are arrays of Capacity slots of which the first Used hold items; inserting and taking
// out shift the pointers behind the position only.
template <class Slots, class Element> void InsertAt(Slots& S, int Used, int Pos, Element&& E) {
    // At least one free slot past Used is required. The elements from Pos up to Used move one slot
    // toward the end.
    std::move_backward(S.begin() + Pos, S.begin() + Used, S.begin() + Used + 1);
    S[Pos] = std::forward<Element>(E);
}

template <class Slots> auto TakeAt(Slots& S, int Used, int Pos) {
    auto E = std::move(S[Pos]);
    std::move(S.begin() + Pos + 1, S.begin() + Used, S.begin() + Pos);
    // The slot freed at the end is reset, so no moved-from element lingers past the used items.
    S[Used - 1] = {};
    return E;
}

} // namespace

// The three special kinds are tested before the generic metatype id. IMultiArrayPtr is checked
// first, so it never counts as an object.
int VariantKind(const QVariant& v) {
    const QMetaType Type = v.metaType();
    if (Type == QMetaType::fromType<IMultiArrayPtr>())
        return varInterface;
    if (Type == QMetaType::fromType<const QMetaObject*>())
        return varClassRef;
    if (Type.flags().testFlag(QMetaType::PointerToQObject))
        return varObject;
    return Type.id();
}

int DefaultVariantCompare(const QVariant& var1, const QVariant& var2) {
    const int Kind1 = VariantKind(var1);
    const int Kind2 = VariantKind(var2);
    // Values of different kinds are ordered by their kind number.
    if (Kind1 != Kind2)
        return ThreeWay(Kind1, Kind2);
    switch (Kind1) {
    case varClassRef:
        return CompareClasses(ClassOf(var1), ClassOf(var2));
    case varObject: {
        const QObject* O1 = ObjectOf(var1);
        const QObject* O2 = ObjectOf(var2);
        // Objects compare by their class, not by identity, so two distinct objects of the same
        // class compare equal.
        return CompareClasses(O1 ? O1->metaObject() : nullptr, O2 ? O2->metaObject() : nullptr);
    }
    case varInterface:
        return CompareNodes(var1.value<IMultiArrayPtr>(), var2.value<IMultiArrayPtr>());
    default:
        if (var1 == var2)
            return 0;
        // A pair that is not equal and not Greater, including an unordered pair, gives -1.
        return QVariant::compare(var1, var2) == QPartialOrdering::Greater ? 1 : -1;
    }
}

// The message is kept both as the std::string behind what() and as the original QString.
EArrayError::EArrayError(const QString& message)
    : std::runtime_error(message.toStdString())
    , FMessage(message) {}

// ---------------------------------------------------------------------------------------------
// TVariantArray

TVariantArray::TVariantArray(TVariantCompare ValueCompare)
    : FValueCompare(ValueCompare ? ValueCompare : DefaultVariantCompare) {
    // With no items, -1 leaves the cursor at -1 with both Bof and Eof set.
    SetCurrentIndex(-1);
}

TVariantArray::~TVariantArray() = default;

void TVariantArray::FreeItems() {
    // Each value is released before the storage is dropped, so an owning subclass can delete its
    // objects. The capacity also goes back to 0.
    for (int i = 0; i < FCount; ++i)
        ReleaseValue(FKeys[i]->Value, QVariant());
    FKeys.clear();
    FValues.clear();
    FCount = 0;
    FCapacity = 0;
}

int TVariantArray::RefCount() const {
    // This counts the shared_ptr owners of the array, and it is 0 when no shared_ptr owns it.
    return static_cast<int>(weak_from_this().use_count());
}

// Strings always compare case-sensitively, and only byte arrays follow FKeyCaseSensitive. Two
// invalid variants compare equal.
int TVariantArray::CompareKeys(const QVariant& Key1, const QVariant& Key2) const {
    const int Type1 = VariantKind(Key1);
    const int Type2 = VariantKind(Key2);
    if (Type1 != Type2)
        return ThreeWay(Type1, Type2);
    switch (Type1) {
    case QMetaType::QString:
        return ThreeWay(QString::compare(Key1.toString(), Key2.toString(), Qt::CaseSensitive), 0);
    case QMetaType::QByteArray: {
        const QByteArray A = Key1.toByteArray();
        const QByteArray B = Key2.toByteArray();
        return ThreeWay(FKeyCaseSensitive ? A.compare(B) : A.compare(B, Qt::CaseInsensitive), 0);
    }
    case QMetaType::UnknownType:
        return 0;
    default:
        return Sign(QVariant::compare(Key1, Key2));
    }
}

bool TVariantArray::FindKeySlot(const QVariant& Key, int& Slot) const {
    // When the key is absent, Slot is the slot where it would be inserted.
    return LowerBound(
        FCount, [&](int I) { return CompareKeys(FKeys[I]->Key, Key); }, Slot);
}

int TVariantArray::ValuePosition(const TVarItem* Item) const {
    const auto End = FValues.begin() + FCount;
    // A linear search by pointer identity within the used part of the value order.
    const auto It = std::find(FValues.begin(), End, Item);
    return It == End ? -1 : static_cast<int>(It - FValues.begin());
}

int TVariantArray::KeySlotOf(const TVarItem* Item) const {
    int Slot = -1;
    // This throws when the item's key does not lead back to that same item, which means the two
    // orders no longer agree.
    if (!FindKeySlot(Item->Key, Slot) || FKeys[Slot].get() != Item)
        throw EArrayError(IndexSearchFailedText());
    return Slot;
}

void TVariantArray::CheckIndex(int Index) const {
    if (Index < 0 || Index >= FCount)
        throw EArrayError(IndexOutOfRangeText(Index));
}

QVariant TVariantArray::Key(int Index) const {
    // Index is a position in the value order, not a key slot.
    CheckIndex(Index);
    return FValues[Index]->Key;
}

// Unlike Key(i), this lists keys in sorted key order.
QVariantList TVariantArray::KeysInKeyOrder() const {
    QVariantList Keys;
    Keys.reserve(FCount);
    for (int i = 0; i < FCount; ++i)
        Keys.append(FKeys[i]->Key);
    return Keys;
}

QVariant TVariantArray::VarValue(int Index) const {
    CheckIndex(Index);
    return FValues[Index]->Value;
}

QVariant TVariantArray::VarItem(const QVariant& Key) const {
    int Slot = 0;
    // A missing key gives an invalid QVariant.
    return FindKeySlot(Key, Slot) ? FKeys[Slot]->Value : QVariant();
}

void TVariantArray::SetCapacity(int Value) {
    // Never below Count: items are not dropped by resizing.
    Value = std::max(Value, FCount);
    // New key slots are empty pointers and new value slots are nullptr.
    FKeys.resize(Value);
    FValues.resize(Value, nullptr);
    FCapacity = Value;
}

void TVariantArray::Grow() {
    // Capacity grows 0, 4, 8, 12, 28, 44, 60, 76 and then 95, adding a quarter once it is past 64.
    int Delta = 4;
    if (FCapacity > 64)
        Delta = FCapacity / 4;
    else if (FCapacity > 8)
        Delta = 16;
    SetCapacity(FCapacity + Delta);
}

void TVariantArray::Pack() {
    // This drops the spare slots and keeps every item.
    SetCapacity(FCount);
}

void TVariantArray::SetVarItem(const QVariant& Key, const QVariant& Value) {
    int Slot = 0;
    if (FindKeySlot(Key, Slot)) {
        TVarItem* Item = FKeys[Slot].get();
        // The old value is kept until the end so that ReleaseValue can compare it with the new
        // one. Storing the same object again must not delete it.
        const QVariant Old = std::exchange(Item->Value, Value);
        if (FSorted) {
            // Take the item out and put it back where its new value belongs.
            TakeAt(FValues, FCount, ValuePosition(Item));
            int Pos = 0;
            // FCount - 1 is used because the item is currently out of the value order.
            SearchValues(Value, FCount - 1, Pos);
            InsertAt(FValues, FCount - 1, Pos, Item);
        }
        ReleaseValue(Old, Value);
        return;
    }
    if (FCount == FCapacity)
        Grow();
    // A new key goes at the insertion slot found above. In an unsorted array its value is appended
    // at the end of the value order.
    auto Item = std::make_unique<TVarItem>(TVarItem{Key, Value});
    int Pos = FCount;
    if (FSorted)
        SearchValues(Value, FCount, Pos);
    // The raw pointer is placed in FValues before FKeys takes ownership of the item.
    InsertAt(FValues, FCount, Pos, Item.get());
    InsertAt(FKeys, FCount, Slot, std::move(Item));
    ++FCount;
}

bool TVariantArray::FindVarValue(const QVariant& Value, int& Index) const {
    return SearchValues(Value, FCount, Index);
}

bool TVariantArray::SearchValues(const QVariant& Value, int Count, int& Index) const {
    // A sorted array gives the insertion position even on a miss. An unsorted scan leaves Index at
    // Count when nothing matches.
    if (FSorted)
        return LowerBound(
            Count, [&](int I) { return FValueCompare(FValues[I]->Value, Value); }, Index);
    for (Index = 0; Index < Count; ++Index) {
        if (FValueCompare(FValues[Index]->Value, Value) == 0)
            return true;
    }
    return false;
}

void TVariantArray::RemoveAt(int KeySlot, int ValuePos) {
    // The item stays alive in Item until both orders and the cursor are updated and its value is
    // released.
    const std::unique_ptr<TVarItem> Item = TakeAt(FKeys, FCount, KeySlot);
    TakeAt(FValues, FCount, ValuePos);
    --FCount;
    // With 3 items, removing position 2 under cursor 2 leaves 2 items, cursor 1 and Eof set.
    if (ValuePos < FCurrentIndex)
        --FCurrentIndex;
    // Removing the last item under the cursor must not leave the cursor past the end.
    if (FCurrentIndex >= FCount) {
        FCurrentIndex = FCount - 1;
        FEof = true;
    }
    ReleaseValue(Item->Value, QVariant());
}

void TVariantArray::Delete(int Index) {
    CheckIndex(Index);
    // The key slot is found by searching the item's own key.
    RemoveAt(KeySlotOf(FValues[Index]), Index);
}

bool TVariantArray::Remove(const QVariant& Key) {
    int Slot = 0;
    if (!FindKeySlot(Key, Slot))
        return false;
    const int Pos = ValuePosition(FKeys[Slot].get());
    if (Pos < 0)
        throw EArrayError(IndexSearchFailedText());
    RemoveAt(Slot, Pos);
    return true;
}

bool TVariantArray::Exist(const QVariant& Key) const {
    int Slot = 0;
    return FindKeySlot(Key, Slot);
}

bool TVariantArray::FindKey(const QVariant& Key, int& Index) const {
    int Slot = 0;
    // Index is the item's position in the value order, or -1.
    Index = FindKeySlot(Key, Slot) ? ValuePosition(FKeys[Slot].get()) : -1;
    return Index >= 0;
}

bool TVariantArray::Rename(const QVariant& Key, const QVariant& NewKey) {
    int Slot = 0;
    int NewSlot = 0;
    // Renaming fails when Key is missing or NewKey is already used. Only the key order changes.
    if (!FindKeySlot(Key, Slot) || FindKeySlot(NewKey, NewSlot))
        return false;
    std::unique_ptr<TVarItem> Item = TakeAt(FKeys, FCount, Slot);
    Item->Key = NewKey;
    // Renaming "a" to "bb" in [a,b,c] gives NewSlot 2. After "a" is taken out it becomes 1, giving
    // [b,bb,c].
    if (NewSlot > Slot)
        --NewSlot; // the slots behind the old one moved up
    InsertAt(FKeys, FCount - 1, NewSlot, std::move(Item));
    return true;
}

bool TVariantArray::Exchange(const QVariant& Key1, const QVariant& Key2) {
    int Slot1 = 0;
    int Slot2 = 0;
    if (!FindKeySlot(Key1, Slot1) || !FindKeySlot(Key2, Slot2))
        return false;
    // Swapping both the keys and the slots keeps the key order sorted, while each key now leads to
    // the other item's value. The value order is untouched.
    std::swap(FKeys[Slot1]->Key, FKeys[Slot2]->Key);
    std::swap(FKeys[Slot1], FKeys[Slot2]);
    return true;
}

void TVariantArray::Clear() {
    FreeItems();
    SetCurrentIndex(-1);
}

void TVariantArray::SetCurrentIndex(int Value) {
    // The index is clamped into [0, Count-1] and the end that was passed is flagged. With 3 items,
    // 5 gives index 2 with Eof, and -1 gives index 0 with Bof.
    FBof = Value < 0;
    if (FBof)
        Value = 0;
    FEof = Value >= FCount;
    if (FEof)
        Value = FCount - 1;
    FCurrentIndex = Value;
}

void TVariantArray::First() {
    SetCurrentIndex(0);
    // Bof is set even though index 0 is valid. Last does the same with Eof.
    FBof = true;
}

void TVariantArray::Last() {
    SetCurrentIndex(FCount - 1);
    FEof = true;
}

void TVariantArray::Next() {
    SetCurrentIndex(FCurrentIndex + 1);
}

void TVariantArray::Prior() {
    SetCurrentIndex(FCurrentIndex - 1);
}

void TVariantArray::SetKeyCaseSensitive(bool Value) {
    if (Value == FKeyCaseSensitive)
        return;
    FKeyCaseSensitive = Value;
    // Narrow keys may change places under the new comparison; keep lookups valid.
    std::stable_sort(FKeys.begin(), FKeys.begin() + FCount,
                     [this](const auto& A, const auto& B) { return CompareKeys(A->Key, B->Key) < 0; });
}

void TVariantArray::SetSorted(bool Value) {
    // Only turning Sorted on sorts the values. Turning it off keeps the current order.
    if (Value && !FSorted)
        Sort();
    FSorted = Value;
}

void TVariantArray::Sort() {
    if (FCount > 1)
        QuickSort(0, FCount - 1);
}

void TVariantArray::QuickSort(int L, int R) {
    while (L < R) {
        int I = L;
        int J = R;
        // This is a Hoare partition over FValues only. The pivot value is copied, since the swaps
        // move the pointers.
        const QVariant Pivot = FValues[(L + R) / 2]->Value;
        do {
            while (FValueCompare(FValues[I]->Value, Pivot) < 0)
                ++I;
            while (FValueCompare(FValues[J]->Value, Pivot) > 0)
                --J;
            if (I <= J) {
                std::swap(FValues[I], FValues[J]);
                ++I;
                --J;
            }
        } while (I <= J);
        // Recurse into the smaller half, loop over the larger one.
        if (J - L < R - I) {
            QuickSort(L, J);
            L = I;
        } else {
            QuickSort(I, R);
            R = J;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Typed views

template <class T> struct TArrayValueTraits {
    // By default values convert through QVariant. A QVariant passes through unchanged, and
    // QObject* is read with ObjectOf.
    static QVariant ToVariant(const T& V) { return QVariant::fromValue(V); }
    static T FromVariant(const QVariant& V) { return V.value<T>(); }
};

template <> struct TArrayValueTraits<QVariant> {
    static QVariant ToVariant(const QVariant& V) { return V; }
    static QVariant FromVariant(const QVariant& V) { return V; }
};

template <> struct TArrayValueTraits<QObject*> {
    static QVariant ToVariant(QObject* V) { return QVariant::fromValue(V); }
    static QObject* FromVariant(const QVariant& V) { return ObjectOf(V); }
};

// clang-format off
template <class I> bool TArrayFacet<I>::Bof() const { return FOwner->Bof(); }
template <class I> int TArrayFacet<I>::Capacity() const { return FOwner->Capacity(); }
template <class I> int TArrayFacet<I>::Count() const { return FOwner->Count(); }
template <class I> int TArrayFacet<I>::CurrentIndex() const { return FOwner->CurrentIndex(); }
template <class I> QVariant TArrayFacet<I>::CurrentKey() const { return FOwner->CurrentKey(); }
template <class I> bool TArrayFacet<I>::Eof() const { return FOwner->Eof(); }
template <class I> QVariant TArrayFacet<I>::Key(int Index) const { return FOwner->Key(Index); }
template <class I> bool TArrayFacet<I>::KeyCaseSensitive() const { return FOwner->KeyCaseSensitive(); }
template <class I> int TArrayFacet<I>::RefCount() const { return FOwner->RefCount(); }
template <class I> bool TArrayFacet<I>::Sorted() const { return FOwner->Sorted(); }
template <class I> void TArrayFacet<I>::SetCapacity(int Value) { FOwner->SetCapacity(Value); }
template <class I> void TArrayFacet<I>::SetCurrentIndex(int Value) { FOwner->SetCurrentIndex(Value); }
template <class I> void TArrayFacet<I>::SetKeyCaseSensitive(bool Value) { FOwner->SetKeyCaseSensitive(Value); }
template <class I> void TArrayFacet<I>::SetSorted(bool Value) { FOwner->SetSorted(Value); }
template <class I> bool TArrayFacet<I>::Exchange(const QVariant& Key1, const QVariant& Key2) { return FOwner->Exchange(Key1, Key2); }
template <class I> bool TArrayFacet<I>::Exist(const QVariant& Key) const { return FOwner->Exist(Key); }
template <class I> bool TArrayFacet<I>::FindKey(const QVariant& Key, int& Index) const { return FOwner->FindKey(Key, Index); }
template <class I> bool TArrayFacet<I>::Remove(const QVariant& Key) { return FOwner->Remove(Key); }
template <class I> bool TArrayFacet<I>::Rename(const QVariant& Key, const QVariant& NewKey) { return FOwner->Rename(Key, NewKey); }
template <class I> void TArrayFacet<I>::Clear() { FOwner->Clear(); }
template <class I> void TArrayFacet<I>::Delete(int Index) { FOwner->Delete(Index); }
template <class I> void TArrayFacet<I>::First() { FOwner->First(); }
template <class I> void TArrayFacet<I>::Last() { FOwner->Last(); }
template <class I> void TArrayFacet<I>::Next() { FOwner->Next(); }
template <class I> void TArrayFacet<I>::Pack() { FOwner->Pack(); }
template <class I> void TArrayFacet<I>::Prior() { FOwner->Prior(); }
template <class I> void TArrayFacet<I>::Sort() { FOwner->Sort(); }
// clang-format on

template <class I> auto TArrayFacet<I>::CurrentValue() const -> T {
    return TArrayValueTraits<T>::FromVariant(FOwner->CurrentVarValue());
}

template <class I> auto TArrayFacet<I>::Item(const QVariant& Key) const -> T {
    return TArrayValueTraits<T>::FromVariant(FOwner->VarItem(Key));
}

template <class I> auto TArrayFacet<I>::Value(int Index) const -> T {
    return TArrayValueTraits<T>::FromVariant(FOwner->VarValue(Index));
}

template <class I> void TArrayFacet<I>::SetItem(const QVariant& Key, const T& Value) {
    FOwner->SetVarItem(Key, TArrayValueTraits<T>::ToVariant(Value));
}

template <class I> bool TArrayFacet<I>::FindValue(const T& Value, int& Index) const {
    return FOwner->FindVarValue(TArrayValueTraits<T>::ToVariant(Value), Index);
}

// The member templates are defined only in this file, so each facet type used elsewhere must be
// instantiated here.
template class TArrayFacet<IBooleanArray>;
template class TArrayFacet<IIntegerArray>;
template class TArrayFacet<IInt64Array>;
template class TArrayFacet<IFloatArray>;
template class TArrayFacet<IDateTimeArray>;
template class TArrayFacet<IStringArray>;
template class TArrayFacet<IPointerArray>;
template class TArrayFacet<IClassArray>;
template class TArrayFacet<IVariantArray>;
template class TArrayFacet<IObjectArray>;

bool TObjectArrayFacet::OwnsObjects() const {
    return FOwner->OwnsObjects();
}

void TObjectArrayFacet::SetOwnsObjects(bool Value) {
    FOwner->SetOwnsObjects(Value);
}

// ---------------------------------------------------------------------------------------------
// TArray

TArray::TArray(TPrivate) {}

TArray::~TArray() {
    // Owned objects must go while ReleaseValue still dispatches here.
    FreeItems();
}

std::shared_ptr<TArray> TArray::New() {
    return std::make_shared<TArray>(TPrivate{});
}

void TArray::ReleaseValue(const QVariant& Value, const QVariant& Replacement) {
    // Storing the same object again under its key keeps it alive.
    if (FOwnsObjects && VariantKind(Value) == varObject && ObjectOf(Value) != ObjectOf(Replacement))
        delete ObjectOf(Value);
}

// ---------------------------------------------------------------------------------------------
// TMultiArray

TMultiArray::TMultiArray(TPrivate, TVariantCompare ValueCompare)
    : TVariantArray(ValueCompare) {}

IMultiArrayPtr TMultiArray::New(TVariantCompare ValueCompare) {
    // Children made by Item and Value are created with the same value comparator as their parent.
    return std::make_shared<TMultiArray>(TPrivate{}, ValueCompare);
}

const QMetaObject* TMultiArray::AsClass() const {
    // FValue is the node's own value, held apart from its keyed items.
    return ClassOf(FValue);
}

QObject* TMultiArray::AsObject() const {
    return ObjectOf(FValue);
}

void TMultiArray::SetAsClass(const QMetaObject* Value) {
    FValue = QVariant::fromValue(Value);
}

void TMultiArray::SetAsObject(QObject* Value) {
    FValue = QVariant::fromValue(Value);
}

IMultiArrayPtr TMultiArray::Item(const QVariant& Key) {
    // A key that holds no array, whether missing or holding another kind of value, gets a fresh
    // child stored under it.
    IMultiArrayPtr Child = VarItem(Key).value<IMultiArrayPtr>();
    if (!Child) {
        Child = New(ValueCompare());
        SetVarItem(Key, QVariant::fromValue(Child));
    }
    return Child;
}

IMultiArrayPtr TMultiArray::Value(int Index) {
    IMultiArrayPtr Child = VarValue(Index).value<IMultiArrayPtr>();
    if (!Child) {
        Child = New(ValueCompare());
        // The same as Item, but by position in the value order. The child is stored under that
        // position's key.
        SetVarItem(Key(Index), QVariant::fromValue(Child));
    }
    return Child;
}

void TMultiArray::SetItem(const QVariant& Key, const IMultiArrayPtr& Value) {
    SetVarItem(Key, QVariant::fromValue(Value));
}

bool TMultiArray::FindValue(const IMultiArrayPtr& Value, int& Index) const {
    return FindVarValue(QVariant::fromValue(Value), Index);
}
