// What the specification dialogs ask the server, against a real database behind the gateway:
// the nomenclature a line's attributes and a conversion's selector find, the volume of a number
// of pieces against the cubature table, the sorts of a species, and the lists read through
// sprav_get by a clerk.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "StackHarness.h"

namespace {

using namespace silva_test;

// Each "~NULL" becomes a JSON null so a case table of strings can still send SQL NULL. Every other
// string, including "-1" and "", goes as a string.
json wire(const std::vector<std::string>& params) {
    json out = json::array();
    for (const auto& p : params) {
        if (p == "~NULL")
            out.push_back(nullptr);
        else
            out.push_back(p);
    }
    return out;
}

// Only trailing newlines and spaces are stripped, and leading ones are kept. superuser_sql answers
// end in "\n", so values must pass through here before stoi, stod or being spliced into SQL.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// Non-string cells are rendered with dump, so a numeric key 12 and a string "12" both compare as
// "12".
std::string text_of(const json& v) {
    return v.is_string() ? v.get<std::string>() : v.dump();
}

// The keys a call answered, in order.
std::vector<std::string> column(const Answer& a, const std::string& name) {
    std::vector<std::string> out;
    // An answer without a data member, such as a refusal, yields an empty list instead of failing
    // inside cell.
    if (!a.doc.contains("data"))
        return out;
    for (size_t row = 0; row < a.doc["data"].size(); ++row)
        out.push_back(text_of(cell(a, name, row)));
    return out;
}

// The same search done by hand over the nomenclature, for the expected keys.
std::vector<std::string> keys_where(const std::string& condition) {
    // coalesce turns "no rows" into an empty string, so the loop below returns an empty vector
    // rather than one empty key. The keys are ordered numerically here to match sorted() on the
    // answer side.
    const std::string list = trimmed(superuser_sql(
        "SELECT coalesce(string_agg(n.nomenclature_id::text, ',' ORDER BY n.nomenclature_id), '')"
        "  FROM silva.v_nomenclature_info n WHERE " +
        condition));
    std::vector<std::string> out;
    size_t start = 0;
    // For example, "3,7,12" splits as "3" (comma at 1), "7" (comma at 3), and then "12" when no
    // comma is left.
    while (start < list.size()) {
        const size_t comma = list.find(',', start);
        out.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

// The order is numeric through stoi, so "9" comes before "12", as in the SQL ORDER BY. A plain
// string sort would put "12" first, and stoi throws on a non-numeric key.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end(),
              [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); });
    return v;
}

TEST(Specification, NomenclatureSelectorsAndDiameterGroups) {
    const std::string token = login("demo", "demo");
    // The fields follow the order nomenclature_get takes its parameters after the token and a
    // leading null.
    struct Case {
        std::string what;
        std::string selector, species, group, diam, length, sort, wood_class;
        std::string expected; // the same rule written over v_nomenclature_info
    };
    // Pine (11), sawlogs (1), 4 m (length 6): diameters 16-28 and the lot without a diameter.
    const std::string pine_logs = "n.wood_group_type_id = 11 AND n.wood_class_id = 1 AND n.length_id = 6";
    // "~NULL" leaves a filter open. "-1" in the group asks for items without a diameter, and "-1"
    // in every position must match nothing.
    const std::vector<Case> cases = {
        {"any item", "~NULL", "11", "~NULL", "~NULL", "6", "~NULL", "1", pine_logs},
        {"sources by pieces", "1", "11", "~NULL", "~NULL", "6", "~NULL", "1",
         pine_logs + " AND n.wood_diam_id IS NOT NULL AND n.determining_volume_metod_id = 1"},
        {"conversion target", "3", "11", "~NULL", "~NULL", "6", "~NULL", "1",
         pine_logs + " AND n.wood_diam_id IS NULL"},
        {"no diameter asked by -1", "~NULL", "11", "-1", "~NULL", "6", "~NULL", "1",
         pine_logs + " AND n.wood_diam_id IS NULL"},
        {"diameters of the middle group", "~NULL", "11", "2", "~NULL", "6", "~NULL", "1",
         pine_logs + " AND n.value_diam BETWEEN 14 AND 24"},
        {"group without bounds: the lot", "3", "11", "7", "~NULL", "6", "~NULL", "1",
         pine_logs + " AND n.wood_diam_id IS NULL"},
        {"one diameter", "~NULL", "11", "~NULL", "8", "6", "~NULL", "1",
         pine_logs + " AND n.wood_diam_id = 8"},
        {"species group takes its species", "1", "1", "~NULL", "~NULL", "6", "2", "1",
         "n.wood_group_parent_id = 1 AND n.wood_class_id = 1 AND n.length_id = 6 AND n.wood_sort_id = 2"
         " AND n.wood_diam_id IS NOT NULL AND n.determining_volume_metod_id = 1"},
        {"-1 everywhere: nothing", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "false"},
    };
    for (const auto& c : cases) {
        // The parameter order is token, null, selector, species, group, diameter, length, sort,
        // wood class, null.
        const Answer a = call("silva.nomenclature_get", token,
                              wire({token, "~NULL", c.selector, c.species, c.group, c.diam, c.length, c.sort,
                                    c.wood_class, "~NULL"}));
        // ASSERT ends the whole test at the first refused case, since the later comparisons would
        // mean nothing.
        ASSERT_EQ(first_error(a), "") << c.what;
        const auto expected = keys_where(c.expected);
        // The answer is sorted because its row order is not part of what is checked.
        EXPECT_EQ(sorted(column(a, "nomenclature_id")), expected) << c.what << "\n" << a.raw;
        // Every other case must find something, so an empty answer cannot pass merely by equalling
        // an empty expectation.
        if (c.what != "-1 everywhere: nothing") {
            EXPECT_FALSE(expected.empty()) << c.what << ": the demo has no such item";
        }
    }
}

TEST(Specification, PiecesTimesThePieceVolumeOfTheTable) {
    const std::string token = login("demo", "demo");
    // Pine sawlogs 4 m, 24 cm: a cell of the round-wood table.
    const std::string item = trimmed(
        superuser_sql("SELECT min(n.nomenclature_id) FROM silva.nomenclature n JOIN silva.cubeturniks c"
                      " ON c.length_id = n.length_id AND c.wood_diam_id = n.wood_diam_id AND "
                      "c.wood_whip_class_id IS NULL"));
    // This is the volume of one piece in the table cell of that item, which each quantity is
    // expected to multiply.
    const double piece = std::stod(trimmed(superuser_sql(
        "SELECT c.volume_m3 FROM silva.nomenclature n JOIN silva.cubeturniks c"
        " ON c.length_id = n.length_id AND c.wood_diam_id = n.wood_diam_id AND c.wood_whip_class_id IS NULL"
        " WHERE n.nomenclature_id = " +
        item)));
    // With a zero piece volume, every factor would match and the cases below would prove nothing.
    ASSERT_GT(piece, 0);
    struct Case {
        std::string quantity;
        int rows;
        double factor;
    };
    // Each case holds the quantity text, the rows expected and the multiplier. Padded, negative
    // and zero integers give one row, for example "12" gives 12 * piece. Letters, empty text and a
    // decimal give no row at all.
    const std::vector<Case> cases = {{"5", 1, 5}, {"12", 1, 12}, {" 7 ", 1, 7}, {"-3", 1, -3},
                                     {"0", 1, 0}, {"abc", 0, 0}, {"", 0, 0},    {"2.5", 0, 0}};
    for (const auto& c : cases) {
        const Answer a = call("cubeturniks_calc", token, wire({token, item, c.quantity}));
        ASSERT_EQ(first_error(a), "") << c.quantity;
        // ASSERT because cell below would read a row that may not exist.
        ASSERT_EQ(a.doc["data"].size(), size_t(c.rows)) << c.quantity << "\n" << a.raw;
        if (c.rows == 1) {
            EXPECT_NEAR(std::stod(text_of(cell(a, "volume_m3"))), c.factor * piece, 1e-9) << c.quantity;
        }
    }
    // Firewood has no cell in the table: no volume rather than a wrong one.
    const std::string firewood =
        trimmed(superuser_sql("SELECT min(nomenclature_id) FROM silva.nomenclature WHERE wood_class_id = 7"));
    // The same call on an item without a cell must answer with an empty data list, not an error.
    const Answer none = call("cubeturniks_calc", token, wire({token, firewood, "5"}));
    EXPECT_TRUE(none.doc["data"].empty()) << none.raw;
}

TEST(Specification, SortsOfASpeciesAndTheListsAClerkReads) {
    const std::string token = login("demo", "demo");
    // The answer is compared as a set, so duplicates and order do not matter.
    const auto sorts_of = [&](const std::string& species) {
        const auto keys =
            column(call("wood_sorts_group_type_id_get", token, wire({token, species})), "wood_sort_id");
        return std::set<std::string>(keys.begin(), keys.end());
    };
    // A sort counts when the species is either the item's own type or its parent group, which is
    // how a group id covers its species.
    const auto expected = [](const std::string& species) {
        const std::string list = trimmed(superuser_sql(
            "SELECT string_agg(DISTINCT n.wood_sort_id::text, ',') FROM silva.v_nomenclature_info n"
            " WHERE n.wood_sort_id IS NOT NULL AND " +
            species + " IN (n.wood_group_type_id, n.wood_group_parent_id)"));
        std::set<std::string> out;
        size_t start = 0;
        // string_agg gives NULL on no rows, so the list may be empty, and the empty-list guard
        // then returns an empty set.
        while (!list.empty() && start <= list.size()) {
            const size_t comma = list.find(',', start);
            out.insert(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        return out;
    };
    EXPECT_EQ(sorts_of("11"), expected("11"));
    EXPECT_FALSE(sorts_of("11").empty());
    EXPECT_EQ(sorts_of("21"), expected("21"));
    // A species without nomenclature is offered every sort.
    EXPECT_EQ(sorts_of("13").size(),
              size_t(std::stoi(trimmed(superuser_sql("SELECT count(*) FROM silva.wood_sorts")))));

    // sprav_get takes the name first, then the token, then a typed null of that row type as its
    // filter.
    for (const std::string name : {"silva.wood_sorts", "silva.v_wood_sorts", "silva.v_lengths"}) {
        const Answer a =
            call("sprav_get", token, json::array({name, token, json{{"param", "NULL::" + name}}}));
        EXPECT_EQ(first_error(a), "") << name;
        EXPECT_FALSE(a.doc["data"].empty()) << name << "\n" << a.raw;
    }
    const Answer sorts =
        call("sprav_get", token,
             json::array({"silva.wood_sorts", token, json{{"param", "NULL::silva.wood_sorts"}}}));
    // The test only requires the type_standard column to be present in the answer, whatever its
    // values.
    EXPECT_NO_FATAL_FAILURE(cell(sorts, "type_standard"));
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The stack environment is registered before RUN_ALL_TESTS, so it is set up before any test
    // runs.
    testing::AddGlobalTestEnvironment(new silva_test::StackEnvironment); // gtest takes ownership
    return RUN_ALL_TESTS();
}
