#pragma once

// A list whose parameter panel holds the four-level department filter: "Ведомство",
// "Областное объединение", "Юр.лицо, ведущее лесное хозяйство", "Структурное подразделение".
// Users choose only among the departments of their own level and below; choosing a department
// fills the list of the level below it. Under the special first-level department 113 the three
// lower lists are filled at once, each by its level number.

#include "ufmBaseGrid.h"

#include <array>
#include <memory>

class TLookupComboBox;

class TfmBaseGridFilterDep : public TfmBaseGrid {
    Q_OBJECT
public:
    static constexpr int SpecialFirstLevelDepartment = 113;
    static constexpr int LevelCount = 4;

    explicit TfmBaseGridFilterDep(const TFormArgs& args);
    ~TfmBaseGridFilterDep() override;

    // Gives each editor its clear button, then LoadUserLevelDepartments. Descendants call it
    // while they start.
    void InitDepartmentFilter();
    // Disables all four editors and fills the one of the user's level.
    void LoadUserLevelDepartments();
    // Fills the lists below the changed editor (see the class comment).
    void LoadChildDepartments(TLookupComboBox* changed);
    // Clears the level (1..4) and, below it, drops the lists and disables the editors.
    void ClearDepartmentLevel(int level);
    // The value of the deepest level that has one, or -1.
    int GetFilterDepartmentId() const;

    // Level 1..4.
    TLookupComboBox* DepartmentEditor(int level) const;
    QAction* DepartmentClearAction(int level) const;
    TDBData* DepartmentList(int level) const;

    TLookupComboBox* lcbFirstLevelDepartments;
    TLookupComboBox* lcbSecondLevelDepartments;
    TLookupComboBox* lcbThirdLevelDepartments;
    TLookupComboBox* lcbFourthLevelDepartments;
    QAction* actFirstLevelDepartmentsClear;
    QAction* actSecondLevelDepartmentsClear;
    QAction* actThirdLevelDepartmentsClear;
    QAction* actFourthLevelDepartmentsClear;
    TDataSetModel* dsFirsLeveltDepartments;
    TDataSetModel* dsSecondLevelDepartments;
    TDataSetModel* dsThirdLevelDepartments;
    TDataSetModel* dsFourthLevelDepartments;

protected:
    // The departments call with the filter triple; a seam for tests and special lists.
    virtual std::unique_ptr<TDBData> CallDepartments(const QString& fields, const QString& values,
                                                     const QString& operators);
    // The level (1..4) the user starts at; the session's by default. Lists that ask the server
    // for it (get_user_info) say so here.
    virtual int StartLevel();

private:
    void SetLevelList(int level, std::unique_ptr<TDBData> list);
    void DropLevelList(int level);
    void EditorChanged(TLookupComboBox* editor);

    std::array<TLookupComboBox*, LevelCount> FEditors{};
    std::array<QAction*, LevelCount> FClear{};
    std::array<TDataSetModel*, LevelCount> FModels{};
    // dbFirstLevelDepartments .. dbFourthLevelDepartments
    std::array<std::unique_ptr<TDBData>, LevelCount> FLists;
    bool FLoading = false;
};
