#pragma once

// The card of an employee: names, personnel number (Cyrillic letters and digits), organisation
// (with the departments above it shown under it), post, recruitment and dismissal dates. The
// organisations offered are the live ones, limited to the list's pIdOrg when it has one
// (property "pIdOrg", set before showing).

#include "ufmBaseGridCard.h"

#include <memory>

class QLabel;
class QToolButton;
class TDataSetModel;
class TDateEdit;
class TLookupComboBox;
class TTextEdit;

class TfrmEmployeesAdd : public TfmBaseGridCard {
    Q_OBJECT
public:
    explicit TfrmEmployeesAdd(const TFormArgs& args);
    ~TfrmEmployeesAdd() override;

    void InitCard(int workMode, TDBData* listData) override;
    bool Save() override;
    // key, token, field list, value list of employees_set; empty when a value cannot be sent.
    QStringList SaveParams() const;
    // The organisation rows of cmb_organizations_get, limited to pIdOrg when given.
    QStringList OrganizationParams() const;
    void LoadOrganizations();

    TTextEdit* edLastName;
    TTextEdit* edFirstName;
    TTextEdit* edMiddleName;
    TTextEdit* edTabNumber;
    TLookupComboBox* lcbOrganization;
    QLabel* lbDepInfo;
    TLookupComboBox* lcbPost;
    TDateEdit* deRecruitment;
    TDateEdit* deDismissal;
    QLabel* LCreate;
    QLabel* LUpdate;
    QAction* actSetOrg;
    QAction* actSetPosts;

private:
    void ShowDepInfo();
    std::unique_ptr<TDBData> FOrganizations;
    TDataSetModel* FOrgModel;
};
