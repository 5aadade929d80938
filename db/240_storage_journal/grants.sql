-- Row-level security (db/README.md): a check of a storage document is the
-- data of the checked document's organisation.
SET ROLE silva_owner;

ALTER TABLE silva.doc_storage_checks ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS doc_storage_checks_owner ON silva.doc_storage_checks;
CREATE POLICY doc_storage_checks_owner ON silva.doc_storage_checks TO silva_owner USING (true) WITH CHECK (true);
DROP POLICY IF EXISTS doc_storage_checks_read ON silva.doc_storage_checks;
CREATE POLICY doc_storage_checks_read ON silva.doc_storage_checks FOR SELECT TO silva_api
    USING (silva.may_see_organization((SELECT silva.session_scope()), organization_id));

RESET ROLE;
