#pragma once
// Turning the result set of an answer into a dataset. TDBHTTP::JsonToDataSet is the protocol's
// entry point; the functions here are the same work without a TDBHTTP, for the loaders that
// hold their own settings (background calls, silva-cli, the benchmark).

#include "TClientDataSet.h"
#include "TJsonFormatSettings.h"
#include "uArrayV.h"

#include <QByteArrayView>
#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>

// Size of a text column by name; nothing when the map has no entry for it.
using TFieldSizeLookup = std::function<std::optional<int>(const QString& name)>;

struct TJsonDecodeOptions {
    TJsonFormatSettings Format;
    TFieldSizeLookup FieldSizes; // empty: take "field_size" from the answer
    // Rows between two rounds of pending paint events when decoding on the UI thread.
    int EventRowInterval = 2000;
};

// Options of a call: its session's format, and the form's field-size map when it passes one.
TJsonDecodeOptions JsonDecodeOptions(const IIntegerArrayPtr& FielsArray, const TJsonFormatSettings& Format);

// Target handling of the protocol: a target holding rows is emptied and reopened; a target
// without definitions gets them from the answer; one with definitions keeps its columns.
// Returns false (target untouched) when there is no answer object. On failure the target is left
// closed and the EDatabaseError passes on.
bool DecodeJsonDataSet(const QJsonObject* answer, TClientDataSet& target, const TJsonDecodeOptions& options,
                       int& maxUid);

// The same into a new dataset; nothing when there is no answer object.
std::unique_ptr<TClientDataSet> DecodeJsonDataSet(const QJsonObject* answer,
                                                  const TJsonDecodeOptions& options, int& maxUid);

// The answer read straight from its bytes, for large result sets: one validating pass that finds
// the top-level keys, then the rows parsed directly into the columns. Only plain answers take
// this route (7-bit text, rows of scalar values, nothing a general JSON parser might read
// differently); ScanJsonAnswer refuses everything else and the caller takes the general route,
// so both routes always give the same dataset.
struct TJsonAnswerScan {
    QByteArrayView error;               // raw value of "error", empty when absent
    QByteArrayView names, types, sizes; // raw values of the description keys
    QByteArrayView data;                // raw value of "data"
    bool dataIsRows = false;            // "data" is an array of arrays of scalars
    // {"error": ...} or {}: what the error-list reader needs, without the rows.
    QByteArray ErrorDocument() const;
};
bool ScanJsonAnswer(const QByteArray& answer, TJsonAnswerScan& scan);
// Same contract as DecodeJsonDataSet with an answer object.
void DecodeScannedAnswer(const TJsonAnswerScan& scan, TClientDataSet& target,
                         const TJsonDecodeOptions& options, int& maxUid);

// Text of a value as the decoder sees it: a string's text, a number's text, "true"/"false",
// "null", compact JSON for nested objects and arrays.
QString JsonCellText(const QJsonValue& v);
