-- Row-level security (db/README.md): a document's vehicles are read by a raw
-- statement by whoever may read the document, its sender's organisation and
-- its receiver's.
SET ROLE silva_owner;

ALTER TABLE silva.doc_storage_machines ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS doc_storage_machines_owner ON silva.doc_storage_machines;
CREATE POLICY doc_storage_machines_owner ON silva.doc_storage_machines TO silva_owner USING (true) WITH CHECK (true);
DROP POLICY IF EXISTS doc_storage_machines_read ON silva.doc_storage_machines;
-- The sub-select reads the documents under their own policy: a receiver sees
-- the vehicles of what is sent to him.
CREATE POLICY doc_storage_machines_read ON silva.doc_storage_machines FOR SELECT TO silva_api
    USING (silva.may_see_organization((SELECT silva.session_scope()), organization_id)
           OR doc_storage_id IN (SELECT d.doc_storage_id FROM silva.docs_storages d));

RESET ROLE;
