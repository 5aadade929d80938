// silva-egr-standin: answers the two paths of the state register's web
// service over HTTPS for the demonstration register numbers (EgrCases.h), so
// that the organisation card can be tried and tested without the public
// service. It is started by scripts/stack next to the gateway, with the
// gateway's certificate.
//
//   silva-egr-standin --port N --cert FILE --key FILE [--listen ADDR] [--slow-ms N]

#include "EgrCases.h"

#include <httplib.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace {

constexpr char kUsage[] =
    "usage: silva-egr-standin --port N --cert FILE --key FILE [--listen ADDR] [--slow-ms N]\n";

struct Config {
    std::string listen = "127.0.0.1";
    int port = 0;
    std::string cert;
    std::string key;
    // Longer than the card's read time-out (35 s).
    int slow_ms = 40000;
};

bool parse_args(int argc, char** argv, Config& c) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--listen")
            c.listen = value;
        else if (name == "--port")
            c.port = std::stoi(value);
        else if (name == "--cert")
            c.cert = value;
        else if (name == "--key")
            c.key = value;
        else if (name == "--slow-ms")
            c.slow_ms = std::stoi(value);
        else
            return false;
    }
    return argc % 2 == 1 && c.port > 0 && !c.cert.empty() && !c.key.empty();
}

std::atomic<bool> g_stopping{false};

// Waits out the slow case in small steps, so that a stop is not held up by a
// request nobody waits for any more.
void wait_slow(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!g_stopping && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void answer(const Config& config, egr::Path path, const httplib::Request& req, httplib::Response& res) {
    const egr::Answer a = egr::answer_for(path, req.matches[1]);
    if (a.slow)
        wait_slow(config.slow_ms);
    res.status = a.status;
    res.set_content(a.body, "application/json; charset=utf-8");
    std::cerr << req.method << ' ' << req.path << ' ' << a.status << std::endl;
}

} // namespace

int main(int argc, char** argv) {
    Config config;
    try {
        if (!parse_args(argc, argv, config)) {
            std::cerr << kUsage;
            return 2;
        }
    } catch (const std::exception&) {
        std::cerr << kUsage;
        return 2;
    }
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    httplib::SSLServer server(config.cert.c_str(), config.key.c_str());
    if (!server.is_valid()) {
        std::cerr << "silva-egr-standin: cannot read the certificate or key (" << config.cert << ", "
                  << config.key << ")\n";
        return 1;
    }
    server.Get(R"(/api/v2/egr/getShortInfoByRegNum/([0-9]+))",
               [&](const httplib::Request& req, httplib::Response& res) {
                   answer(config, egr::Path::ShortInfo, req, res);
               });
    server.Get(R"(/api/v2/egr/getAllAddressByRegNum/([0-9]+))",
               [&](const httplib::Request& req, httplib::Response& res) {
                   answer(config, egr::Path::Addresses, req, res);
               });
    server.Get("/health",
               [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });

    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stop_signals, &sig);
        g_stopping = true;
        server.stop();
    });
    stopper.detach();
    if (!server.listen(config.listen, config.port)) {
        std::cerr << "silva-egr-standin: cannot listen on " << config.listen << ':' << config.port << '\n';
        return 1;
    }
    return 0;
}
