-- Views the client reads directly.
SET ROLE silva_owner;

-- The accounts without their password digests. token_id is the token of the
-- request's own session on the row of its own user and NULL everywhere else,
-- so "WHERE u.token_id = '<my token>'" finds the caller and nobody can read a
-- token they do not already hold. Two sessions of one user each see their own.
CREATE OR REPLACE VIEW silva.users AS
SELECT u.user_id,
       u.login,
       u.employee_id,
       u.is_blocked,
       u.date_begin,
       u.date_end,
       u.first_activity_date,
       u.last_activity_date,
       CASE WHEN u.user_id = me.user_id THEN current_setting('silva.token', true) END AS token_id
  FROM silva_auth.user_accounts u
  LEFT JOIN (SELECT silva.current_user_id() AS user_id) me ON true;
