#include "uLookupBinding.h"

#include "TDataSetModel.h"
#include "uCommonDbData.h"
#include "uEditors.h"
#include "uExchDBData.h"
#include "uKartUtils.h"
#include "uResource.h"
#include "ufmBaseForm.h"

#include <QDebug>

#include <exception>

namespace {

QString SessionToken() {
    const TResource* r = TResource::Instance();
    return r ? r->SessionInfo.token_id : QString();
}

TfmBaseForm* FormOf(QObject* o) {
    for (; o; o = o->parent())
        if (auto* form = qobject_cast<TfmBaseForm*>(o))
            return form;
    return nullptr;
}

} // namespace

TLookupBinding::TLookupBinding(TLookupComboBox* editor, TLookupSource source, TLookupColumns columns)
    : QObject(editor)
    , FEditor(editor)
    , FSource(std::move(source))
    , FColumns(std::move(columns))
    , FModel(new TDataSetModel(nullptr, this)) {
    FEditor->setLookup(FModel, FColumns.keyField, FColumns.listField, FColumns.columns, FColumns.captions);
    FEditor->setEditValue(QVariant());
    // The key is remembered as it is chosen: once a reload has begun, the row under the
    // editor's current index may already hold another record.
    connect(FEditor, &QComboBox::currentIndexChanged, this, [this] {
        if (!FReloading && !FAttaching)
            RememberChoice();
    });
    WatchEditorModel();

    TResource* r = TResource::Instance();
    if (r) {
        connect(r, &TResource::CommonListsRefreshed, this, &TLookupBinding::Refresh);
        if (FSource.kind == TLookupSource::Kind::Common)
            connect(r, &TResource::CommonListArrived, this, &TLookupBinding::TakeCommonList);
    }
    if (FSource.kind == TLookupSource::Kind::Common)
        TakeCommonList(FSource.name);
    else
        LoadSprav();
}

TLookupBinding::~TLookupBinding() {
    // The model lets go of the rows before the call that owns them goes. The editor is being
    // torn down around this binding, so nothing may hear of it.
    FModel->blockSignals(true);
    FModel->setDataSet(nullptr);
}

TDBData* TLookupBinding::List() const {
    if (FSource.kind == TLookupSource::Kind::Sprav)
        return FOwned.get();
    TResource* r = TResource::Instance();
    TCommonDbData* common = r ? r->CommonDbData() : nullptr;
    return common ? common->List(FSource.name) : nullptr;
}

void TLookupBinding::Attach(TDBData* list) {
    const QVariant wanted = WantedKey();
    // Setting the lookup again picks a row of its own; only the key wanted before counts.
    FAttaching = true;
    FModel->setDataSet(list ? list->DataSet() : nullptr);
    // Columns and captions are found by name, so the lookup is set again with the rows there.
    FEditor->setLookup(FModel, FColumns.keyField, FColumns.listField, FColumns.columns, FColumns.captions);
    WatchEditorModel();
    FAttaching = false;
    Choose(wanted);
}

void TLookupBinding::WatchEditorModel() {
    // The editor may show the rows through a model of its own over ours; the choice is put back
    // once that model, and the editor behind it, have taken the new rows, so this binding
    // listens last, to the model the editor shows.
    disconnect(FAboutToReset);
    disconnect(FReset);
    QAbstractItemModel* shown = FEditor->model();
    if (!shown)
        return;
    FAboutToReset =
        connect(shown, &QAbstractItemModel::modelAboutToBeReset, this, [this] { FReloading = true; });
    FReset = connect(shown, &QAbstractItemModel::modelReset, this, &TLookupBinding::RestoreChoice);
}

void TLookupBinding::TakeCommonList(const QString& name) {
    if (name != FSource.name)
        return;
    if (TDBData* list = List())
        Attach(list);
}

void TLookupBinding::LoadSprav() {
    const QString token = SessionToken();
    if (token.isEmpty())
        return;
    const QString view = FSource.name.startsWith(QLatin1String("silva."))
                             ? FSource.name
                             : QStringLiteral("silva.") + FSource.name;
    const QStringList params{view, token, QStringLiteral("~NULL::") + view};
    std::unique_ptr<TDBData> rows;
    if (TfmBaseForm* form = FormOf(FEditor))
        rows = form->ExecFunc(QStringLiteral("sprav_get"), params);
    else if (const TResource* r = TResource::Instance())
        rows = std::make_unique<TDBData>(r->SessionInfo, QStringLiteral("request"), QStringLiteral("query"),
                                         QStringLiteral("sprav_get"), params);
    FModel->setDataSet(nullptr);
    FOwned = std::move(rows);
    Attach(FOwned.get());
}

void TLookupBinding::Refresh() {
    if (FSource.kind == TLookupSource::Kind::Common) {
        // The owner of the common lists has asked them again; a list that has arrived since the
        // binding last looked is taken now.
        TakeCommonList(FSource.name);
        return;
    }
    if (!FOwned) {
        LoadSprav();
        return;
    }
    try {
        FOwned->DataSetReQuery();
    } catch (const std::exception& e) {
        // The rows are gone with the failed answer; the editor shows an empty list.
        qWarning("lookup %s: reading %s again failed: %s", qPrintable(FEditor->objectName()),
                 qPrintable(FSource.name), e.what());
        Attach(FOwned.get());
    }
}

void TLookupBinding::RememberChoice() {
    FChosen = FEditor->editValue();
}

QVariant TLookupBinding::WantedKey() const {
    // A key given before the rows were there (a card filled from its record first) counts as
    // chosen when nothing else was.
    return FChosen.isValid() ? FChosen : FEditor->property(kUnmatchedKeyProperty);
}

void TLookupBinding::RestoreChoice() {
    if (!FAttaching)
        Choose(WantedKey());
}

void TLookupBinding::Choose(const QVariant& key) {
    FReloading = true;
    FEditor->setEditValue(key);
    FReloading = false;
    // A key the new rows no longer have is no choice any more; while there are no rows at all
    // (the list is being replaced) the key waits for them.
    if (FModel->dataSet())
        RememberChoice();
}

TLookupBinding* BindLookup(TLookupComboBox* editor, const TLookupSource& source,
                           const TLookupColumns& columns, TLookupClear clear) {
    auto* binding = new TLookupBinding(editor, source, columns);
    if (clear == TLookupClear::Button)
        SetEditButtons(editor, {TEditButtonKind::bkGlyph}, {CreateClearAction(editor)});
    return binding;
}
