// The vehicles of storage documents against a real database behind the gateway: a vehicle saved,
// changed (a value left out is cleared) and deleted as the client sends it; every refusal writes
// nothing; the list of one document, of a document not saved yet, and of every readable document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StackHarness.h"

namespace {

using namespace silva_test;

// This parameter object stands for SQL NULL. It is sent as the id to save a new vehicle, and as
// the document to list every readable vehicle.
const json kNull = json{{"param", "NULL"}};

// psql -tA output ends in a line break, so trailing line breaks and blanks are stripped before the
// answer is compared as a plain value.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

std::string scalar(const std::string& sql) {
    return trimmed(superuser_sql(sql));
}

// This is an md5 of every row's text, in id order, so any insert, change or delete alters it.
// coalesce gives md5('') for an empty table instead of NULL.
std::string vehicles_fingerprint() {
    return scalar("SELECT md5(coalesce(string_agg(m::text, '|' ORDER BY doc_storage_machine_id), ''))"
                  "  FROM silva.doc_storage_machines m");
}

// The parameters are the token, a filter field, a filter value and an operator (left empty here),
// then the document id.
Answer list(const std::string& token, const json& doc) {
    return call("doc_storage_machines_get", token, {token, "", "", "", doc});
}

// An answer with no "data" key, such as an error, counts as zero rows.
size_t rows(const Answer& a) {
    return a.doc.contains("data") ? a.doc["data"].size() : 0;
}

TEST(DocStorageMachines, SavedChangedAndDeletedAsTheListSendsThem) {
    const std::string demo = login("demo", "demo");
    // A new vehicle of the processing act 400 of the clerk's enterprise: the driver an employee.
    const Result added = result_row(
        call("doc_storage_machines_set", demo,
             {kNull, demo,
              "doc_storage_id~number_machine~number_trailer~employee_drive_id~discharge_place~label_number~"
              "organization_consignee_id~organization_shipper_id~organization_trans_customer_id",
              "400~АЕ 0001-7~А 1111 А-7~3~Нижний склад~П-77~6~4~4"}));
    ASSERT_EQ(added.code, "0") << added.text << added.error;

    const Answer one = list(demo, "400");
    ASSERT_EQ(first_error(one), "") << one.raw;
    ASSERT_EQ(rows(one), 1u) << one.raw;
    // The id cell is a JSON string, so its dump is the saved id in quotes.
    EXPECT_EQ(cell(one, "doc_storage_machine_id").dump(), "\"" + added.id + "\"");
    EXPECT_EQ(cell(one, "number_doc"), "АПР-0400");
    EXPECT_EQ(cell(one, "machine_name"), "АЕ 0001-7");
    EXPECT_EQ(cell(one, "employee_drive_name"), "Жуков Пётр Иванович");
    EXPECT_EQ(cell(one, "organization_consignee_name"), "ГЛХУ \"Дубравский лесхоз\"");
    EXPECT_EQ(cell(one, "organization_shipper_name"), "ГЛХУ \"Борковский лесхоз\"");

    // The card leaves empty values out: the trailer, its label and the driver go; a typed driver
    // and consignee are shown where no employee or organisation is chosen.
    const Result changed = result_row(call("doc_storage_machines_set", demo,
                                           {added.id, demo,
                                            "doc_storage_id~number_machine~employee_drive~discharge_place~"
                                            "organization_consignee",
                                            "400~АЕ 0002-7~Петров П. П.~Склад покупателя~ИП Иванов"}));
    ASSERT_EQ(changed.code, "0") << changed.text << changed.error;
    // The row is read by the superuser. Each nullable column is wrapped in coalesce(…, '-')
    // because concat_ws skips NULLs, and a cleared trailer would otherwise vanish instead of
    // showing '-'.
    EXPECT_EQ(scalar("SELECT concat_ws('|', number_machine, coalesce(number_trailer, '-'),"
                     " coalesce(label_number, '-'), coalesce(employee_drive_id::text, '-'), discharge_place)"
                     "  FROM silva.doc_storage_machines WHERE doc_storage_machine_id = " +
                     added.id),
              "АЕ 0002-7|-|-|-|Склад покупателя");
    const Answer again = list(demo, "400");
    // With no employee id, the typed name from the second save is shown.
    EXPECT_EQ(cell(again, "employee_drive_name"), "Петров П. П.");
    EXPECT_EQ(cell(again, "organization_consignee_name"), "ИП Иванов");

    // Deleting takes only the vehicle id and the token.
    const Result deleted = result_row(call("doc_storage_machines_del", demo, {added.id, demo}));
    ASSERT_EQ(deleted.code, "0") << deleted.text << deleted.error;
    EXPECT_EQ(rows(list(demo, "400")), 0u);
}

TEST(DocStorageMachines, RefusalsWriteNothing) {
    const std::string demo = login("demo", "demo");
    const std::string admin = admin_token();
    // Vehicle 8 belongs to the Дубравский yard's receipt 600, outside the clerk's enterprise.
    const std::string fields = "doc_storage_id~number_machine~discharge_place";
    // An empty code or text leaves that part unchecked; every case must still give a nonzero code
    // and some text.
    struct Case {
        std::string what, function, token;
        json params;
        std::string code, text;
    };
    // Expected codes are in SQLSTATE form. The admin cases pass the rights checks so they reach
    // the database's own limits, whose codes are left open.
    const std::vector<Case> cases = {
        {"no session",
         "doc_storage_machines_set",
         demo,
         {kNull, "forged", fields, "400~А~Склад"},
         "28000",
         ""},
        {"no document",
         "doc_storage_machines_set",
         demo,
         {kNull, demo, "number_machine~discharge_place", "А~Склад"},
         "23502",
         "Не выбран складской документ"},
        {"unknown document",
         "doc_storage_machines_set",
         demo,
         {kNull, demo, fields, "999999~А~Склад"},
         "23503",
         "Складской документ не найден: 999999"},
        {"another enterprise's document",
         "doc_storage_machines_set",
         demo,
         {kNull, demo, fields, "600~А~Склад"},
         "42501",
         "Недостаточно прав для изменения данных другой организации"},
        {"moved away from another's",
         "doc_storage_machines_set",
         demo,
         {"8", demo, fields, "400~А~Склад"},
         "42501",
         "Недостаточно прав для изменения данных другой организации"},
        {"no place of discharge",
         "doc_storage_machines_set",
         demo,
         {kNull, demo, "doc_storage_id~number_machine", "400~А"},
         "23502",
         "Место разгрузки должно иметь значение"},
        {"not a key",
         "doc_storage_machines_set",
         demo,
         {kNull, demo, fields + "~employee_drive_id", "400~А~Склад~3;DROP"},
         "22023",
         "Неверный ключ записи: 3;DROP"},
        {"unknown field",
         "doc_storage_machines_set",
         demo,
         {kNull, demo, fields + "~organization_id", "400~А~Склад~6"},
         "22023",
         ""},
        {"plate too long",
         "doc_storage_machines_set",
         admin,
         {kNull, admin, fields, "400~АБВГДЕЖЗИКЛМНОПРСТУФХ~Склад"},
         "",
         ""},
        {"unknown driver",
         "doc_storage_machines_set",
         admin,
         {kNull, admin, fields + "~employee_drive_id", "400~А~Склад~999999"},
         "",
         ""},
        {"another enterprise's vehicle deleted",
         "doc_storage_machines_del",
         demo,
         {"8", demo},
         "42501",
         "Недостаточно прав для изменения данных другой организации"},
        {"no such vehicle", "doc_storage_machines_del", admin, {"999999", admin}, "P0002", ""},
    };
    // The fingerprint is taken around each call, so a refusal that wrote anything fails even if
    // its code is right.
    for (const auto& c : cases) {
        const std::string before = vehicles_fingerprint();
        const Result r = result_row(call(c.function, c.token, c.params));
        // A refusal must come back as a result row, not as a gateway error.
        EXPECT_EQ(r.error, "") << c.what;
        EXPECT_NE(r.code, "0") << c.what << ": " << r.text;
        EXPECT_FALSE(r.text.empty()) << c.what;
        if (!c.code.empty()) {
            EXPECT_EQ(r.code, c.code) << c.what << ": " << r.text;
        }
        if (!c.text.empty()) {
            EXPECT_EQ(r.text, c.text) << c.what;
        }
        EXPECT_EQ(vehicles_fingerprint(), before) << c.what;
    }
}

TEST(DocStorageMachines, ListOfOneDocumentOfANewOneAndOfAll) {
    const std::string demo = login("demo", "demo");
    // Document 300 comes from the stack's seed data and has exactly one vehicle.
    const Answer dispatch = list(demo, "300");
    ASSERT_EQ(first_error(dispatch), "") << dispatch.raw;
    ASSERT_EQ(rows(dispatch), 1u);
    EXPECT_EQ(cell(dispatch, "number_trailer"), "А 2318 А-7");
    EXPECT_EQ(cell(dispatch, "employee_drive_name"), "Сидоренко Виктор Петрович");

    // A document not saved yet: no rows, but every column a card writes into.
    const Answer none = list(demo, "0");
    ASSERT_EQ(first_error(none), "") << none.raw;
    EXPECT_EQ(rows(none), 0u);
    EXPECT_EQ(none.doc["field_names"].size(), 22u) << none.raw;

    // On its own the list reads every vehicle the clerk may: not the Дубравский yard's.
    const Answer all = call("doc_storage_machines_get", demo, {demo, "", "", "", kNull});
    ASSERT_EQ(first_error(all), "") << all.raw;
    EXPECT_EQ(std::to_string(rows(all)),
              scalar("SELECT count(*) FROM silva.doc_storage_machines WHERE organization_id = 4"));
    // The admin's list with an empty document must match the whole table.
    const Answer admin = list(admin_token(), "");
    EXPECT_EQ(std::to_string(rows(admin)), scalar("SELECT count(*) FROM silva.doc_storage_machines"));

    // The filter triple narrows it; a key that is none is refused.
    const Answer filtered =
        call("doc_storage_machines_get", demo, {demo, "a.number_machine", "''АК 1234-7''", "=", ""});
    ASSERT_EQ(first_error(filtered), "") << filtered.raw;
    EXPECT_EQ(rows(filtered), 1u);
    // An id that is not a key is refused as a gateway error, not as a result row.
    EXPECT_NE(first_error(list(demo, "1;DROP")), "");
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Google Test takes ownership of the environment. It starts one stack before the first test
    // and stops it after the last, so the cached admin_token stays valid across tests.
    testing::AddGlobalTestEnvironment(new StackEnvironment);
    return RUN_ALL_TESTS();
}
