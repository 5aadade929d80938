// The storage documents list end to end against the real gateway and database of a throwaway
// stack: the demo clerk finds his documents, sees them coloured by their state, records a
// delivery and cancels a document with a reason; a document under a storage balance is not
// cancelled.
//   SILVA_STACK_URL=<gateway URL> SILVA_CA_FILE=<its certificate>
// (scripts/with-stack sets both). Without SILVA_STACK_URL the test is skipped.

#include "TClientDataSet.h"
#include "uCommonDbData.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmChangeDeliveryStatus.h"
#include "ufrmDocsStorages.h"
#include "ufrmReasonCancellationAdd.h"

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

// The list whose dialogs are filled and saved by the test instead of by a user.
class TDrivenDocs : public TfrmDocsStorages {
public:
    using TfrmDocsStorages::TfrmDocsStorages;
    std::function<void(TfmBaseGridCard&)> fill;
    int ExecCard(TfmBaseGridCard* card) override {
        if (!card || !fill)
            return QDialog::Rejected;
        fill(*card);
        card->Save();
        return card->result();
    }
};

} // namespace

class TestDocsStoragesStack : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void foundColouredDeliveredAndCancelled();
    void aDocumentUnderABalanceStays();

private:
    void Login(const QString& user);
    std::unique_ptr<TDrivenDocs> OpenList();
    std::unique_ptr<TDBData> Raw(const QString& statement);
    QString Scalar(const QString& statement);
    std::optional<TGridStyle> StyleOf(TDrivenDocs& list, const QString& number);

    QString FURL;
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TResource> FResource;
};

void TestDocsStoragesStack::initTestCase() {
    FURL = qEnvironmentVariable("SILVA_STACK_URL");
    if (FURL.isEmpty())
        QSKIP("SILVA_STACK_URL is not set (see scripts/with-stack)");
}

void TestDocsStoragesStack::init() {
    FDir = std::make_unique<QTemporaryDir>();
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
    FResource->FormRegistry().RegisterClass(
        QStringLiteral("TfrmChangeDeliveryStatus"),
        [](const TFormArgs& a) -> QWidget* { return new TfrmChangeDeliveryStatus(a); });
    FResource->FormRegistry().RegisterClass(
        QStringLiteral("TfrmReasonCancellationAdd"),
        [](const TFormArgs& a) -> QWidget* { return new TfrmReasonCancellationAdd(a); });
}

void TestDocsStoragesStack::cleanup() {
    if (FResource)
        FResource->WaitForBackgroundCalls();
    FResource.reset();
    FScope.reset();
    FRecorder.reset();
    FDir.reset();
}

std::unique_ptr<TDBData> TestDocsStoragesStack::Raw(const QString& statement) {
    return std::make_unique<TDBData>(FResource->SessionInfo, QStringLiteral("request"), QStringLiteral("sql"),
                                     statement, QStringList{});
}

QString TestDocsStoragesStack::Scalar(const QString& statement) {
    const auto data = Raw(statement);
    const TClientDataSet* ds = data ? data->DataSet() : nullptr;
    return ds && ds->Active() && !ds->IsEmpty() ? ds->CellText(0, 0) : QStringLiteral("<none>");
}

void TestDocsStoragesStack::Login(const QString& user) {
    const QString schema = QStringLiteral("silva");
    const QString token = TResource::Authorisation(user, user, FURL, schema);
    QVERIFY2(!token.isEmpty() && token != QLatin1String("ErrorResponse"),
             qPrintable(FRecorder->messages.join(u'\n')));
    FResource->SetGlobalInfo(token, user, FURL, schema);
    // The place of the demo clerk as the login dialog reads it.
    FResource->SessionInfo.UserLevel = 3;
    FResource->SessionInfo.UserDepId = 4;
    FResource->SessionInfo.UserOrgId = 4;
    FResource->LoadFormSettings();
    QVERIFY(FResource->HasFormSettings());
    FResource->StartCommonLoads();
    QVERIFY2(FResource->CheckCommonDbData(
                 {QStringLiteral("dbDepartments"), QStringLiteral("dbHigherDepartments"),
                  QStringLiteral("dbFirstDepartments"), QStringLiteral("dbSecondDepartments"),
                  QStringLiteral("dbDocStorageStatus"), QStringLiteral("dbStoragesLeave"),
                  QStringLiteral("dbStoragesCounterparty")}),
             qPrintable(FRecorder->messages.join(u'\n')));
}

std::unique_ptr<TDrivenDocs> TestDocsStoragesStack::OpenList() {
    auto list =
        std::make_unique<TDrivenDocs>(TFormArgs{nullptr, 0, false, false, QStringLiteral("frmDocsStorages")});
    list->show();
    list->actGoFilter->trigger();
    return list;
}

std::optional<TGridStyle> TestDocsStoragesStack::StyleOf(TDrivenDocs& list, const QString& number) {
    const QAbstractItemModel* model = list.grBase->sourceModel();
    const int col = model ? findFieldColumn(*model, QStringLiteral("number_doc")) : -1;
    for (int r = 0; col >= 0 && r < model->rowCount(); ++r)
        if (model->index(r, col).data(Qt::EditRole).toString() == number)
            return list.grBase->rowStyle()(*model, r);
    return std::nullopt;
}

void TestDocsStoragesStack::foundColouredDeliveredAndCancelled() {
    Login(QStringLiteral("demo"));
    auto list = OpenList();
    TClientDataSet* rows = list->DbBase() ? list->DbBase()->DataSet() : nullptr;
    QVERIFY2(rows && rows->RecordCount() > 0, qPrintable(FRecorder->messages.join(u'\n')));
    // The month's documents of the clerk's storages, also those another enterprise sent him.
    for (const char* number : {"ТТН-0701", "ТТН-0705", "ПМ-0706", "ТТН-0708", "ТТН-0001"})
        QVERIFY2(rows->Locate(QStringLiteral("number_doc"), QString::fromUtf8(number)), number);
    QVERIFY(!rows->Locate(QStringLiteral("number_doc"), QStringLiteral("АПР-0709")));

    // Coloured by the server's time on the way, status and lines.
    TStyleRepository& styles = FResource->Styles();
    const struct {
        const char* number;
        const TcxStyle* style;
    } colours[] = {{"ТТН-0701", &styles.cxStyleExpired},  {"ТТН-0702", &styles.cxStyleExpiredCancel},
                   {"ТТН-0703", &styles.cxStyleNegative}, {"ТТН-0704", &styles.cxStyleNegativeCancel},
                   {"ТТН-0705", &styles.cxStyleDeleted},  {"ПМ-0706", &styles.cxStyleDelBlock}};
    for (const auto& c : colours) {
        const auto style = StyleOf(*list, QString::fromUtf8(c.number));
        QVERIFY2(style && style->foreground == c.style->textColor, c.number);
    }
    QVERIFY(!StyleOf(*list, QStringLiteral("ТТН-0708")).has_value());

    // Delivery of the document on its way: marked in the row and in the database.
    QVERIFY(rows->Locate(QStringLiteral("number_doc"), QStringLiteral("ТТН-0708")));
    list->UpdateActions();
    QVERIFY(list->actDocApproved->isEnabled());
    list->fill = [](TfmBaseGridCard& card) {
        auto& dialog = dynamic_cast<TfrmChangeDeliveryStatus&>(card);
        QCOMPARE(dialog.edNumberDoc->text(), QStringLiteral("ТТН-0708"));
    };
    list->actDocApproved->trigger();
    QCOMPARE(list->CurrentValue(QStringLiteral("delivery_status")).toInt(), 1);
    QCOMPARE(
        Scalar(QStringLiteral("SELECT delivery_status FROM docs_storages WHERE number_doc = 'ТТН-0708'")),
        QStringLiteral("1"));

    // Cancellation with a reason: the same document stays current, now cancelled. The right to
    // cancel comes with the document card's form.
    if (!list->CancellationPermitted())
        QSKIP("the document card's form (frmDocsStoragesAdd) is not installed");
    QVERIFY(rows->Locate(QStringLiteral("number_doc"), QStringLiteral("ТТН-0701")));
    list->UpdateActions();
    QVERIFY(list->actDocCancellation->isEnabled());
    list->fill = [](TfmBaseGridCard& card) {
        auto& dialog = dynamic_cast<TfrmReasonCancellationAdd&>(card);
        dialog.lcbReason->setEditValue(2);
        dialog.cbNumberDocReason->setEditValue(QStringLiteral("бн"));
        dialog.cxdtdtDateDocReason->setEditValue(QDate::currentDate().startOfDay());
    };
    list->actDocCancellation->trigger();
    QVERIFY2(FRecorder->messages.contains(QStringLiteral("Информация: Статус документа успешно изменён.")),
             qPrintable(FRecorder->messages.join(u'\n')));
    QCOMPARE(list->CurrentValue(QStringLiteral("number_doc")).toString(), QStringLiteral("ТТН-0701"));
    QCOMPARE(list->CurrentValue(QStringLiteral("is_accepted")).toInt(), 0);
    const auto cancelled = StyleOf(*list, QStringLiteral("ТТН-0701"));
    QVERIFY(cancelled && cancelled->foreground == styles.cxStyleExpiredCancel.textColor);
    list->UpdateActions();
    QVERIFY(!list->actDocCancellation->isEnabled());
}

void TestDocsStoragesStack::aDocumentUnderABalanceStays() {
    Login(QStringLiteral("demo"));
    auto list =
        std::make_unique<TDrivenDocs>(TFormArgs{nullptr, 0, false, false, QStringLiteral("frmDocsStorages")});
    list->show();
    // A number finds its document wherever it is; the period still counts, so it goes.
    list->cxdedtBegin->setEditValue(QVariant());
    list->cxdedtEnd->setEditValue(QVariant());
    list->cxbtnDocNum->setText(QStringLiteral("АПР-0709"));
    list->actGoFilter->trigger();
    TClientDataSet* rows = list->DbBase() ? list->DbBase()->DataSet() : nullptr;
    QVERIFY2(rows && rows->RecordCount() == 1, qPrintable(FRecorder->messages.join(u'\n')));
    if (!list->CancellationPermitted())
        QSKIP("the document card's form (frmDocsStoragesAdd) is not installed");
    list->UpdateActions();
    QVERIFY(list->actDocCancellation->isEnabled());
    list->fill = [](TfmBaseGridCard&) { QFAIL("no dialog behind a balance"); };
    FRecorder->messages.clear();
    list->actDocCancellation->trigger();
    QCOMPARE(FRecorder->messages.size(), 1);
    QVERIFY2(FRecorder->messages.first().endsWith(
                 QStringLiteral(" по складу проведён баланс.\r\nАннулирование данного документа запрещено.")),
             qPrintable(FRecorder->messages.first()));
    QCOMPARE(Scalar(QStringLiteral("SELECT coalesce(doc_storage_status_id, -1) FROM docs_storages "
                                   "WHERE number_doc = 'АПР-0709'")),
             QStringLiteral("2"));
}

QTEST_MAIN(TestDocsStoragesStack)
#include "tst_docsstoragesstack.moc"
