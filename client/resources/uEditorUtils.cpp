/*
 * Keeps date editors within program limits, fills month and year drop-downs, switches editors
 * between editable and read-only, and sizes lookup popups. Date limits are stored as dynamic
 * properties on the editor while the editor's own range stays wide. A TDateValidator event filter
 * reads the typed text when the editor loses focus and passes it through ValidateDateText or
 * ValidateDateTimeText, which clamp to those stored limits. TReadOnlyGuard checks IsEditorReadOnly
 * on each input event, and marker properties keep each filter from being installed twice on one
 * widget.
 */
#include "uEditorUtils.h"

#include <QAbstractItemModel>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>

namespace {

// Records the read-only state for every editor SetEditorEnabled touches; IsEditorReadOnly consults
// it only for widgets with no read-only flag of their own, such as combo and check boxes.
constexpr char ReadOnlyProperty[] = "silvaReadOnly";

QString DateFormat() {
    return QString::fromLatin1(ShortDateFormat);
}

// Reads the text of a date editor at the moment it loses the focus, before the editor's own
// correction replaces it, and puts the validated value in.
class TDateValidator : public QObject {
public:
    TDateValidator(QDateTimeEdit* editor, bool withTime)
        : QObject(editor)
        , FEditor(editor)
        , FWithTime(withTime) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut)
            Apply();
        return QObject::eventFilter(watched, event);
    }

    // Prefers the inner line edit's text, which holds what was typed; the editor's text() is used
    // only when no line edit is found. The bounds are the stored limits, not the wide editor
    // range, so an out-of-limit date is clamped rather than rejected.
    void Apply() {
        const QLineEdit* line = FEditor->findChild<QLineEdit*>();
        const QString text = line ? line->text() : FEditor->text();
        const QDateTime min = DateTimeEditMinimum(FEditor);
        const QDateTime max = DateTimeEditMaximum(FEditor);
        // A date-time editor also passes the current moment, so unreadable text falls back to now
        // (capped at max); a date editor falls back to min.
        if (FWithTime)
            FEditor->setDateTime(ValidateDateTimeText(text, min, max, QDateTime::currentDateTime()));
        else
            FEditor->setDate(ValidateDateText(text, min.date(), max.date()));
    }

private:
    QDateTimeEdit* FEditor;
    bool FWithTime;
};

// The one filter object is installed on both the editor and its inner line edit, so the focus-out
// is caught whichever of the two receives it.
void AttachValidator(QDateTimeEdit* editor, bool withTime) {
    // A marker rather than findChild: these helpers carry no meta-object of their own, and a
    // lookup by type would take any child object for one.
    if (editor->property("silvaDateValidator").toBool())
        return;
    editor->setProperty("silvaDateValidator", true);
    auto* validator = new TDateValidator(editor, withTime); // owned by the editor
    editor->installEventFilter(validator);
    if (QLineEdit* line = editor->findChild<QLineEdit*>())
        line->installEventFilter(validator);
}

// Swallows the input that would change a read-only check box or drop-down.
class TReadOnlyGuard : public QObject {
public:
    using QObject::QObject;
    // The read-only test runs on every event, so a later SetEditorEnabled(true) lets input through
    // again without removing the filter.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !IsEditorReadOnly(w))
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            return true;
        // Every other key, including arrows and letters that would step a combo's selection, is
        // swallowed.
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Moving the focus on stays possible: keyboard users must be able to pass by.
            return key != Qt::Key_Tab && key != Qt::Key_Backtab && key != Qt::Key_Escape;
        }
        default:
            return false;
        }
    }
};

// The marker makes repeated SetEditorEnabled calls add only one guard; the guard stays installed
// when the editor becomes editable and then lets all input pass.
void GuardInput(QWidget* editor) {
    if (editor->property("silvaReadOnlyGuard").toBool())
        return;
    editor->setProperty("silvaReadOnlyGuard", true);
    editor->installEventFilter(new TReadOnlyGuard(editor)); // owned by the editor
}

} // namespace

QDate DefaultMinDate() {
    return {2015, 1, 1};
}

QDate DefaultMaxDate() {
    return {2030, 12, 31};
}

// The short date format is tried first, then the date-time format, so text that carries a time
// still yields its date. Empty text fails both and returns min; a parsed date after max returns
// max.
QDate ValidateDateText(const QString& text, const QDate& min, const QDate& max) {
    const QString trimmed = text.trimmed();
    QDate value = QDate::fromString(trimmed, DateFormat());
    if (!value.isValid())
        value = QDateTime::fromString(trimmed, QString::fromLatin1(ShortDateTimeFormat)).date();
    if (!value.isValid())
        return min;
    // std::clamp needs min not after max.
    return std::clamp(value, min, max);
}

// Three readings in order: with seconds, without seconds, then a bare date taken as the start of
// that day. Unreadable text returns now, or max when now is later than max.
QDateTime ValidateDateTimeText(const QString& text, const QDateTime& min, const QDateTime& max,
                               const QDateTime& now) {
    const QString trimmed = text.trimmed();
    QDateTime value = QDateTime::fromString(trimmed, QString::fromLatin1(ShortDateTimeFormat));
    if (!value.isValid())
        value = QDateTime::fromString(trimmed, QStringLiteral("dd.MM.yyyy HH:mm"));
    if (!value.isValid()) {
        const QDate d = QDate::fromString(trimmed, DateFormat());
        if (d.isValid())
            value = d.startOfDay();
    }
    if (!value.isValid())
        return std::min(now, max);
    return std::clamp(value, min, max);
}

namespace {

// The editor itself keeps a wide range: its own validator would refuse the keystrokes of a date
// beyond the limits, where the rule is to take such a date and turn it into the nearest bound.
// The limits live beside it and bind the calendar and the check on leaving.
void ApplyLimits(QDateTimeEdit* editor, const QDateTime& min, const QDateTime& max, bool withTime) {
    // DateTimeEditMinimum and DateTimeEditMaximum read these back, and the validator clamps to
    // them.
    editor->setProperty("silvaMinDateTime", min);
    editor->setProperty("silvaMaxDateTime", max);
    editor->setDateTimeRange(QDate(1900, 1, 1).startOfDay(), QDate(9999, 12, 31).endOfDay());
    // Any correction the editor still makes itself moves to the nearest bound of the wide range
    // instead of restoring the previous value.
    editor->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    if (QCalendarWidget* calendar = editor->calendarWidget())
        calendar->setDateRange(min.date(), max.date());
    // Pulls the current value into the new limits at once, before the user touches the editor.
    editor->setDateTime(std::clamp(editor->dateTime(), min, max));
    // Attached last, so the validator reads the properties just stored.
    AttachValidator(editor, withTime);
}

} // namespace

// An invalid variant means no limits were ever applied to this editor, so its own minimum is the
// bound.
QDateTime DateTimeEditMinimum(const QDateTimeEdit* editor) {
    const QVariant v = editor->property("silvaMinDateTime");
    return v.isValid() ? v.toDateTime() : editor->minimumDateTime();
}

QDateTime DateTimeEditMaximum(const QDateTimeEdit* editor) {
    const QVariant v = editor->property("silvaMaxDateTime");
    return v.isValid() ? v.toDateTime() : editor->maximumDateTime();
}

// Arguments come max first, then min; an invalid date selects the default bound. Both limits are
// the starts of their days, which for a date-only editor still covers the whole last day.
void SetDateEditLimits(QDateEdit* editor, QDate max, QDate min) {
    if (!min.isValid())
        min = DefaultMinDate();
    if (!max.isValid())
        max = DefaultMaxDate();
    editor->setDisplayFormat(DateFormat());
    ApplyLimits(editor, min.startOfDay(), max.startOfDay(), false);
}

// Unlike the date version, a default maximum is the end of its day, so any time on the last day is
// accepted; a supplied max is used exactly as given.
void SetDateTimeEditLimits(QDateTimeEdit* editor, QDateTime max, QDateTime min) {
    if (!min.isValid())
        min = DefaultMinDate().startOfDay();
    if (!max.isValid())
        max = DefaultMaxDate().endOfDay();
    editor->setDisplayFormat(QString::fromLatin1(ShortDateTimeFormat));
    ApplyLimits(editor, min, max, true);
}

// Stand-alone Russian month names; the first letter is upper-cased in case the locale returns it
// in lower case.
void FillMonthCombo(QComboBox* combo) {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    combo->clear();
    for (int month = 1; month <= 12; ++month) {
        QString name = russian.standaloneMonthName(month, QLocale::LongFormat);
        if (!name.isEmpty())
            name[0] = name[0].toUpper();
        combo->addItem(name, month);
    }
}

// Delegates with today's year; the four-argument overload lets the year be fixed.
void FillYearCombo(QComboBox* combo, int from, int ahead) {
    FillYearCombo(combo, from, ahead, QDate::currentDate().year());
}

// Newest first: with current year Y, ahead 1 and from Y-2 the items are Y+1, Y, Y-1, Y-2. A from
// above currentYear + ahead leaves the combo empty.
void FillYearCombo(QComboBox* combo, int from, int ahead, int currentYear) {
    combo->clear();
    for (int year = currentYear + ahead; year >= from; --year)
        combo->addItem(QString::number(year), year);
}

// QTextEdit and QPlainTextEdit are separate classes, so each is tested on its own.
bool IsEditorReadOnly(const QWidget* editor) {
    if (const auto* line = qobject_cast<const QLineEdit*>(editor))
        return line->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(editor))
        return spin->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(editor))
        return plain->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(editor))
        return text->isReadOnly();
    return editor->property(ReadOnlyProperty).toBool();
}

// Null is ignored. The property is written for every editor so IsEditorReadOnly agrees with the
// native flag. Spin boxes, which include the date editors, also lose their arrow buttons while
// read-only.
void SetEditorEnabled(QWidget* editor, bool enabled) {
    if (!editor)
        return;
    const bool readOnly = !enabled;
    editor->setProperty(ReadOnlyProperty, readOnly);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setReadOnly(readOnly);
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(editor)) {
        spin->setReadOnly(readOnly);
        spin->setButtonSymbols(readOnly ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) {
        plain->setReadOnly(readOnly);
    } else if (auto* text = qobject_cast<QTextEdit*>(editor)) {
        text->setReadOnly(readOnly);
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // An editable combo's line edit is made read-only too, so typing cannot change it, while
        // the guard blocks the popup and the selection.
        if (QLineEdit* line = combo->lineEdit())
            line->setReadOnly(readOnly);
        GuardInput(combo);
    } else if (qobject_cast<QCheckBox*>(editor)) {
        GuardInput(editor);
    }
    // The buttons of an editor with buttons follow its state.
    for (QToolButton* button : editor->findChildren<QToolButton*>())
        button->setEnabled(enabled);
    // Only the Base role changes; the rest of the editor's palette is kept.
    QPalette palette = editor->palette();
    // Window colour of an editable field, light 3-D colour of a read-only one.
    palette.setColor(QPalette::Base, enabled ? QColor(Qt::white) : QColor(0xE3, 0xE3, 0xE3));
    editor->setPalette(palette);
}

// Measures each column's widest text in pixels with the given font. Widest 180 gives 200; widest
// 120 or an empty column gives 150; exactly 150 also gives 150, since the test is strictly
// greater.
QList<int> LookupColumnWidths(const QList<QStringList>& columnTexts, const QFontMetrics& metrics) {
    constexpr int minimum = 150;
    QList<int> widths;
    for (const QStringList& texts : columnTexts) {
        int longest = 0;
        for (const QString& t : texts)
            longest = std::max(longest, metrics.horizontalAdvance(t));
        widths.append(longest > minimum ? longest + 20 : minimum);
    }
    return widths;
}

// Gathers the text of every row of each visible column and keeps the model column numbers in
// visible, so widths[i] maps back to its column. A null popup or one without a model is left
// unchanged.
void LPropertiesInitPopup(QTableView* popup) {
    const QAbstractItemModel* model = popup ? popup->model() : nullptr;
    if (!model)
        return;
    QList<QStringList> texts;
    QList<int> visible;
    for (int c = 0; c < model->columnCount(); ++c) {
        if (popup->isColumnHidden(c))
            continue;
        QStringList column;
        for (int r = 0; r < model->rowCount(); ++r)
            column.append(model->index(r, c).data().toString());
        texts.append(column);
        visible.append(c);
    }
    const QList<int> widths = LookupColumnWidths(texts, popup->fontMetrics());
    int total = 0;
    for (qsizetype i = 0; i < visible.size(); ++i) {
        popup->setColumnWidth(visible[i], widths[i]);
        total += widths[i];
    }
    // Minimum width adds the row header and the frame on both sides to the sum of the column
    // widths.
    popup->setMinimumWidth(total + popup->verticalHeader()->width() + 2 * popup->frameWidth());
}
