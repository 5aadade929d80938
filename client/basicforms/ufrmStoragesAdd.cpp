/*
 * The storage card, with four pages: the storage's own editors, the extra details for storage
 * types 11 and 12, the stock on the server's date, and the movement documents with their
 * operations. InitCard (mode 1) or OnNewRecord (a new storage) fills the editors and loads the
 * responsible persons and breakdown documents into local data sets. Edits to those two lists
 * change only the local rows and queue changes in FPersons and FLinks. Save checks the editors and
 * writes the storage record built by StorageRecord. Then it sends the queued person and link
 * changes, marking each sent change, so a repeated Save after a failure resends only what is left.
 */
#include "ufrmStoragesAdd.h"

#include "TClientDataSet.h"
#include "TDataSetModel.h"
#include "uCommonDbData.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uFormFactory.h"
#include "uListFilter.h"
#include "uLookupBinding.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmBaseGrid.h"
#include "ufrmStoragesAddDocs.h"
#include "ufrmStoragesAddMol.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The null marker of server parameters. Record values inside a "~"-joined record use the plain
// word NULL instead.
const QString sNullParam = QStringLiteral("~NULL");
const QString sAttention = QStringLiteral("Внимание!");

// The session token of the base grid, which goes as the first parameter of most calls here.
QString Token() {
    return TfmBaseGrid::Token();
}

// True only for an active data set with at least one row; a null TDBData or data set counts as
// empty.
bool HasRows(const TDBData* data) {
    const TClientDataSet* ds = data ? data->DataSet() : nullptr;
    return ds && ds->Active() && !ds->IsEmpty();
}

// Builds one grid column with the given field, caption and width; the column is visible unless
// told otherwise.
TGridColumn Column(const QString& field, const QString& caption, int width, bool visible = true) {
    TGridColumn c;
    c.fieldName = field;
    c.caption = caption;
    c.width = width;
    c.visible = visible;
    return c;
}

// A value of the "~"-joined records: "NULL" when empty; the separator cannot occur in a value.
QString RecordValue(const QString& text) {
    // Trims the text and turns "~" into "-" so the value cannot split the joined record; an empty
    // value becomes NULL. For example, " 12~3 " gives "12-3".
    QString v = text.trimmed();
    v.replace(u'~', u'-');
    return v.isEmpty() ? QStringLiteral("NULL") : v;
}

QString RecordDate(const QVariant& value) {
    // Only the date part is sent, as yyyy-MM-dd; the time of day is dropped.
    return isNullValue(value) ? QStringLiteral("NULL")
                              : value.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString RecordDate(const QDate& date) {
    // An invalid date becomes NULL. PersonRecord relies on this for a person with no end date.
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("NULL");
}

QString Flag(bool on) {
    // Gives capitalised "True"/"False", unlike the lowercase flags that StorageRecord writes.
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

QString CellOf(const TClientDataSet* ds, int row, const QString& field) {
    const TField* f = ds ? ds->FindField(field) : nullptr;
    // Returns an empty string for a null data set, a missing field, a row out of range or a null
    // cell. A caller's toInt() on the result therefore gives 0.
    return f && row >= 0 && row < ds->RecordCount() && !ds->CellIsNull(row, f->Index())
               ? ds->CellText(row, f->Index())
               : QString();
}

// The rows of src that keep accepts, with src's columns.
std::unique_ptr<TClientDataSet> CopyRows(const TClientDataSet& src, const std::function<bool(int)>& keep) {
    // The copy gets the same field definitions in the same order, which is why cells can be copied
    // by column index below.
    auto out = std::make_unique<TClientDataSet>();
    for (int c = 0; c < src.FieldDefs().Count(); ++c)
        out->FieldDefs().Add(src.FieldDefs()[c].Name, src.FieldDefs()[c].DataType, src.FieldDefs()[c].Size);
    out->CreateDataSet();
    // Cells are copied only when they are not null, so a null cell of src stays null in the copy.
    for (int r = 0; r < src.RecordCount(); ++r) {
        if (!keep(r))
            continue;
        const int row = out->AppendRowRaw();
        for (int c = 0; c < src.FieldCount(); ++c)
            if (!src.CellIsNull(r, c))
                out->SetCellValue(row, c, src.CellValue(r, c));
    }
    // The copy starts on its first row, so a grid bound to it shows that row as current.
    out->First();
    return out;
}

// Appends a row to ds with the named values.
void AppendValues(TClientDataSet& ds, const QList<QPair<QString, QVariant>>& values) {
    // A name with no such field, or an invalid value, is skipped, so that cell stays null.
    const int row = ds.AppendRowRaw();
    for (const auto& [name, value] : values)
        if (const TField* f = ds.FindField(name); f && value.isValid())
            ds.SetCellValue(row, f->Index(), value);
    // The new row becomes current, so the grid selects what was just added.
    ds.MoveTo(row);
}

} // namespace

TfrmStoragesAdd::TfrmStoragesAdd(const TFormArgs& args)
    : TfmBaseGridCard(args)
    , pcMain(new QTabWidget(this))
    , cxlcbOwnerOrg(new TLookupComboBox(this))
    , lbDepInfo(new QLabel(this))
    , cxDepartment(new TLookupComboBox(this))
    , cxlcbStorageType(new TLookupComboBox(this))
    , cxlcbAktKind(new TLookupComboBox(this))
    , cxbedtNameFull(new TButtonEdit(this))
    , edLatitude(new TTextEdit(this))
    , edLongitude(new TTextEdit(this))
    , edAddress(new TTextEdit(this))
    , cxlcbCutting(new TLookupComboBox(this))
    , edQuarter(new TTextEdit(this))
    , edOutlined(new TTextEdit(this))
    , deDateOn(new TDateEdit(this))
    , deDateOff(new TDateEdit(this))
    , cxcbState(new TComboBox(this))
    , chbRadiation(new TCheckEdit(this))
    , edFioWoodUse(new TTextEdit(this))
    , lbCorrection(new QLabel(this))
    , grEmployees(new TDataGrid(this))
    , FOwnersModel(new TDataSetModel(nullptr, this))
    , FDepartmentsModel(new TDataSetModel(nullptr, this))
    , FCuttingModel(new TDataSetModel(nullptr, this))
    , FActTypesModel(new TDataSetModel(nullptr, this))
    , FTypesModel(new TDataSetModel(nullptr, this))
    , FEmployeesModel(new TDataSetModel(nullptr, this))
    , FCrashModel(new TDataSetModel(nullptr, this))
    , FStockModel(new TDataSetModel(nullptr, this))
    , FMoveDocsModel(new TDataSetModel(nullptr, this))
    , FMoveOpsModel(new TDataSetModel(nullptr, this)) {
    setWindowTitle(QStringLiteral("Склад"));
    // Saved settings of this form are applied only when some exist.
    if (const TResource* r = TResource::Instance(); r && !r->GetFormSettings(FFormName).isEmpty())
        GetSettingForm(r->GetFormSettings(FFormName));
    // The key is fixed to storage_id here, whatever the form settings say.
    FFormInfo.keyfield = QStringLiteral("storage_id");
    pcMain->setObjectName(QStringLiteral("pcMain"));
    pcMain->setAccessibleName(QStringLiteral("Страницы карточки склада"));

    // The base card lays its editors out in one column: that column becomes the first page.
    auto* root = qobject_cast<QVBoxLayout*>(layout());
    auto* pageStorage = new QWidget(pcMain);
    pageStorage->setObjectName(QStringLiteral("tsStorage"));
    // The base card's editor column is moved off the root layout and into the first tab. The root
    // layout is assumed to be a QVBoxLayout.
    root->removeItem(FEditors);
    auto* storageLayout = new QVBoxLayout(pageStorage);
    storageLayout->addLayout(FEditors);
    // The tab widget goes first in the root layout and takes its free space, ahead of whatever
    // else the base card put there.
    root->insertWidget(0, pcMain, 1);
    pcMain->addTab(pageStorage, QStringLiteral("Склад"));
    // This comes after storageLayout exists, because BuildStoragePage takes the page's layout as a
    // QVBoxLayout and adds to it.
    BuildStoragePage(pageStorage);

    // tsExtra is kept as a member so that UpdateExtraPage can find its tab index and hide or show
    // it.
    tsExtra = new QWidget(pcMain);
    tsExtra->setObjectName(QStringLiteral("tsExtra"));
    BuildExtraPage(tsExtra);
    pcMain->addTab(tsExtra, QStringLiteral("Дополнительные сведения"));
    auto* pageStock = new QWidget(pcMain);
    pageStock->setObjectName(QStringLiteral("tsStock"));
    BuildStockPage(pageStock);
    pcMain->addTab(pageStock, QStringLiteral("Остатки"));
    auto* pageMove = new QWidget(pcMain);
    pageMove->setObjectName(QStringLiteral("tsMove"));
    BuildMovePage(pageMove);
    pcMain->addTab(pageMove, QStringLiteral("Движение"));

    // The lookups are filled last, once every editor exists; FilterStorageTypes also writes into
    // cxlcbStorageType.
    LoadLookups();
    resize(900, 720);
}

TfrmStoragesAdd::~TfrmStoragesAdd() {
    // Each model is a child object and is destroyed only after the unique_ptr members have freed
    // their data sets, so every model is detached here first.
    for (TDataSetModel* m : {FOwnersModel, FDepartmentsModel, FCuttingModel, FActTypesModel, FTypesModel,
                             FEmployeesModel, FCrashModel, FStockModel, FMoveDocsModel, FMoveOpsModel})
        m->setDataSet(nullptr);
}

void TfrmStoragesAdd::BuildStoragePage(QWidget* page) {
    cxlcbOwnerOrg->setObjectName(QStringLiteral("cxlcbOwnerOrg"));
    lbDepInfo->setObjectName(QStringLiteral("lbDepInfo"));
    cxDepartment->setObjectName(QStringLiteral("cxDepartment"));
    cxlcbStorageType->setObjectName(QStringLiteral("cxlcbStorageType"));
    cxlcbAktKind->setObjectName(QStringLiteral("cxlcbAktKind"));
    cxbedtNameFull->setObjectName(QStringLiteral("cxbedtNameFull"));
    edLatitude->setObjectName(QStringLiteral("edLatitude"));
    edLongitude->setObjectName(QStringLiteral("edLongitude"));
    edAddress->setObjectName(QStringLiteral("edAddress"));
    cxlcbCutting->setObjectName(QStringLiteral("cxlcbCutting"));
    edQuarter->setObjectName(QStringLiteral("edQuarter"));
    edOutlined->setObjectName(QStringLiteral("edOutlined"));
    deDateOn->setObjectName(QStringLiteral("deDateOn"));
    deDateOff->setObjectName(QStringLiteral("deDateOff"));
    cxcbState->setObjectName(QStringLiteral("cxcbState"));
    chbRadiation->setObjectName(QStringLiteral("chbRadiation"));
    edFioWoodUse->setObjectName(QStringLiteral("edFioWoodUse"));
    lbCorrection->setObjectName(QStringLiteral("lbCorrection"));
    grEmployees->setObjectName(QStringLiteral("grEmployees"));

    // The owner lookup lists departments with their organisation; the organisation of the chosen
    // one is found later through FOwners by department_id.
    cxlcbOwnerOrg->setLookup(FOwnersModel, QStringLiteral("department_id"), QStringLiteral("short_name"),
                             {QStringLiteral("short_name"), QStringLiteral("organization_name")},
                             {QStringLiteral("Наименование"), QStringLiteral("Организация")});
    cxDepartment->setLookup(FDepartmentsModel, QStringLiteral("department_id"), QStringLiteral("short_name"),
                            {QStringLiteral("short_name")}, {QStringLiteral("Наименование")});
    cxlcbStorageType->setLookup(FTypesModel, QStringLiteral("storage_type_id"), QStringLiteral("short_name"),
                                {QStringLiteral("short_name")}, {QStringLiteral("Вид склада")});
    cxlcbCutting->setLookup(FCuttingModel, QStringLiteral("cutting_area_id"), QStringLiteral("full_name"),
                            {QStringLiteral("full_name"), QStringLiteral("number_wooddoc")},
                            {QStringLiteral("Лесосека"), QStringLiteral("Лесорубочный билет")});
    BindLookup(cxlcbAktKind, CommonList(QStringLiteral("dbActivityKinds")),
               {QStringLiteral("activity_kind_id"), QStringLiteral("short_name"), {}, {}},
               TLookupClear::Button);
    // Department and cutting area are optional, so both get a clear action.
    CreateClearAction(cxDepartment);
    CreateClearAction(cxlcbCutting);
    auto* fill = cxbedtNameFull->addButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                           QStringLiteral("Заполнить"), 1);
    fill->setObjectName(QStringLiteral("actFillName"));
    connect(cxbedtNameFull, &TButtonEdit::buttonClicked, this,
            [this](int) { Guard([this] { FillName(); }); });
    cxbedtNameFull->setMaxLength(250);
    for (TTextEdit* e : {edLatitude, edLongitude})
        CreateClearAction(e);
    // The quarter takes any characters, while the taxation unit takes digits only.
    edQuarter->setDigitsOnly(false);
    edOutlined->setDigitsOnly(true);
    cxcbState->addItems({QStringLiteral("Активен"), QStringLiteral("Закрыт")});

    // Owner and state have no field name, so they are not bound to a column. InitCard sets the
    // owner through organization_id and the state from is_work instead.
    AddEditor(QStringLiteral("Владелец склада:"), cxlcbOwnerOrg, QString(), TEditorUse::Required);
    FEditors->addRow(QString(), lbDepInfo);
    AddEditor(QStringLiteral("Подразделение:"), cxDepartment, QStringLiteral("department_id"));
    AddEditor(QStringLiteral("Вид склада:"), cxlcbStorageType, QStringLiteral("storage_type_id"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Вид деятельности:"), cxlcbAktKind, QStringLiteral("activity_kind_id"));
    AddEditor(QStringLiteral("Наименование:"), cxbedtNameFull, QStringLiteral("full_name"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Широта:"), edLatitude, QStringLiteral("geo_latitude"));
    AddEditor(QStringLiteral("Долгота:"), edLongitude, QStringLiteral("geo_longitude"));
    AddEditor(QStringLiteral("Адрес склада:"), edAddress, QStringLiteral("address_storage"));
    AddEditor(QStringLiteral("Лесосека:"), cxlcbCutting, QStringLiteral("cutting_area_id"));
    AddEditor(QStringLiteral("Квартал:"), edQuarter, QStringLiteral("quarter"));
    AddEditor(QStringLiteral("Выдел:"), edOutlined, QStringLiteral("outlined"));
    AddEditor(QStringLiteral("Дата открытия:"), deDateOn, QStringLiteral("date_on"), TEditorUse::Required);
    AddEditor(QStringLiteral("Дата закрытия:"), deDateOff, QStringLiteral("date_off"));
    AddEditor(QStringLiteral("Состояние:"), cxcbState, QString());
    // The caption breaks onto two lines; the accessible name below gives it without the break.
    AddEditor(QStringLiteral("Древесина заготовлена \r\nв зоне радиоактивного загрязнения"), chbRadiation,
              QStringLiteral("is_wood_radiation"));
    AddEditor(QStringLiteral("Лесопользователь (Ф.И.О.):"), edFioWoodUse, QStringLiteral("fio_wood_use"));
    chbRadiation->setAccessibleName(
        QStringLiteral("Древесина заготовлена в зоне радиоактивного загрязнения"));
    lbCorrection->setStyleSheet(QStringLiteral("color: #a0301e;"));
    // The correction notice stays hidden until InitCard finds the storage in correction.
    lbCorrection->hide();
    FEditors->addRow(QString(), lbCorrection);

    connect(cxlcbOwnerOrg, &QComboBox::currentIndexChanged, this,
            [this] { Guard([this] { OwnerChanged(); }); });
    // QComboBox emits activated only on the user's choice. So the index set in OnNewRecord and
    // InitCard does not clear or fill the closing date.
    connect(cxcbState, &QComboBox::activated, this, [this] { Guard([this] { StateChanged(); }); });
    // Changing the type re-evaluates the extra page and the person action right away.
    connect(cxlcbStorageType, &QComboBox::currentIndexChanged, this, [this] { UpdateExtraPage(); });

    // The responsible persons, with their own small bar.
    auto* persons = new QLabel(QStringLiteral("Ответственные лица:"), page);
    auto* bar = new QToolBar(page);
    bar->setObjectName(QStringLiteral("barEmployees"));
    bar->setAccessibleName(QStringLiteral("Ответственные лица"));
    actPersonNew = bar->addAction(QStringLiteral("Создать новый"));
    actPersonEdit = bar->addAction(QStringLiteral("Изменить"));
    actPersonDel = bar->addAction(QStringLiteral("Удалить"));
    actPersonRefresh = bar->addAction(QStringLiteral("Обновить"));
    connect(actPersonNew, &QAction::triggered, this, [this] { Guard([this] { OpenPersonDialog(false); }); });
    connect(actPersonEdit, &QAction::triggered, this, [this] { Guard([this] { OpenPersonDialog(true); }); });
    connect(actPersonDel, &QAction::triggered, this, [this] { Guard([this] { DeleteCurrentPerson(); }); });
    connect(actPersonRefresh, &QAction::triggered, this, [this] {
        Guard([this] {
            // UnsentChanges also counts queued document links, but only the person queue is
            // dropped here. Queued link changes survive the reload of persons.
            if (UnsentChanges() > 0 && !ShowQuestion(QStringLiteral("Не сохранять изменения? Вы уверены?"),
                                                     QStringLiteral("Отмена внесенных изменений")))
                return;
            FPersons.clear();
            LoadPersons();
        });
    });
    // Activating a row in the grid edits that person, just like "Изменить".
    connect(grEmployees, &TDataGrid::rowActivated, this,
            [this](int) { Guard([this] { OpenPersonDialog(true); }); });
    grEmployees->setColumns(
        {Column(QStringLiteral("full_name"), QStringLiteral("Ф.И.О."), 200),
         Column(QStringLiteral("post_name"), QStringLiteral("Должность"), 120),
         Column(QStringLiteral("org_name"), QStringLiteral("Организация"), 160),
         Column(QStringLiteral("isUchet"), QStringLiteral("Учет продкуции на складе"), 90),
         Column(QStringLiteral("isOtpusk"), QStringLiteral("Отпуск продкуции со склада"), 90),
         Column(QStringLiteral("isMol"), QStringLiteral("Материально ответственное лицо"), 90),
         Column(QStringLiteral("date_start"), QStringLiteral("Дата назначения"), 90),
         Column(QStringLiteral("date_end"), QStringLiteral("Дата завершения"), 90)});
    grEmployees->setModel(FEmployeesModel);
    grEmployees->setAccessibleName(QStringLiteral("Ответственные лица"));
    grEmployees->setMinimumHeight(140);
    // The page layout is the QVBoxLayout created in the constructor; the persons block goes under
    // the editors and takes the remaining height.
    auto* v = qobject_cast<QVBoxLayout*>(page->layout());
    v->addWidget(persons);
    v->addWidget(bar);
    v->addWidget(grEmployees, 1);
}

void TfrmStoragesAdd::BuildExtraPage(QWidget* page) {
    auto* v = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    // The breakdown time is enabled only for type 11, and UpdateExtraPage decides that.
    dtCrash = new TDateTimeEdit(page);
    dtCrash->setObjectName(QStringLiteral("dtCrash"));
    auto* crashLabel = new QLabel(QStringLiteral("Дата и время поломки:"), page);
    form->addRow(crashLabel, dtCrash);
    bindCaption(crashLabel, dtCrash);
    v->addWidget(new QLabel(QStringLiteral("Поломка ТС"), page));
    v->addLayout(form);
    auto* bar = new QToolBar(page);
    bar->setObjectName(QStringLiteral("barCrashDocs"));
    bar->setAccessibleName(QStringLiteral("Документы поломки ТС"));
    actDocLink = bar->addAction(QStringLiteral("Добавить документ"));
    actDocUnlink = bar->addAction(QStringLiteral("Удалить документ"));
    connect(actDocLink, &QAction::triggered, this, [this] { Guard([this] { OpenDocsDialog(); }); });
    // Unlinking is asked about first; the rule on the last document is checked inside
    // UnlinkCurrentDocument.
    connect(actDocUnlink, &QAction::triggered, this, [this] {
        Guard([this] {
            if (ShowQuestion(QStringLiteral("Удалить запись? Вы уверены?"),
                             QStringLiteral("Удаление записи")))
                UnlinkCurrentDocument();
        });
    });
    v->addWidget(bar);
    grCrashDocs = new TDataGrid(page);
    grCrashDocs->setObjectName(QStringLiteral("grCrashDocs"));
    grCrashDocs->setAccessibleName(QStringLiteral("Документы поломки ТС"));
    grCrashDocs->setColumns(
        {Column(QStringLiteral("number_doc"), QStringLiteral("Номер документа"), 120),
         Column(QStringLiteral("date_doc"), QStringLiteral("Дата документа"), 90),
         Column(QStringLiteral("shipper_name"), QStringLiteral("Грузоотправитель"), 180),
         Column(QStringLiteral("number_machine"), QStringLiteral("Гос номер ТС"), 100),
         Column(QStringLiteral("crash_datetime"), QStringLiteral("Дата и время поломки"), 130)});
    grCrashDocs->setModel(FCrashModel);
    v->addWidget(grCrashDocs, 1);

    auto* act = new QFormLayout;
    lcbStorageActType = new TLookupComboBox(page);
    lcbStorageActType->setObjectName(QStringLiteral("lcbStorageActType"));
    lcbStorageActType->setLookup(FActTypesModel, QStringLiteral("classifier_value_id"),
                                 QStringLiteral("short_name"), {QStringLiteral("short_name")},
                                 {QStringLiteral("Вид документа")});
    eStorageActNumber = new TTextEdit(page);
    eStorageActNumber->setObjectName(QStringLiteral("eStorageActNumber"));
    deStorageActDate = new TDateEdit(page);
    deStorageActDate->setObjectName(QStringLiteral("deStorageActDate"));
    // Puts each founding-document editor on a labelled row whose caption is bound to the editor.
    const auto row = [page, act](const QString& caption, QWidget* editor) {
        auto* l = new QLabel(caption, page);
        act->addRow(l, editor);
        bindCaption(l, editor);
    };
    row(QStringLiteral("Вид документа основания"), lcbStorageActType);
    row(QStringLiteral("Номер документа основания"), eStorageActNumber);
    row(QStringLiteral("Дата документа основания"), deStorageActDate);
    v->addLayout(act);
}

void TfrmStoragesAdd::BuildStockPage(QWidget* page) {
    auto* v = new QVBoxLayout(page);
    grStock = new TDataGrid(page);
    grStock->setObjectName(QStringLiteral("grStock"));
    grStock->setAccessibleName(QStringLiteral("Остатки"));
    // The volume column shows a sum in the footer with three decimals, as in "1,234.500".
    TGridColumn volume = Column(QStringLiteral("volume_m3"), QStringLiteral("Объём, м3"), 90);
    volume.footerKind = TSummaryKind::skSum;
    volume.footerFormat = QStringLiteral("#,##0.000");
    grStock->setColumns({Column(QStringLiteral("wood_group_type_name"), QStringLiteral("Порода"), 100),
                         Column(QStringLiteral("wood_class_name"), QStringLiteral("Сортимент"), 110),
                         Column(QStringLiteral("length_name"), QStringLiteral("Длина"), 60),
                         Column(QStringLiteral("wood_diam_name"), QStringLiteral("Диаметр"), 60),
                         Column(QStringLiteral("nomenclature_name"), QStringLiteral("Номенклатура"), 240),
                         Column(QStringLiteral("quantity_pcs"), QStringLiteral("Количество, шт."), 90),
                         volume});
    grStock->setFooterVisible(true);
    grStock->setModel(FStockModel);
    v->addWidget(grStock, 1);
}

void TfrmStoragesAdd::BuildMovePage(QWidget* page) {
    auto* v = new QVBoxLayout(page);
    auto* period = new QHBoxLayout;
    deMoveFrom = new TDateEdit(page);
    deMoveFrom->setObjectName(QStringLiteral("deMoveFrom"));
    deMoveTo = new TDateEdit(page);
    deMoveTo->setObjectName(QStringLiteral("deMoveTo"));
    btnMoveLoad = new QPushButton(QStringLiteral("Получить"), page);
    btnMoveLoad->setObjectName(QStringLiteral("btnMoveLoad"));
    auto* from = new QLabel(QStringLiteral("Период движения с"), page);
    auto* to = new QLabel(QStringLiteral("по"), page);
    bindCaption(from, deMoveFrom);
    bindCaption(to, deMoveTo);
    period->addWidget(from);
    period->addWidget(deMoveFrom);
    period->addWidget(to);
    period->addWidget(deMoveTo);
    period->addWidget(btnMoveLoad);
    period->addStretch(1);
    v->addLayout(period);
    connect(btnMoveLoad, &QPushButton::clicked, this, [this] { Guard([this] { LoadMovement(); }); });
    const QDate today = ServerToday();
    // The period starts on the first day of the month five months back and ends on the server's
    // day. For example, a server day of 20 August gives 1 March to 20 August.
    deMoveFrom->setEditValue(QDate(today.year(), today.month(), 1).addMonths(-5).startOfDay());
    deMoveTo->setEditValue(today.startOfDay());

    auto* bar = new QToolBar(page);
    bar->setObjectName(QStringLiteral("barMove"));
    bar->setAccessibleName(QStringLiteral("Движение"));
    actMoveNew = bar->addAction(QStringLiteral("Новый"));
    actMoveEdit = bar->addAction(QStringLiteral("Изменить"));
    actMoveDel = bar->addAction(QStringLiteral("Удалить"));
    actMoveRefresh = bar->addAction(QStringLiteral("Обновить"));
    // A storage that has not been saved yet has no movement, so the document card is not opened.
    const auto openDoc = [this](int mode) {
        if (FStorageId <= 0)
            return;
        // Mode 0 passes 0 as the key for a new document, while mode 1 passes an empty value. The
        // unique_ptr deletes the card once exec returns.
        std::unique_ptr<QWidget> doc(CreateFormByName(QStringLiteral("TfrmDocsStoragesAdd"),
                                                      QStringLiteral("frmDocsStoragesAdd"), this, {},
                                                      mode == 0 ? QVariant(0) : QVariant(), false, false));
        if (auto* card = qobject_cast<QDialog*>(doc.get())) {
            card->setWindowTitle(mode == 0 ? QStringLiteral("Добавление") : QStringLiteral("Редактирование"));
            card->setProperty("StorageLeaveID", FStorageId);
            card->setProperty("OwnerOrgID", OwnerOrganization());
            // Only an accepted card reloads the movement; a cancelled one leaves the grids as they
            // are.
            if (card->exec() == QDialog::Accepted)
                LoadMovement();
        }
    };
    // openDoc is captured by value, since the lambda holding it outlives this method.
    connect(actMoveNew, &QAction::triggered, this, [this, openDoc] { Guard([openDoc] { openDoc(0); }); });
    connect(actMoveEdit, &QAction::triggered, this, [this, openDoc] { Guard([openDoc] { openDoc(1); }); });
    connect(actMoveDel, &QAction::triggered, this, [this] { Guard([this] { DeleteMovementDocument(); }); });
    connect(actMoveRefresh, &QAction::triggered, this, [this] { Guard([this] { LoadMovement(); }); });
    v->addWidget(bar);

    auto* split = new QSplitter(Qt::Vertical, page);
    grMoveDocs = new TDataGrid(split);
    grMoveDocs->setObjectName(QStringLiteral("grMoveDocs"));
    grMoveDocs->setAccessibleName(QStringLiteral("Документы движения"));
    grMoveDocs->setColumns(
        {Column(QStringLiteral("doc_storage_type_name"), QStringLiteral("Вид документа"), 130),
         Column(QStringLiteral("number_doc"), QStringLiteral("Номер"), 90),
         Column(QStringLiteral("date_doc"), QStringLiteral("Дата"), 90),
         Column(QStringLiteral("storage_leave_name"), QStringLiteral("Склад операции"), 200),
         Column(QStringLiteral("storage_posting_name"), QStringLiteral("Склад контрагента"), 200),
         Column(QStringLiteral("volume_m3"), QStringLiteral("Объём, м3"), 80)});
    grMoveDocs->setModel(FMoveDocsModel);
    grMoveOperations = new TDataGrid(split);
    grMoveOperations->setObjectName(QStringLiteral("grMoveOperations"));
    grMoveOperations->setAccessibleName(QStringLiteral("Операции документа"));
    grMoveOperations->setColumns(
        {Column(QStringLiteral("date_operation"), QStringLiteral("Дата"), 90),
         Column(QStringLiteral("nomenclature_name"), QStringLiteral("Номенклатура"), 260),
         Column(QStringLiteral("quantity_pcs"), QStringLiteral("Количество, шт."), 90),
         Column(QStringLiteral("volume_m3"), QStringLiteral("Объём, м3"), 90)});
    grMoveOperations->setModel(FMoveOpsModel);
    // The operations grid follows the current document row.
    connect(grMoveDocs, &TDataGrid::currentSourceRowChanged, this, [this](int) { UpdateMoveOperations(); });
    v->addWidget(split, 1);
}

void TfrmStoragesAdd::LoadLookups() {
    // Owners and departments come from two separate calls with the same arguments. Each lookup
    // model therefore owns its own data set.
    FOwners = ExecFunc(QStringLiteral("cmb_departments_get"),
                       {Token(), QStringLiteral("o.is_blocked <> a.is_work and a.is_work"),
                        QStringLiteral("true"), QStringLiteral("="), QStringLiteral("True"), sNullParam});
    TfmBaseGrid::SetLookupRows(cxlcbOwnerOrg, FOwnersModel, FOwners ? FOwners->DataSet() : nullptr,
                               QStringLiteral("department_id"), QStringLiteral("short_name"),
                               {QStringLiteral("short_name"), QStringLiteral("organization_name")},
                               {QStringLiteral("Наименование"), QStringLiteral("Организация")});
    FDepartments =
        ExecFunc(QStringLiteral("cmb_departments_get"),
                 {Token(), QStringLiteral("o.is_blocked <> a.is_work and a.is_work"), QStringLiteral("true"),
                  QStringLiteral("="), QStringLiteral("True"), sNullParam});
    TfmBaseGrid::SetLookupRows(cxDepartment, FDepartmentsModel,
                               FDepartments ? FDepartments->DataSet() : nullptr,
                               QStringLiteral("department_id"), QStringLiteral("short_name"),
                               {QStringLiteral("short_name")}, {QStringLiteral("Наименование")});
    FActTypes = ExecFunc(QStringLiteral("classifier_value_get"),
                         {QStringLiteral("storage_act_type"), QStringLiteral("~True")});
    TfmBaseGrid::SetLookupRows(lcbStorageActType, FActTypesModel, FActTypes ? FActTypes->DataSet() : nullptr,
                               QStringLiteral("classifier_value_id"), QStringLiteral("short_name"));
    // With -1 the type list is the one for a new storage; InitCard filters it again for an
    // existing one.
    FilterStorageTypes(-1);
}

// Looks up the storage type among the common storage types and returns its storage_code. It
// returns 0 when the type is not found or the common data is missing.
int TfrmStoragesAdd::StorageCode(int storageType) const {
    const TResource* r = TResource::Instance();
    const TDBData* types = r && const_cast<TResource*>(r)->CommonDbData()
                               ? const_cast<TResource*>(r)->CommonDbData()->PdbStorageTypes()
                               : nullptr;
    const TClientDataSet* ds = types ? types->DataSet() : nullptr;
    // An empty id cell would read as 0 and match type 0, so such rows are skipped. A type absent
    // from the list gives 0.
    for (int row = 0; ds && row < ds->RecordCount(); ++row)
        if (CellOf(ds, row, QStringLiteral("storage_type_id")).toInt() == storageType &&
            !CellOf(ds, row, QStringLiteral("storage_type_id")).isEmpty())
            return CellOf(ds, row, QStringLiteral("storage_code")).toInt();
    return 0;
}

void TfrmStoragesAdd::FilterStorageTypes(int storageType) {
    // An existing storage changes only among the kinds of its own group; a breakdown storage and a
    // storage by a founding document stay what they are. A new one is offered the kinds of cutting
    // areas when it is made for a wood document, the others otherwise.
    const int code = storageType >= 0 ? StorageCode(storageType) : (WoodDoc.id != 0 ? 1 : 2);
    const TResource* r = TResource::Instance();
    TCommonDbData* common = r ? const_cast<TResource*>(r)->CommonDbData() : nullptr;
    const TDBData* types = common ? common->PdbStorageTypes() : nullptr;
    // The model is detached before FTypes is replaced or freed, so it never points at a freed data
    // set.
    FTypesModel->setDataSet(nullptr);
    if (!types || !types->DataSet() || !types->DataSet()->Active()) {
        FTypes.reset();
        return;
    }
    const TClientDataSet* ds = types->DataSet();
    FTypes = CopyRows(*ds, [&](int row) {
        const int id = CellOf(ds, row, QStringLiteral("storage_type_id")).toInt();
        // Types 11 and 12 stay only when they are the storage's own type. For example, with -1
        // neither is offered, and with 11 the list holds 11 plus every other kind, except 12,
        // whose code equals that of 11.
        if (id == 11 || id == 12)
            return storageType == id;
        return CellOf(ds, row, QStringLiteral("storage_code")).toInt() == code;
    });
    // The chosen type is remembered across the model swap and set back afterwards.
    const QVariant keep = cxlcbStorageType->editValue();
    TfmBaseGrid::SetLookupRows(cxlcbStorageType, FTypesModel, FTypes.get(), QStringLiteral("storage_type_id"),
                               QStringLiteral("short_name"), {QStringLiteral("short_name")},
                               {QStringLiteral("Вид склада")});
    cxlcbStorageType->setEditValue(keep);
}

void TfrmStoragesAdd::OnNewRecord() {
    // FStorageId 0 marks the card as new. KeyParam then sends the marker, and Save inserts.
    FStorageId = 0;
    cxcbState->setCurrentIndex(0);
    deDateOn->setEditValue(ServerToday().startOfDay());
    // An owner is preselected only when exactly one is offered.
    if (FOwners && FOwners->DataSet() && FOwners->DataSet()->RecordCount() == 1)
        cxlcbOwnerOrg->setEditValue(CellOf(FOwners->DataSet(), 0, QStringLiteral("department_id")).toInt());
    // A storage made for a wood document takes the wood user's name, and, when the document has a
    // department, that department as owner.
    if (!WoodDoc.fioWoodUse.isEmpty()) {
        edFioWoodUse->setText(WoodDoc.fioWoodUse);
        if (WoodDoc.departmentId > 0)
            cxlcbOwnerOrg->setEditValue(WoodDoc.departmentId);
    }
    // A new storage reads persons for -1 and breakdown documents for 0. This gives active data
    // sets that AddPerson and LinkDocument can append to.
    LoadPersons();
    LoadCrashDocs();
    // The breakdown time starts at the client's current time.
    dtCrash->setEditValue(QDateTime::currentDateTime());
    UpdateExtraPage();
}

void TfrmStoragesAdd::InitCard(int workMode, TDBData* listData) {
    // Modes other than 1 stop after the base class.
    TfmBaseGridCard::InitCard(workMode, listData);
    if (workMode != 1)
        return;
    const TClientDataSet* ds = listData->DataSet();
    // The list's current row is the storage being edited.
    const int row = ds->CurrentRow();
    FStorageId = CellOf(ds, row, QStringLiteral("storage_id")).toInt();
    const int type = CellOf(ds, row, QStringLiteral("storage_type_id")).toInt();
    // The type list is narrowed to the storage's own group before its type is set, so the value is
    // among the offered rows.
    FilterStorageTypes(type);
    cxlcbStorageType->setEditValue(type);
    // The owner is the organisation's own department.
    const int org = CellOf(ds, row, QStringLiteral("organization_id")).toInt();
    const TClientDataSet* owners = FOwners ? FOwners->DataSet() : nullptr;
    // The first owner whose organisation matches is taken.
    for (int r = 0; owners && r < owners->RecordCount(); ++r)
        if (CellOf(owners, r, QStringLiteral("organization_id")).toInt() == org) {
            cxlcbOwnerOrg->setEditValue(CellOf(owners, r, QStringLiteral("department_id")).toInt());
            break;
        }
    const QString work = CellOf(ds, row, QStringLiteral("is_work")).toLower();
    // is_work of "false" or "0", in any case, selects "Закрыт"; any other text selects "Активен".
    // For example, "False" gives index 1.
    cxcbState->setCurrentIndex(work == QLatin1String("false") || work == QLatin1String("0") ? 1 : 0);
    // Only status "1" shows the correction notice, with the expected balance date or "<Не
    // задано>".
    if (CellOf(ds, row, QStringLiteral("storage_status_id")) == QLatin1String("1")) {
        const QString until = CellOf(ds, row, QStringLiteral("date_expected_balance"));
        lbCorrection->setText(QStringLiteral("Склад с ") +
                              (until.isEmpty() ? QStringLiteral("<Не задано>") : until) +
                              QStringLiteral(" в режиме корректировки остатков."));
        lbCorrection->show();
    }
    // The cutting area of a storage is fixed once it exists.
    const QString area = CellOf(ds, row, QStringLiteral("cutting_area_id"));
    // The list is read by storage, so it holds this storage's own area for the lookup to show.
    FCuttingAreas = ExecFunc(QStringLiteral("cutting_areas_get"),
                             {Token(), QStringLiteral("CAS.storage_id"), QString::number(FStorageId),
                              QStringLiteral("="), QStringLiteral("~False"), sNullParam});
    TfmBaseGrid::SetLookupRows(cxlcbCutting, FCuttingModel,
                               FCuttingAreas ? FCuttingAreas->DataSet() : nullptr,
                               QStringLiteral("cutting_area_id"), QStringLiteral("full_name"));
    cxlcbCutting->setEditValue(area.isEmpty() ? QVariant() : QVariant(area.toInt()));
    cxlcbCutting->setEnabled(false);
    const auto act = ExecFunc(QStringLiteral("storage_act_get"), {QString::number(FStorageId)});
    // Only the first row of the founding document is used.
    if (HasRows(act.get())) {
        const TClientDataSet* a = act->DataSet();
        lcbStorageActType->setEditValue(CellOf(a, 0, QStringLiteral("act_type_id")).toInt());
        eStorageActNumber->setText(CellOf(a, 0, QStringLiteral("act_number")));
        // Only the first ten characters are read as yyyy-MM-dd. A text that does not parse leaves
        // the date editor empty.
        const QDate d = QDate::fromString(CellOf(a, 0, QStringLiteral("act_date")).left(10),
                                          QStringLiteral("yyyy-MM-dd"));
        deStorageActDate->setEditValue(d.isValid() ? QVariant(d.startOfDay()) : QVariant());
    }
    LoadPersons();
    LoadCrashDocs();
    // The breakdown time comes from the first linked document, read from its first 19 characters
    // as ISO. Without documents it is the current time.
    if (HasRows(FCrashDocs.get())) {
        const QString when = CellOf(FCrashDocs->DataSet(), 0, QStringLiteral("crash_datetime"));
        dtCrash->setEditValue(QDateTime::fromString(when.left(19), Qt::ISODate));
    } else {
        dtCrash->setEditValue(QDateTime::currentDateTime());
    }
    UpdateExtraPage();
    LoadStock();
    // The snapshot is taken last, after every editor holds its loaded value.
    TakeEditorSnapshot();
}

// Sends the storage id once it is positive, and the null marker for a new storage.
QString TfrmStoragesAdd::KeyParam() const {
    return FStorageId > 0 ? QString::number(FStorageId) : sNullParam;
}

int TfrmStoragesAdd::CurrentType() const {
    const QVariant v = cxlcbStorageType->editValue();
    // Gives -1 when no type is chosen, which UpdateExtraPage and FilterStorageTypes treat as "no
    // type".
    return isNullValue(v) ? -1 : v.toInt();
}

// Maps the chosen owner department to its organisation through FOwners. It gives 0 when nothing is
// chosen or nothing matches, and Save refuses 0.
int TfrmStoragesAdd::OwnerOrganization() const {
    const QVariant v = cxlcbOwnerOrg->editValue();
    const TClientDataSet* owners = FOwners ? FOwners->DataSet() : nullptr;
    for (int r = 0; owners && !isNullValue(v) && r < owners->RecordCount(); ++r)
        if (CellOf(owners, r, QStringLiteral("department_id")).toInt() == v.toInt())
            return CellOf(owners, r, QStringLiteral("organization_id")).toInt();
    return 0;
}

QString TfrmStoragesAdd::OwnerName() const {
    return cxlcbOwnerOrg->currentText();
}

void TfrmStoragesAdd::OwnerChanged() {
    const TClientDataSet* owners = FOwners ? FOwners->DataSet() : nullptr;
    const QVariant v = cxlcbOwnerOrg->editValue();
    QString info;
    // The loop does not stop at the first match, so the last matching row's organisation name is
    // shown.
    for (int r = 0; owners && !isNullValue(v) && r < owners->RecordCount(); ++r)
        if (CellOf(owners, r, QStringLiteral("department_id")).toInt() == v.toInt())
            info = CellOf(owners, r, QStringLiteral("organization_name"));
    lbDepInfo->setText(info);
    // Editing an existing storage keeps its cutting area, so only a new card with an owner reaches
    // the reload below.
    if (FWorkMode != 0 || isNullValue(v))
        return;
    // A new storage takes a cutting area of its owner.
    cxlcbCutting->setEditValue(QVariant());
    FCuttingModel->setDataSet(nullptr);
    FCuttingAreas = ExecFunc(QStringLiteral("cutting_areas_get"),
                             {Token(), QStringLiteral("A.department_id"), v.toString(), QStringLiteral("="),
                              QStringLiteral("~False"), sNullParam});
    TfmBaseGrid::SetLookupRows(cxlcbCutting, FCuttingModel,
                               FCuttingAreas ? FCuttingAreas->DataSet() : nullptr,
                               QStringLiteral("cutting_area_id"), QStringLiteral("full_name"));
    // A cutting area can be chosen only when the current type's group code is 1.
    cxlcbCutting->setEnabled(StorageCode(CurrentType()) == 1);
}

void TfrmStoragesAdd::StateChanged() {
    // Choosing "Закрыт" sets the closing date to the server's day, and choosing "Активен" empties
    // it.
    if (cxcbState->currentIndex() == 1)
        deDateOff->setEditValue(ServerToday().startOfDay());
    else
        deDateOff->setEditValue(QVariant());
    const bool active = cxcbState->currentIndex() != 1;
    // A closed storage takes no new, changed or removed persons; OpenPersonDialog refuses too.
    for (QAction* a : {actPersonNew, actPersonEdit, actPersonDel})
        a->setEnabled(active);
}

void TfrmStoragesAdd::UpdateExtraPage() {
    const int type = CurrentType();
    const int index = pcMain->indexOf(tsExtra);
    // The extra page is shown for types 11 and 12 only.
    pcMain->setTabVisible(index, type == 11 || type == 12);
    const bool crash = type == 11;
    dtCrash->setEnabled(crash);
    // Linking needs type 11 on a storage that is not closed, and unlinking also needs a linked
    // document.
    actDocLink->setEnabled(crash && cxcbState->currentIndex() != 1);
    actDocUnlink->setEnabled(crash && cxcbState->currentIndex() != 1 && HasRows(FCrashDocs.get()));
    // Adding a person needs a storage that is not closed, plus either a chosen type other than 11
    // or at least one linked breakdown document. For example, type 11 with no documents blocks it
    // until LinkDocument adds one, and no type at all blocks it too.
    actPersonNew->setEnabled(cxcbState->currentIndex() != 1 &&
                             ((type >= 0 && type != 11) || HasRows(FCrashDocs.get())));
}

QString TfrmStoragesAdd::StoragePrefix(int storageType) {
    // Codes not listed here, 11 among them, give "Склад".
    switch (storageType) {
    case 0:
        return QStringLiteral("ФЛС");
    case 1:
        return QStringLiteral("ФВС");
    case 2:
        return QStringLiteral("ПЛС");
    case 3:
        return QStringLiteral("ЦДО");
    case 4:
        return QStringLiteral("ЛП");
    case 7:
        return QStringLiteral("СО");
    case 8:
        return QStringLiteral("ФНС");
    default:
        return QStringLiteral("Склад");
    }
}

QString TfrmStoragesAdd::StorageName(int storageType, const QString& quarter, const QString& outlined,
                                     const QString& areaQuarter, const QString& areaTaxation,
                                     const QString& areaNumber) {
    // Quarter and taxation unit are trimmed. For example, type 2 with " 15 " and "7" gives "ПЛС
    // кв.15, выд.7".
    QString name = StoragePrefix(storageType) + QStringLiteral(" кв.") + quarter.trimmed() +
                   QStringLiteral(", выд.") + outlined.trimmed();
    // The cutting-area part is added when any of its three values is present, and those values are
    // not trimmed. For example, 3, 4 and 5 append " (ЛС кв.3, выд.4, №5)".
    if (!areaQuarter.isEmpty() || !areaTaxation.isEmpty() || !areaNumber.isEmpty())
        name += QStringLiteral(" (ЛС кв.") + areaQuarter + QStringLiteral(", выд.") + areaTaxation +
                QStringLiteral(", №") + areaNumber + QStringLiteral(")");
    return name;
}

QString TfrmStoragesAdd::BreakdownStorageName(const QDateTime& crash, const QString& numberMachine) {
    // Gives StoragePrefix(11), which is "Склад", then "Поломка", the breakdown time as twelve
    // digits yyyyMMddHHmm, "-" and the trimmed machine number, all with no spaces.
    return StoragePrefix(11) + QStringLiteral("Поломка") + crash.toString(QStringLiteral("yyyyMMddHHmm")) +
           QStringLiteral("-") + numberMachine.trimmed();
}

void TfrmStoragesAdd::FillName() {
    const int type = CurrentType();
    // A breakdown storage is named after its documents, so it needs at least one linked document
    // first.
    if (type == 11) {
        if (!HasRows(FCrashDocs.get())) {
            ShowError(QStringLiteral("Необходимо заполнить дополнительные сведения"),
                      QStringLiteral("Ошибка"));
            return;
        }
        const TClientDataSet* ds = FCrashDocs->DataSet();
        cxbedtNameFull->setText(BreakdownStorageName(
            dtCrash->editValue().toDateTime(),
            CellOf(ds, ds->CurrentRow() < 0 ? 0 : ds->CurrentRow(), QStringLiteral("number_machine"))));
        return;
    }
    QString aq, at, an;
    const QVariant area = cxlcbCutting->editValue();
    const TClientDataSet* areas = FCuttingAreas ? FCuttingAreas->DataSet() : nullptr;
    // The quarter, taxation unit and number come from the chosen cutting area, with the last
    // matching row winning. Without an area they stay empty, and StorageName leaves out the
    // bracket.
    for (int r = 0; areas && !isNullValue(area) && r < areas->RecordCount(); ++r)
        if (CellOf(areas, r, QStringLiteral("cutting_area_id")).toInt() == area.toInt()) {
            aq = CellOf(areas, r, QStringLiteral("number_quarter"));
            at = CellOf(areas, r, QStringLiteral("number_taxation"));
            an = CellOf(areas, r, QStringLiteral("number_cutting_area"));
        }
    cxbedtNameFull->setText(StorageName(type, edQuarter->text(), edOutlined->text(), aq, at, an));
}

QString TfrmStoragesAdd::StorageRecord() const {
    // The founding document fields go only for type 12 with a document kind chosen; otherwise all
    // three go as NULL.
    const bool act = CurrentType() == 12 && !isNullValue(lcbStorageActType->editValue());
    // The 19 values are positional and joined by "~". Free text goes through RecordValue so that
    // it cannot carry a "~". Ids are sent as numbers or NULL, and the flags in lowercase.
    const QStringList values = {
        QString::number(OwnerOrganization()), RecordValue(cxbedtNameFull->text()),
        RecordValue(edQuarter->text()), RecordValue(edOutlined->text()), RecordValue(edAddress->text()),
        CurrentType() < 0 ? QStringLiteral("NULL") : QString::number(CurrentType()),
        isNullValue(cxlcbAktKind->editValue()) ? QStringLiteral("NULL")
                                               : cxlcbAktKind->editValue().toString(),
        // Typed as the user's locale has it; the server reads a decimal comma as a dot.
        RecordValue(edLatitude->text()), RecordValue(edLongitude->text()), RecordDate(deDateOn->editValue()),
        RecordDate(deDateOff->editValue()),
        cxcbState->currentIndex() == 1 ? QStringLiteral("false") : QStringLiteral("true"),
        isNullValue(cxlcbCutting->editValue()) ? QStringLiteral("NULL")
                                               : cxlcbCutting->editValue().toString(),
        chbRadiation->isChecked() ? QStringLiteral("true") : QStringLiteral("false"),
        RecordValue(edFioWoodUse->text()),
        isNullValue(cxDepartment->editValue()) ? QStringLiteral("NULL")
                                               : cxDepartment->editValue().toString(),
        act ? lcbStorageActType->editValue().toString() : QStringLiteral("NULL"),
        act ? RecordValue(eStorageActNumber->text()) : QStringLiteral("NULL"),
        act ? RecordDate(deStorageActDate->editValue()) : QStringLiteral("NULL")};
    return values.join(u'~');
}

QString TfrmStoragesAdd::PersonRecord(int storageId, const TStoragePerson& p, bool isWork) {
    // The person record holds eight positional values: storage, employee, working flag,
    // responsible flag, start, end, then the accounting and release flags.
    return QStringList{
        QString::number(storageId), QString::number(p.employeeId), Flag(isWork),  Flag(p.mol),
        RecordDate(p.dateStart),    RecordDate(p.dateEnd),         Flag(p.uchet), Flag(p.otpusk)}
        .join(u'~');
}

void TfrmStoragesAdd::LoadPersons() {
    // The model is detached before FEmployees is replaced, because the old data set is freed on
    // assignment.
    FEmployeesModel->setDataSet(nullptr);
    // Without a storage id, -1 is sent, which reads the columns for a new card.
    FEmployees = ExecFunc(QStringLiteral("storage_employees_get"),
                          {Token(), FStorageId > 0 ? QString::number(FStorageId) : QStringLiteral("-1"),
                           sNullParam, sNullParam, sNullParam, sNullParam});
    if (FEmployees && FEmployees->DataSet())
        FEmployeesModel->setDataSet(FEmployees->DataSet());
}

void TfrmStoragesAdd::LoadCrashDocs() {
    FCrashModel->setDataSet(nullptr);
    // Queued link changes are dropped together with the rows they were made on.
    FLinks.clear();
    FCrashDocs = ExecFunc(QStringLiteral("storage_crash_doc_storage_get"),
                          {Token(), FStorageId > 0 ? QString::number(FStorageId) : QStringLiteral("0")});
    if (FCrashDocs && FCrashDocs->DataSet())
        FCrashModel->setDataSet(FCrashDocs->DataSet());
}

int TfrmStoragesAdd::PersonCount() const {
    // Counts the rows on screen, so persons added but not yet sent count, and removed ones do not.
    return FEmployees && FEmployees->DataSet() && FEmployees->DataSet()->Active()
               ? FEmployees->DataSet()->RecordCount()
               : 0;
}

int TfrmStoragesAdd::UnsentChanges() const {
    // Counts every queued person and link change not yet sent; the refresh of persons asks before
    // losing them.
    int n = 0;
    for (const TPersonChange& c : FPersons)
        n += c.sent ? 0 : 1;
    for (const TLinkChange& c : FLinks)
        n += c.sent ? 0 : 1;
    return n;
}

bool TfrmStoragesAdd::AddPerson(const TStoragePerson& person) {
    TClientDataSet* ds = FEmployees ? FEmployees->DataSet() : nullptr;
    // Without an active list there is nothing to append to, so the person is not added.
    if (!ds || !ds->Active())
        return false;
    // An employee may appear only once on a storage.
    for (int r = 0; r < ds->RecordCount(); ++r)
        if (CellOf(ds, r, QStringLiteral("employee_id")).toInt() == person.employeeId) {
            ShowError(QStringLiteral("Данный сотрудник уже был добавлен"), QStringLiteral("Ошибка"));
            return false;
        }
    ds->DisableControls();
    // The new row has no storage_employee_id, so a later edit sees key 0 and knows the person was
    // never sent. It takes the owner's organisation, not one from the dialog.
    AppendValues(*ds, {{QStringLiteral("employee_id"), person.employeeId},
                       {QStringLiteral("full_name"), person.fullName},
                       {QStringLiteral("post_id"), person.postId},
                       {QStringLiteral("post_name"), person.postName},
                       {QStringLiteral("organization_id"), OwnerOrganization()},
                       {QStringLiteral("org_name"), person.orgName},
                       {QStringLiteral("isUchet"), person.uchet},
                       {QStringLiteral("isOtpusk"), person.otpusk},
                       {QStringLiteral("isMol"), person.mol},
                       {QStringLiteral("is_work"), true},
                       {QStringLiteral("date_start"), person.dateStart.startOfDay()},
                       {QStringLiteral("date_end"),
                        person.dateEnd.isValid() ? QVariant(person.dateEnd.startOfDay()) : QVariant()}});
    ds->EnableControls();
    // Only the local row and the queue change here; SendPersons writes it after the storage is
    // saved.
    TPersonChange c;
    c.kind = TPersonChange::Kind::Insert;
    c.person = person;
    FPersons << c;
    // A new person can change whether a type 11 storage may take more.
    UpdateExtraPage();
    return true;
}

bool TfrmStoragesAdd::EditCurrentPerson(const TStoragePerson& person) {
    TClientDataSet* ds = FEmployees ? FEmployees->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->CurrentRow() < 0)
        return false;
    const int row = ds->CurrentRow();
    // The duplicate check skips the row being edited, so the same employee can be saved again.
    for (int r = 0; r < ds->RecordCount(); ++r)
        if (r != row && CellOf(ds, r, QStringLiteral("employee_id")).toInt() == person.employeeId) {
            ShowError(QStringLiteral("Данный сотрудник уже был добавлен"), QStringLiteral("Ошибка"));
            return false;
        }
    // Key 0 means the row was never sent. The working flag is read before the row changes.
    const int key = CellOf(ds, row, QStringLiteral("storage_employee_id")).toInt();
    const QString work = CellOf(ds, row, QStringLiteral("is_work")).toLower();
    // An invalid value writes a null cell, which clears a removed end date.
    const auto set = [ds, row](const QString& field, const QVariant& v) {
        if (const TField* f = ds->FindField(field))
            v.isValid() ? ds->SetCellValue(row, f->Index(), v) : ds->SetCellNull(row, f->Index());
    };
    set(QStringLiteral("employee_id"), person.employeeId);
    set(QStringLiteral("full_name"), person.fullName);
    set(QStringLiteral("post_name"), person.postName);
    set(QStringLiteral("org_name"), person.orgName);
    set(QStringLiteral("isUchet"), person.uchet);
    set(QStringLiteral("isOtpusk"), person.otpusk);
    set(QStringLiteral("isMol"), person.mol);
    set(QStringLiteral("date_start"), person.dateStart.startOfDay());
    set(QStringLiteral("date_end"),
        person.dateEnd.isValid() ? QVariant(person.dateEnd.startOfDay()) : QVariant());
    // A person not yet sent is sent once, with what the dialog says now.
    for (TPersonChange& c : FPersons)
        if (!c.sent && c.kind == TPersonChange::Kind::Insert && key == 0 &&
            c.person.employeeId == CellOf(ds, row, QStringLiteral("employee_id")).toInt()) {
            c.person = person;
            return true;
        }
    TPersonChange c;
    // A saved row queues an update with its key, and an unsent one queues an insert. isWork is
    // false only when is_work reads "false".
    c.kind = key > 0 ? TPersonChange::Kind::Update : TPersonChange::Kind::Insert;
    c.key = key;
    c.person = person;
    c.isWork = work != QLatin1String("false");
    FPersons << c;
    return true;
}

bool TfrmStoragesAdd::DeleteCurrentPerson() {
    TClientDataSet* ds = FEmployees ? FEmployees->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->CurrentRow() < 0)
        return false;
    if (!ShowQuestion(QStringLiteral("Удалить запись? Вы уверены?"), QStringLiteral("Удаление записи")))
        return false;
    // Key and employee are read before Delete removes the row.
    const int key = CellOf(ds, ds->CurrentRow(), QStringLiteral("storage_employee_id")).toInt();
    const int employee = CellOf(ds, ds->CurrentRow(), QStringLiteral("employee_id")).toInt();
    ds->Delete();
    // A saved person needs a delete on the server, while an unsent one only has its queued inserts
    // dropped.
    if (key > 0) {
        TPersonChange c;
        c.kind = TPersonChange::Kind::Delete;
        c.key = key;
        FPersons << c;
    } else {
        // Never sent: it is simply forgotten.
        FPersons.removeIf([employee](const TPersonChange& c) {
            return !c.sent && c.kind == TPersonChange::Kind::Insert && c.person.employeeId == employee;
        });
    }
    UpdateExtraPage();
    return true;
}

void TfrmStoragesAdd::OpenPersonDialog(bool edit) {
    // A closed storage takes no person changes.
    if (cxcbState->currentIndex() == 1)
        return;
    TClientDataSet* ds = FEmployees ? FEmployees->DataSet() : nullptr;
    if (edit && (!ds || ds->CurrentRow() < 0))
        return;
    std::unique_ptr<QWidget> form(CreateFormByName(QStringLiteral("TfrmStoragesAddMol"),
                                                   QStringLiteral("frmStoragesAddMol"), this, {}, 0, false,
                                                   false));
    auto* dialog = dynamic_cast<TfrmStoragesAddMol*>(form.get());
    if (!dialog)
        return;
    // The dialog gets the owner's organisation and the chosen cutting area, or 0 without an area.
    dialog->Prepare(OwnerOrganization(),
                    isNullValue(cxlcbCutting->editValue()) ? 0 : cxlcbCutting->editValue().toInt());
    if (edit) {
        const int row = ds->CurrentRow();
        TStoragePerson p;
        p.employeeId = CellOf(ds, row, QStringLiteral("employee_id")).toInt();
        // Flags are true only for the text "true" in any case, and dates are read from their first
        // ten characters. An empty end date gives an invalid QDate.
        p.uchet = CellOf(ds, row, QStringLiteral("isUchet")).toLower() == QLatin1String("true");
        p.otpusk = CellOf(ds, row, QStringLiteral("isOtpusk")).toLower() == QLatin1String("true");
        p.mol = CellOf(ds, row, QStringLiteral("isMol")).toLower() == QLatin1String("true");
        p.dateStart = QDate::fromString(CellOf(ds, row, QStringLiteral("date_start")).left(10), Qt::ISODate);
        p.dateEnd = QDate::fromString(CellOf(ds, row, QStringLiteral("date_end")).left(10), Qt::ISODate);
        dialog->SetPerson(p);
    }
    if (dialog->exec() != QDialog::Accepted)
        return;
    // The dialog's result goes through the same duplicate check and queueing as any other edit.
    if (edit)
        EditCurrentPerson(dialog->Person());
    else
        AddPerson(dialog->Person());
}

bool TfrmStoragesAdd::UnlinkCurrentDocument() {
    TClientDataSet* ds = FCrashDocs ? FCrashDocs->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->CurrentRow() < 0)
        return false;
    // The last document of a storage with persons stays, because those persons rely on it. This
    // matches the rule in UpdateExtraPage for adding persons to type 11.
    if (ds->RecordCount() == 1 && PersonCount() > 0) {
        ShowInfo(
            QStringLiteral("Последний документ склада, на который назначены сотрудники, отвязать нельзя"),
            QStringLiteral("Информация"));
        return false;
    }
    const int doc = CellOf(ds, ds->CurrentRow(), QStringLiteral("doc_storage_id")).toInt();
    ds->Delete();
    const qsizetype queued = FLinks.size();
    // A link that was queued and never sent is just dropped. Only a document that is already on
    // the server queues an unlink.
    FLinks.removeIf([doc](const TLinkChange& c) { return !c.sent && c.link && c.docStorageId == doc; });
    if (FLinks.size() == queued) {
        TLinkChange c;
        c.docStorageId = doc;
        c.link = false;
        FLinks << c;
    }
    UpdateExtraPage();
    return true;
}

void TfrmStoragesAdd::LinkDocument(int docStorageId, const QString& numberMachine, const QDateTime& crash) {
    TClientDataSet* ds = FCrashDocs ? FCrashDocs->DataSet() : nullptr;
    if (!ds || !ds->Active())
        return;
    ds->DisableControls();
    // The row carries only the document id, machine number and breakdown time, which are the
    // fields FillName and OpenDocsDialog read.
    AppendValues(*ds, {{QStringLiteral("doc_storage_id"), docStorageId},
                       {QStringLiteral("number_machine"), numberMachine},
                       {QStringLiteral("crash_datetime"), crash}});
    ds->EnableControls();
    TLinkChange c;
    c.docStorageId = docStorageId;
    FLinks << c;
    // The breakdown time shown becomes that of the last document linked.
    dtCrash->setEditValue(crash);
    UpdateExtraPage();
}

void TfrmStoragesAdd::OpenDocsDialog() {
    std::unique_ptr<QWidget> form(CreateFormByName(QStringLiteral("TfrmStoragesAddDocs"),
                                                   QStringLiteral("frmStoragesAddDocs"), this, {}, 0, false,
                                                   false));
    auto* dialog = dynamic_cast<TfrmStoragesAddDocs*>(form.get());
    if (!dialog)
        return;
    QStringList linked;
    const TClientDataSet* ds = FCrashDocs ? FCrashDocs->DataSet() : nullptr;
    // The ids already linked go to the dialog as one "~"-joined string.
    for (int r = 0; ds && r < ds->RecordCount(); ++r)
        linked << CellOf(ds, r, QStringLiteral("doc_storage_id"));
    const int row = ds && ds->CurrentRow() >= 0 ? ds->CurrentRow() : -1;
    // The shipper of the current document takes precedence; without one, the owner's organisation
    // is used.
    const int shipper = row >= 0 ? CellOf(ds, row, QStringLiteral("organization_shipper_id")).toInt() : 0;
    dialog->Prepare(shipper > 0 ? shipper : OwnerOrganization(), linked.join(u'~'),
                    row >= 0 ? CellOf(ds, row, QStringLiteral("number_machine")) : QString(),
                    dtCrash->editValue().toDateTime());
    if (dialog->exec() != QDialog::Accepted)
        return;
    // Every chosen document is linked with the one breakdown time the dialog returns.
    for (const TFoundBreakdownDoc& d : dialog->Chosen())
        LinkDocument(d.docStorageId, d.numberMachine, dialog->CrashDateTime());
}

bool TfrmStoragesAdd::StockOn(const QDate& day, bool& has) {
    // Parameters: the token, the day as yyyy-MM-dd, an empty string, the storage, then 14 markers
    // and "0". The loop below adds the markers.
    QStringList params{Token(), day.toString(QStringLiteral("yyyy-MM-dd")), QString(),
                       QString::number(FStorageId)};
    for (int i = 0; i < 14; ++i)
        params << sNullParam;
    params << QStringLiteral("0");
    auto stock = ExecFunc(QStringLiteral("balances_storages_get"), params);
    // A failed call shows its errors and returns false, so Save cancels the closing.
    if (!stock || stock->IsError()) {
        if (stock)
            ShowCallErrors(*stock);
        return false;
    }
    // has tells whether the storage holds any stock on that day.
    has = HasRows(stock.get());
    // Only a reading for the server's day replaces the stock page. A check on a closing date
    // leaves the page unchanged.
    if (day == ServerToday()) {
        FStockModel->setDataSet(nullptr);
        FStock = std::move(stock);
        if (FStock->DataSet())
            FStockModel->setDataSet(FStock->DataSet());
    }
    return true;
}

void TfrmStoragesAdd::LoadStock() {
    bool has = false;
    // A new storage has no stock to show.
    if (FStorageId > 0)
        StockOn(ServerToday(), has);
}

bool TfrmStoragesAdd::LoadMovement() {
    if (FStorageId <= 0)
        return false;
    const QVariant from = deMoveFrom->editValue();
    const QVariant to = deMoveTo->editValue();
    // Both dates must be set, with the end not before the start. For example, the 10th to the 5th
    // of the same month is refused.
    if (isNullValue(from) || isNullValue(to) || to.toDateTime().date() < from.toDateTime().date()) {
        ShowInfo(QStringLiteral("Период выборки движения должен быть задан корректно!"),
                 QStringLiteral("Неверный ввод"));
        return false;
    }
    // The period goes as "<from> AND <to>" with the operator BETWEEN, applied to ds.date_doc.
    const QString period =
        DateLiteral(from.toDateTime().date()) + QStringLiteral(" AND ") + DateLiteral(to.toDateTime().date());
    FMoveDocsModel->setDataSet(nullptr);
    FMoveOpsModel->setDataSet(nullptr);
    FMoveDocs = ExecFunc(
        QStringLiteral("docs_storages_get"),
        {Token(), QStringLiteral("0"),
         isNullValue(cxlcbOwnerOrg->editValue()) ? sNullParam : cxlcbOwnerOrg->editValue().toString(),
         QStringLiteral("4"), sNullParam, sNullParam, QString::number(FStorageId),
         QStringLiteral("ds.date_doc"), period, QStringLiteral("BETWEEN")});
    // All operations of the storage are read at once, and UpdateMoveOperations picks those of the
    // current document locally.
    FMoveOperations = ExecFunc(QStringLiteral("operations_storages_get"),
                               {Token(), sNullParam, sNullParam, sNullParam, QString::number(FStorageId),
                                sNullParam, sNullParam, sNullParam, sNullParam});
    if (FMoveDocs && FMoveDocs->DataSet())
        FMoveDocsModel->setDataSet(FMoveDocs->DataSet());
    UpdateMoveOperations();
    // Returns true only when the period holds at least one document.
    return HasRows(FMoveDocs.get());
}

void TfrmStoragesAdd::UpdateMoveOperations() {
    // The model is detached before the copy it shows is freed.
    FMoveOpsModel->setDataSet(nullptr);
    FDocOperations.reset();
    const TClientDataSet* docs = FMoveDocs ? FMoveDocs->DataSet() : nullptr;
    const TClientDataSet* ops = FMoveOperations ? FMoveOperations->DataSet() : nullptr;
    if (!docs || !ops || !ops->Active() || docs->CurrentRow() < 0)
        return;
    const int doc = CellOf(docs, docs->CurrentRow(), QStringLiteral("doc_storage_id")).toInt();
    // The copy holds only the current document's operations and is owned by FDocOperations, so it
    // lives as long as the grid shows it.
    FDocOperations = CopyRows(
        *ops, [&](int row) { return CellOf(ops, row, QStringLiteral("doc_storage_id")).toInt() == doc; });
    FMoveOpsModel->setDataSet(FDocOperations.get());
}

void TfrmStoragesAdd::DeleteMovementDocument() {
    const TClientDataSet* docs = FMoveDocs ? FMoveDocs->DataSet() : nullptr;
    if (FStorageId <= 0 || !docs || docs->CurrentRow() < 0)
        return;
    const int row = docs->CurrentRow();
    const QString doc = CellOf(docs, row, QStringLiteral("doc_storage_id"));
    if (!ShowQuestion(QStringLiteral("Удалить запись? Вы уверены?"), QStringLiteral("Удаление записи")))
        return;
    // A document a storage balance covers is closed.
    const auto balance = ExecFunc(QStringLiteral("check_balance_date_storages_get"),
                                  {Token(), CellOf(docs, row, QStringLiteral("storage_leave_id")),
                                   CellOf(docs, row, QStringLiteral("date_doc")).left(10)});
    if (HasRows(balance.get())) {
        const QDate d = QDate::fromString(
            CellOf(balance->DataSet(), 0, QStringLiteral("date_balance")).left(10), Qt::ISODate);
        ShowInfo(QStringLiteral("Операция не может быть удалена. \r\n") +
                     d.toString(QStringLiteral("dd.MM.yyyy")) +
                     QStringLiteral(" по складу проведён баланс. "),
                 QStringLiteral("Информация"));
        return;
    }
    const auto answer = ExecFunc(QStringLiteral("docs_storages_del"), {doc, Token()});
    if (!answer || answer->IsError()) {
        if (answer)
            ShowCallErrors(*answer);
        return;
    }
    const QString code = CellOf(answer->DataSet(), 0, QStringLiteral("r_errcode"));
    // An error code of "0" means success. Code 23503 or a missing code shows the in-use message,
    // and any other code shows the server's text.
    if (code != QLatin1String("0")) {
        if (code == QLatin1String("23503") || code.isEmpty())
            ShowError(
                QStringLiteral("Вы не можете удалить эту запись,т.к. она используется в других таблицах!"),
                QStringLiteral("Ошибка"));
        else
            ShowInfo(CellOf(answer->DataSet(), 0, QStringLiteral("r_errtext")), QStringLiteral("Информация"));
    }
    // The movement is reloaded whatever the outcome of a completed call.
    LoadMovement();
}

bool TfrmStoragesAdd::SendPersons() {
    // Changes are sent in the order they were queued. Sent ones are skipped, so after a failure a
    // second Save resumes from the failed change.
    for (TPersonChange& c : FPersons) {
        if (c.sent)
            continue;
        std::unique_ptr<TDBData> answer;
        // A delete needs only the key. An insert sends the marker as its key, and both inserts and
        // updates send PersonRecord with FStorageId, which is why Save runs this after the storage
        // has its id.
        if (c.kind == TPersonChange::Kind::Delete)
            answer = ExecFunc(QStringLiteral("storage_employees_del"), {QString::number(c.key), Token()});
        else
            answer = ExecFunc(QStringLiteral("storage_employees_set"),
                              {c.kind == TPersonChange::Kind::Update ? QString::number(c.key) : sNullParam,
                               Token(), PersonRecord(FStorageId, c.person, c.isWork)});
        const bool ok = answer && !answer->IsError() && !CheckResultRows(answer.get(), false);
        // A call error shows its errors, and a server refusal shows its r_errtext. Then the two
        // summary messages follow, and the failed change and those after it stay unsent.
        if (!ok) {
            if (answer && answer->IsError())
                ShowCallErrors(*answer);
            else if (answer && HasRows(answer.get()))
                ShowError(CellOf(answer->DataSet(), 0, QStringLiteral("r_errtext")), sAttention);
            ShowError(c.kind == TPersonChange::Kind::Delete ? QStringLiteral("Запись не удалена!")
                                                            : QStringLiteral("Запись не добавлена!"),
                      sAttention);
            ShowError(QStringLiteral("Записи прав сотрудников обработаны с ошибками!"), sAttention);
            return false;
        }
        c.sent = true;
    }
    return true;
}

bool TfrmStoragesAdd::SendLinks() {
    QStringList add;
    // All new links go in one call, as "~"-joined document ids.
    for (const TLinkChange& c : FLinks)
        if (!c.sent && c.link)
            add << QString::number(c.docStorageId);
    // The breakdown time is sent with milliseconds between doubled single quotes, as a quoted
    // literal for the server.
    const QString when =
        QStringLiteral("''") +
        dtCrash->editValue().toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
        QStringLiteral("''");
    // A call counts as failed unless it returns a first row with r_errcode "0".
    const auto failed = [](const std::unique_ptr<TDBData>& a) {
        return !a || a->IsError() || !HasRows(a.get()) ||
               CellOf(a->DataSet(), 0, QStringLiteral("r_errcode")) != QLatin1String("0");
    };
    if (!add.isEmpty()) {
        const auto answer = ExecFunc(QStringLiteral("storage_crash_doc_storage_ins"),
                                     {Token(), QString::number(FStorageId), when, add.join(u'~')});
        if (failed(answer)) {
            ShowError(QStringLiteral("Записи по документам обработаны с ошибками!"), sAttention);
            return false;
        }
        // After the joint call succeeds, every link entry is marked sent.
        for (TLinkChange& c : FLinks)
            if (c.link)
                c.sent = true;
    }
    // Unlinks go one call each, after the additions, and stop at the first failure with the rest
    // left queued.
    for (TLinkChange& c : FLinks) {
        if (c.sent || c.link)
            continue;
        const auto answer = ExecFunc(QStringLiteral("storage_crash_doc_storage_del"),
                                     {Token(), QString::number(FStorageId), QString::number(c.docStorageId)});
        if (failed(answer)) {
            ShowError(QStringLiteral("Записи по документам обработаны с ошибками!"), sAttention);
            return false;
        }
        c.sent = true;
    }
    return true;
}

bool TfrmStoragesAdd::Save() {
    if (!CheckRequired())
        return false;
    if (OwnerOrganization() <= 0) {
        ShowInfo(QStringLiteral("Для подразделения [%1] не указана организация!").arg(OwnerName()),
                 QStringLiteral("Неверный ввод"));
        return false;
    }
    const QVariant on = deDateOn->editValue();
    const QVariant off = deDateOff->editValue();
    // The closing date is checked only when both dates are set and the closing date is later than
    // the code's lower bound.
    if (!isNullValue(off) && off.toDateTime().date() > QDate(1900, 1, 1) && !isNullValue(on) &&
        off.toDateTime().date() < on.toDateTime().date()) {
        ShowInfo(QStringLiteral("Дата закрытия не может быть меньше даты открытия!"),
                 QStringLiteral("Неверный ввод"));
        return false;
    }
    // A storage of type 12 needs its founding document's kind and date; the extra page is shown so
    // the user sees the missing editor.
    if (CurrentType() == 12) {
        if (isNullValue(lcbStorageActType->editValue())) {
            pcMain->setCurrentWidget(tsExtra);
            ShowInfo(QStringLiteral("Не указан документ основание для создания склада"),
                     QStringLiteral("Неверный ввод"));
            return false;
        }
        if (isNullValue(deStorageActDate->editValue())) {
            pcMain->setCurrentWidget(tsExtra);
            ShowInfo(QStringLiteral("Не указана дата документа основания для создания склада"),
                     QStringLiteral("Неверный ввод"));
            return false;
        }
    }
    // Nobody is assigned when the person list is empty, except for a type 11 storage with linked
    // documents. For group code 1 this is allowed without asking.
    const bool nobody = PersonCount() == 0 && (CurrentType() != 11 || !HasRows(FCrashDocs.get()));
    if (nobody && StorageCode(CurrentType()) != 1 &&
        !ShowQuestion(QStringLiteral("Не назначен сотрудник на склад. Продолжить?"),
                      QStringLiteral("Запрос")))
        return false;
    // Closing an existing storage is refused when it holds stock on the closing date. A failed
    // stock reading refuses it as well.
    if (FStorageId > 0 && !isNullValue(off)) {
        bool has = false;
        if (!StockOn(off.toDateTime().date(), has))
            return false;
        if (has) {
            ShowInfo(QStringLiteral("На складе есть остатки. Закрытие склада запрещено."),
                     QStringLiteral("Информация"));
            return false;
        }
    }
    const bool inserting = FStorageId <= 0;
    const auto answer =
        ExecSave(QStringLiteral("silva.storages_set"), {KeyParam(), Token(), StorageRecord()}, inserting);
    if (!answer)
        return false;
    // With true, CheckResultRows reports a failed answer, and the persons and links are not sent.
    if (CheckResultRows(answer.get(), true)) {
        ShowError(inserting ? QStringLiteral("Запись не добавлена!") : QStringLiteral("Запись не изменена!"),
                  sAttention);
        return false;
    }
    // From here on a new storage is an existing one: a second attempt updates it.
    FStorageId = answer->DataSet()->FieldByName(QStringLiteral("r_id"))->AsInteger();
    // The list is told which storage to locate when the card closes.
    SetLocateID(FStorageId);
    // A failure in either list leaves the card open with the storage already saved. Save can then
    // be pressed again to send what is left.
    if (!SendPersons() || !SendLinks())
        return false;
    // The card is marked unmodified before it closes, so closing does not ask about unsaved
    // changes.
    FDataModify = false;
    accept();
    return true;
}
