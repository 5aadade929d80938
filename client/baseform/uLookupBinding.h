#pragma once

// A lookup editor bound to a reference list in one declaration: where the rows come from, which
// field is the key, which one the editor shows, the drop-down's columns and captions, and
// whether the editor has a clear button. The binding fills the editor when the list arrives and
// again after "Обновить справочники", keeping the key the user chose; the editor's value (and so
// GetParamDB) is the chosen key as before.
//
//     BindLookup(lcbApplicationType, SpravList(QStringLiteral("v_application_types")),
//                {QStringLiteral("application_type_id"), QStringLiteral("short_name"),
//                 {QStringLiteral("short_name"), QStringLiteral("full_name")},
//                 {QStringLiteral("Наименование"), QStringLiteral("Полное наименование")}},
//                TLookupClear::Button);

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class TDBData;
class TDataSetModel;
class TLookupComboBox;

// Where a lookup's rows come from.
struct TLookupSource {
    enum class Kind { Common, Sprav };
    Kind kind = Kind::Common;
    // A common list's name without "P" ("dbPoroda"), or a view of silva ("v_application_types").
    QString name;
};

// A common list of the session (TCommonDbData), name without "P".
inline TLookupSource CommonList(const QString& name) {
    return {TLookupSource::Kind::Common, name};
}
// A reference view of silva read through sprav_get by the form itself.
inline TLookupSource SpravList(const QString& viewName) {
    return {TLookupSource::Kind::Sprav, viewName};
}

// What the editor shows of the rows.
struct TLookupColumns {
    QString keyField;
    QString listField;
    // The drop-down's columns (field names) and their captions; no columns means the list field.
    QStringList columns;
    QStringList captions;
};

enum class TLookupClear { None, Button };

class TLookupBinding : public QObject {
    Q_OBJECT
public:
    // Lives as long as the editor (its parent).
    TLookupBinding(TLookupComboBox* editor, TLookupSource source, TLookupColumns columns);
    ~TLookupBinding() override;

    TLookupComboBox* Editor() const { return FEditor; }
    const TLookupSource& Source() const { return FSource; }
    // The rows shown now; nullptr while the list has not arrived.
    TDBData* List() const;
    // Reads a sprav_get view again (a common list is refreshed by whoever owns it).
    void Refresh();

private:
    void Attach(TDBData* list);
    void TakeCommonList(const QString& name);
    void LoadSprav();
    void RememberChoice();
    QVariant WantedKey() const;
    void RestoreChoice();
    void Choose(const QVariant& key);
    void WatchEditorModel();

    TLookupComboBox* FEditor;
    TLookupSource FSource;
    TLookupColumns FColumns;
    TDataSetModel* FModel;
    std::unique_ptr<TDBData> FOwned; // the rows of a sprav_get view
    // The key chosen last, put back once the rows are reloaded.
    QVariant FChosen;
    bool FReloading = false;
    bool FAttaching = false;
    QMetaObject::Connection FAboutToReset;
    QMetaObject::Connection FReset;
};

// Binds editor to its list in one declaration; the binding belongs to the editor.
TLookupBinding* BindLookup(TLookupComboBox* editor, const TLookupSource& source,
                           const TLookupColumns& columns, TLookupClear clear = TLookupClear::None);
