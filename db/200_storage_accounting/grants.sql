-- Row-level security (db/README.md): every table of this package that holds
-- an organisation's data is read by a raw statement only for the session's
-- organisations. A contractor working at a cutting area sees the area's row
-- of his organisation; a storage document is seen by its sender and its
-- receiver. The owner's policy lets the SECURITY DEFINER functions, which
-- check their caller themselves, see and write every row.
SET ROLE silva_owner;

ALTER TABLE silva.wooddocs ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS wooddocs_owner ON silva.wooddocs;
CREATE POLICY wooddocs_owner ON silva.wooddocs TO silva_owner USING (true) WITH CHECK (true);
DROP POLICY IF EXISTS wooddocs_read ON silva.wooddocs;
CREATE POLICY wooddocs_read ON silva.wooddocs FOR SELECT TO silva_api
    USING (silva.may_see_organization((SELECT silva.session_scope()), organization_id));

ALTER TABLE silva.cutting_areas ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS cutting_areas_owner ON silva.cutting_areas;
CREATE POLICY cutting_areas_owner ON silva.cutting_areas TO silva_owner USING (true) WITH CHECK (true);
DROP POLICY IF EXISTS cutting_areas_read ON silva.cutting_areas;
CREATE POLICY cutting_areas_read ON silva.cutting_areas FOR SELECT TO silva_api
    USING (silva.may_see_organization((SELECT silva.session_scope()), organization_id));

ALTER TABLE silva.cutting_area_organizations ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS cutting_area_organizations_owner ON silva.cutting_area_organizations;
CREATE POLICY cutting_area_organizations_owner ON silva.cutting_area_organizations TO silva_owner USING (true) WITH CHECK (true);
DROP POLICY IF EXISTS cutting_area_organizations_read ON silva.cutting_area_organizations;
CREATE POLICY cutting_area_organizations_read ON silva.cutting_area_organizations FOR SELECT TO silva_api
    USING (silva.may_see_organization((SELECT silva.session_scope()), organization_id)
           OR cutting_area_id IN (SELECT ca.cutting_area_id FROM silva.cutting_areas ca));

ALTER TABLE silva.storage_employees ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS storage_employees_owner ON silva.storage_employees;
CREATE POLICY storage_employees_owner ON silva.storage_employees TO silva_owner USING (true) WITH CHECK (true);
DROP POLICY IF EXISTS storage_employees_read ON silva.storage_employees;
CREATE POLICY storage_employees_read ON silva.storage_employees FOR SELECT TO silva_api
    USING (silva.may_see_organization((SELECT silva.session_scope()), organization_id));

ALTER TABLE silva.storage_acts ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS storage_acts_owner ON silva.storage_acts;
CREATE POLICY storage_acts_owner ON silva.storage_acts TO silva_owner USING (true) WITH CHECK (true);
DROP POLICY IF EXISTS storage_acts_read ON silva.storage_acts;
CREATE POLICY storage_acts_read ON silva.storage_acts FOR SELECT TO silva_api
    USING (silva.may_see_organization((SELECT silva.session_scope()), organization_id));

ALTER TABLE silva.docs_storages ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS docs_storages_owner ON silva.docs_storages;
CREATE POLICY docs_storages_owner ON silva.docs_storages TO silva_owner USING (true) WITH CHECK (true);
DROP POLICY IF EXISTS docs_storages_read ON silva.docs_storages;
CREATE POLICY docs_storages_read ON silva.docs_storages FOR SELECT TO silva_api
    USING (silva.may_see_organization((SELECT silva.session_scope()), organization_id)
           OR silva.may_see_organization((SELECT silva.session_scope()), organization_receiver_id));

ALTER TABLE silva.operations_storages ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS operations_storages_owner ON silva.operations_storages;
CREATE POLICY operations_storages_owner ON silva.operations_storages TO silva_owner USING (true) WITH CHECK (true);
DROP POLICY IF EXISTS operations_storages_read ON silva.operations_storages;
CREATE POLICY operations_storages_read ON silva.operations_storages FOR SELECT TO silva_api
    USING (silva.may_see_organization((SELECT silva.session_scope()), organization_id));

ALTER TABLE silva.storage_crash_docs ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS storage_crash_docs_owner ON silva.storage_crash_docs;
CREATE POLICY storage_crash_docs_owner ON silva.storage_crash_docs TO silva_owner USING (true) WITH CHECK (true);
DROP POLICY IF EXISTS storage_crash_docs_read ON silva.storage_crash_docs;
CREATE POLICY storage_crash_docs_read ON silva.storage_crash_docs FOR SELECT TO silva_api
    USING (silva.may_see_organization((SELECT silva.session_scope()), organization_id));

ALTER TABLE silva.balance_dates_storages ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS balance_dates_storages_owner ON silva.balance_dates_storages;
CREATE POLICY balance_dates_storages_owner ON silva.balance_dates_storages TO silva_owner USING (true) WITH CHECK (true);
DROP POLICY IF EXISTS balance_dates_storages_read ON silva.balance_dates_storages;
CREATE POLICY balance_dates_storages_read ON silva.balance_dates_storages FOR SELECT TO silva_api
    USING (silva.may_see_organization((SELECT silva.session_scope()), organization_id));

ALTER TABLE silva.balances_operations_storages_main ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS balances_operations_storages_main_owner ON silva.balances_operations_storages_main;
CREATE POLICY balances_operations_storages_main_owner ON silva.balances_operations_storages_main TO silva_owner USING (true) WITH CHECK (true);
DROP POLICY IF EXISTS balances_operations_storages_main_read ON silva.balances_operations_storages_main;
CREATE POLICY balances_operations_storages_main_read ON silva.balances_operations_storages_main FOR SELECT TO silva_api
    USING (silva.may_see_organization((SELECT silva.session_scope()), organization_id));

ALTER TABLE silva.storage_analytics ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS storage_analytics_owner ON silva.storage_analytics;
CREATE POLICY storage_analytics_owner ON silva.storage_analytics TO silva_owner USING (true) WITH CHECK (true);
DROP POLICY IF EXISTS storage_analytics_read ON silva.storage_analytics;
CREATE POLICY storage_analytics_read ON silva.storage_analytics FOR SELECT TO silva_api
    USING (silva.may_see_organization((SELECT silva.session_scope()), organization_id));

RESET ROLE;
