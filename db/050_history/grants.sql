-- The journal is read through historylog_get only, which applies the
-- objects' rights: the API role cannot select from it directly (a raw "sql"
-- statement would otherwise read every entry).
SET ROLE silva_owner;

REVOKE ALL ON silva.historylog FROM silva_api;

RESET ROLE;
