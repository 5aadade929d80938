// A lookup editor bound to its list in one declaration, against a stand-in gateway: the editor
// fills when a list arrives after it was made, and after "Обновить справочники" (the common lists
// asked again, then the refresh announced) it shows the new rows with the key the user chose.

#include "../gateway/TestGatewayJson.h"
#include "../gateway/TestGatewayServer.h"
#include "uCommonDbData.h"
#include "uEditors.h"
#include "uExchDBData.h"
#include "uKartUtils.h"
#include "uLookupBinding.h"
#include "uResource.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

using TRows = QList<QStringList>;

QByteArray SpeciesAnswer(const TRows& rows) {
    return GatewayAnswer(
        {QStringLiteral("poroda_id"), QStringLiteral("short_name"), QStringLiteral("full_name")},
        {QStringLiteral("ftInteger"), QStringLiteral("ftString"), QStringLiteral("ftString")}, rows);
}

const TRows Before{{QStringLiteral("1"), QStringLiteral("С"), QStringLiteral("Сосна")},
                   {QStringLiteral("2"), QStringLiteral("Е"), QStringLiteral("Ель")}};

const TLookupColumns Columns{QStringLiteral("poroda_id"),
                             QStringLiteral("short_name"),
                             {QStringLiteral("short_name"), QStringLiteral("full_name")},
                             {QStringLiteral("Код"), QStringLiteral("Порода")}};

} // namespace

class TestLookupBinding : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listArrivingLaterFillsEditor();
    void refreshKeepsChosenKey_data();
    void refreshKeepsChosenKey();
    void clearButtonEmptiesChoice();

private:
    std::unique_ptr<TDBData> Call() const;
    // What the main window's "Обновить справочники" does: every loaded common list asked again,
    // then the refresh announced.
    void RefreshReferenceLists();

    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TestGatewayServer> FServer;
    std::unique_ptr<TResource> FResource;
    TRows FRows;
    int FSpravCalls = 0;
};

void TestLookupBinding::init() {
    qunsetenv("http_proxy");
    FDir = std::make_unique<QTemporaryDir>();
    FRows = Before;
    FSpravCalls = 0;
    FServer = std::make_unique<TestGatewayServer>([this](const QByteArray& body) {
        if (ParseGatewayCall(body).func == QLatin1String("sprav_get"))
            ++FSpravCalls;
        return SpeciesAnswer(FRows);
    });
    FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
    FResource->SessionInfo.HostName = FServer->url();
    FResource->SessionInfo.Shema = QStringLiteral("silva");
    FResource->SessionInfo.token_id = QStringLiteral("TOKEN");
}

void TestLookupBinding::cleanup() {
    FResource.reset();
    FServer.reset();
    FDir.reset();
}

std::unique_ptr<TDBData> TestLookupBinding::Call() const {
    return std::make_unique<TDBData>(FResource->SessionInfo, QStringLiteral("request"),
                                     QStringLiteral("query"), QStringLiteral("poroda_get"), QStringList{});
}

void TestLookupBinding::RefreshReferenceLists() {
    for (const QString& name : TCommonDbData::ListNames())
        if (TDBData* list = FResource->CommonDbData() ? FResource->CommonDbData()->List(name) : nullptr)
            list->DataSetReQuery();
    emit FResource->CommonListsRefreshed();
}

void TestLookupBinding::listArrivingLaterFillsEditor() {
    QWidget form;
    auto* editor = new TLookupComboBox(&form);
    TLookupBinding* binding = BindLookup(editor, CommonList(QStringLiteral("dbPoroda")), Columns);
    // A card in edit mode fills its editors from the record before the list is there.
    auto* filled = new TLookupComboBox(&form);
    BindLookup(filled, CommonList(QStringLiteral("dbPoroda")), Columns);
    filled->setEditValue(2);
    QCOMPARE(editor->count(), 0);
    QVERIFY(!binding->List());
    QCOMPARE(GetParamDB(editor), QStringLiteral("~NULL"));

    // Another list arriving is none of these editors' business.
    FResource->SetCommonList(QStringLiteral("dbPost"), Call());
    QCOMPARE(editor->count(), 0);

    FResource->SetCommonList(QStringLiteral("dbPoroda"), Call());
    QCOMPARE(editor->count(), 2);
    QVERIFY(binding->List());
    QVERIFY(editor->editValue().isNull()); // nothing is chosen for the user
    editor->setEditValue(2);
    QCOMPARE(editor->currentText(), QStringLiteral("Е"));
    QCOMPARE(GetParamDB(editor), QStringLiteral("2"));
    QCOMPARE(GetParamDB(filled), QStringLiteral("2"));
    QCOMPARE(filled->currentText(), QStringLiteral("Е"));
}

void TestLookupBinding::refreshKeepsChosenKey_data() {
    QTest::addColumn<bool>("common");
    QTest::addColumn<bool>("replaced"); // a new list object instead of the same one asked again
    QTest::addColumn<TRows>("after");
    QTest::addColumn<QString>("param");
    QTest::addColumn<QString>("text");
    // The chosen row moves to another place in the list: the key, not the row number, stays.
    const TRows moved{{QStringLiteral("3"), QStringLiteral("Б"), QStringLiteral("Берёза")},
                      {QStringLiteral("1"), QStringLiteral("С"), QStringLiteral("Сосна")},
                      {QStringLiteral("2"), QStringLiteral("Е"), QStringLiteral("Ель")}};
    const TRows gone{{QStringLiteral("1"), QStringLiteral("С"), QStringLiteral("Сосна")}};
    QTest::newRow("common list, row moved")
        << true << false << moved << QStringLiteral("2") << QStringLiteral("Е");
    QTest::newRow("common list, key gone") << true << false << gone << QStringLiteral("~NULL") << QString();
    QTest::newRow("common list loaded anew")
        << true << true << moved << QStringLiteral("2") << QStringLiteral("Е");
    QTest::newRow("view, row moved") << false << false << moved << QStringLiteral("2") << QStringLiteral("Е");
    QTest::newRow("view, key gone") << false << false << gone << QStringLiteral("~NULL") << QString();
}

void TestLookupBinding::refreshKeepsChosenKey() {
    QFETCH(bool, common);
    QFETCH(bool, replaced);
    QFETCH(TRows, after);
    QFETCH(QString, param);
    QFETCH(QString, text);
    if (common)
        FResource->SetCommonList(QStringLiteral("dbPoroda"), Call());
    QWidget form;
    auto* editor = new TLookupComboBox(&form);
    BindLookup(editor,
               common ? CommonList(QStringLiteral("dbPoroda")) : SpravList(QStringLiteral("v_poroda")),
               Columns);
    QCOMPARE(editor->count(), 2);
    QCOMPARE(FSpravCalls, common ? 0 : 1);
    editor->setEditValue(2);

    FRows = after;
    if (replaced) {
        // A new login forgets the lists; the new one arrives in its own time.
        FResource->CommonDbData()->Clear();
        QCOMPARE(editor->count(), 0);
        FResource->SetCommonList(QStringLiteral("dbPoroda"), Call());
    } else {
        RefreshReferenceLists();
    }
    QCOMPARE(FSpravCalls, common ? 0 : 2);
    QCOMPARE(editor->count(), after.size());
    QCOMPARE(GetParamDB(editor), param);
    QCOMPARE(editor->currentText(), text);
}

void TestLookupBinding::clearButtonEmptiesChoice() {
    QWidget form;
    auto* editor = new TLookupComboBox(&form);
    BindLookup(editor, SpravList(QStringLiteral("v_poroda")), Columns, TLookupClear::Button);
    editor->setEditValue(1);
    QCOMPARE(GetParamDB(editor), QStringLiteral("1"));
    auto* clear = editor->findChild<QAction*>();
    QVERIFY(clear);
    clear->trigger();
    QCOMPARE(GetParamDB(editor), QStringLiteral("~NULL"));
    // An emptied choice stays empty after the rows are read again.
    RefreshReferenceLists();
    QCOMPARE(GetParamDB(editor), QStringLiteral("~NULL"));
}

QTEST_MAIN(TestLookupBinding)
#include "tst_lookupbinding.moc"
