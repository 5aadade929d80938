-- Login, sessions and the opening of a request.
--
-- Functions that must keep transaction-local settings made inside them
-- (begin_request) have neither SECURITY DEFINER nor a SET clause: either would
-- undo those settings when the function returns.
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
