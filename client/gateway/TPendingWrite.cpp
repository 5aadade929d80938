#include "TPendingWrite.h"

#include "uExchDBData.h"

namespace {

const QString NullKey = QStringLiteral("~NULL");
constexpr int RequestIdLength = 12;

// Only an answer without errors ends a pending write. An error list may come from a gateway
// that lost its database while committing, not knowing whether the write stayed: the id is kept,
// so that the next attempt is answered from the record if the write did stay. A write that
// failed has no record, and sending it again under its id simply runs it again.
bool Answered(const std::unique_ptr<TDBData>& call) {
    return call && call->Answered() && !call->IsError();
}

} // namespace

QVariant AnswerKey(const TDBData* answer) {
    const TClientDataSet* ds = answer ? answer->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->IsEmpty())
        return {};
    const int column = ds->FieldDefs().IndexOf(QStringLiteral("r_id"));
    if (column < 0 || ds->CellIsNull(0, column))
        return {};
    return NormaliseCoreId(ds->CellValue(0, column));
}

void TPendingWrite::Clear() {
    FFuncName.clear();
    FParams.clear();
    FRequestId.clear();
}

TPendingWrite::TSettled TPendingWrite::Settle(const TSend& send) {
    if (!IsPending())
        return {};
    const std::unique_ptr<TDBData> answer = send(FFuncName, FParams, FRequestId);
    if (!Answered(answer))
        return {};
    Clear();
    return {true, AnswerKey(answer.get())};
}

std::unique_ptr<TDBData> TPendingWrite::Send(const QString& funcName, QStringList params, const TSend& send) {
    if (IsPending() && (FFuncName != funcName || FParams != params)) {
        const TSettled earlier = Settle(send);
        if (!earlier.answered)
            return nullptr;
        if (!earlier.key.isNull())
            FKnownKey = earlier.key;
    }
    // The row this write is about exists already (an earlier write of it made it): a "~NULL" key
    // would add a second one.
    if (!FKnownKey.isNull() && !params.isEmpty() && params.first() == NullKey)
        params.first() = FKnownKey.toString();
    if (!IsPending()) {
        FFuncName = funcName;
        FParams = params;
        FRequestId = TDBData::GenerateRequest_ID(RequestIdLength);
    }
    std::unique_ptr<TDBData> answer = send(FFuncName, FParams, FRequestId);
    if (Answered(answer)) {
        if (FParams.value(0) == NullKey && !AnswerKey(answer.get()).isNull())
            FKnownKey = AnswerKey(answer.get());
        Clear();
    }
    return answer;
}
