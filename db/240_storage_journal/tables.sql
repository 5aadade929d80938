-- The storage journal's own tables: the actions a storage document may
-- carry out, which actions each document type has, and the checks of storage
-- documents made in the field. Every statement can run again: a table that
-- exists is left as it is.
SET ROLE silva_owner;

-- What a storage document may do to a storage (receive, dispatch, move,
-- convert...). A reference book: every user reads it.
CREATE TABLE IF NOT EXISTS silva.storage_actions (
    storage_action_id serial PRIMARY KEY,
    code              varchar(20) NOT NULL UNIQUE,
    full_name         text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name        text COLLATE "ru-RU-x-icu" NOT NULL
);

-- The actions of a document type. A type's links go with the type: they are
-- its settings, not data that uses it.
CREATE TABLE IF NOT EXISTS silva.doc_storage_type_actions (
    doc_storage_type_action_id serial PRIMARY KEY,
    doc_storage_type_id        integer NOT NULL REFERENCES silva.doc_storage_types ON DELETE CASCADE,
    storage_action_id          integer NOT NULL REFERENCES silva.storage_actions ON DELETE CASCADE,
    UNIQUE (doc_storage_type_id, storage_action_id)
);

-- A check of a storage document by an inspector, where it was made.
-- organization_id is the checked document's sender: the check is that
-- organisation's data. The document may be deleted later; the check keeps its
-- number.
CREATE TABLE IF NOT EXISTS silva.doc_storage_checks (
    doc_storage_check_id serial PRIMARY KEY,
    doc_storage_id       integer REFERENCES silva.docs_storages ON DELETE SET NULL,
    number_doc           text COLLATE "ru-RU-x-icu" NOT NULL,
    organization_id      integer NOT NULL REFERENCES silva.organizations,
    department_id        integer REFERENCES silva.departments,
    user_id              integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    date_check           timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    geo_latitude         numeric(9, 6) CHECK (geo_latitude BETWEEN -90 AND 90),
    geo_longitude        numeric(9, 6) CHECK (geo_longitude BETWEEN -180 AND 180),
    -- 1 the document matched the load, 0 it did not
    check_result         smallint NOT NULL DEFAULT 1 CHECK (check_result IN (0, 1)),
    note                 text COLLATE "ru-RU-x-icu"
);
CREATE INDEX IF NOT EXISTS doc_storage_checks_date_idx ON silva.doc_storage_checks (date_check);
CREATE INDEX IF NOT EXISTS doc_storage_checks_organization_idx
    ON silva.doc_storage_checks (organization_id, date_check);
CREATE INDEX IF NOT EXISTS doc_storage_checks_doc_idx ON silva.doc_storage_checks (doc_storage_id);

RESET ROLE;
