-- Demo: the label forms in the menu group "Бирки" with their descriptions and
-- rights, two suppliers with their ranges, and labels of 9 and 12 digits in
-- every status with their history, some of them used on demo storage
-- documents.
SET ROLE silva_owner;

INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (2600, NULL, 'frmLabels', 'TfrmLabels', 'Бирки',
     '<sprav id="2600" category="Бирки" name="Бирки" tablename="labels" keyfield="labels_id" listfield="label_number" namesys="frmLabels" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="labels_id" datatype="ftLargeint" sort="" title="Код" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="label_number" datatype="ftString" sort="asc" title="Номер бирки" size="12" width="120" readonly="true" visible="true" genparam="false" group="false" footerkind="skCount" footerformat="Бирок: #"/>'
     '<field orderid="3" name="status_name" datatype="ftString" sort="" title="Статус" size="100" width="130" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="4" name="organization_name" datatype="ftString" sort="" title="Организация" size="250" width="200" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="5" name="department_name" datatype="ftString" sort="" title="Подразделение" size="250" width="200" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="6" name="user_name" datatype="ftString" sort="" title="Ответственный сотрудник" size="250" width="180" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="7" name="label_supplier_name" datatype="ftString" sort="" title="Поставщик бирок" size="250" width="160" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="8" name="number_doc" datatype="ftString" sort="" title="Складской документ" size="50" width="120" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="9" name="date_status" datatype="ftDate" sort="" title="Дата статуса" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="10" name="date_create" datatype="ftDateTime" sort="" title="Зарегистрирована" size="0" width="130" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="11" name="status_labels_id" datatype="ftInteger" sort="" title="Код статуса" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="12" name="organization_id" datatype="ftInteger" sort="" title="Код организации" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="13" name="department_id" datatype="ftInteger" sort="" title="Код подразделения" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="14" name="user_id" datatype="ftInteger" sort="" title="Код сотрудника" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="15" name="label_length" datatype="ftSmallint" sort="" title="Цифр в номере" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '</fields-list></sprav>', 300),
    (2601, 2600, 'frmLabelsAdd', 'TfrmLabelsAdd', 'Регистрация бирок',
     '<sprav id="2601" category="Бирки" name="Регистрация бирок" tablename="labels" keyfield="labels_id" listfield="label_number" namesys="frmLabelsAdd" multiselect="false"><fields-list></fields-list></sprav>', 301),
    (2602, 2600, 'frmLabelsChange', 'TfrmLabelsChange', 'Операция с бирками',
     '<sprav id="2602" category="Бирки" name="Операция с бирками" tablename="labels" keyfield="labels_id" listfield="label_number" namesys="frmLabelsChange" multiselect="false"><fields-list></fields-list></sprav>', 302),
    (2603, 2600, 'frmLabelsHistory', 'TfrmLabelsHistory', 'История бирки',
     '<sprav id="2603" category="Бирки" name="История бирки" tablename="labels" keyfield="labels_id" listfield="label_number" namesys="frmLabelsHistory" multiselect="false"><fields-list></fields-list></sprav>', 303),
    (2604, NULL, 'frmLabelSupplierRange', 'TfrmLabelSupplierRange', 'Диапазоны номеров бирок поставщиков',
     '<sprav id="2604" category="Бирки" name="Диапазоны номеров бирок поставщиков" tablename="label_supplier_range" keyfield="label_supplier_range_id" listfield="label_supplier_name" namesys="frmLabelSupplierRange" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="label_supplier_range_id" datatype="ftInteger" sort="" title="Код" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="label_supplier_code" datatype="ftString" sort="" title="УНП поставщика" size="9" width="100" readonly="true" visible="true" genparam="false" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="label_supplier_name" datatype="ftString" sort="asc" title="Наименование поставщика" size="250" width="220" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="4" name="label_supplier_is_act" datatype="ftBoolean" sort="" title="Поставщик действует" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="5" name="label_supplier_range_from" datatype="ftLargeint" sort="" title="Номер с" size="0" width="100" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="6" name="label_supplier_range_to" datatype="ftLargeint" sort="" title="Номер по" size="0" width="100" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="7" name="label_supplier_range_is_act" datatype="ftBoolean" sort="" title="Актуальность" size="0" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="8" name="label_supplier_id" datatype="ftInteger" sort="" title="Код поставщика" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '</fields-list></sprav>', 310),
    (100328, 2604, 'frmLabelSupplierRangeAdd', 'TfrmLabelSupplierRangeAdd', 'Диапазон номеров бирок',
     '<sprav id="100328" category="Бирки" name="Диапазон номеров бирок" tablename="label_supplier_range" keyfield="label_supplier_range_id" listfield="label_supplier_name" namesys="frmLabelSupplierRangeAdd" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="label_supplier_id" datatype="ftInteger" sort="" title="Поставщик бирок" size="0" width="0" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="2" name="label_supplier_range_from" datatype="ftLargeint" sort="" title="Номер с" size="9" width="0" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="3" name="label_supplier_range_to" datatype="ftLargeint" sort="" title="Номер по" size="9" width="0" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="4" name="label_supplier_range_is_act" datatype="ftBoolean" sort="" title="Актуальность" size="0" width="0" readonly="false" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 311)
ON CONFLICT (appform_id) DO NOTHING;

-- The administrator does everything; the clerk keeps his organisation's
-- labels and reads the suppliers' ranges.
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT v.appform_id, v.role_id, v.permissions
  FROM (VALUES (2600, 1, '1,2,4,5,6'), (2601, 1, '1,2,4,5,6'), (2602, 1, '1,2,4,5,6'), (2603, 1, '5'),
               (2604, 1, '1,2,4,5,6'), (100328, 1, '1,2,4,5,6'),
               (2600, 2, '1,2,4,5'), (2601, 2, '1,4,6'), (2602, 2, '2,6'), (2603, 2, '5'),
               (2604, 2, '5'), (100328, 2, '')) AS v(appform_id, role_id, permissions)
 WHERE EXISTS (SELECT 1 FROM silva.roles r WHERE r.role_id = v.role_id)
ON CONFLICT (appform_id, role_id) DO NOTHING;

-- The lists go into the group "Бирки" when the menu has it.
UPDATE silva.appforms f
   SET parent_id = g.appform_id
  FROM silva.appforms g
 WHERE f.form_name IN ('frmLabels', 'frmLabelSupplierRange')
   AND f.parent_id IS NULL
   AND g.form_name = 'grpLabels'
   AND btrim(g.form_class) = '';

INSERT INTO silva.label_suppliers (label_supplier_id, label_supplier_code, label_supplier_name, label_supplier_is_act)
VALUES (1, '190000101', 'ООО "Бирка-Сервис"', true),
       (2, '190000202', 'ЗАО "Лесной маркер"', true)
ON CONFLICT (label_supplier_id) DO NOTHING;

INSERT INTO silva.label_supplier_range (label_supplier_range_id, label_supplier_id, label_supplier_range_from,
                                        label_supplier_range_to, label_supplier_range_is_act)
VALUES (1, 1, 100000000, 100099999, true),
       (2, 1, 200000000, 200000999, false),
       (3, 2, 300000000, 300009999, true),
       (4, 2, 400000000, 400000499, true)
ON CONFLICT (label_supplier_range_id) DO NOTHING;

-- The labels: (first number, length, count, status, organisation, department,
-- responsible user, supplier, days since the status). ГЛХУ "Борковский
-- лесхоз" (the demo clerk's) has both lengths in every status; two other
-- enterprises have a few, which the clerk does not see.
WITH spec (first_number, len, n, status, org, dep, usr, supplier, age) AS (
    VALUES (100000001::bigint, 9, 10, 1, 4, 4, NULL::integer, 1, 0),
           (100000011, 9, 5, 2, 4, 7, 2, 1, 1),
           (100000016, 9, 5, 3, 4, 7, 2, 1, 2),
           (100000021, 9, 4, 4, 4, 7, 2, 1, 3),
           (100000025, 9, 3, 5, 4, 4, NULL, 1, 4),
           (100000028, 9, 3, 6, 4, 4, NULL, 1, 0),
           (100000001, 12, 4, 1, 4, 4, NULL, 2, 0),
           (100000005, 12, 2, 2, 4, 8, 2, 2, 5),
           (100000007, 12, 2, 3, 4, 8, 2, 2, 6),
           (100000009, 12, 1, 4, 4, 8, 2, 2, 7),
           (100000010, 12, 1, 5, 4, 4, NULL, 2, 8),
           (100000011, 12, 2, 6, 4, 4, NULL, 2, 0),
           (100000101, 9, 6, 1, 5, 5, NULL, 1, 0),
           (100000107, 9, 4, 2, 5, 9, NULL, 1, 2),
           (300000001, 9, 6, 1, 6, 6, NULL, 2, 0),
           (300000007, 9, 4, 3, 6, 10, NULL, 2, 3)
)
INSERT INTO silva.labels (label_number, label_length, status_labels_id, organization_id, department_id, user_id,
                          label_supplier_id, date_status, user_create_id, date_create)
SELECT s.first_number + k, s.len, s.status, s.org, s.dep,
       CASE WHEN EXISTS (SELECT 1 FROM silva_auth.user_accounts u WHERE u.user_id = s.usr) THEN s.usr END,
       s.supplier, current_date - s.age, NULL, (current_date - s.age - 10)::timestamp + time '09:30'
  FROM spec s
 CROSS JOIN LATERAL generate_series(0, s.n - 1) AS k
ON CONFLICT (label_length, label_number) DO NOTHING;

-- The used ones went on the demo receipts.
UPDATE silva.labels l
   SET number_doc = ds.number_doc
  FROM silva.docs_storages ds
 WHERE l.status_labels_id = 4
   AND ds.doc_storage_id = 100 + (l.label_number % 3)::integer;

INSERT INTO silva.label_operations (labels_id, organization_id, doc_storage_id, number_doc, operation_name,
                                    date_operation)
SELECT l.labels_id, l.organization_id, ds.doc_storage_id, ds.number_doc, 'Поступление на склад', l.date_status
  FROM silva.labels l
  JOIN silva.docs_storages ds ON ds.number_doc = l.number_doc
 WHERE l.status_labels_id = 4
   AND NOT EXISTS (SELECT 1 FROM silva.label_operations o WHERE o.labels_id = l.labels_id);

-- Each label's way to its status: registered, then fixed, then what it is now.
INSERT INTO silva.label_status_hist (labels_id, status_labels_id, organization_id, department_id, user_id,
                                     basedoc_type_id, basedoc_number, basedoc_date, date_create)
SELECT l.labels_id, st.status, l.organization_id,
       CASE WHEN st.status = 1 THEN silva.label_organization_department(l.organization_id) ELSE l.department_id END,
       CASE WHEN st.status IN (2, 3, 4) THEN l.user_id END,
       CASE WHEN st.status = 5 THEN 2603 WHEN st.status = 4 THEN 2608 END,
       CASE WHEN st.status = 5 THEN 'АС-' || l.labels_id WHEN st.status = 4 THEN l.number_doc END,
       CASE WHEN st.status IN (4, 5) THEN l.date_status END,
       l.date_create + make_interval(days => st.step::integer)
  FROM silva.labels l
 CROSS JOIN LATERAL (SELECT x.status, x.step
                       FROM unnest(CASE l.status_labels_id
                                       WHEN 1 THEN ARRAY[1]
                                       WHEN 2 THEN ARRAY[1, 2]
                                       WHEN 3 THEN ARRAY[1, 2, 3]
                                       WHEN 4 THEN ARRAY[1, 2, 3, 4]
                                       WHEN 5 THEN ARRAY[1, 2, 5]
                                       WHEN 6 THEN ARRAY[1, 2, 6]
                                   END) WITH ORDINALITY AS x(status, step)) st
 WHERE NOT EXISTS (SELECT 1 FROM silva.label_status_hist h WHERE h.labels_id = l.labels_id);

-- Labels are logged, under the next free key.
INSERT INTO silva.logobjects (logobject_id, logobject_name, logobject_key, logobject_view, isenabled, isuserights,
                              accounting_period_id, logobject_comment)
SELECT (SELECT coalesce(max(o.logobject_id), 0) + 1 FROM silva.logobjects o),
       'silva.labels', 'labels_id', 'vl_labels', true, true, 2, 'Бирки'
 WHERE NOT EXISTS (SELECT 1 FROM silva.logobjects o WHERE o.logobject_name = 'silva.labels');
SELECT silva.historylog_attach('labels') FROM silva.logobjects o WHERE o.logobject_name = 'silva.labels';

SELECT setval(pg_get_serial_sequence('silva.label_suppliers', 'label_supplier_id'),
              greatest((SELECT max(label_supplier_id) FROM silva.label_suppliers), 1));
SELECT setval(pg_get_serial_sequence('silva.label_supplier_range', 'label_supplier_range_id'),
              greatest((SELECT max(label_supplier_range_id) FROM silva.label_supplier_range), 1));
SELECT setval(pg_get_serial_sequence('silva.appforms', 'appform_id'),
              greatest((SELECT max(appform_id) FROM silva.appforms), 1));

RESET ROLE;
