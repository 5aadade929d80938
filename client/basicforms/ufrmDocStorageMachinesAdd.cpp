/*
 * The card of one vehicle row of a storage document. The constructor builds the editors and binds
 * each to its field; InitCard fills the organisation and employee lookups through
 * cmb_organizations_get and employees_get before the base card takes the row. Save has two paths.
 * Used on its own, the card sends the row at once through doc_storage_machines_set. Embedded, it
 * writes the editors into the list's row and posts it there, and the document card sends it later.
 * Both paths also fill the row's display-only columns through WriteDisplayNames. FOrganizations
 * and FEmployees keep the server answers alive while the four lookup models show their rows, so
 * the destructor detaches the models first.
 */
#include "ufrmDocStorageMachinesAdd.h"

#include "TClientDataSet.h"
#include "TDataSetModel.h"
#include "uEditors.h"
#include "uFormFactory.h"
#include "uListLookup.h"
#include "uMessages.h"
#include "ufmBaseGrid.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

#include <memory>

namespace {

// Lays the editor out with stretch 1 and one tool button per action, with no margins, so the row
// lines up with plain editors. Each button shows the action's short iconText, such as "…" or "×",
// and takes the long text as its accessible name, because the glyph alone says nothing to a screen
// reader.
QWidget* WithButtons(QWidget* parent, QWidget* editor, const QList<QAction*>& actions) {
    auto* row = new QWidget(parent);
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(editor, 1);
    for (QAction* a : actions) {
        auto* b = new QToolButton(row);
        b->setDefaultAction(a);
        b->setText(a->iconText());
        b->setAccessibleName(a->text());
        box->addWidget(b);
    }
    return row;
}

// Makes a choose or clear action: text is the full description, which WithButtons uses as the
// accessible name, and iconText is the glyph the button shows.
QAction* ButtonAction(QObject* owner, const QString& text, const QString& iconText) {
    auto* a = new QAction(text, owner);
    a->setIconText(iconText);
    return a;
}

// The text a lookup shows for its chosen row; empty without a choice.
QString ChosenText(const TLookupComboBox* editor) {
    // Both a missing value and a null one count as no choice. The clear buttons set QVariant(), so
    // a cleared lookup gives an empty text, and WriteDisplayNames then falls back to the typed
    // editor.
    return editor->editValue().isValid() && !editor->editValue().isNull() ? editor->currentText() : QString();
}

// An empty text clears the field to null instead of storing an empty string. A field the data set
// lacks is skipped without error.
void SetText(TClientDataSet& ds, const QString& field, const QString& text) {
    if (TField* f = ds.FindField(field)) {
        if (text.isEmpty())
            f->Clear();
        else
            f->SetAsString(text);
    }
}

} // namespace

TfrmDocStorageMachinesAdd::TfrmDocStorageMachinesAdd(const TFormArgs& args)
    : TfmBaseGridCard(args)
    , beDocStorage(new TButtonEdit(this))
    , lcbEmployeeDrive(new TLookupComboBox(this))
    , edEmployeeDrive(new TTextEdit(this))
    , edNumberMachine(new TTextEdit(this))
    , edNumberTrailer(new TTextEdit(this))
    , edDischargePlace(new TTextEdit(this))
    , edLabelNumber(new TTextEdit(this))
    , lcbShipper(new TLookupComboBox(this))
    , lcbCarrier(new TLookupComboBox(this))
    , lcbConsignee(new TLookupComboBox(this))
    , edConsignee(new TTextEdit(this))
    , FShipperModel(new TDataSetModel(nullptr, this))
    , FCarrierModel(new TDataSetModel(nullptr, this))
    , FConsigneeModel(new TDataSetModel(nullptr, this))
    , FEmployeeModel(new TDataSetModel(nullptr, this)) {
    setWindowTitle(QStringLiteral("Транспортное средство"));
    // When the card description names no key field, doc_storage_machine_id is used; it is the key
    // that SaveCard and WriteEditorsToRow work with.
    ReadCardDescription(100212);
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("doc_storage_machine_id");

    beDocStorage->setObjectName(QStringLiteral("beDocStorage"));
    // Read-only because a document comes only from ChooseDocument, through the button next to the
    // editor.
    beDocStorage->setReadOnly(true);
    connect(beDocStorage->addButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                    QStringLiteral("Выбрать складской документ"), 0),
            &QAction::triggered, this, [this] { Guard([this] { ChooseDocument(); }); });
    lcbEmployeeDrive->setObjectName(QStringLiteral("lcbEmployeeDrive"));
    edEmployeeDrive->setObjectName(QStringLiteral("edEmployeeDrive"));
    edEmployeeDrive->setMaxLength(300);
    edNumberMachine->setObjectName(QStringLiteral("edNumberMachine"));
    edNumberMachine->setMaxLength(20);
    edNumberTrailer->setObjectName(QStringLiteral("edNumberTrailer"));
    edNumberTrailer->setMaxLength(20);
    edDischargePlace->setObjectName(QStringLiteral("edDischargePlace"));
    edDischargePlace->setMaxLength(300);
    edLabelNumber->setObjectName(QStringLiteral("edLabelNumber"));
    edLabelNumber->setMaxLength(50);
    lcbShipper->setObjectName(QStringLiteral("lcbShipper"));
    lcbCarrier->setObjectName(QStringLiteral("lcbCarrier"));
    lcbConsignee->setObjectName(QStringLiteral("lcbConsignee"));
    edConsignee->setObjectName(QStringLiteral("edConsignee"));
    edConsignee->setMaxLength(300);

    // The label and the row are kept so that SetInner can hide them: an embedded card belongs to
    // the document card's own document.
    FDocLabel = AddEditor(QStringLiteral("Складской документ:"), beDocStorage, QString());
    FDocRow = beDocStorage;

    QAction* chooseDriver = ButtonAction(this, QStringLiteral("Выбрать водителя"), QStringLiteral("…"));
    QAction* clearDriver = ButtonAction(this, QStringLiteral("Очистить водителя"), QStringLiteral("×"));
    connect(chooseDriver, &QAction::triggered, this, [this] { Guard([this] { ChooseDriver(); }); });
    // Clearing gives a null value, so ChosenText is empty and the typed driver name takes its
    // place in the list.
    connect(clearDriver, &QAction::triggered, this, [this] { lcbEmployeeDrive->setEditValue(QVariant()); });
    // The row added here is the wrapper widget, so it gets no field name; the binding to
    // employee_drive_id is put on the lookup itself just below.
    AddEditor(QStringLiteral("Водитель (справочник):"),
              WithButtons(this, lcbEmployeeDrive, {chooseDriver, clearDriver}), QString());
    lcbEmployeeDrive->setAccessibleName(QStringLiteral("Водитель (справочник)"));
    FieldBinding::setFieldName(lcbEmployeeDrive, QStringLiteral("employee_drive_id"));
    AddEditor(QStringLiteral("Водитель (другое):"), edEmployeeDrive, QStringLiteral("employee_drive"));
    AddEditor(QStringLiteral("Транспортное средство(гос. номер)"), edNumberMachine,
              QStringLiteral("number_machine"));
    AddEditor(QStringLiteral("Прицеп (гос. номер)"), edNumberTrailer, QStringLiteral("number_trailer"));
    // Required: CheckRequired in Save refuses an empty place of discharge. The same editor is
    // passed to SaveCard on the stand-alone path.
    AddEditor(QStringLiteral("Место разгрузки:"), edDischargePlace, QStringLiteral("discharge_place"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Бирка для прицепа: "), edLabelNumber, QStringLiteral("label_number"));

    // Builds one organisation row, with choose and clear actions and the lookup bound to its
    // field. The accessible name is the caption without colons and spaces at the ends, e.g.
    // "Грузоотправитель:" becomes "Грузоотправитель".
    const auto addOrganization = [this](const QString& caption, TLookupComboBox* editor, const QString& field,
                                        const QString& what) {
        QAction* choose = ButtonAction(this, QStringLiteral("Выбрать ") + what, QStringLiteral("…"));
        QAction* clear = ButtonAction(this, QStringLiteral("Очистить ") + what, QStringLiteral("×"));
        connect(choose, &QAction::triggered, this,
                [this, editor] { Guard([this, editor] { ChooseOrganization(editor); }); });
        connect(clear, &QAction::triggered, this, [editor] { editor->setEditValue(QVariant()); });
        AddEditor(caption, WithButtons(this, editor, {choose, clear}), QString());
        editor->setAccessibleName(QString(caption).remove(u':').trimmed());
        FieldBinding::setFieldName(editor, field);
    };
    addOrganization(QStringLiteral("Грузоотправитель:"), lcbShipper,
                    QStringLiteral("organization_shipper_id"), QStringLiteral("грузоотправителя"));
    addOrganization(QStringLiteral("Грузоперевозчик:"), lcbCarrier,
                    QStringLiteral("organization_trans_customer_id"), QStringLiteral("грузоперевозчика"));
    addOrganization(QStringLiteral("Грузополучатель (справочник):"), lcbConsignee,
                    QStringLiteral("organization_consignee_id"), QStringLiteral("грузополучателя"));
    AddEditor(QStringLiteral("Грузополучатель (другое):"), edConsignee,
              QStringLiteral("organization_consignee"));
    resize(620, 240);
}

TfrmDocStorageMachinesAdd::~TfrmDocStorageMachinesAdd() {
    // The answers in FOrganizations and FEmployees are members and are destroyed before the
    // QObject base deletes the child models, so each model is detached first and never points at a
    // freed set.
    for (TDataSetModel* m : {FShipperModel, FCarrierModel, FConsigneeModel, FEmployeeModel})
        m->setDataSet(nullptr);
}

void TfrmDocStorageMachinesAdd::SetInner(bool inner, int docStorageId) {
    // The document id is stored in both modes: embedded, it is the document card's id, 0 for a
    // document not saved yet, and WriteDisplayNames writes only a positive one.
    FInner = inner;
    FDocStorageId = docStorageId;
    // Embedded, the document is the card's own and not chosen here.
    FDocLabel->setVisible(!inner);
    FDocRow->setVisible(!inner);
}

void TfrmDocStorageMachinesAdd::SetDocument(int docStorageId, const QString& numberDoc) {
    // The number is kept too, because WriteDisplayNames copies it into the row's number_doc.
    FDocStorageId = docStorageId;
    FNumberDoc = numberDoc;
    beDocStorage->setText(numberDoc);
}

void TfrmDocStorageMachinesAdd::LoadLookups() {
    // Reads the organisations that are neither deleted nor blocked: the field, value and operator
    // lists pair up along their "~" separators.
    auto organizations = ExecFunc(
        QStringLiteral("cmb_organizations_get"),
        {TfmBaseGrid::Token(), QStringLiteral("A.is_deleted~A.is_blocked"), QStringLiteral("false~false"),
         QStringLiteral("=~="), QStringLiteral("~FALSE"), QStringLiteral("~True"), QStringLiteral("~NULL")});
    // When the call fails or its set is not active, the old rows and FOrganizations stay as they
    // were.
    if (organizations && organizations->DataSet() && organizations->DataSet()->Active()) {
        for (auto [editor, model] :
             {std::pair{lcbShipper, FShipperModel}, std::pair{lcbCarrier, FCarrierModel},
              std::pair{lcbConsignee, FConsigneeModel}}) {
            // The chosen id is held across the swap of rows and set again afterwards, so reloading
            // does not lose the user's choice.
            const QVariant chosen = editor->editValue();
            TfmBaseGrid::SetLookupRows(editor, model, organizations->DataSet(),
                                       QStringLiteral("organization_id"), QStringLiteral("short_name"),
                                       {QStringLiteral("short_name"), QStringLiteral("unp")},
                                       {QStringLiteral("Организация"), QStringLiteral("УНП")});
            editor->setEditValue(chosen);
        }
        // The answer is moved in only after all three models point at its set, and the answer
        // replaced here is released.
        FOrganizations = std::move(organizations);
    }
    auto employees =
        ExecFunc(QStringLiteral("employees_get"), {TfmBaseGrid::Token(), QString(), QString(), QString()});
    // Only a usable answer replaces the employee rows, as for the organisations.
    if (employees && employees->DataSet() && employees->DataSet()->Active()) {
        const QVariant chosen = lcbEmployeeDrive->editValue();
        TfmBaseGrid::SetLookupRows(lcbEmployeeDrive, FEmployeeModel, employees->DataSet(),
                                   QStringLiteral("employee_id"), QStringLiteral("fio"),
                                   {QStringLiteral("fio"), QStringLiteral("post_name")},
                                   {QStringLiteral("Сотрудник"), QStringLiteral("Должность")});
        lcbEmployeeDrive->setEditValue(chosen);
        FEmployees = std::move(employees);
    }
}

void TfrmDocStorageMachinesAdd::InitCard(int workMode, TDBData* listData) {
    // Filled before the base InitCard runs, so the lookups already hold their rows by then.
    LoadLookups();
    TfmBaseGridCard::InitCard(workMode, listData);
    if (workMode == 0)
        setWindowTitle(QStringLiteral("Добавление"));
    // In edit mode a stand-alone card takes its document from the list's current row. An embedded
    // card keeps the id given by SetInner.
    if (workMode == 1 && listData && listData->DataSet()) {
        const TClientDataSet& ds = *listData->DataSet();
        const TField* doc = ds.FindField(QStringLiteral("doc_storage_id"));
        const TField* number = ds.FindField(QStringLiteral("number_doc"));
        if (!FInner && doc && !doc->IsNull())
            SetDocument(doc->AsInteger(), number ? number->AsString() : QString());
    }
    TakeEditorSnapshot();
}

void TfrmDocStorageMachinesAdd::ChooseDocument() {
    // Opened as a chooser starting at the current document. The unique_ptr deletes the form when
    // the method returns, after its return values are read.
    std::unique_ptr<QWidget> form(CreateFormByName(QStringLiteral("TfrmDocsStorages"),
                                                   QStringLiteral("frmDocsStorages"), this, {}, FDocStorageId,
                                                   false, true));
    auto* list = dynamic_cast<TfmBaseGrid*>(form.get());
    // A cancelled list, a form that is not a grid, or no positive id leave the document unchanged.
    if (!list || list->ShowModal() != QDialog::Accepted || list->ReturnId() <= 0)
        return;
    SetDocument(list->ReturnId(), list->ReturnValueByName(0, QStringLiteral("number_doc")).toString());
}

void TfrmDocStorageMachinesAdd::ChooseOrganization(TLookupComboBox* editor) {
    const QVariant id =
        OpenListLookup(this, QStringLiteral("TfrmOrganizations"), QStringLiteral("frmOrganizations"),
                       editor->editValue(), [](QWidget* list) { list->setProperty("pIsPermitsOrg", true); });
    if (!id.isValid())
        return;
    // A chosen organisation the rows do not hold yet (a new one) is read with them.
    LoadLookups();
    editor->setEditValue(id);
}

void TfrmDocStorageMachinesAdd::ChooseDriver() {
    const QVariant id = OpenListLookup(this, QStringLiteral("TfrmEmployees"), QStringLiteral("frmEmployees"),
                                       lcbEmployeeDrive->editValue());
    if (!id.isValid())
        return;
    // As for organisations, the rows are read again so that a driver just added to the list is
    // among them.
    LoadLookups();
    lcbEmployeeDrive->setEditValue(id);
}

void TfrmDocStorageMachinesAdd::WriteDisplayNames(TDBData& data) const {
    TClientDataSet* ds = data.DataSet();
    // Without an active set or a current row there is nothing to write to.
    if (!ds || !ds->Active() || ds->CurrentRow() < 0)
        return;
    // A document id of 0 (the embedded card of a new document) leaves doc_storage_id alone; the
    // list's SaveForDocument writes it later. An embedded card has no number, so number_doc is
    // written only when one is known.
    if (FDocStorageId > 0) {
        if (TField* f = ds->FindField(QStringLiteral("doc_storage_id")))
            f->SetAsInteger(FDocStorageId);
        if (!FNumberDoc.isEmpty())
            SetText(*ds, QStringLiteral("number_doc"), FNumberDoc);
    }
    SetText(*ds, QStringLiteral("organization_shipper_name"), ChosenText(lcbShipper));
    SetText(*ds, QStringLiteral("organization_trans_customer_name"), ChosenText(lcbCarrier));
    SetText(*ds, QStringLiteral("machine_name"), EditorText(edNumberMachine));
    const QString driver = ChosenText(lcbEmployeeDrive);
    // The chosen employee's name wins; without one, the typed name is shown, and with neither the
    // field is cleared.
    SetText(*ds, QStringLiteral("employee_drive_name"),
            driver.isEmpty() ? EditorText(edEmployeeDrive) : driver);
    const QString consignee = ChosenText(lcbConsignee);
    SetText(*ds, QStringLiteral("organization_consignee_name"),
            consignee.isEmpty() ? EditorText(edConsignee) : consignee);
    SetText(*ds, QStringLiteral("label_number"), EditorText(edLabelNumber));
}

bool TfrmDocStorageMachinesAdd::Save() {
    // Required fields are checked first, then the document: a stand-alone vehicle cannot be saved
    // without one.
    if (!CheckRequired())
        return false;
    if (!FInner && FDocStorageId <= 0) {
        RequireFilled(beDocStorage);
        return false;
    }
    TDBData* data = ListData();
    if (!data || !data->DataSet() || !data->DataSet()->Active())
        return false;
    const auto names = [this](TDBData& d) { WriteDisplayNames(d); };
    // Stand-alone: SaveCard sends the row through doc_storage_machines_set and is given the step
    // that fills the display names.
    if (!FInner)
        return SaveCard(data, QStringLiteral("doc_storage_machines_set"), {edDischargePlace}, names);
    // Embedded: into the row and the queue only; the document card sends it with the document.
    AddImeName(this);
    WriteEditorsToRow(this, *data, WorkMode() == 0 ? 1 : 0, FFormInfo.keyfield);
    TClientDataSet* ds = data->DataSet();
    // Edit and Post wrap the display names, so they land in the same row that WriteEditorsToRow
    // filled.
    ds->Edit();
    names(*data);
    ds->Post();
    FDataModify = false;
    // Closes the card as accepted; FDataModify was just cleared because its changes now live in
    // the list's row.
    accept();
    return true;
}
