// The request document and the small protocol functions: what reaches the gateway byte for byte.

#include "uExchDB.h"

#include <QJsonDocument>
#include <QSet>
#include <QTemporaryFile>
#include <QtTest>

using Rows = QList<QStringList>;
// Registers Rows as a metatype so it can serve as a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(Rows)

namespace {

// Holds 62 distinct characters: letters of both cases and digits. Every request id must be drawn
// from these characters.
const QString kAlphabet = QStringLiteral("ABCDEFGHIJKLMabcdefghijklm0123456789NOPQRSTUVWXYZnopqrstuvwxyz");

// Builds a request whose header fields are fixed, so that its document starts with Head(func).
// Params_Func(i) grows the list to reach index i. Each report row is filled cell by cell through
// SetItem.
TDBHTTP OrdinaryCall(const QString& func, const QStringList& params, const Rows& reports) {
    TDBHTTP request;
    request.type_mes = QStringLiteral("request");
    request.request_id = QStringLiteral("AbC0dE1fG2hI");
    request.shema = QStringLiteral("silva");
    request.name_func = func;
    request.token = QStringLiteral("tok");
    for (int i = 0; i < params.size(); ++i) {
        request.Params_Func(i).field_data = params[i];
    }
    for (int r = 0; r < reports.size(); ++r) {
        for (int k = 0; k < reports[r].size(); ++k) {
            request.Params_FuncRep(r).field_data->SetItem(k, reports[r][k]);
        }
    }
    request.type_query = QStringLiteral("query");
    return request;
}

// The expected document up to the token, without the closing braces. The keys come in the order
// CreateRequest writes them, with type_query ahead of token even though it is set after it. Each
// test row appends its params keys and then "}]}".
QByteArray Head(const QByteArray& func) {
    return "{\"server\":[{\"type_mes\":\"request\",\"request_id\":\"AbC0dE1fG2hI\",\"shema\":\"silva\","
           "\"name_func\":\"" +
           func + "\",\"type_query\":\"query\",\"token\":\"tok\"";
}

} // namespace

class TestRequest : public QObject {
    Q_OBJECT

private slots:
    void createRequest_data() {
        QTest::addColumn<QString>("func");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<Rows>("reports");
        QTest::addColumn<QByteArray>("expected");

        // With no parameters, the "params" key is left out entirely.
        QTest::newRow("no params") << "sprav_get" << QStringList{} << Rows{} << Head("sprav_get") + "}]}";
        // One empty parameter still gives params with [""], so an empty list and a list holding
        // one empty text produce different documents.
        QTest::newRow("one empty param") << "sprav_get" << QStringList{QString()} << Rows{}
                                         << Head("sprav_get") + ",\"params\":{\"field_data\":[\"\"]}}]}";
        // A value beginning with "~" becomes an object {"param": rest}, with the tilde removed. A
        // lone "~" gives an empty param.
        QTest::newRow("typed null")
            << "silva.lengths_get" << QStringList{"~NULL::silva.v_lengths"} << Rows{}
            << Head("silva.lengths_get") +
                   ",\"params\":{\"field_data\":[{\"param\":\"NULL::silva.v_lengths\"}]}}]}";
        QTest::newRow("lone tilde") << "f" << QStringList{"~"} << Rows{}
                                    << Head("f") + ",\"params\":{\"field_data\":[{\"param\":\"\"}]}}]}";
        QTest::newRow("cyrillic, hyphen, comma, quotes")
            << "f" << QStringList{QStringLiteral("Ия-1, \"x\" y")} << Rows{}
            << Head("f") +
                   ",\"params\":{\"field_data\":[\"\\u0418\\u044F\\u002D1\\u002C \\u0022x\\u0022 y\"]}}]}";
        QTest::newRow("windows path")
            << "f" << QStringList{QStringLiteral("C:\\temp\\new")} << Rows{}
            << Head("f") + ",\"params\":{\"field_data\":[\"C:\\u005Ctemp\\u005Cnew\"]}}]}";
        QTest::newRow("appform_get")
            << "appform_get" << QStringList{"17", "", "~NULL::silva.appforms"} << Rows{}
            << Head("appform_get") + ",\"params\":{\"field_data\":[\"17\",\"\",{\"param\":\"NULL::silva."
                                     "appforms\"}]}}]}";
        // A value in brackets becomes a JSON array split on commas with empty pieces dropped, so
        // "[1,2,,3]" gives ["1","2","3"] and "[]" gives []. Single quotes keep "a,b" as one item.
        // A tilde value becomes a param object whose text is escaped. Each report row is its own
        // inner array.
        QTest::newRow("report lists")
            << "f" << QStringList{"1"} << Rows{{"[1,2,,3]", "[]", "~(select [x])"}, {"['a,b',c]", "v-2"}}
            << Head("f") + ",\"params\":{\"field_data\":[\"1\"]},\"params_report\":{\"field_data\":[[[\"1\","
                           "\"2\",\"3\"],[],"
                           "{\"param\":\"\\u0028select "
                           "\\u005Bx\\u005D\\u0029\"}],[[\"a\\u002Cb\",\"c\"],\"v\\u002D2\"]]}}]}";
        // params_report is written even when there is no params key.
        QTest::newRow("report without params")
            << "f" << QStringList{} << Rows{{"x"}}
            << Head("f") + ",\"params_report\":{\"field_data\":[[\"x\"]]}}]}";
    }

    void createRequest() {
        QFETCH(QString, func);
        QFETCH(QStringList, params);
        QFETCH(Rows, reports);
        QFETCH(QByteArray, expected);
        const QByteArray document = OrdinaryCall(func, params, reports).CreateRequest();
        QCOMPARE(document, expected);
        // Whatever goes out must be valid JSON in 7-bit characters.
        QVERIFY(!QJsonDocument::fromJson(document).isNull());
        // Checks each byte of the document.
        for (const char c : document) {
            QVERIFY(static_cast<unsigned char>(c) < 0x80);
        }
    }

    // Keys whose values were never set, here type_query and token, do not appear. The password is
    // the uppercase hex SHA-1 of the text, and for "abc" that is the well-known digest.
    void loginDocumentOmitsEmptyKeys() {
        TDBHTTP login;
        login.type_mes = QStringLiteral("authorisation");
        login.request_id = QStringLiteral("AbC0dE1fG2hI");
        login.shema = QStringLiteral("silva");
        login.name_func = QStringLiteral("get_datauser");
        login.username = QStringLiteral("admin");
        login.password = HashPassword(QStringLiteral("abc"));
        QCOMPARE(login.CreateRequest(),
                 QByteArray("{\"server\":[{\"type_mes\":\"authorisation\",\"request_id\":\"AbC0dE1fG2hI\","
                            "\"shema\":\"silva\",\"name_func\":\"get_datauser\",\"username\":\"admin\","
                            "\"password\":\"A98DD75BD4EA27CA8DCDFD604F907E06161E6CFE\"}]}"));
    }

    // The two-argument form appends the document to the stream instead of replacing it. Only
    // name_func is set, so it is the only key written.
    void createRequestAppendsAtTheEnd() {
        TDBHTTP request;
        request.name_func = QStringLiteral("f");
        QByteArray stream = "prefix";
        request.CreateRequest(request, stream);
        QCOMPARE(stream, QByteArray("prefix{\"server\":[{\"name_func\":\"f\"}]}"));
    }

    // Asking for index 2 of an empty list grows it to three entries, and the two entries filled in
    // have empty field_data. Report rows grow the same way, and each row counts its own items.
    void paramsGrowWhenRead() {
        TDBHTTP request;
        request.Params_Func(2).field_data = QStringLiteral("c");
        QCOMPARE(request.Params_FuncCount(), 3);
        QCOMPARE(request.Params_Func(0).field_data, QString());
        request.Params_FuncRep(0).field_data->SetItem(0, QStringLiteral("x"));
        QCOMPARE(request.Params_FuncRepCount(), 1);
        QCOMPARE(request.Params_FuncRep(0).field_data->Count(), 1);
    }

    void escapeJsonText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("copied set") << "AZaz09&./:=^_~` "
                                    << "AZaz09&./:=^_~` ";
        QTest::newRow("backslash") << "\\"
                                   << "\\u005C";
        QTest::newRow("quote") << "\""
                               << "\\u0022";
        QTest::newRow("uppercase hex") << QStringLiteral("é") << "\\u00E9";
        QTest::newRow("cyrillic I") << QStringLiteral("И") << "\\u0418";
        QTest::newRow("control") << "\n\t"
                                 << "\\u000A\\u0009";
        QTest::newRow("surrogate pair") << QString::fromUtf8("\xF0\x9F\x98\x80") << "\\uD83D\\uDE00";
        QTest::newRow("punctuation") << "-,()[]{}'+;<>"
                                     << "\\u002D\\u002C\\u0028\\u0029\\u005B\\u005D\\u007B\\u007D"
                                        "\\u0027\\u002B\\u003B\\u003C\\u003E";
    }

    void escapeJsonText() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(EscapeJsonText(text), expected);
    }

    // SplitString drops empty pieces and does not trim blanks. A quoted section, in single or
    // double quotes, keeps its commas and loses its quotes, and an empty quoted piece "" is
    // dropped like any other empty piece.
    void splitString_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty pieces dropped") << "1,2,,3," << QStringList{"1", "2", "3"};
        QTest::newRow("nothing") << "" << QStringList{};
        QTest::newRow("single quotes keep commas") << "'a,b',c" << QStringList{"a,b", "c"};
        QTest::newRow("double quotes keep commas") << "\"x, y\",,\"\"" << QStringList{"x, y"};
        QTest::newRow("blanks kept") << " a , b" << QStringList{" a ", " b"};
    }

    void splitString() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(SplitString(text, u','), expected);
    }

    // Each id has exactly the length asked for, uses only characters from kAlphabet, and never
    // repeats a character within one id.
    void requestIdRules() {
        QSet<QString> seen;
        for (int n = 0; n < 500; ++n) {
            const QString id = TDBHTTP::GenerateRequest_ID(12);
            QCOMPARE(id.size(), 12);
            for (const QChar c : id) {
                QVERIFY2(kAlphabet.contains(c), qPrintable(id));
                QCOMPARE(id.count(c), 1);
            }
            seen.insert(id);
        }
        QVERIFY(seen.size() > 490); // drawn, not fixed
        QCOMPARE(TDBHTTP::GenerateRequest_ID(62).size(), 62);
        // Asking for 62 characters gives 62, but asking for 63 or more gives 61. The 61-character
        // id still has 61 distinct characters, and a length of 0 gives an empty text.
        QCOMPARE(TDBHTTP::GenerateRequest_ID(63).size(), 61);
        QCOMPARE(TDBHTTP::GenerateRequest_ID(100).size(), 61);
        const QString longest = TDBHTTP::GenerateRequest_ID(61);
        QCOMPARE(QSet<QChar>(longest.begin(), longest.end()).size(), 61);
        QCOMPARE(TDBHTTP::GenerateRequest_ID(8).size(), 8);
        QCOMPARE(TDBHTTP::GenerateRequest_ID(0), QString());
    }

    void hashPassword() {
        QCOMPARE(HashPassword(QStringLiteral("abc")),
                 QStringLiteral("A98DD75BD4EA27CA8DCDFD604F907E06161E6CFE"));
        QCOMPARE(HashPassword(QStringLiteral("Пароль1")), HashPassword(QStringLiteral("??????1")));
        QCOMPARE(HashPassword(QString()), QStringLiteral("DA851686A99384361448499F1C6478826881C54A"));
    }

    // An empty text means no proxy. In a semicolon list, the http= entry supplies the host and
    // port wherever it stands. Otherwise the whole text is read as host[:port]. A missing or
    // non-numeric port gives 0.
    void parseProxyText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("inUse");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("none") << "" << false << "" << 0;
        QTest::newRow("per-protocol list")
            << "http=proxy.local:3128;https=proxy.local:3129" << true << "proxy.local" << 3128;
        QTest::newRow("http entry in the middle")
            << "ftp=f:21;http=h:8080;https=s:443" << true << "h" << 8080;
        QTest::newRow("single host without port") << "proxyhost" << true << "proxyhost" << 0;
        QTest::newRow("single host with port") << "proxy:8080" << true << "proxy" << 8080;
        QTest::newRow("port not a number") << "host:abc" << true << "host" << 0;
        QTest::newRow("http entry without port") << "http=h" << true << "h" << 0;
        // Without an http entry the list is taken as one host[:port] text, as it stands.
        QTest::newRow("list without http entry") << "https=s:443;ftp=f:21" << true << "https=s" << 0;
    }

    void parseProxyText() {
        QFETCH(QString, text);
        QFETCH(bool, inUse);
        QFETCH(QString, host);
        QFETCH(int, port);
        QCOMPARE(ParseProxyText(text), (TProxyInfo{inUse, host, port}));
    }

    // ProxyTextFromUrl keeps only host:port, dropping the scheme, the user part (up to the last
    // "@") and the path. A bare host comes back as it is.
    void proxyFromEnvironment() {
        QCOMPARE(ProxyTextFromUrl(QStringLiteral("http://user:p@ss@proxy.local:3128/")),
                 QStringLiteral("proxy.local:3128"));
        QCOMPARE(ProxyTextFromUrl(QStringLiteral("proxy.local")), QStringLiteral("proxy.local"));
        const QByteArray saved = qgetenv("http_proxy");
        const QByteArray savedUpper = qgetenv("HTTP_PROXY");
        // HTTP_PROXY is cleared so that only http_proxy can supply the expected value.
        qunsetenv("HTTP_PROXY");
        qputenv("http_proxy", "http://proxy.example:3128");
        QCOMPARE(GetSystemProxy(), (TProxyInfo{true, QStringLiteral("proxy.example"), 3128}));
        qunsetenv("http_proxy");
        // With the variable unset, the result equals a default TProxyInfo.
        QCOMPARE(GetSystemProxy(), TProxyInfo{});
        // The old values are put back only if they were non-empty, so a variable that was set but
        // empty stays unset afterwards.
        if (!saved.isEmpty()) {
            qputenv("http_proxy", saved);
        }
        if (!savedUpper.isEmpty()) {
            qputenv("HTTP_PROXY", savedUpper);
        }
    }

    void toJsonObject() {
        QVERIFY(!TDBHTTP::ToJSONObject("[1,2]"));
        QVERIFY(!TDBHTTP::ToJSONObject("<html>proxy error</html>"));
        QVERIFY(!TDBHTTP::ToJSONObject(QByteArray()));
        QCOMPARE(TDBHTTP::ToJSONObject("{\"a\":\"\\u0418\"}")->value("a").toString(), QStringLiteral("И"));
        QCOMPARE(TDBHTTP::ToJSONObject(QStringLiteral("{\"a\":\"Привет\"}").toUtf8())->value("a").toString(),
                 QStringLiteral("Привет"));
        // Not valid UTF-8: the bytes are Windows-1251.
        const QByteArray cp1251 = "{\"a\":\"\xCF\xF0\xE8\xE2\xE5\xF2\"}";
        QCOMPARE(TDBHTTP::ToJSONObject(cp1251)->value("a").toString(), QStringLiteral("Привет"));

        // FileToJSONObject applies the same decoding to a file's contents. A file that does not
        // exist gives an empty result.
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(cp1251);
        file.close();
        QCOMPARE(TDBHTTP::FileToJSONObject(file.fileName())->value("a").toString(), QStringLiteral("Привет"));
        QVERIFY(!TDBHTTP::FileToJSONObject(file.fileName() + QStringLiteral(".missing")));
    }

    // Each element of the "error" array becomes one record. A non-object element such as 5 gives a
    // record with both texts empty, and a missing key gives an empty text.
    void getErrorArray() {
        TDBHTTP call;
        call.GetErrorArray(
            QStringLiteral(R"({"error":[{"mes_type":"Ошибка","message":"нет прав"},5,{"message":"b"}]})")
                .toUtf8());
        QCOMPARE(call.ErrorArray().size(), 3);
        QCOMPARE(call.ErrorArray()[0].mes_type, QStringLiteral("Ошибка"));
        QCOMPARE(call.ErrorArray()[0].message, QStringLiteral("нет прав"));
        QCOMPARE(call.ErrorArray()[1].mes_type, QString());
        QCOMPARE(call.ErrorArray()[1].message, QString());
        QCOMPARE(call.ErrorArray()[2].mes_type, QString());
        QCOMPARE(call.ErrorArray()[2].message, QStringLiteral("b"));

        // An answer without an error list leaves the records as they were; an empty list clears them.
        call.GetErrorArray("{\"data\":[]}");
        call.GetErrorArray("not json");
        call.GetErrorArray(QByteArray());
        QCOMPARE(call.ErrorArray().size(), 3);
        call.GetErrorArray("{\"error\":[]}");
        QVERIFY(call.ErrorArray().isEmpty());
    }

    // GetValueFromJSON reads answer[array][row][key] as text, turning a number into its decimal
    // text. Any missing level, or a row that is not an object, gives "".
    void getValueFromJson_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("array");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("expected");
        const QByteArray login = R"({"server":[{"token":"T0K"},{"token":17},"x"]})";
        QTest::newRow("token") << login << "server" << 0 << "T0K";
        QTest::newRow("number as text") << login << "server" << 1 << "17";
        QTest::newRow("row not an object") << login << "server" << 2 << "";
        QTest::newRow("row past the end") << login << "server" << 3 << "";
        QTest::newRow("no such array") << login << "data" << 0 << "";
        QTest::newRow("no server array") << QByteArray(R"({"error":[]})") << "server" << 0 << "";
        QTest::newRow("not an object") << QByteArray("[]") << "server" << 0 << "";
        QTest::newRow("empty answer") << QByteArray() << "server" << 0 << "";
    }

    void getValueFromJson() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, array);
        QFETCH(int, row);
        QFETCH(QString, expected);
        // A fresh default object is used, so the lookup depends only on the answer passed in.
        QCOMPARE(TDBHTTP().GetValueFromJSON(answer, array, row, QStringLiteral("token")), expected);
    }
};

QTEST_GUILESS_MAIN(TestRequest)
#include "tst_request.moc"
