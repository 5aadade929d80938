/*
 * Shows the session's SQL log in an editable text view, one block per log line, next to a list of
 * the logged function names. Call header lines appear in grey and SQL keywords in bold. FillView
 * rebuilds the view and the list from the TSqlLog on every show and on "Обновить", recording in
 * FHeaderBlocks the block number of each list row's header so that GoToEntry can scroll there.
 * FindNext searches from FSearchFrom, which moves past each hit and goes back to 0 on a miss, on a
 * new search text or on a refill. An event filter on the view re-highlights words as the user
 * types or pastes, and the token is masked again both on display and on saving.
 */
#include "ufrmSQLQueryLog.h"

#include "uFormState.h"
#include "uMessages.h"
#include "uResource.h"
#include "uTokenMask.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QShortcut>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// The view is built line by line; the header of a call is written as "¤ ... ©".
constexpr int HeaderNameStart = 22; // after "¤ dd.mm.yyyy hh:nn:ss "
// The longest stretch after the prefix that is searched for the name; a name with no blank within
// it is cut at 150 characters.
constexpr int HeaderNameMax = 150;
// Lines that start with this character are header lines: they are grey, never keyword-highlighted,
// and the only lines that give list entries.
const QChar HeaderMarker(0x00A4); // ¤
const QColor HeaderColour(Qt::gray);

QTextCharFormat PlainFormat() {
    QTextCharFormat f;
    f.setFontWeight(QFont::Normal);
    // Taken from a default palette, so plain text follows the current colour scheme.
    f.setForeground(QPalette().text());
    return f;
}

QTextCharFormat KeywordFormat() {
    QTextCharFormat f = PlainFormat();
    f.setFontWeight(QFont::Bold);
    return f;
}

QTextCharFormat HeaderFormat() {
    QTextCharFormat f;
    f.setFontWeight(QFont::Bold);
    f.setForeground(HeaderColour);
    return f;
}

// Writes one line, its keywords bold.
void InsertSqlLine(QTextCursor& cursor, const QString& line) {
    // Any run of non-blank characters counts as a word, punctuation included, so "end;" is a
    // keyword in its own right while "from;" stays plain.
    static const QRegularExpression words(QStringLiteral("\\S+"));
    int at = 0;
    for (auto it = words.globalMatch(line); it.hasNext();) {
        const auto match = it.next();
        // The whitespace between words is copied unchanged in the plain face, so the line's text
        // is kept exactly.
        if (match.capturedStart() > at)
            cursor.insertText(line.mid(at, match.capturedStart() - at), PlainFormat());
        const QString word = match.captured();
        cursor.insertText(word, TfrmSQLQueryLog::IsKeyword(word) ? KeywordFormat() : PlainFormat());
        at = match.capturedEnd();
    }
    // Trailing blanks after the last word are written here; an empty line inserts nothing.
    if (at < line.size())
        cursor.insertText(line.mid(at), PlainFormat());
}

// The log keeps the token masked already; the view masks again whatever reached it some other way.
QString Masked(const QString& text) {
    const TResource* r = TResource::Instance();
    return r ? MaskTokenIn(text, r->SessionInfo.token_id) : text;
}

} // namespace

TfrmSQLQueryLog::TfrmSQLQueryLog(const TFormArgs& args)
    : TfmBase(args)
    , m(new QTextEdit(this))
    , cxLBQuery(new QListWidget(this))
    , edSearch(new QLineEdit(this))
    , btnClear(new QPushButton(QStringLiteral("Очистить"), this))
    , btnRefresh(new QPushButton(QStringLiteral("Обновить"), this))
    , btnSave(new QPushButton(QStringLiteral("Сохранить"), this))
    , FLog(TSqlLog::Instance()) {
    setWindowTitle(QStringLiteral("Лог запросов"));
    BuildLayout();
    CreateShortcuts();
}

QString TfrmSQLQueryLog::SearchHint() {
    return QStringLiteral(
        "Текст для поиска...  / Enter - начать поиск  F3 - искать дальше  Ctrl+F - курсор в строку поиска");
}

const QStringList& TfrmSQLQueryLog::Keywords() {
    static const QStringList list{QStringLiteral("begin"),  QStringLiteral("or"),    QStringLiteral("end"),
                                  QStringLiteral("end."),   QStringLiteral("and"),   QStringLiteral("end;"),
                                  QStringLiteral("then"),   QStringLiteral("var"),   QStringLiteral("for"),
                                  QStringLiteral("do"),     QStringLiteral("if"),    QStringLiteral("to"),
                                  QStringLiteral("string"), QStringLiteral("while"), QStringLiteral("select"),
                                  QStringLiteral("where"),  QStringLiteral("from"),  QStringLiteral("order"),
                                  QStringLiteral("by"),     QStringLiteral("union"), QStringLiteral("all"),
                                  QStringLiteral("insert"), QStringLiteral("into"),  QStringLiteral("values"),
                                  QStringLiteral("in"),     QStringLiteral("["),     QStringLiteral("]"),
                                  QStringLiteral("sum"),    QStringLiteral("min"),   QStringLiteral("max"),
                                  QStringLiteral("count")};
    return list;
}

bool TfrmSQLQueryLog::IsKeyword(const QString& word) {
    // Example: "SELECT" and "Select" are both shown bold.
    return Keywords().contains(word, Qt::CaseInsensitive);
}

QString TfrmSQLQueryLog::SqlViewLine(const QString& line) {
    QString s = line;
    // Example: "'~True'" becomes "True" and "'~NULL::int'" becomes "'null::int'". The quoted
    // "'~NULL'" form is replaced first, and it cannot match the typed form, whose NULL is followed
    // by a colon.
    s.replace(QStringLiteral("'~NULL'"), QStringLiteral("null"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("'~True'"), QStringLiteral("True"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("'~False'"), QStringLiteral("False"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("'~NULL::"), QStringLiteral("'null::"), Qt::CaseInsensitive);
    return s;
}

QString TfrmSQLQueryLog::HeaderFunctionName(const QString& line) {
    if (!line.startsWith(HeaderMarker))
        return {};
    // Example: "¤ dd.mm.yyyy hh:nn:ss users_get ©" gives "users_get". A header shorter than 22
    // characters gives an empty name and gets no list entry.
    const QString tail = line.mid(HeaderNameStart, HeaderNameMax);
    const qsizetype blank = tail.indexOf(u' ');
    return blank < 0 ? tail : tail.left(blank);
}

void TfrmSQLQueryLog::SetLog(TSqlLog* log) {
    // FLog is a QPointer, so a log that has been destroyed reads as null, and FillView and
    // ClearLog then leave it alone.
    FLog = log;
}

TSqlLog* TfrmSQLQueryLog::Log() const {
    return FLog.data();
}

void TfrmSQLQueryLog::BuildLayout() {
    m->setObjectName(QStringLiteral("m"));
    m->setAcceptRichText(false); // pasted text takes the view's own highlighting
    m->setLineWrapMode(QTextEdit::NoWrap);
    m->setAccessibleName(QStringLiteral("Лог запросов"));
    // The filter lets the view re-highlight words as they are typed or pasted.
    m->installEventFilter(this);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    m->setFont(mono);

    cxLBQuery->setObjectName(QStringLiteral("cxLBQuery"));
    cxLBQuery->setAccessibleName(QStringLiteral("Функции"));
    // Both a click and activation from the keyboard jump to the header.
    connect(cxLBQuery, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { GoToEntry(cxLBQuery->row(item)); });
    connect(cxLBQuery, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { GoToEntry(cxLBQuery->row(item)); });

    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setText(SearchHint());
    edSearch->setAccessibleName(QStringLiteral("Поиск"));
    edSearch->installEventFilter(this);
    // Only user edits reset the search position; setText and clear called from code do not emit
    // textEdited.
    connect(edSearch, &QLineEdit::textEdited, this, [this] { FSearchFrom = 0; });

    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    connect(btnClear, &QPushButton::clicked, this, &TfrmSQLQueryLog::ClearLog);
    connect(btnRefresh, &QPushButton::clicked, this, &TfrmSQLQueryLog::FillView);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setToolTip(QStringLiteral("Сохранить лог в файл"));
    connect(btnSave, &QPushButton::clicked, this, &TfrmSQLQueryLog::SaveAs);

    auto* top = new QHBoxLayout;
    auto* searchLabel = new QLabel(QStringLiteral("Поиск:"), this);
    searchLabel->setBuddy(edSearch);
    top->addWidget(searchLabel);
    top->addWidget(edSearch, 1);
    top->addWidget(btnRefresh);
    top->addWidget(btnSave);
    top->addWidget(btnClear);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(cxLBQuery);
    splitter->addWidget(m);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 800});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);
}

void TfrmSQLQueryLog::CreateShortcuts() {
    const auto bind = [this](const QKeySequence& keys, auto handler) {
        auto* s = new QShortcut(keys, this);
        // The keys act only while focus is inside this form, so other open forms keep their own
        // F3, Ctrl+F and Ctrl+W.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, handler);
    };
    bind(QKeySequence(Qt::Key_F3), [this] { FindNext(); });
    bind(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        edSearch->setFocus(Qt::ShortcutFocusReason);
        // The hint is removed so that typing starts in an empty box.
        if (edSearch->text() == SearchHint())
            edSearch->clear();
    });
    bind(QKeySequence(Qt::CTRL | Qt::Key_W), [this] { close(); });
}

void TfrmSQLQueryLog::showEvent(QShowEvent* event) {
    TfmBase::showEvent(event);
    // The view is rebuilt on every show, which picks up calls logged while it was hidden.
    FillView();
}

void TfrmSQLQueryLog::FillView() {
    m->clear();
    cxLBQuery->clear();
    FHeaderBlocks.clear();
    FSearchFrom = 0;
    if (!FLog)
        return;
    QTextCursor cursor(m->document());
    // All insertions form a single undo step and a single layout update.
    cursor.beginEditBlock();
    bool first = true;
    for (const QString& logLine : FLog->Lines()) {
        const QString line = Masked(SqlViewLine(logLine));
        // A block is started before every line except the first, so the view has no leading empty
        // line.
        if (!first)
            cursor.insertBlock();
        first = false;
        if (line.startsWith(HeaderMarker)) {
            cursor.insertText(line, HeaderFormat());
            const QString name = HeaderFunctionName(line);
            // Names are added to the list and to FHeaderBlocks together, so list row i always maps
            // to FHeaderBlocks[i].
            if (!name.isEmpty()) {
                cxLBQuery->addItem(name);
                FHeaderBlocks << cursor.blockNumber();
            }
        } else {
            InsertSqlLine(cursor, line);
        }
    }
    cursor.endEditBlock();
    // The newest calls are at the end, so the view opens there.
    m->moveCursor(QTextCursor::End);
}

void TfrmSQLQueryLog::GoToEntry(int row) {
    // Rows outside the recorded headers, such as -1 when no item is given, do nothing.
    if (row < 0 || row >= FHeaderBlocks.size())
        return;
    const QTextBlock block = m->document()->findBlockByNumber(FHeaderBlocks.at(row));
    if (!block.isValid())
        return;
    // Down to the end first, so that the header ends up at the top of the view.
    m->moveCursor(QTextCursor::End);
    QTextCursor c(block);
    m->setTextCursor(c);
    m->ensureCursorVisible();
}

QString TfrmSQLQueryLog::SearchText() const {
    const QString text = edSearch->text();
    // The hint text counts as no search text, so pressing F3 over the hint does nothing.
    return text == SearchHint() ? QString() : text;
}

bool TfrmSQLQueryLog::FindNext() {
    const QString text = SearchText();
    if (text.isEmpty())
        return false;
    // Without flags, QTextDocument::find ignores case and searches forward from the given
    // position. Setting FSearchFrom to the end of the hit makes the next F3 find the following
    // occurrence rather than the same one.
    const QTextCursor hit = m->document()->find(text, FSearchFrom);
    if (!hit.isNull()) {
        m->setTextCursor(hit);
        m->ensureCursorVisible();
        FSearchFrom = hit.selectionEnd();
        return true;
    }
    // After the message, both the caret and the search position go back to the start, so the next
    // F3 begins again from the top.
    MessageShow(QStringLiteral("Текст \"%1\" не найден.").arg(text), QString(), miNone, mfOk);
    m->moveCursor(QTextCursor::Start);
    FSearchFrom = 0;
    return false;
}

bool TfrmSQLQueryLog::SaveToFile(const QString& fileName) {
    QSaveFile file(fileName);
    // The text is masked again on saving, and the file ends with a newline.
    const QByteArray text = Masked(m->toPlainText()).toUtf8() + '\n';
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // open, a short write or a failed commit leaves any existing file untouched. Once one step
    // fails, the later ones are skipped.
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return true;
    ShowError(QStringLiteral("Не удалось сохранить файл \"%1\": %2").arg(fileName, file.errorString()),
              QStringLiteral("Ошибка"));
    return false;
}

void TfrmSQLQueryLog::SaveAs() {
    const TResource* r = TResource::Instance();
    // Without the resource, the dialog proposes the home folder.
    const QString folder = r ? r->ModuleInfo.TempDir : QDir::homePath();
    const QString name = QFileDialog::getSaveFileName(
        this, QStringLiteral("Сохранить лог запросов"), QDir(folder).filePath(QStringLiteral("sqllog.sql")),
        QStringLiteral("SQL (*.sql);;Текст (*.txt);;Все файлы (*)"));
    if (!name.isEmpty())
        SaveToFile(name);
}

void TfrmSQLQueryLog::ClearLog() {
    // The shared log itself is emptied, not just the view, so a later refill shows only calls made
    // after this.
    if (FLog)
        FLog->Clear();
    m->clear();
    cxLBQuery->clear();
    FHeaderBlocks.clear();
    FSearchFrom = 0;
}

void TfrmSQLQueryLog::HighlightWordBeforeCaret() {
    QTextCursor c = m->textCursor();
    const QString blockText = c.block().text();
    int end = c.positionInBlock();
    // Blanks just before the caret are stepped over, so after Space or Enter the word just
    // finished is judged. Example: in "select a from " with the caret at the end, end stops after
    // "from" and start stops before it.
    while (end > 0 && blockText.at(end - 1).isSpace())
        --end;
    int start = end;
    while (start > 0 && !blockText.at(start - 1).isSpace())
        --start;
    // When there is no word before the caret, as at the start of a line, nothing changes.
    if (start == end)
        return;
    QTextCursor word(c.block());
    word.setPosition(c.block().position() + start);
    word.setPosition(c.block().position() + end, QTextCursor::KeepAnchor);
    word.setCharFormat(IsKeyword(blockText.mid(start, end - start)) ? KeywordFormat() : PlainFormat());
    // What is typed next continues in the plain face.
    m->setCurrentCharFormat(PlainFormat());
}

void TfrmSQLQueryLog::HighlightAll() {
    static const QRegularExpression words(QStringLiteral("\\S+"));
    QTextCursor edit(m->document());
    edit.beginEditBlock();
    for (QTextBlock b = m->document()->begin(); b.isValid(); b = b.next()) {
        // Header lines keep their grey bold face.
        if (b.text().startsWith(HeaderMarker))
            continue;
        for (auto it = words.globalMatch(b.text()); it.hasNext();) {
            const auto match = it.next();
            QTextCursor w(b);
            w.setPosition(b.position() + static_cast<int>(match.capturedStart()));
            w.setPosition(b.position() + static_cast<int>(match.capturedEnd()), QTextCursor::KeepAnchor);
            w.setCharFormat(IsKeyword(match.captured()) ? KeywordFormat() : PlainFormat());
        }
    }
    edit.endEditBlock();
}

bool TfrmSQLQueryLog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edSearch) {
        // Taking focus clears the hint, just as Ctrl+F does.
        if (event->type() == QEvent::FocusIn && edSearch->text() == SearchHint()) {
            edSearch->clear();
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Enter searches here instead of moving on to the next control.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                FindNext();
                return true;
            }
        }
    } else if (watched == m && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The paste is done here so that the whole document can be re-highlighted once the text is
        // in; the view accepts only plain text.
        if (key->matches(QKeySequence::Paste)) {
            m->paste();
            HighlightAll();
            return true;
        }
        const int k = key->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Backspace || k == Qt::Key_Space) {
            // The key does its work first; then the word before the caret is judged.
            m->removeEventFilter(this);
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                           key->count());
            QCoreApplication::sendEvent(m, &copy);
            m->installEventFilter(this);
            HighlightWordBeforeCaret();
            return true;
        }
    }
    return TfmBase::eventFilter(watched, event);
}
