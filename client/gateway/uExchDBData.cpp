/*
 * TDBData turns session settings and call parameters into a TDBHTTP request, posts it through a
 * fresh TDBHTTP that carries the session's retry policy and read time-out, and decodes the
 * answer's error list and rows into the TClientDataSet it owns. The request document is kept, so
 * DataSetReQuery can send the same call again, reload the rows in place and return the cursor to
 * the same uid. Beside the rows it keeps a change queue keyed by each row's local uid in text
 * form, holding the kind of change and the server id. RegisterCoreAction merges repeated changes
 * to one row. GetNextUid increments FMaxUid, which is also handed to the decoders.
 */
#include "uExchDBData.h"

#include "uExchDBJson.h"

#include <exception>

namespace {
// Looked up by name; a dataset without these columns skips the uid and check steps.
const QString FieldUid = QStringLiteral("uid");
const QString FieldCheck = QStringLiteral("check");
constexpr int RequestIdLength = 12;

// Controls are disabled for the guard's lifetime and enabled again when its block ends, which in
// DataSetReQuery happens before any caught failure is rethrown.
class ControlsDetached {
public:
    explicit ControlsDetached(TClientDataSet& ds)
        : FDs(ds) {
        FDs.DisableControls();
    }
    ~ControlsDetached() { FDs.EnableControls(); }
    ControlsDetached(const ControlsDetached&) = delete;
    ControlsDetached& operator=(const ControlsDetached&) = delete;

private:
    TClientDataSet& FDs;
};
// Whether the answer's own "error" list has a record; a list left from an earlier answer does
// not count.
bool AnswerHasErrors(const QByteArray& response) {
    // A scratch TDBHTTP is used so this object's own error list is left untouched; a scannable
    // answer gives its error document, any other answer is read from its raw bytes.
    TJsonAnswerScan scan;
    TDBHTTP probe;
    probe.GetErrorArray(ScanJsonAnswer(response, scan) ? scan.ErrorDocument() : response);
    return !probe.ErrorArray().isEmpty();
}
} // namespace

// Gives one form to "no server key": invalid, null, non-numeric or zero ids become an invalid
// QVariant. For example " 0 " trims to "0", reads as 0 and is dropped, while "17" is returned as
// the original QVariant and not as a number.
QVariant NormaliseCoreId(const QVariant& id) {
    if (!id.isValid() || id.isNull())
        return {};
    bool ok = false;
    const double v =
        id.typeId() == QMetaType::QString ? id.toString().trimmed().toDouble(&ok) : id.toDouble(&ok);
    if (!ok || v == 0)
        return {};
    return id;
}

TDBHTTP TDBData::NewRequest(const QString& pType_mes, const QString& pType_Query, const QString& pName_Func,
                            const QStringList& Params, const QString& requestId) const {
    TDBHTTP r;
    r.type_mes = pType_mes;
    // Length 12 applies only when the caller gives no id.
    r.request_id = requestId.isEmpty() ? GenerateRequest_ID(RequestIdLength) : requestId;
    r.shema = FSessionInfo.Shema;
    r.name_func = pName_Func;
    r.token = FSessionInfo.token_id;
    for (int i = 0; i < Params.size(); ++i)
        r.Params_Func(i).field_data = Params[i];
    r.type_query = pType_Query;
    return r;
}

TDBData::TDBData(const TSessionInfo& pSessionInfo, const QString& pType_mes, const QString& pType_Query,
                 const QString& pName_Func, const QStringList& Params, const IIntegerArrayPtr& FielsArray,
                 const QString& pRequest_ID)
    : FSessionInfo(pSessionInfo) {
    Perform(NewRequest(pType_mes, pType_Query, pName_Func, Params, pRequest_ID), FielsArray);
}

TDBData::TDBData(const TSessionInfo& pSessionInfo, const QString& pType_mes, const QString& pType_Query,
                 const QString& pName_Func, const QStringList& Params, const TDataParam& pDataParam)
    : FSessionInfo(pSessionInfo) {
    TDBHTTP r = NewRequest(pType_mes, pType_Query, pName_Func, Params);
    // Each row of pDataParam becomes one params_report row, with its values stored by position.
    for (int row = 0; row < pDataParam.size(); ++row) {
        IStringArrayPtr values = TArray::NewStringArray();
        for (int k = 0; k < pDataParam[row].size(); ++k)
            values->SetItem(k, pDataParam[row][k]);
        r.Params_FuncRep(row).field_data = values;
    }
    Perform(r, nullptr);
}

TDBData::~TDBData() = default;

void TDBData::Perform(const TDBHTTP& request, const IIntegerArrayPtr& FielsArray) {
    // Kept so DataSetReQuery can resend exactly the same document.
    FRequest = request.CreateRequest();
    request_id = request.request_id;
    QByteArray response;
    TDBHTTP exchange;
    exchange.request_id = request.request_id;
    exchange.SetReadTimeout(ReadTimeout());
    exchange.SetRetryPolicy(FSessionInfo.Retry);
    const TExchangeReport report = exchange.HttpRequest(FSessionInfo.HostName, FRequest, response);
    FAnswered = report.answered;
    FRetries = report.retries;
    // Decode runs even when no answer came, so FDataSet is replaced on every call.
    Decode(response, FielsArray, nullptr);
}

// Plain answers are read straight from their bytes in one pass (a large list would otherwise be
// parsed twice, for the error list and for the rows, and held as a JSON tree besides); any
// other answer takes the general route. Both give the same errors and the same rows.
void TDBData::Decode(const QByteArray& response, const IIntegerArrayPtr& FielsArray, TClientDataSet* target) {
    // Built once and used by both decoding routes.
    const TJsonDecodeOptions options = JsonDecodeOptions(FielsArray, FSessionInfo.JsonFormatSettings);
    TJsonAnswerScan scan;
    if (ScanJsonAnswer(response, scan)) {
        GetErrorArray(scan.ErrorDocument());
        if (target) {
            DecodeScannedAnswer(scan, *target, options, FMaxUid);
        } else {
            auto ds = std::make_unique<TClientDataSet>();
            DecodeScannedAnswer(scan, *ds, options, FMaxUid);
            FDataSet = std::move(ds);
        }
        return;
    }
    // General route: the error list is read from the whole body, then the body is parsed again
    // into a tree; an empty body is not parsed and reaches the decoder as a null pointer.
    GetErrorArray(response);
    const std::optional<QJsonObject> answer = response.isEmpty() ? std::nullopt : ToJSONObject(response);
    const QJsonObject* js = answer ? &*answer : nullptr;
    if (target)
        DecodeJsonDataSet(js, *target, options, FMaxUid);
    else
        FDataSet = DecodeJsonDataSet(js, options, FMaxUid);
}

// Returns false when nothing was ever sent, no answer came, or the answer carried errors; only the
// last case sets FReQueryRefused.
bool TDBData::DataSetReQuery() {
    if (FRequest.isEmpty())
        return false;
    QByteArray response;
    TDBHTTP exchange;
    exchange.request_id = request_id;
    exchange.SetReadTimeout(ReadTimeout());
    exchange.SetRetryPolicy(FSessionInfo.Retry);
    const TExchangeReport report = exchange.HttpRequest(FSessionInfo.HostName, FRequest, response);
    FAnswered = report.answered;
    FRetries = report.retries;
    // Reset here so the flag describes only this attempt.
    FReQueryRefused = false;
    // A failed exchange (the transport has said so) or an answer that carries errors reloads
    // nothing: the rows and the queue stay as they were, so that a fault never passes for an
    // empty list and no unsaved change is dropped by it.
    if (response.isEmpty())
        return false;
    if (AnswerHasErrors(response)) {
        GetErrorArray(response);
        FReQueryRefused = true;
        return false;
    }
    // The queue is emptied only once an error-free answer is in hand, because the reloaded rows
    // replace every local change.
    CoreClearActions();

    QVariant currentUid;
    if (FDataSet) {
        // The current row's uid is remembered so the cursor can return to it after the reload.
        if (const TField* uid = FDataSet->FindField(FieldUid); uid && FDataSet->CurrentRow() >= 0)
            currentUid = uid->Value();
        std::exception_ptr failure;
        {
            ControlsDetached detached(*FDataSet);
            try {
                // Decoding into the existing dataset keeps the same object, so views bound to it
                // stay attached.
                Decode(response, nullptr, FDataSet.get());
            } catch (...) {
                failure = std::current_exception();
            }
        }
        if (failure) {
            // The rows are gone and the columns closed: the call has no result set any more.
            FDataSet.reset();
            std::rethrow_exception(failure);
        }
    } else {
        Decode(response, nullptr, nullptr);
    }
    // Opens the set when the decoder left columns defined but the dataset closed.
    if (FDataSet && !FDataSet->Active() && FDataSet->FieldDefs().Count() > 0)
        FDataSet->Open();
    // If the uid no longer exists, Locate finds nothing and its result is ignored.
    if (FDataSet && FDataSet->Active() && currentUid.isValid())
        FDataSet->Locate(FieldUid, currentUid);
    return true;
}

// Returns nullptr when there is no open dataset; otherwise a new dataset with the same field
// definitions and a copy of every row.
std::unique_ptr<TClientDataSet> TDBData::CreateDatasetBySelf() const {
    if (!FDataSet || !FDataSet->Active())
        return nullptr;
    auto copy = std::make_unique<TClientDataSet>();
    copy->FieldDefs() = FDataSet->FieldDefs();
    copy->CreateDataSet();
    const int rows = FDataSet->RecordCount();
    const int cols = FDataSet->FieldCount();
    copy->ReserveRows(rows);
    // Copied by position without moving the source's cursor, so its grids see nothing happen.
    for (int r = 0; r < rows; ++r) {
        // Null cells are skipped, so they stay null in the copy.
        const int target = copy->AppendRowRaw();
        for (int c = 0; c < cols; ++c)
            if (!FDataSet->CellIsNull(r, c))
                copy->SetCellValue(target, c, FDataSet->CellValue(r, c));
    }
    if (rows > 0)
        copy->First();
    return copy;
}

int TDBData::GetNextUid() {
    // Pre-increment: with FMaxUid at 5, the call returns 6 and leaves 6.
    return ++FMaxUid;
}

// ---------------------------------------------------------------- change queue

int TDBData::IndexOfAction(int uid) const {
    // Linear search on the text key; returns the first match, or -1 when the uid has no entry.
    const QString key = QString::number(uid);
    for (int i = 0; i < FCoreActionList.size(); ++i)
        if (FCoreActionList[i].first == key)
            return i;
    return -1;
}

int TDBData::RowOfUid(int uid) const {
    // -1 when there is no open dataset or no uid column.
    if (!FDataSet || !FDataSet->Active())
        return -1;
    const TField* f = FDataSet->FindField(FieldUid);
    return f ? FDataSet->FindRow(f->Index(), uid) : -1;
}

void TDBData::AddCoreAction(int uid, const QVariant& id, TCoreActionType kind) {
    // Appends without checking for duplicates; RegisterCoreAction checks before calling it. The
    // entry starts uncommitted with an empty pending write.
    FCoreActionList.append({QString::number(uid), TCoreAction{uid, NormaliseCoreId(id), kind, false, {}}});
}

void TDBData::SetCoreActionType(int index, TCoreActionType kind) {
    // Not bounds-checked, so index must be valid.
    FCoreActionList[index].second.oper = kind;
}

void TDBData::RemoveCoreAction(int pUid) {
    const int i = IndexOfAction(pUid);
    if (i >= 0)
        FCoreActionList.removeAt(i);
}

TPendingWrite* TDBData::CorePending(int pUid) {
    const int i = IndexOfAction(pUid);
    // The pointer is valid only until the queue changes.
    return i < 0 ? nullptr : &FCoreActionList[i].second.pending;
}

void TDBData::SetCoreActionId(int pUid, const QVariant& pId) {
    const int i = IndexOfAction(pUid);
    if (i >= 0)
        FCoreActionList[i].second.id = NormaliseCoreId(pId);
}

// The first change to a uid is queued as given. A later insert or update leaves the entry alone,
// so a queued insert stays an insert. A later delete either drops the entry or turns it into a
// delete: an insert for uid 7 deleted before any send has a null id and nothing pending, so it is
// removed.
void TDBData::RegisterCoreAction(int uid, const QVariant& id, TCoreActionType kind) {
    if (kind == catNone)
        return;
    const int i = IndexOfAction(uid);
    if (i < 0) {
        AddCoreAction(uid, id, kind);
        return;
    }
    if (kind != catDelete)
        return;
    // A row that never reached the server has nothing to delete there, unless its insert went
    // out and the answer was lost: then the row may exist, and the delete waits to learn its key.
    if (FCoreActionList[i].second.id.isNull() && !FCoreActionList[i].second.pending.IsPending())
        FCoreActionList.removeAt(i);
    else
        SetCoreActionType(i, catDelete);
}

void TDBData::CoreInsertRecord() {
    if (!FDataSet || !FDataSet->Active())
        return;
    FDataSet->Append();
    // The uid is taken after Append so it is written into the new row before Post.
    const int uid = GetNextUid();
    if (TField* f = FDataSet->FindField(FieldUid))
        f->SetAsInteger(uid);
    if (TField* f = FDataSet->FindField(FieldCheck))
        f->SetAsBoolean(false);
    // Queued with no id, since the new row has no server key yet.
    RegisterCoreAction(uid, QVariant(), catInsert);
    FDataSet->Post();
}

void TDBData::CoreUpdateRecord(int pUid, const QVariant& pId) {
    // Only rows present in the open dataset are queued.
    if (RowOfUid(pUid) >= 0)
        RegisterCoreAction(pUid, pId, catUpdate);
}

void TDBData::CoreDeleteRecord(int pUid, const QVariant& pId) {
    const int row = RowOfUid(pUid);
    if (row < 0)
        return;
    // Queued before the row is removed; after Delete, RowOfUid could no longer find it.
    RegisterCoreAction(pUid, pId, catDelete);
    // Delete acts on the current row, so the cursor moves there first.
    FDataSet->MoveTo(row);
    FDataSet->Delete();
}

void TDBData::CoreCommitAction(int pUid) {
    const int i = IndexOfAction(pUid);
    // Only marks the entry; it stays in the queue.
    if (i >= 0)
        FCoreActionList[i].second.commited = true;
}

void TDBData::CoreClearActions() {
    FCoreActionList.clear();
}

TCoreAction TDBData::GetCoreAction(int index) const {
    // Out-of-range indexes throw EDatabaseError naming the index.
    if (index < 0 || index >= CoreActionCount())
        throw EDatabaseError(QStringLiteral("Указанный элемент [%1] в списке действий не найден").arg(index));
    return FCoreActionList[index].second;
}

QString TDBData::GetStrAction(TCoreActionType kind) {
    switch (kind) {
    case catNone:
        return QStringLiteral("None");
    case catInsert:
        return QStringLiteral("Insert");
    case catUpdate:
        return QStringLiteral("Update");
    case catDelete:
        return QStringLiteral("Delete");
    }
    // Reached only for a value outside the enumerators; gives an empty string.
    return {};
}
