/*
 * A read-only dialog with two grids of a label's history: its status changes and the operations
 * done with it, each on its own tab. The constructor reads both when the id passed in is positive.
 * Load detaches the models, reads both sets, binds them again, and uses the two row counts to
 * choose the tab shown and whether the tab bar appears.
 */
#include "ufrmLabelsHistory.h"

#include "TClientDataSet.h"
#include "TDataSetModel.h"
#include "uDataGrid.h"
#include "ufmBaseGrid.h"

#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// This fills only the field, caption and width, and leaves the other members of the column at
// their defaults.
TGridColumn Column(const QString& field, const QString& caption, int width) {
    TGridColumn c;
    c.fieldName = field;
    c.caption = caption;
    c.width = width;
    return c;
}

// A null result or an inactive data set counts as 0 rows, so a failed call reads as an empty
// history.
int Rows(const TDBData* data) {
    const TClientDataSet* ds = data ? data->DataSet() : nullptr;
    return ds && ds->Active() ? ds->RecordCount() : 0;
}

} // namespace

// The id comes through the form arguments. A null id, or one that is 0 or less, leaves both grids
// empty and makes no call.
TfrmLabelsHistory::TfrmLabelsHistory(const TFormArgs& args)
    : TfmBaseForm(args)
    , tcLevels(new QTabWidget(this))
    , grOperations(new TDataGrid(this))
    , grStatusHist(new TDataGrid(this))
    , FOperationsModel(new TDataSetModel(nullptr, this))
    , FStatusHistModel(new TDataSetModel(nullptr, this)) {
    setWindowTitle(QStringLiteral("История бирки"));
    tcLevels->setObjectName(QStringLiteral("tcLevels"));
    tcLevels->setAccessibleName(QStringLiteral("История бирки"));
    grOperations->setObjectName(QStringLiteral("grOperations"));
    grOperations->setAccessibleName(QStringLiteral("Операции с биркой"));
    grStatusHist->setObjectName(QStringLiteral("grStatusHist"));
    grStatusHist->setAccessibleName(QStringLiteral("История статусов"));
    grOperations->setColumns(
        {Column(QStringLiteral("date_operation"), QStringLiteral("Дата"), 90),
         Column(QStringLiteral("operation_name"), QStringLiteral("Операция"), 180),
         Column(QStringLiteral("number_doc"), QStringLiteral("Складской документ"), 130),
         Column(QStringLiteral("organization_name"), QStringLiteral("Организация"), 200),
         Column(QStringLiteral("user_create_name"), QStringLiteral("Пользователь"), 180)});
    grStatusHist->setColumns(
        {Column(QStringLiteral("date_create"), QStringLiteral("Дата и время"), 130),
         Column(QStringLiteral("status_name"), QStringLiteral("Статус"), 130),
         Column(QStringLiteral("organization_name"), QStringLiteral("Организация"), 190),
         Column(QStringLiteral("department_name"), QStringLiteral("Подразделение"), 170),
         Column(QStringLiteral("user_name"), QStringLiteral("Ответственный сотрудник"), 170),
         Column(QStringLiteral("basedoc_type_name"), QStringLiteral("Документ-основание"), 130),
         Column(QStringLiteral("basedoc_number"), QStringLiteral("Номер документа"), 110),
         Column(QStringLiteral("basedoc_date"), QStringLiteral("Дата документа"), 100),
         Column(QStringLiteral("user_create_name"), QStringLiteral("Кто изменил"), 170)});
    grOperations->setModel(FOperationsModel);
    grStatusHist->setModel(FStatusHistModel);
    // The status history is added first, so it is the first tab.
    tcLevels->addTab(grStatusHist, QStringLiteral("История статусов"));
    tcLevels->addTab(grOperations, QStringLiteral("Операции с биркой"));
    tcLevels->tabBar()->setAccessibleName(QStringLiteral("Уровни истории бирки"));

    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setAccessibleName(close->text());
    // Closing rejects the dialog, since the dialog changes nothing.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* root = new QVBoxLayout(this);
    root->addWidget(tcLevels, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    root->addLayout(buttons);
    resize(1000, 420);
    if (!isNullValue(LocateID()) && LocateID().toLongLong() > 0)
        Load(LocateID());
}

// Both models are detached before the owning unique_ptr members free the data sets.
TfrmLabelsHistory::~TfrmLabelsHistory() {
    FOperationsModel->setDataSet(nullptr);
    FStatusHistModel->setDataSet(nullptr);
}

// The models let go of the old data sets before the unique_ptr assignments free them. Both calls
// get the same token and id.
void TfrmLabelsHistory::Load(const QVariant& labelsId) {
    const QString id = labelsId.toString();
    FOperationsModel->setDataSet(nullptr);
    FStatusHistModel->setDataSet(nullptr);
    FOperations = ExecFunc(QStringLiteral("label_operational_get"), {TfmBaseGrid::Token(), id});
    FStatusHist = ExecFunc(QStringLiteral("label_status_hist_get"), {TfmBaseGrid::Token(), id});
    FOperationsModel->setDataSet(FOperations ? FOperations->DataSet() : nullptr);
    FStatusHistModel->setDataSet(FStatusHist ? FStatusHist->DataSet() : nullptr);
    // The tab bar shows only when both sets have rows. The status tab is chosen unless it alone is
    // empty: 0 statuses and 3 operations show the operations grid with no tab bar, and 0 and 0
    // show the empty status grid.
    const bool both = OperationCount() > 0 && StatusCount() > 0;
    tcLevels->tabBar()->setVisible(both);
    tcLevels->setCurrentWidget(StatusCount() > 0 || OperationCount() == 0 ? grStatusHist : grOperations);
}

int TfrmLabelsHistory::OperationCount() const {
    return Rows(FOperations.get());
}

int TfrmLabelsHistory::StatusCount() const {
    return Rows(FStatusHist.get());
}
