#pragma once

// "Складские документы": the movement documents of storages, found by owner type and the four
// department levels, storage of the operation, counterparty storage, employee, period, number,
// label, forest quarter, taxation unit, status, basis and sending date. Rows are coloured by how
// long a sent document has been on its way and by its state; a chosen document can be marked as
// delivered or cancelled with a stated reason. The card of a document opens by class name.

#include "ufmBaseGridFilterDep.h"

#include <QVariant>

#include <memory>
#include <optional>

class QRadioButton;
class TClientDataSet;
class TDataSetModel;
class TDateEdit;
class TTextEdit;

// The look of a document row, strongest rule first.
enum class TDocRowStyle { Default, ExpiredCancel, Expired, NegativeCancel, Negative, Deleted, DelBlock };

// What the colouring reads of a row; an absent column is std::nullopt, an empty value in a
// present column is an invalid QVariant.
struct TDocRowValues {
    std::optional<QVariant> diffTime;
    std::optional<QVariant> isAccepted;
    std::optional<QVariant> lineCount;
};

class TfrmDocsStorages : public TfmBaseGridFilterDep {
    Q_OBJECT
public:
    static constexpr double LateHours = 12;

    explicit TfrmDocsStorages(const TFormArgs& args);
    ~TfrmDocsStorages() override;

    void ApplyFilter() override;
    void DataSetInsert() override;
    void DataSetEdit() override;
    void DataSetDelete() override;
    void DataSetSave() override;
    void UpdateActions() override;

    // The colouring rules of a row.
    static TDocRowStyle RowStyle(const TDocRowValues& row);
    // The style of TResource a look stands for; nullptr for the default.
    static const char* StyleName(TDocRowStyle style);
    // Whether a document may be cancelled: the card's permit 6, rows, status not 0 (empty counts
    // as -1) and type not 0, 4 or 16 (empty counts as 0).
    static bool CancellationAllowed(bool permit, bool rows, const QVariant& isAccepted,
                                    const QVariant& typeId);
    // Whether a delivery may be recorded: edit enabled, rows, delivery_status 0 (empty counts as -1).
    static bool DeliveryAllowed(bool editEnabled, bool rows, const QVariant& deliveryStatus);
    // The refusal the query makes before any call, or an empty text.
    QString QueryRefusal() const;
    // "0", "1", "2" by the checked owner type; "-1" when none is checked.
    QString OwnerType() const;
    // The deepest chosen department, else the user's; its level, else the user's (one less for
    // post group 33).
    int QueryDepartment() const;
    int QueryLevel() const;
    // The filter triple of the panel: the generic builder over the editors with the quarter,
    // taxation unit, document and label numbers emptied meanwhile (and restored whatever
    // happens), then the quarter, taxation unit, period, basis date and sending dates when set.
    TFilterParams DocsFilter();
    // The ten parameters of docs_storages_get for that filter.
    QStringList DocsParams(const TFilterParams& filter) const;
    // The four department editors' captions of an owner type (0, 1, 2).
    static QStringList DepartmentCaptions(int ownerType);
    void ApplyDepartmentCaptions();

    // The delivery and the cancellation of the current document.
    void DocApproved();
    void DocCancellation();
    // The card's permit string "6", read from the form settings of frmDocsStoragesAdd.
    bool CancellationPermitted() const;
    // The employee and storage choosers; each opens its list as a lookup dialog.
    void SetEmployees();
    void SetStoragesLeave();
    void SetStoragePosting();

    QWidget* pnOwnerType;
    QRadioButton* rbOrganization;
    QRadioButton* rbDepartment;
    QRadioButton* rbOrgHarv;
    TLookupComboBox* cxEmployees;
    TDateEdit* cxdedtBegin;
    TDateEdit* cxdedtEnd;
    TLookupComboBox* cxStoragesLeave;
    TLookupComboBox* cxStoragesPosting;
    TTextEdit* btnEdtNumberQuarter;
    TTextEdit* btnEdtNumberOutlined;
    TTextEdit* cxbtnDocNum;
    TTextEdit* cxBtnEdLabelNum;
    TLookupComboBox* cxStatus;
    TDateEdit* cxdedtBasisDate;
    TTextEdit* btnEdtBasisNumber;
    TDateEdit* deSentTimeFrom;
    TDateEdit* deSentTimeTo;
    QAction* actDocApproved;
    QAction* actDocCancellation;
    QAction* actCheckPermitCancellation;
    QAction* actSetEmployees;
    QAction* actSetStoragesLeave;
    QAction* actSetStoragePosting;

protected:
    void showEvent(QShowEvent* event) override;
    // Editors chosen only through a list do not drop down.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Opens a dialog of the current row by class name; its result. The list is in front again
    // afterwards.
    virtual int RunRowDialog(const QString& className, const QString& formName);
    // Opens a list as a lookup dialog positioned on current; the chosen row's values by field, or
    // nothing when cancelled. Tests replace it.
    virtual std::optional<QVariantMap> ChooseFromList(const QString& className, const QString& formName,
                                                      const QVariant& current, const QStringList& fields);

private:
    void BuildLocalSets();
    // The shared lists the form needs are there; otherwise says so and closes.
    bool CheckReferenceLists();
    void FirstShow();
    void MakeDeliveryColumn();
    void SetStorage(TLookupComboBox* editor, TClientDataSet* set, TDataSetModel* model, const QVariant& key,
                    const QVariantMap& row);
    // The user's level as the session keeps it.
    static int UserLevel();

    std::unique_ptr<TClientDataSet> FEmployees;
    std::unique_ptr<TClientDataSet> FStoragesLeave;
    std::unique_ptr<TClientDataSet> FStoragesPosting;
    std::unique_ptr<TClientDataSet> FStatuses;
    TDataSetModel* FEmployeesModel;
    TDataSetModel* FStoragesLeaveModel;
    TDataSetModel* FStoragesPostingModel;
    TDataSetModel* FStatusesModel;
    bool FShownBefore = false;
};
