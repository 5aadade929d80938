/*
 * Keeps an in-memory table whose column definitions become one typed vector per column, with a
 * cursor row that TField objects read and write through. Text from the server is parsed into
 * integers, floats, booleans or wall-clock date-times by the helpers below, and it is formatted
 * back by matching rules. Editing runs through a browse, edit and insert state: Append or Edit
 * enters a mode, Post checks required fields and returns to browse, and Cancel undoes the pending
 * change; any cursor move posts first. Resets, row inserts and removals, cursor moves and cell
 * writes are sent to registered observers, while DisableControls holds them back and
 * EnableControls sends one reset in their place. CreateDataSet or Open must build the columns
 * before any row or field is touched.
 */
#include "TClientDataSet.h"

#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Indexed by the numeric value of TFieldType in both directions (FieldTypeName and
// FieldTypeFromName cast between them), so the order here must follow the enum's order exactly.
constexpr std::array<const char*, FieldTypeCount> TypeNames = {
    "ftUnknown",      "ftString",      "ftSmallint", "ftInteger",       "ftWord",
    "ftBoolean",      "ftFloat",       "ftCurrency", "ftBCD",           "ftDate",
    "ftTime",         "ftDateTime",    "ftBytes",    "ftVarBytes",      "ftAutoInc",
    "ftBlob",         "ftMemo",        "ftGraphic",  "ftFmtMemo",       "ftParadoxOle",
    "ftDBaseOle",     "ftTypedBinary", "ftCursor",   "ftFixedChar",     "ftWideString",
    "ftLargeint",     "ftADT",         "ftArray",    "ftReference",     "ftDataSet",
    "ftOraBlob",      "ftOraClob",     "ftVariant",  "ftInterface",     "ftIDispatch",
    "ftGuid",         "ftTimeStamp",   "ftFMTBcd",   "ftFixedWideChar", "ftWideMemo",
    "ftOraTimeStamp", "ftOraInterval", "ftLongWord", "ftShortint",      "ftByte",
    "ftExtended",     "ftConnection",  "ftParams",   "ftStream",        "ftTimeStampOffset",
    "ftObject",       "ftSingle"};

// Date and time are kept as wall-clock milliseconds counted from Julian day 0, so that no
// time zone or daylight-saving rule can shift a value the server sent.
constexpr qint64 MsPerDay = 86400000;

// An invalid time counts as midnight. For example, day J at 01:00 encodes as J * 86400000 +
// 3600000.
qint64 EncodeWallClock(const QDate& d, const QTime& t) {
    return d.toJulianDay() * MsPerDay + (t.isValid() ? t.msecsSinceStartOfDay() : 0);
}
QDate WallDate(qint64 v) {
    // Integer division recovers the Julian day, and the remainder taken in WallTime is the time of
    // day, so both halves round-trip what EncodeWallClock packed.
    return QDate::fromJulianDay(v / MsPerDay);
}
QTime WallTime(qint64 v) {
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(v % MsPerDay));
}

bool IsDateOnly(TFieldType t) {
    return t == TFieldType::ftDate;
}
bool IsTimeOnly(TFieldType t) {
    return t == TFieldType::ftTime;
}

// Decides whether CellValue returns an int QVariant or a qlonglong for an integer-kind column;
// only these two types get the 64-bit variant.
bool FitsInt(TFieldType t) {
    return t != TFieldType::ftLargeint && t != TFieldType::ftLongWord;
}

// Builds the common conversion error text, with what naming the target kind, such as "integer" or
// "boolean".
QString NotConvertible(const QString& text, const QString& field, const char* what) {
    return QStringLiteral("'%1' is not a valid %2 value for field '%3'")
        .arg(text, QString::fromLatin1(what), field);
}

int ParseDigits(QStringView s, bool& ok) {
    // Nine digits at most, 999999999, still fits in a 32-bit int.
    ok = !s.isEmpty() && s.size() <= 9; // more digits than any date part has would overflow
    if (!ok)
        return 0;
    int v = 0;
    for (const QChar c : s) {
        if (c < u'0' || c > u'9') {
            ok = false;
            return 0;
        }
        // Accumulates the decimal value left to right, so "042" gives 42, and leading zeros are
        // accepted.
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

// Splits s at sep into exactly n pieces without allocating; false for another count.
template <size_t N>
bool SplitExact(QStringView s, QChar sep, std::array<QStringView, N>& out, size_t& count) {
    // Returns false only when s holds more than N pieces; fewer pieces still return true, with
    // count telling the caller how many were found, so each caller checks count itself.
    count = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= s.size(); ++i) {
        // Scanning one past the end closes the last piece, so "a:b" yields two pieces and a
        // trailing separator yields an empty last piece, which ParseDigits then rejects.
        if (i == s.size() || s[i] == sep) {
            if (count == N)
                return false;
            out[count++] = s.mid(start, i - start);
            start = i + 1;
        }
    }
    return true;
}

std::optional<QTime> ParseTimePart(QStringView s) {
    // hh:mm[:ss[.fraction]]; the fraction is cut to milliseconds.
    std::array<QStringView, 3> parts;
    size_t n = 0;
    // Two or three colon-separated pieces are accepted: hh:mm or hh:mm:ss with an optional
    // fraction.
    if (!SplitExact(s, u':', parts, n) || n < 2)
        return std::nullopt;
    bool ok = false;
    const int h = ParseDigits(parts[0], ok);
    if (!ok)
        return std::nullopt;
    const int m = ParseDigits(parts[1], ok);
    if (!ok)
        return std::nullopt;
    int sec = 0, ms = 0;
    if (n == 3) {
        QStringView secPart = parts[2];
        const qsizetype dot = secPart.indexOf(u'.');
        if (dot >= 0) {
            QStringView frac = secPart.mid(dot + 1);
            secPart = secPart.left(dot);
            // Only the first three fraction digits count. "7.1234" gives 123 ms, and an empty
            // fraction such as "7." fails in ParseDigits.
            frac = frac.left(3);
            ms = ParseDigits(frac, ok);
            if (!ok)
                return std::nullopt;
            // Scales a short fraction up to milliseconds, so ".25" gives 25 * 10 = 250 ms and ".5"
            // gives 500 ms.
            for (qsizetype i = frac.size(); i < 3; ++i)
                ms *= 10;
        }
        sec = ParseDigits(secPart, ok);
        if (!ok)
            return std::nullopt;
    }
    // QTime's own range check rejects values like 24:00 or a minute of 60, which ParseDigits alone
    // would let through.
    const QTime t(h, m, sec, ms);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

std::optional<QDate> ParseDatePart(QStringView s) {
    bool ok = false;
    // First form: fixed-position yyyy-mm-dd, exactly ten characters with dashes at positions 4 and
    // 7.
    if (s.size() == 10 && s[4] == u'-' && s[7] == u'-') {
        const int y = ParseDigits(s.mid(0, 4), ok);
        // Each later part is parsed only if the earlier ones succeeded, so ok ends false if any
        // part failed; QDate then rejects impossible days such as month 13.
        const int m = ok ? ParseDigits(s.mid(5, 2), ok) : 0;
        const int d = ok ? ParseDigits(s.mid(8, 2), ok) : 0;
        const QDate date(y, m, d);
        if (ok && date.isValid())
            return date;
        return std::nullopt;
    }
    std::array<QStringView, 3> parts;
    size_t n = 0;
    // Second form: d.m.yyyy with exactly three dot-separated parts and a four-digit year; day and
    // month may have one or more digits.
    if (!SplitExact(s, u'.', parts, n) || n != 3 || parts[2].size() != 4)
        return std::nullopt;
    const int d = ParseDigits(parts[0], ok);
    const int m = ok ? ParseDigits(parts[1], ok) : 0;
    const int y = ok ? ParseDigits(parts[2], ok) : 0;
    const QDate date(y, m, d);
    if (ok && date.isValid())
        return date;
    return std::nullopt;
}

} // namespace

// ---------------------------------------------------------------- type names

QString FieldTypeName(TFieldType t) {
    // at() throws std::out_of_range for a value outside the table rather than reading past it.
    return QString::fromLatin1(TypeNames.at(static_cast<size_t>(t)));
}

// Linear, case-insensitive search, so "FTINTEGER" and "ftInteger" both map to ftInteger; an
// unknown name gives nullopt.
std::optional<TFieldType> FieldTypeFromName(QStringView name) {
    for (size_t i = 0; i < TypeNames.size(); ++i)
        if (name.compare(QLatin1StringView(TypeNames[i]), Qt::CaseInsensitive) == 0)
            return static_cast<TFieldType>(i);
    return std::nullopt;
}

TFieldType FieldTypeFromServerName(QStringView name) {
    // The server sends no type name for plain text columns, so empty means ftString, while a name
    // that is present but unknown becomes ftUnknown.
    if (name.isEmpty())
        return TFieldType::ftString;
    return FieldTypeFromName(name).value_or(TFieldType::ftUnknown);
}

// Chooses which vector in Column holds a field's values; every type not listed, including
// ftUnknown, strings, memos and GUIDs, is stored as text.
TStorageKind StorageKindOf(TFieldType t) {
    using enum TFieldType;
    switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftLongWord:
    case ftShortint:
    case ftByte:
        return TStorageKind::Integer;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftExtended:
    case ftSingle:
        return TStorageKind::Float;
    case ftBoolean:
        return TStorageKind::Boolean;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
    case ftOraTimeStamp:
    case ftTimeStampOffset:
        return TStorageKind::DateTime;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftStream:
        return TStorageKind::Bytes;
    default:
        return TStorageKind::Text;
    }
}

// ---------------------------------------------------------------- conversions

namespace DataSetConvert {

std::optional<qint64> ParseInteger(QStringView s) {
    bool ok = false;
    // Leading and trailing whitespace is ignored, so " 12 " parses to 12; a fraction such as "1.5"
    // or a value beyond the qint64 range fails.
    const qint64 v = s.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<double> ParseFloat(QStringView s) {
    // QStringView::toDouble is locale-independent ("." only), which is what the gateway writes.
    bool ok = false;
    const double v = s.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<bool> ParseBoolean(QStringView s) {
    // Accepts any nonempty prefix of "true" or "false" in any case, so "T", "tr" and "FALSE" all
    // parse, while "yes" and "1" do not.
    const QStringView t = s.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    if (QStringView(u"true").startsWith(t, Qt::CaseInsensitive))
        return true;
    if (QStringView(u"false").startsWith(t, Qt::CaseInsensitive))
        return false;
    return std::nullopt;
}

bool ParseDateTimeParts(QStringView s, QDate& d, QTime& t) {
    const QStringView text = s.trimmed();
    // The date and time are split at the first space, or at a 'T' when there is no space, so both
    // "date time" and ISO-style "dateThh:mm" work.
    qsizetype split = text.indexOf(u' ');
    if (split < 0)
        split = text.indexOf(u'T');
    const QStringView datePart = split < 0 ? text : text.left(split);
    const auto date = ParseDatePart(datePart);
    if (!date) {
        // A time-only value, as ftTime columns carry it.
        if (split >= 0)
            return false;
        const auto time = ParseTimePart(text);
        if (!time)
            return false;
        // A time with no date is pinned to the same fixed base day that SetCellValue uses for
        // QTime values, so both routes store equal numbers.
        d = QDate(1899, 12, 30);
        t = *time;
        return true;
    }
    d = *date;
    if (split < 0) {
        // A date alone means midnight.
        t = QTime(0, 0);
        return true;
    }
    const auto time = ParseTimePart(text.mid(split + 1).trimmed());
    if (!time)
        return false;
    t = *time;
    return true;
}

std::optional<QDateTime> ParseDateTimeText(QStringView s) {
    QDate d;
    QTime t;
    if (!ParseDateTimeParts(s, d, t))
        return std::nullopt;
    // Builds the QDateTime in local time; because cells store the wall-clock parts only, the zone
    // never reaches storage.
    return QDateTime(d, t);
}

QString FloatText(double v) {
    // Writes the shortest text that reads back as the same double, so 0.1 gives "0.1" and not a
    // long expansion of its binary value.
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString DateTimeText(const QDateTime& v, TFieldType t) {
    return DateTimeText(v.date(), v.time(), t);
}

QString DateTimeText(const QDate& d, const QTime& t, TFieldType type) {
    // Pads each part to two digits and the year to four, so all text has a fixed layout. Only
    // seconds are written, and any stored milliseconds are dropped from the text.
    const auto two = [](int v) { return QString::number(v).rightJustified(2, u'0'); };
    const QString date =
        QString::number(d.year()).rightJustified(4, u'0') + u'-' + two(d.month()) + u'-' + two(d.day());
    const QString time = two(t.hour()) + u':' + two(t.minute()) + u':' + two(t.second());
    if (IsDateOnly(type))
        return date;
    if (IsTimeOnly(type))
        return time;
    return date + u' ' + time;
}

} // namespace DataSetConvert

// ---------------------------------------------------------------- definitions

void TFieldDefs::Add(const QString& name, TFieldType type, int size, bool required) {
    // Duplicate names are not checked here; IndexOf and FindField return the first match.
    FItems.push_back(TFieldDef{name, type, size, required});
}

int TFieldDefs::IndexOf(const QString& name) const {
    // Case-insensitive, first match wins, and -1 when no definition has the name.
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------- column storage

// One typed vector per column plus a null bitmap: a row costs the size of its values, and
// only texts and byte strings own heap memory.
struct TClientDataSet::Column {
    // A copy of the definition taken at CreateDataSet; later changes to FFieldDefs do not reach an
    // open dataset.
    TFieldDef def;
    // Only the vector matching kind, plus nulls, grows with rows; the other vectors stay empty.
    // Integer and DateTime share ints.
    TStorageKind kind = TStorageKind::Text;
    std::vector<qint64> ints; // Integer, DateTime (wall clock), Boolean as 0/1 would waste 7 bytes
    std::vector<double> floats;
    std::vector<quint8> bools;
    std::vector<QString> texts;
    std::vector<QByteArray> bytes;
    // One entry per row for every kind; a null cell still has a placeholder in its value vector so
    // that row indexes line up across vectors.
    std::vector<bool> nulls;

    void reserve(size_t n) {
        nulls.reserve(n);
        switch (kind) {
        case TStorageKind::Integer:
        case TStorageKind::DateTime:
            ints.reserve(n);
            break;
        case TStorageKind::Float:
            floats.reserve(n);
            break;
        case TStorageKind::Boolean:
            bools.reserve(n);
            break;
        case TStorageKind::Text:
            texts.reserve(n);
            break;
        case TStorageKind::Bytes:
            bytes.reserve(n);
            break;
        }
    }
    void pushNull() {
        // The zero or empty placeholder keeps the value vector the same length as nulls.
        nulls.push_back(true);
        switch (kind) {
        case TStorageKind::Integer:
        case TStorageKind::DateTime:
            ints.push_back(0);
            break;
        case TStorageKind::Float:
            floats.push_back(0);
            break;
        case TStorageKind::Boolean:
            bools.push_back(0);
            break;
        case TStorageKind::Text:
            texts.emplace_back();
            break;
        case TStorageKind::Bytes:
            bytes.emplace_back();
            break;
        }
    }
    template <typename V> static void eraseAt(V& v, size_t row) {
        // The size check skips the empty vectors of unused kinds, letting erase call this for all
        // six without looking at kind.
        if (row < v.size())
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(row));
    }
    void erase(size_t row) {
        eraseAt(nulls, row);
        eraseAt(ints, row);
        eraseAt(floats, row);
        eraseAt(bools, row);
        eraseAt(texts, row);
        eraseAt(bytes, row);
    }
    void clearRows() {
        nulls.clear();
        ints.clear();
        floats.clear();
        bools.clear();
        texts.clear();
        bytes.clear();
    }
    qint64 bytesUsed() const {
        // Estimates memory from capacities rather than sizes, so reserved but unused room counts;
        // the vector<bool> bitmap is counted as one bit per slot.
        qint64 n = static_cast<qint64>(
            nulls.capacity() / 8 + ints.capacity() * sizeof(qint64) + floats.capacity() * sizeof(double) +
            bools.capacity() + texts.capacity() * sizeof(QString) + bytes.capacity() * sizeof(QByteArray));
        // A Qt string block is a 16-byte header plus its characters and terminator.
        for (const QString& s : texts)
            if (!s.isNull())
                n += 16 + (s.capacity() + 1) * 2;
        // Null strings and arrays own no block, so they add nothing beyond their slot.
        for (const QByteArray& b : bytes)
            if (!b.isNull())
                n += 16 + b.capacity() + 1;
        return n;
    }
};

TClientDataSet::TClientDataSet() = default;

TClientDataSet::~TClientDataSet() {
    // Copy: an observer may unregister itself while being told.
    const auto observers = FObservers;
    // Observers are told only; the dataset does not remove them, so each must drop its pointer in
    // DataSetDestroyed.
    for (IDataSetObserver* o : observers)
        o->DataSetDestroyed();
}

TClientDataSet::Column& TClientDataSet::Col(int column) {
    // at() throws std::out_of_range for a bad column index.
    return FColumns.at(static_cast<size_t>(column));
}
const TClientDataSet::Column& TClientDataSet::Col(int column) const {
    return FColumns.at(static_cast<size_t>(column));
}

template <typename F> void TClientDataSet::Notify(F&& f) {
    // While DisableControls is in effect, every event sent through here is dropped; EnableControls
    // later sends one reset that covers them.
    if (FDisableCount > 0)
        return;
    // Iterates a copy so an observer that adds or removes observers during its callback does not
    // invalidate the loop.
    const auto observers = FObservers;
    for (IDataSetObserver* o : observers)
        f(o);
}

void TClientDataSet::NotifyCells(int row, int first, int last) {
    Notify([&](IDataSetObserver* o) { o->DataSetCellsChanged(row, first, last); });
}

// ---------------------------------------------------------------- structure

void TClientDataSet::CreateDataSet() {
    // Observers see the whole rebuild inside one begin/end reset pair and must not read the
    // dataset between the two calls.
    Notify([](IDataSetObserver* o) { o->DataSetBeginReset(); });
    FColumns.clear();
    FFields.clear();
    FEditSave.clear();
    // Columns and TField objects are built in the same order, so column i and FFields[i] always
    // describe the same field.
    FColumns.resize(static_cast<size_t>(FFieldDefs.Count()));
    for (int i = 0; i < FFieldDefs.Count(); ++i) {
        Column& c = FColumns[static_cast<size_t>(i)];
        c.def = FFieldDefs[i];
        c.kind = StorageKindOf(c.def.DataType);
        // Each TField keeps its owner and column index and reads through them, so it holds no
        // values of its own.
        FFields.push_back(std::make_unique<TField>(this, i));
    }
    FRowCount = 0;
    FCurrent = -1;
    // With no rows, the cursor is -1 and both Bof and Eof are true.
    FEof = FBof = true;
    FState = TDataSetState::dsBrowse;
    Notify([](IDataSetObserver* o) { o->DataSetEndReset(); });
}

void TClientDataSet::Open() {
    // Opening an open dataset keeps its rows; only CreateDataSet discards them unconditionally.
    if (Active())
        return;
    if (FFieldDefs.Count() == 0)
        throw EDatabaseError(QStringLiteral("Missing data provider or data packet"));
    CreateDataSet();
}

void TClientDataSet::Close() {
    if (!Active())
        return;
    Notify([](IDataSetObserver* o) { o->DataSetBeginReset(); });
    FColumns.clear();
    // Destroys every TField, so pointers obtained from Fields or FieldByName are invalid once
    // Close returns.
    FFields.clear();
    FEditSave.clear();
    FRowCount = 0;
    FCurrent = -1;
    FEof = FBof = true;
    FState = TDataSetState::dsInactive;
    Notify([](IDataSetObserver* o) { o->DataSetEndReset(); });
}

void TClientDataSet::EmptyDataSet() {
    CheckActive();
    Notify([](IDataSetObserver* o) { o->DataSetBeginReset(); });
    // Keeps the column structure and TField objects; only the rows go.
    for (Column& c : FColumns)
        c.clearRows();
    FEditSave.clear();
    FRowCount = 0;
    FCurrent = -1;
    FEof = FBof = true;
    FState = TDataSetState::dsBrowse;
    Notify([](IDataSetObserver* o) { o->DataSetEndReset(); });
}

TField* TClientDataSet::Fields(int index) const {
    if (index < 0 || index >= FieldCount())
        throw EDatabaseError(QStringLiteral("Field index out of range"));
    return FFields[static_cast<size_t>(index)].get();
}

TField* TClientDataSet::FindField(const QString& name) const {
    // The field's index is the column's offset from the start of FColumns, which works because
    // FFields runs parallel to FColumns.
    for (const Column& c : FColumns)
        if (c.def.Name.compare(name, Qt::CaseInsensitive) == 0)
            return FFields[static_cast<size_t>(&c - FColumns.data())].get();
    return nullptr;
}

TField* TClientDataSet::FieldByName(const QString& name) const {
    TField* f = FindField(name);
    if (!f)
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    return f;
}

QStringList TClientDataSet::FieldNames() const {
    QStringList names;
    for (const Column& c : FColumns)
        names << c.def.Name;
    return names;
}

void TClientDataSet::CheckActive() const {
    if (!Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TClientDataSet::CheckEditable() const {
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
}

void TClientDataSet::CheckCell(int row, int column) const {
    // Guards every cell accessor, so a read or write with no current row (row -1) throws here.
    if (row < 0 || row >= FRowCount || column < 0 || column >= FieldCount())
        throw EDatabaseError(QStringLiteral("Record or field index out of range"));
}

// ---------------------------------------------------------------- cursor

void TClientDataSet::SetCurrent(int row) {
    // Clamps into the valid rows, for example row 15 of 10 rows becomes 9, and an empty dataset
    // gives -1.
    const int clamped = FRowCount == 0 ? -1 : std::clamp(row, 0, FRowCount - 1);
    const bool moved = clamped != FCurrent;
    FCurrent = clamped;
    // Observers hear of a move only when the index actually changes.
    if (moved)
        Notify([&](IDataSetObserver* o) { o->DataSetCurrentChanged(FCurrent); });
}

void TClientDataSet::MoveTo(int row) {
    CheckActive();
    // Leaving a row posts its pending edit or insert first, which throws if a required field is
    // still null.
    if (FState != TDataSetState::dsBrowse)
        Post();
    SetCurrent(row);
    FBof = FCurrent <= 0;
    // MoveTo never marks Eof on a nonempty dataset; only Last and a Next past the end do.
    FEof = FRowCount == 0;
}

void TClientDataSet::First() {
    MoveTo(0);
    FBof = true;
}

void TClientDataSet::Last() {
    MoveTo(FRowCount - 1);
    FEof = true;
}

void TClientDataSet::Next() {
    CheckActive();
    if (FState != TDataSetState::dsBrowse)
        Post();
    // At the last row the cursor stays put and only Eof is set, so a loop calling Next stops after
    // visiting the last row once.
    if (FCurrent + 1 < FRowCount) {
        SetCurrent(FCurrent + 1);
        FBof = false;
        FEof = false;
    } else {
        FEof = true;
    }
}

void TClientDataSet::Prior() {
    CheckActive();
    if (FState != TDataSetState::dsBrowse)
        Post();
    // At the first row the cursor stays put and only Bof is set.
    if (FCurrent > 0) {
        SetCurrent(FCurrent - 1);
        FEof = false;
        FBof = false;
    } else {
        FBof = true;
    }
}

// A value to search for, converted once to the column's kind.
struct TClientDataSet::Needle {
    // Starts as null, so a default Needle matches only null cells.
    bool isNull = true;
    // Holds Integer and DateTime values, and Boolean as 0 or 1.
    qint64 i = 0;
    double f = 0;
    QString s;
    QByteArray b;
};

bool TClientDataSet::MakeNeedle(int column, const QVariant& value, Needle& n) const {
    const Column& c = Col(column);
    // An invalid or null QVariant searches for null cells.
    n.isNull = !value.isValid() || value.isNull();
    if (n.isNull)
        return true;
    // Strings are parsed by the same DataSetConvert rules that SetCellText uses, so a search text
    // matches the cell that the same text would produce.
    const bool isText = value.typeId() == QMetaType::QString;
    bool ok = true;
    switch (c.kind) {
    case TStorageKind::Integer:
        if (isText) {
            const auto p = DataSetConvert::ParseInteger(value.toString());
            ok = p.has_value();
            n.i = p.value_or(0);
        } else {
            n.i = value.toLongLong(&ok);
        }
        break;
    case TStorageKind::Float:
        if (isText) {
            const auto p = DataSetConvert::ParseFloat(value.toString());
            ok = p.has_value();
            n.f = p.value_or(0);
        } else {
            n.f = value.toDouble(&ok);
        }
        break;
    case TStorageKind::Boolean:
        if (isText) {
            const auto p = DataSetConvert::ParseBoolean(value.toString());
            ok = p.has_value();
            // A string that is not a boolean leaves ok false, so the search reports no match
            // instead of throwing.
            n.i = p.value_or(false);
        } else {
            n.i = value.toBool();
        }
        break;
    case TStorageKind::DateTime: {
        QDateTime dt;
        if (isText)
            dt = DataSetConvert::ParseDateTimeText(value.toString()).value_or(QDateTime());
        else if (value.typeId() == QMetaType::QDate)
            dt = QDateTime(value.toDate(), QTime(0, 0));
        else
            dt = value.toDateTime();
        ok = dt.isValid();
        n.i = ok ? EncodeWallClock(dt.date(), dt.time()) : 0;
        break;
    }
    case TStorageKind::Text:
        // A double is formatted by FloatText, the same text SetCellFloat stores in a text column,
        // so the two compare equal.
        n.s = value.typeId() == QMetaType::Double ? DataSetConvert::FloatText(value.toDouble())
                                                  : value.toString();
        break;
    case TStorageKind::Bytes:
        n.b = isText ? value.toString().toUtf8() : value.toByteArray();
        break;
    }
    // False means the value cannot be expressed in the column's kind; callers then report not
    // found instead of throwing.
    return ok;
}

bool TClientDataSet::Matches(int column, int row, const Needle& n) const {
    const Column& c = Col(column);
    const size_t k = static_cast<size_t>(row);
    // Null matches only null, and a non-null value never matches a null cell.
    if (c.nulls[k] || n.isNull)
        return c.nulls[k] && n.isNull;
    switch (c.kind) {
    case TStorageKind::Integer:
    case TStorageKind::DateTime:
        return c.ints[k] == n.i;
    case TStorageKind::Float:
        // Exact double comparison: a value differing in the last bit does not match.
        return c.floats[k] == n.f;
    case TStorageKind::Boolean:
        return c.bools[k] == static_cast<quint8>(n.i);
    case TStorageKind::Text:
        return c.texts[k] == n.s;
    case TStorageKind::Bytes:
        return c.bytes[k] == n.b;
    }
    return false;
}

int TClientDataSet::FindRow(int column, const QVariant& value) const {
    Needle n;
    if (!MakeNeedle(column, value, n))
        return -1;
    // Linear scan from the first row; the lowest matching row wins, and -1 means none or
    // unconvertible.
    for (int r = 0; r < FRowCount; ++r)
        if (Matches(column, r, n))
            return r;
    return -1;
}

bool TClientDataSet::Locate(const QString& fieldName, const QVariant& value) {
    return Locate(QStringList{fieldName}, QVariantList{value});
}

bool TClientDataSet::Locate(const QStringList& fieldNames, const QVariantList& values) {
    CheckActive();
    // An empty or mismatched list gives false without moving the cursor.
    if (fieldNames.isEmpty() || fieldNames.size() != values.size())
        return false;
    std::vector<int> cols;
    std::vector<Needle> needles(static_cast<size_t>(fieldNames.size()));
    for (qsizetype k = 0; k < fieldNames.size(); ++k) {
        // An unknown field name throws from FieldByName instead of returning false.
        cols.push_back(FieldByName(fieldNames[k])->Index());
        if (!MakeNeedle(cols.back(), values[k], needles[static_cast<size_t>(k)]))
            return false;
    }
    for (int r = 0; r < FRowCount; ++r) {
        bool all = true;
        // A row counts only if every listed field matches; the first such row becomes current.
        for (size_t k = 0; k < cols.size() && all; ++k)
            all = Matches(cols[k], r, needles[k]);
        if (all) {
            // Moving there posts any pending edit first, as any cursor move does.
            MoveTo(r);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- editing

int TClientDataSet::AppendRowRaw() {
    // Adds a null row with no notifications and no state change, so it is left to the caller to
    // send any reset; the return value is the new row's index.
    for (Column& c : FColumns)
        c.pushNull();
    return FRowCount++;
}

void TClientDataSet::ReserveRows(int rows) {
    // Reserves only the vector used by each column's kind and the null bitmap.
    for (Column& c : FColumns)
        c.reserve(static_cast<size_t>(rows));
}

void TClientDataSet::Append() {
    CheckActive();
    if (FState != TDataSetState::dsBrowse)
        Post();
    const int row = FRowCount;
    // Remembered so that Cancel can return the cursor to where it was before the insert.
    FInsertFrom = FCurrent;
    // The new row is always placed after every existing row, whatever the cursor position.
    Notify([&](IDataSetObserver* o) { o->DataSetRowsAboutToBeInserted(row, row); });
    AppendRowRaw();
    Notify([](IDataSetObserver* o) { o->DataSetRowsInserted(); });
    FState = TDataSetState::dsInsert;
    SetCurrent(row);
    FBof = FEof = false;
}

void TClientDataSet::Edit() {
    CheckActive();
    if (FState != TDataSetState::dsBrowse)
        return;
    // Editing an empty dataset starts an insert instead, since there is no row to edit.
    if (FRowCount == 0) {
        Append();
        return;
    }
    FEditSave.clear();
    // A snapshot of every cell of the current row, which Cancel writes back.
    for (int c = 0; c < FieldCount(); ++c)
        FEditSave.push_back(CellValue(FCurrent, c));
    FState = TDataSetState::dsEdit;
}

void TClientDataSet::Post() {
    CheckActive();
    if (FState == TDataSetState::dsBrowse)
        return;
    // Fails before any state change, so after the exception the dataset is still in edit or insert
    // mode and the user can fill the field or Cancel.
    for (int c = 0; c < FieldCount(); ++c)
        if (Col(c).def.Required && CellIsNull(FCurrent, c))
            throw EDatabaseError(QStringLiteral("Field '%1' is required").arg(Col(c).def.Name));
    FEditSave.clear();
    FState = TDataSetState::dsBrowse;
}

void TClientDataSet::Cancel() {
    if (FState == TDataSetState::dsInsert) {
        // Browse is set before removing the row so the dataset is no longer in insert mode while
        // observers react to the removal.
        FState = TDataSetState::dsBrowse;
        RemoveRow(FCurrent);
        // Returns to the row that was current before Append. For example, with the cursor on row 3
        // of 10, Append adds row 10; Cancel removes it and goes back to row 3.
        SetCurrent(FInsertFrom);
        FBof = FCurrent <= 0;
    } else if (FState == TDataSetState::dsEdit) {
        for (int c = 0; c < FieldCount(); ++c)
            SetCellValue(FCurrent, c, FEditSave[static_cast<size_t>(c)]);
        FState = TDataSetState::dsBrowse;
    }
    FEditSave.clear();
}

void TClientDataSet::Delete() {
    CheckActive();
    if (FState == TDataSetState::dsInsert) {
        // Deleting an unposted insert just discards it.
        Cancel();
        return;
    }
    if (FRowCount == 0)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    FState = TDataSetState::dsBrowse;
    FEditSave.clear();
    RemoveRow(FCurrent);
}

void TClientDataSet::RemoveRow(int row) {
    if (row < 0 || row >= FRowCount)
        return;
    Notify([&](IDataSetObserver* o) { o->DataSetRowsAboutToBeRemoved(row, row); });
    for (Column& c : FColumns)
        c.erase(static_cast<size_t>(row));
    --FRowCount;
    Notify([](IDataSetObserver* o) { o->DataSetRowsRemoved(); });
    // The row that moved into the deleted slot becomes current, as after a delete in a grid.
    FCurrent = -2;
    SetCurrent(std::min(row, FRowCount - 1));
    FEof = FRowCount == 0;
    FBof = FCurrent <= 0;
}

// ---------------------------------------------------------------- controls

void TClientDataSet::DisableControls() {
    // Notify is already muted once the count rises, so the first disable reaches observers through
    // a direct loop instead. Calls nest, and only the outermost pair acts.
    if (FDisableCount++ == 0) {
        const auto observers = FObservers;
        for (IDataSetObserver* o : observers)
            o->DataSetControlsDisabled();
    }
}

void TClientDataSet::EnableControls() {
    // An unmatched EnableControls is ignored rather than driving the count below zero.
    if (FDisableCount == 0)
        return;
    if (--FDisableCount == 0) {
        // The dropped events are not replayed; an empty reset pair makes observers reread
        // everything instead.
        Notify([](IDataSetObserver* o) { o->DataSetBeginReset(); });
        Notify([](IDataSetObserver* o) { o->DataSetEndReset(); });
    }
}

void TClientDataSet::AddObserver(IDataSetObserver* o) {
    // Null pointers and observers already registered are ignored, so each observer is told once
    // per event.
    if (o && std::find(FObservers.begin(), FObservers.end(), o) == FObservers.end())
        FObservers.push_back(o);
}

void TClientDataSet::RemoveObserver(IDataSetObserver* o) {
    std::erase(FObservers, o);
}

// ---------------------------------------------------------------- cells

bool TClientDataSet::CellIsNull(int row, int column) const {
    CheckCell(row, column);
    return Col(column).nulls[static_cast<size_t>(row)];
}

QVariant TClientDataSet::CellValue(int row, int column) const {
    CheckCell(row, column);
    const Column& c = Col(column);
    const size_t k = static_cast<size_t>(row);
    if (c.nulls[k])
        return {};
    switch (c.kind) {
    case TStorageKind::Integer:
        // Integer types other than ftLargeint and ftLongWord are returned as int.
        if (FitsInt(c.def.DataType))
            return QVariant(static_cast<int>(c.ints[k]));
        return QVariant(static_cast<qlonglong>(c.ints[k]));
    case TStorageKind::Float:
        return QVariant(c.floats[k]);
    case TStorageKind::Boolean:
        return QVariant(c.bools[k] != 0);
    case TStorageKind::DateTime:
        // Date-only and time-only columns return QDate and QTime, and all other date-time types
        // return a QDateTime.
        if (IsDateOnly(c.def.DataType))
            return QVariant(WallDate(c.ints[k]));
        if (IsTimeOnly(c.def.DataType))
            return QVariant(WallTime(c.ints[k]));
        return QVariant(QDateTime(WallDate(c.ints[k]), WallTime(c.ints[k])));
    case TStorageKind::Text:
        return QVariant(c.texts[k]);
    case TStorageKind::Bytes:
        return QVariant(c.bytes[k]);
    }
    return {};
}

QString TClientDataSet::CellText(int row, int column) const {
    CheckCell(row, column);
    const Column& c = Col(column);
    const size_t k = static_cast<size_t>(row);
    if (c.nulls[k])
        return {};
    switch (c.kind) {
    case TStorageKind::Integer:
        // Integers are shown in full as 64-bit text regardless of the field's declared type.
        return QString::number(c.ints[k]);
    case TStorageKind::Float:
        return DataSetConvert::FloatText(c.floats[k]);
    case TStorageKind::Boolean:
        return c.bools[k] ? QStringLiteral("True") : QStringLiteral("False");
    case TStorageKind::DateTime:
        // The field's type picks date only, time only, or both, and the text always has seconds
        // precision.
        return DataSetConvert::DateTimeText(WallDate(c.ints[k]), WallTime(c.ints[k]), c.def.DataType);
    case TStorageKind::Text:
        return c.texts[k];
    case TStorageKind::Bytes:
        // Byte columns are shown as UTF-8 text.
        return QString::fromUtf8(c.bytes[k]);
    }
    return {};
}

void TClientDataSet::SetCellNull(int row, int column) {
    CheckCell(row, column);
    Column& c = Col(column);
    const size_t k = static_cast<size_t>(row);
    c.nulls[k] = true;
    // Text and byte payloads are released at once, so a null cell owns no heap memory; other kinds
    // keep their old number behind the null flag.
    if (c.kind == TStorageKind::Text)
        c.texts[k] = QString();
    else if (c.kind == TStorageKind::Bytes)
        c.bytes[k] = QByteArray();
    NotifyCells(row, column, column);
}

void TClientDataSet::SetCellInteger(int row, int column, qint64 v) {
    CheckCell(row, column);
    Column& c = Col(column);
    const size_t k = static_cast<size_t>(row);
    switch (c.kind) {
    case TStorageKind::Integer:
        c.ints[k] = v;
        break;
    case TStorageKind::Float:
        c.floats[k] = static_cast<double>(v);
        break;
    case TStorageKind::Boolean:
        c.bools[k] = v != 0;
        break;
    case TStorageKind::Text:
        c.texts[k] = QString::number(v);
        break;
    case TStorageKind::Bytes:
        c.bytes[k] = QByteArray::number(v);
        break;
    case TStorageKind::DateTime:
        // Integers have no defined meaning as date-times, so the write fails and the cell keeps
        // its old value and null flag.
        throw EDatabaseError(NotConvertible(QString::number(v), c.def.Name, "date and time"));
    }
    c.nulls[k] = false;
    NotifyCells(row, column, column);
}

void TClientDataSet::SetCellFloat(int row, int column, double v) {
    CheckCell(row, column);
    Column& c = Col(column);
    const size_t k = static_cast<size_t>(row);
    switch (c.kind) {
    case TStorageKind::Integer:
        // Rounding a fraction away silently would change the user's number.
        if (!std::isfinite(v) || std::trunc(v) != v)
            throw EDatabaseError(NotConvertible(DataSetConvert::FloatText(v), c.def.Name, "integer"));
        c.ints[k] = static_cast<qint64>(v);
        break;
    case TStorageKind::Float:
        c.floats[k] = v;
        break;
    case TStorageKind::Text:
        c.texts[k] = DataSetConvert::FloatText(v);
        break;
    case TStorageKind::Bytes:
        c.bytes[k] = DataSetConvert::FloatText(v).toUtf8();
        break;
    case TStorageKind::Boolean:
    case TStorageKind::DateTime:
        // Floats are not accepted for booleans or date-times.
        throw EDatabaseError(NotConvertible(DataSetConvert::FloatText(v), c.def.Name, "typed"));
    }
    c.nulls[k] = false;
    NotifyCells(row, column, column);
}

void TClientDataSet::SetCellBoolean(int row, int column, bool v) {
    CheckCell(row, column);
    Column& c = Col(column);
    const size_t k = static_cast<size_t>(row);
    switch (c.kind) {
    case TStorageKind::Boolean:
        c.bools[k] = v;
        break;
    case TStorageKind::Integer:
        c.ints[k] = v ? 1 : 0;
        break;
    case TStorageKind::Text:
        c.texts[k] = v ? QStringLiteral("True") : QStringLiteral("False");
        break;
    // Float, Bytes and DateTime columns reject booleans.
    default:
        throw EDatabaseError(
            NotConvertible(v ? QStringLiteral("True") : QStringLiteral("False"), c.def.Name, "typed"));
    }
    c.nulls[k] = false;
    NotifyCells(row, column, column);
}

void TClientDataSet::SetCellDateTime(int row, int column, const QDateTime& v) {
    if (!v.isValid()) {
        // An invalid date-time clears the cell instead of failing, after the usual bounds check.
        CheckCell(row, column);
        SetCellNull(row, column);
        return;
    }
    SetCellDateParts(row, column, v.date(), v.time());
}

void TClientDataSet::SetCellDateParts(int row, int column, const QDate& d, const QTime& t) {
    CheckCell(row, column);
    if (!d.isValid()) {
        SetCellNull(row, column);
        return;
    }
    Column& c = Col(column);
    const size_t k = static_cast<size_t>(row);
    switch (c.kind) {
    case TStorageKind::DateTime:
        // Date-only columns drop the time, so their stored value is always at midnight, which is
        // what FindRow's QDate needles compare against.
        c.ints[k] = IsDateOnly(c.def.DataType) ? EncodeWallClock(d, QTime()) : EncodeWallClock(d, t);
        break;
    case TStorageKind::Text:
        // Text columns get the full date and time layout whatever the source's precision, with
        // milliseconds dropped.
        c.texts[k] = DataSetConvert::DateTimeText(d, t, TFieldType::ftDateTime);
        break;
    default:
        throw EDatabaseError(
            NotConvertible(DataSetConvert::DateTimeText(d, t, TFieldType::ftDateTime), c.def.Name, "typed"));
    }
    c.nulls[k] = false;
    NotifyCells(row, column, column);
}

void TClientDataSet::SetCellText(int row, int column, const QString& text) {
    CheckCell(row, column);
    Column& c = Col(column);
    const size_t k = static_cast<size_t>(row);
    switch (c.kind) {
    case TStorageKind::Text:
        // Text longer than the declared size is kept whole: cutting it would lose the user's data.
        c.texts[k] = text;
        c.nulls[k] = false;
        NotifyCells(row, column, column);
        return;
    case TStorageKind::Bytes:
        c.bytes[k] = text.toUtf8();
        c.nulls[k] = false;
        NotifyCells(row, column, column);
        return;
    default:
        break;
    }
    // For typed columns, empty text means null.
    if (text.isEmpty()) {
        SetCellNull(row, column);
        return;
    }
    switch (c.kind) {
    case TStorageKind::Integer: {
        const auto v = DataSetConvert::ParseInteger(text);
        if (!v)
            throw EDatabaseError(NotConvertible(text, c.def.Name, "integer"));
        SetCellInteger(row, column, *v);
        return;
    }
    case TStorageKind::Float: {
        const auto v = DataSetConvert::ParseFloat(text);
        if (!v)
            throw EDatabaseError(QStringLiteral("'%1' is not a valid floating point value for field '%2'")
                                     .arg(text, c.def.Name));
        SetCellFloat(row, column, *v);
        return;
    }
    case TStorageKind::Boolean: {
        const auto v = DataSetConvert::ParseBoolean(text);
        if (!v)
            throw EDatabaseError(NotConvertible(text, c.def.Name, "boolean"));
        SetCellBoolean(row, column, *v);
        return;
    }
    case TStorageKind::DateTime: {
        QDate d;
        QTime t;
        if (!DataSetConvert::ParseDateTimeParts(text, d, t))
            throw EDatabaseError(QStringLiteral("'%1' is not a valid date and time").arg(text));
        // A time-only text lands on the fixed base day from ParseDateTimeParts, and date-only
        // columns keep only the date part.
        SetCellDateParts(row, column, d, t);
        return;
    }
    default:
        return;
    }
}

void TClientDataSet::SetCellValue(int row, int column, const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        SetCellNull(row, column);
        return;
    }
    // Dispatches on the variant's exact type, so a numeric string goes through text parsing while
    // an int goes straight to SetCellInteger.
    switch (v.typeId()) {
    case QMetaType::QString:
        SetCellText(row, column, v.toString());
        return;
    case QMetaType::Bool:
        SetCellBoolean(row, column, v.toBool());
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
        SetCellInteger(row, column, v.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        SetCellFloat(row, column, v.toDouble());
        return;
    case QMetaType::QDateTime:
        SetCellDateTime(row, column, v.toDateTime());
        return;
    case QMetaType::QDate:
        SetCellDateTime(row, column, QDateTime(v.toDate(), QTime(0, 0)));
        return;
    case QMetaType::QTime:
        // A bare time uses the same fixed base day as time-only text.
        SetCellDateTime(row, column, QDateTime(QDate(1899, 12, 30), v.toTime()));
        return;
    case QMetaType::QByteArray: {
        CheckCell(row, column);
        Column& c = Col(column);
        if (c.kind == TStorageKind::Bytes) {
            c.bytes[static_cast<size_t>(row)] = v.toByteArray();
            c.nulls[static_cast<size_t>(row)] = false;
            NotifyCells(row, column, column);
        } else {
            // Bytes written to any other column are decoded as UTF-8 and parsed like user text.
            SetCellText(row, column, QString::fromUtf8(v.toByteArray()));
        }
        return;
    }
    default:
        // Any other type is converted with QVariant::toString and then parsed as text.
        SetCellText(row, column, v.toString());
        return;
    }
}

qint64 TClientDataSet::DataBytes() const {
    // Sums per-column estimates; TField objects and the definitions themselves are not counted.
    qint64 n = 0;
    for (const Column& c : FColumns)
        n += c.bytesUsed();
    return n;
}

// ---------------------------------------------------------------- fields

const QString& TField::FieldName() const {
    // Reads through the owner on each call, so the reference is valid only while the dataset stays
    // open.
    return FOwner->Col(FIndex).def.Name;
}
TFieldType TField::DataType() const {
    return FOwner->Col(FIndex).def.DataType;
}
int TField::Size() const {
    return FOwner->Col(FIndex).def.Size;
}

bool TField::IsNull() const {
    // With no current row a field reads as null, and the value getters below return empty or zero
    // instead of throwing.
    return FOwner->FCurrent < 0 || FOwner->CellIsNull(FOwner->FCurrent, FIndex);
}

QVariant TField::Value() const {
    return FOwner->FCurrent < 0 ? QVariant() : FOwner->CellValue(FOwner->FCurrent, FIndex);
}

QString TField::AsString() const {
    return FOwner->FCurrent < 0 ? QString() : FOwner->CellText(FOwner->FCurrent, FIndex);
}

qint64 TField::AsLargeInt() const {
    if (IsNull())
        return 0;
    const auto& c = FOwner->Col(FIndex);
    const size_t k = static_cast<size_t>(FOwner->FCurrent);
    switch (c.kind) {
    case TStorageKind::Integer:
        return c.ints[k];
    case TStorageKind::Boolean:
        return c.bools[k];
    case TStorageKind::Float:
        // Rounds to the nearest integer with halves away from zero: 2.5 gives 3 and -2.5 gives -3.
        return static_cast<qint64>(std::llround(c.floats[k]));
    default: {
        // Date-time, text and byte columns are formatted and then parsed, so a text cell " 42 "
        // gives 42 and a date-time cell throws.
        const QString t = AsString();
        const auto v = DataSetConvert::ParseInteger(t);
        if (!v)
            throw EDatabaseError(NotConvertible(t, c.def.Name, "integer"));
        return *v;
    }
    }
}

int TField::AsInteger() const {
    // Narrows the 64-bit value to int.
    return static_cast<int>(AsLargeInt());
}

double TField::AsFloat() const {
    if (IsNull())
        return 0;
    const auto& c = FOwner->Col(FIndex);
    const size_t k = static_cast<size_t>(FOwner->FCurrent);
    switch (c.kind) {
    case TStorageKind::Float:
        return c.floats[k];
    case TStorageKind::Integer:
        // Integers convert directly, other kinds go through their text form.
        return static_cast<double>(c.ints[k]);
    default: {
        const QString t = AsString();
        const auto v = DataSetConvert::ParseFloat(t);
        if (!v)
            throw EDatabaseError(
                QStringLiteral("'%1' is not a valid floating point value for field '%2'").arg(t, c.def.Name));
        return *v;
    }
    }
}

bool TField::AsBoolean() const {
    if (IsNull())
        return false;
    const auto& c = FOwner->Col(FIndex);
    const size_t k = static_cast<size_t>(FOwner->FCurrent);
    switch (c.kind) {
    case TStorageKind::Boolean:
        return c.bools[k] != 0;
    case TStorageKind::Integer:
        // Any nonzero integer is true.
        return c.ints[k] != 0;
    default: {
        const QString t = AsString();
        const auto v = DataSetConvert::ParseBoolean(t);
        if (!v)
            throw EDatabaseError(NotConvertible(t, c.def.Name, "boolean"));
        return *v;
    }
    }
}

QDateTime TField::AsDateTime() const {
    if (IsNull())
        return {};
    const auto& c = FOwner->Col(FIndex);
    const size_t k = static_cast<size_t>(FOwner->FCurrent);
    if (c.kind == TStorageKind::DateTime)
        return QDateTime(WallDate(c.ints[k]), WallTime(c.ints[k]));
    const QString t = AsString();
    const auto v = DataSetConvert::ParseDateTimeText(t);
    if (!v)
        throw EDatabaseError(QStringLiteral("'%1' is not a valid date").arg(t));
    return *v;
}

QByteArray TField::AsBytes() const {
    if (IsNull())
        return {};
    const auto& c = FOwner->Col(FIndex);
    if (c.kind == TStorageKind::Bytes)
        return c.bytes[static_cast<size_t>(FOwner->FCurrent)];
    // Non-byte columns give the UTF-8 encoding of their display text.
    return AsString().toUtf8();
}

void TField::SetValue(const QVariant& v) {
    // Every setter requires edit or insert mode and writes the current row; call Edit or Append
    // first and Post afterwards.
    FOwner->CheckEditable();
    FOwner->SetCellValue(FOwner->FCurrent, FIndex, v);
}
void TField::SetAsString(const QString& v) {
    FOwner->CheckEditable();
    FOwner->SetCellText(FOwner->FCurrent, FIndex, v);
}
void TField::SetAsInteger(qint64 v) {
    FOwner->CheckEditable();
    FOwner->SetCellInteger(FOwner->FCurrent, FIndex, v);
}
void TField::SetAsFloat(double v) {
    FOwner->CheckEditable();
    FOwner->SetCellFloat(FOwner->FCurrent, FIndex, v);
}
void TField::SetAsBoolean(bool v) {
    FOwner->CheckEditable();
    FOwner->SetCellBoolean(FOwner->FCurrent, FIndex, v);
}
void TField::SetAsDateTime(const QDateTime& v) {
    FOwner->CheckEditable();
    FOwner->SetCellDateTime(FOwner->FCurrent, FIndex, v);
}
void TField::Clear() {
    FOwner->CheckEditable();
    // Clearing sets null even for required fields; the required check happens only at Post.
    FOwner->SetCellNull(FOwner->FCurrent, FIndex);
}
