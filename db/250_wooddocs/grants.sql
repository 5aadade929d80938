-- Row-level security (db/README.md): the links of wood documents to their
-- cutting areas are read with the document (the document's organisation),
-- the operational harvest records with the cutting area (the area's
-- organisation). The owner's policy lets the SECURITY DEFINER functions see
-- and write every row.
SET ROLE silva_owner;

ALTER TABLE silva.wooddoc_cutting_areas ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS wooddoc_cutting_areas_owner ON silva.wooddoc_cutting_areas;
CREATE POLICY wooddoc_cutting_areas_owner ON silva.wooddoc_cutting_areas TO silva_owner USING (true) WITH CHECK (true);
DROP POLICY IF EXISTS wooddoc_cutting_areas_read ON silva.wooddoc_cutting_areas;
CREATE POLICY wooddoc_cutting_areas_read ON silva.wooddoc_cutting_areas FOR SELECT TO silva_api
    USING (silva.may_see_organization((SELECT silva.session_scope()), organization_id));

ALTER TABLE silva.cutting_area_harvests ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS cutting_area_harvests_owner ON silva.cutting_area_harvests;
CREATE POLICY cutting_area_harvests_owner ON silva.cutting_area_harvests TO silva_owner USING (true) WITH CHECK (true);
DROP POLICY IF EXISTS cutting_area_harvests_read ON silva.cutting_area_harvests;
CREATE POLICY cutting_area_harvests_read ON silva.cutting_area_harvests FOR SELECT TO silva_api
    USING (silva.may_see_organization((SELECT silva.session_scope()), organization_id));

RESET ROLE;
