-- What a year of the storage journal costs: 100 000 signed operations of 10 000 documents over the
-- demo storages 1, 3 and 8 of ГЛХУ "Борковский лесхоз" (two years of them), then the journal as the
-- demo clerk asks for it: every document type of his organisation for the last year, for a month,
-- and one storage for the year. Everything runs in one transaction that is rolled back, so the
-- database is left as it was.
--
--     scripts/stack psql -f bench/sql/storage_journal.sql
--
-- Each line shows the execution time of three runs of the same statement and the rows it read.
\set QUIET on
\pset tuples_only on
BEGIN;
INSERT INTO silva.docs_storages (doc_storage_id, doc_storage_type_id, number_doc, date_doc, storage_leave_id,
                                 organization_id)
SELECT 100000 + g, (ARRAY[3, 5, 6])[1 + g % 3], 'Б-' || g, current_date - (g % 730), (ARRAY[1, 3, 8])[1 + g % 3], 4
  FROM generate_series(1, 10000) g;
INSERT INTO silva.operations_storages (doc_storage_id, storage_id, organization_id, date_operation, sign,
                                       nomenclature_id, quantity_pcs, volume_m3)
SELECT 100000 + 1 + (g / 10) % 10000, (ARRAY[1, 3, 8])[1 + (1 + (g / 10) % 10000) % 3], 4,
       current_date - (((g / 10) % 10000) % 730), CASE WHEN g % 3 = 0 THEN -1 ELSE 1 END, 1 + g % 5, 10, 2.5
  FROM generate_series(0, 99999) g;
ANALYZE silva.docs_storages;
ANALYZE silva.operations_storages;

CREATE FUNCTION pg_temp.run_ms(p_sql text) RETURNS text LANGUAGE plpgsql AS $$
DECLARE
    plan  json;
    times text[] := '{}';
    n     bigint;
BEGIN
    FOR i IN 1..3 LOOP
        EXECUTE 'EXPLAIN (ANALYZE, TIMING OFF, FORMAT JSON) ' || p_sql INTO plan;
        times := times || round((plan -> 0 ->> 'Execution Time')::numeric, 1)::text;
    END LOOP;
    EXECUTE 'SELECT count(*) FROM (' || p_sql || ') x' INTO n;
    RETURN array_to_string(times, ' / ') || ' ms, ' || n || ' rows';
END
$$;

SELECT 'operations in the table: ' || count(*) FROM silva.operations_storages;

SELECT silva_auth.login('demo', upper(encode(silva_ext.digest('demo', 'sha1'), 'hex')), 'bench') AS demo_token
\gset
SELECT FROM silva_auth.begin_request(:'demo_token', 'silva_api', 'silva', 600000) \gset
SELECT 'a year, every type:   ' || pg_temp.run_ms(format(
    'SELECT * FROM silva.registry_operations_storages_get(%L, ''0'', ''4'', ''3'', NULL,'
    ' ''A.doc_storage_type_id~A.date_doc'', %L, ''in~BETWEEN'')', :'demo_token',
    '(2,3,4,5,6,7,8,9,10,11,12,19)~''''' || (current_date - 364) || ''''' AND ''''' || current_date || ''''''));
SELECT 'a month, every type:  ' || pg_temp.run_ms(format(
    'SELECT * FROM silva.registry_operations_storages_get(%L, ''0'', ''4'', ''3'', NULL,'
    ' ''A.doc_storage_type_id~A.date_doc'', %L, ''in~BETWEEN'')', :'demo_token',
    '(2,3,4,5,6,7,8,9,10,11,12,19)~''''' || (current_date - 30) || ''''' AND ''''' || current_date || ''''''));
SELECT 'a year, one storage:  ' || pg_temp.run_ms(format(
    'SELECT * FROM silva.registry_operations_storages_get(%L, ''0'', ''4'', ''3'', NULL,'
    ' ''A.storage_id~A.doc_storage_type_id~A.date_doc'', %L, ''=~in~BETWEEN'')', :'demo_token',
    '3~(2,3,4,5,6,7,8,9,10,11,12,19)~''''' || (current_date - 364) || ''''' AND ''''' || current_date || ''''''));
ROLLBACK;
