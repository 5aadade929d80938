#pragma once

// Records the delivery of the storage document of the list's current row: its number is shown,
// the time of the delivery is asked (now by default). On OK the list marks the row delivered in
// place.

#include "ufmBaseGridCard.h"

#include <QDateTime>

class TDateTimeEdit;
class TTextEdit;

class TfrmChangeDeliveryStatus : public TfmBaseGridCard {
    Q_OBJECT
public:
    explicit TfrmChangeDeliveryStatus(const TFormArgs& args);

    void InitCard(int workMode, TDBData* listData) override;
    bool Save() override;

    // The parameters of docs_storages_delivery_status_set for a document and a delivery time.
    static QStringList SaveParams(const QString& docId, const QDateTime& delivered);

    TTextEdit* edNumberDoc;
    TDateTimeEdit* deDeliveryDateTime;

private:
    QString FDocId;
};
