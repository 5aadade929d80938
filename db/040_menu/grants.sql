-- Row-level security (db/README.md): documents addressed to an organisation
-- are that organisation's; new_documents_get (SECURITY DEFINER) picks the
-- user's own itself.
SET ROLE silva_owner;

ALTER TABLE silva.doc_arrivals ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS doc_arrivals_owner ON silva.doc_arrivals;
CREATE POLICY doc_arrivals_owner ON silva.doc_arrivals TO silva_owner USING (true) WITH CHECK (true);
DROP POLICY IF EXISTS doc_arrivals_read ON silva.doc_arrivals;
CREATE POLICY doc_arrivals_read ON silva.doc_arrivals FOR SELECT TO silva_api
    USING (silva.may_see_organization((SELECT silva.session_scope()), organization_id));

RESET ROLE;
