#pragma once

// The choose buttons of the forest lists' editors: a lookup editor that also opens its book
// (a reference book of the generic editor, or the species tree) to choose from, and takes the
// key chosen there.

#include <QString>

class QAction;
class TLookupComboBox;

// Opens the reference book formName ("frmLength") as a lookup; on OK the editor takes the key.
QAction* AddBookChooser(TLookupComboBox* editor, const QString& formName);
// Opens the species list as a lookup; on OK the editor takes the key.
QAction* AddSpeciesChooser(TLookupComboBox* editor);
