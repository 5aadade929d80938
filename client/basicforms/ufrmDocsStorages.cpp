/*
 * The list of storage documents, with a filter panel and actions for delivery and cancellation.
 * The constructor builds the filter editors, the local sets behind the lookups, the chooser and
 * clear buttons and the grid's row colours. On the first show, FirstShow checks that the shared
 * reference lists are loaded, fills the local sets and loads an empty list to get the columns.
 * ApplyFilter first checks QueryRefusal, then builds the filter triple in DocsFilter, where four
 * texts are handled by their own rules. It calls docs_storages_get with DocsParams and locates the
 * row the user was on. From user level 2 down, the storage lookups only drop down nothing; each
 * holds just the row picked through its chooser.
 */
#include "ufrmDocsStorages.h"

#include "TClientDataSet.h"
#include "TDataSetModel.h"
#include "uCommonDbData.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uFormFactory.h"
#include "uFormState.h"
#include "uListFilter.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmBaseGridCard.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QToolBar>

#include <array>

namespace {

const QString sTitle = QStringLiteral("Складские документы");
const QString sInfo = QStringLiteral("Информация");
// The key field used when the form description names none.
const QString sKey = QStringLiteral("doc_storage_id");
// The document card opened for insert and edit. The settings of its form name also carry the
// cancellation permit, see CancellationPermitted.
const QString sCard = QStringLiteral("TfrmDocsStoragesAdd");
const QString sCardForm = QStringLiteral("frmDocsStoragesAdd");
// The name of the widget property that eventFilter reads: widgets that have it set never open
// their drop-down.
const char* const kNoDropDown = "noDropDown";
// The sending dates the editors offer; an empty end of the range takes the other bound.
const QDate kSentEarliest(2024, 1, 1);
const QDate kSentLatest(2030, 12, 31);

// Null without a resource instance; every caller then falls back to 0.
const TSessionInfo* Session() {
    const TResource* r = TResource::Instance();
    return r ? &r->SessionInfo : nullptr;
}

// A typed text as a value of the filter lists: between doubled quotes, without the characters
// that would end the value or split the lists.
QString QuotedValue(const QString& text) {
    // Example: " 12'3~ " is trimmed to "12'3~", loses the quote and the tilde, and becomes
    // "''123''".
    QString t = text.trimmed();
    for (const QChar c : {QChar(u'~'), QChar(u'|'), QChar(u'\'')})
        t.remove(c);
    return QStringLiteral("''") + t + QStringLiteral("''");
}

// A text of a positional parameter: a leading "~" would make it an SQL expression.
QString PlainParam(const QString& text) {
    // Removes every "~", not only a leading one: " ~A1 " becomes "A1".
    QString t = text.trimmed();
    t.remove(u'~');
    return t;
}

QDate DateOf(const TDateEdit* editor) {
    // A null editor gives an invalid QDate, which the callers take as no bound.
    const QVariant v = editor->editValue();
    return isNullValue(v) ? QDate() : v.toDateTime().date();
}

std::unique_ptr<TClientDataSet> MakeSet(const QList<QPair<QString, TFieldType>>& fields) {
    auto set = std::make_unique<TClientDataSet>();
    for (const auto& [name, type] : fields)
        set->FieldDefs().Add(name, type, type == TFieldType::ftString ? 300 : 0);
    set->CreateDataSet();
    return set;
}

std::unique_ptr<TClientDataSet> MakeStorageSet() {
    // The same fields that SetStoragesLeave and SetStoragePosting read from the storages list, so
    // a chosen row fits without loss.
    return MakeSet({{QStringLiteral("storage_id"), TFieldType::ftInteger},
                    {QStringLiteral("organization_name"), TFieldType::ftString},
                    {QStringLiteral("full_name"), TFieldType::ftString},
                    {QStringLiteral("short_name"), TFieldType::ftString},
                    {QStringLiteral("is_work"), TFieldType::ftBoolean}});
}

// Appends a row of values by field name; fields the set lacks are left out.
void AppendValues(TClientDataSet& set, const QVariantMap& values) {
    // Null values stay unset in the new row.
    const int row = set.AppendRowRaw();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int col = set.FieldDefs().IndexOf(it.key());
        if (col >= 0 && !isNullValue(it.value()))
            set.SetCellValue(row, col, it.value());
    }
}

// The rows of a shared list copied into a set of the form, field by field name.
void CopyRows(const TDBData* from, TClientDataSet& to) {
    const TClientDataSet* src = from ? from->DataSet() : nullptr;
    if (!src || !src->Active())
        return;
    // Goes through a map of field names, so the source may have other columns or another column
    // order. Null cells are left out.
    for (int r = 0; r < src->RecordCount(); ++r) {
        QVariantMap values;
        for (int c = 0; c < src->FieldCount(); ++c)
            if (!src->CellIsNull(r, c))
                values.insert(src->Fields(c)->FieldName(), src->CellValue(r, c));
        AppendValues(to, values);
    }
}

// Empties text editors for the lifetime of the scope and gives their texts back, also when the
// scope is left by an exception.
class TEmptiedEditors {
public:
    explicit TEmptiedEditors(const QList<TTextEdit*>& editors)
        : FEditors(editors) {
        // All texts are saved before any editor is cleared. If a clear throws, the destructor
        // never runs for a half-built object, so the catch restores the editors and rethrows.
        for (TTextEdit* e : FEditors)
            FTexts << e->text();
        try {
            for (TTextEdit* e : FEditors)
                e->clear();
        } catch (...) {
            Restore();
            throw;
        }
    }
    ~TEmptiedEditors() { Restore(); }
    TEmptiedEditors(const TEmptiedEditors&) = delete;
    TEmptiedEditors& operator=(const TEmptiedEditors&) = delete;

private:
    void Restore() {
        // Touches only the editors whose text differs from the saved one.
        for (qsizetype i = 0; i < FEditors.size(); ++i)
            if (FEditors[i]->text() != FTexts[i])
                FEditors[i]->setText(FTexts[i]);
    }
    QList<TTextEdit*> FEditors;
    QStringList FTexts;
};

// The two images of the delivery column: 0 on its way, 1 delivered.
QList<QIcon> DeliveryImages() {
    QList<QIcon> icons;
    // One 16×16 circle per state, filled with the colour and outlined in a darker shade. The order
    // of the colours gives the image index.
    for (const QColor& color : {QColor(230, 160, 30), QColor(40, 150, 60)}) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color.darker(130), 1));
        p.setBrush(color);
        p.drawEllipse(QRectF(2, 2, 12, 12));
        icons << QIcon(pixmap);
    }
    return icons;
}

std::optional<double> Number(const std::optional<QVariant>& value) {
    // An absent or null value gives no number; RowStyle then leaves out the rule that needs it.
    if (!value || isNullValue(*value))
        return std::nullopt;
    return numericValue(*value);
}

std::optional<QVariant> ColumnValue(const QAbstractItemModel& source, int row, const QString& field) {
    // A column the model lacks gives nullopt, and RowStyle treats that like a null value.
    const int col = findFieldColumn(source, field);
    if (col < 0)
        return std::nullopt;
    return source.index(row, col).data(Qt::EditRole);
}

} // namespace

TfrmDocsStorages::TfrmDocsStorages(const TFormArgs& args)
    : TfmBaseGridFilterDep(args)
    , pnOwnerType(new QWidget(this))
    , rbOrganization(new QRadioButton(QStringLiteral("Владелец склада"), pnOwnerType))
    , rbDepartment(new QRadioButton(QStringLiteral("Подразделение"), pnOwnerType))
    , rbOrgHarv(new QRadioButton(QStringLiteral("Комплекс услуг"), pnOwnerType))
    , cxEmployees(new TLookupComboBox(this))
    , cxdedtBegin(new TDateEdit(this))
    , cxdedtEnd(new TDateEdit(this))
    , cxStoragesLeave(new TLookupComboBox(this))
    , cxStoragesPosting(new TLookupComboBox(this))
    , btnEdtNumberQuarter(new TTextEdit(this))
    , btnEdtNumberOutlined(new TTextEdit(this))
    , cxbtnDocNum(new TTextEdit(this))
    , cxBtnEdLabelNum(new TTextEdit(this))
    , cxStatus(new TLookupComboBox(this))
    , cxdedtBasisDate(new TDateEdit(this))
    , btnEdtBasisNumber(new TTextEdit(this))
    , deSentTimeFrom(new TDateEdit(this))
    , deSentTimeTo(new TDateEdit(this))
    , FEmployees(MakeSet({{QStringLiteral("employee_id"), TFieldType::ftInteger},
                          {QStringLiteral("short_name"), TFieldType::ftString}}))
    , FStoragesLeave(MakeStorageSet())
    , FStoragesPosting(MakeStorageSet())
    , FStatuses(MakeSet({{QStringLiteral("doc_storage_status_id"), TFieldType::ftInteger},
                         {QStringLiteral("doc_storage_status_name"), TFieldType::ftString}}))
    , FEmployeesModel(new TDataSetModel(nullptr, this))
    , FStoragesLeaveModel(new TDataSetModel(nullptr, this))
    , FStoragesPostingModel(new TDataSetModel(nullptr, this))
    , FStatusesModel(new TDataSetModel(nullptr, this)) {
    setWindowTitle(sTitle);
    ReadFormDescription();
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = sKey;

    const QList<QPair<QObject*, QString>> names = {
        {pnOwnerType, QStringLiteral("pnOwnerType")},
        {rbOrganization, QStringLiteral("rbOrganization")},
        {rbDepartment, QStringLiteral("rbDepartment")},
        {rbOrgHarv, QStringLiteral("rbOrgHarv")},
        {cxEmployees, QStringLiteral("cxEmployees")},
        {cxdedtBegin, QStringLiteral("cxdedtBegin")},
        {cxdedtEnd, QStringLiteral("cxdedtEnd")},
        {cxStoragesLeave, QStringLiteral("cxStoragesLeave")},
        {cxStoragesPosting, QStringLiteral("cxStoragesPosting")},
        {btnEdtNumberQuarter, QStringLiteral("btnEdtNumberQuarter")},
        {btnEdtNumberOutlined, QStringLiteral("btnEdtNumberOutlined")},
        {cxbtnDocNum, QStringLiteral("cxbtnDocNum")},
        {cxBtnEdLabelNum, QStringLiteral("cxBtnEdLabelNum")},
        {cxStatus, QStringLiteral("cxStatus")},
        {cxdedtBasisDate, QStringLiteral("cxdedtBasisDate")},
        {btnEdtBasisNumber, QStringLiteral("btnEdtBasisNumber")},
        {deSentTimeFrom, QStringLiteral("deSentTimeFrom")},
        {deSentTimeTo, QStringLiteral("deSentTimeTo")}};
    // The object names are set on the editors and on the owner panel with its radio buttons.
    for (const auto& [object, name] : names)
        object->setObjectName(name);

    auto* owner = new QHBoxLayout(pnOwnerType);
    owner->setContentsMargins(0, 0, 0, 0);
    for (QRadioButton* rb : {rbOrganization, rbDepartment, rbOrgHarv}) {
        rb->setAccessibleName(rb->text());
        owner->addWidget(rb);
        // Each click on an owner type gives the department levels the captions of that type.
        connect(rb, &QRadioButton::clicked, this, [this] { ApplyDepartmentCaptions(); });
    }
    // The organisation owner is checked from the start, so OwnerType is "0" until the user picks
    // another.
    rbOrganization->setChecked(true);
    AddParamEditor(QStringLiteral("Тип владельца"), pnOwnerType);
    // The captions are first applied after InitDepartmentFilter, and again on every owner-type
    // click.
    InitDepartmentFilter();
    ApplyDepartmentCaptions();

    // What the generic filter builder reads from each editor.
    cxEmployees->setFieldName(QStringLiteral("ds.employee_id"));
    // cxStoragesLeave gets no field name: DocsParams sends it as a positional parameter through
    // GetParamDB. The date editors get none either, because DocsFilter adds their conditions
    // itself.
    cxStoragesPosting->setFieldName(QStringLiteral("ds.storage_posting_id"));
    btnEdtNumberQuarter->setFieldName(QStringLiteral("SL.quarter"));
    btnEdtNumberOutlined->setFieldName(QStringLiteral("SL.outlined"));
    cxbtnDocNum->setFieldName(QStringLiteral("ds.number_doc"));
    cxBtnEdLabelNum->setFieldName(QStringLiteral("ds.label_number"));
    cxStatus->setFieldName(QStringLiteral("ds.is_accepted"));
    btnEdtBasisNumber->setFieldName(QStringLiteral("ds.basis_document_number"));
    for (TTextEdit* e :
         {btnEdtNumberQuarter, btnEdtNumberOutlined, cxbtnDocNum, cxBtnEdLabelNum, btnEdtBasisNumber})
        e->setMaxLength(50);
    for (TLookupComboBox* e : {cxEmployees, cxStoragesLeave, cxStoragesPosting, cxStatus})
        e->setMinimumWidth(220);

    const QStringList storageColumns = {QStringLiteral("full_name"), QStringLiteral("organization_name")};
    const QStringList storageCaptions = {QStringLiteral("Склад"), QStringLiteral("Владелец")};
    // The four lookups start on empty sets; BuildLocalSets refills the statuses and storages on
    // the first show.
    SetLookupRows(cxEmployees, FEmployeesModel, FEmployees.get(), QStringLiteral("employee_id"),
                  QStringLiteral("short_name"));
    SetLookupRows(cxStoragesLeave, FStoragesLeaveModel, FStoragesLeave.get(), QStringLiteral("storage_id"),
                  QStringLiteral("full_name"), storageColumns, storageCaptions);
    SetLookupRows(cxStoragesPosting, FStoragesPostingModel, FStoragesPosting.get(),
                  QStringLiteral("storage_id"), QStringLiteral("full_name"), storageColumns, storageCaptions);
    SetLookupRows(cxStatus, FStatusesModel, FStatuses.get(), QStringLiteral("doc_storage_status_id"),
                  QStringLiteral("doc_storage_status_name"));

    // Makes a chooser action with a list icon. When triggered, it runs the given member inside
    // Guard.
    const auto chooser = [this](const QString& text, const QString& name, void (TfrmDocsStorages::*slot)()) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        a->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
        connect(a, &QAction::triggered, this, [this, slot] { Guard([this, slot] { (this->*slot)(); }); });
        return a;
    };
    actSetEmployees = chooser(QStringLiteral("Выбрать сотрудника"), QStringLiteral("actSetEmployees"),
                              &TfrmDocsStorages::SetEmployees);
    actSetStoragesLeave = chooser(QStringLiteral("Выбрать склад операции"),
                                  QStringLiteral("actSetStoragesLeave"), &TfrmDocsStorages::SetStoragesLeave);
    actSetStoragePosting =
        chooser(QStringLiteral("Выбрать склад контрагента"), QStringLiteral("actSetStoragePosting"),
                &TfrmDocsStorages::SetStoragePosting);
    const auto clearOf = [](QWidget* editor) { return CreateClearAction(editor); };
    // The employee lookup gets a chooser button and a clear button; the storage lookups get the
    // same pair in the loop below.
    SetEditButtons(cxEmployees, {TEditButtonKind::bkEllipsis, TEditButtonKind::bkGlyph},
                   {actSetEmployees, clearOf(cxEmployees)});
    const std::array<std::tuple<TLookupComboBox*, QAction*, TClientDataSet*, TDataSetModel*>, 2> storages = {
        std::tuple{cxStoragesLeave, actSetStoragesLeave, FStoragesLeave.get(), FStoragesLeaveModel},
        std::tuple{cxStoragesPosting, actSetStoragePosting, FStoragesPosting.get(), FStoragesPostingModel}};
    for (const auto& storage : storages) {
        TLookupComboBox* editor = std::get<0>(storage);
        QAction* choose = std::get<1>(storage);
        TClientDataSet* set = std::get<2>(storage);
        TDataSetModel* model = std::get<3>(storage);
        // The clear action is owned by its editor, so it lives as long as that editor.
        auto* clear = new QAction(QStringLiteral("Очистить"), editor);
        clear->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
        connect(clear, &QAction::triggered, this, [this, editor, set, model] {
            editor->setEditValue(QVariant());
            // A chooser's set holds only what was chosen: it goes with the value.
            if (UserLevel() <= 2) {
                model->setDataSet(nullptr);
                set->EmptyDataSet();
                model->setDataSet(set);
            }
        });
        SetEditButtons(editor, {TEditButtonKind::bkEllipsis, TEditButtonKind::bkGlyph}, {choose, clear});
    }
    // Plain editors get only a clear button.
    for (QWidget* e : std::initializer_list<QWidget*>{cxdedtBegin, cxdedtEnd, btnEdtNumberQuarter,
                                                      btnEdtNumberOutlined, cxbtnDocNum, cxBtnEdLabelNum,
                                                      cxStatus, cxdedtBasisDate, btnEdtBasisNumber})
        SetEditButtons(e, {TEditButtonKind::bkGlyph}, {clearOf(e)});
    SetEditButtons(deSentTimeFrom, {TEditButtonKind::bkGlyph}, {clearOf(deSentTimeFrom)});
    SetEditButtons(deSentTimeTo, {TEditButtonKind::bkGlyph}, {clearOf(deSentTimeTo)});
    // The sending-date editors offer only the range that DocsFilter also uses for an open end.
    for (TDateEdit* e : {deSentTimeFrom, deSentTimeTo})
        e->setLimits(kSentEarliest.startOfDay(), kSentLatest.startOfDay());
    // The calendar's new range moves the editors' dates: they start empty all the same.
    for (TDateEdit* e : {deSentTimeFrom, deSentTimeTo, cxdedtBasisDate})
        e->setEditValue(QVariant());
    // The framework clears the lookups and texts; the period goes as well, and a chooser's set
    // with its value.
    connect(actParamClear, &QAction::triggered, this, [this] {
        for (TDateEdit* e : {cxdedtBegin, cxdedtEnd, cxdedtBasisDate, deSentTimeFrom, deSentTimeTo})
            e->setEditValue(QVariant());
        if (UserLevel() <= 2)
            for (const auto& [set, model] : {std::pair{FStoragesLeave.get(), FStoragesLeaveModel},
                                             std::pair{FStoragesPosting.get(), FStoragesPostingModel}}) {
                model->setDataSet(nullptr);
                set->EmptyDataSet();
                model->setDataSet(set);
            }
    });
    // The employee is chosen only through the employees list.
    cxEmployees->setProperty(kNoDropDown, true);
    // The filter swallows the gestures that would open the list; see eventFilter.
    cxEmployees->installEventFilter(this);

    AddParamEditor(QStringLiteral("Сотрудник"), cxEmployees);
    AddParamRange(QStringLiteral("Документы за период с"), cxdedtBegin, QStringLiteral("по"), cxdedtEnd);
    AddParamEditor(QStringLiteral("Склад операции:"), cxStoragesLeave);
    AddParamEditor(QStringLiteral("Склад контрагента:"), cxStoragesPosting);
    AddParamEditor(QStringLiteral("№ лесного кв."), btnEdtNumberQuarter);
    AddParamEditor(QStringLiteral("№ такс. выд."), btnEdtNumberOutlined);
    AddParamEditor(QStringLiteral("Номер документа"), cxbtnDocNum);
    AddParamEditor(QStringLiteral("Номер бирки"), cxBtnEdLabelNum);
    AddParamEditor(QStringLiteral("Статус"), cxStatus);
    AddParamEditor(QStringLiteral("Основание от"), cxdedtBasisDate);
    AddParamEditor(QStringLiteral("№ "), btnEdtBasisNumber);
    AddParamRange(QStringLiteral("Дата отправки с"), deSentTimeFrom, QStringLiteral("по"), deSentTimeTo);

    // Delivery is offered from the row menu; cancellation is offered on the bar and in the menu.
    // UpdateActions enables each one by the current row.
    actDocApproved = new QAction(QStringLiteral("Отметить доставку"), this);
    actDocApproved->setObjectName(QStringLiteral("actDocApproved"));
    actDocApproved->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    actDocCancellation = new QAction(QStringLiteral("Аннулировать документ"), this);
    actDocCancellation->setObjectName(QStringLiteral("actDocCancellation"));
    actDocCancellation->setToolTip(QStringLiteral("Аннулировать документ"));
    actDocCancellation->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    actCheckPermitCancellation = new QAction(QStringLiteral("Право аннулирования"), this);
    actCheckPermitCancellation->setObjectName(QStringLiteral("actCheckPermitCancellation"));
    // Never put on a bar or menu: it only carries the card's permit (a hidden action would be
    // disabled by Qt whatever the permit says).
    actCheckPermitCancellation->setEnabled(CancellationPermitted());
    // Both run inside Guard, like the choosers.
    connect(actDocApproved, &QAction::triggered, this, [this] { Guard([this] { DocApproved(); }); });
    connect(actDocCancellation, &QAction::triggered, this, [this] { Guard([this] { DocCancellation(); }); });
    barMain->addSeparator();
    barMain->addAction(actDocCancellation);
    // The bar leaves delivery out; the row's menu offers it.
    pmGrid->addAction(actDocApproved);
    pmGrid->addAction(actDocCancellation);

    // For each row, RowStyle picks a case from diff_time, is_accepted and spec_cnt, and StyleName
    // names the resource style for it. A case with no name, or a style the resource lacks, keeps
    // the grid's default look. The font is taken over only when the style is bold, italic or
    // struck out.
    grBase->setRowStyle([](const QAbstractItemModel& source, int row) -> std::optional<TGridStyle> {
        const TDocRowStyle look = RowStyle({ColumnValue(source, row, QStringLiteral("diff_time")),
                                            ColumnValue(source, row, QStringLiteral("is_accepted")),
                                            ColumnValue(source, row, QStringLiteral("spec_cnt"))});
        TResource* r = TResource::Instance();
        const char* name = StyleName(look);
        const TcxStyle* s = r && name ? r->Styles().Find(QString::fromLatin1(name)) : nullptr;
        if (!s)
            return std::nullopt;
        TGridStyle style;
        if (s->HasColor())
            style.background = s->color;
        if (s->HasTextColor())
            style.foreground = s->textColor;
        if (s->font.bold() || s->font.italic() || s->font.strikeOut())
            style.font = s->font;
        return style;
    });
    SetLoadOnDemand(true);
}

TfrmDocsStorages::~TfrmDocsStorages() {
    // The sets are unique_ptr members and are destroyed before the QObject base deletes the child
    // models, so each model is detached first.
    for (TDataSetModel* m : {FEmployeesModel, FStoragesLeaveModel, FStoragesPostingModel, FStatusesModel})
        m->setDataSet(nullptr);
}

int TfrmDocsStorages::UserLevel() {
    // Without a session the level is 0, and every "UserLevel() <= 2" check then takes the
    // chooser-only path.
    const TSessionInfo* s = Session();
    return s ? s->UserLevel : 0;
}

// ---- rules -------------------------------------------------------------------------------------

TDocRowStyle TfrmDocsStorages::RowStyle(const TDocRowValues& row) {
    // Cancelled only when is_accepted is present, not null and numerically 0; a null is_accepted
    // is not cancelled.
    const bool cancelled = row.isAccepted && !isNullValue(*row.isAccepted) && Number(row.isAccepted) == 0.0;
    // A document not sent has no time on its way: neither late nor early.
    if (const std::optional<double> hours = Number(row.diffTime)) {
        // Example: hours = -3 on a cancelled row gives NegativeCancel. Hours at or above LateHours
        // give Expired, or ExpiredCancel when cancelled. Hours between 0 and LateHours fall
        // through to the checks below.
        if (*hours >= LateHours)
            return cancelled ? TDocRowStyle::ExpiredCancel : TDocRowStyle::Expired;
        if (*hours < 0)
            return cancelled ? TDocRowStyle::NegativeCancel : TDocRowStyle::Negative;
    }
    if (cancelled)
        return TDocRowStyle::Deleted;
    // An empty optional never equals 0.0, so a missing or null spec_cnt gives Default, not
    // DelBlock.
    if (Number(row.lineCount) == 0.0)
        return TDocRowStyle::DelBlock;
    return TDocRowStyle::Default;
}

const char* TfrmDocsStorages::StyleName(TDocRowStyle style) {
    // Default has no name, so the grid keeps its own look for it.
    switch (style) {
    case TDocRowStyle::ExpiredCancel:
        return "cxStyleExpiredCancel";
    case TDocRowStyle::Expired:
        return "cxStyleExpired";
    case TDocRowStyle::NegativeCancel:
        return "cxStyleNegativeCancel";
    case TDocRowStyle::Negative:
        return "cxStyleNegative";
    case TDocRowStyle::Deleted:
        return "cxStyleDeleted";
    case TDocRowStyle::DelBlock:
        return "cxStyleDelBlock";
    case TDocRowStyle::Default:
        break;
    }
    return nullptr;
}

bool TfrmDocsStorages::CancellationAllowed(bool permit, bool rows, const QVariant& isAccepted,
                                           const QVariant& typeId) {
    // A null is_accepted becomes -1, which passes "status != 0". A null type becomes 0, which is
    // refused. Example: with the permit and a row, is_accepted 1 and type 2 allow cancellation;
    // type 4 or 16 refuses it, as does is_accepted 0.
    const int status = isNullValue(isAccepted) ? -1 : isAccepted.toInt();
    const int type = isNullValue(typeId) ? 0 : typeId.toInt();
    return permit && rows && status != 0 && type != 0 && type != 4 && type != 16;
}

bool TfrmDocsStorages::DeliveryAllowed(bool editEnabled, bool rows, const QVariant& deliveryStatus) {
    // Only a delivery status of exactly 0 allows the action; a null status becomes -1 and refuses
    // it.
    const int status = isNullValue(deliveryStatus) ? -1 : deliveryStatus.toInt();
    return editEnabled && rows && status == 0;
}

QString TfrmDocsStorages::QueryRefusal() const {
    const bool number = !cxbtnDocNum->text().trimmed().isEmpty();
    const bool label = !cxBtnEdLabelNum->text().trimmed().isEmpty();
    // Below level 3 the query needs at least a third- or fourth-level department, a document
    // number or a label. A number and a label together are refused at every level.
    if (UserLevel() < 3 && isNullValue(lcbThirdLevelDepartments->editValue()) &&
        isNullValue(lcbFourthLevelDepartments->editValue()) && !number && !label)
        return QStringLiteral(
            "Необходимо указать организацию, структурное подразделение, складской документ или бирку.");
    if (number && label)
        return QStringLiteral("Необходимо указать либо складской документ, либо бирку.");
    return {};
}

QString TfrmDocsStorages::OwnerType() const {
    // The code sent as the owner type in docs_storages_get; "-1" when no button is checked.
    if (rbOrganization->isChecked())
        return QStringLiteral("0");
    if (rbDepartment->isChecked())
        return QStringLiteral("1");
    if (rbOrgHarv->isChecked())
        return QStringLiteral("2");
    return QStringLiteral("-1");
}

int TfrmDocsStorages::QueryDepartment() const {
    // The department chosen in the filter wins; otherwise the session's department is used, or 0
    // without a session.
    const int chosen = GetFilterDepartmentId();
    if (chosen > 0)
        return chosen;
    const TSessionInfo* s = Session();
    return s ? s->UserDepId : 0;
}

int TfrmDocsStorages::QueryLevel() const {
    // The deepest filled department level wins: with levels 2 and 3 filled the result is 3. With
    // none filled, the session's level is used, one less when its group posts hold 33.
    for (int level = LevelCount; level >= 1; --level)
        if (!isNullValue(DepartmentEditor(level)->editValue()))
            return level;
    const TSessionInfo* s = Session();
    if (!s)
        return 0;
    return s->GroupPosts.contains(33) ? s->UserLevel - 1 : s->UserLevel;
}

TFilterParams TfrmDocsStorages::DocsFilter() {
    TFilterParams f;
    {
        // These four go into the call by their own rules, not as the builder would write them.
        const TEmptiedEditors emptied(
            {btnEdtNumberQuarter, btnEdtNumberOutlined, cxbtnDocNum, cxBtnEdLabelNum});
        // The builder reads the editors while these four are empty, so it writes no condition for
        // them. Their texts come back when the guard leaves scope at the closing brace.
        f = BuildFilterParams(this);
    }
    // The quarter is matched with "="; the outlined number is matched with "position". Both are
    // quoted by QuotedValue.
    if (const QString quarter = btnEdtNumberQuarter->text().trimmed(); !quarter.isEmpty())
        AppendFilterCondition(f, QStringLiteral("SL.quarter"), QuotedValue(quarter), QStringLiteral("="));
    if (const QString outlined = btnEdtNumberOutlined->text().trimmed(); !outlined.isEmpty())
        AppendFilterCondition(f, QStringLiteral("SL.outlined"), QuotedValue(outlined),
                              QStringLiteral("position"));
    const QList<std::tuple<TDateEdit*, QString, QString>> dates = {
        {cxdedtBegin, QStringLiteral("ds.date_doc"), QStringLiteral(">=")},
        {cxdedtEnd, QStringLiteral("ds.date_doc"), QStringLiteral("<=")},
        {cxdedtBasisDate, QStringLiteral("ds.basis_document_date"), QStringLiteral("=")}};
    // Each filled date adds its condition; an empty one adds none.
    for (const auto& [editor, field, op] : dates)
        if (const QDate d = DateOf(editor); d.isValid())
            AppendFilterCondition(f, field, DateLiteral(d), op);
    const QDate sentFrom = DateOf(deSentTimeFrom);
    const QDate sentTo = DateOf(deSentTimeTo);
    // One open end takes the other bound: a start date alone gives "between" that date and
    // kSentLatest, and an end date alone gives kSentEarliest to that date.
    if (sentFrom.isValid() || sentTo.isValid())
        AppendFilterCondition(f, QStringLiteral("ds.print_time::date"),
                              DateLiteral(sentFrom.isValid() ? sentFrom : kSentEarliest) +
                                  QStringLiteral(" and ") +
                                  DateLiteral(sentTo.isValid() ? sentTo : kSentLatest),
                              QStringLiteral("between"));
    return f;
}

QStringList TfrmDocsStorages::DocsParams(const TFilterParams& filter) const {
    // The positional order that docs_storages_get expects. The label and the document number go
    // here as plain parameters; they were kept out of the filter triple above.
    return {Token(),
            OwnerType(),
            QString::number(QueryDepartment()),
            QString::number(QueryLevel()),
            PlainParam(cxBtnEdLabelNum->text()),
            PlainParam(cxbtnDocNum->text()),
            GetParamDB(cxStoragesLeave),
            filter.fields,
            filter.values,
            filter.operators};
}

QStringList TfrmDocsStorages::DepartmentCaptions(int ownerType) {
    // Four captions, one per level, read by index level - 1. Owner type 1 has its own set; every
    // other type gets the default set.
    switch (ownerType) {
    case 1:
        return {QStringLiteral("Ведомство"), QStringLiteral("Областное объединение"),
                QStringLiteral("Юр.лицо, ведущее лесное хозяйство"),
                QStringLiteral("Структурное подразделение")};
    default:
        return {QStringLiteral("Ведомство"), QStringLiteral("Объединение"), QStringLiteral("Юр.лицо"),
                QStringLiteral("Структурное подразделение")};
    }
}

void TfrmDocsStorages::ApplyDepartmentCaptions() {
    const QStringList captions = DepartmentCaptions(OwnerType().toInt());
    // A level's caption is put on each label whose buddy is its editor and on the editor's
    // accessible name.
    const QList<QLabel*> labels = findChildren<QLabel*>();
    for (int level = 1; level <= LevelCount; ++level) {
        TLookupComboBox* editor = DepartmentEditor(level);
        for (QLabel* label : labels)
            if (label->buddy() == editor)
                label->setText(captions[level - 1]);
        editor->setAccessibleName(captions[level - 1]);
    }
}

bool TfrmDocsStorages::CancellationPermitted() const {
    const TResource* r = TResource::Instance();
    // False without a resource or form settings. Otherwise it is read from the user_permits
    // setting of the card's form.
    return r && r->HasFormSettings() &&
           PermitAllows(r->GetFormSettingsValue(sCardForm, QStringLiteral("user_permits")), 6);
}

// ---- opening -----------------------------------------------------------------------------------

void TfrmDocsStorages::showEvent(QShowEvent* event) {
    TfmBaseGridFilterDep::showEvent(event);
    // The reference checks and the first load run only on the first show.
    if (FShownBefore)
        return;
    FShownBefore = true;
    FirstShow();
}

bool TfrmDocsStorages::CheckReferenceLists() {
    TResource* r = TResource::Instance();
    if (!r)
        return true;
    // The shared lists the form needs loaded. Without them the form shows an error and asks to
    // close.
    QStringList names = {QStringLiteral("dbDepartments"), QStringLiteral("dbHigherDepartments"),
                         QStringLiteral("dbFirstDepartments"), QStringLiteral("dbSecondDepartments"),
                         QStringLiteral("dbDocStorageStatus")};
    // Only the legal entities and their subdivisions have storage lists of their own.
    if (UserLevel() > 2)
        names << QStringLiteral("dbStoragesLeave") << QStringLiteral("dbStoragesCounterparty");
    if (r->CheckCommonDbData(names))
        return true;
    ShowError(
        QStringLiteral("Работа с формой \"%1\" невозможна!\r Дождитесь окончания загрузки справочников!")
            .arg(windowTitle()),
        QStringLiteral("Справочники не загружены"));
    // FirstShow stops when this returns false, so nothing is loaded into a closing form.
    RequestClose();
    return false;
}

void TfrmDocsStorages::BuildLocalSets() {
    TResource* r = TResource::Instance();
    TCommonDbData* common = r ? r->CommonDbData() : nullptr;
    // The model is detached while its set is emptied and refilled; SetLookupRows attaches it
    // again.
    FStatusesModel->setDataSet(nullptr);
    FStatuses->EmptyDataSet();
    if (common)
        CopyRows(common->PdbDocStorageStatus(), *FStatuses);
    SetLookupRows(cxStatus, FStatusesModel, FStatuses.get(), QStringLiteral("doc_storage_status_id"),
                  QStringLiteral("doc_storage_status_name"));
    // Chooser-only: the storage sets stay empty and their drop-downs are blocked. Only SetStorage
    // puts a row in them.
    const bool chooserOnly = UserLevel() <= 2;
    const std::array<std::tuple<TLookupComboBox*, TClientDataSet*, TDataSetModel*, QString>, 2> storages = {
        std::tuple{cxStoragesLeave, FStoragesLeave.get(), FStoragesLeaveModel,
                   QStringLiteral("dbStoragesLeave")},
        std::tuple{cxStoragesPosting, FStoragesPosting.get(), FStoragesPostingModel,
                   QStringLiteral("dbStoragesCounterparty")}};
    for (const auto& [editor, set, model, shared] : storages) {
        model->setDataSet(nullptr);
        set->EmptyDataSet();
        if (chooserOnly) {
            // Above the legal entities there are too many storages to drop down.
            editor->setProperty(kNoDropDown, true);
            editor->installEventFilter(this);
        } else if (common) {
            CopyRows(common->List(shared), *set);
        }
        SetLookupRows(editor, model, set, QStringLiteral("storage_id"), QStringLiteral("full_name"),
                      {QStringLiteral("full_name"), QStringLiteral("organization_name")},
                      {QStringLiteral("Склад"), QStringLiteral("Владелец")});
    }
}

void TfrmDocsStorages::FirstShow() {
    SetActiveFormCaption(windowTitle());
    if (!CheckReferenceLists())
        return;
    BuildLocalSets();
    // The default period runs from one month before the server's today to that day.
    const QDate today = ServerToday();
    cxdedtBegin->setEditValue(today.addMonths(-1).startOfDay());
    cxdedtEnd->setEditValue(today.startOfDay());
    // The delete action is hidden from the user.
    actDel->setVisible(false);
    // The columns come with an empty list: storage "0" has no documents.
    LoadList(QStringLiteral("docs_storages_get"),
             {Token(), OwnerType(), QString::number(QueryDepartment()), QString::number(QueryLevel()),
              QString(), QString(), QStringLiteral("0"), QString(), QString(), QString()});
    // Built after the load, because the grid's columns come with it.
    MakeDeliveryColumn();
    // A modal chooser opened with a document id starts on that document.
    if (IsModal() && LocateID().toInt() != 0 && dbBase && dbBase->DataSet())
        dbBase->DataSet()->Locate(FFormInfo.keyfield, LocateID());
    UpdateActions();
}

void TfrmDocsStorages::MakeDeliveryColumn() {
    QList<TGridColumn> columns = grBase->columns();
    // Without a description the grid shows every field as it comes.
    if (columns.isEmpty())
        return;
    const QString field = QStringLiteral("delivery_status");
    // The field is matched regardless of case. When it is missing, a column 60 wide is put first.
    auto it = std::find_if(columns.begin(), columns.end(), [&field](const TGridColumn& c) {
        return c.fieldName.compare(field, Qt::CaseInsensitive) == 0;
    });
    if (it == columns.end()) {
        TGridColumn c;
        c.fieldName = field;
        c.caption = QStringLiteral("Доставка");
        c.width = 60;
        columns.prepend(c);
        it = columns.begin();
    }
    it->isImage = true;
    it->images = DeliveryImages();
    it->visible = true;
    grBase->setColumns(columns);
    // The column is moved to the front and shown even when the description had it elsewhere or
    // hidden.
    grBase->moveColumn(field, 0);
    grBase->setColumnVisible(field, true);
}

bool TfrmDocsStorages::eventFilter(QObject* watched, QEvent* event) {
    // Only widgets with the property set are affected. Mouse presses and double clicks are
    // swallowed, and so are F4, Space and Alt with Up or Down. Everything else, the button actions
    // included, passes to the base filter.
    if (watched->property(kNoDropDown).toBool()) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            return true;
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_F4 || key->key() == Qt::Key_Space ||
                ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) &&
                 (key->modifiers() & Qt::AltModifier)))
                return true;
        }
    }
    return TfmBaseGridFilterDep::eventFilter(watched, event);
}

// ---- the list ----------------------------------------------------------------------------------

void TfrmDocsStorages::ApplyFilter() {
    if (const QString refusal = QueryRefusal(); !refusal.isEmpty()) {
        ShowInfo(refusal, sInfo);
        return;
    }
    // The current key is read before the reload, so the user comes back to the same document when
    // it is still listed.
    const QVariant key = CurrentValue(FFormInfo.keyfield);
    const TFilterParams filter = DocsFilter();
    // When the load fails, the column and the locate are skipped.
    if (!LoadList(QStringLiteral("docs_storages_get"), DocsParams(filter)))
        return;
    MakeDeliveryColumn();
    if (TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr; ds && !isNullValue(key))
        ds->Locate(FFormInfo.keyfield, key);
}

void TfrmDocsStorages::DataSetInsert() {
    OpenCard(sCard, sCardForm, 0);
    // The form's caption is set again once the card is closed.
    SetActiveFormCaption(windowTitle());
}

void TfrmDocsStorages::DataSetEdit() {
    if (HasRows())
        OpenCard(sCard, sCardForm, 1);
    SetActiveFormCaption(windowTitle());
}

namespace {

// The balance date of the current document's storage that covers its date, as the user reads
// it; empty when none does.
QString CoveringBalance(TfmBaseForm& form, const QVariant& storage, const QVariant& date) {
    // Sends the storage and the date as yyyy-MM-dd. The answer's date_balance is shown as
    // dd.MM.yyyy, or as its raw text when it is not a valid date. No answer or no row gives an
    // empty text.
    const auto answer = form.ExecFunc(QStringLiteral("check_balance_date_storages_get"),
                                      {TfmBaseGrid::Token(), storage.toString(),
                                       date.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"))});
    const TClientDataSet* ds = answer ? answer->DataSet() : nullptr;
    const TField* f =
        ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QStringLiteral("date_balance")) : nullptr;
    if (!f)
        return {};
    const QDate balance = f->AsDateTime().date();
    return balance.isValid() ? balance.toString(QStringLiteral("dd.MM.yyyy")) : f->AsString();
}

} // namespace

void TfrmDocsStorages::DataSetDelete() {
    if (!HasRows())
        return;
    // A document whose date falls under a storage balance is not deleted; otherwise DeleteCurrent
    // sends docs_storages_del.
    const QString balance = CoveringBalance(*this, CurrentValue(QStringLiteral("storage_leave_id")),
                                            CurrentValue(QStringLiteral("date_doc")));
    if (!balance.isEmpty()) {
        ShowInfo(QStringLiteral("Операция не может быть удалена. \r\n") + balance +
                     QStringLiteral(" по складу проведён баланс. "),
                 sInfo);
        return;
    }
    DeleteCurrent(QStringLiteral("docs_storages_del"));
}

void TfrmDocsStorages::DataSetSave() {
    // Queued deletions are committed through docs_storages_del, then the list is read again. The
    // modified flag is cleared in every case.
    if (dbBase && dbBase->CoreActionCount() > 0) {
        CommitData(dbBase.get(), QStringLiteral("docs_storages_del"));
        DataSetRefresh();
    }
    SetDataModify(false);
}

void TfrmDocsStorages::UpdateActions() {
    TfmBaseGridFilterDep::UpdateActions();
    if (!actDocApproved)
        return;
    const bool rows = HasRows();
    // Delivery needs the edit action enabled, a row, and a delivery status of 0.
    actDocApproved->setEnabled(DeliveryAllowed(
        actEdit->isEnabled(), rows, rows ? CurrentValue(QStringLiteral("delivery_status")) : QVariant()));
    // The permit is read again here and reaches CancellationAllowed through the action's enabled
    // state.
    actCheckPermitCancellation->setEnabled(CancellationPermitted());
    actDocCancellation->setEnabled(
        CancellationAllowed(actCheckPermitCancellation->isEnabled(), rows,
                            rows ? CurrentValue(QStringLiteral("is_accepted")) : QVariant(),
                            rows ? CurrentValue(QStringLiteral("doc_storage_type_id")) : QVariant()));
}

// ---- delivery and cancellation -----------------------------------------------------------------

int TfrmDocsStorages::RunRowDialog(const QString& className, const QString& formName) {
    // Opens the dialog for the current key in edit mode over the list's data. A form that is not a
    // card gives Rejected. ClaimFront runs in every case, to bring the list back to the front.
    std::unique_ptr<QWidget> form(
        CreateFormByName(className, formName, this, {}, CurrentValue(FFormInfo.keyfield), false, false));
    auto* dialog = dynamic_cast<TfmBaseGridCard*>(form.get());
    int result = QDialog::Rejected;
    if (dialog) {
        dialog->InitCard(1, dbBase.get());
        result = ExecCard(dialog);
    }
    ClaimFront();
    return result;
}

void TfrmDocsStorages::DocApproved() {
    // The row rules are checked again, so a trigger while the action is disabled does nothing.
    if (!HasRows() || !actDocApproved->isEnabled())
        return;
    const QVariant key = CurrentValue(FFormInfo.keyfield);
    if (RunRowDialog(QStringLiteral("TfrmChangeDeliveryStatus"), QStringLiteral("frmChangeDeliveryStatus")) !=
        QDialog::Accepted)
        return;
    // Marked in place: a re-query would lose the user's place in a long list.
    TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
    const TField* f = ds ? ds->FindField(QStringLiteral("delivery_status")) : nullptr;
    // After relocating the remembered key, the status cell is set to 1, which shows the delivered
    // image, and the actions are updated.
    if (f && ds->Locate(FFormInfo.keyfield, key))
        ds->SetCellValue(ds->CurrentRow(), f->Index(), 1);
    UpdateActions();
}

void TfrmDocsStorages::DocCancellation() {
    if (!HasRows() || !actDocCancellation->isEnabled())
        return;
    // A document under a storage balance cannot be cancelled, just as it cannot be deleted.
    const QString balance = CoveringBalance(*this, CurrentValue(QStringLiteral("storage_leave_id")),
                                            CurrentValue(QStringLiteral("date_doc")));
    if (!balance.isEmpty()) {
        ShowInfo(balance + QStringLiteral(" по складу проведён баланс.\r\n") +
                     QStringLiteral("Аннулирование данного документа запрещено."),
                 sInfo);
        return;
    }
    const QVariant key = CurrentValue(FFormInfo.keyfield);
    if (RunRowDialog(QStringLiteral("TfrmReasonCancellationAdd"),
                     QStringLiteral("frmReasonCancellationAdd")) != QDialog::Accepted)
        return;
    ShowInfo(QStringLiteral("Статус документа успешно изменён."), sInfo);
    // The list is read again and the remembered document located, because cancelling changes its
    // status columns.
    DataSetRefresh();
    if (TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr; ds && ds->Active())
        ds->Locate(FFormInfo.keyfield, key);
    UpdateActions();
}

// ---- choosers ----------------------------------------------------------------------------------

std::optional<QVariantMap> TfrmDocsStorages::ChooseFromList(const QString& className, const QString& formName,
                                                            const QVariant& current,
                                                            const QStringList& fields) {
    std::unique_ptr<QWidget> form(CreateFormByName(
        className, formName, this, {}, isNullValue(current) ? QVariant(0) : current, false, true));
    auto* list = dynamic_cast<TfmBaseGrid*>(form.get());
    std::optional<QVariantMap> chosen;
    // Only an accepted choice with a positive id counts. Each requested field is read from the
    // first returned row.
    if (list && list->ShowModal() == QDialog::Accepted && list->ReturnId() > 0) {
        QVariantMap row;
        for (const QString& f : fields)
            row.insert(f, list->ReturnValueByName(0, f));
        chosen = row;
    }
    ClaimFront();
    return chosen;
}

void TfrmDocsStorages::SetEmployees() {
    const auto row = ChooseFromList(QStringLiteral("TfrmEmployees"), QStringLiteral("frmEmployees"),
                                    cxEmployees->editValue(),
                                    {QStringLiteral("employee_id"), QStringLiteral("short_name")});
    if (!row)
        return;
    // The employee set holds only the chosen employee, replacing any earlier choice.
    FEmployeesModel->setDataSet(nullptr);
    FEmployees->EmptyDataSet();
    AppendValues(*FEmployees, *row);
    SetLookupRows(cxEmployees, FEmployeesModel, FEmployees.get(), QStringLiteral("employee_id"),
                  QStringLiteral("short_name"));
    cxEmployees->setEditValue(row->value(QStringLiteral("employee_id")));
}

void TfrmDocsStorages::SetStorage(TLookupComboBox* editor, TClientDataSet* set, TDataSetModel* model,
                                  const QVariant& key, const QVariantMap& row) {
    // Chooser-only mode replaces the set with this one row: full_name falls back to short_name,
    // and storage_id is forced to the key. At higher levels the shared rows already hold the
    // storage, so only the value is set.
    if (UserLevel() <= 2) {
        QVariantMap values = row;
        if (isNullValue(values.value(QStringLiteral("full_name"))))
            values.insert(QStringLiteral("full_name"), values.value(QStringLiteral("short_name")));
        values.insert(QStringLiteral("storage_id"), key);
        model->setDataSet(nullptr);
        set->EmptyDataSet();
        AppendValues(*set, values);
        SetLookupRows(editor, model, set, QStringLiteral("storage_id"), QStringLiteral("full_name"),
                      {QStringLiteral("full_name"), QStringLiteral("organization_name")},
                      {QStringLiteral("Склад"), QStringLiteral("Владелец")});
    }
    editor->setEditValue(key);
}

void TfrmDocsStorages::SetStoragesLeave() {
    const QStringList fields = {QStringLiteral("storage_id"), QStringLiteral("organization_name"),
                                QStringLiteral("full_name"), QStringLiteral("short_name"),
                                QStringLiteral("is_work")};
    // The chosen storage row replaces the operation storage's set and value through SetStorage.
    if (const auto row = ChooseFromList(QStringLiteral("TfrmStorages"), QStringLiteral("frmStorages"),
                                        cxStoragesLeave->editValue(), fields))
        SetStorage(cxStoragesLeave, FStoragesLeave.get(), FStoragesLeaveModel,
                   row->value(QStringLiteral("storage_id")), *row);
}

void TfrmDocsStorages::SetStoragePosting() {
    const QStringList fields = {QStringLiteral("storage_id"), QStringLiteral("organization_name"),
                                QStringLiteral("full_name"), QStringLiteral("short_name"),
                                QStringLiteral("is_work")};
    // As for the operation storage, but for the counterparty's lookup and set.
    if (const auto row = ChooseFromList(QStringLiteral("TfrmStorages"), QStringLiteral("frmStorages"),
                                        cxStoragesPosting->editValue(), fields))
        SetStorage(cxStoragesPosting, FStoragesPosting.get(), FStoragesPostingModel,
                   row->value(QStringLiteral("storage_id")), *row);
}
