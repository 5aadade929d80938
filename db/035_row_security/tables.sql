-- What a request's session may read through the row-level security policies:
-- the user, his place in the departments tree and the organisations whose
-- and users whose rows he sees (functions.sql computes it once per statement).
SET ROLE silva_owner;

DO $$
BEGIN
    IF to_regtype('silva.session_scope') IS NULL THEN
        CREATE TYPE silva.session_scope AS (
            user_id         integer,   -- the session's user; NULL outside a live session
            organization_id integer,   -- the user's own organisation
            level_parent    smallint,  -- the level of the user's department (1 the head)
            -- Whose rows the session reads: the organisations (his own and every
            -- one below it) and the users (himself). 0 stands for every one: the
            -- head level reads all. Empty outside a live session.
            organizations   integer[],
            users           integer[]
        );
    END IF;
END
$$;

RESET ROLE;
