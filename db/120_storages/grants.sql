-- Row-level security (db/README.md): a storage is its organisation's.
SET ROLE silva_owner;

ALTER TABLE silva.storages ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS storages_owner ON silva.storages;
CREATE POLICY storages_owner ON silva.storages TO silva_owner USING (true) WITH CHECK (true);
DROP POLICY IF EXISTS storages_read ON silva.storages;
CREATE POLICY storages_read ON silva.storages FOR SELECT TO silva_api
    USING (silva.may_see_organization((SELECT silva.session_scope()), organization_id));

RESET ROLE;
