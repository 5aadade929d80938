// Result-set decoding: one table of answers and the dataset each one must give.

#include "TClientDataSet.h"
#include "uExchDB.h"
#include "uExchDBJson.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

// Summarises the fields in column order as name:type:size.
QString Describe(const TClientDataSet& ds) {
    QStringList fields;
    for (int c = 0; c < ds.FieldCount(); ++c) {
        const TField* f = ds.Fields(c);
        fields << QStringLiteral("%1:%2:%3").arg(f->FieldName(), FieldTypeName(f->DataType())).arg(f->Size());
    }
    return fields.join(u',');
}

// Joins each row's cells with | and rows with ;, writing ~ for null so that an empty string and a
// null stay distinct.
QString Rows(const TClientDataSet& ds) {
    QStringList rows;
    for (int r = 0; r < ds.RecordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < ds.FieldCount(); ++c)
            cells << (ds.CellIsNull(r, c) ? QStringLiteral("~") : ds.CellText(r, c));
        rows << cells.join(u'|');
    }
    return rows.join(u';');
}

// "b=400,c=10" -> map; "-" -> empty map; "" -> no map.
IIntegerArrayPtr SizeMap(const QString& mapText) {
    if (mapText.isEmpty())
        return nullptr;
    IIntegerArrayPtr m = TArray::NewIntegerArray();
    if (mapText == u"-")
        return m;
    for (const QString& pair : mapText.split(u',')) {
        const auto kv = pair.split(u'=');
        m->SetItem(kv[0], kv[1].toInt());
    }
    return m;
}

// Only an empty spec means no map; "-" counts as a map given, just an empty one.
bool MapGiven(const QString& mapText) {
    return !mapText.isEmpty();
}

// A parse failure gives an empty object, which decodesAnswers rejects with the answer text as its
// message.
QJsonObject Parse(const QByteArray& json) {
    const auto obj = TDBHTTP::ToJSONObject(json);
    return obj ? *obj : QJsonObject();
}

// Column a is an integer. Column b has an empty type name, which decodes as ftString, and a server
// size of 20, which is below the floor, so b comes out 250 wide.
const QByteArray AB = R"("field_names":["a","b"],"field_type":["ftInteger",""],"field_size":["0","20"])";

} // namespace

class TestDecode : public QObject {
    Q_OBJECT
private slots:
    void decodesAnswers_data();
    void decodesAnswers();
    void keepsColumnsOnReQuery();
    void failedReloadLeavesTargetClosed();
    void readsTimestampsWithSessionFormat();
    void noAnswerGivesNothing();
};

void TestDecode::decodesAnswers_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("sizes");
    QTest::addColumn<QString>("fields"); // "!" = the decode fails
    QTest::addColumn<QString>("rows");
    QTest::addColumn<int>("maxUid");
    QTest::addColumn<bool>("byteRoute"); // the plain answer is also read straight from its bytes

    // Every decoded field list in this table ends with an integer uid and a boolean check after
    // the server's columns.
    const QString abFields = "a:ftInteger:0,b:ftString:250,uid:ftInteger:0,check:ftBoolean:0";
    QTest::newRow("two rows") << "{" + AB + R"(,"data":[["1","x"],["2","y"]]})"
                              << "" << abFields << "1|x|0|False;2|y|1|False" << 1 << true;
    // A map entry raises b from the 250 floor to 400.
    QTest::newRow("map widens b") << "{" + AB + R"(,"data":[["1","x"]]})"
                                  << "b=400"
                                  << "a:ftInteger:0,b:ftString:400,uid:ftInteger:0,check:ftBoolean:0"
                                  << "1|x|0|False" << 0 << true;
    // A map entry for a column the answer lacks changes nothing.
    QTest::newRow("map without b") << "{" + AB + R"(,"data":[]})"
                                   << "a=900" << abFields << "" << -1 << true;
    // A mapped size below 250 is ignored, and the floor stays.
    QTest::newRow("map below minimum") << "{" + AB + R"(,"data":[]})"
                                       << "b=10" << abFields << "" << -1 << true;
    // A size that is not a number falls back to 250. The JSON number 300 in the next row is kept
    // because it is above the floor.
    QTest::newRow("size not a number") << QByteArray(R"({"field_names":["s"],"field_type":["ftString"],)"
                                                     R"("field_size":["abc"],"data":[]})")
                                       << ""
                                       << "s:ftString:250,uid:ftInteger:0,check:ftBoolean:0"
                                       << "" << -1 << true;
    QTest::newRow("wide size kept") << QByteArray(R"({"field_names":["s"],"field_type":["ftString"],)"
                                                  R"("field_size":[300],"data":[["v"]]})")
                                    << ""
                                    << "s:ftString:300,uid:ftInteger:0,check:ftBoolean:0"
                                    << "v|0|False" << 0 << true;
    // The text NULL in any letter case, JSON null and the empty string all read as null. Text that
    // merely begins with null is kept.
    QTest::newRow("nulls") << "{" + AB + R"(,"data":[["NULL",""],[null,"nUlL"],["3","null-ish"]]})"
                           << "" << abFields << "~|~|0|False;~|~|1|False;3|null-ish|2|False" << 2 << true;
    // Type names match regardless of case, as FTSTRING shows. The unknown int4 gives ftUnknown
    // with size 0 and keeps its text. ftWideString also ends up with size 0.
    QTest::newRow("type names")
        << QByteArray(R"({"field_names":["s","u","w"],"field_type":["FTSTRING","int4",)"
                      R"("ftWideString"],"field_size":["5","5","5"],"data":[["x","42","y"]]})")
        << ""
        << "s:ftString:250,u:ftUnknown:0,w:ftWideString:0,uid:ftInteger:0,check:ftBoolean:0"
        << "x|42|y|0|False" << 0 << true;
    // An empty data array gives maxUid -1, while a missing data key gives 0. An answer with no
    // field list decodes to no fields at all.
    QTest::newRow("empty data") << "{" + AB + R"(,"data":[]})"
                                << "" << abFields << "" << -1 << true;
    QTest::newRow("no data") << "{" + AB + "}"
                             << "" << abFields << "" << 0 << true;
    QTest::newRow("no description") << QByteArray(R"({"data":[["1"]]})") << ""
                                    << ""
                                    << "" << 0 << true;
    // Values may come as JSON numbers or as text, dates in ISO or dotted form, and empty text or
    // null means null. 1e3 prints as 1000, the large integer stays exact, and a T-separated
    // timestamp with a fraction prints to the second.
    QTest::newRow("typed values")
        << QByteArray(
               R"({"field_names":["f","n","b","d","d2","ts","big","t"],)"
               R"("field_type":["ftFloat","ftFloat","ftBoolean","ftDate","ftDate","ftTimeStamp","ftLargeint","ftTime"],)"
               R"("field_size":[0,0,0,0,0,0,0,0],)"
               R"("data":[["1.5",2.25,"true","2024-03-01","01.03.2024","2024-03-01 10:20:30","9007199254740993","08:15:00"],)"
               R"(        [-3,"1e3",false,null,"","2024-12-31T23:59:59.5",12,""]]})")
        << ""
        << "f:ftFloat:0,n:ftFloat:0,b:ftBoolean:0,d:ftDate:0,d2:ftDate:0,ts:ftTimeStamp:0,big:ftLargeint:0,"
           "t:ftTime:0,uid:ftInteger:0,check:ftBoolean:0"
        << "1.5|2.25|True|2024-03-01|2024-03-01|2024-03-01 10:20:30|9007199254740993|08:15:00|0|False;"
           "-3|1000|False|~|~|2024-12-31 23:59:59|12|~|1|False"
        << 1 << true;
    QTest::newRow("escaped names")
        << QByteArray(R"({"field_names":["имя","a-b"],"field_type":["",""],)"
                      R"("field_size":["",""],"data":[["Ель","x"]]})")
        << ""
        << "\\u0438\\u043C\\u044F:ftString:250,a\\u002Db:ftString:250,uid:ftInteger:0,"
           "check:ftBoolean:0"
        << "Ель|x|0|False" << 0 << false;
    // An integer column fails on non-numeric text, and in the next row on a fractional number.
    QTest::newRow("integer from text fails") << "{" + AB + R"(,"data":[["abc","x"]]})"
                                             << ""
                                             << "!"
                                             << "" << 0 << true;
    QTest::newRow("integer from fraction fails") << "{" + AB + R"(,"data":[[1.5,"x"]]})"
                                                 << ""
                                                 << "!"
                                                 << "" << 0 << true;
    // With default settings a timestamp must be in ISO form, so a dotted date fails.
    QTest::newRow("timestamp in another format fails")
        << QByteArray(R"({"field_names":["ts"],"field_type":["ftTimeStamp"],"field_size":[0],)"
                      R"("data":[["01.03.2024 10:00:00"]]})")
        << ""
        << "!"
        << "" << 0 << true;
    // A row that is not an array fails the object route and is declined by the byte scan.
    QTest::newRow("row not an array fails") << "{" + AB + R"(,"data":[["1","x"],7]})"
                                            << ""
                                            << "!"
                                            << "" << 0 << false;
    // A row shorter than the field list fails rather than being padded with nulls.
    QTest::newRow("short row fails") << "{" + AB + R"(,"data":[["1"]]})"
                                     << ""
                                     << "!"
                                     << "" << 0 << true;
    QTest::newRow("bad boolean fails")
        << QByteArray(R"({"field_names":["b"],"field_type":["ftBoolean"],"field_size":[0],"data":[["yes"]]})")
        << ""
        << "!"
        << "" << 0 << true;
}

void TestDecode::decodesAnswers() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, sizes);
    QFETCH(QString, fields);
    QFETCH(QString, rows);
    QFETCH(int, maxUid);
    QFETCH(bool, byteRoute);

    // Both routes must agree on everything, failures included.
    TJsonAnswerScan scan;
    // ScanJsonAnswer accepts exactly the answers marked byteRoute. For the rest only the
    // QJsonObject route is tested.
    QCOMPARE(ScanJsonAnswer(answer, scan), byteRoute);
    if (byteRoute) {
        TJsonDecodeOptions options;
        // FieldSizes looks up a column's size in the same map the object route receives, and gives
        // nullopt when the map has no entry.
        options.FieldSizes = [map = SizeMap(sizes)](const QString& name) -> std::optional<int> {
            if (!map || !map->Exist(name))
                return std::nullopt;
            return map->Item(name);
        };
        // With no map given, FieldSizes is cleared entirely, to match the nullptr map passed to
        // JsonToDataSet below.
        if (!MapGiven(sizes))
            options.FieldSizes = nullptr;
        TClientDataSet fast;
        int fastMax = 0;
        if (fields == u"!") {
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, DecodeScannedAnswer(scan, fast, options, fastMax));
        } else {
            DecodeScannedAnswer(scan, fast, options, fastMax);
            QCOMPARE(Describe(fast), fields);
            QCOMPARE(Rows(fast), rows);
            QCOMPARE(fastMax, maxUid);
        }
    }

    const QJsonObject js = Parse(answer);
    // Every answer in the table is valid JSON, so an empty object here means the test data itself
    // is malformed.
    QVERIFY2(!js.isEmpty(), answer.constData());
    TDBHTTP http;
    if (fields == u"!") {
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 http.JsonToDataSet(&js, SizeMap(sizes), TJsonFormatSettings{}));
        return;
    }
    const auto ds = http.JsonToDataSet(&js, SizeMap(sizes), TJsonFormatSettings{});
    QVERIFY(ds);
    QCOMPARE(Describe(*ds), fields);
    QCOMPARE(Rows(*ds), rows);
    QCOMPARE(http.GetMaxtUid(), maxUid);
    // After a load with rows, the cursor is on the first row.
    if (ds->RecordCount() > 0)
        QCOMPARE(ds->CurrentRow(), 0);
}

// Reloading into an open dataset keeps its own columns. z, which the answer lacks, reads null, and
// b from the answer is dropped.
void TestDecode::keepsColumnsOnReQuery() {
    TClientDataSet ds;
    ds.FieldDefs().Add("a", TFieldType::ftInteger);
    ds.FieldDefs().Add("z", TFieldType::ftString, 250);
    ds.FieldDefs().Add("uid", TFieldType::ftInteger);
    ds.FieldDefs().Add("check", TFieldType::ftBoolean);
    ds.CreateDataSet();
    for (int i = 0; i < 3; ++i) {
        ds.Append();
        ds.FieldByName("a")->SetAsInteger(100 + i);
        ds.FieldByName("z")->SetAsString("old");
        ds.Post();
    }
    TDBHTTP http;
    const QJsonObject js = Parse("{" + AB + R"(,"data":[["7","new"]]})");
    // The three old rows are replaced by the single new one, whose uid starts again at 0.
    QVERIFY(http.JsonToDataSet(&js, nullptr, ds, TJsonFormatSettings{}));
    QCOMPARE(Describe(ds), "a:ftInteger:0,z:ftString:250,uid:ftInteger:0,check:ftBoolean:0");
    QCOMPARE(Rows(ds), "7|~|0|False");
    QCOMPARE(http.GetMaxtUid(), 0);
}

void TestDecode::failedReloadLeavesTargetClosed() {
    TDBHTTP http;
    const QJsonObject good = Parse("{" + AB + R"(,"data":[["1","x"]]})");
    TClientDataSet ds;
    QVERIFY(http.JsonToDataSet(&good, nullptr, ds, TJsonFormatSettings{}));
    const QJsonObject bad = Parse("{" + AB + R"(,"data":[["x","x"]]})");
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, http.JsonToDataSet(&bad, nullptr, ds, TJsonFormatSettings{}));
    // After a failed reload the target is closed rather than left holding only some of the rows.
    QVERIFY(!ds.Active());
    // The definitions survive, so the next good answer loads again.
    QVERIFY(http.JsonToDataSet(&good, nullptr, ds, TJsonFormatSettings{}));
    QCOMPARE(Rows(ds), "1|x|0|False");
}

void TestDecode::readsTimestampsWithSessionFormat() {
    struct Case {
        TJsonFormatSettings fmt;
        QString text;
        QString expected; // empty: no match
    };
    // dmy reads dates as day.month.year. slash reads month/day/year and uses dots between the time
    // parts.
    TJsonFormatSettings dmy;
    dmy.DateSeparator = u'.';
    dmy.ShortDateFormat = "dd.mm.yyyy";
    TJsonFormatSettings slash;
    slash.DateSeparator = u'/';
    slash.TimeSeparator = u'.';
    slash.ShortDateFormat = "mm/dd/yyyy";
    // Default settings accept an ISO date with an optional time, optional seconds and an optional
    // fraction, which is shown to milliseconds. An impossible date or hour, a dotted date and a
    // zone suffix all give no value.
    const Case cases[] = {
        {{}, "2024-03-01 10:20:30", "2024-03-01T10:20:30.000"},
        {{}, "2024-03-01", "2024-03-01T00:00:00.000"},
        {{}, "2024-03-01 10:20", "2024-03-01T10:20:00.000"},
        {{}, "2024-03-01T10:20:30.123456", "2024-03-01T10:20:30.123"},
        {{}, "2024-02-30 10:00:00", ""},
        {{}, "2024-03-01 25:00:00", ""},
        {{}, "01.03.2024", ""},
        {{}, "2024-03-01 10:20:30+03", ""},
        {dmy, "01.03.2024 10:20:30", "2024-03-01T10:20:30.000"},
        {slash, "03/01/2024 10.20.30", "2024-03-01T10:20:30.000"},
    };
    for (const Case& c : cases) {
        const auto dt = JsonTextToDateTime(c.text, c.fmt);
        QCOMPARE(dt ? dt->toString(Qt::ISODateWithMs) : QString(), c.expected);
    }
}

void TestDecode::noAnswerGivesNothing() {
    TDBHTTP http;
    // A null answer gives no dataset. When the target is an existing dataset, its rows are left
    // untouched.
    QVERIFY(!http.JsonToDataSet(nullptr, nullptr, TJsonFormatSettings{}));
    TClientDataSet ds;
    ds.FieldDefs().Add("a", TFieldType::ftInteger);
    ds.CreateDataSet();
    ds.Append();
    ds.Post();
    QVERIFY(!http.JsonToDataSet(nullptr, nullptr, ds, TJsonFormatSettings{}));
    QCOMPARE(ds.RecordCount(), 1);
}

QTEST_GUILESS_MAIN(TestDecode)
#include "tst_decode.moc"
