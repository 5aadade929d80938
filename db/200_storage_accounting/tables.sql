-- Storage accounting: the people of a storage, its founding act and
-- breakdown links, wood documents and cutting areas in their first shape,
-- nomenclature, storage documents with their signed operations, balance dates
-- and balance corrections, and the analytics that group storages. Stock is
-- never stored: it is the sum of the signed operations up to a date. Every
-- statement can run again: a table that exists is left as it is.
SET ROLE silva_owner;

-- Small classifiers by code ("storage_act_type": kinds of founding acts).
CREATE TABLE IF NOT EXISTS silva.classifier_values (
    classifier_value_id serial PRIMARY KEY,
    classifier_code     text NOT NULL,
    full_name           text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name          text COLLATE "ru-RU-x-icu" NOT NULL,
    is_active           boolean NOT NULL DEFAULT true
);
CREATE INDEX IF NOT EXISTS classifier_values_code_idx ON silva.classifier_values (classifier_code);

-- Wood documents (felling permits), the columns the storage forms read.
CREATE TABLE IF NOT EXISTS silva.wooddocs (
    wooddoc_id      serial PRIMARY KEY,
    organization_id integer NOT NULL REFERENCES silva.organizations,
    department_id   integer REFERENCES silva.departments,
    wooddoc_type_id integer REFERENCES silva.wooddoc_types,
    number_wooddoc  text COLLATE "ru-RU-x-icu" NOT NULL,
    date_wooddoc    date NOT NULL,
    fio_wood_use    text COLLATE "ru-RU-x-icu",
    felling_type_id integer REFERENCES silva.felling_types
);
CREATE INDEX IF NOT EXISTS wooddocs_organization_idx ON silva.wooddocs (organization_id);

-- Cutting areas of a wood document, with the organisations working there.
CREATE TABLE IF NOT EXISTS silva.cutting_areas (
    cutting_area_id     serial PRIMARY KEY,
    wooddoc_id          integer REFERENCES silva.wooddocs,
    organization_id     integer NOT NULL REFERENCES silva.organizations,
    department_id       integer REFERENCES silva.departments,
    number_quarter      text COLLATE "ru-RU-x-icu" NOT NULL,
    number_taxation     text COLLATE "ru-RU-x-icu" NOT NULL,
    number_cutting_area text COLLATE "ru-RU-x-icu" NOT NULL,
    area_ha             numeric(10, 2)
);
CREATE INDEX IF NOT EXISTS cutting_areas_wooddoc_idx ON silva.cutting_areas (wooddoc_id);
CREATE INDEX IF NOT EXISTS cutting_areas_organization_idx ON silva.cutting_areas (organization_id);

CREATE TABLE IF NOT EXISTS silva.cutting_area_organizations (
    cutting_area_organization_id serial PRIMARY KEY,
    cutting_area_id              integer NOT NULL REFERENCES silva.cutting_areas ON DELETE CASCADE,
    organization_id              integer NOT NULL REFERENCES silva.organizations,
    is_felling                   boolean NOT NULL DEFAULT false,
    is_shipping                  boolean NOT NULL DEFAULT false,
    UNIQUE (cutting_area_id, organization_id)
);

DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conname = 'storages_cutting_area_fk') THEN
        ALTER TABLE silva.storages ADD CONSTRAINT storages_cutting_area_fk
            FOREIGN KEY (cutting_area_id) REFERENCES silva.cutting_areas;
    END IF;
END
$$;

-- The responsible persons of a storage. organization_id is the storage's,
-- so that a person of a contractor is seen by the storage's organisation.
CREATE TABLE IF NOT EXISTS silva.storage_employees (
    storage_employee_id serial PRIMARY KEY,
    storage_id          integer NOT NULL REFERENCES silva.storages ON DELETE CASCADE,
    organization_id     integer NOT NULL REFERENCES silva.organizations,
    employee_id         integer NOT NULL REFERENCES silva.employees,
    is_work             boolean NOT NULL DEFAULT true,
    is_mol              boolean NOT NULL DEFAULT false,
    is_uchet            boolean NOT NULL DEFAULT false,
    is_otpusk           boolean NOT NULL DEFAULT false,
    date_start          date NOT NULL,
    date_end            date,
    CHECK (date_end IS NULL OR date_end >= date_start),
    -- A person is on a storage once.
    UNIQUE (storage_id, employee_id)
);
CREATE INDEX IF NOT EXISTS storage_employees_employee_idx ON silva.storage_employees (employee_id);

-- The founding act of a storage of type 12.
CREATE TABLE IF NOT EXISTS silva.storage_acts (
    storage_act_id  serial PRIMARY KEY,
    storage_id      integer NOT NULL UNIQUE REFERENCES silva.storages ON DELETE CASCADE,
    organization_id integer NOT NULL REFERENCES silva.organizations,
    act_type_id     integer NOT NULL REFERENCES silva.classifier_values,
    act_number      text COLLATE "ru-RU-x-icu",
    act_date        date NOT NULL
);

-- Nomenclature: one kind of wood by species, assortment, length, diameter and
-- grade.
CREATE TABLE IF NOT EXISTS silva.nomenclature (
    nomenclature_id             serial PRIMARY KEY,
    wood_group_type_id          integer NOT NULL REFERENCES silva.wood_group_types,
    wood_class_id               integer NOT NULL REFERENCES silva.wood_classes,
    length_id                   integer REFERENCES silva.lengths,
    wood_diam_id                integer REFERENCES silva.wood_diams,
    wood_sort_id                integer REFERENCES silva.wood_sorts,
    determining_volume_metod_id integer REFERENCES silva.determining_volume_metods,
    full_name                   text COLLATE "ru-RU-x-icu" NOT NULL
);

-- Storage documents. storage_leave_id is the storage of the operation,
-- storage_posting_id the counterparty storage; organization_id the sender,
-- organization_receiver_id the receiver: both see the document.
CREATE TABLE IF NOT EXISTS silva.docs_storages (
    doc_storage_id                 serial PRIMARY KEY,
    doc_storage_type_id            integer NOT NULL REFERENCES silva.doc_storage_types,
    doc_storage_status_id          integer REFERENCES silva.doc_storage_statuses,
    number_doc                     text COLLATE "ru-RU-x-icu" NOT NULL,
    date_doc                       date NOT NULL,
    storage_leave_id               integer NOT NULL REFERENCES silva.storages,
    storage_posting_id             integer REFERENCES silva.storages,
    organization_id                integer NOT NULL REFERENCES silva.organizations,
    organization_receiver_id       integer REFERENCES silva.organizations,
    organization_shipper_id        integer REFERENCES silva.organizations,
    organization_trans_customer_id integer REFERENCES silva.organizations,
    machine_id                     integer,
    number_machine                 text COLLATE "ru-RU-x-icu",
    wooddoc_id                     integer REFERENCES silva.wooddocs,
    note                           text COLLATE "ru-RU-x-icu"
);
CREATE INDEX IF NOT EXISTS docs_storages_leave_idx ON silva.docs_storages (storage_leave_id, date_doc);
CREATE INDEX IF NOT EXISTS docs_storages_posting_idx ON silva.docs_storages (storage_posting_id, date_doc);
CREATE INDEX IF NOT EXISTS docs_storages_shipper_idx ON silva.docs_storages (organization_shipper_id);

-- The signed movements of a document: +1 comes into the storage, -1 leaves
-- it. The stock of a storage on a date is their sum up to that date.
CREATE TABLE IF NOT EXISTS silva.operations_storages (
    operation_storage_id bigserial PRIMARY KEY,
    doc_storage_id       integer NOT NULL REFERENCES silva.docs_storages ON DELETE CASCADE,
    storage_id           integer NOT NULL REFERENCES silva.storages,
    organization_id      integer NOT NULL REFERENCES silva.organizations,
    date_operation       date NOT NULL,
    sign                 smallint NOT NULL CHECK (sign IN (-1, 1)),
    nomenclature_id      integer NOT NULL REFERENCES silva.nomenclature,
    quantity_pcs         numeric(12, 0) NOT NULL DEFAULT 0 CHECK (quantity_pcs >= 0),
    volume_m3            numeric(14, 3) NOT NULL CHECK (volume_m3 >= 0)
);
-- The stock query reads a storage's operations up to a date and needs
-- nothing else from the row: an index-only scan.
CREATE INDEX IF NOT EXISTS operations_storages_stock_idx
    ON silva.operations_storages (storage_id, date_operation)
    INCLUDE (nomenclature_id, sign, quantity_pcs, volume_m3);
CREATE INDEX IF NOT EXISTS operations_storages_doc_idx ON silva.operations_storages (doc_storage_id);

-- Breakdown documents linked to a breakdown storage (type 11).
CREATE TABLE IF NOT EXISTS silva.storage_crash_docs (
    storage_crash_doc_id serial PRIMARY KEY,
    storage_id           integer NOT NULL REFERENCES silva.storages ON DELETE CASCADE,
    organization_id      integer NOT NULL REFERENCES silva.organizations,
    doc_storage_id       integer NOT NULL REFERENCES silva.docs_storages,
    crash_datetime       timestamp(3) NOT NULL,
    UNIQUE (storage_id, doc_storage_id)
);

-- Dates up to which a storage's balance is drawn: documents on or before it
-- are closed.
CREATE TABLE IF NOT EXISTS silva.balance_dates_storages (
    balance_date_storage_id serial PRIMARY KEY,
    storage_id              integer NOT NULL REFERENCES silva.storages ON DELETE CASCADE,
    organization_id         integer NOT NULL REFERENCES silva.organizations,
    date_balance            date NOT NULL,
    UNIQUE (storage_id, date_balance)
);

-- Reasons of a balance correction.
CREATE TABLE IF NOT EXISTS silva.basis_making_changes (
    basis_making_change_id serial PRIMARY KEY,
    full_name              text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name             text COLLATE "ru-RU-x-icu" NOT NULL
);

-- Balance corrections: status 1 opened (the storage is blocked), 2 carried
-- out, 3 cancelled.
CREATE TABLE IF NOT EXISTS silva.balances_operations_storages_main (
    balances_operations_storages_main_id        serial PRIMARY KEY,
    storage_id                                  integer NOT NULL REFERENCES silva.storages ON DELETE CASCADE,
    organization_id                             integer NOT NULL REFERENCES silva.organizations,
    employee_id                                 integer NOT NULL REFERENCES silva.employees,
    number_doc_reason                           text COLLATE "ru-RU-x-icu" NOT NULL,
    date_doc_reason                             date NOT NULL,
    reason_id                                   integer NOT NULL REFERENCES silva.basis_making_changes,
    date_expected_balance                       timestamp(0) NOT NULL,
    balances_operations_storages_main_status_id smallint NOT NULL CHECK (balances_operations_storages_main_status_id IN (1, 2, 3)),
    user_id                                     integer NOT NULL,
    date_create                                 timestamp(0) NOT NULL DEFAULT localtimestamp(0)
);
-- At most one open correction per storage.
CREATE UNIQUE INDEX IF NOT EXISTS balances_operations_storages_main_open_idx
    ON silva.balances_operations_storages_main (storage_id)
    WHERE balances_operations_storages_main_status_id = 1;

-- Storage analytics: a named condition over the storage row by which the
-- analytic stock groups storages.
CREATE TABLE IF NOT EXISTS silva.analytics_for_storage (
    analytic_for_storage_id serial PRIMARY KEY,
    full_name               text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name              text COLLATE "ru-RU-x-icu" NOT NULL,
    code                    varchar(20),
    sql_where               text NOT NULL,
    accounting_period_id    integer NOT NULL REFERENCES silva.accounting_periods
);

-- Which storages an analytic took in, as last computed.
CREATE TABLE IF NOT EXISTS silva.storage_analytics (
    storage_analytic_id     serial PRIMARY KEY,
    storage_id              integer NOT NULL REFERENCES silva.storages,
    organization_id         integer NOT NULL REFERENCES silva.organizations,
    analytic_for_storage_id integer NOT NULL REFERENCES silva.analytics_for_storage ON DELETE CASCADE,
    date_calc               timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    UNIQUE (storage_id, analytic_for_storage_id)
);

-- The row of the stock functions (one shape for the storage, legal entity
-- and regional association levels).
DO $$
BEGIN
    IF to_regtype('silva.balances_storages_row') IS NULL THEN
        CREATE TYPE silva.balances_storages_row AS (
            storage_id                  integer,
            storage_name                text,
            organization_id             integer,
            organization_name           text,
            storage_type_name           text,
            nomenclature_id             integer,
            nomenclature_name           text,
            wood_class_id               integer,
            wood_class_name             text,
            wood_group_type_id          integer,
            wood_group_type_name        text,
            length_id                   integer,
            length_name                 text,
            wood_diam_id                integer,
            wood_diam_name              text,
            wooddiam_group_id           integer,
            wood_sort_id                integer,
            wood_sort_name              text,
            wood_product_category_id    integer,
            determining_volume_metod_id integer,
            quantity_pcs                numeric,
            volume_m3                   numeric
        );
    END IF;
END
$$;

RESET ROLE;
