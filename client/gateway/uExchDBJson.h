#pragma once
// Turning the result set of an answer into a dataset. TDBHTTP::JsonToDataSet is the protocol's
// entry point; the functions here are the same work without a TDBHTTP, for the loaders that
// hold their own settings (background calls, silva-cli, the benchmark).

#include "TClientDataSet.h"
#include "TJsonFormatSettings.h"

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

// Target handling of the protocol: a target holding rows is emptied and reopened; a target
// without definitions gets them from the answer; one with definitions keeps its columns.
// Returns false (target untouched) when there is no answer object. On failure the target is left
// closed and the EDatabaseError passes on.
bool DecodeJsonDataSet(const QJsonObject* answer, TClientDataSet& target, const TJsonDecodeOptions& options,
                       int& maxUid);

// The same into a new dataset; nothing when there is no answer object.
std::unique_ptr<TClientDataSet> DecodeJsonDataSet(const QJsonObject* answer,
                                                  const TJsonDecodeOptions& options, int& maxUid);

// Text of a value as the decoder sees it: a string's text, a number's text, "true"/"false",
// "null", compact JSON for nested objects and arrays.
QString JsonCellText(const QJsonValue& v);
