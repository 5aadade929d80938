// The support switch "--form NAME": how it is read from the command line, and that the form is
// opened once, only after the main window has appeared.

#include "TStartForm.h"
#include "uResource.h"

#include <QTemporaryDir>
#include <QtTest>

class TestStartForm : public QObject {
    Q_OBJECT
private slots:
    void readsFormName_data();
    void readsFormName();
    void opensOnceAfterMainWindow();
};

void TestStartForm::readsFormName_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("name");
    QTest::newRow("none") << QStringList{QStringLiteral("silva")} << QString();
    QTest::newRow("separate") << QStringList{QStringLiteral("silva"), QStringLiteral("--form"),
                                             QStringLiteral("frmNews")}
                              << QStringLiteral("frmNews");
    QTest::newRow("joined") << QStringList{QStringLiteral("silva"), QStringLiteral("--form=frmNews")}
                            << QStringLiteral("frmNews");
    QTest::newRow("without value") << QStringList{QStringLiteral("silva"), QStringLiteral("--form")}
                                   << QString();
    // The program's own name is never taken for the switch.
    QTest::newRow("program name") << QStringList{QStringLiteral("--form"), QStringLiteral("x")} << QString();
}

void TestStartForm::readsFormName() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, name);
    QCOMPARE(TStartForm::FormNameFromArguments(arguments), name);
}

void TestStartForm::opensOnceAfterMainWindow() {
    QTemporaryDir dir;
    TResource resource(dir.filePath(QStringLiteral("silva")));
    QStringList opened;
    TStartForm start(QStringLiteral("frmNews"), [&opened](const QString& name) -> QWidget* {
        opened << name;
        return nullptr;
    });
    start.Start();
    QTest::qWait(300); // the login is still open: nothing happens
    QVERIFY(opened.isEmpty());
    QWidget main;
    resource.SetMainForm(&main);
    main.show();
    QTRY_COMPARE(opened, QStringList{QStringLiteral("frmNews")});
    QTest::qWait(300);
    QCOMPARE(opened.size(), 1);
    resource.SetMainForm(nullptr);
}

QTEST_MAIN(TestStartForm)
#include "tst_startform.moc"
