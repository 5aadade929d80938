#pragma once

// Which storage actions each storage document type carries out: the document types are edited in
// their reference book on the left, the actions of the type chosen there are ticked on the right.
// Saving sends every type's ticked actions, one call per type; a type the server refuses is named
// and keeps its ticks on the form, the others stay saved.

#include "ufmBaseGrid.h"

#include <QPointer>

class QSortFilterProxyModel;
class QSplitter;
class TClientDataSet;
class TfmSprav;

// One type's ticked actions as the saving call takes them ("1,3"; empty when none is ticked).
struct TTypeTicks {
    int typeId = 0;
    QString actions;
    bool operator==(const TTypeTicks&) const = default;
};

class TfmDocStorageTypeActions : public TfmBaseGrid {
    Q_OBJECT
public:
    explicit TfmDocStorageTypeActions(const TFormArgs& args);
    ~TfmDocStorageTypeActions() override;

    // For every type that occurs (in the order of its first row), the storage_action_id of its
    // ticked rows in row order. Rows without a type are skipped.
    static QList<TTypeTicks> TicksPerType(const TClientDataSet& rows);

    // Reads all type-action rows; the filter stays on the chosen type.
    void LoadActions();
    // Shows the actions of that type only.
    void FilterByType(int typeId);
    int FilteredType() const { return FType; }
    void DataSetSave() override;
    void DataSetCancel() override;
    void DataSetRefresh() override;
    void UpdateActions() override;
    // Deletes the type chosen in the book after asking.
    void DeleteType();
    // Deletes that type after asking; true when the server deleted it.
    bool DeleteType(int typeId);

    TfmSprav* Book() const;

    QSplitter* spltrMain;
    QFrame* pnTypes;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void HookBook();
    void HideParameters();
    int ChosenType() const;

    QSortFilterProxyModel* FTypeFilter;
    QPointer<TfmSprav> FBook;
    int FType = 0;
    bool FHooked = false;
};
