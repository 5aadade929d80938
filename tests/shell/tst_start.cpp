// One instance per program file: a second start of the same file is refused, a copy under
// another file name runs beside it.

#include "TApplicationStart.h"

#include <QUuid>
#include <QtTest>

class TestStart : public QObject {
    Q_OBJECT
private slots:
    void oneInstancePerProgramFile() {
        // Names of their own, so parallel test runs do not meet.
        const QString tag = QUuid::createUuid().toString(QUuid::Id128);
        const QString program = QStringLiteral("/opt/a/silva-%1").arg(tag);
        const QString copy = QStringLiteral("/opt/b/verda-%1.exe").arg(tag);

        TApplicationStart first;
        QVERIFY(first.AcquireInstance(program));
        TApplicationStart second;
        QVERIFY(!second.AcquireInstance(program));
        // The folder does not matter, the file name does.
        TApplicationStart sameName;
        QVERIFY(!sameName.AcquireInstance(QStringLiteral("/elsewhere/silva-%1").arg(tag)));
        TApplicationStart other;
        QVERIFY(other.AcquireInstance(copy));
    }

    void guardIsFreedWithItsOwner() {
        const QString program =
            QStringLiteral("/opt/a/silva-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
        {
            TApplicationStart first;
            QVERIFY(first.AcquireInstance(program));
        }
        TApplicationStart next;
        QVERIFY(next.AcquireInstance(program));
    }

    void instanceNames() {
        QCOMPARE(TApplicationStart::InstanceName(QStringLiteral("/x/Silvanor.exe")),
                 TApplicationStart::InstanceName(QStringLiteral("/y/Silvanor.exe")));
        QVERIFY(TApplicationStart::InstanceName(QStringLiteral("/x/Silvanor.exe")) !=
                TApplicationStart::InstanceName(QStringLiteral("/x/Verda.exe")));
    }
};

QTEST_MAIN(TestStart)
#include "tst_start.moc"
