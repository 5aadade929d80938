-- The wall of raw reads: what the policies of the tables that hold an
-- organisation's data or personal data ask (their grants.sql), and the users
-- view, which reads the closed accounts table for the session.
--
-- A policy reads the session once per statement and asks per row:
--
--     USING (silva.may_see_organization((SELECT silva.session_scope()), organization_id))
--
-- The sub-select runs once (an init plan); the per-row question is one array
-- operator on its result, inlined into the statement. That is why the helpers
-- name their scope argument once: PostgreSQL inlines an SQL function only
-- when an argument holding a sub-select is used once, and a call per row
-- costs some fifteen times as much. For the same reason they carry no SET
-- clause (which also stops inlining); they name nothing a schema could shadow.
SET ROLE silva_owner;

-- The scope of the request's session. The user comes from the session token
-- the opening of the request set (silva.token): a statement can set that
-- setting too, but only to a token it already holds. silva.user_id, which a
-- statement could set to anyone, is only compared: a request whose user
-- setting no longer matches its token has tampered with its session and is
-- refused. Outside a live session the lists are empty, so a policy admits
-- nothing.
CREATE OR REPLACE FUNCTION silva.session_scope()
    RETURNS silva.session_scope
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    s       silva.session_scope;
    v_named text := nullif(current_setting('silva.user_id', true), '');
BEGIN
    s.user_id := silva_auth.token_user_id(current_setting('silva.token', true));
    IF v_named IS DISTINCT FROM s.user_id::text AND v_named IS NOT NULL THEN
        RAISE EXCEPTION 'Параметры сеанса изменены запросом. Запрос отклонён.' USING ERRCODE = '42501';
    END IF;
    s.organizations := '{}';
    s.users := '{}';
    IF s.user_id IS NULL THEN
        RETURN s;
    END IF;
    SELECT e.organization_id, d.level_parent
      INTO s.organization_id, s.level_parent
      FROM silva_auth.user_accounts u
      JOIN silva.employees e ON e.employee_id = u.employee_id
      LEFT JOIN silva.departments d ON d.department_id = e.department_id
     WHERE u.user_id = s.user_id;
    IF s.level_parent = 1 THEN
        s.organizations := '{0}';
        s.users := '{0}';
    ELSE
        s.organizations := ARRAY(SELECT o FROM silva.user_organizations(s.user_id) o ORDER BY o);
        s.users := ARRAY[s.user_id];
    END IF;
    RETURN s;
END
$$;

-- May the session see rows of organisation p_organization_id: the head level
-- sees every organisation, everyone else his own and those below it (as the
-- guard lets him write them, see user_organizations). A row of no
-- organisation is the head level's only.
CREATE OR REPLACE FUNCTION silva.may_see_organization(p_scope silva.session_scope, p_organization_id integer)
    RETURNS boolean
    LANGUAGE sql IMMUTABLE
AS $$
    SELECT coalesce(p_scope.organizations && ARRAY[0, p_organization_id], false)
$$;

-- May the session see rows of user p_user_id: his own; the head level every
-- user's.
CREATE OR REPLACE FUNCTION silva.may_see_user(p_scope silva.session_scope, p_user_id integer)
    RETURNS boolean
    LANGUAGE sql IMMUTABLE
AS $$
    SELECT coalesce(p_scope.users && ARRAY[0, p_user_id], false)
$$;

-- The accounts without their password digests, as far as the session may see
-- them (may_see_user): the table lives in the closed schema, so this view is
-- its only road and filters itself; security_barrier keeps a statement's own
-- conditions from running on rows the view hides (a division by zero would
-- tell that a hidden login exists). token_id is the token of the request's
-- own session on the row of its own user and NULL everywhere else, so
-- "WHERE u.token_id = '<my token>'" finds the caller and nobody can read a
-- token they do not already hold. Two sessions of one user each see their own.
CREATE OR REPLACE VIEW silva.users WITH (security_barrier = true) AS
SELECT u.user_id,
       u.login,
       u.employee_id,
       u.is_blocked,
       u.date_begin,
       u.date_end,
       u.first_activity_date,
       u.last_activity_date,
       CASE WHEN u.user_id = s.user_id THEN current_setting('silva.token', true) END AS token_id
  FROM silva_auth.user_accounts u
 CROSS JOIN LATERAL silva.session_scope() s
 WHERE silva.may_see_user(s, u.user_id);

RESET ROLE;
