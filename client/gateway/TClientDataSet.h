#pragma once
// In-memory result set: typed columns, a current-row cursor and the append/edit/post cycle
// that grids, editors and the change queue all work through.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// The 52 type names the gateway may put into "field_type"; the order is the wire order of names.
enum class TFieldType : quint8 {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
    ftOraTimeStamp,
    ftOraInterval,
    ftLongWord,
    ftShortint,
    ftByte,
    ftExtended,
    ftConnection,
    ftParams,
    ftStream,
    ftTimeStampOffset,
    ftObject,
    ftSingle
};
inline constexpr int FieldTypeCount = 52;

QString FieldTypeName(TFieldType t);
// Exact type name, case-insensitive; nothing when the text names no type.
std::optional<TFieldType> FieldTypeFromName(QStringView name);
// What the decoder uses: "" counts as ftString, anything unknown is ftUnknown.
TFieldType FieldTypeFromServerName(QStringView name);

// How a type is kept in memory. Types a client dataset cannot really hold (cursors, ADTs,
// interfaces, ftUnknown ...) are kept as text so nothing the server sends is lost.
enum class TStorageKind : quint8 { Integer, Float, Boolean, DateTime, Text, Bytes };
TStorageKind StorageKindOf(TFieldType t);

// All failures of the dataset and of value conversion; the message is user-facing text.
class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromUtf8(what()); }
};

struct TFieldDef {
    QString Name;
    TFieldType DataType = TFieldType::ftString;
    int Size = 0;
    bool Required = false;
    bool operator==(const TFieldDef&) const = default;
};

class TFieldDefs {
public:
    void Add(const QString& name, TFieldType type, int size = 0, bool required = false);
    void Clear() { FItems.clear(); }
    int Count() const { return static_cast<int>(FItems.size()); }
    int IndexOf(const QString& name) const;
    const TFieldDef& operator[](int i) const { return FItems.at(static_cast<size_t>(i)); }
    bool operator==(const TFieldDefs&) const = default;

private:
    std::vector<TFieldDef> FItems;
};

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// Bound controls (the item-model adapter) listen through this. Nothing is reported while
// controls are disabled; re-enabling reports one reset instead.
class IDataSetObserver {
public:
    virtual ~IDataSetObserver() = default;
    virtual void DataSetBeginReset() = 0;
    virtual void DataSetEndReset() = 0;
    virtual void DataSetControlsDisabled() = 0;
    virtual void DataSetRowsAboutToBeInserted(int first, int last) = 0;
    virtual void DataSetRowsInserted() = 0;
    virtual void DataSetRowsAboutToBeRemoved(int first, int last) = 0;
    virtual void DataSetRowsRemoved() = 0;
    virtual void DataSetCellsChanged(int row, int firstColumn, int lastColumn) = 0;
    virtual void DataSetCurrentChanged(int row) = 0;
    virtual void DataSetDestroyed() = 0;
};

class TClientDataSet;

// A field is a view of one column at the current row; it lives as long as the dataset is open.
class TField {
public:
    TField(TClientDataSet* owner, int index)
        : FOwner(owner)
        , FIndex(index) {}
    const QString& FieldName() const;
    TFieldType DataType() const;
    int Size() const;
    int Index() const { return FIndex; }

    bool IsNull() const;
    QVariant Value() const;
    QString AsString() const;
    qint64 AsLargeInt() const;
    int AsInteger() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QDateTime AsDateTime() const;
    QByteArray AsBytes() const;

    void SetValue(const QVariant& v);
    void SetAsString(const QString& v);
    void SetAsInteger(qint64 v);
    void SetAsFloat(double v);
    void SetAsBoolean(bool v);
    void SetAsDateTime(const QDateTime& v);
    void Clear();

private:
    TClientDataSet* FOwner;
    int FIndex;
};

class TClientDataSet {
public:
    TClientDataSet();
    ~TClientDataSet();
    TClientDataSet(const TClientDataSet&) = delete;
    TClientDataSet& operator=(const TClientDataSet&) = delete;

    // --- structure
    TFieldDefs& FieldDefs() { return FFieldDefs; }
    const TFieldDefs& FieldDefs() const { return FFieldDefs; }
    void CreateDataSet(); // columns from FieldDefs, no rows, open
    void Open();          // CreateDataSet when there are definitions but no columns yet
    void Close();         // drops rows and columns, keeps FieldDefs
    void EmptyDataSet();  // drops rows, keeps columns
    bool Active() const { return FState != TDataSetState::dsInactive; }
    TDataSetState State() const { return FState; }

    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TField* Fields(int index) const;
    TField* FindField(const QString& name) const;
    TField* FieldByName(const QString& name) const; // throws when missing
    QStringList FieldNames() const;

    // --- cursor
    int RecordCount() const { return FRowCount; }
    bool IsEmpty() const { return FRowCount == 0; }
    int CurrentRow() const { return FCurrent; } // 0-based; -1 when empty
    int RecNo() const { return FCurrent + 1; }  // 1-based as forms count
    void MoveTo(int row);
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    bool Locate(const QString& fieldName, const QVariant& value);
    bool Locate(const QStringList& fieldNames, const QVariantList& values);
    int FindRow(int column, const QVariant& value) const; // -1 when not found

    // --- editing
    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();

    // --- bound controls
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }
    void AddObserver(IDataSetObserver* o);
    void RemoveObserver(IDataSetObserver* o);

    // --- cell access by position, for the model adapter, copies and exports
    bool CellIsNull(int row, int column) const;
    QVariant CellValue(int row, int column) const;
    QString CellText(int row, int column) const;
    // Writes bypass the edit state: the caller is the adapter or a loader that knows the row.
    void SetCellValue(int row, int column, const QVariant& v);
    void SetCellText(int row, int column, const QString& text);
    void SetCellNull(int row, int column);
    void SetCellInteger(int row, int column, qint64 v);
    void SetCellFloat(int row, int column, double v);
    void SetCellBoolean(int row, int column, bool v);
    void SetCellDateTime(int row, int column, const QDateTime& v);
    // The same without a QDateTime: building one in local time costs more than the whole rest of
    // a cell, which matters when a loader fills a hundred thousand rows.
    void SetCellDateParts(int row, int column, const QDate& d, const QTime& t);
    // Loader fast path: appends a row of nulls without cursor bookkeeping or notifications.
    int AppendRowRaw();
    void ReserveRows(int rows);

    // Memory held by rows, for the benchmark and the memory goal.
    qint64 DataBytes() const;

private:
    friend class TField;
    struct Column;
    struct Needle;
    bool MakeNeedle(int column, const QVariant& value, Needle& n) const;
    bool Matches(int column, int row, const Needle& n) const;
    Column& Col(int column);
    const Column& Col(int column) const;
    void CheckActive() const;
    void CheckEditable() const;
    void CheckCell(int row, int column) const;
    void SetCurrent(int row);
    void RemoveRow(int row);
    void NotifyCells(int row, int first, int last);
    template <typename F> void Notify(F&& f);

    TFieldDefs FFieldDefs;
    std::vector<Column> FColumns;
    std::vector<std::unique_ptr<TField>> FFields;
    std::vector<IDataSetObserver*> FObservers;
    std::vector<QVariant> FEditSave; // the row as it was before Edit, for Cancel
    TDataSetState FState = TDataSetState::dsInactive;
    int FRowCount = 0;
    int FCurrent = -1;
    int FInsertFrom = -1; // the current row before Append, where Cancel returns to
    bool FEof = true;
    bool FBof = true;
    int FDisableCount = 0;
};

// Conversions that the decoder and text assignment share.
namespace DataSetConvert {
// Integer text; nothing when it is not one.
std::optional<qint64> ParseInteger(QStringView s);
// Float text with "." as decimal separator (exponent allowed).
std::optional<double> ParseFloat(QStringView s);
// Non-empty prefix of "true" or "false", any case.
std::optional<bool> ParseBoolean(QStringView s);
// "yyyy-mm-dd" or "dd.mm.yyyy", each optionally followed by " hh:mm[:ss[.zzz]]" ("T" as well).
std::optional<QDateTime> ParseDateTimeText(QStringView s);
bool ParseDateTimeParts(QStringView s, QDate& d, QTime& t);
// Text of a float with "." whatever the locale, shortest exact form.
QString FloatText(double v);
// "yyyy-mm-dd hh:mm:ss" (date-only and time-only types shorten it).
QString DateTimeText(const QDateTime& v, TFieldType t);
QString DateTimeText(const QDate& d, const QTime& t, TFieldType type);
} // namespace DataSetConvert
