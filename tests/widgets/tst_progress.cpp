// SetProgress: negative bounds keep the bar's own.

#include "uProgress.h"

#include <QProgressBar>
#include <QtTest>

class TestProgress : public QObject {
    Q_OBJECT

private slots:
    void bounds_data() {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("expectedMinimum");
        QTest::addColumn<int>("expectedMaximum");
        QTest::newRow("both set") << 0 << 50 << 20 << 0 << 50;
        // A -1 bound leaves the bar's own bound in place, here the 10 or 100 set before the call.
        // The other bound and the position still apply.
        QTest::newRow("minimum -1 keeps the minimum") << -1 << 200 << 150 << 10 << 200;
        QTest::newRow("maximum -1 keeps the maximum") << 20 << -1 << 30 << 20 << 100;
        QTest::newRow("both kept") << -1 << -1 << 40 << 10 << 100;
    }

    void bounds() {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, position);
        QFETCH(int, expectedMinimum);
        QFETCH(int, expectedMaximum);
        QProgressBar bar;
        bar.setRange(10, 100);
        // Passing true shows the bar, and every case expects it visible afterwards.
        SetProgress(&bar, true, minimum, maximum, position);
        QCOMPARE(bar.minimum(), expectedMinimum);
        QCOMPARE(bar.maximum(), expectedMaximum);
        QCOMPARE(bar.value(), position);
        QVERIFY(!bar.isHidden());
    }

    void hides() {
        QProgressBar bar;
        bar.show();
        // Passing false hides the bar. A null bar is expected to do nothing at all.
        SetProgress(&bar, false, 0, 10, 0);
        QVERIFY(bar.isHidden());
        SetProgress(nullptr, true, 0, 1, 0); // no bar, nothing to do
    }
};

QTEST_MAIN(TestProgress)
#include "tst_progress.moc"
