-- The record of answered writes: its functions for the gateway's login role,
-- nothing for the request role; the table itself for nobody but its owner.
SET ROLE silva_owner;

REVOKE ALL ON silva_auth.request_answers FROM PUBLIC, silva_api, silva_gateway;
REVOKE ALL ON FUNCTION silva_auth.request_token_hash(text),
                       silva_auth.request_claim(text, text),
                       silva_auth.request_answer(text, text),
                       silva_auth.request_keep(text, text, integer, integer, text),
                       silva_auth.request_expire(integer)
    FROM PUBLIC, silva_api, silva_gateway;
GRANT EXECUTE ON FUNCTION silva_auth.request_claim(text, text),
                          silva_auth.request_answer(text, text),
                          silva_auth.request_keep(text, text, integer, integer, text),
                          silva_auth.request_expire(integer)
    TO silva_gateway;

RESET ROLE;
