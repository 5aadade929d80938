#pragma once

// The log of storage document checks ("Журнал проверок"): by department and level, inspector and
// period; a row opens the checked document's card, or the place of the check on the web map.

#include "uRunProgram.h"
#include "ufmBaseGridFilterDep.h"

#include <memory>

class TDataSetModel;
class TDateEdit;

class TfmDocStorageCheckLog : public TfmBaseGridFilterDep {
    Q_OBJECT
public:
    explicit TfmDocStorageCheckLog(const TFormArgs& args);
    ~TfmDocStorageCheckLog() override;

    void ApplyFilter() override;
    void UpdateActions() override;
    // The parameters of doc_storage_checking_get: all "~NULL" but the token in selection mode.
    QStringList CheckingParams() const;
    // Finds the row's document by its number and opens its card; "Документ не найден" otherwise.
    void OpenDoc();
    // The address "Показать на карте" opens for the current row; empty without coordinates.
    QString CurrentMapURL() const;
    void ShowOnMap();

    // Opens the map's address; a test reads it instead.
    TProgramRunner Runner = RunProgram;
    // Opens the document card for a document key; a test records it instead.
    std::function<void(int docStorageId)> OpenDocCard;

    TLookupComboBox* cxLcbUser;
    TDateEdit* cxdeBegin;
    TDateEdit* cxdeEnd;
    QAction* actOpenDoc = nullptr;
    QAction* actShowMap = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void GridRowActivated(int sourceRow) override;

private:
    void LoadUsers();
    std::unique_ptr<TDBData> FUsers;
    TDataSetModel* FUsersModel;
    bool FShownBefore = false;
};
