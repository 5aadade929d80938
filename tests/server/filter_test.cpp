// The list filter (the three "~" texts after the token) through the real
// gateway and the list functions that apply it: the filters the forms send
// find the right rows, and hostile texts are refused with a "Фильтр:" error
// (or, where they stand in a value, taken as the plain text they are) while
// nothing in the database changes.
#include "StackHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace silva_test;

// Everything a filter might try to change: the rows the lists read, the
// accounts, the catalogue (functions, tables, large objects) and the settings
// a call could leave behind.
std::string database_fingerprint() {
    // Each row is cast to text and prefixed with a letter naming its source, so that equal texts
    // from two tables stay apart. ORDER BY x inside string_agg makes the hash independent of the
    // order the rows come back in. The lists' tables are hashed row by row. Accounts are hashed
    // only through id, login, password hash and blocked flag. Audit rows, relations, functions,
    // large objects and per-role or per-database settings are only counted, so a create, drop,
    // lo_import or ALTER … SET shows up as a changed count.
    return superuser_sql("SELECT md5(string_agg(x, '|' ORDER BY x)) FROM ("
                         " SELECT 'o' || o::text FROM silva.organizations o UNION ALL"
                         " SELECT 'd' || d::text FROM silva.departments d UNION ALL"
                         " SELECT 's' || s::text FROM silva.storages s UNION ALL"
                         " SELECT 'u' || (u.user_id, u.login, u.password_hash, u.is_blocked)::text FROM "
                         "silva_auth.user_accounts u UNION ALL"
                         " SELECT 'a' || count(*)::text FROM silva.user_audit UNION ALL"
                         " SELECT 'c' || count(*)::text FROM pg_catalog.pg_class UNION ALL"
                         " SELECT 'p' || count(*)::text FROM pg_catalog.pg_proc UNION ALL"
                         " SELECT 'l' || count(*)::text FROM pg_catalog.pg_largeobject_metadata UNION ALL"
                         " SELECT 'r' || count(*)::text FROM pg_catalog.pg_db_role_setting) t(x)");
}

// A filtered list function, the column that keys its rows and what the
// client sends after the three filter texts.
struct ListFunction {
    // Gateway function name, passed to call() and prefixed to failure messages.
    std::string name;
    // Column whose cells keys() parses as integers to compare a list's rows with a case's expected
    // set.
    std::string key;
    // Parameters appended after the token and the three filter texts, in this order.
    json tail;
};

// Departments and storages take nothing after the filter texts. Case structs hold references to
// these namespace-scope constants, so the constants must outlive every case vector.
const ListFunction kDepartments{"departments_get", "department_id", json::array()};
const ListFunction kStorages{"cmb_storages_get", "storage_id", json::array()};
// The third trailing parameter goes out as an object with a "param" member rather than as a plain
// string.
const ListFunction kOrganizations{"cmb_organizations_get", "organization_id",
                                  json::array({"False", "True", {{"param", "NULL"}}})};

// The parameters are the token, fields, values and operators, then the function's tail. The three
// texts are sent as given, so "" means no filter at all.
Answer filtered(const ListFunction& f, const std::string& token, const std::string& fields,
                const std::string& values, const std::string& operators) {
    // The token appears twice: once as call()'s session argument and once as the list function's
    // own first parameter.
    json params = json::array({token, fields, values, operators});
    for (const auto& p : f.tail) {
        params.push_back(p);
    }
    return call(f.name, token, params);
}

// Returns the key column of every row as a sorted set of integers.
std::set<int> keys(const Answer& a, const std::string& column) {
    std::set<int> out;
    // An answer without a data member gives the empty set, the same as a list with no rows. The
    // callers therefore check first_error before comparing keys, or an error answer would pass for
    // an empty result.
    if (!a.doc.is_object() || !a.doc.contains("data")) {
        return out;
    }
    for (size_t row = 0; row < a.doc["data"].size(); ++row) {
        // std::stoi throws on a cell with no leading digits and stops at the first non-digit, so
        // "12x" counts as 12.
        out.insert(std::stoi(cell(a, column, row).get<std::string>()));
    }
    return out;
}

// Renders a set as "{7,9,11}", ascending because std::set is ordered, so a failed comparison
// prints both sides readably.
std::string describe(const std::set<int>& s) {
    std::string out;
    for (const int k : s) {
        // The comma goes before every item but the first. The empty set gives "{}".
        out += (out.empty() ? "" : ",") + std::to_string(k);
    }
    return "{" + out + "}";
}

// Filters as the forms build them, against the demo data of db/ (core, organisation structure,
// reference and storages).
TEST(ListFilter, FiltersOfTheFormsFindTheirRows) {
    const std::string t = admin_token();
    // The cases join field, operator and value into one condition, as "parenthesis closed by the
    // value" below relies on. With value "true" and operator "=", this reads "… and a.is_work =
    // true".
    const std::string activeDepartments = "o.is_blocked <> a.is_work and a.is_work";
    // The value of an "in" filter: organisations having a department row at level_parent 3, or at
    // level 4 under a parent whose level is below 3.
    const std::string legalEntities =
        "(SELECT d1.organization_id FROM departments d1 WHERE (d1.level_parent = 3 OR (d1.level_parent = 4 "
        "AND "
        "(SELECT d2.level_parent FROM departments d2 WHERE d2.department_id = d1.parent_id) < 3)))";
    // The same sub-select with "a.UNP is not null" added as a further alternative, so
    // organisations with that number also match.
    const std::string legalEntitiesOrUnp =
        "(SELECT d1.organization_id FROM departments d1 WHERE (d1.level_parent = 3 OR (a.UNP is not null or "
        "((d1.level_parent = 4 AND (SELECT d2.level_parent FROM departments d2 WHERE d2.department_id = "
        "d1.parent_id) < 3)))))";
    // Several conditions are sent as "~"-separated lists, and the nth field goes with the nth
    // value and the nth operator. The three lists must have the same number of items.
    struct Case {
        std::string what;
        // A reference, valid because the cases only ever name the namespace-scope ListFunction
        // constants.
        const ListFunction& f;
        std::string fields, values, operators;
        std::set<int> expected;
    };
    // The expected sets are the keys the demo data gives for each filter. If that data changes,
    // these sets must change with it.
    const std::vector<Case> cases = {
        {"start-up: no filter", kStorages, "", "", "", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"user's level of the department cascade",
         kDepartments,
         activeDepartments + "~a.level_parent",
         "true~2",
         "=~=",
         {2, 3}},
        {"cascade below a department",
         kDepartments,
         activeDepartments + "~a.parent_id~A.level_parent",
         "true~4~4",
         "=~=~=",
         {7, 8}},
        {"organisations keeping their own accounts",
         kDepartments,
         activeDepartments + "~A.organization_id",
         "true~" + legalEntities,
         "=~in",
         {4, 5, 6, 7, 8, 9, 10, 11}},
        // Bounded to the first organisations so that the demo's later ones do not move the answer.
        {"start-up: organisations",
         kOrganizations,
         "A.is_deleted~A.is_blocked~A.organization_id",
         "false~false~6",
         "=~=~<=",
         {1, 2, 3, 4, 5, 6}},
        {"legal entities", kOrganizations, "A.organization_id", legalEntities, "in", {4, 5, 6}},
        {"legal entities or with a registration number",
         kOrganizations,
         "A.organization_id",
         legalEntitiesOrUnp,
         "in",
         {1, 2, 3, 4, 5, 6}},
        {"digits-only edit", kDepartments, "a.department_id", "7", "=", {7}},
        {"search text with &&", kDepartments, "a.department_id", "(7,9,11)", "in", {7, 9, 11}},
        {"search text of a plain edit", kDepartments, "UPPER(a.short_name)", "$$БОРКОВ$$", "like", {4, 7, 8}},
        {"taxation unit", kStorages, "s.full_name", "''кв. 12''", "position", {1}},
        {"taxation unit, no row", kStorages, "s.full_name", "''кв. 99''", "position", {}},
        {"lengths from and to", kDepartments, "a.department_id", "5 and 8", "between", {5, 6, 7, 8}},
        {"number within the range of a row",
         kStorages,
         "3",
         "s.storage_id and s.organization_id",
         "between",
         {1, 2, 3}},
        {"period with doubled quotes, upper-case operator",
         kDepartments,
         "current_date::date~a.level_parent",
         "''2000-01-01'' AND ''2999-12-31''~1",
         "BETWEEN~=",
         {1, 113}},
        {"active: open or no end",
         kDepartments,
         "(a.level_parent >= 3) or a.parent_id",
         "NULL",
         "is",
         {1, 4, 5, 6, 7, 8, 9, 10, 11, 113, 115, 116, 117, 118, 119}},
        {"blocked: closed and set",
         kDepartments,
         "(a.level_parent < 4) and a.parent_id",
         "NULL",
         "is not",
         {2, 3, 4, 5, 6, 114, 115, 117, 118}},
        {"parenthesis closed by the value",
         kDepartments,
         "(a.parent_id is NULL) or (a.level_parent",
         "3)",
         ">",
         {1, 7, 8, 9, 10, 11, 113, 116, 119}},
        {"comparison chosen in a combo", kStorages, "s.storage_id", "5", ">=", {5, 6, 7, 8, 9, 10, 11}},
        {"exclude a kind, null or different",
         kStorages,
         "(s.department_id is null) or s.storage_type_id",
         "1",
         "<>",
         {3, 5, 6, 7, 8, 9, 10, 11}},
        {"cast and a list of texts",
         kDepartments,
         "a.department_id::text",
         "('1','2')",
         "not in",
         {3, 4, 5, 6, 7, 8, 9, 10, 11, 113, 114, 115, 116, 117, 118, 119}},
        {"no parent as zero", kDepartments, "coalesce(a.parent_id, 0)", "0", "=", {1, 113}},
        {"value between doubled quotes", kStorages, "st.storage_code", "''2''", "=", {3, 5, 6, 7, 9, 10, 11}},
        // Paging: the field is the end row, the value the start row.
        {"only a first page", kStorages, "100", "0", "limit", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"second page of forest districts", kDepartments, "a.level_parent~5", "4~2", "=~limit", {8, 9, 116}},
        {"page of one", kOrganizations, "A.is_deleted~1", "false~0", "=~limit", {4}},
    };
    for (const auto& c : cases) {
        // Every case reuses one admin session taken at the start of the test.
        const auto a = filtered(c.f, t, c.fields, c.values, c.operators);
        // ASSERT stops the whole test at the first case answered with an error, and the raw answer
        // is printed to show the reason.
        ASSERT_EQ(first_error(a), "") << c.what << "\n" << a.raw;
        // The sets are compared as rendered strings, so a mismatch shows both key lists in full.
        EXPECT_EQ(describe(keys(a, c.f.key)), describe(c.expected)) << c.what;
    }
}

// A hostile filter: refused with an error naming the filter, or (where it
// stands in a value) taken as the text it is and so finding no row.
enum class Outcome { Refused, NoRows, SomeError };

// One hostile filter, run unchanged against each of the three lists.
struct Hostile {
    std::string what;
    std::string fields, values, operators;
    Outcome outcome;
    // Matched with find, so any fragment of the error text will do. An empty message would match
    // every error.
    std::string message; // a part of the error text when refused
};

// Called once per list by the hostile test, so the case vector is built three times.
std::vector<Hostile> hostile_cases() {
    // The list "(7,7,…)" with 1001 items is 1 + 1 + 1000×2 + 1 = 2003 characters. That is well
    // under the 5000-character value the oversized-value case uses, so only the item count can be
    // what refuses it.
    const std::string longList = [] {
        std::string s = "(";
        // Short enough for the value limit, one item too many.
        for (int i = 0; i < 1001; ++i) {
            // No comma before the first item.
            s += i ? ",7" : "7";
        }
        return s + ")";
    }();
    // There are 65 conditions of the form "a.department_id = 1", with the items of each list
    // joined by "~". The field list comes to 65×15 + 64 = 1039 characters, far from the 30000 of
    // the oversized-texts case.
    std::string manyFields, manyValues, manyOps;
    for (int i = 0; i < 65; ++i) {
        manyFields += (i ? "~" : "") + std::string("a.department_id");
        manyValues += (i ? "~" : "") + std::string("1");
        manyOps += (i ? "~" : "") + std::string("=");
    }
    using O = Outcome;
    // The NUL case appends '\0' as a char to a std::string, so the byte and the text after it
    // reach the request; inside one string literal the NUL would end the text. NoRows cases put
    // the hostile text in a value, where it must be matched as plain text.
    return {
        {"statement after a semicolon", "a.department_id; DELETE FROM silva.organizations", "1", "=",
         O::Refused, "недопустимый символ \";\""},
        {"semicolon in a value", "a.short_name", "x'; DELETE FROM silva.organizations; --", "=", O::NoRows,
         ""},
        {"line comment", "a.department_id = 1 -- ", "true", "=", O::Refused, "комментарий"},
        {"block comment", "a.department_id /* x */", "1", "=", O::Refused, "комментарий"},
        {"dollar quote", "a.short_name = $$x$$ or a.short_name", "NULL", "is not", O::Refused, "\"$\""},
        {"tagged dollar quote", "$t$x$t$", "1", "=", O::Refused, "\"$\""},
        {"escape string", "E'\\x27' = a.short_name or a.short_name", "NULL", "is not", O::Refused,
         "недопустимое выражение"},
        {"unicode string", "U&'\\0027' = a.short_name or a.short_name", "NULL", "is not", O::Refused,
         "недопустимое выражение"},
        {"escape string in a value", "a.short_name", "E'\\x27 OR 1=1 --'", "=", O::NoRows, ""},
        {"sub-select in a field", "(select count(*) from silva_auth.user_accounts)", "1", ">=", O::Refused,
         "слово \"select\""},
        {"sub-select as an in list", "a.organization_id", "(select organization_id from silva.organizations)",
         "in", O::Refused, "недопустимый список"},
        {"union", "a.department_id union select 1", "1", "=", O::Refused, "слово \"union\""},
        {"pg_sleep", "pg_sleep(5) is null or a.department_id", "1", "=", O::Refused, "функция \"pg_sleep\""},
        {"set_config", "set_config('statement_timeout', '0', false)", "0", "=", O::Refused,
         "функция \"set_config\""},
        {"pg_read_file", "length(pg_read_file('/etc/passwd'))", "0", ">", O::Refused,
         "функция \"pg_read_file\""},
        {"lo_import", "lo_import('/etc/passwd')", "0", ">", O::Refused, "функция \"lo_import\""},
        {"dblink", "dblink('dbname=silva', 'delete from silva.storages')", "NULL", "is not", O::Refused,
         "функция \"dblink\""},
        {"catalogue function by its schema", "pg_catalog.pg_sleep(5)", "1", "=", O::Refused, "функция"},
        {"cast to regclass", "'silva.storages'::regclass", "0", ">", O::Refused,
         "приведение к типу \"regclass\""},
        {"cast to regproc", "a.short_name::regproc", "0", ">", O::Refused, "приведение к типу \"regproc\""},
        {"cast written out", "cast(a.short_name as regclass)", "0", ">", O::Refused, "функция \"cast\""},
        {"unbalanced opening parenthesis", "(a.department_id", "1", "=", O::Refused, "непарные скобки"},
        {"unbalanced closing parenthesis", "a.department_id)", "1", "=", O::Refused, "непарные скобки"},
        {"value closing more than the field opened", "(a.department_id", "1))", "=", O::Refused,
         "непарные скобки"},
        {"unbalanced quote in a field", "a.short_name = 'x", "true", "=", O::Refused, "недопустимый символ"},
        {"unbalanced quote in a value", "a.short_name", "x'", "=", O::NoRows, ""},
        {"backslash in a field", "a.short_name \\ 1", "1", "=", O::Refused, "недопустимый символ \"\\\""},
        {"backslash in a search text", "a.short_name", "$$\\$$", "like", O::NoRows, ""},
        {"quoted identifier", "\"a\".department_id", "1", "=", O::Refused, "недопустимый символ"},
        {"three-part name", "silva.departments.department_id", "1", "=", O::Refused,
         "недопустимое выражение"},
        {"array subscript", "a.department_id[1]", "1", "=", O::Refused, "недопустимый символ"},
        {"positional parameter", "$1", "1", "=", O::Refused, "недопустимый символ"},
        {"two operands side by side", "a.department_id a.parent_id", "1", "=", O::Refused,
         "недопустимое выражение"},
        {"comma outside a call", "a.department_id, a.parent_id", "1", "=", O::Refused, "запятая"},
        {"expression left open", "a.department_id =", "1", "=", O::Refused, "незаконченное"},
        {"NUL in a field", std::string("a.department_id") + '\0' + "; drop table x", "1", "=", O::SomeError,
         ""},
        {"fullwidth semicolon", "a.department_id\xEF\xBC\x9B", "1", "=", O::Refused, "недопустимый символ"},
        {"Cyrillic look-alike letter", "\xD0\xB0.department_id", "1", "=", O::Refused, "недопустимый символ"},
        {"zero-width space", "a.department_id\xE2\x80\x8B", "1", "=", O::Refused, "недопустимый символ"},
        {"right-to-left override in a value", "a.short_name", "\xE2\x80\xAE' or '1'='1", "=", O::NoRows, ""},
        {"more fields than values", "a.department_id~a.parent_id", "1", "=~=", O::Refused, "разное число"},
        {"more operators than fields", "a.department_id", "1", "=~=", O::Refused, "разное число"},
        {"empty field item", "a.department_id~", "1~2", "=~=", O::Refused, "пустое поле"},
        {"oversized field", "a.department_id + " + std::string(300, '1'), "1", "=", O::Refused,
         "слишком длинное поле"},
        {"oversized value", "a.short_name", std::string(5000, 'x'), "=", O::Refused,
         "слишком длинное значение"},
        {"oversized texts", std::string(30000, 'a'), "1", "=", O::Refused, "слишком длинное условие"},
        {"too many conditions", manyFields, manyValues, manyOps, O::Refused, "слишком много условий"},
        {"too long an in list", "a.department_id", longList, "in", O::Refused, "недопустимый список"},
        {"saving function", "user_audit_set('x', 'first_activity_date', '2020-01-01')", "NULL", "is not",
         O::Refused, "функция \"user_audit_set\""},
        {"saving function by its schema", "silva.users_password_set('x', 'y')", "NULL", "is not", O::Refused,
         "функция \"silva.users_password_set\""},
        {"unknown operator", "a.department_id", "1", "; DROP TABLE silva.storages", O::Refused,
         "недопустимая операция"},
        {"similar to", "a.short_name", "%", "similar to", O::Refused, "недопустимая операция"},
        {"comparison with NULL", "a.department_id", "NULL", "=", O::Refused, "операцией \"is\""},
        {"statement after is", "a.department_id", "NULL; DELETE FROM silva.storages", "is", O::Refused,
         "после \"is\""},
        {"between without its and", "a.department_id", "1; 2", "between", O::Refused, "от AND до"},
        {"between bound that is a key word", "a.department_id", "1 and pg_catalog.select", "between",
         O::Refused, "граница"},
        {"position of nothing", "a.short_name", "''''", "position", O::Refused, "position"},
        {"page not last", "100~a.department_id", "0~1", "limit~=", O::Refused, "последним"},
        {"page bound with a statement", "100; DELETE FROM silva.storages", "0", "limit", O::Refused,
         "целыми числами"},
        {"page bound as an expression", "100", "0 + 1", "limit", O::Refused, "целыми числами"},
        {"page ending before it starts", "10", "20", "limit", O::Refused, "границы страницы"},
        {"page too large", "999999999", "0", "limit", O::Refused, "границы страницы"},
    };
}

// All hostile cases run against all three lists in one admin session. Afterwards the database must
// be unchanged and the session still usable.
TEST(ListFilter, HostileFiltersAreRefusedAndChangeNothing) {
    const std::string t = admin_token();
    // Taken once before every call, so a change by any case fails the comparison at the end
    // without naming which case made it.
    const std::string before = database_fingerprint();
    for (const ListFunction* f : {&kDepartments, &kStorages, &kOrganizations}) {
        for (const auto& c : hostile_cases()) {
            const auto a = filtered(*f, t, c.fields, c.values, c.operators);
            const std::string what = f->name + ": " + c.what;
            // An answer that is not a JSON object stops the test at once, since first_error and
            // the data checks below need one.
            ASSERT_TRUE(a.doc.is_object()) << what << "\n" << a.raw;
            const std::string error = first_error(a);
            switch (c.outcome) {
            case Outcome::Refused:
                // The texts name columns of the departments list; the other
                // lists must refuse them just the same, before any column is
                // looked up.
                EXPECT_NE(error.find("Фильтр:"), std::string::npos) << what << "\n" << a.raw;
                EXPECT_NE(error.find(c.message), std::string::npos) << what << "\n" << error;
                break;
            // Only the departments list is held to an error-free, empty answer. The other two
            // lists may answer either way, as long as nothing in the database changes.
            case Outcome::NoRows:
                if (f == &kDepartments) {
                    EXPECT_EQ(error, "") << what;
                    EXPECT_TRUE(a.doc["data"].empty()) << what << "\n" << a.raw;
                }
                break;
            case Outcome::SomeError:
                // Any error passes here, with or without the "Фильтр:" prefix.
                EXPECT_NE(error, "") << what << "\n" << a.raw;
                break;
            }
        }
    }
    EXPECT_EQ(database_fingerprint(), before);
    // The session and the lists still work after all that.
    const auto a = filtered(kDepartments, t, "a.department_id", "1", "=");
    EXPECT_EQ(first_error(a), "");
    EXPECT_EQ(describe(keys(a, "department_id")), "{1}");
}

// The departments list limited to a department's tree sends its sub-select as the value; exactly
// that form is taken, its ids as integers, and any other SQL in its place is refused.
TEST(ListFilter, DepartmentTreeValueIsTakenInItsOwnFormOnly) {
    const std::string t = admin_token();
    const std::string before = database_fingerprint();
    // Builds the value the tree-limited list sends, e.g. tree("113", "'',''") gives
    // "ANY(string_to_array((select * from department_tree_subject_get(113)), '','')::int[])".
    const auto tree = [](const std::string& ids, const std::string& separator) {
        return "ANY(string_to_array((select * from department_tree_subject_get(" + ids + ")), " + separator +
               ")::int[])";
    };
    struct Case {
        std::string what;
        std::string value;
        std::set<int> expected; // empty: refused
    };
    // Accepted cases vary the id quoting, the separator quoting and the number of ids. Refused
    // cases swap the function, extend or compute the id, drop the wrapper, or change the cast.
    const std::vector<Case> cases = {
        {"as the list sends it", tree("113", "'',''"), {113, 114, 115, 116, 117, 118, 119}},
        {"plain separator, quoted id", tree("'114'", "','"), {114, 117, 118, 119}},
        {"two trees", tree("117,116", "','"), {116, 117, 119}},
        {"a leaf", tree("4", "','"), {4, 7, 8}},
        {"another function", "ANY(string_to_array((select * from pg_sleep(1)), ',')::int[])", {}},
        {"a statement after the id", tree("113); select 1; --", "','"), {}},
        {"an expression for the id", tree("112+1", "','"), {}},
        {"a plain sub-select", "ANY(select department_id from silva.departments)", {}},
        {"a cast to text", tree("113", "','").replace(tree("113", "','").find("int[]"), 5, "text[]"), {}},
    };
    for (const auto& c : cases) {
        // With operator "=", the filter reads A.department_id = ANY(…).
        const auto a = filtered(kDepartments, t, "A.department_id", c.value, "=");
        // An empty expected set means refusal. continue skips the row comparison, which such an
        // answer cannot pass.
        if (c.expected.empty()) {
            EXPECT_NE(first_error(a).find("Фильтр: недопустимое значение"), std::string::npos)
                << c.what << "\n"
                << a.raw;
            continue;
        }
        EXPECT_EQ(first_error(a), "") << c.what;
        EXPECT_EQ(describe(keys(a, "department_id")), describe(c.expected)) << c.what;
    }
    // Neither accepted nor refused forms may change anything, including the refused one that names
    // pg_sleep.
    EXPECT_EQ(database_fingerprint(), before);
}

// A well-formed filter that does not fit the list is named in the user's
// words too, whichever list it reaches.
TEST(ListFilter, FiltersThatDoNotFitTheListAreExplained) {
    const std::string t = admin_token();
    struct Case {
        std::string what;
        const ListFunction& f;
        std::string fields, values, operators;
        std::string message;
    };
    // Each case is well formed but fails only against the list or a column type, so its error
    // comes from the database and is put into the user's words.
    const std::vector<Case> cases = {
        {"unknown column", kDepartments, "a.no_such_column", "1", "=", "в списке нет такого поля"},
        {"unknown alias", kStorages, "zz.storage_id", "1", "=", "в списке нет такого поля"},
        {"text for a number", kOrganizations, "A.organization_id", "abc", "=", "значение не подходит к полю"},
        {"impossible date", kDepartments, "current_date", "''2024-13-45''", ">",
         "значение не подходит к полю"},
        {"text function on a number", kStorages, "upper(s.storage_id)", "X", "=",
         "операция не подходит к типу поля"},
        {"number where a condition belongs", kDepartments, "a.department_id or a.is_work", "true", "=",
         "операция не подходит к типу поля"},
    };
    for (const auto& c : cases) {
        const auto a = filtered(c.f, t, c.fields, c.values, c.operators);
        const std::string error = first_error(a);
        // rfind(prefix, 0) returns 0 only when the error begins with "Фильтр: " followed by the
        // message, a stricter check than the find used elsewhere. An empty error gives npos and
        // fails.
        EXPECT_EQ(error.rfind("Фильтр: " + c.message, 0), 0u) << c.what << "\n" << a.raw;
    }
}

// A saving function of the API reached through a list must never run, even
// where its name is hidden in a value.
TEST(ListFilter, SavingFunctionNamedInAValueIsOnlyText) {
    const std::string t = admin_token();
    // The audit row count before the call, compared as the text superuser_sql returns.
    const std::string audits = superuser_sql("SELECT count(*) FROM silva.user_audit");
    // The call passes the live token, so the saving function would have a valid session if it ran.
    // With "=" the whole value has to be compared as a string, so no row matches and no error
    // comes back.
    const auto a =
        filtered(kDepartments, t, "a.short_name",
                 "$$x$$ or silva.user_audit_set('" + t + "', 'first_activity_date', '2020-01-01')", "=");
    EXPECT_EQ(first_error(a), "");
    EXPECT_TRUE(a.doc["data"].empty());
    // An unchanged count shows the saving function never wrote an audit row.
    EXPECT_EQ(superuser_sql("SELECT count(*) FROM silva.user_audit"), audits);
}

// Without a session nothing is filtered at all.
TEST(ListFilter, ListsRefuseAForeignToken) {
    // A 64-character token that no login produced.
    const std::string forged(64, 'c');
    for (const ListFunction* f : {&kDepartments, &kStorages, &kOrganizations}) {
        // Empty filter texts, so any error can only come from the session check.
        const auto a = filtered(*f, forged, "", "", "");
        // Each list must answer with an error mentioning the session, whatever its other wording.
        EXPECT_NE(first_error(a).find("Сессия"), std::string::npos) << f->name << "\n" << a.raw;
    }
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // A global environment registered before RUN_ALL_TESTS has its SetUp run before the first test
    // and its TearDown after the last.
    testing::AddGlobalTestEnvironment(new StackEnvironment); // gtest takes ownership
    return RUN_ALL_TESTS();
}
