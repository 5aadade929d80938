-- The journal is read through historylog_get only, which applies the
-- objects' rights: the API role cannot select from it directly (a raw "sql"
-- statement would otherwise read every entry).
SET ROLE silva_owner;

REVOKE ALL ON silva.historylog FROM silva_api;

-- Row-level security (db/README.md) behind the revoke all the same: should
-- the request role ever be given the table, it reads only its user's own
-- entries. historylog_get (SECURITY DEFINER) reads across organisations.
ALTER TABLE silva.historylog ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS historylog_owner ON silva.historylog;
CREATE POLICY historylog_owner ON silva.historylog TO silva_owner USING (true) WITH CHECK (true);
DROP POLICY IF EXISTS historylog_read ON silva.historylog;
CREATE POLICY historylog_read ON silva.historylog FOR SELECT TO silva_api
    USING (silva.may_see_user((SELECT silva.session_scope()), user_id));

RESET ROLE;
