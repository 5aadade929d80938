#pragma once

// The dialog that registers a range of label numbers for a forestry user (mode 0, "Создание")
// or deletes one (mode 2, "Удаление": the organisation and the range preset from the list's
// label, "Номер с" locked, no supplier). It makes the one server call itself; the list only
// reads its rows again afterwards.

#include "ufmBaseGridCard.h"

#include <memory>

class TDataSetModel;
class TLookupComboBox;
class TTextEdit;

class TfrmLabelsAdd : public TfmBaseGridCard {
    Q_OBJECT
public:
    static constexpr int ModeCreate = 0;
    static constexpr int ModeDelete = 2;

    explicit TfrmLabelsAdd(const TFormArgs& args);
    ~TfrmLabelsAdd() override;

    // Mode 0 or 2; any other mode throws "Неизвестный решим работы с бирками". In mode 2 the
    // current row of listData gives the organisation and the number.
    void InitCard(int workMode, TDBData* listData) override;
    bool Save() override;

    // The range as it is sent: an empty "по" takes "с".
    QString NumberFrom() const;
    QString NumberTo() const;
    // The parameters of labels_ins (mode 0) and labels_del (mode 2).
    QStringList InsertParams() const;
    QStringList DeleteParams() const;

    TLookupComboBox* lcbDepartment;
    TLookupComboBox* lcbSupplier;
    TTextEdit* eNumberFrom;
    TTextEdit* eNumberTo;

private:
    void LoadLookups();
    // The checks of the range in the order the clerk reads them; false after the message.
    bool CheckNumbers();

    std::unique_ptr<TDBData> FDepartments;
    std::unique_ptr<TDBData> FSuppliers;
    TDataSetModel* FDepartmentsModel;
    TDataSetModel* FSuppliersModel;
};
