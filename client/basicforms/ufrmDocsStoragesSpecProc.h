#pragma once

// A conversion (codes 011, 012): the storage's stock less what the document already takes, the
// filter lists built from it, the target product found from the chosen attributes ("Перевод
// в"), and the rows to release with their volumes from the cubature table. Code 011 converts
// stock counted by pieces; code 012 cuts the first matching whip stock into the items of the
// target's attributes.

#include "uDocSpecEntry.h"
#include "uSpecLineRules.h"
#include "ufmBaseForm.h"

#include <QHash>

#include <memory>

class QAction;
class QLabel;
class QRadioButton;
class TClientDataSet;
class TDataGrid;
class TDataSetModel;
class TLookupComboBox;
class TRowFilterProxyModel;

class TfrmDocsStoragesSpecProc : public TfmBaseForm, public ISpecConversionDialog {
    Q_OBJECT
public:
    explicit TfrmDocsStoragesSpecProc(const TFormArgs& args);
    ~TfrmDocsStoragesSpecProc() override;

    // --- the card's seam
    void PrepareEntry(const TSpecEntryContext& context) override;
    bool RunEntry() override;
    TSpecConversion EnteredConversion() const override;

    // --- the dialog's own API
    void SetDocType(const QString& code);
    void SetIDStorage(int storageId);
    // The operations of the document's specification: what they take is not offered again.
    void SetOperations(const QVector<TSpecOperation>& operations) { FOperations = operations; }
    // Reads the stock, takes off what the document takes, builds the filter lists; false (and
    // "Нет продукции на складе для проведения операции") when nothing is left.
    bool LoadStock();
    bool CheckSharedLists();
    // The condition of the chosen filters over the stock rows.
    QString StockFilter() const;
    // Whether "Получить F7" may run: sortiment, species, length, diameter group, a standard and
    // a sort chosen.
    bool CanGetData() const;
    // Finds the target product and builds the rows to release.
    void GetData();
    // A quantity to release typed into a row: kept within 0 … the row's available quantity
    // ("Превышено допустимое количество" above it), and its volume recomputed.
    void SetQuantityOut(int row, int quantity);
    // The OK checks; true when the dialog may close with OK.
    bool CheckAndAccept();

    TClientDataSet* Stock() const;
    TClientDataSet* Rows() const { return FRows.get(); }
    int IDNomenclature() const { return FIDNomenclature; }
    const QString& NameNomenclature() const { return FNameNomenclature; }
    int Quantity() const { return FQuantity; }
    double Volume() const { return FVolume; }

    TLookupComboBox* lcbLength;
    TLookupComboBox* lcbWdGrType;
    TLookupComboBox* lcbSortiment;
    TLookupComboBox* lcbWoodDiamGroups;
    TLookupComboBox* lcbSort;
    QRadioButton* rbEN;
    QRadioButton* rbGOST;
    QLabel* lbTarget;
    QLabel* lbAvailable;
    QLabel* lbRelease;
    TDataGrid* grRows;
    QAction* actGetData = nullptr;
    QAction* actClearFilter = nullptr;
    QAction* actSaveClose = nullptr;
    QAction* actCancel = nullptr;

protected:
    void UpdateActions() override;

private:
    struct TFilterList {
        TLookupComboBox* editor = nullptr;
        QString keyField;
        std::unique_ptr<TClientDataSet> rows;
        TDataSetModel* model = nullptr;
        TRowFilterProxyModel* proxy = nullptr;
    };
    void BuildFilterLists();
    void FilterChanged();
    void NarrowLists();
    QString DiameterCondition() const;
    QList<int> FilteredStockRows(const QString& except = {}) const;
    QString ConditionOf(const QString& except) const;
    double PieceVolume(int lengthId, int diamId, bool* found) const;
    void RowEdited(int row);
    void UpdateTotals();
    void AddRow(const QVariant& id, const QVariant& name, const QVariant& diamId, const QVariant& diamName,
                const QVariant& lengthId, const QVariant& volumeIn, int quantity, int quantityOut);

    QString FCode;
    int FIDStorage = 0;
    QVector<TSpecOperation> FOperations;
    std::unique_ptr<TDBData> FStock;
    std::unique_ptr<TDBData> FSortBook;
    std::unique_ptr<TDBData> FVolumes;
    std::unique_ptr<TDBData> FTarget;
    std::unique_ptr<TDBData> FSources;
    std::unique_ptr<TClientDataSet> FRows;
    TDataSetModel* FRowsModel;
    TDataSetModel* FDiamGroupModel;
    TRowFilterProxyModel* FDiamGroupProxy;
    QList<TFilterList*> FLists;
    TFilterList FLength;
    TFilterList FSpecies;
    TFilterList FSortiment;
    TFilterList FSort;
    QHash<QPair<int, int>, double> FPieceVolumes;
    int FIDNomenclature = 0;
    QString FNameNomenclature;
    int FQuantity = 0;
    double FVolume = 0;
    int FQuantityLimit = 0;
    double FVolumeLimit = 0;
    bool FAccepted = false;
    bool FBuilding = false;
};
