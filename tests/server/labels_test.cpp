// Labels against a real database behind the gateway: range operations change every label of
// the range or none, with a refusal row that says why; oversized and mixed ranges are refused;
// numbers are registered once; deletion takes only registered or reserved labels; each change
// leaves a history row per label; a clerk does not reach another organisation's labels; the user
// chooser's field is accepted only in its known form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StackHarness.h"

namespace {

using namespace silva_test;

const json kNull = json{{"param", "NULL"}};

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

std::string scalar(const std::string& sql) {
    return trimmed(superuser_sql(sql));
}

// Everything a label operation could change.
std::string labels_fingerprint() {
    return scalar("SELECT md5(coalesce(string_agg(x, '|' ORDER BY x), '')) FROM ("
                  " SELECT 'l' || l::text FROM silva.labels l UNION ALL"
                  " SELECT 'h' || h::text FROM silva.label_status_hist h) t(x)");
}

std::string count_in(const std::string& from, const std::string& to, int length,
                     const std::string& extra = "") {
    return scalar("SELECT count(*) FROM silva.labels WHERE label_length = " + std::to_string(length) +
                  " AND label_number BETWEEN " + from + " AND " + to + extra);
}

Result register_range(const std::string& token, const json& org, const json& from, const json& to) {
    return result_row(call("labels_ins", token, {token, org, "1", from, to}));
}

// labels_change_status with the organisation, user and basis document the dialog would send.
Result change(const std::string& token, const std::string& status, const std::string& from,
              const std::string& to) {
    const bool cancel = status == "5";
    return result_row(
        call("labels_change_status", token,
             {token, status, status == "2" ? json("4") : kNull, kNull, cancel ? json("2603") : kNull,
              cancel ? json("АС-1") : kNull, cancel ? json("''2026-01-15''") : kNull, from, to}));
}

TEST(Labels, ARangeWithOneLabelInAForbiddenStatusChangesNothing) {
    const std::string demo = login("demo", "demo");
    // 100000001..100000010 are registered (1), 100000011..015 fixed (2), 016..020 distributed
    // (3), 021..024 used (4), 025..027 cancelled (5), 028..030 reserved (6).
    struct Case {
        std::string status, from, to, refused_at;
    };
    const std::vector<Case> cases = {
        {"2", "100000008", "100000011", "100000011"}, // a fixed label cannot be fixed again
        {"3", "100000014", "100000016", "100000016"}, // a distributed one cannot be distributed
        {"6", "100000019", "100000021", "100000021"}, // a used one cannot be reserved
        {"5", "100000024", "100000026", "100000024"}, // a used one cannot be cancelled
        {"3", "100000001", "100000001", "100000001"}, // a registered one must be fixed first
    };
    for (const auto& c : cases) {
        const std::string before = labels_fingerprint();
        const Result r = change(demo, c.status, c.from, c.to);
        EXPECT_EQ(r.code, "23514") << c.from << ".." << c.to << ": " << r.text << r.error;
        EXPECT_NE(r.text.find(c.refused_at), std::string::npos) << r.text;
        EXPECT_EQ(labels_fingerprint(), before) << c.from << ".." << c.to;
    }
}

TEST(Labels, OversizedMixedAndMalformedRangesAreRefusedAndWriteNothing) {
    const std::string demo = login("demo", "demo");
    const std::string before = labels_fingerprint();
    struct Case {
        std::string from, to, message;
    };
    const std::vector<Case> cases = {
        {"100100000", "100200000", "больше допустимого"},          // 100 001 labels
        {"000100100000", "000100200000", "больше допустимого"},    // the same, 12 digits
        {"100100000", "000100100005", "одной длины"},              // 9 and 12 digits
        {"10010000", "10010005", "9 или 12 цифр"},                 // 8 digits
        {"10010000000", "10010000005", "9 или 12 цифр"},           // 11 digits
        {"1001000AB", "100100005", "9 или 12 цифр"},               // letters
        {"100100005", "100100004", "Не корректно задан диапазон"}, // "с" above "по"
    };
    for (const auto& c : cases) {
        for (const Result& r : {register_range(demo, "4", c.from, c.to), change(demo, "2", c.from, c.to),
                                result_row(call("labels_del", demo, {demo, "4", c.from, c.to}))}) {
            EXPECT_EQ(r.code, "22023") << c.from << ".." << c.to << ": " << r.text << r.error;
            EXPECT_NE(r.text.find(c.message), std::string::npos) << r.text;
        }
    }
    EXPECT_EQ(labels_fingerprint(), before);

    // The limit is a setting: a smaller one refuses a range that fitted before.
    superuser_sql(
        "UPDATE silva.label_settings SET setting_value = '5' WHERE setting_name = 'max_range_size'");
    const Result r = register_range(demo, "4", "100100000", "100100005");
    superuser_sql(
        "UPDATE silva.label_settings SET setting_value = '100000' WHERE setting_name = 'max_range_size'");
    EXPECT_EQ(r.code, "22023") << r.text;
    EXPECT_EQ(count_in("100100000", "100100005", 9), "0");
}

TEST(Labels, ARangeIsRegisteredOnceDistributedWithHistoryAndDeletedOnlyWhileRegistered) {
    const std::string demo = login("demo", "demo");
    Result r = register_range(demo, "4", "000200000001", "000200000100");
    ASSERT_EQ(r.code, "0") << r.text << r.error;
    EXPECT_EQ(count_in("200000001", "200000100", 12, " AND status_labels_id = 1"), "100");

    // An overlapping range is refused whole; a range that only touches it is not the same range.
    const std::string before = labels_fingerprint();
    r = register_range(demo, "4", "000200000090", "000200000110");
    EXPECT_EQ(r.code, "23505") << r.text;
    EXPECT_NE(r.text.find("000200000090"), std::string::npos) << r.text;
    EXPECT_EQ(labels_fingerprint(), before);
    EXPECT_EQ(register_range(demo, "4", "200000090", "200000090").code, "0") << "9 digits are another label";

    // Fix then distribute the first half: every label gets one history row per operation, with
    // who and the responsible user.
    ASSERT_EQ(change(demo, "2", "000200000001", "000200000050").code, "0");
    r = result_row(call("labels_change_status", demo,
                        {demo, "3", "4", "2", kNull, kNull, kNull, "000200000001", "000200000050"}));
    ASSERT_EQ(r.code, "0") << r.text << r.error;
    EXPECT_EQ(scalar("SELECT count(*) || '/' || count(DISTINCT h.labels_id) FROM silva.label_status_hist h"
                     " JOIN silva.labels l USING (labels_id) WHERE l.label_length = 12"
                     " AND l.label_number BETWEEN 200000001 AND 200000050 AND h.status_labels_id = 3"
                     " AND h.user_create_id = 2 AND h.user_id = 2"),
              "50/50");

    // Deleting a range that holds distributed labels deletes nothing; the registered half goes,
    // once: a second deletion finds nothing left to delete.
    EXPECT_EQ(result_row(call("labels_del", demo, {demo, "4", "000200000040", "000200000060"})).code,
              "23503");
    EXPECT_EQ(count_in("200000040", "200000060", 12), "21");
    r = result_row(call("labels_del", demo, {demo, "4", "000200000051", "000200000100"}));
    ASSERT_EQ(r.code, "0") << r.text << r.error;
    EXPECT_EQ(count_in("200000051", "200000100", 12), "0");
    EXPECT_EQ(result_row(call("labels_del", demo, {demo, "4", "000200000051", "000200000100"})).code,
              "P0002");

    // The list and its counts read the same labels.
    const auto list =
        call("labels_get", demo,
             {demo, "0", "0", kNull, kNull, "000200000001", "000200000100", kNull, kNull, kNull});
    ASSERT_EQ(first_error(list), "") << list.raw;
    EXPECT_EQ(list.doc["data"].size(), 50u);
    EXPECT_EQ(cell(list, "label_number"), "000200000001");
    const auto counts =
        call("labels_count_get", demo,
             {demo, "0", "0", kNull, kNull, "000200000001", "000200000100", kNull, kNull, kNull});
    ASSERT_EQ(first_error(counts), "") << counts.raw;
    ASSERT_EQ(counts.doc["data"].size(), 1u) << counts.raw;
    EXPECT_EQ(cell(counts, "label_count"), "50");
}

TEST(Labels, AClerkReachesOnlyHisOrganisationsLabels) {
    const std::string demo = login("demo", "demo");
    const std::string before = labels_fingerprint();
    // 300000001..300000006 are ГЛХУ "Дубравский лесхоз"'s (organisation 6), registered.
    EXPECT_EQ(result_row(call("labels_change_status", demo,
                              {demo, "2", "4", kNull, kNull, kNull, kNull, "300000001", "300000002"}))
                  .code,
              "42501");
    EXPECT_EQ(result_row(call("labels_del", demo, {demo, "6", "300000001", "300000002"})).code, "42501");
    EXPECT_EQ(result_row(call("labels_del", demo, {demo, "4", "300000001", "300000002"})).code, "23503");
    EXPECT_EQ(register_range(demo, "6", "300100001", "300100002").code, "42501");
    EXPECT_EQ(labels_fingerprint(), before);
    const auto list = call("labels_get", demo,
                           {demo, "0", "0", kNull, kNull, "300000001", "300000010", kNull, kNull, kNull});
    EXPECT_EQ(first_error(list), "") << list.raw;
    EXPECT_EQ(list.doc["data"].size(), 0u) << list.raw;
}

TEST(Labels, TheUserChoosersFieldIsAcceptedOnlyInItsKnownForm) {
    const std::string admin = admin_token();
    const auto known =
        call("users_get", admin,
             {admin, "d.organization_id~coalesce(A.date_block, current_date + interval ''1'' day)",
              "4~current_date", "=~>="});
    ASSERT_EQ(first_error(known), "") << known.raw;
    EXPECT_EQ(cell(known, "login"), "demo");
    for (const std::string field : {"coalesce(A.date_block, current_date + interval ''1'' day) or true",
                                    "coalesce(A.date_block, current_date + interval ''1 day'')",
                                    "coalesce(A.date_block, current_date + interval ''1'' day); select 1"}) {
        const auto other = call("users_get", admin, {admin, field, "current_date", ">="});
        EXPECT_NE(first_error(other).find("Фильтр"), std::string::npos) << field << ": " << other.raw;
    }
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new StackEnvironment); // gtest takes ownership
    return RUN_ALL_TESTS();
}
