/*
 * Edits one species group or species: its codes, names, validity dates, the piece-method flag and
 * the weight coefficient, under a parent named by the caller's pParentName property. The
 * constructor applies stored form settings, falls back to wood_group_type_id as the key and binds
 * most editors to fields through AddEditor; the parent text and the piece-method combo are filled
 * by hand. InitCard reads piece_method from the list's current row in work mode 1, and OnNewRecord
 * seeds the dates. Save checks the required fields and the date range before sending SaveParams to
 * wood_group_types_set.
 */
#include "ufrmWoodGroupTypesAdd.h"

#include "TClientDataSet.h"
#include "uEditors.h"
#include "uExchDBData.h"
#include "uForestParams.h"
#include "uForestTreeCard.h"
#include "uListFilter.h"
#include "uResource.h"
#include "ufmBaseGrid.h"

#include <QFormLayout>

namespace {
// The items of the piece method's combo.
constexpr int kPieceYes = 0;
// These indexes must follow the combo's item order, "Да" then "Нет"; InitCard sets the combo
// through them and SaveParams reads it through them.
constexpr int kPieceNo = 1;
} // namespace

TfrmWoodGroupTypesAdd::TfrmWoodGroupTypesAdd(const TFormArgs& args)
    : TfmBaseGridCard(args)
    , edParent(new TTextEdit(this))
    , edProductCode(new TTextEdit(this))
    , edCode(new TTextEdit(this))
    , edShortName(new TTextEdit(this))
    , edFullName(new TTextEdit(this))
    , deDateOn(new TDateEdit(this))
    , deDateOff(new TDateEdit(this))
    , cbPieceMethod(new TComboBox(this))
    , seKoefWeight(new TSpinEdit(this)) {
    setWindowTitle(QStringLiteral("Порода древесины"));
    if (const TResource* r = TResource::Instance(); r && !r->GetFormSettings(FFormName).isEmpty())
        GetSettingForm(r->GetFormSettings(FFormName));
    // The key falls back to wood_group_type_id only when the form settings left it empty.
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("wood_group_type_id");
    edParent->setObjectName(QStringLiteral("edParent"));
    edParent->setReadOnly(true);
    edProductCode->setObjectName(QStringLiteral("edProductCode"));
    edProductCode->setMaxLength(20);
    edCode->setObjectName(QStringLiteral("edCode"));
    edCode->setMaxLength(20);
    edShortName->setObjectName(QStringLiteral("edShortName"));
    edShortName->setMaxLength(100);
    edFullName->setObjectName(QStringLiteral("edFullName"));
    edFullName->setMaxLength(250);
    // These four texts go into the "~"-joined value list of SaveParams, so each of these editors
    // is passed to KeepOutListSeparator.
    for (TTextEdit* e : {edProductCode, edCode, edShortName, edFullName})
        KeepOutListSeparator(e);
    deDateOn->setObjectName(QStringLiteral("deDateOn"));
    deDateOff->setObjectName(QStringLiteral("deDateOff"));
    cbPieceMethod->setObjectName(QStringLiteral("cbPieceMethod"));
    cbPieceMethod->addItems({QStringLiteral("Да"), QStringLiteral("Нет")});
    seKoefWeight->setObjectName(QStringLiteral("seKoefWeight"));
    seKoefWeight->setRange(0, 10000);
    seKoefWeight->setDecimals(3);
    seKoefWeight->setSingleStep(0.01);
    FEditors->addRow(QStringLiteral("Группа пород:"), edParent);
    edParent->setAccessibleName(QStringLiteral("Группа пород"));
    AddEditor(QStringLiteral("Код продукта:"), edProductCode, QStringLiteral("product_code"));
    AddEditor(QStringLiteral("Код группы пород:"), edCode, QStringLiteral("code"));
    AddEditor(QStringLiteral("Краткое наименование:"), edShortName, QStringLiteral("short_name"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Полное наименование:"), edFullName, QStringLiteral("full_name"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Дата начала действия:"), deDateOn, QStringLiteral("date_on"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Дата окончания действия:"), deDateOff, QStringLiteral("date_off"));
    // The end date is optional, so it gets a button that clears it back to no date.
    SetEditButtons(deDateOff, {TEditButtonKind::bkGlyph}, {CreateClearAction(deDateOff)});
    // The combo shows "Да"/"Нет" for the flag: filled and read here, not through a binding that
    // would take the flag for an item number.
    FEditors->addRow(QStringLiteral("Поштучный метод:"), cbPieceMethod);
    cbPieceMethod->setAccessibleName(QStringLiteral("Поштучный метод"));
    AddEditor(QStringLiteral("Коэффициент веса:"), seKoefWeight, QStringLiteral("koef_weight"));
    resize(560, 330);
}

void TfrmWoodGroupTypesAdd::InitCard(int workMode, TDBData* listData) {
    TfmBaseGridCard::InitCard(workMode, listData);
    bool piece = false;
    // Only work mode 1 with a list and a data set reads the flag. Any other mode, a missing
    // piece_method column, no current row or a null cell leaves the combo on "Нет".
    if (workMode == 1 && listData && listData->DataSet()) {
        const TClientDataSet* ds = listData->DataSet();
        const int col = ds->FieldDefs().IndexOf(QStringLiteral("piece_method"));
        if (col >= 0 && ds->CurrentRow() >= 0 && !ds->CellIsNull(ds->CurrentRow(), col)) {
            const QVariant v = ds->CellValue(ds->CurrentRow(), col);
            // A Bool cell is taken as it is; a cell of any other type goes through StrIsTrue on
            // its text.
            piece = v.typeId() == QMetaType::Bool ? v.toBool() : StrIsTrue(v.toString());
        }
    }
    cbPieceMethod->setCurrentIndex(piece ? kPieceYes : kPieceNo);
}

void TfrmWoodGroupTypesAdd::OnNewRecord() {
    // A new record starts valid from the server's today at midnight and has no end date.
    deDateOn->setEditValue(ServerToday().startOfDay());
    deDateOff->setEditValue(QVariant());
}

void TfrmWoodGroupTypesAdd::showEvent(QShowEvent* event) {
    // The property is read at each show, so the text follows whatever the caller set before
    // showing the card; an empty name shows "Отсутствует".
    const QString parent = property("pParentName").toString();
    edParent->setText(parent.isEmpty() ? QStringLiteral("Отсутствует") : parent);
    TfmBaseGridCard::showEvent(event);
}

QStringList TfrmWoodGroupTypesAdd::SaveParams() const {
    // An empty spin edit yields no value and is sent as an empty item; otherwise the weight goes
    // as ThreeDecimals of it.
    const std::optional<double> weight = seKoefWeight->value();
    // A required field first: a value list beginning with an empty value would begin with "~".
    return {KeyParam(), TfmBaseGrid::Token(),
            QStringLiteral("short_name~full_name~product_code~code~parent_id~date_on~date_off~piece_method~"
                           "koef_weight"),
            QStringList{
                EditorText(edShortName), EditorText(edFullName), EditorText(edProductCode),
                EditorText(edCode), TreeCardParent(this), TreeDateValue(deDateOn), TreeDateValue(deDateOff),
                cbPieceMethod->currentIndex() == kPieceYes ? QStringLiteral("true") : QStringLiteral("false"),
                weight ? ThreeDecimals(*weight) : QString()}
                .join(u'~')};
}

// The checks run in order and short-circuit. A missing required field stops before the date check,
// and any failed check sends nothing.
bool TfrmWoodGroupTypesAdd::Save() {
    return CheckRequired() && CheckOpenDateRange(deDateOn, deDateOff) &&
           SaveThrough(QStringLiteral("wood_group_types_set"), SaveParams());
}
