// 100 000 rows x 20 columns (integers, escaped Cyrillic texts, floats, timestamps, nulls):
// time and peak memory of each way of reading the answer. Each measurement runs in a child
// process of its own so that peak memory figures do not mix.

#include "TClientDataSet.h"
#include "uExchDB.h"
#include "uExchDBJson.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>

#ifdef SILVA_HAVE_SIMDJSON
#include <simdjson.h>
#endif

#include <cstdio>
#include <malloc.h>

namespace {

// Every route must decode exactly this many rows, or the child aborts.
constexpr int Rows = 100000;

// Resident memory figures of this process, in KiB.
qint64 StatusKiB(const char* key) {
    // Returns the first number after the key, the kB figure: "VmRSS:   12345 kB" gives 12345. A
    // missing file or key gives -1.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QByteArray Escaped(const QString& s) {
    QByteArray out;
    for (const QChar c : s) {
        if (c.unicode() < 0x80 && c != u'"' && c != u'\\')
            out += char(c.unicode());
        else
            out += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    }
    return out;
}

QByteArray MakeAnswer() {
    const QStringList words = {"Сосна обыкновенная",
                               "Ель",
                               "Берёза пушистая",
                               "Осина",
                               "Дуб черешчатый",
                               "Лиственница сибирская",
                               "Пиловочник 1 сорт",
                               "Балансы",
                               "Дрова"};
    // The answer has the shape field_names, field_type, field_size and data, and every value in it
    // is a string or null.
    QByteArray a = R"({"error":[],"field_names":[)";
    QByteArray types, sizes;
    // The columns are 4 ftInteger, 1 ftLargeint, 6 ftString (5–9 and 19), 4 ftFloat, 3
    // ftTimeStamp, 1 ftDate and 1 ftBoolean.
    const char* kinds[20] = {"ftInteger",   "ftInteger",   "ftInteger", "ftInteger", "ftLargeint",
                             "ftString",    "ftString",    "ftString",  "ftString",  "ftString",
                             "ftFloat",     "ftFloat",     "ftFloat",   "ftFloat",   "ftTimeStamp",
                             "ftTimeStamp", "ftTimeStamp", "ftDate",    "ftBoolean", "ftString"};
    for (int c = 0; c < 20; ++c) {
        a += (c ? "," : "") + QByteArray("\"col_") + QByteArray::number(c) + "\"";
        types += (c ? ",\"" : "\"") + QByteArray(kinds[c]) + "\"";
        sizes += (c ? ",\"" : "\"") + QByteArray("100") + "\"";
    }
    a += R"(],"field_type":[)" + types + R"(],"field_size":[)" + sizes + R"(],"data":[)";
    // The fixed seed makes every child process build the identical answer.
    QRandomGenerator rnd(42);
    for (int r = 0; r < Rows; ++r) {
        a += r ? ",[" : "[";
        for (int c = 0; c < 20; ++c) {
            if (c)
                a += ',';
            if (rnd.bounded(10) == 0) { // about one value in ten is null
                // Half of the null cases are JSON null and half are empty strings.
                a += rnd.bounded(2) ? "null" : "\"\"";
                continue;
            }
            const QByteArray kind = kinds[c];
            if (kind == "ftInteger" || kind == "ftLargeint")
                a += '"' + QByteArray::number(rnd.bounded(1000000)) + '"';
            else if (kind == "ftString")
                a += '"' + Escaped(words[rnd.bounded(words.size())] + " " + QString::number(r)) + '"';
            else if (kind == "ftFloat")
                a += '"' + QByteArray::number(rnd.bounded(100000) / 100.0, 'f', 2) + '"';
            else if (kind == "ftTimeStamp")
                a += QStringLiteral("\"2024-%1-%2 %3:%4:%5\"")
                         .arg(rnd.bounded(1, 13), 2, 10, QChar('0'))
                         .arg(rnd.bounded(1, 29), 2, 10, QChar('0'))
                         .arg(rnd.bounded(24), 2, 10, QChar('0'))
                         .arg(rnd.bounded(60), 2, 10, QChar('0'))
                         .arg(rnd.bounded(60), 2, 10, QChar('0'))
                         .toUtf8();
            else if (kind == "ftDate")
                a += "\"2023-0" + QByteArray::number(rnd.bounded(1, 10)) + "-15\"";
            else
                a += rnd.bounded(2) ? "\"true\"" : "\"false\"";
        }
        a += ']';
    }
    a += "]}";
    return a;
}

struct Figures {
    double ms = 0;
    qint64 peakKiB = 0;     // peak resident growth during the run
    qint64 retainedKiB = 0; // resident growth that stays with the result
    qint64 dataBytes = 0;   // the dataset's own count of its rows' memory
    qint64 heapBytes = 0;   // heap in use afterwards that the result holds (malloc's count)
};

// The resident and malloc baselines are taken before the clock starts. Each route then sets its
// own time, and the peak is read last.
Figures Measure(const QString& mode, const QByteArray& answer) {
    Figures f;
    const qint64 before = StatusKiB("VmRSS:");
    const auto heapBefore = static_cast<qint64>(mallinfo2().uordblks);
    QElapsedTimer t;
    t.start();
    std::unique_ptr<TClientDataSet> ds;
    // JSON parse only, with retained memory read while the document is still alive.
    if (mode == u"qjson") {
        const QJsonDocument doc = QJsonDocument::fromJson(answer);
        f.ms = t.nsecsElapsed() / 1e6;
        f.retainedKiB = StatusKiB("VmRSS:") - before;
        if (!doc.isObject())
            std::abort();
    } else if (mode == u"decode" || mode == u"decode-only") {
        // "decode": the protocol's whole route (ToJSONObject, then JsonToDataSet);
        // "decode-only": the dataset part alone after a plain parse.
        TDBHTTP http;
        std::optional<QJsonObject> obj;
        if (mode == u"decode") {
            obj = TDBHTTP::ToJSONObject(answer);
        } else {
            // For decode-only the parse happens before t.restart, so only the dataset build is
            // timed.
            obj = QJsonDocument::fromJson(answer).object();
            t.restart();
        }
        ds = http.JsonToDataSet(&*obj, nullptr, TJsonFormatSettings{});
        f.ms = t.nsecsElapsed() / 1e6;
        // The parsed tree is freed before retained memory is read, so only the dataset counts.
        obj.reset();
        f.retainedKiB = StatusKiB("VmRSS:") - before;
        f.dataBytes = ds->DataBytes();
        // uordblks is malloc's count of bytes in use, so this is the heap the dataset still holds.
        f.heapBytes = static_cast<qint64>(mallinfo2().uordblks) - heapBefore;
        if (ds->RecordCount() != Rows)
            std::abort();
    } else if (mode == u"bytes") {
        // What a call does with a plain answer: one scan, then the rows straight into columns.
        TJsonAnswerScan scan;
        if (!ScanJsonAnswer(answer, scan))
            std::abort();
        ds = std::make_unique<TClientDataSet>();
        int maxUid = 0;
        // maxUid is only an out-argument that this benchmark does not read.
        DecodeScannedAnswer(scan, *ds, TJsonDecodeOptions{}, maxUid);
        f.ms = t.nsecsElapsed() / 1e6;
        f.retainedKiB = StatusKiB("VmRSS:") - before;
        f.dataBytes = ds->DataBytes();
        f.heapBytes = static_cast<qint64>(mallinfo2().uordblks) - heapBefore;
        if (ds->RecordCount() != Rows)
            std::abort();
    } else if (mode == u"simdjson") {
#ifdef SILVA_HAVE_SIMDJSON
        simdjson::dom::parser parser;
        // The padded copy is made before t.restart, so only the parse is timed.
        const simdjson::padded_string padded(answer.constData(), static_cast<size_t>(answer.size()));
        t.restart();
        const simdjson::dom::element doc = parser.parse(padded);
        f.ms = t.nsecsElapsed() / 1e6;
        if (!doc.is_object())
            std::abort();
#else
        // -1 marks simdjson as absent, and the ratio against it is then skipped.
        f.ms = -1;
#endif
    }
    // VmHWM minus the starting VmRSS; clearing the peak in main first keeps MakeAnswer's own peak
    // out.
    f.peakKiB = StatusKiB("VmHWM:") - before;
    return f;
}

} // namespace

// Runs in two roles. With --mode X it is a child that measures one route and prints six numbers.
// Without it, it is the parent that runs each route three times in fresh processes and keeps the
// fastest.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == u"--mode") {
        const QByteArray answer = MakeAnswer();
        // Touch the answer and reset the peak so that only the measured work counts.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        const Figures f = Measure(args[2], answer);
        // The order is ms, peak, retained, dataset bytes, answer size and heap; the parent reads
        // index 4 as the answer size and index 5 as the heap.
        out << f.ms << ' ' << f.peakKiB << ' ' << f.retainedKiB << ' ' << f.dataBytes << ' ' << answer.size()
            << ' ' << f.heapBytes << Qt::endl;
        return 0;
    }
    const int repeats = 3;
    QMap<QString, Figures> best;
    qint64 answerBytes = 0;
    for (const QString mode : {"qjson", "decode", "decode-only", "bytes", "simdjson"}) {
        for (int i = 0; i < repeats; ++i) {
            QProcess p;
            p.start(app.applicationFilePath(), {"--mode", mode});
            p.waitForFinished(-1);
            const QList<QByteArray> v = p.readAllStandardOutput().trimmed().split(' ');
            // Fewer than six numbers, for example after an abort, marks the mode as failed and
            // ends its repeats.
            if (v.size() < 6) {
                out << mode << ": failed\n";
                break;
            }
            Figures f{v[0].toDouble(), v[1].toLongLong(), v[2].toLongLong(), v[3].toLongLong(),
                      v[5].toLongLong()};
            answerBytes = v[4].toLongLong();
            // The fastest run wins, and its memory figures are kept with it.
            if (!best.contains(mode) || f.ms < best[mode].ms)
                best[mode] = f;
        }
    }
    const double answerMiB = answerBytes / 1048576.0;
    out << QStringLiteral("answer: %1 rows x 20 columns, %2 MiB\n").arg(Rows).arg(answerMiB, 0, 'f', 1);
    // QMap prints the modes in key order, not in the order they ran.
    for (auto it = best.cbegin(); it != best.cend(); ++it)
        out << QStringLiteral("%1: %2 ms, peak +%3 MiB, retained +%4 MiB%5\n")
                   .arg(it.key(), -12)
                   .arg(it->ms, 8, 'f', 1)
                   .arg(it->peakKiB / 1024.0, 0, 'f', 1)
                   .arg(it->retainedKiB / 1024.0, 0, 'f', 1)
                   .arg(
                       it->dataBytes
                           ? QStringLiteral(", dataset rows %1 MiB").arg(it->dataBytes / 1048576.0, 0, 'f', 1)
                           : QString());
    const double q = best.value("qjson").ms;
    // Ratios are printed only when the qjson parse was measured: decode at 300 ms against qjson at
    // 100 ms prints 3.00.
    if (q > 0) {
        const auto ratio = [&](const char* label, double v, const char* goal = "") {
            out << QStringLiteral("%1 = %2 %3\n")
                       .arg(QString::fromLatin1(label), -34)
                       .arg(v, 0, 'f', 2)
                       .arg(goal);
        };
        ratio("general route / qjson parse", best["decode"].ms / q);
        ratio("byte route / qjson parse", best["bytes"].ms / q, "(goal <= 3)");
        ratio("rows from parsed tree / qjson parse", best["decode-only"].ms / q);
        if (best.value("simdjson").ms > 0)
            ratio("byte route / simdjson parse", best["bytes"].ms / best["simdjson"].ms);
        // Heap and peak figures are set against the answer's size in bytes.
        ratio("byte route heap held / answer", best["bytes"].heapBytes / double(answerBytes), "(goal <= 2)");
        ratio("general route heap held / answer", best["decode"].heapBytes / double(answerBytes));
        ratio("dataset rows / answer", double(best["bytes"].dataBytes) / answerBytes);
        ratio("byte route peak / answer", best["bytes"].peakKiB * 1024.0 / answerBytes);
        ratio("general route peak / answer", best["decode"].peakKiB * 1024.0 / answerBytes);
    }
    return 0;
}
