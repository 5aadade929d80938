/*
 * Edits one stacking coefficient: two names, a three-decimal value and an optional species. Save
 * checks the required editors and the upper bound, then passes SaveParams to wood_coefficients_set
 * through SaveThrough. SaveParams orders the values as key, token, short name, full name,
 * coefficient and species.
 */
#include "ufrmWoodCoefficientsAdd.h"

#include "uEditors.h"
#include "uForestChoosers.h"
#include "uForestParams.h"
#include "uMessages.h"
#include "uResource.h"
#include "uSpeciesLookup.h"
#include "ufmBaseGrid.h"

namespace {
// Inclusive bound: 100 passes and 100.001 is refused.
constexpr double kMaxCoefficient = 100.0;
}

TfrmWoodCoefficientsAdd::TfrmWoodCoefficientsAdd(const TFormArgs& args)
    : TfmBaseGridCard(args)
    , edShortName(new TTextEdit(this))
    , edFullName(new TTextEdit(this))
    , seCoefficient(new TSpinEdit(this))
    , lcbSpecies(new TLookupComboBox(this)) {
    setWindowTitle(QStringLiteral("Коэффициент полнодревесности"));
    // Stored settings for this form, when present, are applied before the editors are created and
    // added.
    if (const TResource* r = TResource::Instance(); r && !r->GetFormSettings(FFormName).isEmpty())
        GetSettingForm(r->GetFormSettings(FFormName));
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("wood_coefficient_id");
    edShortName->setObjectName(QStringLiteral("edShortName"));
    // Typing is capped at 100 characters here and 250 for the full name.
    edShortName->setMaxLength(100);
    edFullName->setObjectName(QStringLiteral("edFullName"));
    edFullName->setMaxLength(250);
    seCoefficient->setObjectName(QStringLiteral("seCoefficient"));
    // Typed above 100 the value is refused on saving with its own message, not clamped.
    seCoefficient->setRange(0, 1000);
    seCoefficient->setDecimals(3);
    // The arrows step by hundredths, while three decimals can be typed.
    seCoefficient->setSingleStep(0.01);
    lcbSpecies->setObjectName(QStringLiteral("lcbSpecies"));
    lcbSpecies->setMinimumWidth(220);
    new TSpeciesLookup(this, lcbSpecies);
    AddSpeciesChooser(lcbSpecies);
    AddEditor(QStringLiteral("Краткое наименование:"), edShortName, QStringLiteral("short_name"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Полное наименование:"), edFullName, QStringLiteral("full_name"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Коэффициент:"), seCoefficient, QStringLiteral("value_coefficient"),
              TEditorUse::Required);
    // Species is the only optional editor; an empty choice is sent as whatever GetParamDB gives
    // for no value.
    AddEditor(QStringLiteral("Порода:"), lcbSpecies, QStringLiteral("wood_group_type_id"));
    resize(520, 220);
}

QStringList TfrmWoodCoefficientsAdd::SaveParams() const {
    // An empty coefficient is sent as 0 formatted to three decimals; the key comes before the
    // token.
    return {KeyParam(),
            TfmBaseGrid::Token(),
            ForestTextParam(EditorText(edShortName)),
            ForestTextParam(EditorText(edFullName)),
            ThreeDecimals(seCoefficient->value().value_or(0)),
            GetParamDB(lcbSpecies)};
}

bool TfrmWoodCoefficientsAdd::Save() {
    if (!CheckRequired())
        return false;
    // An empty editor counts as 0 here, after CheckRequired has already run.
    if (seCoefficient->value().value_or(0) > kMaxCoefficient) {
        ShowError(QStringLiteral("Значение коэффициента не должно привышать 100!"), QStringLiteral("Ошибка"));
        seCoefficient->setFocus();
        return false;
    }
    return SaveThrough(QStringLiteral("wood_coefficients_set"), SaveParams());
}
