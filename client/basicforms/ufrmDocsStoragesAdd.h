#pragma once

// The storage document card: the head ("Основные сведения"), the vehicles and organisations
// ("Транспортные средства"), the specification of operations ("Спецификация движения") and the
// corrections ("История документа"). New documents are processing (011) or cross-cutting (012)
// acts; documents of the other types come from elsewhere and are opened here to be corrected.
//
// The specification dialogs hand back lines or a conversion; the entry table
// (uDocSpecOperations.h) turns them into signed operations, which wait in the specification's
// queue until the card saves. Saving writes the head, then the vehicles, then the deletions and
// the insertions of operations. A step that fails leaves the card open with the head saved and
// the rest queued; saving again sends only what is still queued.

#include "uAcceptanceAct.h"
#include "uDocSpecOperations.h"
#include "ufmBaseGridCard.h"

#include <QSet>

#include <functional>
#include <memory>

class QLabel;
class QTabWidget;
class QWidget;
class TClientDataSet;
class TComboBox;
class TDataGrid;
class TDataSetModel;
class TDateEdit;
class TEnhancedComboBox;
class TLookupComboBox;
class TTextEdit;
class TfrmDocStorageMachines;

class TfrmDocsStoragesAdd : public TfmBaseGridCard {
    Q_OBJECT
    Q_PROPERTY(int StorageLeaveID READ StorageLeaveID WRITE SetStorageLeaveID)
    Q_PROPERTY(int OwnerOrgID READ OwnerOrgID WRITE SetOwnerOrgID)
public:
    explicit TfrmDocsStoragesAdd(const TFormArgs& args);
    ~TfrmDocsStoragesAdd() override;

    // Mode 0 a new document, 1 the document of the list's current row (read again by its key).
    void InitCard(int workMode, TDBData* listData) override;
    bool Save() override;

    int StorageLeaveID() const { return FStorageLeaveID; }
    void SetStorageLeaveID(int id);
    int OwnerOrgID() const { return FOwnerOrgID; }
    void SetOwnerOrgID(int id) { FOwnerOrgID = id; }

    // The document's key (0 until a new one is written).
    int DocId() const { return FDocId; }
    // 1 a new document, 0 an existing one.
    bool IsNewDocument() const { return IsMod == 1; }
    // code_doc_storage of the chosen type, "" when none.
    QString TypeCode() const;

    // "Создать новую": checks the head, opens the dialog of the type through the form factory and
    // queues what it returns. False when nothing was added.
    bool NewEntry();
    // Queues the operations of one dialog result (the part of NewEntry after the dialog).
    bool AddEntry(const QVector<TSpecEntryLine>& lines, const TSpecConversion& conversion);
    // The head check before an entry: shows why and answers false when the head is incomplete.
    bool CheckHeadForEntry();
    // "Удалить": every operation of the current row's entry, after the question.
    bool DeleteCurrentEntry();
    // "Обновить": reads the operations again (asks first when changes are queued).
    void RefreshSpec();
    // Queued changes of the specification not yet sent.
    int UnsentOperations() const;
    TDBData* SpecData() const { return FSpec.get(); }
    int Rank() const { return FRank; }

    // Reads the corrections and shows the panes of the first one.
    void LoadHistory();
    // The panes of history row (0-based); false when its text could not be read.
    bool ShowHistoryRow(int row);
    TClientDataSet* PreviousHead() const { return FPrevious.get(); }
    TClientDataSet* PreviousSpec() const { return FPreviousSpec.get(); }
    // The previous specification as first read, for the printed act.
    const QVector<THistorySpecRow>& ActPreviousSpec() const { return FActPrevious; }
    // What the printed act is made of: the document's head, the operations shown and the
    // previous specification.
    TAcceptanceActInput ActInput() const;

    // Where the consolidation numbers and the random pair of a new number come from (tests give
    // fixed sources).
    std::function<int()> RandomConsolidation;
    std::function<int()> RandomNumberPair;

    QTabWidget* pcMain;
    QWidget* tsMain;
    QWidget* tsTransport;
    QWidget* tsSpec;
    QWidget* tsHistory;

    TTextEdit* eNumberDoc;
    TLookupComboBox* cxDocStorageTypes;
    TLookupComboBox* cxStoragesLeave;
    TLookupComboBox* cxStoragesPosting;
    TLookupComboBox* cxBasisDocumentTypes;
    TTextEdit* eBasisDocumentNumber;
    TDateEdit* cxBasisDocumentDate;
    TDateEdit* cxDateDoc;
    TLookupComboBox* cxEmployees;
    TTextEdit* EditLabel;
    TLookupComboBox* cxDocStorageStatus;
    TLookupComboBox* cxDocStorageTypeActivity;
    TLookupComboBox* cxBasisMaking;
    TEnhancedComboBox* eBasisMakingNumber;
    TDateEdit* deBasisMakingDate;
    QLabel* LCreate;
    QLabel* LUpdate;

    TLookupComboBox* cxOrganizationConsignee;
    TTextEdit* eOrganizationConsignee;
    TLookupComboBox* cxOrganizationTransCustomer;
    TLookupComboBox* cxOrganizationShipper;
    TComboBox* cxConsignee_type;
    // The embedded vehicles list, when its class is registered.
    TfrmDocStorageMachines* frmMachines = nullptr;

    TDataGrid* grSpec;
    QAction* actNewSpec;
    QAction* actEditSpec;
    QAction* actDelSpec;
    QAction* actRefreshSpec;
    QAction* actPrintAct;

    TDataGrid* grHistory;
    TDataGrid* grPrevious;
    TDataGrid* grPreviousSpec;

protected:
    void OnNewRecord() override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildMainPage();
    void BuildTransportPage();
    void BuildSpecPage();
    void BuildHistoryPage();
    void LoadDocument();
    void LoadStorages();
    void LoadEmployees();
    void LoadTypes();
    void LoadSpec();
    void EmbedMachines();
    void TakeMachineOrganizations();
    void TypeChanged();
    void StorageChanged();
    void ApplyTypeLayout(bool atShow);
    void ApplyReadonly(QWidget* editor, const TControlForm& rule);
    void SetItemVisible(QWidget* editor, bool visible);
    void UpdatePages();
    void UpdateSpecActions();
    void PrintAct();
    bool QueueOperation(const TSpecOperationRow& op);
    bool BalanceAllows();
    bool SaveHead();
    bool SaveMachines();
    bool SaveOperations();
    QStringList HeadFields() const;
    QSet<int> UsedConsolidations() const;
    int DrawNumber();

    int FDocId = 0;
    int FStorageLeaveID = 0;
    int FOwnerOrgID = 0;
    int FRank = 2;
    bool FHeadSaved = false;
    bool FShowPrepared = false;
    QSet<int> FDrawn;
    TPendingWrite FHeadPending;
    QVector<THistorySpecRow> FActPrevious;
    std::unique_ptr<TDBData> FDoc;
    std::unique_ptr<TDBData> FSpec;
    std::unique_ptr<TDBData> FHistory;
    std::unique_ptr<TDBData> FStoragesLeave;
    std::unique_ptr<TDBData> FStoragesPosting;
    std::unique_ptr<TDBData> FEmployees;
    std::unique_ptr<TDBData> FReasons;
    std::unique_ptr<TClientDataSet> FTypes;
    std::unique_ptr<TClientDataSet> FPrevious;
    std::unique_ptr<TClientDataSet> FPreviousSpec;
    TDataSetModel* FSpecModel;
    TDataSetModel* FHistoryModel;
    TDataSetModel* FPreviousModel;
    TDataSetModel* FPreviousSpecModel;
    TDataSetModel* FStoragesLeaveModel;
    TDataSetModel* FStoragesPostingModel;
    TDataSetModel* FEmployeesModel;
    TDataSetModel* FReasonsModel;
    TDataSetModel* FTypesModel;
};
