// The gateway's protocol rules, without a database.
#include "answer_buffers.h"
#include "protocol.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace silva::gateway;

// Each case pairs a requested name with what function_name answers for schema "silva": a bare
// identifier, or one prefixed by that schema in any letter case, comes back lowercased and without
// the prefix. Any other schema, a second dot, punctuation, spaces, a leading digit, non-ASCII
// bytes or an empty name give the empty string.
TEST(Protocol, FunctionNamesAreBareIdentifiersOfTheSchema) {
    // The last two cases set the length bound: 63 characters pass unchanged, 64 are refused.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"get_datauser", "get_datauser"},
        {"silva.get_datauser", "get_datauser"},
        {"SILVA.Get_DataUser", "get_datauser"},
        {"_x1", "_x1"},
        {"silva_auth.login", ""},
        {"pg_catalog.pg_sleep", ""},
        {"public.f", ""},
        {"silva.a.b", ""},
        {"get_datauser(); DROP TABLE silva.users; --", ""},
        {"get_datauser()", ""},
        {"\"get_datauser\"", ""},
        {"get datauser", ""},
        {"1abc", ""},
        {"", ""},
        {"silva.", ""},
        {"\xD0\xB8\xD0\xBC\xD1\x8F", ""},
        {std::string(64, 'a'), ""},
        {std::string(63, 'a'), std::string(63, 'a')},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(function_name(input, "silva"), expected) << input;
    }
}

// is_request_id accepts only letters, digits, underscore and hyphen. In these cases lengths 12 and
// 64 pass while 5 and 65 fail, and a space, quote, newline, embedded NUL or multibyte byte
// anywhere refuses the id.
TEST(Protocol, RequestIdsRecordedAreTheClientsKindOnly) {
    // The NUL case is built with an explicit length of 12, since the literal alone would stop at
    // the NUL and test only the eight bytes before it.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"aB3xK9mQ2zLp", true}, // as the client makes them
        {"Req000000001", true},
        {"retry_1-abcd", true},
        {std::string(64, 'a'), true},
        {std::string(65, 'a'), false},
        {"short", false},
        {"", false},
        {"aB3xK9mQ 2zL", false},
        {"aB3xK9mQ'2zL", false},
        {"aB3xK9mQ\n2zL", false},
        {"\xD0\xB8\xD0\xBC\xD1\x8F\xD0\xB8\xD0\xBC", false},
        {std::string("aB3xK9mQ\0zLp", 12), false},
    };
    for (const auto& [id, recorded] : cases) {
        EXPECT_EQ(is_request_id(id), recorded) << id;
    }
}

// is_read_statement skips leading whitespace, line comments, nested block comments and opening
// parentheses. It then accepts only a statement that begins with SELECT, WITH, VALUES or TABLE as
// a whole word in any case, so "SELECTED" fails.
TEST(Protocol, OnlyReadingStatementsPassTheKeywordGate) {
    // An unterminated block comment, an empty text and a text that is only a comment all fail,
    // since no keyword is reached.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"SELECT 1", true},
        {"  select current_date as actual_date", true},
        {"\n-- comment\nSELECT 1", true},
        {"/* a /* nested */ comment */ WITH x AS (SELECT 1) SELECT * FROM x", true},
        {"((SELECT 1))", true},
        {"VALUES (1)", true},
        {"TABLE silva.organizations", true},
        {"UPDATE silva.organizations SET short_name = ''", false},
        {"DELETE FROM silva.organizations", false},
        {"INSERT INTO x VALUES (1)", false},
        {"CREATE TABLE x (a int)", false},
        {"DROP TABLE silva.organizations", false},
        {"COMMIT", false},
        {"SET ROLE silva_owner", false},
        {"RESET ROLE", false},
        {"PREPARE p AS SELECT 1", false},
        {"COPY silva.organizations TO STDOUT", false},
        {"SELECTED", false},
        {"/* unterminated SELECT 1", false},
        {"", false},
        {"-- SELECT 1", false},
    };
    for (const auto& [sql, expected] : cases) {
        EXPECT_EQ(is_read_statement(sql), expected) << sql;
    }
}

// Depth counts braces and brackets together. The document on the next line opens object, array,
// object, object, array, object, so it reaches 6: it passes a limit of 6 but not 5.
TEST(Protocol, NestingDepthIsCountedOutsideStrings) {
    EXPECT_TRUE(json_depth_within(R"({"server":[{"params":{"field_data":[{"param":"x"}]}}]})", 6));
    EXPECT_FALSE(json_depth_within(R"({"server":[{"params":{"field_data":[{"param":"x"}]}}]})", 5));
    // Brackets inside a string value, an escaped quote included, do not count, leaving the depth
    // at 1.
    EXPECT_TRUE(json_depth_within(R"({"a":"[[[[[[[[\"[[[["})", 1));
    // A hundred unclosed brackets fail a limit of 32, so the check does not need a complete
    // document.
    EXPECT_FALSE(json_depth_within(std::string(100, '['), 32));
}

// parse_request reads the single element of "server". Each field_data entry becomes a Param by its
// JSON kind: a string is a Value, an object with "param" is an Expression holding its text, and
// null is Null.
TEST(Protocol, RequestDocumentIsRead) {
    const auto r = parse_request(
        R"({"server":[{"type_mes":"request","request_id":"AbC","shema":"silva","name_func":"appform_get",)"
        R"("type_query":"query","token":"t","params":{"field_data":["17","",{"param":"NULL::silva.appforms"},null]},)"
        R"("params_report":{"field_data":[["1",["a","b"]]]}}]})",
        Limits{});
    EXPECT_EQ(r.type_mes, "request");
    EXPECT_EQ(r.request_id, "AbC");
    EXPECT_EQ(r.name_func, "appform_get");
    ASSERT_EQ(r.params.size(), 4u);
    EXPECT_EQ(r.params[0].kind, Param::Kind::Value);
    EXPECT_EQ(r.params[0].text, "17");
    // An empty string stays a Value with empty text and is not taken as null.
    EXPECT_EQ(r.params[1].text, "");
    EXPECT_EQ(r.params[2].kind, Param::Kind::Expression);
    EXPECT_EQ(r.params[2].text, "NULL::silva.appforms");
    EXPECT_EQ(r.params[3].kind, Param::Kind::Null);
    ASSERT_EQ(r.report_rows.size(), 1u);
    // Each row of params_report is kept as its compact JSON text, nested arrays included, not as
    // parsed values.
    EXPECT_EQ(r.report_rows[0], R"(["1",["a","b"]])");
}

// Each body must raise ProtocolError. The cases cover text that is not JSON, a top level that is
// not an object, and "server" that is not an array of exactly one object. They also cover fields
// of the wrong JSON type, a param object with an extra key, and a nested array among the
// parameters. The rest are a report row that is not an array, a NUL character inside a string, and
// bytes that are not valid UTF-8.
TEST(Protocol, MalformedRequestsAreRefused) {
    const std::vector<std::string> cases = {
        "",
        "{",
        "[]",
        "null",
        R"({"server":{}})",
        R"({"server":[]})",
        R"({"server":[{}, {}]})",
        R"({"server":[1]})",
        R"({"server":[{"name_func":5}]})",
        R"({"server":[{"token":["x"]}]})",
        R"({"server":[{"params":["x"]}]})",
        R"({"server":[{"params":{"field_data":"x"}}]})",
        R"({"server":[{"params":{"field_data":[{"param":1}]}}]})",
        R"({"server":[{"params":{"field_data":[{"param":"x","other":"y"}]}}]})",
        R"({"server":[{"params":{"field_data":[["x"]]}}]})",
        R"({"server":[{"params_report":{"field_data":["x"]}}]})",
        R"({"server":[{"params":{"field_data":["a\u0000b"]}}]})",
        R"({"server":[{"name_func":"a\u0000b"}]})",
        "{\"server\":[{\"name_func\":\"\xff\xfe\"}]}",
    };
    for (const auto& body : cases) {
        EXPECT_THROW(parse_request(body, Limits{}), ProtocolError) << body;
    }
}

// The body holds 11 string parameters, and the second field of Limits caps their count, so a cap
// of 11 passes and 10 throws.
TEST(Protocol, ParameterCountIsLimited) {
    std::string body = R"({"server":[{"params":{"field_data":[)";
    for (int i = 0; i < 11; ++i) {
        body += (i ? ",\"x\"" : "\"x\"");
    }
    body += "]}}]}";
    EXPECT_NO_THROW(parse_request(body, Limits{32, 11}));
    EXPECT_THROW(parse_request(body, Limits{32, 10}), ProtocolError);
}

TEST(Protocol, ColumnTypesMapToDatasetTypes) {
    struct Case {
        Oid oid;
        int typmod;
        std::string type;
        int size;
    };
    // For the two sized string cases the expected size is the typmod less 4: 24 gives 20 and 7
    // gives 3. A typmod of -1 gives size 0, the GUID type has a fixed 38, and the last OID comes
    // out as ftString.
    const std::vector<Case> cases = {
        {21, -1, "ftSmallint", 0},    {23, -1, "ftInteger", 0}, {20, -1, "ftLargeint", 0},
        {1700, -1, "ftFloat", 0},     {700, -1, "ftFloat", 0},  {701, -1, "ftFloat", 0},
        {16, -1, "ftBoolean", 0},     {1082, -1, "ftDate", 0},  {1114, -1, "ftTimeStamp", 0},
        {1184, -1, "ftTimeStamp", 0}, {1083, -1, "ftTime", 0},  {1043, 24, "ftString", 20},
        {1043, -1, "ftString", 0},    {1042, 7, "ftString", 3}, {25, -1, "ftString", 0},
        {17, -1, "ftBlob", 0},        {3802, -1, "ftMemo", 0},  {114, -1, "ftMemo", 0},
        {2950, -1, "ftGuid", 38},     {600, -1, "ftString", 0},
    };
    for (const auto& c : cases) {
        const auto t = column_type(c.oid, c.typmod);
        EXPECT_EQ(t.name, c.type) << c.oid;
        EXPECT_EQ(t.size, c.size) << c.oid;
    }
}

// client_value depends on the OID as well as the text: "t" becomes "true" only for the boolean OID
// and stays "t" for text. Timestamps and times lose fractional seconds and zone offsets, while
// "infinity", dates and numeric digits pass through unchanged.
TEST(Protocol, ValuesAreWrittenAsTheClientReadsThem) {
    const std::vector<std::tuple<Oid, std::string, std::string>> cases = {
        {16, "t", "true"},
        {16, "f", "false"},
        {1114, "2024-01-05 10:05:03", "2024-01-05 10:05:03"},
        {1114, "2024-01-05 10:05:03.456", "2024-01-05 10:05:03"},
        {1184, "2024-01-05 10:05:03.456+03", "2024-01-05 10:05:03"},
        {1184, "2024-01-05 10:05:03+05:30", "2024-01-05 10:05:03"},
        {1114, "infinity", "infinity"},
        {1083, "10:05:03.5", "10:05:03"},
        {1266, "10:05:03+03", "10:05:03"},
        {1082, "2024-01-05", "2024-01-05"},
        {1700, "12.500", "12.500"},
        {25, "t", "t"},
    };
    for (const auto& [oid, in, out] : cases) {
        EXPECT_EQ(client_value(oid, in), out) << oid << " " << in;
    }
}

TEST(Protocol, AnswersAreSevenBitAscii) {
    const auto answer = error_answer("Ошибка: \"кавычки\" и \\ путь");
    for (const char c : answer) {
        EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
    }
    EXPECT_NE(answer.find("\\u041e"), std::string::npos);
    const auto back = nlohmann::json::parse(answer);
    EXPECT_EQ(back["error"][0]["message"], "Ошибка: \"кавычки\" и \\ путь");
    EXPECT_EQ(back["error"][0]["mes_type"], "Ошибка");
}

TEST(Protocol, JsonStringsAreSevenBitAndReadBackUnchanged) {
    const std::vector<std::string> cases = {
        "",
        "plain",
        "quote \" and backslash \\",
        "tab\tnew\nline\x01\x7f",
        "Ёлка-ёж, «кавычки»",
        "emoji \xF0\x9F\x8C\xB2 tree",
        "C:\\Temp\\file.txt",
    };
    for (const auto& text : cases) {
        std::string out;
        append_json_string(out, text);
        for (const char c : out) {
            ASSERT_LT(static_cast<unsigned char>(c), 0x80u) << text;
        }
        EXPECT_EQ(nlohmann::json::parse(out).get<std::string>(), text) << out;
    }
    std::string broken;
    append_json_string(broken, "a\xD0");
    EXPECT_EQ(broken, "\"a\\uFFFD\"");
    std::string cyrillic;
    // A two-byte UTF-8 character is escaped as its code point in four hex digits.
    append_json_string(cyrillic, "И");
    EXPECT_EQ(cyrillic, "\"\\u0418\"");
}

// choose_encoding prefers gzip whenever the header offers it, whatever the order, and takes
// deflate otherwise. It never picks br, honours q=0 as a refusal and matches names in any case; an
// empty header or identity alone gives None.
TEST(Protocol, EncodingIsGzipOrDeflateNeverBrotli) {
    const std::vector<std::pair<std::string, Encoding>> cases = {
        {"deflate, gzip, br", Encoding::Gzip},
        {"br", Encoding::None},
        {"deflate", Encoding::Deflate},
        {"br, deflate", Encoding::Deflate},
        {"gzip;q=0, deflate", Encoding::Deflate},
        {"GZIP", Encoding::Gzip},
        {"", Encoding::None},
        {"identity", Encoding::None},
    };
    for (const auto& [header, expected] : cases) {
        EXPECT_EQ(choose_encoding(header), expected) << header;
    }
}

// Two thousand short, repetitive rows give a text that must shrink below a quarter of its size and
// inflate back byte for byte.
TEST(Protocol, CompressedAnswersInflateBack) {
    std::string text;
    for (int i = 0; i < 2000; ++i) {
        text += "[\"" + std::to_string(i) + "\",\"\\u0410\"],";
    }
    // Both encodings are checked against zlib's own inflate.
    for (const auto encoding : {Encoding::Gzip, Encoding::Deflate}) {
        const auto packed = compress(text, encoding);
        EXPECT_LT(packed.size(), text.size() / 4);
        z_stream z{};
        // In zlib, window bits of 15 plus 16 expect a gzip wrapper and plain 15 a zlib wrapper,
        // matching the two encodings.
        ASSERT_EQ(inflateInit2(&z, encoding == Encoding::Gzip ? 15 + 16 : 15), Z_OK);
        // The output buffer is 16 bytes larger than the text so that one inflate call with
        // Z_FINISH can reach Z_STREAM_END.
        std::string out(text.size() + 16, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
        z.avail_in = static_cast<uInt>(packed.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
        // total_out trims the buffer to the bytes actually produced.
        out.resize(z.total_out);
        inflateEnd(&z);
        EXPECT_EQ(out, text);
    }
}

namespace {

// The same inflation as the test above, as a helper. It uses EXPECT rather than ASSERT because
// gtest's fatal assertions compile only in functions returning void.
std::string inflated(const std::string& packed, Encoding encoding, std::size_t size) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, encoding == Encoding::Gzip ? 15 + 16 : 15), Z_OK);
    std::string out(size + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

} // namespace

// Text that does not shrink (already packed data in a column) needs more room
// than a list; one compressor serves answers of both kinds in turn.
TEST(Protocol, IncompressibleAndListAnswersInflateBackThroughOneCompressor) {
    // A fixed seed keeps the noise the same on each run, and each byte takes the low eight bits of
    // a 32-bit draw.
    std::mt19937 random(7);
    std::string noise(300000, '\0');
    for (auto& c : noise) {
        c = static_cast<char>(random());
    }
    std::string list;
    for (int i = 0; i < 5000; ++i) {
        list += "[\"" + std::to_string(i) + "\",\"\\u0410\"],";
    }
    Compressor compressor;
    std::string packed;
    for (const auto encoding : {Encoding::Gzip, Encoding::Deflate}) {
        // Noise, then the list, then noise again means each answer is compressed right after one
        // of the other kind, through the same compressor and into the same packed string.
        for (const std::string* text : {&noise, &list, &noise}) {
            compressor.compress(*text, encoding, packed);
            EXPECT_EQ(inflated(packed, encoding, text->size()), *text);
        }
    }
}

// A result as libpq hands it over, built without a database.
struct FakeResult {
    // The result is freed with PQclear when the fake goes out of scope.
    std::unique_ptr<PGresult, decltype(&PQclear)> result{PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK),
                                                         &PQclear};
    // Each cell is set by PQsetvalue, and a null pointer is passed with length -1, which libpq
    // stores as SQL NULL.
    FakeResult(std::vector<PGresAttDesc> columns, const std::vector<std::vector<const char*>>& rows) {
        PQsetResultAttrs(result.get(), static_cast<int>(columns.size()), columns.data());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                const char* v = rows[r][c];
                PQsetvalue(result.get(), static_cast<int>(r), static_cast<int>(c), const_cast<char*>(v),
                           v == nullptr ? -1 : static_cast<int>(std::strlen(v)));
            }
        }
    }
};

TEST(Protocol, ResultAnswerSizesUnsizedTextByItsLongestValue) {
    // The fields fill PGresAttDesc in order: name, table OID, column number, format 0 for text,
    // type OID, type length -1, typmod.
    const auto column = [](const char* name, Oid type, int typmod) {
        return PGresAttDesc{const_cast<char*>(name), 0, 0, 0, type, -1, typmod};
    };
    // Three hundred two-byte characters make a value of 600 bytes.
    std::string long_cyrillic;
    for (int i = 0; i < 300; ++i) {
        long_cyrillic += "\xD0\x96"; // Ж: one character, two bytes
    }
    const std::vector<PGresAttDesc> columns = {column("note", 25, -1), column("code", 1043, 14),
                                               column("id", 23, -1), column("short", 25, -1),
                                               column("flag", 16, -1)};
    struct Case {
        std::string what;
        std::vector<std::vector<const char*>> rows;
        nlohmann::json sizes;
    };
    // With no rows or only short values, unsized text columns report "250", the varchar with
    // typmod 14 reports "10" (14 less 4), and the integer and boolean columns report "0".
    const std::vector<Case> cases = {
        {"no rows", {}, {"250", "10", "0", "250", "0"}},
        {"short values and nulls",
         {{"a", "b", "1", nullptr, "t"}, {nullptr, nullptr, nullptr, "x", "f"}},
         {"250", "10", "0", "250", "0"}},
        {"a long value among short ones",
         {{"a", "b", "1", "x", "t"}, {long_cyrillic.c_str(), "c", "2", "y", "f"}, {"b", "d", "3", "z", "t"}},
         {"300", "10", "0", "250", "0"}},
    };
    // One output string serves every case, so each call must replace what the previous case wrote.
    // The last check compares it with the overload that returns a fresh string.
    std::string reused;
    for (const auto& c : cases) {
        const FakeResult fake(columns, c.rows);
        result_answer(fake.result.get(), reused);
        // Parsing without exceptions lets a malformed answer be reported with its text instead of
        // aborting the test.
        const auto doc = nlohmann::json::parse(reused, nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << c.what << ": " << reused;
        // In the third case the note column's size rises to 300, the character count of its
        // longest value rather than its 600 bytes, while the other text column keeps 250.
        EXPECT_EQ(doc["field_size"], c.sizes) << c.what;
        EXPECT_EQ(doc["field_names"], nlohmann::json({"note", "code", "id", "short", "flag"})) << c.what;
        ASSERT_EQ(doc["data"].size(), c.rows.size()) << c.what;
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            const char* note = c.rows[r][0];
            // A null cell comes out as JSON null, and a boolean as the string "true" or "false".
            EXPECT_EQ(doc["data"][r][0], note == nullptr ? nlohmann::json() : nlohmann::json(note)) << c.what;
            EXPECT_EQ(doc["data"][r][4], std::string(c.rows[r][4]) == "t" ? "true" : "false") << c.what;
        }
        EXPECT_EQ(reused, result_answer(fake.result.get())) << c.what;
    }
}

// AnswerBuffers, with a 4 MiB limit, hands out Sets of text and packed strings. A released set
// goes back to the idle list emptied but with its capacity, unless it is too large to keep.
TEST(Protocol, AnswerBuffersKeepTheirMemoryWithinTheLimit) {
    AnswerBuffers buffers(4 * 1024 * 1024);
    const AnswerBuffers::Set* first = nullptr;
    {
        // The set is returned when its handle leaves the block.
        const auto set = buffers.acquire();
        first = set.get();
        set->text.assign(1024 * 1024, 'x');
        set->packed.assign(1000, 'y');
    }
    EXPECT_EQ(buffers.idle_count(), 1u);
    {
        // The same memory again, empty.
        const auto set = buffers.acquire();
        EXPECT_EQ(set.get(), first);
        EXPECT_TRUE(set->text.empty());
        EXPECT_TRUE(set->packed.empty());
        EXPECT_GE(set->text.capacity(), 1024u * 1024u);
        // Two at once: the second is a new set, and both come back.
        const auto other = buffers.acquire();
        EXPECT_NE(other.get(), first);
        other->text.assign(1024 * 1024, 'z');
    }
    EXPECT_EQ(buffers.idle_count(), 2u);
    {
        // A huge answer's set is not kept: its memory goes back.
        const auto a = buffers.acquire();
        const auto b = buffers.acquire();
        const auto c = buffers.acquire();
        c->text.assign(8 * 1024 * 1024, 'h');
    }
    // Sets a and b take the two idle sets and return them. Set c is new and grew to 8 MiB, past
    // the 4 MiB limit, so the idle count stays at 2.
    EXPECT_EQ(buffers.idle_count(), 2u);
}
