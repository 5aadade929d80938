// The form factory: creation by name, what a form knows while it is built, captions from the
// form settings, the two failure texts, reuse of open forms, Enter moving on.

#include "TClientDataSet.h"
#include "uFormFactory.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmBase.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <stdexcept>

namespace {

class TRecorder : public TMessageHandler {
public:
    // Nothing is shown. Each request is stored as "caption: message" and answered with mrOk, so
    // failureTexts can compare the exact strings, e.g. "Ошибка: Класс не найден".
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return mrOk;
    }
    QStringList messages;
};

// Records what the base had stored when the derived constructor ran.
class TfrmProbe : public TfmBase {
    Q_OBJECT
public:
    // The initialisers run after TfmBase(a), so the three fields hold what the base stored from
    // the arguments before the derived form built anything. The title set here must survive only
    // when no settings row names the form.
    explicit TfrmProbe(const TFormArgs& a)
        : TfmBase(a)
        , seenName(FormName())
        , seenKey(LocateID())
        , seenMulti(MultiSelect()) {
        setWindowTitle(QStringLiteral("Своя надпись"));
    }
    QString seenName;
    QVariant seenKey;
    bool seenMulti;
};

class TfrmSelfClosing : public TfmBase {
    Q_OBJECT
public:
    explicit TfrmSelfClosing(const TFormArgs& a)
        : TfmBase(a) {}

protected:
    // The zero-delay timer closes the dialog once the event loop turns after showing, so a modal
    // creation can return without a user. The timer is bound to this form, so it does not fire
    // after the form is destroyed.
    void showEvent(QShowEvent* e) override {
        TfmBase::showEvent(e);
        QTimer::singleShot(0, this, [this] { done(QDialog::Accepted); });
    }
};

// Adds nothing to the base. FindOrCreateForm never reuses it, and it also serves as the explicitly
// given creator.
class TfmKart : public TfmBase {
    Q_OBJECT
public:
    using TfmBase::TfmBase;
};

// Rows 7 and 9 both name TfrmProbe but carry different captions and XML, so each lookup shows
// which row it hit.
std::unique_ptr<TClientDataSet> FormSettingsRows() {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("appform_id"), TFieldType::ftInteger);
    ds->FieldDefs().Add(QStringLiteral("form_name"), TFieldType::ftString, 100);
    ds->FieldDefs().Add(QStringLiteral("form_class"), TFieldType::ftString, 100);
    ds->FieldDefs().Add(QStringLiteral("form_comment"), TFieldType::ftString, 200);
    ds->FieldDefs().Add(QStringLiteral("form_xml"), TFieldType::ftMemo);
    ds->FieldDefs().Add(QStringLiteral("user_permits"), TFieldType::ftString, 20);
    ds->CreateDataSet();
    const auto add = [&](int id, const char* name, const char* cls, const QString& comment, const char* xml) {
        ds->Append();
        ds->FieldByName(QStringLiteral("appform_id"))->SetAsInteger(id);
        ds->FieldByName(QStringLiteral("form_name"))->SetAsString(QString::fromLatin1(name));
        ds->FieldByName(QStringLiteral("form_class"))->SetAsString(QString::fromLatin1(cls));
        ds->FieldByName(QStringLiteral("form_comment"))->SetAsString(comment);
        ds->FieldByName(QStringLiteral("form_xml"))->SetAsString(QString::fromLatin1(xml));
        ds->FieldByName(QStringLiteral("user_permits"))->SetAsString(QStringLiteral("1246"));
        ds->Post();
    };
    add(7, "frmDocsStorages", "TfrmProbe", QStringLiteral("Складские документы"), "<form id='7'/>");
    add(9, "frmStorages", "TfrmProbe", QStringLiteral("Склады"), "<form id='9'/>");
    return ds;
}

// Wraps construction of T as a creator. The raw widget it returns is then owned by whoever
// receives it, which in these tests is usually a unique_ptr.
template <class T> TFormCreator Creator() {
    return [](const TFormArgs& a) -> QWidget* { return new T(a); };
}

} // namespace

class TestFormFactory : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test with a fresh temporary directory and a resource rooted at "silva"
    // inside it. The recorder is installed as the message handler. TfrmBroken's creator throws, so
    // the factory's text for a failed creation can be checked with the exception's text appended.
    void init() {
        FDir = std::make_unique<QTemporaryDir>();
        FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
        FRecorder = std::make_unique<TRecorder>();
        FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
        TFormRegistry& reg = FResource->FormRegistry();
        reg.RegisterClass(QStringLiteral("TfrmProbe"), Creator<TfrmProbe>());
        reg.RegisterClass(QStringLiteral("TfrmSelfClosing"), Creator<TfrmSelfClosing>());
        reg.RegisterClass(QStringLiteral("TfmKart"), Creator<TfmKart>());
        reg.RegisterClass(QStringLiteral("TfrmBroken"), [](const TFormArgs&) -> QWidget* {
            throw std::runtime_error("нет описания формы");
        });
        FResource->SetFormSettings(FormSettingsRows());
    }

    // The scope goes first so the old recorder is no longer installed when the next init replaces
    // it. The resource is released before the directory it was rooted in is removed.
    void cleanup() {
        FScope.reset();
        FResource.reset();
        FDir.reset();
    }

    void storesNameKeyAndModeBeforeBuilding() {
        // 42 comes back as LocateID and the first flag as MultiSelect. The form's object name is
        // the form name, not the class name.
        std::unique_ptr<QWidget> w(CreateFormByName(QStringLiteral("TfrmProbe"), QStringLiteral("frmX"),
                                                    nullptr, {}, 42, true, false));
        auto* probe = qobject_cast<TfrmProbe*>(w.get());
        QVERIFY(probe);
        QCOMPARE(probe->seenName, QStringLiteral("frmX"));
        QCOMPARE(probe->seenKey, QVariant(42));
        QVERIFY(probe->seenMulti);
        QCOMPARE(probe->objectName(), QStringLiteral("frmX"));
    }

    // Both the form name and the class name are matched regardless of case. A form with no
    // settings row keeps the title its own constructor set.
    void captionFromSettings_data() {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("formName");
        QTest::addColumn<QString>("caption");
        QTest::newRow("same case") << "TfrmProbe"
                                   << "frmStorages" << QStringLiteral("Склады");
        QTest::newRow("other case") << "TfrmProbe"
                                    << "FRMDOCSSTORAGES" << QStringLiteral("Складские документы");
        QTest::newRow("class name ignores case") << "tfrmprobe"
                                                 << "frmStorages" << QStringLiteral("Склады");
        QTest::newRow("no settings row") << "TfrmProbe"
                                         << "frmNone" << QStringLiteral("Своя надпись");
    }

    void captionFromSettings() {
        QFETCH(QString, className);
        QFETCH(QString, formName);
        QFETCH(QString, caption);
        std::unique_ptr<QWidget> w(CreateFormByName(className, formName, nullptr));
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), caption);
        // A successful creation must raise no message.
        QVERIFY(FRecorder->messages.isEmpty());
    }

    void failureTexts_data() {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("message");
        QTest::newRow("not registered") << "TfrmUnknown" << QStringLiteral("Ошибка: Класс не найден");
        QTest::newRow("creation fails")
            << "TfrmBroken" << QStringLiteral("Ошибка: Не удалось загрузить форму: нет описания формы");
    }

    // Either failure returns nullptr and produces exactly one message, nothing more.
    void failureTexts() {
        QFETCH(QString, className);
        QFETCH(QString, message);
        QCOMPARE(CreateFormByName(className, QStringLiteral("frmX"), nullptr), nullptr);
        QCOMPARE(FRecorder->messages, QStringList{message});
    }

    // A creator passed directly is used even though "TfmLogin" is in no registry.
    void givenClassNeedsNoRegistry() {
        std::unique_ptr<QWidget> w(CreateFormByName(QStringLiteral("TfmLogin"), QStringLiteral("fmLogin"),
                                                    nullptr, Creator<TfmKart>()));
        QVERIFY(qobject_cast<TfmKart*>(w.get()));
        QCOMPARE(w->objectName(), QStringLiteral("fmLogin"));
    }

    // The form is shown modally and the factory returns only after it has closed. The self-closing
    // form therefore comes back hidden with an Accepted result.
    void modalFormIsClosedWhenFactoryReturns() {
        std::unique_ptr<QWidget> w(CreateFormByName(QStringLiteral("TfrmSelfClosing"),
                                                    QStringLiteral("frmModal"), nullptr, {}, 0, false, true));
        auto* dialog = qobject_cast<QDialog*>(w.get());
        QVERIFY(dialog);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
    }

    // A second request for TfrmProbe returns the already open widget, while TfmKart gets a new one
    // on every call. These forms are deleted by hand because no unique_ptr holds them.
    void findOrCreateReusesOpenFormsButCards() {
        QWidget* a = FindOrCreateForm(QStringLiteral("TfrmProbe"));
        QVERIFY(a);
        QCOMPARE(FindOrCreateForm(QStringLiteral("TfrmProbe")), a);
        QWidget* k1 = FindOrCreateForm(QStringLiteral("TfmKart"));
        QWidget* k2 = FindOrCreateForm(QStringLiteral("TfmKart"));
        QVERIFY(k1 && k2 && k1 != k2);
        delete a;
        delete k1;
        delete k2;
    }

    // Both the class and the form name must match. The same name under another class finds
    // nothing.
    void findFormByName() {
        std::unique_ptr<QWidget> w(
            CreateFormByName(QStringLiteral("TfrmProbe"), QStringLiteral("frmA"), nullptr));
        QCOMPARE(FindFormByName(QStringLiteral("TfrmProbe"), QStringLiteral("frmA")), w.get());
        QCOMPARE(FindFormByName(QStringLiteral("TfrmProbe"), QStringLiteral("frmB")), nullptr);
        QCOMPARE(FindFormByName(QStringLiteral("TfmKart"), QStringLiteral("frmA")), nullptr);
    }

    // The settings are looked up by name regardless of case, or by id. Unknown keys give an empty
    // QString. SetFormSettingsXML returns false and changes nothing for an unknown name; otherwise
    // it replaces the XML of the matching row, here row 9.
    void formSettingsLookups() {
        QCOMPARE(FResource->GetFormClass(QStringLiteral("FRMSTORAGES")), QStringLiteral("TfrmProbe"));
        QCOMPARE(FResource->GetFormSettings(QStringLiteral("frmStorages")), QStringLiteral("<form id='9'/>"));
        QCOMPARE(FResource->GetFormSettings(7), QStringLiteral("<form id='7'/>"));
        QCOMPARE(FResource->GetFormSettings(8), QString());
        QCOMPARE(FResource->GetFormClass(QStringLiteral("nothing")), QString());
        QVERIFY(FResource->SetFormSettingsXML(QStringLiteral("frmstorages"), QStringLiteral("<new/>")));
        QCOMPARE(FResource->GetFormSettings(9), QStringLiteral("<new/>"));
        QVERIFY(!FResource->SetFormSettingsXML(QStringLiteral("nothing"), QStringLiteral("<new/>")));
    }

    void enterMovesToNextControl() {
        TfmBase form(nullptr, 0, false, false, QStringLiteral("frmKeys"));
        auto* layout = new QVBoxLayout(&form);
        auto* first = new QLineEdit(&form);
        auto* second = new QLineEdit(&form);
        layout->addWidget(first);
        layout->addWidget(second);
        form.show();
        // Key events reach the focused widget only once the window is active, so the test waits
        // for that before pressing Enter.
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        first->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), first);
        QTest::keyClick(first, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), second);
        QVERIFY(form.isVisible()); // Enter was not taken as "accept"
    }

    // Embedding makes the form a visible non-window child of the panel. Closing hides only forms
    // and releases them; the QPointer turns null once the form is destroyed, and QTRY waits
    // because that can happen after the call returns.
    void embedAndCloseFormsInPanel() {
        QWidget panel;
        QPointer<QWidget> form(
            CreateFormByName(QStringLiteral("TfrmProbe"), QStringLiteral("frmEmb"), nullptr));
        QVERIFY(form);
        TResource::EmbedFormInPanel(form, &panel, true);
        QCOMPARE(form->parentWidget(), &panel);
        QVERIFY(!form->isWindow());
        QVERIFY(form->isVisibleTo(&panel));
        QLabel other(&panel); // not a form: stays
        TResource::CloseEmbeddedForms(&panel);
        QVERIFY(!form->isVisibleTo(&panel));
        QTRY_VERIFY(form.isNull()); // released
        QCOMPARE(other.parentWidget(), &panel);
    }

    // The map file sits beside the resource base "silva" and is written before the second
    // TResource is built over the same base. The context set on the outer widget is found from its
    // child. Topic 12 appends its page to HelpURL; 13, which has no entry, gives HelpURL alone.
    void helpAddressUsesTopicMap() {
        QFile map(FDir->filePath(QStringLiteral("silva.hlpref")));
        QVERIFY(map.open(QIODevice::WriteOnly));
        map.write("12=storages\n");
        map.close();
        TResource again(FDir->filePath(QStringLiteral("silva")));
        QWidget outer;
        auto* inner = new QLineEdit(&outer);
        TfmBase::SetHelpContext(&outer, 12);
        QCOMPARE(TfmBase::HelpContextOf(inner), 12);
        QCOMPARE(TfmBase::HelpAddress(12), again.Settings().HelpURL + QStringLiteral("?storages.html"));
        QCOMPARE(TfmBase::HelpAddress(13), again.Settings().HelpURL);
    }

private:
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TResource> FResource;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
};

// The moc include is needed because the Q_OBJECT classes are declared in this .cpp file.
QTEST_MAIN(TestFormFactory)
#include "tst_formfactory.moc"
