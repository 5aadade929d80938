// Date limits and validation, month and year lists, read-only editors, lookup sizing.

#include "uEditorUtils.h"
#include "uTypingDelay.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>

// Widget tests create their editors unshown on the stack, and QTEST_MAIN gives them a
// QApplication.
class TestEditorUtils : public QObject {
    Q_OBJECT

private slots:
    // Text is day.month.year. A date past a limit is clamped to that limit; unreadable or empty
    // text gives the earliest date; date-time text keeps only its date. In the narrow row,
    // 10.10.2022 lies before 2023-01-01 and so becomes that minimum.
    void dateRules_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("min");
        QTest::addColumn<QDate>("max");
        QTest::addColumn<QDate>("expected");
        const QDate lo(2015, 1, 1), hi(2030, 12, 31);
        QTest::newRow("inside") << "15.06.2024" << lo << hi << QDate(2024, 6, 15);
        QTest::newRow("after latest") << "01.01.2040" << lo << hi << hi;
        QTest::newRow("before earliest") << "31.12.2000" << lo << hi << lo;
        QTest::newRow("unreadable") << "32.13.20" << lo << hi << lo;
        QTest::newRow("empty") << "" << lo << hi << lo;
        QTest::newRow("date part of date-time") << "02.03.2021 10:11:12" << lo << hi << QDate(2021, 3, 2);
        QTest::newRow("narrow range")
            << "10.10.2022" << QDate(2023, 1, 1) << QDate(2023, 12, 31) << QDate(2023, 1, 1);
    }

    void dateRules() {
        QFETCH(QString, text);
        QFETCH(QDate, min);
        QFETCH(QDate, max);
        QFETCH(QDate, expected);
        QCOMPARE(ValidateDateText(text, min, max), expected);
    }

    // The moment "now" is passed in, so the unreadable row always expects 04.05.2026 12:00. A date
    // without a time becomes midnight.
    void dateTimeRules_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime lo(QDate(2015, 1, 1), QTime(0, 0));
        const QDateTime hi(QDate(2030, 12, 31), QTime(23, 59, 59));
        const QDateTime now(QDate(2026, 5, 4), QTime(12, 0));
        QTest::newRow("inside") << "01.02.2020 08:30:00" << QDateTime(QDate(2020, 2, 1), QTime(8, 30));
        QTest::newRow("after latest") << "01.01.2041 00:00:00" << hi;
        QTest::newRow("before earliest") << "01.01.2001 00:00:00" << lo;
        QTest::newRow("unreadable is now") << "tomorrow" << now;
        QTest::newRow("date only") << "03.04.2022" << QDateTime(QDate(2022, 4, 3), QTime(0, 0));
    }

    void dateTimeRules() {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const QDateTime lo(QDate(2015, 1, 1), QTime(0, 0));
        const QDateTime hi(QDate(2030, 12, 31), QTime(23, 59, 59));
        QCOMPARE(ValidateDateTimeText(text, lo, hi, QDateTime(QDate(2026, 5, 4), QTime(12, 0))), expected);
        // Unreadable text after the latest allowed moment takes the latest one instead of now.
        QCOMPARE(ValidateDateTimeText(QStringLiteral("?"), lo, hi, QDateTime(QDate(2035, 1, 1), QTime(0, 0))),
                 hi);
    }

    // Null limits give the defaults 01.01.2015 to 31.12.2030. Text typed into the inner line edit
    // is only checked when focus leaves, which turns 01.01.2040 into the maximum.
    void dateEditLimitsApplyOnLeaving() {
        QDateEdit editor;
        SetDateEditLimits(&editor, QDate(), QDate());
        QCOMPARE(DateTimeEditMinimum(&editor).date(), QDate(2015, 1, 1));
        QCOMPARE(DateTimeEditMaximum(&editor).date(), QDate(2030, 12, 31));
        QLineEdit* line = editor.findChild<QLineEdit*>();
        QVERIFY(line);
        line->setText(QStringLiteral("01.01.2040"));
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(&editor, &out);
        QCOMPARE(editor.date(), QDate(2030, 12, 31));

        // Narrower limits pull the current value in at once.
        SetDateEditLimits(&editor, QDate(2024, 12, 31), QDate(2024, 1, 1));
        QCOMPARE(editor.date(), QDate(2024, 12, 31));
    }

    // Item data carries the month number 1 to 12, so callers read the month from the data rather
    // than from the row index.
    void months() {
        QComboBox combo;
        FillMonthCombo(&combo);
        QCOMPARE(combo.count(), 12);
        QCOMPARE(combo.itemText(0), QStringLiteral("Январь"));
        QCOMPARE(combo.itemText(11), QStringLiteral("Декабрь"));
        for (int i = 0; i < 12; ++i)
            QCOMPARE(combo.itemData(i).toInt(), i + 1);
    }

    // With these arguments the list runs newest first, from 2027 down to 2019, which makes nine
    // entries.
    void years() {
        QComboBox combo;
        FillYearCombo(&combo, 2019, 1, 2026);
        QCOMPARE(combo.count(), 9);
        QCOMPARE(combo.itemData(0).toInt(), 2027);
        QCOMPARE(combo.itemText(8), QStringLiteral("2019"));
    }

    // Read-only is shown differently per kind. A line edit uses its read-only flag. A check box
    // stays enabled but ignores clicks. A combo box ignores the Down key. Each editor responds
    // again once re-enabled.
    void readOnlyEditors() {
        QLineEdit edit;
        SetEditorEnabled(&edit, false);
        QVERIFY(edit.isReadOnly());
        QVERIFY(IsEditorReadOnly(&edit));
        SetEditorEnabled(&edit, true);
        QVERIFY(!edit.isReadOnly());

        QCheckBox check(QStringLiteral("x"));
        // Gives the unshown box a real size, so the default click point at its centre lands on it.
        check.resize(check.sizeHint());
        check.setChecked(false);
        SetEditorEnabled(&check, false);
        QVERIFY(check.isEnabled()); // still reachable by keyboard
        QTest::mouseClick(&check, Qt::LeftButton);
        QVERIFY(!check.isChecked());
        SetEditorEnabled(&check, true);
        QTest::mouseClick(&check, Qt::LeftButton);
        QVERIFY(check.isChecked());

        QComboBox combo;
        combo.addItems({QStringLiteral("a"), QStringLiteral("b")});
        SetEditorEnabled(&combo, false);
        QTest::keyClick(&combo, Qt::Key_Down);
        QCOMPARE(combo.currentIndex(), 0);
        SetEditorEnabled(&combo, true);
        QTest::keyClick(&combo, Qt::Key_Down);
        QCOMPARE(combo.currentIndex(), 1);
    }

    // The test expects 150 for the short and the empty column. The 60-character column, wider than
    // that, gets its pixel advance plus 20.
    void lookupWidths() {
        const QFontMetrics fm(QApplication::font());
        const QString wide(60, u'Ш');
        const QList<int> w =
            LookupColumnWidths({{QStringLiteral("a"), QStringLiteral("bb")}, {wide}, {}}, fm);
        QCOMPARE(w.size(), 3);
        QCOMPARE(w[0], 150);
        QCOMPARE(w[1], fm.horizontalAdvance(wide) + 20);
        QCOMPARE(w[2], 150);
    }

    // The delay is built with a normal interval of 100. A second SetTimerAdd replaces the pending
    // procedure, so it runs once after the pause and not again. The interval then returns to 100.
    void typingDelayRunsOnceAfterPause() {
        TTypingDelay delay(nullptr, 100);
        int runs = 0;
        QObject owner;
        delay.SetTimerAdd(
            500, [&] { ++runs; }, &owner);
        delay.SetTimerAdd(
            500, [&] { runs += 10; }, &owner); // the last procedure wins
        delay.Tick(200);
        QCOMPARE(runs, 0);
        delay.Tick(500);
        QCOMPARE(runs, 10);
        QCOMPARE(delay.Timer().interval(), 100); // normal interval restored
        delay.Tick(1000);
        QCOMPARE(runs, 10);

        // A procedure whose owner is destroyed before the pause ends is dropped rather than run.
        auto gone = std::make_unique<QObject>();
        delay.SetTimerAdd(
            300, [&] { ++runs; }, gone.get());
        gone.reset();
        delay.Tick(400);
        QCOMPARE(runs, 10); // the search box was closed meanwhile

        // A deferred procedure runs on the next tick only, and the timer stops afterwards.
        int deferred = 0;
        delay.SetDeferred([&] { ++deferred; });
        delay.Tick(0);
        delay.Tick(0);
        QCOMPARE(deferred, 1);
        QVERIFY(!delay.Timer().isActive());
    }
};

QTEST_MAIN(TestEditorUtils)
#include "tst_editorutils.moc"
