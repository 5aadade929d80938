// The flat forest lists and their cards against a stand-in gateway: the coefficient limit, the
// volume kept to three decimals, species and whip class both or neither, the list function of
// each cubature category, and a name for every control a user can reach.

#include "../gateway/TestGatewayJson.h"
#include "../gateway/TestGatewayServer.h"
#include "uEditors.h"
#include "uForestParams.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmCubeTurniks.h"
#include "ufrmCubeTurniksAdd.h"
#include "ufrmWoodCoefficients.h"
#include "ufrmWoodCoefficientsAdd.h"

#include <QAbstractButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Collects each message instead of showing it; questions are answered Yes and notices OK, so
// validation messages can be compared word for word.
class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return r.flags == mfOk ? mrOk : mrYes;
    }
    QStringList messages;
};

// Builds one gateway answer from column names, column types and rows of cell text.
QByteArray Rows(const QStringList& names, const QStringList& types, const QList<QStringList>& rows) {
    return GatewayAnswer(names, types, rows);
}

// The reference views the cubature editors read, by the view sprav_get is asked for.
QByteArray SpravAnswer(const QString& view) {
    const QStringList it{QStringLiteral("ftInteger"), QStringLiteral("ftString")};
    // The view is chosen by the suffix of its name; any other view gets the whip classes.
    if (view.endsWith(QLatin1String("v_lengths")))
        return Rows(
            {QStringLiteral("length_id"), QStringLiteral("short_name")}, it,
            {{QStringLiteral("1"), QStringLiteral("1,0 м")}, {QStringLiteral("6"), QStringLiteral("4,0 м")}});
    if (view.endsWith(QLatin1String("v_wood_diams")))
        return Rows({QStringLiteral("wood_diam_id"), QStringLiteral("short_name")}, it,
                    {{QStringLiteral("4"), QStringLiteral("12")}});
    return Rows({QStringLiteral("wood_whip_class_id"), QStringLiteral("short_name")}, it,
                {{QStringLiteral("3"), QStringLiteral("Мелкие")}});
}

// Two species, each with a parent group, as the species editors load them.
QByteArray SpeciesAnswer() {
    return Rows({QStringLiteral("wood_group_type_id"), QStringLiteral("parent_id"),
                 QStringLiteral("short_name"), QStringLiteral("full_name")},
                {QStringLiteral("ftInteger"), QStringLiteral("ftInteger"), QStringLiteral("ftString"),
                 QStringLiteral("ftString")},
                {{QStringLiteral("11"), QStringLiteral("1"), QStringLiteral("Сосна"),
                  QStringLiteral("Сосна обыкновенная")},
                 {QStringLiteral("31"), QStringLiteral("3"), QStringLiteral("Берёза"),
                  QStringLiteral("Берёза повислая")}});
}

// A single cubature row with no length but with a whip class, which the category test needs so its
// card opens as whips.
QByteArray CubeAnswer() {
    return Rows({QStringLiteral("cubeturnik_id"), QStringLiteral("volume_m3"), QStringLiteral("length_id"),
                 QStringLiteral("wood_diam_id"), QStringLiteral("wood_group_type_id"),
                 QStringLiteral("wood_whip_class_id")},
                {QStringLiteral("ftInteger"), QStringLiteral("ftFloat"), QStringLiteral("ftInteger"),
                 QStringLiteral("ftInteger"), QStringLiteral("ftInteger"), QStringLiteral("ftInteger")},
                {{QStringLiteral("5"), QStringLiteral("0.98"), QString(), QStringLiteral("4"),
                  QStringLiteral("11"), QStringLiteral("3")}});
}

// The answer to every save or delete: error code 0, one row affected, new key 42.
QByteArray SetAnswer() {
    return Rows({QStringLiteral("r_errcode"), QStringLiteral("r_errtext"), QStringLiteral("r_rows"),
                 QStringLiteral("r_id")},
                {QStringLiteral("ftString"), QStringLiteral("ftString"), QStringLiteral("ftInteger"),
                 QStringLiteral("ftInteger")},
                {{QStringLiteral("0"), QString(), QStringLiteral("1"), QStringLiteral("42")}});
}

// The controls of a form a user reaches with Tab or the mouse that a screen reader could not
// name: no accessible name, and no text of their own.
QStringList NamelessControls(QWidget* form) {
    QStringList out;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        // Hidden, disabled and unfocusable widgets cannot be reached, so they need no name.
        if (!w->isVisibleTo(form) || w->focusPolicy() == Qt::NoFocus || !w->isEnabled())
            continue;
        // Tool buttons are named by the application when their bar is shown, from their action.
        if (qobject_cast<QToolButton*>(w))
            continue;
        // The inner parts of editors and views (a spin box's line, a view's port) speak for
        // their editor.
        if (w->parentWidget() && w->parentWidget() != form && fieldEditor(w->parentWidget()))
            continue;
        QString name = w->accessibleName();
        // A button with no accessible name is named by its text.
        if (const auto* b = qobject_cast<QAbstractButton*>(w); name.isEmpty() && b)
            name = b->text();
        // The & mnemonic markers are dropped before the check, so "&Save" counts as "Save" and a
        // bare "&" counts as no name.
        if (name.remove(u'&').trimmed().isEmpty())
            out << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
    }
    return out;
}

} // namespace

class TestForestLists : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void threeDecimals_data();
    void threeDecimals();
    void coefficientLimit_data();
    void coefficientLimit();
    void cubeSpeciesAndWhipClass_data();
    void cubeSpeciesAndWhipClass();
    void cubeCategoryChoosesListAndCard();
    void everyControlHasAName();

private:
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TestGatewayServer> FServer;
    std::unique_ptr<TResource> FResource;
    QList<TGatewayCall> FCalls;
};

void TestForestLists::init() {
    qunsetenv("http_proxy");
    FDir = std::make_unique<QTemporaryDir>();
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    FCalls.clear();
    // Answers by function name: reference views, species, any _set or _del, and the cubature row
    // for every other call, which covers the list reads.
    FServer = std::make_unique<TestGatewayServer>([this](const QByteArray& body) {
        const TGatewayCall c = ParseGatewayCall(body);
        FCalls << c;
        if (c.func == QLatin1String("sprav_get"))
            return SpravAnswer(c.params.value(0));
        if (c.func == QLatin1String("wood_group_types_get"))
            return SpeciesAnswer();
        if (c.func.endsWith(QLatin1String("_set")) || c.func.endsWith(QLatin1String("_del")))
            return SetAnswer();
        return CubeAnswer();
    });
    FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
    FResource->SessionInfo.HostName = FServer->url();
    FResource->SessionInfo.Shema = QStringLiteral("silva");
    FResource->SessionInfo.token_id = QStringLiteral("TOKEN");
}

// Torn down in reverse order of creation: the resource before the server it calls, and the message
// scope before the recorder it points at.
void TestForestLists::cleanup() {
    FResource.reset();
    FServer.reset();
    FScope.reset();
    FRecorder.reset();
    FDir.reset();
}

void TestForestLists::threeDecimals_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Rounds half away from zero to three places: 0.1235 gives 0.124, 1.0005 gives 1.001 although
    // its binary value lies just below, and -0.0015 gives -0.002.
    QTest::newRow("five decimals") << 0.12345 << QStringLiteral("0.123");
    QTest::newRow("a half up") << 0.1235 << QStringLiteral("0.124");
    QTest::newRow("a half below its binary value") << 1.0005 << QStringLiteral("1.001");
    QTest::newRow("whole") << 100.0 << QStringLiteral("100.000");
    QTest::newRow("below a thousandth") << 0.0004 << QStringLiteral("0.000");
    QTest::newRow("negative half") << -0.0015 << QStringLiteral("-0.002");
}

void TestForestLists::threeDecimals() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(ThreeDecimals(value), text);
}

void TestForestLists::coefficientLimit_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("sent"); // empty: refused before any call
    // 100 is still allowed and 100.01 is refused, so the limit includes 100 itself.
    QTest::newRow("exactly 100") << 100.0 << QStringLiteral("100.000");
    QTest::newRow("100.01") << 100.01 << QString();
    QTest::newRow("five decimals") << 0.12345 << QStringLiteral("0.123");
}

void TestForestLists::coefficientLimit() {
    QFETCH(double, value);
    QFETCH(QString, sent);
    // A new card (key 0, no data set), so the save sends ~NULL as its key.
    TfrmWoodCoefficientsAdd card({});
    card.InitCard(0, nullptr);
    card.edShortName->setText(QStringLiteral("Дрова сосна"));
    card.edFullName->setText(QStringLiteral("~Дрова сосновые"));
    card.seCoefficient->setEditValue(value);
    card.lcbSpecies->setEditValue(11);
    // The count before saving shows that a refused save sends nothing to the gateway.
    const qsizetype before = FCalls.size();
    QCOMPARE(card.Save(), !sent.isEmpty());
    if (sent.isEmpty()) {
        QCOMPARE(FCalls.size(), before);
        QCOMPARE(FRecorder->messages,
                 QStringList{QStringLiteral("Ошибка: Значение коэффициента не должно привышать 100!")});
        return;
    }
    QCOMPARE(FCalls.last().func, QStringLiteral("wood_coefficients_set"));
    // Parameters in order: key, token, short name, full name (which begins with ~ and goes out
    // with a space before it), coefficient at three decimals, species key.
    QCOMPARE(FCalls.last().params,
             (QStringList{QStringLiteral("~NULL"), QStringLiteral("TOKEN"), QStringLiteral("Дрова сосна"),
                          QStringLiteral(" ~Дрова сосновые"), sent, QStringLiteral("11")}));
}

void TestForestLists::cubeSpeciesAndWhipClass_data() {
    QTest::addColumn<bool>("whips");
    QTest::addColumn<int>("species");
    QTest::addColumn<int>("whipClass");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("message"); // empty: saved
    const QString both =
        QStringLiteral("Неверно введенные данные: При заполнении \"Породы\" или \"Разряда хлыста\", "
                       "оба этих поля должны быть заполнены!");
    // Round wood needs a length; species and whip class are both set or both empty, and whips need
    // both of them.
    QTest::newRow("round wood") << false << 0 << 0 << 1 << QString();
    QTest::newRow("round wood with species only") << false << 11 << 0 << 1 << both;
    QTest::newRow("round wood with whip class only") << false << 0 << 3 << 1 << both;
    QTest::newRow("round wood without length")
        << false << 0 << 0 << 0 << QStringLiteral("Информация: Поле \"Длинна\" должно иметь значение.");
    QTest::newRow("whips") << true << 11 << 3 << 0 << QString();
    QTest::newRow("whips without species")
        << true << 0 << 3 << 0 << QStringLiteral("Информация: Поле \"Порода\" должно иметь значение.");
    QTest::newRow("whips without whip class")
        << true << 11 << 0 << 0
        << QStringLiteral("Информация: Поле \"Разряд хлыста\" должно иметь значение.");
}

void TestForestLists::cubeSpeciesAndWhipClass() {
    QFETCH(bool, whips);
    QFETCH(int, species);
    QFETCH(int, whipClass);
    QFETCH(int, length);
    QFETCH(QString, message);
    TfrmCubeTurniksAdd card({});
    card.InitCard(0, nullptr);
    card.show();
    // The category is set before the editors are filled.
    card.SetWhips(whips);
    card.seVolume->setEditValue(0.12345);
    // A key of 0 stands for a cleared editor, which is a null QVariant.
    const auto choose = [](TLookupComboBox* e, int key) {
        e->setEditValue(key ? QVariant(key) : QVariant());
    };
    choose(card.lcbSpecies, species);
    choose(card.lcbWhipClass, whipClass);
    choose(card.lcbLength, length);
    card.lcbDiam->setEditValue(4);
    const qsizetype before = FCalls.size();
    // Save succeeds exactly when the row expects no message.
    QCOMPARE(card.Save(), message.isEmpty());
    if (!message.isEmpty()) {
        QCOMPARE(FRecorder->messages, QStringList{message});
        QCOMPARE(FCalls.size(), before);
        return;
    }
    // An empty key is sent as ~NULL.
    const auto key = [](int k) { return k ? QString::number(k) : QStringLiteral("~NULL"); };
    QCOMPARE(FCalls.last().func, QStringLiteral("cubeturniks_set"));
    // Order: key, token, volume (0.12345 rounded to 0.123), species, length, diameter, whip class,
    // then two null parameters.
    QCOMPARE(FCalls.last().params,
             (QStringList{QStringLiteral("~NULL"), QStringLiteral("TOKEN"), QStringLiteral("0.123"),
                          key(species), key(length), QStringLiteral("4"), key(whipClass),
                          QStringLiteral("~NULL"), QStringLiteral("~NULL")}));
}

void TestForestLists::cubeCategoryChoosesListAndCard() {
    TfrmCubeTurniks list({});
    list.show();
    list.lcbLength->setEditValue(6);
    list.lcbDiam->setEditValue(4);
    list.actGoFilter->trigger();
    QCOMPARE(FCalls.last().func, QStringLiteral("cubeturniks_get"));
    // Filter fields, values and operators each go as one ~-joined string: length 6 and diameter 4
    // give 6~4 with =~=.
    QCOMPARE(FCalls.last().params,
             (QStringList{QStringLiteral("TOKEN"), QStringLiteral("A.length_id~A.wood_diam_id"),
                          QStringLiteral("6~4"), QStringLiteral("=~=")}));
    // Switching to whips changes the list function; with length cleared, the filter becomes
    // diameter and species.
    list.cbCategory->setCurrentIndex(TfrmCubeTurniks::ctWhips);
    list.lcbLength->setEditValue(QVariant());
    list.lcbSpecies->setEditValue(11);
    list.actGoFilter->trigger();
    QCOMPARE(FCalls.last().func, QStringLiteral("cubeturniks_whips_get"));
    QCOMPARE(FCalls.last().params.value(1), QStringLiteral("A.wood_diam_id~A.wood_group_type_id"));
    QVERIFY(list.HasRows());

    // A row with a whip class opens as whips.
    TfrmCubeTurniksAdd card({});
    card.InitCard(1, list.DbBase());
    QVERIFY(card.IsWhips());
    QCOMPARE(card.lcbWhipClass->editValue().toInt(), 3);
    QCOMPARE(card.KeyParam(), QStringLiteral("5"));
}

void TestForestLists::everyControlHasAName() {
    TfrmWoodCoefficients coefficients({});
    TfrmWoodCoefficientsAdd coefficient({});
    TfrmCubeTurniks cubature({});
    TfrmCubeTurniksAdd cube({});
    coefficient.InitCard(0, nullptr);
    cube.InitCard(0, nullptr);
    // Each form is shown first, because only widgets visible within the form are checked.
    for (QWidget* form : {static_cast<QWidget*>(&coefficients), static_cast<QWidget*>(&coefficient),
                          static_cast<QWidget*>(&cubature), static_cast<QWidget*>(&cube)}) {
        form->show();
        const QStringList nameless = NamelessControls(form);
        // On failure, the form's title and the names of its unnamed controls are printed.
        QVERIFY2(nameless.isEmpty(),
                 qPrintable(form->windowTitle() + QStringLiteral(": ") + nameless.join(u',')));
    }
}

QTEST_MAIN(TestForestLists)
#include "tst_forestlists.moc"
