-- The gateway's login role: the login and the opening of a request, nothing
-- else. begin_request runs with the caller's rights and asks token_session.
SET ROLE silva_owner;

GRANT USAGE ON SCHEMA silva_auth TO silva_gateway;
GRANT EXECUTE ON FUNCTION silva_auth.login(text, text, text, interval),
                          silva_auth.begin_request(text, text, text, integer),
                          silva_auth.token_session(text)
    TO silva_gateway;

RESET ROLE;

-- Row-level security (db/README.md): what a raw statement of the request role
-- reads of the core's organisation data and personal data. The owner's policy
-- lets the SECURITY DEFINER functions, which check their caller themselves,
-- see and write every row.
SET ROLE silva_owner;

-- Employees: the rows of the session's organisations.
ALTER TABLE silva.employees ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS employees_owner ON silva.employees;
CREATE POLICY employees_owner ON silva.employees TO silva_owner USING (true) WITH CHECK (true);
DROP POLICY IF EXISTS employees_read ON silva.employees;
CREATE POLICY employees_read ON silva.employees FOR SELECT TO silva_api
    USING (silva.may_see_organization((SELECT silva.session_scope()), organization_id));

-- A user's roles, group posts and activity: his own rows.
ALTER TABLE silva.user_roles ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS user_roles_owner ON silva.user_roles;
CREATE POLICY user_roles_owner ON silva.user_roles TO silva_owner USING (true) WITH CHECK (true);
DROP POLICY IF EXISTS user_roles_read ON silva.user_roles;
CREATE POLICY user_roles_read ON silva.user_roles FOR SELECT TO silva_api
    USING (silva.may_see_user((SELECT silva.session_scope()), user_id));

ALTER TABLE silva.user_group_posts ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS user_group_posts_owner ON silva.user_group_posts;
CREATE POLICY user_group_posts_owner ON silva.user_group_posts TO silva_owner USING (true) WITH CHECK (true);
DROP POLICY IF EXISTS user_group_posts_read ON silva.user_group_posts;
CREATE POLICY user_group_posts_read ON silva.user_group_posts FOR SELECT TO silva_api
    USING (silva.may_see_user((SELECT silva.session_scope()), user_id));

ALTER TABLE silva.user_audit ENABLE ROW LEVEL SECURITY, FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS user_audit_owner ON silva.user_audit;
CREATE POLICY user_audit_owner ON silva.user_audit TO silva_owner USING (true) WITH CHECK (true);
DROP POLICY IF EXISTS user_audit_read ON silva.user_audit;
CREATE POLICY user_audit_read ON silva.user_audit FOR SELECT TO silva_api
    USING (silva.may_see_user((SELECT silva.session_scope()), user_id));

RESET ROLE;
