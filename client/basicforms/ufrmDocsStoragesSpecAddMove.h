#pragma once

// The lines of a movement (codes 004-009): the storage's stock, narrowed by product category,
// species and length, and the lines taken from it, each entered through the line dialog. A
// stock row shows what is left of it after the lines; a line above what is left is refused, and
// a removed line gives its amounts back at once.

#include "uDocSpecEntry.h"
#include "uSpecLineRules.h"
#include "ufmBaseForm.h"

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QPushButton;
class TClientDataSet;
class TDataGrid;
class TDataSetModel;
class TLookupComboBox;
class TfrmDocsStoragesSpecAdd;

class TfrmDocsStoragesSpecAddMove : public TfmBaseForm, public ISpecLineDialog {
    Q_OBJECT
public:
    explicit TfrmDocsStoragesSpecAddMove(const TFormArgs& args);
    ~TfrmDocsStoragesSpecAddMove() override;

    // --- the card's seam
    void PrepareEntry(const TSpecEntryContext& context) override;
    bool RunEntry() override;
    QVector<TSpecEntryLine> EnteredLines() const override;

    // --- the dialog's own API
    void SetDocType(const QString& code);
    void SetIDStorage(int storageId);
    void SetDocStorageMachineInfo(const TDocStorageMachineInfo& info) { FMachine = info; }
    // Reads the stock again; the lines already entered keep their share of it.
    void RefreshStock();
    // The stock filter of the chosen category, species and length.
    QString StockFilter() const;
    void ApplyStockFilter();
    // Prefills a line dialog from a stock row (source row of the stock dataset).
    void PrepareLineDialog(TfrmDocsStoragesSpecAdd& dialog, int stockRow) const;
    // Takes a line from the stock row it was entered for; false (and the refusal shown) when it
    // is more than the row has left.
    bool AddLine(const TSpecEntryLine& line, int stockRow);
    // Removes a line (its row in the lines dataset) and gives its amounts back to its stock row.
    void RemoveLine(int lineRow);
    // What a stock row has left now.
    SpecLineRules::TStockFigures StockFigures(int stockRow) const;
    int StockRowOf(int nomenclatureId) const;
    TClientDataSet* Stock() const;
    TClientDataSet* Lines() const { return FLines.get(); }

    TLookupComboBox* lcbCategory;
    TLookupComboBox* lcbWdGrType;
    TLookupComboBox* lcbLength;
    TDataGrid* grStock;
    TDataGrid* grLines;
    QAction* actAdd = nullptr;
    QAction* actDelete = nullptr;
    QAction* actClear = nullptr;
    QAction* actRefresh = nullptr;
    QAction* actSaveClose = nullptr;
    QAction* actCancel = nullptr;

    bool CanCloseForm() override;

protected:
    void UpdateActions() override;

private:
    void AddFromStock();
    void DeleteCurrentLine();
    void ClearLines();
    void SaveAndClose();
    void SetStockFigures(int stockRow, const SpecLineRules::TStockFigures& figures);
    QWidget* FilterItem(const QString& name) const;

    QString FCode;
    int FIDStorage = 0;
    TDocStorageMachineInfo FMachine;
    std::unique_ptr<TDBData> FStock;
    std::unique_ptr<TClientDataSet> FLines;
    TDataSetModel* FStockModel;
    TDataSetModel* FLinesModel;
    bool FAccepted = false;
    bool FClosingOnPurpose = false;
};
