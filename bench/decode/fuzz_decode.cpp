// libFuzzer target: arbitrary answer bytes through both decoding routes. Neither may crash, and
// whenever the byte route takes an answer it must give exactly what the general route gives.

#include "TClientDataSet.h"
#include "uExchDB.h"
#include "uExchDBJson.h"

#include <cstdint>
#include <cstdlib>

namespace {

QString Outcome(const std::function<std::unique_ptr<TClientDataSet>(int&)>& decode) {
    // maxUid starts at -7 and is printed first, so a route that sets it and one that leaves it
    // untouched give different outcomes.
    int maxUid = -7;
    try {
        const auto ds = decode(maxUid);
        if (!ds)
            return QStringLiteral("none");
        // The outcome is maxUid, then one name:type:size entry per field, then one line per record
        // with its cells, where a null cell is shown as "~".
        QString out = QString::number(maxUid) + u'\n';
        for (int c = 0; c < ds->FieldCount(); ++c)
            out += ds->Fields(c)->FieldName() + u':' + FieldTypeName(ds->Fields(c)->DataType()) + u':' +
                   QString::number(ds->Fields(c)->Size()) + u',';
        for (int r = 0; r < ds->RecordCount(); ++r) {
            out += u'\n';
            for (int c = 0; c < ds->FieldCount(); ++c)
                out += (ds->CellIsNull(r, c) ? QStringLiteral("~") : ds->CellText(r, c)) + u'|';
        }
        return out;
    } catch (const EDatabaseError& e) {
        return QStringLiteral("failed: ") + e.Message();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray answer(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString general = Outcome([&](int& maxUid) -> std::unique_ptr<TClientDataSet> {
        const auto obj = TDBHTTP::ToJSONObject(answer);
        // When the answer does not parse into an object, null is passed, so the general route
        // still runs on every input.
        return DecodeJsonDataSet(obj ? &*obj : nullptr, TJsonDecodeOptions{}, maxUid);
    });
    TJsonAnswerScan scan;
    // Only answers that the scan accepts are compared; all other inputs are checked only for not
    // crashing.
    if (!ScanJsonAnswer(answer, scan))
        return 0;
    const QString bytes = Outcome([&](int& maxUid) {
        // This route always fills a new data set and never gives "none", so an answer the general
        // route rejects but the scan accepts aborts below.
        auto ds = std::make_unique<TClientDataSet>();
        DecodeScannedAnswer(scan, *ds, TJsonDecodeOptions{}, maxUid);
        return ds;
    });
    if (general != bytes) {
        std::fprintf(stderr, "routes differ\n--- general\n%s\n--- bytes\n%s\n", qPrintable(general),
                     qPrintable(bytes));
        // The abort makes libFuzzer keep this input as a crash.
        std::abort();
    }
    return 0;
}
