// Storage documents against a real database behind the gateway: the list's positional rules and
// filter aliases, the columns its colours read, the delivery and the cancellation with their
// refusals (each writes nothing), and the alarm of documents sent to the user's organisation.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "StackHarness.h"

namespace {

using namespace silva_test;

// Default storage argument of list, leaving the storage unfiltered.
const json kNull = json{{"param", "NULL"}};

// Drops trailing newlines and blanks so superuser answers compare with plain strings.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

std::string scalar(const std::string& sql) {
    return trimmed(superuser_sql(sql));
}

// Strings pass as they are and other JSON goes through dump(). A number 701 becomes "701" and a
// JSON null becomes "null", which the colour test checks against.
std::string text_of(const json& v) {
    return v.is_string() ? v.get<std::string>() : v.dump();
}

// Collects one column over all rows into a set, so row order does not matter. An answer without
// "data" gives an empty set, which the alarm cases compare with {}.
std::set<std::string> column(const Answer& a, const std::string& name) {
    std::set<std::string> out;
    if (!a.doc.contains("data")) {
        return out;
    }
    for (size_t i = 0; i < a.doc["data"].size(); ++i) {
        out.insert(text_of(cell(a, name, i)));
    }
    return out;
}

// The list call as the client makes it: owner type, department, level, label, number, storage
// and the filter triple.
Answer list(const std::string& token, const std::string& label, const std::string& number,
            const std::string& fields, const std::string& values, const std::string& ops,
            const json& storage = kNull) {
    // Owner type "0", department "4" and level "3" are fixed for every case. Only the label,
    // number, storage and the filter triple vary.
    return call("docs_storages_get", token,
                {token, "0", "4", "3", label, number, storage, fields, values, ops});
}

// The demo documents 701..712 the list finds for the clerk, ordered.
std::set<std::string> demo_ids(const Answer& a) {
    // Compares ids as text. The length check is needed because "71" also sorts between "700" and
    // "800". Only three-character ids from 701 to 799 pass, so other rows in the list do not
    // disturb the expected sets.
    std::set<std::string> out;
    for (const auto& id : column(a, "doc_storage_id")) {
        if (id > "700" && id < "800" && id.size() == 3) {
            out.insert(id);
        }
    }
    return out;
}

std::string doc_state(const std::string& id) {
    // The whole row as text. Equality before and after a refused call shows no column changed.
    return scalar("SELECT row(d.*)::text FROM silva.docs_storages d WHERE doc_storage_id = " + id);
}

std::string date_literal(int days) {
    // Wraps the date in doubled single quotes, the form filter values take in these calls;
    // date_literal(-31) gives ''<date>''. A value joined by '~' or " and " keeps its own quotes.
    return "''" + scalar("SELECT to_char(current_date + " + std::to_string(days) + ", 'YYYY-MM-DD')") + "''";
}

TEST(StorageDocuments, TheListFollowsItsPositionalRulesAndFilterAliases) {
    const std::string demo = login("demo", "demo");
    // Two quoted dates joined by '~', paired by position with the two ds.date_doc fields and the
    // operators ">=~<=".
    const std::string period = date_literal(-31) + "~" + date_literal(0);
    struct Case {
        std::string what, label, number, fields, values, ops;
        std::set<std::string> expected;
    };
    // " 000123 " with blanks still finds 707, and the lower-case "ттн-0701" finds 701. The between
    // case uses one field and joins its two values with " and " instead of '~'.
    const std::vector<Case> cases = {
        {"the month",
         "",
         "",
         "ds.date_doc~ds.date_doc",
         period,
         ">=~<=",
         {"701", "702", "703", "704", "705", "706", "707", "708", "710", "711", "712"}},
        {"a label of an operation", "000124", "", "", "", "", {"708"}},
        {"a label of the document", " 000123 ", "", "", "", "", {"707"}},
        {"a number, in any case", "", "ттн-0701", "", "", "", {"701"}},
        {"cancelled",
         "",
         "",
         "ds.date_doc~ds.is_accepted",
         date_literal(-31) + "~0",
         ">=~=",
         {"702", "704", "705"}},
        {"the quarter of the storage",
         "",
         "",
         "ds.date_doc~SL.quarter",
         date_literal(-31) + "~41",
         ">=~=",
         {"710"}},
        {"sent in a period",
         "",
         "",
         "ds.print_time::date",
         date_literal(-3) + " and " + date_literal(0),
         "between",
         {"701", "702", "703", "704", "707", "708", "711", "712"}},
        {"an employee",
         "",
         "",
         "ds.date_doc~ds.employee_id",
         date_literal(-31) + "~2",
         ">=~=",
         {"703", "704", "708"}},
    };
    for (const auto& c : cases) {
        // ASSERT stops on the first error so a failed call is not reported as a wrong set of ids.
        const Answer a = list(demo, c.label, c.number, c.fields, c.values, c.ops);
        ASSERT_EQ(first_error(a), "") << c.what << ": " << a.raw;
        EXPECT_EQ(demo_ids(a), c.expected) << c.what;
    }
    // Storage "0" is the empty list that only gives the columns.
    const Answer none = list(demo, "", "", "", "", "", "0");
    ASSERT_EQ(first_error(none), "") << none.raw;
    EXPECT_TRUE(none.doc["data"].empty()) << none.raw;
    // A storage names its documents on either side.
    const Answer three = list(demo, "", "", "ds.date_doc", date_literal(-31), ">=", "3");
    EXPECT_EQ(demo_ids(three), (std::set<std::string>{"706", "711", "712"}));
}

TEST(StorageDocuments, TheRowsCarryWhatTheColoursRead) {
    const std::string demo = login("demo", "demo");
    // Five ids, so five rows. The loop checks each by its id, whatever order the rows come in.
    const Answer a = list(demo, "", "", "ds.doc_storage_id", "(701, 703, 705, 706, 711)", "in");
    ASSERT_EQ(first_error(a), "") << a.raw;
    ASSERT_EQ(a.doc["data"].size(), 5u) << a.raw;
    for (size_t i = 0; i < 5; ++i) {
        const std::string id = text_of(cell(a, "doc_storage_id", i));
        const std::string diff = text_of(cell(a, "diff_time", i));
        if (id == "701") {
            // 701 must show diff_time of at least 12 while delivery_status is still 0. 703 must
            // show a negative diff_time.
            EXPECT_GE(std::stod(diff), 12.0) << a.raw;
            EXPECT_EQ(text_of(cell(a, "delivery_status", i)), "0");
        } else if (id == "703") {
            EXPECT_LT(std::stod(diff), 0.0) << a.raw;
        } else if (id == "705") {
            EXPECT_EQ(text_of(cell(a, "is_accepted", i)), "0");
        } else if (id == "706") {
            EXPECT_EQ(text_of(cell(a, "spec_cnt", i)), "0");
        } else if (id == "711") {
            // Sent by another organisation: its storage is named although its row is not ours.
            EXPECT_NE(text_of(cell(a, "storage_leave_name", i)), "null") << a.raw;
            EXPECT_EQ(text_of(cell(a, "spec_cnt", i)), "1");
        }
    }
}

// Status, reason, reason number and reason date, matched by position with the values cancel sends.
const std::string kCancelFields =
    "doc_storage_status_id~basis_making_changes_id~basis_making_changes_number~basis_making_changes_date";

// By default sends status 0, reason 2, number бн and today's date. A non-empty values replaces all
// four at once.
Result cancel(const std::string& token, const std::string& id, const std::string& values = "") {
    return result_row(
        call("docs_storages_status_set", token,
             {id, token, kCancelFields, values.empty() ? "0~2~бн~" + date_literal(0) : values}));
}

// The card's form, whose right 6 lets a clerk cancel; the document card's package brings it, and
// it is made here when the card is not installed.
void ensure_card_right() {
    // ON CONFLICT makes both inserts repeatable. The second also resets the permissions to '1,2,6'
    // if a previous run left them otherwise.
    superuser_sql("INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption)"
                  " VALUES (100211, 211, 'frmDocsStoragesAdd', 'TfrmDocsStoragesAdd', 'Складской документ')"
                  " ON CONFLICT (appform_id) DO NOTHING");
    superuser_sql(
        "INSERT INTO silva.appforms_roles (appform_id, role_id, permissions) VALUES (100211, 2, '1,2,6')"
        " ON CONFLICT (appform_id, role_id) DO UPDATE SET permissions = '1,2,6'");
}

TEST(StorageDocuments, ACancellationIsRefusedWithItsReasonAndWritesNothing) {
    ensure_card_right();
    const std::string demo = login("demo", "demo");
    struct Case {
        std::string what, id, values, code, text;
    };
    // Codes are PostgreSQL SQLSTATEs: 42501 insufficient_privilege, 23502 not_null_violation,
    // 22023 invalid_parameter_value and P0001 a raised exception. The text is a fragment searched
    // for in the message, and 709's includes the leading blank and \r\n.
    const std::vector<Case> cases = {
        {"storage under correction", "710", "", "P0001", "проводится корректировка остатков"},
        {"a date under the balance", "709", "", "P0001",
         " по складу проведён баланс.\r\nАннулирование данного документа запрещено."},
        {"another organisation's storage", "711", "", "42501", "другой организации"},
        {"a haul of a broken-down vehicle", "500", "", "P0001", "не аннулируются"},
        {"already cancelled", "702", "", "P0001", "уже аннулирован"},
        {"no reason", "701", "0~~бн~" + date_literal(0), "23502", "основание"},
        {"no basis date", "701", "0~2~бн~", "23502", "основание"},
        {"an unknown status", "701", "9~2~бн~" + date_literal(0), "22023", "статус"},
        {"not a key", "7x", "", "22023", "Неверный ключ"},
    };
    for (const auto& c : cases) {
        // "7x" is not a number, so its state is not read and the no-change check is skipped for
        // it.
        const std::string before = c.id == "7x" ? "" : doc_state(c.id);
        const Result r = cancel(demo, c.id, c.values);
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.text << r.error;
        EXPECT_NE(r.text.find(c.text), std::string::npos) << c.what << ": " << r.text;
        if (!before.empty()) {
            EXPECT_EQ(doc_state(c.id), before) << c.what;
        }
    }

    // Without the card's right 6 the clerk cancels nothing.
    superuser_sql(
        "UPDATE silva.appforms_roles SET permissions = '1,2' WHERE appform_id = 100211 AND role_id = 2");
    // The state is taken with right 6 removed, just before the denied cancel.
    const std::string before = doc_state("701");
    const Result denied = cancel(demo, "701");
    // Right 6 is restored before the checks, so the successful cancel below runs with it.
    superuser_sql(
        "UPDATE silva.appforms_roles SET permissions = '1,2,6' WHERE appform_id = 100211 AND role_id = 2");
    EXPECT_EQ(denied.code, "42501") << denied.text << denied.error;
    EXPECT_EQ(doc_state("701"), before);

    // The same call that was denied now succeeds and echoes 701 as its id. The row then holds
    // status 0, reason 2, бн and today's date.
    const Result done = cancel(demo, "701");
    ASSERT_EQ(done.code, "0") << done.text << done.error;
    EXPECT_EQ(done.id, "701");
    EXPECT_EQ(scalar("SELECT doc_storage_status_id || '|' || basis_making_changes_id || '|' ||"
                     " basis_making_changes_number || '|' || (basis_making_changes_date = current_date)"
                     " FROM silva.docs_storages WHERE doc_storage_id = 701"),
              "0|2|бн|true");
}

Result deliver(const std::string& token, const std::string& id, const std::string& when) {
    // An empty when sends "1~", so the time arrives empty and is refused with 23502.
    return result_row(call("docs_storages_delivery_status_set", token,
                           {id, token, "delivery_status~delivery_datetime", "1~" + when}));
}

TEST(StorageDocuments, ADeliveryIsRecordedOnceBySenderOrReceiver) {
    const std::string demo = login("demo", "demo");
    // Milliseconds are included and the value is wrapped in doubled quotes like the dates.
    const std::string now =
        "''" + scalar("SELECT to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS.MS')") + "''";
    struct Case {
        std::string what, id, when, code, text;
    };
    const std::vector<Case> cases = {
        {"already delivered", "707", now, "P0001", "уже отмечена"},
        {"cancelled", "705", now, "P0001", "аннулирован"},
        {"before the document", "708", date_literal(-5), "P0001", "раньше даты документа"},
        {"no time", "708", "", "23502", "дата и время"},
        {"storage under correction", "710", now, "P0001", "корректировка остатков"},
        {"another organisation's", "600", now, "42501", "другой организации"},
    };
    // Every refused case must leave its document's row exactly as it was, including 708, which is
    // refused here for a too-early time.
    for (const auto& c : cases) {
        const std::string before = doc_state(c.id);
        const Result r = deliver(demo, c.id, c.when);
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.text << r.error;
        EXPECT_NE(r.text.find(c.text), std::string::npos) << c.what << ": " << r.text;
        EXPECT_EQ(doc_state(c.id), before) << c.what;
    }

    // 708 is accepted once given the current time, storing status 1 and a non-null delivery time.
    const Result sent = deliver(demo, "708", now);
    ASSERT_EQ(sent.code, "0") << sent.text << sent.error;
    EXPECT_EQ(scalar("SELECT delivery_status || '|' || (delivery_datetime IS NOT NULL)"
                     " FROM silva.docs_storages WHERE doc_storage_id = 708"),
              "1|true");
    // The receiver's clerk records what another organisation sent him.
    const Result received = deliver(demo, "712", now);
    EXPECT_EQ(received.code, "0") << received.text << received.error;
}

TEST(StorageDocuments, TheAlarmAnnouncesWhatOtherOrganisationsSentAfterTheLastSeen) {
    const std::string demo = login("demo", "demo");
    struct Case {
        std::string types, ids;
        std::set<std::string> numbers;
    };
    const std::vector<Case> cases = {
        {"LastDocStorageId", "0", {"ТТН-0001", "ТТН-0002"}},
        {"LastDocStorageId~", "711~", {"ТТН-0002"}},
        {"LastDocStorageId", "712", {}},
        {"LastWoodDocId", "0", {}},
        {"", "", {}},
    };
    for (const auto& c : cases) {
        // Types and ids are '~'-joined and paired by position. A trailing empty pair
        // ("LastDocStorageId~" with "711~") is accepted. Empty strings return no rows and no
        // error.
        const Answer a = call("new_documents_get", demo, {demo, c.types, c.ids});
        ASSERT_EQ(first_error(a), "") << a.raw;
        EXPECT_EQ(column(a, "doc_number"), c.numbers) << c.types << " " << c.ids;
    }
    // With 711 as the last seen id only one document remains. last_doc_id reports its id, 712.
    const Answer a = call("new_documents_get", demo, {demo, "LastDocStorageId", "711"});
    ASSERT_EQ(a.doc["data"].size(), 1u) << a.raw;
    EXPECT_EQ(text_of(cell(a, "type_doc")), "LastDocStorageId");
    EXPECT_EQ(text_of(cell(a, "last_doc_id")), "712");
    EXPECT_EQ(text_of(cell(a, "doc_caption")), "Отгрузка (ТТН) от ГЛХУ \"Озёрный лесхоз\"");
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new StackEnvironment);
    return RUN_ALL_TESTS();
}
