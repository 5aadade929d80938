// An installation of the first release (db/releases/1.sql), with its demo rows and rows of its own,
// upgraded by `scripts/stack up` to the schema of db/: every row kept, no demo row loaded again, the
// same schema as a database made from scratch, the functions answering through the gateway. A load
// that must not go on (a failing migration, an applied one edited or missing) stops and leaves the
// database as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "StackHarness.h"

namespace {

using namespace silva_test;

// Rows users made and changed in the first release, the way its forms would: one of each kind that
// an upgrade could lose (a row of its own, a changed demo row, a deleted demo row).
constexpr const char* kOwnRows = R"sql(
INSERT INTO silva.news (title, text_message, date_start, date_end, application_type_id)
VALUES ('Своя новость', 'Текст с "кавычками", \ и ''апострофом''', DATE '2026-01-01', DATE '2026-12-31', 1);
INSERT INTO silva.banks (full_name, short_name, bic) VALUES ('ОАО "Свой банк"', 'Свой банк', 'OWNBBY2X');
UPDATE silva.news SET title = 'Изменена пользователем' WHERE news_id = 1;
DELETE FROM silva.news WHERE news_id = 4;
)sql";

// Every table and sequence of the schemas that hold data: its row count and a checksum of its rows,
// a sequence's position. One line each.
constexpr const char* kRowsSql = R"sql(
SELECT format('%s.%s %s', n.nspname, c.relname, (xpath('/row/v/text()', query_to_xml(
           CASE c.relkind
               WHEN 'S' THEN format('SELECT last_value || '':'' || is_called AS v FROM %I.%I', n.nspname, c.relname)
               ELSE format('SELECT count(*) || '':'' || coalesce(md5(string_agg(t::text, E''\n'' ORDER BY t::text)), '''')'
                           ' AS v FROM %I.%I t', n.nspname, c.relname)
           END, false, true, '')))[1])
  FROM pg_class c
  JOIN pg_namespace n ON n.oid = c.relnamespace
 WHERE n.nspname IN ('silva', 'silva_auth') AND c.relkind IN ('r', 'p', 'S')
 ORDER BY 1;
)sql";

// What a client and the load see of the schema, one line per object: columns, constraints,
// indexes, owners, privileges, row security, views, functions, triggers, policies, types.
constexpr const char* kSchemaSql = R"sql(
WITH s(nspname) AS (VALUES ('silva'), ('silva_auth')),
lines(line) AS (
    SELECT format('column %s.%s.%s %s%s collate %s default %s', n.nspname, c.relname, a.attname,
                  format_type(a.atttypid, a.atttypmod), CASE WHEN a.attnotnull THEN ' not null' END,
                  co.collname, pg_get_expr(d.adbin, d.adrelid))
      FROM pg_attribute a
      JOIN pg_class c ON c.oid = a.attrelid
      JOIN pg_namespace n ON n.oid = c.relnamespace
      LEFT JOIN pg_collation co ON co.oid = a.attcollation
      LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
     WHERE n.nspname IN (SELECT nspname FROM s) AND a.attnum > 0 AND NOT a.attisdropped
       AND c.relkind IN ('r', 'p', 'v', 'm', 'c', 'f')
    UNION ALL
    SELECT format('constraint %s.%s %s %s', n.nspname, c.relname, k.conname, pg_get_constraintdef(k.oid))
      FROM pg_constraint k
      JOIN pg_class c ON c.oid = k.conrelid
      JOIN pg_namespace n ON n.oid = c.relnamespace
     WHERE n.nspname IN (SELECT nspname FROM s)
    UNION ALL
    SELECT format('index %s', pg_get_indexdef(i.indexrelid))
      FROM pg_index i
      JOIN pg_class c ON c.oid = i.indexrelid
      JOIN pg_namespace n ON n.oid = c.relnamespace
     WHERE n.nspname IN (SELECT nspname FROM s)
    UNION ALL
    SELECT format('relation %s.%s kind %s owner %s row security %s acl %s', n.nspname, c.relname, c.relkind,
                  pg_get_userbyid(c.relowner), c.relrowsecurity,
                  (SELECT string_agg(x::text, ',' ORDER BY x::text) FROM unnest(c.relacl) x))
      FROM pg_class c
      JOIN pg_namespace n ON n.oid = c.relnamespace
     WHERE n.nspname IN (SELECT nspname FROM s) AND c.relkind IN ('r', 'p', 'v', 'm', 'S', 'c', 'f')
    UNION ALL
    SELECT format('view %s.%s %s', n.nspname, c.relname, md5(pg_get_viewdef(c.oid)))
      FROM pg_class c
      JOIN pg_namespace n ON n.oid = c.relnamespace
     WHERE n.nspname IN (SELECT nspname FROM s) AND c.relkind IN ('v', 'm')
    UNION ALL
    SELECT format('function %s.%s(%s) %s definer %s config %s owner %s body %s acl %s', n.nspname, p.proname,
                  pg_get_function_identity_arguments(p.oid), pg_get_function_result(p.oid), p.prosecdef,
                  p.proconfig, pg_get_userbyid(p.proowner), md5(p.prosrc),
                  (SELECT string_agg(x::text, ',' ORDER BY x::text) FROM unnest(p.proacl) x))
      FROM pg_proc p
      JOIN pg_namespace n ON n.oid = p.pronamespace
     WHERE n.nspname IN (SELECT nspname FROM s)
    UNION ALL
    SELECT format('trigger %s', pg_get_triggerdef(t.oid))
      FROM pg_trigger t
      JOIN pg_class c ON c.oid = t.tgrelid
      JOIN pg_namespace n ON n.oid = c.relnamespace
     WHERE n.nspname IN (SELECT nspname FROM s) AND NOT t.tgisinternal
    UNION ALL
    SELECT format('policy %s.%s %s %s %s to %s using %s check %s', p.schemaname, p.tablename, p.policyname,
                  p.permissive, p.cmd, p.roles, p.qual, p.with_check)
      FROM pg_policies p
     WHERE p.schemaname IN (SELECT nspname FROM s)
    UNION ALL
    SELECT format('type %s.%s %s %s', n.nspname, t.typname, t.typtype,
                  (SELECT string_agg(e.enumlabel, ',' ORDER BY e.enumsortorder) FROM pg_enum e
                    WHERE e.enumtypid = t.oid))
      FROM pg_type t
      JOIN pg_namespace n ON n.oid = t.typnamespace
     WHERE n.nspname IN (SELECT nspname FROM s) AND t.typtype IN ('c', 'd', 'e')
    UNION ALL
    SELECT format('schema %s owner %s acl %s', n.nspname, pg_get_userbyid(n.nspowner),
                  (SELECT string_agg(x::text, ',' ORDER BY x::text) FROM unnest(n.nspacl) x))
      FROM pg_namespace n
     WHERE n.nspname IN ('silva', 'silva_auth', 'silva_ext', 'silva_meta')
)
SELECT line FROM lines ORDER BY line;
)sql";

// What the load recorded: the schema steps with their checksums, the packages whose demo rows it
// loaded.
constexpr const char* kRecordSql = R"sql(
SELECT format('step %s %s %s %s', package, version, name, checksum) FROM silva_meta.schema_migrations
UNION ALL
SELECT format('demo %s', package) FROM silva_meta.demo_loads
ORDER BY 1;
)sql";

struct Outcome {
    int status = 0;
    std::string out;
};

// A command that may fail: its status and everything it printed.
Outcome run_status(const std::string& command) {
    Outcome o;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        o.status = -1;
        return o;
    }
    char buf[4096];
    while (const size_t n = fread(buf, 1, sizeof buf, pipe)) {
        o.out.append(buf, n);
    }
    o.status = pclose(pipe);
    return o;
}

// Statements as the cluster's superuser on one database of the stack, sent through a file so that
// no shell quoting gets between them and psql.
std::string query(const std::string& statements, const std::string& database = "silva") {
    const fs::path file = g_stack.var / "query.sql";
    std::ofstream(file) << statements;
    return run("SILVA_DB=" + database + " " + stack_command("psql -tA -f - <") + file.string());
}

// The lines of one answer that the other lacks, for a readable failure.
std::string difference(const std::string& expected, const std::string& actual) {
    const auto lines = [](const std::string& text) {
        std::multiset<std::string> all;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            all.insert(line);
        }
        return all;
    };
    const auto a = lines(expected);
    const auto b = lines(actual);
    std::string out;
    for (const auto& line : a) {
        if (b.count(line) < a.count(line)) {
            out += "- " + line + "\n";
        }
    }
    for (const auto& line : b) {
        if (a.count(line) < b.count(line)) {
            out += "+ " + line + "\n";
        }
    }
    return out;
}

// The columns of every table of the schemas that hold data, one line each: the table, a blank and
// its columns joined by ",".
constexpr const char* kColumnsSql = R"sql(
SELECT format('%I.%I', n.nspname, c.relname) || ' ' || string_agg(quote_ident(a.attname), ',' ORDER BY a.attnum)
  FROM pg_class c
  JOIN pg_namespace n ON n.oid = c.relnamespace
  JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
 WHERE n.nspname IN ('silva', 'silva_auth') AND c.relkind IN ('r', 'p')
 GROUP BY n.nspname, c.relname
 ORDER BY 1;
)sql";

// One line per row of each table of columns (as kColumnsSql answers), over those columns only:
// a column a later migration adds to a table is no change of its rows, a row added is none
// either, but a row changed or gone is.
std::string row_lines_sql(const std::string& columns) {
    // Tables a later migration drops on purpose; their rows go with them. The alarm's stand-in
    // table gave way to the storage documents it copied.
    const std::set<std::string> dropped = {"silva.doc_arrivals"};
    std::istringstream in(columns);
    std::string sql;
    for (std::string line; std::getline(in, line);) {
        const auto blank = line.find(' ');
        if (blank == std::string::npos) {
            continue;
        }
        const std::string table = line.substr(0, blank);
        if (dropped.count(table) != 0) {
            continue;
        }
        sql +=
            "SELECT '" + table + " ' || md5(ROW(" + line.substr(blank + 1) + ")::text) FROM " + table + ";\n";
    }
    return sql;
}

// The lines of a snapshot that a later one no longer has.
std::string lost(const std::string& before, const std::string& after) {
    std::set<std::string> kept;
    std::istringstream later(after);
    for (std::string line; std::getline(later, line);) {
        kept.insert(line);
    }
    std::istringstream earlier(before);
    std::string out;
    for (std::string line; std::getline(earlier, line);) {
        if (kept.count(line) == 0) {
            out += line + "\n";
        }
    }
    return out;
}

// The installation before and right after its upgrade.
struct Upgrade {
    std::string rows_before;
    std::string rows_after;
    // Every row of the first release by the columns it had, before and after the upgrade.
    std::string row_lines_before;
    std::string row_lines_after;
    std::string output;
};
Upgrade g_upgrade;

class UpgradeEnvironment : public testing::Environment {
public:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(prepare_stack());
        run(stack_command("pg-start"));
        run(stack_command("load-release " + std::string(SILVA_SOURCE_DIR) + "/db/releases/1.sql"));
        query(kOwnRows);
        g_upgrade.rows_before = query(kRowsSql);
        const std::string rows_of_release = row_lines_sql(query(kColumnsSql));
        g_upgrade.row_lines_before = query(rows_of_release);
        g_upgrade.output = stack_up();
        g_upgrade.rows_after = query(kRowsSql);
        g_upgrade.row_lines_after = query(rows_of_release);
    }
    void TearDown() override { remove_stack(); }
};

TEST(Upgrade, KeepsEveryRowAndLoadsNoDemoRowAgain) {
    EXPECT_NE(g_upgrade.output.find("Database silva: upgraded"), std::string::npos) << g_upgrade.output;
    EXPECT_NE(g_upgrade.rows_before.find("silva.news "), std::string::npos) << g_upgrade.rows_before;
    // Every row of the first release as it was; tables, columns and the demo rows of packages the
    // release did not have may come.
    EXPECT_NE(g_upgrade.row_lines_before.find("silva.news "), std::string::npos)
        << g_upgrade.row_lines_before;
    EXPECT_EQ(lost(g_upgrade.row_lines_before, g_upgrade.row_lines_after), "")
        << difference(g_upgrade.rows_before, g_upgrade.rows_after);
    // The same, said plainly: the users' changes stand, the deleted demo item stays deleted.
    EXPECT_EQ(query("SELECT string_agg(news_id || ' ' || title, '|' ORDER BY news_id) FROM silva.news"
                    " WHERE news_id IN (1, 4) OR title = 'Своя новость'"),
              "1 Изменена пользователем|5 Своя новость\n");
    EXPECT_EQ(query("SELECT text_message FROM silva.news WHERE title = 'Своя новость'"),
              "Текст с \"кавычками\", \\ и 'апострофом'\n");
}

TEST(Upgrade, FunctionsAnswerThroughTheGateway) {
    const std::string t = admin_token();
    ASSERT_NE(t, "<no answer>");
    const auto news = call("news_get", t, {t, "a.application_type_id", "1", "="});
    ASSERT_EQ(first_error(news), "") << news.raw;
    bool own = false;
    for (size_t i = 0; i < news.doc["data"].size(); ++i) {
        own = own || cell(news, "title", i) == "Своя новость";
    }
    EXPECT_TRUE(own) << news.raw;

    const auto banks = call("sprav_get", t, {"silva.v_banks", t, json{{"param", "NULL::silva.v_banks"}}});
    ASSERT_EQ(first_error(banks), "") << banks.raw;
    bool bank = false;
    for (size_t i = 0; i < banks.doc["data"].size(); ++i) {
        bank = bank || cell(banks, "short_name", i) == "Свой банк";
    }
    EXPECT_TRUE(bank) << banks.raw;

    const Result added = result_row(
        call("news_set", t, {"", t, "После обновления", "Текст", "1", "2026-02-01", "2026-02-02", "1"}));
    ASSERT_EQ(added.code, "0") << added.text << added.error;
    EXPECT_EQ(result_row(call("news_del", t, {added.id, t})).code, "0");
}

TEST(Upgrade, GivesTheSchemaOfAFreshBuild) {
    const std::string made = run("SILVA_DB=silva_fresh " + stack_command("load"));
    EXPECT_NE(made.find("Database silva_fresh: made from db/"), std::string::npos) << made;
    const std::string fresh = query(kSchemaSql, "silva_fresh");
    const std::string upgraded = query(kSchemaSql);
    EXPECT_NE(fresh.find("index CREATE INDEX news_application_type_idx"), std::string::npos);
    EXPECT_EQ(upgraded, fresh) << "- only in a fresh database, + only in the upgraded one:\n"
                               << difference(fresh, upgraded);
    // Both hold every step of db/ with the checksum of its file, and the demo rows of every package.
    const std::string fresh_record = query(kRecordSql, "silva_fresh");
    EXPECT_NE(fresh_record.find("step 800_news 2 news_application_type_index "), std::string::npos)
        << fresh_record;
    EXPECT_EQ(query(kRecordSql), fresh_record) << difference(fresh_record, query(kRecordSql));
}

TEST(Upgrade, AnotherLoadChangesNothing) {
    const std::string rows = query(kRowsSql);
    const std::string schema = query(kSchemaSql);
    const std::string record = query(kRecordSql);
    const std::string out = run(stack_command("load"));
    EXPECT_NE(out.find("Database silva: schema up to date"), std::string::npos) << out;
    EXPECT_EQ(query(kRowsSql), rows) << difference(rows, query(kRowsSql));
    EXPECT_EQ(query(kSchemaSql), schema) << difference(schema, query(kSchemaSql));
    EXPECT_EQ(query(kRecordSql), record);
}

// The tables of a snapshot of kRowsSql without the sequences: a sequence moves on in a transaction
// that is rolled back.
std::string tables_only(const std::string& rows) {
    std::istringstream in(rows);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line.find("_seq ") == std::string::npos) {
            out += line + "\n";
        }
    }
    return out;
}

// A copy of db/ for a load that must stop.
fs::path copy_of_db(const std::string& name) {
    const fs::path copy = g_stack.var / name;
    fs::remove_all(copy);
    fs::copy(fs::path(SILVA_SOURCE_DIR) / "db", copy, fs::copy_options::recursive);
    return copy;
}

void write(const fs::path& file, const std::string& text, std::ios::openmode mode = std::ios::trunc) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::out | mode) << text;
}

TEST(Upgrade, APackageAReleaseAddsBringsItsDemoRowsOnce) {
    // A second installation of the first release in the same cluster, its demo news partly deleted.
    const std::string release = std::string(SILVA_SOURCE_DIR) + "/db/releases/1.sql";
    run("SILVA_DB=silva_added " + stack_command("load-release " + release));
    query("DELETE FROM silva.news WHERE news_id = 4;", "silva_added");
    // The next release adds a package with a table and demo rows that would double if loaded twice.
    const fs::path db = copy_of_db("db-added");
    write(db / "990_added/tables.sql",
          "SET ROLE silva_owner;\nCREATE TABLE silva.added (added_id serial PRIMARY KEY, name text);\n"
          "RESET ROLE;\n");
    write(db / "990_added/demo.sql", "INSERT INTO silva.added (name) VALUES ('из демо');\n");
    const std::string load = "SILVA_DB=silva_added SILVA_DB_DIR=" + db.string() + " " + stack_command("load");
    // Its demo rows come with the first load (beside those of the packages the release did not
    // have yet), and never again.
    const std::string first = run(load);
    EXPECT_NE(first.find(" new packages"), std::string::npos) << first;
    const std::string second = run(load);
    EXPECT_NE(second.find("schema up to date, functions"), std::string::npos) << second;
    EXPECT_EQ(query("SELECT (SELECT count(*) FROM silva.added) || ' ' ||"
                    " (SELECT count(*) FROM silva.news WHERE news_id = 4)",
                    "silva_added"),
              "1 0\n");
}

TEST(Upgrade, ALoadThatMustNotGoOnStopsAndLeavesTheDatabaseAsItWas) {
    struct Case {
        std::string what;
        std::function<void(const fs::path& db)> change;
        std::vector<std::string> said; // in what the load prints
    };
    const std::vector<Case> cases = {
        {"a migration fails halfway",
         [](const fs::path& db) {
             write(db / "800_news/migrations/900_half.sql",
                   "ALTER TABLE silva.news ADD COLUMN half integer;\n"
                   "UPDATE silva.news SET title = 'наполовину';\n"
                   "SELECT 1 / 0;\n");
             write(db / "810_versions/migrations/901_after.sql",
                   "CREATE TABLE silva.after_half (id integer);\n");
         },
         {"division by zero", "800_news/migrations/900_half.sql failed and was rolled back"}},
        {"an applied migration was edited",
         [](const fs::path& db) {
             write(db / "800_news/tables.sql", "\nCREATE TABLE silva.edited (id integer);\n", std::ios::app);
         },
         {"800_news/tables.sql changed after it was applied", "never edited"}},
        {"a migration the database holds is missing",
         [](const fs::path& db) {
             fs::remove(db / "800_news/migrations/002_news_application_type_index.sql");
         },
         {"holds migration 2 of package 800_news", "newer release"}},
        {"two migrations share a version",
         [](const fs::path& db) {
             write(db / "800_news/migrations/003_one.sql", "CREATE TABLE silva.one (id integer);\n");
             write(db / "800_news/migrations/003_two.sql", "CREATE TABLE silva.two (id integer);\n");
         },
         {"share the version 3 of 800_news"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string rows = tables_only(query(kRowsSql));
        const std::string schema = query(kSchemaSql);
        const std::string record = query(kRecordSql);
        const fs::path db = copy_of_db("db-changed");
        c.change(db);
        const Outcome load = run_status("SILVA_DB_DIR=" + db.string() + " " + stack_command("load"));
        EXPECT_NE(load.status, 0) << load.out;
        for (const std::string& text : c.said) {
            EXPECT_NE(load.out.find(text), std::string::npos) << load.out;
        }
        const std::string rows_now = tables_only(query(kRowsSql));
        EXPECT_EQ(rows_now, rows) << difference(rows, rows_now);
        EXPECT_EQ(query(kSchemaSql), schema) << difference(schema, query(kSchemaSql));
        EXPECT_EQ(query(kRecordSql), record) << difference(record, query(kRecordSql));
    }
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new UpgradeEnvironment); // gtest takes ownership
    return RUN_ALL_TESTS();
}
