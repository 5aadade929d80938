-- Demo: the storage journal in menu group "Склады", the document type
-- actions and the check log in "Администрирование"; the storage actions and
-- their ticks per document type; a hundred checks of the demo documents made
-- around Minsk over the last hundred days.
SET ROLE silva_owner;

INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (2401, NULL, 'frmStorageOperations', 'TfmStorageOperations', 'Реестр движения по складам',
     '<sprav id="2401" category="Склады" name="Реестр движения по складам" tablename="operations_storages" keyfield="operation_storage_id" listfield="number_doc" namesys="frmStorageOperations" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="operation_storage_id" datatype="ftLargeint" sort="" title="Код операции" size="0" width="70" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="doc_storage_id" datatype="ftInteger" sort="" title="Код документа" size="0" width="70" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="3" name="storage_name" datatype="ftString" sort="" title="Склад операции" size="0" width="220" readonly="true" visible="true" genparam="false" group="true" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="4" name="date_doc" datatype="ftDate" sort="asc" title="Дата документа" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="5" name="number_doc" datatype="ftString" sort="" title="Номер документа" size="0" width="100" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="6" name="doc_storage_type_name" datatype="ftString" sort="" title="Тип документа" size="0" width="130" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="7" name="operation_name" datatype="ftString" sort="" title="Операция" size="0" width="70" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="8" name="quantity_pcs" datatype="ftFloat" sort="" title="Количество, шт." size="0" width="90" readonly="true" visible="true" genparam="false" group="false" footerkind="skSum" footerformat="#0" groupfooterkind="skSum" groupfooterformat="#0"/>'
     '<field orderid="9" name="volume_m3" datatype="ftFloat" sort="" title="Объём, м3" size="0" width="90" readonly="true" visible="true" genparam="false" group="false" footerkind="skSum" footerformat="#,##0.000" groupfooterkind="skSum" groupfooterformat="#,##0.000"/>'
     '<field orderid="10" name="doc_storage_status_name" datatype="ftString" sort="" title="Статус" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="11" name="storage_counterparty_name" datatype="ftString" sort="" title="Склад контрагента" size="0" width="200" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="12" name="organization_name" datatype="ftString" sort="" title="Организация" size="0" width="160" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="13" name="organization_counterparty_name" datatype="ftString" sort="" title="Контрагент" size="0" width="160" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="14" name="wood_group_type_name" datatype="ftString" sort="" title="Порода" size="0" width="80" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="15" name="wood_class_name" datatype="ftString" sort="" title="Сортимент" size="0" width="110" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="16" name="wood_sort_name" datatype="ftString" sort="" title="Сорт" size="0" width="60" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="17" name="length_name" datatype="ftString" sort="" title="Длина" size="0" width="60" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="18" name="wood_diam_name" datatype="ftString" sort="" title="Диаметр" size="0" width="60" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="19" name="label_number" datatype="ftString" sort="" title="Номер бирки" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="20" name="number_machine" datatype="ftString" sort="" title="Машина" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="21" name="employee_name" datatype="ftString" sort="" title="Ответственное лицо" size="0" width="140" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="22" name="cutting_area_name" datatype="ftString" sort="" title="Лесосека" size="0" width="160" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="23" name="storage_id" datatype="ftInteger" sort="" title="Код склада" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="24" name="note" datatype="ftString" sort="" title="Примечание" size="0" width="160" readonly="true" visible="false" genparam="false" group="false"/>'
     '</fields-list></sprav>', 2401),
    (2402, 2401, 'frmBalancesOperationsStorages', 'TfrmBalancesOperationsStorages', 'Наличие продукции по лесосекам',
     '<sprav id="2402" category="Склады" name="Наличие продукции по лесосекам" tablename="operations_storages" keyfield="nomenclature_id" listfield="short_name" namesys="frmBalancesOperationsStorages" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="cutting_area_name" datatype="ftString" sort="" title="Лесосека" size="0" width="160" readonly="true" visible="false" genparam="false" group="true"/>'
     '<field orderid="2" name="short_name" datatype="ftString" sort="" title="Склад" size="0" width="220" readonly="true" visible="true" genparam="false" group="false" footerkind="skCount" footerformat="Итого:"/>'
     '<field orderid="3" name="wood_group_type_name" datatype="ftString" sort="" title="Порода" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="4" name="wood_class_name" datatype="ftString" sort="" title="Сортимент" size="0" width="120" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="5" name="length_name" datatype="ftString" sort="" title="Длина" size="0" width="60" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="6" name="wood_diam_name" datatype="ftString" sort="" title="Диаметр" size="0" width="60" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="7" name="quantity_pcs" datatype="ftFloat" sort="" title="Количество, шт." size="0" width="90" readonly="true" visible="true" genparam="false" group="false" footerkind="skSum" footerformat="#0" groupfooterkind="skSum" groupfooterformat="#0"/>'
     '<field orderid="8" name="volume_m3" datatype="ftFloat" sort="" title="Объём, м3" size="0" width="90" readonly="true" visible="true" genparam="false" group="false" footerkind="skSum" footerformat="#,##0.000" groupfooterkind="skSum" groupfooterformat="#,##0.000"/>'
     '<field orderid="9" name="nomenclature_id" datatype="ftInteger" sort="" title="Код" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '</fields-list></sprav>', 2402),
    (2403, NULL, 'frmDocStorageTypeActions', 'TfmDocStorageTypeActions', 'Действия типов складских документов',
     '<sprav id="2403" category="Администрирование" name="Действия типов складских документов" tablename="doc_storage_type_actions" keyfield="doc_storage_type_id" listfield="short_name" namesys="frmDocStorageTypeActions" multiselect="false">'
     '<fields-list></fields-list>'
     '<gridsExt-list><grid>'
     '<field orderid="1" name="doc_storage_type_id" datatype="ftInteger" sort="" title="Код типа" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="storage_action_id" datatype="ftInteger" sort="" title="Код" size="0" width="50" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="3" name="code" datatype="ftString" sort="" title="Обозначение" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="4" name="storage_action_name" datatype="ftString" sort="" title="Действие" size="0" width="240" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="5" name="is_action" datatype="ftBoolean" sort="" title="Выполняется" size="0" width="90" readonly="false" visible="true" genparam="true" group="false"/>'
     '</grid></gridsExt-list></sprav>', 2403),
    (2404, NULL, 'frmDocStorageCheckLog', 'TfmDocStorageCheckLog', 'Журнал проверок',
     '<sprav id="2404" category="Администрирование" name="Журнал проверок" tablename="doc_storage_checks" keyfield="doc_storage_check_id" listfield="number_doc" namesys="frmDocStorageCheckLog" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="doc_storage_check_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="date_check" datatype="ftDateTime" sort="desc" title="Дата проверки" size="0" width="130" readonly="true" visible="true" genparam="false" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="number_doc" datatype="ftString" sort="" title="Номер документа" size="0" width="110" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="4" name="organization_name" datatype="ftString" sort="" title="Организация" size="0" width="180" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="5" name="department_name" datatype="ftString" sort="" title="Подразделение" size="0" width="160" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="6" name="user_name" datatype="ftString" sort="" title="Проверяющий" size="0" width="160" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="7" name="check_result_name" datatype="ftString" sort="" title="Результат" size="0" width="100" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="8" name="geo_latitude" datatype="ftFloat" sort="" title="Широта" size="0" width="80" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="9" name="geo_longitude" datatype="ftFloat" sort="" title="Долгота" size="0" width="80" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="10" name="note" datatype="ftString" sort="" title="Примечание" size="0" width="200" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="11" name="doc_storage_id" datatype="ftInteger" sort="" title="Код документа" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '</fields-list></sprav>', 2404)
ON CONFLICT (appform_id) DO NOTHING;

-- The administrator does everything; the clerk reads the journal and its
-- stock and exports them.
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT v.appform_id, v.role_id, v.permissions
  FROM (VALUES (2401, 1, '1,2,4,5,6'), (2402, 1, '1,2,4,5,6'), (2403, 1, '1,2,4,5,6'), (2404, 1, '1,2,4,5,6'),
               (2401, 2, '5'), (2402, 2, '5')) AS v(appform_id, role_id, permissions)
 WHERE EXISTS (SELECT 1 FROM silva.roles r WHERE r.role_id = v.role_id)
ON CONFLICT (appform_id, role_id) DO NOTHING;

-- The journal goes into "Склады", the two administrative forms into
-- "Администрирование", when the menu has them.
UPDATE silva.appforms f
   SET parent_id = g.appform_id
  FROM (VALUES (2401, 'grpStorages'), (2403, 'grpAdministration'), (2404, 'grpAdministration')) AS v(appform_id, grp)
  JOIN silva.appforms g ON g.form_name = v.grp AND btrim(g.form_class) = ''
 WHERE f.appform_id = v.appform_id
   AND f.parent_id IS NULL;

INSERT INTO silva.storage_actions (storage_action_id, code, full_name, short_name) VALUES
    (1, 'RECEIPT', 'Поступление продукции на склад', 'Приход'),
    (2, 'ISSUE', 'Выбытие продукции со склада', 'Расход'),
    (3, 'MOVE', 'Перемещение на склад контрагента', 'Перемещение'),
    (4, 'CONVERT', 'Перевод продукции в другую продукцию', 'Перевод'),
    (5, 'CORRECT', 'Корректировка остатков склада', 'Корректировка'),
    (6, 'CUT', 'Раскряжёвка хлыстов в сортименты', 'Раскряжёвка'),
    (7, 'TRANSPORT', 'Перевозка транспортом с ТТН', 'Перевозка')
ON CONFLICT (storage_action_id) DO NOTHING;

INSERT INTO silva.doc_storage_type_actions (doc_storage_type_id, storage_action_id)
SELECT v.type_id, v.action_id
  FROM (VALUES (2, 5), (3, 1), (4, 1), (4, 2), (4, 7), (5, 2), (5, 3), (5, 7), (6, 2), (6, 7), (7, 4),
               (8, 2), (9, 2), (9, 7), (10, 5), (11, 4), (12, 6), (19, 1)) AS v(type_id, action_id)
 WHERE EXISTS (SELECT 1 FROM silva.doc_storage_types t WHERE t.doc_storage_type_id = v.type_id)
ON CONFLICT (doc_storage_type_id, storage_action_id) DO NOTHING;

-- A hundred checks, one a day back from today, of the demo documents that
-- exist: most of the Борковский enterprise's, every seventh of the Дубравский
-- one's (so that a clerk's log hides some), made by the administrator and the
-- clerk, in Minsk region (53.5..54.4 N, 26.6..28.4 E), about one in nine with
-- a finding.
INSERT INTO silva.doc_storage_checks (doc_storage_check_id, doc_storage_id, number_doc, organization_id, department_id,
                                      user_id, date_check, geo_latitude, geo_longitude, check_result, note)
SELECT n, d.doc_storage_id, d.number_doc, d.organization_id,
       (SELECT s.department_id FROM silva.storages s WHERE s.storage_id = d.storage_leave_id),
       CASE WHEN n % 3 = 0 THEN 2 ELSE 1 END,
       localtimestamp(0) - make_interval(days => n - 1, hours => n % 9, mins => (n * 7) % 60),
       round((53.5 + ((n * 37) % 90) / 100.0)::numeric, 6), round((26.6 + ((n * 53) % 180) / 100.0)::numeric, 6),
       CASE WHEN n % 9 = 0 THEN 0 ELSE 1 END,
       CASE WHEN n % 9 = 0 THEN 'Объём на машине не совпадает с документом' END
  FROM generate_series(1, 100) AS n
  JOIN LATERAL (SELECT ds.doc_storage_id, ds.number_doc, ds.organization_id, ds.storage_leave_id
                  FROM silva.docs_storages ds
                 WHERE (n % 7 = 0) = (ds.organization_id = 6)
                 ORDER BY ds.doc_storage_id
                OFFSET n % greatest((SELECT count(*) FROM silva.docs_storages x
                                      WHERE (n % 7 = 0) = (x.organization_id = 6)), 1)
                 LIMIT 1) d ON true
 WHERE EXISTS (SELECT 1 FROM silva_auth.user_accounts u WHERE u.user_id = 2)
ON CONFLICT (doc_storage_check_id) DO NOTHING;

SELECT setval(pg_get_serial_sequence('silva.storage_actions', 'storage_action_id'),
              greatest((SELECT max(storage_action_id) FROM silva.storage_actions), 1));
SELECT setval(pg_get_serial_sequence('silva.doc_storage_checks', 'doc_storage_check_id'),
              greatest((SELECT max(doc_storage_check_id) FROM silva.doc_storage_checks), 1));

RESET ROLE;
