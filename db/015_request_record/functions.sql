-- The record of answered writes (tables.sql). The gateway runs a call that
-- may write as:
--
--   BEGIN; request_claim; begin_request; the call; did it write?
--   [request_keep when it wrote]; COMMIT
--
-- so that the record commits or rolls back with the write itself: there is
-- no moment at which a write is done and its answer is not recorded.
--
-- All of these are SECURITY DEFINER with a fixed search path and are granted
-- to the gateway's login role only (grants.sql). A request can switch back to
-- that role, so each one asks for the session's token and never lets a
-- caller reach another session's records.
SET ROLE silva_owner;

CREATE OR REPLACE FUNCTION silva_auth.request_token_hash(p_token text)
    RETURNS bytea
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT pg_catalog.sha256(pg_catalog.convert_to(coalesce(p_token, ''), 'UTF8'))
$$;

-- Makes the caller's transaction the only one running this session's request
-- p_request_id, then raises SQLSTATE SR001 when the request was answered
-- before (the gateway then answers from request_answer instead of running
-- the call again).
--
-- The two steps are two statements on purpose: under READ COMMITTED each
-- statement of a VOLATILE function takes a new snapshot, so the look-up runs
-- after the lock was granted and sees the record of a copy that held the lock
-- and committed meanwhile. Looked up in the statement that waited, it would
-- use the snapshot taken before the wait, miss that record and write twice.
-- A transaction-level lock ends with the transaction, on a pooled connection
-- too; the row lock of a unique key would not do, since the call has to wait
-- before it runs, not when it inserts its record at the end.
CREATE OR REPLACE FUNCTION silva_auth.request_claim(p_token text, p_request_id text)
    RETURNS void
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_hash bytea := silva_auth.request_token_hash(p_token);
BEGIN
    PERFORM pg_catalog.pg_advisory_xact_lock(
        pg_catalog.hashtextextended(pg_catalog.encode(v_hash, 'hex') || ':' || coalesce(p_request_id, ''), 0));
    IF EXISTS (SELECT 1
                 FROM silva_auth.request_answers a
                WHERE a.token_hash = v_hash
                  AND a.request_id = p_request_id
                  AND a.expires_at > pg_catalog.clock_timestamp()) THEN
        RAISE EXCEPTION 'request % was answered before', p_request_id USING ERRCODE = 'SR001';
    END IF;
END
$$;

-- The recorded answer of the session's request, or no row when there is none
-- (or it expired). Raises SQLSTATE 28000 when the token has no live session:
-- an ended session gets no answers, recorded or not.
CREATE OR REPLACE FUNCTION silva_auth.request_answer(p_token text, p_request_id text)
    RETURNS TABLE (answer_rows integer, answer text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM silva_auth.token_session(p_token)) THEN
        RAISE EXCEPTION 'Сессия не найдена или истекла. Войдите в программу заново.' USING ERRCODE = '28000';
    END IF;
    RETURN QUERY
        SELECT a.answer_rows, a.answer
          FROM silva_auth.request_answers a
         WHERE a.token_hash = silva_auth.request_token_hash(p_token)
           AND a.request_id = p_request_id
           AND a.expires_at > pg_catalog.clock_timestamp();
END
$$;

-- Records the answer of the session's request for p_seconds, in the caller's
-- transaction. A record of the same request that expired but was not yet
-- cleaned away is replaced.
CREATE OR REPLACE FUNCTION silva_auth.request_keep(p_token text, p_request_id text, p_seconds integer,
                                                   p_rows integer, p_answer text)
    RETURNS void
    LANGUAGE sql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    INSERT INTO silva_auth.request_answers AS a (token_hash, request_id, expires_at, answer_rows, answer)
    VALUES (silva_auth.request_token_hash(p_token), p_request_id,
            pg_catalog.clock_timestamp() + pg_catalog.make_interval(secs => p_seconds), p_rows, p_answer)
    ON CONFLICT (token_hash, request_id) DO UPDATE
        SET expires_at = excluded.expires_at, answer_rows = excluded.answer_rows, answer = excluded.answer
$$;

-- Deletes up to p_limit expired records and answers how many it deleted. The
-- gateway calls it in small batches, each its own short transaction, so that
-- cleaning never holds a lock a call would wait for. Rows a running
-- transaction holds are skipped rather than waited for.
CREATE OR REPLACE FUNCTION silva_auth.request_expire(p_limit integer)
    RETURNS integer
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_deleted integer;
BEGIN
    DELETE FROM silva_auth.request_answers a
     WHERE a.ctid = ANY (ARRAY(SELECT e.ctid
                                 FROM silva_auth.request_answers e
                                WHERE e.expires_at <= pg_catalog.clock_timestamp()
                                LIMIT greatest(1, least(coalesce(p_limit, 1), 10000))
                                  FOR UPDATE SKIP LOCKED));
    GET DIAGNOSTICS v_deleted = ROW_COUNT;
    RETURN v_deleted;
END
$$;

RESET ROLE;
