/*
 * Lists the documents the server reports as new for this session, and keeps in the settings the
 * highest document id seen so that the next query asks only for later ones. On the first show,
 * LoadDocuments calls "new_documents_get" with the stored id and enables "Принять" when rows come
 * back. Accepting writes the newest id to memory and to the settings file. Every close, accepted
 * or not, also raises the id in memory through done and RememberInMemory.
 */
#include "ufrmNewDocuments.h"

#include "TClientDataSet.h"
#include "TDataSetModel.h"
#include "uDataGrid.h"
#include "uIniFile.h"
#include "uMessages.h"
#include "uResource.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Serves both as the key written to the ini file and as the "type_doc" value whose rows carry the
// ids to remember.
const QString sLastDocStorageId = QStringLiteral("LastDocStorageId");

QList<TGridColumn> Columns() {
    const auto column = [](const char* field, const QString& caption, int width) {
        TGridColumn c;
        c.fieldName = QLatin1String(field);
        c.caption = caption;
        c.width = width;
        return c;
    };
    QList<TGridColumn> columns{column("doc_number", QStringLiteral("Номер"), 110),
                               column("doc_date", QStringLiteral("Дата"), 90),
                               column("doc_caption", QStringLiteral("Документ"), 330),
                               column("last_doc_id", QStringLiteral("Код"), 70)};
    // The indices follow the list above: 1 is the date column, and 0 is the number column, which
    // also shows the row count in the footer.
    columns[1].displayFormat = QStringLiteral("dd.MM.yyyy");
    columns[0].footerKind = TSummaryKind::skCount;
    columns[0].footerFormat = QStringLiteral("Записей: #");
    return columns;
}

} // namespace

TfrmNewDocuments::TfrmNewDocuments(const TFormArgs& args)
    : TfmBaseForm(args) {
    // A name the form already has is kept.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("frmNewDocuments"));
    setWindowTitle(QStringLiteral("Новые документы"));
    auto* layout = new QVBoxLayout(this);
    cxGrid = new TDataGrid(this);
    cxGrid->setObjectName(QStringLiteral("cxGrid"));
    cxGrid->setAccessibleName(QStringLiteral("Новые документы"));
    cxGrid->setModel(dsBase);
    cxGrid->setColumns(Columns());
    cxGrid->setFooterVisible(true);
    layout->addWidget(cxGrid, 1);

    auto* buttons = new QDialogButtonBox(this);
    btnAccept = buttons->addButton(QStringLiteral("Принять"), QDialogButtonBox::AcceptRole);
    btnAccept->setObjectName(QStringLiteral("btnAccept"));
    btnCancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Stays off until LoadDocuments finds rows, so an empty list cannot be accepted.
    btnAccept->setEnabled(false);
    connect(btnAccept, &QPushButton::clicked, this, [this] { Guard([this] { AcceptDocuments(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(680, 360);
}

TfrmNewDocuments::~TfrmNewDocuments() = default;

QStringList TfrmNewDocuments::QueryParams(const QString& token, int lastDocStorageId) {
    if (lastDocStorageId < 0)
        return {token, QString(), QString()};
    // Example: token "T" with id 42 gives {"T", "LastDocStorageId~", "42~"}, and id -1 gives {"T",
    // "", ""}. Zero counts as a kept id.
    return {token, sLastDocStorageId + u'~', QString::number(lastDocStorageId) + u'~'};
}

int TfrmNewDocuments::LastDocId(const TClientDataSet* rows, const QString& typeDoc) {
    if (!HasRecord(rows))
        return -1;
    const TField* type = rows->FindField(QStringLiteral("type_doc"));
    const TField* id = rows->FindField(QStringLiteral("last_doc_id"));
    if (!type || !id)
        return -1;
    // The newest of them, whatever order the rows came in: taking the last row could step back
    // to an older document and announce the newer ones again.
    int newest = -1;
    // Rows of another type are skipped, as are rows with a null id or with id text that is not an
    // integer. For ids 7, 12 and 9 the result is 12.
    for (int row = 0; row < rows->RecordCount(); ++row) {
        if (rows->CellText(row, type->Index()).trimmed().compare(typeDoc, Qt::CaseInsensitive) != 0 ||
            rows->CellIsNull(row, id->Index()))
            continue;
        bool ok = false;
        const int value = rows->CellText(row, id->Index()).toInt(&ok);
        if (ok)
            newest = std::max(newest, value);
    }
    return newest;
}

void TfrmNewDocuments::showEvent(QShowEvent* event) {
    // The flag is read before the base handler runs, so the load stays tied to the first show even
    // if the base marks the form as shown.
    const bool first = !FShownOnce;
    TfmBaseForm::showEvent(event);
    if (first)
        Guard([this] { LoadDocuments(); });
}

void TfrmNewDocuments::LoadDocuments() {
    const TResource* r = TResource::Instance();
    // Without the resource nothing is loaded, and "Принять" stays disabled.
    if (!r)
        return;
    SetDbBase(ExecFunc(QStringLiteral("new_documents_get"),
                       QueryParams(r->SessionInfo.token_id, r->Settings().LastDocStorageId)));
    btnAccept->setEnabled(HasRecord(dbBase ? dbBase->DataSet() : nullptr));
}

void TfrmNewDocuments::AcceptDocuments() {
    TResource* r = TResource::Instance();
    const int newest = LastDocId(dbBase ? dbBase->DataSet() : nullptr, sLastDocStorageId);
    // When no id is found nothing is stored, but the form still closes as accepted. A failed file
    // write is reported, while the id in memory stays updated.
    if (r && newest >= 0) {
        r->Settings().LastDocStorageId = newest;
        r->IniFile().WriteInteger(QStringLiteral("Settings"), sLastDocStorageId, newest);
        if (!r->IniFile().UpdateFile())
            ShowError(
                QStringLiteral("Не удалось сохранить настройки в файл \"%1\"").arg(r->IniFile().FileName()),
                QStringLiteral("Ошибка"));
    }
    accept();
}

void TfrmNewDocuments::RememberInMemory() {
    TResource* r = TResource::Instance();
    // Example: if memory holds 50 and the list's newest id is 45, the value stays 50.
    const int newest = LastDocId(dbBase ? dbBase->DataSet() : nullptr, sLastDocStorageId);
    // The ids only grow: a list loaded before the user accepted newer ones must not undo that.
    if (r && newest > r->Settings().LastDocStorageId)
        r->Settings().LastDocStorageId = newest;
}

// Both accept() and the Cancel button's reject() end here, so the id reaches memory on every
// close. After AcceptDocuments the values are already equal, and nothing changes.
void TfrmNewDocuments::done(int r) {
    RememberInMemory();
    TfmBaseForm::done(r);
}
