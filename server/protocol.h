// The gateway's wire protocol: reading a request document, checking names and
// statements, and writing answers. Pure functions, so that every rule here is
// tested without a database.
#pragma once

#include <libpq-fe.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace silva::gateway {

// A request that breaks the protocol; the text is shown to the user.
class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One entry of "params": a value bound as a parameter, an SQL expression
// ({"param": ...}, spliced into the argument list) or a JSON null.
struct Param {
    enum class Kind { Value, Expression, Null };
    Kind kind = Kind::Value;
    std::string text;
};

struct Request {
    std::string type_mes;
    std::string request_id;
    std::string shema;
    std::string name_func;
    std::string type_query;
    std::string token;
    std::string username;
    std::string password;
    std::vector<Param> params;
    // Each row of "params_report" as JSON text; the called function receives
    // it as one jsonb argument after the "params" arguments.
    std::vector<std::string> report_rows;
};

struct Limits {
    std::size_t max_depth = 32;
    std::size_t max_params = 1000;
};

// Whether no array or object in the document nests deeper than max_depth.
// Counted on the raw text before parsing, so a hostile document costs one pass.
bool json_depth_within(std::string_view body, std::size_t max_depth);

// Throws ProtocolError for anything but {"server":[{...}]} with string fields.
Request parse_request(std::string_view body, const Limits& limits);

// The bare function name of name_func: an optional "<schema>." prefix removed,
// lower case, a plain identifier. Empty when name_func is anything else.
std::string function_name(std::string_view name_func, std::string_view schema);

// Whether a plain identifier: a letter or underscore, then letters, digits and
// underscores, at most 63 characters.
bool is_identifier(std::string_view s);

// Whether an SQL text begins, after blanks, comments and opening parentheses,
// with a reading keyword (SELECT, WITH, VALUES, TABLE). What follows is left
// to the database, which runs the statement READ ONLY.
bool is_read_statement(std::string_view sql);

// A session token as the login hands it out: 64 lower-case hex digits.
bool is_token(std::string_view token);

// A request id the gateway records answers under: 8 to 64 letters, digits,
// "_" or "-" (the client sends 12 letters and digits). Anything else is run
// without a record rather than refused.
bool is_request_id(std::string_view id);

// The client's dataset type and size of a column of the given PostgreSQL type.
struct ColumnType {
    const char* name;
    int size; // varchar/bpchar length; 0 when not a sized text
};
ColumnType column_type(Oid type, int typmod);

// A value as the client reads it: booleans "true"/"false", timestamps
// "yyyy-mm-dd hh:mm:ss" and times "hh:mm:ss" without fractions or time zone.
std::string client_value(Oid type, std::string_view value);

// Appends text to out as a JSON string in 7-bit ASCII: quotation mark,
// backslash and control characters escaped, everything above U+007F as \u
// escapes (UTF-16 surrogate pairs above U+FFFF).
void append_json_string(std::string& out, std::string_view text);

// The whole answer document for a query result: an empty error list and the
// result-set keys. Written directly rather than through a JSON tree, in one
// pass over the rows: a list of ten thousand rows is the common large answer.
// The second form writes into out, reusing its memory.
std::string result_answer(const PGresult* result);
void result_answer(const PGresult* result, std::string& out);

// A whole answer document, 7-bit ASCII (non-ASCII as \u escapes).
std::string error_answer(const std::string& message);
std::string dump_answer(const nlohmann::json& answer);

enum class Encoding { None, Gzip, Deflate };
// gzip or deflate as the client accepts them; never brotli, which the client
// advertises but cannot read.
Encoding choose_encoding(std::string_view accept_encoding);
// data compressed in the encoding (not None); see Compressor for repeated use.
std::string compress(std::string_view data, Encoding encoding);
const char* encoding_name(Encoding encoding);

} // namespace silva::gateway
