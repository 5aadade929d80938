/*
 * Parses the fields-list blocks of a book description into TSpravField rows and builds the book's
 * grid columns, grouping fields and sort fields from them. LoadFieldsList merges rows by name
 * across every fields-list block and orders them by orderid. BuildColumns, GroupFields and
 * SortFields only read the rows, so they reflect the last successful load. A lookup field becomes
 * two columns; the second is bound to the name field that SpravLookupNameField builds.
 */
#include "ufmSpravFields.h"

#include <QDomDocument>
#include <QDomElement>

#include <algorithm>

namespace {

// readonly, visible and group of this editor: on only for the exact text "True".
bool ExactTrue(const QString& text) {
    return text == QLatin1String("True");
}

// Surrounding spaces are ignored: " 3 " gives 3, while "" or "abc" gives no value.
std::optional<int> OptionalInt(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// orderid, sort, size and width keep their current value when the attribute is absent; every other
// property is overwritten, so an absent title or listsource becomes empty on each read.
void ReadField(const QDomElement& e, int position, TSpravField& f) {
    if (e.hasAttribute(QStringLiteral("orderid")))
        f.orderid = OptionalInt(e.attribute(QStringLiteral("orderid"))).value_or(position);
    if (e.hasAttribute(QStringLiteral("sort"))) {
        // A word such as "asc" still asks for sorting; it simply comes first.
        const QString sort = e.attribute(QStringLiteral("sort")).trimmed();
        // "2" gives 2, "asc" gives 0, and an empty or blank attribute turns sorting off.
        f.Sort = sort.isEmpty() ? std::nullopt : std::optional<int>(OptionalInt(sort).value_or(0));
    }
    if (e.hasAttribute(QStringLiteral("size")))
        f.Size = OptionalInt(e.attribute(QStringLiteral("size"))).value_or(f.Size);
    if (e.hasAttribute(QStringLiteral("width")))
        f.width = OptionalInt(e.attribute(QStringLiteral("width"))).value_or(0);
    f.Title = e.attribute(QStringLiteral("title"));
    f.ListSource = e.attribute(QStringLiteral("listsource"));
    f.ListKey = e.attribute(QStringLiteral("listkey"));
    f.ListField = e.attribute(QStringLiteral("listfield"));
    f.PropertyEdit = e.attribute(QStringLiteral("propertyedit"));
    f.DataType = e.attribute(QStringLiteral("datatype"));
    f.ReadOnly = ExactTrue(e.attribute(QStringLiteral("readonly")));
    f.group = ExactTrue(e.attribute(QStringLiteral("group")));
    // Visibility alone is read without regard to case: descriptions written with "true" would
    // otherwise open as a grid without a single column.
    const QString visible = e.attribute(QStringLiteral("visible"), QStringLiteral("True"));
    f.Visible = visible.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString SpravLookupNameField(const QString& fieldName) {
    return fieldName + QStringLiteral("__name");
}

bool TSpravFields::LoadFieldsList(const QString& xml) {
    QDomDocument doc;
    if (!doc.setContent(xml))
        return false;
    const QDomElement root = doc.documentElement();
    for (QDomElement list = root.firstChildElement(QStringLiteral("fields-list")); !list.isNull();
         list = list.nextSiblingElement(QStringLiteral("fields-list"))) {
        // The position counts every child element of the block, whatever its tag, and starts again
        // at 0 in each block.
        int position = 0;
        for (QDomElement e = list.firstChildElement(); !e.isNull(); e = e.nextSiblingElement(), ++position) {
            const QString name = e.attribute(QStringLiteral("name"));
            // Rows are matched by name case-sensitively here, while Find matches without regard to
            // case.
            auto it = std::find_if(FRows.begin(), FRows.end(),
                                   [&name](const TSpravField& f) { return f.FieldName == name; });
            if (it == FRows.end()) {
                TSpravField f;
                f.FieldName = name;
                f.orderid = position;
                FRows.append(f);
                it = FRows.end() - 1;
            }
            ReadField(e, position, *it);
        }
    }
    // The sort is stable, so equal orderids keep their first-seen order: A(0) and B(1) in one
    // block followed by C(0) in a later block end up as A, C, B.
    std::stable_sort(FRows.begin(), FRows.end(),
                     [](const TSpravField& a, const TSpravField& b) { return a.orderid < b.orderid; });
    return true;
}

const TSpravField* TSpravFields::Find(const QString& fieldName) const {
    for (const TSpravField& f : FRows)
        if (f.FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

QList<TGridColumn> TSpravFields::BuildColumns() const {
    QList<TGridColumn> out;
    for (const TSpravField& f : FRows) {
        TGridColumn c;
        c.fieldName = f.FieldName;
        c.caption = f.Title;
        c.visible = f.Visible;
        c.readOnly = f.ReadOnly;
        // A zero or negative width becomes 0.
        c.width = f.width > 0 ? f.width : 0;
        if (f.ListSource.isEmpty()) {
            out.append(c);
            continue;
        }
        c.caption = f.Title + QStringLiteral(" - код");
        // The code column is always 90 pixels wide; the field's own width goes to the name column.
        c.width = 90;
        out.append(c);
        TGridColumn name;
        name.fieldName = SpravLookupNameField(f.FieldName);
        name.caption = f.Title + QStringLiteral(" - наименование");
        name.visible = f.Visible;
        name.readOnly = f.ReadOnly;
        name.width = f.width > 0 ? f.width : 0;
        name.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        out.append(name);
    }
    return out;
}

QStringList TSpravFields::GroupFields() const {
    QStringList out;
    for (const TSpravField& f : FRows)
        if (f.group)
            out << f.FieldName;
    return out;
}

QList<QPair<int, QString>> TSpravFields::SortFields() const {
    QList<QPair<int, QString>> out;
    for (const TSpravField& f : FRows)
        if (f.Sort)
            out.append({*f.Sort, f.FieldName});
    // Equal sort indexes keep orderid order, so a field sorted with "asc" (index 0) comes before
    // one with index 1.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}
