#pragma once

// The card of a department: code, organisation (whose names fill the name editors when chosen),
// names, level, forest fund holder and activity, under the higher departments the list chose.
// The list gives the parent ("pParentId", -1 for none), the level box's item for a new row
// ("pLevel") and the parent's name ("pParentName") before showing it.

#include "ufmBaseGridCard.h"

#include <memory>

class QLabel;
class QToolButton;
class TComboBox;
class TDataSetModel;
class TLookupComboBox;
class TTextEdit;

class TfrmDepartmentsAdd : public TfmBaseGridCard {
    Q_OBJECT
public:
    explicit TfrmDepartmentsAdd(const TFormArgs& args);
    ~TfrmDepartmentsAdd() override;

    void InitCard(int workMode, TDBData* listData) override;
    bool Save() override;
    // key, token, field list, value list of departments_set; empty when a value cannot be sent.
    QStringList SaveParams() const;
    // The rows of the organisation editor: the live organisations for a new department, all of
    // them for an edited one (so that its own stays shown).
    void LoadOrganizations();

    QLabel* lbDepInfo;
    TTextEdit* edCode;
    TLookupComboBox* lcbOrganization;
    QToolButton* btnSetOrg;
    QToolButton* btnClearOrg;
    TTextEdit* edFullName;
    TTextEdit* edShortName;
    TComboBox* cbLevel;
    TComboBox* cbForestOwner;
    TComboBox* cbIsWork;
    QLabel* LCreate;
    QLabel* LUpdate;
    QAction* actSetOrg;
    QAction* actClearOrg;

protected:
    void OnNewRecord() override;
    void showEvent(QShowEvent* event) override;

private:
    void OrganizationChosen();
    std::unique_ptr<TDBData> FOrganizations;
    TDataSetModel* FOrgModel;
    bool FPrepared = false;
};
