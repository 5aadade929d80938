-- Privileges, granted anew on every load so that a new table or function is
-- covered and nothing granted by hand survives.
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

-- The gateway's login role: the login and the opening of a request, nothing
-- else. begin_request runs with the caller's rights and asks token_session.
GRANT USAGE ON SCHEMA silva_auth TO silva_gateway;
GRANT EXECUTE ON FUNCTION silva_auth.login(text, text, text, interval),
                          silva_auth.begin_request(text, text, text, integer),
                          silva_auth.token_session(text)
    TO silva_gateway;

RESET ROLE;
-- Another connection's query text can carry a session token (the client puts
-- it into some statements); the login role's sessions never publish theirs.
ALTER ROLE silva_gateway SET track_activities = off;
-- Requests set their own, shorter limit; this one bounds the login and the
-- opening of a request.
ALTER ROLE silva_gateway SET statement_timeout = '60s';
