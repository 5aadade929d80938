// Calls per second and latency percentiles of the gateway at concurrency 1, 8
// and 32, for a one-row function, a 10 000-row list, a 1 000-row list
// filtered through silva.filter_where and a one-row write, side by side with
// the same functions called directly through libpq (one connection per
// client): the direct calls are the floor the gateway is judged against.
// Every call carries a request id of its own, as the client's do, so the
// write pays for its exactly-once record and the reads show that they pay
// nothing for it.
//
// Runs against the local stack (scripts/stack up, with its SILVA_* settings);
// it adds the tables silva.bench_rows and silva.bench_writes and the
// functions silva.bench_list, silva.bench_filtered and silva.bench_note_set
// to that database.
//
// With SILVA_BENCH_BASELINE naming another gateway program (an older build),
// that program is started beside the stack's gateway on the next port, on the
// same database, and measured in the same run: before and after under the
// same load of the machine. The gateways' resident memory is printed after the
// warm-up and after the run.
//
//   build/bin/bench_gateway [seconds per measurement, default 3] [rounds, default 1]
#include <httplib.h>
#include <libpq-fe.h>
#include <nlohmann/json.hpp>

#include <libdeflate.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using clock_type = std::chrono::steady_clock;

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

std::string env(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : fallback;
}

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

// Where a request document carries its request id, overwritten call by call.
const char* const kIdPlaceholder = "############";

// Gives the request in body a request id never used before, of the client's
// length (12 characters).
void new_request_id(std::string& body) {
    static std::atomic<long> counter{0};
    std::size_t at = body.find("\"request_id\":\"");
    if (at == std::string::npos) {
        return;
    }
    at += 14;
    char id[16];
    std::snprintf(id, sizeof id, "B%011ld", ++counter);
    body.replace(at, 12, id, 12);
}

struct Figures {
    double calls_per_s = 0;
    double p50_ms = 0;
    double p99_ms = 0;
    long errors = 0;
    std::size_t calls = 0;
    double faults_per_call = 0; // minor page faults of the measured server
};

// One call of a client; false when it failed.
using Call = std::function<bool()>;

Figures measure(int concurrency, double seconds, const std::function<Call()>& make_client) {
    std::vector<std::vector<double>> latencies(concurrency);
    std::atomic<long> errors{0};
    std::vector<std::thread> threads;
    const auto deadline = clock_type::now() + std::chrono::duration<double>(seconds);
    const auto started = clock_type::now();
    for (int i = 0; i < concurrency; ++i) {
        threads.emplace_back([&, i] {
            Call call = make_client();
            // Bounded in count as well as in time.
            for (int n = 0; n < 1000000 && clock_type::now() < deadline; ++n) {
                const auto t0 = clock_type::now();
                if (!call()) {
                    ++errors;
                }
                latencies[i].push_back(
                    std::chrono::duration<double, std::milli>(clock_type::now() - t0).count());
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    const double elapsed = std::chrono::duration<double>(clock_type::now() - started).count();
    std::vector<double> all;
    for (const auto& l : latencies) {
        all.insert(all.end(), l.begin(), l.end());
    }
    std::sort(all.begin(), all.end());
    Figures f;
    f.errors = errors;
    if (!all.empty()) {
        f.calls = all.size();
        f.calls_per_s = static_cast<double>(all.size()) / elapsed;
        f.p50_ms = all[all.size() / 2];
        f.p99_ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return f;
}

// The round with the median calls per second.
Figures median(std::vector<Figures> rounds) {
    std::sort(rounds.begin(), rounds.end(),
              [](const Figures& a, const Figures& b) { return a.calls_per_s < b.calls_per_s; });
    return rounds[rounds.size() / 2];
}

// Resident memory of a process in KiB, 0 when it cannot be read.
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

// Minor page faults of a process so far.
long minor_faults(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Field 10, counted after the command name in parentheses.
    std::size_t at = text.rfind(')');
    for (int field = 2; field < 10 && at != std::string::npos; ++field) {
        at = text.find(' ', at + 1);
    }
    return at == std::string::npos ? 0 : std::atol(text.c_str() + at + 1);
}

pid_t read_pid(const std::string& file) {
    std::ifstream in(file);
    long pid = 0;
    in >> pid;
    return static_cast<pid_t>(pid);
}

// Time and size of one gzip compression of the answer: zlib and libdeflate at
// levels 1 and 6, the median of repeated runs in one thread.
void compression_table(const std::string& answer) {
    using Compress = std::function<std::size_t(std::string&)>;
    const auto zlib = [&](int level) -> Compress {
        return [&answer, level](std::string& out) {
            z_stream z{};
            deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
            out.resize(deflateBound(&z, answer.size()) + 32);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(answer.data()));
            z.avail_in = static_cast<uInt>(answer.size());
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, Z_FINISH);
            deflateEnd(&z);
            return static_cast<std::size_t>(z.total_out);
        };
    };
    const auto libdeflate = [&](int level) -> Compress {
        return [&answer, level](std::string& out) {
            std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> c(
                libdeflate_alloc_compressor(level), &libdeflate_free_compressor);
            out.resize(libdeflate_gzip_compress_bound(c.get(), answer.size()));
            return libdeflate_gzip_compress(c.get(), answer.data(), answer.size(), out.data(), out.size());
        };
    };
    const std::vector<std::pair<std::string, Compress>> coders = {{"zlib 1", zlib(1)},
                                                                  {"zlib 6", zlib(6)},
                                                                  {"libdeflate 1", libdeflate(1)},
                                                                  {"libdeflate 6", libdeflate(6)}};
    std::printf(
        "gzip of the 10 000-row answer (%zu bytes), median of 15 runs:\n\n| coder | ms | bytes | ratio |\n"
        "|---|---|---|---|\n",
        answer.size());
    std::string out;
    for (const auto& [name, compress] : coders) {
        std::vector<double> times;
        std::size_t size = 0;
        for (int i = 0; i < 15; ++i) {
            const auto t0 = clock_type::now();
            size = compress(out);
            times.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - t0).count());
        }
        std::sort(times.begin(), times.end());
        std::printf("| %s | %.2f | %zu | %.3f |\n", name.c_str(), times[times.size() / 2], size,
                    static_cast<double>(size) / static_cast<double>(answer.size()));
    }
    std::printf("\n");
}

// A second gateway program on the stack's database; stopped when destroyed.
class BaselineGateway {
public:
    BaselineGateway(const std::string& program, int port, const std::string& cert, const std::string& key,
                    const std::string& conninfo) {
        pid_ = fork();
        if (pid_ == 0) {
            const std::string port_text = std::to_string(port);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
            execl(program.c_str(), program.c_str(), "--listen", "127.0.0.1", "--port", port_text.c_str(),
                  "--cert", cert.c_str(), "--key", key.c_str(), "--conninfo", conninfo.c_str(), "--schema",
                  "silva", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    BaselineGateway(const BaselineGateway&) = delete;
    BaselineGateway& operator=(const BaselineGateway&) = delete;
    ~BaselineGateway() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    // Rounds per case (median reported): more of them steady the figures on
    // a machine that does other work meanwhile.
    const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 1);
    setenv("SILVA_GATEWAY_BIN", env("SILVA_GATEWAY_BIN", SILVA_GATEWAY_BIN).c_str(), 1);
    const std::string url = stack("up");
    const std::string conninfo = stack("conninfo");
    const std::string var = env("SILVA_VAR", std::string(SILVA_SOURCE_DIR) + "/var");
    const std::string ca = env("SILVA_TLS_CERT", var + "/tls/cert.pem");
    const std::string key = env("SILVA_TLS_KEY", var + "/tls/key.pem");
    const int port = std::atoi(env("SILVA_GATEWAY_PORT", "8443").c_str());
    stack(
        "psql -c \"CREATE OR REPLACE FUNCTION silva.bench_list(p_token text, p_rows integer) "
        "RETURNS TABLE (id integer, full_name text, short_name varchar(100), created date, volume numeric, "
        "is_active boolean) LANGUAGE sql STABLE AS \\$\\$ SELECT g, 'Организация номер ' || g, 'Орг ' || g, "
        "date '2024-01-01' + g % 365, round(g * 1.37, 3), g % 2 = 0 FROM generate_series(1, p_rows) g "
        "\\$\\$; "
        "ALTER FUNCTION silva.bench_list(text, integer) OWNER TO silva_owner; "
        "GRANT EXECUTE ON FUNCTION silva.bench_list(text, integer) TO silva_api\"");
    // A business list as the forms call it: the session check, then the
    // filter of the three "~" texts written anew by silva.filter_where.
    stack(
        "psql -c \"CREATE TABLE IF NOT EXISTS silva.bench_rows AS SELECT * FROM silva.bench_list('', 10000); "
        "ALTER TABLE silva.bench_rows OWNER TO silva_owner; GRANT SELECT ON silva.bench_rows TO silva_api; "
        "CREATE OR REPLACE FUNCTION silva.bench_filtered(p_token text, p_fields text, p_values text, "
        "p_operators text) RETURNS TABLE (id integer, full_name text, short_name varchar(100), created date, "
        "volume numeric, is_active boolean) LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp "
        "AS \\$\\$ BEGIN PERFORM silva.session_user_id(p_token); RETURN QUERY EXECUTE format("
        "'SELECT a.id, a.full_name, a.short_name, a.created, a.volume, a.is_active FROM silva.bench_rows a "
        "WHERE (%s) ORDER BY a.id', silva.filter_where(p_fields, p_values, p_operators)); END \\$\\$; "
        "ALTER FUNCTION silva.bench_filtered(text, text, text, text) OWNER TO silva_owner; "
        "GRANT EXECUTE ON FUNCTION silva.bench_filtered(text, text, text, text) TO silva_api\"");
    // A saving function as the cards call them: the session check, one row
    // written, the answer row.
    stack(
        "psql -c \"CREATE TABLE IF NOT EXISTS silva.bench_writes (id serial PRIMARY KEY, tag text NOT NULL); "
        "ALTER TABLE silva.bench_writes OWNER TO silva_owner; "
        "CREATE OR REPLACE FUNCTION silva.bench_note_set(p_token text, p_tag text) RETURNS TABLE (r_errcode "
        "text, r_errtext text, r_rows integer, r_id integer) LANGUAGE plpgsql VOLATILE SECURITY DEFINER "
        "SET search_path = pg_catalog, pg_temp AS \\$\\$ DECLARE v_id integer; BEGIN "
        "PERFORM silva.session_user_id(p_token); INSERT INTO silva.bench_writes (tag) VALUES (p_tag) "
        "RETURNING id INTO v_id; RETURN QUERY SELECT '0'::text, ''::text, 1, v_id; END \\$\\$; "
        "ALTER FUNCTION silva.bench_note_set(text, text) OWNER TO silva_owner; "
        "GRANT EXECUTE ON FUNCTION silva.bench_note_set(text, text) TO silva_api\"");

    const std::string baseline_program = env("SILVA_BENCH_BASELINE", "");
    std::unique_ptr<BaselineGateway> baseline;
    if (!baseline_program.empty()) {
        baseline = std::make_unique<BaselineGateway>(baseline_program, port + 1, ca, key, conninfo);
    }
    const pid_t gateway_pid = read_pid(var + "/gateway.pid");

    const auto https = [&](int to_port, bool keep_alive) {
        auto c = std::make_shared<httplib::SSLClient>("127.0.0.1", to_port);
        c->set_ca_cert_path(ca.c_str());
        c->enable_server_certificate_verification(true);
        c->set_keep_alive(keep_alive);
        // As the desktop client does; without it the body waits for the
        // acknowledgement of the headers (Nagle against delayed ACK, ~40 ms).
        c->set_tcp_nodelay(true);
        c->set_read_timeout(300);
        return c;
    };
    if (baseline) {
        bool up = false;
        for (int i = 0; i < 150 && !up; ++i) {
            const auto res = https(port + 1, false)->Get("/health");
            up = res && res->status == 200;
            if (!up) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        if (!up) {
            std::fprintf(stderr, "the baseline gateway %s does not answer\n", baseline_program.c_str());
            return 1;
        }
    }
    const auto login = https(port, false)
                           ->Post("/",
                                  json{{"server", json::array({json{{"type_mes", "authorisation"},
                                                                    {"name_func", "get_datauser"},
                                                                    {"username", "admin"},
                                                                    {"password", sha1_hex("admin")}}})}}
                                      .dump(),
                                  "application/json");
    if (!login) {
        std::fprintf(stderr, "no answer from %s\n", url.c_str());
        return 1;
    }
    const std::string token = json::parse(login->body)["server"][0]["token"];
    if (token.empty()) {
        std::fprintf(stderr, "login as admin refused\n");
        return 1;
    }

    struct Workload {
        std::string name;
        std::string function;
        std::vector<std::string> params;
    };
    const std::vector<Workload> workloads = {
        {"one row (get_datauser)", "get_datauser", {token}},
        {"10 000 rows (bench_list)", "bench_list", {token, "10000"}},
        {"1 000 rows filtered (bench_filtered)",
         "bench_filtered",
         {token, "a.is_active~a.id", "true~2000", "=~<="}},
        {"one-row write (bench_note_set)", "bench_note_set", {token, "bench"}},
    };
    const httplib::Headers headers = {{"Accept-Encoding", "deflate, gzip, br"}};
    const auto request_body = [&](const Workload& w) {
        json request = {{"type_mes", "request"},
                        {"request_id", kIdPlaceholder},
                        {"shema", "silva"},
                        {"name_func", w.function},
                        {"type_query", "query"},
                        {"token", token},
                        {"params", {{"field_data", w.params}}}};
        return json{{"server", json::array({request})}}.dump();
    };
    {
        const auto res =
            https(port, false)->Post("/", request_body(workloads[1]), "application/json; charset=UTF-8");
        if (!res || res->status != 200) {
            std::fprintf(stderr, "the 10 000-row list failed\n");
            return 1;
        }
        compression_table(res->body);
    }
    const auto through_gateway = [&](int to_port, const std::string& body) {
        return [&, to_port]() -> Call {
            auto c = https(to_port, true);
            return [c, text = body, &headers]() mutable {
                new_request_id(text);
                const auto res = c->Post("/", headers, text, "application/json; charset=UTF-8");
                return res && res->status == 200 && res->body.size() > 2;
            };
        };
    };
    const auto memory = [&](const char* when) {
        std::printf("gateway memory %s: %ld KiB", when, rss_kib(gateway_pid));
        if (baseline) {
            std::printf(", baseline %ld KiB", rss_kib(baseline->pid()));
        }
        std::printf("\n");
    };

    // What the desktop client pays: it opens a new TLS connection per call.
    const std::string one_row_body = request_body(workloads.front());
    const auto new_connections = [&](int to_port) {
        return [&, to_port]() -> Call {
            return [&, to_port, text = one_row_body]() mutable {
                new_request_id(text);
                auto c = https(to_port, false);
                const auto res = c->Post("/", headers, text, "application/json; charset=UTF-8");
                return res && res->status == 200;
            };
        };
    };

    // Warm-up: every case of the run once, briefly, through each gateway, so
    // that the memory after it is the working set of a steady service and
    // the memory after the run shows what the run added.
    for (const int to_port : {port, port + 1}) {
        if (to_port != port && !baseline) {
            continue;
        }
        for (const auto& w : workloads) {
            const std::string body = request_body(w);
            for (const int clients : {1, 8, 32}) {
                measure(clients, std::min(seconds, 1.0), through_gateway(to_port, body));
            }
        }
        for (const int clients : {1, 8}) {
            measure(clients, std::min(seconds, 1.0), new_connections(to_port));
        }
    }
    memory("after the warm-up");

    std::printf("\n| workload | clients | gateway calls/s | p50 ms | p99 ms |%s direct calls/s | p50 ms | "
                "p99 ms | gateway/direct calls/s |%s gateway faults/call "
                "|%s\n|---|---|---|---|---|%s---|---|---|---|---|%s\n",
                baseline ? " baseline calls/s | p50 ms | p99 ms |" : "",
                baseline ? " baseline/direct calls/s |" : "", baseline ? " baseline faults/call |" : "",
                baseline ? "---|---|---|" : "", baseline ? "---|---|" : "");
    for (const auto& w : workloads) {
        const std::string body = request_body(w);
        std::string direct_sql = "SELECT * FROM silva." + w.function + "($1";
        for (size_t i = 1; i < w.params.size(); ++i) {
            direct_sql += ", $" + std::to_string(i + 1);
        }
        direct_sql += ")";
        for (const int clients : {1, 8, 32}) {
            const auto with_faults = [&](pid_t pid, int to_port) {
                const long faults = minor_faults(pid);
                Figures f = measure(clients, seconds, through_gateway(to_port, body));
                f.faults_per_call = f.calls > 0 ? static_cast<double>(minor_faults(pid) - faults) /
                                                      static_cast<double>(f.calls)
                                                : 0.0;
                return f;
            };
            const auto direct_client = [&]() -> Call {
                std::shared_ptr<PGconn> conn(PQconnectdb(conninfo.c_str()), &PQfinish);
                PQclear(PQexec(conn.get(), "SET ROLE silva_api; SET DateStyle = ISO"));
                return [conn, &direct_sql, &w] {
                    std::vector<const char*> values;
                    for (const auto& p : w.params) {
                        values.push_back(p.c_str());
                    }
                    PGresult* r =
                        PQexecParams(conn.get(), direct_sql.c_str(), static_cast<int>(values.size()), nullptr,
                                     values.data(), nullptr, nullptr, 0);
                    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
                    PQclear(r);
                    return ok;
                };
            };
            // Each round measures the three in a different order, so that a
            // change of the machine's load does not always fall on the same.
            std::vector<Figures> gateway_rounds, before_rounds, direct_rounds;
            for (int round = 0; round < rounds; ++round) {
                for (int k = 0; k < 3; ++k) {
                    switch ((k + round) % 3) {
                    case 0:
                        gateway_rounds.push_back(with_faults(gateway_pid, port));
                        break;
                    case 1:
                        if (baseline) {
                            before_rounds.push_back(with_faults(baseline->pid(), port + 1));
                        }
                        break;
                    default:
                        direct_rounds.push_back(measure(clients, seconds, direct_client));
                    }
                }
            }
            const Figures gateway = median(gateway_rounds);
            const Figures before = baseline ? median(before_rounds) : Figures{};
            const Figures direct = median(direct_rounds);
            const auto ratio = [&](const Figures& f) {
                return direct.calls_per_s > 0 ? f.calls_per_s / direct.calls_per_s : 0.0;
            };
            std::printf("| %s | %d | %.0f | %.2f | %.2f |", w.name.c_str(), clients, gateway.calls_per_s,
                        gateway.p50_ms, gateway.p99_ms);
            if (baseline) {
                std::printf(" %.0f | %.2f | %.2f |", before.calls_per_s, before.p50_ms, before.p99_ms);
            }
            std::printf(" %.0f | %.2f | %.2f | %.2f |", direct.calls_per_s, direct.p50_ms, direct.p99_ms,
                        ratio(gateway));
            if (baseline) {
                std::printf(" %.2f |", ratio(before));
            }
            std::printf(" %.0f |", gateway.faults_per_call);
            if (baseline) {
                std::printf(" %.0f |", before.faults_per_call);
            }
            std::printf("\n");
            if (gateway.errors + before.errors + direct.errors > 0) {
                std::printf("|   errors: gateway %ld, baseline %ld, direct %ld |\n", gateway.errors,
                            before.errors, direct.errors);
            }
            std::fflush(stdout);
        }
    }
    for (const int clients : {1, 8}) {
        std::vector<Figures> gateway_rounds, before_rounds;
        for (int round = 0; round < rounds; ++round) {
            const bool baseline_first = baseline && round % 2 == 1;
            if (baseline_first) {
                before_rounds.push_back(measure(clients, seconds, new_connections(port + 1)));
            }
            gateway_rounds.push_back(measure(clients, seconds, new_connections(port)));
            if (baseline && !baseline_first) {
                before_rounds.push_back(measure(clients, seconds, new_connections(port + 1)));
            }
        }
        const Figures f = median(gateway_rounds);
        std::printf("| one row, new TLS connection per call | %d | %.0f | %.2f | %.2f |", clients,
                    f.calls_per_s, f.p50_ms, f.p99_ms);
        if (baseline) {
            const Figures b = median(before_rounds);
            std::printf(" %.0f | %.2f | %.2f |", b.calls_per_s, b.p50_ms, b.p99_ms);
        }
        std::printf("\n");
    }
    std::printf("\n");
    memory("after the run");
    return 0;
}
