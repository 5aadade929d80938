-- The register of released program versions: what the update check compares
-- the running program with, and what the version control forms publish.
SET ROLE silva_owner;

-- One released version of one kind of application. The table's row type is
-- also the typed null the client passes as the last parameter of
-- application_versions_get ("~NULL::silva.application_versions").
CREATE TABLE IF NOT EXISTS silva.application_versions (
    application_version_id serial PRIMARY KEY,
    -- Product and file version: four numbers joined by ".", compared as text
    -- with the running program's.
    number_version         text NOT NULL CHECK (number_version ~ '^[0-9]{1,3}(\.[0-9]{1,3}){3}$'),
    number_build           text NOT NULL CHECK (number_build ~ '^[0-9]{1,3}(\.[0-9]{1,3}){3}$'),
    file_name              text NOT NULL CHECK (file_name ~ '^[A-Za-z0-9_][A-Za-z0-9._-]{0,127}$'),
    url_file               text NOT NULL CHECK (url_file ~* '^https?://[^[:space:]]+$'),
    application_type_id    integer NOT NULL REFERENCES silva.application_types,
    date_release           date NOT NULL,
    user_create_id         integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    date_create            timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    user_update_id         integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    date_update            timestamp(0)
);
CREATE INDEX IF NOT EXISTS application_versions_current_idx
    ON silva.application_versions (application_type_id, date_release DESC, application_version_id DESC);

-- Who may publish releases: the right to add records in the version control

RESET ROLE;
