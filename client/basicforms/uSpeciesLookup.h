#pragma once

// The species in force as a lookup editor shows them: the rows of wood_group_types_get whose
// date_off lies after today. The coefficient card and the cubature list and card offer the same
// choice; the rows and their model live as long as the editor.

#include "uKartUtils.h"

#include <QObject>

#include <memory>

class TDBData;
class TDataSetModel;
class TLookupComboBox;
class TfmBaseForm;

class TSpeciesLookup : public QObject {
    Q_OBJECT
public:
    // Reads the rows through form's calls and shows them in editor; both must outlive nothing
    // but the editor, which owns this.
    TSpeciesLookup(TfmBaseForm* form, TLookupComboBox* editor);
    ~TSpeciesLookup() override;

    // The filter of the species in force: a row whose date_off is today is retired.
    static TFilterParams ActiveFilter();
    // Reads the rows again, keeping the chosen key.
    void Reload();
    TDBData* List() const { return FRows.get(); }

private:
    TfmBaseForm* FForm;
    TLookupComboBox* FEditor;
    TDataSetModel* FModel;
    std::unique_ptr<TDBData> FRows;
};
