/*
 * The card of one storage movement document. It builds four tab pages (main editors, vehicles and
 * organisations, movement specification, history) and fills them in InitCard. InitCard sets IsMod
 * to 1 for a new document and 0 for an existing one, and most later steps branch on it.
 * Specification entries come from dialogs created by class name and become rows in FSpec's queue,
 * each tied to an entry by rank and consolidation number; FRank and FDrawn keep both counters
 * across entries. Save checks the balance date and the specification, sends the head once, then
 * the vehicles and the queued operations, and finally writes the row count back into the list.
 */
#include "ufrmDocsStoragesAdd.h"

#include "TCardDraftKeeper.h"
#include "TClientDataSet.h"
#include "TDataSetModel.h"
#include "TQueueSaver.h"
#include "uAcceptanceAct.h"
#include "uCommonDbData.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uFormFactory.h"
#include "uListFilter.h"
#include "uLookupBinding.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmBaseGrid.h"
#include "ufrmDocStorageMachines.h"

#include <QAction>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {

// The text sent in place of a parameter that has no value, as in LoadSpec's unused filters,
// SaveHead's key for a new document and BalanceAllows without a date.
const QString sNullParam = QStringLiteral("~NULL");
const QString sError = QStringLiteral("Ошибка");
// The field that holds a row's queue uid. SaveOperations matches it against the core actions, and
// DeleteCurrentEntry collects it for each row it deletes.
const QString kUid = QStringLiteral("uid");
const QString sWrongInput = QStringLiteral("Неверный ввод");

// The fields of one record of operations_storages_set, in its order; the entry's rank last.
const QStringList kOperationFields = {QStringLiteral("storage_id"),
                                      QStringLiteral("doc_storage_id"),
                                      QStringLiteral("date_storage"),
                                      QStringLiteral("nomenclature_src_id"),
                                      QStringLiteral("consolidation_operation_id"),
                                      QStringLiteral("quantity_pcs"),
                                      QStringLiteral("volume_m3"),
                                      QStringLiteral("number_tag"),
                                      QStringLiteral("operation_visible"),
                                      QStringLiteral("transport_type"),
                                      QStringLiteral("rank")};

// The codes whose documents are only viewed here: their movement is the system's own.
bool IsReadOnlyCode(const QString& code) {
    // Only exact three-character matches count, so any other spelling of a code leaves the
    // document editable.
    return code == QLatin1String("002") || code == QLatin1String("007") || code == QLatin1String("010") ||
           code == QLatin1String("019");
}

// False for null data, a missing or closed set, or a set with no records; callers use it both to
// guard reads of row 0 and to decide whether a list has content.
bool HasRows(const TDBData* data) {
    const TClientDataSet* ds = data ? data->DataSet() : nullptr;
    return ds && ds->Active() && !ds->IsEmpty();
}

// Reads the current row only. It gives an invalid QVariant when the data is null, the set is
// closed, there is no current row, the field is absent or the value is null. Callers use isValid()
// for "no value", and toString() of the invalid result is empty: with FDoc null, LoadStorages
// would send an empty storage key.
QVariant Cell(const TDBData* data, const QString& field) {
    const TClientDataSet* ds = data ? data->DataSet() : nullptr;
    const TField* f = ds && ds->Active() && ds->CurrentRow() >= 0 ? ds->FindField(field) : nullptr;
    return f && !f->IsNull() ? f->Value() : QVariant();
}

// A name the set lacks is skipped without error, so one writer serves sets with different columns.
// An invalid value clears the field to null instead of storing an empty value.
void SetField(TClientDataSet& ds, const QString& name, const QVariant& value) {
    if (TField* f = ds.FindField(name))
        value.isValid() ? f->SetValue(value) : f->Clear();
}

// Only field, caption and width are set; every other column setting keeps its default.
TGridColumn Column(const QString& field, const QString& caption, int width) {
    TGridColumn c;
    c.fieldName = field;
    c.caption = caption;
    c.width = width;
    return c;
}

// String fields get size 1024 and the other types size 0. CreateDataSet at the end leaves the set
// ready for Append and Post at once, as LoadTypes and ShowHistoryRow need.
std::unique_ptr<TClientDataSet> LocalSet(const QList<QPair<QString, TFieldType>>& fields) {
    auto ds = std::make_unique<TClientDataSet>();
    for (const auto& [name, type] : fields)
        ds->FieldDefs().Add(name, type, type == TFieldType::ftString ? 1024 : 0);
    ds->CreateDataSet();
    return ds;
}

// The layout item of an editor: the editor and its caption in the form layout.
void ShowRow(QFormLayout* form, QWidget* editor, bool visible) {
    // A null form is ignored. Otherwise the editor and its caption are hidden or shown together,
    // so FEditors->isRowVisible later reports the same state.
    if (form)
        form->setRowVisible(editor, visible);
}

} // namespace

// Every widget is created parented to the card. The two previous-version models receive
// FPrevious.get() and FPreviousSpec.get(), so those sets must be initialised before the models.
// The other models start without a set and get one when their data is loaded.
TfrmDocsStoragesAdd::TfrmDocsStoragesAdd(const TFormArgs& args)
    : TfmBaseGridCard(args)
    , pcMain(new QTabWidget(this))
    , tsMain(new QWidget(pcMain))
    , tsTransport(new QWidget(pcMain))
    , tsSpec(new QWidget(pcMain))
    , tsHistory(new QWidget(pcMain))
    , eNumberDoc(new TTextEdit(this))
    , cxDocStorageTypes(new TLookupComboBox(this))
    , cxStoragesLeave(new TLookupComboBox(this))
    , cxStoragesPosting(new TLookupComboBox(this))
    , cxBasisDocumentTypes(new TLookupComboBox(this))
    , eBasisDocumentNumber(new TTextEdit(this))
    , cxBasisDocumentDate(new TDateEdit(this))
    , cxDateDoc(new TDateEdit(this))
    , cxEmployees(new TLookupComboBox(this))
    , EditLabel(new TTextEdit(this))
    , cxDocStorageStatus(new TLookupComboBox(this))
    , cxDocStorageTypeActivity(new TLookupComboBox(this))
    , cxBasisMaking(new TLookupComboBox(this))
    , eBasisMakingNumber(new TEnhancedComboBox(this))
    , deBasisMakingDate(new TDateEdit(this))
    , LCreate(new QLabel(this))
    , LUpdate(new QLabel(this))
    , cxOrganizationConsignee(new TLookupComboBox(this))
    , eOrganizationConsignee(new TTextEdit(this))
    , cxOrganizationTransCustomer(new TLookupComboBox(this))
    , cxOrganizationShipper(new TLookupComboBox(this))
    , cxConsignee_type(new TComboBox(this))
    , grSpec(new TDataGrid(this))
    , grHistory(new TDataGrid(this))
    , grPrevious(new TDataGrid(this))
    , grPreviousSpec(new TDataGrid(this))
    , FPrevious(LocalSet({{QStringLiteral("attr_name"), TFieldType::ftString},
                          {QStringLiteral("val_name"), TFieldType::ftString}}))
    , FPreviousSpec(LocalSet({{QStringLiteral("nomenclature_name"), TFieldType::ftString},
                              {QStringLiteral("quantity"), TFieldType::ftInteger},
                              {QStringLiteral("volume"), TFieldType::ftFloat},
                              {QStringLiteral("transport_type"), TFieldType::ftString},
                              {QStringLiteral("label_tag"), TFieldType::ftString}}))
    , FSpecModel(new TDataSetModel(nullptr, this))
    , FHistoryModel(new TDataSetModel(nullptr, this))
    , FPreviousModel(new TDataSetModel(FPrevious.get(), this))
    , FPreviousSpecModel(new TDataSetModel(FPreviousSpec.get(), this))
    , FStoragesLeaveModel(new TDataSetModel(nullptr, this))
    , FStoragesPostingModel(new TDataSetModel(nullptr, this))
    , FEmployeesModel(new TDataSetModel(nullptr, this))
    , FReasonsModel(new TDataSetModel(nullptr, this))
    , FTypesModel(new TDataSetModel(nullptr, this)) {
    // Form settings are applied only when the resource exists and holds a non-empty entry for
    // FFormName.
    setWindowTitle(QStringLiteral("Складской документ"));
    if (const TResource* r = TResource::Instance(); r && !r->GetFormSettings(FFormName).isEmpty())
        GetSettingForm(r->GetFormSettings(FFormName));
    FFormInfo.keyfield = QStringLiteral("doc_storage_id");
    // The card's state (queued operations, history) is more than its editors: no drafts.
    Drafts().SetEnabled(false);
    // Both random sources are kept as callables and handed to DrawConsolidation and NewDocNumber.
    // bounded(100000) gives 0 to 99999, and bounded(10, 99) gives 10 to 98 because the upper bound
    // is excluded.
    RandomConsolidation = [] { return static_cast<int>(QRandomGenerator::global()->bounded(100000)); };
    RandomNumberPair = [] { return static_cast<int>(QRandomGenerator::global()->bounded(10, 99)); };

    pcMain->setObjectName(QStringLiteral("pcMain"));
    pcMain->setAccessibleName(QStringLiteral("Страницы складского документа"));
    // The base card's layout must be a QVBoxLayout. FEditors is taken out of it and moved onto the
    // main page, and the tab widget takes its place at index 0 with stretch 1, above whatever the
    // base layout still holds.
    auto* root = qobject_cast<QVBoxLayout*>(layout());
    root->removeItem(FEditors);
    auto* mainLayout = new QVBoxLayout(tsMain);
    mainLayout->addLayout(FEditors);
    mainLayout->addStretch(1);
    root->insertWidget(0, pcMain, 1);
    tsMain->setObjectName(QStringLiteral("tsMain"));
    tsTransport->setObjectName(QStringLiteral("tsTransport"));
    tsSpec->setObjectName(QStringLiteral("tsSpec"));
    tsHistory->setObjectName(QStringLiteral("tsHistory"));
    pcMain->addTab(tsMain, QStringLiteral("Основные сведения"));
    pcMain->addTab(tsTransport, QStringLiteral("Транспортные средства"));
    pcMain->addTab(tsSpec, QStringLiteral("Спецификация движения"));
    pcMain->addTab(tsHistory, QStringLiteral("История документа"));
    // The pages are built after the tabs exist. BuildTransportPage creates the layout that
    // EmbedMachines later finds through tsTransport->layout() and inserts into.
    BuildMainPage();
    BuildTransportPage();
    BuildSpecPage();
    BuildHistoryPage();
    resize(980, 700);
}

// Each model is detached from its set before the members that own those sets are destroyed, so no
// model is left pointing at a freed set while the card is torn down.
TfrmDocsStoragesAdd::~TfrmDocsStoragesAdd() {
    for (TDataSetModel* m :
         {FSpecModel, FHistoryModel, FPreviousModel, FPreviousSpecModel, FStoragesLeaveModel,
          FStoragesPostingModel, FEmployeesModel, FReasonsModel, FTypesModel})
        m->setDataSet(nullptr);
}

// ---- pages -------------------------------------------------------------------------------------

void TfrmDocsStoragesAdd::BuildMainPage() {
    const QList<QPair<QWidget*, QString>> names = {
        {eNumberDoc, QStringLiteral("eNumberDoc")},
        {cxDocStorageTypes, QStringLiteral("cxDocStorageTypes")},
        {cxStoragesLeave, QStringLiteral("cxStoragesLeave")},
        {cxStoragesPosting, QStringLiteral("cxStoragesPosting")},
        {cxBasisDocumentTypes, QStringLiteral("cxBasisDocumentTypes")},
        {eBasisDocumentNumber, QStringLiteral("eBasisDocumentNumber")},
        {cxBasisDocumentDate, QStringLiteral("cxBasisDocumentDate")},
        {cxDateDoc, QStringLiteral("cxDateDoc")},
        {cxEmployees, QStringLiteral("cxEmployees")},
        {EditLabel, QStringLiteral("EditLabel")},
        {cxDocStorageStatus, QStringLiteral("cxDocStorageStatus")},
        {cxDocStorageTypeActivity, QStringLiteral("cxDocStorageTypeActivity")},
        {cxBasisMaking, QStringLiteral("cxBasisMaking")},
        {eBasisMakingNumber, QStringLiteral("eBasisMakingNumber")},
        {deBasisMakingDate, QStringLiteral("deBasisMakingDate")},
        {LCreate, QStringLiteral("LCreate")},
        {LUpdate, QStringLiteral("LUpdate")}};
    for (const auto& [w, name] : names)
        w->setObjectName(name);
    // The three free-text editors accept at most 50 characters.
    for (TTextEdit* e : {eNumberDoc, eBasisDocumentNumber, EditLabel})
        e->setMaxLength(50);
    // "бн" is offered as a ready choice in the editable list, but the editor is then emptied, so
    // it starts with no value.
    eBasisMakingNumber->addItem(QStringLiteral("бн"));
    eBasisMakingNumber->setEditValue(QVariant());

    // FTypesModel is filled by LoadTypes, so this lookup offers only the types allowed for the
    // current mode.
    cxDocStorageTypes->setLookup(FTypesModel, QStringLiteral("doc_storage_type_id"),
                                 QStringLiteral("short_name"));
    // Both storage lookups show the storage and its organisation. Their models stay empty until
    // LoadStorages sets them, and the posting one may share the leave list.
    cxStoragesLeave->setLookup(FStoragesLeaveModel, QStringLiteral("storage_id"), QStringLiteral("full_name"),
                               {QStringLiteral("full_name"), QStringLiteral("organization_name")},
                               {QStringLiteral("Склад"), QStringLiteral("Организация")});
    cxStoragesPosting->setLookup(FStoragesPostingModel, QStringLiteral("storage_id"),
                                 QStringLiteral("full_name"),
                                 {QStringLiteral("full_name"), QStringLiteral("organization_name")},
                                 {QStringLiteral("Склад"), QStringLiteral("Организация")});
    cxEmployees->setLookup(
        FEmployeesModel, QStringLiteral("employee_id"), QStringLiteral("short_name"),
        {QStringLiteral("short_name"), QStringLiteral("post_name"), QStringLiteral("organization_name")},
        {QStringLiteral("Сотрудник"), QStringLiteral("Должность"), QStringLiteral("Организация")});
    cxBasisMaking->setLookup(FReasonsModel, QStringLiteral("basis_making_change_id"),
                             QStringLiteral("short_name"));
    // Common lists bound with TLookupClear::Button can be emptied by the user; those bound with
    // TLookupClear::None cannot.
    BindLookup(cxBasisDocumentTypes, CommonList(QStringLiteral("dbBasisDocumentTypes")),
               {QStringLiteral("basis_document_type_id"), QStringLiteral("short_name"), {}, {}},
               TLookupClear::Button);
    BindLookup(cxDocStorageStatus, CommonList(QStringLiteral("dbDocStorageStatus")),
               {QStringLiteral("doc_storage_status_id"), QStringLiteral("doc_storage_status_name"), {}, {}},
               TLookupClear::None);
    BindLookup(cxDocStorageTypeActivity, CommonList(QStringLiteral("dbDocStorageTypeActivity")),
               {QStringLiteral("doc_storage_type_activity_id"), QStringLiteral("full_name"), {}, {}},
               TLookupClear::Button);
    // The counterparty storage is optional, so it gets its own clear action; ApplyTypeLayout and
    // CheckHeadForEntry decide per type whether it matters.
    CreateClearAction(cxStoragesPosting);
    // The status is display-only. InitCard sets it to 1 when it is empty, and HeadFields still
    // sends it.
    cxDocStorageStatus->setEnabled(false);

    // Editors marked Required are checked by CheckRequired in Save. Bound field names are what
    // HeadFields later sends to docs_storages_set.
    AddEditor(QStringLiteral("Номер документа:"), eNumberDoc, QStringLiteral("number_doc"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Тип документа:"), cxDocStorageTypes, QStringLiteral("doc_storage_type_id"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Склад операции:"), cxStoragesLeave, QStringLiteral("storage_leave_id"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Склад-контрагент:"), cxStoragesPosting, QStringLiteral("storage_posting_id"));
    AddEditor(QStringLiteral("Основание проведения операции:"), cxBasisDocumentTypes,
              QStringLiteral("basis_document_type_id"));
    AddEditor(QStringLiteral("Номер основания:"), eBasisDocumentNumber,
              QStringLiteral("basis_document_number"));
    AddEditor(QStringLiteral("Дата:"), cxBasisDocumentDate, QStringLiteral("basis_document_date"));
    AddEditor(QStringLiteral("Дата документа:"), cxDateDoc, QStringLiteral("date_doc"), TEditorUse::Required);
    AddEditor(QStringLiteral("Сотрудник, выполняющий операции:"), cxEmployees, QStringLiteral("employee_id"));
    AddEditor(QStringLiteral("Бирка для основного транспорта"), EditLabel, QStringLiteral("label_number"));
    AddEditor(QStringLiteral("Статус"), cxDocStorageStatus, QStringLiteral("is_accepted"));
    AddEditor(QStringLiteral("Вид деятельности:"), cxDocStorageTypeActivity,
              QStringLiteral("doc_storage_type_activity_id"));
    AddEditor(QStringLiteral("Основание редактирования:"), cxBasisMaking,
              QStringLiteral("basis_making_changes_id"));
    // Unbound: the card helpers read a list editor as an item number; this one holds a text.
    AddEditor(QStringLiteral("№ документа редактирования:"), eBasisMakingNumber, QString());
    AddEditor(QStringLiteral("Дата:"), deBasisMakingDate, QStringLiteral("basis_making_changes_date"));
    // The typing line of the editable list answers to the list's caption.
    if (QLineEdit* line = eBasisMakingNumber->lineEdit())
        line->setAccessibleName(CaptionOf(eBasisMakingNumber));
    // These two labels have no field binding, so HeadFields never sends them.
    FEditors->addRow(QStringLiteral("Запись создана:"), LCreate);
    FEditors->addRow(QStringLiteral("Запись отредактирована:"), LUpdate);

    // Each handler runs inside Guard. TypeChanged and StorageChanged return at once while
    // WorkMode() is negative, so signals fired while editors are being set up before InitCard do
    // nothing.
    connect(cxDocStorageTypes, &QComboBox::currentIndexChanged, this,
            [this] { Guard([this] { TypeChanged(); }); });
    connect(cxStoragesLeave, &QComboBox::currentIndexChanged, this,
            [this] { Guard([this] { StorageChanged(); }); });
    connect(cxStoragesPosting, &QComboBox::currentIndexChanged, this,
            [this] { Guard([this] { StorageChanged(); }); });
}

// The organisations are chosen only indirectly: InitCard fills the shipper, and
// TakeMachineOrganizations fills all three from the current vehicle. The hidden consignee type
// holds index 0 or 1, which HeadFields sends as 1 or 2.
void TfrmDocsStoragesAdd::BuildTransportPage() {
    auto* v = new QVBoxLayout(tsTransport);
    auto* form = new QFormLayout;
    cxOrganizationConsignee->setObjectName(QStringLiteral("cxOrganizationConsignee"));
    eOrganizationConsignee->setObjectName(QStringLiteral("eOrganizationConsignee"));
    cxOrganizationTransCustomer->setObjectName(QStringLiteral("cxOrganizationTransCustomer"));
    cxOrganizationShipper->setObjectName(QStringLiteral("cxOrganizationShipper"));
    cxConsignee_type->setObjectName(QStringLiteral("cxConsignee_type"));
    cxConsignee_type->addItems({QStringLiteral("Юр.лицо"), QStringLiteral("Физ.лицо")});
    cxConsignee_type->setVisible(false);
    const std::pair<TLookupComboBox*, QString> orgs[] = {
        {cxOrganizationConsignee, QStringLiteral("organization_consignee_id")},
        {cxOrganizationTransCustomer, QStringLiteral("organization_trans_customer_id")},
        {cxOrganizationShipper, QStringLiteral("organization_shipper_id")}};
    for (const auto& [editor, field] : orgs) {
        editor->setFieldName(field);
        BindLookup(editor, CommonList(QStringLiteral("dbOrganization")),
                   {QStringLiteral("organization_id"), QStringLiteral("short_name"), {}, {}},
                   TLookupClear::None);
        editor->setEnabled(false);
    }
    eOrganizationConsignee->setFieldName(QStringLiteral("organization_consignee"));
    eOrganizationConsignee->setReadOnly(true);
    // The accessible name is the caption trimmed and with colons removed: "Грузоперевозчик:"
    // becomes "Грузоперевозчик".
    const auto add = [form](const QString& caption, QWidget* editor) {
        auto* label = new QLabel(caption);
        label->setBuddy(editor);
        editor->setAccessibleName(caption.trimmed().remove(u':'));
        form->addRow(label, editor);
    };
    add(QStringLiteral("Грузополучатель (справочник):"), cxOrganizationConsignee);
    add(QStringLiteral("другое"), eOrganizationConsignee);
    add(QStringLiteral("Грузоперевозчик:"), cxOrganizationTransCustomer);
    add(QStringLiteral("Грузоотправитель:"), cxOrganizationShipper);
    v->addLayout(form);
    v->addStretch(1);
}

// The toolbar actions work on FSpec's queue: new entries are inserted into it, deletions are
// queued, and refresh reloads the set. Nothing reaches the server until Save calls SaveOperations.
void TfrmDocsStoragesAdd::BuildSpecPage() {
    auto* v = new QVBoxLayout(tsSpec);
    auto* bar = new QToolBar(tsSpec);
    bar->setObjectName(QStringLiteral("barSpec"));
    bar->setAccessibleName(QStringLiteral("Спецификация движения"));
    actNewSpec = bar->addAction(QStringLiteral("Создать новую"));
    actEditSpec = bar->addAction(QStringLiteral("Редактировать"));
    actDelSpec = bar->addAction(QStringLiteral("Удалить"));
    actRefreshSpec = bar->addAction(QStringLiteral("Обновить"));
    actPrintAct = bar->addAction(QStringLiteral("Акт приемки лесопродукции"));
    actNewSpec->setObjectName(QStringLiteral("actNewSpec"));
    actEditSpec->setObjectName(QStringLiteral("actEditSpec"));
    actDelSpec->setObjectName(QStringLiteral("actDelSpec"));
    actRefreshSpec->setObjectName(QStringLiteral("actRefreshSpec"));
    actPrintAct->setObjectName(QStringLiteral("actPrintAct"));
    for (QAction* a : {actNewSpec, actEditSpec, actDelSpec, actRefreshSpec})
        FieldBinding::setTag(a, 6);
    // Editing an entry would queue an update that saving never sends: the action stays hidden.
    actEditSpec->setVisible(false);
    // The print action stays hidden here; InitCard shows it only for an existing document of code
    // 006 that has a date_update.
    actPrintAct->setVisible(false);
    connect(actNewSpec, &QAction::triggered, this, [this] { Guard([this] { NewEntry(); }); });
    connect(actDelSpec, &QAction::triggered, this, [this] { Guard([this] { DeleteCurrentEntry(); }); });
    connect(actRefreshSpec, &QAction::triggered, this, [this] { Guard([this] { RefreshSpec(); }); });
    connect(actPrintAct, &QAction::triggered, this, [this] { Guard([this] { PrintAct(); }); });
    v->addWidget(bar);
    grSpec->setObjectName(QStringLiteral("grSpec"));
    grSpec->setAccessibleName(QStringLiteral("Спецификация движения"));
    grSpec->setFooterVisible(true);
    grSpec->setModel(FSpecModel);
    // Entries alternate their background by rank, so the operations of one entry read together.
    grSpec->setRowStyle([](const QAbstractItemModel& source, int row) -> std::optional<TGridStyle> {
        const auto* model = qobject_cast<const TDataSetModel*>(&source);
        const TClientDataSet* ds = model ? model->dataSet() : nullptr;
        const TField* rank = ds ? ds->FindField(QStringLiteral("rank")) : nullptr;
        if (!rank || row < 0 || row >= ds->RecordCount() ||
            ds->CellValue(row, rank->Index()).toInt() % 2 == 0)
            return std::nullopt;
        TGridStyle s;
        if (TResource* r = TResource::Instance())
            s.background = r->Styles().cxStyleOddBackground.color;
        else
            s.background = QColor(0xF6, 0xF8, 0xFB);
        return s;
    });
    v->addWidget(grSpec, 1);
}

// A vertical splitter holds the history grid above and a horizontal splitter below, with the
// previous attributes on the left and the previous specification on the right. Changing the
// current history row refills both lower panes through ShowHistoryRow.
void TfrmDocsStoragesAdd::BuildHistoryPage() {
    auto* v = new QVBoxLayout(tsHistory);
    auto* split = new QSplitter(Qt::Vertical, tsHistory);
    split->addWidget(grHistory);
    grHistory->setObjectName(QStringLiteral("grHistory"));
    grHistory->setAccessibleName(QStringLiteral("История документа"));
    grHistory->setModel(FHistoryModel);
    auto* panes = new QSplitter(Qt::Horizontal, split);
    split->addWidget(panes);
    auto* left = new QWidget(panes);
    panes->addWidget(left);
    auto* lv = new QVBoxLayout(left);
    auto* lp = new QLabel(QStringLiteral("Предыдущая версия документа"), left);
    lv->addWidget(lp);
    grPrevious->setParent(left);
    grPrevious->setObjectName(QStringLiteral("grPrevious"));
    grPrevious->setAccessibleName(QStringLiteral("Предыдущая версия документа"));
    grPrevious->setColumns({Column(QStringLiteral("attr_name"), QStringLiteral("Реквизит"), 200),
                            Column(QStringLiteral("val_name"), QStringLiteral("Значение"), 220)});
    grPrevious->setModel(FPreviousModel);
    lv->addWidget(grPrevious, 1);
    auto* right = new QWidget(panes);
    panes->addWidget(right);
    auto* rv = new QVBoxLayout(right);
    rv->addWidget(new QLabel(QStringLiteral("Предыдущая спецификация"), right));
    grPreviousSpec->setParent(right);
    grPreviousSpec->setObjectName(QStringLiteral("grPreviousSpec"));
    grPreviousSpec->setAccessibleName(QStringLiteral("Предыдущая спецификация"));
    grPreviousSpec->setColumns(
        {Column(QStringLiteral("nomenclature_name"), QStringLiteral("Номенклатура"), 240),
         Column(QStringLiteral("quantity"), QStringLiteral("Кол-во"), 70),
         Column(QStringLiteral("volume"), QStringLiteral("Объем"), 80),
         Column(QStringLiteral("transport_type"), QStringLiteral("Транспорт"), 80),
         Column(QStringLiteral("label_tag"), QStringLiteral("Бирка"), 90)});
    grPreviousSpec->setModel(FPreviousSpecModel);
    rv->addWidget(grPreviousSpec, 1);
    v->addWidget(split, 1);
    connect(grHistory, &TDataGrid::currentSourceRowChanged, this,
            [this](int row) { Guard([this, row] { ShowHistoryRow(row); }); });
}

// ---- opening -----------------------------------------------------------------------------------

void TfrmDocsStoragesAdd::SetStorageLeaveID(int id) {
    // The preset storage must be set before InitCard, which fixes and locks the leave storage to
    // it; ApplyTypeLayout also reads it on each type change.
    FStorageLeaveID = id;
}

// workMode 0 means a new document (IsMod 1); any other value means an existing one. The order
// matters. Types are loaded before the document because LoadTypes filters by IsMod. The document
// comes before storages and employees because their queries read its keys. The editors are filled
// only after the lookups have models.
void TfrmDocsStoragesAdd::InitCard(int workMode, TDBData* listData) {
    IsMod = workMode == 0 ? 1 : 0;
    // With no list, the base InitCard is skipped, and the card sets its mode and title itself;
    // LocateID must then already hold the key.
    if (workMode == 1 && !listData) {
        // Opened by key alone (the storage card's movement page): the document is read below.
        FWorkMode = 1;
        setWindowTitle(QStringLiteral("Редактирование"));
    } else {
        TfmBaseGridCard::InitCard(workMode, listData);
    }
    // A new document has key 0 until SaveHead stores the key the server answers.
    FDocId = IsMod == 1 ? 0 : LocateID().toInt();
    LoadTypes();
    if (IsMod == 0)
        LoadDocument();
    LoadStorages();
    LoadEmployees();
    // The reasons list is asked with the token and three empty parameters, and its model stays
    // detached when the call gives nothing.
    FReasons = ExecFunc(QStringLiteral("basis_making_changes_get"), {TfmBaseGrid::Token(), {}, {}, {}});
    FReasonsModel->setDataSet(FReasons ? FReasons->DataSet() : nullptr);
    if (IsMod == 0)
        FillEditorsFromRow(this, FDoc.get());

    // The code is read after the editors are filled, so for an existing document it comes from its
    // own type.
    const QString code = TypeCode();
    if (IsMod == 1) {
        // A new document: its number, date and employee are given; correction items do not apply.
        cxDateDoc->setLimits(ServerToday().startOfDay(), ServerToday().startOfDay());
        setDateEditLimits(cxBasisDocumentDate, ServerToday(), QDate());
        // These rows are hidden for a new document. HeadFields still sends eNumberDoc, because it
        // makes an exception for it, while the other hidden editors are left out.
        for (QWidget* w : {static_cast<QWidget*>(eNumberDoc), static_cast<QWidget*>(cxStoragesPosting),
                           static_cast<QWidget*>(cxBasisMaking), static_cast<QWidget*>(eBasisMakingNumber),
                           static_cast<QWidget*>(deBasisMakingDate), static_cast<QWidget*>(EditLabel),
                           static_cast<QWidget*>(cxDocStorageStatus)})
            SetItemVisible(w, false);
        // Consignee type index 0 is sent as 1. The shipper defaults to the owner organisation when
        // FOwnerOrgID is positive, otherwise to the user's organisation.
        cxConsignee_type->setEditValue(0);
        if (FOwnerOrgID > 0)
            cxOrganizationShipper->setEditValue(FOwnerOrgID);
        else if (const TResource* r = TResource::Instance())
            cxOrganizationShipper->setEditValue(r->SessionInfo.UserOrgId);
    } else {
        // An existing document keeps its storages and number. The correction date is bounded by
        // the server's today and the document's own date.
        cxStoragesLeave->setEnabled(false);
        cxStoragesPosting->setEnabled(false);
        eNumberDoc->setReadOnly(true);
        setDateEditLimits(deBasisMakingDate, ServerToday(), cxDateDoc->editValue().toDate());
        // A correction states its reason; the editors start empty for the new reason.
        cxBasisMaking->setEditValue(QVariant());
        eBasisMakingNumber->setEditValue(QVariant());
        deBasisMakingDate->setEditValue(QVariant());
    }
    // Only a new document can choose its type; TypeCode of an existing one therefore stays fixed.
    cxDocStorageTypes->setEnabled(IsMod == 1);
    if (isNullValue(cxDocStorageStatus->editValue()))
        cxDocStorageStatus->setEditValue(1);
    // A preset storage overrides whatever the document or defaults gave and cannot be changed.
    if (FStorageLeaveID > 0) {
        cxStoragesLeave->setEditValue(FStorageLeaveID);
        cxStoragesLeave->setEnabled(false);
    }
    // Saving is disabled but kept visible. Because UpdateSpecActions copies actSaveClose's enabled
    // state, the entry actions are disabled too when UpdatePages runs below.
    if (IsMod == 0 && IsReadOnlyCode(code)) {
        actSaveClose->setEnabled(false);
        actSaveClose->setVisible(true);
    }
    // With atShow true, only the basis editors follow the type rules. The storage, number and
    // label rules are applied only by later type changes.
    ApplyTypeLayout(true);
    EmbedMachines();
    LoadSpec();
    if (IsMod == 0)
        LoadHistory();
    // Printing needs an existing document of code 006 with a valid date_update, the same field
    // that enables the history tab.
    actPrintAct->setVisible(IsMod == 0 && code == QLatin1String("006") &&
                            Cell(FDoc.get(), QStringLiteral("date_update")).isValid());
    UpdatePages();
    // The snapshot is taken last, after every default above is set.
    TakeEditorSnapshot();
}

// The start of the server's today, which is also both limits InitCard puts on this editor for a
// new document.
void TfrmDocsStoragesAdd::OnNewRecord() {
    cxDateDoc->setEditValue(ServerToday().startOfDay());
}

// The preparation runs only on the first show. A negative WorkMode() means InitCard was never
// called, and then a locate ID of 0 opens a new document while any other ID opens that document.
void TfrmDocsStoragesAdd::showEvent(QShowEvent* event) {
    TfmBaseGridCard::showEvent(event);
    if (FShowPrepared)
        return;
    FShowPrepared = true;
    // Opened without InitCard (the storage card opens documents straight through the factory).
    if (WorkMode() < 0)
        InitCard(LocateID().toInt() == 0 ? 0 : 1, nullptr);
    // Closing without saving always asks, as soon as the card is shown.
    if (!DataReadOnly())
        SetDataModify(true);
}

// A missing document throws, so InitCard stops before any editor is filled. First() makes row 0
// current, which every Cell(FDoc, …) read depends on.
void TfrmDocsStoragesAdd::LoadDocument() {
    FDoc = ExecFunc(QStringLiteral("doc_storage_card_get"), {TfmBaseGrid::Token(), QString::number(FDocId)});
    if (!HasRows(FDoc.get()))
        throw std::runtime_error("the storage document was not found");
    FDoc->DataSet()->First();
}

// The common types are copied into a local set that the type lookup reads. For a new document only
// codes 011 and 012 are copied. If the id or code field is missing, no row is copied, and a
// missing name field leaves short_name null.
void TfrmDocsStoragesAdd::LoadTypes() {
    TResource* r = TResource::Instance();
    TDBData* common =
        r && r->CommonDbData() ? r->CommonDbData()->List(QStringLiteral("dbDocStorageTypes")) : nullptr;
    FTypes = LocalSet({{QStringLiteral("doc_storage_type_id"), TFieldType::ftInteger},
                       {QStringLiteral("short_name"), TFieldType::ftString},
                       {QStringLiteral("code_doc_storage"), TFieldType::ftString}});
    const TClientDataSet* src = common ? common->DataSet() : nullptr;
    if (src && src->Active()) {
        const TField* id = src->FindField(QStringLiteral("doc_storage_type_id"));
        const TField* name = src->FindField(QStringLiteral("short_name"));
        const TField* code = src->FindField(QStringLiteral("code_doc_storage"));
        for (int row = 0; id && code && row < src->RecordCount(); ++row) {
            const QString c = src->CellText(row, code->Index());
            // A new document is a processing or cross-cutting act; the others come from elsewhere.
            if (IsMod == 1 && c != QLatin1String("011") && c != QLatin1String("012"))
                continue;
            FTypes->Append();
            SetField(*FTypes, QStringLiteral("doc_storage_type_id"), src->CellValue(row, id->Index()));
            SetField(*FTypes, QStringLiteral("short_name"),
                     name ? src->CellValue(row, name->Index()) : QVariant());
            SetField(*FTypes, QStringLiteral("code_doc_storage"), c);
            FTypes->Post();
        }
    }
    FTypesModel->setDataSet(FTypes.get());
}

// A new document lists every storage with s.is_work true. An existing one lists only its own leave
// storage and, when present, its own posting storage. Without a posting list, the posting lookup
// shares the leave list, so a new document picks its counterparty from the working storages.
void TfrmDocsStoragesAdd::LoadStorages() {
    const QString token = TfmBaseGrid::Token();
    if (IsMod == 1) {
        FStoragesLeave =
            ExecFunc(QStringLiteral("cmb_storages_get"),
                     {token, QStringLiteral("s.is_work"), QStringLiteral("true"), QStringLiteral("=")});
    } else {
        FStoragesLeave =
            ExecFunc(QStringLiteral("cmb_storages_get"),
                     {token, QStringLiteral("s.storage_id"),
                      Cell(FDoc.get(), QStringLiteral("storage_leave_id")).toString(), QStringLiteral("=")});
        if (Cell(FDoc.get(), QStringLiteral("storage_posting_id")).isValid())
            FStoragesPosting = ExecFunc(QStringLiteral("cmb_storages_get"),
                                        {token, QStringLiteral("s.storage_id"),
                                         Cell(FDoc.get(), QStringLiteral("storage_posting_id")).toString(),
                                         QStringLiteral("=")});
    }
    FStoragesLeaveModel->setDataSet(FStoragesLeave ? FStoragesLeave->DataSet() : nullptr);
    FStoragesPostingModel->setDataSet(FStoragesPosting
                                          ? FStoragesPosting->DataSet()
                                          : (FStoragesLeave ? FStoragesLeave->DataSet() : nullptr));
    // The lookups learnt their rows after the editors their keys: show them again.
    if (IsMod == 0 && FDoc) {
        cxStoragesLeave->setEditValue(Cell(FDoc.get(), QStringLiteral("storage_leave_id")));
        cxStoragesPosting->setEditValue(Cell(FDoc.get(), QStringLiteral("storage_posting_id")));
    }
}

// For a new document with no leave storage chosen, the lookup is emptied and no query is made.
// Otherwise a new document takes the first row's column 0 as its employee, so that column must be
// the key. An existing document shows its own employee.
void TfrmDocsStoragesAdd::LoadEmployees() {
    // A new document: the persons of the storage of the operation; an existing one: its employee.
    const QVariant storage = cxStoragesLeave->editValue();
    if (IsMod == 1 && isNullValue(storage)) {
        FEmployeesModel->setDataSet(nullptr);
        return;
    }
    FEmployees =
        IsMod == 1
            ? ExecFunc(QStringLiteral("cmb_employees_get"),
                       {TfmBaseGrid::Token(), QStringLiteral("S.storage_id"), storage.toString(),
                        QStringLiteral("=")})
            : ExecFunc(QStringLiteral("cmb_employees_get"),
                       {TfmBaseGrid::Token(), QStringLiteral("A.employee_id"),
                        Cell(FDoc.get(), QStringLiteral("employee_id")).toString(), QStringLiteral("=")});
    FEmployeesModel->setDataSet(FEmployees ? FEmployees->DataSet() : nullptr);
    if (IsMod == 1 && HasRows(FEmployees.get()))
        cxEmployees->setEditValue(FEmployees->DataSet()->CellValue(0, 0));
    else if (IsMod == 0)
        cxEmployees->setEditValue(Cell(FDoc.get(), QStringLiteral("employee_id")));
}

// Runs at most once per card, since a set frmMachines returns at once. The list is created with
// tsTransport as parent and the current key. Any object that is not a TfrmDocStorageMachines is
// deleted. A change in the vehicles marks the card modified and takes their organisations again.
// The list goes above the organisations form.
void TfrmDocsStoragesAdd::EmbedMachines() {
    // The vehicles list lives in its own unit and comes through the factory; until its class is
    // registered the page shows the organisations only.
    TResource* r = TResource::Instance();
    if (frmMachines || !r || !r->FormRegistry().Contains(QStringLiteral("TfrmDocStorageMachines")))
        return;
    QWidget* form = CreateFormByName(QStringLiteral("TfrmDocStorageMachines"),
                                     QStringLiteral("frmDocStorageMachines"), tsTransport, {}, FDocId);
    frmMachines = dynamic_cast<TfrmDocStorageMachines*>(form);
    if (!frmMachines) {
        delete form;
        return;
    }
    frmMachines->SetIsInner(true);
    frmMachines->SetDocStorageId(FDocId);
    connect(frmMachines, &TfrmDocStorageMachines::VehiclesChanged, this, [this] {
        if (!DataReadOnly())
            SetDataModify(true);
        TakeMachineOrganizations();
    });
    qobject_cast<QVBoxLayout*>(tsTransport->layout())->insertWidget(0, frmMachines, 1);
    TakeMachineOrganizations();
}

// Only positive ids overwrite an editor, so a vehicle that names no carrier leaves the carrier
// already shown.
void TfrmDocsStoragesAdd::TakeMachineOrganizations() {
    // The organisations the current vehicle travels for, where it names them.
    if (!frmMachines)
        return;
    const std::pair<TLookupComboBox*, int> orgs[] = {
        {cxOrganizationShipper, frmMachines->CurrentShipperId()},
        {cxOrganizationTransCustomer, frmMachines->CurrentCarrierId()},
        {cxOrganizationConsignee, frmMachines->CurrentConsigneeId()}};
    for (const auto& [editor, id] : orgs)
        if (id > 0)
            editor->setEditValue(id);
}

// The document key is sent only for a saved document with a leave or posting storage chosen;
// otherwise -1 is sent. A new document (FDocId 0) always asks with -1. The model is detached first
// and reattached only when the answer has a set.
void TfrmDocsStoragesAdd::LoadSpec() {
    const bool chosen =
        !isNullValue(cxStoragesLeave->editValue()) || !isNullValue(cxStoragesPosting->editValue());
    FSpecModel->setDataSet(nullptr);
    const QStringList params = {TfmBaseGrid::Token(),
                                sNullParam,
                                FDocId > 0 && chosen ? QString::number(FDocId) : QStringLiteral("-1"),
                                sNullParam,
                                sNullParam,
                                sNullParam,
                                sNullParam,
                                sNullParam,
                                sNullParam};
    // The columns come from the first extra grid of the description; without one, as answered.
    FSpec = GridFieldsExtCount() > 0 ? ExecFuncExt(QStringLiteral("operations_storages_get"), params, 1)
                                     : ExecFunc(QStringLiteral("operations_storages_get"), params);
    if (FSpec && FSpec->DataSet())
        FSpecModel->setDataSet(FSpec->DataSet());
    // With an extended grid description, the columns come from it and acceptance_status is moved
    // to the first position; otherwise four fixed columns are used.
    if (GridFieldsExtCount() > 0) {
        FillGridColumnByXML(1, 0, grSpec);
        grSpec->moveColumn(QStringLiteral("acceptance_status"), 0);
    } else {
        grSpec->setColumns(
            {Column(QStringLiteral("nomenclature_src_name"), QStringLiteral("Номенклатура"), 260),
             Column(QStringLiteral("quantity_pcs"), QStringLiteral("Кол-во, шт."), 80),
             Column(QStringLiteral("volume_m3"), QStringLiteral("Объём, м3"), 90),
             Column(QStringLiteral("number_tag"), QStringLiteral("Бирка"), 90)});
    }
    // The rank counter starts at 2. With rows, it becomes the highest rank present, and a
    // first-row rank of 0 counts as 2. Ranks 0, 3, 5 give FRank 5; ranks all 0 keep it at 2.
    FRank = 2;
    if (HasRows(FSpec.get())) {
        const TField* rank = FSpec->DataSet()->FindField(QStringLiteral("rank"));
        const int first = rank ? FSpec->DataSet()->CellValue(0, rank->Index()).toInt() : 0;
        FRank = first == 0 ? 2 : first;
        // The counter continues after the highest entry, so a new entry never shares a band.
        for (int row = 0; rank && row < FSpec->DataSet()->RecordCount(); ++row)
            FRank = std::max(FRank, FSpec->DataSet()->CellValue(row, rank->Index()).toInt());
    }
    // A reload drops the numbers reserved by unsaved deletions. The new set's own numbers are
    // still found by UsedConsolidations.
    FDrawn.clear();
    UpdateSpecActions();
}

// The extended description for history is used only when at least two exist. The first row is
// shown at once, or the panes are just cleared when there are no rows.
void TfrmDocsStoragesAdd::LoadHistory() {
    FHistoryModel->setDataSet(nullptr);
    const QStringList params = {TfmBaseGrid::Token(), QString::number(FDocId)};
    FHistory = GridFieldsExtCount() > 1 ? ExecFuncExt(QStringLiteral("operations_history_get"), params, 2)
                                        : ExecFunc(QStringLiteral("operations_history_get"), params);
    if (GridFieldsExtCount() > 1)
        FillGridColumnByXML(2, 0, grHistory);
    else
        grHistory->setColumns({Column(QStringLiteral("date_change"), QStringLiteral("Дата изменения"), 130),
                               Column(QStringLiteral("user_name"), QStringLiteral("Пользователь"), 120),
                               Column(QStringLiteral("basis_making_changes_name"),
                                      QStringLiteral("Основание редактирования"), 180)});
    if (FHistory && FHistory->DataSet())
        FHistoryModel->setDataSet(FHistory->DataSet());
    ShowHistoryRow(HasRows(FHistory.get()) ? 0 : -1);
}

// Both panes are cleared first. A missing log field or an out-of-range row leaves them empty and
// returns true. A parse failure shows the error and returns false with the panes empty.
bool TfrmDocsStoragesAdd::ShowHistoryRow(int row) {
    FPrevious->EmptyDataSet();
    FPreviousSpec->EmptyDataSet();
    const TClientDataSet* ds = FHistory ? FHistory->DataSet() : nullptr;
    const TField* log = ds && ds->Active() ? ds->FindField(QStringLiteral("log_data")) : nullptr;
    if (!log || row < 0 || row >= ds->RecordCount())
        return true;
    THistoryPanes panes;
    try {
        panes = ParseHistoryPanes(ds->CellText(row, log->Index()));
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("Ошибка получения истории:") + u' ' + QString::fromUtf8(e.what()), sError);
        return false;
    }
    for (const THistoryAttr& a : panes.attrs) {
        FPrevious->Append();
        SetField(*FPrevious, QStringLiteral("attr_name"), a.attrName);
        SetField(*FPrevious, QStringLiteral("val_name"), a.valName);
        FPrevious->Post();
    }
    for (const THistorySpecRow& s : panes.spec) {
        FPreviousSpec->Append();
        SetField(*FPreviousSpec, QStringLiteral("nomenclature_name"), s.nomenclatureName);
        SetField(*FPreviousSpec, QStringLiteral("quantity"), s.quantity);
        SetField(*FPreviousSpec, QStringLiteral("volume"), s.volume);
        SetField(*FPreviousSpec, QStringLiteral("transport_type"), s.transportType);
        SetField(*FPreviousSpec, QStringLiteral("label_tag"), s.labelTag);
        FPreviousSpec->Post();
    }
    // The act pairs the current rows with the specification before the first correction shown.
    if (FActPrevious.isEmpty() && !panes.spec.isEmpty())
        FActPrevious = panes.spec;
    return true;
}

// ---- layout by type ----------------------------------------------------------------------------

QString TfrmDocsStoragesAdd::TypeCode() const {
    const QVariant id = cxDocStorageTypes->editValue();
    if (isNullValue(id) || !FTypes)
        return Cell(FDoc.get(), QStringLiteral("code_doc_storage")).toString();
    const TField* key = FTypes->FindField(QStringLiteral("doc_storage_type_id"));
    const TField* code = FTypes->FindField(QStringLiteral("code_doc_storage"));
    const int row = key ? FTypes->FindRow(key->Index(), id) : -1;
    return row >= 0 ? FTypes->CellText(row, code->Index())
                    : Cell(FDoc.get(), QStringLiteral("code_doc_storage")).toString();
}

void TfrmDocsStoragesAdd::SetItemVisible(QWidget* editor, bool visible) {
    ShowRow(FEditors, editor, visible);
}

// Only line editors take the rule; any other editor kind passes through unchanged.
void TfrmDocsStoragesAdd::ApplyReadonly(QWidget* editor, const TControlForm& rule) {
    // A true readonly makes the editor read-only.
    if (auto* e = qobject_cast<QLineEdit*>(editor))
        e->setReadOnly(rule.readonly);
}

// Nothing happens without a type code. When a rule is absent, its storage counts as visible. For a
// new document, a shown leave storage keeps the preset or its current value, and a hidden one is
// cleared. With the leave storage hidden and the posting one shown, the posting storage takes the
// preset: FStorageLeaveID 7 moves 7 to the posting editor, and no preset clears it.
void TfrmDocsStoragesAdd::ApplyTypeLayout(bool atShow) {
    const QString code = TypeCode();
    if (code.isEmpty())
        return;
    TControlForm rule;
    if (FindControlDescription(code, QStringLiteral("dxLytBasicDocType"), rule)) {
        SetItemVisible(cxBasisDocumentTypes, rule.visible);
        cxBasisDocumentTypes->setEnabled(rule.enabled);
    }
    if (FindControlDescription(code, QStringLiteral("dxLytGrBasicDocAttr"), rule)) {
        for (QWidget* w :
             {static_cast<QWidget*>(eBasisDocumentNumber), static_cast<QWidget*>(cxBasisDocumentDate)}) {
            SetItemVisible(w, rule.visible);
            w->setEnabled(rule.enabled);
        }
    }
    if (atShow)
        return;
    bool srcVisible = true;
    bool dstVisible = true;
    if (FindControlDescription(code, QStringLiteral("dxLytStorageSrc"), rule)) {
        srcVisible = rule.visible;
        SetItemVisible(cxStoragesLeave, rule.visible);
    }
    if (FindControlDescription(code, QStringLiteral("dxLytStorageDst"), rule)) {
        dstVisible = rule.visible;
        SetItemVisible(cxStoragesPosting, rule.visible);
    }
    if (FindControlDescription(code, QStringLiteral("dxLayoutItem25"), rule))
        ApplyReadonly(eNumberDoc, rule);
    if (FindControlDescription(code, QStringLiteral("dxLytLblMain"), rule)) {
        SetItemVisible(EditLabel, rule.visible);
        ApplyReadonly(EditLabel, rule);
    }
    const QVariant preset = FStorageLeaveID > 0 ? QVariant(FStorageLeaveID) : QVariant();
    if (IsMod == 1) {
        cxStoragesLeave->setEditValue(srcVisible ? (preset.isValid() ? preset : cxStoragesLeave->editValue())
                                                 : QVariant());
        if (!srcVisible && dstVisible)
            cxStoragesPosting->setEditValue(preset);
    }
}

// Ignored before InitCard, so the type editor's first fill does not re-lay out the card.
void TfrmDocsStoragesAdd::TypeChanged() {
    if (WorkMode() < 0)
        return;
    ApplyTypeLayout(false);
    UpdatePages();
}

// Only a new document reacts, and both storage editors trigger it. The number is drawn again from
// the current time, a pair from RandomNumberPair and the leave storage id, or 0 when none is
// chosen. The employees are then reloaded for that storage.
void TfrmDocsStoragesAdd::StorageChanged() {
    if (WorkMode() < 0 || IsMod != 1)
        return;
    const QVariant storage = cxStoragesLeave->editValue();
    eNumberDoc->setText(NewDocNumber(QDateTime::currentDateTime(), RandomNumberPair(),
                                     isNullValue(storage) ? 0 : storage.toInt()));
    LoadEmployees();
    UpdatePages();
}

// The specification tab needs both a type and a leave storage. Transport is off for every new
// document and for the listed codes. History needs an existing document with a date_update.
void TfrmDocsStoragesAdd::UpdatePages() {
    const bool chosen =
        !isNullValue(cxDocStorageTypes->editValue()) && !isNullValue(cxStoragesLeave->editValue());
    pcMain->setTabEnabled(pcMain->indexOf(tsSpec), chosen);
    const QString code = TypeCode();
    const bool transportOff =
        IsMod == 1 || QStringList{QStringLiteral("002"), QStringLiteral("003"), QStringLiteral("007"),
                                  QStringLiteral("008"), QStringLiteral("010"), QStringLiteral("011"),
                                  QStringLiteral("012")}
                          .contains(code);
    pcMain->setTabEnabled(pcMain->indexOf(tsTransport), !transportOff);
    pcMain->setTabEnabled(pcMain->indexOf(tsHistory),
                          IsMod == 0 && Cell(FDoc.get(), QStringLiteral("date_update")).isValid());
    UpdateSpecActions();
}

// The entry actions follow the save action's enabled state, so a read-only code disables them.
// Deleting also needs at least one row.
void TfrmDocsStoragesAdd::UpdateSpecActions() {
    const bool canSave = actSaveClose->isEnabled();
    actNewSpec->setEnabled(canSave);
    actDelSpec->setEnabled(canSave && HasRows(FSpec.get()));
}

// ---- entries -----------------------------------------------------------------------------------

bool TfrmDocsStoragesAdd::CheckHeadForEntry() {
    if (isNullValue(cxDateDoc->editValue()) || isNullValue(cxDocStorageTypes->editValue())) {
        ShowInfo(QStringLiteral("Основные сведения по документу заполнены некорректно!"), sWrongInput);
        return false;
    }
    if (TypeCode() == QLatin1String("005")) {
        if (isNullValue(cxStoragesPosting->editValue())) {
            ShowInfo(QStringLiteral("Склад оприходования должен быть выбран для данного типа документа!"),
                     sWrongInput);
            return false;
        }
        if (cxStoragesPosting->editValue() == cxStoragesLeave->editValue()) {
            ShowInfo(QStringLiteral("Для данного типа документа склад оприходовния и склад отгрузки должны "
                                    "отличаться!"),
                     sWrongInput);
            return false;
        }
    }
    return true;
}

// The context gets the leave storage when its row is shown. Otherwise it gets -1 with no posting
// storage and 0 with one. Every current row goes in as nomenclature, quantity and volume, but only
// when all three fields exist. Codes 011 and 012 use SpecProc, 003 uses SpecAdd, and 004 to 009
// use SpecAddMove. Any other code, a cancelled dialog or a form of the wrong interface returns
// false.
bool TfrmDocsStoragesAdd::NewEntry() {
    if (!CheckHeadForEntry())
        return false;
    const QString code = TypeCode();
    TSpecEntryContext context;
    context.code = code;
    context.docStorageTypeId = cxDocStorageTypes->editValue().toInt();
    const bool srcShown = FEditors->isRowVisible(cxStoragesLeave);
    context.storageId = srcShown ? cxStoragesLeave->editValue().toInt()
                                 : (isNullValue(cxStoragesPosting->editValue()) ? -1 : 0);
    if (frmMachines)
        context.machine = frmMachines->MachineInfo();
    if (const TClientDataSet* ds = FSpec ? FSpec->DataSet() : nullptr; ds && ds->Active()) {
        const TField* n = ds->FindField(QStringLiteral("nomenclature_src_id"));
        const TField* q = ds->FindField(QStringLiteral("quantity_pcs"));
        const TField* v = ds->FindField(QStringLiteral("volume_m3"));
        for (int row = 0; n && q && v && row < ds->RecordCount(); ++row)
            context.operations.append({ds->CellValue(row, n->Index()).toInt(),
                                       ds->CellValue(row, q->Index()).toInt(),
                                       ds->CellValue(row, v->Index()).toDouble()});
    }
    const bool conversion = code == QLatin1String("011") || code == QLatin1String("012");
    const QString cls = conversion                     ? QStringLiteral("TfrmDocsStoragesSpecProc")
                        : code == QLatin1String("003") ? QStringLiteral("TfrmDocsStoragesSpecAdd")
                        : QStringList{QStringLiteral("004"), QStringLiteral("005"), QStringLiteral("006"),
                                      QStringLiteral("007"), QStringLiteral("008"), QStringLiteral("009")}
                                .contains(code)
                            ? QStringLiteral("TfrmDocsStoragesSpecAddMove")
                            : QString();
    if (cls.isEmpty())
        return false;
    // The form name is the class name without its first letter. The unique_ptr deletes the dialog
    // on every return path.
    std::unique_ptr<QWidget> form(CreateFormByName(cls, cls.mid(1), this, {}, 0, false, false));
    if (!form)
        return false;
    if (conversion) {
        auto* dialog = dynamic_cast<ISpecConversionDialog*>(form.get());
        if (!dialog)
            return false;
        dialog->PrepareEntry(context);
        if (!dialog->RunEntry())
            return false;
        return AddEntry({}, dialog->EnteredConversion());
    }
    auto* dialog = dynamic_cast<ISpecLineDialog*>(form.get());
    if (!dialog)
        return false;
    dialog->PrepareEntry(context);
    if (!dialog->RunEntry())
        return false;
    return AddEntry(dialog->EnteredLines(), {});
}

// The reserved numbers plus every non-null consolidation id in the specification, with duplicates
// kept once by the set.
QSet<int> TfrmDocsStoragesAdd::UsedConsolidations() const {
    QSet<int> used = FDrawn;
    const TClientDataSet* ds = FSpec ? FSpec->DataSet() : nullptr;
    const TField* f =
        ds && ds->Active() ? ds->FindField(QStringLiteral("consolidation_operation_id")) : nullptr;
    for (int row = 0; f && row < ds->RecordCount(); ++row)
        if (!ds->CellIsNull(row, f->Index()))
            used.insert(ds->CellValue(row, f->Index()).toInt());
    return used;
}

// The drawn number is added to FDrawn at once, so a second draw for the same entry sees it as
// taken even before its row exists.
int TfrmDocsStoragesAdd::DrawNumber() {
    // Numbers of entries deleted but not yet saved stay taken, so an entry never takes another's.
    QSet<int> used = UsedConsolidations();
    const int n = DrawConsolidation(used, RandomConsolidation);
    FDrawn.insert(n);
    return n;
}

// Needs an active specification set. A missing nomenclature is reported, but the rows that were
// built are still queued. FRank advances to the rank the builder returns. The result is true only
// when at least one row was queued.
bool TfrmDocsStoragesAdd::AddEntry(const QVector<TSpecEntryLine>& lines, const TSpecConversion& conversion) {
    if (!FSpec || !FSpec->DataSet() || !FSpec->DataSet()->Active())
        return false;
    const TSpecEntryOperations ops =
        SpecEntryOperations(TypeCode(), lines, conversion, FRank, [this] { return DrawNumber(); });
    if (ops.missingNomenclature)
        ShowError(QStringLiteral("Не найдена номенклатура в справочнике"), sError);
    for (const TSpecOperationRow& op : ops.rows)
        QueueOperation(op);
    FRank = ops.rank;
    if (!DataReadOnly())
        SetDataModify(true);
    UpdateSpecActions();
    return !ops.rows.isEmpty();
}

// FSpec must hold a set, which AddEntry checks. The nomenclature's attributes are read first. The
// row is then inserted through the queue and filled in one Edit and Post. A new document's key
// stays null here, and SaveOperations fills it before sending.
bool TfrmDocsStoragesAdd::QueueOperation(const TSpecOperationRow& op) {
    TClientDataSet& ds = *FSpec->DataSet();
    // The descriptive attributes of the nomenclature, as the specification shows them.
    const auto info =
        CreateDBData(TResource::Instance() ? TResource::Instance()->SessionInfo : TSessionInfo{},
                     QStringLiteral("request"), true, false, nullptr, {},
                     QStringLiteral("select * from v_nomenclature_info where nomenclature_id = ") +
                         QString::number(op.nomenclatureId),
                     QStringLiteral("sql"));
    FSpec->CoreInsertRecord();
    ds.Edit();
    const QVariant storage = cxStoragesLeave->editValue();
    SetField(ds, QStringLiteral("storage_id"), storage);
    SetField(ds, QStringLiteral("storage_name"), cxStoragesLeave->currentText());
    SetField(ds, QStringLiteral("date_storage"), cxDateDoc->editValue().toDate());
    SetField(ds, QStringLiteral("date_operation"), cxDateDoc->editValue().toDate());
    SetField(ds, QStringLiteral("doc_storage_id"), FDocId > 0 ? QVariant(FDocId) : QVariant());
    SetField(ds, QStringLiteral("nomenclature_src_id"), op.nomenclatureId);
    SetField(ds, QStringLiteral("nomenclature_id"), op.nomenclatureId);
    SetField(ds, QStringLiteral("nomenclature_src_name"), op.nomenclatureName);
    SetField(ds, QStringLiteral("nomenclature_name"), op.nomenclatureName);
    SetField(ds, QStringLiteral("quantity_pcs"), op.quantity);
    SetField(ds, QStringLiteral("volume_m3"), op.volume);
    // An empty tag and a non-positive transport type are stored as null rather than as an empty
    // text or 0.
    SetField(ds, QStringLiteral("number_tag"), op.tag.isEmpty() ? QVariant() : QVariant(op.tag));
    SetField(ds, QStringLiteral("operation_visible"), op.visible);
    SetField(ds, QStringLiteral("transport_type"),
             op.transportType > 0 ? QVariant(op.transportType) : QVariant());
    SetField(ds, QStringLiteral("consolidation_operation_id"), op.consolidation);
    SetField(ds, QStringLiteral("rank"), op.rank);
    SetField(ds, QStringLiteral("acceptance_status"), 0);
    if (HasRows(info.get())) {
        const TClientDataSet& n = *info->DataSet();
        const auto value = [&n](const QString& f) {
            const TField* field = n.FindField(f);
            return field && !n.CellIsNull(0, field->Index()) ? n.CellValue(0, field->Index()) : QVariant();
        };
        SetField(ds, QStringLiteral("wood_class_name"), value(QStringLiteral("wood_class_name")));
        SetField(ds, QStringLiteral("length_value"), value(QStringLiteral("length_value")));
        // When the diameter name is empty, the diameter group name is shown instead.
        const QVariant diam = value(QStringLiteral("wood_diam_name"));
        SetField(ds, QStringLiteral("diam_name"),
                 isNullValue(diam) ? value(QStringLiteral("wooddiam_groups_name")) : diam);
        SetField(ds, QStringLiteral("sort_name"), value(QStringLiteral("wood_sort_name")));
    }
    ds.Post();
    return true;
}

// Deletes the whole entry: every row that shares the current row's consolidation id. Uids and keys
// are collected before any deletion, since deleting moves the rows. If the consolidation or uid
// field is missing, it returns false after the question was already asked.
bool TfrmDocsStoragesAdd::DeleteCurrentEntry() {
    TClientDataSet* ds = FSpec ? FSpec->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->CurrentRow() < 0)
        return false;
    if (!ShowQuestion(QStringLiteral("Удалить запись? Вы уверены?"), QStringLiteral("Удаление записи")))
        return false;
    const TField* cons = ds->FindField(QStringLiteral("consolidation_operation_id"));
    const TField* uid = ds->FindField(kUid);
    const TField* key = ds->FindField(QStringLiteral("operation_storage_id"));
    if (!cons || !uid)
        return false;
    const QVariant entry = ds->CellValue(ds->CurrentRow(), cons->Index());
    QList<QPair<int, QVariant>> victims;
    for (int row = 0; row < ds->RecordCount(); ++row)
        if (ds->CellValue(row, cons->Index()) == entry)
            victims.append({ds->CellValue(row, uid->Index()).toInt(),
                            key ? NormaliseCoreId(ds->CellValue(row, key->Index())) : QVariant()});
    // The entry's number stays taken until the deletion is saved.
    FDrawn.insert(entry.toInt());
    for (const auto& [u, id] : victims)
        FSpec->CoreDeleteRecord(u, id);
    // After the deletions, the rank of the row that is now current can raise FRank, with 0
    // counting as 2, and FRank never falls.
    const TField* rank = ds->FindField(QStringLiteral("rank"));
    if (rank && ds->CurrentRow() >= 0) {
        const int r = ds->CellValue(ds->CurrentRow(), rank->Index()).toInt();
        FRank = std::max(r == 0 ? 2 : r, FRank);
    }
    if (!DataReadOnly())
        SetDataModify(true);
    UpdateSpecActions();
    return true;
}

// A question is asked only when queued actions are unsent. The reload replaces FSpec, and its
// unsent queue with it.
void TfrmDocsStoragesAdd::RefreshSpec() {
    if (UnsentOperations() > 0 && !ShowQuestion(QStringLiteral("Не сохранять изменения? Вы уверены?"),
                                                QStringLiteral("Отмена внесенных изменений")))
        return;
    LoadSpec();
}

// Counts the queued actions of the specification not yet committed, inserts and deletes alike; 0
// without a set.
int TfrmDocsStoragesAdd::UnsentOperations() const {
    if (!FSpec)
        return 0;
    int n = 0;
    for (int i = 0; i < FSpec->CoreActionCount(); ++i)
        if (!FSpec->CoreAction(i).commited)
            ++n;
    return n;
}

// The header values come from the document row as loaded, not from the editors. A current row is
// skipped only when operation_visible is set to something other than 1, so a null value counts as
// visible. Null quantity and volume are flagged alongside their values read as 0. The previous
// rows never carry null flags.
TAcceptanceActInput TfrmDocsStoragesAdd::ActInput() const {
    TAcceptanceActInput in;
    const auto text = [this](const char* field) {
        return Cell(FDoc.get(), QString::fromLatin1(field)).toString();
    };
    in.numberDoc = text("number_doc");
    in.dateDoc = Cell(FDoc.get(), QStringLiteral("date_doc")).toDate();
    in.basisDocumentNumber = text("basis_document_number");
    in.basisDocumentDate = Cell(FDoc.get(), QStringLiteral("basis_document_date")).toDate();
    in.orgLeaveShortName = text("organization_leave_name");
    in.organizationConsigneeName = text("organization_consignee_name");
    in.printDate = ServerToday();
    if (const TClientDataSet* ds = FSpec ? FSpec->DataSet() : nullptr; ds && ds->Active()) {
        const TField* visible = ds->FindField(QStringLiteral("operation_visible"));
        const TField* name = ds->FindField(QStringLiteral("nomenclature_src_name"));
        const TField* q = ds->FindField(QStringLiteral("quantity_pcs"));
        const TField* v = ds->FindField(QStringLiteral("volume_m3"));
        for (int row = 0; name && q && v && row < ds->RecordCount(); ++row) {
            if (visible && !ds->CellIsNull(row, visible->Index()) &&
                ds->CellValue(row, visible->Index()).toInt() != 1)
                continue;
            in.current.append({ds->CellText(row, name->Index()), ds->CellValue(row, q->Index()).toDouble(),
                               ds->CellValue(row, v->Index()).toDouble(), ds->CellIsNull(row, q->Index()),
                               ds->CellIsNull(row, v->Index())});
        }
    }
    for (const THistorySpecRow& p : FActPrevious)
        in.previous.append({p.nomenclatureName, static_cast<double>(p.quantity), p.volume, false, false});
    return in;
}

// Only an existing document with at least one specification row is printed.
void TfrmDocsStoragesAdd::PrintAct() {
    if (IsMod == 1 || !HasRows(FSpec.get()))
        return;
    PreviewAcceptanceAct(this, ActInput());
}

// ---- saving ------------------------------------------------------------------------------------

bool TfrmDocsStoragesAdd::BalanceAllows() {
    const QVariant date = cxDateDoc->editValue();
    const auto answer =
        ExecFunc(QStringLiteral("check_balance_date_storages_get"),
                 {TfmBaseGrid::Token(), GetParamDB(cxStoragesLeave),
                  isNullValue(date) ? sNullParam : date.toDate().toString(QStringLiteral("yyyy-MM-dd"))});
    if (!HasRows(answer.get()))
        return true;
    const QDate balance = answer->DataSet()->FieldByName(QStringLiteral("date_balance"))->Value().toDate();
    if (IsMod == 1 && date.toDate() >= balance)
        return true;
    ShowInfo(QStringLiteral("Операция не может быть сохранена. \r\n") +
                 balance.toString(QStringLiteral("dd.MM.yyyy")) +
                 QStringLiteral(" по складу проведен баланс. "),
             QStringLiteral("Информация"));
    return false;
}

// Fields and values are each joined with '~', so any '~' inside a value becomes '-'. A new
// document leaves out editors whose rows are hidden, except the number. Dates are sent as
// yyyy-MM-dd. The organisations are always sent, the correction number only for an existing
// document, and the consignee type as index plus 1, so 0 becomes "1".
QStringList TfrmDocsStoragesAdd::HeadFields() const {
    QStringList fields;
    QStringList values;
    for (const QPointer<QWidget>& w : CardEditors()) {
        const QString field = EditorBinding(w);
        if (!w || field.isEmpty() || (IsMod == 1 && !FEditors->isRowVisible(w) && w != eNumberDoc))
            continue;
        const QVariant v = fieldEditor(w) ? fieldEditor(w)->editValue() : QVariant();
        QString text;
        if (!isNullValue(v))
            text = v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate
                       ? v.toDate().toString(QStringLiteral("yyyy-MM-dd"))
                       : v.toString();
        text.replace(u'~', u'-');
        fields << field;
        values << text;
    }
    for (QWidget* w :
         {static_cast<QWidget*>(cxOrganizationConsignee), static_cast<QWidget*>(eOrganizationConsignee),
          static_cast<QWidget*>(cxOrganizationTransCustomer), static_cast<QWidget*>(cxOrganizationShipper)}) {
        const QVariant v = fieldEditor(w)->editValue();
        fields << EditorBinding(w);
        values << (isNullValue(v) ? QString() : v.toString().replace(u'~', u'-'));
    }
    if (IsMod == 0) {
        const QVariant number = eBasisMakingNumber->editValue();
        fields << QStringLiteral("basis_making_changes_number");
        values << (isNullValue(number) ? QString() : number.toString().replace(u'~', u'-'));
    }
    fields << QStringLiteral("consignee_type");
    values << QString::number(cxConsignee_type->editValue().toInt() + 1);
    return {fields.join(u'~'), values.join(u'~')};
}

// At most two attempts. Only on the first attempt for an unsaved new document does r_errcode 23505
// draw a fresh number and send again. Any other error row ends with false. On success, r_id
// becomes the key and the locate ID that SaveMachines and SaveOperations use next.
bool TfrmDocsStoragesAdd::SaveHead() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QStringList fv = HeadFields();
        const auto answer =
            ExecSave(QStringLiteral("docs_storages_set"),
                     {FDocId > 0 ? QString::number(FDocId) : sNullParam, TfmBaseGrid::Token(), fv[0], fv[1]},
                     FDocId == 0, &FHeadPending);
        if (!answer)
            return false;
        const TClientDataSet* ds = answer->DataSet();
        const TField* code =
            ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QStringLiteral("r_errcode")) : nullptr;
        // A number drawn by another card in the same second: draw a new one, once.
        if (code && code->AsString() == QLatin1String("23505") && IsMod == 1 && FDocId == 0 && attempt == 0) {
            eNumberDoc->setText(NewDocNumber(QDateTime::currentDateTime(), RandomNumberPair(),
                                             cxStoragesLeave->editValue().toInt()));
            continue;
        }
        if (CheckResultRows(answer.get(), true))
            return false;
        FDocId = ds->FieldByName(QStringLiteral("r_id"))->AsInteger();
        SetLocateID(FDocId);
        return true;
    }
    return false;
}

// Runs after SaveHead, so a new document's vehicles are sent under the key it has just received.
bool TfrmDocsStoragesAdd::SaveMachines() {
    // The vehicles list sends its own queue for the document (doc_storage_machines_set and _del);
    // what it could not send stays queued there for the next save.
    return !frmMachines || !frmMachines->HasUnsavedChanges() || frmMachines->SaveForDocument(FDocId);
}

// First, every uncommitted insert still found by its uid gets the document key and the current
// date; inserts whose row is gone are left as they are. The batch then sends deletes as (text,
// token) and inserts as (token, text). A send fails on no answer, a call error or an error row,
// and an error row is shown with its r_errtext when one is present.
bool TfrmDocsStoragesAdd::SaveOperations() {
    if (!FSpec || !FSpec->DataSet() || !FSpec->DataSet()->Active())
        return true;
    // A new document's operations learn its key and date only now.
    TClientDataSet& ds = *FSpec->DataSet();
    const TField* uid = ds.FindField(kUid);
    for (int i = 0; uid && i < FSpec->CoreActionCount(); ++i) {
        const TCoreAction a = FSpec->CoreAction(i);
        if (a.oper != catInsert || a.commited)
            continue;
        const int row = ds.FindRow(uid->Index(), a.uid);
        if (row < 0)
            continue;
        ds.MoveTo(row);
        ds.Edit();
        SetField(ds, QStringLiteral("doc_storage_id"), FDocId);
        SetField(ds, QStringLiteral("date_storage"), cxDateDoc->editValue().toDate());
        ds.Post();
    }
    TQueueBatchSaver saver;
    saver.fieldNames = kOperationFields;
    const auto sendOnce = [this](const QString& func, bool deletes) {
        return [this, func, deletes](const QString& text, TPendingWrite& pending) {
            const QStringList params =
                deletes ? QStringList{text, TfmBaseGrid::Token()} : QStringList{TfmBaseGrid::Token(), text};
            const auto answer = pending.Send(func, params, PendingSender());
            if (!answer || !answer->Answered() || CheckCallErrors(answer.get()))
                return false;
            if (CheckResultRows(answer.get(), false)) {
                const TClientDataSet* a = answer->DataSet();
                const QString why =
                    a && a->Active() && !a->IsEmpty() && a->FindField(QStringLiteral("r_errtext"))
                        ? a->FieldByName(QStringLiteral("r_errtext"))->AsString()
                        : QString();
                MessageShow((deletes ? QStringLiteral("Запись не удалена!")
                                     : QStringLiteral("Запись не добавлена!")) +
                                (why.isEmpty() ? QString() : u'\n' + why),
                            QStringLiteral("Внимание!"), miError, mfOk);
                return false;
            }
            return true;
        };
    };
    saver.sendDeletesOnce = sendOnce(QStringLiteral("operations_storages_del"), true);
    saver.sendInsertsOnce = sendOnce(QStringLiteral("operations_storages_set"), false);
    return SaveQueueAsBatch(*FSpec, saver);
}

// The steps run in a fixed order: balance, empty specification (refused for a new document, asked
// for an existing one), head, vehicles, operations, list count. FHeadSaved keeps a repeated save
// after a partial failure from sending the head again. The save action is disabled during the head
// call and enabled again whatever its result.
bool TfrmDocsStoragesAdd::Save() {
    if (!BalanceAllows())
        return false;
    if (!HasRows(FSpec.get())) {
        if (IsMod == 1) {
            ShowError(QStringLiteral("Спецификация движения пуста. Сохранение невозможно."), sError);
            return false;
        }
        if (!ShowQuestion(
                QStringLiteral("Спецификация движения пуста. Продолжить?\r\nПосле сохранения необходимо "
                               "добавить спецификацию или аннулировать документ."),
                QStringLiteral("Запрос")))
            return false;
    }
    if (!FHeadSaved) {
        if (!CheckRequired()) {
            pcMain->setCurrentWidget(tsMain);
            return false;
        }
        if (IsMod == 0)
            for (QWidget* w :
                 {static_cast<QWidget*>(cxBasisMaking), static_cast<QWidget*>(eBasisMakingNumber),
                  static_cast<QWidget*>(deBasisMakingDate)})
                if (!RequireFilled(w)) {
                    pcMain->setCurrentWidget(tsMain);
                    return false;
                }
        actSaveClose->setEnabled(false);
        const bool saved = SaveHead();
        actSaveClose->setEnabled(true);
        if (!saved)
            return false;
        FHeadSaved = true;
    }
    if (!SaveMachines() || !SaveOperations()) {
        ShowInfo(
            QStringLiteral("Сведения о документе сохранены, но спецификация движения или транспорт сохранены "
                           "не полностью. Несохранённые записи остались в карточке: сохраните документ ещё "
                           "раз."),
            QStringLiteral("Внимание!"));
        return false;
    }
    // The specification row count goes into the list's current row only when that list is active,
    // has a current row and has a spec_cnt field.
    if (TDBData* list = ListData(); list && list->DataSet() && list->DataSet()->Active() &&
                                    list->DataSet()->CurrentRow() >= 0 &&
                                    list->DataSet()->FindField(QStringLiteral("spec_cnt"))) {
        list->DataSet()->Edit();
        list->DataSet()
            ->FieldByName(QStringLiteral("spec_cnt"))
            ->SetAsInteger(FSpec->DataSet()->RecordCount());
        list->DataSet()->Post();
    }
    // The card is cleared as unmodified before accept(), so closing after a successful save does
    // not ask again.
    SetDataModify(false);
    accept();
    return true;
}
