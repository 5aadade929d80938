// The guard of the saving functions against a real database behind the gateway: every _set and
// _del refuses the same calls with the same Russian answer row, and writes nothing when it does.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "StackHarness.h"

namespace {

using namespace silva_test;

// One saving function and how to call it with a token and a record key.
struct Target {
    std::string name;
    std::function<json(const std::string& token, const std::string& key)> params;
    std::string no_right; // the refusal text of a user without the form right
    bool deletes;
};

// The parameters of news_del, application_versions_del and logobject_del.
json key_and_token(const std::string& token, const std::string& key) {
    return json::array({key, token});
}

const std::vector<Target>& targets() {
    static const std::vector<Target> all = {
        {"news_del", key_and_token, "Недостаточно прав для удаления новостей", true},
        {"news_set",
         [](const std::string& t, const std::string& k) {
             return json::array({k, t, "Заголовок", "Текст", "1", "2026-01-01", "2026-01-02", "1"});
         },
         "Недостаточно прав для изменения новостей", false},
        {"application_versions_del", key_and_token, "Недостаточно прав для удаления записей реестра версий",
         true},
        {"application_versions_set",
         [](const std::string& t, const std::string& k) {
             return json::array({k, t, "1.0.0.0~1.0.0.0~Silvanor.exe~https://h/a.zip~1~2026-06-03"});
         },
         "Недостаточно прав для изменения записей реестра версий", false},
        {"logobject_del", key_and_token, "Недостаточно прав для удаления объектов журналирования", true},
        {"logobject_set",
         [](const std::string& t, const std::string& k) {
             return json::array({k, t, "1~silva.banks~bank_id~vl_banks~true~false~NULL"});
         },
         "Недостаточно прав для изменения объектов журналирования", false},
        {"sprav_del",
         [](const std::string& t, const std::string& k) {
             return json::array({k, "storage_type_id", "storage_types", t});
         },
         "Недостаточно прав для удаления записей справочника \"Типы складов\"", true},
        {"sprav_set",
         [](const std::string& t, const std::string& k) {
             return json::array({k, "storage_type_id", t, "storage_types", "short_name", "x"});
         },
         "Недостаточно прав для изменения записей справочника \"Типы складов\"", false},
        {"organizations_del", key_and_token, "Недостаточно прав для удаления организаций", true},
        {"organizations_set",
         [](const std::string& t, const std::string& k) {
             return json::array({k, t, "full_name~short_name~is_blocked", "ООО \"Тест\"~Тест~true"});
         },
         "Недостаточно прав для изменения организаций", false},
    };
    return all;
}

// Everything the saving functions above could touch.
std::string fingerprint() {
    return superuser_sql("SELECT md5(string_agg(x, '|' ORDER BY x)) FROM ("
                         " SELECT 'n' || n::text FROM silva.news n UNION ALL"
                         " SELECT 'v' || v::text FROM silva.application_versions v UNION ALL"
                         " SELECT 'l' || l::text FROM silva.logobjects l UNION ALL"
                         " SELECT 's' || s::text FROM silva.storage_types s UNION ALL"
                         " SELECT 'b' || b::text FROM silva.banks b UNION ALL"
                         " SELECT 'a' || a::text FROM silva.application_types a UNION ALL"
                         " SELECT 'o' || o::text FROM silva.organizations o UNION ALL"
                         " SELECT 'h' || count(*)::text FROM silva.historylog) t(x)");
}

TEST(Guard, EverySavingFunctionRefusesAlikeAndWritesNothing) {
    const std::string admin = admin_token();
    const std::string demo = login("demo", "demo");
    const std::string before = fingerprint();
    struct Case {
        std::string what;
        std::string token; // the token the function is given (the request itself runs as admin)
        std::string key;
        std::string code;
        std::string text; // empty: the target's own text for a missing right
        bool deletes_only;
    };
    const std::string forged(64, 'f');
    const std::vector<Case> cases = {
        {"no session", "", "1", "28000", "Сессия не найдена или истекла", false},
        {"a forged token", forged, "1", "28000", "Сессия не найдена или истекла", false},
        {"a key carrying SQL", admin, "1;DROP", "22023", "Неверный ключ записи: 1;DROP", false},
        {"a negative key", admin, "-1", "22023", "Неверный ключ записи: -1", false},
        // An empty key saves a new record; only a deletion needs a key.
        {"an empty key", admin, "", "22023", "Неверный ключ записи: ", true},
        {"a missing right", demo, "1", "42501", "", false},
    };
    for (const auto& c : cases) {
        for (const auto& t : targets()) {
            if (c.deletes_only && !t.deletes) {
                continue;
            }
            const Result r = result_row(call(t.name, admin, t.params(c.token, c.key)));
            const std::string where = c.what + " in " + t.name;
            EXPECT_EQ(r.error, "") << where;
            EXPECT_EQ(r.code, c.code) << where << ": " << r.text;
            EXPECT_EQ(r.text, c.text.empty() ? t.no_right : c.text) << where;
            // The key goes with a missing right only: the others refuse before it is known.
            EXPECT_EQ(r.id, c.code == "42501" ? c.key : "") << where;
        }
    }
    // The delete of the plain _del functions, called by name, deletes with the request's rights:
    // nothing.
    const auto direct =
        call("guarded_delete", admin, {admin, "frmNews", "1", json{{"param", "'silva.news'"}}, "news_id"});
    EXPECT_NE(first_error(direct).find("permission denied"), std::string::npos) << direct.raw;
    EXPECT_EQ(fingerprint(), before);
}

TEST(Guard, ARowInUseIsRefusedInRussianAndStays) {
    const std::string admin = admin_token();
    // The clerk's news saving refused above left no journal entry; this one leaves one, so that
    // the news' logged object has entries and is in use.
    superuser_sql("UPDATE silva.news SET title = title || '.' WHERE news_id = 1");
    const std::string news_object =
        superuser_sql("SELECT logobject_id FROM silva.logobjects WHERE logobject_name = 'silva.news'");
    const std::string before = fingerprint();
    struct Case {
        std::string what;
        std::string function;
        json params;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"a storage type of storages",
         "sprav_del",
         {"1", "storage_type_id", "storage_types", admin},
         "Запись используется в других данных и не может быть удалена"},
        {"an application type of news",
         "sprav_del",
         {"1", "application_type_id", "application_types", admin},
         "Запись используется в других данных и не может быть удалена"},
        {"a logged object with entries",
         "logobject_del",
         {news_object.substr(0, news_object.find('\n')), admin},
         "По объекту есть записи журнала: удалить его нельзя, журнал можно выключить"},
    };
    for (const auto& c : cases) {
        const Result r = result_row(call(c.function, admin, c.params));
        EXPECT_EQ(r.code, "23503") << c.what << ": " << r.text << r.error;
        EXPECT_EQ(r.text, c.text) << c.what;
    }
    EXPECT_EQ(fingerprint(), before);
}

TEST(Guard, DatabaseRefusalsCarryNoEnglish) {
    const std::string admin = admin_token();
    const std::string before = fingerprint();
    struct Case {
        std::string what;
        std::string fields;
        std::string values;
        std::string code;
        std::string text;
    };
    // storage_code is varchar(10), full_name is required; a bank's code (bic) is unique.
    const std::vector<Case> cases = {
        {"an overlong value", "full_name~short_name~storage_code", "a~b~01234567890", "22001",
         "Значение длиннее допустимого"},
        {"a required field left empty", "full_name~short_name~storage_code", "~b~1", "23502",
         "Не заполнено обязательное поле \"full_name\""},
    };
    for (const auto& c : cases) {
        const Result r = result_row(
            call("sprav_set", admin,
                 {json{{"param", "NULL"}}, "storage_type_id", admin, "storage_types", c.fields, c.values}));
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.text << r.error;
        EXPECT_EQ(r.text, c.text) << c.what;
    }
    const Result duplicate = result_row(call("sprav_set", admin,
                                             {json{{"param", "NULL"}}, "bank_id", admin, "banks",
                                              "full_name~short_name~bic", "Копия~Копия~AKBBBY2X"}));
    EXPECT_EQ(duplicate.code, "23505") << duplicate.text;
    EXPECT_EQ(duplicate.text, "Такая запись уже есть") << "no \"Key (bic)=...\" of the database";
    EXPECT_EQ(fingerprint(), before);
}

TEST(Guard, OrganisationsOfAUserFollowTheDepartmentsTree) {
    // The head enterprise's administrator reaches every organisation, the clerk of a forestry
    // enterprise his own only.
    EXPECT_EQ(superuser_sql("SELECT string_agg(o::text, ',' ORDER BY o) FROM silva.user_organizations(1) o"),
              "1,2,3,4,5,6\n");
    EXPECT_EQ(superuser_sql("SELECT string_agg(o::text, ',' ORDER BY o) FROM silva.user_organizations(2) o"),
              "4\n");
    EXPECT_EQ(
        superuser_sql("SELECT silva.user_has_organization(2, 4)::text || silva.user_has_organization(2, 5)"),
        "truefalse\n");
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new StackEnvironment); // gtest takes ownership
    return RUN_ALL_TESTS();
}
