#pragma once

// The four choices of the cubature list and card, declared once: lengths, diameters and whip
// classes from their reference views with a button to their books, species in force with a
// button to the species list.

class TLookupComboBox;
class TfmBaseForm;

struct TCubeLookupEditors {
    TLookupComboBox* length;
    TLookupComboBox* diam;
    TLookupComboBox* species;
    TLookupComboBox* whipClass;
};

void BindCubeLookups(TfmBaseForm* form, const TCubeLookupEditors& editors);
