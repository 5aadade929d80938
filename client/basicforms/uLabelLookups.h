#pragma once

// The organisation lookups of the label dialogs: rows of departments_get keyed by their
// organisation, one row per organisation, and the users of an organisation.

#include <QString>
#include <QVariant>

class TClientDataSet;
class TLookupComboBox;
class TDataSetModel;

// The fields and operators of the registration dialog's organisations (forestry users): those of
// level-3 departments, those with a registration number, and those of level-4 departments whose
// parent is above level 3. The sub-query is sent as the server knows it, character for character.
inline const QString LabelForestUsersFields =
    QStringLiteral("o.is_blocked <> a.is_work and a.is_work~A.organization_id");
inline const QString LabelForestUsersOperators = QStringLiteral("=~in");
inline const QString LabelForestUsersValues = QStringLiteral(
    "true~(SELECT d1.organization_id FROM departments d1 WHERE (d1.level_parent = 3 OR (o.UNP is not null or "
    "((d1.level_parent = 4 AND (SELECT d2.level_parent FROM departments d2 WHERE d2.department_id = "
    "d1.parent_id) < 3)))))");

// The user chooser's filter: users of the organisation not blocked before tomorrow.
inline const QString LabelUsersFields =
    QStringLiteral("d.organization_id~coalesce(A.date_block, current_date + interval ''1'' day)");
inline const QString LabelUsersOperators = QStringLiteral("=~>=");
QString LabelUsersValues(const QVariant& organizationId);

// Drops every row but the first of each value of field: the departments of one organisation
// make one choice.
void KeepFirstRowPerValue(TClientDataSet* rows, const QString& field);

// Shows departments_get rows in editor as organisations (key organization_id).
void ShowOrganizationRows(TLookupComboBox* editor, TDataSetModel* model, TClientDataSet* rows);
