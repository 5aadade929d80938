-- Storages: places where harvested wood is kept (upper and lower landings,
-- intermediate and wholesale yards) of a department. Every statement can run
-- again: a table that exists is left as it is.
SET ROLE silva_owner;

CREATE TABLE IF NOT EXISTS silva.storages (
    storage_id      serial PRIMARY KEY,
    organization_id integer NOT NULL REFERENCES silva.organizations,
    department_id   integer REFERENCES silva.departments,
    storage_type_id integer NOT NULL REFERENCES silva.storage_types,
    full_name       text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name      text COLLATE "ru-RU-x-icu" NOT NULL,
    address         text COLLATE "ru-RU-x-icu",
    is_work         boolean NOT NULL DEFAULT true
);
CREATE INDEX IF NOT EXISTS storages_organization_idx ON silva.storages (organization_id);
CREATE INDEX IF NOT EXISTS storages_department_idx ON silva.storages (department_id);

RESET ROLE;
