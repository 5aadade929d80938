-- The vehicles of a storage document: the plates of the vehicle and its
-- trailer, the driver, where the load is discharged, the trailer's label and
-- the organisations the load travels for.
SET ROLE silva_owner;

CREATE TABLE IF NOT EXISTS silva.doc_storage_machines (
    doc_storage_machine_id         serial PRIMARY KEY,
    doc_storage_id                 integer NOT NULL REFERENCES silva.docs_storages ON DELETE CASCADE,
    -- the document's organisation, kept by doc_storage_machines_set: the row
    -- policy asks it without reading the document for every row
    organization_id                integer NOT NULL REFERENCES silva.organizations,
    -- a machine of the machines reference, when the vehicle was chosen there
    machine_id                     integer,
    number_machine                 varchar(20) COLLATE "ru-RU-x-icu",
    number_trailer                 varchar(20) COLLATE "ru-RU-x-icu",
    employee_drive_id              integer REFERENCES silva.employees,
    -- the driver as typed, when he is not among the employees
    employee_drive                 varchar(300) COLLATE "ru-RU-x-icu",
    discharge_place                varchar(300) COLLATE "ru-RU-x-icu" NOT NULL,
    label_number                   varchar(50) COLLATE "ru-RU-x-icu",
    organization_consignee_id      integer REFERENCES silva.organizations,
    -- the consignee as typed, when it is not among the organisations
    organization_consignee         varchar(300) COLLATE "ru-RU-x-icu",
    organization_shipper_id        integer REFERENCES silva.organizations,
    organization_trans_customer_id integer REFERENCES silva.organizations,
    user_create_id                 integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    date_create                    timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    user_update_id                 integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    date_update                    timestamp(0)
);
CREATE INDEX IF NOT EXISTS doc_storage_machines_doc_idx ON silva.doc_storage_machines (doc_storage_id);
CREATE INDEX IF NOT EXISTS doc_storage_machines_organization_idx ON silva.doc_storage_machines (organization_id);

RESET ROLE;
