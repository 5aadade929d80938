/*
 * Implements the editors used by cards and panels. Each one subclasses a Qt control and also
 * TFieldBinding, which keeps the field name and Tag as dynamic properties. editValue and
 * setEditValue convert between the control's state and a QVariant, where an invalid QVariant means
 * null. The helpers textOrNull and valueText map empty text to null and back, so text editors
 * round-trip. Date editors use a sentinel date as "empty" and clamp to their limits when focus
 * leaves. The lookup combo shows a proxy model that replaces field-name headers with captions. The
 * check combo stays open between clicks through a flag that hidePopup consumes.
 */
#include "uEditors.h"

#include "uGridSummary.h"
#include "uGridTypes.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCalendarWidget>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStylePainter>
#include <QTreeView>

#include <algorithm>
#include <cmath>

namespace FieldBinding {

// Reads the dynamic property, so it works on any QObject, including the button actions of
// TButtonEdit. A null object or a missing property gives an empty string.
QString fieldName(const QObject* object) {
    return object ? object->property(kFieldProperty).toString() : QString();
}

void setFieldName(QObject* object, const QString& name) {
    if (object)
        object->setProperty(kFieldProperty, name);
}

// A missing property converts to 0, so untagged objects and null pointers both report Tag 0.
int tag(const QObject* object) {
    return object ? object->property(kTagProperty).toInt() : 0;
}

void setTag(QObject* object, int tag) {
    if (object)
        object->setProperty(kTagProperty, tag);
}

} // namespace FieldBinding

// dynamic_cast crosses from the QObject side to the TFieldBinding base of the multiply inherited
// editors. Any other widget gives nullptr.
TFieldBinding* fieldEditor(QObject* object) {
    return dynamic_cast<TFieldBinding*>(object);
}

void bindCaption(QLabel* caption, QWidget* editor) {
    if (!caption || !editor)
        return;
    caption->setBuddy(editor);
    QString name = caption->text();
    // The pattern removes each "&" that is not followed by another "&". For example, "&Date &&
    // time:" loses its first "&" and the second of the pair, giving "Date & time:"; the colon is
    // chopped below.
    name.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    name.replace(QStringLiteral("&&"), QStringLiteral("&"));
    // Trailing colons are removed one at a time, so "Name::" becomes "Name".
    while (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    editor->setAccessibleName(name.trimmed());
}

namespace {

QVariant textOrNull(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Null becomes empty text. Any other value is formatted by formatCellValue with an empty format
// string.
QString valueText(const QVariant& value) {
    return isNullValue(value) ? QString() : formatCellValue(value, QString());
}

} // namespace

// ---- text, spin and mask edits ----------------------------------------------------------------

TTextEdit::TTextEdit(QWidget* parent)
    : QLineEdit(parent)
    , TFieldBinding(this) {}

QVariant TTextEdit::editValue() const {
    return textOrNull(text());
}

void TTextEdit::setEditValue(const QVariant& value) {
    setText(valueText(value));
}

// The validator is parented to the edit, so Qt deletes it with the widget. "\d*" also matches
// empty text, so the field can still be cleared.
void TTextEdit::setDigitsOnly(bool on) {
    FDigitsOnly = on;
    setValidator(on ? new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), this)
                    : nullptr);
}

TSpinEdit::TSpinEdit(QWidget* parent)
    : QAbstractSpinBox(parent)
    , TFieldBinding(this) {
    // Holding an arrow steps faster the longer it is held.
    setAccelerated(true);
}

std::optional<double> TSpinEdit::value() const {
    bool ok = false;
    // The value is parsed from the text each time and a comma counts as the decimal point: " 3,5 "
    // becomes "3.5", which is 3.5. Empty or unparsable text gives nullopt.
    const double v = text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

QVariant TSpinEdit::editValue() const {
    const auto v = value();
    if (!v)
        return {};
    // With no decimals the number is rounded to a qlonglong, e.g. 2.5 becomes 3 because llround
    // rounds halves away from zero. Otherwise it stays a double.
    return FDecimals == 0 ? QVariant(qlonglong(std::llround(*v))) : QVariant(*v);
}

void TSpinEdit::setEditValue(const QVariant& value) {
    const auto n = numericValue(value);
    // The number is clamped to [FMin, FMax] and shown with FDecimals digits, e.g. 3.456 with 2
    // decimals shows "3.46". A value numericValue does not read as a number clears the text.
    lineEdit()->setText(n ? QString::number(std::clamp(*n, FMin, FMax), 'f', FDecimals) : QString());
}

void TSpinEdit::setRange(double minimum, double maximum) {
    // Bounds given in either order are put in order, so setRange(10, 5) means [5, 10].
    FMin = std::min(minimum, maximum);
    FMax = std::max(minimum, maximum);
}

void TSpinEdit::setDecimals(int decimals) {
    FDecimals = std::max(0, decimals);
}

void TSpinEdit::stepBy(int steps) {
    // An empty editor steps from 0 clamped into the range. With range [5, 10] and step 1, the
    // first Up gives clamp(0) = 5, then 5 + 1 = 6. Selecting the text lets the next typed digits
    // replace it.
    const double base = value().value_or(std::clamp(0.0, FMin, FMax));
    setEditValue(std::clamp(base + steps * FStep, FMin, FMax));
    lineEdit()->selectAll();
}

QValidator::State TSpinEdit::validate(QString& input, int& pos) const {
    Q_UNUSED(pos)
    static const QRegularExpression partial(QStringLiteral("^-?\\d*([.,]\\d*)?$"));
    // Empty input is accepted so that the editor can stay null.
    if (input.isEmpty())
        return QValidator::Acceptable;
    // Anything beyond an optional minus, digits and one separator is refused, so letters cannot be
    // typed at all.
    if (!partial.match(input).hasMatch())
        return QValidator::Invalid;
    bool ok = false;
    const double v = QString(input).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    // Partial inputs such as "-" or "." fit the pattern but do not parse. Intermediate lets the
    // user keep typing.
    if (!ok)
        return QValidator::Intermediate;
    // With no decimals any separator is refused, even though "3." parses.
    if (FDecimals == 0 && input.contains(QRegularExpression(QStringLiteral("[.,]"))))
        return QValidator::Invalid;
    // Out-of-range numbers are Intermediate, not Invalid, so with a minimum of 10 the "1" on the
    // way to "15" can still be typed.
    return v < FMin || v > FMax ? QValidator::Intermediate : QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const {
    // An empty editor counts as 0 when deciding which arrows are enabled.
    const double v = value().value_or(0);
    StepEnabled e = StepNone;
    if (v < FMax)
        e |= StepUpEnabled;
    if (v > FMin)
        e |= StepDownEnabled;
    return e;
}

TMaskEdit::TMaskEdit(QWidget* parent)
    : QLineEdit(parent)
    , TFieldBinding(this) {}

QVariant TMaskEdit::editValue() const {
    // With a mask, text() still holds its separators; only typed letters and digits count.
    const QString typed = text();
    const bool any = std::any_of(typed.begin(), typed.end(), [](QChar c) { return c.isLetterOrNumber(); });
    // When something was typed, the whole text is returned, separators included.
    return any ? QVariant(typed) : QVariant();
}

void TMaskEdit::setEditValue(const QVariant& value) {
    setText(valueText(value));
}

// ---- dates ------------------------------------------------------------------------------------

namespace {
// The day before any date the system stores stands for "no date" inside the editor.
const QDateTime kNullSentinel(QDate(1900, 1, 1), QTime(0, 0));
const QDate kDefaultEarliest(2015, 1, 1);
const QDate kDefaultLatest(2030, 12, 31);
} // namespace

TDateTimeEditBase::TDateTimeEditBase(bool dateOnly, QWidget* parent)
    : QDateTimeEdit(parent)
    , TFieldBinding(this)
    , FDateOnly(dateOnly) {
    setDisplayFormat(dateOnly ? QStringLiteral("dd.MM.yyyy") : QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    setCalendarPopup(true);
    // The widget's own range is wide so that a typed date outside the limits reaches
    // validateLimits and becomes the nearer limit, instead of being refused while typing.
    setMinimumDateTime(kNullSentinel);
    setMaximumDateTime(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)));
    // The special value text shows while the value equals the minimum, which is the sentinel, so
    // an empty editor looks blank.
    setSpecialValueText(QStringLiteral(" "));
    // These limits are separate from the widget's range. They narrow only the calendar and
    // validateLimits.
    setLimits(QDateTime(kDefaultEarliest, QTime(0, 0)), QDateTime(kDefaultLatest, QTime(23, 59, 59)));
    setDateTime(kNullSentinel);
    // The filter watches the internal line edit, where the mouse releases arrive.
    lineEdit()->installEventFilter(this);
}

bool TDateTimeEditBase::eventFilter(QObject* watched, QEvent* event) {
    // A click puts the cursor into a part of the date (day, month, year...); that part is
    // selected so that the digits typed next replace it, as a user expects of a date field.
    // QDateTimeEdit would otherwise insert them beside the old digits and refuse the result.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !lineEdit()->hasSelectedText() &&
        !editValue().isNull() && currentSection() != NoSection)
        setSelectedSection(currentSection());
    return QDateTimeEdit::eventFilter(watched, event);
}

QVariant TDateTimeEditBase::editValue() const {
    // The minimum is the sentinel, so "at or before" matches exactly the empty state.
    if (dateTime() <= kNullSentinel)
        return {};
    // Date editors drop the time part and return a QDate.
    return FDateOnly ? QVariant(date()) : QVariant(dateTime());
}

void TDateTimeEditBase::setEditValue(const QVariant& value) {
    if (isNullValue(value)) {
        setDateTime(kNullSentinel);
        return;
    }
    QDateTime dt =
        value.typeId() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0)) : value.toDateTime();
    if (!dt.isValid())
        dt = QDateTime::fromString(value.toString(), displayFormat());
    setDateTime(dt.isValid() ? dt : kNullSentinel);
}

void TDateTimeEditBase::setLimits(const QDateTime& earliest, const QDateTime& latest) {
    FEarliest = earliest;
    FLatest = latest;
    // The calendar takes only the date parts of the limits, so their times have no effect there.
    if (calendarWidget()) {
        // The calendar offers valid dates only.
        calendarWidget()->setDateRange(earliest.date(), latest.date());
    }
}

void TDateTimeEditBase::validateLimits() {
    // An empty editor is never moved to a limit.
    if (dateTime() <= kNullSentinel)
        return;
    QDateTime v = dateTime();
    // Date editors compare at midnight on both sides, so a latest limit of 23:59:59 still matches
    // the value on its own day.
    if (FDateOnly)
        v.setTime(QTime(0, 0));
    const QDateTime earliest = FDateOnly ? QDateTime(FEarliest.date(), QTime(0, 0)) : FEarliest;
    const QDateTime latest = FDateOnly ? QDateTime(FLatest.date(), QTime(0, 0)) : FLatest;
    // A value outside the limits is replaced by the limit itself, not by the nearest valid day
    // inside them.
    if (v < earliest)
        setDateTime(earliest);
    else if (v > latest)
        setDateTime(latest);
}

void TDateTimeEditBase::focusOutEvent(QFocusEvent* e) {
    // The base class handles the focus loss first, then the limits apply to the resulting value.
    QDateTimeEdit::focusOutEvent(e);
    validateLimits();
}

void TDateTimeEditBase::keyPressEvent(QKeyEvent* e) {
    // Delete or Backspace over the whole text empties the editor.
    if ((e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) &&
        (lineEdit()->selectedText() == lineEdit()->text() || editValue().isNull())) {
        setDateTime(kNullSentinel);
        // Returning early keeps the base class from also applying the key.
        return;
    }
    if (editValue().isNull() && e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9) {
        // Typing into an empty editor starts from today, the digits replacing its first part.
        setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
        setSelectedSection(sectionAt(0));
    }
    QDateTimeEdit::keyPressEvent(e);
}

void setDateEditLimits(TDateEdit* editor, const QDate& latest, const QDate& earliest) {
    if (!editor)
        return;
    // Note the argument order, latest before earliest. An invalid bound falls back to the
    // defaults, and both bounds take midnight.
    editor->setLimits(QDateTime(earliest.isValid() ? earliest : kDefaultEarliest, QTime(0, 0)),
                      QDateTime(latest.isValid() ? latest : kDefaultLatest, QTime(0, 0)));
}

void setDateTimeEditLimits(TDateTimeEdit* editor, const QDateTime& latest, const QDateTime& earliest) {
    if (!editor)
        return;
    // The default latest bound is 23:59:59 so that the whole last day stays allowed.
    editor->setLimits(earliest.isValid() ? earliest : QDateTime(kDefaultEarliest, QTime(0, 0)),
                      latest.isValid() ? latest : QDateTime(kDefaultLatest, QTime(23, 59, 59)));
}

// ---- button edit ------------------------------------------------------------------------------

TButtonEdit::TButtonEdit(QWidget* parent)
    : QLineEdit(parent)
    , TFieldBinding(this) {}

QVariant TButtonEdit::editValue() const {
    return textOrNull(text());
}

void TButtonEdit::setEditValue(const QVariant& value) {
    setText(valueText(value));
}

QAction* TButtonEdit::addButton(const QIcon& icon, const QString& hint, int buttonTag) {
    // TrailingPosition puts the button at the right end of the line edit.
    QAction* action = addAction(icon, QLineEdit::TrailingPosition);
    action->setToolTip(hint);
    action->setText(hint);
    // The Tag lives on the action as a dynamic property, so FieldBinding::tag reads it from the
    // action too.
    FieldBinding::setTag(action, buttonTag);
    // buttonTag is captured by value, and using this as the context ends the connection when the
    // editor is destroyed.
    connect(action, &QAction::triggered, this, [this, buttonTag] { emit buttonClicked(buttonTag); });
    FButtons.append(action);
    return action;
}

void TButtonEdit::clearButtons() {
    for (QAction* a : std::as_const(FButtons)) {
        removeAction(a);
        // deleteLater, not delete, so that clearing from a slot triggered by one of these actions
        // does not destroy it during its own signal.
        a->deleteLater();
    }
    FButtons.clear();
}

// ---- lookup combo box -------------------------------------------------------------------------

// The lookup's rows with the list's captions over its columns: the models of the lists are
// plain dataset models whose headers are field names, and those must not reach the user.
class TLookupCaptionModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    void setCaptions(QHash<QString, QString> byField) {
        FCaptions = std::move(byField);
        // Views re-read the headers so that the new captions appear. A model with no columns has
        // no range to report.
        if (const int n = columnCount(); n > 0)
            emit headerDataChanged(Qt::Horizontal, 0, n - 1);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || !sourceModel())
            return QIdentityProxyModel::headerData(section, orientation, role);
        // The field name comes from the source's EditRole header, falling back to its DisplayRole
        // header.
        QString field = sourceModel()->headerData(section, orientation, Qt::EditRole).toString();
        if (field.isEmpty())
            field = sourceModel()->headerData(section, orientation, Qt::DisplayRole).toString();
        // The edit role keeps naming the field, so the key and list fields are still found.
        if (role == Qt::EditRole)
            return field;
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            // A field with no caption shows its own name.
            const auto it = FCaptions.constFind(field.toLower());
            return it != FCaptions.cend() ? QVariant(*it) : QVariant(field);
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

private:
    QHash<QString, QString> FCaptions; // lower-case field name → caption
};

TLookupComboBox::TLookupComboBox(QWidget* parent)
    : QComboBox(parent)
    , TFieldBinding(this)
    , FCaptionModel(new TLookupCaptionModel(this)) {
    // A tree view without root decoration serves as a multi-column list that selects whole rows.
    FList = new QTreeView(this);
    FList->setRootIsDecorated(false);
    FList->setUniformRowHeights(true);
    FList->setAllColumnsShowFocus(true);
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FList->header()->setStretchLastSection(false);
    setView(FList);
    setCurrentIndex(-1);
}

void TLookupComboBox::setLookup(QAbstractItemModel* model, const QString& keyField, const QString& listField,
                                const QStringList& listColumns, const QStringList& captions) {
    FKeyField = keyField;
    FListField = listField;
    // With no list columns given, only the list field is shown.
    FListColumns = listColumns.isEmpty() ? QStringList{listField} : listColumns;
    FCaptions = captions;
    QHash<QString, QString> byField;
    // Captions pair with columns by position, and extras on either side are dropped. For example,
    // columns ["Code", "Name"] with captions ["No."] give only "code" → "No.".
    for (qsizetype i = 0; i < FListColumns.size() && i < captions.size(); ++i)
        byField.insert(FListColumns[i].toLower(), captions[i]);
    FCaptionModel->setCaptions(byField);
    // The list view stays: QComboBox hands it the new model.
    FCaptionModel->setSourceModel(model);
    // A null model also clears the combo's model.
    setModel(model ? static_cast<QAbstractItemModel*>(FCaptionModel) : nullptr);
    if (!model)
        return;
    // A negative column result becomes column 0.
    setModelColumn(std::max(0, findFieldColumn(*FCaptionModel, listField)));
    applyListColumns();
    // The header is shown only when captions were given.
    FList->header()->setVisible(!captions.isEmpty());
    FList->header()->setSectionResizeMode(QHeaderView::Interactive);
    // Clears any row the combo chose when the model was set, so no row starts out selected.
    setCurrentIndex(-1);
}

void TLookupComboBox::applyListColumns() {
    const QAbstractItemModel* m = model();
    for (int c = 0; m && c < m->columnCount(); ++c) {
        const QString name = m->headerData(c, Qt::Horizontal, Qt::EditRole).toString();
        // Columns are matched by their EditRole header, which is the field name, ignoring case.
        // All other columns are hidden.
        FList->setColumnHidden(c, !FListColumns.contains(name, Qt::CaseInsensitive));
    }
}

QVariant TLookupComboBox::editValue() const {
    if (!model() || currentIndex() < 0)
        return {};
    // The key column is looked up on every call, so it follows a reloaded model.
    const int key = findFieldColumn(*model(), FKeyField);
    if (key < 0)
        return {};
    const QVariant v = model()->index(currentIndex(), key).data(Qt::EditRole);
    return isNullValue(v) ? QVariant() : v;
}

void TLookupComboBox::setEditValue(const QVariant& value) {
    // A key the rows do not hold (yet) is kept aside, so that whoever brings the rows later
    // can still choose it (a card filled before its list arrived).
    setProperty(kUnmatchedKeyProperty, QVariant());
    if (isNullValue(value) || !model()) {
        if (!isNullValue(value))
            setProperty(kUnmatchedKeyProperty, value);
        setCurrentIndex(-1);
        return;
    }
    const int key = findFieldColumn(*model(), FKeyField);
    const QString wanted = value.toString();
    for (int r = 0; key >= 0 && r < model()->rowCount(); ++r) {
        // Keys are compared as strings, so an integer 7 matches a cell holding "7".
        if (model()->index(r, key).data(Qt::EditRole).toString() == wanted) {
            setCurrentIndex(r);
            return;
        }
    }
    setProperty(kUnmatchedKeyProperty, value);
    setCurrentIndex(-1);
}

QList<int> lookupColumnWidths(const QAbstractItemModel& model, const QList<int>& columns,
                              const QFontMetrics& fm) {
    QList<int> widths;
    for (const int c : columns) {
        int longest = 0;
        for (int r = 0; r < model.rowCount(); ++r)
            longest =
                std::max(longest, fm.horizontalAdvance(model.index(r, c).data(Qt::DisplayRole).toString()));
        // Example: a longest text of 180 gives 200, while 90 or exactly 150 gives 150.
        widths.append(longest > 150 ? longest + 20 : 150);
    }
    return widths;
}

void TLookupComboBox::showPopup() {
    if (model()) {
        // A reloaded list (a reset of its model) shows its columns anew.
        applyListColumns();
        QList<int> shown;
        for (int c = 0; c < model()->columnCount(); ++c)
            if (!FList->isColumnHidden(c))
                shown.append(c);
        const QList<int> widths = lookupColumnWidths(*model(), shown, FList->fontMetrics());
        int total = 0;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            FList->setColumnWidth(shown[i], widths[i]);
            total += widths[i];
        }
        const int frame = 2 * FList->frameWidth() + FList->verticalScrollBar()->sizeHint().width();
        // Example: columns of 150 and 200, a frame width of 1 and a scroll bar of 16 give a
        // minimum of 370 unless the combo itself is wider.
        FList->setMinimumWidth(std::max(width(), total + frame));
    }
    QComboBox::showPopup();
}

// ---- combo boxes ------------------------------------------------------------------------------

TComboBox::TComboBox(QWidget* parent)
    : QComboBox(parent)
    , TFieldBinding(this) {}

QVariant TComboBox::editValue() const {
    return currentIndex() < 0 ? QVariant() : QVariant(currentIndex());
}

void TComboBox::setEditValue(const QVariant& value) {
    const auto n = numericValue(value);
    // A negative, out-of-range or non-numeric value leaves nothing chosen. For example, 3 with
    // three items gives -1.
    setCurrentIndex(n && *n >= 0 && *n < count() ? int(*n) : -1);
}

TEnhancedComboBox::TEnhancedComboBox(QWidget* parent)
    : QComboBox(parent)
    , TFieldBinding(this) {
    setEditable(true);
    // NoInsert keeps typed text out of the item list.
    setInsertPolicy(QComboBox::NoInsert);
}

QVariant TEnhancedComboBox::editValue() const {
    return textOrNull(currentText());
}

void TEnhancedComboBox::setEditValue(const QVariant& value) {
    const QString text = valueText(value);
    const int i = findText(text);
    setCurrentIndex(i);
    // findText gives -1 for text that is not in the list. setEditText then shows the text anyway,
    // so free text is kept.
    setEditText(text);
}

TImageComboBox::TImageComboBox(QWidget* parent)
    : QComboBox(parent)
    , TFieldBinding(this) {}

void TImageComboBox::addImageItem(const QIcon& icon, const QString& text, const QVariant& value) {
    addItem(icon, text, value);
    // Adding an item does not leave the first item chosen.
    setCurrentIndex(-1);
}

QVariant TImageComboBox::editValue() const {
    return currentIndex() < 0 ? QVariant() : currentData();
}

void TImageComboBox::setEditValue(const QVariant& value) {
    // An exact data match comes first. Otherwise values are compared as strings, so 2 finds "2",
    // and the last item that matches wins.
    setCurrentIndex(isNullValue(value) ? -1 : findData(value));
    if (currentIndex() < 0 && !isNullValue(value)) {
        for (int i = 0; i < count(); ++i)
            if (itemData(i).toString() == value.toString())
                setCurrentIndex(i);
    }
}

TCheckComboBox::TCheckComboBox(QWidget* parent)
    : QComboBox(parent)
    , TFieldBinding(this) {
    // The combo's own QStandardItemModel makes the items checkable, and the static_casts in the
    // other methods depend on this model staying in place.
    setModel(new QStandardItemModel(this));
    connect(view(), &QAbstractItemView::pressed, this, [this](const QModelIndex& index) {
        auto* m = static_cast<QStandardItemModel*>(model());
        QStandardItem* item = m->itemFromIndex(index);
        // A press toggles the item. FKeepOpen makes the hidePopup that follows skip closing, and
        // update repaints the summary text.
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        FKeepOpen = true;
        update();
    });
}

void TCheckComboBox::addCheckItem(const QString& text, const QVariant& value, bool checked) {
    auto* item = new QStandardItem(text);
    item->setData(value, Qt::UserRole);
    // Items are enabled and checkable but not selectable.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    static_cast<QStandardItemModel*>(model())->appendRow(item);
}

QVariant TCheckComboBox::editValue() const {
    QVariantList values;
    for (int i = 0; i < count(); ++i) {
        if (model()->index(i, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked)
            values.append(itemData(i));
    }
    return values.isEmpty() ? QVariant() : QVariant(values);
}

void TCheckComboBox::setEditValue(const QVariant& value) {
    // A value that is not a list converts to an empty list and clears every check.
    const QVariantList wanted = isNullValue(value) ? QVariantList() : value.toList();
    auto* m = static_cast<QStandardItemModel*>(model());
    for (int i = 0; i < count(); ++i) {
        const bool on = std::any_of(wanted.begin(), wanted.end(), [&](const QVariant& v) {
            // Values are compared as strings, so 2 checks an item whose value is "2".
            return v.toString() == itemData(i).toString();
        });
        m->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    update();
}

QString TCheckComboBox::checkedText() const {
    QStringList texts;
    for (int i = 0; i < count(); ++i)
        if (model()->index(i, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked)
            texts.append(itemText(i));
    // Checked texts are joined in item order, e.g. "A; C".
    return texts.join(QStringLiteral("; "));
}

void TCheckComboBox::hidePopup() {
    // A click on an item checks it and keeps the list open for the next one.
    if (FKeepOpen) {
        // The flag is reset so that only the hidePopup right after a press is skipped.
        FKeepOpen = false;
        return;
    }
    QComboBox::hidePopup();
}

void TCheckComboBox::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // The face shows the checked texts instead of the current item, and without its icon.
    opt.currentText = checkedText();
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    p.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

// ---- texts, check box, label ------------------------------------------------------------------

TRichEdit::TRichEdit(QWidget* parent)
    : QTextEdit(parent)
    , TFieldBinding(this) {
    // Tab moves the focus instead of inserting a tab character.
    setTabChangesFocus(true);
}

QVariant TRichEdit::editValue() const {
    return toPlainText();
}

void TRichEdit::setEditValue(const QVariant& value) {
    setPlainText(valueText(value));
}

TMemo::TMemo(QWidget* parent)
    : QPlainTextEdit(parent)
    , TFieldBinding(this) {
    setTabChangesFocus(true);
}

QVariant TMemo::editValue() const {
    return textOrNull(toPlainText());
}

void TMemo::setEditValue(const QVariant& value) {
    setPlainText(valueText(value));
}

TCheckEdit::TCheckEdit(QWidget* parent)
    : QCheckBox(parent)
    , TFieldBinding(this) {}

QVariant TCheckEdit::editValue() const {
    // Always a bool, so a check box is never null.
    return isChecked();
}

void TCheckEdit::setEditValue(const QVariant& value) {
    // A string is true only for "true" in any case, so the string "1" gives false. Other types use
    // toBool, so the integer 1 gives true.
    setChecked(!isNullValue(value) &&
               (value.typeId() == QMetaType::QString
                    ? value.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                    : value.toBool()));
}

TDataLabel::TDataLabel(QWidget* parent)
    : QLabel(parent)
    , TFieldBinding(this) {
    // The text can be selected and copied but not edited.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

QVariant TDataLabel::editValue() const {
    return textOrNull(text());
}

void TDataLabel::setEditValue(const QVariant& value) {
    setText(valueText(value));
}
