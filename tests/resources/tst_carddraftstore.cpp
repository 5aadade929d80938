// The draft store: values come back with their types, names from the server cannot lead a file
// out of the drafts folder, drafts of other users are told apart, and a damaged file is left
// where it is for the clerk to decide.

#include "TCardDraftStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Each test works in its own QTemporaryDir, so drafts never leak between tests and are removed
// afterwards.
class TestCardDraftStore : public QObject {
    Q_OBJECT
private slots:
    void valuesComeBackWithTheirTypes_data();
    void valuesComeBackWithTheirTypes();
    void namesStayInsideTheFolder();
    void damagedFileIsKept();
};

// These are values a text format could confuse: multi-line text with a leading tilde and trailing
// space, empty versus null, a date versus a date-time with milliseconds, an integer of 2^53+1,
// which a double cannot hold exactly, a fraction and a flag.
void TestCardDraftStore::valuesComeBackWithTheirTypes_data() {
    QTest::addColumn<QVariant>("value");
    QTest::newRow("text with lines and a tilde") << QVariant(QStringLiteral("~Строка 1\n  строка 2 "));
    QTest::newRow("empty text") << QVariant(QString(""));
    QTest::newRow("date") << QVariant(QDate(2026, 12, 31));
    QTest::newRow("date and time") << QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678)));
    QTest::newRow("whole number") << QVariant(qlonglong(9007199254740993LL));
    QTest::newRow("fraction") << QVariant(1234.5678);
    QTest::newRow("flag") << QVariant(true);
    QTest::newRow("null") << QVariant();
}

// Writes a draft with one field, reads it back by form, record and user, and checks the checksum
// and the saved moment. A null value must come back invalid; any other value must return with the
// same meta type and an equal value.
void TestCardDraftStore::valuesComeBackWithTheirTypes() {
    QFETCH(QVariant, value);
    QTemporaryDir dir;
    const TCardDraftStore store(TCardDraftStore::FolderUnder(dir.path()));
    // The fields are, in order: form, record, user, checksum, saved moment and values.
    TCardDraft d{QStringLiteral("frmNewsAdd"),
                 QStringLiteral("new"),
                 QStringLiteral("demo"),
                 QStringLiteral("c1"),
                 QDateTime(QDate(2026, 12, 13), QTime(10, 15)),
                 {{QStringLiteral("edValue"), value}}};
    QVERIFY(store.Write(d));
    const auto back = store.Read(d.form, d.record, d.user);
    QVERIFY(back);
    QCOMPARE(back->checksum, d.checksum);
    QCOMPARE(back->saved, d.saved);
    const QVariant got = back->values.value(QStringLiteral("edValue"));
    QCOMPARE(got.isValid(), value.isValid());
    if (value.isValid()) {
        QCOMPARE(got.metaType(), value.metaType());
        QCOMPARE(got, value);
    }
}

// The form and record contain ".." and a slash, and the users are a name with dots and spaces, a
// climbing path and an empty string. Each resulting file must still lie inside the drafts folder
// and exist.
void TestCardDraftStore::namesStayInsideTheFolder() {
    QTemporaryDir dir;
    const QString folder = TCardDraftStore::FolderUnder(dir.path());
    const TCardDraftStore store(folder);
    const QString form = QStringLiteral("../frm/Add");
    const QString record = QStringLiteral("..");
    const QStringList users{QStringLiteral("Иванов И.И."), QStringLiteral("../../x"), QString()};
    for (const QString& user : users) {
        QVERIFY(store.Write({form, record, user, {}, QDateTime::currentDateTime(), {}}));
        const QString file = QDir::cleanPath(store.FileOf(form, record, user));
        // Appending '/' keeps a sibling folder that merely shares the prefix from passing.
        QVERIFY2(file.startsWith(QDir::cleanPath(folder) + u'/'), qPrintable(file));
        QVERIFY(QFile::exists(file));
    }
    // Drafts of the same form and record by the other two users are returned, and never the asking
    // user's own.
    const QList<TCardDraft> others = store.OthersOf(form, record, users.first());
    QCOMPARE(others.size(), 2);
    for (const TCardDraft& d : others)
        QVERIFY(d.user != users.first());
    for (const QString& user : users)
        QVERIFY(store.Remove(form, record, user));
    // The last draft takes its empty folders with it.
    QVERIFY(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// Overwrites a saved draft with truncated JSON. Read must return nothing, and the file must still
// be there afterwards.
void TestCardDraftStore::damagedFileIsKept() {
    QTemporaryDir dir;
    const TCardDraftStore store(TCardDraftStore::FolderUnder(dir.path()));
    QVERIFY(store.Write({QStringLiteral("f"), QStringLiteral("1"), QStringLiteral("u"), {}, {}, {}}));
    const QString file = store.FileOf(QStringLiteral("f"), QStringLiteral("1"), QStringLiteral("u"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{\"form\": \"f\", \"values\": {");
    f.close();
    QVERIFY(!store.Read(QStringLiteral("f"), QStringLiteral("1"), QStringLiteral("u")));
    QVERIFY(QFile::exists(file));
}

QTEST_MAIN(TestCardDraftStore)
#include "tst_carddraftstore.moc"
