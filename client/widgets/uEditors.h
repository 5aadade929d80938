#pragma once

// The editors of cards and parameter panels. Each names the data field it stands for (its field
// binding) and carries a Tag; both live in dynamic properties so that code which only knows a
// QObject (the card helpers, permissions) reads them the same way for every editor kind.

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>

#include <optional>

class QAbstractItemModel;
class QFontMetrics;
class QTreeView;
class TLookupCaptionModel;

namespace FieldBinding {
inline constexpr const char* kFieldProperty = "fieldName";
inline constexpr const char* kTagProperty = "Tag";
QString fieldName(const QObject* object);
void setFieldName(QObject* object, const QString& name);
int tag(const QObject* object);
void setTag(QObject* object, int tag);
} // namespace FieldBinding

// The common face of every editor: its binding, its Tag and its value. A null value is an
// invalid QVariant.
class TFieldBinding {
public:
    virtual ~TFieldBinding() = default;
    QString fieldName() const { return FieldBinding::fieldName(FSelf); }
    void setFieldName(const QString& name) { FieldBinding::setFieldName(FSelf, name); }
    int tag() const { return FieldBinding::tag(FSelf); }
    void setTag(int value) { FieldBinding::setTag(FSelf, value); }

    virtual QString editorKind() const = 0;
    virtual QVariant editValue() const = 0;
    virtual void setEditValue(const QVariant& value) = 0;
    void clearValue() { setEditValue(QVariant()); }
    bool isNull() const { return !editValue().isValid(); }

protected:
    explicit TFieldBinding(QObject* self)
        : FSelf(self) {}

private:
    QObject* FSelf;
};

// The editor interface of a widget, or nullptr for widgets that are not editors.
TFieldBinding* fieldEditor(QObject* object);

// A caption label names its editor: the label becomes the editor's buddy (Alt+letter reaches
// it) and screen readers read the caption as the editor's name.
void bindCaption(QLabel* caption, QWidget* editor);

class TTextEdit : public QLineEdit, public TFieldBinding {
    Q_OBJECT
public:
    explicit TTextEdit(QWidget* parent = nullptr);
    QString editorKind() const override { return QStringLiteral("textedit"); }
    QVariant editValue() const override;
    void setEditValue(const QVariant& value) override;
    // An edit for codes and numbers accepts digits only (filters then compare with "=").
    void setDigitsOnly(bool on);
    bool digitsOnly() const { return FDigitsOnly; }

private:
    bool FDigitsOnly = false;
};

// A number editor that may be empty; the arrows and Up/Down keys step the value.
class TSpinEdit : public QAbstractSpinBox, public TFieldBinding {
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr);
    QString editorKind() const override { return QStringLiteral("spinedit"); }
    QVariant editValue() const override;
    void setEditValue(const QVariant& value) override;
    std::optional<double> value() const;
    void setRange(double minimum, double maximum);
    void setDecimals(int decimals);
    void setSingleStep(double step) { FStep = step; }
    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

protected:
    StepEnabled stepEnabled() const override;

private:
    double FMin = -1e12;
    double FMax = 1e12;
    double FStep = 1;
    int FDecimals = 0;
};

class TMaskEdit : public QLineEdit, public TFieldBinding {
    Q_OBJECT
public:
    explicit TMaskEdit(QWidget* parent = nullptr);
    QString editorKind() const override { return QStringLiteral("maskedit"); }
    // Null while the user has typed nothing into the mask.
    QVariant editValue() const override;
    void setEditValue(const QVariant& value) override;
};

// Date and date-time editors that can be empty and keep to their limits: a value typed outside
// [earliest, latest] becomes the nearer limit when the editor is left, without a message.
class TDateTimeEditBase : public QDateTimeEdit, public TFieldBinding {
    Q_OBJECT
public:
    TDateTimeEditBase(bool dateOnly, QWidget* parent);
    QVariant editValue() const override;
    void setEditValue(const QVariant& value) override;
    void setLimits(const QDateTime& earliest, const QDateTime& latest);
    QDateTime earliest() const { return FEarliest; }
    QDateTime latest() const { return FLatest; }
    // Applies the limits to what was typed; run when the editor is left.
    void validateLimits();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool FDateOnly;
    QDateTime FEarliest;
    QDateTime FLatest;
};

class TDateEdit : public TDateTimeEditBase {
    Q_OBJECT
public:
    explicit TDateEdit(QWidget* parent = nullptr)
        : TDateTimeEditBase(true, parent) {}
    QString editorKind() const override { return QStringLiteral("dateedit"); }
};

class TDateTimeEdit : public TDateTimeEditBase {
    Q_OBJECT
public:
    explicit TDateTimeEdit(QWidget* parent = nullptr)
        : TDateTimeEditBase(false, parent) {}
    QString editorKind() const override { return QStringLiteral("datetimeedit"); }
};

// Limits of date editors; a bound not given (invalid) is 2015-01-01 for the earliest and
// 2030-12-31 for the latest.
void setDateEditLimits(TDateEdit* editor, const QDate& latest, const QDate& earliest);
void setDateTimeEditLimits(TDateTimeEdit* editor, const QDateTime& latest, const QDateTime& earliest);

// A text editor with action buttons; each button has its own Tag (key) reported on click.
// The editor's own Tag holds the key of the chosen row when one was chosen through a button.
class TButtonEdit : public QLineEdit, public TFieldBinding {
    Q_OBJECT
public:
    explicit TButtonEdit(QWidget* parent = nullptr);
    QString editorKind() const override { return QStringLiteral("buttonedit"); }
    QVariant editValue() const override;
    void setEditValue(const QVariant& value) override;
    // Adds a button; its accessible name is the hint. Returns the button's action.
    QAction* addButton(const QIcon& icon, const QString& hint, int buttonTag);
    void clearButtons();
    QList<QAction*> buttons() const { return FButtons; }

signals:
    void buttonClicked(int buttonTag);

private:
    QList<QAction*> FButtons;
};

// A drop-down list of a model with several columns: the value is the key field of the chosen
// row, the text is its list field. A key given that the rows do not hold (yet) is kept in the
// property kUnmatchedKeyProperty until the next value is given.
inline constexpr const char* kUnmatchedKeyProperty = "unmatchedKey";
class TLookupComboBox : public QComboBox, public TFieldBinding {
    Q_OBJECT
public:
    explicit TLookupComboBox(QWidget* parent = nullptr);
    QString editorKind() const override { return QStringLiteral("lookupcombobox"); }
    // The columns shown in the list are listColumns (field names) with their captions; the
    // model is not owned.
    void setLookup(QAbstractItemModel* model, const QString& keyField, const QString& listField,
                   const QStringList& listColumns = {}, const QStringList& captions = {});
    QVariant editValue() const override;
    void setEditValue(const QVariant& value) override;
    void showPopup() override;
    QString keyField() const { return FKeyField; }
    QString listField() const { return FListField; }
    // The list of the pop-up; its header shows the captions given to setLookup.
    QTreeView* listView() const { return FList; }

private:
    void applyListColumns();

    QTreeView* FList;
    TLookupCaptionModel* FCaptionModel;
    QString FKeyField;
    QString FListField;
    QStringList FListColumns;
    QStringList FCaptions;
};

// The drop-down sizing rule: a column as wide as its longest text plus 20 pixels when that text
// is wider than 150, else 150; the list as wide as its columns together.
QList<int> lookupColumnWidths(const QAbstractItemModel& model, const QList<int>& columns,
                              const QFontMetrics& fm);

// A fixed list of texts; the value is the item number (null when none is chosen).
class TComboBox : public QComboBox, public TFieldBinding {
    Q_OBJECT
public:
    explicit TComboBox(QWidget* parent = nullptr);
    QString editorKind() const override { return QStringLiteral("combobox"); }
    QVariant editValue() const override;
    void setEditValue(const QVariant& value) override;
};

// A list whose text may also be typed; the value is the text (null when empty).
class TEnhancedComboBox : public QComboBox, public TFieldBinding {
    Q_OBJECT
public:
    explicit TEnhancedComboBox(QWidget* parent = nullptr);
    QString editorKind() const override { return QStringLiteral("enhancedcombobox"); }
    QVariant editValue() const override;
    void setEditValue(const QVariant& value) override;
};

// Items with images and values; the value is the chosen item's value.
class TImageComboBox : public QComboBox, public TFieldBinding {
    Q_OBJECT
public:
    explicit TImageComboBox(QWidget* parent = nullptr);
    QString editorKind() const override { return QStringLiteral("imagecombobox"); }
    void addImageItem(const QIcon& icon, const QString& text, const QVariant& value);
    QVariant editValue() const override;
    void setEditValue(const QVariant& value) override;
};

// Items with check boxes; the value is the list of the checked items' values (null when none);
// the text lists the checked items.
class TCheckComboBox : public QComboBox, public TFieldBinding {
    Q_OBJECT
public:
    explicit TCheckComboBox(QWidget* parent = nullptr);
    QString editorKind() const override { return QStringLiteral("checkcombobox"); }
    void addCheckItem(const QString& text, const QVariant& value, bool checked = false);
    QVariant editValue() const override;
    void setEditValue(const QVariant& value) override;
    QString checkedText() const;
    void hidePopup() override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool FKeepOpen = false;
};

class TRichEdit : public QTextEdit, public TFieldBinding {
    Q_OBJECT
public:
    explicit TRichEdit(QWidget* parent = nullptr);
    QString editorKind() const override { return QStringLiteral("richedit"); }
    QVariant editValue() const override;
    void setEditValue(const QVariant& value) override;
};

class TMemo : public QPlainTextEdit, public TFieldBinding {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);
    QString editorKind() const override { return QStringLiteral("memo"); }
    QVariant editValue() const override;
    void setEditValue(const QVariant& value) override;
};

class TCheckEdit : public QCheckBox, public TFieldBinding {
    Q_OBJECT
public:
    explicit TCheckEdit(QWidget* parent = nullptr);
    QString editorKind() const override { return QStringLiteral("checkbox"); }
    QVariant editValue() const override;
    void setEditValue(const QVariant& value) override;
};

// A label that shows a field.
class TDataLabel : public QLabel, public TFieldBinding {
    Q_OBJECT
public:
    explicit TDataLabel(QWidget* parent = nullptr);
    QString editorKind() const override { return QStringLiteral("datalabel"); }
    QVariant editValue() const override;
    void setEditValue(const QVariant& value) override;
};
