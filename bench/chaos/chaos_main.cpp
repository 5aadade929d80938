// The chaos run: several headless clients save many edits through a relay that breaks
// connections, while the gateway and PostgreSQL are stopped and started at random moments.
// At the end every edit must be in the database exactly once or still queued in its client,
// and nothing else may have been written.
//
//   scripts/with-stack build/bin/silva_chaos [--clients N] [--seconds S] [--seed X]
//
// It needs SILVA_STACK_URL, SILVA_CA_FILE and SILVA_VAR (set by scripts/with-stack) and SILVA_STACK_SCRIPT
// (scripts/stack, which stops and starts the parts of that stack). Exit code 0 only when no
// edit was doubled or lost.

#include "TChaosClient.h"
#include "TChaosController.h"
#include "TFaultProxy.h"
#include "uExchDB.h"
#include "uMessages.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Counts what the transport and the savers would have shown; the first few go to stderr.
class TCountingHandler : public TMessageHandler {
public:
    // Every message is counted and the first five are printed. A plain OK message is answered mrOk
    // and any other is answered mrNo, so no message waits for a user.
    int show(const TMessageRequest& r) override {
        if (++FShown <= 5)
            std::fprintf(stderr, "chaos: message %s: %s\n", qPrintable(r.caption), qPrintable(r.message));
        return r.flags == mfOk ? mrOk : mrNo;
    }
    int Shown() const { return FShown; }

private:
    int FShown = 0;
};

// Logs in as admin through the given URL, using the default retry policy. An empty token means
// failure and is reported with the first 300 bytes of the response.
QString Login(const QString& url, int number) {
    TDBHTTP request;
    request.type_mes = QStringLiteral("authorisation");
    request.request_id = TDBHTTP::GenerateRequest_ID(12);
    request.shema = QStringLiteral("silva");
    request.name_func = QStringLiteral("get_datauser");
    request.username = QStringLiteral("admin");
    request.password = HashPassword(QStringLiteral("admin"));
    request.SetRetryPolicy(TRetryPolicy{});
    QByteArray response;
    request.HttpRequest(url, request.CreateRequest(), response);
    const QString token =
        request.GetValueFromJSON(response, QStringLiteral("server"), 0, QStringLiteral("token"));
    if (token.isEmpty())
        std::fprintf(stderr, "chaos: client %d could not log in: %s\n", number,
                     response.left(300).constData());
    return token;
}

// Rows of this run in the database: book ("b" banks, "n" news) -> id -> tag.
bool ReadDatabase(const QString& script, const QString& run, QMap<QString, QMap<int, QString>>& rows) {
    // psql with -tA and -F| prints bare rows as book|id|tag. In LIKE, '%%' acts as one wildcard,
    // so only rows whose tag starts with this run and a dash are read.
    QProcess p;
    p.start(script,
            {QStringLiteral("psql"), QStringLiteral("-tA"), QStringLiteral("-F|"), QStringLiteral("-c"),
             QStringLiteral("SELECT 'b', bank_id, full_name FROM silva.banks WHERE full_name LIKE '%1-%%' "
                            "UNION ALL SELECT 'n', news_id, title FROM silva.news WHERE title LIKE '%1-%%'")
                 .arg(run)});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::fprintf(stderr, "chaos: reading the database failed: %s\n",
                     p.readAllStandardError().constData());
        return false;
    }
    // Lines without exactly three cells, such as the empty last line, are skipped.
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> cells = line.trimmed().split('|');
        if (cells.size() == 3)
            rows[QString::fromUtf8(cells[0])][cells[1].toInt()] = QString::fromUtf8(cells[2]);
    }
    return true;
}

// The check's three counts: duplicates, lost edits, and queued edits already found in the
// database.
struct TVerdict {
    int duplicates = 0;
    int lost = 0;
    int queuedInDatabase = 0;
};

// Every row a client believes saved must hold its last saved tag (or one of its edits still
// queued); every deleted one must be gone; every other row of the run must come from an insert
// still queued. Anything else is a doubled or a lost edit.
TVerdict Check(const std::vector<std::unique_ptr<TChaosClient>>& clients,
               QMap<QString, QMap<int, QString>> database) {
    // The database map is taken by value because matched rows are removed from it. Whatever is
    // left afterwards is claimed by no saved row.
    TVerdict v;
    QSet<QString> queuedTags;
    for (const auto& client : clients) {
        for (const TChaosClient::TRow& r : client->Rows()) {
            const QString book = r.book == TChaosClient::Banks ? QStringLiteral("b") : QStringLiteral("n");
            // Unsaved tags are gathered from every row, including rows never saved, before the id
            // test below.
            queuedTags.unite(r.unsaved);
            if (r.id.isNull())
                continue;
            QMap<int, QString>& rows = database[book];
            const int id = r.id.toInt();
            const auto it = rows.constFind(id);
            const bool present = it != rows.cend();
            // Three cases apply to a row with an id. A saved delete must be gone. A missing row is
            // lost unless its delete is still queued. A present row must hold savedName or one of
            // its unsaved tags, which a write can leave when its answer was dropped.
            if (r.deleteSaved) {
                if (present) {
                    std::fprintf(stderr, "chaos: lost delete of %s %d (%s)\n", qPrintable(book), id,
                                 qPrintable(*it));
                    ++v.lost;
                }
            } else if (!present) {
                if (!r.deleteQueued) {
                    std::fprintf(stderr, "chaos: lost row %s %d (%s)\n", qPrintable(book), id,
                                 qPrintable(r.savedName));
                    ++v.lost;
                }
            } else if (*it != r.savedName && !r.unsaved.contains(*it)) {
                std::fprintf(stderr, "chaos: lost change of %s %d: %s instead of %s\n", qPrintable(book), id,
                             qPrintable(*it), qPrintable(r.savedName));
                ++v.lost;
            }
            // Removing matched rows leaves only rows that no client believes saved for the pass
            // below.
            if (present)
                rows.remove(id);
        }
    }
    // A leftover whose tag belongs to a queued edit was written but its answer was lost, so it
    // counts as queued in the database. Any other leftover counts as a duplicate.
    for (auto book = database.cbegin(); book != database.cend(); ++book)
        for (auto row = book->cbegin(); row != book->cend(); ++row) {
            if (queuedTags.contains(*row)) {
                ++v.queuedInDatabase;
                continue;
            }
            std::fprintf(stderr, "chaos: row written twice or by nobody: %s %d (%s)\n",
                         qPrintable(book.key()), row.key(), qPrintable(*row));
            ++v.duplicates;
        }
    return v;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption clientsOption(QStringLiteral("clients"), QStringLiteral("Clients."),
                                           QStringLiteral("n"), QStringLiteral("4"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Seconds of faults."),
                                           QStringLiteral("s"), QStringLiteral("30"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Seed of the run."),
                                        QStringLiteral("x"));
    parser.addOptions({clientsOption, secondsOption, seedOption});
    parser.process(app);

    const QString url = qEnvironmentVariable("SILVA_STACK_URL");
    const QString script = qEnvironmentVariable("SILVA_STACK_SCRIPT");
    if (url.isEmpty() || script.isEmpty()) {
        std::fprintf(stderr,
                     "chaos: SILVA_STACK_URL and SILVA_STACK_SCRIPT are needed (see scripts/with-stack)\n");
        return 2;
    }
    // A non-numeric value reads as 0 and is raised to 1. Seconds are capped at one day.
    const int clientCount = qBound(1, parser.value(clientsOption).toInt(), 256);
    const int seconds = qBound(1, parser.value(secondsOption).toInt(), 24 * 3600);
    const quint64 seed = parser.isSet(seedOption) ? parser.value(seedOption).toULongLong()
                                                  : static_cast<quint64>(QDateTime::currentMSecsSinceEpoch());
    // The run name keeps the seed's last eight decimal digits: seed 1234567890123 gives
    // "chaos67890123".
    const QString run = QStringLiteral("chaos%1").arg(seed % 100000000);
    std::printf("chaos: seed %llu, %d clients, %d s of faults, rows tagged %s-\n",
                static_cast<unsigned long long>(seed), clientCount, seconds, qPrintable(run));
    std::fflush(stdout);

    TCountingHandler handler;
    const ScopedMessageHandler scope(&handler);
    // The relay ends TLS with the stack's certificate, so that it drops answers, not handshakes.
    const QDir tls(QDir(qEnvironmentVariable("SILVA_VAR")).filePath(QStringLiteral("tls")));
    // The relay listens for the stack URL's port, and the clients log in and work only through
    // proxy.url().
    TFaultProxy proxy(static_cast<quint16>(QUrl(url).port()), tls.filePath(QStringLiteral("cert.pem")),
                      tls.filePath(QStringLiteral("key.pem")));

    std::vector<std::unique_ptr<TChaosClient>> clients;
    for (int i = 0; i < clientCount; ++i) {
        TSessionInfo session;
        session.HostName = proxy.url();
        session.Shema = QStringLiteral("silva");
        session.UserName = QStringLiteral("admin");
        session.token_id = Login(proxy.url(), i + 1);
        if (session.token_id.isEmpty())
            return 2;
        // Client seeds start at seed+1000, so each client's sequence differs from the controller's
        // and from the others'.
        clients.push_back(std::make_unique<TChaosClient>(i + 1, session, run, seed + 1000 + i));
    }

    // The deadline starts after all logins, so logging in takes no time from the faults.
    const QDeadlineTimer faultsEnd(seconds * 1000LL);
    std::atomic<bool> faultsOver{false};
    std::atomic<int> openFailures{0};
    TChaosController controller(proxy, script, seed);
    std::thread chaos([&] {
        controller.Run(faultsEnd);
        // This is set only after Run returns, that is, after its final restart of both services.
        faultsOver = true;
    });

    std::vector<std::unique_ptr<QThread>> workers;
    for (const auto& client : clients) {
        TChaosClient* c = client.get();
        // Open is retried every 200 ms while faults last, with one more try after the deadline.
        // Rounds then run until the deadline, and the worker waits for the controller before
        // draining.
        workers.emplace_back(QThread::create([c, &faultsEnd, &faultsOver, &openFailures] {
            bool open = false;
            while (!faultsEnd.hasExpired() && !(open = c->Open()))
                QThread::msleep(200);
            if (!open && !(open = c->Open())) {
                ++openFailures;
                return;
            }
            while (!faultsEnd.hasExpired())
                c->Round();
            while (!faultsOver)
                QThread::msleep(50);
            // The drain: everything works again, so every queue must empty within a few tries.
            for (int attempt = 0; attempt < 10 && !c->Drain(); ++attempt)
                QThread::msleep(1000);
        }));
        workers.back()->start();
    }
    QTimer poll;
    // Polls every 100 ms and leaves the event loop only when every worker thread has finished.
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        for (const auto& w : workers)
            if (!w->isFinished())
                return;
        app.quit();
    });
    poll.start(100);
    app.exec();
    // The controller is joined after the workers, and its failure makes the check worthless.
    chaos.join();
    if (!controller.Failure().isEmpty()) {
        std::fprintf(stderr, "chaos: %s\n", qPrintable(controller.Failure()));
        return 2;
    }

    QMap<QString, QMap<int, QString>> database;
    if (!ReadDatabase(script, run, database))
        return 2;
    const TVerdict v = Check(clients, database);
    int edits = 0, retries = 0, saves = 0, failedSaves = 0, queued = 0;
    for (const auto& c : clients) {
        edits += c->Edits();
        retries += c->Retries();
        saves += c->Saves();
        failedSaves += c->FailedSaves();
        queued += c->Queued();
    }
    std::printf(
        "chaos: edits %d, saves %d (failed %d), faults injected %d (relay %d: %d connections broken; gateway "
        "restarts %d; database restarts %d), retries %d, messages %d, duplicates %d, lost %d, still queued "
        "%d "
        "(of which in the database %d), clients that never opened %d\n",
        edits, saves, failedSaves,
        controller.ProxyFaults() + controller.GatewayRestarts() + controller.DatabaseRestarts(),
        controller.ProxyFaults(), proxy.faults(), controller.GatewayRestarts(), controller.DatabaseRestarts(),
        retries, handler.Shown(), v.duplicates, v.lost, queued, v.queuedInDatabase, openFailures.load());
    std::fflush(stdout);
    // Edits still queued do not fail the run; only duplicates, lost edits or a client that never
    // opened do.
    return v.duplicates == 0 && v.lost == 0 && openFailures == 0 ? 0 : 1;
}
