-- What the row-level security policies cost a raw read: count(*) over 200 000
-- employees of six organisations read past the policies, as the demo clerk
-- (his one organisation) and as the head level (everything). Everything runs
-- in one transaction that is rolled back, so the database is left as it was.
--
--     scripts/stack psql -f bench/sql/row_security.sql
--
-- Each line shows the execution time of three runs of the same statement.
\set QUIET on
\pset tuples_only on
BEGIN;
INSERT INTO silva.employees (organization_id, last_name)
SELECT 1 + g % 6, 'Бенч ' || g FROM generate_series(1, 200000) g;
ANALYZE silva.employees;

CREATE FUNCTION pg_temp.run_ms(p_sql text) RETURNS text LANGUAGE plpgsql AS $$
DECLARE
    plan  json;
    times text[] := '{}';
BEGIN
    FOR i IN 1..3 LOOP
        EXECUTE 'EXPLAIN (ANALYZE, TIMING OFF, FORMAT JSON) ' || p_sql INTO plan;
        times := times || round((plan -> 0 ->> 'Execution Time')::numeric, 1)::text;
    END LOOP;
    RETURN array_to_string(times, ' / ') || ' ms';
END
$$;

SELECT 'past the policies: ' || pg_temp.run_ms('SELECT count(*) FROM silva.employees');

SELECT silva_auth.login('demo', upper(encode(silva_ext.digest('demo', 'sha1'), 'hex')), 'bench') AS demo_token,
       silva_auth.login('admin', upper(encode(silva_ext.digest('admin', 'sha1'), 'hex')), 'bench') AS admin_token
\gset
SAVEPOINT clerk;
SELECT FROM silva_auth.begin_request(:'demo_token', 'silva_api', 'silva', 600000) \gset
SELECT 'the demo clerk:     ' || pg_temp.run_ms('SELECT count(*) FROM silva.employees');
ROLLBACK TO SAVEPOINT clerk;
SELECT FROM silva_auth.begin_request(:'admin_token', 'silva_api', 'silva', 600000) \gset
SELECT 'the head level:     ' || pg_temp.run_ms('SELECT count(*) FROM silva.employees');
ROLLBACK;
