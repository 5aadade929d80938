/*
 * Builds the user filter's value list and cuts departments_get rows down to one per organisation
 * before they appear in a lookup editor. KeepFirstRowPerValue deletes the later duplicates in
 * place, and ShowOrganizationRows runs it before handing the rows to SetLookupRows.
 */
#include "uLabelLookups.h"

#include "TClientDataSet.h"
#include "ufmBaseGrid.h"

#include <QSet>

QString LabelUsersValues(const QVariant& organizationId) {
    // Two values joined by "~", in the order of LabelUsersFields: the organization id, then
    // current_date.
    return organizationId.toString() + QStringLiteral("~current_date");
}

void KeepFirstRowPerValue(TClientDataSet* rows, const QString& field) {
    // A null set, an inactive one, or one without the field is left untouched.
    if (!rows || !rows->Active() || !rows->FindField(field))
        return;
    const int column = rows->FieldDefs().IndexOf(field);
    QSet<QString> seen;
    QList<int> doubles;
    for (int r = 0; r < rows->RecordCount(); ++r) {
        const QString value = rows->CellValue(r, column).toString();
        if (seen.contains(value))
            doubles.prepend(r);
        else
            seen.insert(value);
    }
    for (const int r : std::as_const(doubles)) {
        rows->MoveTo(r);
        rows->Delete();
    }
    // After the deletes the cursor goes back to the first row.
    if (!rows->IsEmpty())
        rows->First();
}

void ShowOrganizationRows(TLookupComboBox* editor, TDataSetModel* model, TClientDataSet* rows) {
    KeepFirstRowPerValue(rows, QStringLiteral("organization_id"));
    TfmBaseGrid::SetLookupRows(editor, model, rows, QStringLiteral("organization_id"),
                               QStringLiteral("organization_name"),
                               {QStringLiteral("organization_name"), QStringLiteral("unp")},
                               {QStringLiteral("Организация"), QStringLiteral("УНП")});
}
