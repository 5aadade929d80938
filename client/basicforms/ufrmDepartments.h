#pragma once

// The departments tree ("Структура подразделений"): the enterprise's departments on up to four
// levels under the local pseudo root, filtered by name, the organisation's registration number
// and activity. A department is added below or beside the current one, moved by drag and drop,
// and a department that cannot be deleted may be marked inactive instead. The list doubles as
// the lookup of departments; callers may limit it to one department's tree (ListDepId), to the
// forest fund holders (pIsForestOwner), or load it without the user's permissions (pIsPermits).

#include "ufmBaseTree.h"

class TComboBox;
class TTextEdit;

class TfrmDepartments : public TfmBaseTree {
    Q_OBJECT
    Q_PROPERTY(QString ListDepId READ ListDepId WRITE SetListDepId)
    Q_PROPERTY(bool pIsPermits READ pIsPermits WRITE SetpIsPermits)
    Q_PROPERTY(bool pIsForestOwner READ pIsForestOwner WRITE SetpIsForestOwner)
public:
    explicit TfrmDepartments(const TFormArgs& args);

    const QString& ListDepId() const { return FListDepId; }
    void SetListDepId(const QString& value) { FListDepId = value; }
    bool pIsPermits() const { return FIsPermits; }
    void SetpIsPermits(bool value) { FIsPermits = value; }
    bool pIsForestOwner() const { return FIsForestOwner; }
    void SetpIsForestOwner(bool value) { FIsForestOwner = value; }

    // The list function and its parameters for the editors and properties now.
    QPair<QString, QStringList> LoadCall() const;
    void ApplyFilter() override;
    // Deletes after the question; a department that stays (refused, or kept) may be marked
    // inactive instead, unless it has subordinate departments.
    void DeleteDepartment();

    TTextEdit* edFullName;
    TTextEdit* edUnp;
    TComboBox* cIsWork;

private:
    QString FListDepId;
    bool FIsPermits = true;
    bool FIsForestOwner = false;
};
