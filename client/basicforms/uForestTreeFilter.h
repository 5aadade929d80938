#pragma once

// The "Отображать:" choice of the forest tree lists ("Все", "Действующие", "Недействующие") and
// the condition each item adds to the filter triple. A row is inactive from its date_off on: a
// date_off of today is inactive already.

#include "uKartUtils.h"

class QWidget;
class TComboBox;
class TDataTree;

enum class TShowRows { All = 0, Active = 1, Inactive = 2 };

// The combo with its three items, "Действующие" chosen.
TComboBox* CreateShowRowsCombo(QWidget* parent);
TShowRows ShowRowsOf(const TComboBox* combo);

// The felling types' conditions: the two parts of the inactive one are joined by "and", so that
// a row retired in the future (date_off after today) is not counted as inactive.
void AddFellingShowFilter(TFilterParams& filter, TShowRows show);
// The species' conditions, split between field and value as the species list sends them.
void AddSpeciesShowFilter(TFilterParams& filter, TShowRows show);

// The tree draws its branches in its first column: the hidden columns of a description (the key,
// the parent) go after the shown ones, so that the branches are seen.
void PutShownColumnsFirst(TDataTree* tree);
