// The storage document card's server side against a real database behind the gateway: a batch of
// operations is written whole or not at all, deletions likewise, the balance and correction
// guard of every write, the number that may not repeat within an organisation, and the history
// a correction leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StackHarness.h"

namespace {

using namespace silva_test;

// Stands in for the document key. docs_storages_set given this value adds a row: the count check
// in the balance test goes up by one. Given a real id, it edits that document's head instead.
const json kNull = json{{"param", "NULL"}};

// Strips trailing newlines and blanks from the superuser answer so it compares equal to plain
// strings such as "0" or "10/7.500 -12/-9.000". The loop stops on an empty string, so an empty
// answer stays empty.
std::string scalar(const std::string& sql) {
    std::string s = superuser_sql(sql);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

// The lower storage 3 of the demo rows has its balance drawn at the end of last month.
std::string balance_date() {
    // max() over no rows yields NULL. The test that uses this date asserts it is not empty before
    // relying on it.
    return scalar("SELECT to_char(max(date_balance), 'YYYY-MM-DD') FROM silva.balance_dates_storages"
                  " WHERE storage_id = 3");
}

// Takes the date from the database's current_date rather than the test machine's clock, so it
// matches the day the server checks against. day(0) is today and day(-1) is yesterday, both as
// YYYY-MM-DD.
std::string day(int days_from_today) {
    return scalar("SELECT to_char(current_date + " + std::to_string(days_from_today) + ", 'YYYY-MM-DD')");
}

// Shifts a YYYY-MM-DD date with SQL date arithmetic, so month and year ends roll over. The last
// day of a month plus 1 gives the first of the next.
std::string shifted(const std::string& date, int days) {
    return scalar("SELECT to_char(DATE '" + date + "' + " + std::to_string(days) + ", 'YYYY-MM-DD')");
}

// One counter for every test in the process. new_doc increments it before use, so numbers start at
// 1 and never repeat within a run; a repeated number would be refused with 23505 within the
// organisation.
int g_number = 0;

Result new_doc(const std::string& token, const std::string& storage, const std::string& date) {
    // For the third call with storage "3" the number is "T-3-3". Field names and values are both
    // '~'-joined and paired by position: number, type 11, storage_leave_id, date and is_accepted
    // 1.
    const std::string number = "T-" + std::to_string(++g_number) + "-" + storage;
    return result_row(
        call("docs_storages_set", token,
             {kNull, token, "number_doc~doc_storage_type_id~storage_leave_id~date_doc~is_accepted",
              number + "~11~" + storage + "~" + date + "~1"}));
}

// Returned as text, so callers compare it with "0", "1" or "2".
std::string op_count(const std::string& doc) {
    return scalar("SELECT count(*) FROM silva.operations_storages WHERE doc_storage_id = " + doc);
}

// A record of operations_storages_set: storage, document, date, nomenclature, entry, quantity,
// volume, label, shown, transport.
std::string record(const std::string& doc, const std::string& nomenclature, const std::string& qty,
                   const std::string& vol, const std::string& storage = "3") {
    // Entry is fixed at 77, the label is empty and shown is 1. The final '~' supplies the tenth,
    // empty transport field. record("42", "5", "10", "7.5") gives "3~42~<today>~5~77~10~7.5~~1~".
    return storage + "~" + doc + "~" + day(0) + "~" + nomenclature + "~77~" + qty + "~" + vol + "~~1~";
}

// Each bad record is sent after two valid ones. The whole call must fail and the document must
// still hold no operations, so one record can spoil the batch.
TEST(StorageDocumentCard, OneBadRecordWritesNothingOfTheBatch) {
    const std::string demo = login("demo", "demo");
    const Result doc = new_doc(demo, "3", day(0));
    ASSERT_EQ(doc.code, "0") << doc.text << doc.error;
    // Two records joined by '|': 10 pcs with 7.5 m3, and -12 pcs with -9 m3. The later string_agg
    // check reads them back signed the same way.
    const std::string good = record(doc.id, "5", "10", "7.5") + "|" + record(doc.id, "1", "-12", "-9");
    struct Case {
        std::string name, bad;
    };
    // The last case omits the final '~', so the record has nine fields instead of ten.
    const std::vector<Case> cases = {
        {"unknown nomenclature", record(doc.id, "99999", "1", "1")},
        {"quantity and volume of opposite signs", record(doc.id, "1", "-1", "2")},
        {"nothing moved", record(doc.id, "1", "0", "0")},
        {"another organisation's storage", record(doc.id, "1", "1", "1", "6")},
        {"a field missing", "3~" + doc.id + "~" + day(0) + "~1~77~1~1~~1"},
    };
    // op_count must be "0" after every case, so no earlier refused batch left a row behind either.
    for (const auto& c : cases) {
        const Result r = result_row(call("operations_storages_set", demo, {demo, good + "|" + c.bad}));
        EXPECT_NE(r.code, "0") << c.name;
        EXPECT_FALSE(r.text.empty()) << c.name;
        EXPECT_EQ(op_count(doc.id), "0") << c.name;
    }
    // The same two records alone are accepted, which shows the refusals above came from the bad
    // record.
    const Result ok = result_row(call("operations_storages_set", demo, {demo, good}));
    ASSERT_EQ(ok.code, "0") << ok.text << ok.error;
    // Signs are kept as the stock reads them.
    EXPECT_EQ(scalar("SELECT string_agg(sign * quantity_pcs || '/' || sign * volume_m3, ' ' ORDER BY"
                     " operation_storage_id) FROM silva.operations_storages WHERE doc_storage_id = " +
                     doc.id),
              "10/7.500 -12/-9.000");

    // Deleting: an unknown key among them refuses the whole list.
    const std::string ids = scalar("SELECT string_agg(operation_storage_id::text, '~') FROM"
                                   " silva.operations_storages WHERE doc_storage_id = " +
                                   doc.id);
    // Deletion takes the ids '~'-joined first and the token second, the reverse of the set call.
    // 999999999 matches no row, so both real ids survive and the count stays "2".
    const Result refused = result_row(call("operations_storages_del", demo, {ids + "~999999999", demo}));
    EXPECT_EQ(refused.text, "Запись не найдена (возможно, уже удалена)");
    EXPECT_EQ(op_count(doc.id), "2");
    // The same ids without the unknown key remove both rows in one call.
    const Result deleted = result_row(call("operations_storages_del", demo, {ids, demo}));
    EXPECT_EQ(deleted.code, "0") << deleted.text;
    EXPECT_EQ(op_count(doc.id), "0");
}

TEST(StorageDocumentCard, BalanceAndCorrectionGuardEveryWrite) {
    const std::string demo = login("demo", "demo");
    // Every case below is built relative to this date, so the test follows whatever balance the
    // demo data holds.
    const std::string balance = balance_date();
    ASSERT_FALSE(balance.empty());
    struct Case {
        std::string name, storage, date;
        bool accepted;
    };
    // Dates on or after the balance date are accepted and the day before is refused. Storage 2
    // refuses even today's date because it is under correction.
    const std::vector<Case> cases = {
        {"new, on the balance date", "3", balance, true},
        {"new, after it", "3", shifted(balance, 1), true},
        {"new, before it", "3", shifted(balance, -1), false},
        {"storage under correction", "2", day(0), false},
    };
    // Comparing the table count before and after each call shows an accepted document adds exactly
    // one row and a refused one adds none.
    for (const auto& c : cases) {
        const std::string before = scalar("SELECT count(*) FROM silva.docs_storages");
        const Result r = new_doc(demo, c.storage, c.date);
        EXPECT_EQ(r.code == "0", c.accepted) << c.name << ": " << r.text << r.error;
        EXPECT_EQ(scalar("SELECT count(*) FROM silva.docs_storages"),
                  c.accepted ? std::to_string(std::stoi(before) + 1) : before)
            << c.name;
    }
    // A document on the balance date is closed once it was corrected: neither its head nor its
    // operations change any more.
    const Result doc = new_doc(demo, "3", balance);
    ASSERT_EQ(doc.code, "0") << doc.text;
    // A hand-written record dated on the balance date with entry 5 and -1 pcs / -1 m3. It is
    // written once here and sent again after the document is closed.
    const std::string rec = "3~" + doc.id + "~" + balance + "~1~5~-1~-1~~1~";
    ASSERT_EQ(result_row(call("operations_storages_set", demo, {demo, rec})).code, "0");
    // Sets date_update directly as superuser, so the document counts as corrected without going
    // through docs_storages_set.
    superuser_sql("UPDATE silva.docs_storages SET date_update = localtimestamp(0) WHERE doc_storage_id = " +
                  doc.id);
    // Even with a reason given, the head edit is refused with P0001 and a message naming the
    // balance.
    const Result head = result_row(
        call("docs_storages_set", demo, {doc.id, demo, "label_number~basis_making_changes_id", "Б-9~1"}));
    EXPECT_EQ(head.code, "P0001");
    EXPECT_NE(head.text.find("по складу проведен баланс"), std::string::npos) << head.text;
    // Resending the same record is refused too, so the count stays at the one written before the
    // stamp. coalesce turns a NULL label into "", showing the refused head edit left no label.
    const Result ops = result_row(call("operations_storages_set", demo, {demo, rec}));
    EXPECT_EQ(ops.code, "P0001");
    EXPECT_EQ(op_count(doc.id), "1");
    EXPECT_EQ(
        scalar("SELECT coalesce(label_number, '') FROM silva.docs_storages WHERE doc_storage_id = " + doc.id),
        "");
}

// Both calls omit is_accepted. The second uses type 12 and storage 1, yet the same number is
// refused with PostgreSQL's unique_violation code and only one row carries it.
TEST(StorageDocumentCard, NumberRepeatsNowhereInTheOrganisation) {
    const std::string demo = login("demo", "demo");
    const std::string fields = "number_doc~doc_storage_type_id~storage_leave_id~date_doc";
    const Result first =
        result_row(call("docs_storages_set", demo, {kNull, demo, fields, "Н-1~11~3~" + day(0)}));
    ASSERT_EQ(first.code, "0") << first.text;
    // Another storage of the same organisation: the number is still taken.
    const Result second =
        result_row(call("docs_storages_set", demo, {kNull, demo, fields, "Н-1~12~1~" + day(0)}));
    EXPECT_EQ(second.code, "23505");
    EXPECT_EQ(second.text, "Документ с номером Н-1 уже есть. Сохранение невозможно.");
    EXPECT_EQ(scalar("SELECT count(*) FROM silva.docs_storages WHERE number_doc = 'Н-1'"), "1");
}

TEST(StorageDocumentCard, CorrectionNeedsAReasonAndKeepsThePreviousVersion) {
    const std::string demo = login("demo", "demo");
    const Result doc = new_doc(demo, "3", day(0));
    ASSERT_EQ(doc.code, "0");
    // One operation of nomenclature 5, 4 pcs and 3.5 m3. The history log must later show it.
    ASSERT_EQ(result_row(call("operations_storages_set", demo, {demo, record(doc.id, "5", "4", "3.5")})).code,
              "0");
    // Editing the head with only label_number is refused with the required-field message about the
    // editing basis.
    const Result no_reason =
        result_row(call("docs_storages_set", demo, {doc.id, demo, "label_number", "Б-1"}));
    EXPECT_EQ(no_reason.text, "Не заполнено обязательное поле \"Основание редактирования\"");
    // Four fields and four values paired by position: label, reason 2, reason number and today as
    // the reason date.
    const Result corrected = result_row(
        call("docs_storages_set", demo,
             {doc.id, demo,
              "label_number~basis_making_changes_id~basis_making_changes_number~basis_making_changes_date",
              "Б-1~2~бн~" + day(0)}));
    ASSERT_EQ(corrected.code, "0") << corrected.text;
    // A single correction leaves exactly one history row. Its log_data holds a JSON text with the
    // head's is_accepted and the operations as they stood, here quantity 4 of the named
    // nomenclature.
    const Answer history = call("operations_history_get", demo, {demo, doc.id});
    ASSERT_EQ(history.doc["data"].size(), 1u) << history.raw;
    EXPECT_EQ(cell(history, "basis_making_changes_name"), "Ошибка учёта");
    const json log = json::parse(cell(history, "log_data").get<std::string>());
    EXPECT_EQ(log["is_accepted"], "1");
    ASSERT_EQ(log["operation_storages"].size(), 1u);
    EXPECT_EQ(log["operation_storages"][0]["nomenclature_name"], "Сосна, дрова 2,0 м");
    EXPECT_EQ(log["operation_storages"][0]["quantity"], 4);
    // Another organisation's clerk reads none of it.
    superuser_sql("UPDATE silva.docs_storages SET organization_id = 6 WHERE doc_storage_id = " + doc.id);
    superuser_sql("UPDATE silva.docs_storages_history SET organization_id = 6 WHERE doc_storage_id = " +
                  doc.id);
    // Counting through the clerk's session returns 0 although the history row exists, so history
    // rows of another organisation are filtered out for him.
    const Answer hidden =
        sql("SELECT count(*) AS n FROM silva.docs_storages_history WHERE doc_storage_id = " + doc.id, demo);
    EXPECT_EQ(cell(hidden, "n"), "0") << hidden.raw;
}

} // namespace

// StackEnvironment is registered as a global environment and Google Test takes ownership of it. It
// is set up before the first test and torn down after the last.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new StackEnvironment);
    return RUN_ALL_TESTS();
}
