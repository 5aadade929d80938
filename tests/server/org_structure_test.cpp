// The saving functions of the organisation structure against a real database behind the gateway:
// a move that would close a cycle, a parent that is inactive, a row outside the clerk's own part
// of the tree and a user without the form right are refused with a Russian answer row, and
// nothing is written; the moves that are allowed land where they were sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StackHarness.h"

namespace {

using namespace silva_test;

// Everything the saving functions below could touch, the journal included.
std::string fingerprint() {
    return superuser_sql("SELECT md5(string_agg(x, '|' ORDER BY x)) FROM ("
                         " SELECT 'd' || d::text FROM silva.departments d UNION ALL"
                         " SELECT 'p' || p::text FROM silva.posts p UNION ALL"
                         " SELECT 'e' || e::text FROM silva.employees e UNION ALL"
                         " SELECT 'h' || count(*)::text FROM silva.historylog) t(x)");
}

Result save(const std::string& function, const std::string& token, const std::string& key,
            const std::string& fields, const std::string& values) {
    return result_row(call(function, token, {key, token, fields, values}));
}

TEST(OrgStructure, RefusedWritesLeaveEverythingAsItWas) {
    const std::string admin = admin_token();
    const std::string demo = login("demo", "demo");
    const std::string before = fingerprint();
    struct Case {
        std::string what;
        std::string function;
        std::string token;
        std::string key;
        std::string fields;
        std::string values;
        std::string code;
        std::string text;
    };
    // Demo tree: 113 ─ 114 ─ 117 ─ 119, 114 ─ 118 (inactive), 113 ─ 115, 116; the clerk keeps 4, 7, 8.
    const std::vector<Case> cases = {
        {"a department under its own grandchild", "departments_set", admin, "113", "parent_id", "119",
         "22023", "Нельзя подчинить подразделение ему самому или его подчиненному подразделению"},
        {"a department under itself", "departments_set", admin, "117", "parent_id", "117", "22023",
         "Нельзя подчинить подразделение ему самому или его подчиненному подразделению"},
        {"a department under an inactive one", "departments_set", admin, "119", "parent_id", "118", "22023",
         "Нельзя подчинить подразделение недействующему подразделению"},
        {"a new department under an inactive one", "departments_set", admin, "",
         "short_name~parent_id~level_parent", "Новое~118~4", "22023",
         "Нельзя подчинить подразделение недействующему подразделению"},
        {"an active child left under an inactive department", "departments_set", admin, "117", "is_work",
         "false", "23503", "Подразделение имеет действующие подчиненные подразделения"},
        {"a clerk's department moved into a foreign subtree", "departments_set", demo, "7", "parent_id", "10",
         "42501", "Недостаточно прав для изменения подразделений вне своей структуры"},
        {"a clerk renaming a foreign department", "departments_set", demo, "10", "short_name", "Чужое",
         "42501", "Недостаточно прав для изменения подразделений вне своей структуры"},
        {"a clerk moving his department to the top", "departments_set", demo, "7", "parent_id~level_parent",
         "~1", "42501", "Недостаточно прав для размещения подразделения на первом уровне"},
        {"a clerk deleting a foreign department", "departments_del", demo, "10", "", "", "42501",
         "Недостаточно прав для изменения подразделений вне своей структуры"},
        {"a first level with a parent", "departments_set", admin, "115", "level_parent", "1", "22023",
         "Подразделение первого уровня не имеет вышестоящего, а подразделение другого уровня должно его "
         "иметь"},
        {"a code with letters", "departments_set", admin, "115", "department_code", "12А", "22023",
         "Код подразделения содержит только цифры, не более 20"},
        {"fields and values that do not pair", "departments_set", admin, "115", "short_name~full_name", "X",
         "22023", "Число полей и значений не совпадает"},
        {"a post under its own child", "posts_set", admin, "13", "parent_id", "14", "22023",
         "Нельзя подчинить должность ей самой или ее подчиненной должности"},
        {"a post under a blocked one", "posts_set", admin, "14", "parent_id", "16", "22023",
         "Нельзя подчинить должность заблокированной должности"},
        {"a post without the edit right", "posts_set", demo, "14", "parent_id", "10", "42501",
         "Недостаточно прав для изменения должностей"},
        {"a post without the delete right", "posts_del", demo, "16", "", "", "42501",
         "Недостаточно прав для удаления должностей"},
        {"an employee of another organisation", "employees_set", demo, "",
         "last_name~organization_id~post_id~date_recruitment", "Чужой~6~3~2026-01-05", "42501",
         "Недостаточно прав для изменения данных другой организации"},
        {"a personnel number with Latin letters", "employees_set", demo, "",
         "last_name~tab_number~organization_id~post_id~date_recruitment", "Свой~TN1~4~3~2026-01-05", "22023",
         "Табельный номер содержит только русские буквы и цифры, не более 10"},
        {"a dismissal before the recruitment", "employees_set", demo, "",
         "last_name~organization_id~post_id~date_recruitment~date_dismissal",
         "Свой~4~3~2026-01-05~2025-01-05", "22007", "Дата увольнения раньше даты приема"},
    };
    for (const auto& c : cases) {
        const Result r = c.function.ends_with("_del")
                             ? result_row(call(c.function, c.token, {c.key, c.token}))
                             : save(c.function, c.token, c.key, c.fields, c.values);
        EXPECT_EQ(r.error, "") << c.what;
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.text;
        EXPECT_EQ(r.text, c.text) << c.what;
    }
    // The same without the right of the departments form.
    superuser_sql("UPDATE silva.appforms_roles SET permissions = '5' WHERE appform_id = 203 AND role_id = 2");
    const Result noRight = save("departments_set", demo, "7", "short_name", "Другое");
    superuser_sql(
        "UPDATE silva.appforms_roles SET permissions = '1,2,4,5,6' WHERE appform_id = 203 AND role_id = 2");
    EXPECT_EQ(noRight.code, "42501");
    EXPECT_EQ(noRight.text, "Недостаточно прав для изменения подразделений");
    EXPECT_EQ(fingerprint(), before);
}

TEST(OrgStructure, AllowedMovesLandWhereSent) {
    const std::string admin = admin_token();
    const auto parentAndLevel = [](const std::string& id) {
        return superuser_sql(
            "SELECT coalesce(parent_id::text, '-') || ' ' || level_parent FROM silva.departments"
            " WHERE department_id = " +
            id);
    };
    // Up to the top: the first level, without a parent (an empty value is Null).
    EXPECT_EQ(save("departments_set", admin, "119", "parent_id", "").code, "0");
    EXPECT_EQ(parentAndLevel("119"), "- 1\n");
    // Back under another branch: the first level becomes the level below its new parent.
    EXPECT_EQ(save("departments_set", admin, "119", "parent_id", "116").code, "0");
    EXPECT_EQ(parentAndLevel("119"), "116 4\n");
    // A clerk moves inside his own part of the tree, and the move is in the journal.
    const std::string demo = login("demo", "demo");
    const std::string logged = superuser_sql("SELECT count(*) FROM silva.historylog");
    EXPECT_EQ(save("departments_set", demo, "8", "parent_id", "7").code, "0");
    EXPECT_EQ(parentAndLevel("8"), "7 4\n");
    EXPECT_NE(superuser_sql("SELECT count(*) FROM silva.historylog"), logged);
    EXPECT_EQ(save("departments_set", demo, "8", "parent_id", "4").code, "0");
    // A post to the top and back.
    EXPECT_EQ(save("posts_set", admin, "15", "parent_id", "").code, "0");
    EXPECT_EQ(superuser_sql("SELECT coalesce(parent_id::text, '-') FROM silva.posts WHERE post_id = 15"),
              "-\n");
    EXPECT_EQ(save("posts_set", admin, "15", "parent_id", "13").code, "0");
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new StackEnvironment); // gtest takes ownership
    return RUN_ALL_TESTS();
}
