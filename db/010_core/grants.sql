-- The gateway's login role: the login and the opening of a request, nothing
-- else. begin_request runs with the caller's rights and asks token_session.
SET ROLE silva_owner;

GRANT USAGE ON SCHEMA silva_auth TO silva_gateway;
GRANT EXECUTE ON FUNCTION silva_auth.login(text, text, text, interval),
                          silva_auth.begin_request(text, text, text, integer),
                          silva_auth.token_session(text)
    TO silva_gateway;

RESET ROLE;
