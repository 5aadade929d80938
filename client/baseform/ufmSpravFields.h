#pragma once

// The fields-list of a reference book's description as the generic editor reads it (its own
// reading, not the one of the base forms: only the exact text "True" switches readonly and group
// on) and the grid columns built from it, lookup columns included.

#include "uGridTypes.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// One row of tbFields.
struct TSpravField {
    std::optional<int> Sort; // sort index; empty = not sorted
    QString FieldName;
    QString Title;
    int Size = 50;
    bool ReadOnly = false;
    bool Visible = true;
    QString ListSource;
    QString ListKey;
    QString ListField;
    int orderid = 0;
    bool group = false;
    QVariant groupValue;
    QString PropertyEdit;
    QString DataType;
    int width = 0;
};

// The second column of a lookup field shows the name of the code; it is bound to a field of this
// name that the editor's lookup model adds.
QString SpravLookupNameField(const QString& fieldName);

class TSpravFields {
public:
    // Reads the fields-list of the description into the rows (rows already there are updated by
    // name), then sorts by orderid. False when the text is not XML.
    bool LoadFieldsList(const QString& xml);
    const QList<TSpravField>& Rows() const { return FRows; }
    const TSpravField* Find(const QString& fieldName) const;
    void Clear() { FRows.clear(); }

    // The columns of the book's grid in order: one per field, and for a field with a list
    // source its code column (" - код", 90 pixels) followed by its name column (" - наименование").
    QList<TGridColumn> BuildColumns() const;
    // Grouping fields in order, and sorted fields with their sort index.
    QStringList GroupFields() const;
    QList<QPair<int, QString>> SortFields() const;

private:
    QList<TSpravField> FRows;
};
