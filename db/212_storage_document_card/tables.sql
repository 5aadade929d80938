-- The storage document card: the history of a document's corrections. Every
-- statement can run again: a table that exists is left as it is.
SET ROLE silva_owner;

-- One row per saved correction of a document: the head and specification as
-- they were before it, as a JSON object with the member names the card's
-- history panes read (activity_kind, basic_document_type_name,
-- basic_document_number, basic_document_date, number_machine, number_trailer,
-- employee_drive, is_accepted, operation_storages [nomenclature_name,
-- quantity, volume, transport_type, label_tag]), and the stated reason.
-- The organisations are the document's, so sender and receiver both read it.
CREATE TABLE IF NOT EXISTS silva.docs_storages_history (
    doc_storage_history_id      bigserial PRIMARY KEY,
    doc_storage_id              integer NOT NULL REFERENCES silva.docs_storages ON DELETE CASCADE,
    organization_id             integer NOT NULL REFERENCES silva.organizations,
    organization_receiver_id    integer REFERENCES silva.organizations,
    user_id                     integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    date_change                 timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    basis_making_changes_id     integer REFERENCES silva.basis_making_changes,
    basis_making_changes_number varchar(50) COLLATE "ru-RU-x-icu",
    basis_making_changes_date   date,
    log_data                    jsonb NOT NULL
);
CREATE INDEX IF NOT EXISTS docs_storages_history_doc_idx
    ON silva.docs_storages_history (doc_storage_id, date_change);

RESET ROLE;
