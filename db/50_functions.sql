-- API functions the client calls by name. Every one that touches data it does
-- not return is SECURITY DEFINER with a fixed search path, and finds its user
-- from the session token it is given, never from a setting a statement could
-- change.
SET ROLE silva_owner;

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

-- Change of one's own password: the new password's SHA-1 digest (40 hex
-- digits). The result code is "0" on success.
CREATE OR REPLACE FUNCTION silva.users_password_set(p_token text, p_digest text)
    RETURNS TABLE ("r_errCode" text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    -- SHA-1 of the empty text: the client refuses an empty password, and so
    -- does the server.
    c_empty_digest constant text := 'DA39A3EE5E6B4B0D3255BFEF95601890AFD80709';
    v_user   integer := silva_auth.token_user_id(p_token);
    v_digest text := upper(coalesce(p_digest, ''));
BEGIN
    IF v_user IS NULL THEN
        RETURN QUERY SELECT '28000', 'Сессия не найдена или истекла', 0, NULL::integer;
        RETURN;
    END IF;
    IF v_digest !~ '^[0-9A-F]{40}$' OR v_digest = c_empty_digest THEN
        RETURN QUERY SELECT '22023', 'Недопустимый пароль', 0, NULL::integer;
        RETURN;
    END IF;
    UPDATE silva_auth.user_accounts
       SET password_hash = silva_ext.crypt(v_digest, silva_ext.gen_salt('bf', 8)),
           password_changed_at = now()
     WHERE user_id = v_user;
    INSERT INTO silva.user_audit (user_id, field_name) VALUES (v_user, 'password');
    RETURN QUERY SELECT '0', '', 1, v_user;
END
$$;

-- Start or end of the user's work: p_field is "first_activity_date" or
-- "last_activity_date", p_value a local time "yyyy-mm-dd hh:mi:ss[.zzz]"
-- (single-digit minutes are accepted as the client writes them).
CREATE OR REPLACE FUNCTION silva.user_audit_set(p_token text, p_field text, p_value text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_user integer := silva_auth.token_user_id(p_token);
    v_at   timestamp(3);
BEGIN
    IF v_user IS NULL THEN
        RETURN QUERY SELECT '28000', 'Сессия не найдена или истекла', 0, NULL::integer;
        RETURN;
    END IF;
    IF p_field IS NULL OR p_field NOT IN ('first_activity_date', 'last_activity_date') THEN
        RETURN QUERY SELECT '22023', format('Неизвестное поле: %s', p_field), 0, NULL::integer;
        RETURN;
    END IF;
    BEGIN
        v_at := p_value::timestamp(3);
    EXCEPTION WHEN data_exception THEN
        RETURN QUERY SELECT '22007', format('Неверное время: %s', p_value), 0, NULL::integer;
        RETURN;
    END;

    IF p_field = 'first_activity_date' THEN
        UPDATE silva_auth.user_accounts SET first_activity_date = v_at WHERE user_id = v_user;
    ELSE
        UPDATE silva_auth.user_accounts SET last_activity_date = v_at WHERE user_id = v_user;
    END IF;
    INSERT INTO silva.user_audit (user_id, field_name, value_text)
    VALUES (v_user, p_field, v_at::text)
    RETURNING user_audit_id::integer INTO r_id;
    RETURN QUERY SELECT '0', '', 1, r_id;
END
$$;

-- Ends the caller's session: the token stops working at once.
CREATE OR REPLACE FUNCTION silva.logout(p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_rows integer;
BEGIN
    UPDATE silva_auth.sessions
       SET ended_at = now()
     WHERE token_hash = silva_ext.digest(p_token, 'sha256') AND ended_at IS NULL;
    GET DIAGNOSTICS v_rows = ROW_COUNT;
    RETURN QUERY SELECT CASE WHEN v_rows > 0 THEN '0' ELSE '28000' END, '', v_rows, NULL::integer;
END
$$;
