/*
 * Keeps a table from editor kind names to factories that build a new editor widget under a given
 * parent. Every name is trimmed and lower-cased on registration, lookup and creation, so "
 * DateEdit " and "dateedit" reach the same entry. standard() builds a registry from the editor
 * classes in uEditors and returns it by value. Each editor is entered under both its short name
 * and its property class name.
 */
#include "uEditorRegistry.h"

#include "uEditors.h"

void TEditorRegistry::registerKind(const QString& kind, Factory factory) {
    // QHash::insert overwrites an existing key, so a later registration of the same normalized
    // name replaces the earlier factory.
    FFactories.insert(kind.trimmed().toLower(), std::move(factory));
}

bool TEditorRegistry::contains(const QString& kind) const {
    return FFactories.contains(kind.trimmed().toLower());
}

QWidget* TEditorRegistry::create(const QString& kind, QWidget* parent) const {
    const auto it = FFactories.constFind(kind.trimmed().toLower());
    // An unknown name gives nullptr. Otherwise the stored factory builds the widget and parents
    // it.
    return it == FFactories.cend() ? nullptr : (*it)(parent);
}

QStringList TEditorRegistry::kinds() const {
    // The keys are the normalized names, so property class names come back lower-cased, e.g.
    // "tcxdateeditproperties". Sorting gives a stable order, which QHash iteration does not.
    QStringList out = FFactories.keys();
    out.sort();
    return out;
}

namespace {

// Wraps "new T(parent)" so that each table row needs no lambda of its own. T must have a
// constructor that takes a QWidget* parent.
template <typename T> TEditorRegistry::Factory make() {
    return [](QWidget* parent) -> QWidget* { return new T(parent); };
}

} // namespace

TEditorRegistry TEditorRegistry::standard() {
    TEditorRegistry r;
    const struct {
        const char* kind;
        const char* propertyClass;
        Factory factory;
    } table[] = {
        {"textedit", "TcxTextEditProperties", make<TTextEdit>()},
        {"spinedit", "TcxSpinEditProperties", make<TSpinEdit>()},
        {"calcedit", "TcxCalcEditProperties", make<TSpinEdit>()},
        {"currencyedit", "TcxCurrencyEditProperties",
         [](QWidget* parent) -> QWidget* {
             // Currency is a spin edit with two decimals. Its editValue therefore returns a
             // double, where a plain spin edit with 0 decimals rounds to qlonglong.
             auto* e = new TSpinEdit(parent);
             e->setDecimals(2);
             return e;
         }},
        {"maskedit", "TcxMaskEditProperties", make<TMaskEdit>()},
        {"dateedit", "TcxDateEditProperties", make<TDateEdit>()},
        {"datetimeedit", "TcxDateTimeEditProperties", make<TDateTimeEdit>()},
        {"buttonedit", "TcxButtonEditProperties", make<TButtonEdit>()},
        {"lookupcombobox", "TcxLookupComboBoxProperties", make<TLookupComboBox>()},
        {"combobox", "TcxComboBoxProperties", make<TComboBox>()},
        {"enhancedcombobox", "TcxMRUEditProperties", make<TEnhancedComboBox>()},
        {"imagecombobox", "TcxImageComboBoxProperties", make<TImageComboBox>()},
        {"checkcombobox", "TcxCheckComboBoxProperties", make<TCheckComboBox>()},
        {"richedit", "TcxRichEditProperties", make<TRichEdit>()},
        {"memo", "TcxMemoProperties", make<TMemo>()},
        {"checkbox", "TcxCheckBoxProperties", make<TCheckEdit>()},
        {"datalabel", "TcxLabelProperties", make<TDataLabel>()},
    };
    // Each row adds two entries that share one factory. Because registerKind lower-cases, form
    // descriptions may spell either name in any case.
    for (const auto& row : table) {
        r.registerKind(QLatin1String(row.kind), row.factory);
        r.registerKind(QLatin1String(row.propertyClass), row.factory);
    }
    return r;
}
