// A private PostgreSQL cluster and gateway started once per test program by
// scripts/stack on free loopback ports, and the calls the desktop client makes,
// sent over HTTPS with the certificate the stack made. Shared by the server
// tests that need a real database behind the gateway.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace silva_test {

using nlohmann::json;
namespace fs = std::filesystem;

struct Stack {
    fs::path var;
    int pg_port = 0;
    int gateway_port = 0;
    int egr_port = 0;
    std::string ca_file;
};
inline Stack g_stack;

inline int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

inline std::string stack_command(const std::string& args) {
    return std::string(SILVA_SOURCE_DIR) + "/scripts/stack " + args;
}

// Output of a command; fails the test when the command fails.
inline std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    char buf[4096];
    while (const size_t n = fread(buf, 1, sizeof buf, pipe)) {
        out.append(buf, n);
    }
    const int rc = pclose(pipe);
    EXPECT_EQ(rc, 0) << command << "\n" << out;
    return out;
}

// A statement run as the cluster's superuser, behind the gateway's back.
inline std::string superuser_sql(const std::string& sql) {
    return run(stack_command("psql -tA -c \"" + sql + "\""));
}

// A temporary state folder and free ports for a stack of this test program,
// set in the environment that scripts/stack reads; nothing is started yet.
inline void prepare_stack() {
    // A gateway that refuses an oversized request closes the connection
    // while the body is still being written; that must fail the request,
    // not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    // Under the system's temporary folder, open to the postgres user that
    // owns the cluster when the tests run as root (a build tree under a
    // private home folder is not).
    std::string pattern = (fs::temp_directory_path() / "silva-gateway-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    g_stack.var = pattern;
    fs::permissions(g_stack.var, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    g_stack.pg_port = free_port();
    g_stack.gateway_port = free_port();
    while (g_stack.gateway_port == g_stack.pg_port) {
        g_stack.gateway_port = free_port();
    }
    // The state register stand-in starts with the stack: a port of its own, so
    // that stacks side by side do not meet on the default one.
    g_stack.egr_port = free_port();
    while (g_stack.egr_port == g_stack.pg_port || g_stack.egr_port == g_stack.gateway_port) {
        g_stack.egr_port = free_port();
    }
    g_stack.ca_file = (g_stack.var / "tls" / "cert.pem").string();
    setenv("SILVA_VAR", g_stack.var.c_str(), 1);
    setenv("SILVA_PG_PORT", std::to_string(g_stack.pg_port).c_str(), 1);
    setenv("SILVA_GATEWAY_PORT", std::to_string(g_stack.gateway_port).c_str(), 1);
    setenv("SILVA_EGR_PORT", std::to_string(g_stack.egr_port).c_str(), 1);
    setenv("SILVA_GATEWAY_BIN", SILVA_GATEWAY_BIN, 1);
    setenv("SILVA_PG_FAST", "1", 1);
    setenv("SILVA_GATEWAY_ARGS",
           "--max-body-bytes 1048576 --pool-size 4 --acquire-timeout-ms 700 --statement-timeout-ms 2000", 1);
}

// `scripts/stack up`: the gateway's URL must be the last thing it prints.
inline std::string stack_up() {
    const std::string out = run(stack_command("up"));
    EXPECT_NE(out.find("https://127.0.0.1:" + std::to_string(g_stack.gateway_port) + "/"), std::string::npos)
        << out;
    return out;
}

// The stack stops; its folder goes unless a test failed or SILVA_KEEP_STACK is set.
inline void remove_stack() {
    run(stack_command("down"));
    if (testing::UnitTest::GetInstance()->Passed() && std::getenv("SILVA_KEEP_STACK") == nullptr) {
        fs::remove_all(g_stack.var);
    }
}

class StackEnvironment : public testing::Environment {
public:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(prepare_stack());
        stack_up();
    }
    void TearDown() override { remove_stack(); }
};

inline std::unique_ptr<httplib::SSLClient> client() {
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", g_stack.gateway_port);
    c->set_ca_cert_path(g_stack.ca_file.c_str());
    c->enable_server_certificate_verification(true);
    c->set_connection_timeout(5);
    c->set_read_timeout(60);
    return c;
}

struct Answer {
    int status = 0;
    json doc;
    std::string encoding;
    std::string raw;
};

// The headers the desktop client sends.
inline Answer post(const std::string& body, const std::string& accept_encoding = "deflate, gzip, br",
                   httplib::SSLClient* with = nullptr) {
    auto own = with == nullptr ? client() : nullptr;
    httplib::SSLClient& c = with != nullptr ? *with : *own;
    const httplib::Headers headers = {{"Accept-Encoding", accept_encoding},
                                      {"Accept", "application/json, text/javascript, */*; q=0.01"}};
    const auto res = c.Post("/", headers, body, "application/json; charset=UTF-8");
    Answer a;
    if (!res) {
        return a;
    }
    a.status = res->status;
    a.encoding = res->get_header_value("Content-Encoding");
    a.raw = res->body;
    a.doc = json::parse(res->body, nullptr, false);
    return a;
}

inline std::string sha1_hex(const std::string& password) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(password.data()), password.size(), digest);
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// The client's own escaping: everything but letters, digits, blanks and
// & . / : = ^ _ ~ ` goes as \uXXXX (so the backslash as \u005C).
inline std::string client_escape(const std::u16string& text) {
    std::string out;
    for (const char16_t c : text) {
        const bool plain = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                           std::u16string_view(u"&./:=^_~` ").find(c) != std::u16string_view::npos;
        if (plain) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

inline std::string login_body(const std::string& user, const std::string& password) {
    return json{{"server", json::array({json{{"type_mes", "authorisation"},
                                             {"request_id", "LoginReq0001"},
                                             {"shema", "silva"},
                                             {"name_func", "get_datauser"},
                                             {"username", user},
                                             {"password", sha1_hex(password)}}})}}
        .dump();
}

inline std::string login(const std::string& user, const std::string& password) {
    const auto a = post(login_body(user, password));
    if (!a.doc.is_object() || !a.doc.contains("server")) {
        return "<no answer>";
    }
    return a.doc["server"][0]["token"].get<std::string>();
}

// A new request id for every call, as the client makes one per call: the
// gateway answers a repeated id of a call that wrote from its record.
inline std::string next_request_id() {
    static std::atomic<long> counter{0};
    char id[16];
    std::snprintf(id, sizeof id, "Req%09ld", ++counter);
    return id;
}

inline std::string call_body(const std::string& name_func, const std::string& token, const json& params,
                             const std::string& type_query = "query", const std::string& request_id = "") {
    json o = {{"type_mes", "request"},    {"request_id", request_id.empty() ? next_request_id() : request_id},
              {"shema", "silva"},         {"name_func", name_func},
              {"type_query", type_query}, {"token", token}};
    if (!params.empty()) {
        o["params"] = {{"field_data", params}};
    }
    return json{{"server", json::array({o})}}.dump();
}

inline Answer call(const std::string& name_func, const std::string& token,
                   const json& params = json::array()) {
    return post(call_body(name_func, token, params));
}

inline Answer sql(const std::string& statement, const std::string& token) {
    return post(call_body(statement, token, json::array(), "sql"));
}

inline std::string first_error(const Answer& a) {
    if (!a.doc.is_object() || !a.doc.contains("error") || a.doc["error"].empty()) {
        return "";
    }
    return a.doc["error"][0]["message"].get<std::string>();
}

// The value of a column in a row of an answer.
inline json cell(const Answer& a, const std::string& column, size_t row = 0) {
    const auto& names = a.doc.at("field_names");
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == column) {
            return a.doc.at("data").at(row).at(i);
        }
    }
    ADD_FAILURE() << "no column " << column << " in " << a.raw;
    return nullptr;
}

// The answer row of a saving function (_set, _del).
struct Result {
    std::string code;
    std::string text;
    std::string id;
    std::string error; // a gateway error instead of a result row
};

inline Result result_row(const Answer& a) {
    Result r;
    r.error = first_error(a);
    if (!r.error.empty() || !a.doc.contains("data") || a.doc["data"].empty()) {
        return r;
    }
    r.code = cell(a, "r_errcode").get<std::string>();
    r.text = cell(a, "r_errtext").get<std::string>();
    const json id = cell(a, "r_id");
    r.id = id.is_string() ? id.get<std::string>() : "";
    return r;
}

inline std::string admin_token() {
    static const std::string token = login("admin", "admin");
    return token;
}

} // namespace silva_test
