-- What the stock on a date costs when it is summed from the operations, never stored: 100 000
-- signed operations of 10 000 documents over the demo storages 1, 3 and 8 of ГЛХУ "Борковский лесхоз"
-- (two years of them), then the stock list as the demo clerk asks for it: one storage, and all
-- storages of his organisation, on today and on a day a year back. Everything runs in one
-- transaction that is rolled back, so the database is left as it was.
--
--     scripts/stack psql -f bench/sql/storage_stock.sql
--
-- Each line shows the execution time of three runs of the same statement.
\set QUIET on
\pset tuples_only on
BEGIN;
INSERT INTO silva.docs_storages (doc_storage_id, doc_storage_type_id, number_doc, date_doc, storage_leave_id,
                                 organization_id)
SELECT 100000 + g, 3, 'Б-' || g, current_date - (g % 730), (ARRAY[1, 3, 8])[1 + g % 3], 4
  FROM generate_series(1, 10000) g;
INSERT INTO silva.operations_storages (doc_storage_id, storage_id, organization_id, date_operation, sign,
                                       nomenclature_id, quantity_pcs, volume_m3)
SELECT 100000 + 1 + (g / 10) % 10000, (ARRAY[1, 3, 8])[1 + (1 + (g / 10) % 10000) % 3], 4, current_date - (((g / 10) % 10000) % 730),
       CASE WHEN g % 3 = 0 THEN -1 ELSE 1 END, 1 + g % 5, 10, 2.5
  FROM generate_series(0, 99999) g;
ANALYZE silva.docs_storages;
ANALYZE silva.operations_storages;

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

SELECT 'operations in the table: ' || count(*) FROM silva.operations_storages;

SELECT silva_auth.login('demo', upper(encode(silva_ext.digest('demo', 'sha1'), 'hex')), 'bench') AS demo_token
\gset
SELECT FROM silva_auth.begin_request(:'demo_token', 'silva_api', 'silva', 600000) \gset
SELECT 'one storage, today:           ' || pg_temp.run_ms(format(
    'SELECT * FROM silva.balances_storages_get(%L, NULL, '''', ''3'', NULL, NULL, NULL, NULL, NULL, NULL,'
    ' NULL, NULL, NULL, NULL, NULL, NULL, ''4'', NULL, ''0'')', :'demo_token'));
SELECT 'his organisation, today:      ' || pg_temp.run_ms(format(
    'SELECT * FROM silva.balances_storages_get(%L, NULL, '''', NULL, NULL, NULL, NULL, NULL, NULL, NULL,'
    ' NULL, NULL, NULL, NULL, NULL, NULL, ''4'', NULL, ''0'')', :'demo_token'));
SELECT 'his organisation, a year ago: ' || pg_temp.run_ms(format(
    'SELECT * FROM silva.balances_storages_get(%L, %L, '''', NULL, NULL, NULL, NULL, NULL, NULL, NULL,'
    ' NULL, NULL, NULL, NULL, NULL, NULL, ''4'', NULL, ''0'')', :'demo_token', current_date - 365));
SELECT 'by legal entity, today:       ' || pg_temp.run_ms(format(
    'SELECT * FROM silva.balances_storages_lvl2_get(%L, NULL, '''', NULL, NULL, NULL, NULL, NULL, NULL, NULL,'
    ' NULL, NULL, NULL, NULL, NULL, NULL, ''4'', NULL, ''0'')', :'demo_token'));
ROLLBACK;
