// The felling-type and species trees and their cards against a stand-in gateway: what each
// "Отображать:" item asks of the server (the inactive felling kinds with both parts joined by
// "and"), the group flag and parent of the felling list, the parent of the species list, which
// rows a lookup refuses (a date_off of today is inactive), the cards' field and value lists, a
// move through the saving function, and a name for every control a user can reach.

#include "../gateway/TestGatewayJson.h"
#include "../gateway/TestGatewayServer.h"
#include "TClientDataSet.h"
#include "uDataGrid.h"
#include "uDataTree.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmFellingTypes.h"
#include "ufrmFellingTypesAdd.h"
#include "ufrmWoodGroupTypes.h"
#include "ufrmWoodGroupTypesAdd.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// TRecorder keeps each message as "caption: message" and answers it without a user. A plain OK box
// gets mrOk and any other box gets mrYes, so confirmations go ahead and tests can read
// messages.last().
class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return r.flags == mfOk ? mrOk : mrYes;
    }
    QStringList messages;
};

// Day gives an ISO date relative to today, so the rows keep the same status on any run. Day(0) is
// today, Day(1) is tomorrow, and Day(-3000) is a start date far in the past.
QString Day(int offset) {
    return QDate::currentDate().addDays(offset).toString(Qt::ISODate);
}

// Two kinds of forest use, one kind retired today, one retiring tomorrow, one in force.
QByteArray FellingAnswer() {
    // Row 21's date_off is today and row 22's is tomorrow. lookupRefusals uses this pair to show
    // that a date_off equal to today already counts as inactive, while tomorrow does not.
    return GatewayAnswer(
        {QStringLiteral("felling_type_id"), QStringLiteral("parent_id"), QStringLiteral("code"),
         QStringLiteral("short_name"), QStringLiteral("full_name"), QStringLiteral("date_on"),
         QStringLiteral("date_off")},
        {QStringLiteral("ftInteger"), QStringLiteral("ftInteger"), QStringLiteral("ftString"),
         QStringLiteral("ftString"), QStringLiteral("ftString"), QStringLiteral("ftDate"),
         QStringLiteral("ftDate")},
        {{QStringLiteral("1"), QString(), QStringLiteral("1"), QStringLiteral("Главного пользования"),
          QStringLiteral("Рубки главного пользования"), Day(-3000), QString()},
         {QStringLiteral("2"), QString(), QStringLiteral("2"), QStringLiteral("Рубки ухода"),
          QStringLiteral("Рубки ухода за лесом"), Day(-3000), QString()},
         {QStringLiteral("11"), QStringLiteral("1"), QStringLiteral("11"), QStringLiteral("Сплошная"),
          QStringLiteral("Сплошнолесосечная рубка"), Day(-3000), QString()},
         {QStringLiteral("21"), QStringLiteral("2"), QStringLiteral("21"), QStringLiteral("Осветление"),
          QStringLiteral("Осветление"), Day(-3000), Day(0)},
         {QStringLiteral("22"), QStringLiteral("2"), QStringLiteral("22"), QStringLiteral("Прочистка"),
          QStringLiteral("Прочистка"), Day(-3000), Day(1)}});
}

// Group 1 has no weight, and species 11 has piece_method true and weight 0.52. Species 14 ends
// today, so it is the one a lookup refuses.
QByteArray SpeciesAnswer() {
    return GatewayAnswer(
        {QStringLiteral("wood_group_type_id"), QStringLiteral("parent_id"), QStringLiteral("short_name"),
         QStringLiteral("full_name"), QStringLiteral("date_on"), QStringLiteral("date_off"),
         QStringLiteral("piece_method"), QStringLiteral("koef_weight")},
        {QStringLiteral("ftInteger"), QStringLiteral("ftInteger"), QStringLiteral("ftString"),
         QStringLiteral("ftString"), QStringLiteral("ftDate"), QStringLiteral("ftDate"),
         QStringLiteral("ftBoolean"), QStringLiteral("ftFloat")},
        {{QStringLiteral("1"), QString(), QStringLiteral("Хвойные"), QStringLiteral("Хвойные породы"),
          Day(-3000), QString(), QStringLiteral("false"), QString()},
         {QStringLiteral("11"), QStringLiteral("1"), QStringLiteral("Сосна"),
          QStringLiteral("Сосна обыкновенная"), Day(-3000), QString(), QStringLiteral("true"),
          QStringLiteral("0.52")},
         {QStringLiteral("14"), QStringLiteral("1"), QStringLiteral("Кедр"), QStringLiteral("Сосна кедровая"),
          Day(-3000), Day(0), QStringLiteral("true"), QString()}});
}

// SetAnswer is one row with error code 0, one affected row and id 42. It is the reply to every
// _set or _del call.
QByteArray SetAnswer() {
    return GatewayAnswer({QStringLiteral("r_errcode"), QStringLiteral("r_errtext"), QStringLiteral("r_rows"),
                          QStringLiteral("r_id")},
                         {QStringLiteral("ftString"), QStringLiteral("ftString"), QStringLiteral("ftInteger"),
                          QStringLiteral("ftInteger")},
                         {{QStringLiteral("0"), QString(), QStringLiteral("1"), QStringLiteral("42")}});
}

// The lists' descriptions as the server keeps them: the tree takes its columns from them.
std::unique_ptr<TClientDataSet> FormSettingsRows() {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("appform_id"), TFieldType::ftInteger);
    ds->FieldDefs().Add(QStringLiteral("form_name"), TFieldType::ftString, 100);
    ds->FieldDefs().Add(QStringLiteral("form_xml"), TFieldType::ftMemo);
    ds->CreateDataSet();
    // The template is filled per form. arg(id) replaces %1, then arg(key, name) replaces the
    // lowest remaining markers: %2 (both places) with the key field and %3 with the form name. For
    // 1401 that gives keyfield felling_type_id and namesys frmFellingTypes.
    const QString xml = QStringLiteral(
        R"(<sprav id="%1" category="Справочники" name="Список" tablename="t" keyfield="%2" listfield="short_name" namesys="%3" multiselect="false"><fields-list>)"
        R"(<field orderid="1" name="%2" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>)"
        R"(<field orderid="2" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="200" readonly="true" visible="true" genparam="false" group="false"/>)"
        R"(<field orderid="3" name="date_off" datatype="ftDate" sort="" title="Дата окончания действия" size="0" width="100" readonly="true" visible="true" genparam="false" group="false"/>)"
        R"(</fields-list></sprav>)");
    const auto add = [&](int id, const QString& name, const QString& key) {
        ds->Append();
        ds->FieldByName(QStringLiteral("appform_id"))->SetAsInteger(id);
        ds->FieldByName(QStringLiteral("form_name"))->SetAsString(name);
        ds->FieldByName(QStringLiteral("form_xml"))->SetAsString(xml.arg(id).arg(key, name));
        ds->Post();
    };
    add(1401, QStringLiteral("frmFellingTypes"), QStringLiteral("felling_type_id"));
    add(1402, QStringLiteral("frmWoodGroupTypes"), QStringLiteral("wood_group_type_id"));
    return ds;
}

TFormArgs Args(const QString& formName) {
    TFormArgs a;
    a.AFormName = formName;
    return a;
}

// The source row of a key in a tree list's rows.
int RowOf(const TfmBaseTree& list, int key) {
    // The search runs over the source model, not the view's proxy, so the row it returns is the
    // one ChoiceRefusal is given. It returns -1 when no row has the key.
    const QAbstractItemModel* rows = list.tlBase->sourceModel();
    const int column = findFieldColumn(*rows, list.TreeDeclaration().keyField);
    for (int r = 0; r < rows->rowCount(); ++r)
        if (rows->index(r, column).data(Qt::EditRole).toInt() == key)
            return r;
    return -1;
}

// NamelessControls lists every control a user can reach that has neither an accessible name nor
// button text. Hidden, disabled and no-focus widgets are left out, and so are tool buttons. Each
// entry is "class objectName".
QStringList NamelessControls(QWidget* form) {
    QStringList out;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(form) || w->focusPolicy() == Qt::NoFocus || !w->isEnabled())
            continue;
        if (qobject_cast<QToolButton*>(w))
            continue;
        // A widget whose parent (other than the form itself) is recognised by fieldEditor is an
        // inner part of that editor. It is skipped, so only the editor is checked.
        if (w->parentWidget() && w->parentWidget() != form && fieldEditor(w->parentWidget()))
            continue;
        QString name = w->accessibleName();
        if (const auto* b = qobject_cast<QAbstractButton*>(w); name.isEmpty() && b)
            name = b->text();
        // Mnemonic ampersands and surrounding spaces are removed first, so a label such as "&"
        // alone still counts as no name.
        if (name.remove(u'&').trimmed().isEmpty())
            out << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
    }
    return out;
}

} // namespace

class TestForestTrees : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showRowsFilter_data();
    void showRowsFilter();
    void fellingGroupFlagAndParent();
    void speciesParent_data();
    void speciesParent();
    void lookupRefusals_data();
    void lookupRefusals();
    void fellingCardFieldLists();
    void speciesCardFieldLists();
    void moveSavesTheParentAlone();
    void everyControlHasAName();

private:
    // init rebuilds these members before every test function and cleanup destroys them after it,
    // so no test sees another test's calls or messages.
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TestGatewayServer> FServer;
    std::unique_ptr<TResource> FResource;
    QList<TGatewayCall> FCalls;
};

// The recorder and its scope are set up before the server and the resource, so messages raised
// while forms load are recorded too.
void TestForestTrees::init() {
    qunsetenv("http_proxy");
    FDir = std::make_unique<QTemporaryDir>();
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    FCalls.clear();
    // Each request is parsed and appended to FCalls before the answer is chosen, so FCalls.last()
    // is the newest call. Species reads get SpeciesAnswer, any _set or _del gets SetAnswer, and
    // everything else gets the felling rows.
    FServer = std::make_unique<TestGatewayServer>([this](const QByteArray& body) {
        const TGatewayCall c = ParseGatewayCall(body);
        FCalls << c;
        if (c.func == QLatin1String("wood_group_types_get"))
            return SpeciesAnswer();
        if (c.func.endsWith(QLatin1String("_set")) || c.func.endsWith(QLatin1String("_del")))
            return SetAnswer();
        return FellingAnswer();
    });
    FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
    FResource->SessionInfo.HostName = FServer->url();
    FResource->SessionInfo.Shema = QStringLiteral("silva");
    FResource->SessionInfo.token_id = QStringLiteral("TOKEN");
    FResource->SetFormSettings(FormSettingsRows());
}

// Members are destroyed in reverse order of creation. The resource goes before the server it
// points at, and the scope goes before the recorder it installed.
void TestForestTrees::cleanup() {
    FResource.reset();
    FServer.reset();
    FScope.reset();
    FRecorder.reset();
    FDir.reset();
}

// Each row gives the cbShowRows index and the fields, values and operators expected right after
// the token. The "all" item sends three empty strings.
void TestForestTrees::showRowsFilter_data() {
    QTest::addColumn<bool>("species");
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("operators");
    QTest::newRow("felling: all") << false << 0 << QString() << QString() << QString();
    QTest::newRow("felling: active") << false << 1 << QStringLiteral("(A.date_off is NULL) or A.date_off")
                                     << QStringLiteral("current_date") << QStringLiteral(">");
    // Joined with "or", a kind retiring next year would count as inactive already.
    QTest::newRow("felling: inactive")
        << false << 2 << QStringLiteral("(A.date_off is NOT NULL) and A.date_off")
        << QStringLiteral("current_date") << QStringLiteral("<=");
    QTest::newRow("species: all") << true << 0 << QString() << QString() << QString();
    // The species strings put the brackets at different points from the felling ones, so the two
    // forms build their conditions separately.
    QTest::newRow("species: active") << true << 1 << QStringLiteral("(A.date_off is NULL) or (A.date_off")
                                     << QStringLiteral("current_date)") << QStringLiteral(">");
    QTest::newRow("species: inactive") << true << 2 << QStringLiteral("(A.date_off")
                                       << QStringLiteral("current_date)") << QStringLiteral("<=");
}

void TestForestTrees::showRowsFilter() {
    QFETCH(bool, species);
    QFETCH(int, item);
    QFETCH(QString, fields);
    QFETCH(QString, values);
    QFETCH(QString, operators);
    std::unique_ptr<TfmBaseTree> list;
    if (species)
        list = std::make_unique<TfrmWoodGroupTypes>(Args(QStringLiteral("frmWoodGroupTypes")));
    else
        list = std::make_unique<TfrmFellingTypes>(Args(QStringLiteral("frmFellingTypes")));
    TComboBox* show = list->findChild<TComboBox*>(QStringLiteral("cbShowRows"));
    QVERIFY(show);
    // The combo must start on "Действующие" (index 1) before the test changes it, so a freshly
    // opened list shows only active rows.
    QCOMPARE(show->currentText(), QStringLiteral("Действующие"));
    show->setCurrentIndex(item);
    list->show();
    list->actGoFilter->trigger();
    // FCalls is read right after trigger, so the check relies on the load reaching the server
    // before trigger returns.
    const TGatewayCall call = FCalls.last();
    QCOMPARE(call.func,
             species ? QStringLiteral("wood_group_types_get") : QStringLiteral("felling_types_get"));
    QCOMPARE(call.params.mid(0, 4), (QStringList{QStringLiteral("TOKEN"), fields, values, operators}));
}

void TestForestTrees::fellingGroupFlagAndParent() {
    TfrmFellingTypes list(Args(QStringLiteral("frmFellingTypes")));
    list.cbShowRows->setCurrentIndex(0);
    list.edFullName->setText(QStringLiteral("рубка"));
    // No list is shown and no request is sent: LoadParams is read directly. Parameters 4 and 5 are
    // the group flag and the parent id, "False" and "0" by default.
    QCOMPARE(list.LoadParams().mid(4), (QStringList{QStringLiteral("False"), QStringLiteral("0")}));
    list.setProperty("IsGroup", true);
    list.setProperty("ParentID", 2);
    const QStringList p = list.LoadParams();
    QCOMPARE(p.mid(4), (QStringList{QStringLiteral("True"), QStringLiteral("2")}));
    // Text in the full-name box becomes a case-insensitive match: parameter 1 is
    // UPPER(A.full_name) and parameter 3 is like. Show-rows index 0 adds no condition of its own.
    QCOMPARE(p.value(1), QStringLiteral("UPPER(A.full_name)"));
    QCOMPARE(p.value(3), QStringLiteral("like"));
}

void TestForestTrees::speciesParent_data() {
    QTest::addColumn<QVariant>("parent");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("operators");
    // "All" drops the parent condition, a number selects that group's children, and an empty
    // QVariant selects the top level through "parent_id is NULL".
    QTest::newRow("all") << QVariant(QStringLiteral("All")) << QString() << QString() << QString();
    QTest::newRow("one group") << QVariant(3) << QStringLiteral("A.parent_id") << QStringLiteral("3")
                               << QStringLiteral("=");
    QTest::newRow("the top level") << QVariant() << QStringLiteral("A.parent_id") << QStringLiteral("NULL")
                                   << QStringLiteral("is");
}

void TestForestTrees::speciesParent() {
    QFETCH(QVariant, parent);
    QFETCH(QString, fields);
    QFETCH(QString, values);
    QFETCH(QString, operators);
    TfrmWoodGroupTypes list(Args(QStringLiteral("frmWoodGroupTypes")));
    list.cbShowRows->setCurrentIndex(0);
    list.setProperty("pParentId", parent);
    // SpeciesFilter is checked directly, with no server call.
    const TFilterParams f = list.SpeciesFilter();
    QCOMPARE(f.fields, fields);
    QCOMPARE(f.values, values);
    QCOMPARE(f.operators, operators);
}

void TestForestTrees::lookupRefusals_data() {
    QTest::addColumn<bool>("species");
    QTest::addColumn<bool>("isGroup");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("refusal");
    const QString felling =
        QStringLiteral("Вы не можете выбрать \"недействующий\" вид рубки! Повторите выбор!");
    const QString group = QStringLiteral("Вы не можете выбрать вид лесопользования! Повторите выбор!");
    // An empty refusal means the row may be chosen. Key 2 is a top-level row, which is refused
    // unless IsGroup allows groups.
    QTest::newRow("a kind in force") << false << false << 11 << QString();
    QTest::newRow("a kind retired today") << false << false << 21 << felling;
    QTest::newRow("a kind retiring tomorrow") << false << false << 22 << QString();
    QTest::newRow("a kind of forest use") << false << false << 2 << group;
    QTest::newRow("a kind of forest use, groups allowed") << false << true << 2 << QString();
    QTest::newRow("a species in force") << true << false << 11 << QString();
    QTest::newRow("a species retired today")
        << true << false << 14
        << QStringLiteral("Вы не можете выбрать \"недействующую\" породу! Повторите выбор!");
}

void TestForestTrees::lookupRefusals() {
    QFETCH(bool, species);
    QFETCH(bool, isGroup);
    QFETCH(int, key);
    QFETCH(QString, refusal);
    std::unique_ptr<TfmBaseTree> list;
    if (species)
        list = std::make_unique<TfrmWoodGroupTypes>(Args(QStringLiteral("frmWoodGroupTypes")));
    else
        list = std::make_unique<TfrmFellingTypes>(Args(QStringLiteral("frmFellingTypes")));
    list->setProperty("IsGroup", isGroup);
    // Index 0 loads every row, so retired rows are present for RowOf to find.
    list->findChild<TComboBox*>(QStringLiteral("cbShowRows"))->setCurrentIndex(0);
    list->show();
    list->actGoFilter->trigger();
    const int row = RowOf(*list, key);
    QVERIFY(row >= 0);
    QCOMPARE(list->ChoiceRefusal(row), refusal);
}

void TestForestTrees::fellingCardFieldLists() {
    TfrmFellingTypesAdd card({});
    // Mode 0 with no dataset opens an empty card for a new record, and date_on starts at today.
    card.InitCard(0, nullptr);
    card.setProperty("pParentId", 2);
    card.setProperty("pParentName", QStringLiteral("Рубки ухода"));
    card.show();
    QCOMPARE(card.edParent->text(), QStringLiteral("Рубки ухода"));
    QCOMPARE(card.deDateOn->editValue().toDate(), QDate::currentDate());
    card.edCode->setText(QStringLiteral("25"));
    card.edShortName->setText(QStringLiteral(" Переформирования "));
    card.edFullName->setText(QStringLiteral("Рубка переформирования"));
    card.deDateOn->setEditValue(QDate(2015, 1, 1));
    // A new record is sent with key "~NULL", the token, the field names joined by "~", and the
    // values in the same order. The spaces around " Переформирования " are trimmed, and the empty
    // date_off leaves the last slot empty.
    QVERIFY(card.Save());
    QCOMPARE(FCalls.last().func, QStringLiteral("felling_types_set"));
    QCOMPARE(FCalls.last().params,
             (QStringList{QStringLiteral("~NULL"), QStringLiteral("TOKEN"),
                          QStringLiteral("short_name~full_name~code~parent_id~date_on~date_off"),
                          QStringLiteral("Переформирования~Рубка переформирования~25~2~2015-01-01~")}));

    // At the top (the list gives -1) with an end date before the start: refused before any call.
    TfrmFellingTypesAdd top({});
    top.InitCard(0, nullptr);
    // A parent id of -1 shows "Отсутствует" and, once saved, leaves the parent_id slot empty. The
    // values then read "Побочное~Побочное пользование~5~~2026-02-01~".
    top.setProperty("pParentId", -1);
    top.show();
    QCOMPARE(top.edParent->text(), QStringLiteral("Отсутствует"));
    top.edCode->setText(QStringLiteral("5"));
    top.edShortName->setText(QStringLiteral("Побочное"));
    top.edFullName->setText(QStringLiteral("Побочное пользование"));
    top.deDateOn->setEditValue(QDate(2026, 2, 1));
    top.deDateOff->setEditValue(QDate(2026, 1, 1));
    // Comparing the call count before and after shows that the date-range check runs before any
    // request is sent.
    const qsizetype before = FCalls.size();
    QVERIFY(!top.Save());
    QCOMPARE(FCalls.size(), before);
    QCOMPARE(FRecorder->messages.last(), QStringLiteral("Информация: Не корректно задан диапазон дат."));
    // Clearing the end date removes the range fault, so the same card now saves.
    top.deDateOff->setEditValue(QVariant());
    QVERIFY(top.Save());
    QCOMPARE(FCalls.last().params.value(3), QStringLiteral("Побочное~Побочное пользование~5~~2026-02-01~"));
    // The list separator cannot be typed into a name.
    QTest::keyClicks(top.edShortName, QStringLiteral("~"));
    // Since "~" separates the fields in a _set call, a typed "~" is rejected and the text stays as
    // it was.
    QCOMPARE(top.edShortName->text(), QStringLiteral("Побочное"));
}

void TestForestTrees::speciesCardFieldLists() {
    TfrmWoodGroupTypes list(Args(QStringLiteral("frmWoodGroupTypes")));
    list.cbShowRows->setCurrentIndex(0);
    list.show();
    list.actGoFilter->trigger();
    // LocateTreeKey puts the list on key 11, and the card is then opened in mode 1 on that row.
    QVERIFY(list.LocateTreeKey(11));
    TfrmWoodGroupTypesAdd card({});
    card.InitCard(1, list.DbBase());
    card.setProperty("pParentId", 1);
    // piece_method true is shown as "Да", and KeyParam gives the located row's key as a string.
    QCOMPARE(card.cbPieceMethod->currentText(), QStringLiteral("Да"));
    QCOMPARE(card.KeyParam(), QStringLiteral("11"));
    // A weight of 0.65049 is sent as "0.650", and combo index 1 is sent as "false". The two empty
    // slots after the full name are product_code and code.
    card.seKoefWeight->setEditValue(0.65049);
    card.cbPieceMethod->setCurrentIndex(1);
    QVERIFY(card.Save());
    QCOMPARE(FCalls.last().func, QStringLiteral("wood_group_types_set"));
    QCOMPARE(
        FCalls.last().params.value(2),
        QStringLiteral(
            "short_name~full_name~product_code~code~parent_id~date_on~date_off~piece_method~koef_weight"));
    QCOMPARE(FCalls.last().params.value(3),
             QStringLiteral("Сосна~Сосна обыкновенная~~~1~") + Day(-3000) + QStringLiteral("~~false~0.650"));
}

void TestForestTrees::moveSavesTheParentAlone() {
    TfrmFellingTypes list(Args(QStringLiteral("frmFellingTypes")));
    list.show();
    list.actGoFilter->trigger();
    // SaveParent moves row 11 under group 2 with one call: the key first, then the token, and only
    // parent_id with its new value.
    QVERIFY(list.SaveParent(11, 2));
    // The search runs backwards to the newest felling_types_set call, so a later request such as a
    // reload cannot hide the move.
    const auto move = std::find_if(FCalls.crbegin(), FCalls.crend(), [](const TGatewayCall& c) {
        return c.func == QLatin1String("felling_types_set");
    });
    QVERIFY(move != FCalls.crend());
    QCOMPARE(move->params, (QStringList{QStringLiteral("11"), QStringLiteral("TOKEN"),
                                        QStringLiteral("parent_id"), QStringLiteral("2")}));
}

void TestForestTrees::everyControlHasAName() {
    TfrmFellingTypes felling(Args(QStringLiteral("frmFellingTypes")));
    TfrmFellingTypesAdd fellingCard({});
    TfrmWoodGroupTypes species(Args(QStringLiteral("frmWoodGroupTypes")));
    TfrmWoodGroupTypesAdd speciesCard({});
    fellingCard.InitCard(0, nullptr);
    // Both cards are opened as new records before they are shown, so their editors are in the
    // state a user first meets.
    speciesCard.InitCard(0, nullptr);
    // The casts give the braced list a single element type, QWidget*.
    for (QWidget* form : {static_cast<QWidget*>(&felling), static_cast<QWidget*>(&fellingCard),
                          static_cast<QWidget*>(&species), static_cast<QWidget*>(&speciesCard)}) {
        form->show();
        const QStringList nameless = NamelessControls(form);
        // On failure the message names the form's window title and its nameless controls,
        // separated by commas.
        QVERIFY2(nameless.isEmpty(),
                 qPrintable(form->windowTitle() + QStringLiteral(": ") + nameless.join(u',')));
    }
}

QTEST_MAIN(TestForestTrees)
#include "tst_foresttrees.moc"
