-- The roles' attributes and the rule every package's objects fall under,
-- granted anew on every load (after all functions exist, before the other
-- packages' grants) so that a new table or function is covered and nothing
-- granted by hand survives:
--
--   silva_api reads every table and view of schema silva, runs every
--   function of it and writes nothing directly: it writes only through the
--   SECURITY DEFINER saving functions. Sensitive data lives in silva_auth,
--   which it cannot reach.
--
-- A package that needs less (a table only its functions may read) or more
-- (the login role's functions) says so in its own grants.sql.

ALTER ROLE silva_owner NOLOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOBYPASSRLS;
ALTER ROLE silva_api NOLOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOBYPASSRLS NOINHERIT;
ALTER ROLE silva_gateway LOGIN NOINHERIT NOSUPERUSER NOCREATEDB NOCREATEROLE NOBYPASSRLS
    CONNECTION LIMIT 200;

GRANT silva_api TO silva_gateway;

-- The database belongs to the owner role; nobody else may create anything in
-- it, and temporary tables are closed to the API (they would let a read-only
-- statement keep state between requests on a pooled connection).
DO $$
BEGIN
    EXECUTE format('ALTER DATABASE %I OWNER TO silva_owner', current_database());
    EXECUTE format('REVOKE ALL ON DATABASE %I FROM PUBLIC', current_database());
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO silva_gateway', current_database());
    EXECUTE format('GRANT CONNECT, CREATE, TEMPORARY ON DATABASE %I TO silva_owner', current_database());
END
$$;

REVOKE ALL ON SCHEMA public FROM PUBLIC;
-- Session-level advisory locks would outlive a request on a pooled connection.
REVOKE EXECUTE ON FUNCTION pg_advisory_lock(bigint), pg_advisory_lock(integer, integer),
    pg_advisory_lock_shared(bigint), pg_advisory_lock_shared(integer, integer),
    pg_try_advisory_lock(bigint), pg_try_advisory_lock(integer, integer),
    pg_try_advisory_lock_shared(bigint), pg_try_advisory_lock_shared(integer, integer)
    FROM PUBLIC;
-- A request that switches back to the login role (any statement can) must not
-- be able to cancel or end the other requests' connections, which all run
-- under that role.
REVOKE EXECUTE ON FUNCTION pg_terminate_backend(integer, bigint), pg_cancel_backend(integer) FROM PUBLIC;
-- Large objects are storage outside any table; the API writes only through
-- its saving functions.
REVOKE EXECUTE ON FUNCTION lo_create(oid), lo_creat(integer), lo_from_bytea(oid, bytea),
    lo_put(oid, bigint, bytea), lo_unlink(oid), lo_open(oid, integer)
    FROM PUBLIC;

SET ROLE silva_owner;

REVOKE ALL ON ALL TABLES IN SCHEMA silva, silva_auth FROM PUBLIC, silva_api, silva_gateway;
REVOKE ALL ON ALL SEQUENCES IN SCHEMA silva, silva_auth FROM PUBLIC, silva_api, silva_gateway;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA silva, silva_auth FROM PUBLIC, silva_api, silva_gateway;
REVOKE ALL ON SCHEMA silva, silva_auth, silva_ext FROM PUBLIC, silva_api, silva_gateway;

-- The API role: reads everything in silva (sensitive data lives in
-- silva_auth), writes nothing directly, runs every silva function.
GRANT USAGE ON SCHEMA silva TO silva_api;
GRANT SELECT ON ALL TABLES IN SCHEMA silva TO silva_api;
GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA silva TO silva_api;

RESET ROLE;

-- Another connection's query text can carry a session token (the client puts
-- it into some statements); the login role's sessions never publish theirs.
ALTER ROLE silva_gateway SET track_activities = off;
-- Requests set their own, shorter limit; this one bounds the login and the
-- opening of a request.
ALTER ROLE silva_gateway SET statement_timeout = '60s';
