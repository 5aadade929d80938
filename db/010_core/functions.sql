-- Login, sessions and the opening of a request; the session's user, the
-- user's record and rights in forms; form descriptions.
--
-- Functions that must keep transaction-local settings made inside them
-- (begin_request) have neither SECURITY DEFINER nor a SET clause: either would
-- undo those settings when the function returns.
--
-- API functions that touch data they do not return are SECURITY DEFINER with
-- a fixed search path, and find their user from the session token they are
-- given, never from a setting a statement could change.
SET ROLE silva_owner;

-- The account and user name behind a live session token, or no row. Blocked
-- and expired accounts have no live sessions.
CREATE OR REPLACE FUNCTION silva_auth.token_session(p_token text)
    RETURNS TABLE (user_id integer, login text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT u.user_id, u.login
      FROM silva_auth.sessions s
      JOIN silva_auth.user_accounts u ON u.user_id = s.user_id
     WHERE s.token_hash = silva_ext.digest(p_token, 'sha256')
       AND s.ended_at IS NULL
       AND s.expires_at > now()
       AND NOT u.is_blocked
       AND u.date_begin <= current_date
       AND (u.date_end IS NULL OR u.date_end >= current_date)
$$;

CREATE OR REPLACE FUNCTION silva_auth.token_user_id(p_token text)
    RETURNS integer
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT user_id FROM silva_auth.token_session(p_token)
$$;

-- Delay before the next attempt after `failures` failed logins in a row: none
-- for the first `free` ones, then 1 s doubling up to 15 minutes.
CREATE OR REPLACE FUNCTION silva_auth.lock_delay(failures integer, free integer)
    RETURNS interval
    LANGUAGE sql IMMUTABLE
AS $$
    SELECT CASE WHEN failures <= free THEN NULL
                ELSE make_interval(secs => least(power(2, least(failures - free - 1, 20)), 900))
           END
$$;

CREATE OR REPLACE FUNCTION silva_auth.note_failure(p_kind text, p_key text, p_free integer)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_failures integer;
BEGIN
    -- A quiet hour forgives earlier failures.
    INSERT INTO silva_auth.login_failures AS f (kind, key, failures, last_failure)
    VALUES (p_kind, p_key, 1, now())
    ON CONFLICT (kind, key) DO UPDATE
        SET failures = CASE WHEN f.last_failure < now() - interval '1 hour' THEN 1 ELSE f.failures + 1 END,
            last_failure = now()
    RETURNING failures INTO v_failures;

    UPDATE silva_auth.login_failures
       SET locked_until = now() + silva_auth.lock_delay(v_failures, p_free)
     WHERE kind = p_kind AND key = p_key;
END
$$;

-- Login: the user name, the client's SHA-1 digest of the password (40 hex
-- digits) and the client's address. Returns a new session token, or NULL for
-- any failure: unknown name, wrong password, blocked account, or a name or
-- address still locked after earlier failures. The caller learns nothing about
-- which it was; the time spent is the same because an unknown name is checked
-- against a dummy digest too.
CREATE OR REPLACE FUNCTION silva_auth.login(p_login text, p_digest text, p_address text,
                                            p_ttl interval DEFAULT interval '12 hours')
    RETURNS text
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    c_user_free    constant integer := 3;
    c_address_free constant integer := 20;
    -- crypt('0000000000000000000000000000000000000000', gen_salt('bf', 8))
    c_dummy_hash   constant text := '$2a$08$GqrcQ5jMJ48SOjF.Sf17Fua0Fb4EFqGbNoYEFDhH9/KcF5objIFOi';
    v_login   text := lower(btrim(coalesce(p_login, '')));
    v_address text := coalesce(p_address, '');
    v_digest  text := upper(coalesce(p_digest, ''));
    v_user    silva_auth.user_accounts%ROWTYPE;
    v_known   boolean;
    v_ok      boolean;
    v_token   text;
BEGIN
    IF EXISTS (SELECT 1
                 FROM silva_auth.login_failures f
                WHERE f.locked_until > now()
                  AND ((f.kind = 'user' AND f.key = v_login) OR (f.kind = 'address' AND f.key = v_address))) THEN
        RETURN NULL;
    END IF;

    SELECT * INTO v_user FROM silva_auth.user_accounts u WHERE lower(u.login) = v_login;
    v_known := FOUND;
    IF v_known THEN
        v_ok := silva_ext.crypt(v_digest, v_user.password_hash) = v_user.password_hash;
    ELSE
        PERFORM silva_ext.crypt(v_digest, c_dummy_hash);
        v_ok := false;
    END IF;
    v_ok := v_ok AND v_digest ~ '^[0-9A-F]{40}$'
            AND NOT v_user.is_blocked
            AND v_user.date_begin <= current_date
            AND (v_user.date_end IS NULL OR v_user.date_end >= current_date);

    IF NOT coalesce(v_ok, false) THEN
        PERFORM silva_auth.note_failure('user', v_login, c_user_free);
        PERFORM silva_auth.note_failure('address', v_address, c_address_free);
        RETURN NULL;
    END IF;

    DELETE FROM silva_auth.login_failures
     WHERE (kind = 'user' AND key = v_login) OR (kind = 'address' AND key = v_address)
        OR last_failure < now() - interval '1 day';
    DELETE FROM silva_auth.sessions
     WHERE user_id = v_user.user_id AND coalesce(ended_at, expires_at) < now() - interval '7 days';

    v_token := encode(silva_ext.gen_random_bytes(32), 'hex');
    INSERT INTO silva_auth.sessions (user_id, token_hash, address, expires_at)
    VALUES (v_user.user_id, silva_ext.digest(v_token, 'sha256'), v_address, now() + p_ttl);
    RETURN v_token;
END
$$;

-- Opens a gateway request inside the caller's transaction: checks the token,
-- then sets, for this transaction only, the session's user and token (read by
-- silva.current_user_id() and the silva.users view), the statement time-out,
-- the search path and finally the low-privilege role. Raises SQLSTATE 28000
-- for a token that is missing, unknown, ended or expired.
--
-- silva.user_id is informative (logs, defaults): it can be set by any
-- statement, so authorisation always goes back to the token.
CREATE OR REPLACE FUNCTION silva_auth.begin_request(p_token text, p_role text, p_schema text, p_timeout_ms integer)
    RETURNS TABLE (user_id integer, login text)
    LANGUAGE plpgsql VOLATILE
AS $$
DECLARE
    v_user  integer;
    v_login text;
BEGIN
    SELECT s.user_id, s.login INTO v_user, v_login FROM silva_auth.token_session(p_token) s;
    IF v_user IS NULL THEN
        RAISE EXCEPTION 'Сессия не найдена или истекла. Войдите в программу заново.' USING ERRCODE = '28000';
    END IF;
    PERFORM pg_catalog.set_config('silva.user_id', v_user::text, true),
            pg_catalog.set_config('silva.token', p_token, true),
            pg_catalog.set_config('statement_timeout', p_timeout_ms::text, true),
            pg_catalog.set_config('search_path', pg_catalog.quote_ident(p_schema), true),
            pg_catalog.set_config('role', p_role, true);
    user_id := v_user;
    login := v_login;
    RETURN NEXT;
END
$$;

-- The user of the request's own session (from the token the gateway set), or
-- NULL outside a request.
CREATE OR REPLACE FUNCTION silva.current_user_id()
    RETURNS integer
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT silva_auth.token_user_id(current_setting('silva.token', true))
$$;

-- The user of a live session token; raises SQLSTATE 28000 for any other.
CREATE OR REPLACE FUNCTION silva.session_user_id(p_token text)
    RETURNS integer
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_user integer := silva_auth.token_user_id(p_token);
BEGIN
    IF v_user IS NULL THEN
        RAISE EXCEPTION 'Сессия не найдена или истекла. Войдите в программу заново.' USING ERRCODE = '28000';
    END IF;
    RETURN v_user;
END
$$;

-- The organisation of the token's user (through the employee), or NULL.
CREATE OR REPLACE FUNCTION silva.session_organization_id(p_token text)
    RETURNS integer
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT e.organization_id
      FROM silva_auth.user_accounts u
      JOIN silva.employees e ON e.employee_id = u.employee_id
     WHERE u.user_id = silva.session_user_id(p_token)
$$;

-- The silva.users view (the accounts as far as a session may see them) is made
-- in 035_row_security/functions.sql, after the helpers it asks.

-- The rights of the token's user in a form: the union of the permission
-- strings of the user's roles, as a comma-separated list of numbers.
CREATE OR REPLACE FUNCTION silva.form_permissions(p_token text, p_form_name text)
    RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce(string_agg(DISTINCT r.right_no, ',' ORDER BY r.right_no), '')
      FROM silva.appforms f
      JOIN silva.appforms_roles ar ON ar.appform_id = f.appform_id
      JOIN silva.user_roles ur ON ur.role_id = ar.role_id
      CROSS JOIN LATERAL regexp_split_to_table(nullif(ar.permissions, ''), ',') AS r(right_no)
     WHERE f.form_name = p_form_name
       AND NOT f.is_deleted
       AND ur.user_id = silva_auth.token_user_id(p_token)
$$;

-- Whether the token's user holds right p_right (1 create, 2 edit, 4 delete,
-- 5 export, 6 save in a card) in the form. Saving functions call it first.
CREATE OR REPLACE FUNCTION silva.has_form_right(p_token text, p_form_name text, p_right integer)
    RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT p_right::text = ANY (string_to_array(silva.form_permissions(p_token, p_form_name), ','))
$$;

-- The forms the token's user may use, with their descriptions and the user's
-- permission string in each: all of them for p_appform_id "0" (or empty) and
-- an empty p_form_name, else the one asked for.
CREATE OR REPLACE FUNCTION silva.appform_permit_get(p_appform_id text, p_form_name text, p_token text)
    RETURNS TABLE (
        appform_id   integer,
        parent_id    integer,
        form_name    text,
        form_class   text,
        form_comment text,
        form_xml     text,
        user_permits text,
        sort_order   integer
    )
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT f.appform_id, f.parent_id, f.form_name, f.form_class, f.caption, f.form_xml,
           silva.form_permissions(p_token, f.form_name), f.sort_order
      FROM silva.appforms f
     WHERE NOT f.is_deleted
       AND (coalesce(p_appform_id, '') IN ('', '0') OR f.appform_id::text = p_appform_id)
       AND (coalesce(p_form_name, '') = '' OR lower(f.form_name) = lower(p_form_name))
       AND EXISTS (SELECT 1
                     FROM silva.appforms_roles ar
                     JOIN silva.user_roles ur ON ur.role_id = ar.role_id
                    WHERE ar.appform_id = f.appform_id
                      AND ur.user_id = silva_auth.token_user_id(p_token))
     ORDER BY f.sort_order, f.appform_id
$$;

-- The logged-in user's record; no row when the token is not a live session
-- (which includes a blocked account). short_name is the short name of the
-- user's post.
CREATE OR REPLACE FUNCTION silva.get_datauser(p_token text)
    RETURNS TABLE (
        user_id           integer,
        login             text,
        employee_id       integer,
        fio               text,
        post_id           integer,
        short_name        text,
        full_name         text,
        organization_id   integer,
        organization_name text,
        department_id     integer,
        department_name   text,
        level_parent      smallint
    )
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT u.user_id,
           u.login,
           e.employee_id,
           btrim(concat_ws(' ', e.last_name, e.first_name, e.middle_name)),
           p.post_id,
           p.short_name,
           p.full_name,
           o.organization_id,
           o.short_name,
           d.department_id,
           d.short_name,
           d.level_parent
      FROM silva_auth.user_accounts u
      LEFT JOIN silva.employees e ON e.employee_id = u.employee_id
      LEFT JOIN silva.posts p ON p.post_id = e.post_id
      LEFT JOIN silva.organizations o ON o.organization_id = e.organization_id
      LEFT JOIN silva.departments d ON d.department_id = e.department_id
     WHERE u.user_id = silva_auth.token_user_id(p_token)
$$;

-- --- form descriptions ---------------------------------------------------------

-- The name of a table as the descriptions and the journal compare it: no
-- schema prefix, no blanks, lower case.
CREATE OR REPLACE FUNCTION silva.sprav_table_name(p_name text)
    RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT lower(regexp_replace(btrim(coalesce(p_name, '')), '^silva\.', '', 'i'))
$$;

-- One attribute of the root element of a form description; NULL when the
-- description is not well-formed XML or has no such attribute (a broken
-- description must not break every book).
CREATE OR REPLACE FUNCTION silva.form_xml_attr(p_xml text, p_attr text)
    RETURNS text
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF p_xml IS NULL OR NOT xml_is_well_formed_document(p_xml) THEN
        RETURN NULL;
    END IF;
    RETURN (xpath('/*/@' || p_attr, p_xml::xml))[1]::text;
EXCEPTION WHEN OTHERS THEN
    RETURN NULL;
END
$$;

-- The reference books of the generic editor: forms of class TfmSprav whose

-- Whether the user's roles give the form any row of rights (p_right NULL:
-- the form may be opened) or the right p_right.
CREATE OR REPLACE FUNCTION silva.user_form_right(p_user integer, p_appform_id integer, p_right integer)
    RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT EXISTS (SELECT 1
                     FROM silva.appforms_roles ar
                     JOIN silva.user_roles ur ON ur.role_id = ar.role_id
                    WHERE ar.appform_id = p_appform_id
                      AND ur.user_id = p_user
                      AND (p_right IS NULL
                           OR p_right::text = ANY (string_to_array(nullif(ar.permissions, ''), ','))))
$$;

-- Views of the books: the editor reads a book through the view named "v_"

-- A form's description row, by its number or (number "0" or empty) by its
-- name; p_row is the typed NULL the client sends for the row type.
-- date_update tells the client whether a saved grid layout is stale.
CREATE OR REPLACE FUNCTION silva.appform_get(p_appform_id text, p_form_name text, p_row silva.appforms DEFAULT NULL)
    RETURNS SETOF silva.appforms
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT f.*
      FROM silva.appforms f
     WHERE NOT f.is_deleted
       AND silva.current_user_id() IS NOT NULL
       AND CASE WHEN coalesce(p_appform_id, '') IN ('', '0')
                THEN coalesce(p_form_name, '') <> '' AND lower(f.form_name) = lower(p_form_name)
                ELSE f.appform_id::text = btrim(p_appform_id)
           END
$$;

-- A changed description or caption moves date_update, so that layouts saved
-- against the old one are dropped.
CREATE OR REPLACE FUNCTION silva.appforms_touch()
    RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF NEW.form_xml IS DISTINCT FROM OLD.form_xml OR NEW.caption IS DISTINCT FROM OLD.caption THEN
        NEW.date_update := localtimestamp(0);
    END IF;
    RETURN NEW;
END
$$;
DROP TRIGGER IF EXISTS appforms_touch ON silva.appforms;
CREATE TRIGGER appforms_touch BEFORE UPDATE ON silva.appforms
    FOR EACH ROW EXECUTE FUNCTION silva.appforms_touch();

RESET ROLE;
