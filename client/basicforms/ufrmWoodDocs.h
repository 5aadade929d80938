#pragma once

// The wood documents list ("Разрешительный документ"): felling permits found by the department
// levels, type, cutting area, storage, dates, forest users and harvester, felling group and kind,
// activity kind, number, status and harvested volume, a hundred at a time, coloured by status,
// validity and harvesting progress, with the grand totals of permitted and harvested volume of
// the whole selection. New and edit open the document card, delete saves at once; the storage
// turnover of the document's cutting area and its harvesting analytics open from the list.

#include "uGridSummary.h"
#include "ufmBaseGridFilterDep.h"

#include <QDate>
#include <QVariant>

#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QStandardItemModel;
class QToolButton;
class TComboBox;
class TDataSetModel;
class TDateEdit;
class TTextEdit;

// A document's state; 1..4 are the server's wooddocs_status_id, 0 a document not yet saved.
enum class TWoodDocsStatus { wdsNew = 0, wdsProject = 1, wdsActive = 2, wdsCompleted = 3, wdsCanceled = 4 };

// The name of the style of TResource a row is drawn in (empty: the grid's own), from its status,
// the end of its felling period and its harvested share, as of today.
QString WoodDocStyleName(const QVariant& status, const QVariant& dateEndUse, const QVariant& procent,
                         const QDate& today);

// The harvested share of harvested / permitted in per cent, to 3 decimals; 0 when either is
// missing or nothing is permitted.
double HarvestedShare(const QVariant& harvested, const QVariant& permitted);

// A volume typed with a decimal comma, as the number the server reads ("12,5" → "12.5").
QString VolumeParam(const QString& text);

// The list's page: rows start+1 .. end of total, a hundred at a time.
struct TWoodDocsPaging {
    static constexpr int PageSize = 100;
    int start = 0;
    int end = PageSize;
    int total = 0;
    // "1-100:57"
    QString Label() const;
    // Only when rows lie beyond this page: a hundred documents make no empty second page.
    bool NextEnabled() const { return total > end; }
    bool PrevEnabled() const { return start > 0; }
    void Reset() { *this = {0, PageSize, total}; }
};

class TfrmWoodDocs : public TfmBaseGridFilterDep {
    Q_OBJECT
public:
    static constexpr int FormSettingsId = 200;
    static constexpr int ApprovePermit = 8;

    explicit TfrmWoodDocs(const TFormArgs& args);
    ~TfrmWoodDocs() override;

    void ApplyFilter() override;
    void DataSetInsert() override;
    void DataSetEdit() override;
    void DataSetDelete() override;
    void DataSetSave() override;
    void DataSetRefresh() override;
    void UpdateActions() override;

    // The filter triple of wooddocs_get for the panel, the page item last.
    TFilterParams WoodDocsFilter() const;
    // storage, cutting area and harvester ids, "~NULL" for none.
    QStringList PositionalIds() const;
    const TWoodDocsPaging& Paging() const { return FPaging; }
    bool Queried() const { return FQueried; }
    void NextPage();
    void PrevPage();
    // Puts one organisation into the one-row set of cxOrgUse or cxOrgMake and chooses it.
    void SetOneRowOrganization(TLookupComboBox* editor, const QVariant& id, const QString& name);

    TLookupComboBox* cxWooddocTypes;
    TLookupComboBox* cxCuttingAreas;
    TLookupComboBox* cxStorages;
    TDateEdit* cxDocDateFrom;
    TDateEdit* cxDocDateTo;
    TComboBox* cxIsStatus;
    TTextEdit* eNumberWoodDoc;
    TTextEdit* eOrgUseName;
    TLookupComboBox* cxOrgUse;
    TLookupComboBox* cxOrgMake;
    TLookupComboBox* cxCuttingTypes;
    TLookupComboBox* cxFellingTypes;
    TLookupComboBox* cxActivityKinds;
    TTextEdit* ePermitAll;
    TTextEdit* eCuttingM3;
    TComboBox* cxComboOperM3;
    TTextEdit* eCuttingProc;
    TComboBox* cxComboOperProc;
    QToolButton* btPrevRec;
    QLabel* page;
    QToolButton* btNextRec;
    QToolButton* btBtnHandle = nullptr;

    QFrame* pnOverallResults = nullptr;
    QLineEdit* le_sum_liquid_all = nullptr;
    QLineEdit* le_sum_industrial_wood_all = nullptr;
    QLineEdit* le_sum_fire_wood_all = nullptr;
    QLineEdit* le_sum_liquid_wood_all = nullptr;
    QLineEdit* le_ALL_volume_all = nullptr;
    QLineEdit* le_IND_volume_all = nullptr;
    QLineEdit* le_FIRE_volume_all = nullptr;
    QLineEdit* le_LIQUID_volume_all = nullptr;
    QLineEdit* le_procent_cutting_all = nullptr;
    QLineEdit* le_record_count = nullptr;
    QProgressBar* pbLoad = nullptr;

    QAction* actShowBalances = nullptr;
    QAction* actShowOperation = nullptr;
    QAction* actBtnHandle = nullptr;
    QAction* actSetWooddocTypes = nullptr;
    QAction* actSetCuttingAreas = nullptr;
    QAction* actSetStorages = nullptr;
    QAction* actSetOrgUse = nullptr;
    QAction* actSetOrgMake = nullptr;
    QAction* actSetCuttingTypes = nullptr;
    QAction* actSetFellingTypes = nullptr;
    QAction* actSetActivityKinds = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    int StartLevel() override;

private:
    void CreateParamEditors();
    void CreateTotalsPanel();
    void CreateActions();
    QAction* AddChooseAndClear(TLookupComboBox* editor, const QString& name,
                               const std::function<void()>& choose);
    void ReadWoodDocsDescription();
    void LoadFellingGroups();
    void LoadFellingKinds(const QVariant& group);
    void UpdateSubdivisionLookups();
    void RunQuery(bool fromPaging);
    void FillTotals();
    void ApplyColumnFormats();
    void AdjustShare(const QList<TSummarySpec>& specs, QList<QVariant>& values) const;
    void ChooseOrganization(TLookupComboBox* editor, bool harvester);
    void ChooseFellingType(bool group);
    void OpenModalList(const QString& className, const QString& formName, const char* property,
                       const QVariant& value);
    void ApproveCurrent();
    void ClearAllParams();

    TWoodDocsPaging FPaging;
    bool FQueried = false;
    QDate FToday = QDate::currentDate();
    bool FShownBefore = false;
    std::unique_ptr<TDBData> FCuttingTypes;
    std::unique_ptr<TDBData> FFellingTypes;
    std::unique_ptr<TDBData> FCuttingAreas;
    std::unique_ptr<TDBData> FStorages;
    TDataSetModel* FCuttingTypesModel;
    TDataSetModel* FFellingTypesModel;
    TDataSetModel* FCuttingAreasModel;
    TDataSetModel* FStoragesModel;
    // dbOrgUse, dbOrgMake: the one chosen organisation each.
    QStandardItemModel* FOrgUse;
    QStandardItemModel* FOrgMake;
};
