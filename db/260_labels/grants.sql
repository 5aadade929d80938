-- Row-level security (db/README.md): a raw statement reads the labels, their
-- status history and their operations only of the session's organisations.
-- The owner's policy lets the SECURITY DEFINER functions, which check their
-- caller themselves, see and write every row.
SET ROLE silva_owner;

ALTER TABLE silva.labels ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS labels_owner ON silva.labels;
CREATE POLICY labels_owner ON silva.labels TO silva_owner USING (true) WITH CHECK (true);
DROP POLICY IF EXISTS labels_read ON silva.labels;
CREATE POLICY labels_read ON silva.labels FOR SELECT TO silva_api
    USING (silva.may_see_organization((SELECT silva.session_scope()), organization_id));

-- A label's history is read with the label: whoever sees the label sees
-- where it has been.
ALTER TABLE silva.label_status_hist ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS label_status_hist_owner ON silva.label_status_hist;
CREATE POLICY label_status_hist_owner ON silva.label_status_hist TO silva_owner USING (true) WITH CHECK (true);
DROP POLICY IF EXISTS label_status_hist_read ON silva.label_status_hist;
CREATE POLICY label_status_hist_read ON silva.label_status_hist FOR SELECT TO silva_api
    USING (silva.may_see_organization((SELECT silva.session_scope()), organization_id)
           OR labels_id IN (SELECT l.labels_id FROM silva.labels l));

ALTER TABLE silva.label_operations ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS label_operations_owner ON silva.label_operations;
CREATE POLICY label_operations_owner ON silva.label_operations TO silva_owner USING (true) WITH CHECK (true);
DROP POLICY IF EXISTS label_operations_read ON silva.label_operations;
CREATE POLICY label_operations_read ON silva.label_operations FOR SELECT TO silva_api
    USING (silva.may_see_organization((SELECT silva.session_scope()), organization_id)
           OR labels_id IN (SELECT l.labels_id FROM silva.labels l));

RESET ROLE;
