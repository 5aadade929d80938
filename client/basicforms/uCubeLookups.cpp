/*
 * Binds the cubature editors to their lookups. Three reference views share one pattern through
 * BindBook, while species uses its own lookup class with a glyph button and a clear action.
 */
#include "uCubeLookups.h"

#include "uEditors.h"
#include "uForestChoosers.h"
#include "uKartUtils.h"
#include "uLookupBinding.h"
#include "uSpeciesLookup.h"

namespace {

void BindBook(TLookupComboBox* editor, const QString& view, const QString& key, const QString& caption,
              const QString& book) {
    // Each of the three shows only short_name under the given caption, keyed by key, with a clear
    // button.
    BindLookup(editor, SpravList(view),
               {key, QStringLiteral("short_name"), {QStringLiteral("short_name")}, {caption}},
               TLookupClear::Button);
    AddBookChooser(editor, book);
    editor->setMinimumWidth(140);
}

} // namespace

void BindCubeLookups(TfmBaseForm* form, const TCubeLookupEditors& editors) {
    BindBook(editors.length, QStringLiteral("v_lengths"), QStringLiteral("length_id"),
             QStringLiteral("Длина"), QStringLiteral("frmLength"));
    BindBook(editors.diam, QStringLiteral("v_wood_diams"), QStringLiteral("wood_diam_id"),
             QStringLiteral("Диаметр"), QStringLiteral("frmWoodDiams"));
    BindBook(editors.whipClass, QStringLiteral("v_wood_whip_classes"), QStringLiteral("wood_whip_class_id"),
             QStringLiteral("Разряд хлыста"), QStringLiteral("frmWhipClasses"));
    // Species is bound through TSpeciesLookup instead of BindLookup, so its clear action is added
    // by hand next.
    new TSpeciesLookup(form, editors.species);
    SetEditButtons(editors.species, {TEditButtonKind::bkGlyph}, {CreateClearAction(editors.species)});
    AddSpeciesChooser(editors.species);
    editors.species->setMinimumWidth(160);
}
