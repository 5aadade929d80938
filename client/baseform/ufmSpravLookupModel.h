#pragma once

// The rows of a reference book as its grid shows them: the columns of the dataset model, and
// after them one name column per lookup field. A name column shows the name of the field's code
// from the field's code list and, when edited, writes the chosen code into the field itself.

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

struct TSpravCodeItem {
    QString code;
    QString name;
};
using TSpravCodeList = QList<TSpravCodeItem>;

class TSpravLookupModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TSpravLookupModel(QAbstractItemModel* source, QObject* parent = nullptr);

    // A name column for fieldName (a field of the source) with its code list; a field set again
    // keeps its column and takes the new list.
    void SetLookup(const QString& fieldName, const TSpravCodeList& items);
    void ClearLookups();
    const TSpravCodeList* CodeList(const QString& fieldName) const;
    // The source column behind a column (the field itself for a name column); -1 when none.
    int SourceColumn(int column) const;
    bool IsNameColumn(int column) const { return column >= sourceColumns(); }
    QAbstractItemModel* Source() const { return FSource; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct TLookup {
        QString field;
        TSpravCodeList items;
        QHash<QString, QString> names; // code -> name
    };
    int sourceColumns() const;
    int sourceColumnOfField(const QString& field) const;
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);

    QPointer<QAbstractItemModel> FSource;
    QList<TLookup> FLookups;
};
