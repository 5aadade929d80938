// Program releases through the gateway: the register functions, the download of release
// archives from the update folder and their upload, which only a user with the right to publish
// may make and only under a plain file name.
#include "StackHarness.h"

#include <csignal>
#include <fstream>
#include <iterator>

namespace {

using namespace silva_test;

// The update folder lies under the stack's var directory, next to gateway.secret.
fs::path update_dir() {
    return g_stack.var / "update";
}

// The token and file name travel in the query string, encoded by params_to_query_str, so names
// with slashes or dots reach the server as typed; the body is one multipart "file" field.
httplib::Result upload(const std::string& token, const std::string& name, const std::string& content) {
    auto c = client();
    httplib::Params query{{"token", token}, {"filename", name}};
    const std::string path = "/update?" + httplib::detail::params_to_query_str(query);
    return c->Post(path.c_str(), httplib::MultipartFormDataItems{{"file", content, name, "application/zip"}});
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Logs in once per process, through the static local, and reuses that token in every test.
std::string demo_token() {
    static const std::string token = login("demo", "demo");
    return token;
}

TEST(Releases, AdminPublishesAndEveryoneDownloadsWithTheLength) {
    // The content starts with the zip signature "PK\x03\x04" and is about 300 KB long.
    const std::string content = "PK\x03\x04 release " + std::string(300000, 'r');
    const auto res = upload(admin_token(), "Silvanor_9.9.9.1.zip", content);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(read_file(update_dir() / "Silvanor_9.9.9.1.zip"), content);

    auto c = client();
    const auto head = c->Head("/update/Silvanor_9.9.9.1.zip");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    // HEAD reports the full length while its body stays empty.
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(content.size()));
    EXPECT_TRUE(head->body.empty());
    const auto get = c->Get("/update/Silvanor_9.9.9.1.zip");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 200);
    EXPECT_EQ(get->body, content);

    const auto missing = c->Get("/update/Silvanor_0.0.0.0.zip");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

TEST(Releases, UploadIsRefusedWithoutTheRightAndLeavesTheFileAsItWas) {
    // Publishes "first" so the refused uploads below can be shown to leave it untouched.
    ASSERT_EQ(upload(admin_token(), "Silvanor_9.9.9.2.zip", "first")->status, 200);
    struct Case {
        const char* what;
        std::string token;
        int status;
        const char* message;
    };
    // A clerk is refused with 403; a missing or unknown token with 401.
    const Case cases[] = {
        {"clerk without the right", demo_token(), 403, "Недостаточно прав"},
        {"no token", "", 401, "Сессия не найдена"},
        {"unknown token", std::string(64, 'a'), 401, "Сессия не найдена"},
    };
    for (const Case& c : cases) {
        const auto res = upload(c.token, "Silvanor_9.9.9.2.zip", "replaced");
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, c.status) << c.what;
        // Parsing without exceptions gives a discarded value for a body that is not JSON, which
        // fails is_object.
        const json doc = json::parse(res->body, nullptr, false);
        ASSERT_TRUE(doc.is_object()) << c.what << ": " << res->body;
        EXPECT_NE(doc["error"][0]["message"].get<std::string>().find(c.message), std::string::npos) << c.what;
    }
    EXPECT_EQ(read_file(update_dir() / "Silvanor_9.9.9.2.zip"), "first");
    // No leftovers of refused uploads.
    for (const auto& entry : fs::directory_iterator(update_dir())) {
        // rfind with position 0 matches only a leading ".upload-", which is the prefix of
        // unfinished uploads.
        EXPECT_NE(entry.path().filename().string().rfind(".upload-", 0), 0u) << entry.path();
    }
}

TEST(Releases, NamesThatLeaveTheFolderAreRefused) {
    // Every one of these names is answered with 400.
    const std::string names[] = {
        "../escaped.zip", "..", ".hidden.zip", "sub/x.zip", "sub\\x.zip", "", " ", "x.zip;rm", "имя.zip"};
    for (const std::string& name : names) {
        const auto res = upload(admin_token(), name, "payload");
        ASSERT_TRUE(res) << name;
        EXPECT_EQ(res->status, 400) << name << ": " << res->body;
    }
    // The parent folder is checked too, since "../escaped.zip" would land there.
    EXPECT_FALSE(fs::exists(g_stack.var / "escaped.zip"));
    EXPECT_FALSE(fs::exists(update_dir() / ".hidden.zip"));

    auto c = client();
    // Plain and percent-encoded traversals must not answer 200 and must not return the secret's
    // contents.
    for (const char* path : {"/update/..%2Fgateway.secret", "/update/../gateway.secret", "/update/.upload-x",
                             "/update/%2e%2e%2fgateway.secret"}) {
        const auto res = c->Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_NE(res->status, 200) << path;
        EXPECT_EQ(res->body.find(read_file(g_stack.var / "gateway.secret")), std::string::npos) << path;
    }
}

TEST(Releases, RegisterKeepsReleasesAndOffersTheCurrentOne) {
    const std::string token = admin_token();
    // Record fields: version, build, executable, address, type, date.
    const auto saved =
        call("silva.application_versions_set", token,
             {json{{"param", "NULL"}}, token,
              "7.0.0.1~7.0.0.2~Silvanor.exe~https://127.0.0.1/update/Silvanor_7.0.0.2.zip~1~2026-06-02"});
    ASSERT_EQ(first_error(saved), "");
    ASSERT_EQ(cell(saved, "r_errcode"), "0") << saved.raw;
    const std::string id = cell(saved, "r_id").get<std::string>();
    // Dated in the future: listed, but not offered yet.
    const auto future =
        call("silva.application_versions_set", token,
             {json{{"param", "NULL"}}, token,
              "7.0.0.9~7.0.0.9~Silvanor.exe~https://127.0.0.1/update/Silvanor_7.0.0.9.zip~1~2999-01-01"});
    ASSERT_EQ(cell(future, "r_errcode"), "0") << future.raw;

    // The arguments "1" and "1" ask for the release offered now: one row, the newest build dated
    // no later than today.
    const json check = {"0", token, "1", "1", json{{"param", "NULL::silva.application_versions"}}};
    const auto current = call("application_versions_get", token, check);
    ASSERT_EQ(first_error(current), "");
    ASSERT_EQ(current.doc["data"].size(), 1u) << current.raw;
    EXPECT_EQ(cell(current, "number_build"), "7.0.0.2");
    EXPECT_EQ(cell(current, "url_file"), "https://127.0.0.1/update/Silvanor_7.0.0.2.zip");

    // All releases are listed, the future-dated one included, and a clerk may read them.
    const json all = {"0", token, "0", "0", json{{"param", "NULL::silva.application_versions"}}};
    EXPECT_GE(call("application_versions_get", demo_token(), all).doc["data"].size(), 3u);

    struct Case {
        const char* what;
        std::string token;
        std::string data;
        const char* code;
    };
    // 42501 is insufficient_privilege, 22023 invalid_parameter_value, 23503 a foreign-key
    // violation and 22007 invalid_datetime_format.
    const Case refused[] = {
        {"clerk", demo_token(), "7.1.0.0~7.1.0.0~Silvanor.exe~https://h/a.zip~1~2026-06-03", "42501"},
        {"file name with a folder", token, "7.1.0.0~7.1.0.0~../Silvanor.exe~https://h/a.zip~1~2026-06-03",
         "22023"},
        {"address that is no web address", token,
         "7.1.0.0~7.1.0.0~Silvanor.exe~file:///etc/passwd~1~2026-06-03", "22023"},
        {"version of three numbers", token, "7.1.0~7.1.0.0~Silvanor.exe~https://h/a.zip~1~2026-06-03",
         "22023"},
        {"unknown type", token, "7.1.0.0~7.1.0.0~Silvanor.exe~https://h/a.zip~99~2026-06-03", "23503"},
        {"bad date", token, "7.1.0.0~7.1.0.0~Silvanor.exe~https://h/a.zip~1~2026-13-40", "22007"},
    };
    for (const Case& c : refused) {
        const auto a =
            call("silva.application_versions_set", c.token, {json{{"param", "NULL"}}, c.token, c.data});
        EXPECT_EQ(cell(a, "r_errcode"), c.code) << c.what << ": " << a.raw;
    }

    // A clerk may not delete the release; the admin may, while the future-dated release is kept.
    const auto del_clerk = call("silva.application_versions_del", demo_token(), {id, demo_token()});
    EXPECT_EQ(cell(del_clerk, "r_errcode"), "42501");
    const auto del = call("silva.application_versions_del", token, {id, token});
    EXPECT_EQ(cell(del, "r_errcode"), "0") << del.raw;
}

} // namespace

int main(int argc, char** argv) {
    // A refused upload may end the connection while the body is still being sent.
    signal(SIGPIPE, SIG_IGN);
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new StackEnvironment);
    return RUN_ALL_TESTS();
}
