-- Demo: the wood documents list (application form 200) in the menu group
-- "Лесопользование", the rights of the demo roles in it, and 230 felling
-- permits of the last year in every status, with their cutting areas and the
-- operational records of what was felled there, so that every colour of the
-- list shows: projects, active ones ending within a week, active ones felled
-- to 90-99 % and beyond 99 %, completed and annulled ones.
SET ROLE silva_owner;

-- The list reads its columns from this description; the hidden columns are
-- those it colours, totals and filters by.
INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (200, NULL, 'frmWoodDocs', 'TfrmWoodDocs', 'Разрешительный документ',
     '<sprav id="200" category="Лесопользование" name="Разрешительный документ" tablename="silva.wooddocs" keyfield="wooddoc_id" listfield="number_wooddoc" namesys="frmWoodDocs" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="wooddoc_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="wooddocs_status_id" datatype="ftInteger" sort="" title="Код статуса" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="3" name="wooddocs_status_name" datatype="ftString" sort="" title="Статус" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="4" name="wooddoc_type_id" datatype="ftInteger" sort="" title="Код типа" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="5" name="wooddoc_type_name" datatype="ftString" sort="" title="Тип" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="6" name="number_wooddoc" datatype="ftString" sort="" title="№ документа" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="7" name="date_wooddoc" datatype="ftDate" sort="" title="Дата документа" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="8" name="series_wooddoc" datatype="ftString" sort="" title="Серия" size="0" width="60" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="9" name="bso_number" datatype="ftString" sort="" title="№ бланка" size="0" width="80" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="10" name="fullname_l1_dpid" datatype="ftInteger" sort="" title="Код ведомства" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="11" name="fullname_l1" datatype="ftString" sort="" title="Ведомство" size="0" width="150" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="12" name="fullname_l2_dpid" datatype="ftInteger" sort="" title="Код областного объединения" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="13" name="fullname_l2" datatype="ftString" sort="" title="Областное объединение" size="0" width="150" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="14" name="fullname_l3_dpid" datatype="ftInteger" sort="" title="Код юр.лица" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="15" name="fullname_l3" datatype="ftString" sort="" title="Юр.лицо, ведущее лесное хозяйство" size="0" width="170" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="16" name="department_forestry_id" datatype="ftInteger" sort="" title="Код лесхоза" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="17" name="department_forestry_name" datatype="ftString" sort="" title="Лесхоз" size="0" width="150" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="18" name="department_id" datatype="ftInteger" sort="" title="Код подразделения" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="19" name="department_name" datatype="ftString" sort="" title="Структурное подразделение" size="0" width="170" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="20" name="organization_id" datatype="ftInteger" sort="" title="Код организации" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="21" name="organization_name" datatype="ftString" sort="" title="Организация" size="0" width="150" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="22" name="organization_use_id" datatype="ftInteger" sort="" title="Код лесопользователя" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="23" name="organization_use_name" datatype="ftString" sort="" title="Лесопользователь (юр.лицо)" size="0" width="170" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="24" name="fio_wood_use" datatype="ftString" sort="" title="Лесопользователь (физ.лицо)" size="0" width="170" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="25" name="address_wood_use" datatype="ftString" sort="" title="Адрес лесопользователя" size="0" width="170" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="26" name="wooddoc_type_permit_use_id" datatype="ftInteger" sort="" title="Код основания выдачи" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="27" name="wooddoc_type_permit_use_name" datatype="ftString" sort="" title="Основание выдачи" size="0" width="130" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="28" name="number_doc_use" datatype="ftString" sort="" title="№ документа пользования" size="0" width="110" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="29" name="date_use" datatype="ftDate" sort="" title="Дата документа пользования" size="0" width="100" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="30" name="activity_kind_id" datatype="ftInteger" sort="" title="Код вида деятельности" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="31" name="activity_kind_name" datatype="ftString" sort="" title="Вид деятельности" size="0" width="120" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="32" name="cutting_type_id" datatype="ftInteger" sort="" title="Код группы рубок" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="33" name="cutting_type_name" datatype="ftString" sort="" title="Рубка леса" size="0" width="130" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="34" name="felling_type_id" datatype="ftInteger" sort="" title="Код вида рубки" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="35" name="felling_type_name" datatype="ftString" sort="" title="Вид рубки" size="0" width="130" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="36" name="date_end_use" datatype="ftDate" sort="" title="Срок окончания рубки" size="0" width="100" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="37" name="date_end_cutting_area" datatype="ftDate" sort="" title="Срок окончания вывозки" size="0" width="100" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="38" name="restriction_id" datatype="ftInteger" sort="" title="Ограничение" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="39" name="sum_liquid" datatype="ftFloat" sort="" title="Разрешено всего, м3" size="0" width="100" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="40" name="sum_industrial_wood" datatype="ftFloat" sort="" title="Разрешено деловой, м3" size="0" width="100" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="41" name="sum_fire_wood" datatype="ftFloat" sort="" title="Разрешено дровяной, м3" size="0" width="100" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="42" name="sum_liquid_wood" datatype="ftFloat" sort="" title="Разрешено ликвида из кроны, м3" size="0" width="110" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="43" name="ALL_volume" datatype="ftFloat" sort="" title="Заготовлено всего, м3" size="0" width="100" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="44" name="IND_volume" datatype="ftFloat" sort="" title="Заготовлено деловой, м3" size="0" width="100" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="45" name="FIRE_volume" datatype="ftFloat" sort="" title="Заготовлено дровяной, м3" size="0" width="100" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="46" name="LIQUID_volume" datatype="ftFloat" sort="" title="Заготовлено ликвида из кроны, м3" size="0" width="110" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="47" name="procent_cutting" datatype="ftFloat" sort="" title="Заготовлено, %" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="48" name="is_owner" datatype="ftBoolean" sort="" title="Владелец" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="49" name="cutting_area_id" datatype="ftInteger" sort="" title="Код лесосеки" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="50" name="date_create" datatype="ftDateTime" sort="" title="Создан" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="51" name="user_create_name" datatype="ftString" sort="" title="Создал" size="0" width="100" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="52" name="date_update" datatype="ftDateTime" sort="" title="Изменён" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="53" name="user_update_name" datatype="ftString" sort="" title="Изменил" size="0" width="100" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="54" name="cnt" datatype="ftInteger" sort="" title="Всего документов" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="55" name="sum_liquid_all" datatype="ftFloat" sort="" title="Итого разрешено" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="56" name="sum_industrial_wood_all" datatype="ftFloat" sort="" title="Итого разрешено деловой" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="57" name="sum_fire_wood_all" datatype="ftFloat" sort="" title="Итого разрешено дровяной" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="58" name="sum_liquid_wood_all" datatype="ftFloat" sort="" title="Итого разрешено ликвида из кроны" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="59" name="ALL_volume_all" datatype="ftFloat" sort="" title="Итого заготовлено" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="60" name="IND_volume_all" datatype="ftFloat" sort="" title="Итого заготовлено деловой" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="61" name="FIRE_volume_all" datatype="ftFloat" sort="" title="Итого заготовлено дровяной" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="62" name="LIQUID_volume_all" datatype="ftFloat" sort="" title="Итого заготовлено ликвида из кроны" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="63" name="procent_cutting_all" datatype="ftFloat" sort="" title="Итого заготовлено, %" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '</fields-list></sprav>', 20)
ON CONFLICT (appform_id) DO NOTHING;

-- Both demo roles keep wood documents; 8 is the approval of a project.
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT v.appform_id, v.role_id, v.permissions
  FROM (VALUES (200, 1, '1,2,4,5,6,8'), (200, 2, '1,2,4,5,6')) AS v(appform_id, role_id, permissions)
 WHERE EXISTS (SELECT 1 FROM silva.roles r WHERE r.role_id = v.role_id)
ON CONFLICT (appform_id, role_id) DO NOTHING;

UPDATE silva.appforms f
   SET parent_id = g.appform_id
  FROM silva.appforms g
 WHERE f.appform_id = 200
   AND f.parent_id IS NULL
   AND g.form_name = 'grpForestUse';

-- The documents of the release before name their areas themselves.
INSERT INTO silva.wooddoc_cutting_areas (wooddoc_id, cutting_area_id, organization_id)
SELECT ca.wooddoc_id, ca.cutting_area_id, w.organization_id
  FROM silva.cutting_areas ca
  JOIN silva.wooddocs w ON w.wooddoc_id = ca.wooddoc_id
ON CONFLICT (wooddoc_id, cutting_area_id) DO NOTHING;
UPDATE silva.wooddocs w
   SET department_forestry_id = d.parent_id, wooddocs_status_id = 2,
       date_end_use = w.date_wooddoc + 365, date_end_cutting_area = w.date_wooddoc + 395
  FROM silva.departments d
 WHERE w.wooddoc_id < 1000
   AND w.department_forestry_id IS NULL
   AND d.department_id = w.department_id;

-- Document i (1..230) is dated i days apart over the last year. Two in three
-- are ГЛХУ "Борковский лесхоз"'s (the demo clerk's), the rest of the Озёрный
-- and Дубравский enterprises. Its status and its harvested share follow i,
-- so that every status and colour occurs many times.
CREATE TEMPORARY TABLE demo_wooddocs ON COMMIT DROP AS
SELECT i,
       1000 + i AS wooddoc_id,
       CASE i % 6 WHEN 5 THEN 5 WHEN 4 THEN 6 ELSE 4 END AS organization_id,
       CASE i % 6 WHEN 5 THEN 9 WHEN 4 THEN 10 ELSE CASE WHEN i % 2 = 0 THEN 7 ELSE 8 END END AS department_id,
       CASE i % 6 WHEN 5 THEN 5 WHEN 4 THEN 6 ELSE 4 END AS department_forestry_id,
       CASE i % 10 WHEN 0 THEN 1 WHEN 1 THEN 3 WHEN 2 THEN 4 ELSE 2 END AS status,
       CASE WHEN i % 9 = 0 THEN 2 WHEN i % 17 = 0 THEN 3 ELSE 1 END AS wooddoc_type_id,
       current_date - (i * 365 / 230) AS date_wooddoc,
       (ARRAY[11, 12, 13, 21, 23, 24, 31, 32])[1 + i % 8] AS felling_type_id,
       100 + (i * 37) % 900 AS volume,
       -- the harvested share in per cent
       (ARRAY[95, 100.5, 50, 20, 75, 99, 30, 90, 62, 10, 101, 45])[1 + i % 12] AS share
  FROM generate_series(1, 230) AS g(i);

INSERT INTO silva.wooddocs (wooddoc_id, organization_id, department_id, department_forestry_id, wooddoc_type_id,
                            number_wooddoc, date_wooddoc, series_wooddoc, bso_number, fio_wood_use, address_wood_use,
                            organization_use_id, wooddoc_type_permit_use_id, number_doc_use, date_use,
                            activity_kind_id, cutting_type_id, felling_type_id, date_end_use, date_end_cutting_area,
                            restriction_id, wooddocs_status_id, sum_liquid, sum_industrial_wood, sum_fire_wood,
                            sum_liquid_wood, user_create_id, date_create)
SELECT d.wooddoc_id, d.organization_id, d.department_id, d.department_forestry_id, d.wooddoc_type_id,
       (200000 + d.i)::text, d.date_wooddoc, 'ЛБ', lpad((7000 + d.i)::text, 7, '0'),
       CASE WHEN d.wooddoc_type_id = 2
            THEN (ARRAY['Иванов Иван Иванович', 'Петрова Ольга Николаевна', 'Сидорчук Павел Андреевич'])[1 + d.i % 3]
       END,
       CASE WHEN d.wooddoc_type_id = 2 THEN 'д. Борки, ул. Садовая, ' || d.i END,
       CASE WHEN d.wooddoc_type_id <> 2 THEN 2001 + d.i % 9 END,
       1 + d.i % 3, 'ДП-' || d.i, d.date_wooddoc - 10,
       1, (SELECT f.parent_id FROM silva.felling_types f WHERE f.felling_type_id = d.felling_type_id), d.felling_type_id,
       -- Active documents: one in five ends within the coming week, one in
       -- eleven has ended already; the rest run for months.
       CASE WHEN d.status = 2 AND d.i % 5 = 3 THEN current_date + d.i % 7
            WHEN d.status = 2 AND d.i % 11 = 4 THEN current_date - 1 - d.i % 20
            WHEN d.status = 2 THEN current_date + 20 + d.i % 200
            ELSE d.date_wooddoc + 300
       END,
       CASE WHEN d.status = 2 AND d.i % 5 = 3 THEN current_date + d.i % 7 + 30
            WHEN d.status = 2 AND d.i % 11 = 4 THEN current_date - 1 - d.i % 20 + 30
            WHEN d.status = 2 THEN current_date + 50 + d.i % 200
            ELSE d.date_wooddoc + 330
       END,
       CASE WHEN d.i % 23 = 0 THEN 1 END,
       d.status, d.volume, round(d.volume * 0.6, 3), round(d.volume * 0.3, 3),
       d.volume - round(d.volume * 0.6, 3) - round(d.volume * 0.3, 3),
       (SELECT a.user_id FROM silva_auth.user_accounts a WHERE a.login = 'admin'), d.date_wooddoc::timestamp
  FROM demo_wooddocs d
ON CONFLICT (wooddoc_id) DO NOTHING;

-- One cutting area per document, in a quarter of its subdivision.
INSERT INTO silva.cutting_areas (cutting_area_id, wooddoc_id, organization_id, department_id, number_quarter,
                                 number_taxation, number_cutting_area, area_ha)
SELECT d.wooddoc_id, d.wooddoc_id, d.organization_id, d.department_id, (1 + d.i % 60)::text,
       (1 + d.i % 25)::text, (1 + d.i % 4)::text, round(1 + (d.i % 40) / 10.0, 2)
  FROM demo_wooddocs d
ON CONFLICT (cutting_area_id) DO NOTHING;
INSERT INTO silva.wooddoc_cutting_areas (wooddoc_id, cutting_area_id, organization_id)
SELECT d.wooddoc_id, d.wooddoc_id, d.organization_id
  FROM demo_wooddocs d
ON CONFLICT (wooddoc_id, cutting_area_id) DO NOTHING;
-- The enterprise fells its own areas; ООО "ТрансЛес" fells every seventh
-- one as a contractor.
INSERT INTO silva.cutting_area_organizations (cutting_area_id, organization_id, is_felling, is_shipping)
SELECT d.wooddoc_id, d.organization_id, true, true
  FROM demo_wooddocs d
UNION ALL
SELECT d.wooddoc_id, 2009, true, false
  FROM demo_wooddocs d
 WHERE d.i % 7 = 0
ON CONFLICT (cutting_area_id, organization_id) DO NOTHING;

-- What was felled: the share of the permitted volume of each category, in
-- three records between the document's date and today. Projects have none.
INSERT INTO silva.cutting_area_harvests (cutting_area_id, organization_id, harvest_date, volume_industrial,
                                         volume_fire, volume_liquid)
SELECT d.wooddoc_id, d.organization_id, d.date_wooddoc + ((current_date - d.date_wooddoc) * k / 3),
       sum(round(w.sum_industrial_wood * d.share / 100 / 3, 3)),
       sum(round(w.sum_fire_wood * d.share / 100 / 3, 3)),
       sum(round(w.sum_liquid_wood * d.share / 100 / 3, 3))
  FROM demo_wooddocs d
  JOIN silva.wooddocs w ON w.wooddoc_id = d.wooddoc_id
 CROSS JOIN generate_series(0, 2) AS k
 WHERE d.status <> 1
 -- the newest documents have their records on fewer days
 GROUP BY 1, 2, 3
ON CONFLICT (cutting_area_id, harvest_date) DO NOTHING;

SELECT setval(pg_get_serial_sequence('silva.wooddocs', 'wooddoc_id'),
              greatest((SELECT max(wooddoc_id) FROM silva.wooddocs), 1));
SELECT setval(pg_get_serial_sequence('silva.cutting_areas', 'cutting_area_id'),
              greatest((SELECT max(cutting_area_id) FROM silva.cutting_areas), 1));

-- Wood documents are logged, under the next free key.
INSERT INTO silva.logobjects (logobject_id, logobject_name, logobject_key, logobject_view, isenabled, isuserights,
                              accounting_period_id, logobject_comment)
SELECT (SELECT coalesce(max(o.logobject_id), 0) + 1 FROM silva.logobjects o),
       'silva.wooddocs', 'wooddoc_id', 'vl_wooddocs', true, false, 2, 'Разрешительные документы'
 WHERE NOT EXISTS (SELECT 1 FROM silva.logobjects o WHERE o.logobject_name = 'silva.wooddocs');
SELECT silva.historylog_attach('wooddocs')
  FROM silva.logobjects o
 WHERE o.logobject_name = 'silva.wooddocs';

SELECT setval(pg_get_serial_sequence('silva.appforms', 'appform_id'),
              greatest((SELECT max(appform_id) FROM silva.appforms), 1));

RESET ROLE;
