-- A document number is unique within its organisation: the card draws its
-- numbers from the clock, a random pair and the storage, and two cards that
-- drew the same number in the same second must not both be saved. Numbers
-- that already collide keep their text and get the document key appended,
-- so the constraint can be added to a database with data.
SET ROLE silva_owner;

UPDATE silva.docs_storages ds
   SET number_doc = ds.number_doc || '-' || ds.doc_storage_id
 WHERE EXISTS (SELECT 1 FROM silva.docs_storages o
                WHERE o.organization_id = ds.organization_id
                  AND o.number_doc = ds.number_doc
                  AND o.doc_storage_id < ds.doc_storage_id);

DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conname = 'docs_storages_number_unique') THEN
        ALTER TABLE silva.docs_storages
            ADD CONSTRAINT docs_storages_number_unique UNIQUE (organization_id, number_doc);
    END IF;
END
$$;

RESET ROLE;
