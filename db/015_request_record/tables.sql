-- The answers of calls that wrote, kept for a while so that a client that
-- lost an answer and sends the same request again gets that answer instead of
-- a second write. Lives in silva_auth: the request role cannot reach it, and
-- one session must never read another's answers. Every statement can run
-- again: a table that exists is left as it is.
SET ROLE silva_owner;

CREATE TABLE IF NOT EXISTS silva_auth.request_answers (
    -- The session is named by the SHA-256 of its token, as in
    -- silva_auth.sessions: a record is found only by the holder of the token.
    token_hash  bytea NOT NULL,
    request_id  text NOT NULL,
    expires_at  timestamptz NOT NULL,
    answer_rows integer NOT NULL,
    -- The answer document as the gateway wrote it, before any compression.
    answer      text NOT NULL,
    PRIMARY KEY (token_hash, request_id)
);
CREATE INDEX IF NOT EXISTS request_answers_expires_idx ON silva_auth.request_answers (expires_at);

RESET ROLE;
