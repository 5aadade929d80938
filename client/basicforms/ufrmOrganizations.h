#pragma once

// The organisations list, as a tab page and as the lookup through which cards choose an
// organisation. It opens empty unless asked to load at once (pExists); until the user has loaded
// it with his filter, new, edit and delete only say that data must be got first (F7). Deleted and
// blocked rows are coloured, and a lookup refuses them unless pIsBlockedAllow.

#include "ufmBaseGrid.h"

class TComboBox;
class TTextEdit;

class TfrmOrganizations : public TfmBaseGrid {
    Q_OBJECT
public:
    explicit TfrmOrganizations(const TFormArgs& args);

    // Set by the form that opens the list, before it is shown.
    bool pExists = false;          // load with the filter as soon as shown
    QString pIdOrg;                // keys separated by ","; only these are listed
    bool pIsPermitsOrg = false;    // a lookup shows new, edit and delete
    bool pIsLegalEntity = false;   // only legal entities of the departments tree
    bool pIsHighLevelHide = false; // only organisations whose department is on level 3 or 4
    bool pIsBlockedAllow = false;  // deleted or blocked organisations may be chosen

    // The next load is the first one.
    bool DefParams = true;
    // No load with the user's filter has happened yet.
    bool FirstFiltered = true;

    static const QString Caption;
    // The "(F7)" refusals of new, edit and delete while nothing was loaded.
    static const QString NeedDataToAdd;
    static const QString NeedDataToEdit;
    static const QString NeedDataToDelete;
    static const QString BlockedChoiceMessage;
    // The organisations of departments of legal entities, as the filter helper knows it.
    static const QString LegalEntitySubselect;

    // The filter triple of the next load (and the end of the first load: DefParams false).
    TFilterParams OrganizationsFilter();
    // The parameters of organizations_get for a filter.
    QStringList LoadParams(const TFilterParams& f) const;

    void ApplyFilter() override;
    void DataSetInsert() override;
    void DataSetEdit() override;
    void DataSetDelete() override;
    void ModalSelect() override;

    // Whether the current row is deleted or blocked.
    bool CurrentRowIsBlocked() const;

    TTextEdit* eFullName;
    TTextEdit* eUNP;
    TComboBox* cIsDeleted;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetRowColours();
    bool FLoadedOnce = false;
};
