/*
 * Card of one supplier number range, with a supplier lookup, two bound editors and an actuality
 * check box, read from form description FormId. InitCard sets up create and edit through the base
 * card and turns delete into a locked view of the row. Save then either deletes through
 * silva.label_supplier_range_del or validates the bounds and sends SaveParams to
 * label_supplier_range_set. The card reads its own suppliers with label_supplier_get and owns
 * those rows in FSuppliers.
 */
#include "ufrmLabelSupplierRangeAdd.h"

#include "TCardDraftKeeper.h"
#include "TClientDataSet.h"
#include "TDataSetModel.h"
#include "uEditors.h"
#include "uMessages.h"
#include "ufmBaseGrid.h"

#include <QAction>
#include <QFormLayout>
#include <QPushButton>

#include <stdexcept>

namespace {

// A bound is the trimmed text with one to nine digits. Nine digits stay below 1e9, well inside the
// toLongLong comparison in CheckNumbers. Example: "123456789" passes, while "1234567890", "" and
// "1 2" fail.
bool IsBound(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 9)
        return false;
    for (const QChar c : t)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

TfrmLabelSupplierRangeAdd::TfrmLabelSupplierRangeAdd(const TFormArgs& args)
    : TfmBaseGridCard(args)
    , lcbSupplier(new TLookupComboBox(this))
    , eNumberFrom(new TTextEdit(this))
    , eNumberTo(new TTextEdit(this))
    , cbIsAct(new TCheckEdit(this))
    , FSuppliersModel(new TDataSetModel(nullptr, this)) {
    setWindowTitle(QStringLiteral("Создание"));
    ReadCardDescription(FormId);
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("label_supplier_range_id");
    // This card keeps no drafts.
    Drafts().SetEnabled(false);
    lcbSupplier->setObjectName(QStringLiteral("lcbSupplier"));
    eNumberFrom->setObjectName(QStringLiteral("eNumberFrom"));
    eNumberTo->setObjectName(QStringLiteral("eNumberTo"));
    cbIsAct->setObjectName(QStringLiteral("cbIsAct"));
    lcbSupplier->setMinimumWidth(300);
    // Nine characters, the same length IsBound allows.
    for (TTextEdit* e : {eNumberFrom, eNumberTo})
        e->setMaxLength(9);
    FSuppliers = ExecFunc(QStringLiteral("label_supplier_get"), {TfmBaseGrid::Token(), QString(), QString()});
    TfmBaseGrid::SetLookupRows(lcbSupplier, FSuppliersModel, FSuppliers ? FSuppliers->DataSet() : nullptr,
                               QStringLiteral("label_supplier_id"), QStringLiteral("label_supplier_name"),
                               {QStringLiteral("label_supplier_name"), QStringLiteral("label_supplier_code")},
                               {QStringLiteral("Наименование поставщика"), QStringLiteral("УНП поставщика")});
    AddEditor(QStringLiteral("Поставщик бирок:"), lcbSupplier, QStringLiteral("label_supplier_id"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Номер с:"), eNumberFrom, QStringLiteral("label_supplier_range_from"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Номер по:"), eNumberTo, QStringLiteral("label_supplier_range_to"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Актуальность:"), cbIsAct, QStringLiteral("label_supplier_range_is_act"));
    resize(480, 200);
}

TfrmLabelSupplierRangeAdd::~TfrmLabelSupplierRangeAdd() {
    // Detaches the model before FSuppliers is freed with the members, for the same reason as in
    // the list form.
    FSuppliersModel->setDataSet(nullptr);
}

void TfrmLabelSupplierRangeAdd::InitCard(int workMode, TDBData* listData) {
    if (workMode == ModeDelete) {
        // Deletion shows the row as editing does, then locks it.
        TfmBaseGridCard::InitCard(1, listData);
        FWorkMode = ModeDelete;
        setWindowTitle(QStringLiteral("Удаление"));
        // Every editor is locked, so the card shows exactly the row being deleted, and the save
        // button carries the delete caption.
        for (QWidget* e : std::initializer_list<QWidget*>{lcbSupplier, eNumberFrom, eNumberTo, cbIsAct})
            e->setEnabled(false);
        actSaveClose->setText(QStringLiteral("Удалить и закрыть"));
        btnSave->setText(actSaveClose->text());
        return;
    }
    TfmBaseGridCard::InitCard(workMode, listData);
    // The actuality row is hidden on create, where SaveParams always sends 1, and shown in other
    // modes.
    FEditors->setRowVisible(cbIsAct, workMode != 0);
    if (workMode == 0)
        cbIsAct->setChecked(true);
    // The snapshot is taken after the create default is set.
    TakeEditorSnapshot();
}

QStringList TfrmLabelSupplierRangeAdd::SaveParams() const {
    QString fields = QStringLiteral("label_supplier_id~label_supplier_range_from~label_supplier_range_to~"
                                    "label_supplier_range_is_act");
    // The values follow the field order. Actuality is forced to "1" in mode 0 and follows the box
    // otherwise. Example: supplier 7, range 100..200, edited and unchecked, gives "7~100~200~0"
    // plus the key.
    QString values = lcbSupplier->editValue().toString() + u'~' + eNumberFrom->text().trimmed() + u'~' +
                     eNumberTo->text().trimmed() + u'~' +
                     (FWorkMode == 0 || cbIsAct->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    // Only editing appends label_supplier_range_id and the current row's id; a create sends no
    // key.
    if (FWorkMode == 1) {
        fields += QStringLiteral("~label_supplier_range_id");
        values += u'~' + LocateID().toString();
    }
    return {TfmBaseGrid::Token(), fields, values};
}

bool TfrmLabelSupplierRangeAdd::CheckNumbers() {
    for (TTextEdit* e : {eNumberFrom, eNumberTo})
        if (!IsBound(e->text())) {
            ShowInfo(QStringLiteral("Номер должен быть целым неотрицательным числом не длиннее 9 цифр."),
                     QStringLiteral("Информация"));
            e->setFocus();
            return false;
        }
    // The bounds are compared as numbers, not text: "90" against "100" would sort wrongly as
    // strings. Equal bounds pass, which makes a range of a single number.
    if (eNumberFrom->text().trimmed().toLongLong() > eNumberTo->text().trimmed().toLongLong()) {
        ShowInfo(QStringLiteral("Не корректно задан диапазон номеров бирок."), QStringLiteral("Информация"));
        eNumberFrom->setFocus();
        return false;
    }
    return true;
}

bool TfrmLabelSupplierRangeAdd::DeleteRange() {
    const auto answer = ExecFunc(QStringLiteral("silva.label_supplier_range_del"),
                                 {TfmBaseGrid::Token(), LocateID().toString()});
    const TClientDataSet* ds = answer ? answer->DataSet() : nullptr;
    QString reason;
    // An error message from the answer comes first. Otherwise r_errcode "0" means the row was
    // deleted, and any other result takes r_errtext as the reason. A missing answer or an empty
    // set falls through to the bare message.
    if (answer && answer->IsError() && !answer->Errors().isEmpty())
        reason = answer->Errors().first().message;
    else if (ds && ds->Active() && !ds->IsEmpty() && ds->FindField(QStringLiteral("r_errcode")) &&
             ds->FieldByName(QStringLiteral("r_errcode"))->AsString() == QLatin1String("0")) {
        FDataModify = false;
        accept();
        return true;
    } else if (ds && ds->Active() && !ds->IsEmpty() && ds->FindField(QStringLiteral("r_errtext")))
        reason = ds->FieldByName(QStringLiteral("r_errtext"))->AsString();
    // The reason is added on a new line only when there is one.
    ShowError(reason.isEmpty() ? QStringLiteral("Запись не удалена!")
                               : QStringLiteral("Запись не удалена!\n") + reason,
              QStringLiteral("Внимание!"));
    return false;
}

bool TfrmLabelSupplierRangeAdd::Save() {
    // Delete mode skips the required and number checks entirely.
    if (FWorkMode == ModeDelete)
        return DeleteRange();
    return CheckRequired() && CheckNumbers() &&
           SaveThrough(QStringLiteral("label_supplier_range_set"), SaveParams());
}
