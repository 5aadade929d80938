/*
 * Parses and checks the gateway's JSON requests and turns PostgreSQL results into the client's
 * JSON answers. parse_request first bounds nesting with json_depth_within, then reads the single
 * object inside "server" into a Request, with its params and report rows under one shared count
 * limit. The is_* checks and function_name vet names, tokens and request ids. result_answer writes
 * field names, client types, sizes and rows straight into a string through append_json_string,
 * using column_type and client_value to fit each PostgreSQL type to the client; choose_encoding
 * and compress pick and apply the response coding.
 */
#include "protocol.h"

#include "compressor.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace silva::gateway {

namespace {

using nlohmann::json;

// Type OIDs of the built-in types (fixed across PostgreSQL versions).
constexpr Oid kBool = 16, kBytea = 17, kChar = 18, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25,
              kOid = 26, kJson = 114, kFloat4 = 700, kFloat8 = 701, kBpchar = 1042, kVarchar = 1043,
              kDate = 1082, kTime = 1083, kTimestamp = 1114, kTimestamptz = 1184, kTimetz = 1266,
              kNumeric = 1700, kUuid = 2950, kJsonb = 3802;

// Below this the client widens every text column anyway.
constexpr int kMinTextSize = 250;

// Bytes go to tolower as unsigned char so that non-ASCII bytes are never negative arguments.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Finds an embedded NUL byte, at which a C string would silently end.
bool has_nul(std::string_view s) {
    return s.find('\0') != std::string_view::npos;
}

// An absent key and a JSON null both give an empty string, so callers cannot tell them from "";
// any other non-string type is a ProtocolError.
std::string field_string(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return {};
    }
    if (!it->is_string()) {
        throw ProtocolError(std::string("Неверный формат запроса: поле \"") + key + "\" должно быть строкой");
    }
    auto value = it->get<std::string>();
    if (has_nul(value)) {
        throw ProtocolError(std::string("Неверный формат запроса: недопустимый символ в поле \"") + key +
                            "\"");
    }
    return value;
}

// Strings pass as they are and null becomes a Null parameter. Numbers and booleans become their
// JSON text: 12.5 gives "12.5" and true gives "true". An object with exactly the one key "param"
// holding a string becomes an Expression; arrays and all other shapes are refused.
Param read_param(const json& item) {
    if (item.is_string()) {
        auto text = item.get<std::string>();
        if (has_nul(text)) {
            throw ProtocolError("Неверный формат запроса: недопустимый символ в параметре");
        }
        return {Param::Kind::Value, std::move(text)};
    }
    if (item.is_null()) {
        return {Param::Kind::Null, {}};
    }
    if (item.is_number() || item.is_boolean()) {
        return {Param::Kind::Value, item.dump()};
    }
    if (item.is_object() && item.size() == 1 && item.contains("param") && item["param"].is_string()) {
        auto text = item["param"].get<std::string>();
        if (has_nul(text)) {
            throw ProtocolError("Неверный формат запроса: недопустимый символ в параметре");
        }
        return {Param::Kind::Expression, std::move(text)};
    }
    throw ProtocolError(
        "Неверный формат запроса: параметр должен быть строкой или объектом {\"param\": ...}");
}

const json& field_data(const json& object, const char* key) {
    // at throws the library's own exception when the key is missing; both callers check contains
    // first.
    const auto& holder = object.at(key);
    if (!holder.is_object() || !holder.contains("field_data") || !holder["field_data"].is_array()) {
        throw ProtocolError(std::string("Неверный формат запроса: \"") + key +
                            "\" должен быть объектом с массивом \"field_data\"");
    }
    return holder["field_data"];
}

// The length of a UTF-8 text in characters.
int utf8_length(std::string_view s) {
    // Counts every byte that is not a continuation byte (10xxxxxx): "Да" is four bytes and two
    // characters.
    return static_cast<int>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

bool digits_at(std::string_view v, std::initializer_list<std::size_t> positions) {
    return std::all_of(positions.begin(), positions.end(), [&](std::size_t i) {
        // A position past the end counts as not a digit, so short values fail.
        return i < v.size() && std::isdigit(static_cast<unsigned char>(v[i]));
    });
}

} // namespace

// Counts brackets outside string literals before the recursive parser sees the body, so a deeply
// nested document is refused without parsing it. An escaped quote does not end a string, and a
// closer with no opener is ignored rather than driving depth below zero. With max_depth 2,
// "[[[1]]]" reaches depth 3 and returns false; whether the body is valid JSON is left to the
// parser.
bool json_depth_within(std::string_view body, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : body) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) {
                return false;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

Request parse_request(std::string_view body, const Limits& limits) {
    if (!json_depth_within(body, limits.max_depth)) {
        throw ProtocolError("Неверный формат запроса: слишком глубокая вложенность");
    }
    // With exceptions turned off, a syntax error gives a discarded value instead of throwing.
    const json doc = json::parse(body, nullptr, false);
    if (doc.is_discarded()) {
        throw ProtocolError("Неверный формат запроса: тело запроса не является документом JSON");
    }
    // Exactly one object inside the "server" array is accepted.
    if (!doc.is_object() || !doc.contains("server") || !doc["server"].is_array() ||
        doc["server"].size() != 1 || !doc["server"][0].is_object()) {
        throw ProtocolError("Неверный формат запроса: ожидается {\"server\":[{...}]}");
    }
    const json& o = doc["server"][0];
    Request r;
    r.type_mes = field_string(o, "type_mes");
    r.request_id = field_string(o, "request_id");
    r.shema = field_string(o, "shema");
    r.name_func = field_string(o, "name_func");
    r.type_query = field_string(o, "type_query");
    r.token = field_string(o, "token");
    r.username = field_string(o, "username");
    r.password = field_string(o, "password");

    std::size_t count = 0;
    // Params and report rows share one count: with max_params 100, 60 params and then 50 report
    // rows fail on the 41st row.
    const auto check_count = [&] {
        if (++count > limits.max_params) {
            throw ProtocolError("Слишком много параметров: не более " + std::to_string(limits.max_params));
        }
    };
    if (o.contains("params")) {
        for (const auto& item : field_data(o, "params")) {
            check_count();
            r.params.push_back(read_param(item));
        }
    }
    if (o.contains("params_report")) {
        for (const auto& row : field_data(o, "params_report")) {
            check_count();
            if (!row.is_array()) {
                throw ProtocolError("Неверный формат запроса: строка \"params_report\" должна быть массивом");
            }
            // Each row is kept as its compact JSON text.
            r.report_rows.push_back(row.dump());
        }
    }
    return r;
}

bool is_identifier(std::string_view s) {
    // 63 bytes is the longest name PostgreSQL keeps by default.
    if (s.empty() || s.size() > 63) {
        return false;
    }
    const auto word = [](unsigned char c) { return std::isalnum(c) || c == '_'; };
    // The first character must be a letter or '_', and every one a letter, digit or '_'; c > 0
    // also rejects NUL and, where char is signed, every non-ASCII byte.
    return (std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_') &&
           std::all_of(s.begin(), s.end(),
                       [&](char c) { return word(static_cast<unsigned char>(c)) && c > 0; });
}

// Accepts "name" or "schema.name" where the prefix matches schema ignoring case. It returns the
// name lowercased, or empty when refused. With schema "public", "Public.Get_List" gives
// "get_list", "other.f" gives empty, and "public.a.b" gives empty because "a.b" is no identifier.
std::string function_name(std::string_view name_func, std::string_view schema) {
    std::string_view name = name_func;
    if (const auto dot = name.find('.'); dot != std::string_view::npos) {
        if (!iequals(name.substr(0, dot), schema)) {
            return {};
        }
        name.remove_prefix(dot + 1);
    }
    return is_identifier(name) ? lower(name) : std::string();
}

bool is_read_statement(std::string_view sql) {
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c)) || c == '(') {
            ++i;
        } else if (sql.substr(i, 2) == "--") {
            const auto end = sql.find('\n', i);
            // A line comment without a newline runs to the end of the text.
            i = end == std::string_view::npos ? sql.size() : end + 1;
        } else if (sql.substr(i, 2) == "/*") {
            // Block comments nest in PostgreSQL.
            int level = 0;
            do {
                if (sql.substr(i, 2) == "/*") {
                    ++level;
                    i += 2;
                } else if (sql.substr(i, 2) == "*/") {
                    --level;
                    i += 2;
                } else {
                    ++i;
                }
            } while (level > 0 && i < sql.size());
        } else {
            break;
        }
    }
    std::size_t end = i;
    while (end < sql.size() && std::isalpha(static_cast<unsigned char>(sql[end]))) {
        ++end;
    }
    const auto keyword = lower(sql.substr(i, end - i));
    return keyword == "select" || keyword == "with" || keyword == "values" || keyword == "table";
}

bool is_token(std::string_view token) {
    // Exactly 64 lowercase hex digits; uppercase ones are refused.
    return token.size() == 64 && std::all_of(token.begin(), token.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool is_request_id(std::string_view id) {
    // 8 to 64 characters, each an ASCII letter, digit, '_' or '-'.
    return id.size() >= 8 && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      c == '_' || c == '-';
           });
}

ColumnType column_type(Oid type, int typmod) {
    switch (type) {
    case kInt2:
        return {"ftSmallint", 0};
    case kInt4:
    case kOid:
        return {"ftInteger", 0};
    case kInt8:
        return {"ftLargeint", 0};
    // numeric travels as a float: the client reads it with "." as the decimal
    // separator, and its lists show sums of volumes, not money.
    case kNumeric:
    case kFloat4:
    case kFloat8:
        return {"ftFloat", 0};
    case kBool:
        return {"ftBoolean", 0};
    case kDate:
        return {"ftDate", 0};
    // The client reads ftTimeStamp values with its answer format settings,
    // "yyyy-mm-dd hh:mm:ss".
    case kTimestamp:
    case kTimestamptz:
        return {"ftTimeStamp", 0};
    case kTime:
    case kTimetz:
        return {"ftTime", 0};
    case kVarchar:
    case kBpchar:
        // The typmod of varchar and bpchar includes a four-byte header: varchar(50) has typmod 54
        // and gives 50. An unconstrained one has typmod -1 and gives 0, the unsized case that
        // result_answer widens.
        return {"ftString", typmod > 4 ? typmod - 4 : 0};
    case kBytea:
        return {"ftBlob", 0};
    case kJson:
    case kJsonb:
        return {"ftMemo", 0};
    case kUuid:
        return {"ftGuid", 38};
    default:
        // text, name, char and every other type: a text column.
        return {"ftString", 0};
    }
}

std::string client_value(Oid type, std::string_view v) {
    switch (type) {
    case kBool:
        // PostgreSQL's text form of bool is "t" or "f"; anything but "t" becomes "false".
        return v == "t" ? "true" : "false";
    case kTimestamp:
    case kTimestamptz:
        // "yyyy-mm-dd hh:mm:ss[.ffffff][+zz[:zz]]": the client's format has
        // neither fractions nor a zone; timestamptz values are already in the
        // database session's time zone.
        if (v.size() > 19 && digits_at(v, {0, 3, 5, 8, 11, 14, 17, 18}) && v[10] == ' ') {
            return std::string(v.substr(0, 19));
        }
        return std::string(v);
    case kTime:
    case kTimetz:
        // "hh:mm:ss.ffffff", with or without a zone, keeps only its first eight characters,
        // "hh:mm:ss".
        if (v.size() > 8 && digits_at(v, {0, 1, 3, 4, 6, 7})) {
            return std::string(v.substr(0, 8));
        }
        return std::string(v);
    default:
        return std::string(v);
    }
}

void append_json_string(std::string& out, std::string_view text) {
    static const char* const hex = "0123456789ABCDEF";
    // Written into a local block and appended a block at a time: most
    // characters of a Russian list become six-byte escapes, and appending
    // each piece to the string by itself costs more than making it.
    char block[1024];
    char* w = block;
    // Room left for the longest piece: a surrogate pair and the closing quote.
    char* const full = block + sizeof block - 16;
    const auto escape = [&w](unsigned unit) {
        w[0] = '\\';
        w[1] = 'u';
        w[2] = hex[(unit >> 12) & 15];
        w[3] = hex[(unit >> 8) & 15];
        w[4] = hex[(unit >> 4) & 15];
        w[5] = hex[unit & 15];
        w += 6;
    };
    *w++ = '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        if (w >= full) {
            out.append(block, static_cast<std::size_t>(w - block));
            w = block;
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            if (c == '"' || c == '\\') {
                *w++ = '\\';
                *w++ = static_cast<char>(c);
            } else if (c < 0x20 || c == 0x7F) {
                escape(c);
            } else {
                *w++ = static_cast<char>(c);
            }
            ++p;
            continue;
        }
        // A UTF-8 sequence; the database sends valid UTF-8, anything else
        // becomes U+FFFD.
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        unsigned code = length == 4 ? c & 0x07 : length == 3 ? c & 0x0F : c & 0x1F;
        bool valid = length > 0 && end - p >= length;
        for (int k = 1; valid && k < length; ++k) {
            valid = (p[k] & 0xC0) == 0x80;
            code = (code << 6) | (p[k] & 0x3F);
        }
        if (!valid) {
            escape(0xFFFD);
            ++p;
            continue;
        }
        p += length;
        if (code > 0xFFFF) {
            code -= 0x10000;
            escape(0xD800 + (code >> 10));
            escape(0xDC00 + (code & 0x3FF));
        } else {
            escape(code);
        }
    }
    *w++ = '"';
    out.append(block, static_cast<std::size_t>(w - block));
}

std::string result_answer(const PGresult* result) {
    std::string out;
    result_answer(result, out);
    return out;
}

void result_answer(const PGresult* result, std::string& out) {
    // An unsized text column gets a size wide enough for its longest value, so
    // that the client's fixed-size text field never cuts one. The longest is
    // known only after the rows are written: its place in "field_size" is held
    // by a blank slot wide enough for any length and filled in at the end
    // (blanks between JSON tokens are insignificant).
    constexpr std::size_t kSlot = 12; // '"' + ten digits + '"'
    const int columns = PQnfields(result);
    const int rows = PQntuples(result);
    std::vector<Oid> oids(columns);
    std::vector<std::size_t> slots(columns, 0);
    // Unsized text columns start at kMinTextSize, so a column whose longest value has 180
    // characters still reports 250.
    std::vector<int> longest(columns, kMinTextSize);
    out.clear();
    out += "{\"error\":[],\"field_names\":[";
    for (int c = 0; c < columns; ++c) {
        oids[c] = PQftype(result, c);
        if (c > 0) {
            out += ',';
        }
        append_json_string(out, PQfname(result, c));
    }
    out += "],\"field_type\":[";
    for (int c = 0; c < columns; ++c) {
        if (c > 0) {
            out += ',';
        }
        append_json_string(out, column_type(oids[c], PQfmod(result, c)).name);
    }
    out += "],\"field_size\":[";
    for (int c = 0; c < columns; ++c) {
        if (c > 0) {
            out += ',';
        }
        const auto type = column_type(oids[c], PQfmod(result, c));
        if (std::string_view(type.name) == "ftString" && type.size == 0) {
            // The slot's offset is never 0, because the answer always begins with its header, so a
            // 0 in slots means no slot.
            slots[c] = out.size();
            out.append(kSlot, ' ');
        } else {
            append_json_string(out, std::to_string(type.size));
        }
    }
    out += "],\"data\":[";
    for (int r = 0; r < rows; ++r) {
        out += r > 0 ? ",[" : "[";
        for (int c = 0; c < columns; ++c) {
            if (c > 0) {
                out += ',';
            }
            // SQL NULL becomes JSON null; every other value is written as a JSON string, numbers
            // included.
            if (PQgetisnull(result, r, c)) {
                out += "null";
                continue;
            }
            const std::string_view raw(PQgetvalue(result, r, c),
                                       static_cast<std::size_t>(PQgetlength(result, r, c)));
            // Only bool and time columns are reshaped; unsized text columns also track their
            // longest value in characters.
            switch (oids[c]) {
            case kBool:
            case kTimestamp:
            case kTimestamptz:
            case kTime:
            case kTimetz:
                append_json_string(out, client_value(oids[c], raw));
                break;
            default:
                if (slots[c] != 0) {
                    longest[c] = std::max(longest[c], utf8_length(raw));
                }
                append_json_string(out, raw);
            }
        }
        out += ']';
    }
    out += "]}";
    for (int c = 0; c < columns; ++c) {
        if (slots[c] != 0) {
            const std::string size = '"' + std::to_string(longest[c]) + '"';
            // The quoted number overwrites the start of the blank slot: 300 gives "300", five of
            // the twelve bytes, and the other seven stay blanks.
            out.replace(slots[c], size.size(), size);
        }
    }
}

std::string dump_answer(const json& answer) {
    // Compact output with non-ASCII characters escaped, and invalid UTF-8 replaced by U+FFFD
    // instead of throwing.
    return answer.dump(-1, ' ', true, json::error_handler_t::replace);
}

std::string error_answer(const std::string& message) {
    // The same answer shape, holding only an "error" array with one message.
    return dump_answer(json{{"error", json::array({json{{"mes_type", "Ошибка"}, {"message", message}}})}});
}

// Reads an Accept-Encoding list: each item's coding before ';' is trimmed, and a q value of zero
// or below, or one strtod cannot read, refuses it. gzip wins over deflate whatever their order or
// weights. "deflate, gzip;q=0" gives Deflate, and "br, *" gives None because "*" is not matched.
Encoding choose_encoding(std::string_view accept) {
    bool gzip = false;
    bool deflate = false;
    while (!accept.empty()) {
        const auto comma = accept.find(',');
        std::string_view item = accept.substr(0, comma);
        accept = comma == std::string_view::npos ? std::string_view() : accept.substr(comma + 1);
        std::string_view coding = item.substr(0, item.find(';'));
        while (!coding.empty() && std::isspace(static_cast<unsigned char>(coding.front()))) {
            coding.remove_prefix(1);
        }
        while (!coding.empty() && std::isspace(static_cast<unsigned char>(coding.back()))) {
            coding.remove_suffix(1);
        }
        // "q=0" refuses a coding.
        bool refused = false;
        if (const auto q = item.find("q="); q != std::string_view::npos) {
            refused = std::strtod(std::string(item.substr(q + 2)).c_str(), nullptr) <= 0.0;
        }
        if (refused) {
            continue;
        }
        if (iequals(coding, "gzip")) {
            gzip = true;
        } else if (iequals(coding, "deflate")) {
            deflate = true;
        }
    }
    return gzip ? Encoding::Gzip : deflate ? Encoding::Deflate : Encoding::None;
}

const char* encoding_name(Encoding encoding) {
    // None is named "identity", the HTTP name for no coding.
    return encoding == Encoding::Gzip ? "gzip" : encoding == Encoding::Deflate ? "deflate" : "identity";
}

std::string compress(std::string_view data, Encoding encoding) {
    std::string out;
    Compressor().compress(data, encoding, out);
    return out;
}

} // namespace silva::gateway
