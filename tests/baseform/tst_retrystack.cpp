// Saves whose answer is lost on the way back, end to end against a throwaway stack:
//   SILVA_STACK_URL=<gateway URL> SILVA_CA_FILE=<its certificate> SILVA_VAR=<the stack's folder>
//   (scripts/with-stack sets them)
//   SILVA_STACK_SCRIPT=<scripts/stack>, whose "psql" counts the rows in the stack's database.
// A relay between the client and the gateway drops answers after the gateway has done the
// write. The client sends the same request again under the same "request_id", and the gateway
// answers it from its record: every row exists once, whether the retry came at once or with the
// clerk's next "Сохранить". Without those variables the test is skipped.

#include "TFaultProxy.h"
#include "TQueueSaver.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmBaseGridCard.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return r.flags == mfOk ? mrOk : mrYes;
    }
    void status(const QString& text) override {
        if (!text.isEmpty())
            statuses << text;
    }
    QStringList messages;
    QStringList statuses;
};

QString Token() {
    return TResource::Instance()->SessionInfo.token_id;
}

// A new bank: its name; the short name is the same.
class TBankCard : public TfmBaseGridCard {
public:
    explicit TBankCard(const TFormArgs& a)
        : TfmBaseGridCard(a)
        , edName(new TTextEdit(this)) {
        AddEditor(QStringLiteral("Наименование:"), edName, QStringLiteral("full_name"));
    }
    bool Save() override {
        const QString name = EditorText(edName);
        return SaveThrough(QStringLiteral("sprav_set"),
                           {KeyParam(), QStringLiteral("bank_id"), Token(), QStringLiteral("silva.banks"),
                            QStringLiteral("full_name~short_name"), name + u'~' + name});
    }
    TTextEdit* edName;
};

const QStringList BankFields{QStringLiteral("uid"), QStringLiteral("bank_id"), QStringLiteral("full_name")};

} // namespace

class TestRetryStack : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void lostAnswersAreRetriedUnderOneId();
    void cardKeepsItsSaveUntilAnAnswerComes();
    void queueKeepsItsEntriesUntilAnAnswerComes();

private:
    int CountBanks(const QString& name);
    QStringList GatewayLogIds(const QString& requestId);

    QString FScript;
    QTemporaryDir FDir;
    std::unique_ptr<TFaultProxy> FProxy;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TResource> FResource;
};

void TestRetryStack::initTestCase() {
    const QString url = qEnvironmentVariable("SILVA_STACK_URL");
    FScript = qEnvironmentVariable("SILVA_STACK_SCRIPT");
    if (url.isEmpty() || FScript.isEmpty())
        QSKIP("SILVA_STACK_URL or SILVA_STACK_SCRIPT is not set (see scripts/with-stack)");
    // The relay ends TLS with the stack's own certificate, to drop answers after the request.
    const QDir tls(QDir(qEnvironmentVariable("SILVA_VAR")).filePath(QStringLiteral("tls")));
    FProxy = std::make_unique<TFaultProxy>(static_cast<quint16>(QUrl(url).port()),
                                           tls.filePath(QStringLiteral("cert.pem")),
                                           tls.filePath(QStringLiteral("key.pem")));
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    FResource = std::make_unique<TResource>(FDir.filePath(QStringLiteral("silva")));
    const QString schema = QStringLiteral("silva");
    const QString token =
        TResource::Authorisation(QStringLiteral("admin"), QStringLiteral("admin"), FProxy->url(), schema);
    QVERIFY2(!token.isEmpty() && token != QLatin1String("ErrorResponse"),
             qPrintable(FRecorder->messages.join(u'\n')));
    FResource->SetGlobalInfo(token, QStringLiteral("admin"), FProxy->url(), schema);
    // Short pauses: the behaviour is the same, the test quicker.
    FResource->SessionInfo.Retry = TRetryPolicy{3, 100, 400};
}

void TestRetryStack::cleanupTestCase() {
    if (FResource)
        FResource->WaitForBackgroundCalls();
    FResource.reset();
    FScope.reset();
    FProxy.reset();
}

void TestRetryStack::init() {
    FProxy->setFault(TFault::None);
    FRecorder->messages.clear();
    FRecorder->statuses.clear();
}

int TestRetryStack::CountBanks(const QString& name) {
    QProcess p;
    p.start(FScript, {QStringLiteral("psql"), QStringLiteral("-tAc"),
                      QStringLiteral("SELECT count(*) FROM silva.banks WHERE full_name = '%1'").arg(name)});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    return p.readAllStandardOutput().trimmed().toInt();
}

// The gateway writes one line per request with the client's id in it.
QStringList TestRetryStack::GatewayLogIds(const QString& requestId) {
    QFile log(QDir(qEnvironmentVariable("SILVA_VAR")).filePath(QStringLiteral("gateway.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray& line : log.readAll().split('\n'))
        if (line.contains(" id=" + requestId.toLatin1() + ' '))
            lines << QString::fromUtf8(line);
    return lines;
}

void TestRetryStack::lostAnswersAreRetriedUnderOneId() {
    const QString name = QStringLiteral("Банк потерянного ответа");
    // Two answers are dropped: the network layer sends a request once more by itself when a
    // connection closes without a word, our retry does the rest; every copy carries one id.
    FProxy->setFault(TFault::DropAnswer, 2);
    TDBData call(FResource->SessionInfo, QStringLiteral("request"), QStringLiteral("query"),
                 QStringLiteral("sprav_set"),
                 {QStringLiteral("~NULL"), QStringLiteral("bank_id"), Token(), QStringLiteral("silva.banks"),
                  QStringLiteral("full_name~short_name"), name + u'~' + name});
    QVERIFY2(call.Answered(), qPrintable(FRecorder->messages.join(u'\n')));
    QCOMPARE(FProxy->faults(), 2);
    QVERIFY2(FRecorder->messages.isEmpty(), qPrintable(FRecorder->messages.join(u'\n')));
    QCOMPARE(FRecorder->statuses.size(), call.Retries());
    QVERIFY(!AnswerKey(&call).isNull());
    // Every copy reached the gateway under the one id (its log is written in batches); the row
    // was written once.
    QTRY_VERIFY_WITH_TIMEOUT(GatewayLogIds(call.request_id).size() >= 3, 20000);
    QCOMPARE(CountBanks(name), 1);
}

void TestRetryStack::cardKeepsItsSaveUntilAnAnswerComes() {
    const QString name = QStringLiteral("Банк без ответов");
    TBankCard card({});
    card.InitCard(0, nullptr);
    card.show();
    card.edName->setText(name);

    FProxy->setFault(TFault::DropAnswer);
    QVERIFY(!card.Save());
    QCOMPARE(FRecorder->messages.size(), 1);
    const QString message = FRecorder->messages.first();
    QVERIFY2(message.startsWith(QStringLiteral("Ошибка добавления: Запись не добавлена!")),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Нет связи с сервером")), qPrintable(message));
    QVERIFY(card.isVisible());
    QCOMPARE(FRecorder->statuses.size(), 3);
    QVERIFY(FProxy->faults() >= 4);
    // Every attempt reached the gateway, and the row is there once.
    QCOMPARE(CountBanks(name), 1);

    FRecorder->messages.clear();
    FProxy->setFault(TFault::None);
    QVERIFY2(card.Save(), qPrintable(FRecorder->messages.join(u'\n')));
    QCOMPARE(card.result(), int(QDialog::Accepted));
    QCOMPARE(CountBanks(name), 1);
}

void TestRetryStack::queueKeepsItsEntriesUntilAnAnswerComes() {
    auto list = std::make_unique<TDBData>(
        FResource->SessionInfo, QStringLiteral("request"), QStringLiteral("query"),
        QStringLiteral("sprav_get"),
        QStringList{QStringLiteral("silva.v_banks"), Token(), QStringLiteral("~NULL::silva.v_banks")});
    QVERIFY(list->DataSet() && list->DataSet()->Active());
    const QStringList names{QStringLiteral("Банк очереди один"), QStringLiteral("Банк очереди два")};
    for (const QString& name : names) {
        list->CoreInsertRecord();
        TClientDataSet& ds = *list->DataSet();
        ds.Edit();
        ds.FieldByName(QStringLiteral("full_name"))->SetAsString(name);
        ds.Post();
    }
    TQueueEntrySaver saver;
    saver.reQueryWhenDone = false;
    const TSessionInfo session = FResource->SessionInfo;
    saver.send = [session](const QString& f, const QStringList& p, const QString& id) {
        return std::make_unique<TDBData>(session, QStringLiteral("request"), QStringLiteral("query"), f, p,
                                         nullptr, id);
    };
    saver.saveOnce = [&saver](const TCoreAction&, const QString& key, TClientDataSet& row,
                              TPendingWrite& pending) {
        const QString name = row.FieldByName(QStringLiteral("full_name"))->AsString();
        const auto answer =
            pending.Send(QStringLiteral("sprav_set"),
                         {key, QStringLiteral("bank_id"), Token(), QStringLiteral("silva.banks"),
                          QStringLiteral("full_name~short_name"), name + u'~' + name},
                         saver.send);
        const QVariant id = AnswerKey(answer.get());
        return TSaveOutcome{!id.isNull(), id, false};
    };

    FProxy->setFault(TFault::DropAnswer);
    QVERIFY(!SaveQueueByEntries(*list, saver).ok);
    QCOMPARE(list->CoreActionCount(), 2);
    QVERIFY(list->CorePending(list->CoreAction(0).uid)->IsPending());
    QCOMPARE(FRecorder->messages.size(), 2); // the transport's reason, then the saver's
    QVERIFY2(FRecorder->messages.first().contains(QStringLiteral("Нет связи с сервером")),
             qPrintable(FRecorder->messages.join(u'\n')));

    FProxy->setFault(TFault::None);
    const TQueueSaveResult again = SaveQueueByEntries(*list, saver);
    QVERIFY2(again.ok, qPrintable(FRecorder->messages.join(u'\n')));
    QCOMPARE(again.saved, 2);
    QCOMPARE(list->CoreActionCount(), 0);
    for (const QString& name : names)
        QCOMPARE(CountBanks(name), 1);
}

QTEST_MAIN(TestRetryStack)
#include "tst_retrystack.moc"
