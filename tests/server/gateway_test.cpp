// The gateway against a real database: a private PostgreSQL cluster and the
// gateway started once by scripts/stack on free loopback ports, driven over
// HTTPS with the certificate the stack made.
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "StackHarness.h"

namespace {

using namespace silva_test;

// The statement the client runs at login step six, cut off just before the token literal, so
// callers append a token and the closing quote. Its CASE gives level 1 to the department whose
// short name equals the top organisation's name, and -1 to any other department without a
// level_parent. The token is spliced in as text, so a token from another session matches no rows.
const std::string kStepSixSql =
    "SELECT ugp.group_post_id, case when d.short_name = 'РУП \"Сильванор\"' then 1 else "
    "COALESCE(d.level_parent, -1) end as level_parent, e.organization_id, d.department_id FROM silva.users "
    "AS u "
    "join user_group_posts ugp on ugp.user_id = u.user_id JOIN employees AS e ON e.employee_id = "
    "u.employee_id "
    "JOIN departments AS d ON d.organization_id = e.organization_id WHERE u.token_id = '";

// Accepts exactly 64 lowercase hex characters. The empty string that a failed login returns fails,
// and so does uppercase hex.
bool is_hex_token(const std::string& t) {
    return t.size() == 64 && t.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// --- contract ---------------------------------------------------------------

TEST(GatewayContract, LoginGivesATokenOnlyForTheRightPassword) {
    EXPECT_TRUE(is_hex_token(admin_token())) << admin_token();
    // A wrong password still gets HTTP 200. Failure shows only as an empty token in the first
    // server entry.
    const auto wrong = post(login_body("admin", "wrong"));
    EXPECT_EQ(wrong.status, 200);
    EXPECT_EQ(wrong.doc["server"][0]["token"], "");
    const auto unknown = post(login_body("nobody-at-all", "admin"));
    EXPECT_EQ(unknown.doc["server"][0]["token"], "");
    // No hint which of the two was wrong.
    EXPECT_EQ(wrong.doc, unknown.doc);
    // User names compare without regard to case; each login is a new session.
    const auto again = login("ADMIN", "admin");
    // A login with the name in upper case must still succeed.
    EXPECT_TRUE(is_hex_token(again));
    // A second login as the same user gets a different token, so each login makes its own session.
    EXPECT_NE(again, admin_token());
}

// get_datauser, given only the token as its one parameter, returns the caller's own user row.
TEST(GatewayContract, OneParameterGetDatauserReturnsTheUsersRecord) {
    const auto a = call("get_datauser", admin_token(), {admin_token()});
    // ASSERT rather than EXPECT, so the cell checks below never read from an error answer.
    ASSERT_EQ(first_error(a), "");
    ASSERT_EQ(a.doc["data"].size(), 1u);
    EXPECT_EQ(cell(a, "login"), "admin");
    EXPECT_EQ(cell(a, "short_name"), "Администратор");
    EXPECT_EQ(cell(a, "organization_name"), "РУП \"Сильванор\"");
    // The same with the schema prefix.
    const auto b = call("silva.get_datauser", admin_token(), {admin_token()});
    // Only the data rows are compared between the two spellings of the name.
    EXPECT_EQ(b.doc["data"], a.doc["data"]);
}

TEST(GatewayContract, LoginStepSixStatementFindsTheCallersOwnSession) {
    const auto admin = sql(kStepSixSql + admin_token() + "' ", admin_token());
    ASSERT_EQ(first_error(admin), "");
    // The administrator holds two group posts, each a row of the same department.
    ASSERT_EQ(admin.doc["data"].size(), 2u);
    // Rows are searched for rather than indexed because the statement has no ORDER BY, so row
    // order is not fixed. Every value comes back as a string.
    EXPECT_TRUE(std::find(admin.doc["data"].begin(), admin.doc["data"].end(), json({"1", "1", "1", "1"})) !=
                admin.doc["data"].end());
    EXPECT_TRUE(std::find(admin.doc["data"].begin(), admin.doc["data"].end(), json({"40", "1", "1", "1"})) !=
                admin.doc["data"].end());
    // The CASE column is typed ftInteger like the plain id columns.
    EXPECT_EQ(admin.doc["field_type"], json({"ftInteger", "ftInteger", "ftInteger", "ftInteger"}));

    const std::string demo = login("demo", "demo");
    const auto d = sql(kStepSixSql + demo + "' ", demo);
    ASSERT_EQ(first_error(d), "");
    // Guards the cell() reads below against an empty result.
    ASSERT_FALSE(d.doc["data"].empty());
    EXPECT_EQ(cell(d, "group_post_id"), "2");
    EXPECT_EQ(cell(d, "organization_id"), "4");

    // Another session's token in the statement finds nothing.
    const auto other = sql(kStepSixSql + admin_token() + "' ", demo);
    // A foreign token is not an error. The statement runs and simply matches no row, because the
    // token is compared inside SQL.
    EXPECT_EQ(first_error(other), "");
    EXPECT_TRUE(other.doc["data"].empty());
}

TEST(GatewayContract, FormSettingsCarryEachUsersPermissions) {
    const auto admin = call("appform_permit_get", admin_token(), {"0", "", admin_token()});
    ASSERT_EQ(first_error(admin), "") << admin.raw;
    // The administrator's role holds every form; the demo files of other
    // parts add forms, so the count comes from the database.
    const std::string forms = superuser_sql("SELECT count(*) FROM silva.appforms WHERE NOT is_deleted");
    EXPECT_EQ(std::to_string(admin.doc["data"].size()) + "\n", forms);
    EXPECT_EQ(cell(admin, "form_name"), "TfrmDocsStorages");
    EXPECT_EQ(cell(admin, "form_comment"), "Складские документы");
    EXPECT_EQ(cell(admin, "user_permits"), "1,2,4,5,6");
    const std::string demo = login("demo", "demo");
    const auto clerk = call("appform_permit_get", demo, {"0", "", demo});
    EXPECT_GT(clerk.doc["data"].size(), 0u);
    // The demo user sees some forms but fewer than the administrator.
    EXPECT_LT(clerk.doc["data"].size(), admin.doc["data"].size());
    // A lowercase form name still finds one row, so the name filter here does not depend on case.
    const auto one = call("appform_permit_get", demo, {"0", "tfrmorganizations", demo});
    ASSERT_EQ(one.doc["data"].size(), 1u);
    EXPECT_EQ(cell(one, "user_permits"), "5");
    // A form the demo user holds no right on gives an empty list, not an error.
    const auto none = call("appform_permit_get", demo, {"0", "TfrmUsers", demo});
    EXPECT_TRUE(none.doc["data"].empty());
}

TEST(GatewayContract, TwoSessionsOfOneUserWorkAtOnce) {
    const std::string first = login("admin", "admin");
    const std::string second = login("admin", "admin");
    ASSERT_NE(first, second);
    // Using first, then second, then first again checks that activity on one session neither ends
    // nor replaces the other. Each call must still see the administrator's two rows.
    for (const auto& token : {first, second, first}) {
        const auto a = sql(kStepSixSql + token + "'", token);
        EXPECT_EQ(a.doc["data"].size(), 2u) << a.raw;
    }
}

// Plain strings in field_data are bound as values. An object with a "param" key is spliced into
// the call as an SQL expression.
TEST(GatewayContract, ExpressionsAndTypedNullsAreSplicedValuesAreBound) {
    // A value that looks like SQL stays a value.
    const auto v = call("form_permissions", admin_token(), {admin_token(), "TfrmUsers' OR '1'='1"});
    EXPECT_EQ(first_error(v), "");
    // An unknown form yields one row with an empty first cell, not an empty result.
    EXPECT_EQ(v.doc["data"][0][0], "");
    const auto right = call("form_permissions", admin_token(), {admin_token(), "TfrmUsers"});
    EXPECT_EQ(right.doc["data"][0][0], "1,2,4,5,6");
    // Expressions: a text literal, a number, a typed null.
    const auto e =
        call("has_form_right", admin_token(), {admin_token(), {{"param", "'TfrmUsers'"}}, {{"param", "4"}}});
    EXPECT_EQ(first_error(e), "");
    EXPECT_EQ(e.doc["data"][0][0], "true");
    EXPECT_EQ(e.doc["field_type"][0], "ftBoolean");
    // With a null in place of the token, no user matches, so the answer is empty without an error.
    const auto typed_null = call("get_datauser", admin_token(), {{{"param", "NULL::text"}}});
    EXPECT_EQ(first_error(typed_null), "");
    EXPECT_TRUE(typed_null.doc["data"].empty());
    // An untyped NULL is also accepted for the single parameter and behaves the same way.
    const auto plain_null = call("get_datauser", admin_token(), {{{"param", "NULL"}}});
    EXPECT_EQ(first_error(plain_null), "");
    EXPECT_TRUE(plain_null.doc["data"].empty());
}

// One row exercising each type mapping the gateway reports: a field type name, a field size and
// the value as text.
TEST(GatewayContract, ResultSetTypesSizesAndValues) {
    const auto a =
        sql("SELECT 1::int2 AS a, 2::int4 AS b, 3::int8 AS c, 1.25::numeric AS d, 2.5::float8 AS e, "
            "true AS f, date '2024-01-05' AS g, timestamp '2024-01-05 10:05:03.456' AS h, "
            "time '10:05:03.5' AS i, 'abc'::varchar(20) AS j, 'x'::char(3) AS k, "
            "repeat('я', 300) AS l, '\\x0102'::bytea AS m, '{\"a\": 1}'::jsonb AS n, "
            "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid AS o, NULL::int AS p, 'Ёж'::text AS q",
            admin_token());
    ASSERT_EQ(first_error(a), "") << a.raw;
    // value is json rather than string so that nullptr can stand for the SQL NULL of column p.
    struct Expect {
        std::string name, type, size;
        json value;
    };
    // The table pins down these rules. numeric and float8 both become ftFloat. Timestamp and time
    // lose their fractional seconds. char(3) keeps its padding as "x  ". Only character types and
    // uuid (38) report a size. Unbounded text reports 250 for the two letters of q but 300 for the
    // 300 letters of l.
    const std::vector<Expect> expected = {
        {"a", "ftSmallint", "0", "1"},
        {"b", "ftInteger", "0", "2"},
        {"c", "ftLargeint", "0", "3"},
        {"d", "ftFloat", "0", "1.25"},
        {"e", "ftFloat", "0", "2.5"},
        {"f", "ftBoolean", "0", "true"},
        {"g", "ftDate", "0", "2024-01-05"},
        {"h", "ftTimeStamp", "0", "2024-01-05 10:05:03"},
        {"i", "ftTime", "0", "10:05:03"},
        {"j", "ftString", "20", "abc"},
        {"k", "ftString", "3", "x  "},
        {"l", "ftString", "300", std::string(300, ' ')},
        {"m", "ftBlob", "0", "\\x0102"},
        {"n", "ftMemo", "0", "{\"a\": 1}"},
        {"o", "ftGuid", "38", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"},
        {"p", "ftInteger", "0", nullptr},
        {"q", "ftString", "250", "Ёж"},
    };
    // Checking the count first keeps every index i below inside the answer's arrays.
    ASSERT_EQ(a.doc["field_names"].size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& e = expected[i];
        EXPECT_EQ(a.doc["field_names"][i], e.name);
        EXPECT_EQ(a.doc["field_type"][i], e.type) << e.name;
        EXPECT_EQ(a.doc["field_size"][i], e.size) << e.name;
        // Column l is checked by length only. Its table value is never compared.
        if (e.name == "l") {
            EXPECT_EQ(a.doc["data"][0][i].get<std::string>().size(), 600u); // 300 two-byte letters
        } else {
            EXPECT_EQ(a.doc["data"][0][i], e.value) << e.name;
        }
    }
}

// The body is built by hand so the value goes through client_escape from UTF-16. The echoed text
// shows the gateway decodes Cyrillic, quotes, parentheses and backslashes back unchanged.
TEST(GatewayContract, CyrillicAndPunctuationRoundTripInClientEscaping) {
    const std::u16string value = u"Ёлка-ЁЛКА, \"кавычки\" (скобки) C:\\Temp\\файл.txt";
    // An unknown field name is passed to user_audit_set on purpose. The function echoes it in
    // r_errtext, which makes the decoded value visible in the answer.
    const std::string body =
        std::string(R"({"server":[{"type_mes":"request","request_id":"Esc000000001",)") +
        R"("shema":"silva","name_func":"user_audit_set","type_query":"query","token":")" + admin_token() +
        R"(","params":{"field_data":[")" + admin_token() + R"(",")" + client_escape(value) + R"(","x"]}}]})";
    const auto a = post(body);
    ASSERT_EQ(first_error(a), "") << a.raw;
    EXPECT_EQ(cell(a, "r_errtext"), "Неизвестное поле: Ёлка-ЁЛКА, \"кавычки\" (скобки) C:\\Temp\\файл.txt");
    // Every byte of the raw answer must be below 0x80. Non-ASCII text must therefore travel
    // escaped inside the JSON, never as raw UTF-8.
    for (const char c : a.raw) {
        ASSERT_LT(static_cast<unsigned char>(c), 0x80u) << "answer is not 7-bit";
    }
    // Cyrillic produced by the database itself, not sent in the request, also comes back intact
    // after the JSON is decoded.
    const auto s = sql("SELECT 'Щука ёлка' AS t", admin_token());
    EXPECT_EQ(cell(s, "t"), "Щука ёлка");
}

TEST(GatewayContract, ActivityAuditAndPasswordChange) {
    const std::string demo = login("demo", "demo");
    const auto audit = call("user_audit_set", demo, {demo, "first_activity_date", "2024-01-05 10:5:03.123"});
    EXPECT_EQ(cell(audit, "r_errcode"), "0") << audit.raw;
    const auto seen = sql("SELECT first_activity_date FROM silva.users WHERE login = 'demo'", demo);
    EXPECT_EQ(cell(seen, "first_activity_date"), "2024-01-05 10:05:03");
    const auto bad = call("user_audit_set", demo, {demo, "last_activity_date", "not a time"});
    // 22007 is PostgreSQL's SQLSTATE for an invalid datetime format. The function reports it in
    // its result columns, not as a request error.
    EXPECT_EQ(cell(bad, "r_errcode"), "22007");

    // The new password is sent as its SHA-1 hex digest. This function's result column is spelled
    // r_errCode, unlike user_audit_set's r_errcode.
    const auto changed = call("users_password_set", demo, {demo, sha1_hex("Secret-2")});
    EXPECT_EQ(cell(changed, "r_errCode"), "0") << changed.raw;
    EXPECT_TRUE(is_hex_token(login("demo", "Secret-2")));
    // The digest of an empty password is refused.
    const auto empty = call("users_password_set", demo, {demo, sha1_hex("")});
    EXPECT_NE(cell(empty, "r_errCode"), "0");
    // The password is set back to "demo" because other tests log in as demo/demo and would fail if
    // it stayed changed.
    const auto back = call("users_password_set", demo, {demo, sha1_hex("demo")});
    EXPECT_EQ(cell(back, "r_errCode"), "0");
    EXPECT_TRUE(is_hex_token(login("demo", "demo")));
}

TEST(GatewayContract, LogoutAndExpiryEndASession) {
    const std::string token = login("admin", "admin");
    EXPECT_EQ(first_error(call("get_datauser", token, {token})), "");
    const auto out = call("logout", token, {token});
    EXPECT_EQ(cell(out, "r_errcode"), "0");
    // After logout the same token is refused with the session error text.
    EXPECT_NE(first_error(call("get_datauser", token, {token})).find("Сессия"), std::string::npos);

    const std::string expiring = login("admin", "admin");
    EXPECT_EQ(first_error(sql("SELECT 1", expiring)), "");
    // Expiry is forced by moving expires_at into the past. The row is found by the token's sha256
    // digest, matching how sessions are keyed in silva_auth.sessions.
    superuser_sql("UPDATE silva_auth.sessions SET expires_at = now() - interval '1 minute' "
                  "WHERE token_hash = silva_ext.digest('" +
                  expiring + "', 'sha256')");
    // The token stops working once expired, without any logout.
    EXPECT_NE(first_error(sql("SELECT 1", expiring)).find("Сессия"), std::string::npos);
}

TEST(GatewayContract, AnswersAreGzipOrDeflateNeverBrotli) {
    // 2000 rows of repeated text make an answer large enough to be worth compressing.
    const std::string body = call_body("SELECT g, repeat('ж', 20) FROM generate_series(1, 2000) g",
                                       admin_token(), json::array(), "sql");
    // With all three offered, gzip is chosen even though deflate is listed first.
    const auto gz = post(body, "deflate, gzip, br");
    EXPECT_EQ(gz.encoding, "gzip");
    EXPECT_EQ(gz.doc["data"].size(), 2000u);
    const auto deflate = post(body, "deflate");
    EXPECT_EQ(deflate.encoding, "deflate");
    // Whatever the encoding, the decoded document is identical.
    EXPECT_EQ(deflate.doc, gz.doc);
    const auto br = post(body, "br");
    // Offering only br gets an answer with no content encoding.
    EXPECT_EQ(br.encoding, "");
    EXPECT_EQ(br.doc, gz.doc);
}

TEST(GatewayContract, HealthReportsTheDatabase) {
    // /health is a plain GET outside the JSON protocol. An empty result means no connection at
    // all.
    const auto res = client()->Get("/health");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(json::parse(res->body)["database"], "up");
}

TEST(GatewayContract, RepeatedWrongPasswordsLockTheNameForAWhile) {
    // Four wrong passwords in a row are enough to lock the name.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(login("demo", "wrong"), "");
    }
    // Locked: even the right password is refused, and nothing says why.
    EXPECT_EQ(login("demo", "demo"), "");
    // Polls every 250 ms, up to 40 times (10 s in all), for the lock to lift, so the lock must end
    // within that window.
    std::string token;
    for (int i = 0; i < 40 && token.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        token = login("demo", "demo");
    }
    EXPECT_TRUE(is_hex_token(token));
}

// --- hostile inputs ----------------------------------------------------------

// Everything a client can read that hostile requests must leave unchanged.
std::string database_fingerprint() {
    // Hashes every row of organisations, departments and form roles, chosen account columns, and
    // counts of audit rows, sessions and pg_class entries, into one md5. The prefix letter keeps
    // values from different sources apart. ORDER BY makes the digest independent of scan order.
    // The pg_class count catches created or dropped relations.
    return superuser_sql("SELECT md5(string_agg(x, '|' ORDER BY x)) FROM ("
                         " SELECT 'o' || o::text FROM silva.organizations o UNION ALL"
                         " SELECT 'd' || d::text FROM silva.departments d UNION ALL"
                         " SELECT 'u' || (u.user_id, u.login, u.password_hash, u.is_blocked)::text FROM "
                         "silva_auth.user_accounts u"
                         " UNION ALL SELECT 'r' || r::text FROM silva.appforms_roles r UNION ALL"
                         " SELECT 'a' || count(*)::text FROM silva.user_audit UNION ALL"
                         " SELECT 's' || count(*)::text FROM silva_auth.sessions UNION ALL"
                         " SELECT 't' || count(*)::text FROM pg_catalog.pg_class) t(x)");
}

TEST(GatewayHostile, EveryHostileRequestGetsAClearErrorAndChangesNothing) {
    const std::string t = admin_token();
    // Taken before the first hostile request, so the comparison at the end covers every case.
    const std::string before = database_fingerprint();
    // A get_datauser request with 10000 parameters, each "1". Only the first is written without a
    // leading comma.
    std::string ten_thousand =
        R"({"server":[{"type_mes":"request","name_func":"get_datauser","type_query":"query",)"
        R"("token":")" +
        t + R"(","params":{"field_data":[)";
    for (int i = 0; i < 10000; ++i) {
        ten_thousand += i ? ",\"1\"" : "\"1\"";
    }
    ten_thousand += "]}}]}";

    struct Case {
        std::string what;
        std::string body;
        std::string message; // a part of the expected error text
    };
    // The English fragments are PostgreSQL's own error messages passed through. The others are the
    // gateway's texts. The deep-nesting case nests 200 arrays, and the oversized body is 2 MiB of
    // spaces.
    const std::vector<Case> cases = {
        {"not JSON", "{\"server\":[{", "Неверный формат запроса"},
        {"empty body", "", "Неверный формат запроса"},
        {"array", "[1,2]", "Неверный формат запроса"},
        {"two requests", R"({"server":[{},{}]})", "Неверный формат запроса"},
        {"number for a name", R"({"server":[{"type_query":"query","name_func":7}]})",
         "Неверный формат запроса"},
        {"params as a list", R"({"server":[{"type_query":"query","params":["x"]}]})",
         "Неверный формат запроса"},
        {"deep nesting",
         "{\"server\":[{\"params\":{\"field_data\":" + std::string(200, '[') + std::string(200, ']') + "}}]}",
         "вложенность"},
        {"unknown message type", R"({"server":[{"type_mes":"admin","name_func":"get_datauser"}]})",
         "Неизвестный тип сообщения"},
        {"unknown query type", call_body("get_datauser", t, {t}, "exec"), "Неизвестный тип запроса"},
        {"unknown function", call_body("no_such_function", t, {t}), "Функция не найдена"},
        {"name carrying SQL", call_body("get_datauser('x'); DELETE FROM silva.organizations; --", t, {t}),
         "Недопустимое имя функции"},
        {"name in another schema", call_body("silva_auth.login", t, {"admin", "x", "y"}),
         "Недопустимое имя функции"},
        {"catalog function", call_body("pg_catalog.pg_sleep", t, {"10"}), "Недопустимое имя функции"},
        {"another schema in shema",
         R"({"server":[{"type_mes":"request","shema":"silva_auth","name_func":"login","type_query":"query","token":")" +
             t + R"("}]})",
         "Неизвестная схема"},
        {"missing token", call_body("get_datauser", "", {t}), "Сессия"},
        {"malformed token", call_body("get_datauser", "' OR 1=1 --", {t}), "Сессия"},
        {"forged token", call_body("get_datauser", std::string(64, 'a'), {t}), "Сессия"},
        {"forged token in sql", call_body("SELECT 1", std::string(64, 'b'), json::array(), "sql"), "Сессия"},
        {"sql update", call_body("UPDATE organizations SET short_name = 'x'", t, json::array(), "sql"),
         "только запросы на чтение"},
        {"sql DDL", call_body("CREATE TABLE silva.x (a int)", t, json::array(), "sql"),
         "только запросы на чтение"},
        {"sql drop", call_body("DROP TABLE silva.organizations", t, json::array(), "sql"),
         "только запросы на чтение"},
        {"sql commit", call_body("COMMIT", t, json::array(), "sql"), "только запросы на чтение"},
        {"sql set role", call_body("SET ROLE silva_gateway", t, json::array(), "sql"),
         "только запросы на чтение"},
        {"sql writing CTE",
         call_body("WITH x AS (UPDATE organizations SET short_name = 'x' RETURNING 1) SELECT * FROM x", t,
                   json::array(), "sql"),
         "read-only"},
        {"sql select into", call_body("SELECT * INTO silva.copy FROM organizations", t, json::array(), "sql"),
         "read-only"},
        {"sql two statements", call_body("SELECT 1; DELETE FROM organizations", t, json::array(), "sql"),
         "multiple commands"},
        {"sql reads digests", call_body("SELECT * FROM silva_auth.user_accounts", t, json::array(), "sql"),
         "permission denied"},
        {"sql reads sessions",
         call_body("SELECT token_hash FROM silva_auth.sessions", t, json::array(), "sql"),
         "permission denied"},
        {"sql reads the role catalogue",
         call_body("SELECT rolpassword FROM pg_authid", t, json::array(), "sql"), "permission denied"},
        {"sql takes the owner role",
         call_body("SELECT set_config('role', 'silva_owner', true)", t, json::array(), "sql"),
         "permission denied"},
        {"sql takes the login role to read digests",
         call_body("SELECT set_config('role', 'silva_gateway', true), "
                   "query_to_xml('select password_hash from silva_auth.user_accounts', true, true, '')",
                   t, json::array(), "sql"),
         "permission denied"},
        {"sql calls login", call_body("SELECT silva_auth.login('admin', 'x', 'y')", t, json::array(), "sql"),
         "permission denied"},
        {"sql writes through a saving function",
         call_body("SELECT * FROM users_password_set('" + t + "', '" + sha1_hex("x") + "')", t, json::array(),
                   "sql"),
         "read-only"},
        {"sql with parameters", call_body("SELECT 1", t, {"1"}, "sql"), "не принимает параметров"},
        {"expression writes",
         call_body("form_permissions", t,
                   {t, {{"param", "(WITH d AS (DELETE FROM silva.organizations RETURNING 1) SELECT '')"}}}),
         "WITH"},
        {"expression closes the call",
         call_body("form_permissions", t,
                   {t, {{"param", "''); DELETE FROM silva.organizations; SELECT (''"}}}),
         "multiple commands"},
        {"expression deletes as the API role",
         call_body(
             "form_permissions", t,
             {t, {{"param", "'x') UNION ALL SELECT (SELECT count(*) FROM silva_auth.sessions)::text --"}}}),
         "permission denied"},
        {"expression takes the owner role",
         call_body("form_permissions", t, {t, {{"param", "set_config('role', 'silva_owner', false)"}}}),
         "permission denied"},
        {"expression ends other connections",
         call_body("form_permissions", t,
                   {t,
                    {{"param", "(SELECT set_config('role', 'silva_gateway', true) || "
                               "pg_terminate_backend(pid)::text FROM pg_stat_activity LIMIT 1)"}}}),
         "permission denied"},
        {"expression makes a large object",
         call_body("form_permissions", t, {t, {{"param", "lo_create(0)::text"}}}), "permission denied"},
        {"expression with a NUL",
         call_body("form_permissions", t, {t, {{"param", std::string("'a\0b'", 6)}}}), "недопустимый символ"},
        {"ten thousand parameters", ten_thousand, "Слишком много параметров"},
        {"oversized body", std::string(2 * 1024 * 1024, ' '), "слишком велик"},
    };
    // Each case must get an answer that is a JSON object, has no data key, and carries the
    // expected fragment in its first error.
    for (const auto& c : cases) {
        const auto a = post(c.body);
        // A status of 0 means the request got no HTTP answer at all, as the fault test also counts
        // it.
        ASSERT_TRUE(a.status != 0) << c.what << ": no answer";
        ASSERT_TRUE(a.doc.is_object()) << c.what << ": " << a.raw;
        EXPECT_FALSE(a.doc.contains("data")) << c.what << ": " << a.raw;
        EXPECT_NE(first_error(a).find(c.message), std::string::npos)
            << c.what << ": expected \"" << c.message << "\", got " << a.raw;
    }
    // Compared once after all cases. A difference means some request wrote despite its error.
    EXPECT_EQ(database_fingerprint(), before);
    // The session survived all of it, and no setting leaked into the pool.
    for (int i = 0; i < 8; ++i) {
        // Eight calls, so each pooled connection is likely to serve one. They check that no
        // connection kept a role, DateStyle, time-out or read-only change from a hostile request.
        const auto a =
            sql("SELECT current_user AS u, current_setting('DateStyle') AS ds, "
                "current_setting('statement_timeout') AS st, current_setting('transaction_read_only') AS ro",
                t);
        ASSERT_EQ(first_error(a), "") << a.raw;
        EXPECT_EQ(cell(a, "u"), "silva_api");
        EXPECT_EQ(cell(a, "ds"), "ISO, YMD");
        EXPECT_EQ(cell(a, "st"), "2s");
        EXPECT_EQ(cell(a, "ro"), "on");
    }
}

TEST(GatewayHostile, TokensOfOtherSessionsAndDigestsAreNeverReadable) {
    const std::string demo = login("demo", "demo");
    // A plain user can read silva.users, but token_id is shown only on the caller's own row. All
    // others read as null.
    const auto a = sql("SELECT login, token_id FROM silva.users ORDER BY user_id", demo);
    ASSERT_EQ(first_error(a), "");
    for (const auto& row : a.doc["data"]) {
        if (row[0] == "demo") {
            EXPECT_EQ(row[1], demo);
        } else {
            EXPECT_TRUE(row[1].is_null()) << row;
        }
    }
    // string_agg over no rows gives null, so a null cell means no column in schema silva has a
    // name matching password or hash.
    const auto columns = sql("SELECT string_agg(column_name, ',') AS c FROM information_schema.columns "
                             "WHERE table_schema = 'silva' AND column_name ~ 'password|hash'",
                             demo);
    EXPECT_TRUE(cell(columns, "c").is_null()) << columns.raw;
    // The login role's sessions do not publish their statements (they can
    // hold tokens) even to a request that switches back to that role.
    const auto activity = sql("SELECT set_config('role', 'silva_gateway', true) AS r, "
                              "(SELECT count(*) FROM pg_stat_activity "
                              " WHERE usename = 'silva_gateway' AND query <> '') AS published",
                              demo);
    ASSERT_EQ(first_error(activity), "") << activity.raw;
    // Zero means the statements of the login role's sessions are not visible, even after switching
    // to that role.
    EXPECT_EQ(cell(activity, "published"), "0") << activity.raw;
}

TEST(GatewayHostile, StatementTimeoutEndsALongQuery) {
    // The test stack runs with a two-second statement time-out.
    const auto a = sql("SELECT pg_sleep(10)", admin_token());
    EXPECT_NE(first_error(a).find("statement timeout"), std::string::npos) << a.raw;
    // The same time-out also ends a sleep hidden inside a spliced expression.
    const auto b = call("get_datauser", admin_token(), {{{"param", "(SELECT pg_sleep(10)::text)"}}});
    EXPECT_NE(first_error(b).find("statement timeout"), std::string::npos) << b.raw;
    // After two cancelled statements the session and pool still answer normally.
    EXPECT_EQ(first_error(sql("SELECT 1", admin_token())), "");
}

TEST(GatewayHostile, ExhaustedPoolAnswersWithAClearErrorInsteadOfHanging) {
    // The test stack has four connections and waits 0.7 s for a free one.
    const std::string t = admin_token();
    std::vector<std::thread> callers;
    // Seven callers against four connections. Each holds its connection for 1.5 s, longer than the
    // 0.7 s wait, so the three late ones should get the pool error.
    std::vector<std::string> errors(7);
    for (size_t i = 0; i < errors.size(); ++i) {
        // Each thread writes only its own slot of errors. The joins below make those writes
        // visible before the counting.
        callers.emplace_back([&, i] { errors[i] = first_error(sql("SELECT pg_sleep(1.5)", t)); });
    }
    for (auto& c : callers) {
        c.join();
    }
    const auto busy = std::count_if(errors.begin(), errors.end(), [](const std::string& e) {
        return e.find("нет свободного соединения") != std::string::npos;
    });
    const auto done = std::count(errors.begin(), errors.end(), "");
    EXPECT_GE(busy, 1);
    EXPECT_GE(done, 1);
    // Every caller either succeeded or got the pool error. Any other error breaks this sum.
    EXPECT_EQ(busy + done, static_cast<long>(errors.size()));
    EXPECT_EQ(first_error(sql("SELECT 1", t)), "");
}

// --- faults ------------------------------------------------------------------

TEST(GatewayFaults, DatabaseRestartUnderLoadGivesErrorsThenRecoversByItself) {
    const std::string t = admin_token();
    std::atomic<bool> stop{false};
    std::atomic<int> ok{0};
    std::atomic<int> failed{0};
    std::atomic<int> no_answer{0};
    std::vector<std::thread> workers;
    // Four workers, each with its own client, send get_datauser every 5 ms. They count successes,
    // error answers and requests with no answer until stop is set.
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&] {
            auto c = client();
            const std::string body = call_body("get_datauser", t, {t});
            // The 100000 cap bounds each loop should stop never be set.
            for (int i = 0; i < 100000 && !stop; ++i) {
                const auto a = post(body, "gzip", c.get());
                if (a.status == 0) {
                    ++no_answer;
                } else if (first_error(a).empty()) {
                    ++ok;
                } else {
                    ++failed;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    // Lets the load run before the database is stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    run(stack_command("pg-stop"));
    // Failures counted so far. The total must grow while the database is down.
    const int failed_before = failed;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // After 1.5 s down, a direct call must get an error answer.
    const auto down = sql("SELECT 1", t);
    EXPECT_NE(first_error(down), "") << down.raw;
    run(stack_command("pg-start"));

    // Back without restarting the gateway: within the pool's back-off.
    bool recovered = false;
    // Polls every 250 ms, up to 120 times (about 30 s), with the gateway left running.
    for (int i = 0; i < 120 && !recovered; ++i) {
        recovered = first_error(sql("SELECT 1", t)).empty();
        if (!recovered) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }
    EXPECT_TRUE(recovered);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Successes counted after recovery has settled. The workers must add more in the next half
    // second.
    const int ok_after_recovery = ok;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stop = true;
    for (auto& w : workers) {
        w.join();
    }
    EXPECT_GT(failed.load(), failed_before) << "no request failed while the database was down";
    EXPECT_GT(ok.load(), ok_after_recovery) << "requests did not succeed again";
    // Even while the database is down, every request must get an HTTP answer.
    EXPECT_EQ(no_answer.load(), 0) << "the gateway must answer with an error, never drop the request";
    // Everything works again, sessions included.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(first_error(call("get_datauser", t, {t})), "");
    }
}

// A function that leaves a row and a session setting behind, then fails,
// sleeps past the statement time-out or returns, as it is told.
void create_pipeline_probe() {
    superuser_sql(
        "CREATE TABLE IF NOT EXISTS silva.pipeline_probe (tag text); "
        "CREATE OR REPLACE FUNCTION silva.pipeline_probe_write(p_token text, p_tag text, p_mode text) "
        "RETURNS TABLE (tag text) LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp "
        "AS \\$\\$ BEGIN PERFORM set_config('silva.probe_left', p_tag, false); "
        "INSERT INTO silva.pipeline_probe VALUES (p_tag); "
        "IF p_mode = 'raise' THEN RAISE EXCEPTION 'probe refused'; END IF; "
        "IF p_mode = 'sleep' THEN PERFORM pg_sleep(30); END IF; "
        "RETURN QUERY SELECT p_tag; END \\$\\$; "
        "GRANT EXECUTE ON FUNCTION silva.pipeline_probe_write(text, text, text) TO silva_api");
}

// Ends the gateway's server session that sleeps in a call, as a network cut
// or a database crash would, as soon as it is seen (watched from inside the
// database, every 10 ms for up to 5 s); fails the test when none is seen.
void cut_sleeping_call() {
    // Checks up to 500 times, every 10 ms, for gateway backends waiting in pg_sleep. It terminates
    // them and returns on the first hit, or raises when none appear.
    superuser_sql("DO \\$\\$ BEGIN FOR i IN 1..500 LOOP "
                  "IF (SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                  "    WHERE usename = 'silva_gateway' AND wait_event = 'PgSleep') > 0 THEN RETURN; END IF; "
                  "PERFORM pg_sleep(0.01); END LOOP; "
                  "RAISE EXCEPTION 'no sleeping call of the gateway'; END \\$\\$");
}

TEST(GatewayFaults, AFailureInsideTheRoundTripCommitsNothingAndLeavesThePoolSound) {
    // Creates the probe before the list reload wait below, so the gateway can find the new
    // function.
    create_pipeline_probe();
    // The gateway reloads its list of functions at most once a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string t = admin_token();
    struct Case {
        std::string what;
        std::string mode;
        bool cut;
        std::string message; // empty: the call succeeds
    };
    // Only the "ok" case may commit. For the others, both the row and the setting must be gone.
    // The cut case expects the gateway's database-unavailable text.
    const std::vector<Case> cases = {
        {"the function returns", "ok", false, ""},
        {"the function raises", "raise", false, "probe refused"},
        {"the statement time-out fires", "sleep", false, "statement timeout"},
        {"the connection is cut during the call", "sleep", true, "База данных недоступна"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string tag = "probe" + std::to_string(i);
        std::thread cutter;
        // The cutter starts before the call so it is already watching when the call begins to
        // sleep. It is joined after the answer arrives.
        if (c.cut) {
            cutter = std::thread(cut_sleeping_call);
        }
        const auto a = call("pipeline_probe_write", t, {t, tag, c.mode});
        if (cutter.joinable()) {
            cutter.join();
        }
        const std::string error = first_error(a);
        if (c.message.empty()) {
            EXPECT_EQ(error, "") << c.what << ": " << a.raw;
        } else {
            EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << a.raw;
        }
        // Each case uses its own tag, so rows from earlier cases do not count. The expected counts
        // carry the newline that superuser_sql answers end with.
        const std::string rows =
            superuser_sql("SELECT count(*) FROM silva.pipeline_probe WHERE tag = '" + tag + "'");
        EXPECT_EQ(rows, c.message.empty() ? "1\n" : "0\n") << c.what;
        // Every pooled connection (the test stack has four) answers the next
        // calls outside any transaction, with nothing of the probe left.
        for (int k = 0; k < 8; ++k) {
            // A missing probe setting reads as null through the true flag of current_setting, and
            // coalesce turns it into an empty string.
            const auto next =
                sql("SELECT coalesce(current_setting('silva.probe_left', true), '') AS left_over, "
                    "current_setting('statement_timeout') AS st",
                    t);
            ASSERT_EQ(first_error(next), "") << c.what << ": " << next.raw;
            EXPECT_EQ(cell(next, "left_over"), "") << c.what;
            // The time-out must still be 2s, so the probe's failure left no changed setting on the
            // connection.
            EXPECT_EQ(cell(next, "st"), "2s") << c.what;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // Parses and removes gtest's own flags from argv before anything else runs.
    testing::InitGoogleTest(&argc, argv);
    // Registered before RUN_ALL_TESTS, so the environment's set-up runs before the first test.
    testing::AddGlobalTestEnvironment(new StackEnvironment); // gtest takes ownership
    return RUN_ALL_TESTS();
}
