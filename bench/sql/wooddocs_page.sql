-- What a page of the wood documents list costs when every page carries the count and the volume
-- totals of the whole selection: 10 000 more documents (two in three of ГЛХУ "Борковский
-- лесхоз", the rest of two other enterprises), each with a cutting area and three operational
-- harvest records, then pages of wooddocs_get as the list asks for them: the first and the
-- fiftieth page of everything for the head level, the first page of his organisation for the demo
-- clerk, and a filtered page (active documents harvested to 90 % or more). Everything runs in one
-- transaction that is rolled back, so the database is left as it was.
--
--     scripts/stack psql -f bench/sql/wooddocs_page.sql
--
-- Each line shows the execution time of three runs of the same statement.
\set QUIET on
\pset tuples_only on
BEGIN;
INSERT INTO silva.wooddocs (wooddoc_id, organization_id, department_id, department_forestry_id, wooddoc_type_id,
                            number_wooddoc, date_wooddoc, wooddocs_status_id, cutting_type_id, felling_type_id,
                            activity_kind_id, date_end_use, date_end_cutting_area, sum_liquid, sum_industrial_wood,
                            sum_fire_wood, sum_liquid_wood)
SELECT 100000 + g, (ARRAY[4, 4, 4, 4, 5, 6])[1 + g % 6], (ARRAY[7, 8, 7, 8, 9, 10])[1 + g % 6],
       (ARRAY[4, 4, 4, 4, 5, 6])[1 + g % 6], 1, 'Б' || g, current_date - g % 730, 1 + g % 4, 1, 11, 1,
       current_date + g % 100, current_date + g % 100 + 30, 100 + g % 900, 60, 30, 10 + g % 900
  FROM generate_series(1, 10000) g;
INSERT INTO silva.cutting_areas (cutting_area_id, wooddoc_id, organization_id, department_id, number_quarter,
                                 number_taxation, number_cutting_area)
SELECT w.wooddoc_id, w.wooddoc_id, w.organization_id, w.department_id, '1', '1', '1'
  FROM silva.wooddocs w WHERE w.wooddoc_id > 100000;
INSERT INTO silva.wooddoc_cutting_areas (wooddoc_id, cutting_area_id, organization_id)
SELECT w.wooddoc_id, w.wooddoc_id, w.organization_id FROM silva.wooddocs w WHERE w.wooddoc_id > 100000;
INSERT INTO silva.cutting_area_harvests (cutting_area_id, organization_id, harvest_date, volume_industrial,
                                         volume_fire, volume_liquid)
SELECT w.wooddoc_id, w.organization_id, current_date - k, 20, 10, 1 + (w.wooddoc_id % 300)
  FROM silva.wooddocs w CROSS JOIN generate_series(1, 3) k WHERE w.wooddoc_id > 100000;
ANALYZE silva.wooddocs;
ANALYZE silva.cutting_areas;
ANALYZE silva.wooddoc_cutting_areas;
ANALYZE silva.cutting_area_harvests;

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

SELECT 'documents in the table: ' || count(*) FROM silva.wooddocs;

SELECT silva_auth.login('demo', upper(encode(silva_ext.digest('demo', 'sha1'), 'hex')), 'bench') AS demo_token,
       silva_auth.login('admin', upper(encode(silva_ext.digest('admin', 'sha1'), 'hex')), 'bench') AS admin_token
\gset
SAVEPOINT head;
SELECT FROM silva_auth.begin_request(:'admin_token', 'silva_api', 'silva', 600000) \gset
SELECT 'head level, first page:     ' || pg_temp.run_ms(format(
    'SELECT * FROM silva.wooddocs_get(%L, ''100'', ''0'', ''limit'', NULL, NULL, NULL)', :'admin_token'));
SELECT 'head level, fiftieth page:  ' || pg_temp.run_ms(format(
    'SELECT * FROM silva.wooddocs_get(%L, ''5000'', ''4900'', ''limit'', NULL, NULL, NULL)', :'admin_token'));
SELECT 'head level, filtered page:  ' || pg_temp.run_ms(format(
    'SELECT * FROM silva.wooddocs_get(%L, ''A.wooddocs_status_id~A.procent_cutting~100'', ''2~90~0'','
    ' ''=~>=~limit'', NULL, NULL, NULL)', :'admin_token'));
ROLLBACK TO SAVEPOINT head;
SELECT FROM silva_auth.begin_request(:'demo_token', 'silva_api', 'silva', 600000) \gset
SELECT 'the demo clerk, first page: ' || pg_temp.run_ms(format(
    'SELECT * FROM silva.wooddocs_get(%L, ''100'', ''0'', ''limit'', NULL, NULL, NULL)', :'demo_token'));
ROLLBACK;
