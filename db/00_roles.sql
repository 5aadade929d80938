-- Roles of the silva database. Loaded first, as a superuser, on every start:
-- every statement here is safe to run again.
--
-- silva_owner    owns every object; nobody logs in as it.
-- silva_api      what a gateway request runs as: executes the API functions
--                and reads reference data, writes nothing directly.
-- silva_gateway  the gateway's login role. NOINHERIT, so its membership in
--                silva_api grants nothing until a request switches to it with
--                SET LOCAL ROLE. It owns nothing and holds only EXECUTE on the
--                login and request-opening functions of silva_auth: a request
--                that switches back to it (set_config('role', ...) is open to
--                any statement) gains no more than a login request over HTTP.

DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'silva_owner') THEN
        CREATE ROLE silva_owner NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'silva_api') THEN
        CREATE ROLE silva_api NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'silva_gateway') THEN
        CREATE ROLE silva_gateway LOGIN NOINHERIT;
    END IF;
END
$$;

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
