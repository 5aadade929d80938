// silva-cli: the gateway client of the program without windows, for administrators and support.
//
//   silva-cli request [--schema S] [--token T] [--sql] [--report ROW]... FUNC [PARAM...]
//   silva-cli login --url URL --user NAME --password PW [--schema S]
//   silva-cli call --url URL --token T [--schema S] [--sql] [--report ROW]... [--format table|csv|json]
//                  FUNC [PARAM...]
//
// Everything after FUNC is a parameter, even when it begins with "-".

#include "CliOutput.h"
#include "uExchDB.h"
#include "uMessages.h"
#include "uResource.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>
#include <optional>

namespace {

// Bad usage exits with 64; elsewhere 2 means the transport failed, and 1 means a refused login or
// an answer with errors.
constexpr int kExitUsage = 64;

const char* const kUsage =
    "usage: silva-cli request [--schema S] [--token T] [--sql] [--report ROW]... FUNC [PARAM...]\n"
    "       silva-cli login --url URL --user NAME --password PW [--schema S]\n"
    "       silva-cli call --url URL --token T [--schema S] [--sql] [--report ROW]... [--format "
    "table|csv|json]\n"
    "                      FUNC [PARAM...]\n"
    "ROW is a JSON array of texts, one \"params_report\" row, e.g. '[\"[1,2]\",\"x\"]'.\n";

void writeBytes(std::FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    // Each write is flushed at once, so lines on stdout and stderr keep the order in which they
    // were written.
    std::fflush(stream);
}

void writeError(const QString& text) {
    writeBytes(stderr, (text + u'\n').toUtf8());
}

// A usage error prints the reason after "silva-cli: ", then the whole usage text, all to stderr,
// and returns 64.
int usageError(const QString& text) {
    writeError(QStringLiteral("silva-cli: ") + text);
    writeBytes(stderr, kUsage);
    return kExitUsage;
}

// --schema defaults to silva when it is not given, as --format below defaults to table.
const QCommandLineOption kSchema(QStringLiteral("schema"), QStringLiteral("Database schema."),
                                 QStringLiteral("S"), QStringLiteral("silva"));
const QCommandLineOption kToken(QStringLiteral("token"), QStringLiteral("Session token."),
                                QStringLiteral("T"));
const QCommandLineOption kSql(QStringLiteral("sql"), QStringLiteral("FUNC is a whole SQL statement."));
const QCommandLineOption kReport(QStringLiteral("report"),
                                 QStringLiteral("One list-parameter row (JSON array)."),
                                 QStringLiteral("ROW"));
const QCommandLineOption kUrl(QStringLiteral("url"), QStringLiteral("Gateway URL."), QStringLiteral("URL"));
const QCommandLineOption kUser(QStringLiteral("user"), QStringLiteral("User name."), QStringLiteral("NAME"));
const QCommandLineOption kPassword(QStringLiteral("password"), QStringLiteral("Password."),
                                   QStringLiteral("PW"));
const QCommandLineOption kFormat(QStringLiteral("format"), QStringLiteral("table, csv or json."),
                                 QStringLiteral("F"), QStringLiteral("table"));

// Fixes the request id so that documents can be compared byte for byte.
QCommandLineOption requestIdOption() {
    QCommandLineOption option(QStringLiteral("request-id"), QStringLiteral("Fixed request id."),
                              QStringLiteral("ID"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    return option;
}

// Parses the arguments after the command name; false when the command is done already (a usage
// message or the help).
bool parse(QCommandLineParser& parser, const QStringList& arguments, const QList<QCommandLineOption>& options,
           int& exitCode) {
    // Once FUNC is seen, everything after it is positional, so a parameter such as -5 is not taken
    // for an option.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // Single-dash words such as -token are read as long options, not as bundles of one-letter
    // flags.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(options);
    // --help is added to each parser, and when set it prints the shared usage text to stdout with
    // exit code 0 instead of Qt's generated help.
    const QCommandLineOption help = parser.addHelpOption();
    if (!parser.parse(arguments)) {
        exitCode = usageError(parser.errorText());
        return false;
    }
    if (parser.isSet(help)) {
        writeBytes(stdout, kUsage);
        exitCode = 0;
        return false;
    }
    return true;
}

std::optional<QString> missingOption(const QCommandLineParser& parser,
                                     const QList<QCommandLineOption>& required) {
    for (const QCommandLineOption& option : required) {
        if (!parser.isSet(option)) {
            // The check stops at the first missing option in the order given and names it by its
            // first name, e.g. "--url is required".
            return QStringLiteral("--") + option.names().first() + QStringLiteral(" is required");
        }
    }
    return std::nullopt;
}

// Fills an ordinary call from FUNC, the parameters, --sql and the --report rows.
std::optional<QString> fillCall(const QCommandLineParser& parser, TDBHTTP& call) {
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        return QStringLiteral("FUNC is missing");
    }
    call.type_mes = QStringLiteral("request");
    call.shema = parser.value(kSchema);
    // The first positional argument is the function, and the rest become parameters 0, 1 and so on
    // in order. For example, "f a b" puts a in parameter 0 and b in parameter 1.
    call.name_func = positional.first();
    call.token = parser.value(kToken);
    for (int i = 1; i < positional.size(); ++i) {
        call.Params_Func(i - 1).field_data = positional[i];
    }
    const QStringList rows = parser.values(kReport);
    // Each --report option fills its own report row r, in the order given on the command line. A
    // row that is not a JSON array of texts stops the whole command with a usage error.
    for (int r = 0; r < rows.size(); ++r) {
        const QJsonDocument row = QJsonDocument::fromJson(rows[r].toUtf8());
        if (!row.isArray()) {
            return QStringLiteral("--report %1: not a JSON array").arg(rows[r]);
        }
        const QJsonArray values = row.array();
        // The row exists even when it is empty: it is sent as an empty inner array.
        TParamFuncRep& rep = call.Params_FuncRep(r);
        for (int k = 0; k < values.size(); ++k) {
            if (!values[k].isString()) {
                return QStringLiteral("--report %1: values must be texts").arg(rows[r]);
            }
            rep.field_data->SetItem(k, values[k].toString());
        }
    }
    // With --sql the call is sent as a whole SQL statement; otherwise it is an ordinary query.
    call.type_query = parser.isSet(kSql) ? QStringLiteral("sql") : QStringLiteral("query");
    return std::nullopt;
}

int runRequest(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption requestId = requestIdOption();
    int exitCode = 0;
    if (!parse(parser, arguments, {kSchema, kToken, kSql, kReport, requestId}, exitCode)) {
        return exitCode;
    }
    TDBHTTP call;
    if (const std::optional<QString> error = fillCall(parser, call)) {
        return usageError(*error);
    }
    // A given --request-id makes repeated runs produce the same document byte for byte; without
    // it, GenerateRequest_ID(12) supplies the id.
    call.request_id = parser.isSet(requestId) ? parser.value(requestId) : TDBHTTP::GenerateRequest_ID(12);
    QByteArray document;
    call.CreateRequest(call, document);
    // The request command only builds the document and prints it; nothing is sent, so it needs no
    // URL.
    writeBytes(stdout, document + '\n');
    return 0;
}

int runLogin(const QStringList& arguments) {
    QCommandLineParser parser;
    int exitCode = 0;
    if (!parse(parser, arguments, {kUrl, kUser, kPassword, kSchema}, exitCode)) {
        return exitCode;
    }
    // Of the options this command takes, only --schema may be left out, and it then takes its
    // default.
    if (const std::optional<QString> missing = missingOption(parser, {kUrl, kUser, kPassword})) {
        return usageError(*missing);
    }
    const QString token = TResource::Authorisation(parser.value(kUser), parser.value(kPassword),
                                                   parser.value(kUrl), parser.value(kSchema));
    // The text "ErrorResponse" marks a failed transport, whose message has already been shown, and
    // exits with 2. An empty token means the credentials were refused.
    if (token == QStringLiteral("ErrorResponse")) {
        return 2; // the transport has said why
    }
    if (token.isEmpty()) {
        writeError(QStringLiteral("Неверный логин или пароль"));
        return 1;
    }
    writeBytes(stdout, (token + u'\n').toUtf8());
    return 0;
}

int runCall(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption requestId = requestIdOption();
    int exitCode = 0;
    if (!parse(parser, arguments, {kUrl, kToken, kSchema, kSql, kReport, kFormat, requestId}, exitCode)) {
        return exitCode;
    }
    if (const std::optional<QString> missing = missingOption(parser, {kUrl, kToken})) {
        return usageError(*missing);
    }
    const QString format = parser.value(kFormat);
    // The format is checked before the call is sent, so a bad value costs no round trip.
    if (!QStringList{QStringLiteral("table"), QStringLiteral("csv"), QStringLiteral("json")}.contains(
            format)) {
        return usageError(QStringLiteral("--format must be table, csv or json"));
    }
    TDBHTTP call;
    if (const std::optional<QString> error = fillCall(parser, call)) {
        return usageError(*error);
    }
    call.request_id = parser.isSet(requestId) ? parser.value(requestId) : TDBHTTP::GenerateRequest_ID(12);
    QByteArray document;
    call.CreateRequest(call, document);
    QByteArray answer;
    call.HttpRequest(parser.value(kUrl), document, answer);
    // An empty answer is treated as a transport failure with exit 2; any other answer, even one
    // that carries errors, goes to printCallAnswer.
    if (answer.isEmpty()) {
        return 2; // the transport has said why
    }
    return printCallAnswer(answer, format);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("silva-cli"));
    // Messages that the program shows in a box go to stderr here, prefixed with their caption.
    TStderrMessageHandler stderrMessages;
    const ScopedMessageHandler messages(&stderrMessages);

    const QStringList arguments = QCoreApplication::arguments();
    const QString command = arguments.value(1);
    // The parser takes the program name first; the command word itself is not an argument.
    const QStringList rest = QStringList{arguments.value(0)} + arguments.mid(2);
    if (command == QStringLiteral("request")) {
        return runRequest(rest);
    }
    if (command == QStringLiteral("login")) {
        return runLogin(rest);
    }
    if (command == QStringLiteral("call")) {
        return runCall(rest);
    }
    // Help is recognised only as the first word. A missing or unknown command prints the usage to
    // stderr and exits with 64.
    if (command == QStringLiteral("--help") || command == QStringLiteral("-h") ||
        command == QStringLiteral("help")) {
        writeBytes(stdout, kUsage);
        return 0;
    }
    writeBytes(stderr, kUsage);
    return kExitUsage;
}
