// Exactly-once writes: a repeated request (same session, same request id)
// of a call that wrote is answered from the record of the first one and
// writes nothing; reads, errors, other sessions and expired records run
// again. Against a stack of its own, with probe functions that count their
// writes.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "StackHarness.h"

namespace {

using namespace silva_test;

// record_probe_set writes one row tagged p_tag and answers p_rows rows; told
// to 'wait' it holds its transaction open while the gate is held, told to
// 'fail' it raises after writing while the gate says so. record_probe_note
// writes the same way under a name that does not say it writes;
// record_probe_count reads.
const char* const kProbes = R"SQL(
SET ROLE silva_owner;
CREATE TABLE IF NOT EXISTS silva.record_probe (id serial PRIMARY KEY, tag text NOT NULL);
CREATE TABLE IF NOT EXISTS silva.record_probe_gate (held boolean NOT NULL, failing boolean NOT NULL);
INSERT INTO silva.record_probe_gate SELECT false, false WHERE NOT EXISTS (SELECT FROM silva.record_probe_gate);
CREATE OR REPLACE FUNCTION silva.record_probe_set(p_token text, p_tag text, p_rows integer, p_how text)
    RETURNS TABLE (r_errcode text, r_id integer, filler text)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_id integer;
BEGIN
    PERFORM silva.session_user_id(p_token);
    INSERT INTO silva.record_probe (tag) VALUES (p_tag) RETURNING id INTO v_id;
    WHILE p_how = 'wait' AND (SELECT held FROM silva.record_probe_gate) LOOP
        PERFORM pg_sleep(0.02);
    END LOOP;
    IF p_how = 'fail' AND (SELECT failing FROM silva.record_probe_gate) THEN
        RAISE EXCEPTION 'probe failed after writing';
    END IF;
    RETURN QUERY SELECT '0'::text, v_id, repeat('x', 40) FROM generate_series(1, p_rows);
END
$$;
CREATE OR REPLACE FUNCTION silva.record_probe_note(p_token text, p_tag text)
    RETURNS TABLE (r_errcode text, r_id integer, filler text)
    LANGUAGE sql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$ SELECT * FROM silva.record_probe_set(p_token, p_tag, 1, '') $$;
CREATE OR REPLACE FUNCTION silva.record_probe_count(p_token text, p_tag text)
    RETURNS TABLE (n bigint)
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$ SELECT count(*) FROM silva.record_probe WHERE tag = p_tag AND silva.session_user_id(p_token) > 0 $$;
GRANT EXECUTE ON FUNCTION silva.record_probe_set(text, text, integer, text), silva.record_probe_note(text, text),
    silva.record_probe_count(text, text) TO silva_api;
RESET ROLE;
)SQL";

// The stack of this program: the record kept for the default day, and a long
// statement time-out, so that a probe held at its gate is not cancelled on a
// slow machine.
class RecordEnvironment : public testing::Environment {
public:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(prepare_stack());
        setenv("SILVA_GATEWAY_ARGS", "--pool-size 4 --statement-timeout-ms 60000", 1);
        stack_up();
        const std::string file = (g_stack.var / "record_probes.sql").string();
        std::ofstream(file) << kProbes;
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::others_read);
        run(stack_command("psql -f " + file));
    }
    void TearDown() override { remove_stack(); }
};

std::string probe_body(const std::string& token, const std::string& request_id, const std::string& tag,
                       int rows = 1, const std::string& how = "") {
    return call_body("record_probe_set", token, {token, tag, std::to_string(rows), how}, "query", request_id);
}

long written(const std::string& tag) {
    return std::stol(superuser_sql("SELECT count(*) FROM silva.record_probe WHERE tag = '" + tag + "'"));
}

long records(const std::string& request_id) {
    return std::stol(superuser_sql("SELECT count(*) FROM silva_auth.request_answers WHERE request_id = '" +
                                   request_id + "'"));
}

// Polls until the condition holds, for up to a minute.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

void set_gate(const std::string& column, bool value) {
    superuser_sql("UPDATE silva.record_probe_gate SET " + column + " = " + (value ? "true" : "false"));
}

TEST(RequestRecord, ARepeatGetsTheFirstAnswerByteForByteAndWritesNothing) {
    const std::string t = admin_token();
    // Small answers go uncompressed; a large one is compressed for a client
    // that reads gzip, and the repeat is asked without: the body after
    // decoding is the same.
    struct Case {
        const char* tag;
        int rows;
        const char* first_encoding;
        const char* repeat_encoding;
    };
    for (const Case& c : {Case{"twice-small", 1, "deflate, gzip, br", "deflate, gzip, br"},
                          Case{"twice-large", 200, "gzip", ""}}) {
        const std::string id = std::string("Tw") + (c.rows > 1 ? "Large" : "Small") + "0001";
        const auto first = post(probe_body(t, id, c.tag, c.rows), c.first_encoding);
        ASSERT_EQ(first_error(first), "") << first.raw;
        ASSERT_EQ(first.doc["data"].size(), static_cast<std::size_t>(c.rows));
        const auto repeat = post(probe_body(t, id, c.tag, c.rows), c.repeat_encoding);
        EXPECT_EQ(repeat.raw, first.raw) << c.tag;
        EXPECT_EQ(written(c.tag), 1) << c.tag;
        EXPECT_EQ(records(id), 1) << c.tag;
        if (c.rows > 1) {
            EXPECT_EQ(first.encoding, "gzip");
            EXPECT_EQ(repeat.encoding, "");
        }
    }
    // A function whose name does not say it writes is found out by its first
    // call and recorded all the same; that first call writes once.
    const auto note = call_body("record_probe_note", t, {t, "twice-note"}, "query", "TwNote000001");
    const auto first = post(note);
    ASSERT_EQ(first_error(first), "") << first.raw;
    EXPECT_EQ(written("twice-note"), 1);
    EXPECT_EQ(post(note).raw, first.raw);
    EXPECT_EQ(written("twice-note"), 1);
    // A new request id is a new write.
    EXPECT_EQ(
        first_error(post(call_body("record_probe_note", t, {t, "twice-note"}, "query", "TwNote000002"))), "");
    EXPECT_EQ(written("twice-note"), 2);
}

TEST(RequestRecord, TwoCopiesAtOnceRunOnceAndBothGetItsAnswer) {
    const std::string t = admin_token();
    set_gate("held", true);
    const std::string body = probe_body(t, "AtOnce000001", "at-once", 1, "wait");
    Answer a, b;
    std::thread first([&] { a = post(body); });
    // The first holds the request (its advisory lock) and waits at the gate,
    // its row written but not committed.
    const auto waiting_locks = [](const char* granted) {
        return superuser_sql("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND granted = " +
                             std::string(granted)) != "0\n";
    };
    EXPECT_TRUE(eventually([&] { return waiting_locks("true"); }));
    std::thread second([&] { b = post(body); });
    // The second waits for the first's request to end before it runs.
    EXPECT_TRUE(eventually([&] { return waiting_locks("false"); }));
    EXPECT_EQ(written("at-once"), 0);
    set_gate("held", false);
    first.join();
    second.join();
    ASSERT_EQ(first_error(a), "") << a.raw;
    EXPECT_EQ(b.raw, a.raw);
    EXPECT_EQ(written("at-once"), 1);
}

TEST(RequestRecord, ARequestIdBelongsToItsSession) {
    const std::string t = admin_token();
    const std::string other = login("admin", "admin");
    ASSERT_NE(other, t);
    const auto mine = post(probe_body(t, "Session00001", "sessions"));
    ASSERT_EQ(first_error(mine), "") << mine.raw;
    const auto theirs = post(probe_body(other, "Session00001", "sessions"));
    ASSERT_EQ(first_error(theirs), "") << theirs.raw;
    EXPECT_NE(theirs.raw, mine.raw); // a row of its own, with its own key
    EXPECT_EQ(written("sessions"), 2);
    EXPECT_EQ(records("Session00001"), 2);
    // An ended session gets nothing, recorded or not.
    EXPECT_EQ(first_error(call("logout", other, {other})), "");
    EXPECT_NE(first_error(post(probe_body(other, "Session00001", "sessions"))).find("Сессия"),
              std::string::npos);
    EXPECT_EQ(written("sessions"), 2);
}

TEST(RequestRecord, ReadsAndFailedCallsAreNotRecordedAndRunAgain) {
    const std::string t = admin_token();
    // A read: the same id later answers what is there now.
    const std::string count = call_body("record_probe_count", t, {t, "reads"}, "query", "ReadAgain001");
    EXPECT_EQ(cell(post(count), "n"), "0");
    ASSERT_EQ(first_error(post(probe_body(t, "ReadWrite001", "reads"))), "");
    EXPECT_EQ(cell(post(count), "n"), "1");
    EXPECT_EQ(records("ReadAgain001"), 0);
    const std::string statement =
        call_body("SELECT count(*) AS n FROM silva.news", t, json::array(), "sql", "ReadAgain002");
    EXPECT_EQ(first_error(post(statement)), "");
    EXPECT_EQ(records("ReadAgain002"), 0);

    // A call that wrote and then failed is rolled back, its record with it:
    // the client saw an error, and the same request runs again.
    set_gate("failing", true);
    const std::string failing = probe_body(t, "Failing00001", "failing", 1, "fail");
    EXPECT_NE(first_error(post(failing)).find("probe failed after writing"), std::string::npos);
    EXPECT_EQ(written("failing"), 0);
    EXPECT_EQ(records("Failing00001"), 0);
    set_gate("failing", false);
    const auto again = post(failing);
    EXPECT_EQ(first_error(again), "") << again.raw;
    EXPECT_EQ(written("failing"), 1);
    EXPECT_EQ(post(failing).raw, again.raw);
    EXPECT_EQ(written("failing"), 1);
}

TEST(RequestRecord, IdsTheClientDoesNotMakeRunWithoutARecord) {
    const std::string t = admin_token();
    for (const std::string& id :
         std::vector<std::string>{"", "short", "has space 123", "quote'12345", std::string(65, 'q')}) {
        json doc = json::parse(probe_body(t, "Replaced0001", "odd-ids"));
        doc["server"][0].erase("request_id");
        if (!id.empty()) {
            doc["server"][0]["request_id"] = id;
        }
        EXPECT_EQ(first_error(post(doc.dump())), "") << id;
    }
    EXPECT_EQ(written("odd-ids"), 5);
    EXPECT_EQ(
        superuser_sql(
            "SELECT count(*) FROM silva_auth.request_answers WHERE request_id !~ '^[A-Za-z0-9_-]{8,64}$'"),
        "0\n");
}

TEST(RequestRecord, NeitherTheRequestRoleNorTheLoginRoleReadsTheRecord) {
    EXPECT_EQ(
        superuser_sql("SELECT has_table_privilege(r, 'silva_auth.request_answers', 'SELECT, INSERT, UPDATE, "
                      "DELETE') FROM unnest(array['silva_api', 'silva_gateway']) r"),
        "f\nf\n");
    const std::string t = admin_token();
    const auto a = sql("SELECT * FROM silva_auth.request_answers", t);
    EXPECT_NE(first_error(a).find("permission denied"), std::string::npos) << a.raw;
    // Nor the record's functions, through a parameter that is SQL.
    const json params = json::array(
        {t, json{{"param", "(SELECT answer FROM silva_auth.request_answer('" + t + "', 'TwSmall0001'))"}}});
    const auto b = post(call_body("record_probe_count", t, params, "query", "Param0000001"));
    EXPECT_NE(first_error(b).find("permission denied"), std::string::npos) << b.raw;
}

// A second gateway on the same database that keeps answers for one second.
class ShortRecordGateway {
public:
    explicit ShortRecordGateway(int port) {
        const std::string conninfo = [] {
            std::string c = run(stack_command("conninfo"));
            while (!c.empty() && c.back() == '\n') {
                c.pop_back();
            }
            return c;
        }();
        const std::string cert = (g_stack.var / "tls" / "cert.pem").string();
        const std::string key = (g_stack.var / "tls" / "key.pem").string();
        pid_ = fork();
        if (pid_ == 0) {
            const std::string port_text = std::to_string(port);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
            execl(SILVA_GATEWAY_BIN, SILVA_GATEWAY_BIN, "--listen", "127.0.0.1", "--port", port_text.c_str(),
                  "--cert", cert.c_str(), "--key", key.c_str(), "--conninfo", conninfo.c_str(),
                  "--request-record-seconds", "1", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ShortRecordGateway(const ShortRecordGateway&) = delete;
    ShortRecordGateway& operator=(const ShortRecordGateway&) = delete;
    ~ShortRecordGateway() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

TEST(RequestRecord, AnExpiredRecordIsCleanedAwayAndTheRequestRunsAgain) {
    const int port = free_port();
    const ShortRecordGateway gateway(port);
    httplib::SSLClient c("127.0.0.1", port);
    c.set_ca_cert_path(g_stack.ca_file.c_str());
    c.enable_server_certificate_verification(true);
    c.set_read_timeout(60);
    ASSERT_TRUE(eventually([&] {
        const auto res = c.Get("/health");
        return res && res->status == 200;
    }));
    const std::string t = admin_token();
    const std::string body = probe_body(t, "Expiring0001", "expiring");
    ASSERT_EQ(first_error(post(body, "", &c)), "");
    ASSERT_EQ(written("expiring"), 1);
    // Within the second a repeat is answered from the record; after it, the
    // request runs once more (and is recorded anew).
    EXPECT_TRUE(eventually([&] {
        EXPECT_EQ(first_error(post(body, "", &c)), "");
        return written("expiring") == 2;
    }));
    EXPECT_EQ(written("expiring"), 2);
    // The gateway's cleaner deletes expired records by itself.
    EXPECT_TRUE(eventually([&] { return records("Expiring0001") == 0; }));
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new RecordEnvironment); // gtest takes ownership
    return RUN_ALL_TESTS();
}
