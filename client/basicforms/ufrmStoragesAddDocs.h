#pragma once

// The search of the documents a breakdown storage may link: the shipper's storage documents up
// to the breakdown, narrowed by vehicle plate and document number. "Выбрать" hands the marked (or
// current) documents and the breakdown time to the card.

#include "ufmBaseGridCard.h"

#include <QDateTime>
#include <QList>

#include <memory>

class QPushButton;
class TDataGrid;
class TDataSetModel;
class TDateTimeEdit;
class TLookupComboBox;
class TTextEdit;

struct TFoundBreakdownDoc {
    int docStorageId = 0;
    QString numberMachine;
};

class TfrmStoragesAddDocs : public TfmBaseGridCard {
    Q_OBJECT
public:
    explicit TfrmStoragesAddDocs(const TFormArgs& args);
    ~TfrmStoragesAddDocs() override;

    // The shipper (an organisation), the documents linked already ("~"-joined keys), the plate of
    // the current link and the breakdown time. With links the shipper and the time stay fixed;
    // a given plate too.
    void Prepare(int shipper, const QString& linked, const QString& numberMachine, const QDateTime& crash);
    // "Получить F7"; false when the shipper is missing (said) or the call failed.
    bool Find();
    // The parameters of storage_crash_doc_storage_find for the editors' values.
    QStringList FindParams() const;
    bool Save() override;
    QList<TFoundBreakdownDoc> Chosen() const { return FChosen; }
    QDateTime CrashDateTime() const;

    TDateTimeEdit* dtCrash;
    TLookupComboBox* lcbShipper;
    TTextEdit* edNumberMachine;
    TTextEdit* edNumberDoc;
    QPushButton* btnFind;
    TDataGrid* grDocs;

private:
    std::unique_ptr<TDBData> FShippers;
    std::unique_ptr<TDBData> FFound;
    TDataSetModel* FShippersModel;
    TDataSetModel* FFoundModel;
    QString FLinked;
    QList<TFoundBreakdownDoc> FChosen;
};
