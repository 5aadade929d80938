// Calls per second and latency percentiles of the gateway at concurrency 1, 8
// and 32, for a one-row function and a 10 000-row list, side by side with the
// same functions called directly through libpq (one connection per client).
//
// Runs against the local stack (scripts/stack up, with its SILVA_* settings);
// it adds the function silva.bench_list to that database.
//
//   build/bin/bench_gateway [seconds per measurement, default 3]
#include <httplib.h>
#include <libpq-fe.h>
#include <nlohmann/json.hpp>

#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

struct Figures {
    double calls_per_s = 0;
    double p50_ms = 0;
    double p99_ms = 0;
    long errors = 0;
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
        f.calls_per_s = static_cast<double>(all.size()) / elapsed;
        f.p50_ms = all[all.size() / 2];
        f.p99_ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return f;
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    setenv("SILVA_GATEWAY_BIN", env("SILVA_GATEWAY_BIN", SILVA_GATEWAY_BIN).c_str(), 1);
    const std::string url = stack("up");
    const std::string conninfo = stack("conninfo");
    const std::string var = env("SILVA_VAR", std::string(SILVA_SOURCE_DIR) + "/var");
    const std::string ca = env("SILVA_TLS_CERT", var + "/tls/cert.pem");
    const int port = std::atoi(env("SILVA_GATEWAY_PORT", "8443").c_str());
    stack(
        "psql -c \"CREATE OR REPLACE FUNCTION silva.bench_list(p_token text, p_rows integer) "
        "RETURNS TABLE (id integer, full_name text, short_name varchar(100), created date, volume numeric, "
        "is_active boolean) LANGUAGE sql STABLE AS \\$\\$ SELECT g, 'Организация номер ' || g, 'Орг ' || g, "
        "date '2024-01-01' + g % 365, round(g * 1.37, 3), g % 2 = 0 FROM generate_series(1, p_rows) g "
        "\\$\\$; "
        "ALTER FUNCTION silva.bench_list(text, integer) OWNER TO silva_owner; "
        "GRANT EXECUTE ON FUNCTION silva.bench_list(text, integer) TO silva_api\"");

    const auto https = [&](bool keep_alive) {
        auto c = std::make_shared<httplib::SSLClient>("127.0.0.1", port);
        c->set_ca_cert_path(ca.c_str());
        c->enable_server_certificate_verification(true);
        c->set_keep_alive(keep_alive);
        // As the desktop client does; without it the body waits for the
        // acknowledgement of the headers (Nagle against delayed ACK, ~40 ms).
        c->set_tcp_nodelay(true);
        c->set_read_timeout(300);
        return c;
    };
    const auto body = [](const std::string& login_json) { return login_json; };
    const auto login =
        https(false)->Post("/",
                           body(json{{"server", json::array({json{{"type_mes", "authorisation"},
                                                                  {"name_func", "get_datauser"},
                                                                  {"username", "admin"},
                                                                  {"password", sha1_hex("admin")}}})}}
                                    .dump()),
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
    };
    const httplib::Headers headers = {{"Accept-Encoding", "deflate, gzip, br"}};

    std::printf(
        "| workload | clients | gateway calls/s | p50 ms | p99 ms | direct calls/s | p50 ms | p99 ms | "
        "gateway/direct calls/s |\n|---|---|---|---|---|---|---|---|---|\n");
    for (const auto& w : workloads) {
        json request = {{"type_mes", "request"}, {"shema", "silva"}, {"name_func", w.function},
                        {"type_query", "query"}, {"token", token},   {"params", {{"field_data", w.params}}}};
        const std::string request_body = json{{"server", json::array({request})}}.dump();
        std::string direct_sql = "SELECT * FROM silva." + w.function + "($1";
        for (size_t i = 1; i < w.params.size(); ++i) {
            direct_sql += ", $" + std::to_string(i + 1);
        }
        direct_sql += ")";
        for (const int clients : {1, 8, 32}) {
            const auto gateway = measure(clients, seconds, [&]() -> Call {
                auto c = https(true);
                return [c, &request_body, &headers] {
                    const auto res = c->Post("/", headers, request_body, "application/json; charset=UTF-8");
                    return res && res->status == 200 && res->body.find("\"data\"") != std::string::npos;
                };
            });
            const auto direct = measure(clients, seconds, [&]() -> Call {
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
            });
            std::printf("| %s | %d | %.0f | %.2f | %.2f | %.0f | %.2f | %.2f | %.2f |\n", w.name.c_str(),
                        clients, gateway.calls_per_s, gateway.p50_ms, gateway.p99_ms, direct.calls_per_s,
                        direct.p50_ms, direct.p99_ms,
                        direct.calls_per_s > 0 ? gateway.calls_per_s / direct.calls_per_s : 0.0);
            if (gateway.errors + direct.errors > 0) {
                std::printf("|   errors: gateway %ld, direct %ld | | | | | | | | |\n", gateway.errors,
                            direct.errors);
            }
            std::fflush(stdout);
        }
    }
    // What the desktop client pays: it opens a new TLS connection per call.
    for (const int clients : {1, 8}) {
        json request = {{"type_mes", "request"},
                        {"name_func", "get_datauser"},
                        {"type_query", "query"},
                        {"token", token},
                        {"params", {{"field_data", {token}}}}};
        const std::string request_body = json{{"server", json::array({request})}}.dump();
        const auto f = measure(clients, seconds, [&]() -> Call {
            return [&] {
                auto c = https(false);
                const auto res = c->Post("/", headers, request_body, "application/json; charset=UTF-8");
                return res && res->status == 200;
            };
        });
        std::printf("| one row, new TLS connection per call | %d | %.0f | %.2f | %.2f | | | | |\n", clients,
                    f.calls_per_s, f.p50_ms, f.p99_ms);
    }
    return 0;
}
