// Load held: many clients against one gateway for a long while, each on a
// session of its own, calling what the desktop client calls most: its own
// record, the form list, the news list, a raw statement, and saves (one row
// written, a request id of its own) of which some are sent twice, as a client
// does that lost an answer. Prints the errors (must be 0), calls per second,
// latency percentiles, the gateway's resident memory at rest, after the first
// interval (its pool and buffers in use) and at the end, with a line per
// minute (per tenth of a short run) between them, and checks in the database that
// every save wrote exactly one row however often it was sent.
//
// Runs against the local stack (scripts/stack up, with its SILVA_* settings);
// it adds the table silva.bench_load_writes and the function
// silva.bench_load_set to that database.
//
//   build/bin/bench_load [seconds, default 600] [clients, default 32]
//   build/bin/bench_load --short          (30 seconds, 32 clients)
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using clock_type = std::chrono::steady_clock;

// Returns the environment value, or the fallback when the variable is unset; a variable that is
// set but empty is returned as empty.
std::string env(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : fallback;
}

// Runs the stack script with stderr merged into the captured output. A non-zero exit status ends
// the whole process, so every caller can use the result as is. Trailing newlines are dropped, so a
// psql count comes back as bare digits for atol.
std::string stack(const std::string& args) {
    std::string out;
    FILE* pipe = popen((std::string(SILVA_SOURCE_DIR) + "/scripts/stack " + args + " 2>&1").c_str(), "r");
    char buf[4096];
    while (const size_t n = fread(buf, 1, sizeof buf, pipe)) {
        out.append(buf, n);
    }
    if (pclose(pipe) != 0) {
        std::fprintf(stderr, "scripts/stack %s failed:\n%s\n", args.c_str(), out.c_str());
        std::exit(1);
    }
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

// Returns the SHA-1 of s as 40 uppercase hex characters; the login below sends the password in
// this form.
std::string sha1_hex(const std::string& s) {
    unsigned char d[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
    std::string out;
    for (const unsigned char b : d) {
        static const char* hex = "0123456789ABCDEF";
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// Reads another process's resident set in KiB from its status file. atol skips the spaces after
// the six-character label and stops at " kB". A missing file or line gives 0, which main also
// reads as "no first reading yet".
long rss_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

// Expects an ascending vector and picks index floor((n-1)*p). With 200 values at p 0.99, that is
// 199*0.99 = 197.01, so index 197. An empty vector gives 0.
double percentile(std::vector<double>& sorted_ms, double p) {
    if (sorted_ms.empty()) {
        return 0;
    }
    const auto at = static_cast<std::size_t>(static_cast<double>(sorted_ms.size() - 1) * p);
    return sorted_ms[at];
}

// What all clients gathered; each client adds its figures under the lock a
// few times a second, not per call.
struct Totals {
    std::mutex mutex;
    std::vector<double> latencies_ms;
    // main swaps this out at every printed line, so it holds only samples flushed since the
    // previous line.
    std::vector<double> minute_ms; // of the running minute
    long calls = 0;
    long errors = 0;
    long saves = 0;   // distinct request ids of saves that succeeded
    long repeats = 0; // saves sent again with the same id
    // Holds the text of the first error any client reported, or stays empty.
    std::string first_error;
};

// Each thread has one Client with its own TLS connection, session token and generator. Threads
// share only Totals and the id counter.
struct Client {
    std::unique_ptr<httplib::SSLClient> http;
    std::string token;
    std::mt19937 random;
};

// Builds the gateway envelope: a one-element "server" array whose record names the schema, the
// function or statement, the query type and the token. params is added under field_data only when
// non-empty, so an empty list leaves it out entirely.
std::string request(const std::string& token, const std::string& id, const std::string& function,
                    const json& params, const std::string& type = "query") {
    json r = {{"type_mes", "request"}, {"request_id", id},   {"shema", "silva"},
              {"name_func", function}, {"type_query", type}, {"token", token}};
    if (!params.empty()) {
        r["params"] = {{"field_data", params}};
    }
    return json{{"server", json::array({r})}}.dump();
}

// An answer without an error record; its error text otherwise.
std::string failure(const httplib::Result& res) {
    // Checks in order: no answer, a non-200 status, a body that does not parse (parsing without
    // exceptions gives a value that is not an object), then a non-empty error array, whose first
    // message is used with "error" as the default.
    if (!res) {
        return "no answer: " + httplib::to_string(res.error());
    }
    if (res->status != 200) {
        return "HTTP " + std::to_string(res->status);
    }
    const json doc = json::parse(res->body, nullptr, false);
    if (!doc.is_object()) {
        return "not JSON";
    }
    if (doc.contains("error") && !doc["error"].empty()) {
        return doc["error"][0].value("message", "error");
    }
    return "";
}

} // namespace

int main(int argc, char** argv) {
    // "--short" fixes 30 seconds and 32 clients and ignores any further argument. Otherwise
    // argument 1 is seconds and argument 2 is clients, at least 1.
    const bool short_mode = argc > 1 && std::string(argv[1]) == "--short";
    const double seconds = short_mode ? 30.0 : (argc > 1 ? std::atof(argv[1]) : 600.0);
    const int clients = !short_mode && argc > 2 ? std::max(1, std::atoi(argv[2])) : 32;
    // Sets the gateway binary path, taken from the environment or the built-in default, so the
    // stack script started next inherits it.
    setenv("SILVA_GATEWAY_BIN", env("SILVA_GATEWAY_BIN", SILVA_GATEWAY_BIN).c_str(), 1);
    stack("up");
    const std::string var = env("SILVA_VAR", std::string(SILVA_SOURCE_DIR) + "/var");
    const std::string ca = env("SILVA_TLS_CERT", var + "/tls/cert.pem");
    const int port = std::atoi(env("SILVA_GATEWAY_PORT", "8443").c_str());
    long pid = 0;
    // Reads the pid that the stack leaves in its var folder. If the file is missing, pid stays 0
    // and every memory reading of the gateway comes back 0.
    std::ifstream(var + "/gateway.pid") >> pid;
    const auto gateway_pid = static_cast<pid_t>(pid);
    // Creates the write table and a function. The function checks the token's session through
    // silva.session_user_id, inserts one row with this run's tag and the request id, and returns
    // one success row. IF NOT EXISTS and OR REPLACE let later runs reuse both objects; the escaped
    // dollar quotes pass through the shell to psql.
    stack("psql -c \"CREATE TABLE IF NOT EXISTS silva.bench_load_writes (id serial PRIMARY KEY, tag text NOT "
          "NULL, "
          "request_id text NOT NULL); ALTER TABLE silva.bench_load_writes OWNER TO silva_owner; "
          "CREATE OR REPLACE FUNCTION silva.bench_load_set(p_token text, p_tag text, p_request_id text) "
          "RETURNS "
          "TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer) LANGUAGE plpgsql VOLATILE "
          "SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS \\$\\$ DECLARE v_id integer; BEGIN "
          "PERFORM silva.session_user_id(p_token); INSERT INTO silva.bench_load_writes (tag, request_id) "
          "VALUES (p_tag, p_request_id) RETURNING id INTO v_id; RETURN QUERY SELECT '0'::text, ''::text, 1, "
          "v_id; "
          "END \\$\\$; ALTER FUNCTION silva.bench_load_set(text, text, text) OWNER TO silva_owner; "
          "GRANT EXECUTE ON FUNCTION silva.bench_load_set(text, text, text) TO silva_api\"");
    // The tag is the wall clock's tick count, so the counts at the end see only this run's rows.
    const std::string tag =
        "load-" + std::to_string(std::chrono::system_clock::now().time_since_epoch().count());

    // Keep-alive lets each client reuse one TLS connection for all its calls; certificate checking
    // uses the stack's own certificate.
    const auto connect = [&] {
        auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
        c->set_ca_cert_path(ca.c_str());
        c->enable_server_certificate_verification(true);
        c->set_keep_alive(true);
        c->set_tcp_nodelay(true);
        c->set_read_timeout(300);
        c->set_connection_timeout(30);
        return c;
    };
    const std::string login = json{{"server", json::array({json{{"type_mes", "authorisation"},
                                                                {"request_id", "LoadLogin001"},
                                                                {"name_func", "get_datauser"},
                                                                {"username", "admin"},
                                                                {"password", sha1_hex("admin")}}})}}
                                  .dump();
    // Logs in every client one after another before any load starts. A failed or refused login
    // ends the run with status 1.
    std::vector<Client> pool(static_cast<std::size_t>(clients));
    for (int i = 0; i < clients; ++i) {
        Client& c = pool[static_cast<std::size_t>(i)];
        c.http = connect();
        const auto res = c.http->Post("/", login, "application/json; charset=UTF-8");
        if (!res || res->status != 200) {
            std::fprintf(stderr, "login of client %d failed\n", i);
            return 1;
        }
        c.token = json::parse(res->body)["server"][0].value("token", "");
        if (c.token.empty()) {
            std::fprintf(stderr, "login of client %d refused\n", i);
            return 1;
        }
        // The seeds are fixed but differ per client, so each client's call mix repeats from run to
        // run.
        c.random.seed(static_cast<unsigned>(i) * 7919U + 17U);
    }

    const long rss_start = rss_kib(gateway_pid);
    std::printf("%d clients for %.0f s against the gateway (pid %ld); load average before: ", clients,
                seconds, pid);
    std::fflush(stdout);
    std::system("cut -d' ' -f1-3 /proc/loadavg");
    std::printf("gateway memory at rest: %ld KiB\n\n| at s | calls/s | p50 ms | p99 ms | errors | "
                "gateway KiB |\n|---|---|---|---|---|---|\n",
                rss_start);
    std::fflush(stdout);

    Totals totals;
    // The shared counter gives every call a distinct request id: "L" and eleven digits, so the
    // 42nd call is L00000000042.
    std::atomic<long> next_id{0};
    const auto started = clock_type::now();
    const auto deadline =
        started + std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(seconds));
    const auto work = [&](Client& c) {
        std::vector<double> mine;
        long calls = 0, errors = 0, saves = 0, repeats = 0;
        std::string error_text;
        std::string last_save, last_answer;
        // Merges this thread's batch into Totals under the lock, then resets the batch. It runs
        // about every 250 ms and once at the end, which keeps the lock off the per-call path.
        const auto flush = [&] {
            const std::lock_guard lock(totals.mutex);
            totals.latencies_ms.insert(totals.latencies_ms.end(), mine.begin(), mine.end());
            totals.minute_ms.insert(totals.minute_ms.end(), mine.begin(), mine.end());
            totals.calls += calls;
            totals.errors += errors;
            totals.saves += saves;
            totals.repeats += repeats;
            if (totals.first_error.empty()) {
                totals.first_error = error_text;
            }
            mine.clear();
            calls = errors = saves = repeats = 0;
        };
        auto flushed = clock_type::now();
        while (clock_type::now() < deadline) {
            char id[16];
            std::snprintf(id, sizeof id, "L%011ld", ++next_id);
            // The mix, by pick 0..99: 35 own record, 15 form list, 15 news, 10 raw statement, 20
            // new saves and 5 resends of the last save. When there is nothing to resend, the last
            // 5 also become new saves.
            const unsigned pick = c.random() % 100;
            std::string body;
            bool save = false, repeat = false;
            if (pick < 35) {
                body = request(c.token, id, "get_datauser", {c.token});
            } else if (pick < 50) {
                body = request(c.token, id, "appform_permit_get", {"0", "", c.token});
            } else if (pick < 65) {
                body = request(c.token, id, "news_get", {c.token, "", "", ""});
            } else if (pick < 75) {
                body =
                    request(c.token, id,
                            "SELECT organization_id, short_name FROM organizations ORDER BY organization_id",
                            json::array(), "sql");
            } else if (pick < 95 || last_save.empty()) {
                body = request(c.token, id, "bench_load_set", {c.token, tag, id});
                save = true;
            } else {
                body = last_save; // the answer was "lost": the same request again
                repeat = true;
            }
            const auto t0 = clock_type::now();
            const auto res = c.http->Post("/", {{"Accept-Encoding", "deflate, gzip, br"}}, body,
                                          "application/json; charset=UTF-8");
            mine.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - t0).count());
            ++calls;
            std::string error = failure(res);
            // A resend must get back exactly the body the original save got; anything else counts
            // as an error.
            if (error.empty() && repeat && res->body != last_answer) {
                error = "a repeated save got another answer";
            }
            if (!error.empty()) {
                ++errors;
                if (error_text.empty()) {
                    error_text = error;
                }
            } else if (save) {
                ++saves;
                // Only a successful save can be resent. A successful resend clears it, so it is
                // resent once; a failed resend leaves it in place for another try.
                last_save = body;
                last_answer = res->body;
            } else if (repeat) {
                ++repeats;
                last_save.clear();
            }
            if (clock_type::now() - flushed > std::chrono::milliseconds(250)) {
                flush();
                flushed = clock_type::now();
            }
        }
        flush();
    };
    std::vector<std::thread> threads;
    for (Client& c : pool) {
        threads.emplace_back(work, std::ref(c));
    }
    // A line per minute (per tenth of a short run).
    const auto step = std::chrono::duration<double>(std::min(60.0, std::max(1.0, seconds / 10)));
    auto last = clock_type::now();
    long rss_first = 0; // after the first interval: the pool and the buffers are in use by then
    long last_calls = 0;
    while (clock_type::now() < deadline) {
        // Sleeps until the next step or the deadline, whichever comes first, so the last line
        // lands at the end of the run.
        std::this_thread::sleep_until(
            std::min(last + std::chrono::duration_cast<clock_type::duration>(step), deadline));
        const auto now = clock_type::now();
        std::vector<double> window;
        long calls = 0, errors = 0;
        {
            const std::lock_guard lock(totals.mutex);
            // The swap takes this interval's samples and leaves an empty vector for the clients to
            // fill.
            window.swap(totals.minute_ms);
            calls = totals.calls;
            errors = totals.errors;
        }
        std::sort(window.begin(), window.end());
        // Rates divide by the measured span, not by the step, because sleeping overshoots and the
        // final interval may be shorter. The call count includes only flushed batches, so a line
        // can lag by up to 250 ms of work.
        const double span = std::chrono::duration<double>(now - last).count();
        const long rss = rss_kib(gateway_pid);
        // Only the first non-zero reading is kept as rss_first.
        rss_first = rss_first == 0 ? rss : rss_first;
        std::printf("| %.0f | %.0f | %.2f | %.2f | %ld | %ld |\n",
                    std::chrono::duration<double>(now - started).count(),
                    static_cast<double>(calls - last_calls) / span, percentile(window, 0.5),
                    percentile(window, 0.99), errors, rss);
        std::fflush(stdout);
        last = now;
        last_calls = calls;
    }
    for (auto& t : threads) {
        t.join();
    }
    const double elapsed = std::chrono::duration<double>(clock_type::now() - started).count();
    const long rss_end = rss_kib(gateway_pid);
    std::sort(totals.latencies_ms.begin(), totals.latencies_ms.end());
    // The total rows and the distinct request ids for this run's tag. If they are equal, no resent
    // save wrote a second row.
    const long rows = std::atol(
        stack("psql -tA -c \"SELECT count(*) FROM silva.bench_load_writes WHERE tag = '" + tag + "'\"")
            .c_str());
    const long distinct = std::atol(stack("psql -tA -c \"SELECT count(DISTINCT request_id) FROM "
                                          "silva.bench_load_writes WHERE tag = '" +
                                          tag + "'\"")
                                        .c_str());
    std::printf("\ncalls %ld in %.0f s: %.0f calls/s; latency p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                totals.calls, elapsed, static_cast<double>(totals.calls) / elapsed,
                percentile(totals.latencies_ms, 0.5), percentile(totals.latencies_ms, 0.99),
                totals.latencies_ms.empty() ? 0.0 : totals.latencies_ms.back());
    std::printf("errors %ld%s%s\n", totals.errors, totals.first_error.empty() ? "" : " (first: ",
                totals.first_error.empty() ? "" : (totals.first_error + ")").c_str());
    std::printf("saves %ld, sent again %ld; rows written %ld, by distinct request ids %ld: duplicates %ld\n",
                totals.saves, totals.repeats, rows, distinct, rows - distinct);
    std::printf(
        "gateway memory: at rest %ld KiB, after the first interval %ld KiB, at the end %ld KiB (%+ld KiB "
        "since the first interval); load average after: ",
        rss_start, rss_first, rss_end, rss_end - rss_first);
    std::fflush(stdout);
    std::system("cut -d' ' -f1-3 /proc/loadavg");
    // The exit status is 0 only with no errors, no duplicate rows, and exactly one row per
    // successful save.
    return totals.errors == 0 && rows == distinct && rows == totals.saves ? 0 : 1;
}
