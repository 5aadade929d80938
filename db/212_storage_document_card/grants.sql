-- Row-level security (db/README.md): the history of a document is read by
-- its sender and its receiver, as the document itself.
SET ROLE silva_owner;

ALTER TABLE silva.docs_storages_history ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS docs_storages_history_owner ON silva.docs_storages_history;
CREATE POLICY docs_storages_history_owner ON silva.docs_storages_history TO silva_owner USING (true) WITH CHECK (true);
DROP POLICY IF EXISTS docs_storages_history_read ON silva.docs_storages_history;
CREATE POLICY docs_storages_history_read ON silva.docs_storages_history FOR SELECT TO silva_api
    USING (silva.may_see_organization((SELECT silva.session_scope()), organization_id)
           OR silva.may_see_organization((SELECT silva.session_scope()), organization_receiver_id));

RESET ROLE;
