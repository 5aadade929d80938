// The generic reference-book functions and the change journal against a real
// database behind the gateway: editing a book leaves its history, and every
// request aimed past the registered books is refused with nothing written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StackHarness.h"

namespace {

using namespace silva_test;

// This is an object {"param": "NULL"}, not a JSON null. It marks an absent id and open filters in
// these calls.
const json kNull = json{{"param", "NULL"}};

// On the wire the order is id, keyfield, token, table, fields, values, which is not the order of
// this signature. Fields and values are '~'-separated lists matched by position.
Result sprav_set(const std::string& token, const json& id, const std::string& keyfield,
                 const std::string& table, const std::string& fields, const std::string& values) {
    return result_row(call("sprav_set", token, {id, keyfield, token, table, fields, values}));
}

Result sprav_del(const std::string& token, const std::string& id, const std::string& keyfield,
                 const std::string& table) {
    // The wire order here is id, keyfield, table, token.
    return result_row(call("sprav_del", token, {id, keyfield, table, token}));
}

// Everything the generic functions could touch.
std::string books_fingerprint() {
    // Rows are sorted before hashing, so scan order does not change the digest. Any insert, update
    // or delete in these tables, or any new journal entry through the count, changes it.
    return superuser_sql(
        "SELECT md5(string_agg(x, '|' ORDER BY x)) FROM ("
        " SELECT 'b' || b::text FROM silva.banks b UNION ALL"
        " SELECT 's' || s::text FROM silva.storage_types s UNION ALL"
        " SELECT 'r' || r::text FROM silva.user_roles r UNION ALL"
        " SELECT 'f' || f.appform_id || f.form_class FROM silva.appforms f UNION ALL"
        " SELECT 'u' || (u.user_id, u.login, u.password_hash)::text FROM silva_auth.user_accounts u"
        " UNION ALL SELECT 'h' || count(*)::text FROM silva.historylog) t(x)");
}

// The journal of one record of a logged object, oldest first: operation and data.
std::vector<std::pair<std::string, std::string>>
record_history(const std::string& token, const std::string& table, const std::string& id) {
    const std::string object = superuser_sql(
        "SELECT logobject_id FROM silva.logobjects WHERE logobject_name = 'silva." + table + "'");
    const auto a = call("historylog_get", token,
                        {token, kNull, object.substr(0, object.find('\n')), kNull, id, kNull, kNull});
    EXPECT_EQ(first_error(a), "");
    std::vector<std::pair<std::string, std::string>> out;
    // The loop walks from the last row to the first to turn the answer round. The "i-- > 0" form
    // visits size-1 down to 0 and does nothing on an empty answer without wrapping.
    for (size_t i = a.doc["data"].size(); i-- > 0;) {
        out.emplace_back(cell(a, "operation_name", i).get<std::string>(),
                         cell(a, "record_data", i).get<std::string>());
    }
    return out;
}

TEST(SpravBooks, EditingABookLeavesItsHistory) {
    const std::string t = admin_token();
    // An absent id creates a row, and the answer carries the new key in id.
    const Result added = sprav_set(t, kNull, "bank_id", "silva.banks", "full_name~short_name~bic~address",
                                   "ОАО \"Тестбанк\"~Тестбанк~TESTBY2X~г. Гомель");
    ASSERT_EQ(added.code, "0") << added.text << added.error;
    ASSERT_FALSE(added.id.empty());
    // A copy: the same values under a new key (the BIC must differ, it is unique).
    const Result copied = sprav_set(t, kNull, "bank_id", "silva.banks", "full_name~short_name~bic~address",
                                    "ОАО \"Тестбанк\"~Тестбанк~TESTBY3X~г. Гомель");
    ASSERT_EQ(copied.code, "0") << copied.text;
    EXPECT_NE(copied.id, added.id);
    // SQLSTATE 23505 is PostgreSQL's unique violation. Here it is the BIC taken by the first row.
    const Result duplicate =
        sprav_set(t, kNull, "bank_id", "silva.banks", "full_name~short_name~bic", "Копия~Копия~TESTBY2X");
    EXPECT_EQ(duplicate.code, "23505") << "a copy with the unique code of another row is refused";

    // The table is named without its schema here, and an empty value after the last '~' is stored
    // as NULL, as the coalesce below shows.
    const Result updated =
        sprav_set(t, added.id, "bank_id", "banks", "short_name~address", "Тестбанк-Гомель~");
    ASSERT_EQ(updated.code, "0") << updated.text;
    EXPECT_EQ(updated.id, added.id);
    // superuser_sql output ends in "\n", hence the newline in the expected text.
    EXPECT_EQ(superuser_sql(
                  "SELECT short_name || '|' || coalesce(address, 'NULL') FROM silva.banks WHERE bank_id = " +
                  added.id),
              "Тестбанк-Гомель|NULL\n");
    const auto listed = call("sprav_get", t, {"silva.v_banks", t, json{{"param", "NULL::silva.v_banks"}}});
    EXPECT_EQ(first_error(listed), "");
    bool shown = false;
    for (size_t i = 0; i < listed.doc["data"].size(); ++i) {
        shown = shown || cell(listed, "short_name", i) == "Тестбанк-Гомель";
    }
    EXPECT_TRUE(shown) << listed.raw;

    const Result deleted = sprav_del(t, added.id, "bank_id", "silva.banks");
    ASSERT_EQ(deleted.code, "0") << deleted.text;
    EXPECT_EQ(superuser_sql("SELECT count(*) FROM silva.banks WHERE bank_id = " + added.id), "0\n");
    // Deleting a row that is already gone answers P0002, no data found.
    EXPECT_EQ(sprav_del(t, added.id, "bank_id", "silva.banks").code, "P0002");

    // A storage type that storages use stays, with a refusal row.
    const std::string before = books_fingerprint();
    const Result in_use = sprav_del(t, "1", "storage_type_id", "storage_types");
    // 23503 is a foreign key violation, because storages still refer to type 1.
    EXPECT_EQ(in_use.code, "23503");
    EXPECT_EQ(in_use.text, "Запись используется в других данных и не может быть удалена");
    EXPECT_EQ(superuser_sql("SELECT count(*) FROM silva.storage_types WHERE storage_type_id = 1"), "1\n");
    // The fingerprint includes the journal count, so a refused delete must not journal anything
    // either.
    EXPECT_EQ(books_fingerprint(), before);

    const auto history = record_history(t, "banks", added.id);
    // Three entries are expected, added, changed and deleted. The copy has its own key and so its
    // own record.
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].first, "Добавление");
    EXPECT_NE(history[0].second.find("bic: TESTBY2X"), std::string::npos) << history[0].second;
    EXPECT_EQ(history[1].first, "Изменение");
    EXPECT_NE(history[1].second.find("short_name: Тестбанк -> Тестбанк-Гомель"), std::string::npos)
        << history[1].second;
    EXPECT_NE(history[1].second.find("address: г. Гомель -> NULL"), std::string::npos) << history[1].second;
    // Only changed columns appear in a change entry.
    EXPECT_EQ(history[1].second.find("bic"), std::string::npos) << "unchanged columns are not recorded";
    EXPECT_EQ(history[2].first, "Удаление");
    // This query filters by record id only, and the first row is expected to show who made the
    // change.
    const auto entry = call("historylog_get", t, {t, kNull, kNull, kNull, added.id, kNull, kNull});
    EXPECT_EQ(cell(entry, "user_name").get<std::string>(), "Администратор Системы");
}

TEST(SpravBooks, CodeListsOfLookupColumns) {
    const std::string t = admin_token();
    // The parameters are "555", the code column, the name column and the view, and the answer
    // comes back as code and name columns.
    const auto list = call("spravlist_get", t,
                           {"555", "wood_product_category_id", "short_name", "v_wood_product_categories"});
    EXPECT_EQ(first_error(list), "");
    EXPECT_EQ(list.doc["field_names"], json::array({"code", "name"}));
    EXPECT_FALSE(list.doc["data"].empty());
}

TEST(SpravHostile, RequestsPastTheRegisteredBooksAreRefusedAndWriteNothing) {
    const std::string admin = admin_token();
    const std::string demo = login("demo", "demo");
    // Taken before the cases, so the check after them proves no case wrote anything or journaled
    // anything.
    const std::string before = books_fingerprint();
    struct Case {
        std::string what;
        std::string token;
        std::string id; // empty: a new row
        std::string keyfield;
        std::string table;
        std::string fields;
        std::string values;
        std::string code;
    };
    // The codes are PostgreSQL SQLSTATEs. 42P01 undefined table covers anything outside the
    // registered books, including views, other schemas, injected names and a wrong key. 42703 is
    // undefined column, 42701 duplicate column, 22023 invalid parameter value, 22001 string too
    // long, and 42501 insufficient privilege.
    const std::vector<Case> cases = {
        {"a table that is no book", admin, "", "user_role_id", "silva.user_roles", "role_id", "1", "42P01"},
        {"the forms table", admin, "1", "appform_id", "appforms", "form_class", "x", "42P01"},
        {"another schema", admin, "1", "user_id", "silva_auth.user_accounts", "login", "x", "42P01"},
        {"a view of a book", admin, "", "bank_id", "v_banks", "short_name", "x", "42P01"},
        {"a table name carrying SQL", admin, "", "bank_id", "banks; DELETE FROM silva.banks", "short_name",
         "x", "42P01"},
        {"a key that is not the book's", admin, "", "bic", "banks", "short_name", "x", "42P01"},
        {"a column that does not exist", admin, "", "bank_id", "banks", "full_name~short_name~no_such",
         "a~b~c", "42703"},
        {"a column carrying SQL", admin, "", "bank_id", "banks", "full_name) VALUES ('x') --", "a", "42703"},
        {"a column twice", admin, "", "bank_id", "banks", "full_name~short_name~full_name", "a~b~c", "42701"},
        {"fewer values than fields", admin, "", "bank_id", "banks", "full_name~short_name", "a", "22023"},
        {"a key that is no number", admin, "1 OR 1=1", "bank_id", "banks", "short_name", "x", "22023"},
        {"an overlong value is not cut", admin, "", "bank_id", "banks", "full_name~short_name~bic",
         "a~b~0123456789012", "22001"},
        {"a user without the right to create", demo, "", "storage_type_id", "storage_types",
         "full_name~short_name~storage_code", "a~b~ZZ", "42501"},
        {"a user without the right to edit", demo, "1", "storage_type_id", "storage_types", "short_name", "x",
         "42501"},
    };
    for (const auto& c : cases) {
        const Result r =
            sprav_set(c.token, c.id.empty() ? kNull : json(c.id), c.keyfield, c.table, c.fields, c.values);
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.text << r.error;
        // Each refusal must also carry a readable message.
        EXPECT_FALSE(r.text.empty()) << c.what;
    }
    const Result no_right = sprav_del(demo, "1", "bank_id", "banks");
    EXPECT_EQ(no_right.code, "42501") << no_right.text;
    // Deleting outside the registered books is refused the same way as editing.
    EXPECT_EQ(sprav_del(admin, "1", "user_role_id", "user_roles").code, "42P01");
    EXPECT_EQ(books_fingerprint(), before);

    // Reading: only registered lists and the views of books the user may open.
    const auto roles = call("sprav_get", demo, {"roles", demo, json{{"param", "NULL::silva.roles"}}});
    EXPECT_NE(first_error(roles).find("Нет прав"), std::string::npos) << roles.raw;
    // An unregistered list is refused as not found, and the message contains "не найден".
    const auto users = call("sprav_get", admin, {"users", admin, json{{"param", "NULL::silva.users"}}});
    EXPECT_NE(first_error(users).find("не найден"), std::string::npos) << users.raw;
    const auto hidden =
        call("spravlist_get", admin, {"555", "login", "password_hash", "silva_auth.user_accounts"});
    // spravlist_get must refuse a table of another schema and a name column carrying SQL.
    EXPECT_NE(first_error(hidden), "");
    const auto column =
        call("spravlist_get", admin, {"555", "bank_id", "short_name) FROM silva.users --", "v_banks"});
    EXPECT_NE(first_error(column), "");
}

TEST(SpravHistory, JournalIsReadOnlyThroughItsFunctionWithTheObjectsRights) {
    const std::string admin = admin_token();
    const std::string demo = login("demo", "demo");
    // Even the administrator cannot read the journal with a raw statement.
    EXPECT_NE(first_error(sql("SELECT record_data FROM silva.historylog", admin)), "")
        << "the journal is not open to raw statements";

    // Posts: logged with rights; the clerk has no form of posts. The demo logs posts already:
    // that registration and its journal go first, so the one made here is the only one, and the
    // clerk's rights in the posts forms go too.
    superuser_sql(
        "DELETE FROM silva.historylog h USING silva.logobjects o WHERE h.logobject_id = o.logobject_id"
        " AND o.logobject_name = 'silva.posts'");
    superuser_sql("DELETE FROM silva.logobjects WHERE logobject_name = 'silva.posts'");
    superuser_sql(
        "DELETE FROM silva.appforms_roles r USING silva.appforms f WHERE r.appform_id = f.appform_id"
        " AND r.role_id = 2 AND f.form_class IN ('TfrmPosts', 'TfrmPostsAdd')");
    // The values are '~'-separated: id 900, table, key column, view, then two flags and a number.
    // The first flag switches logging, as the "false" update below shows.
    const auto set = result_row(
        call("logobject_set", admin, {kNull, admin, "900~silva.posts~post_id~vl_posts~true~true~1"}));
    ASSERT_EQ(set.code, "0") << set.text << set.error;
    EXPECT_EQ(set.id, "900");
    // This change is made as superuser, outside the generic functions, and is still expected to
    // appear in the journal.
    superuser_sql("UPDATE silva.posts SET short_name = short_name || '.' WHERE post_id = 1");
    const auto by_admin = call("historylog_get", admin, {admin, kNull, "900", kNull, "1", kNull, kNull});
    EXPECT_EQ(by_admin.doc["data"].size(), 1u) << by_admin.raw;
    // The clerk is not refused. The clerk simply sees no rows, because the clerk has no posts
    // form.
    const auto by_demo = call("historylog_get", demo, {demo, kNull, "900", kNull, "1", kNull, kNull});
    EXPECT_EQ(first_error(by_demo), "");
    EXPECT_TRUE(by_demo.doc["data"].empty()) << by_demo.raw;

    // Logging off: changes are not recorded.
    ASSERT_EQ(result_row(call("logobject_set", admin,
                              {"900", admin, "900~silva.posts~post_id~vl_posts~false~true~1"}))
                  .code,
              "0");
    // With logging off this change adds nothing, so the count stays at one.
    superuser_sql("UPDATE silva.posts SET short_name = short_name || '.' WHERE post_id = 1");
    EXPECT_EQ(
        call("historylog_get", admin, {admin, kNull, "900", kNull, "1", kNull, kNull}).doc["data"].size(),
        1u);

    // An object with entries stays; the clerk may not change objects; unknown tables and keys are refused.
    EXPECT_EQ(result_row(call("logobject_del", admin, {"900", admin})).code, "23503");
    EXPECT_EQ(
        result_row(call("logobject_set", demo, {kNull, demo, "901~silva.units~unit_id~v~true~false~NULL"}))
            .code,
        "42501");
    EXPECT_EQ(
        result_row(call("logobject_set", admin, {kNull, admin, "901~silva.nosuch~id~v~true~false~NULL"}))
            .code,
        "42P01");
    EXPECT_EQ(result_row(call("logobject_set", admin,
                              {kNull, admin, "901~silva.employees~last_name~v~true~false~NULL"}))
                  .code,
              "42703");
    // None of the refused 901 registrations left a row.
    EXPECT_EQ(superuser_sql("SELECT count(*) FROM silva.logobjects WHERE logobject_id = 901"), "0\n");

    const auto ops = call("operations_get", demo, {demo, "", ""});
    // Empty filters give the clerk exactly three operations.
    EXPECT_EQ(ops.doc["data"].size(), 3u);
    // The parameters are the filter column, its value and the comparison operator.
    const auto users = call("users_get", admin, {admin, "d.department_id", "4", "="});
    EXPECT_EQ(first_error(users), "");
    EXPECT_EQ(cell(users, "full_name").get<std::string>(), "Ковалёва Анна Сергеевна");
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new StackEnvironment); // gtest takes ownership
    return RUN_ALL_TESTS();
}
