#include "uExchDBJson.h"

#include "uExchDB.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <algorithm>
#include <array>

namespace {

const QString KeyNames = QStringLiteral("field_names");
const QString KeyTypes = QStringLiteral("field_type");
const QString KeySizes = QStringLiteral("field_size");
const QString KeyData = QStringLiteral("data");
const QString FieldUid = QStringLiteral("uid");
const QString FieldCheck = QStringLiteral("check");

// Text columns narrower than this are widened: the server's sizes are often those of a view
// column that the grid shows with more room.
constexpr int MinTextSize = 250;
constexpr int DefaultTextSize = 50;

bool ReadNumber(QStringView s, int& v) {
    bool ok = false;
    v = s.toInt(&ok);
    return ok;
}

// Position of year, month and day in the short date format, e.g. {0,1,2} for "yyyy-mm-dd".
std::array<int, 3> DateOrder(const QString& format) {
    const QString f = format.toLower();
    std::array<std::pair<qsizetype, int>, 3> pos = {
        {{f.indexOf(u'y'), 0}, {f.indexOf(u'm'), 1}, {f.indexOf(u'd'), 2}}};
    std::stable_sort(pos.begin(), pos.end(), [](auto a, auto b) { return a.first < b.first; });
    return {pos[0].second, pos[1].second, pos[2].second};
}

bool AllDigits(QStringView s) {
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

std::optional<QTime> ReadTime(QStringView s, const TJsonFormatSettings& fmt) {
    const auto parts = s.split(fmt.TimeSeparator);
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    int h = 0, m = 0, sec = 0, ms = 0;
    if (!AllDigits(parts[0]) || !AllDigits(parts[1]) || !ReadNumber(parts[0], h) || !ReadNumber(parts[1], m))
        return std::nullopt;
    if (parts.size() == 3) {
        QStringView secText = parts[2];
        qsizetype dot = secText.indexOf(u'.');
        if (dot < 0 && fmt.DecimalSeparator != u'.')
            dot = secText.indexOf(fmt.DecimalSeparator);
        if (dot >= 0) {
            QStringView frac = secText.mid(dot + 1);
            secText = secText.left(dot);
            if (!AllDigits(frac))
                return std::nullopt;
            frac = frac.left(3);
            ReadNumber(frac, ms);
            for (qsizetype i = frac.size(); i < 3; ++i)
                ms *= 10;
        }
        if (!AllDigits(secText) || !ReadNumber(secText, sec))
            return std::nullopt;
    }
    const QTime t(h, m, sec, ms);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

} // namespace

std::optional<QDateTime> JsonTextToDateTime(QStringView text, const TJsonFormatSettings& fmt) {
    const QStringView t = text.trimmed();
    qsizetype split = t.indexOf(u' ');
    if (split < 0)
        split = t.indexOf(u'T');
    const QStringView datePart = split < 0 ? t : t.left(split);
    const auto pieces = datePart.split(fmt.DateSeparator);
    if (pieces.size() != 3)
        return std::nullopt;
    const auto order = DateOrder(fmt.ShortDateFormat);
    std::array<int, 3> ymd{};
    for (int k = 0; k < 3; ++k) {
        const QStringView p = pieces[k];
        if (!AllDigits(p) || p.size() > 4 ||
            !ReadNumber(p, ymd[static_cast<size_t>(order[static_cast<size_t>(k)])]))
            return std::nullopt;
    }
    const QDate date(ymd[0], ymd[1], ymd[2]);
    if (!date.isValid())
        return std::nullopt;
    if (split < 0)
        return QDateTime(date, QTime(0, 0));
    const auto time = ReadTime(t.mid(split + 1).trimmed(), fmt);
    if (!time)
        return std::nullopt;
    return QDateTime(date, *time);
}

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

bool IsNullText(const QString& v) {
    return v.isEmpty() || v.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0;
}

// One cell. Typed JSON values take a direct route where the result is the same as the text
// conversion; anything else goes through the text, as the protocol describes.
void LoadCell(TClientDataSet& ds, int row, int col, TFieldType type, TStorageKind kind, const QJsonValue& v,
              const TJsonFormatSettings& fmt) {
    if (v.isNull())
        return; // rows start as nulls
    if (v.isDouble()) {
        if (kind == TStorageKind::Float) {
            ds.SetCellFloat(row, col, v.toDouble());
            return;
        }
        if (kind == TStorageKind::Integer) {
            const double d = v.toDouble();
            const qint64 whole = v.toInteger();
            if (static_cast<double>(whole) == d) {
                ds.SetCellInteger(row, col, whole);
                return;
            }
        }
    } else if (v.isBool() && kind == TStorageKind::Boolean) {
        ds.SetCellBoolean(row, col, v.toBool());
        return;
    }
    const QString text = JsonCellText(v);
    if (IsNullText(text))
        return;
    if (type == TFieldType::ftTimeStamp) {
        const auto dt = JsonTextToDateTime(text, fmt);
        if (!dt)
            throw EDatabaseError(QStringLiteral("'%1' is not a valid date and time").arg(text));
        ds.SetCellDateTime(row, col, *dt);
        return;
    }
    ds.SetCellText(row, col, text);
}

bool OnUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void LoadRows(const QJsonArray& data, const std::vector<int>& map, const TJsonDecodeOptions& options,
              TClientDataSet& ds) {
    const int uidCol = ds.FindField(FieldUid) ? ds.FindField(FieldUid)->Index() : -1;
    const int checkCol = ds.FindField(FieldCheck) ? ds.FindField(FieldCheck)->Index() : -1;
    std::vector<TFieldType> types;
    std::vector<TStorageKind> kinds;
    for (int c = 0; c < ds.FieldCount(); ++c) {
        types.push_back(ds.Fields(c)->DataType());
        kinds.push_back(StorageKindOf(types.back()));
    }
    const bool uiThread = OnUiThread();
    const int interval = std::max(1, options.EventRowInterval);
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
                throw EDatabaseError(QStringLiteral("Row %1 of the answer has no value for column %2")
                                         .arg(r)
                                         .arg(ds.Fields(col)->FieldName()));
            const auto c = static_cast<size_t>(col);
            LoadCell(ds, target, col, types[c], kinds[c], row[static_cast<qsizetype>(i)], options.Format);
        }
        if (uidCol >= 0)
            ds.SetCellInteger(target, uidCol, r);
        if (checkCol >= 0)
            ds.SetCellBoolean(target, checkCol, false);
        // Keep the window painted during a long load, but only every few thousand rows (a
        // round of events costs more than decoding a row) and never user input: a click that
        // re-queried this very dataset halfway through its load would corrupt it. A worker
        // thread has no business with the UI's events at all.
        if (uiThread && (r + 1) % interval == 0)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

} // namespace

bool DecodeJsonDataSet(const QJsonObject* answer, TClientDataSet& target, const TJsonDecodeOptions& options,
                       int& maxUid) {
    if (!answer)
        return false;
    try {
        if (target.Active() && target.RecordCount() > 0) {
            target.EmptyDataSet();
            target.Close();
            target.Open();
        }
        maxUid = 0;
        const QJsonValue names = answer->value(KeyNames);
        const QJsonValue sizes = answer->value(KeySizes);
        const QJsonValue types = answer->value(KeyTypes);
        if (names.isArray() && sizes.isArray() && types.isArray() && target.FieldDefs().Count() == 0)
            BuildDefinitions(names.toArray(), types.toArray(), sizes.toArray(), options, target);
        // A dataset with definitions that was closed (e.g. by an earlier failed load) reopens,
        // so rows always land in a dataset that can hold them.
        if (!target.Active() && target.FieldDefs().Count() > 0)
            target.Open();
        const std::vector<int> map = ColumnMap(names.toArray(), target);
        const QJsonValue data = answer->value(KeyData);
        if (data.isArray() && target.FieldDefs().Count() > 0) {
            const QJsonArray rows = data.toArray();
            {
                ControlsDetached detached(target);
                LoadRows(rows, map, options, target);
            }
            maxUid = static_cast<int>(rows.size()) - 1;
            if (target.RecordCount() > 0)
                target.First();
        }
        return true;
    } catch (...) {
        target.Close();
        throw;
    }
}

std::unique_ptr<TClientDataSet> DecodeJsonDataSet(const QJsonObject* answer,
                                                  const TJsonDecodeOptions& options, int& maxUid) {
    if (!answer)
        return nullptr;
    auto ds = std::make_unique<TClientDataSet>();
    DecodeJsonDataSet(answer, *ds, options, maxUid);
    return ds;
}

// ---------------------------------------------------------------- TDBHTTP entry points

namespace {
TJsonDecodeOptions OptionsFor(const IIntegerArrayPtr& FielsArray, const TJsonFormatSettings& Format) {
    TJsonDecodeOptions o;
    o.Format = Format;
    if (FielsArray) {
        o.FieldSizes = [FielsArray](const QString& name) -> std::optional<int> {
            if (!FielsArray->Exist(name))
                return std::nullopt;
            return FielsArray->Item(name);
        };
    }
    return o;
}
} // namespace

std::unique_ptr<TClientDataSet> TDBHTTP::JsonToDataSet(const QJsonObject* jsObject,
                                                       const IIntegerArrayPtr& FielsArray,
                                                       const TJsonFormatSettings& Format) {
    return DecodeJsonDataSet(jsObject, OptionsFor(FielsArray, Format), FMaxUid);
}

bool TDBHTTP::JsonToDataSet(const QJsonObject* jsObject, const IIntegerArrayPtr& FielsArray,
                            TClientDataSet& pDataSet, const TJsonFormatSettings& Format) {
    return DecodeJsonDataSet(jsObject, pDataSet, OptionsFor(FielsArray, Format), FMaxUid);
}
