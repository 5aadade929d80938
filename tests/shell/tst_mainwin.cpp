// The main window against a gateway stand-in on loopback: the menu tree, the search, one tab per
// form, the new-documents alarm and its poll, the closing question and the wait for the calls
// still running when the work ends.

#include "../gateway/TestGatewayServer.h"

#include "TAccessibleNames.h"
#include "TClientDataSet.h"
#include "TFormTabBar.h"
#include "uAppSettings.h"
#include "uExchDBDataThread.h"
#include "uFormClasses.h"
#include "uFormFactory.h"
#include "uFormState.h"
#include "uIniFile.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmBaseGrid.h"
#include "ufmBaseMain.h"
#include "ufrmNewDocuments.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QtTest>

#include <algorithm>
#include <limits>

namespace {

// Stands in for the message boxes while a test runs. Each request is recorded as "caption:
// message" and answered without any window. A request whose flags are exactly mfOk gets mrOk. Any
// other request gets `answer`, which is mrYes unless a test sets it, as closingAsksFirst does with
// mrNo.
class TRecorder : public TMessageHandler {
public:
    // The flags are compared with mfOk as a whole value, so a request that combines mfOk with
    // other flags is answered with `answer`.
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return r.flags == mfOk ? mrOk : answer;
    }
    // Messages are kept in arrival order. Tests compare the whole list, so one unexpected message
    // fails them.
    QStringList messages;
    int answer = mrYes;
};

// A form for the tabs that counts the calls the main window makes on it.
class TfrmProbe : public TfmBaseForm {
    Q_OBJECT
public:
    // The title is set here, but the tab captions the tests check come from the menu rows, not
    // from this title.
    explicit TfrmProbe(const TFormArgs& a)
        : TfmBaseForm(a) {
        setWindowTitle(QStringLiteral("Проба"));
    }
    // Q_INVOKABLE makes the method callable by name through the meta-object system.
    // sameEntryTwiceGivesOneTab reads `activations` to see that reopening an entry activated the
    // form already in its tab.
    Q_INVOKABLE void FormActivate() { ++activations; }
    int activations = 0;
};

// A form that opens a modal card of its own and goes on working with itself once the card is
// closed, as a list does after its card.
class TfrmCardHost : public TfmBaseForm {
    Q_OBJECT
public:
    // Nothing else is set up here; the test itself calls OpenCard on the form found in the tab.
    explicit TfrmCardHost(const TFormArgs& a)
        : TfmBaseForm(a) {}
    // exec() runs a nested event loop and returns only once the card is closed. The edit is read
    // after that, so a matching text proves that the form and the card's edit were still alive
    // after every close attempt made while the card was up. The card is a stack object, and the
    // edit it owns dies with it at the end of the method.
    void OpenCard() {
        QDialog card(this);
        card.setObjectName(QStringLiteral("card"));
        auto* edit = new QLineEdit(&card);
        edit->setObjectName(QStringLiteral("cardEdit"));
        card.exec();
        cardText = edit->text();
    }
    // Filled only after the card closes; the test compares it with the text typed into the card.
    QString cardText;
};

// A list with the context menu of every list.
class TfrmListProbe : public TfmBaseGrid {
    Q_OBJECT
public:
    explicit TfrmListProbe(const TFormArgs& a)
        : TfmBaseGrid(a) {}
    // Counts instead of refreshing, so listContextMenuIsInTheMenuBar can see that the menu bar's
    // refresh item reached this very list exactly once.
    void DataSetRefresh() override { ++refreshes; }
    int refreshes = 0;
};

// A form that keeps unsaved changes and so refuses to close.
class TfrmStubborn : public TfmBaseForm {
    Q_OBJECT
public:
    explicit TfrmStubborn(const TFormArgs& a)
        : TfmBaseForm(a) {
        // Marked as modified from the start. The tests expect closing its tab, or the whole
        // window, to be refused with a message about unsaved changes.
        FDataModify = true;
    }
};

struct TRequest {
    QString nameFunc;
    QStringList params;
};

// Reads only the first entry of the "server" array. Its name_func is the function name. Each
// element of params.field_data becomes one parameter: a string as it stands, an object as "~" plus
// its "param". For example, ["TOK", {"param":"x"}] gives {"TOK", "~x"}. Missing keys give empty
// strings, not errors.
TRequest Parse(const QByteArray& body) {
    const QJsonObject o =
        QJsonDocument::fromJson(body).object()[QStringLiteral("server")].toArray().at(0).toObject();
    TRequest r{o[QStringLiteral("name_func")].toString(), {}};
    for (const QJsonValue& v : o[QStringLiteral("params")].toObject()[QStringLiteral("field_data")].toArray())
        r.params << (v.isObject() ? u'~' + v.toObject()[QStringLiteral("param")].toString() : v.toString());
    return r;
}

// Builds an answer in the gateway's table form: an empty error array, the column names and types,
// a size of "100" for every column, and the rows as arrays of strings. Every value is sent as a
// string, including integers, dates and booleans.
QByteArray Rows(const QStringList& names, const QStringList& types, const QList<QStringList>& rows) {
    QJsonArray data;
    for (const QStringList& r : rows)
        data.append(QJsonArray::fromStringList(r));
    QStringList sizes;
    // There is one size per column name. The types list is passed through unchecked, so callers
    // keep names and types the same length.
    for (qsizetype i = 0; i < names.size(); ++i)
        sizes << QStringLiteral("100");
    const QJsonObject answer{{QStringLiteral("error"), QJsonArray()},
                             {QStringLiteral("field_names"), QJsonArray::fromStringList(names)},
                             {QStringLiteral("field_type"), QJsonArray::fromStringList(types)},
                             {QStringLiteral("field_size"), QJsonArray::fromStringList(sizes)},
                             {QStringLiteral("data"), data}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// id, parent, name, caption, class, is_null, is_tree
using TMenuRow = QStringList;

// Widens each seven-column menu row to the eight columns of the menu answer. It inserts form_unit,
// made from the class as "u" plus the class without its first letter: "TfrmProbe" becomes
// "ufrmProbe", and a group with no class gets just "u". Each row must have at least seven entries,
// or indexing past the end is undefined.
QByteArray Menu(const QList<TMenuRow>& rows) {
    QList<QStringList> data;
    for (const TMenuRow& m : rows)
        data << QStringList{m[0], m[1], m[2], m[3], m[4], QStringLiteral("u") + m[4].mid(1), m[5], m[6]};
    return Rows({QStringLiteral("appform_id"), QStringLiteral("parent_id"), QStringLiteral("form_name"),
                 QStringLiteral("form_comment"), QStringLiteral("form_class"), QStringLiteral("form_unit"),
                 QStringLiteral("is_null"), QStringLiteral("is_tree")},
                {QStringLiteral("ftInteger"), QStringLiteral("ftInteger"), QStringLiteral("ftString"),
                 QStringLiteral("ftString"), QStringLiteral("ftString"), QStringLiteral("ftString"),
                 QStringLiteral("ftBoolean"), QStringLiteral("ftBoolean")},
                data);
}

// Four top-level rows: three groups and the list "Список", whose parent is empty. "Справочники"
// holds five forms: two probes, an unregistered class, the stubborn form and the card host.
// "Бирки" holds none. "Складской документ" is the only row with is_tree false, and its parent is a
// form, not a group.
QList<TMenuRow> DemoMenu() {
    const QString t = QStringLiteral("true");
    const QString f = QStringLiteral("false");
    return {{"1", "", "grpStorages", "Склады", "", t, t},
            {"2", "1", "frmDocs", "Складские документы", "TfrmProbe", f, t},
            {"3", "2", "frmDocsAdd", "Складской документ", "TfrmProbe", f, f},
            {"4", "", "grpRefs", "Справочники", "", t, t},
            {"5", "4", "frmSorts", "Сорта", "TfrmProbe", f, t},
            {"6", "4", "frmLengths", "Длины", "TfrmProbe", f, t},
            {"7", "4", "frmNowhere", "Нечто", "TfrmNowhere", f, t},
            {"8", "4", "frmStubborn", "Упрямая", "TfrmStubborn", f, t},
            {"9", "4", "frmCardHost", "Со карточкой", "TfrmCardHost", f, t},
            {"10", "", "grpLabels", "Бирки", "", t, t},
            {"11", "", "frmList", "Список", "TfrmListProbe", f, t}};
}

// The answer to new_documents_get. Tests build rows of type, id, number, date and caption; for
// example, the id column holds "107" and "105" in pollPausesUntilTheUserLooks.
QByteArray NewDocuments(const QList<QStringList>& rows) {
    return Rows({QStringLiteral("type_doc"), QStringLiteral("last_doc_id"), QStringLiteral("doc_number"),
                 QStringLiteral("doc_date"), QStringLiteral("doc_caption")},
                {QStringLiteral("ftString"), QStringLiteral("ftInteger"), QStringLiteral("ftString"),
                 QStringLiteral("ftDate"), QStringLiteral("ftString")},
                rows);
}

// A single row with error code "0" and empty text. The server returns it for every function other
// than the menu and new-documents calls, such as user_audit_set and slow_call.
QByteArray Saved() {
    return Rows({QStringLiteral("r_errcode"), QStringLiteral("r_errtext")},
                {QStringLiteral("ftString"), QStringLiteral("ftString")}, {{QStringLiteral("0"), QString()}});
}

// Real key events for text beyond ASCII, one character each, as a keyboard layout sends them.
void TypeText(QWidget* w, const QString& text) {
    // Each character goes as a click with Key_unknown and the character as its text, so the widget
    // inserts the text without any key code being claimed for it.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Returns the first exact DisplayRole match, searching recursively from the first top-level row.
// value(0) gives an invalid index when nothing matches, which tests use to prove an entry is
// absent.
QModelIndex FindEntry(const QAbstractItemModel* model, const QString& caption) {
    const QModelIndexList found =
        model->match(model->index(0, 0), Qt::DisplayRole, caption, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
}

// Presses a button of the modal window once it is up.
void ClickInModal(const QString& buttonName) {
    // Posts a zero-delay call. If no modal widget is up yet, the call posts itself again, so it
    // keeps waiting across event-loop passes. It must be called before the trigger that opens the
    // dialog, because that trigger blocks inside the dialog's own loop. If the named button is
    // missing, nothing is clicked and the dialog stays open.
    QTimer::singleShot(0, qApp, [buttonName] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            ClickInModal(buttonName);
            return;
        }
        if (auto* b = modal->findChild<QPushButton*>(buttonName))
            b->click();
    });
}

} // namespace

class TestMainWin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qunsetenv("http_proxy"); }

    // The server's handler records each request in FCalls and then picks its answer by function
    // name. FMenu and FDocs are read when a call arrives, not when the handler is made, so a test
    // can replace them after OpenMain and the next call sees the new answer.
    void init() {
        FDir = std::make_unique<QTemporaryDir>();
        FMenu = Menu(DemoMenu());
        FDocs = NewDocuments({});
        FCalls.clear();
        // The handler captures `this`, so FServer must be destroyed before the fixture's fields;
        // cleanup resets it explicitly.
        FServer = std::make_unique<TestGatewayServer>([this](const QByteArray& body) {
            const TRequest r = Parse(body);
            FCalls << r;
            if (r.nameFunc == QLatin1String("appforms_user_get"))
                return FMenu;
            if (r.nameFunc == QLatin1String("new_documents_get"))
                return FDocs;
            return Saved();
        });
        // The old recorder is replaced only here. cleanup has already reset the scope that pointed
        // at it.
        FRecorder = std::make_unique<TRecorder>();
        // The recorder is installed for the whole test, so no message box can block an unattended
        // run.
        FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    }

    // The window goes first. The test then waits for the resource's background calls, runs any
    // pending deleteLater deletions, and only then destroys the resource, the message scope, the
    // server and the directory holding the settings file. This keeps the server alive while those
    // calls finish.
    void cleanup() {
        FMain.reset();
        // FResource is null when a test failed before OpenMain ran, so the wait is skipped.
        if (FResource)
            FResource->WaitForBackgroundCalls();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FResource.reset();
        FScope.reset();
        FServer.reset();
        FDir.reset();
    }

    // The caption combines the display name set in OpenMain with the post and login from the
    // session. The status bar shows only the host part of the server URL.
    void captionAndStatusBarNameTheSession() {
        OpenMain();
        QCOMPARE(FMain->windowTitle(), QStringLiteral("ВЕРДА ------ Пользователь: Инженер <ivanov>"));
        QCOMPARE(FMain->StatbarHost->text(), HostOfURL(FServer->url()));
        const TRequest menu = Call(QStringLiteral("appforms_user_get"));
        // The menu request is expected to carry "0", the session token and "1", in that order.
        QCOMPARE(menu.params, QStringList({QStringLiteral("0"), QStringLiteral("TOK"), QStringLiteral("1")}));
        QCOMPARE(FRecorder->messages, QStringList());
    }

    // Checks the model built from DemoMenu: four top-level rows, the first form nested under its
    // group, and five forms under "Справочники", the second top-level row.
    void menuTreeShowsGroupsAndTheirForms() {
        OpenMain();
        const QStandardItemModel* m = FMain->MenuModel();
        QCOMPARE(m->rowCount(), 4);
        QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("Склады"));
        QCOMPARE(m->index(0, 0, m->index(0, 0)).data().toString(), QStringLiteral("Складские документы"));
        // A card of a list is opened from the list, never from the menu.
        QVERIFY(!FindEntry(m, QStringLiteral("Складской документ")).isValid());
        QCOMPARE(m->rowCount(m->index(1, 0)), 5);
    }

    // With an empty menu answer, exactly one error message is expected and no other.
    void emptyMenuIsReported() {
        FMenu = Menu({});
        OpenMain();
        QCOMPARE(FRecorder->messages,
                 QStringList{QStringLiteral("Ошибка: Не удалось загрузить меню приложения")});
    }

    // Every test starts on "Склады", so rows expecting "Склады" mean the selection must not move.
    // The search ignores case, reaches nested forms and needs at least three letters. The
    // placeholder text and a text with no match also leave the selection where it is.
    void searchMovesFromThreeLetters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("three letters") << "скл"
                                       << "Склады";
        QTest::newRow("upper case, deeper") << "СКЛАДСК"
                                            << "Складские документы";
        QTest::newRow("inside a group") << "сорт"
                                        << "Сорта";
        QTest::newRow("two letters do nothing") << "со"
                                                << "Склады";
        QTest::newRow("placeholder does nothing") << TfmBaseMain::SearchPlaceholder << "Склады";
        QTest::newRow("no such entry") << "нет такого"
                                       << "Склады";
    }

    // The delay's timer is driven by hand, so no real time passes.
    void searchMovesFromThreeLetters() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        OpenMain();
        FMain->DBTreetMainMenu->setCurrentIndex(FMain->MenuModel()->index(0, 0));
        // Clearing first makes setText always a change from empty, so textChanged fires even when
        // the row's text equals the previous contents.
        FMain->cxSearch->clear();
        FMain->cxSearch->setText(text);
        QCOMPARE(FResource->TypingDelay().Timer().interval(), TfmBaseMain::SearchDelayMs);
        // One millisecond short of the delay, the search must not have run yet.
        FResource->TypingDelay().Tick(TfmBaseMain::SearchDelayMs - 1);
        QCOMPARE(FMain->DBTreetMainMenu->currentIndex().data().toString(), QStringLiteral("Склады"));
        // After this Tick at least the full delay has passed, so the search has run and moved the
        // selection.
        FResource->TypingDelay().Tick(TfmBaseMain::SearchDelayMs);
        QCOMPARE(FMain->DBTreetMainMenu->currentIndex().data().toString(), expected);
    }

    // The same search with the real timer: the test only waits, up to ten seconds, for the typing
    // delay to fire by itself.
    void searchRunsOnceTheUserStops() {
        OpenMain();
        FMain->cxSearch->setText(QStringLiteral("дли"));
        QTRY_COMPARE_WITH_TIMEOUT(FMain->DBTreetMainMenu->currentIndex().data().toString(),
                                  QStringLiteral("Длины"), 10000);
    }

    // The hint is a placeholder, never the text: nothing to clear on entering, nothing put back
    // on leaving, and what the user typed stays.
    void searchHintIsAPlaceholder() {
        // The focus events are sent directly, so the check does not depend on the window really
        // gaining focus.
        OpenMain();
        FMain->show();
        QCOMPARE(FMain->cxSearch->text(), QString());
        QCOMPARE(FMain->cxSearch->placeholderText(), TfmBaseMain::SearchPlaceholder);
        FocusEvent(FMain->cxSearch, QEvent::FocusIn);
        QCOMPARE(FMain->cxSearch->text(), QString());
        FocusEvent(FMain->cxSearch, QEvent::FocusOut);
        QCOMPARE(FMain->cxSearch->text(), QString());
        FocusEvent(FMain->cxSearch, QEvent::FocusIn);
        TypeText(FMain->cxSearch, QStringLiteral("сор"));
        FocusEvent(FMain->cxSearch, QEvent::FocusOut);
        QCOMPARE(FMain->cxSearch->text(), QStringLiteral("сор"));
    }

    // The window must be active before focus can be checked, hence the explicit activation and
    // wait.
    void startsWithTheFocusInTheMenuSearch() {
        OpenMain();
        FMain->show();
        QApplication::setActiveWindow(FMain.get());
        QVERIFY(QTest::qWaitForWindowActive(FMain.get()));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(FMain->cxSearch));
        // From the search the next key goes into the tree, not to the tool bar.
        QTest::keyClick(FMain->cxSearch, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(FMain->DBTreetMainMenu));
    }

    // A group that holds no form says so, in the tree and when it is opened; the note itself is
    // neither an entry to open nor one to find.
    void emptyGroupSaysSo() {
        // The test also checks that the note is disabled and that "Справочники" got no note among
        // its five forms.
        OpenMain();
        const QModelIndex labels = FindEntry(FMain->MenuModel(), QStringLiteral("Бирки"));
        QVERIFY(labels.isValid());
        QCOMPARE(FMain->MenuModel()->rowCount(labels), 1);
        const QModelIndex note = FMain->MenuModel()->index(0, 0, labels);
        QCOMPARE(note.data().toString(), TfmBaseMain::EmptyGroupText);
        QVERIFY(!(FMain->MenuModel()->flags(note) & Qt::ItemIsEnabled));
        // Groups with forms get no note.
        const QModelIndex refs = FindEntry(FMain->MenuModel(), QStringLiteral("Справочники"));
        QCOMPARE(FMain->MenuModel()->rowCount(refs), 5);
        for (int row = 0; row < 5; ++row)
            QVERIFY(FMain->MenuModel()->index(row, 0, refs).data().toString() != TfmBaseMain::EmptyGroupText);

        // Opening the empty group only writes to the status bar. Opening its disabled note opens
        // no tab and shows no message.
        FMain->OpenMenuEntry(labels);
        QCOMPARE(FMain->Statbar->currentMessage(), QStringLiteral("В группе «Бирки» нет доступных форм"));
        FMain->OpenMenuEntry(note);
        QCOMPARE(FMain->cxPageControlForms->count(), 0);
        QCOMPARE(FRecorder->messages, QStringList());

        // SearchMenu is called directly, bypassing the typing delay. A search for "нет доступ"
        // must leave the selection on the first group, so the note is never a search hit.
        FMain->DBTreetMainMenu->setCurrentIndex(FMain->MenuModel()->index(0, 0));
        FMain->cxSearch->setText(QStringLiteral("нет доступ"));
        FMain->SearchMenu();
        QCOMPARE(FMain->DBTreetMainMenu->currentIndex().data().toString(), QStringLiteral("Склады"));
    }

    // A LastDocStorageId of -1 means no alarm, so no "Новые документы" item. Any id of 0 or more
    // lists it exactly once, whether the poll is manual (interval 0) or timed.
    void serviceMenuListsWhatCanBeUsedOnce_data() {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<int>("newDocuments");
        QTest::newRow("no alarm") << "[settings]\nLastDocStorageId=-1\n" << 0;
        QTest::newRow("manual") << "[settings]\nLastDocStorageId=5\nAutoUpdateInterval=0\n" << 1;
        QTest::newRow("timer") << "[settings]\nLastDocStorageId=5\nAutoUpdateInterval=5\n" << 1;
    }

    // aboutToShow is emitted so the menu can update its actions before they are read. The names
    // are read through the accessibility interface, which lists hidden actions too.
    void serviceMenuListsWhatCanBeUsedOnce() {
        QFETCH(QString, ini);
        QFETCH(int, newDocuments);
        OpenMain(ini);
        auto* service = FMain->findChild<QMenu*>(QStringLiteral("ServiceMenu"));
        QVERIFY(service);
        emit service->aboutToShow();
        // What a screen reader lists: every action of the menu, hidden or not.
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(service);
        QVERIFY(menu);
        QStringList names;
        for (int i = 0; i < menu->childCount(); ++i)
            if (QAccessibleInterface* item = menu->child(i); item && item->role() != QAccessible::Separator)
                names << item->text(QAccessible::Name);
        // The menu must list no action under a default "Action1" name, must list both reference
        // actions, and must list every name once and not empty. QVERIFY2 prints the whole list
        // when this fails.
        QCOMPARE(names.count(QStringLiteral("Новые документы")), newDocuments);
        QVERIFY(!names.contains(QStringLiteral("Action1")));
        QVERIFY(names.contains(QStringLiteral("Обновить справочники")));
        QVERIFY(names.contains(QStringLiteral("Проверить справочники")));
        for (const QString& name : names)
            QVERIFY2(!name.isEmpty() && names.count(name) == 1, qPrintable(names.join(u'|')));
    }

    // Each valueChanged records whether the bar is visible, has a width and sits inside the status
    // bar. trigger() returns only after the update is done, so `shown` is complete before the
    // checks. More than one value proves the progress was drawn step by step, and the bar must be
    // hidden again at the end.
    void updateSpravShowsProgressAndSaysDone() {
        OpenMain();
        FMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(FMain.get()));
        QList<bool> shown;
        connect(FMain->ProgressBar, &QProgressBar::valueChanged, this, [&] {
            shown << (FMain->ProgressBar->isVisible() && FMain->ProgressBar->width() > 0 &&
                      FMain->Statbar->isAncestorOf(FMain->ProgressBar));
        });
        FMain->ActUpdateSprav->trigger();
        QVERIFY(shown.size() > 1);
        QVERIFY(!shown.contains(false));
        QVERIFY(!FMain->ProgressBar->isVisible());
        QCOMPARE(FMain->Statbar->currentMessage(), QStringLiteral("Справочники обновлены"));
    }

    // The form is found by its object name, "frmDocs", the form_name of its menu row.
    void sameEntryTwiceGivesOneTab() {
        OpenMain();
        const QModelIndex docs = FindEntry(FMain->MenuModel(), QStringLiteral("Складские документы"));
        const QModelIndex sorts = FindEntry(FMain->MenuModel(), QStringLiteral("Сорта"));
        FMain->OpenMenuEntry(docs);
        FMain->OpenMenuEntry(sorts);
        QCOMPARE(FMain->cxPageControlForms->count(), 2);
        QCOMPARE(ActiveFormCaption(), QStringLiteral("Сорта"));
        auto* docsForm =
            FMain->cxPageControlForms->widget(0)->findChild<TfrmProbe*>(QStringLiteral("frmDocs"));
        QVERIFY(docsForm);
        const int before = docsForm->activations;

        // Opening an entry that already has a tab adds no tab. It switches back to tab 0, makes
        // the caption current and activates the existing form once more.
        FMain->OpenMenuEntry(docs);
        QCOMPARE(FMain->cxPageControlForms->count(), 2);
        QCOMPARE(FMain->cxPageControlForms->currentIndex(), 0);
        QCOMPARE(FMain->cxPageControlForms->tabText(0), QStringLiteral("Складские документы"));
        QCOMPARE(ActiveFormCaption(), QStringLiteral("Складские документы"));
        QCOMPARE(FMain->CurrentCaption(), QStringLiteral("Складские документы"));
        QCOMPARE(docsForm->activations, before + 1);
        // A group entry opens nothing.
        FMain->OpenMenuEntry(FindEntry(FMain->MenuModel(), QStringLiteral("Справочники")));
        QCOMPARE(FMain->cxPageControlForms->count(), 2);
        QCOMPARE(FRecorder->messages, QStringList());
    }

    // Worked numbers: a caption 100 px wide needs a tab at least 140 px wide, and a 15 px font
    // needs a tab at least 21 px high.
    void tabIsWideEnoughForItsCaption() {
        OpenMain();
        FMain->OpenMenuEntry(FindEntry(FMain->MenuModel(), QStringLiteral("Складские документы")));
        const QTabBar* bar = FMain->cxPageControlForms->tabBar();
        const QFontMetrics fm(bar->font());
        QVERIFY(bar->tabRect(0).width() >= 1.4 * fm.horizontalAdvance(bar->tabText(0)));
        QVERIFY(bar->tabRect(0).height() >= 1.4 * fm.height());
    }

    // The signal is emitted as the tab's close button would. The flush runs any pending
    // deleteLater, so the QPointer check does not depend on event-loop timing.
    void closingATabReleasesItsForm() {
        OpenMain();
        FMain->OpenMenuEntry(FindEntry(FMain->MenuModel(), QStringLiteral("Сорта")));
        QPointer<QWidget> form = FMain->cxPageControlForms->widget(0)->findChild<TfrmProbe*>();
        QVERIFY(form);
        emit FMain->cxPageControlForms->tabCloseRequested(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(FMain->cxPageControlForms->count(), 0);
        QVERIFY(form.isNull());
        QCOMPARE(ActiveFormCaption(), QString());
    }

    // A form whose modal card is open must not be closed from under it, whichever way the close
    // comes: the accessibility actions reach the menu and the tab's close button even while the
    // card is modal. The card keeps what was typed; the form lives on and closes afterwards.
    void tabWithAModalCardStaysWhateverWayItIsClosed() {
        // host->OpenCard blocks inside the card's exec. All checks made while the card is open
        // therefore run from a zero-delay call posted beforehand, which fires inside that nested
        // loop.
        OpenMain();
        FMain->show();
        FMain->OpenMenuEntry(FindEntry(FMain->MenuModel(), QStringLiteral("Со карточкой")));
        QCOMPARE(FMain->cxPageControlForms->count(), 1);
        QPointer<TfrmCardHost> host = FMain->cxPageControlForms->widget(0)->findChild<TfrmCardHost*>();
        QVERIFY(host);

        // The "Закрыть вкладку" item is looked up in the first menu of the menu bar by its
        // accessible name.
        auto* fileMenu = FMain->findChild<QMenuBar*>()->actions().value(0)->menu();
        QVERIFY(fileMenu);
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(fileMenu);
        QAccessibleInterface* closeItem = nullptr;
        for (int i = 0; i < menu->childCount(); ++i)
            if (menu->child(i)->text(QAccessible::Name) == QStringLiteral("Закрыть вкладку"))
                closeItem = menu->child(i);
        QVERIFY(closeItem && closeItem->actionInterface());

        // The posted call types into the card, presses the menu item and then the tab's close
        // button through accessibility, and records the tab count after each press. It flushes
        // deletions, records whether the form lives, and finally closes the card.
        QStringList checks;
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            auto* edit = QApplication::activeModalWidget()->findChild<QLineEdit*>(QStringLiteral("cardEdit"));
            TypeText(edit, QStringLiteral("Важная новость"));

            closeItem->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            checks << QStringLiteral("menu: %1 tab(s)").arg(FMain->cxPageControlForms->count());
            const QTabBar* tabs = FMain->cxPageControlForms->tabBar();
            // The close button may sit on either side of the tab, depending on the style, so both
            // sides are tried.
            QWidget* closeButton = tabs->tabButton(0, QTabBar::RightSide);
            if (!closeButton)
                closeButton = tabs->tabButton(0, QTabBar::LeftSide);
            QAccessibleInterface* button = QAccessible::queryAccessibleInterface(closeButton);
            // Heard by name, in Russian, with the tab it closes.
            checks << button->text(QAccessible::Name);
            button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            checks << QStringLiteral("button: %1 tab(s)").arg(FMain->cxPageControlForms->count());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            checks << QStringLiteral("form %1").arg(host ? "alive" : "gone");
            // Closing the card ends exec(). OpenCard then reads the typed text and returns to the
            // test.
            QApplication::activeModalWidget()->close();
        });
        host->OpenCard();
        // Expected: one tab after each attempt, the close button's accessible name built for this
        // caption, and the form still alive.
        QCOMPARE(checks, QStringList({QStringLiteral("menu: 1 tab(s)"),
                                      TFormTabBar::CloseButtonName(QStringLiteral("Со карточкой")),
                                      QStringLiteral("button: 1 tab(s)"), QStringLiteral("form alive")}));
        QVERIFY(host);
        QCOMPARE(host->cardText, QStringLiteral("Важная новость"));

        // With the card closed the same action closes the tab.
        closeItem->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(FMain->cxPageControlForms->count(), 0);
        QVERIFY(host.isNull());
    }

    // A context menu pops up where the accessibility bus cannot walk to it; the list's context
    // menu is also in the menu bar, for the list in the current tab only.
    void listContextMenuIsInTheMenuBar() {
        // With no list in front, the "TableMenu" menu is disabled; opening the list enables it.
        OpenMain();
        auto* table = FMain->findChild<QMenu*>(QStringLiteral("TableMenu"));
        QVERIFY(table);
        QVERIFY(!table->menuAction()->isEnabled());
        FMain->OpenMenuEntry(FindEntry(FMain->MenuModel(), QStringLiteral("Список")));
        auto* list = FMain->cxPageControlForms->currentWidget()->findChild<TfrmListProbe*>();
        QVERIFY(list);
        QVERIFY(table->menuAction()->isEnabled());

        // Walked from the menu bar, as a screen reader does.
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(FMain->findChild<QMenuBar*>());
        // The table menu is reached the way a screen reader walks it: the menu bar, then the item
        // named "Таблица", then its only child, the menu itself.
        QAccessibleInterface* tableItem = nullptr;
        for (int i = 0; i < bar->childCount(); ++i)
            if (bar->child(i)->text(QAccessible::Name) == QStringLiteral("Таблица"))
                tableItem = bar->child(i);
        QVERIFY(tableItem && tableItem->childCount() == 1);
        QAccessibleInterface* menu = tableItem->child(0);
        QStringList heard;
        QAccessibleInterface* refresh = nullptr;
        for (int i = 0; i < menu->childCount(); ++i) {
            QAccessibleInterface* item = menu->child(i);
            if (item->role() == QAccessible::Separator)
                continue;
            heard << item->text(QAccessible::Name);
            if (item->text(QAccessible::Name) == list->actRefresh->text())
                refresh = item;
        }
        // The expected names are the non-separator actions of the list's own context menu, as
        // PlainCaption gives them. So the menu bar must offer the same items in the same order.
        QStringList expected;
        for (const QAction* a : list->pmGrid->actions())
            if (!a->isSeparator())
                expected << TAccessibleNames::PlainCaption(a->text());
        QCOMPARE(heard, expected);
        QVERIFY(refresh);
        // Pressing the refresh item must reach this list's DataSetRefresh exactly once.
        refresh->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(list->refreshes, 1);

        // Another form in front has no list: the menu has nothing to offer.
        FMain->OpenMenuEntry(FindEntry(FMain->MenuModel(), QStringLiteral("Сорта")));
        QVERIFY(!table->menuAction()->isEnabled());
        FMain->cxPageControlForms->setCurrentIndex(0);
        QVERIFY(table->menuAction()->isEnabled());
    }

    // The tab must survive the close request, and the first recorded message must mention the
    // unsaved changes.
    void formWithUnsavedChangesKeepsItsTab() {
        OpenMain();
        FMain->OpenMenuEntry(FindEntry(FMain->MenuModel(), QStringLiteral("Упрямая")));
        QCOMPARE(FMain->cxPageControlForms->count(), 1);
        emit FMain->cxPageControlForms->tabCloseRequested(0);
        QCOMPARE(FMain->cxPageControlForms->count(), 1);
        QVERIFY(FRecorder->messages.value(0).contains(QStringLiteral("Остались несохраненные изменения")));
    }

    // The error names the menu caption, not the class, and no tab is added.
    void unknownClassIsNamed() {
        OpenMain();
        FMain->OpenMenuEntry(FindEntry(FMain->MenuModel(), QStringLiteral("Нечто")));
        QCOMPARE(FMain->cxPageControlForms->count(), 0);
        QCOMPARE(FRecorder->messages, QStringList{QStringLiteral("Ошибка: Не найден класс формы: Нечто")});
    }

    // Registering an empty TFormCreator makes the class count as missing, and the error names the
    // action's caption. Once a real creator is registered, two triggers still give a single tab.
    void sqlLogOpensItsFormWhenRegistered() {
        OpenMain();
        // As in a program built without the log form.
        FResource->FormRegistry().RegisterClass(QStringLiteral("TfrmSQLQueryLog"), TFormCreator());
        FMain->aSqlLog->trigger();
        QCOMPARE(FRecorder->messages,
                 QStringList{QStringLiteral("Ошибка: Не найден класс формы: Лог запросов")});
        FResource->FormRegistry().RegisterClass(
            QStringLiteral("TfrmSQLQueryLog"),
            [](const TFormArgs& a) -> QWidget* { return new TfrmProbe(a); });
        FMain->aSqlLog->trigger();
        FMain->aSqlLog->trigger();
        QCOMPARE(FMain->cxPageControlForms->count(), 1);
        QCOMPARE(FMain->cxPageControlForms->tabText(0), QStringLiteral("Лог запросов"));
        QCOMPARE(FMain->aSqlLog->text(), QStringLiteral("Лог запросов"));
        // The caption of the program-update action is checked as well.
        QCOMPARE(FMain->actCheckUpdatePr->text(), QStringLiteral("Обновить программу"));
    }

    // The timer interval is the minutes times 60000 ms: 5 minutes gives 300000. 100000 minutes
    // would be 6,000,000,000 ms, more than the 2,147,483,647 an int holds, so the expected
    // interval is capped at that maximum.
    void alarmFollowsTheSettings_data() {
        QTest::addColumn<int>("lastId");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<bool>("bar");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<bool>("timer");
        QTest::addColumn<int>("interval");
        QTest::newRow("no id: hidden, no poll") << -1 << 5 << false << false << false << 0;
        QTest::newRow("no interval: manual") << 0 << 0 << true << true << false << 0;
        QTest::newRow("five minutes") << 100 << 5 << true << false << true << 300000;
        // Minutes beyond what a timer holds must not wrap round to a negative interval.
        QTest::newRow("huge interval")
            << 100 << 100000 << true << false << true << std::numeric_limits<int>::max();
    }

    // The window is not shown, so the alarm bar is checked with isVisibleTo, which ignores the
    // hidden top level. The manual action shows only with interval 0; the automatic one shows when
    // the bar is shown and the poll is timed. The automatic action starts disabled because nothing
    // is waiting yet.
    void alarmFollowsTheSettings() {
        QFETCH(int, lastId);
        QFETCH(int, minutes);
        QFETCH(bool, bar);
        QFETCH(bool, manual);
        QFETCH(bool, timer);
        QFETCH(int, interval);
        OpenMain(QStringLiteral("[settings]\nLastDocStorageId=%1\nAutoUpdateInterval=%2\n")
                     .arg(lastId)
                     .arg(minutes));
        QCOMPARE(FMain->BarManagerAlarmBar->isVisibleTo(FMain.get()), bar);
        QCOMPARE(FMain->actCheckNewEvents->isVisible(), manual);
        QCOMPARE(FMain->actCheckNewEvents_Auto->isVisible(), bar && !manual);
        QCOMPARE(FMain->TimerQuery->isActive(), timer);
        if (timer)
            QCOMPARE(FMain->TimerQuery->interval(), interval);
        QVERIFY(!FMain->actCheckNewEvents_Auto->isEnabled());
    }

    // The parameters are the token, then the type followed by "~", then the last seen id followed
    // by "~".
    void pollPausesUntilTheUserLooks() {
        OpenMain(QStringLiteral("[settings]\nLastDocStorageId=100\nAutoUpdateInterval=5\n"));
        FMain->show();
        QVERIFY(!FMain->AlarmNotice->isVisible());
        FMain->TimerQueryTimer();
        QCOMPARE(Count(QStringLiteral("new_documents_get")), 1);
        QCOMPARE(Call(QStringLiteral("new_documents_get")).params,
                 QStringList(
                     {QStringLiteral("TOK"), QStringLiteral("LastDocStorageId~"), QStringLiteral("100~")}));
        // An empty answer leaves nothing waiting and the notice hidden.
        QVERIFY(!FMain->NewDocumentsWaiting());

        // Two rows come back, with ids 107 and 105; the second spells the type in another case and
        // with spaces. The next poll must mark documents as waiting, enable the automatic action
        // and show the notice.
        FDocs = NewDocuments({{"LastDocStorageId", "107", "ТТН-7", "2026-12-01", "Приход"},
                              {" lastdocstorageid ", "105", "ТТН-5", "2026-12-01", "Приход"}});
        FMain->TimerQueryTimer();
        QVERIFY(FMain->NewDocumentsWaiting());
        QVERIFY(FMain->actCheckNewEvents_Auto->isEnabled());
        QTRY_VERIFY(FMain->AlarmNotice->isVisible());
        // While documents wait, a timer tick sends no query: the count stays at 2 until the user
        // looks.
        FMain->TimerQueryTimer();
        QCOMPARE(Count(QStringLiteral("new_documents_get")), 2);

        // The user looks and accepts: the newest id is kept, in memory and in the settings file.
        ClickInModal(QStringLiteral("btnAccept"));
        FMain->actCheckNewEvents_Auto->trigger();
        QVERIFY(!FMain->NewDocumentsWaiting());
        QVERIFY(!FMain->actCheckNewEvents_Auto->isEnabled());
        QTRY_VERIFY(!FMain->AlarmNotice->isVisible());
        // 107 is the larger of the two ids. It is kept in the resource and written to the settings
        // file, and the next poll sends "107~".
        QCOMPARE(FResource->Settings().LastDocStorageId, 107);
        const TIniFile onDisk(SettingsFileName(Program()));
        QCOMPARE(onDisk.ReadInteger(QStringLiteral("Settings"), QStringLiteral("LastDocStorageId"), -1), 107);
        FDocs = NewDocuments({});
        FMain->TimerQueryTimer();
        QCOMPARE(Call(QStringLiteral("new_documents_get")).params.value(2), QStringLiteral("107~"));
    }

    // Cancel updates the id in memory to 103 but leaves 100 in the file. The next run therefore
    // announces those documents again.
    void cancelKeepsTheSettingsFile() {
        OpenMain(QStringLiteral("[settings]\nLastDocStorageId=100\nAutoUpdateInterval=0\n"));
        FDocs = NewDocuments({{"LastDocStorageId", "103", "ТТН-3", "2026-12-01", "Приход"}});
        ClickInModal(QStringLiteral("btnCancel"));
        FMain->actCheckNewEvents->trigger();
        // Seen in this run, announced again in the next one.
        QCOMPARE(FResource->Settings().LastDocStorageId, 103);
        const TIniFile onDisk(SettingsFileName(Program()));
        QCOMPARE(onDisk.ReadInteger(QStringLiteral("settings"), QStringLiteral("LastDocStorageId"), -1), 100);
    }

    // Accept stays disabled until LoadDocuments has brought at least one row.
    void acceptNeedsRows() {
        OpenMain(QStringLiteral("[settings]\nLastDocStorageId=100\n"));
        TfrmNewDocuments list(TFormArgs{FMain.get(), 0, false, false, QStringLiteral("frmNewDocuments")});
        list.show();
        QVERIFY(!list.btnAccept->isEnabled());
        FDocs = NewDocuments({{"LastDocStorageId", "101", "ТТН-1", "2026-12-01", "Приход"}});
        list.LoadDocuments();
        QVERIFY(list.btnAccept->isEnabled());
        // With no last id (-1), the query sends the token and two empty strings instead of the
        // type and id pairs.
        QCOMPARE(TfrmNewDocuments::QueryParams(QStringLiteral("T"), -1),
                 QStringList({QStringLiteral("T"), QString(), QString()}));
    }

    // Only the argument "/a" maximises the window; no argument or another argument leaves it
    // normal.
    void aMaximisesTheWindow_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("maximised");
        QTest::newRow("/a") << QStringList{"silva", "/a"} << true;
        QTest::newRow("none") << QStringList{"silva"} << false;
        QTest::newRow("other") << QStringList{"silva", "/b"} << false;
    }

    // SetCommandLine is called before show, so the state is set by the time the window appears.
    void aMaximisesTheWindow() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, maximised);
        OpenMain();
        FMain->SetCommandLine(arguments);
        FMain->show();
        QCOMPARE(FMain->windowState().testFlag(Qt::WindowMaximized), maximised);
        QVERIFY(!FMain->ProgressBar->isVisible());
        // AutoUpdateCheck is true right after showing and must turn false within QTRY's default
        // timeout.
        QVERIFY(FMain->AutoUpdateCheck());
        QTRY_VERIFY(!FMain->AutoUpdateCheck());
    }

    // SetMainForm makes this window the resource's main form, which is required before the child
    // windows are listed.
    void childWindowsAreListed() {
        OpenMain();
        FResource->SetMainForm(FMain.get());
        auto* child = new TfrmProbe(TFormArgs{FMain.get(), 0, false, false, QStringLiteral("frmChild")});
        child->show();
        QCOMPARE(FMain->ChildWindows(), QList<QWidget*>{child});
        // A rejected child, and a deleted one, must both drop out of the list.
        child->reject();
        QCOMPARE(FMain->ChildWindows(), QList<QWidget*>());
        child->show();
        delete child;
        QCOMPARE(FMain->ChildWindows(), QList<QWidget*>());
    }

    // With the answer mrNo, close() returns false, the window stays, the question is recorded once
    // and no audit call is made.
    void closingAsksFirst() {
        OpenMain();
        FMain->show();
        FRecorder->answer = mrNo;
        QVERIFY(!FMain->close());
        QVERIFY(FMain->isVisible());
        QCOMPARE(FRecorder->messages,
                 QStringList{QStringLiteral("Завершение работы: Завершить работу с модулем?")});
        QCOMPARE(Count(QStringLiteral("user_audit_set")), 0);
        // Escape does not bypass the question.
        QTest::keyClick(FMain.get(), Qt::Key_Escape);
        QVERIFY(FMain->isVisible());
    }

    // The server holds every call until it is released.
    void closingWaitsForTheCallsStillRunning() {
        OpenMain();
        FMain->show();
        FMain->OpenMenuEntry(FindEntry(FMain->MenuModel(), QStringLiteral("Сорта")));
        QPointer<QWidget> form = FMain->cxPageControlForms->widget(0)->findChild<TfrmProbe*>();
        FServer->setHold(true);
        FResource->StartBackgroundCall(QStringLiteral("query"), QStringLiteral("slow_call"),
                                       {QStringLiteral("TOK")});
        QTRY_COMPARE(FServer->pendingCount(), 1);
        // The held call ends a while after the close began; the close must still be waiting then.
        QElapsedTimer clock;
        qint64 releasedAt = -1;
        QTimer release;
        connect(&release, &QTimer::timeout, this, [&] {
            if (FServer->release("user_audit_set")) {
                release.stop();
                QTimer::singleShot(300, this, [&] {
                    FServer->release("slow_call");
                    releasedAt = clock.elapsed();
                });
            }
        });
        clock.start();
        release.start(20);
        QVERIFY(FMain->close());
        const qint64 closedAt = clock.elapsed();
        QVERIFY(releasedAt >= 0);
        QVERIFY(closedAt >= releasedAt);
        // After the close no background call may still be running, and the form in the tab must be
        // deleted once deletions are flushed.
        QCOMPARE(FResource->BackgroundCalls().runningCount(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(form.isNull());
        const TRequest audit = Call(QStringLiteral("user_audit_set"));
        QCOMPARE(audit.params.value(1), QStringLiteral("last_activity_date"));
        // The third audit parameter is a timestamp such as "2000-01-02 03:4:05.678": the minutes
        // may have one or two digits, and the milliseconds must be three.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d{1,2}:\\d\\d\\.\\d{3}$"))
                    .match(audit.params.value(2))
                    .hasMatch());
        // The progress bar's format must be back to "%p%" after the close.
        QCOMPARE(FMain->ProgressBar->format(), QStringLiteral("%p%"));
    }

    // With a 300 ms shutdown limit, close() gives up waiting and returns true while the call is
    // still held.
    void aHangingCallIsNotKilled() {
        OpenMain();
        FMain->show();
        FMain->SetShutdownLimit(300);
        FServer->setHold(true);
        FResource->StartBackgroundCall(QStringLiteral("query"), QStringLiteral("slow_call"),
                                       {QStringLiteral("TOK")});
        QTRY_COMPARE(FServer->pendingCount(), 1);
        QVERIFY(FMain->close());
        // The program would end now; the threads themselves were left alone.
        QVERIFY(FResource->BackgroundCalls().runningCount() >= 1);
        // Holding is switched off and release is called with an empty name until it reports
        // nothing more released. The wait of up to 30 s lets cleanup find no threads left running.
        FServer->setHold(false);
        while (FServer->release(""))
            ;
        QVERIFY(FResource->BackgroundCalls().waitAll(30000));
    }

    // A form that refuses to close blocks the whole close: the window stays and no audit call is
    // made.
    void aFormThatRefusesKeepsTheProgramOpen() {
        OpenMain();
        FMain->show();
        FMain->OpenMenuEntry(FindEntry(FMain->MenuModel(), QStringLiteral("Упрямая")));
        QVERIFY(!FMain->close());
        QVERIFY(FMain->isVisible());
        QCOMPARE(Count(QStringLiteral("user_audit_set")), 0);
    }

    // "Выход": the end of the work is recorded, nothing of the session is left for the next user,
    // and the login dialog comes back (here the user cancels it).
    void logoutStartsAFreshSession() {
        // btCancel is pressed in the login dialog that the exit brings up.
        OpenMain();
        FMain->show();
        FResource->SetMainForm(FMain.get());
        FMain->OpenMenuEntry(FindEntry(FMain->MenuModel(), QStringLiteral("Сорта")));
        ClickInModal(QStringLiteral("btCancel"));
        // The window is moved out of FMain into a QPointer because exit disposes of it. cleanup
        // must not delete it a second time, and the QPointer shows when it is gone after the
        // flush.
        QPointer<TfmBaseMain> main(FMain.release());
        main->actExit->trigger();
        QCOMPARE(Count(QStringLiteral("user_audit_set")), 1);
        QCOMPARE(Call(QStringLiteral("user_audit_set")).params.value(1),
                 QStringLiteral("last_activity_date"));
        // Exit must clear the token, the form settings and the main form, make exactly one audit
        // call, and never ask the closing question.
        QVERIFY(FResource->SessionInfo.token_id.isEmpty());
        QVERIFY(!FResource->HasFormSettings());
        QVERIFY(!FResource->MainForm());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(main.isNull());
        QVERIFY(
            !FRecorder->messages.contains(QStringLiteral("Завершение работы: Завершить работу с модулем?")));
    }

private:
    // A program path inside this test's temporary directory. Its settings file is derived from it,
    // so every test writes and reads its own settings file.
    QString Program() const { return FDir->filePath(QStringLiteral("silva")); }

    // The ini text, empty by default, is written before the resource is made, so the resource
    // reads it. QVERIFY in this void helper returns only from the helper, so the test goes on
    // after a failed open. The real form classes are registered first and the probes after them.
    // The session is filled in, and the window is built last, from the session and registry
    // already set.
    void OpenMain(const QString& ini = {}) {
        QFile f(SettingsFileName(Program()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini.toUtf8());
        f.close();
        FResource = std::make_unique<TResource>(Program());
        RegisterFormClasses(FResource->FormRegistry());
        FResource->FormRegistry().RegisterClass(
            QStringLiteral("TfrmProbe"), [](const TFormArgs& a) -> QWidget* { return new TfrmProbe(a); });
        FResource->FormRegistry().RegisterClass(
            QStringLiteral("TfrmStubborn"),
            [](const TFormArgs& a) -> QWidget* { return new TfrmStubborn(a); });
        FResource->FormRegistry().RegisterClass(
            QStringLiteral("TfrmListProbe"),
            [](const TFormArgs& a) -> QWidget* { return new TfrmListProbe(a); });
        FResource->FormRegistry().RegisterClass(
            QStringLiteral("TfrmCardHost"),
            [](const TFormArgs& a) -> QWidget* { return new TfrmCardHost(a); });
        FResource->SessionInfo.HostName = FServer->url();
        FResource->SessionInfo.token_id = QStringLiteral("TOK");
        FResource->SessionInfo.UserName = QStringLiteral("ivanov");
        FResource->SessionInfo.PostName = QStringLiteral("Инженер");
        FResource->ServerHostName = HostOfURL(FServer->url());
        QGuiApplication::setApplicationDisplayName(QStringLiteral("ВЕРДА"));
        FMain =
            std::make_unique<TfmBaseMain>(TFormArgs{nullptr, 0, false, false, QStringLiteral("fmBaseMain")});
    }

    // Synthetic focus events with OtherFocusReason, delivered straight to the widget.
    static void FocusEvent(QWidget* w, QEvent::Type type) {
        QFocusEvent e(type, Qt::OtherFocusReason);
        QApplication::sendEvent(w, &e);
    }

    // Counts every recorded call with this function name, across the whole test.
    int Count(const QString& func) const {
        return static_cast<int>(std::count_if(FCalls.cbegin(), FCalls.cend(),
                                              [&](const TRequest& r) { return r.nameFunc == func; }));
    }

    // Searches backwards, so the latest call with this name is returned. When there is none, an
    // empty TRequest comes back, whose params compare as an empty list.
    TRequest Call(const QString& func) const {
        for (auto it = FCalls.crbegin(); it != FCalls.crend(); ++it)
            if (it->nameFunc == func)
                return *it;
        return {};
    }

    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TestGatewayServer> FServer;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TResource> FResource;
    std::unique_ptr<TfmBaseMain> FMain;
    // Filled by the server's handler in arrival order and cleared in init.
    QList<TRequest> FCalls;
    // The answers to the menu and new-documents calls. Tests may replace them between calls.
    QByteArray FMenu;
    QByteArray FDocs;
};

// QTEST_MAIN builds the application object and runs every private slot as a test, with init before
// each and cleanup after each.
QTEST_MAIN(TestMainWin)
#include "tst_mainwin.moc"
