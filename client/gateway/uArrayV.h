#pragma once

// Keyed variant arrays: an ordered map from a key to a value, both variants, with a cursor.
//
// Every item is kept twice: once in key order (for O(log n) lookups) and once in value order
// (insertion order, or ordered by value while Sorted is on). Positions taken and returned by
// Value, Key, Delete, FindKey and FindValue are positions in value order.
//
// Keys compare first by their type code, then by value, so the integer key 1 and the text key "1"
// are two different keys. The type code of a variant is its QMetaType id (stable across Qt 6:
// Bool 1 < Int 2 < UInt 3 < LongLong 4 < ULongLong 5 < Double 6 < QString 10 < QByteArray 12 <
// QDate 14 < QTime 15 < QDateTime 16 ...), except for the three tagged kinds below.
//
// Arrays live only behind shared handles (the ...Ptr aliases) and are freed with the last one;
// create them with TArray::New...() and TMultiArray::New().

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <vector>

class QObject;
struct QMetaObject;
class TArray;
class TMultiArray;
class IMultiArray;

using IMultiArrayPtr = std::shared_ptr<IMultiArray>;

Q_DECLARE_METATYPE(IMultiArrayPtr)
Q_DECLARE_METATYPE(const QMetaObject*)

// Kind tags of values that carry a pointer to something with an identity of its own. They sort
// after every built-in type code and before user-registered types.
constexpr int varClassRef = 0x4001;  // const QMetaObject*
constexpr int varObject = 0x4002;    // QObject* (or a pointer to any QObject subclass)
constexpr int varInterface = 0x4003; // IMultiArrayPtr (a child node)

// The kind of a variant: its type code, or the tag of a tagged value.
int VariantKind(const QVariant& v);

// Value comparison: < 0, 0, > 0.
using TVariantCompare = int (*)(const QVariant& var1, const QVariant& var2);

// Values of different kinds compare by kind; class references and objects by class name (a null
// one first); child nodes without children by their own values, other child nodes by their
// numbers of children; anything else by Qt's variant comparison.
int DefaultVariantCompare(const QVariant& var1, const QVariant& var2);

class EArrayError : public std::runtime_error {
public:
    explicit EArrayError(const QString& message);
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

class IAbstractArray {
public:
    virtual ~IAbstractArray() = default;

    virtual bool Bof() const = 0;
    virtual int Capacity() const = 0;
    virtual int Count() const = 0;
    virtual int CurrentIndex() const = 0;
    virtual QVariant CurrentKey() const = 0;
    virtual bool Eof() const = 0;
    virtual QVariant Key(int Index) const = 0;
    virtual bool KeyCaseSensitive() const = 0;
    virtual int RefCount() const = 0;
    virtual bool Sorted() const = 0;

    virtual void SetCapacity(int Value) = 0;
    virtual void SetCurrentIndex(int Value) = 0;
    virtual void SetKeyCaseSensitive(bool Value) = 0;
    virtual void SetSorted(bool Value) = 0;

    virtual bool Exchange(const QVariant& Key1, const QVariant& Key2) = 0;
    virtual bool Exist(const QVariant& Key) const = 0;
    virtual bool FindKey(const QVariant& Key, int& Index) const = 0;
    virtual bool Remove(const QVariant& Key) = 0;
    virtual bool Rename(const QVariant& Key, const QVariant& NewKey) = 0;
    virtual void Clear() = 0;
    virtual void Delete(int Index) = 0;
    virtual void First() = 0;
    virtual void Last() = 0;
    virtual void Next() = 0;
    virtual void Pack() = 0;
    virtual void Prior() = 0;
    virtual void Sort() = 0;
};

// The six operations every typed array adds over its element type T.
template <class T> class ITypedArray : public virtual IAbstractArray {
public:
    using ValueType = T;

    virtual T CurrentValue() const = 0;
    virtual TArray* Instance() = 0;
    // A missing key reads as an empty variant converted to T (0, "", false, null ...).
    virtual T Item(const QVariant& Key) const = 0;
    virtual T Value(int Index) const = 0;
    virtual void SetItem(const QVariant& Key, const T& Value) = 0;
    virtual bool FindValue(const T& Value, int& Index) const = 0;
};

class IBooleanArray : public ITypedArray<bool> {};
class IIntegerArray : public ITypedArray<int> {};
class IInt64Array : public ITypedArray<qint64> {};
class IFloatArray : public ITypedArray<double> {};
class IDateTimeArray : public ITypedArray<QDateTime> {};
class IStringArray : public ITypedArray<QString> {};
class IPointerArray : public ITypedArray<void*> {};
class IClassArray : public ITypedArray<const QMetaObject*> {};
class IVariantArray : public ITypedArray<QVariant> {};

class IObjectArray : public ITypedArray<QObject*> {
public:
    // While on, an object is deleted when its item goes or another value replaces it.
    virtual bool OwnsObjects() const = 0;
    virtual void SetOwnsObjects(bool Value) = 0;
};

class IMultiArray : public virtual IAbstractArray {
public:
    // The node's own value, converted.
    virtual bool AsBoolean() const = 0;
    virtual const QMetaObject* AsClass() const = 0;
    virtual QDateTime AsDateTime() const = 0;
    virtual double AsFloat() const = 0;
    virtual qint64 AsInt64() const = 0;
    virtual int AsInteger() const = 0;
    virtual QObject* AsObject() const = 0;
    virtual QString AsString() const = 0;
    virtual QVariant AsVariant() const = 0;
    // Reading a child that is not there yet creates it (with this node's comparison), so a
    // path such as Item(0)->Item("id") needs no preparation; test Exist first to avoid that.
    virtual IMultiArrayPtr CurrentValue() = 0;
    virtual TMultiArray* Instance() = 0;
    virtual IMultiArrayPtr Item(const QVariant& Key) = 0;
    virtual IMultiArrayPtr Value(int Index) = 0;

    virtual void SetAsBoolean(bool Value) = 0;
    virtual void SetAsClass(const QMetaObject* Value) = 0;
    virtual void SetAsDateTime(const QDateTime& Value) = 0;
    virtual void SetAsFloat(double Value) = 0;
    virtual void SetAsInt64(qint64 Value) = 0;
    virtual void SetAsInteger(int Value) = 0;
    virtual void SetAsObject(QObject* Value) = 0;
    virtual void SetAsString(const QString& Value) = 0;
    virtual void SetAsVariant(const QVariant& Value) = 0;
    virtual void SetItem(const QVariant& Key, const IMultiArrayPtr& Value) = 0;
    virtual bool FindValue(const IMultiArrayPtr& Value, int& Index) const = 0;
};

using IAbstractArrayPtr = std::shared_ptr<IAbstractArray>;
using IBooleanArrayPtr = std::shared_ptr<IBooleanArray>;
using IIntegerArrayPtr = std::shared_ptr<IIntegerArray>;
using IInt64ArrayPtr = std::shared_ptr<IInt64Array>;
using IFloatArrayPtr = std::shared_ptr<IFloatArray>;
using IDateTimeArrayPtr = std::shared_ptr<IDateTimeArray>;
using IStringArrayPtr = std::shared_ptr<IStringArray>;
using IPointerArrayPtr = std::shared_ptr<IPointerArray>;
using IClassArrayPtr = std::shared_ptr<IClassArray>;
using IVariantArrayPtr = std::shared_ptr<IVariantArray>;
using IObjectArrayPtr = std::shared_ptr<IObjectArray>;

struct TVarItem {
    QVariant Key;
    QVariant Value;
};

// The container itself. Not copyable; owned through shared handles.
class TVariantArray : public virtual IAbstractArray, public std::enable_shared_from_this<TVariantArray> {
public:
    explicit TVariantArray(TVariantCompare ValueCompare = DefaultVariantCompare);
    ~TVariantArray() override;
    TVariantArray(const TVariantArray&) = delete;
    TVariantArray& operator=(const TVariantArray&) = delete;

    bool Bof() const override { return FBof; }
    int Capacity() const override { return FCapacity; }
    int Count() const override { return FCount; }
    int CurrentIndex() const override { return FCurrentIndex; }
    QVariant CurrentKey() const override { return Key(FCurrentIndex); }
    bool Eof() const override { return FEof; }
    QVariant Key(int Index) const override;
    bool KeyCaseSensitive() const override { return FKeyCaseSensitive; }
    // The number of handles sharing this array, whichever interface they hold.
    int RefCount() const override;
    bool Sorted() const override { return FSorted; }

    void SetCapacity(int Value) override;
    void SetCurrentIndex(int Value) override;
    void SetKeyCaseSensitive(bool Value) override;
    void SetSorted(bool Value) override;

    bool Exchange(const QVariant& Key1, const QVariant& Key2) override;
    bool Exist(const QVariant& Key) const override;
    bool FindKey(const QVariant& Key, int& Index) const override;
    bool Remove(const QVariant& Key) override;
    bool Rename(const QVariant& Key, const QVariant& NewKey) override;
    void Clear() override;
    void Delete(int Index) override;
    void First() override;
    void Last() override;
    void Next() override;
    void Pack() override;
    void Prior() override;
    void Sort() override;

    // The variant-level operations the typed interfaces are built on.
    QVariant VarItem(const QVariant& Key) const;
    QVariant VarValue(int Index) const;
    QVariant CurrentVarValue() const { return VarValue(FCurrentIndex); }
    void SetVarItem(const QVariant& Key, const QVariant& Value);
    bool FindVarValue(const QVariant& Value, int& Index) const;

    TVariantCompare ValueCompare() const { return FValueCompare; }
    // All keys in key order.
    QVariantList KeysInKeyOrder() const;

    // Keys compare by type code, then by value; narrow (QByteArray) keys ignore case unless
    // KeyCaseSensitive is on, wide (QString) keys never do.
    int CompareKeys(const QVariant& Key1, const QVariant& Key2) const;

protected:
    // Called with the value of every item that leaves the array (Replacement empty) and with
    // every value that another replaces.
    virtual void ReleaseValue(const QVariant& Value, const QVariant& Replacement) {
        Q_UNUSED(Value)
        Q_UNUSED(Replacement)
    }
    // Derived classes whose ReleaseValue does work call this from their own destructor.
    void FreeItems();

private:
    // Key-order slot where Key is or would go.
    bool FindKeySlot(const QVariant& Key, int& Slot) const;
    int ValuePosition(const TVarItem* Item) const;
    int KeySlotOf(const TVarItem* Item) const;
    void CheckIndex(int Index) const;
    void Grow();
    void RemoveAt(int KeySlot, int ValuePos);
    // FindVarValue over the first Count positions of value order.
    bool SearchValues(const QVariant& Value, int Count, int& Index) const;
    void QuickSort(int L, int R);

    std::vector<std::unique_ptr<TVarItem>> FKeys; // length FCapacity, the first FCount used
    std::vector<TVarItem*> FValues;               // length FCapacity, the first FCount used
    int FCount = 0;
    int FCapacity = 0;
    int FCurrentIndex = -1;
    bool FBof = true;
    bool FEof = true;
    bool FSorted = false;
    bool FKeyCaseSensitive = false;
    TVariantCompare FValueCompare;
};

// Typed views over one TArray: every interface of one array shares its items and its handle count.
template <class I> class TArrayFacet : public I {
public:
    using T = typename I::ValueType;
    explicit TArrayFacet(TArray* Owner)
        : FOwner(Owner) {}

    bool Bof() const override;
    int Capacity() const override;
    int Count() const override;
    int CurrentIndex() const override;
    QVariant CurrentKey() const override;
    bool Eof() const override;
    QVariant Key(int Index) const override;
    bool KeyCaseSensitive() const override;
    int RefCount() const override;
    bool Sorted() const override;
    void SetCapacity(int Value) override;
    void SetCurrentIndex(int Value) override;
    void SetKeyCaseSensitive(bool Value) override;
    void SetSorted(bool Value) override;
    bool Exchange(const QVariant& Key1, const QVariant& Key2) override;
    bool Exist(const QVariant& Key) const override;
    bool FindKey(const QVariant& Key, int& Index) const override;
    bool Remove(const QVariant& Key) override;
    bool Rename(const QVariant& Key, const QVariant& NewKey) override;
    void Clear() override;
    void Delete(int Index) override;
    void First() override;
    void Last() override;
    void Next() override;
    void Pack() override;
    void Prior() override;
    void Sort() override;

    T CurrentValue() const override;
    TArray* Instance() override { return FOwner; }
    T Item(const QVariant& Key) const override;
    T Value(int Index) const override;
    void SetItem(const QVariant& Key, const T& Value) override;
    bool FindValue(const T& Value, int& Index) const override;

protected:
    TArray* FOwner;
};

class TObjectArrayFacet final : public TArrayFacet<IObjectArray> {
public:
    using TArrayFacet::TArrayFacet;
    bool OwnsObjects() const override;
    void SetOwnsObjects(bool Value) override;
};

class TArray final : public TVariantArray {
    struct TPrivate {};

public:
    explicit TArray(TPrivate);
    ~TArray() override;

    static std::shared_ptr<TArray> New();
    static IBooleanArrayPtr NewBooleanArray() { return New()->AsBooleanArray(); }
    static IIntegerArrayPtr NewIntegerArray() { return New()->AsIntegerArray(); }
    static IInt64ArrayPtr NewInt64Array() { return New()->AsInt64Array(); }
    static IFloatArrayPtr NewFloatArray() { return New()->AsFloatArray(); }
    static IDateTimeArrayPtr NewDateTimeArray() { return New()->AsDateTimeArray(); }
    static IStringArrayPtr NewStringArray() { return New()->AsStringArray(); }
    static IPointerArrayPtr NewPointerArray() { return New()->AsPointerArray(); }
    static IClassArrayPtr NewClassArray() { return New()->AsClassArray(); }
    static IVariantArrayPtr NewVariantArray() { return New()->AsVariantArray(); }
    static IObjectArrayPtr NewObjectArray() { return New()->AsObjectArray(); }

    // Another interface over the same items, sharing this array's handle count.
    IBooleanArrayPtr AsBooleanArray() { return Facet<IBooleanArray>(FBoolean); }
    IIntegerArrayPtr AsIntegerArray() { return Facet<IIntegerArray>(FInteger); }
    IInt64ArrayPtr AsInt64Array() { return Facet<IInt64Array>(FInt64); }
    IFloatArrayPtr AsFloatArray() { return Facet<IFloatArray>(FFloat); }
    IDateTimeArrayPtr AsDateTimeArray() { return Facet<IDateTimeArray>(FDateTime); }
    IStringArrayPtr AsStringArray() { return Facet<IStringArray>(FString); }
    IPointerArrayPtr AsPointerArray() { return Facet<IPointerArray>(FPointer); }
    IClassArrayPtr AsClassArray() { return Facet<IClassArray>(FClass); }
    IVariantArrayPtr AsVariantArray() { return Facet<IVariantArray>(FVariant); }
    IObjectArrayPtr AsObjectArray() { return Facet<IObjectArray>(FObject); }

    bool OwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }

protected:
    void ReleaseValue(const QVariant& Value, const QVariant& Replacement) override;

private:
    template <class I, class F> std::shared_ptr<I> Facet(F& View) {
        return std::shared_ptr<I>(shared_from_this(), &View);
    }

    bool FOwnsObjects = false;
    TArrayFacet<IBooleanArray> FBoolean{this};
    TArrayFacet<IIntegerArray> FInteger{this};
    TArrayFacet<IInt64Array> FInt64{this};
    TArrayFacet<IFloatArray> FFloat{this};
    TArrayFacet<IDateTimeArray> FDateTime{this};
    TArrayFacet<IStringArray> FString{this};
    TArrayFacet<IPointerArray> FPointer{this};
    TArrayFacet<IClassArray> FClass{this};
    TArrayFacet<IVariantArray> FVariant{this};
    TObjectArrayFacet FObject{this};
};

// A tree node: its own value and keyed children.
class TMultiArray final : public TVariantArray, public IMultiArray {
    struct TPrivate {};

public:
    TMultiArray(TPrivate, TVariantCompare ValueCompare);

    static IMultiArrayPtr New(TVariantCompare ValueCompare = DefaultVariantCompare);

    bool AsBoolean() const override { return FValue.toBool(); }
    const QMetaObject* AsClass() const override;
    QDateTime AsDateTime() const override { return FValue.toDateTime(); }
    double AsFloat() const override { return FValue.toDouble(); }
    qint64 AsInt64() const override { return FValue.toLongLong(); }
    int AsInteger() const override { return FValue.toInt(); }
    QObject* AsObject() const override;
    QString AsString() const override { return FValue.toString(); }
    QVariant AsVariant() const override { return FValue; }
    IMultiArrayPtr CurrentValue() override { return Value(CurrentIndex()); }
    TMultiArray* Instance() override { return this; }
    IMultiArrayPtr Item(const QVariant& Key) override;
    IMultiArrayPtr Value(int Index) override;

    void SetAsBoolean(bool Value) override { FValue = Value; }
    void SetAsClass(const QMetaObject* Value) override;
    void SetAsDateTime(const QDateTime& Value) override { FValue = Value; }
    void SetAsFloat(double Value) override { FValue = Value; }
    void SetAsInt64(qint64 Value) override { FValue = Value; }
    void SetAsInteger(int Value) override { FValue = Value; }
    void SetAsObject(QObject* Value) override;
    void SetAsString(const QString& Value) override { FValue = Value; }
    void SetAsVariant(const QVariant& Value) override { FValue = Value; }
    void SetItem(const QVariant& Key, const IMultiArrayPtr& Value) override;
    bool FindValue(const IMultiArrayPtr& Value, int& Index) const override;

private:
    QVariant FValue;
};
