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

REVOKE ALL ON SCHEMA silva, silva_auth, silva_ext FROM PUBLIC;

-- Functions are executable by PUBLIC by default; here every EXECUTE is an
-- explicit grant (50_grants.sql).
ALTER DEFAULT PRIVILEGES FOR ROLE silva_owner REVOKE EXECUTE ON FUNCTIONS FROM PUBLIC;
