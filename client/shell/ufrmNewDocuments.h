#pragma once

// The list of storage documents that arrived since the user last looked: opened from the main
// window's alarm. "Принять" remembers the newest of them, so that the alarm stays quiet until
// further documents arrive.

#include "ufmBaseForm.h"

class QPushButton;
class TClientDataSet;

class TfrmNewDocuments : public TfmBaseForm {
    Q_OBJECT
public:
    explicit TfrmNewDocuments(const TFormArgs& args);
    ~TfrmNewDocuments() override;

    // The parameters of "new_documents_get": the token, the settings keys and the last ids seen,
    // each list ended by "~"; both lists empty while no id is kept (below 0).
    static QStringList QueryParams(const QString& token, int lastDocStorageId);
    // The newest "last_doc_id" of the rows whose "type_doc", trimmed, is typeDoc (without regard
    // to case); -1 when there is none.
    static int LastDocId(const TClientDataSet* rows, const QString& typeDoc);

    // Asks the server for the new documents and lists them.
    void LoadDocuments();
    // "Принять": the newest id into the settings file and memory, then closes with OK.
    void AcceptDocuments();

    TDataGrid* cxGrid;
    QPushButton* btnAccept;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int r) override;

private:
    void RememberInMemory();
};
