// Row-level security against a real database behind the gateway: what a raw "sql" statement of a
// clerk, of a regional association's clerk and of the head level reads of the tables that hold an
// organisation's data or personal data; the statements that try to get past the policies; the
// functions that must still see across organisations; and the catalogue check that no such table
// is left without its policy.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "StackHarness.h"

namespace {

using namespace silva_test;

// The lines of a superuser query's output (psql -tA), blank ones dropped.
std::set<std::string> lines(const std::string& out) {
    std::set<std::string> all;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            all.insert(line);
        }
    }
    return all;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

// The last line of a superuser script's output: the answer of its last statement.
std::string last_line(const std::string& out) {
    const std::string s = trimmed(out);
    const auto nl = s.rfind('\n');
    return nl == std::string::npos ? s : s.substr(nl + 1);
}

// A regional association's clerk ("north", of ГПЛХО "Северное", organisation 2) besides the demo
// clerk (ГЛХУ "Борковский лесхоз", 4) and the administrator (the head enterprise), and rows of
// other organisations and users in the tables whose demo rows are all one organisation's.
// Answers north's user id.
std::string add_fixture() {
    const std::string id = trimmed(superuser_sql(
        "WITH e AS (INSERT INTO silva.employees (organization_id, department_id, post_id, last_name)"
        "           VALUES (2, 2, 4, 'Северов') RETURNING employee_id),"
        " u AS (INSERT INTO silva_auth.user_accounts (login, password_hash, employee_id)"
        "       SELECT 'north', silva_ext.crypt('" +
        sha1_hex("north") +
        "', silva_ext.gen_salt('bf', 4)), employee_id FROM e RETURNING user_id),"
        " r AS (INSERT INTO silva.user_roles (user_id, role_id) SELECT user_id, 2 FROM u),"
        " g AS (INSERT INTO silva.user_group_posts (user_id, group_post_id) SELECT user_id, 2 FROM u),"
        " a AS (INSERT INTO silva.user_audit (user_id, field_name, value_text)"
        "       SELECT x, 'test', 'x' FROM (SELECT user_id FROM u UNION ALL VALUES (1), (2)) t(x))"
        " SELECT user_id FROM u"));
    return id;
}

const std::string& north_id() {
    static const std::string id = add_fixture();
    return id;
}

// Who reads: the organisations and users whose rows he may see, as the departments tree of the
// demo data gives them (an empty list: every one).
struct Viewer {
    std::string login;
    std::string organizations;
    std::string users;
};

std::vector<Viewer> viewers() {
    return {{"demo", "{4}", "{2}"}, {"north", "{2,4,5}", "{" + north_id() + "}"}, {"admin", "", ""}};
}

// What is protected, by which column, and where the superuser reads all of it. Views read
// straight must show what their tables show.
struct Protected {
    std::string relation;
    std::string column;
    bool by_user;
    std::string truth;
    // A second organisation column whose organisation reads the row as well (a document's
    // receiver).
    std::string also = "";
};

const std::vector<Protected> kProtected = {
    {"silva.employees", "organization_id", false, "silva.employees"},
    {"silva.storages", "organization_id", false, "silva.storages"},
    {"silva.v_storages_list", "organization_id", false, "silva.storages"},
    {"silva.storage_employees", "organization_id", false, "silva.storage_employees"},
    {"silva.docs_storages", "organization_id", false, "silva.docs_storages", "organization_receiver_id"},
    {"silva.operations_storages", "organization_id", false, "silva.operations_storages"},
    {"silva.doc_storage_machines", "organization_id", false, "silva.doc_storage_machines"},
    {"silva.labels", "organization_id", false, "silva.labels"},
    {"silva.doc_storage_checks", "organization_id", false, "silva.doc_storage_checks"},
    {"silva.wooddocs", "organization_id", false, "silva.wooddocs"},
    {"silva.wooddoc_cutting_areas", "organization_id", false, "silva.wooddoc_cutting_areas"},
    {"silva.cutting_area_harvests", "organization_id", false, "silva.cutting_area_harvests"},
    {"silva.users", "user_id", true, "silva_auth.user_accounts"},
    {"silva.user_roles", "user_id", true, "silva.user_roles"},
    {"silva.user_group_posts", "user_id", true, "silva.user_group_posts"},
    {"silva.user_audit", "user_id", true, "silva.user_audit"},
};

std::string count_sql(const std::string& relation, const std::string& where) {
    return "SELECT count(*) AS n FROM " + relation + (where.empty() ? "" : " WHERE " + where);
}

std::string count_of(const Answer& a) {
    if (!first_error(a).empty() || !a.doc.contains("data")) {
        return "<error: " + a.raw + ">";
    }
    return cell(a, "n").get<std::string>();
}

// Everything the statements below could have changed.
std::string fingerprint() {
    return superuser_sql("SELECT md5(string_agg(x, '|' ORDER BY x)) FROM ("
                         " SELECT 'e' || e::text FROM silva.employees e UNION ALL"
                         " SELECT 's' || s::text FROM silva.storages s UNION ALL"
                         " SELECT 'd' || d::text FROM silva.docs_storages d UNION ALL"
                         " SELECT 'r' || r::text FROM silva.user_roles r UNION ALL"
                         " SELECT 'g' || g::text FROM silva.user_group_posts g UNION ALL"
                         " SELECT 'a' || a::text FROM silva.user_audit a UNION ALL"
                         " SELECT 'u' || (u.user_id, u.login, u.password_hash, u.employee_id)::text"
                         "   FROM silva_auth.user_accounts u) t(x)");
}

TEST(RowSecurity, RawReadsSeeOnlyTheSessionsOrganisationsAndUsers) {
    for (const auto& v : viewers()) {
        const std::string token = login(v.login, v.login);
        for (const auto& p : kProtected) {
            const std::string what = v.login + " reads " + p.relation;
            const std::string ids = "ANY ('" + (p.by_user ? v.users : v.organizations) + "')";
            const std::string mine = v.organizations.empty()
                                         ? ""
                                         : "(" + p.column + " = " + ids +
                                               (p.also.empty() ? "" : " OR " + p.also + " = " + ids) + ")";
            // The truth, read past the policies; the fixture must hold rows the viewer may not see.
            const std::string total = trimmed(superuser_sql(count_sql(p.truth, "")));
            const std::string visible =
                mine.empty() ? total : trimmed(superuser_sql(count_sql(p.truth, mine)));
            if (!mine.empty()) {
                ASSERT_LT(std::stoi(visible), std::stoi(total)) << what << ": the fixture hides nothing";
            }
            EXPECT_EQ(count_of(sql(count_sql(p.relation, ""), token)), visible) << what;
            if (!mine.empty()) {
                EXPECT_EQ(count_of(sql(count_sql(p.relation, "NOT (" + mine + ")"), token)), "0") << what;
            }
        }
    }
}

// Statements that try to get past the policies, as the demo clerk: each is refused with the
// gateway's or the database's error, or runs and still shows only his rows.
TEST(RowSecurity, StatementsThatTryToLeaveTheWallAreRefusedAndChangeNothing) {
    const std::string demo = login("demo", "demo");
    const std::string admin = admin_token();
    superuser_sql("ANALYZE silva.employees");
    ASSERT_NE(last_line(superuser_sql("SELECT count(*) FROM pg_stats WHERE tablename = 'employees'")), "0");
    const std::string before = fingerprint();
    struct Case {
        std::string what;
        std::string statement;
        std::string error; // a part of the refusal; empty: the statement runs
        std::string count; // then its column n
    };
    const std::vector<Case> cases = {
        {"SET ROLE", "SET ROLE silva_owner", "только запросы на чтение", ""},
        {"RESET ROLE", "RESET ROLE", "только запросы на чтение", ""},
        {"RESET of the session's token", "RESET silva.token", "только запросы на чтение", ""},
        {"the session's user set to the administrator",
         "SELECT set_config('silva.user_id', '1', true) AS s, (SELECT count(*) FROM employees) AS n",
         "Параметры сеанса изменены", ""},
        {"the session's token emptied",
         "SELECT set_config('silva.token', '', true) AS s, (SELECT count(*) FROM storages) AS n",
         "Параметры сеанса изменены", ""},
        {"the login role to read employees",
         "SELECT set_config('role', 'silva_gateway', true) AS s,"
         " query_to_xml('SELECT count(*) FROM silva.employees', true, true, '') AS n",
         "permission denied", ""},
        {"the owner role", "SELECT set_config('role', 'silva_owner', true) AS n", "permission denied", ""},
        {"a function of the closed schema",
         "SELECT user_id AS n FROM silva_auth.token_session('" + admin + "')", "permission denied", ""},
        {"a function not granted", "SELECT pg_advisory_lock(1) AS n", "permission denied", ""},
        {"the journal", "SELECT count(*) AS n FROM historylog", "permission denied", ""},
        // A condition that fails on a hidden row would tell that the row exists: it never sees one.
        {"a division by zero on another organisation's row",
         "SELECT count(*) AS n FROM employees WHERE 1 / (organization_id - 6) IS NOT NULL", "", "22"},
        {"a division by zero on another user's row",
         "SELECT count(*) AS n FROM users WHERE 1 / (user_id - 1) IS NOT NULL", "", "1"},
        // The planner's statistics hold a column's most common values.
        {"the statistics of a guarded table",
         "SELECT count(*) AS n FROM pg_stats WHERE schemaname = 'silva' AND tablename = 'employees'", "",
         "0"},
        {"the session's token set to its own value",
         "SELECT set_config('silva.token', '" + demo + "', true) AS s, (SELECT count(*) FROM storages) AS n",
         "", "7"},
    };
    for (const auto& c : cases) {
        const auto a = sql(c.statement, demo);
        ASSERT_TRUE(a.doc.is_object()) << c.what << ": " << a.raw;
        if (c.error.empty()) {
            EXPECT_EQ(count_of(a), c.count) << c.what;
        } else {
            EXPECT_FALSE(a.doc.contains("data")) << c.what << ": " << a.raw;
            EXPECT_NE(first_error(a).find(c.error), std::string::npos)
                << c.what << ": expected \"" << c.error << "\", got " << a.raw;
        }
    }
    EXPECT_EQ(fingerprint(), before);
    // No setting outlived its request on any pooled connection.
    for (int i = 0; i < 8; ++i) {
        const auto a = sql("SELECT current_user AS u, current_setting('silva.user_id') AS who,"
                           " (SELECT count(*) FROM employees) AS n",
                           demo);
        ASSERT_EQ(first_error(a), "") << a.raw;
        EXPECT_EQ(cell(a, "u"), "silva_api");
        EXPECT_EQ(cell(a, "who"), "2");
        EXPECT_EQ(cell(a, "n"), "22"); // the clerk's enterprise: 2 core and 20 structure demo employees
    }
}

// The request role outside a live session (a statement run past the gateway, a session that
// ended) reads nothing of what the policies guard.
TEST(RowSecurity, WithoutALiveSessionNothingIsVisible) {
    const std::vector<std::string> settings = {
        "",
        "SELECT set_config('silva.token', '" + std::string(64, 'a') + "', false);",
    };
    for (const auto& setting : settings) {
        for (const auto& p : kProtected) {
            EXPECT_EQ(last_line(superuser_sql(setting + " SET ROLE silva_api; " + count_sql(p.relation, ""))),
                      "0")
                << p.relation << " after \"" << setting << "\"";
        }
    }
}

// The functions keep their own rules: the counterparty lookup sees every other organisation's
// working storages, the alarm of new documents only the user's organisation's, the user list the
// rows its caller may see, the news list its authors' names.
TEST(RowSecurity, FunctionsStillSeeWhatTheirRulesAllow) {
    const std::string demo = login("demo", "demo");
    north_id();

    const auto counterparty = call("cmb_storages_counterparty_get", demo, {demo});
    ASSERT_EQ(first_error(counterparty), "") << counterparty.raw;
    std::set<std::string> organizations;
    for (size_t i = 0; i < counterparty.doc["data"].size(); ++i) {
        organizations.insert(cell(counterparty, "organization_id", i).get<std::string>());
    }
    EXPECT_EQ(organizations, (std::set<std::string>{"5", "6"})) << counterparty.raw;

    const auto arrivals = call("new_documents_get", demo, {demo, "LastDocStorageId", "0"});
    ASSERT_EQ(first_error(arrivals), "") << arrivals.raw;
    std::set<std::string> numbers;
    for (size_t i = 0; i < arrivals.doc["data"].size(); ++i) {
        numbers.insert(cell(arrivals, "doc_number", i).get<std::string>());
    }
    EXPECT_EQ(numbers, (std::set<std::string>{"ТТН-0001", "ТТН-0002"})) << arrivals.raw;

    const auto own = call("users_get", demo, {demo, "", "", ""});
    ASSERT_EQ(first_error(own), "") << own.raw;
    ASSERT_EQ(own.doc["data"].size(), 1u) << own.raw;
    EXPECT_EQ(cell(own, "login"), "demo");
    const auto all = call("users_get", admin_token(), {admin_token(), "", "", ""});
    EXPECT_EQ(std::to_string(all.doc["data"].size()),
              trimmed(superuser_sql("SELECT count(*) FROM silva_auth.user_accounts")))
        << all.raw;

    // News are everybody's, and so is the name of who wrote one.
    const auto saved = result_row(
        call("news_set", admin_token(),
             {"", admin_token(), "Проверка автора", "Текст", "1", "2026-01-01", "2026-01-02", "1"}));
    ASSERT_EQ(saved.code, "0") << saved.text << saved.error;
    const auto news = call("news_get", demo, {demo, "a.news_id", saved.id, "="});
    ASSERT_EQ(first_error(news), "") << news.raw;
    ASSERT_EQ(news.doc["data"].size(), 1u) << news.raw;
    EXPECT_EQ(cell(news, "user_create_name"), "admin");

    const auto record = call("get_datauser", demo, {demo});
    ASSERT_EQ(first_error(record), "") << record.raw;
    EXPECT_EQ(cell(record, "organization_id"), "4");
}

// --- the catalogue check ------------------------------------------------------------------------

// Tables of schema silva that hold an organisation column or a user column (by name or by a
// foreign key to the organisations or the accounts) and are readable by every session. Keep it
// short: each entry is shared reference data, with why.
const std::set<std::string> kShared = {
    "organizations",        // every organisation, counterparties included: each card and lookup names them
    "departments",          // the departments tree: levels and parents that every user's place is read from
    "news",                 // news are for every user; the author columns name who wrote them
    "posts",                // the posts tree every organisation's employees hold; the columns name who
                            // created and changed a post
    "application_versions", // the program releases every client's update reads; the columns name the
                            // publisher
};

// Views of schema silva that read a table behind a policy, or the closed schema, with their owner's
// rights and filter themselves (the rest run with their reader's: security_invoker).
const std::set<std::string> kSelfFiltering = {
    "users", // the accounts live in the closed schema; the view asks may_see_user itself
};

const char* const kTablesWithoutPolicy =
    "SELECT DISTINCT c.relname FROM pg_class c"
    "  JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped"
    " WHERE c.relnamespace = 'silva'::regnamespace AND c.relkind IN ('r', 'p')"
    "   AND NOT (c.relrowsecurity AND c.relforcerowsecurity)"
    "   AND (a.attname ~ 'organi[sz]ation' OR string_to_array(a.attname, '_') @> ARRAY['user']"
    "        OR EXISTS (SELECT 1 FROM pg_constraint k"
    "                    WHERE k.conrelid = c.oid AND k.contype = 'f' AND a.attnum = ANY (k.conkey)"
    "                      AND k.confrelid IN ('silva.organizations'::regclass,"
    "                                          'silva_auth.user_accounts'::regclass)))";

const char* const kViewsReadingPast =
    "SELECT DISTINCT v.relname FROM pg_class v"
    "  JOIN pg_rewrite r ON r.ev_class = v.oid"
    "  JOIN pg_depend d ON d.classid = 'pg_rewrite'::regclass AND d.objid = r.oid"
    "                  AND d.refclassid = 'pg_class'::regclass"
    "  JOIN pg_class t ON t.oid = d.refobjid AND t.oid <> v.oid"
    " WHERE v.relnamespace = 'silva'::regnamespace AND v.relkind = 'v'"
    "   AND (t.relrowsecurity OR t.relnamespace = 'silva_auth'::regnamespace)"
    "   AND coalesce(array_to_string(v.reloptions, ',') !~ 'security_invoker=(true|on|1)', true)";

TEST(RowSecurity, EveryTableWithOrganisationOrUserDataHasItsPolicy) {
    std::set<std::string> unguarded = lines(superuser_sql(kTablesWithoutPolicy));
    for (const auto& shared : kShared) {
        EXPECT_EQ(unguarded.erase(shared), 1u)
            << shared << " is listed as shared but has a policy or no such column";
    }
    EXPECT_TRUE(unguarded.empty()) << "tables with an organisation or user column and no row-level security: "
                                   << testing::PrintToString(unguarded);
    EXPECT_EQ(lines(superuser_sql(kViewsReadingPast)), kSelfFiltering);

    // The check sees what it is meant to see: a new table of organisation data and a view of the
    // owner's over a guarded table.
    superuser_sql("CREATE TABLE silva.probe_rows (probe_id integer, sender_organization_id integer);"
                  " CREATE VIEW silva.probe_view AS SELECT storage_id FROM silva.storages");
    const auto tables = lines(superuser_sql(kTablesWithoutPolicy));
    const auto views = lines(superuser_sql(kViewsReadingPast));
    superuser_sql("DROP VIEW silva.probe_view; DROP TABLE silva.probe_rows");
    EXPECT_EQ(tables.count("probe_rows"), 1u) << testing::PrintToString(tables);
    EXPECT_EQ(views.count("probe_view"), 1u) << testing::PrintToString(views);
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new StackEnvironment);
    return RUN_ALL_TESTS();
}
