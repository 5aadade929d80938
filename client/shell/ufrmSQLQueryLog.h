#pragma once

// The SQL log of the session: the calls the forms made, as SQL text, with the list of logged
// functions for quick navigation and a text search.

#include "ufmBase.h"

#include <QList>
#include <QPointer>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTextEdit;
class TSqlLog;

class TfrmSQLQueryLog : public TfmBase {
    Q_OBJECT
public:
    explicit TfrmSQLQueryLog(const TFormArgs& args);

    // The initial text of the search box, also its hint.
    static QString SearchHint();
    // The keywords shown in bold, compared without regard to case.
    static const QStringList& Keywords();
    static bool IsKeyword(const QString& word);
    // A log line as the view shows it: parameter expressions read as SQL ("'~NULL'" -> "null").
    static QString SqlViewLine(const QString& line);
    // The function name of a header line ("¤ dd.mm.yyyy hh:nn:ss name ©"), empty for other lines.
    static QString HeaderFunctionName(const QString& line);

    // The log shown; the shared data module's by default.
    void SetLog(TSqlLog* log);
    TSqlLog* Log() const;

    // Fills the view and the list from the log again.
    void FillView();
    // Searches the view from just after the previous hit; false (with the not-found message)
    // when nothing more is found, after which the next search starts from the beginning.
    bool FindNext();
    // Empties the log itself, the view and the list.
    void ClearLog();
    // Scrolls the view to the header of the list entry.
    void GoToEntry(int row);
    // Writes the text of the view to the file (UTF-8); false, with the reason shown, on failure.
    bool SaveToFile(const QString& fileName);
    // "Сохранить": asks for the file, then SaveToFile.
    void SaveAs();

    QTextEdit* m;
    QListWidget* cxLBQuery;
    QLineEdit* edSearch;
    QPushButton* btnClear;
    QPushButton* btnRefresh;
    QPushButton* btnSave;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void CreateShortcuts();
    void HighlightWordBeforeCaret();
    void HighlightAll();
    QString SearchText() const;

    QPointer<TSqlLog> FLog;
    QList<int> FHeaderBlocks; // block of the view per list entry
    int FSearchFrom = 0;
};
