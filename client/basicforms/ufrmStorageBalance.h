#pragma once

// "Наличие продукции на складах": the stock on a date by storage and wood attributes, with sums
// of pieces and volume. The level of the chosen department (else the user's) decides whether the
// stock comes by storage, by legal entity or by regional association.

#include "ufmBaseGridFilterDep.h"

class QCheckBox;
class QRadioButton;
class TDataSetModel;
class TDateEdit;
class TTextEdit;

class TfrmStorageBalance : public TfmBaseGridFilterDep {
    Q_OBJECT
public:
    explicit TfrmStorageBalance(const TFormArgs& args);
    ~TfrmStorageBalance() override;

    void ApplyFilter() override;

    // A range as one parameter: "lower~upper", the lower "0" and the upper "999999" when empty;
    // "~NULL" when both are.
    static QString RangeParam(const QString& lower, const QString& upper);
    // "1" only the storages of the order wood documents, "0" all but those, "~NULL" otherwise.
    static QString ScopeParam(bool only, bool exclude);
    // The stock function of a department level.
    static QString FunctionForLevel(int level);
    int QueryLevel() const;
    int QueryDepartment() const;
    QString OwnerType() const;
    // The 19 parameters of the stock functions for the editors' values.
    QStringList BalanceParams() const;
    // The function the list would call now.
    QString BalanceFunction() const;

    TDateEdit* deDate;
    QWidget* pnOwnerType;
    QRadioButton* rbOwner;
    QRadioButton* rbDepartment;
    QRadioButton* rbComplex;
    TLookupComboBox* lcbStorage;
    TLookupComboBox* lcbStorageType;
    TLookupComboBox* lcbAktKind;
    TLookupComboBox* lcbDiamGroup;
    TLookupComboBox* lcbEmployee;
    TLookupComboBox* lcbVolumeMetod;
    TLookupComboBox* lcbSpeciesGroup;
    TLookupComboBox* lcbSpecies;
    TTextEdit* edDiamFrom;
    TTextEdit* edDiamTo;
    TTextEdit* edLengthFrom;
    TTextEdit* edLengthTo;
    TLookupComboBox* lcbFellingType;
    TTextEdit* edQuarter;
    TTextEdit* edOutlined;
    QCheckBox* chbOnlyOrder;
    QCheckBox* chbExcludeOrder;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LoadStorages();
    std::unique_ptr<TDBData> FStorages;
    std::unique_ptr<TDBData> FEmployees;
    TDataSetModel* FStoragesModel;
    TDataSetModel* FEmployeesModel;
};
