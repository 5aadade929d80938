// The label forms end to end against the real gateway and database of a throwaway stack:
//   SILVA_STACK_URL=<gateway URL> SILVA_CA_FILE=<its certificate>
// (scripts/with-stack sets both). Without SILVA_STACK_URL the test is skipped.
//
// The demo clerk registers a range, fixes and distributes it, sees the counts and a label's
// history, and deletes a range that is still registered.

#include "TClientDataSet.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmLabels.h"
#include "ufrmLabelsAdd.h"
#include "ufrmLabelsChange.h"
#include "ufrmLabelsHistory.h"

#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return r.flags == mfOk ? mrOk : mrYes;
    }
    QStringList messages;
};

// The labels list whose dialogs the test fills and saves instead of a clerk.
class TDrivenLabels : public TfrmLabels {
public:
    using TfrmLabels::TfrmLabels;
    std::function<void(TfmBaseGridCard&)> fill;
    std::function<void(QDialog&)> look;
    int ExecCard(TfmBaseGridCard* card) override {
        if (!fill)
            return QDialog::Rejected;
        fill(*card);
        card->Save();
        return card->result();
    }

protected:
    int ExecDialog(QDialog* dialog) override {
        if (look)
            look(*dialog);
        return QDialog::Rejected;
    }
};

// How many labels the counts grid says each status has.
QMap<QString, int> Counts(const TfrmLabels& list) {
    QMap<QString, int> out;
    const TClientDataSet* ds = list.CountRows();
    if (!ds || !ds->Active())
        return out;
    const int status = ds->FieldDefs().IndexOf(QStringLiteral("status_name"));
    const int count = ds->FieldDefs().IndexOf(QStringLiteral("label_count"));
    for (int r = 0; r < ds->RecordCount(); ++r)
        out[ds->CellValue(r, status).toString()] += ds->CellValue(r, count).toInt();
    return out;
}

} // namespace

class TestLabelsStack : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void clerkRegistersDistributesTracesAndDeletes();

private:
    std::unique_ptr<TDrivenLabels> OpenList();

    QString FURL;
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TResource> FResource;
};

void TestLabelsStack::initTestCase() {
    FURL = qEnvironmentVariable("SILVA_STACK_URL");
    if (FURL.isEmpty())
        QSKIP("SILVA_STACK_URL is not set (see scripts/with-stack)");
}

void TestLabelsStack::init() {
    FDir = std::make_unique<QTemporaryDir>();
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
    TFormRegistry& registry = FResource->FormRegistry();
    registry.RegisterClass(QStringLiteral("TfrmLabelsAdd"),
                           [](const TFormArgs& a) -> QWidget* { return new TfrmLabelsAdd(a); });
    registry.RegisterClass(QStringLiteral("TfrmLabelsChange"),
                           [](const TFormArgs& a) -> QWidget* { return new TfrmLabelsChange(a); });
    registry.RegisterClass(QStringLiteral("TfrmLabelsHistory"),
                           [](const TFormArgs& a) -> QWidget* { return new TfrmLabelsHistory(a); });
}

void TestLabelsStack::cleanup() {
    if (FResource)
        FResource->WaitForBackgroundCalls();
    FResource.reset();
    FScope.reset();
    FRecorder.reset();
    FDir.reset();
}

std::unique_ptr<TDrivenLabels> TestLabelsStack::OpenList() {
    const QString schema = QStringLiteral("silva");
    const QString token =
        TResource::Authorisation(QStringLiteral("demo"), QStringLiteral("demo"), FURL, schema);
    if (token.isEmpty() || token == QLatin1String("ErrorResponse"))
        return nullptr;
    FResource->SetGlobalInfo(token, QStringLiteral("demo"), FURL, schema);
    FResource->LoadFormSettings();
    // The clerk's place, as the login dialog reads it: ГЛХУ "Борковский лесхоз", level 3.
    FResource->SessionInfo.UserLevel = 3;
    FResource->SessionInfo.UserDepId = 4;
    auto list =
        std::make_unique<TDrivenLabels>(TFormArgs{nullptr, 0, false, false, QStringLiteral("frmLabels")});
    list->show();
    return list;
}

void TestLabelsStack::clerkRegistersDistributesTracesAndDeletes() {
    auto list = OpenList();
    QVERIFY2(list, qPrintable(FRecorder->messages.join(u'\n')));
    // The demo labels registered today are there at once.
    QVERIFY(list->HasRows());
    QVERIFY(list->actNew->isEnabled());

    // Register a range of 50 nine-digit labels.
    list->fill = [](TfmBaseGridCard& card) {
        auto& add = dynamic_cast<TfrmLabelsAdd&>(card);
        QCOMPARE(add.windowTitle(), QStringLiteral("Создание"));
        add.lcbDepartment->setEditValue(4);
        add.lcbSupplier->setEditValue(1);
        add.eNumberFrom->setText(QStringLiteral("100090000"));
        add.eNumberTo->setText(QStringLiteral("100090049"));
    };
    list->actNew->trigger();
    QVERIFY2(FRecorder->messages.isEmpty(), qPrintable(FRecorder->messages.join(u'\n')));
    QCOMPARE(list->eLabel_From->text(), QStringLiteral("100090000"));
    QCOMPARE(list->DbBase()->DataSet()->RecordCount(), 50);
    QCOMPARE(Counts(*list), (QMap<QString, int>{{QStringLiteral("Зарегистрирована"), 50}}));
    QCOMPARE(list->CurrentValue(QStringLiteral("label_number")).toString(), QStringLiteral("100090000"));

    // Fix it to the clerk, then distribute it: both operations move the whole range.
    for (const int target : {2, 3}) {
        QVERIFY(list->actEdit->isEnabled());
        list->fill = [target](TfmBaseGridCard& card) {
            auto& change = dynamic_cast<TfrmLabelsChange&>(card);
            QVERIFY(change.ChooseTarget(target));
            QCOMPARE(change.lcbDepartment->editValue().toInt(), 4);
            change.lcbUser->setEditValue(2);
            change.eNumberTo->setText(QStringLiteral("100090049"));
        };
        list->actEdit->trigger();
        QVERIFY2(FRecorder->messages.isEmpty(), qPrintable(FRecorder->messages.join(u'\n')));
    }
    QCOMPARE(Counts(*list), (QMap<QString, int>{{QStringLiteral("Распределена"), 50}}));
    QVERIFY(!list->actDel->isEnabled());

    // The history of a label: three statuses, no operations yet, so no tabs.
    int statuses = -1;
    bool tabs = true;
    list->look = [&](QDialog& dialog) {
        auto& history = dynamic_cast<TfrmLabelsHistory&>(dialog);
        statuses = history.StatusCount();
        tabs = history.tcLevels->tabBar()->isVisibleTo(&history);
    };
    list->actShowHistory->trigger();
    QCOMPARE(statuses, 3);
    QVERIFY(!tabs);

    // A second range, deleted while it is registered: once, by the dialog.
    list->fill = [](TfmBaseGridCard& card) {
        auto& add = dynamic_cast<TfrmLabelsAdd&>(card);
        add.lcbDepartment->setEditValue(4);
        add.lcbSupplier->setEditValue(1);
        add.eNumberFrom->setText(QStringLiteral("000100090100"));
        add.eNumberTo->setText(QStringLiteral("000100090109"));
    };
    list->actNew->trigger();
    QCOMPARE(list->DbBase()->DataSet()->RecordCount(), 10);
    QVERIFY(list->actDel->isEnabled());
    list->fill = [](TfmBaseGridCard& card) {
        auto& add = dynamic_cast<TfrmLabelsAdd&>(card);
        QCOMPARE(add.windowTitle(), QStringLiteral("Удаление"));
        QCOMPARE(add.eNumberFrom->text(), QStringLiteral("000100090100"));
        add.eNumberTo->setText(QStringLiteral("000100090109"));
    };
    list->actDel->trigger();
    // The list asks as every list does; the dialog then deletes the range.
    QCOMPARE(FRecorder->messages,
             QStringList{QStringLiteral("Удаление записи: Удалить запись? Вы уверены?")});
    QVERIFY(!list->HasRows());
    QCOMPARE(Counts(*list), (QMap<QString, int>{}));

    // The distributed range cannot be deleted, even past the form.
    const auto refused = list->ExecFunc(QStringLiteral("labels_del"),
                                        {FResource->SessionInfo.token_id, QStringLiteral("4"),
                                         QStringLiteral("100090000"), QStringLiteral("100090049")});
    QVERIFY(refused && refused->DataSet() && !refused->DataSet()->IsEmpty());
    QCOMPARE(refused->DataSet()->FieldByName(QStringLiteral("r_errcode"))->AsString(),
             QStringLiteral("23503"));
}

QTEST_MAIN(TestLabelsStack)
#include "tst_labelsstack.moc"
