-- The roles, schemas and extension everything else lives in. Loaded first,
-- as a superuser.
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
--
-- Their attributes and privileges are set anew on every load (grants.sql).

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

-- Schemas and extensions.
--
-- silva       the API: functions the client calls by name, the reference
--             tables and views it reads directly.
-- silva_auth  accounts with their password digests, sessions and login
--             throttling. The gateway never lets a request name this schema,
--             and silva_api has no USAGE on it.
-- silva_ext   extensions, kept out of the API schema so that their functions
--             never show up as callable API functions.

CREATE SCHEMA IF NOT EXISTS silva AUTHORIZATION silva_owner;
CREATE SCHEMA IF NOT EXISTS silva_auth AUTHORIZATION silva_owner;
CREATE SCHEMA IF NOT EXISTS silva_ext AUTHORIZATION silva_owner;

CREATE EXTENSION IF NOT EXISTS pgcrypto WITH SCHEMA silva_ext;

-- Functions are executable by PUBLIC by default; here every EXECUTE is an
-- explicit grant (grants.sql of this package and of the others).
ALTER DEFAULT PRIVILEGES FOR ROLE silva_owner REVOKE EXECUTE ON FUNCTIONS FROM PUBLIC;
