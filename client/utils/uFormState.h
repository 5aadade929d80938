#pragma once

// Program-wide state that the forms share and that lives in the shared data module: the SQL log
// of the calls made by forms and the caption of the form in front. Both hang off the one
// TResource instance (as its children and properties), so they live exactly as long as it does
// and every layer above the resources reaches them without a global of its own.

#include <QObject>
#include <QString>
#include <QStringList>

// The in-memory log of the calls made through the base forms, as SQL text lines.
class TSqlLog : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxLines = 600;
    static constexpr int KeepLines = 570;

    explicit TSqlLog(QObject* parent = nullptr);

    // The log of the shared data module, created on first use; nullptr without one.
    static TSqlLog* Instance();

    const QStringList& Lines() const { return FLines; }
    void Add(const QString& line);
    void Clear();
    // Past MaxLines the oldest lines go until KeepLines remain.
    void Trim();

    // The two lines written before a call: "¤ dd.mm.yyyy hh:nn:ss <func> ©" and
    // "select * from <func>('p1','p2',...)".
    void LogCallStart(const QString& funcName, const QStringList& params);
    // "¤ dd.mm.yyyy hh:nn:ss  --- END --- ©" after the call.
    void LogCallEnd();

    static QString TimeStamp();

signals:
    void changed();

private:
    QStringList FLines;
};

// The caption of the form the user works with: a list enables its load action (F7) only while
// this equals its own caption, so that the key reaches only the list in front.
QString ActiveFormCaption();
void SetActiveFormCaption(const QString& caption);
