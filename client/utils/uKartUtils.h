#pragma once

// Card helpers: editors name the data field they stand for (their field binding), and these
// functions move values between editors and rows, build the filter triple of list calls, check
// required editors, give editors their buttons, open reference books as lookups and save stored
// files. No card copies fields one by one.

#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class QAction;
class QWidget;
class TClientDataSet;
class TDBData;

// One filter condition: the field (or SQL expression), the value and the comparison.
struct TParams {
    QVariant Column;
    QVariant Param;
    QVariant Operation;
};

// The three lists of a filtered "_get" call, items joined by "~".
struct TFilterParams {
    QString fields;
    QString values;
    QString operators;
    bool operator==(const TFilterParams&) const = default;
};

// A field name and the value an editor writes; field is empty when the editor is skipped.
struct TEditorValue {
    QString field;
    QVariant value;
};

// Background of an empty required editor.
inline const QColor RequiredWarningColor(255, 210, 210);

inline const QString RequiredFieldsMessage =
    QStringLiteral("Вы не заполнили обязательные поля! Обратите внимание на указатель!");
inline const QString BlobEmptyMessage = QStringLiteral("Поле пустое. Выгрузка файла невозможна");

// The binding of an editor (its field name); empty for widgets that are not editors.
QString EditorBinding(const QObject* editor);

// Fills one editor from the field named by its binding in the current row of ds.
void SetEditorFromRow(QWidget* editor, const TClientDataSet& ds);
// Every editor of the form from the current row of data; labels named "LCreate" and "LUpdate"
// show who created and who last changed the row. data must be given.
void FillEditorsFromRow(QWidget* form, TDBData* data);
TEditorValue GetEditorValue(const QWidget* editor);
// newRecord 0 queues an update of the current row (keyed by keyField), 1 queues an insertion
// (which appends the row); then every bound editor is written into the row and the row posted.
void WriteEditorsToRow(QWidget* form, TDBData& data, int newRecord, const QString& keyField);

TParams GetEditorFilter(const QWidget* editor);
// The filter triple from the text edits, button edits and lookup combo boxes of the form.
TFilterParams BuildFilterParams(const QWidget* form);
// Appends "~" to each of the three texts that is not empty (before a list adds a condition).
void AppendParamSeparators(QString& fields, QString& values, QString& operators);
void AppendParamSeparators(TFilterParams& params);
// Appends one condition to the triple.
void AppendFilterCondition(TFilterParams& params, const QString& field, const QString& value,
                           const QString& op);
// The condition a text editor bound to field makes of text: UPPER(field) like the text, upper
// case, without the protocol's separators.
TParams TextLikeCondition(const QString& field, const QString& text);

// Marks the empty editors with the warning colour; with onlyVisible a hidden editor is skipped.
// Shows the one message when any was empty.
bool CheckRequiredFields(const QList<QWidget*>& editors, bool onlyVisible);
bool IsEditorEmpty(const QWidget* editor);
void SetRequiredWarning(QWidget* editor, bool on);

enum class TEditButtonKind { bkEllipsis, bkDown, bkGlyph, bkText };

// Gives the editor one button per (kind, action) pair, bound to that action. Unequal lists add
// nothing and show the error message. Height 22, buttons 21 pixels wide.
bool SetEditButtons(QWidget* editor, const QList<TEditButtonKind>& kinds, const QList<QAction*>& actions);
// An action that sets the editor to Null (the usual clear button); owned by the editor.
QAction* CreateClearAction(QWidget* editor);

// Call parameters from editor values: "~NULL" for no value.
QString GetParamDB(const QWidget* editor, bool IsFullCheck = false);

// Opens a form modally and gives it back afterwards (the form factory of the base forms).
using TLookupFormOpener =
    std::function<QWidget*(const QString& className, const QString& formName, const QVariant& locateId)>;
// Opens the reference book of formName ("TfmSprav") as a lookup; on OK key becomes its
// ReturnId and the result is true. The window is freed in both cases.
bool OpenSpravLookup(const QString& formName, QVariant& key, const TLookupFormOpener& open);

// Asks for a file name (folder, suggested name); empty when cancelled.
using TSaveFileChooser =
    std::function<QString(const QString& folder, const QString& fileName, const QStringList& filters)>;
bool IsBlobField(const TClientDataSet& ds, const QString& fieldName);
QStringList BlobFileFilters();
// Writes the blob field of the current row to a file the user chooses; the chosen name, or
// empty. Throws EDatabaseError when the field is empty.
QString SaveBlobFieldAs(TClientDataSet& ds, const QString& fieldName, const QString& fileName,
                        const QString& folder, const TSaveFileChooser& choose = {});
// The same without asking when a file name is given: folder (the program's when empty) + name.
QString SaveBlobFieldToFile(TClientDataSet& ds, const QString& fieldName, const QString& fileName,
                            const QString& folder, const TSaveFileChooser& choose = {});
