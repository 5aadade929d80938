#pragma once

// A condition over the rows of a result set held in memory, written as the forms write their
// list conditions: comparisons (=, <>, !=, <, <=, >, >=), IN and NOT IN lists, IS [NOT] NULL,
// AND, OR, NOT and parentheses, e.g. "(length_value >= 2 AND length_value <= 6.5) and
// wood_class_id in (3,5,0)". Names are fields of the row; texts are in single quotes (a doubled
// quote inside is one quote); keywords are case-insensitive. A number compares as a number
// with a field whose value reads as one, anything else compares as text without case; a NULL
// (or missing) field satisfies no comparison, as in SQL.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QAbstractItemModel;

class TRowFilter {
public:
    // The value of a field of the row being tested; an invalid QVariant for a missing field.
    using TFieldValue = std::function<QVariant(const QString& field)>;

    TRowFilter() = default;
    // An empty text parses to the filter that keeps every row. On a syntax error the filter is
    // invalid and Error() tells where.
    static TRowFilter Parse(const QString& text);

    bool IsValid() const { return FError.isEmpty(); }
    bool IsEmpty() const { return !FRoot; }
    const QString& Error() const { return FError; }
    // The field names the condition reads, lower case, each once.
    const QStringList& Fields() const { return FFields; }

    bool Matches(const TFieldValue& value) const;
    // The test of a row of a flat model whose horizontal header names its fields; the columns
    // are looked up once. The model must outlive the predicate.
    std::function<bool(int row)> RowPredicate(const QAbstractItemModel& model) const;

    struct Node;

private:
    std::shared_ptr<const Node> FRoot;
    QString FError;
    QStringList FFields;
};
