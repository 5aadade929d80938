#pragma once

// The card of a logged object: the table (of those not logged yet), its integer key column, the
// view that shows it, logging on or off, rights on reading, and the accounting period.

#include "ufmBaseForm.h"

#include <memory>

class QCheckBox;
class TCheckEdit;
class TDataSetModel;
class TLookupComboBox;
class TTextEdit;

class TfmHistorySettingsAdd : public TfmBaseForm {
    Q_OBJECT
public:
    explicit TfmHistorySettingsAdd(const TFormArgs& args);
    ~TfmHistorySettingsAdd() override;

    // The list's call object (its current row is the object in edit mode), the mode (0 new,
    // 1 edit) and the object key.
    void SetData(TDBData* list, int mode, const QVariant& key);
    // The key of the object: the edited one, or the saved new one.
    QVariant ObjectKey() const { return FKey; }
    // The value list of "silva.logobject_set" from the editors.
    QString ValueList() const;
    // Saves; true when the object was saved (the card then closes with OK).
    bool Save();
    // The tables that may be logged: all of silva but those logged already, except the edited one.
    static QString TablesSql(const QString& editedTable);
    static QString ColumnsSql(const QString& table);

    TLookupComboBox* cxlcbObjectLog;
    TLookupComboBox* cxlcbObjectKey;
    TTextEdit* cxbedtID;
    TTextEdit* cxbedtView;
    TCheckEdit* cxChbIsEnabled;
    TCheckEdit* cxChbIsUseRights;
    TLookupComboBox* cxlcbPeriod;
    QAction* actOk;
    QAction* actCancel;
    QAction* actPeriodClear;
    QList<QWidget*> ListRequired;

protected:
    void showEvent(QShowEvent* event) override;
    // A read-only statement ("sql" query); a seam for tests.
    virtual std::unique_ptr<TDBData> QuerySql(const QString& statement);

private:
    void CreateComponents();
    void TableChosen();
    QString EditedTable() const;

    TDBData* FList = nullptr;
    int FMode = 0;
    QVariant FKey;
    std::unique_ptr<TDBData> dbTables;
    std::unique_ptr<TDBData> dbColumns;
    std::unique_ptr<TDBData> dbPeriods;
    TDataSetModel* dsTables;
    TDataSetModel* dsColumns;
    TDataSetModel* dsPeriods;
    bool FLoading = false;
};
