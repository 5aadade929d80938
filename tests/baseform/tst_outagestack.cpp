// The database stops behind a running gateway, end to end against a throwaway stack:
//   SILVA_STACK_URL=<gateway URL> SILVA_CA_FILE=<its certificate> (scripts/with-stack sets both)
//   SILVA_STACK_SCRIPT=<scripts/stack>, which stops and starts the stack's PostgreSQL.
// A list keeps its rows and says why it could not reload, a save is one message that keeps the
// typed data, a list opened meanwhile offers a retry in place, and everything works again once
// the database is back. Without those variables the test is skipped.

#include "uDataGrid.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmBaseGrid.h"
#include "ufmBaseGridCard.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString DatabaseDown = QStringLiteral("База данных недоступна. Повторите запрос позже.");

class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return r.flags == mfOk ? mrOk : mrYes;
    }
    QStringList messages;
};

// Types text key by key, letters outside ASCII included (QTest::keyClicks takes ASCII only).
void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QString Token() {
    return TResource::Instance()->SessionInfo.token_id;
}

// The banks, read through the generic reference-book function.
class TBankList : public TfmBaseGrid {
public:
    TBankList()
        : TfmBaseGrid(TFormArgs{}) {}
    void ApplyFilter() override {
        LoadList(QStringLiteral("sprav_get"),
                 {QStringLiteral("silva.v_banks"), Token(), QStringLiteral("~NULL::silva.v_banks")});
    }
    int Rows() const { return HasRows() ? DbBase()->DataSet()->RecordCount() : 0; }
};

// A new bank: its name and its code.
class TBankCard : public TfmBaseGridCard {
public:
    explicit TBankCard(const TFormArgs& a)
        : TfmBaseGridCard(a)
        , edName(new TTextEdit(this))
        , edBic(new TTextEdit(this)) {
        AddEditor(QStringLiteral("Наименование:"), edName, QStringLiteral("full_name"));
        AddEditor(QStringLiteral("БИК:"), edBic, QStringLiteral("bic"));
    }
    bool Save() override {
        const QString name = EditorText(edName);
        return SaveThrough(QStringLiteral("sprav_set"),
                           {KeyParam(), QStringLiteral("bank_id"), Token(), QStringLiteral("silva.banks"),
                            QStringLiteral("full_name~short_name~bic"),
                            name + u'~' + name + u'~' + EditorText(edBic)});
    }
    TTextEdit* edName;
    TTextEdit* edBic;
};

} // namespace

class TestOutageStack : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void databaseStopsAndComesBack();

private:
    void Database(const char* command);

    QString FScript;
    QTemporaryDir FDir;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TResource> FResource;
};

void TestOutageStack::initTestCase() {
    const QString url = qEnvironmentVariable("SILVA_STACK_URL");
    FScript = qEnvironmentVariable("SILVA_STACK_SCRIPT");
    if (url.isEmpty() || FScript.isEmpty())
        QSKIP("SILVA_STACK_URL or SILVA_STACK_SCRIPT is not set (see scripts/with-stack)");
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    FResource = std::make_unique<TResource>(FDir.filePath(QStringLiteral("silva")));
    const QString schema = QStringLiteral("silva");
    const QString token =
        TResource::Authorisation(QStringLiteral("admin"), QStringLiteral("admin"), url, schema);
    QVERIFY2(!token.isEmpty() && token != QLatin1String("ErrorResponse"),
             qPrintable(FRecorder->messages.join(u'\n')));
    FResource->SetGlobalInfo(token, QStringLiteral("admin"), url, schema);
}

void TestOutageStack::cleanupTestCase() {
    if (!FScript.isEmpty())
        Database("pg-start"); // whatever happened above, the stack is left whole
    if (FResource)
        FResource->WaitForBackgroundCalls();
    FResource.reset();
    FScope.reset();
}

void TestOutageStack::Database(const char* command) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(FScript, {QString::fromLatin1(command)});
    QVERIFY2(p.waitForFinished(120000) && p.exitCode() == 0, p.readAll().constData());
}

void TestOutageStack::databaseStopsAndComesBack() {
    TBankList list;
    list.show();
    list.actGoFilter->trigger();
    const int rows = list.Rows();
    QVERIFY2(rows > 0, qPrintable(FRecorder->messages.join(u'\n')));
    FRecorder->messages.clear();

    Database("pg-stop");

    // "Обновить": the rows stay and the reason is told, once.
    list.actRefresh->trigger();
    QCOMPARE(FRecorder->messages.size(), 1);
    QVERIFY2(FRecorder->messages.first().contains(DatabaseDown), qPrintable(FRecorder->messages.first()));
    QCOMPARE(list.Rows(), rows);
    QCOMPARE(list.grBase->sourceModel()->rowCount(), rows);
    FRecorder->messages.clear();

    // A new bank saved meanwhile: one message, and the typed data stays in the card.
    TBankCard card({});
    card.InitCard(0, nullptr);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    card.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&card));
    card.edName->setFocus();
    TypeText(card.edName, QStringLiteral("ОАО \"Банк на время сбоя\""));
    card.edBic->setFocus();
    TypeText(card.edBic, QStringLiteral("OUTAGEBY2X"));
    QTest::keyClick(card.edBic, Qt::Key_F2);
    QCOMPARE(FRecorder->messages.size(), 1);
    const QString message = FRecorder->messages.first();
    QVERIFY2(message.startsWith(QStringLiteral("Ошибка добавления: Запись не добавлена!")),
             qPrintable(message));
    QVERIFY2(message.contains(DatabaseDown), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Введённые данные не потеряны")), qPrintable(message));
    QVERIFY(card.isVisible());
    QCOMPARE(card.edName->text(), QStringLiteral("ОАО \"Банк на время сбоя\""));
    FRecorder->messages.clear();

    // A list opened now has nothing to show: it says so in place and offers a retry.
    TBankList late;
    late.show();
    late.actGoFilter->trigger();
    QVERIFY(late.LoadFailureShown());
    QVERIFY2(late.lbLoadFailure->text().contains(DatabaseDown), qPrintable(late.lbLoadFailure->text()));
    QVERIFY(late.btnRetry->isVisible());

    Database("pg-start");
    FRecorder->messages.clear();

    // The gateway reconnects with back-off: retried until it answers.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QTest::mouseClick(late.btnRetry, Qt::LeftButton);
            return !late.LoadFailureShown();
        }(),
        90000);
    QCOMPARE(late.Rows(), rows);

    FRecorder->messages.clear();
    card.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&card));
    QTest::keyClick(card.edBic, Qt::Key_F2);
    QVERIFY2(FRecorder->messages.isEmpty(), qPrintable(FRecorder->messages.join(u'\n')));
    QCOMPARE(card.result(), int(QDialog::Accepted));
    list.actRefresh->trigger();
    QVERIFY2(FRecorder->messages.isEmpty(), qPrintable(FRecorder->messages.join(u'\n')));
    QCOMPARE(list.Rows(), rows + 1);
}

QTEST_MAIN(TestOutageStack)
#include "tst_outagestack.moc"
