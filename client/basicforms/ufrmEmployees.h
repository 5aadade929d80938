#pragma once

// The employees list ("Сотрудники"): opens empty with its columns and loads on F7 by name,
// personnel number, organisation and dismissal. A caller may limit it to organisations (pIdOrg),
// to the organisation of a department (pDepartments_id, which also loads at once) and lock the
// organisation editor (pDepartmentsBl). In a lookup a dismissed employee cannot be chosen.

#include "ufmBaseGrid.h"

class TComboBox;
class TLookupComboBox;
class TTextEdit;

class TfrmEmployees : public TfmBaseGrid {
    Q_OBJECT
    Q_PROPERTY(QString pIdOrg READ pIdOrg WRITE SetpIdOrg)
    Q_PROPERTY(int pDepartments_id READ pDepartments_id WRITE SetpDepartments_id)
    Q_PROPERTY(bool pDepartmentsBl READ pDepartmentsBl WRITE SetpDepartmentsBl)
public:
    explicit TfrmEmployees(const TFormArgs& args);

    const QString& pIdOrg() const { return FIdOrg; }
    void SetpIdOrg(const QString& value) { FIdOrg = value; }
    int pDepartments_id() const { return FDepartmentsId; }
    void SetpDepartments_id(int value) { FDepartmentsId = value; }
    bool pDepartmentsBl() const { return FDepartmentsBl; }
    void SetpDepartmentsBl(bool value) { FDepartmentsBl = value; }

    // The filter triple for the editors now; with a department given and a dismissal choice, the
    // department's organisation is read, shown in the editor and added.
    TFilterParams EmployeesFilter();
    void ApplyFilter() override;
    void DataSetInsert() override;
    void DataSetEdit() override;
    void DataSetDelete() override;
    void ModalSelect() override;
    // The organisation of a department, through the SQL the list has always sent; invalid when
    // there is none.
    virtual QVariant DepartmentOrganization(int departmentId);

    TTextEdit* edLastName;
    TTextEdit* edFirstName;
    TTextEdit* edMiddleName;
    TTextEdit* edTabNumber;
    TLookupComboBox* lcbOrganization;
    TComboBox* cIsDismissal;

protected:
    void showEvent(QShowEvent* event) override;
    int ExecCard(TfmBaseGridCard* card) override;

private:
    QString FIdOrg;
    int FDepartmentsId = 0;
    bool FDepartmentsBl = false;
};
