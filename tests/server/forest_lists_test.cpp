// The forest reference lists against a real database behind the gateway: the saving functions
// refuse what the cards refuse (a coefficient above 100, a species without its whip class), keep
// volumes to three decimals, refuse a tree save that would cut a branch off in a cycle, and write
// nothing when they refuse; the lists read what their filters ask.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StackHarness.h"

namespace {

using namespace silva_test;

// Everything the functions here could write.
std::string fingerprint() {
    return superuser_sql("SELECT md5(string_agg(x, '|' ORDER BY x)) FROM ("
                         " SELECT 'f' || f::text FROM silva.felling_types f UNION ALL"
                         " SELECT 'w' || w::text FROM silva.wood_group_types w UNION ALL"
                         " SELECT 'k' || k::text FROM silva.wood_coefficients k UNION ALL"
                         " SELECT 'c' || c::text FROM silva.cubeturniks c) t(x)");
}

// Parameters as the desktop client puts them on the wire: "~NULL" a null, any other text after
// "~" an expression, the rest values.
json wire(const std::vector<std::string>& params) {
    json out = json::array();
    for (const auto& p : params) {
        if (p == "~NULL")
            out.push_back(nullptr);
        else if (!p.empty() && p[0] == '~')
            out.push_back(json{{"param", p.substr(1)}});
        else
            out.push_back(p);
    }
    return out;
}

Result save(const std::string& function, const std::string& token, const std::vector<std::string>& params) {
    return result_row(call(function, token, wire(params)));
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// Saves a felling type, every field given, as a card does: a field list and a value list. A
// required field goes first: a value list that began with an empty value would begin with "~",
// which the gateway reads as an expression.
Result save_felling(const std::string& token, const std::string& id, const std::string& parent,
                    const std::string& code, const std::string& date_off = "") {
    return save(
        "felling_types_set", token,
        {id, token, "short_name~full_name~code~parent_id~date_on~date_off",
         "Вид " + code + "~Вид рубки " + code + "~" + code + "~" + parent + "~2015-01-01~" + date_off});
}

// Moves a row as the tree list does: the one field parent_id, empty for the top.
Result move(const std::string& function, const std::string& id, const std::string& parent) {
    return save(function, admin_token(), {id, admin_token(), "parent_id", parent});
}

TEST(ForestLists, CoefficientsUpToHundredAreKeptToThreeDecimals) {
    const std::string admin = admin_token();
    struct Case {
        std::string value;
        std::string code;
        std::string text;
        std::string stored; // empty: nothing written
    };
    const std::vector<Case> cases = {
        {"100", "0", "", "100.000"},
        {"100.01", "22003", "Значение коэффициента не должно привышать 100!", ""},
        {"100.0004", "22003", "Значение коэффициента не должно привышать 100!", ""},
        {"0.12345", "0", "", "0.123"},
        {"0,7456", "0", "", "0.746"},
        {"-1", "22003", "Значение коэффициента не может быть отрицательным", ""},
        {"1;DROP", "22P02", "Неверное значение коэффициента: 1;DROP", ""},
        {"", "23502", "Коэффициент должен иметь значение", ""},
    };
    for (const auto& c : cases) {
        const std::string before = fingerprint();
        const Result r = save("wood_coefficients_set", admin,
                              {"~NULL", admin, "Проба", "Проба " + c.value, c.value, "11"});
        EXPECT_EQ(r.error, "") << c.value;
        EXPECT_EQ(r.code, c.code) << c.value << ": " << r.text;
        EXPECT_EQ(r.text, c.text) << c.value;
        if (c.stored.empty()) {
            EXPECT_EQ(fingerprint(), before) << c.value;
        } else {
            EXPECT_EQ(trimmed(superuser_sql("SELECT value_coefficient FROM silva.wood_coefficients"
                                            " WHERE wood_coefficient_id = " +
                                            r.id)),
                      c.stored)
                << c.value;
        }
    }
}

TEST(ForestLists, CubatureNamesSpeciesAndWhipClassTogetherAndRoundsVolumes) {
    const std::string admin = admin_token();
    // Length 1 m (no demo row uses it), diameter 12 cm; species 11, whip class 3.
    struct Case {
        std::string what;
        std::string volume, species, length, whip_class;
        std::string code;
        std::string text;
    };
    const std::string both =
        "При заполнении \"Породы\" или \"Разряда хлыста\", оба этих поля должны быть заполнены!";
    const std::vector<Case> cases = {
        {"round wood", "0.12345", "~NULL", "1", "~NULL", "0", ""},
        {"species without whip class", "0.5", "11", "1", "~NULL", "23514", both},
        {"whip class without species", "0.5", "~NULL", "1", "3", "23514", both},
        {"whips", "0.98765", "11", "~NULL", "3", "0", ""},
        {"round wood without length", "0.5", "~NULL", "~NULL", "~NULL", "23502",
         "Для лесоматериалов круглых должна быть указана длина"},
        {"negative volume", "-0.5", "~NULL", "2", "~NULL", "22P02", "Неверное значение объёма: -0.5"},
        {"the same cell again", "0.2", "~NULL", "1", "~NULL", "23505", "Такая запись уже есть"},
    };
    for (const auto& c : cases) {
        const std::string before = fingerprint();
        const Result r = save("cubeturniks_set", admin,
                              {"~NULL", admin, c.volume, c.species, c.length, "4", c.whip_class,
                               c.whip_class == "~NULL" ? "~NULL" : "12", "~NULL"});
        EXPECT_EQ(r.error, "") << c.what;
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.text;
        EXPECT_EQ(r.text, c.text) << c.what;
        if (c.code != "0") {
            EXPECT_EQ(fingerprint(), before) << c.what;
        }
    }
    // Read back through the lists the way the cubature list loads them.
    const Answer round = call("cubeturniks_get", admin, {admin, "A.length_id~A.wood_diam_id", "1~4", "=~="});
    ASSERT_EQ(first_error(round), "") << round.raw;
    ASSERT_EQ(round.doc["data"].size(), 1u) << round.raw;
    EXPECT_EQ(cell(round, "volume_m3").dump().find("0.123") != std::string::npos, true) << round.raw;
    const Answer whips =
        call("cubeturniks_whips_get", admin,
             {admin, "A.wood_group_type_id~A.wood_whip_class_id~A.wood_diam_id", "11~3~4", "=~=~="});
    ASSERT_EQ(first_error(whips), "") << whips.raw;
    ASSERT_EQ(whips.doc["data"].size(), 1u) << whips.raw;
    EXPECT_EQ(cell(whips, "volume_m3").dump().find("0.988") != std::string::npos, true) << whips.raw;
}

TEST(ForestLists, TreeSavesRefuseCyclesInactiveParentsAndMissingRights) {
    const std::string admin = admin_token();
    const std::string demo = login("demo", "demo");
    // A branch of its own: 1 -> 2 -> 3, and a retired kind of forest use.
    const Result top = save_felling(admin, "~NULL", "", "T1");
    ASSERT_EQ(top.code, "0") << top.text;
    const Result mid = save_felling(admin, "~NULL", top.id, "T2");
    ASSERT_EQ(mid.code, "0") << mid.text;
    const Result low = save_felling(admin, "~NULL", mid.id, "T3");
    ASSERT_EQ(low.code, "0") << low.text;
    const Result retired = save_felling(admin, "~NULL", "", "T0", "2020-01-01");
    ASSERT_EQ(retired.code, "0") << retired.text;

    const std::string cycle = "Запись нельзя подчинить ей самой или записи её подчинённого уровня";
    struct Case {
        std::string what;
        std::string token, id, parent;
        std::string code;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"under itself", admin, top.id, top.id, "23514", cycle},
        {"under its child", admin, top.id, mid.id, "23514", cycle},
        {"under its grandchild", admin, top.id, low.id, "23514", cycle},
        {"under a retired row", admin, low.id, retired.id, "23514",
         "Запись нельзя подчинить \"недействующей\" записи"},
        {"under a missing row", admin, low.id, "999999", "23503", "Вышестоящая запись не найдена"},
        {"by a clerk without the right", demo, low.id, top.id, "42501",
         "Недостаточно прав для изменения видов рубки"},
    };
    for (const auto& c : cases) {
        const std::string before = fingerprint();
        // As the tree list moves a row (the parent alone), and as the card saves it (every field).
        const Result r = save("felling_types_set", c.token, {c.id, c.token, "parent_id", c.parent});
        const Result card = save_felling(c.token, c.id, c.parent, "T9");
        EXPECT_EQ(card.code, c.code) << c.what << " from the card: " << card.text;
        EXPECT_EQ(r.error, "") << c.what;
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.text;
        EXPECT_EQ(r.text, c.text) << c.what;
        EXPECT_EQ(fingerprint(), before) << c.what;
    }
    // The same for species, through its own function.
    const std::string before = fingerprint();
    const Result species = move("wood_group_types_set", "1", "11");
    EXPECT_EQ(species.code, "23514") << species.text;
    EXPECT_EQ(move("wood_group_types_set", "1", "1").code, "23514");
    EXPECT_EQ(fingerprint(), before);

    // A move changes the parent alone: the lowest row straight under the top keeps its names.
    ASSERT_EQ(move("felling_types_set", low.id, top.id).code, "0");
    EXPECT_EQ(trimmed(superuser_sql("SELECT parent_id || ' ' || short_name || ' ' || date_on"
                                    " FROM silva.felling_types WHERE felling_type_id = " +
                                    low.id)),
              top.id + " Вид T3 2015-01-01");
    // A row under a branch retired later can still be corrected where it hangs, and moved to the top.
    ASSERT_EQ(save_felling(admin, top.id, "", "T1", "2020-01-01").code, "0");
    EXPECT_EQ(save_felling(admin, mid.id, top.id, "T2").code, "0");
    const Result to_top = move("felling_types_set", mid.id, "");
    EXPECT_EQ(to_top.code, "0") << to_top.text << to_top.error;
}

TEST(ForestLists, InactiveFellingKindsAreThoseRetiredByToday) {
    const std::string admin = admin_token();
    const std::string today = trimmed(superuser_sql("SELECT current_date"));
    const std::string tomorrow = trimmed(superuser_sql("SELECT current_date + 1"));
    const Result closes_today = save_felling(admin, "~NULL", "", "D0", today);
    const Result closes_tomorrow = save_felling(admin, "~NULL", "", "D1", tomorrow);
    ASSERT_EQ(closes_today.code, "0") << closes_today.text;
    ASSERT_EQ(closes_tomorrow.code, "0") << closes_tomorrow.text;

    const auto ids = [&](const std::string& field, const std::string& op) {
        const Answer a =
            call("felling_types_get", admin, wire({admin, field, "current_date", op, "~True", "0"}));
        EXPECT_EQ(first_error(a), "") << a.raw;
        std::vector<std::string> out;
        for (size_t i = 0; a.doc.contains("data") && i < a.doc["data"].size(); ++i)
            out.push_back(cell(a, "felling_type_id", i).dump());
        return out;
    };
    const auto has = [](const std::vector<std::string>& rows, const std::string& id) {
        for (const auto& r : rows)
            if (r == id || r == "\"" + id + "\"")
                return true;
        return false;
    };
    const auto inactive = ids("(A.date_off is NOT NULL) and A.date_off", "<=");
    const auto active = ids("(A.date_off is NULL) or A.date_off", ">");
    EXPECT_TRUE(has(inactive, closes_today.id));
    EXPECT_FALSE(has(inactive, closes_tomorrow.id));
    EXPECT_TRUE(has(active, closes_tomorrow.id));
    EXPECT_FALSE(has(active, closes_today.id));
    // A kind of forest use with no end date is active, never inactive.
    EXPECT_TRUE(has(active, "1"));
    EXPECT_FALSE(has(inactive, "1"));
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new StackEnvironment); // gtest takes ownership
    return RUN_ALL_TESTS();
}
