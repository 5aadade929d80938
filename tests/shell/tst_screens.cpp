// The login dialog and the progress form as the user sees them: every control inside the
// window and not squeezed below its natural size, with the panels open and closed. With
// SILVA_SCREENSHOT_DIR set (scripts/screenshot) the pictures are saved there as well.

#include "uResource.h"
#include "ufmLogin.h"
#include "ufrmProgressBar.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Does nothing unless the environment variable is set; otherwise it creates the directory and
// saves name.png in it.
void Save(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("SILVA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QVERIFY(w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
}

// Every visible control lies inside the window and got at least its minimum size.
void CheckFits(QWidget* window) {
    // Holds the window's own rectangle, with its origin at 0,0.
    const QRect inside = window->rect();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // The line edit inside an editable drop-down is the drop-down's business.
        if (!w->isVisibleTo(window) || w->isWindow() || qobject_cast<QComboBox*>(w->parentWidget()))
            continue;
        // Only labels, line edits, buttons and progress bars are measured; container widgets are
        // not.
        if (!qobject_cast<QLabel*>(w) && !qobject_cast<QLineEdit*>(w) && !qobject_cast<QAbstractButton*>(w) &&
            !qobject_cast<QProgressBar*>(w))
            continue;
        // Mapping the origin through every parent gives the control's place in window coordinates.
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        QVERIFY2(inside.contains(r), qPrintable(w->objectName() + u' ' + w->metaObject()->className()));
        QVERIFY2(w->width() >= w->minimumSizeHint().width(), qPrintable(w->objectName()));
        QVERIFY2(w->height() >= w->minimumSizeHint().height(), qPrintable(w->objectName()));
    }
}

} // namespace

class TestScreens : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // init and cleanup run around each test function, so each one gets a fresh directory,
        // settings file and TResource.
        FDir = std::make_unique<QTemporaryDir>();
        QFile ini(FDir->filePath(QStringLiteral("silva.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // Holds a user name and two host entries, written and closed before TResource is built
        // from the same path.
        ini.write("[DB]\nUserName=ivanov\n[HOST]\nHostName1=https://verda.example.org/gateway\n"
                  "HostName2=https://test.verda.example.org/gateway\n");
        ini.close();
        FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
        // The login window's title is expected to equal this display name.
        QGuiApplication::setApplicationDisplayName(QStringLiteral("ВЕРДА"));
    }

    void cleanup() {
        // The resource is dropped before the directory that holds its files is removed.
        FResource.reset();
        FDir.reset();
    }

    void loginDialog_data() {
        QTest::addColumn<bool>("advance");
        QTest::addColumn<bool>("changePass");
        QTest::addColumn<QString>("picture");
        QTest::newRow("closed") << false << false << "login-closed";
        QTest::newRow("advanced") << true << false << "login-advanced";
        QTest::newRow("password") << false << true << "login-password";
        QTest::newRow("both open") << true << true << "login-open";
    }

    void loginDialog() {
        QFETCH(bool, advance);
        QFETCH(bool, changePass);
        QFETCH(QString, picture);
        TfmLogin login;
        // The panels are opened before show, so the first layout already includes them.
        if (advance)
            login.btAdvance->click();
        if (changePass)
            login.btChangePass->click();
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        QCOMPARE(login.windowTitle(), QStringLiteral("ВЕРДА"));
        CheckFits(&login);
        // The editors of an open panel line up with those above them on both sides.
        const auto left = [&login](const QWidget* w) { return w->mapTo(&login, QPoint(0, 0)).x(); };
        const auto right = [&](const QWidget* w) { return left(w) + w->width(); };
        for (const QWidget* w : {static_cast<QWidget*>(login.cbServer), static_cast<QWidget*>(login.edUser)})
            QCOMPARE(std::pair(left(w), right(w)), std::pair(left(login.edPass), right(login.edPass)));
        if (changePass) {
            // The first new-password editor is matched on its left edge only. The info button's
            // right edge then closes the row at the password editor's right edge.
            QCOMPARE(left(login.edPassNew1), left(login.edPass));
            QCOMPARE(std::pair(left(login.edPassNew2), right(login.edPassNew2)),
                     std::pair(left(login.edPass), right(login.edPass)));
            QCOMPARE(right(login.btnPassInfo), right(login.edPass));
        }
        if (advance)
            QCOMPARE(std::pair(left(login.edHost), right(login.edHost)),
                     std::pair(left(login.edPass), right(login.edPass)));
        // Focus is checked only when the window became active; an inactive window has no focus to
        // compare.
        QCOMPARE(QApplication::focusWidget() == login.edPass || !login.isActiveWindow(), true);
        Save(&login, picture);
        // The row of buttons keeps its width whichever caption "Дополнительно" shows.
        const int advanceWidth = login.btAdvance->width();
        login.btAdvance->click();
        // activate() redoes the layout at once, so the width is read after the caption changes.
        // The second pair of clicks restores the panel to how it was.
        login.layout()->activate();
        QCOMPARE(login.btAdvance->width(), advanceWidth);
        login.btAdvance->click();
        login.layout()->activate();
    }

    void progressForm() {
        int left = 7;
        // The constructor sees 7 left. By the first Poll only 3 remain, so the bar shows 7 − 3 = 4
        // done.
        TfrmProgressBar progress([&left] { return left; });
        left = 3;
        progress.show();
        QVERIFY(QTest::qWaitForWindowExposed(&progress));
        progress.Poll();
        QCOMPARE(progress.windowTitle(), QStringLiteral("Загрузка справочников..."));
        QCOMPARE(progress.ProgressBar()->value(), 4);
        CheckFits(&progress);
        Save(&progress, QStringLiteral("progress"));
        // With nothing left, Poll must hide the form and accept it as a dialog.
        left = 0;
        progress.Poll();
        QVERIFY(!progress.isVisible());
        QCOMPARE(progress.result(), int(QDialog::Accepted));
    }

private:
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TResource> FResource;
};

QTEST_MAIN(TestScreens)
#include "tst_screens.moc"
