// The storage journal against a real database behind the gateway: the operations found under the
// filter's aliases and the owner scope, the ticks of a document type replaced whole or not at all,
// the deletion of a document type with the request's own session, and the check log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StackHarness.h"

namespace {

using namespace silva_test;

// The client's "~NULL": an SQL expression, not a text.
const json kNull = json{{"param", "NULL"}};

// Trims trailing newlines and blanks so counts compare with std::to_string of a row count.
std::string scalar(const std::string& sql) {
    std::string s = superuser_sql(sql);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

size_t rows(const Answer& a) {
    // The error check is non-fatal, so a failed call counts as 0 rows while its raw answer is
    // printed.
    EXPECT_EQ(first_error(a), "") << a.raw;
    return a.doc.contains("data") ? a.doc["data"].size() : 0;
}

json journal_params(const std::string& token, const json& owner, const json& department, const json& machine,
                    const std::string& fields, const std::string& values, const std::string& operators) {
    // Eight positions: token, owner, department, level fixed at "3", vehicle, and the filter's
    // fields, values and operators.
    return json::array({token, owner, department, "3", machine, fields, values, operators});
}

TEST(StorageJournal, TheFilterAliasesAndTheOwnerScopeFindTheOperations) {
    const std::string admin = admin_token();
    const std::string all = "SELECT count(*) FROM silva.operations_storages o JOIN silva.docs_storages ds "
                            "USING (doc_storage_id) ";
    struct Case {
        std::string what, fields, values, operators, truth;
    };
    // Each case's truth counts directly on the tables the alias is checked against. The operator
    // is accepted in either case ("BETWEEN", "between").
    const std::vector<Case> cases = {
        {"document types", "A.doc_storage_type_id", "(3,5)", "in",
         all + "WHERE ds.doc_storage_type_id IN (3, 5)"},
        {"the period in doubled quotes", "A.date_doc",
         "''1980-01-01'' AND ''" + scalar("SELECT to_char(current_date - 60, 'YYYY-MM-DD')") + "''",
         "BETWEEN", all + "WHERE ds.date_doc <= current_date - 60"},
        {"the length range", "ln.length_value", "0 and 3.5", "between",
         all + "JOIN silva.v_nomenclature_info n USING (nomenclature_id) WHERE n.length_value <= 3.5"},
        {"only the order's storages", "wd1.wooddoc_type_id", "2", "=",
         all + "JOIN silva.storages s ON s.storage_id = o.storage_id JOIN silva.cutting_areas ca ON "
               "ca.cutting_area_id = s.cutting_area_id JOIN silva.wooddocs w ON w.wooddoc_id = ca.wooddoc_id "
               "WHERE w.wooddoc_type_id = 2"},
        {"without the order's storages", "(wd1.wooddoc_type_id is null) or wd1.wooddoc_type_id", "2", "<>",
         all + "JOIN silva.storages s ON s.storage_id = o.storage_id LEFT JOIN silva.cutting_areas ca ON "
               "ca.cutting_area_id = s.cutting_area_id LEFT JOIN silva.wooddocs w ON w.wooddoc_id = "
               "ca.wooddoc_id "
               "WHERE w.wooddoc_type_id IS DISTINCT FROM 2"},
        {"the forest quarter", "SL.quarter", "''12''", "=",
         all + "JOIN silva.storages s ON s.storage_id = o.storage_id WHERE s.quarter = '12'"},
    };
    // The admin runs every case with no owner, department or vehicle, so only the filter narrows
    // the journal.
    for (const auto& c : cases) {
        const Answer a = call("registry_operations_storages_get", admin,
                              journal_params(admin, kNull, kNull, kNull, c.fields, c.values, c.operators));
        EXPECT_EQ(std::to_string(rows(a)), scalar(c.truth)) << c.what;
    }
    // Owner "0" under the Борковский enterprise: the operations on its storages, none of another's.
    const Answer own =
        call("registry_operations_storages_get", admin, journal_params(admin, "0", "4", kNull, "", "", ""));
    EXPECT_EQ(
        std::to_string(rows(own)),
        scalar("SELECT count(*) FROM silva.operations_storages o JOIN silva.storages s USING (storage_id) "
               "WHERE s.organization_id = 4"));
    // The vehicle is compared without blanks and case.
    const Answer car = call("registry_operations_storages_get", admin,
                            journal_params(admin, kNull, kNull, "ак1234 -7", "", "", ""));
    EXPECT_EQ(std::to_string(rows(car)),
              scalar("SELECT count(*) FROM silva.operations_storages o JOIN silva.docs_storages ds USING "
                     "(doc_storage_id) WHERE ds.number_machine = 'АК 1234-7'"));
    EXPECT_GT(rows(car), 0u);
}

TEST(StorageJournal, TheClerkReadsOnlyHisOrganisationsOperationsAndRowsCarryTheirSign) {
    const std::string demo = login("demo", "demo");
    const Answer a =
        call("registry_operations_storages_get", demo, journal_params(demo, kNull, kNull, kNull, "", "", ""));
    // With no filter at all, the clerk's count equals that of his organisation's operations.
    EXPECT_EQ(std::to_string(rows(a)),
              scalar("SELECT count(*) FROM silva.operations_storages WHERE organization_id = 4"));
    // The transfer ВЫВ-0500 leaves storage 8 and comes into storage 3: a receipt counts up, the
    // dispatch down.
    const Answer t = call("registry_operations_storages_get", demo,
                          journal_params(demo, kNull, kNull, kNull, "A.number_doc", "ВЫВ-0500", "="));
    // The transfer document yields two rows. Each is judged by its storage: storage 3 must read
    // Приход with +12.000, the other Расход with -12.000.
    ASSERT_EQ(rows(t), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const bool in = cell(t, "storage_id", i).get<std::string>() == "3";
        EXPECT_EQ(cell(t, "operation_name", i).get<std::string>(), in ? "Приход" : "Расход");
        EXPECT_EQ(cell(t, "volume_m3", i).get<std::string>(), in ? "12.000" : "-12.000");
    }
}

// A boolean of an answer, however the gateway writes it ("t", "true", "True", true).
bool ticked(const json& v) {
    // Numbers, null and other values count as false. A string counts as true only if it starts
    // with 't', 'T' or '1'.
    if (v.is_boolean()) {
        return v.get<bool>();
    }
    const std::string s = v.is_string() ? v.get<std::string>() : "";
    return !s.empty() && (s[0] == 't' || s[0] == 'T' || s[0] == '1');
}

std::string ticks(const std::string& type) {
    // Action ids in ascending order, comma-joined. coalesce gives "" when the type has none, which
    // the "all unticked" case expects.
    return scalar(
        "SELECT coalesce(string_agg(storage_action_id::text, ',' ORDER BY storage_action_id), '') FROM "
        "silva.doc_storage_type_actions WHERE doc_storage_type_id = " +
        type);
}

TEST(StorageJournal, ATypesTicksAreReplacedWholeOrNotAtAll) {
    const std::string admin = admin_token();
    const std::string demo = login("demo", "demo");
    // Seeds type 7 with action 4 alone, so the first replacement starts from a known state.
    superuser_sql(
        "DELETE FROM silva.doc_storage_type_actions WHERE doc_storage_type_id = 7;"
        "INSERT INTO silva.doc_storage_type_actions (doc_storage_type_id, storage_action_id) VALUES (7, 4)");
    struct Case {
        std::string who, type, actions, code, after;
    };
    // Cases run in order and each checks the ticks left by all before it. So after a refused call
    // the expected ticks are those the previous case saved. "3;DELETE" is refused with 22023 and
    // type 9999 with P0002.
    const std::vector<Case> cases = {
        {"admin", "7", "1,2,6", "0", "1,2,6"},
        {"admin", "7", "2", "0", "2"},
        {"admin", "7", "3,999", "22023", "2"}, // an unknown action: nothing written
        {"admin", "7", "3;DELETE", "22023", "2"},
        {"demo", "7", "1", "42501", "2"}, // the clerk may not change them
        {"admin", "7", "", "0", ""},      // all unticked: the type keeps none
        {"admin", "9999", "1", "P0002", ""},
    };
    for (const auto& c : cases) {
        const std::string token = c.who == "admin" ? admin : demo;
        const Result r = result_row(call("doc_storage_type_actions_set", token, {c.type, token, c.actions}));
        EXPECT_EQ(r.code, c.code) << c.who << " " << c.actions << ": " << r.text << r.error;
        EXPECT_EQ(ticks("7"), c.after) << c.who << " " << c.actions;
    }
    // What is saved is what the form reads back.
    ASSERT_EQ(result_row(call("doc_storage_type_actions_set", admin, {"7", admin, "4,5"})).code, "0");
    const Answer a = call("doc_storage_type_actions_get", admin, {admin});
    std::string read;
    for (size_t i = 0; i < rows(a); ++i) {
        if (cell(a, "doc_storage_type_id", i).get<std::string>() == "7" && ticked(cell(a, "is_action", i))) {
            read += (read.empty() ? "" : ",") + cell(a, "storage_action_id", i).get<std::string>();
        }
    }
    EXPECT_EQ(read, "4,5");
}

TEST(StorageJournal, ADocumentTypeIsDeletedOnlyByItsRightAndOnlyWhenUnused) {
    const std::string admin = admin_token();
    const std::string demo = login("demo", "demo");
    // ON CONFLICT DO NOTHING lets the type and its one tick be inserted again on a rerun.
    superuser_sql(
        "INSERT INTO silva.doc_storage_types (doc_storage_type_id, full_name, short_name, code_doc_storage)"
        " VALUES (90, 'Проба', 'Проба', '090') ON CONFLICT DO NOTHING;"
        "INSERT INTO silva.doc_storage_type_actions (doc_storage_type_id, storage_action_id) VALUES (90, 1)"
        " ON CONFLICT DO NOTHING");
    struct Case {
        std::string who, type, code, text;
    };
    // In order: the clerk is refused, type 3 is in use (23503), a non-numeric key is refused, type
    // 90 is deleted with an empty text, and a second delete finds nothing.
    const std::vector<Case> cases = {
        {"demo", "90", "42501", "Недостаточно прав для удаления типов складских документов"},
        {"admin", "3", "23503", "Вы не можете удалить эту запись, т.к. она используется в других таблицах!"},
        {"admin", "1;DROP", "22023", "Неверный ключ записи: 1;DROP"},
        {"admin", "90", "0", ""},
        {"admin", "90", "P0002", "Запись не найдена (возможно, уже удалена)"},
    };
    for (const auto& c : cases) {
        const Result r = result_row(call("doc_storage_types_del", c.who == "admin" ? admin : demo, {c.type}));
        EXPECT_EQ(r.code, c.code) << c.who << " " << c.type << ": " << r.error;
        EXPECT_EQ(r.text, c.text) << c.who << " " << c.type;
    }
    // Only type 3 remains, and type 90's tick rows are gone along with it.
    EXPECT_EQ(scalar("SELECT count(*) FROM silva.doc_storage_types WHERE doc_storage_type_id IN (3, 90)"),
              "1");
    EXPECT_EQ(ticks("90"), "");
    // Without a session of its own the call does not get past the gateway.
    EXPECT_NE(first_error(call("doc_storage_types_del", "", {"3"})), "");
}

TEST(StorageJournal, TheCheckLogTakesTheLevelBeforeTheDepartment) {
    const std::string admin = admin_token();
    const std::string demo = login("demo", "demo");
    // current_date - 9 counted inclusively gives ten days.
    const std::string since = scalar("SELECT to_char(current_date - 9, 'YYYY-MM-DD')");
    struct Case {
        std::string what, token;
        json params;
        std::string truth;
    };
    const std::string all = "SELECT count(*) FROM silva.doc_storage_checks c ";
    // The parameters are token, level, department, inspector, date from and one more. Level 3 with
    // 4 matches organisation_id, while level 4 with 7 matches department_id, so the level decides
    // how the next value is read. The clerk sees organisation 4 with every filter null.
    const std::vector<Case> cases = {
        {"everything", admin, {admin, kNull, kNull, kNull, kNull, kNull}, all},
        {"an enterprise's tree",
         admin,
         {admin, "3", "4", kNull, kNull, kNull},
         all + "WHERE c.organization_id = 4"},
        {"a forestry of it",
         admin,
         {admin, "4", "7", kNull, kNull, kNull},
         all + "WHERE c.department_id = 7"},
        {"an inspector", admin, {admin, kNull, kNull, "2", kNull, kNull}, all + "WHERE c.user_id = 2"},
        {"ten days",
         admin,
         {admin, kNull, kNull, kNull, "''" + since + "''", kNull},
         all + "WHERE c.date_check::date >= current_date - 9"},
        {"the clerk", demo, {demo, kNull, kNull, kNull, kNull, kNull}, all + "WHERE c.organization_id = 4"},
    };
    for (const auto& c : cases) {
        const Answer a = call("doc_storage_checking_get", c.token, c.params);
        EXPECT_EQ(std::to_string(rows(a)), scalar(c.truth)) << c.what;
    }
    // The demo data must hold exactly 100 checks inside this latitude and longitude box.
    EXPECT_EQ(
        scalar(all + "WHERE c.geo_latitude BETWEEN 53.5 AND 54.5 AND c.geo_longitude BETWEEN 26.5 AND 28.5"),
        "100");
}

} // namespace

// Registers StackEnvironment once for all tests in this file; Google Test owns and tears it down.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new StackEnvironment);
    return RUN_ALL_TESTS();
}
