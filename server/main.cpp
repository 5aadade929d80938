// silva-gateway: the HTTPS gateway between the desktop client and the silva
// database. Every POST carries one request document; see protocol.h.
#include "answer_buffers.h"
#include "gateway.h"
#include "gateway_server.h"
#include "record_cleaner.h"
#include "request_log.h"
#include "update_store.h"

#include <httplib.h>

#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace silva::gateway;

struct Config {
    std::string listen = "127.0.0.1";
    int port = 8443;
    std::string cert;
    std::string key;
    bool plain = false;
    std::string conninfo;
    std::size_t pool_size = 8;
    std::size_t threads = 64;
    int acquire_timeout_ms = 10000;
    std::size_t max_body = 16 * 1024 * 1024;
    std::string update_dir;
    std::size_t max_upload = 256 * 1024 * 1024;
    Settings settings;
};

const char* const kUsage =
    "usage: silva-gateway --conninfo CONNINFO [options]\n"
    "  --listen ADDRESS           address to listen on (127.0.0.1)\n"
    "  --port PORT                port (8443)\n"
    "  --cert FILE --key FILE     TLS certificate and key (PEM)\n"
    "  --plain                    plain HTTP instead of TLS (loopback tests only)\n"
    "  --conninfo CONNINFO        libpq connection string of the gateway's login role\n"
    "  --schema NAME              the API schema (silva)\n"
    "  --api-role NAME            the role requests run as (silva_api)\n"
    "  --pool-size N              database connections (8)\n"
    "  --threads N                HTTP worker threads; each keep-alive client holds one (64)\n"
    "  --acquire-timeout-ms N     wait for a free connection at most this long (10000)\n"
    "  --statement-timeout-ms N   time limit of one request's statement (30000)\n"
    "  --session-hours N          lifetime of a login session (12)\n"
    "  --request-record-seconds N how long the answer of a call that wrote is kept: a repeat of\n"
    "                             the request (same session, same request_id) within that time\n"
    "                             gets that answer and writes nothing; 0 keeps none (86400)\n"
    "  --max-body-bytes N         largest request body (16 MiB)\n"
    "  --max-params N             most parameters in one request (1000)\n"
    "  --max-depth N              deepest nesting of a request document (32)\n"
    "  --update-dir DIR           folder of the program release archives: GET/HEAD /update/NAME\n"
    "                             downloads, POST /update?token=T&filename=NAME publishes (none)\n"
    "  --max-upload-bytes N       largest published release archive (256 MiB)\n";

bool parse_args(int argc, char** argv, Config& c) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--plain") {
            c.plain = true;
            continue;
        }
        if (arg == "--help" || i + 1 >= argc) {
            return false;
        }
        const std::string value = argv[++i];
        const auto number = [&] { return std::stol(value); };
        if (arg == "--listen") {
            c.listen = value;
        } else if (arg == "--port") {
            c.port = static_cast<int>(number());
        } else if (arg == "--cert") {
            c.cert = value;
        } else if (arg == "--key") {
            c.key = value;
        } else if (arg == "--conninfo") {
            c.conninfo = value;
        } else if (arg == "--schema") {
            c.settings.schema = value;
        } else if (arg == "--api-role") {
            c.settings.api_role = value;
        } else if (arg == "--pool-size") {
            c.pool_size = static_cast<std::size_t>(number());
        } else if (arg == "--threads") {
            c.threads = static_cast<std::size_t>(number());
        } else if (arg == "--acquire-timeout-ms") {
            c.acquire_timeout_ms = static_cast<int>(number());
        } else if (arg == "--statement-timeout-ms") {
            c.settings.statement_timeout_ms = static_cast<int>(number());
        } else if (arg == "--session-hours") {
            c.settings.session_hours = static_cast<int>(number());
        } else if (arg == "--request-record-seconds") {
            c.settings.record_seconds = static_cast<int>(number());
        } else if (arg == "--max-body-bytes") {
            c.max_body = static_cast<std::size_t>(number());
        } else if (arg == "--max-params") {
            c.settings.limits.max_params = static_cast<std::size_t>(number());
        } else if (arg == "--max-depth") {
            c.settings.limits.max_depth = static_cast<std::size_t>(number());
        } else if (arg == "--update-dir") {
            c.update_dir = value;
        } else if (arg == "--max-upload-bytes") {
            c.max_upload = static_cast<std::size_t>(number());
        } else {
            return false;
        }
    }
    return !c.conninfo.empty() && (c.plain || (!c.cert.empty() && !c.key.empty())) && c.pool_size > 0 &&
           c.threads > 0 && c.settings.record_seconds >= 0 && is_identifier(c.settings.schema) &&
           is_identifier(c.settings.api_role);
}

std::string utc_now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

// One line per request: time, address, user, request id, what was called,
// duration, rows, outcome.
void log_request(RequestLog& log, const httplib::Request& req, const Outcome& o, double ms) {
    std::string line = utc_now() + " " + req.remote_addr + " user=" + (o.user.empty() ? "-" : o.user) +
                       " id=" + (o.request_id.empty() ? "-" : o.request_id) + " " +
                       (o.function.empty() ? "-" : o.function);
    char tail[64];
    std::snprintf(tail, sizeof tail, " %.1fms rows=%ld ", ms, o.rows);
    line += tail;
    line += o.error.empty() ? (o.repeat ? "ok (repeat: the recorded answer)" : "ok") : "error: " + o.error;
    log.add(line);
}

// A line of a request that is not a call (downloads, refusals of the library).
void log_event(RequestLog& log, const std::string& text) {
    log.add(utc_now() + " " + text);
}

// A line of a rare event (start, stop, a fault), written at once.
void log_line(RequestLog& log, const std::string& text) {
    log.write_now(utc_now() + " " + text);
}

void send_json(const httplib::Request& req, httplib::Response& res, std::string body) {
    // Compressed here rather than by the HTTP library: it would pick brotli
    // for a client that advertises "br" but reads only gzip and deflate.
    // The charset in the content type keeps the library from compressing.
    const Encoding encoding =
        body.size() >= 1024 ? choose_encoding(req.get_header_value("Accept-Encoding")) : Encoding::None;
    if (encoding != Encoding::None) {
        body = compress(body, encoding);
        res.set_header("Content-Encoding", encoding_name(encoding));
    }
    res.set_header("Vary", "Accept-Encoding");
    res.set_content(std::move(body), "application/json; charset=utf-8");
}

// An answer document from its borrowed buffers, compressed when the client
// reads gzip or deflate. The library writes it straight from the buffer,
// which goes back to the pool when the library is done with the answer.
void send_answer(const httplib::Request& req, httplib::Response& res,
                 std::shared_ptr<AnswerBuffers::Set> set) {
    const Encoding encoding =
        set->text.size() >= 1024 ? choose_encoding(req.get_header_value("Accept-Encoding")) : Encoding::None;
    const std::string* body = &set->text;
    if (encoding != Encoding::None) {
        set->compressor.compress(set->text, encoding, set->packed);
        body = &set->packed;
        res.set_header("Content-Encoding", encoding_name(encoding));
    }
    res.set_header("Vary", "Accept-Encoding");
    res.set_content_provider(body->size(), "application/json; charset=utf-8",
                             [set, body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 return sink.write(body->data() + offset, length);
                             });
}

void send_error(httplib::Response& res, int status, const std::string& message) {
    res.status = status;
    res.set_content(error_answer(message), "application/json; charset=utf-8");
}

// The upload of a release archive into the update folder. The right is
// checked before the body is read, so a refused upload costs no disk; the
// file is streamed to a temporary file and renamed into place only when it
// arrived whole and within the size limit.
void receive_release(RequestLog& log, Gateway& gateway, const UpdateStore* store, const httplib::Request& req,
                     httplib::Response& res, const httplib::ContentReader& read, Outcome& outcome) {
    const std::string name = req.get_param_value("filename");
    outcome.function = "upload " + name.substr(0, 80);
    bool body_read = false;
    const auto refuse = [&](int status, const std::string& message) {
        send_error(res, status, message);
        outcome.error = message;
        // A small body is read and dropped, so that the client, still sending it, gets to see
        // the answer instead of a closed connection; a large one is not worth the wait.
        const std::string length = req.get_header_value("Content-Length");
        if (!body_read && !length.empty() && length.size() < 8 &&
            length.find_first_not_of("0123456789") == std::string::npos &&
            std::stoul(length) <= 1024 * 1024) {
            const auto drop = [](const char*, std::size_t) { return true; };
            if (req.is_multipart_form_data()) {
                read([](const httplib::MultipartFormData&) { return true; }, drop);
            } else {
                read(drop);
            }
        }
    };
    if (store == nullptr) {
        refuse(404, "Папка обновлений на сервере не настроена");
        return;
    }
    if (!is_release_file_name(name)) {
        refuse(400, "Недопустимое имя файла: " + name.substr(0, 80));
        return;
    }
    if (!req.is_multipart_form_data()) {
        refuse(400, "Файл ожидается в форме multipart/form-data");
        return;
    }
    try {
        switch (gateway.may_publish(req.get_param_value("token"), outcome.user)) {
        case Gateway::PublishRight::NoSession:
            refuse(401, "Сессия не найдена или истекла. Войдите в программу заново.");
            return;
        case Gateway::PublishRight::Denied:
            refuse(403, "Недостаточно прав для публикации версий программы");
            return;
        case Gateway::PublishRight::Allowed:
            break;
        }
    } catch (const std::exception& e) {
        log_line(log, std::string("upload: the right cannot be checked: ") + e.what());
        refuse(503, "База данных недоступна. Повторите запрос позже.");
        return;
    }
    UpdateStore::Upload upload(*store, name);
    if (!upload.is_open()) {
        log_line(log, "upload: " + upload.error());
        refuse(500, "Файл не сохранён на сервере");
        return;
    }
    bool in_file = false;
    int files = 0;
    body_read = true;
    const bool read_ok = read(
        [&](const httplib::MultipartFormData& part) {
            in_file = part.name == "file";
            // One file per upload: a second one would silently replace the first.
            return !in_file || ++files == 1;
        },
        [&](const char* data, std::size_t length) { return !in_file || upload.write(data, length); });
    if (upload.too_large()) {
        refuse(413, "Файл слишком велик");
        return;
    }
    if (!read_ok || files != 1 || upload.size() == 0) {
        refuse(400, "Файл не получен полностью");
        return;
    }
    if (!upload.commit()) {
        log_line(log, "upload: " + upload.error());
        refuse(500, "Файл не сохранён на сервере");
        return;
    }
    outcome.rows = 1;
    res.set_content(dump_answer(nlohmann::json{
                        {"error", nlohmann::json::array()},
                        {"server", nlohmann::json::array({{{"file_name", name}, {"size", upload.size()}}})}}),
                    "application/json; charset=utf-8");
}

// A release archive, streamed from the file; HEAD gets the same headers
// (with the length) without the body.
void send_release(const UpdateStore* store, const httplib::Request& req, httplib::Response& res) {
    const auto path = store != nullptr ? store->find(req.matches[1].str()) : std::nullopt;
    std::error_code ec;
    const auto size = path ? std::filesystem::file_size(*path, ec) : 0;
    auto file = path && !ec ? std::make_shared<std::ifstream>(*path, std::ios::binary) : nullptr;
    if (!file || !*file) {
        res.status = 404;
        return;
    }
    res.set_content_provider(static_cast<std::size_t>(size), "application/zip",
                             [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 char buffer[64 * 1024];
                                 file->clear();
                                 file->seekg(static_cast<std::streamoff>(offset));
                                 const auto n = static_cast<std::streamsize>(std::min(length, sizeof buffer));
                                 file->read(buffer, n);
                                 const auto got = file->gcount();
                                 return got > 0 && sink.write(buffer, static_cast<std::size_t>(got));
                             });
}

} // namespace

int main(int argc, char** argv) {
    // Freed memory stays with the process up to 8 MiB per allocator arena,
    // and blocks below 4 MiB come from the arenas rather than straight from
    // the kernel: otherwise every large list gives its pages back and the
    // next one faults them in again (the answer buffers themselves are kept
    // by AnswerBuffers). Four arenas serve all threads: the work is bounded
    // by the database connections, not by the HTTP threads, and each arena
    // more keeps memory of its own.
    mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    mallopt(M_ARENA_MAX, 4);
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

    // SIGTERM and SIGINT are taken by one thread that stops the server; every
    // other thread (created after this) has them blocked.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    RequestLog log;

    PgPool pool({config.conninfo, config.pool_size, std::chrono::milliseconds(config.acquire_timeout_ms)});
    Gateway gateway(pool, config.settings);
    // Expired answers are cleaned a few times per lifetime, at least once a
    // minute and at most once a second.
    std::unique_ptr<RecordCleaner> cleaner;
    if (config.settings.record_seconds > 0) {
        const auto period =
            std::clamp<std::chrono::milliseconds>(std::chrono::seconds(config.settings.record_seconds) / 4,
                                                  std::chrono::seconds(1), std::chrono::minutes(1));
        cleaner = std::make_unique<RecordCleaner>(pool, period);
    }
    // Enough for a 10 000-row list on each of the database connections at
    // once, compressed or not; memory beyond that goes back to the system.
    AnswerBuffers answer_buffers(32 * 1024 * 1024);

    auto server = config.plain ? std::make_unique<GatewayServer>("", "")
                               : std::make_unique<GatewayServer>(config.cert, config.key);
    if (!server->is_valid()) {
        log_line(log, "cannot start: the certificate or key cannot be read (" + config.cert + ", " +
                          config.key + ")");
        return 1;
    }

    const std::size_t threads = config.threads;
    // The library takes ownership of the queue it is given.
    server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server->set_tcp_nodelay(true);
    server->set_keep_alive_max_count(100000);
    server->set_keep_alive_timeout(30);
    // A client waits up to five minutes for an answer; reading its request
    // must not take that long.
    server->set_read_timeout(60);
    server->set_write_timeout(300);
    std::unique_ptr<UpdateStore> store;
    if (!config.update_dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(config.update_dir, ec);
        if (!std::filesystem::is_directory(config.update_dir, ec)) {
            log_line(log, "cannot start: the update folder " + config.update_dir + " cannot be made");
            return 1;
        }
        store = std::make_unique<UpdateStore>(config.update_dir, config.max_upload);
    }
    // The library's limit lets uploads through (with room for the multipart
    // framing); request documents keep their own, smaller limit below.
    const std::size_t max_payload =
        store ? std::max(config.max_body, config.max_upload + 64 * 1024) : config.max_body;
    server->set_payload_max_length(max_payload);

    server->Post(R"(/update/?)", [&](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& read) {
        const auto started = std::chrono::steady_clock::now();
        Outcome outcome;
        receive_release(log, gateway, store.get(), req, res, read, outcome);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
        log_request(log, req, outcome, took.count());
    });
    server->Post(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& read) {
        const auto started = std::chrono::steady_clock::now();
        // Read here rather than by the library, so that the
        // upload limit does not become the limit of a request.
        std::string body;
        bool too_large = false;
        // An oversized body is still read to its end (the library's limit
        // bounds it): a connection dropped mid-body reaches the client as a
        // reset instead of the answer that says what was wrong.
        read([&](const char* data, std::size_t length) {
            too_large = too_large || length > config.max_body - body.size();
            if (!too_large) {
                body.append(data, length);
            }
            return true;
        });
        if (too_large) {
            res.status = 413;
            return;
        }
        const auto buffers = answer_buffers.acquire();
        Outcome outcome = gateway.handle(body, req.remote_addr, std::move(buffers->text));
        buffers->text = std::move(outcome.answer);
        send_answer(req, res, buffers);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
        log_request(log, req, outcome, took.count());
    });
    server->Get(R"(/update/([^/]+))", [&](const httplib::Request& req, httplib::Response& res) {
        send_release(store.get(), req, res);
        log_event(log,
                  req.remote_addr + " " + req.method + " " + req.path + " " + std::to_string(res.status));
    });
    server->Get("/health", [&](const httplib::Request& req, httplib::Response& res) {
        send_json(req, res, "{\"status\":\"ok\",\"database\":\"" + gateway.database_state() + "\"}");
    });
    // Errors the library answers by itself (a body over the limit, an unknown
    // path) still carry an error record the client can show.
    server->set_error_handler([&](const httplib::Request& req, httplib::Response& res) {
        // A refusal that already carries its own error record keeps it.
        if (!res.body.empty() || res.content_length_ > 0) {
            return;
        }
        std::string message = "Ошибка HTTP " + std::to_string(res.status);
        if (res.status == 413) {
            message = "Запрос слишком велик";
        } else if (res.status == 404) {
            message = "Адрес не найден: " + req.path;
        }
        res.set_content(error_answer(message), "application/json; charset=utf-8");
        log_event(log,
                  req.remote_addr + " " + req.method + " " + req.path + " " + std::to_string(res.status));
    });
    server->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content(error_answer("Внутренняя ошибка сервера"), "application/json; charset=utf-8");
    });

    std::thread stopper([&] {
        int signal_number = 0;
        sigwait(&stop_signals, &signal_number);
        log_line(log, "stopping on signal " + std::to_string(signal_number) + ": finishing running requests");
        server->shut_down();
    });

    if (!server->bind_to_port(config.listen.c_str(), config.port)) {
        log_line(log, "cannot listen on " + config.listen + ":" + std::to_string(config.port));
        std::_Exit(1);
    }
    log_line(log, std::string("listening on ") + (config.plain ? "http" : "https") + "://" + config.listen +
                      ":" + std::to_string(config.port) + "/, schema " + config.settings.schema);
    server->listen_after_bind();
    // listen_after_bind returns once stop() was called and the workers have
    // finished the requests they were serving.
    if (stopper.joinable()) {
        stopper.join();
    }
    log_line(log, "stopped");
    return 0;
}
