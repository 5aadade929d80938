-- The main window's poll for newly arrived storage documents.
SET ROLE silva_owner;

-- Storage documents addressed to an organisation, as the alarm of the main
-- window sees them. The storage documents work owns this table: its saving
-- functions add a row when a document is sent to another organisation (and
-- may replace the table by a view over the documents with the same columns).
-- Until then only the demo fills it.
CREATE TABLE IF NOT EXISTS silva.doc_arrivals (
    doc_arrival_id  bigserial PRIMARY KEY,
    -- The settings key that remembers the last such document the user saw.
    type_doc        text NOT NULL DEFAULT 'LastDocStorageId',
    doc_id          integer NOT NULL,
    organization_id integer NOT NULL REFERENCES silva.organizations,
    doc_number      text NOT NULL DEFAULT '',
    doc_date        date NOT NULL DEFAULT current_date,
    doc_caption     text COLLATE "ru-RU-x-icu" NOT NULL DEFAULT '',
    UNIQUE (type_doc, doc_id)
);
CREATE INDEX IF NOT EXISTS doc_arrivals_org_idx ON silva.doc_arrivals (organization_id, type_doc, doc_id);

RESET ROLE;
