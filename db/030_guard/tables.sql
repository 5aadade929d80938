-- What the guard of a saving function answers (functions.sql): who calls,
-- which record, what he does, and the refusal when he may not.
SET ROLE silva_owner;

DO $$
BEGIN
    IF to_regtype('silva.guard_result') IS NULL THEN
        CREATE TYPE silva.guard_result AS (
            user_id   integer, -- the caller, from the session token
            id        integer, -- the record's key; NULL for a new record
            action    text,    -- insert, update, delete or save
            r_errcode text,    -- the refusal: NULL when the call may go on
            r_errtext text
        );
    END IF;
END
$$;

RESET ROLE;
