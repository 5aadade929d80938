#pragma once

// The change journal: as a tab page, the changes one user made over a period (at most a month),
// optionally of one logged object and one kind of operation; as a modal window (ShowHistory of
// the base card), the changes of one record. The recorded data of the current entry is shown in
// full under the grid.

#include "ufmBaseGridFilterDep.h"

#include <QDate>
#include <QHash>

#include <memory>

class QSplitter;
class TDateEdit;
class TMemo;

class TfmHistoryLog : public TfmBaseGridFilterDep {
    Q_OBJECT
public:
    explicit TfmHistoryLog(const TFormArgs& args);
    ~TfmHistoryLog() override;

    // The history of the record key of the table that head describes; Cancel without showing
    // anything when the table is not a logged object.
    int ShowModal(const TFormInfo& head, const QVariant& key);
    // ShowHistory of the base card sets the head as properties before exec: exec then means
    // ShowModal with them.
    int exec() override;

    // The refusal of the filter of the tab page, or an empty text when it may load.
    static QString CheckHistoryFilter(bool userChosen, const QDate& from, const QDate& to);
    // The recorded data with the field name that leads each line ("bank_id: 5",
    // "address: a -> b") replaced by its caption in captions (field name -> caption); lines
    // of other shapes and fields without a caption stay as they are.
    static QString CaptionRecordData(const QString& text, const QHash<QString, QString>& captions);
    // The captions the descriptions of the user's forms give the fields of a table.
    QHash<QString, QString> FieldCaptions(const QString& tableName) const;
    // The logged object of a table name ("silva." in front or not, any case); null when none.
    QVariant FindLogObject(const QString& tableName) const;
    void LoadHistory();
    // Empties the user and reloads the users of the chosen department.
    void LoadDepartmentUsers();

    TLookupComboBox* lcbLogobject;
    TLookupComboBox* lcbUser;
    TLookupComboBox* lcbOper;
    TDateEdit* cxdeBegin;
    TDateEdit* cxdeEnd;
    TMemo* cxmdHistoryDetail;
    QSplitter* cxSplData;

protected:
    void ApplyFilter() override;
    void showEvent(QShowEvent* event) override;
    // The list calls; seams for special journals.
    virtual std::unique_ptr<TDBData> CallList(const QString& funcName, const QStringList& params);

private:
    void CreateFilterEditors();
    void BuildColumns();
    void ShowCurrentDetail();
    void LoadJournal(const QStringList& params);
    QLabel* AddLookup(TLookupComboBox*& editor, TDataSetModel*& model, const QString& name,
                      const QString& caption, const QString& hint, const QString& key,
                      const QStringList& columns, const QStringList& heads);

    // Captions per table, read once from the form settings.
    mutable QHash<QString, QHash<QString, QString>> FCaptions;
    QVariant FIdRec;
    QVariant fIdLogObj;
    std::unique_ptr<TDBData> dbLogobject;
    std::unique_ptr<TDBData> dbUser;
    std::unique_ptr<TDBData> dbOper;
    TDataSetModel* dsLogobject = nullptr;
    TDataSetModel* dsUser = nullptr;
    TDataSetModel* dsOper = nullptr;
    QLabel* FUserLabel = nullptr;
    bool FInModal = false;
    QList<QMetaObject::Connection> FConnections;
};
