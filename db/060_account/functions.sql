-- The user's own account: the password change, the start and end of work,
-- the logout.
SET ROLE silva_owner;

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
    g        silva.guard_result := silva.guard(p_token);
    v_digest text := upper(coalesce(p_digest, ''));
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF v_digest !~ '^[0-9A-F]{40}$' OR v_digest = c_empty_digest THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Недопустимый пароль', NULL);
        RETURN;
    END IF;
    UPDATE silva_auth.user_accounts
       SET password_hash = silva_ext.crypt(v_digest, silva_ext.gen_salt('bf', 8)),
           password_changed_at = now()
     WHERE user_id = g.user_id;
    INSERT INTO silva.user_audit (user_id, field_name) VALUES (g.user_id, 'password');
    RETURN QUERY SELECT * FROM silva.answer_ok(1, g.user_id);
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
    g    silva.guard_result := silva.guard(p_token);
    v_at timestamp(3);
    v_id integer;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF p_field IS NULL OR p_field NOT IN ('first_activity_date', 'last_activity_date') THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', format('Неизвестное поле: %s', p_field), NULL);
        RETURN;
    END IF;
    BEGIN
        v_at := p_value::timestamp(3);
    EXCEPTION WHEN data_exception THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22007', format('Неверное время: %s', p_value), NULL);
        RETURN;
    END;

    IF p_field = 'first_activity_date' THEN
        UPDATE silva_auth.user_accounts SET first_activity_date = v_at WHERE user_id = g.user_id;
    ELSE
        UPDATE silva_auth.user_accounts SET last_activity_date = v_at WHERE user_id = g.user_id;
    END IF;
    INSERT INTO silva.user_audit (user_id, field_name, value_text)
    VALUES (g.user_id, p_field, v_at::text)
    RETURNING user_audit_id::integer INTO v_id;
    RETURN QUERY SELECT * FROM silva.answer_ok(1, v_id);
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

RESET ROLE;
