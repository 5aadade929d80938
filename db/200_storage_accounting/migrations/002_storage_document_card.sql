-- A storage document as its list and card keep it: the basis of the
-- operation, the employee who carries it out, the reason and basis of a
-- correction, the consignee, delivery and printing, and who created and last
-- changed it; an operation as the card enters it: the entry it belongs to
-- (consolidation number and rank), its label, whether it is the one shown for
-- the entry, on which transport it went and its acceptance state.
SET ROLE silva_owner;

ALTER TABLE silva.docs_storages
    ADD COLUMN IF NOT EXISTS basis_document_type_id integer REFERENCES silva.basis_document_types,
    ADD COLUMN IF NOT EXISTS basis_document_number varchar(50) COLLATE "ru-RU-x-icu",
    ADD COLUMN IF NOT EXISTS basis_document_date date,
    ADD COLUMN IF NOT EXISTS employee_id integer REFERENCES silva.employees,
    ADD COLUMN IF NOT EXISTS label_number varchar(50) COLLATE "ru-RU-x-icu",
    ADD COLUMN IF NOT EXISTS doc_storage_type_activity_id integer REFERENCES silva.doc_storage_type_activity,
    ADD COLUMN IF NOT EXISTS basis_making_changes_id integer REFERENCES silva.basis_making_changes,
    ADD COLUMN IF NOT EXISTS basis_making_changes_number varchar(50) COLLATE "ru-RU-x-icu",
    ADD COLUMN IF NOT EXISTS basis_making_changes_date date,
    ADD COLUMN IF NOT EXISTS organization_consignee_id integer REFERENCES silva.organizations,
    ADD COLUMN IF NOT EXISTS organization_consignee text COLLATE "ru-RU-x-icu",
    -- 1 a legal entity, 2 a private person
    ADD COLUMN IF NOT EXISTS consignee_type smallint NOT NULL DEFAULT 1 CHECK (consignee_type IN (1, 2)),
    -- 0 not delivered, 1 delivered
    ADD COLUMN IF NOT EXISTS delivery_status smallint NOT NULL DEFAULT 0 CHECK (delivery_status IN (0, 1)),
    ADD COLUMN IF NOT EXISTS delivery_datetime timestamp(3),
    -- when the document was printed for sending; the list filters by its day
    ADD COLUMN IF NOT EXISTS print_time timestamp(0),
    ADD COLUMN IF NOT EXISTS user_create_id integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    ADD COLUMN IF NOT EXISTS date_create timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    ADD COLUMN IF NOT EXISTS user_update_id integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    ADD COLUMN IF NOT EXISTS date_update timestamp(0);
CREATE INDEX IF NOT EXISTS docs_storages_number_idx ON silva.docs_storages (number_doc);
CREATE INDEX IF NOT EXISTS docs_storages_receiver_idx ON silva.docs_storages (organization_receiver_id, date_doc);

ALTER TABLE silva.operations_storages
    -- the operations one entry of the card produced share it
    ADD COLUMN IF NOT EXISTS consolidation_operation_id integer,
    ADD COLUMN IF NOT EXISTS rank integer NOT NULL DEFAULT 0,
    ADD COLUMN IF NOT EXISTS number_tag varchar(50) COLLATE "ru-RU-x-icu",
    -- 1 the operation shown for its entry, 0 an auxiliary one
    ADD COLUMN IF NOT EXISTS operation_visible smallint NOT NULL DEFAULT 1 CHECK (operation_visible IN (0, 1)),
    -- 1 vehicle, 2 trailer, NULL none
    ADD COLUMN IF NOT EXISTS transport_type smallint CHECK (transport_type IN (1, 2)),
    ADD COLUMN IF NOT EXISTS storage_employee_id integer REFERENCES silva.employees,
    ADD COLUMN IF NOT EXISTS acceptance_status smallint NOT NULL DEFAULT 0,
    ADD COLUMN IF NOT EXISTS user_create_id integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    ADD COLUMN IF NOT EXISTS date_create timestamp(0) NOT NULL DEFAULT localtimestamp(0);
CREATE INDEX IF NOT EXISTS operations_storages_consolidation_idx
    ON silva.operations_storages (doc_storage_id, consolidation_operation_id);

RESET ROLE;
