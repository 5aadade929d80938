#pragma once

// The organisations that may execute a contract, as the contract card's lookup: the card hands
// over its executors (SetData) and the list shows the enterprises not among them (GetData).
// Choosing needs a row.

#include "ufmBaseGrid.h"

class TClientDataSet;

class TfrmOrgExecutor : public TfmBaseGrid {
    Q_OBJECT
public:
    explicit TfrmOrgExecutor(const TFormArgs& args);

    // The executors the contract has: their organization_id values, in their order.
    void SetData(const TClientDataSet* shippers);
    // The parameter of user_contract_executor_get: "~array[1,2]", or "~Null" without executors.
    QString ChosenParam() const;
    // Loads the list.
    bool GetData();

    void ModalSelect() override;

private:
    QList<int> FChosen;
};
