/*
 * Builds the "show rows" combo, maps its index to TShowRows, and appends the date_off condition
 * for that choice to a filter triple. The combo's item order matches the enum values, so an index
 * and a value convert directly. Felling types and species split their condition differently
 * between field and value. PutShownColumnsFirst reorders a tree's columns separately.
 */
#include "uForestTreeFilter.h"

#include "uDataTree.h"
#include "uEditors.h"

#include <algorithm>

TComboBox* CreateShowRowsCombo(QWidget* parent) {
    auto* combo = new TComboBox(parent);
    combo->setObjectName(QStringLiteral("cbShowRows"));
    combo->addItems({QStringLiteral("Все"), QStringLiteral("Действующие"), QStringLiteral("Недействующие")});
    // The cast relies on the items following the enum: Active is 1, which is "Действующие".
    combo->setCurrentIndex(static_cast<int>(TShowRows::Active));
    return combo;
}

TShowRows ShowRowsOf(const TComboBox* combo) {
    switch (combo->currentIndex()) {
    case 1:
        return TShowRows::Active;
    case 2:
        return TShowRows::Inactive;
    // Index -1 (no item) or any other index falls to All, which adds no condition.
    default:
        return TShowRows::All;
    }
}

void AddFellingShowFilter(TFilterParams& filter, TShowRows show) {
    // The field text ends with A.date_off, so field, operator and value read in order as
    // "(A.date_off is NULL) or A.date_off > current_date". All adds nothing.
    if (show == TShowRows::Active)
        AppendFilterCondition(filter, QStringLiteral("(A.date_off is NULL) or A.date_off"),
                              QStringLiteral("current_date"), QStringLiteral(">"));
    else if (show == TShowRows::Inactive)
        AppendFilterCondition(filter, QStringLiteral("(A.date_off is NOT NULL) and A.date_off"),
                              QStringLiteral("current_date"), QStringLiteral("<="));
}

void AddSpeciesShowFilter(TFilterParams& filter, TShowRows show) {
    // Here the opening parenthesis sits in the field and the closing one in the value, giving
    // "(A.date_off is NULL) or (A.date_off > current_date)" for Active and "(A.date_off <=
    // current_date)" for Inactive.
    if (show == TShowRows::Active)
        AppendFilterCondition(filter, QStringLiteral("(A.date_off is NULL) or (A.date_off"),
                              QStringLiteral("current_date)"), QStringLiteral(">"));
    else if (show == TShowRows::Inactive)
        AppendFilterCondition(filter, QStringLiteral("(A.date_off"), QStringLiteral("current_date)"),
                              QStringLiteral("<="));
}

void PutShownColumnsFirst(TDataTree* tree) {
    QList<TGridColumn> columns = tree->columns();
    // stable_partition keeps the relative order within the shown columns and within the hidden
    // ones; it only moves the hidden ones after the shown.
    std::stable_partition(columns.begin(), columns.end(), [](const TGridColumn& c) { return c.visible; });
    tree->setColumns(columns);
}
