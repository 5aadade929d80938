/*
 * Lists storage document checks by department and level, inspector and period. The constructor
 * builds the inspector lookup, the date editors and the open-document and map actions, and loads
 * the inspector list once. The first show sets the period to the month up to the server's day, and
 * ApplyFilter sends CheckingParams to doc_storage_checking_get. A row's document is found by its
 * number in docs_storages_get, and its key goes to the replaceable OpenDocCard. Its coordinates
 * become an address for the replaceable Runner.
 */
#include "ufmDocStorageCheckLog.h"

#include "TClientDataSet.h"
#include "TDataSetModel.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uFormFactory.h"
#include "uFormState.h"
#include "uIniFile.h"
#include "uListFilter.h"
#include "uMessages.h"
#include "uResource.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QToolBar>

namespace {

const QString sNullParam = QStringLiteral("~NULL");
const QString sTitle = QStringLiteral("Журнал проверок");

const TSessionInfo* Session() {
    const TResource* r = TResource::Instance();
    // Null without a resource instance; callers then fall back to department and level 0, which
    // become "~NULL".
    return r ? &r->SessionInfo : nullptr;
}

} // namespace

TfmDocStorageCheckLog::TfmDocStorageCheckLog(const TFormArgs& args)
    : TfmBaseGridFilterDep(args)
    , cxLcbUser(new TLookupComboBox(this))
    , cxdeBegin(new TDateEdit(this))
    , cxdeEnd(new TDateEdit(this))
    , FUsersModel(new TDataSetModel(nullptr, this)) {
    setWindowTitle(sTitle);
    ReadFormDescription();
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("doc_storage_check_id");
    cxLcbUser->setObjectName(QStringLiteral("cxLcbUser"));
    cxdeBegin->setObjectName(QStringLiteral("cxdeBegin"));
    cxdeEnd->setObjectName(QStringLiteral("cxdeEnd"));
    cxLcbUser->setMinimumWidth(220);
    cxLcbUser->setLookup(FUsersModel, QStringLiteral("user_id"), QStringLiteral("full_name"),
                         {QStringLiteral("full_name"), QStringLiteral("login")},
                         {QStringLiteral("Пользователь"), QStringLiteral("Логин")});
    for (QWidget* e :
         {static_cast<QWidget*>(cxLcbUser), static_cast<QWidget*>(cxdeBegin), static_cast<QWidget*>(cxdeEnd)})
        SetEditButtons(e, {TEditButtonKind::bkGlyph}, {CreateClearAction(e)});
    InitDepartmentFilter();
    AddParamEditor(QStringLiteral("Пользователь"), cxLcbUser);
    AddParamEditor(QStringLiteral("Период с"), cxdeBegin);
    AddParamEditor(QStringLiteral("по"), cxdeEnd);

    actOpenDoc = new QAction(QStringLiteral("Открыть документ"), this);
    actOpenDoc->setObjectName(QStringLiteral("actOpenDoc"));
    actShowMap = new QAction(QStringLiteral("Показать на карте"), this);
    actShowMap->setObjectName(QStringLiteral("actShowMap"));
    connect(actOpenDoc, &QAction::triggered, this, [this] { Guard([this] { OpenDoc(); }); });
    connect(actShowMap, &QAction::triggered, this, [this] { Guard([this] { ShowOnMap(); }); });
    barMain->addSeparator();
    barMain->addAction(actOpenDoc);
    barMain->addAction(actShowMap);
    pmGrid->addAction(actOpenDoc);
    pmGrid->addAction(actShowMap);
    // The log has no new, edit or delete; the two added actions are the only ones acting on a row.
    for (QAction* a : {actNew, actEdit, actDel})
        a->setVisible(false);

    // The default card opener creates the storage document card by class name and runs it modally
    // only when it is a QDialog. The card is deleted on leaving scope, and ClaimFront runs in
    // every case to put the log in front again.
    OpenDocCard = [this](int id) {
        std::unique_ptr<QWidget> form(CreateFormByName(QStringLiteral("TfrmDocsStoragesAdd"),
                                                       QStringLiteral("frmDocsStoragesAdd"), this, {}, id,
                                                       false, false));
        if (auto* card = qobject_cast<QDialog*>(form.get())) {
            card->setWindowTitle(QStringLiteral("Редактирование"));
            card->exec();
        }
        ClaimFront();
    };
    LoadUsers();
    SetLoadOnDemand(true);
}

TfmDocStorageCheckLog::~TfmDocStorageCheckLog() {
    // FUsers is destroyed before the model, which Qt deletes as a child afterwards, so the model
    // is cut from the data set first.
    FUsersModel->setDataSet(nullptr);
}

void TfmDocStorageCheckLog::LoadUsers() {
    // Detached before FUsers is replaced, because the assignment frees the data set the model
    // still points at.
    FUsersModel->setDataSet(nullptr);
    FUsers = ExecFunc(QStringLiteral("silva.users_get"), {Token(), QString(), QString(), QString()});
    SetLookupRows(cxLcbUser, FUsersModel, FUsers ? FUsers->DataSet() : nullptr, QStringLiteral("user_id"),
                  QStringLiteral("full_name"), {QStringLiteral("full_name"), QStringLiteral("login")},
                  {QStringLiteral("Пользователь"), QStringLiteral("Логин")});
}

void TfmDocStorageCheckLog::showEvent(QShowEvent* event) {
    TfmBaseGridFilterDep::showEvent(event);
    if (FShownBefore)
        return;
    FShownBefore = true;
    SetActiveFormCaption(sTitle);
    const QDate today = ServerToday();
    // The period starts on the same day one month before the server's day.
    cxdeBegin->setEditValue(today.addMonths(-1).startOfDay());
    cxdeEnd->setEditValue(today.startOfDay());
}

QStringList TfmDocStorageCheckLog::CheckingParams() const {
    // In selection mode every filter is "~NULL", whatever the editors hold.
    if (IsModal())
        return {Token(), sNullParam, sNullParam, sNullParam, sNullParam, sNullParam};
    int level = 0;
    // Scans from the deepest level up and stops at the first filled editor: with LevelCount 3 and
    // levels 1 and 2 filled, level is 2. With none filled, the session's level is used.
    for (int l = LevelCount; l >= 1 && level == 0; --l)
        if (!isNullValue(DepartmentEditor(l)->editValue()))
            level = l;
    const TSessionInfo* s = Session();
    const int chosen = GetFilterDepartmentId();
    // A department chosen in the filter wins over the user's own; zero or less on either becomes
    // "~NULL".
    const int department = chosen > 0 ? chosen : (s ? s->UserDepId : 0);
    if (level == 0)
        level = s ? s->UserLevel : 0;
    return {Token(),
            level > 0 ? QString::number(level) : sNullParam,
            department > 0 ? QString::number(department) : sNullParam,
            GetParamDB(cxLcbUser),
            GetParamDB(static_cast<const TDateTimeEditBase*>(cxdeBegin)),
            GetParamDB(static_cast<const TDateTimeEditBase*>(cxdeEnd))};
}

void TfmDocStorageCheckLog::ApplyFilter() {
    LoadList(QStringLiteral("silva.doc_storage_checking_get"), CheckingParams());
}

void TfmDocStorageCheckLog::GridRowActivated(int sourceRow) {
    // In selection mode activation keeps the base's behaviour instead of opening the document.
    if (IsModal()) {
        TfmBaseGridFilterDep::GridRowActivated(sourceRow);
        return;
    }
    OpenDoc();
}

void TfmDocStorageCheckLog::OpenDoc() {
    if (!HasRows())
        return;
    const QString number = CurrentValue(QStringLiteral("number_doc")).toString();
    QString quoted = number;
    // Tildes and single quotes are removed before the number is wrapped in doubled single quotes
    // as the condition's value; the emptiness check below still looks at the unstripped number.
    quoted.remove(u'~').remove(u'\'');
    const auto found = ExecFunc(QStringLiteral("docs_storages_get"),
                                {Token(), QStringLiteral("A.number_doc"),
                                 QStringLiteral("''") + quoted + QStringLiteral("''"), QStringLiteral("=")});
    const TClientDataSet* ds = found ? found->DataSet() : nullptr;
    const int key = ds && ds->Active() ? ds->FieldDefs().IndexOf(QStringLiteral("doc_storage_id")) : -1;
    // An empty number, no answer, an inactive data set, no doc_storage_id column or no rows all
    // end in the error. With several matches the first row's key is used.
    if (number.isEmpty() || key < 0 || ds->IsEmpty()) {
        ShowError(QStringLiteral("Документ не найден"), QStringLiteral("Ошибка"));
        return;
    }
    if (OpenDocCard)
        OpenDocCard(ds->CellValue(0, key).toInt());
}

QString TfmDocStorageCheckLog::CurrentMapURL() const {
    if (!HasRows())
        return {};
    TResource* r = TResource::Instance();
    const QString tpl =
        r ? r->IniFile().ReadString(QStringLiteral("PATH"), QStringLiteral("MapPlaceURL"), DefaultMapPlaceURL)
          : DefaultMapPlaceURL;
    return MapPlaceURL(tpl, CurrentValue(QStringLiteral("geo_latitude")).toString(),
                       CurrentValue(QStringLiteral("geo_longitude")).toString());
}

void TfmDocStorageCheckLog::ShowOnMap() {
    const QString url = CurrentMapURL();
    if (!url.isEmpty() && Runner)
        Runner(url);
}

void TfmDocStorageCheckLog::UpdateActions() {
    TfmBaseGridFilterDep::UpdateActions();
    // UpdateActions may run before the constructor has created the actions; a null map action
    // means they are not there yet.
    if (!actShowMap)
        return;
    const bool rows = HasRows();
    actOpenDoc->setEnabled(rows);
    // The map action needs a non-empty URL, so every update rebuilds it from the current row.
    actShowMap->setEnabled(rows && !CurrentMapURL().isEmpty());
}
