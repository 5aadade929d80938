#pragma once

// The storage card: owner, department, kind, activity, name (with "Заполнить"), coordinates,
// address, cutting area, quarter and taxation unit, dates and state, the forest user, and the
// responsible persons; the breakdown documents of a breakdown storage and the founding act of a
// storage by a founding document ("Дополнительные сведения"); the stock of today ("Остатки"); the
// documents of a period with their operations ("Движение").
//
// Saving writes the storage, then the queued persons in their order, then the breakdown links.
// A step that fails leaves the card open with what is not sent yet; saving again updates the
// storage already written and sends only what is still unsent.

#include "ufmBaseGridCard.h"
#include "ufrmStorages.h"

#include <QDate>
#include <QDateTime>
#include <QList>

#include <memory>

class QLabel;
class QPushButton;
class QTabWidget;
class TButtonEdit;
class TCheckEdit;
class TComboBox;
class TDataGrid;
class TDataSetModel;
class TDateEdit;
class TDateTimeEdit;
class TLookupComboBox;
class TTextEdit;
class TClientDataSet;

// What the person dialog gives the card about one responsible person.
struct TStoragePerson {
    int employeeId = 0;
    QString fullName;
    int postId = 0;
    QString postName;
    QString orgName;
    bool uchet = false;
    bool otpusk = false;
    bool mol = false;
    QDate dateStart;
    QDate dateEnd;
};

class TfrmStoragesAdd : public TfmBaseGridCard {
    Q_OBJECT
public:
    explicit TfrmStoragesAdd(const TFormArgs& args);
    ~TfrmStoragesAdd() override;

    void InitCard(int workMode, TDBData* listData) override;
    bool Save() override;

    // The generated name of a storage ("Заполнить"): the prefix of the kind, " кв.", the quarter,
    // ", выд.", the taxation unit, and the cutting area in brackets when one is chosen.
    static QString StorageName(int storageType, const QString& quarter, const QString& outlined,
                               const QString& areaQuarter = {}, const QString& areaTaxation = {},
                               const QString& areaNumber = {});
    // The name of a breakdown storage: the prefix, "Поломка", the breakdown time and the plate.
    static QString BreakdownStorageName(const QDateTime& crash, const QString& numberMachine);
    static QString StoragePrefix(int storageType);
    // The record of storages_set for the editors' values.
    QString StorageRecord() const;
    // The record of storage_employees_set for a person of storage storageId.
    static QString PersonRecord(int storageId, const TStoragePerson& p, bool isWork);

    // Queues a new person; refuses (and says so) an employee already on the storage.
    bool AddPerson(const TStoragePerson& person);
    // Queues the change of the current person / its removal.
    bool EditCurrentPerson(const TStoragePerson& person);
    bool DeleteCurrentPerson();
    int PersonCount() const;
    // Persons and breakdown links waiting to be sent.
    int UnsentChanges() const;
    // Queues the unlinking of the current breakdown document; refused for the last one of a
    // storage that has persons.
    bool UnlinkCurrentDocument();
    // Queues a breakdown document found by the search dialog.
    void LinkDocument(int docStorageId, const QString& numberMachine, const QDateTime& crash);

    // Fills the name from the kind, the quarter and taxation unit, the cutting area.
    void FillName();
    // Loads the storage's documents of the movement period and their operations.
    bool LoadMovement();
    // Deletes the current document of the movement page after asking.
    void DeleteMovementDocument();
    void LoadStock();

    // The storage the card shows (0 while a new one is not written yet).
    int StorageId() const { return FStorageId; }
    QString KeyParam() const;

    TWoodDocContext WoodDoc;

    QTabWidget* pcMain;
    TLookupComboBox* cxlcbOwnerOrg;
    QLabel* lbDepInfo;
    TLookupComboBox* cxDepartment;
    TLookupComboBox* cxlcbStorageType;
    TLookupComboBox* cxlcbAktKind;
    TButtonEdit* cxbedtNameFull;
    TTextEdit* edLatitude;
    TTextEdit* edLongitude;
    TTextEdit* edAddress;
    TLookupComboBox* cxlcbCutting;
    TTextEdit* edQuarter;
    TTextEdit* edOutlined;
    TDateEdit* deDateOn;
    TDateEdit* deDateOff;
    TComboBox* cxcbState;
    TCheckEdit* chbRadiation;
    TTextEdit* edFioWoodUse;
    QLabel* lbCorrection;
    TDataGrid* grEmployees;
    QAction* actPersonNew;
    QAction* actPersonEdit;
    QAction* actPersonDel;
    QAction* actPersonRefresh;

    QWidget* tsExtra;
    TDateTimeEdit* dtCrash;
    TDataGrid* grCrashDocs;
    QAction* actDocLink;
    QAction* actDocUnlink;
    TLookupComboBox* lcbStorageActType;
    TTextEdit* eStorageActNumber;
    TDateEdit* deStorageActDate;

    TDataGrid* grStock;
    TDateEdit* deMoveFrom;
    TDateEdit* deMoveTo;
    QPushButton* btnMoveLoad;
    TDataGrid* grMoveDocs;
    TDataGrid* grMoveOperations;
    QAction* actMoveNew;
    QAction* actMoveEdit;
    QAction* actMoveDel;
    QAction* actMoveRefresh;

protected:
    void OnNewRecord() override;

private:
    struct TPersonChange {
        enum class Kind { Insert, Update, Delete };
        Kind kind = Kind::Insert;
        int key = 0; // storage_employee_id of an update or delete
        TStoragePerson person;
        bool isWork = true;
        bool sent = false;
    };
    struct TLinkChange {
        int docStorageId = 0;
        bool link = true;
        bool sent = false;
    };

    void BuildStoragePage(QWidget* page);
    void BuildExtraPage(QWidget* page);
    void BuildStockPage(QWidget* page);
    void BuildMovePage(QWidget* page);
    void LoadLookups();
    void LoadPersons();
    void LoadCrashDocs();
    void FilterStorageTypes(int storageType);
    void OwnerChanged();
    void StateChanged();
    void UpdateExtraPage();
    void UpdateMoveOperations();
    void OpenPersonDialog(bool edit);
    void OpenDocsDialog();
    int StorageCode(int storageType) const;
    int CurrentType() const;
    int OwnerOrganization() const;
    QString OwnerName() const;
    bool SendPersons();
    bool SendLinks();
    bool StockOn(const QDate& day, bool& has);

    int FStorageId = 0;
    QList<TPersonChange> FPersons;
    QList<TLinkChange> FLinks;
    std::unique_ptr<TDBData> FOwners;
    std::unique_ptr<TDBData> FDepartments;
    std::unique_ptr<TDBData> FCuttingAreas;
    std::unique_ptr<TDBData> FActTypes;
    std::unique_ptr<TDBData> FEmployees;
    std::unique_ptr<TDBData> FCrashDocs;
    std::unique_ptr<TDBData> FStock;
    std::unique_ptr<TDBData> FMoveDocs;
    std::unique_ptr<TDBData> FMoveOperations;
    std::unique_ptr<TClientDataSet> FTypes;
    std::unique_ptr<TClientDataSet> FDocOperations;
    TDataSetModel* FOwnersModel;
    TDataSetModel* FDepartmentsModel;
    TDataSetModel* FCuttingModel;
    TDataSetModel* FActTypesModel;
    TDataSetModel* FTypesModel;
    TDataSetModel* FEmployeesModel;
    TDataSetModel* FCrashModel;
    TDataSetModel* FStockModel;
    TDataSetModel* FMoveDocsModel;
    TDataSetModel* FMoveOpsModel;
};
