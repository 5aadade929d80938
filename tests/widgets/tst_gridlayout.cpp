// Grid layouts: file names, a view's state through an ini section and back, several views in
// one file, missing or foreign sections, and the staleness test of saved layouts.

#include "uGridLayout.h"

#include <QFile>
#include <QHeaderView>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Every cell is a plain text item, six rows in all.
std::unique_ptr<QStandardItemModel> makeModel() {
    auto model = std::make_unique<QStandardItemModel>(0, 4);
    model->setHorizontalHeaderLabels({"doc_id", "species", "volume", "date_doc"});
    for (int i = 0; i < 6; ++i)
        model->appendRow({new QStandardItem(QString::number(i)), new QStandardItem(i % 2 ? "Ель" : "Сосна"),
                          new QStandardItem(QString::number(i * 1.5)),
                          new QStandardItem("2026-01-0" + QString::number(i + 1))});
    return model;
}

QList<TGridColumn> makeColumns() {
    QList<TGridColumn> cols(4);
    const QStringList names = {"doc_id", "species", "volume", "date_doc"};
    const QStringList captions = {"Номер", "Порода", "Объем", "Дата"};
    for (int i = 0; i < 4; ++i) {
        cols[i].fieldName = names[i];
        cols[i].caption = captions[i];
    }
    return cols;
}

struct Grid {
    // Initialised before grid in declaration order, so the model exists when the constructor sets
    // it and is destroyed after the grid.
    std::unique_ptr<QStandardItemModel> model = makeModel();
    TDataGrid grid;
    Grid() {
        grid.setModel(model.get());
        grid.setColumns(makeColumns());
    }
};

} // namespace

class TestGridLayout : public QObject {
    Q_OBJECT
private slots:
    void fileNames_data();
    void fileNames();
    void roundTripThroughFile();
    void viewsShareOneFile();
    void missingSectionLeavesGridAlone();
    void staleness_data();
    void staleness();
    void deleteWithAndWithoutTest();
};

void TestGridLayout::fileNames_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("layout");
    QTest::newRow("exe") << "C:/Silva/silva.exe"
                         << "C:/Silva/silvaDE.ini";
    QTest::newRow("upper case") << "/opt/silva/Silva.EXE"
                                << "/opt/silva/SilvaDE.ini";
    QTest::newRow("no extension") << "/opt/silva/silva"
                                  << "/opt/silva/silvaDE.ini";
}

void TestGridLayout::fileNames() {
    QFETCH(QString, program);
    QFETCH(QString, layout);
    QCOMPARE(defaultLayoutFileName(program), layout);
    // The user layout is the folder, "Settings/Forms/", the form name and the optional view name,
    // then ".ini"; a trailing slash on the folder gives no double slash.
    QCOMPARE(userLayoutFileName("/app", "TfrmDocsStorages"),
             QString("/app/Settings/Forms/TfrmDocsStorages.ini"));
    QCOMPARE(userLayoutFileName("/app/", "TfrmCuttingAreasOperational", "cxGridDBTableView1"),
             QString("/app/Settings/Forms/TfrmCuttingAreasOperationalcxGridDBTableView1.ini"));
}

void TestGridLayout::roundTripThroughFile() {
    QTemporaryDir dir;
    const QString file = userLayoutFileName(dir.path(), "TfrmDocsStorages");
    Grid a;
    a.grid.moveColumn("date_doc", 0);
    a.grid.setColumnVisible("volume", false);
    // Section 1 is source column species.
    a.grid.view()->header()->resizeSection(1, 233);
    a.grid.sortBy("species", Qt::DescendingOrder);
    a.grid.groupBy({"species"});
    a.grid.setAutoWidth(true);
    QString error;
    // The folders do not exist yet; saving creates them.
    QVERIFY2(saveGridLayout(a.grid, file, "grBaseDBTableView", &error), qPrintable(error));
    QVERIFY(QFile::exists(file));

    Grid b;
    QVERIFY(restoreGridLayout(b.grid, file, "grBaseDBTableView"));
    QCOMPARE(b.grid.saveState(), a.grid.saveState());
    // date_doc comes first, then doc_id and species; volume is hidden.
    QCOMPARE(b.grid.visibleSourceColumns(), QList<int>({3, 0, 1}));
    QCOMPARE(b.grid.groupedFields(), QStringList({"species"}));
    QVERIFY(b.grid.autoWidth());
}

void TestGridLayout::viewsShareOneFile() {
    QTemporaryDir dir;
    const QString file = dir.filePath("TfrmStorages.ini");
    Grid first;
    first.grid.groupBy({"species"});
    Grid second;
    second.grid.setColumnVisible("doc_id", false);
    QVERIFY(saveGridLayout(first.grid, file, "grBaseDBTableView"));
    QVERIFY(saveGridLayout(second.grid, file, "cxGridEmployeesView"));
    // Saving the first view again replaces its section only.
    first.grid.groupBy({});
    QVERIFY(saveGridLayout(first.grid, file, "grBaseDBTableView"));
    QSettings settings(file, QSettings::IniFormat);
    // readViewState returns a pointer-like result; the section is known to exist here, so it is
    // dereferenced directly.
    QCOMPARE(readViewState(settings, "grBaseDBTableView")->groupFields, QStringList());
    // Rewriting the first view's section left the second view's section as it was.
    QCOMPARE(readViewState(settings, "cxGridEmployeesView")->hiddenColumns, QStringList({"doc_id"}));
}

void TestGridLayout::missingSectionLeavesGridAlone() {
    QTemporaryDir dir;
    Grid g;
    const TGridViewState before = g.grid.saveState();
    // A file that does not exist makes the restore fail.
    QVERIFY(!restoreGridLayout(g.grid, dir.filePath("none.ini"), "grBaseDBTableView"));
    const QString file = dir.filePath("other.ini");
    {
        QSettings foreign(file, QSettings::IniFormat);
        foreign.setValue("grBaseDBTableView/SomethingElse", 1); // a section of another version
        foreign.setValue("anotherView/Version", 1);
    }
    // A section without the keys the reader expects counts as missing: the restore fails and the
    // grid keeps its state.
    QVERIFY(!restoreGridLayout(g.grid, file, "grBaseDBTableView"));
    QCOMPARE(g.grid.saveState(), before);
}

void TestGridLayout::staleness_data() {
    QTest::addColumn<QDateTime>("server");
    QTest::addColumn<QDateTime>("file");
    QTest::addColumn<bool>("stale");
    const QDateTime file(QDate(2026, 5, 1), QTime(12, 0));
    // Stale only when the server time is strictly later than the file's; an invalid server time is
    // never stale.
    QTest::newRow("changed later") << file.addSecs(1) << file << true;
    QTest::newRow("changed before") << file.addDays(-3) << file << false;
    QTest::newRow("same moment") << file << file << false;
    QTest::newRow("no server date") << QDateTime() << file << false;
}

void TestGridLayout::staleness() {
    QFETCH(QDateTime, server);
    QFETCH(QDateTime, file);
    QFETCH(bool, stale);
    QCOMPARE(isLayoutStale(server, file), stale);
}

void TestGridLayout::deleteWithAndWithoutTest() {
    QTemporaryDir dir;
    Grid g;
    const QString file = dir.filePath("TfrmNews.ini");
    QVERIFY(saveGridLayout(g.grid, file, "grBaseDBTableView"));
    const QDateTime written = QFileInfo(file).lastModified();
    // With a server time, the file is deleted only when it is stale against its own modification
    // time: a day earlier keeps it, a day later deletes it.
    QVERIFY(!deleteGridLayout(file, written.addDays(-1)));
    QVERIFY(QFile::exists(file));
    QVERIFY(deleteGridLayout(file, written.addDays(1)));
    QVERIFY(!QFile::exists(file));
    QVERIFY(saveGridLayout(g.grid, file, "grBaseDBTableView"));
    // With no time, the file is deleted unconditionally; deleting a file that is not there returns
    // false.
    QVERIFY(deleteGridLayout(file));
    QVERIFY(!deleteGridLayout(file));
}

QTEST_MAIN(TestGridLayout)
#include "tst_gridlayout.moc"
