/*
 * Builds a modal search card for breakdown documents. It holds a breakdown date-time, a shipper
 * lookup filled once from cmb_departments_get, plate and document-number editors, and a grid of
 * what storage_crash_doc_storage_find returns. Prepare presets and locks the editors before the
 * card is used. The button or F7 runs Find, which rebuilds the found set from FindParams and binds
 * it to the grid model. Activating a grid row runs Save, which reads that row's doc_storage_id and
 * plate into FChosen and accepts the dialog. FFound is shared by Find and Save, so Save returns
 * false until a search has succeeded.
 */
#include "ufrmStoragesAddDocs.h"

#include "TClientDataSet.h"
#include "TDataSetModel.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uMessages.h"
#include "ufmBaseGrid.h"

#include <QAction>
#include <QFormLayout>
#include <QPushButton>

namespace {

// The marker sent for a parameter that carries no value; NullIfEmpty and FindParams use it for
// every missing filter.
const QString sNullParam = QStringLiteral("~NULL");

// Trims first, then maps both an empty text and a lone "0" to the null marker: " 0 " goes as
// ~NULL, while " 12 " goes as "12".
QString NullIfEmpty(const QString& text) {
    const QString t = text.trimmed();
    return t.isEmpty() || t == QLatin1String("0") ? sNullParam : t;
}

} // namespace

// Every editor and both models are given the form as Qt parent, so they are deleted with it; the
// models start with no data set.
TfrmStoragesAddDocs::TfrmStoragesAddDocs(const TFormArgs& args)
    : TfmBaseGridCard(args)
    , dtCrash(new TDateTimeEdit(this))
    , lcbShipper(new TLookupComboBox(this))
    , edNumberMachine(new TTextEdit(this))
    , edNumberDoc(new TTextEdit(this))
    , btnFind(new QPushButton(QStringLiteral("Получить F7"), this))
    , grDocs(new TDataGrid(this))
    , FShippersModel(new TDataSetModel(nullptr, this))
    , FFoundModel(new TDataSetModel(nullptr, this)) {
    // A title that is already set is kept; only an empty one gets the default.
    if (windowTitle().isEmpty())
        setWindowTitle(QStringLiteral("Документы поломки ТС"));
    dtCrash->setObjectName(QStringLiteral("dtCrash"));
    lcbShipper->setObjectName(QStringLiteral("lcbShipper"));
    edNumberMachine->setObjectName(QStringLiteral("edNumberMachine"));
    edNumberDoc->setObjectName(QStringLiteral("edNumberDoc"));
    btnFind->setObjectName(QStringLiteral("btnFind"));
    grDocs->setObjectName(QStringLiteral("grDocs"));
    grDocs->setAccessibleName(QStringLiteral("Найденные документы"));
    lcbShipper->setMinimumWidth(300);
    // The lookup keys on organization_id, shows short_name and drops down two columns; its rows
    // arrive later through SetLookupRows.
    lcbShipper->setLookup(FShippersModel, QStringLiteral("organization_id"), QStringLiteral("short_name"),
                          {QStringLiteral("short_name"), QStringLiteral("parent_name")},
                          {QStringLiteral("Наименование"), QStringLiteral("Вышестоящее подразделение")});
    // These editors are added with an empty field name; Find and FindParams read their values
    // directly.
    AddEditor(QStringLiteral("Дата и время поломки:"), dtCrash, QString());
    AddEditor(QStringLiteral("Грузоотправитель:"), lcbShipper, QString());
    AddEditor(QStringLiteral("Гос номер ТС:"), edNumberMachine, QString());
    AddEditor(QStringLiteral("Номер документа:"), edNumberDoc, QString());
    // The empty label puts the button in the editors' column, under the inputs.
    FEditors->addRow(QString(), btnFind);
    const auto column = [](const QString& field, const QString& caption, int width) {
        TGridColumn c;
        c.fieldName = field;
        c.caption = caption;
        c.width = width;
        return c;
    };
    grDocs->setColumns({column(QStringLiteral("number_doc"), QStringLiteral("Номер документа"), 120),
                        column(QStringLiteral("date_doc"), QStringLiteral("Дата документа"), 90),
                        column(QStringLiteral("shipper_name"), QStringLiteral("Грузоотправитель"), 180),
                        column(QStringLiteral("number_machine"), QStringLiteral("Гос номер ТС"), 100)});
    // The grid shows FFoundModel, which stays empty until Find attaches a result set.
    grDocs->setModel(FFoundModel);
    FEditors->addRow(grDocs);
    btnSave->setText(QStringLiteral("Выбрать"));
    actSaveClose->setText(QStringLiteral("Выбрать"));
    auto* f7 = new QAction(this);
    f7->setShortcut(QKeySequence(Qt::Key_F7));
    // WidgetWithChildrenShortcut limits F7 to while focus is inside this form, so the key pressed
    // in another window does not search here.
    f7->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(f7);
    connect(f7, &QAction::triggered, btnFind, &QPushButton::click);
    connect(btnFind, &QPushButton::clicked, this, [this] { Guard([this] { Find(); }); });
    // The activated row's index is ignored; Save reads the grid's current row instead.
    connect(grDocs, &TDataGrid::rowActivated, this, [this](int) { Guard([this] { Save(); }); });
    // The shipper choices are loaded once here. A failed call leaves FShippers null, and
    // SetLookupRows then gets a null data set.
    FShippers = ExecFunc(QStringLiteral("cmb_departments_get"),
                         {TfmBaseGrid::Token(), QStringLiteral("o.is_blocked <> a.is_work and a.is_work"),
                          QStringLiteral("true"), QStringLiteral("="), QStringLiteral("True"), sNullParam});
    TfmBaseGrid::SetLookupRows(lcbShipper, FShippersModel, FShippers ? FShippers->DataSet() : nullptr,
                               QStringLiteral("organization_id"), QStringLiteral("short_name"),
                               {QStringLiteral("short_name"), QStringLiteral("parent_name")},
                               {QStringLiteral("Наименование"), QStringLiteral("Вышестоящее подразделение")});
    // Defaults to now; Prepare replaces this only with a valid time.
    dtCrash->setEditValue(QDateTime::currentDateTime());
    FWorkMode = 0;
    resize(720, 520);
}

// The models are detached first because FShippers and FFound are destroyed with the members,
// before the base destructor deletes the child models that still point at their data sets.
TfrmStoragesAddDocs::~TfrmStoragesAddDocs() {
    FShippersModel->setDataSet(nullptr);
    FFoundModel->setDataSet(nullptr);
}

// Only a positive shipper id, a non-blank plate and a valid time override the constructor's
// defaults. The snapshot is taken after all presets are applied.
void TfrmStoragesAddDocs::Prepare(int shipper, const QString& linked, const QString& numberMachine,
                                  const QDateTime& crash) {
    FLinked = linked;
    if (shipper > 0)
        lcbShipper->setEditValue(shipper);
    if (!numberMachine.trimmed().isEmpty()) {
        edNumberMachine->setText(numberMachine.trimmed());
        edNumberMachine->setReadOnly(true);
    }
    if (crash.isValid())
        dtCrash->setEditValue(crash);
    const bool fixed = !linked.trimmed().isEmpty();
    lcbShipper->setEnabled(!fixed);
    dtCrash->setEnabled(!fixed);
    // The upper limit is the moment Prepare runs, so a breakdown time in the future cannot be
    // entered; it is set only here, not in the constructor.
    dtCrash->setLimits(QDateTime(), QDateTime::currentDateTime());
    TakeEditorSnapshot();
}

QDateTime TfrmStoragesAddDocs::CrashDateTime() const {
    return dtCrash->editValue().toDateTime();
}

// Builds eight positional parameters: the token; the time as ''yyyy-MM-dd HH:mm:ss.zzz'', wrapped
// in doubled single quotes; the shipper id or ~NULL; the document number; the plate; two fixed
// nulls; and the linked keys. An invalid time gives an empty string, not the null marker.
QStringList TfrmStoragesAddDocs::FindParams() const {
    const QDateTime crash = CrashDateTime();
    return {TfmBaseGrid::Token(),
            crash.isValid()
                ? QStringLiteral("''") + crash.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                      QStringLiteral("''")
                : QString(),
            isNullValue(lcbShipper->editValue()) ? sNullParam : lcbShipper->editValue().toString(),
            NullIfEmpty(edNumberDoc->text()),
            NullIfEmpty(edNumberMachine->text()),
            sNullParam,
            sNullParam,
            NullIfEmpty(FLinked)};
}

// Refuses with a message when no shipper is chosen. The grid is detached before FFound is
// reassigned, since the assignment destroys the previous result the model still points at.
bool TfrmStoragesAddDocs::Find() {
    if (isNullValue(lcbShipper->editValue())) {
        ShowInfo(QStringLiteral("Поле \"") + QStringLiteral("Грузоотправитель:") +
                     QStringLiteral("\" должно иметь значение."),
                 QStringLiteral("Информация"));
        return false;
    }
    FFoundModel->setDataSet(nullptr);
    FFound = ExecFunc(QStringLiteral("storage_crash_doc_storage_find"), FindParams());
    // A null result fails silently, while an error result shows its call errors; in both cases the
    // grid is left empty.
    if (!FFound || FFound->IsError()) {
        if (FFound)
            ShowCallErrors(*FFound);
        return false;
    }
    if (FFound->DataSet())
        FFoundModel->setDataSet(FFound->DataSet());
    return true;
}

bool TfrmStoragesAddDocs::Save() {
    // Save needs an open, non-empty found set and a current grid row, whose index is used directly
    // as the data set row.
    const TClientDataSet* ds = FFound ? FFound->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->IsEmpty() || grDocs->currentSourceRow() < 0)
        return false;
    const TField* id = ds->FindField(QStringLiteral("doc_storage_id"));
    const TField* plate = ds->FindField(QStringLiteral("number_machine"));
    // Without a doc_storage_id field nothing is chosen; a missing number_machine field only leaves
    // the plate empty.
    if (!id)
        return false;
    const int row = grDocs->currentSourceRow();
    // After a successful Save, FChosen holds exactly one document.
    FChosen = {
        {ds->CellValue(row, id->Index()).toInt(), plate ? ds->CellText(row, plate->Index()) : QString()}};
    FDataModify = false;
    accept();
    return true;
}
