// The organisation functions through the gateway against a real database: the card's rules refuse
// in Russian and write nothing, blocking needs the head level, and the lookups of the card and the
// contract card answer what they read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StackHarness.h"

namespace {

using namespace silva_test;

// Any insert, update or delete in silva.organizations changes this value, because it hashes every
// row as text in id order and appends the row count; the journal is not part of it.
std::string organisations_fingerprint() {
    return superuser_sql("SELECT md5(string_agg(o::text, '|' ORDER BY o.organization_id)) || count(*)"
                         "  FROM silva.organizations o");
}

// A cell as text, whichever JSON kind the answer gave it.
std::string text(const json& value) {
    // A string cell is unwrapped, and any other kind is dumped as JSON, so a numeric 1 and a
    // string "1" both compare as "1".
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// Wraps SQL in an object with a "param" member instead of passing a plain string; the calls below
// pass NULL, a typed NULL and an array this way.
json expression(const std::string& sql) {
    return json{{"param", sql}};
}

Result save(const std::string& token, const std::string& key, const std::string& fields,
            const std::string& values) {
    // The gateway call always goes out with the admin token, while the caller's token travels as
    // the second argument, so the permission outcomes below depend on that argument. An empty key
    // becomes NULL, which asks for a new organisation.
    return result_row(call("organizations_set", admin_token(),
                           {key.empty() ? expression("NULL") : json(key), token, fields, values}));
}

TEST(Organizations, CardRulesRefuseInRussianAndWriteNothing) {
    const std::string admin = admin_token();
    const std::string before = organisations_fingerprint();
    struct Case {
        std::string what;
        std::string fields;
        std::string values;
        std::string code;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"no full name", "short_name~unp", "Тест~190000001", "23502",
         "Полное наименование должно иметь значение"},
        {"letters in the register number", "full_name~unp", "Тест~19000A001", "22023",
         "УНП: только цифры, не более 9"},
        {"an overlong register number", "full_name~unp", "Тест~1900000011", "22023",
         "УНП: только цифры, не более 9"},
        {"letters in the ОКПО", "full_name~okpo", "Тест~12x", "22023", "ОКПО: только цифры, не более 15"},
        {"a seven-digit postal code", "full_name~postal_code", "Тест~2200040", "22023",
         "Почтовый индекс: только цифры, не более 6"},
        {"Cyrillic in the account", "full_name~rcount", "Тест~BY20АБВ", "22023",
         "Расчетный счет: только цифры и латинские буквы, не более 30"},
        {"a date that is none", "full_name~reg_decision_date", "Тест~2024-02-30", "22007",
         "Неверная дата решения о регистрации: 2024-02-30"},
        {"an unknown bank", "full_name~bank_id", "Тест~999999", "23503", "Неизвестный банк: 999999"},
        {"a field of no organisation", "full_name~password", "Тест~x", "42703",
         "У организации нет поля \"password\""},
        {"fields and values apart", "full_name~short_name", "Тест", "22023",
         "Разное число полей (2) и значений (1)"},
    };
    // Every case has an empty key, so each one is a refused insert; the expected pair is the
    // SQLSTATE and the exact Russian text.
    for (const auto& c : cases) {
        const Result r = save(admin, "", c.fields, c.values);
        // An empty error means the refusal came back as an answer row, not as a failure of the
        // gateway call.
        EXPECT_EQ(r.error, "") << c.what;
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.text;
        EXPECT_EQ(r.text, c.text) << c.what;
    }
    // One unchanged fingerprint after all ten cases shows that none of them wrote a row.
    EXPECT_EQ(organisations_fingerprint(), before);
}

// The upsert with ON CONFLICT lets this grant run again on a database where the row already
// exists; it is not undone afterwards.
TEST(Organizations, OnlyTheHeadLevelBlocks) {
    const std::string admin = admin_token();
    // The clerk of a forestry enterprise (level 3) may add and edit organisations here.
    superuser_sql(
        "INSERT INTO silva.appforms_roles (appform_id, role_id, permissions) VALUES (201, 2, '1,2,5')"
        " ON CONFLICT (appform_id, role_id) DO UPDATE SET permissions = excluded.permissions");
    const std::string demo = login("demo", "demo");
    // Levels are read through the gateway: admin is 1 (head) and demo is 3, which is the split the
    // rest of this test relies on.
    EXPECT_EQ(text(cell(call("user_check_permit_level_get", admin, {admin}), "user_check_permit_level")),
              "1");
    EXPECT_EQ(text(cell(call("user_check_permit_level_get", admin, {demo}), "user_check_permit_level")), "3");

    const std::string before = organisations_fingerprint();
    // The demo user sets is_blocked on a new card, which is refused with 42501.
    const Result refused = save(demo, "", "full_name~is_blocked", "ООО \"Заслон\"~true");
    EXPECT_EQ(refused.code, "42501") << refused.text << refused.error;
    EXPECT_EQ(refused.text, "Недостаточно прав для блокировки организаций");
    // Clearing the block on 2004 is refused for the demo user as well, and the fingerprint then
    // shows that neither refusal wrote anything.
    const Result unblock = save(demo, "2004", "full_name~is_blocked", "ЧПУП \"Пиломатериалы Севера\"~false");
    EXPECT_EQ(unblock.code, "42501") << unblock.text << unblock.error;
    EXPECT_EQ(organisations_fingerprint(), before);

    // Below the head level a saved organisation keeps its block.
    const Result kept =
        save(demo, "2004", "full_name~short_name~is_blocked", "ЧПУП \"Пиломатериалы Севера\"~ЧПУП~true");
    // The same demo user may save 2004 when is_blocked is sent as true.
    EXPECT_EQ(kept.code, "0") << kept.text << kept.error;
    const Result added = save(demo, "", "full_name~short_name", "ООО \"Заслон\"~Заслон");
    // This is an ASSERT because added.id keys the next save and the query after it.
    ASSERT_EQ(added.code, "0") << added.text << added.error;
    const Result blocked =
        save(admin, added.id, "full_name~short_name~is_blocked~ext_org", "ООО \"Заслон\"~Заслон~true~true");
    EXPECT_EQ(blocked.code, "0") << blocked.text << blocked.error;
    // The three booleans are concatenated into one string, so "truetruetrue" means the admin's
    // save set both flags and recorded user 1 as the last updater.
    EXPECT_EQ(superuser_sql("SELECT is_blocked::text || ext_org::text || (user_update_id = 1)::text"
                            "  FROM silva.organizations WHERE organization_id = " +
                            added.id),
              "truetruetrue\n");
    // 2004 is still blocked after the demo user's accepted save.
    EXPECT_EQ(superuser_sql("SELECT is_blocked::text FROM silva.organizations WHERE organization_id = 2004"),
              "true\n");
}

TEST(Organizations, CardAndContractLookupsRead) {
    const std::string admin = admin_token();
    const std::string demo = login("demo", "demo");
    // The card's bank list as the card names it.
    const Answer banks = call("sprav_get", admin, {"silva.banks", demo, expression("NULL::silva.banks")});
    EXPECT_EQ(first_error(banks), "") << banks.raw;
    // More than one bank row is expected from the typed NULL filter.
    EXPECT_GT(banks.doc.value("data", json::array()).size(), 1u) << banks.raw;
    // The executors of a contract: the enterprises of the user's part of the tree without the
    // ones already chosen.
    const Answer all = call("user_contract_executor_get", admin, {admin, expression("Null")});
    const Answer rest = call("user_contract_executor_get", admin, {admin, expression("array[4,5]")});
    ASSERT_EQ(first_error(all), "") << all.raw;
    ASSERT_EQ(first_error(rest), "") << rest.raw;
    // Three executors with no exclusion; excluding ids 4 and 5 leaves exactly one, id 6.
    EXPECT_EQ(all.doc["data"].size(), 3u) << all.raw;
    ASSERT_EQ(rest.doc["data"].size(), 1u) << rest.raw;
    EXPECT_EQ(text(cell(rest, "organization_id")), "6");
    const Answer own = call("user_contract_executor_get", admin, {demo, expression("Null")});
    // The demo user's part of the tree yields only organisation 4.
    ASSERT_EQ(own.doc.value("data", json::array()).size(), 1u) << own.raw;
    EXPECT_EQ(text(cell(own, "organization_id")), "4");
}

// Departments of one name sit under different parents: the lookups name the parent to tell them
// apart.
TEST(Organizations, DepartmentLookupNamesTheParent) {
    const std::string admin = admin_token();
    const Answer rows = call("cmb_departments_get", admin,
                             {admin, "a.level_parent", "4", "=", "True", expression("NULL")});
    ASSERT_EQ(first_error(rows), "") << rows.raw;
    ASSERT_FALSE(rows.doc.value("data", json::array()).empty()) << rows.raw;
    const std::string id = text(cell(rows, "department_id"));
    EXPECT_EQ(cell(rows, "parent_name").get<std::string>() + "\n",
              superuser_sql("SELECT p.short_name FROM silva.departments a JOIN silva.departments p"
                            " ON p.department_id = a.parent_id WHERE a.department_id = " + id));
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // gtest takes ownership of the environment.
    testing::AddGlobalTestEnvironment(new silva_test::StackEnvironment);
    return RUN_ALL_TESTS();
}
