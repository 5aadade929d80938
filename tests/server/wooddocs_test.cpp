// Wood documents against a real database behind the gateway: the count and the grand totals that
// every page carries are those of the whole selection, the filters the list sends, the positional
// ids, deletion and approval with their refusals (each writes nothing), the user's place in the
// departments tree and the cutting areas of a subdivision.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "StackHarness.h"

namespace {

using namespace silva_test;

const json kNull = json{{"param", "NULL"}};

// Removes only trailing newlines and spaces, so psql output such as "42\n" becomes "42". Leading
// blanks and inner text stay as they are, and an empty string stays empty.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

// Runs the query as the superuser and returns the trimmed text. Every expected value is compared
// with an answer cell as text, so both sides must print alike. A min() over no rows prints
// nothing, which gives "".
std::string scalar(const std::string& sql) {
    return trimmed(superuser_sql(sql));
}

// A number of an answer's cell as the superuser's psql prints it (no trailing zeros).
std::string number_text(const json& v) {
    // Trailing zeros are stripped only when there is a point, so "12.500" becomes "12.5",
    // "137.000" becomes "137" and "1000" stays "1000". This matches trim_scale in the expected
    // queries.
    std::string s = v.is_string() ? v.get<std::string>() : v.dump();
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') {
            s.pop_back();
        }
        if (!s.empty() && s.back() == '.') {
            s.pop_back();
        }
    }
    return s;
}

// Strings pass through and other JSON values are dumped, so the number 4 gives "4" and the boolean
// true gives "true".
std::string text(const json& v) {
    return v.is_string() ? v.get<std::string>() : v.dump();
}

// An answer without "data" counts as zero rows, so an error answer reads as an empty page.
size_t rows_of(const Answer& a) {
    return a.doc.contains("data") ? a.doc["data"].size() : 0;
}

// The list's call: the filter triple with the page item last, no positional ids.
Answer page(const std::string& token, const std::string& fields, const std::string& values,
            const std::string& ops, int start) {
    // The page item is appended to each part of the filter, with "~" only when a filter is
    // present. For fields "A.x", values "2", ops "=" and start 100 the parts are "A.x~200",
    // "2~100" and "=~limit": the end goes into the field list and the start into the value list.
    // The token is also the first argument, and the three kNull fill the storage, area and
    // harvester slots.
    const std::string sep = fields.empty() ? "" : "~";
    return call("wooddocs_get", token,
                {token, fields + sep + std::to_string(start + 100), values + sep + std::to_string(start),
                 ops + sep + "limit", kNull, kNull, kNull});
}

// Expected totals come from the tables with trim_scale, so they print the way number_text reads
// the cells. The harvested sum goes through the document links, so an area linked to two documents
// counts twice.
TEST(WoodDocs, EveryPageCarriesTheCountAndTotalsOfTheWholeSelection) {
    const std::string admin = admin_token();
    const std::string count = scalar("SELECT count(*) FROM silva.wooddocs");
    const std::string permitted = scalar("SELECT trim_scale(sum(sum_liquid)) FROM silva.wooddocs");
    const std::string harvested =
        scalar("SELECT trim_scale(sum(volume_industrial + volume_fire + volume_liquid)) FROM "
               "silva.cutting_area_harvests h"
               " JOIN silva.wooddoc_cutting_areas l ON l.cutting_area_id = h.cutting_area_id");
    // More than 200 documents means at least three pages, so the later pages are really exercised.
    ASSERT_GT(std::stoi(count), 200) << "the demo holds more than two pages";
    std::set<std::string> seen;
    size_t rows = 0;
    // Start runs from 0 up to and including the count. With 250 documents the pages start at 0,
    // 100 and 200; with 300 a fourth, empty page at 300 adds no rows.
    for (int start = 0; start <= std::stoi(count); start += 100) {
        const Answer a = page(admin, "", "", "", start);
        ASSERT_EQ(first_error(a), "") << a.raw;
        for (size_t r = 0; r < rows_of(a); ++r) {
            EXPECT_EQ(number_text(cell(a, "cnt", r)), count);
            EXPECT_EQ(number_text(cell(a, "sum_liquid_all", r)), permitted);
            EXPECT_EQ(number_text(cell(a, "all_volume_all", r)), harvested);
            // The set catches a document that appears on two pages. The final sum of rows equal to
            // the count catches one that appears on none.
            EXPECT_TRUE(seen.insert(text(cell(a, "wooddoc_id", r))).second) << "a document on two pages";
        }
        rows += rows_of(a);
    }
    EXPECT_EQ(std::to_string(rows), count);
}

TEST(WoodDocs, HarvestedShareIsTheHarvestedPartOfThePermittedVolume) {
    const std::string admin = admin_token();
    // The triple is built by hand: wooddoc_id = 1013, then the page item from 0 to 100.
    const Answer a =
        call("wooddocs_get", admin, {admin, "A.wooddoc_id~100", "1013~0", "=~limit", kNull, kNull, kNull});
    ASSERT_EQ(rows_of(a), 1u) << a.raw;
    // The share is harvested divided by permitted, times 100, rounded to 2 places: 45 of 60 gives
    // 75.00, printed "75". With a single document selected, the per-row and the whole-selection
    // columns must be equal.
    const std::string expected =
        scalar("SELECT trim_scale(round(sum(h.volume_industrial + h.volume_fire + h.volume_liquid) / "
               "w.sum_liquid * 100, 2))"
               "  FROM silva.wooddocs w JOIN silva.wooddoc_cutting_areas l ON l.wooddoc_id = w.wooddoc_id"
               "  JOIN silva.cutting_area_harvests h ON h.cutting_area_id = l.cutting_area_id"
               " WHERE w.wooddoc_id = 1013 GROUP BY w.sum_liquid");
    EXPECT_EQ(number_text(cell(a, "procent_cutting")), expected);
    EXPECT_EQ(number_text(cell(a, "procent_cutting_all")), expected);
}

// The conditions the list builds from its panel, each against the same question asked past the
// function.
TEST(WoodDocs, TheListsFilterItemsSelectWhatTheyName) {
    const std::string admin = admin_token();
    // "what" labels the failure, the next three are the filter parts sent to the function, and
    // "truth" is a WHERE clause over silva.wooddocs that should select the same documents.
    struct Case {
        std::string what, fields, values, ops, truth;
    };
    // The period case writes its dates with doubled single quotes inside the value. The regional
    // association case compares fullname_l2_dpid against the children of department 3. The
    // harvested-share case repeats the rounding of the previous test.
    const std::vector<Case> cases = {
        {"status", "A.wooddocs_status_id", "2", "=", "wooddocs_status_id = 2"},
        {"number as digits", "A.number_wooddoc", "200017", "=", "number_wooddoc = '200017'"},
        {"number as text", "UPPER(A.number_wooddoc)", "$$2001$$", "like", "number_wooddoc LIKE '%2001%'"},
        {"numbers joined by &&", "A.number_wooddoc", "(200011,200012,200013)", "in",
         "number_wooddoc IN ('200011', '200012', '200013')"},
        {"period", "A.date_wooddoc", "''2000-01-01'' AND ''" + scalar("SELECT current_date - 100") + "''",
         "BETWEEN", "date_wooddoc BETWEEN DATE '2000-01-01' AND current_date - 100"},
        {"regional association", "A.fullname_l2_dpid", "3", "=",
         "department_forestry_id IN (SELECT department_id FROM silva.departments WHERE parent_id = 3)"},
        {"felling group", "A.cutting_type_id", "2", "=", "cutting_type_id = 2"},
        {"permitted volume with a point", "A.sum_liquid", "137", "=", "sum_liquid = 137"},
        {"harvested share", "A.procent_cutting", "99.5", ">=",
         "wooddoc_id IN (SELECT l.wooddoc_id FROM silva.wooddoc_cutting_areas l"
         " JOIN silva.cutting_area_harvests h ON h.cutting_area_id = l.cutting_area_id"
         " JOIN silva.wooddocs x ON x.wooddoc_id = l.wooddoc_id GROUP BY l.wooddoc_id, x.sum_liquid"
         " HAVING round(sum(h.volume_industrial + h.volume_fire + h.volume_liquid) / x.sum_liquid * 100, 2) "
         ">= 99.5)"},
    };
    for (const auto& c : cases) {
        const Answer a = page(admin, c.fields, c.values, c.ops, 0);
        ASSERT_EQ(first_error(a), "") << c.what << ": " << a.raw;
        const std::string truth = scalar("SELECT count(*) FROM silva.wooddocs WHERE " + c.truth);
        // A zero count would let a filter that selects nothing pass, so the demo must hold at
        // least one match.
        ASSERT_NE(truth, "0") << c.what << ": the demo has no such document";
        // An empty page has no cnt cell to read, so it stands as "0", which can never equal the
        // truth already checked to be non-zero.
        EXPECT_EQ(rows_of(a) == 0 ? "0" : number_text(cell(a, "cnt")), truth) << c.what;
    }
}

TEST(WoodDocs, PositionalIdsNarrowToAStorageAnAreaAndAHarvester) {
    const std::string admin = admin_token();
    struct Case {
        std::string what;
        json storage, area, harvester;
        std::string truth;
    };
    // The smallest storage that sits on a cutting area. An empty result prints "", which the
    // assertion below rejects.
    const std::string storage =
        scalar("SELECT min(storage_id) FROM silva.storages WHERE cutting_area_id IS NOT NULL");
    ASSERT_NE(storage, "");
    // Only one positional id is set per case, and the page item alone forms the triple. Rows are
    // compared as well as cnt, so each truth must fit on one page of 100. The cutting area case
    // expects exactly one document for area 1050, and the harvester case counts only links marked
    // is_felling.
    const std::vector<Case> cases = {
        {"storage", storage, kNull, kNull,
         "SELECT count(DISTINCT l.wooddoc_id) FROM silva.wooddoc_cutting_areas l JOIN silva.storages s"
         " ON s.cutting_area_id = l.cutting_area_id WHERE s.storage_id = " +
             storage},
        {"cutting area", kNull, "1050", kNull, "SELECT 1"},
        {"harvester", kNull, kNull, "2009",
         "SELECT count(DISTINCT l.wooddoc_id) FROM silva.wooddoc_cutting_areas l JOIN "
         "silva.cutting_area_organizations c"
         " ON c.cutting_area_id = l.cutting_area_id WHERE c.organization_id = 2009 AND c.is_felling"},
    };
    for (const auto& c : cases) {
        const Answer a =
            call("wooddocs_get", admin, {admin, "100", "0", "limit", c.storage, c.area, c.harvester});
        ASSERT_EQ(first_error(a), "") << c.what << ": " << a.raw;
        const std::string truth = scalar(c.truth);
        ASSERT_NE(truth, "0") << c.what;
        EXPECT_EQ(std::to_string(rows_of(a)), truth) << c.what;
        EXPECT_EQ(number_text(cell(a, "cnt")), truth) << c.what;
    }
}

TEST(WoodDocs, AClerkReadsAndOwnsOnlyHisOrganisationsDocuments) {
    // The demo clerk's documents are those of organisation 4. The count must equal all of them,
    // and every row on the first page must belong to 4 and be marked as owned.
    const std::string demo = login("demo", "demo");
    const std::string mine = scalar("SELECT count(*) FROM silva.wooddocs WHERE organization_id = 4");
    const Answer a = page(demo, "", "", "", 0);
    ASSERT_EQ(first_error(a), "") << a.raw;
    EXPECT_EQ(number_text(cell(a, "cnt")), mine);
    for (size_t r = 0; r < rows_of(a); ++r) {
        EXPECT_EQ(text(cell(a, "organization_id", r)), "4");
        EXPECT_EQ(text(cell(a, "is_owner", r)), "true");
    }
}

TEST(WoodDocs, DeletingRefusesWhatIsInUseOrAnothersAndTakesTheRest) {
    const std::string demo = login("demo", "demo");
    // The smallest document of organisation 4 that has a harvested area. Its deletion is expected
    // to be refused with 23503, the SQLSTATE for a foreign key violation.
    const std::string harvested = scalar(
        "SELECT min(l.wooddoc_id) FROM silva.wooddoc_cutting_areas l JOIN silva.cutting_area_harvests h"
        " ON h.cutting_area_id = l.cutting_area_id JOIN silva.wooddocs w ON w.wooddoc_id = l.wooddoc_id"
        " WHERE w.organization_id = 4");
    const std::string foreign =
        scalar("SELECT min(wooddoc_id) FROM silva.wooddocs WHERE organization_id = 6");
    // A status-1 document of the clerk's own organisation, the one deletion that should succeed.
    const std::string project = scalar("SELECT min(w.wooddoc_id) FROM silva.wooddocs w WHERE "
                                       "w.organization_id = 4 AND w.wooddocs_status_id = 1");
    struct Case {
        std::string what, id, code;
    };
    // The cases run in order: the project is deleted with code 0 and then refused with P0002 (no
    // data found) because it is already gone. 42501 is insufficient privilege, and 22023 rejects
    // "1;DROP" as an invalid parameter value.
    const std::vector<Case> cases = {
        {"harvested", harvested, "23503"},       {"another organisation's", foreign, "42501"},
        {"not a key", "1;DROP", "22023"},        {"a project", project, "0"},
        {"the project again", project, "P0002"},
    };
    for (const auto& c : cases) {
        const std::string before = scalar("SELECT count(*) FROM silva.wooddocs");
        const Result r = result_row(call("wooddocs_del", demo, {c.id, demo}));
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.text << r.error;
        // Only a "0" code expects one document fewer. Every refusal must leave the table's count
        // unchanged.
        const int gone = c.code == "0" ? 1 : 0;
        EXPECT_EQ(scalar("SELECT count(*) FROM silva.wooddocs"), std::to_string(std::stoi(before) - gone))
            << c.what;
    }
    // Deleting the project also removed its links to cutting areas.
    EXPECT_EQ(scalar("SELECT count(*) FROM silva.wooddoc_cutting_areas WHERE wooddoc_id = " + project), "0");
    EXPECT_EQ(scalar("SELECT count(*) FROM silva.cutting_areas WHERE cutting_area_id = " + project), "1")
        << "the area stays";
}

TEST(WoodDocs, ApprovalMakesAProjectActiveAndNothingElse) {
    const std::string demo = login("demo", "demo");
    // The largest ids are used per status, from organisation 4 and, for the foreign project, from
    // organisation 6.
    const std::string project = scalar(
        "SELECT max(wooddoc_id) FROM silva.wooddocs WHERE organization_id = 4 AND wooddocs_status_id = 1");
    const std::string active = scalar(
        "SELECT max(wooddoc_id) FROM silva.wooddocs WHERE organization_id = 4 AND wooddocs_status_id = 3");
    const std::string foreign = scalar(
        "SELECT max(wooddoc_id) FROM silva.wooddocs WHERE organization_id = 6 AND wooddocs_status_id = 1");
    struct Case {
        std::string what, id, code, status;
    };
    // Each case checks the status after the call, so a refusal must leave it as it was: 1 for the
    // foreign project, 3 for the completed document. A success moves the project from 1 to 2.
    const std::vector<Case> cases = {
        {"another organisation's project", foreign, "42501", "1"},
        {"a completed document", active, "22023", "3"},
        {"a project", project, "0", "2"},
    };
    for (const auto& c : cases) {
        const Result r = result_row(call("wooddocs_buf_set", demo, {c.id, demo}));
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.text << r.error;
        EXPECT_EQ(scalar("SELECT wooddocs_status_id FROM silva.wooddocs WHERE wooddoc_id = " + c.id),
                  c.status)
            << c.what;
    }
}

TEST(WoodDocs, UserInfoAndTheCuttingAreasOfASubdivision) {
    const std::string demo = login("demo", "demo");
    // The demo user sits in department 4, whose parent is 2, at level_parent 3. A token that is
    // not a session's gets no row at all.
    const Answer u = call("get_user_info", demo, {demo});
    ASSERT_EQ(rows_of(u), 1u) << u.raw;
    EXPECT_EQ(text(cell(u, "level_parent")), "3");
    EXPECT_EQ(text(cell(u, "department_id")), "4");
    EXPECT_EQ(text(cell(u, "parent_id")), "2");
    EXPECT_EQ(rows_of(call("get_user_info", "forged", {"forged"})), 0u);

    // Cutting areas of department 7, with a {"param": "False"} argument and an empty last one. The
    // expected count takes areas with no document or with a document of status 1 or 2.
    const Answer a = call("cmb_cutting_areas_get", demo,
                          {demo, "DEP.department_id", "7", "=", json{{"param", "False"}}, ""});
    ASSERT_EQ(first_error(a), "") << a.raw;
    const std::string open = scalar(
        "SELECT count(*) FROM silva.cutting_areas a LEFT JOIN silva.wooddocs w ON w.wooddoc_id = a.wooddoc_id"
        " WHERE a.department_id = 7 AND (w.wooddoc_id IS NULL OR w.wooddocs_status_id IN (1, 2))");
    ASSERT_NE(open, "0");
    EXPECT_EQ(std::to_string(rows_of(a)), open);
}

} // namespace

// The environment is registered before RUN_ALL_TESTS so it is set up before any test runs. gtest
// takes ownership of it and deletes it.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new StackEnvironment);
    return RUN_ALL_TESTS();
}
