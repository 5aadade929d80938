// The SQL log: what the writer keeps, how the view shows it, the list of calls and the search.

#include "uFormState.h"
#include "uMessages.h"
#include "uResource.h"
#include "uTokenMask.h"
#include "ufrmSQLQueryLog.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest>

namespace {

// Records the text of every message it is asked to show and answers mrOk, so no dialog waits for a
// user; tests install it with ScopedMessageHandler and then compare the list.
class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.message;
        return mrOk;
    }
    QStringList messages;
};

// Each form in these tests is built from these arguments, which carry only the name of the log
// form.
TFormArgs Args() {
    TFormArgs a;
    a.AFormName = QStringLiteral("frmSQLQueryLog");
    return a;
}

} // namespace

class TestSqlLog : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a raw log line with what the view shows: quoted '~NULL', '~TRUE' and '~FALSE'
    // in any case lose their quotes and become null, True and False; a typed '~NULL::type' keeps
    // its quotes and loses only the tilde; text before the tilde, as in 'x~NULL', leaves the value
    // as it is.
    void viewReplacements_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        QTest::newRow("null") << "select * from f('5','~NULL')"
                              << "select * from f('5',null)";
        QTest::newRow("any case") << "select * from f('~null','~TRUE','~false')"
                                  << "select * from f(null,True,False)";
        QTest::newRow("typed null") << "select * from g('~NULL::silva.v_lengths')"
                                    << "select * from g('null::silva.v_lengths')";
        QTest::newRow("value that only looks alike") << "select * from f('x~NULL')"
                                                     << "select * from f('x~NULL')";
    }
    void viewReplacements() {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        QCOMPARE(TfrmSQLQueryLog::SqlViewLine(line), shown);
    }

    // Trim leaves exactly 600 lines alone; at 601 it drops the 31 oldest (601 − 570 = 31, that is
    // L0 to L30), so L31 comes first and the newest line last.
    void writerTrimsPast600LinesTo570() {
        TSqlLog log;
        for (int i = 0; i < 600; ++i)
            log.Add(QStringLiteral("L%1").arg(i));
        log.Trim();
        QCOMPARE(log.Lines().size(), 600);
        log.Add(QStringLiteral("L600"));
        log.Trim();
        QCOMPARE(log.Lines().size(), 570);
        QCOMPARE(log.Lines().first(), QStringLiteral("L31"));
        QCOMPARE(log.Lines().last(), QStringLiteral("L600"));
    }

    // Each LogCallStart writes a header line and a select line, and LogCallEnd writes one END
    // line, so two calls and one end give five blocks: header f (0), select f (1), END (2), header
    // of users_get (3), its select (4).
    void callIsShownAsSqlWithItsHeaderListed() {
        TSqlLog log;
        log.LogCallStart(QStringLiteral("f"), {QStringLiteral("5"), QStringLiteral("~NULL")});
        log.LogCallEnd();
        log.LogCallStart(QStringLiteral("silva.users_get"), {QStringLiteral("tok")});
        TfrmSQLQueryLog form(Args());
        form.SetLog(&log);
        form.FillView();

        const QStringList lines = form.m->toPlainText().split(u'\n');
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.at(1), QStringLiteral("select * from f('5',null)"));
        // The END line has no name after the time stamp, so only the calls are listed.
        QCOMPARE(form.cxLBQuery->count(), 2);
        QCOMPARE(form.cxLBQuery->item(0)->text(), QStringLiteral("f"));
        QCOMPARE(form.cxLBQuery->item(1)->text(), QStringLiteral("silva.users_get"));

        // Block 3 is the header of the second call; header text is bold and grey.
        const QTextBlock header = form.m->document()->findBlockByNumber(3);
        const QTextCharFormat headerFormat = header.begin().fragment().charFormat();
        QCOMPARE(headerFormat.fontWeight(), int(QFont::Bold));
        QCOMPARE(headerFormat.foreground().color(), QColor(Qt::gray));
        // "select" and "from" bold, the call itself not.
        const QTextBlock sql = form.m->document()->findBlockByNumber(1);
        // Collects the bold fragments of the SQL line in order, so the comparison checks both
        // which words are bold and their order.
        QStringList bold;
        for (auto it = sql.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontWeight() == QFont::Bold)
                bold << it.fragment().text();
        QCOMPARE(bold, (QStringList{QStringLiteral("select"), QStringLiteral("from")}));

        // List entry 1 maps to its header block, so the cursor lands on block 3 and not on the SQL
        // line below it.
        form.GoToEntry(1);
        QCOMPARE(form.m->textCursor().blockNumber(), 3);
    }

    // A header has the form "¤ date time name ©"; the name is the word after the time. The END
    // header has an extra space and "--- END ---" there, so it yields an empty name, as does any
    // line that is not a header.
    void headerNameIsTakenAfterTheTimeStamp_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("name");
        QTest::newRow("call") << QStringLiteral("¤ 01.02.2026 10:11:12 news_get ©") << "news_get";
        QTest::newRow("end") << QStringLiteral("¤ 01.02.2026 10:11:12  --- END --- ©") << "";
        QTest::newRow("sql line") << "select * from f()"
                                  << "";
    }
    void headerNameIsTakenAfterTheTimeStamp() {
        QFETCH(QString, line);
        QFETCH(QString, name);
        QCOMPARE(TfrmSQLQueryLog::HeaderFunctionName(line), name);
    }

    // The search runs while the box still shows its hint, then on Return, then through repeated
    // FindNext calls. It ignores case: "STORAGES_GET" matches "storages_get". The first hit is in
    // header block 0 and the second is in SQL block 1. The third call finds nothing, shows one
    // message, clears the selection and puts the cursor at position 0, so the next call starts
    // again from the top.
    void searchWrapsAroundAfterTheNotFoundMessage() {
        TRecorder recorder;
        const ScopedMessageHandler scope(&recorder);
        TSqlLog log;
        log.LogCallStart(QStringLiteral("storages_get"), {QStringLiteral("tok")});
        TfrmSQLQueryLog form(Args());
        form.SetLog(&log);
        form.FillView();
        QCOMPARE(form.edSearch->text(), TfrmSQLQueryLog::SearchHint());
        // Nothing to look for while the box shows its hint.
        QVERIFY(!form.FindNext());
        QVERIFY(recorder.messages.isEmpty());

        form.edSearch->setText(QStringLiteral("STORAGES_GET"));
        QTest::keyClick(form.edSearch, Qt::Key_Return);
        QVERIFY(form.m->textCursor().hasSelection());
        QCOMPARE(form.m->textCursor().selectedText(), QStringLiteral("storages_get"));
        QCOMPARE(form.m->textCursor().blockNumber(), 0);

        QVERIFY(form.FindNext()); // the second occurrence, in the SQL line
        QCOMPARE(form.m->textCursor().blockNumber(), 1);
        QVERIFY(!form.FindNext());
        QCOMPARE(recorder.messages, QStringList{QStringLiteral("Текст \"STORAGES_GET\" не найден.")});
        QVERIFY(!form.m->textCursor().hasSelection());
        QCOMPARE(form.m->textCursor().position(), 0);
        QVERIFY(form.FindNext()); // from the beginning again
        QCOMPARE(form.m->textCursor().blockNumber(), 0);
    }

    // The Clear button empties the TSqlLog handed to SetLog, and also the view and the call list.
    void clearEmptiesTheLogItself() {
        TSqlLog log;
        log.LogCallStart(QStringLiteral("f"), {});
        TfrmSQLQueryLog form(Args());
        form.SetLog(&log);
        form.FillView();
        form.btnClear->click();
        QVERIFY(log.Lines().isEmpty());
        QVERIFY(form.m->toPlainText().isEmpty());
        QCOMPARE(form.cxLBQuery->count(), 0);
    }

    // Tokens longer than eight characters keep their first four and last four with "****" between;
    // a 36-character session token becomes "5f0c****81aa". Tokens of eight or fewer characters
    // become "****" alone.
    void tokenMask_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("masked");
        QTest::newRow("session token") << "5f0c9a1e-77d2-4b8e-9c1a-0d3e6b2f81aa"
                                       << "5f0c****81aa";
        QTest::newRow("nine characters") << "123456789"
                                         << "1234****6789";
        // First and last four of eight would be the whole token.
        QTest::newRow("eight characters") << "12345678"
                                          << "****";
        QTest::newRow("short") << "abc"
                               << "****";
    }
    void tokenMask() {
        QFETCH(QString, token);
        QFETCH(QString, masked);
        QCOMPARE(MaskToken(token), masked);
    }

    // The token of the session never shows in clear: not in the log, not in the view, not in what
    // is copied from it, not in the file it is saved to.
    void tokenIsMaskedInTheLogItsCopiesAndItsFile() {
        // The TResource on a temporary path holds the session token that the shared log masks;
        // this test writes to TSqlLog::Instance() rather than to a local log.
        QTemporaryDir dir;
        TResource resource(dir.filePath(QStringLiteral("silva")));
        const QString token = QStringLiteral("5f0c9a1e-77d2-4b8e-9c1a-0d3e6b2f81aa");
        const QString masked = QStringLiteral("5f0c****81aa");
        resource.SessionInfo.token_id = token;
        TSqlLog* log = TSqlLog::Instance();
        QVERIFY(log);
        // The token is masked both as a whole parameter and inside a URL. The log still keeps
        // '~NULL' raw at index 1; only the view and the saved file show null.
        log->LogCallStart(QStringLiteral("news_get"), {token, QStringLiteral("~NULL")});
        log->LogCallStart(QStringLiteral("upload"), {QStringLiteral("https://h/u?token=") + token + u'&'});
        QVERIFY(!log->Lines().join(u'\n').contains(token));
        QCOMPARE(log->Lines().at(1), QStringLiteral("select * from news_get('%1','~NULL')").arg(masked));
        QVERIFY(log->Lines().at(3).contains(QStringLiteral("?token=") + masked + u'&'));

        TfrmSQLQueryLog form(Args());
        // SetLog is not called, yet the view shows the lines written to the shared instance.
        form.FillView();
        QVERIFY(form.m->toPlainText().contains(masked));
        QVERIFY(!form.m->toPlainText().contains(token));

        // Copying the whole view puts its text on the system clipboard, which is then checked for
        // the token.
        form.m->selectAll();
        form.m->copy();
        const QString copied = QApplication::clipboard()->text();
        QVERIFY(copied.contains(masked));
        QVERIFY(!copied.contains(token));

        // The saved file holds the view's text, with null in place of '~NULL', and never the clear
        // token.
        const QString file = dir.filePath(QStringLiteral("log.sql"));
        QVERIFY(form.SaveToFile(file));
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(saved.readAll());
        QVERIFY(content.contains(QStringLiteral("select * from news_get('%1',null)").arg(masked)));
        QVERIFY(!content.contains(token));
    }

    // Typed text is highlighted as the user types: a keyword turns bold once a space follows it,
    // here the upper-case "SELECT", while "x" stays plain.
    void typedKeywordTurnsBoldAfterSpace() {
        TSqlLog log;
        TfrmSQLQueryLog form(Args());
        form.SetLog(&log);
        form.FillView();
        QTest::keyClicks(form.m, QStringLiteral("SELECT"));
        QTest::keyClick(form.m, Qt::Key_Space);
        QTest::keyClicks(form.m, QStringLiteral("x"));
        QTest::keyClick(form.m, Qt::Key_Space);
        const QTextBlock b = form.m->document()->firstBlock();
        QCOMPARE(b.text(), QStringLiteral("SELECT x "));
        QStringList bold;
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontWeight() == QFont::Bold)
                bold << it.fragment().text();
        QCOMPARE(bold, QStringList{QStringLiteral("SELECT")});
    }
};

QTEST_MAIN(TestSqlLog)
#include "tst_sqllog.moc"
