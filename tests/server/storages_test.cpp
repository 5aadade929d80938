// Storages against a real database behind the gateway: the rules of the saving functions (each
// refusal writes nothing), the stock summed from the demo movement, the balance correction that
// blocks a storage's operations, and the condition of a storage analytic that must stay one
// boolean expression.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "StackHarness.h"

namespace {

using namespace silva_test;

// The client's "~NULL": an SQL expression, not a text.
const json kNull = json{{"param", "NULL"}};

// Only the tail is cut, so psql's trailing newline goes and a value such as "3\n" compares equal
// to the literal "3".
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

// Reads one value, such as a count, a flag or a date, from a superuser statement so that it can be
// compared as a plain string.
std::string scalar(const std::string& sql) {
    return trimmed(superuser_sql(sql));
}

// A superuser statement that is expected to fail: its output, without failing the test.
std::string failing_sql(const std::string& sql) {
    // Builds its own psql call, rather than using superuser_sql, so that the exit status can be
    // checked; 2>&1 puts the server's error text into the returned output. The statement sits
    // inside double quotes, so it must not contain any.
    std::string out;
    FILE* pipe = popen((stack_command("psql -tA -c \"" + sql + "\"") + " 2>&1").c_str(), "r");
    // With no pipe the result is empty, and a caller that searches it for a message fails on that
    // search.
    if (pipe == nullptr) {
        return out;
    }
    char buf[4096];
    // Reads in chunks of up to 4096 bytes until fread returns 0 at end of output.
    while (const size_t n = fread(buf, 1, sizeof buf, pipe)) {
        out.append(buf, n);
    }
    // A statement that succeeds fails the expectation, but its output is still returned for the
    // caller's own checks.
    EXPECT_NE(pclose(pipe), 0) << sql << "\n" << out;
    return out;
}

// The date comes from the database, not the test machine, so it agrees with current_date inside
// the functions; today_plus(3) gives the date three days ahead as YYYY-MM-DD.
std::string today_plus(int days) {
    return scalar("SELECT to_char(current_date + " + std::to_string(days) + ", 'YYYY-MM-DD')");
}

// The record of storages_set in the card's order; the values that matter here are parameters.
std::string storage_record(const std::string& lat, const std::string& lon, const std::string& date_off,
                           const std::string& type = "0") {
    // The record has 19 tilde-separated fields: the type is the 6th, latitude the 8th, longitude
    // the 9th and date_off the 11th. "NULL" is passed as text inside the record.
    return "4~Склад проверки~12~5~NULL~" + type + "~1~" + lat + "~" + lon + "~2026-01-01~" + date_off +
           "~true~NULL~false~NULL~7~NULL~NULL~NULL";
}

// A null id makes storages_set create a row: an open storage with no coordinates. A failed
// expectation does not stop the caller, which then gets whatever id the result held.
std::string new_storage(const std::string& token) {
    const Result r =
        result_row(call("storages_set", token, {kNull, token, storage_record("NULL", "NULL", "NULL")}));
    EXPECT_EQ(r.code, "0") << r.text << r.error;
    return r.id;
}

// Comma decimals become dots, surrounding spaces are dropped and the value is kept with six
// decimals.
TEST(Storages, CoordinatesAreStoredWithADotWhateverTheClientTyped) {
    const std::string demo = login("demo", "demo");
    struct Case {
        std::string lat, lon, stored;
    };
    // Each expected value is latitude and longitude joined by "|", as the check query below reads
    // them.
    const std::vector<Case> cases = {
        {"53,912345", "27,654321", "53.912345|27.654321"},
        {"53.5", "27.25", "53.500000|27.250000"},
        {" 54,1 ", "28", "54.100000|28.000000"},
    };
    for (const auto& c : cases) {
        const Result r =
            result_row(call("storages_set", demo, {kNull, demo, storage_record(c.lat, c.lon, "NULL")}));
        ASSERT_EQ(r.code, "0") << r.text << r.error;
        EXPECT_EQ(
            scalar("SELECT geo_latitude || '|' || geo_longitude FROM silva.storages WHERE storage_id = " +
                   r.id),
            c.stored)
            << c.lat << " " << c.lon;
    }
    // A latitude that is not a number is refused by name; no stored value is checked for it.
    const Result bad =
        result_row(call("storages_set", demo, {kNull, demo, storage_record("север", "27", "NULL")}));
    EXPECT_EQ(bad.text, "Координаты склада должны быть числами");
}

// Closing means saving the storage with today's date as date_off.
TEST(Storages, ClosingIsRefusedWhileStockIsLeftAndAcceptedWhenEmpty) {
    const std::string demo = login("demo", "demo");
    // Storage 1 (the upper landing) holds the demo receipts; a new storage holds nothing.
    const std::string empty = new_storage(demo);
    struct Case {
        std::string storage;
        std::string code;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"1", "23514", "На складе есть остатки. Закрытие склада запрещено."},
        {empty, "0", ""},
    };
    for (const auto& c : cases) {
        // The flag is read first so that a refused close can be shown to leave date_off unchanged.
        const std::string before =
            scalar("SELECT date_off IS NULL FROM silva.storages WHERE storage_id = " + c.storage);
        const Result r = result_row(
            call("storages_set", demo, {c.storage, demo, storage_record("NULL", "NULL", today_plus(0))}));
        EXPECT_EQ(r.code, c.code) << c.storage << " " << r.text << r.error;
        EXPECT_EQ(r.text, c.text);
        const std::string after =
            scalar("SELECT date_off IS NULL FROM silva.storages WHERE storage_id = " + c.storage);
        // An accepted close sets date_off, so IS NULL turns "f"; a refused one must leave the flag
        // as it was before the call.
        EXPECT_EQ(after, c.code == "0" ? "f" : before);
    }
}

TEST(Storages, DeleteTakesTheAnalyticsAlongAndARefusedDeleteKeepsThem) {
    const std::string demo = login("demo", "demo");
    // Storage 1 has documents and analytics in the demo rows.
    const std::string kept_before =
        scalar("SELECT count(*) FROM silva.storage_analytics WHERE storage_id = 1");
    // With no analytics on storage 1 the refusal check below would prove nothing, so the test
    // stops here.
    ASSERT_NE(kept_before, "0");
    const Result refused = result_row(call("storages_del", demo, {"1", demo}));
    EXPECT_EQ(refused.text, "По складу были проведены операции. Удаление невозможно.");
    EXPECT_EQ(scalar("SELECT count(*) FROM silva.storage_analytics WHERE storage_id = 1"), kept_before);

    // A fresh storage with no operations, given one analytic row by a direct insert, lets the
    // delete show that the analytic row goes with the storage.
    const std::string id = new_storage(demo);
    superuser_sql("INSERT INTO silva.storage_analytics (storage_id, organization_id, analytic_for_storage_id)"
                  " VALUES (" +
                  id + ", 4, 1)");
    const Result deleted = result_row(call("storages_del", demo, {id, demo}));
    EXPECT_EQ(deleted.code, "0") << deleted.text << deleted.error;
    EXPECT_EQ(scalar("SELECT count(*) FROM silva.storages WHERE storage_id = " + id), "0");
    EXPECT_EQ(scalar("SELECT count(*) FROM silva.storage_analytics WHERE storage_id = " + id), "0");

    // The breakdown storage keeps its linked document and refuses.
    const Result linked = result_row(call("storages_del", demo, {"10", demo}));
    // Storage 10 has no refusal over operations to hit first, so the linked breakdown document is
    // what blocks it.
    EXPECT_EQ(linked.text, "К складу привязаны складские документы. Удаление невозможно.");
}

TEST(Storages, PersonsOfAStorage) {
    const std::string demo = login("demo", "demo");
    // A contractor's employee: ГЛХУ "Озёрный лесхоз" fells and ships at the cutting area of
    // storage 8; ГЛХУ "Дубравский лесхоз" (employee 4) works nowhere near it.
    const std::string contractor = scalar(
        "INSERT INTO silva.employees (organization_id, department_id, post_id, last_name) VALUES (5, 9, 3, "
        "'Подрядов') RETURNING employee_id");
    struct Case {
        std::string what, storage, employee, mol, uchet, otpusk, text;
    };
    const std::vector<Case> cases = {
        {"same person twice", "3", "2", "True", "True", "True", "Данный сотрудник уже был добавлен"},
        {"contractor made responsible", "8", contractor, "True", "True", "False",
         "Сотрудник подрядной организации может только вести учёт продукции на складе"},
        {"contractor releases", "8", contractor, "False", "True", "True",
         "Сотрудник подрядной организации может только вести учёт продукции на складе"},
        {"contractor accounts", "8", contractor, "False", "True", "False", ""},
        {"stranger", "8", "4", "False", "True", "False",
         "Сотрудник другой организации может быть назначен только на склад лесосеки, где она заготавливает и "
         "вывозит древесину"},
    };
    for (const auto& c : cases) {
        // The row count before each call gives the expectation below: an accepted call adds
        // exactly one row, and any refusal adds none.
        const std::string count = scalar("SELECT count(*) FROM silva.storage_employees");
        // Fields in order: storage, employee, a flag, mol, a date, NULL, uchet, otpusk.
        const std::string record =
            c.storage + "~" + c.employee + "~True~" + c.mol + "~2026-12-01~NULL~" + c.uchet + "~" + c.otpusk;
        const Result r = result_row(call("storage_employees_set", demo, {kNull, demo, record}));
        EXPECT_EQ(r.text, c.text) << c.what << r.error;
        EXPECT_EQ(scalar("SELECT count(*) FROM silva.storage_employees"),
                  c.text.empty() ? std::to_string(std::stoi(count) + 1) : count)
            << c.what;
    }
}

TEST(Storages, TheLastBreakdownDocumentStaysWhilePersonsAreAssigned) {
    const std::string demo = login("demo", "demo");
    // Storage 10: one linked document (500) and one person.
    const Result kept = result_row(call("storage_crash_doc_storage_del", demo, {demo, "10", "500"}));
    // 23503 is the PostgreSQL foreign-key violation code; the last linked document is refused
    // while storage 10 still has a person.
    EXPECT_EQ(kept.code, "23503") << kept.text << kept.error;
    EXPECT_EQ(scalar("SELECT count(*) FROM silva.storage_crash_docs WHERE storage_id = 10"), "1");
    // A batch of links is one call; a repeated batch changes nothing.
    for (int i = 0; i < 2; ++i) {
        // The date is wrapped in doubled single quotes to make an SQL literal. The second call
        // adds nothing, so the count below is 3: documents 500, 100 and 101.
        const Result linked = result_row(call("storage_crash_doc_storage_ins", demo,
                                              {demo, "10", "''2026-09-14 09:30:00.000''", "100~101"}));
        EXPECT_EQ(linked.code, "0") << linked.text << linked.error;
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM silva.storage_crash_docs WHERE storage_id = 10"), "3");
    // Removing the two added links brings storage 10 back to its single document, 500.
    for (const std::string doc : {"100", "101"}) {
        EXPECT_EQ(result_row(call("storage_crash_doc_storage_del", demo, {demo, "10", doc})).code, "0");
    }
    // With its person removed, storage 10's last document is no longer held.
    superuser_sql("DELETE FROM silva.storage_employees WHERE storage_id = 10");
    const Result freed = result_row(call("storage_crash_doc_storage_del", demo, {demo, "10", "500"}));
    EXPECT_EQ(freed.code, "0") << freed.text << freed.error;
    EXPECT_EQ(scalar("SELECT count(*) FROM silva.storage_crash_docs WHERE storage_id = 10"), "0");
    // Puts link 500 back so the demo rows again have storage 10 tied to a document.
    superuser_sql(
        "INSERT INTO silva.storage_crash_docs (storage_id, organization_id, doc_storage_id, crash_datetime)"
        " VALUES (10, 4, 500, localtimestamp)");
}

// The stock parameters of balances_storages_get: token, date, nomenclature, storage, then 15 more.
json stock_params(const std::string& token, const std::string& storage, const json& diam_range = kNull,
                  const json& scope = kNull) {
    // Holds 19 parameters in all: token, a null date, an empty nomenclature and the storage, then
    // positions 5 to 19 as nulls, apart from 11 (the diameter range) and 18 (the scope).
    json p = json::array({token, kNull, "", storage});
    for (int i = 5; i <= 19; ++i) {
        p.push_back(i == 11 ? diam_range : i == 18 ? scope : kNull);
    }
    return p;
}

// Sums volume_m3 over every data row and prints it with three decimals, matching the to_char
// format 'FM999990.000'. For example, rows "1.5" and "2.25" give "3.750", and no rows give
// "0.000".
std::string stock_volume(const Answer& a) {
    EXPECT_EQ(first_error(a), "") << a.raw;
    double sum = 0;
    // value() with a default array lets an answer without "data" count as zero rows.
    for (size_t i = 0; i < a.doc.value("data", json::array()).size(); ++i) {
        sum += std::stod(cell(a, "volume_m3", i).get<std::string>());
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", sum);
    return buf;
}

TEST(Storages, StockIsTheSumOfSignedOperationsUpToTheDate) {
    const std::string demo = login("demo", "demo");
    // The expected stock is computed straight from the table: signed volumes summed up to today.
    const std::string truth =
        scalar("SELECT to_char(sum(sign * volume_m3), 'FM999990.000') FROM "
               "silva.operations_storages WHERE storage_id = 3 AND date_operation <= current_date");
    EXPECT_EQ(stock_volume(call("balances_storages_get", demo, stock_params(demo, "3"))), truth);
    // Diameter 14 and up leaves out nothing of storage 3 but the firewood (no diameter).
    const std::string round_wood = scalar(
        "SELECT to_char(sum(o.sign * o.volume_m3), 'FM999990.000') FROM silva.operations_storages o JOIN "
        "silva.v_nomenclature_info n USING (nomenclature_id) WHERE o.storage_id = 3 AND n.value_diam >= 14");
    // The range "14~999999" is passed as the 11th parameter.
    EXPECT_EQ(stock_volume(call("balances_storages_get", demo, stock_params(demo, "3", "14~999999"))),
              round_wood);
    // The levels gather the same stock.
    for (const std::string f : {"balances_storages_lvl1_get", "balances_storages_lvl2_get"}) {
        // Each level function must return rows that sum to the same total as the plain stock.
        EXPECT_EQ(stock_volume(call(f, demo, stock_params(demo, "3"))), truth) << f;
    }
}

// The field names that open_values fills, in the same order.
std::string correction_fields() {
    return "storage_id~employee_id~number_doc_reason~date_doc_reason~reason_id~date_expected_balance~"
           "balances_operations_storages_main_status_id";
}

std::string open_values(const std::string& storage, const std::string& employee,
                        const std::string& expected) {
    // Fills in document number И-1, a reason date of today, reason 1, the expected balance date
    // and status 1; both dates are doubled-quote SQL literals.
    return storage + "~" + employee + "~И-1~''" + today_plus(0) + "''~1~''" + expected + "''~1";
}

TEST(Storages, ACorrectionBlocksTheStorageUntilItIsCancelled) {
    const std::string admin = admin_token();
    const std::string demo = login("demo", "demo");
    // Storage 8 holds wood, employee 3 is its person.
    struct Case {
        std::string who;
        int days;
        std::string code;
    };
    // 42501 is PostgreSQL's insufficient_privilege and 22008 its datetime_field_overflow. An admin
    // is refused for 0 and 8 days ahead, while 7 days ahead is accepted further down.
    const std::vector<Case> refused = {
        {"demo", 3, "42501"}, // the clerk holds none of the group posts
        {"admin", 0, "22008"},
        {"admin", 8, "22008"},
    };
    for (const auto& c : refused) {
        const std::string& token = c.who == "demo" ? demo : admin;
        const Result r =
            result_row(call("balances_operations_storages_main_set", token,
                            {kNull, token, correction_fields(), open_values("8", "3", today_plus(c.days))}));
        EXPECT_EQ(r.code, c.code) << c.who << " " << c.days << " " << r.text << r.error;
        // After every refusal the storage carries no status, so nothing was opened.
        EXPECT_EQ(
            scalar("SELECT coalesce(storage_status_id::text, '-') FROM silva.storages WHERE storage_id = 8"),
            "-");
    }
    EXPECT_EQ(result_row(call("balances_operations_storages_main_set", demo,
                              {kNull, demo, correction_fields(), open_values("8", "3", today_plus(3))}))
                  .text,
              " Выполнять операцию может Лесничий, Инженер по лесоспользованию, Иженер АСУП");

    const Result opened =
        result_row(call("balances_operations_storages_main_set", admin,
                        {kNull, admin, correction_fields(), open_values("8", "3", today_plus(7))}));
    ASSERT_EQ(opened.code, "0") << opened.text << opened.error;
    // Status 1 marks the storage as blocked for correction.
    EXPECT_EQ(scalar("SELECT storage_status_id FROM silva.storages WHERE storage_id = 8"), "1");

    // While it is open, no operation of the storage is written, whoever writes.
    const std::string ops = scalar("SELECT count(*) FROM silva.operations_storages WHERE storage_id = 8");
    // A superuser insert is refused as well, so the block is enforced inside the database and not
    // only by the saving functions.
    const std::string out =
        failing_sql("INSERT INTO silva.operations_storages (doc_storage_id, storage_id, organization_id, "
                    "date_operation, sign,"
                    " nomenclature_id, volume_m3) VALUES (501, 8, 4, current_date, 1, 2, 1)");
    EXPECT_NE(out.find("заблокирован для корректировки остатков"), std::string::npos) << out;
    // P0001 is the code of a plain raised exception; deleting document 501 is refused while the
    // block is open.
    const Result del = result_row(call("docs_storages_del", admin, {"501", admin}));
    EXPECT_EQ(del.code, "P0001") << del.text << del.error;
    // Neither the insert nor the delete changed the storage's operations.
    EXPECT_EQ(scalar("SELECT count(*) FROM silva.operations_storages WHERE storage_id = 8"), ops);

    // The opened row's id and status 3 alone cancel the correction.
    const Result cancelled =
        result_row(call("balances_operations_storages_main_set", admin,
                        {opened.id, admin, "storage_id~balances_operations_storages_main_status_id", "8~3"}));
    EXPECT_EQ(cancelled.code, "0") << cancelled.text << cancelled.error;
    // Cancelling clears the storage status, so operations are allowed again.
    EXPECT_EQ(
        scalar("SELECT coalesce(storage_status_id::text, '-') FROM silva.storages WHERE storage_id = 8"),
        "-");
}

TEST(Storages, ADocumentCoveredByABalanceIsNotDeleted) {
    const std::string admin = admin_token();
    // Storage 3's balance covers last month: the dispatch of a month ago stays.
    const std::string doc = "301";
    const Result r = result_row(call("docs_storages_del", admin, {doc, admin}));
    EXPECT_EQ(r.code, "P0001") << r.text << r.error;
    EXPECT_NE(r.text.find("по складу проведён баланс"), std::string::npos) << r.text;
    // The refused document is still in the table.
    EXPECT_EQ(scalar("SELECT count(*) FROM silva.docs_storages WHERE doc_storage_id = " + doc), "1");
}

TEST(Storages, AnAnalyticConditionIsOneBooleanExpressionOverTheStorage) {
    const std::string admin = admin_token();
    struct Case {
        std::string condition;
        bool accepted;
    };
    // The accepted cases are plain boolean expressions over S. The refused ones try to end the
    // statement, comment out the rest, use a subquery or a function call, unbalance the
    // parentheses, are not boolean, or are empty.
    const std::vector<Case> cases = {
        {"S.is_work AND S.storage_type_id IN (0, 1)", true},
        {"S.full_name LIKE 'Склад%'", true},
        {"true); DELETE FROM silva.storages WHERE (true", false},
        {"true; DROP TABLE silva.storages", false},
        {"S.is_work -- AND false", false},
        {"S.storage_id IN (SELECT storage_id FROM silva.storages)", false},
        {"pg_sleep(5) IS NULL", false},
        {"S.is_work)) OR ((true", false},
        {"S.full_name", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // The storages count catches any smuggled DELETE or DROP, even one that comes with a
        // refusal.
        const std::string before = scalar("SELECT count(*) FROM silva.analytics_for_storage");
        const std::string storages = scalar("SELECT count(*) FROM silva.storages");
        // The condition is the fourth tilde field, so a tilde inside it would shift the fields
        // that follow.
        const Result r =
            result_row(call("analytics_for_storage_set", admin,
                            {kNull, admin, "full_name~short_name~code~sql_where~accounting_period_id",
                             "Проверка~Проверка~T~" + c.condition + "~2"}));
        EXPECT_EQ(r.code == "0", c.accepted) << c.condition << ": " << r.text << r.error;
        EXPECT_EQ(scalar("SELECT count(*) FROM silva.analytics_for_storage"),
                  c.accepted ? std::to_string(std::stoi(before) + 1) : before)
            << c.condition;
        EXPECT_EQ(scalar("SELECT count(*) FROM silva.storages"), storages) << c.condition;
    }
    // A condition written into the table past the function is still not run.
    superuser_sql(
        "INSERT INTO silva.analytics_for_storage (full_name, short_name, sql_where, accounting_period_id)"
        " VALUES ('x', 'x', 'true) OR (SELECT true FROM pg_sleep(3)) OR (true', 2)");
    // The only check is that reading the analytics returns no error with that row present.
    const Answer a = call("balances_storage_analytics_get", admin, {admin, "", "", ""});
    EXPECT_EQ(first_error(a), "") << a.raw;
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Registering the stack environment hands it to gtest, which owns it and deletes it.
    testing::AddGlobalTestEnvironment(new StackEnvironment);
    return RUN_ALL_TESTS();
}
