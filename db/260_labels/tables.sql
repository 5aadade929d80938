-- Labels: numbered tags fixed to wood, registered by ranges of numbers that
-- suppliers deliver, then fixed to a department, distributed, reserved,
-- cancelled or used on a storage document. A label number has 9 or 12
-- digits; it is kept as a bigint with its length, so that "000000123" and
-- "000000000123" stay two labels and a range never mixes lengths.
SET ROLE silva_owner;

-- The package's settings, one row each.
CREATE TABLE IF NOT EXISTS silva.label_settings (
    setting_name  text PRIMARY KEY,
    setting_value text NOT NULL,
    note          text COLLATE "ru-RU-x-icu"
);
-- One range operation writes every label of it in one transaction: this
-- bounds how long it holds its locks and how much journal it writes.
INSERT INTO silva.label_settings (setting_name, setting_value, note)
VALUES ('max_range_size', '100000', 'Наибольшее число бирок в одном диапазоне')
ON CONFLICT (setting_name) DO NOTHING;

-- Who makes and delivers labels; label_supplier_code is its registration
-- number (УНП).
CREATE TABLE IF NOT EXISTS silva.label_suppliers (
    label_supplier_id     serial PRIMARY KEY,
    label_supplier_code   varchar(9) NOT NULL,
    label_supplier_name   text COLLATE "ru-RU-x-icu" NOT NULL,
    label_supplier_is_act boolean NOT NULL DEFAULT true
);

-- The number ranges a supplier is allowed to deliver.
CREATE TABLE IF NOT EXISTS silva.label_supplier_range (
    label_supplier_range_id     serial PRIMARY KEY,
    label_supplier_id           integer NOT NULL REFERENCES silva.label_suppliers,
    label_supplier_range_from   bigint NOT NULL CHECK (label_supplier_range_from BETWEEN 0 AND 999999999),
    label_supplier_range_to     bigint NOT NULL CHECK (label_supplier_range_to BETWEEN 0 AND 999999999),
    label_supplier_range_is_act boolean NOT NULL DEFAULT true,
    CHECK (label_supplier_range_from <= label_supplier_range_to)
);
CREATE INDEX IF NOT EXISTS label_supplier_range_supplier_idx ON silva.label_supplier_range (label_supplier_id);

-- Label statuses. The client gives the ids 1, 2, 3, 5, 6 their meaning
-- through the operations, so the ids are fixed rows.
CREATE TABLE IF NOT EXISTS silva.status_labels (
    status_labels_id   integer PRIMARY KEY,
    status_name        text COLLATE "ru-RU-x-icu" NOT NULL,
    status_labels_code varchar(10)
);
INSERT INTO silva.status_labels (status_labels_id, status_name, status_labels_code) VALUES
    (1, 'Зарегистрирована', 'REG'),
    (2, 'Закреплена', 'FIX'),
    (3, 'Распределена', 'DST'),
    (4, 'Использована', 'USE'),
    (5, 'Аннулирована', 'ANL'),
    (6, 'Зарезервирована', 'RSV')
ON CONFLICT (status_labels_id) DO NOTHING;

-- The labels. organization_id is whose labels they are now, department_id
-- and user_id where and with whom they are; number_doc the storage document
-- that used the label.
CREATE TABLE IF NOT EXISTS silva.labels (
    labels_id         bigserial PRIMARY KEY,
    label_number      bigint NOT NULL CHECK (label_number BETWEEN 0 AND 999999999999),
    label_length      smallint NOT NULL CHECK (label_length IN (9, 12)),
    status_labels_id  integer NOT NULL REFERENCES silva.status_labels,
    organization_id   integer NOT NULL REFERENCES silva.organizations,
    department_id     integer REFERENCES silva.departments,
    user_id           integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    label_supplier_id integer REFERENCES silva.label_suppliers,
    number_doc        text COLLATE "ru-RU-x-icu",
    date_status       date NOT NULL DEFAULT current_date,
    user_create_id    integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    date_create       timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    CHECK (label_length = 12 OR label_number <= 999999999),
    UNIQUE (label_length, label_number)
);
CREATE INDEX IF NOT EXISTS labels_organization_idx ON silva.labels (organization_id, date_status);
CREATE INDEX IF NOT EXISTS labels_number_doc_idx ON silva.labels (number_doc) WHERE number_doc IS NOT NULL;

-- Every status a label was given: who, when, the organisation and the
-- responsible user it went to, and the basis document.
CREATE TABLE IF NOT EXISTS silva.label_status_hist (
    label_status_hist_id  bigserial PRIMARY KEY,
    labels_id             bigint NOT NULL REFERENCES silva.labels ON DELETE CASCADE,
    status_labels_id      integer NOT NULL REFERENCES silva.status_labels,
    organization_id       integer NOT NULL REFERENCES silva.organizations,
    department_id         integer REFERENCES silva.departments,
    user_id               integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    basedoc_type_id       integer REFERENCES silva.classifier_values,
    basedoc_number        varchar(50) COLLATE "ru-RU-x-icu",
    basedoc_date          date,
    user_create_id        integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    date_create           timestamp(0) NOT NULL DEFAULT localtimestamp(0)
);
CREATE INDEX IF NOT EXISTS label_status_hist_label_idx ON silva.label_status_hist (labels_id, date_create);

-- What was done with a label on storage documents (its use).
CREATE TABLE IF NOT EXISTS silva.label_operations (
    label_operation_id bigserial PRIMARY KEY,
    labels_id          bigint NOT NULL REFERENCES silva.labels ON DELETE CASCADE,
    organization_id    integer NOT NULL REFERENCES silva.organizations,
    doc_storage_id     integer REFERENCES silva.docs_storages ON DELETE SET NULL,
    number_doc         text COLLATE "ru-RU-x-icu",
    operation_name     text COLLATE "ru-RU-x-icu" NOT NULL,
    date_operation     date NOT NULL DEFAULT current_date,
    user_create_id     integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    date_create        timestamp(0) NOT NULL DEFAULT localtimestamp(0)
);
CREATE INDEX IF NOT EXISTS label_operations_label_idx ON silva.label_operations (labels_id, date_operation);

-- The kinds of basis documents of a status operation, a classifier of
-- storage accounting: the operation dialog offers all but "D08", the use of
-- a label on a storage document, which no clerk enters by hand.
INSERT INTO silva.classifier_values (classifier_value_id, classifier_code, full_name, short_name, classifier_value_code)
VALUES
    (2601, 'label_status_basedoc_type', 'Приказ руководителя', 'Приказ', 'D01'),
    (2602, 'label_status_basedoc_type', 'Распоряжение', 'Распоряжение', 'D02'),
    (2603, 'label_status_basedoc_type', 'Акт списания бирок', 'Акт списания', 'D03'),
    (2604, 'label_status_basedoc_type', 'Акт о порче бирок', 'Акт о порче', 'D04'),
    (2605, 'label_status_basedoc_type', 'Акт утраты бирок', 'Акт утраты', 'D05'),
    (2606, 'label_status_basedoc_type', 'Накладная на передачу бирок', 'Накладная', 'D06'),
    (2607, 'label_status_basedoc_type', 'Служебная записка', 'Служебная записка', 'D07'),
    (2608, 'label_status_basedoc_type', 'Складской документ', 'Складской документ', 'D08')
ON CONFLICT (classifier_value_id) DO NOTHING;

RESET ROLE;
