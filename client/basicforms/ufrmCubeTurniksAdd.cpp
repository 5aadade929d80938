/*
 * Edits one cubature row: a category radio pair, the volume, four lookups bound like those of the
 * list, and the whip length limits. InitCard takes an edited row's category from its whip class.
 * OnNewRecord takes it from the "cubeCategory" property of the nearest owner that has one. Save
 * checks the required editors and the category's own fields, then sends SaveParams through
 * cubeturniks_set.
 */
#include "ufrmCubeTurniksAdd.h"

#include "uCubeLookups.h"
#include "uEditors.h"
#include "uExchDBData.h"
#include "uForestParams.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmBaseGrid.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QRadioButton>

namespace {

// Lengths run from 0 to 100 in steps of 0.5 with two decimals, the precision SaveParams sends them
// with.
void SetupLength(TSpinEdit* editor, const QString& name) {
    editor->setObjectName(name);
    editor->setRange(0, 100);
    editor->setDecimals(2);
    editor->setSingleStep(0.5);
}

} // namespace

TfrmCubeTurniksAdd::TfrmCubeTurniksAdd(const TFormArgs& args)
    : TfmBaseGridCard(args)
    , rbRoundWood(new QRadioButton(QStringLiteral("Лесоматериалы круглые"), this))
    , rbWhips(new QRadioButton(QStringLiteral("Хлысты"), this))
    , seVolume(new TSpinEdit(this))
    , lcbSpecies(new TLookupComboBox(this))
    , lcbLength(new TLookupComboBox(this))
    , lcbDiam(new TLookupComboBox(this))
    , lcbWhipClass(new TLookupComboBox(this))
    , seMinLength(new TSpinEdit(this))
    , seMaxLength(new TSpinEdit(this)) {
    setWindowTitle(QStringLiteral("Объем лесоматериала"));
    // Stored form settings are applied only when the resource exists and holds a non-empty entry
    // for this form.
    if (const TResource* r = TResource::Instance(); r && !r->GetFormSettings(FFormName).isEmpty())
        GetSettingForm(r->GetFormSettings(FFormName));
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("cubeturnik_id");
    rbRoundWood->setObjectName(QStringLiteral("rbRoundWood"));
    rbWhips->setObjectName(QStringLiteral("rbWhips"));
    // The group makes the two radios exclusive, so checking round wood below leaves exactly one
    // category checked.
    auto* group = new QButtonGroup(this);
    group->addButton(rbRoundWood);
    group->addButton(rbWhips);
    rbRoundWood->setChecked(true);
    auto* category = new QWidget(this);
    category->setObjectName(QStringLiteral("pnCategory"));
    auto* row = new QHBoxLayout(category);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(rbRoundWood);
    row->addWidget(rbWhips);
    row->addStretch();
    FEditors->addRow(QStringLiteral("Категория:"), category);

    seVolume->setObjectName(QStringLiteral("seVolume"));
    // The volume runs from 0 to 1000 with three decimals, the precision SaveParams sends.
    seVolume->setRange(0, 1000);
    seVolume->setDecimals(3);
    seVolume->setSingleStep(0.001);
    lcbSpecies->setObjectName(QStringLiteral("lcbSpecies"));
    lcbLength->setObjectName(QStringLiteral("lcbLength"));
    lcbDiam->setObjectName(QStringLiteral("lcbDiam"));
    lcbWhipClass->setObjectName(QStringLiteral("lcbWhipClass"));
    SetupLength(seMinLength, QStringLiteral("seMinLength"));
    SetupLength(seMaxLength, QStringLiteral("seMaxLength"));
    BindCubeLookups(this, {lcbLength, lcbDiam, lcbSpecies, lcbWhipClass});
    AddEditor(QStringLiteral("Значение:"), seVolume, QStringLiteral("volume_m3"), TEditorUse::Required);
    AddEditor(QStringLiteral("Порода:"), lcbSpecies, QStringLiteral("wood_group_type_id"));
    AddEditor(QStringLiteral("Длинна:"), lcbLength, QStringLiteral("length_id"));
    AddEditor(QStringLiteral("Диаметр:"), lcbDiam, QStringLiteral("wood_diam_id"));
    AddEditor(QStringLiteral("Разряд хлыста:"), lcbWhipClass, QStringLiteral("wood_whip_class_id"));
    AddEditor(QStringLiteral("Минимальная длина хлыста:"), seMinLength, QStringLiteral("min_whips_length"));
    AddEditor(QStringLiteral("Максимальная длина хлыста:"), seMaxLength, QStringLiteral("max_whips_length"));
    resize(520, 330);
}

bool TfrmCubeTurniksAdd::IsWhips() const {
    return rbWhips->isChecked();
}

void TfrmCubeTurniksAdd::SetWhips(bool whips) {
    (whips ? rbWhips : rbRoundWood)->setChecked(true);
}

void TfrmCubeTurniksAdd::InitCard(int workMode, TDBData* listData) {
    TfmBaseGridCard::InitCard(workMode, listData);
    // A row of whips is the one that names a whip class; the editors were filled from it.
    if (workMode == 1)
        SetWhips(!lcbWhipClass->isNull());
}

void TfrmCubeTurniksAdd::OnNewRecord() {
    // A new row starts in the category the list shows.
    for (const QObject* o = parent(); o; o = o->parent()) {
        const QVariant category = o->property("cubeCategory");
        if (category.isValid()) {
            SetWhips(category.toInt() == 1);
            break;
        }
    }
}

QStringList TfrmCubeTurniksAdd::SaveParams() const {
    const auto number = [](const TSpinEdit* e) {
        // An empty editor is sent as "~NULL"; a value goes with two decimals, e.g. 12.5 becomes
        // "12.50".
        return e->value() ? QString::number(*e->value(), 'f', 2) : QStringLiteral("~NULL");
    };
    // An empty volume is sent as 0 with three decimals; the lookups go in the order species,
    // length, diameter, whip class.
    return {KeyParam(),
            TfmBaseGrid::Token(),
            ThreeDecimals(seVolume->value().value_or(0)),
            GetParamDB(lcbSpecies),
            GetParamDB(lcbLength),
            GetParamDB(lcbDiam),
            GetParamDB(lcbWhipClass),
            number(seMinLength),
            number(seMaxLength)};
}

bool TfrmCubeTurniksAdd::Save() {
    if (!CheckRequired())
        return false;
    // Whips need species and whip class, round wood its length; the && stops at the first editor
    // that fails.
    if (IsWhips() ? !(RequireFilled(lcbSpecies) && RequireFilled(lcbWhipClass)) : !RequireFilled(lcbLength))
        return false;
    // In either category species and whip class are both filled or both empty. For example, round
    // wood with a species but no whip class is refused, and focus goes to the empty whip class.
    if (lcbSpecies->isNull() != lcbWhipClass->isNull()) {
        ShowError(
            QStringLiteral("При заполнении \"Породы\" или \"Разряда хлыста\", оба этих поля должны быть "
                           "заполнены!"),
            QStringLiteral("Неверно введенные данные"));
        (lcbSpecies->isNull() ? lcbSpecies : lcbWhipClass)->setFocus();
        return false;
    }
    return SaveThrough(QStringLiteral("cubeturniks_set"), SaveParams());
}
