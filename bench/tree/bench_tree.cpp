// Times of the tree list's work on a departments list: the rows are a dataset behind its item
// model, as a list form has them. Each figure is the median of several rounds.

#include "TDataSetModel.h"
#include "uDataTree.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// A tree of `total` departments on four levels: `heads` first-level ones, a tenth of the rest on
// the second level, three tenths on the third and the others on the fourth, each row under a row
// of the level above chosen round-robin; every tenth row inactive.
void fillTree(TClientDataSet& ds, int total, int heads) {
    ds.FieldDefs().Add(QStringLiteral("department_id"), TFieldType::ftInteger);
    ds.FieldDefs().Add(QStringLiteral("parent_id"), TFieldType::ftInteger);
    ds.FieldDefs().Add(QStringLiteral("short_name"), TFieldType::ftString, 250);
    ds.FieldDefs().Add(QStringLiteral("level_parent"), TFieldType::ftInteger);
    ds.FieldDefs().Add(QStringLiteral("is_work"), TFieldType::ftBoolean);
    ds.CreateDataSet();
    const int rest = total - heads;
    const int sizes[4] = {heads, std::max(1, rest / 10), std::max(1, rest * 3 / 10),
                          rest - std::max(1, rest / 10) - std::max(1, rest * 3 / 10)};
    int id = 0;
    int levelStart = 0; // the first id of the level above
    for (int level = 0; level < 4; ++level) {
        const int above = level == 0 ? 0 : sizes[level - 1];
        const int start = id;
        for (int i = 0; i < sizes[level] && id < total; ++i) {
            ++id;
            ds.Append();
            ds.FieldByName(QStringLiteral("department_id"))->SetValue(id);
            if (level > 0)
                ds.FieldByName(QStringLiteral("parent_id"))->SetValue(levelStart + 1 + i % above);
            ds.FieldByName(QStringLiteral("short_name"))
                ->SetValue(QStringLiteral("Подразделение %1").arg(id));
            ds.FieldByName(QStringLiteral("level_parent"))->SetValue(level + 1);
            ds.FieldByName(QStringLiteral("is_work"))->SetValue(id % 10 != 0);
            ds.Post();
        }
        levelStart = start;
    }
}

double medianMs(int rounds, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

QList<TGridColumn> columns() {
    TGridColumn name;
    name.fieldName = QStringLiteral("short_name");
    name.caption = QStringLiteral("Наименование");
    name.width = 300;
    TGridColumn level;
    level.fieldName = QStringLiteral("level_parent");
    level.caption = QStringLiteral("Уровень");
    level.width = 60;
    return {name, level};
}

void run(int total, int heads) {
    TClientDataSet ds;
    fillTree(ds, total, heads);
    TDataSetModel model(&ds);
    TDataTree tree;
    tree.resize(900, 700);
    tree.setTreeFields(QStringLiteral("department_id"), QStringLiteral("parent_id"));
    tree.setPseudoRoot(
        {TPseudoRootRemoval::WhenChildless, {{QStringLiteral("short_name"), QStringLiteral("Структура")}}});
    tree.setColumns(columns());
    tree.show();
    const double bind = medianMs(7, [&] {
        tree.setModel(nullptr);
        tree.setModel(&model);
        tree.expandAll();
        QPixmap shot = tree.grab();
        (void)shot;
    });
    // A move: one parent changes and the index is rebuilt.
    const int parentCol = ds.FieldDefs().IndexOf(QStringLiteral("parent_id"));
    int round = 0;
    const double move = medianMs(7, [&] {
        model.setData(model.index(total - 1, parentCol), (round++ % 2) ? 1 : 2, Qt::EditRole);
        QApplication::processEvents();
    });
    const QList<TTreeLink> links = tree.links();
    const double subtree = medianMs(15, [&] { (void)SubtreeKeys(links, 1); });
    const TTreeModel* m = tree.treeModel();
    const auto active = [m](const QModelIndex& i) { return m->value(i, QStringLiteral("is_work")).toBool(); };
    const double decide =
        medianMs(15, [&] { (void)tree.decideMove(m->indexOfKey(1), m->indexOfKey(total), active, true); });
    std::printf(
        "%6d departments: bind, open and paint %8.2f ms | move (rebuild) %7.2f ms | subtree walk of a "
        "head %6.2f ms (%lld keys) | drop decision %6.2f ms\n",
        total, bind, move, subtree, static_cast<long long>(SubtreeKeys(links, 1).size()), decide);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    run(18, 2);     // the size of the demo's departments list
    run(5000, 5);   // a large enterprise network
    run(20000, 10); // four times that, to see how it grows
    return 0;
}
