/*
 * Moves values between a form's bound editors and the current row of a client data set, and turns
 * editor contents into the "~"-joined filter triple and "~NULL"-style call parameters. Each editor
 * kind is recognised by qobject_cast in a fixed order and is read or written through its own
 * accessors; widgets without a field binding are skipped. Writing a row first queues the insertion
 * or update on the TDBData object, then edits and posts the row, cancelling and rethrowing on any
 * exception. The other functions mark empty required editors, attach button actions, open a
 * reference book as a modal lookup and write a blob field to a file.
 */
#include "uKartUtils.h"

#include "TClientDataSet.h"
#include "uEditors.h"
#include "uExchDBData.h"
#include "uGridTypes.h"
#include "uMessages.h"
#include "uResource.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

#include <algorithm>
#include <cassert>
#include <memory>

namespace {

// Stands for "no value" in call parameters; GetParamDB returns it for null editor values and for
// widgets it does not recognise.
const QString sNull = QStringLiteral("~NULL");

// What a row shows for a field: dates in the program's short format, the rest as stored.
QString DisplayText(const TField& f) {
    if (f.IsNull())
        return {};
    switch (f.DataType()) {
    case TFieldType::ftDate:
        // Only the date part is shown; any time of day stored in the field is dropped.
        return f.AsDateTime().date().toString(QStringLiteral("dd.MM.yyyy"));
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
    case TFieldType::ftOraTimeStamp:
    case TFieldType::ftTimeStampOffset:
        return f.AsDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    default:
        return f.AsString();
    }
}

// Separators of the call protocol inside user text would shift every following item (and "$"
// would end the quoted text constant early), so a search text keeps none of them.
QString SafeSearchText(QString text) {
    // Example: "a~b|c$d" becomes "abcd".
    text.remove(u'~');
    text.remove(u'|');
    text.remove(u'$');
    return text;
}

bool IsDigits(const QString& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// Items of an "in" list: numbers as typed, anything else as a quoted text constant.
QString InListText(const QString& text) {
    QStringList items;
    // Example: " 12 && abc && " gives the items 12 and $$abc$$; the empty last piece is dropped,
    // so the result is "(12,$$abc$$)".
    for (QString item : text.split(QStringLiteral("&&"))) {
        item = SafeSearchText(item.trimmed());
        if (item.isEmpty())
            continue;
        items << (IsDigits(item) ? item : QStringLiteral("$$") + item + QStringLiteral("$$"));
    }
    return u'(' + items.join(u',') + u')';
}

TParams LikeCondition(const QString& binding, const QString& text) {
    // Example: binding "name" and text "ab~c" give Column "UPPER(name)", Param "$$AB C$$" without
    // the tilde, that is "$$ABC$$", and Operation "like"; no wildcard is added here, so any "%"
    // must come with the text.
    return {QStringLiteral("UPPER(") + binding + u')',
            QStringLiteral("$$") + SafeSearchText(text).toUpper() + QStringLiteral("$$"),
            QStringLiteral("like")};
}

QList<QWidget*> Editors(const QWidget* form) {
    // findChildren searches all descendants, so editors inside panels and tabs are included; a
    // null form yields an empty list.
    return form ? form->findChildren<QWidget*>() : QList<QWidget*>();
}

QString DateParamFormat() {
    // Without a data module the default TJsonFormatSettings values are used.
    TJsonFormatSettings fmt;
    if (const TResource* r = TResource::Instance())
        fmt = r->SessionInfo.JsonFormatSettings;
    // The settings keep the platform's pattern letters: "mm" in a date is the month, "/" the
    // date separator.
    QString pattern = fmt.ShortDateFormat;
    // Example: "dd/mm/yyyy" with the separator "." becomes "dd.MM.yyyy".
    pattern.replace(QStringLiteral("mm"), QStringLiteral("MM"));
    pattern.replace(u'/', fmt.DateSeparator);
    return pattern;
}

} // namespace

QString EditorBinding(const QObject* editor) {
    return editor ? FieldBinding::fieldName(editor) : QString();
}

// ---- filling editors from a row ----------------------------------------------------------------

void SetEditorFromRow(QWidget* editor, const TClientDataSet& ds) {
    // Unbound widgets, an inactive data set or a field missing from the row leave the editor
    // unchanged.
    const QString binding = EditorBinding(editor);
    if (binding.isEmpty() || !ds.Active())
        return;
    const TField* f = ds.FindField(binding);
    if (!f)
        return;
    // The order of these casts decides the branch for a widget that derives from more than one of
    // these classes.
    if (auto* e = qobject_cast<TSpinEdit*>(editor)) {
        e->setEditValue(f->IsNull() ? QVariant() : QVariant(f->AsString()));
    } else if (auto* e = qobject_cast<TDateTimeEditBase*>(editor)) {
        // A null date leaves the previous value in the editor, whereas the spin edit above is
        // cleared.
        if (!f->IsNull())
            e->setEditValue(f->AsDateTime());
    } else if (auto* e = qobject_cast<TComboBox*>(editor)) {
        // Boolean combo: index 0 means true, and index 1 means false and also null; GetEditorValue
        // and GetParamDB read the same mapping back.
        e->setCurrentIndex(!f->IsNull() && f->AsBoolean() ? 0 : 1);
    } else if (auto* e = qobject_cast<TEnhancedComboBox*>(editor)) {
        if (f->IsNull())
            return;
        // Tag 1 means the combo holds the stored text itself; otherwise the field is a 1-based
        // number, so the value 3 selects index 2.
        if (e->tag() == 1)
            e->setEditValue(f->AsString());
        else
            e->setCurrentIndex(f->AsInteger() - 1);
    } else if (auto* e = qobject_cast<TTextEdit*>(editor)) {
        e->setText(DisplayText(*f));
    } else if (auto* e = qobject_cast<TButtonEdit*>(editor)) {
        if (!f->IsNull())
            e->setEditValue(f->Value());
    } else if (auto* e = qobject_cast<TImageComboBox*>(editor)) {
        bool ok = false;
        // A null field or a non-numeric text sets index -1, which means no selection.
        const int item = DisplayText(*f).toInt(&ok);
        e->setCurrentIndex(ok ? item : -1);
    } else if (auto* e = qobject_cast<TRichEdit*>(editor)) {
        e->setPlainText(DisplayText(*f));
    } else if (auto* e = qobject_cast<TLookupComboBox*>(editor)) {
        e->setEditValue(f->IsNull() ? QVariant() : f->Value());
    } else if (auto* e = qobject_cast<TMaskEdit*>(editor)) {
        e->setText(DisplayText(*f));
    } else if (auto* e = qobject_cast<TDataLabel*>(editor)) {
        e->setText(DisplayText(*f));
    }
}

void FillEditorsFromRow(QWidget* form, TDBData* data) {
    // Debug builds stop on a null data argument; release builds return quietly on the next line.
    assert(data && "FillEditorsFromRow needs a call object");
    if (!form || !data || !data->DataSet())
        return;
    const TClientDataSet& ds = *data->DataSet();
    for (QWidget* w : Editors(form))
        SetEditorFromRow(w, ds);
    // Reads a field by name as display text, or gives empty text when the row has no such field,
    // so the labels still show " - " for a data set without these audit fields.
    const auto text = [&ds](const char* name) {
        const TField* f = ds.FindField(QLatin1String(name));
        return f ? DisplayText(*f) : QString();
    };
    if (auto* l = form->findChild<QLabel*>(QStringLiteral("LCreate")))
        l->setText(text("date_create") + QStringLiteral(" - ") + text("user_create_name"));
    if (auto* l = form->findChild<QLabel*>(QStringLiteral("LUpdate")))
        l->setText(text("date_update") + QStringLiteral(" - ") + text("user_update_name"));
}

// ---- writing editors into a row ----------------------------------------------------------------

TEditorValue GetEditorValue(const QWidget* editor) {
    // A result with an empty field tells WriteEditorsToRow to skip this widget.
    const QString binding = EditorBinding(editor);
    if (binding.isEmpty())
        return {};
    // Empty text becomes null, so clearing an editor clears the field instead of storing an empty
    // string.
    const auto textOrNull = [](const QString& t) { return t.isEmpty() ? QVariant() : QVariant(t); };
    if (auto* e = qobject_cast<const TSpinEdit*>(editor))
        return {binding, textOrNull(e->text())};
    if (auto* e = qobject_cast<const TDateTimeEditBase*>(editor))
        return {binding, e->editValue()};
    if (auto* e = qobject_cast<const TComboBox*>(editor)) {
        const int i = e->currentIndex();
        // Index 0 writes true and any other selected index writes false; with no selection an
        // empty string is returned instead of a boolean.
        return {binding, i < 0 ? QVariant(QString()) : QVariant(i == 0)};
    }
    if (auto* e = qobject_cast<const TEnhancedComboBox*>(editor)) {
        const int i = e->currentIndex();
        // Tag 1 writes the shown text, and tag 2 writes null when nothing is selected; otherwise
        // the 1-based number is written, so index 2 writes 3 and, without tag 2, no selection
        // writes 0.
        if (e->tag() == 1)
            return {binding, e->currentText()};
        if (e->tag() == 2 && i < 0)
            return {binding, QVariant()};
        return {binding, i + 1};
    }
    if (auto* e = qobject_cast<const TTextEdit*>(editor))
        return {binding, textOrNull(e->text())};
    if (auto* e = qobject_cast<const TButtonEdit*>(editor)) {
        // A key chosen through the editor's button stands for the row, whatever the text says.
        if (e->text().isEmpty())
            return {binding, QVariant()};
        // Example: tag 57 writes 57 whatever the text reads; a tag of 0 or less writes the text
        // itself.
        return {binding, e->tag() > 0 ? QVariant(e->tag()) : QVariant(e->text())};
    }
    if (auto* e = qobject_cast<const TImageComboBox*>(editor)) {
        // With no selection the editor is skipped entirely, so the field keeps its previous value
        // in the row.
        if (e->currentIndex() < 0)
            return {};
        return {binding, e->currentIndex()};
    }
    if (auto* e = qobject_cast<const TRichEdit*>(editor))
        return {binding, e->toPlainText()};
    if (auto* e = qobject_cast<const TLookupComboBox*>(editor))
        return {binding, e->editValue()};
    if (auto* e = qobject_cast<const TMaskEdit*>(editor))
        return {binding, e->editValue()};
    return {};
}

// Any newRecord value other than 1 takes the update path, just as 0 does.
void WriteEditorsToRow(QWidget* form, TDBData& data, int newRecord, const QString& keyField) {
    TClientDataSet* ds = data.DataSet();
    if (!ds || !ds->Active())
        return;
    // Queued before the editors are written. An update is queued only when there is a current row
    // and the data set has a "uid" field.
    if (newRecord == 1) {
        data.CoreInsertRecord();
    } else if (ds->CurrentRow() >= 0) {
        const TField* uid = ds->FindField(QStringLiteral("uid"));
        const TField* key = keyField.isEmpty() ? nullptr : ds->FindField(keyField);
        if (uid)
            data.CoreUpdateRecord(uid->AsInteger(),
                                  key && !key->IsNull() ? QVariant(key->AsLargeInt()) : QVariant());
    }
    // With no current row there is nothing to write into, so no edit is started.
    if (ds->CurrentRow() < 0)
        return;
    ds->Edit();
    try {
        for (const QWidget* w : Editors(form)) {
            const TEditorValue v = GetEditorValue(w);
            // Bound editors whose field is not in the data set are skipped instead of failing the
            // whole write.
            if (v.field.isEmpty())
                continue;
            TField* f = ds->FindField(v.field);
            if (!f)
                continue;
            // A null value clears the field instead of storing an empty variant into it.
            if (isNullValue(v.value))
                f->Clear();
            else
                f->SetValue(v.value);
        }
        ds->Post();
    } catch (...) {
        // Cancel discards the partial edit before the queued insertion is undone and the exception
        // is passed on to the caller.
        ds->Cancel();
        // A new row that could not take the editors' values would otherwise stay queued empty
        // and be sent as a record of its own with the next save.
        if (newRecord == 1)
            if (const TField* uid = ds->FindField(QStringLiteral("uid")))
                data.CoreDeleteRecord(uid->AsInteger(), QVariant());
        throw;
    }
}

// ---- filter triple -----------------------------------------------------------------------------

TParams GetEditorFilter(const QWidget* editor) {
    // An empty TParams (empty Column) means the editor adds no condition.
    const QString binding = EditorBinding(editor);
    if (binding.isEmpty())
        return {};
    if (auto* e = qobject_cast<const TTextEdit*>(editor)) {
        const QString text = e->text();
        if (text.isEmpty())
            return {};
        // A digits-only editor holding a number compares exactly. Example: "42" gives (name, 42,
        // =), while "4a" falls through to the like branch.
        if (e->digitsOnly() && IsDigits(text))
            return {binding, text, QStringLiteral("=")};
        // "&&" in the text makes an "in" list. Example: "1&&x" gives the value "(1,$$x$$)".
        if (text.contains(QStringLiteral("&&")))
            return {binding, InListText(text), QStringLiteral("in")};
        return LikeCondition(binding, text);
    }
    if (auto* e = qobject_cast<const TButtonEdit*>(editor)) {
        if (e->isNull())
            return {};
        // A button edit searches by its shown text, not by the key held in its tag.
        return LikeCondition(binding, e->text());
    }
    if (auto* e = qobject_cast<const TLookupComboBox*>(editor)) {
        const QVariant v = e->editValue();
        if (isNullValue(v))
            return {};
        // A lookup compares its key value with "=", with the protocol separators removed.
        return {binding, SafeSearchText(v.toString()), QStringLiteral("=")};
    }
    return {};
}

TParams TextLikeCondition(const QString& field, const QString& text) {
    return LikeCondition(field, text);
}

TFilterParams BuildFilterParams(const QWidget* form) {
    TFilterParams out;
    for (const QWidget* w : Editors(form)) {
        // Only these three kinds can add a condition, so other editors are skipped before
        // GetEditorFilter runs.
        if (!qobject_cast<const TTextEdit*>(w) && !qobject_cast<const TButtonEdit*>(w) &&
            !qobject_cast<const TLookupComboBox*>(w))
            continue;
        const TParams p = GetEditorFilter(w);
        // An editor without a filter returns an empty Column and adds nothing to the triple.
        if (p.Column.toString().isEmpty())
            continue;
        AppendFilterCondition(out, p.Column.toString(), p.Param.toString(), p.Operation.toString());
    }
    return out;
}

void AppendParamSeparators(QString& fields, QString& values, QString& operators) {
    for (QString* s : {&fields, &values, &operators})
        if (!s->isEmpty())
            s->append(u'~');
}

void AppendParamSeparators(TFilterParams& params) {
    AppendParamSeparators(params.fields, params.values, params.operators);
}

void AppendFilterCondition(TFilterParams& params, const QString& field, const QString& value,
                           const QString& op) {
    // Separators go between conditions only, so an empty value of the first condition still
    // keeps the three lists aligned.
    const bool first = params.fields.isEmpty() && params.values.isEmpty() && params.operators.isEmpty();
    // Example: ("a", "", "like") followed by ("b", "2", "=") gives fields "a~b", values "~2" and
    // operators "like~=".
    if (!first) {
        params.fields += u'~';
        params.values += u'~';
        params.operators += u'~';
    }
    params.fields += field;
    params.values += value;
    params.operators += op;
}

// ---- required editors --------------------------------------------------------------------------

namespace {

// A combo box that cannot be typed into draws its face as a shaded button, which turns a
// palette colour almost white: its mark is put on with a style sheet, and its own sheet comes
// back with the normal colour.
void SetComboWarning(QComboBox* combo, bool on) {
    // The saved sheet also serves as the mark: a valid property means the warning is on, so
    // repeated calls neither stack sheets nor lose the original sheet.
    constexpr char SavedSheet[] = "RequiredSavedStyleSheet";
    const bool marked = combo->property(SavedSheet).isValid();
    if (on && !marked) {
        combo->setProperty(SavedSheet, combo->styleSheet());
        // Appended to the combo's own sheet, so its other rules still apply; palette(mid) keeps
        // the border in the current theme's colour.
        combo->setStyleSheet(
            combo->styleSheet() +
            QStringLiteral("QComboBox { background-color: %1; border: 1px solid palette(mid); "
                           "border-radius: 2px; padding: 1px 4px; }")
                .arg(RequiredWarningColor.name()));
    } else if (!on && marked) {
        combo->setStyleSheet(combo->property(SavedSheet).toString());
        combo->setProperty(SavedSheet, QVariant());
    }
}

} // namespace

void SetRequiredWarning(QWidget* editor, bool on) {
    // The sheet first: changing it resets the palette.
    if (auto* combo = qobject_cast<QComboBox*>(editor); combo && !combo->isEditable())
        SetComboWarning(combo, on);
    // Every widget also gets the Base colour. Turning the warning off restores the Base colour of
    // the application palette for that widget's class.
    QPalette p = editor->palette();
    p.setColor(QPalette::Base,
               on ? RequiredWarningColor : QApplication::palette(editor).color(QPalette::Base));
    editor->setPalette(p);
}

bool IsEditorEmpty(const QWidget* editor) {
    // Text made only of whitespace counts as empty.
    if (auto* e = qobject_cast<const TButtonEdit*>(editor))
        return e->text().trimmed().isEmpty();
    if (auto* e = qobject_cast<const TEnhancedComboBox*>(editor))
        return e->currentText().trimmed().isEmpty();
    if (auto* e = qobject_cast<const TCheckComboBox*>(editor))
        return e->checkedText().trimmed().isEmpty();
    if (auto* e = qobject_cast<const TDateTimeEditBase*>(editor))
        return e->isNull();
    if (auto* e = qobject_cast<const TLookupComboBox*>(editor))
        return e->isNull();
    if (auto* e = qobject_cast<const TMaskEdit*>(editor))
        return e->isNull();
    if (auto* e = qobject_cast<const TRichEdit*>(editor))
        return e->toPlainText().trimmed().isEmpty();
    // QLineEdit comes last, so the editor classes checked earlier use their own test first; any
    // other widget counts as filled.
    if (auto* e = qobject_cast<const QLineEdit*>(editor))
        return e->text().trimmed().isEmpty();
    return false;
}

bool CheckRequiredFields(const QList<QWidget*>& editors, bool onlyVisible) {
    // Every editor is checked even after the first empty one, so all empty editors are marked at
    // once; null entries are skipped.
    bool allFilled = true;
    for (QWidget* w : editors) {
        if (!w)
            continue;
        // Visibility inside the form, so the rule holds before the form is on the screen too.
        if (onlyVisible && !w->isVisibleTo(w->window()))
            continue;
        // The mark is cleared first, so an editor filled since the last check loses its colour.
        SetRequiredWarning(w, false);
        if (IsEditorEmpty(w)) {
            SetRequiredWarning(w, true);
            allFilled = false;
        }
    }
    // One message covers all empty editors and appears only when at least one was found.
    if (!allFilled)
        ShowInfo(RequiredFieldsMessage, QStringLiteral("Внимание"));
    return allFilled;
}

// ---- editor buttons ----------------------------------------------------------------------------

QAction* CreateClearAction(QWidget* editor) {
    // Parented to the editor, so it is deleted with it; the editor is also the connection's
    // context, so the slot stops running when the editor is gone.
    auto* action = new QAction(QStringLiteral("Очистить"), editor);
    action->setIcon(editor->style()->standardIcon(QStyle::SP_LineEditClearButton));
    QObject::connect(action, &QAction::triggered, editor, [editor] {
        // Widgets without a field-binding interface ignore the action.
        if (TFieldBinding* e = fieldEditor(editor))
            e->clearValue();
    });
    return action;
}

bool SetEditButtons(QWidget* editor, const QList<TEditButtonKind>& kinds, const QList<QAction*>& actions) {
    if (!editor)
        return false;
    // The height is set and the old buttons of a button edit are removed even when the lists turn
    // out to be unequal below.
    editor->setFixedHeight(22);
    auto* buttonEdit = qobject_cast<TButtonEdit*>(editor);
    if (buttonEdit)
        buttonEdit->clearButtons();
    if (kinds.size() != actions.size()) {
        MessageShow(QStringLiteral("Установка параметров кнопок выпадающего списка: неравное количество "
                                   "параметров в массивах!"),
                    QStringLiteral("Ошибка"), miError, mfOk);
        return false;
    }
    // Combo boxes and date edits that can be typed into carry the button inside their text;
    // the others offer it in their context menu (and through its short cut).
    QLineEdit* line = buttonEdit ? nullptr : editor->findChild<QLineEdit*>();
    for (qsizetype i = 0; i < actions.size(); ++i) {
        QAction* a = actions[i];
        // Null actions are skipped but still use up their index, so button ids keep matching the
        // positions in the lists.
        if (!a)
            continue;
        if (buttonEdit) {
            // The index becomes the button's id. Triggering the button triggers the caller's
            // action, so that action's own connections do the work.
            QAction* b = buttonEdit->addButton(a->icon(), a->text(), static_cast<int>(i));
            QObject::connect(b, &QAction::triggered, a, &QAction::trigger);
        } else if (line) {
            line->addAction(a, QLineEdit::TrailingPosition);
        } else {
            editor->addAction(a);
            // The context menu then lists the widget's actions in place of its default menu.
            editor->setContextMenuPolicy(Qt::ActionsContextMenu);
        }
    }
    return true;
}

// ---- call parameters ---------------------------------------------------------------------------

QString GetParamDB(const QWidget* editor, bool IsFullCheck) {
    Q_UNUSED(IsFullCheck) // our lookup editors post their choice at once
    if (auto* e = qobject_cast<const TLookupComboBox*>(editor)) {
        const QVariant v = e->editValue();
        return isNullValue(v) ? sNull : v.toString();
    }
    if (auto* e = qobject_cast<const TDateTimeEditBase*>(editor)) {
        const QVariant v = e->editValue();
        // Only the date part is sent, in the pattern from DateParamFormat; the time of day is
        // dropped.
        return isNullValue(v) ? sNull : v.toDateTime().date().toString(DateParamFormat());
    }
    if (auto* e = qobject_cast<const TComboBox*>(editor)) {
        // The same boolean mapping as SetEditorFromRow: index 0 gives "true", 1 gives "false" and
        // none gives "~NULL"; any further index yields an empty string.
        switch (e->currentIndex()) {
        case -1:
            return sNull;
        case 0:
            return QStringLiteral("true");
        case 1:
            return QStringLiteral("false");
        default:
            return {};
        }
    }
    // Any other bound editor goes through its generic field-binding value; a widget with neither
    // kind of binding also gives "~NULL".
    if (TFieldBinding* e = fieldEditor(const_cast<QWidget*>(editor))) {
        const QVariant v = e->editValue();
        return isNullValue(v) ? sNull : v.toString();
    }
    return sNull;
}

// ---- lookups -----------------------------------------------------------------------------------

bool OpenSpravLookup(const QString& formName, QVariant& key, const TLookupFormOpener& open) {
    if (!open)
        return false;
    // unique_ptr frees the form on every return path below, whether accepted or not, after
    // ReturnId has been read.
    std::unique_ptr<QWidget> form(open(QStringLiteral("TfmSprav"), formName, key));
    if (!form)
        return false;
    const auto* dialog = qobject_cast<QDialog*>(form.get());
    // A form that is not a dialog counts as cancelled.
    if (!dialog || dialog->result() != QDialog::Accepted)
        return false;
    // key changes only on acceptance; otherwise the caller's value stays as it was.
    key = form->property("ReturnId");
    return true;
}

// ---- stored files ------------------------------------------------------------------------------

bool IsBlobField(const TClientDataSet& ds, const QString& fieldName) {
    const TField* f = ds.FindField(fieldName);
    if (!f)
        return false;
    switch (f->DataType()) {
    // Memo and CLOB types count as blob fields too, so their text can be saved to a file in the
    // same way.
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
    case TFieldType::ftGraphic:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftParadoxOle:
    case TFieldType::ftDBaseOle:
    case TFieldType::ftTypedBinary:
    case TFieldType::ftOraBlob:
    case TFieldType::ftOraClob:
    case TFieldType::ftWideMemo:
        return true;
    default:
        return false;
    }
}

QStringList BlobFileFilters() {
    return {QStringLiteral("Все файлы (*.*)"),
            QStringLiteral("Документ Word 97-2003(*.doc) (*.doc)"),
            QStringLiteral("Документ Word(*.docx) (*.docx)"),
            QStringLiteral("Шаблон Word (*.dot) (*.dot)"),
            QStringLiteral("Документ Excel 97-2003(*.xls) (*.xls)"),
            QStringLiteral("Документ Excel(*.xlsx) (*.xlsx)"),
            QStringLiteral("Шаблон Excel (*.xlt) (*.xlt)"),
            QStringLiteral("Тексовый документ(*.txt) (*.txt)")};
}

namespace {

QString ProgramFolder() {
    const TResource* r = TResource::Instance();
    return r ? r->ModuleInfo.AppDir : QCoreApplication::applicationDirPath();
}

// A row being inserted is posted first, so that its content is the one written.
void PostPendingInsert(TClientDataSet& ds) {
    if (ds.State() == TDataSetState::dsInsert)
        ds.Post();
}

QByteArray BlobContent(const TClientDataSet& ds, const QString& fieldName) {
    const TField* f = ds.FindField(fieldName);
    // A null field and a zero-length one throw the same message, so no empty file is ever written.
    if (!f || f->IsNull())
        throw EDatabaseError(BlobEmptyMessage);
    const QByteArray bytes = f->AsBytes();
    if (bytes.isEmpty())
        throw EDatabaseError(BlobEmptyMessage);
    return bytes;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Truncate replaces an existing file; a short write throws just like a failed open, with the
    // file's error text.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw EDatabaseError(QStringLiteral("Не удалось записать файл ") + path + QStringLiteral(": ") +
                             file.errorString());
}

} // namespace

QString SaveBlobFieldAs(TClientDataSet& ds, const QString& fieldName, const QString& fileName,
                        const QString& folder, const TSaveFileChooser& choose) {
    // A missing or non-blob field returns empty without throwing; an empty blob field throws from
    // BlobContent.
    if (!IsBlobField(ds, fieldName))
        return {};
    // Posted before reading, so a row being inserted supplies its own content.
    PostPendingInsert(ds);
    const QByteArray bytes = BlobContent(ds, fieldName);
    const QString dir = folder.isEmpty() ? ProgramFolder() : folder;
    QString chosen;
    // The chooser lets a caller replace the native dialog. Without one, the suggested path is the
    // folder plus the name, and the filters are joined by ";;" as QFileDialog expects.
    if (choose) {
        chosen = choose(dir, fileName, BlobFileFilters());
    } else {
        chosen = QFileDialog::getSaveFileName(nullptr, QString(), QDir(dir).filePath(fileName),
                                              BlobFileFilters().join(QStringLiteral(";;")));
    }
    // Cancelling writes nothing and returns empty.
    if (chosen.isEmpty())
        return {};
    WriteFile(chosen, bytes);
    return chosen;
}

QString SaveBlobFieldToFile(TClientDataSet& ds, const QString& fieldName, const QString& fileName,
                            const QString& folder, const TSaveFileChooser& choose) {
    const TField* f = ds.FindField(fieldName);
    // Unlike SaveBlobFieldAs, a missing, null or non-blob field throws here.
    if (!f || f->IsNull() || !IsBlobField(ds, fieldName))
        throw EDatabaseError(BlobEmptyMessage);
    // With no name given, the user is asked for one instead.
    if (fileName.isEmpty())
        return SaveBlobFieldAs(ds, fieldName, fileName, folder, choose);
    PostPendingInsert(ds);
    const QByteArray bytes = BlobContent(ds, fieldName);
    QString dir = folder.isEmpty() ? ProgramFolder() : folder;
    // Both separators are accepted at the end. Example: "C:\out" becomes "C:\out/", while
    // "C:\out\" is left as it is.
    if (!dir.endsWith(u'/') && !dir.endsWith(u'\\'))
        dir += u'/';
    // The name comes with the stored file (from the server): only its last part is used, so
    // that a name such as "../../x" cannot write outside the folder.
    QString name = fileName;
    name.replace(u'\\', u'/');
    // Example: "..\..\x.doc" becomes "../../x.doc" and then "x.doc"; a name ending in "/" leaves
    // an empty last part and is rejected on the next line.
    name = name.section(u'/', -1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        throw EDatabaseError(QStringLiteral("Недопустимое имя файла: ") + fileName);
    const QString path = dir + name;
    WriteFile(path, bytes);
    return path;
}
