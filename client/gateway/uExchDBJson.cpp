/*
 * Decodes the gateway's JSON answer, an object whose field_names, field_type, field_size and data
 * members describe columns and rows, into a TClientDataSet. Two routes share PrepareTarget and
 * TLoadContext. DecodeJsonDataSet walks an already parsed QJsonObject. When ScanJsonAnswer accepts
 * the raw bytes with its strict scanner, DecodeScannedAnswer reads the rows straight from those
 * bytes without building JSON values. Both routes append uid and check columns to definitions they
 * build, number rows from 0 and close the target when a load throws.
 */
#include "uExchDBJson.h"

#include "uExchDB.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <algorithm>
#include <array>
#include <charconv>

namespace {

// Member names of the answer object, read the same way by both routes.
const QString KeyNames = QStringLiteral("field_names");
const QString KeyTypes = QStringLiteral("field_type");
const QString KeySizes = QStringLiteral("field_size");
const QString KeyData = QStringLiteral("data");
// Columns appended after the answer's own whenever definitions are built here: uid holds the row's
// index in the answer, and check starts false.
const QString FieldUid = QStringLiteral("uid");
const QString FieldCheck = QStringLiteral("check");

// Text columns narrower than this are widened: the server's sizes are often those of a view
// column that the grid shows with more room.
constexpr int MinTextSize = 250;
// Used when field_size gives no integer. MinTextSize then raises it anyway, so a size "40" and a
// missing size both end as 250, while "300" stays 300.
constexpr int DefaultTextSize = 50;

// Allows at most nine ASCII digits, so Digits cannot overflow an int (999999999 fits).
bool AllDigits(QStringView s) {
    return !s.isEmpty() && s.size() <= 9 &&
           std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Expects ASCII digits only and does no checking of its own.
int Digits(QStringView s) {
    int v = 0;
    for (const QChar c : s)
        v = v * 10 + (c.unicode() - u'0');
    return v;
}

// Splits at sep into at most N pieces without allocating; false for more.
template <size_t N> bool SplitAt(QStringView s, QChar sep, std::array<QStringView, N>& out, size_t& count) {
    // Example: splitting "10:05:30" at ':' gives three pieces and "10:05" gives two, while
    // "1:2:3:4" returns false for N of 3. Empty and trailing pieces are kept as empty views.
    count = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == sep) {
            if (count == N)
                return false;
            out[count++] = s.mid(start, i - start);
            start = i + 1;
        }
    }
    return true;
}

// Position of year, month and day in the short date format, e.g. {0,1,2} for "yyyy-mm-dd".
std::array<int, 3> DateOrder(const QString& format) {
    // For "dd.MM.yyyy" the positions are d 0, M 3, y 6, so the result is {2,1,0} and pieces read
    // left to right fill day, month and year. A letter absent from the format has position -1 and
    // sorts first.
    std::array<std::pair<qsizetype, int>, 3> pos = {{{format.indexOf(u'y', 0, Qt::CaseInsensitive), 0},
                                                     {format.indexOf(u'm', 0, Qt::CaseInsensitive), 1},
                                                     {format.indexOf(u'd', 0, Qt::CaseInsensitive), 2}}};
    std::stable_sort(pos.begin(), pos.end(), [](auto a, auto b) { return a.first < b.first; });
    return {pos[0].second, pos[1].second, pos[2].second};
}

// Reads hh:mm or hh:mm:ss with an optional fraction of seconds after '.' or the decimal separator.
// Only the first three fraction digits count, and fewer are scaled up: ".5" gives 500 ms and
// ".1234" gives 123 ms. QTime decides the ranges, so "24:00" fails.
bool ReadTime(QStringView s, const TJsonFormatSettings& fmt, QTime& out) {
    std::array<QStringView, 3> parts;
    size_t n = 0;
    if (!SplitAt(s, fmt.TimeSeparator, parts, n) || n < 2 || !AllDigits(parts[0]) || !AllDigits(parts[1]))
        return false;
    int sec = 0, ms = 0;
    if (n == 3) {
        QStringView secText = parts[2];
        qsizetype dot = secText.indexOf(u'.');
        if (dot < 0 && fmt.DecimalSeparator != u'.')
            dot = secText.indexOf(fmt.DecimalSeparator);
        if (dot >= 0) {
            QStringView frac = secText.mid(dot + 1);
            secText = secText.left(dot);
            if (frac.isEmpty() || !std::all_of(frac.begin(), frac.end(), [](QChar c) { return c.isDigit(); }))
                return false;
            frac = frac.left(3);
            ms = Digits(frac);
            for (qsizetype i = frac.size(); i < 3; ++i)
                ms *= 10;
        }
        if (!AllDigits(secText))
            return false;
        sec = Digits(secText);
    }
    out = QTime(Digits(parts[0]), Digits(parts[1]), sec, ms);
    return out.isValid();
}

// The date part ends at the first space or, when there is none, at the first 'T'. It must split
// into exactly three pieces of at most four digits each, placed by order. With order {2,1,0}, the
// pieces "31", "12" and a year give day 31 and month 12. Without a time part the time is midnight.
bool JsonTextToDateParts(QStringView text, const TJsonFormatSettings& fmt, const std::array<int, 3>& order,
                         QDate& date, QTime& time) {
    const QStringView t = text.trimmed();
    qsizetype split = t.indexOf(u' ');
    if (split < 0)
        split = t.indexOf(u'T');
    std::array<QStringView, 3> pieces;
    size_t n = 0;
    if (!SplitAt(split < 0 ? t : t.left(split), fmt.DateSeparator, pieces, n) || n != 3)
        return false;
    std::array<int, 3> ymd{};
    for (size_t k = 0; k < 3; ++k) {
        if (!AllDigits(pieces[k]) || pieces[k].size() > 4)
            return false;
        ymd[static_cast<size_t>(order[k])] = Digits(pieces[k]);
    }
    date = QDate(ymd[0], ymd[1], ymd[2]);
    if (!date.isValid())
        return false;
    if (split < 0) {
        time = QTime(0, 0);
        return true;
    }
    return ReadTime(t.mid(split + 1).trimmed(), fmt, time);
}

} // namespace

// DateOrder is worked out on each call here; the row loaders keep it in TLoadContext instead.
std::optional<QDateTime> JsonTextToDateTime(QStringView text, const TJsonFormatSettings& fmt) {
    QDate d;
    QTime t;
    if (!JsonTextToDateParts(text, fmt, DateOrder(fmt.ShortDateFormat), d, t))
        return std::nullopt;
    return QDateTime(d, t);
}

// Gives a cell's text as the protocol reads it. A number is written as an integer when toInteger
// gives back the same value, so 3.0 becomes "3" and 2.5 goes through FloatText. Null becomes
// "null", which IsNullText later treats as no value; arrays and objects become compact JSON.
QString JsonCellText(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        const qint64 whole = v.toInteger();
        return static_cast<double>(whole) == d ? QString::number(whole) : DataSetConvert::FloatText(d);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

namespace {

// Detaches bound controls for the length of a load and reattaches them on every exit, including a
// throw from a bad row.
class ControlsDetached {
public:
    explicit ControlsDetached(TClientDataSet& ds)
        : FDs(ds) {
        FDs.DisableControls();
    }
    ~ControlsDetached() { FDs.EnableControls(); }
    ControlsDetached(const ControlsDetached&) = delete;
    ControlsDetached& operator=(const ControlsDetached&) = delete;

private:
    TClientDataSet& FDs;
};

// Makes one definition per name, typed from the matching field_type entry (none when types is
// shorter). Only ftString columns get a size: from options.FieldSizes when given, where an unknown
// name gives 0, or else from field_size. Every text size is at least MinTextSize. The dataset is
// created, with uid and check appended, only when there is at least one column.
void BuildDefinitions(const QJsonArray& names, const QJsonArray& types, const QJsonArray& sizes,
                      const TJsonDecodeOptions& options, TClientDataSet& target) {
    TFieldDefs& defs = target.FieldDefs();
    defs.Clear();
    for (qsizetype i = 0; i < names.size(); ++i) {
        const TFieldType type =
            FieldTypeFromServerName(i < types.size() ? JsonCellText(types[i]) : QString());
        const QString name = EscapeJsonText(JsonCellText(names[i]));
        int size = 0;
        if (type == TFieldType::ftString) {
            if (options.FieldSizes) {
                size = options.FieldSizes(name).value_or(0);
            } else {
                const QString text = i < sizes.size() ? JsonCellText(sizes[i]) : QString();
                bool ok = false;
                size = text.toInt(&ok);
                if (!ok)
                    size = DefaultTextSize;
            }
            size = std::max(size, MinTextSize);
        }
        defs.Add(name, type, size, false);
    }
    if (defs.Count() > 0) {
        defs.Add(FieldUid, TFieldType::ftInteger);
        defs.Add(FieldCheck, TFieldType::ftBoolean);
        target.CreateDataSet();
    }
}

// Answer column -> dataset column; -1 for answer columns the dataset lacks. A name that occurs
// twice in the answer fills the next dataset field of that name rather than the first again.
std::vector<int> ColumnMap(const QJsonArray& names, const TClientDataSet& target) {
    // Example: answer names "A" and "a" against fields A, B and a map to 0 and 2; an answer name
    // with no unused match maps to -1. The search covers every dataset field, uid and check
    // included.
    std::vector<int> map;
    std::vector<bool> used(static_cast<size_t>(target.FieldCount()), false);
    const QStringList fields = target.FieldNames();
    for (const QJsonValue& n : names) {
        const QString name = EscapeJsonText(JsonCellText(n));
        int hit = -1;
        for (int f = 0; f < fields.size() && hit < 0; ++f)
            if (!used[static_cast<size_t>(f)] && fields[f].compare(name, Qt::CaseInsensitive) == 0)
                hit = f;
        if (hit >= 0)
            used[static_cast<size_t>(hit)] = true;
        map.push_back(hit);
    }
    return map;
}

bool IsNullText(QStringView v) {
    // Empty text or "null" in any letter case leaves the cell null.
    return v.isEmpty() || v.compare(u"null", Qt::CaseInsensitive) == 0;
}

QString NoValueText(qsizetype row, const QString& field) {
    return QStringLiteral("Row %1 of the answer has no value for column %2").arg(row).arg(field);
}

// What both routes share: the target's columns and the per-row bookkeeping.
struct TLoadContext {
    TClientDataSet& ds;
    const TJsonDecodeOptions& options;
    std::array<int, 3> dateOrder;
    // Both lists are indexed by dataset column and cached, so each cell avoids a field lookup.
    std::vector<TFieldType> types;
    std::vector<TStorageKind> kinds;
    // These are -1 when the target lacks the column, for example when its definitions were made
    // elsewhere without it; FinishRow then skips it.
    int uidCol = -1;
    int checkCol = -1;
    // Fixed when the context is made, so a load on a worker thread never processes events.
    bool uiThread = false;
    // Number of rows between rounds of event processing; kept at least 1 so the modulo in
    // FinishRow never divides by zero.
    int interval = 1;

    TLoadContext(TClientDataSet& target, const TJsonDecodeOptions& o)
        : ds(target)
        , options(o)
        , dateOrder(DateOrder(o.Format.ShortDateFormat)) {
        uidCol = ds.FindField(FieldUid) ? ds.FindField(FieldUid)->Index() : -1;
        checkCol = ds.FindField(FieldCheck) ? ds.FindField(FieldCheck)->Index() : -1;
        for (int c = 0; c < ds.FieldCount(); ++c) {
            types.push_back(ds.Fields(c)->DataType());
            kinds.push_back(StorageKindOf(types.back()));
        }
        const QCoreApplication* app = QCoreApplication::instance();
        uiThread = app && QThread::currentThread() == app->thread();
        interval = std::max(1, o.EventRowInterval);
    }

    // The protocol's text rule for one cell.
    void LoadText(int row, int col, const QString& text) const {
        if (IsNullText(text))
            return;
        // Timestamps are parsed with the answer's format settings, and a bad one throws, which
        // ends the whole load and closes the target. Every other type takes the text through the
        // dataset's own conversion.
        if (types[static_cast<size_t>(col)] == TFieldType::ftTimeStamp) {
            QDate d;
            QTime t;
            if (!JsonTextToDateParts(text, options.Format, dateOrder, d, t))
                throw EDatabaseError(QStringLiteral("'%1' is not a valid date and time").arg(text));
            ds.SetCellDateParts(row, col, d, t);
            return;
        }
        ds.SetCellText(row, col, text);
    }

    // A JSON number: typed routes where they give what the text would.
    void LoadNumber(int row, int col, double d, qint64 whole, bool integral) const {
        // Only a Float column, or an integral value for an Integer column, takes a typed path.
        // Anything else goes as text, so 2.5 for an integer column reaches the text rule as "2.5".
        const TStorageKind kind = kinds[static_cast<size_t>(col)];
        if (kind == TStorageKind::Float) {
            ds.SetCellFloat(row, col, d);
            return;
        }
        if (kind == TStorageKind::Integer && integral) {
            ds.SetCellInteger(row, col, whole);
            return;
        }
        LoadText(row, col, integral ? QString::number(whole) : DataSetConvert::FloatText(d));
    }

    void LoadBool(int row, int col, bool v) const {
        // Non-boolean columns receive "true" or "false" as text.
        if (kinds[static_cast<size_t>(col)] == TStorageKind::Boolean)
            ds.SetCellBoolean(row, col, v);
        else
            LoadText(row, col, v ? QStringLiteral("true") : QStringLiteral("false"));
    }

    void FinishRow(int row, qsizetype r) const {
        // uid is the row's 0-based index in the answer, so after a load the uids run from 0 to
        // maxUid.
        if (uidCol >= 0)
            ds.SetCellInteger(row, uidCol, r);
        if (checkCol >= 0)
            ds.SetCellBoolean(row, checkCol, false);
        // Keep the window painted during a long load, but only every few thousand rows (a
        // round of events costs more than decoding a row) and never user input: a click that
        // re-queried this very dataset halfway through its load would corrupt it. A worker
        // thread has no business with the UI's events at all.
        if (uiThread && (r + 1) % interval == 0)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
};

// Null leaves the cell as it was appended, empty. Numbers and booleans take their typed loaders;
// strings, arrays and objects go through JsonCellText and the text rule.
void LoadCell(const TLoadContext& ctx, int row, int col, const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Null:
        return; // rows start as nulls
    case QJsonValue::Double: {
        const double d = v.toDouble();
        const qint64 whole = v.toInteger();
        ctx.LoadNumber(row, col, d, whole, static_cast<double>(whole) == d);
        return;
    }
    case QJsonValue::Bool:
        ctx.LoadBool(row, col, v.toBool());
        return;
    default:
        ctx.LoadText(row, col, JsonCellText(v));
    }
}

void LoadRows(const QJsonArray& data, const std::vector<int>& map, const TLoadContext& ctx) {
    TClientDataSet& ds = ctx.ds;
    // Reserves for the rows already present plus the new ones. A row that is not an array, or is
    // too short for a mapped column, throws. Values past the last answer column are ignored, as
    // are columns mapped to -1, even when the row lacks them.
    ds.ReserveRows(ds.RecordCount() + static_cast<int>(data.size()));
    for (qsizetype r = 0; r < data.size(); ++r) {
        const QJsonValue rowValue = data[r];
        if (!rowValue.isArray())
            throw EDatabaseError(QStringLiteral("Row %1 of the answer is not an array").arg(r));
        const QJsonArray row = rowValue.toArray();
        const int target = ds.AppendRowRaw();
        for (size_t i = 0; i < map.size(); ++i) {
            const int col = map[i];
            if (col < 0)
                continue;
            if (static_cast<qsizetype>(i) >= row.size())
                throw EDatabaseError(NoValueText(r, ds.Fields(col)->FieldName()));
            LoadCell(ctx, target, col, row[static_cast<qsizetype>(i)]);
        }
        ctx.FinishRow(target, r);
    }
}

// Steps shared by both routes up to the rows: empty a filled target, build definitions when
// it has none, reopen it, map the answer's columns.
std::vector<int> PrepareTarget(TClientDataSet& target, const QJsonValue& names, const QJsonValue& types,
                               const QJsonValue& sizes, const TJsonDecodeOptions& options, int& maxUid) {
    // A filled target is emptied and reopened, so a reload reuses the same dataset object and its
    // definitions.
    if (target.Active() && target.RecordCount() > 0) {
        target.EmptyDataSet();
        target.Close();
        target.Open();
    }
    // Reset here, so a load that finds no data array leaves maxUid at 0, while an empty data array
    // later sets it to -1.
    maxUid = 0;
    // Definitions are built only for a target that has none, and only when all three metadata
    // members are arrays. A target that already has definitions keeps them, and the answer's
    // columns are matched to them by name.
    if (names.isArray() && sizes.isArray() && types.isArray() && target.FieldDefs().Count() == 0)
        BuildDefinitions(names.toArray(), types.toArray(), sizes.toArray(), options, target);
    // A dataset with definitions that was closed (e.g. by an earlier failed load) reopens,
    // so rows always land in a dataset that can hold them.
    if (!target.Active() && target.FieldDefs().Count() > 0)
        target.Open();
    // A names member that is not an array gives an empty array and so an empty map: rows are still
    // appended, with only uid and check filled.
    return ColumnMap(names.toArray(), target);
}

} // namespace

bool DecodeJsonDataSet(const QJsonObject* answer, TClientDataSet& target, const TJsonDecodeOptions& options,
                       int& maxUid) {
    // With no answer, the target is left untouched and false is returned.
    if (!answer)
        return false;
    try {
        const std::vector<int> map = PrepareTarget(target, answer->value(KeyNames), answer->value(KeyTypes),
                                                   answer->value(KeySizes), options, maxUid);
        const QJsonValue data = answer->value(KeyData);
        // No rows are loaded when data is absent or not an array, or when the target still has no
        // definitions.
        if (data.isArray() && target.FieldDefs().Count() > 0) {
            const QJsonArray rows = data.toArray();
            {
                ControlsDetached detached(target);
                LoadRows(rows, map, TLoadContext(target, options));
            }
            // Example: three rows get uids 0, 1 and 2 and maxUid 2; an empty data array gives -1.
            maxUid = static_cast<int>(rows.size()) - 1;
            if (target.RecordCount() > 0)
                target.First();
        }
        return true;
    } catch (...) {
        // Any failure, from the metadata or from a row, leaves the target closed before the
        // exception continues; a later load reopens it in PrepareTarget.
        target.Close();
        throw;
    }
}

std::unique_ptr<TClientDataSet> DecodeJsonDataSet(const QJsonObject* answer,
                                                  const TJsonDecodeOptions& options, int& maxUid) {
    if (!answer)
        return nullptr;
    // The dataset is returned even when it has no definitions; when decoding throws, it is freed
    // on the way out.
    auto ds = std::make_unique<TClientDataSet>();
    DecodeJsonDataSet(answer, *ds, options, maxUid);
    return ds;
}

// ---------------------------------------------------------------- the byte route

namespace {

// A strict validating scanner. It accepts less than JSON allows: whatever a general parser might
// read in its own way (non-ASCII bytes, control characters, lone surrogates, exponents, long
// numbers, minus zero, deep nesting) is refused, and the general route takes the answer.
class TScanner {
public:
    // Works on the byte range [b, e); every read checks p against end, so the range needs no
    // terminator.
    TScanner(const char* b, const char* e)
        : p(b)
        , end(e) {}
    const char* p;
    const char* end;

    // Only JSON's four whitespace bytes are skipped.
    void Ws() {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }
    // Skips whitespace before testing; on a mismatch p stays after that whitespace.
    bool Eat(char c) {
        Ws();
        if (p < end && *p == c) {
            ++p;
            return true;
        }
        return false;
    }
    static int Hex(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
    // False when fewer than four bytes remain at q or any byte is not a hex digit; otherwise v
    // holds the 16-bit value.
    bool Hex4(const char* q, int& v) const {
        if (end - q < 4)
            return false;
        v = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = Hex(q[i]);
            if (h < 0)
                return false;
            v = v * 16 + h;
        }
        return true;
    }
    // At the opening quote; leaves p after the closing one.
    bool String(bool* escaped = nullptr) {
        // Raw bytes must be printable ASCII from 0x20 up to 0x7F; anything else, an unknown escape
        // or a missing closing quote returns false. Any backslash sets *escaped, telling the
        // caller the bytes differ from the text. A lone low surrogate is refused, and a high one
        // must be followed at once by a low one.
        if (p >= end || *p != '"')
            return false;
        ++p;
        while (p < end) {
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"') {
                ++p;
                return true;
            }
            if (c < 0x20 || c >= 0x80)
                return false;
            if (c != '\\') {
                ++p;
                continue;
            }
            if (escaped)
                *escaped = true;
            if (end - p < 2)
                return false;
            const char e = p[1];
            if (e == 'u') {
                int v = 0;
                if (!Hex4(p + 2, v))
                    return false;
                p += 6;
                if (v >= 0xDC00 && v <= 0xDFFF)
                    return false;
                if (v >= 0xD800 && v <= 0xDBFF) {
                    int low = 0;
                    if (end - p < 6 || p[0] != '\\' || p[1] != 'u' || !Hex4(p + 2, low) || low < 0xDC00 ||
                        low > 0xDFFF)
                        return false;
                    p += 6;
                }
            } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' ||
                       e == 't') {
                p += 2;
            } else {
                return false;
            }
        }
        return false;
    }
    // -?(0|[1-9][0-9]*)(\.[0-9]+)? with at most 15 digits and no exponent.
    bool Number() {
        // Examples: "-12.50" passes, while "0123", "1.", ".5", "1e5" and any number of 16 digits
        // fail. A double keeps fifteen decimal digits exactly, so both routes read the same value.
        const char* start = p;
        if (p < end && *p == '-')
            ++p;
        if (p >= end || *p < '0' || *p > '9')
            return false;
        if (*p == '0') {
            ++p;
            if (p < end && *p >= '0' && *p <= '9')
                return false;
        } else {
            while (p < end && *p >= '0' && *p <= '9')
                ++p;
        }
        if (p < end && *p == '.') {
            ++p;
            if (p >= end || *p < '0' || *p > '9')
                return false;
            while (p < end && *p >= '0' && *p <= '9')
                ++p;
        }
        if (p < end && (*p == 'e' || *p == 'E'))
            return false;
        const auto digits = std::count_if(start, p, [](char c) { return c >= '0' && c <= '9'; });
        if (digits > 15)
            return false;
        // "-0" and "-0.0" are numbers a general parser may keep with their sign.
        if (*start == '-' && std::all_of(start + 1, p, [](char c) { return c == '0' || c == '.'; }))
            return false;
        return true;
    }
    bool Literal(const char* word) {
        // Matches the exact lowercase word; what follows is left to the caller's next check.
        const auto n = static_cast<qsizetype>(std::strlen(word));
        if (end - p < n || std::memcmp(p, word, static_cast<size_t>(n)) != 0)
            return false;
        p += n;
        return true;
    }
    bool Scalar() {
        // The first byte picks the kind; anything other than a quote, t, f or n is tried as a
        // number.
        if (p >= end)
            return false;
        switch (*p) {
        case '"':
            return String();
        case 't':
            return Literal("true");
        case 'f':
            return Literal("false");
        case 'n':
            return Literal("null");
        default:
            return Number();
        }
    }
    bool Value(int depth) {
        // Validates one value and moves past it. Nesting deeper than 64 levels fails, and object
        // members need a string key and ':'. Repeated keys are not detected here.
        Ws();
        if (p >= end)
            return false;
        if (*p == '[' || *p == '{') {
            if (depth > 64)
                return false;
            const bool object = *p == '{';
            const char close = object ? '}' : ']';
            ++p;
            if (Eat(close))
                return true;
            do {
                if (object) {
                    Ws();
                    if (!String() || !Eat(':'))
                        return false;
                }
                if (!Value(depth + 1))
                    return false;
            } while (Eat(','));
            return Eat(close);
        }
        return Scalar();
    }
    // "data" shaped as rows of scalars: [[s,s,...],[...],...].
    bool Rows() {
        // Accepts only an array of arrays whose elements are all scalars; empty rows and an empty
        // outer array pass, while any nested array or object fails.
        if (!Eat('['))
            return false;
        if (Eat(']'))
            return true;
        do {
            if (!Eat('['))
                return false;
            if (!Eat(']')) {
                do {
                    Ws();
                    if (!Scalar())
                        return false;
                } while (Eat(','));
                if (!Eat(']'))
                    return false;
            }
        } while (Eat(','));
        return Eat(']');
    }
};

QString Unescape(const char* b, const char* e) {
    // Sized exactly: the escaped text is up to six times longer than what it stands for, and a
    // reservation by that length would stay with every cell of the dataset.
    qsizetype length = 0;
    for (const char* q = b; q < e; ++q, ++length)
        if (*q == '\\')
            q += q[1] == 'u' ? 5 : 1;
    QString out;
    out.reserve(length);
    for (const char* q = b; q < e; ++q) {
        if (*q != '\\') {
            // The bytes are ASCII here, so Latin-1 gives the same character.
            out += QLatin1Char(*q);
            continue;
        }
        const char c = *++q;
        switch (c) {
        case 'b':
            out += u'\b';
            break;
        case 'f':
            out += u'\f';
            break;
        case 'n':
            out += u'\n';
            break;
        case 'r':
            out += u'\r';
            break;
        case 't':
            out += u'\t';
            break;
        case 'u': {
            int v = 0;
            for (int i = 1; i <= 4; ++i)
                v = v * 16 + TScanner::Hex(q[i]);
            out += QChar(static_cast<char16_t>(v));
            q += 4;
            break;
        }
        default:
            out += QLatin1Char(c);
        }
    }
    return out;
}

bool IsPlainInteger(QByteArrayView v) {
    // Allows an optional '-' and 1 to 18 digits, and 18 digits always fit a qint64. "-123" passes;
    // "", "-", "+1" and "1.0" do not.
    const qsizetype start = !v.isEmpty() && v[0] == '-' ? 1 : 0;
    return v.size() > start && v.size() - start <= 18 &&
           std::all_of(v.begin() + start, v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsPlainDecimal(QByteArrayView v) {
    // Allows an optional '-', at most one dot and 1 to 15 digits, with the dot neither first nor
    // last. "1.5", "-0.25" and "12" pass; ".5", "5.", "-.5" and "1.2.3" do not.
    qsizetype i = !v.isEmpty() && v[0] == '-' ? 1 : 0;
    qsizetype digits = 0;
    bool dot = false;
    for (; i < v.size(); ++i) {
        if (v[i] >= '0' && v[i] <= '9')
            ++digits;
        else if (v[i] == '.' && !dot)
            dot = true;
        else
            return false;
    }
    return digits > 0 && digits <= 15 && v.back() != '.' && v[!v.isEmpty() && v[0] == '-' ? 1 : 0] != '.';
}

// "yyyy-mm-dd hh:mm:ss", the gateway's own timestamp, read without building any text.
bool PlainTimestamp(QByteArrayView v, QDate& d, QTime& t) {
    // Accepts only the fixed 19-byte shape, with separators at 4, 7, 10, 13 and 16 and digits
    // elsewhere; milliseconds are always 0, and field ranges are left to QDate and QTime.
    if (v.size() != 19 || v[4] != '-' || v[7] != '-' || v[10] != ' ' || v[13] != ':' || v[16] != ':')
        return false;
    int n[6] = {};
    const int at[6] = {0, 5, 8, 11, 14, 17};
    const int len[6] = {4, 2, 2, 2, 2, 2};
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < len[k]; ++i) {
            const char c = v[at[k] + i];
            if (c < '0' || c > '9')
                return false;
            n[k] = n[k] * 10 + (c - '0');
        }
    d = QDate(n[0], n[1], n[2]);
    t = QTime(n[3], n[4], n[5]);
    return d.isValid() && t.isValid();
}

class TRowParser {
public:
    // FDefaultFormat is true only when the decode options carry the default format settings; only
    // then may a timestamp skip the text rule.
    TRowParser(const TLoadContext& ctx, const std::vector<int>& map, bool defaultFormat)
        : FCtx(ctx)
        , FMap(map)
        , FDefaultFormat(defaultFormat) {}

    // The rows were validated by the scanner, so only the shape needs walking here.
    qsizetype Load(QByteArrayView data) {
        // Returns the number of rows appended. The scanner results are not checked here, because a
        // Rows check on this same range has already passed.
        TScanner s(data.begin(), data.end());
        s.Eat('[');
        qsizetype r = 0;
        if (s.Eat(']'))
            return 0;
        do {
            s.Eat('[');
            const int target = FCtx.ds.AppendRowRaw();
            size_t i = 0;
            if (!s.Eat(']')) {
                do {
                    s.Ws();
                    const char* b = s.p;
                    // The first byte picks the cell kind for Cell: a quote, t, f, n, or otherwise
                    // a number.
                    const char kind = *b;
                    bool escaped = false;
                    if (kind == '"')
                        s.String(&escaped);
                    else
                        s.Scalar();
                    // Values past the answer's columns are scanned but dropped, and unmapped
                    // columns are skipped.
                    if (i < FMap.size() && FMap[i] >= 0)
                        Cell(target, FMap[i], kind, b, s.p, escaped);
                    ++i;
                } while (s.Eat(','));
                s.Eat(']');
            }
            // A row shorter than the mapped columns throws with the same message as the parsed
            // route.
            for (; i < FMap.size(); ++i)
                if (FMap[i] >= 0)
                    throw EDatabaseError(NoValueText(r, FCtx.ds.Fields(FMap[i])->FieldName()));
            FCtx.FinishRow(target, r);
            ++r;
        } while (s.Eat(','));
        return r;
    }

private:
    void Cell(int row, int col, char kind, const char* b, const char* e, bool escaped) const {
        // n is null and leaves the cell empty; a string is passed without its quotes; '-' and
        // digits go to Number.
        switch (kind) {
        case 'n':
            return;
        case 't':
        case 'f':
            FCtx.LoadBool(row, col, kind == 't');
            return;
        case '"':
            String(row, col, b + 1, e - 1, escaped);
            return;
        default:
            Number(row, col, QByteArrayView(b, e));
        }
    }

    void Number(int row, int col, QByteArrayView v) const {
        // Without a dot there are at most 15 digits, so the value fits a qint64, converts to
        // double exactly and is always integral.
        if (!v.contains('.')) {
            qint64 whole = 0;
            std::from_chars(v.begin(), v.end(), whole);
            FCtx.LoadNumber(row, col, static_cast<double>(whole), whole, true);
            return;
        }
        double d = 0;
        std::from_chars(v.begin(), v.end(), d);
        // The range test keeps the cast to qint64 defined. With it, "2.0" counts as the integer 2
        // and "2.5" does not, as in LoadCell.
        const bool integral = d >= -9.2e18 && d <= 9.2e18 && static_cast<double>(static_cast<qint64>(d)) == d;
        FCtx.LoadNumber(row, col, d, integral ? static_cast<qint64>(d) : 0, integral);
    }

    void String(int row, int col, const char* b, const char* e, bool escaped) const {
        // Escaped text is decoded first and then goes through the full text rule.
        if (escaped) {
            FCtx.LoadText(row, col, Unescape(b, e));
            return;
        }
        const QByteArrayView v(b, e);
        // Applies the same null test as IsNullText, on the bytes.
        if (v.isEmpty() || (v.size() == 4 && QLatin1StringView(v).compare(u"null", Qt::CaseInsensitive) == 0))
            return;
        const auto c = static_cast<size_t>(col);
        // Each typed shortcut stores what the text rule would give for that exact text; text that
        // does not fit the shortcut's shape falls through to LoadText below.
        switch (FCtx.kinds[c]) {
        case TStorageKind::Integer:
            if (IsPlainInteger(v)) {
                qint64 x = 0;
                std::from_chars(v.begin(), v.end(), x);
                FCtx.ds.SetCellInteger(row, col, x);
                return;
            }
            break;
        case TStorageKind::Float:
            if (IsPlainDecimal(v)) {
                double x = 0;
                std::from_chars(v.begin(), v.end(), x);
                FCtx.ds.SetCellFloat(row, col, x);
                return;
            }
            break;
        case TStorageKind::Text:
            // The raw bytes are ASCII without escapes, so the Latin-1 conversion is exact.
            FCtx.ds.SetCellText(row, col, QString::fromLatin1(v));
            return;
        case TStorageKind::DateTime:
            // Only the gateway's fixed timestamp shape is read directly; any other shape, or
            // non-default settings, goes through JsonTextToDateParts in LoadText.
            if (FDefaultFormat && FCtx.types[c] == TFieldType::ftTimeStamp) {
                QDate d;
                QTime t;
                if (PlainTimestamp(v, d, t)) {
                    FCtx.ds.SetCellDateParts(row, col, d, t);
                    return;
                }
            }
            break;
        default:
            break;
        }
        FCtx.LoadText(row, col, QString::fromLatin1(v));
    }

    const TLoadContext& FCtx;
    const std::vector<int>& FMap;
    bool FDefaultFormat;
};

QJsonValue ParseSmall(QByteArrayView raw) {
    // An empty view means the member was absent and becomes Undefined, as QJsonObject::value gives
    // for a missing key, so PrepareTarget treats both routes alike.
    if (raw.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    // Wrapping the bytes in brackets lets any value, scalars included, parse as a document.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + raw.toByteArray() + "]");
    return doc.array().at(0);
}

} // namespace

QByteArray TJsonAnswerScan::ErrorDocument() const {
    // Builds an object holding only the error member's raw value, or an empty object when the
    // answer had none.
    return error.isEmpty() ? QByteArray("{}") : "{\"error\":" + error.toByteArray() + "}";
}

bool ScanJsonAnswer(const QByteArray& answer, TJsonAnswerScan& scan) {
    // Returns false when the byte route refuses the answer: not a single object, invalid for the
    // strict scanner, a repeated known key, a data array that is not rows of scalars, or anything
    // after the closing brace. The views stored in scan point into answer, which must outlive
    // them.
    scan = TJsonAnswerScan{};
    TScanner s(answer.constData(), answer.constData() + answer.size());
    if (!s.Eat('{'))
        return false;
    // Indexed like keys below: error, names, types, sizes, data.
    std::array<bool, 5> seen{};
    if (!s.Eat('}')) {
        do {
            s.Ws();
            const char* keyStart = s.p;
            bool escaped = false;
            if (!s.String(&escaped))
                return false;
            const char* keyEnd = s.p - 1; // the closing quote
            if (!s.Eat(':'))
                return false;
            // An escaped key is compared by its decoded text.
            const QString key = escaped ? Unescape(keyStart + 1, keyEnd)
                                        : QString::fromLatin1(QByteArrayView(keyStart + 1, keyEnd));
            static const std::array<QString, 5> keys = {QStringLiteral("error"), KeyNames, KeyTypes, KeySizes,
                                                        KeyData};
            const auto hit = std::find(keys.begin(), keys.end(), key);
            s.Ws();
            const char* valueStart = s.p;
            // Unknown members are validated and skipped.
            if (hit == keys.end()) {
                if (!s.Value(1))
                    return false;
                continue;
            }
            const auto k = static_cast<size_t>(hit - keys.begin());
            if (seen[k])
                return false; // a repeated key: let the general parser decide which one counts
            seen[k] = true;
            // The rows check runs on a copy of the scanner, so on failure s is unchanged and the
            // value is scanned again as general JSON. Data that is not an array is kept without
            // rows, while an array of any other shape is refused.
            if (k == 4) {
                // Rows of anything but scalars go the general way.
                TScanner rows(s.p, s.end);
                if (rows.Rows()) {
                    scan.dataIsRows = true;
                    s.p = rows.p;
                } else if (!s.Value(1)) {
                    return false;
                } else if (*valueStart == '[') {
                    return false;
                }
            } else if (!s.Value(1)) {
                return false;
            }
            // The stored view runs from the value's first byte to just past its last, without
            // surrounding whitespace.
            const QByteArrayView raw(valueStart, s.p);
            switch (k) {
            case 0:
                scan.error = raw;
                break;
            case 1:
                scan.names = raw;
                break;
            case 2:
                scan.types = raw;
                break;
            case 3:
                scan.sizes = raw;
                break;
            default:
                scan.data = raw;
            }
        } while (s.Eat(','));
        if (!s.Eat('}'))
            return false;
    }
    s.Ws();
    // Only whitespace may follow the object.
    return s.p == s.end;
}

void DecodeScannedAnswer(const TJsonAnswerScan& scan, TClientDataSet& target,
                         const TJsonDecodeOptions& options, int& maxUid) {
    // Expects scan from a successful ScanJsonAnswer. It mirrors DecodeJsonDataSet: the small
    // metadata members are parsed as JSON, the rows are read straight from the bytes, maxUid ends
    // as rows - 1, and any failure closes the target before rethrowing.
    try {
        const std::vector<int> map = PrepareTarget(target, ParseSmall(scan.names), ParseSmall(scan.types),
                                                   ParseSmall(scan.sizes), options, maxUid);
        if (scan.dataIsRows && target.FieldDefs().Count() > 0) {
            qsizetype rows = 0;
            {
                ControlsDetached detached(target);
                const TLoadContext ctx(target, options);
                rows = TRowParser(ctx, map, options.Format == TJsonFormatSettings{}).Load(scan.data);
            }
            // Zero rows give -1; data that is not rows leaves the 0 set by PrepareTarget.
            maxUid = static_cast<int>(rows) - 1;
            if (target.RecordCount() > 0)
                target.First();
        }
    } catch (...) {
        target.Close();
        throw;
    }
}

// ---------------------------------------------------------------- TDBHTTP entry points

TJsonDecodeOptions JsonDecodeOptions(const IIntegerArrayPtr& FielsArray, const TJsonFormatSettings& Format) {
    TJsonDecodeOptions o;
    o.Format = Format;
    // Without an array, FieldSizes stays empty and BuildDefinitions reads field_size. With one, a
    // name the array lacks gives nullopt, which BuildDefinitions turns into 0 and then into
    // MinTextSize.
    if (FielsArray) {
        o.FieldSizes = [FielsArray](const QString& name) -> std::optional<int> {
            if (!FielsArray->Exist(name))
                return std::nullopt;
            return FielsArray->Item(name);
        };
    }
    return o;
}

std::unique_ptr<TClientDataSet> TDBHTTP::JsonToDataSet(const QJsonObject* jsObject,
                                                       const IIntegerArrayPtr& FielsArray,
                                                       const TJsonFormatSettings& Format) {
    // The row count minus one goes into FMaxUid.
    return DecodeJsonDataSet(jsObject, JsonDecodeOptions(FielsArray, Format), FMaxUid);
}

bool TDBHTTP::JsonToDataSet(const QJsonObject* jsObject, const IIntegerArrayPtr& FielsArray,
                            TClientDataSet& pDataSet, const TJsonFormatSettings& Format) {
    // Fills pDataSet in place; returns false only when jsObject is null.
    return DecodeJsonDataSet(jsObject, pDataSet, JsonDecodeOptions(FielsArray, Format), FMaxUid);
}
