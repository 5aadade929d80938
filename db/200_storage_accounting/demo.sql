-- Demo: the storage forms in menu group "Склады", and the storages of the
-- clerk's ГЛХУ "Борковский лесхоз" with their persons, a wood document with
-- its cutting area, six months of movement of сосна, ель, берёза and дуб
-- (receipts, transfers, dispatches to ГЛХУ "Дубравский лесхоз",
-- processing), a balance date last month, an open correction and two
-- analytics. Dates follow today, so the lists' default periods show them.
SET ROLE silva_owner;

INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (1210, NULL, 'frmStorages', 'TfrmStorages', 'Склады',
     '<sprav id="1210" category="Склады" name="Склады" tablename="storages" keyfield="storage_id" listfield="full_name" namesys="frmStorages" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="storage_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="2" name="full_name" datatype="ftString" sort="" title="Наименование склада" size="0" width="280" readonly="true" visible="true" genparam="false" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="organization_name" datatype="ftString" sort="" title="Владелец склада" size="0" width="180" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="4" name="department_name" datatype="ftString" sort="" title="Подразделение" size="0" width="160" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="5" name="storage_type_name" datatype="ftString" sort="" title="Вид склада" size="0" width="80" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="6" name="activity_kind_name" datatype="ftString" sort="" title="Вид деятельности" size="0" width="110" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="7" name="address_storage" datatype="ftString" sort="" title="Адрес склада" size="0" width="180" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="8" name="quarter" datatype="ftString" sort="" title="№ лесного кв." size="0" width="70" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="9" name="outlined" datatype="ftString" sort="" title="№ такс. выд." size="0" width="70" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="10" name="date_on" datatype="ftDate" sort="" title="Дата открытия" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="11" name="date_off" datatype="ftDate" sort="" title="Дата закрытия" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="12" name="is_work" datatype="ftBoolean" sort="" title="Активен" size="0" width="60" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="13" name="mol_names" datatype="ftString" sort="" title="Ответственные лица" size="0" width="180" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="14" name="fio_wood_use" datatype="ftString" sort="" title="Лесопользователь (Ф.И.О.)" size="0" width="160" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="15" name="geo_latitude" datatype="ftString" sort="" title="Широта" size="0" width="80" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="16" name="geo_longitude" datatype="ftString" sort="" title="Долгота" size="0" width="80" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="17" name="date_expected_balance" datatype="ftDateTime" sort="" title="Корректировка до" size="0" width="120" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="18" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="19" name="organization_id" datatype="ftInteger" sort="" title="Код организации" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="20" name="department_id" datatype="ftInteger" sort="" title="Код подразделения" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="21" name="storage_type_id" datatype="ftInteger" sort="" title="Код вида склада" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="22" name="storage_code" datatype="ftString" sort="" title="Код группы вида" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="23" name="activity_kind_id" datatype="ftInteger" sort="" title="Код вида деятельности" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="24" name="cutting_area_id" datatype="ftInteger" sort="" title="Код лесосеки" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="25" name="wooddoc_id" datatype="ftInteger" sort="" title="Код лесорубочного билета" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="26" name="wooddoc_type_id" datatype="ftInteger" sort="" title="Вид лесорубочного билета" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="27" name="is_wood_radiation" datatype="ftBoolean" sort="" title="Радиоактивное загрязнение" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="28" name="storage_status_id" datatype="ftInteger" sort="" title="Состояние корректировки" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="29" name="balances_operations_storages_main_id" datatype="ftInteger" sort="" title="Код корректировки" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '</fields-list></sprav>', 110),
    (1211, 1210, 'frmStoragesAdd', 'TfrmStoragesAdd', 'Склад',
     '<sprav id="1211" category="Склады" name="Склад" tablename="storages" keyfield="storage_id" listfield="full_name" namesys="frmStoragesAdd" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="storage_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="2" name="full_name" datatype="ftString" sort="" title="Наименование склада" size="0" width="280" readonly="true" visible="true" genparam="false" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="organization_name" datatype="ftString" sort="" title="Владелец склада" size="0" width="180" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="4" name="department_name" datatype="ftString" sort="" title="Подразделение" size="0" width="160" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="5" name="storage_type_name" datatype="ftString" sort="" title="Вид склада" size="0" width="80" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="6" name="activity_kind_name" datatype="ftString" sort="" title="Вид деятельности" size="0" width="110" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="7" name="address_storage" datatype="ftString" sort="" title="Адрес склада" size="0" width="180" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="8" name="quarter" datatype="ftString" sort="" title="№ лесного кв." size="0" width="70" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="9" name="outlined" datatype="ftString" sort="" title="№ такс. выд." size="0" width="70" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="10" name="date_on" datatype="ftDate" sort="" title="Дата открытия" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="11" name="date_off" datatype="ftDate" sort="" title="Дата закрытия" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="12" name="is_work" datatype="ftBoolean" sort="" title="Активен" size="0" width="60" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="13" name="mol_names" datatype="ftString" sort="" title="Ответственные лица" size="0" width="180" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="14" name="fio_wood_use" datatype="ftString" sort="" title="Лесопользователь (Ф.И.О.)" size="0" width="160" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="15" name="geo_latitude" datatype="ftString" sort="" title="Широта" size="0" width="80" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="16" name="geo_longitude" datatype="ftString" sort="" title="Долгота" size="0" width="80" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="17" name="date_expected_balance" datatype="ftDateTime" sort="" title="Корректировка до" size="0" width="120" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="18" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="19" name="organization_id" datatype="ftInteger" sort="" title="Код организации" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="20" name="department_id" datatype="ftInteger" sort="" title="Код подразделения" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="21" name="storage_type_id" datatype="ftInteger" sort="" title="Код вида склада" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="22" name="storage_code" datatype="ftString" sort="" title="Код группы вида" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="23" name="activity_kind_id" datatype="ftInteger" sort="" title="Код вида деятельности" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="24" name="cutting_area_id" datatype="ftInteger" sort="" title="Код лесосеки" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="25" name="wooddoc_id" datatype="ftInteger" sort="" title="Код лесорубочного билета" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="26" name="wooddoc_type_id" datatype="ftInteger" sort="" title="Вид лесорубочного билета" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="27" name="is_wood_radiation" datatype="ftBoolean" sort="" title="Радиоактивное загрязнение" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="28" name="storage_status_id" datatype="ftInteger" sort="" title="Состояние корректировки" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="29" name="balances_operations_storages_main_id" datatype="ftInteger" sort="" title="Код корректировки" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '</fields-list></sprav>', 111),
    (1212, 1210, 'frmStoragesAddMol', 'TfrmStoragesAddMol', 'Ответственное лицо склада', '<sprav id="1212" category="Склады" name="frmStoragesAddMol" tablename="storages" keyfield="" listfield="" namesys="frmStoragesAddMol" multiselect="false"><fields-list></fields-list></sprav>', 112),
    (1213, 1210, 'frmStoragesAddDocs', 'TfrmStoragesAddDocs', 'Документы поломки ТС', '<sprav id="1213" category="Склады" name="frmStoragesAddDocs" tablename="storages" keyfield="" listfield="" namesys="frmStoragesAddDocs" multiselect="false"><fields-list></fields-list></sprav>', 113),
    (1214, NULL, 'frmStorageBalance', 'TfrmStorageBalance', 'Наличие продукции на складах',
     '<sprav id="1214" category="Склады" name="Наличие продукции на складах" tablename="storages" keyfield="nomenclature_id" listfield="nomenclature_name" namesys="frmStorageBalance" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="organization_name" datatype="ftString" sort="" title="Владелец склада" size="0" width="170" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="2" name="storage_name" datatype="ftString" sort="" title="Склад" size="0" width="220" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="3" name="storage_type_name" datatype="ftString" sort="" title="Вид склада" size="0" width="70" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="4" name="wood_group_type_name" datatype="ftString" sort="" title="Порода" size="0" width="100" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="5" name="wood_class_name" datatype="ftString" sort="" title="Сортимент" size="0" width="110" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="6" name="length_name" datatype="ftString" sort="" title="Длина" size="0" width="60" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="7" name="wood_diam_name" datatype="ftString" sort="" title="Диаметр" size="0" width="60" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="8" name="wood_sort_name" datatype="ftString" sort="" title="Сорт" size="0" width="50" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="9" name="nomenclature_name" datatype="ftString" sort="" title="Номенклатура" size="0" width="220" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="10" name="quantity_pcs" datatype="ftFloat" sort="" title="Количество, шт." size="0" width="90" readonly="true" visible="true" genparam="false" group="false" footerkind="skSum" footerformat="#,##0"/>'
     '<field orderid="11" name="volume_m3" datatype="ftFloat" sort="" title="Объём, м3" size="0" width="90" readonly="true" visible="true" genparam="false" group="false" footerkind="skSum" footerformat="#,##0.000"/>'
     '<field orderid="12" name="storage_id" datatype="ftInteger" sort="" title="Код склада" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="13" name="nomenclature_id" datatype="ftInteger" sort="" title="Код номенклатуры" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="14" name="wood_group_type_id" datatype="ftInteger" sort="" title="Код породы" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="15" name="wood_class_id" datatype="ftInteger" sort="" title="Код сортимента" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="16" name="length_id" datatype="ftInteger" sort="" title="Код длины" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="17" name="wood_diam_id" datatype="ftInteger" sort="" title="Код диаметра" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="18" name="wooddiam_group_id" datatype="ftInteger" sort="" title="Группа диаметров" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="19" name="wood_sort_id" datatype="ftInteger" sort="" title="Код сорта" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="20" name="wood_product_category_id" datatype="ftInteger" sort="" title="Категория продукции" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="21" name="determining_volume_metod_id" datatype="ftInteger" sort="" title="Метод определения объёма" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '</fields-list></sprav>', 114),
    (1215, NULL, 'frmBalancesStorageAnalytics', 'TfrmBalancesStorageAnalytics', 'Аналитические балансы',
     '<sprav id="1215" category="Склады" name="Аналитические балансы" tablename="storages" keyfield="storage_id" listfield="storage_name" namesys="frmBalancesStorageAnalytics" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="analytic_name" datatype="ftString" sort="" title="Аналитика" size="0" width="160" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="2" name="organization_name" datatype="ftString" sort="" title="Владелец склада" size="0" width="170" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="3" name="storage_name" datatype="ftString" sort="" title="Склад" size="0" width="220" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="4" name="quantity_in" datatype="ftFloat" sort="" title="Приход, шт." size="0" width="80" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="5" name="volume_in" datatype="ftFloat" sort="" title="Приход, м3" size="0" width="80" readonly="true" visible="true" genparam="false" group="false" footerkind="skSum" footerformat="#,##0.000"/>'
     '<field orderid="6" name="quantity_out" datatype="ftFloat" sort="" title="Расход, шт." size="0" width="80" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="7" name="volume_out" datatype="ftFloat" sort="" title="Расход, м3" size="0" width="80" readonly="true" visible="true" genparam="false" group="false" footerkind="skSum" footerformat="#,##0.000"/>'
     '<field orderid="8" name="storage_id" datatype="ftInteger" sort="" title="Код склада" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="9" name="analytic_for_storage_id" datatype="ftInteger" sort="" title="Код аналитики" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '</fields-list></sprav>', 115),
    (218, NULL, 'frmAnalyticsForStorage', 'TfrmAnalyticsForStorage', 'Аналитики складов',
     '<sprav id="218" category="Склады" name="Аналитики складов" tablename="storages" keyfield="analytic_for_storage_id" listfield="short_name" namesys="frmAnalyticsForStorage" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="analytic_for_storage_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="2" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="0" width="160" readonly="true" visible="true" genparam="false" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="full_name" datatype="ftString" sort="" title="Полное наименование" size="0" width="240" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="4" name="code" datatype="ftString" sort="" title="Код аналитики" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="5" name="period_name" datatype="ftString" sort="" title="Временной период" size="0" width="120" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="6" name="sql_where" datatype="ftString" sort="" title="SQL запрос" size="0" width="260" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="7" name="accounting_period_id" datatype="ftInteger" sort="" title="Код периода" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '</fields-list></sprav>', 116),
    (100218, 218, 'frmAnalyticsForStorageAdd', 'TfrmAnalyticsForStorageAdd', 'Аналитика склада', '<sprav id="100218" category="Склады" name="frmAnalyticsForStorageAdd" tablename="storages" keyfield="" listfield="" namesys="frmAnalyticsForStorageAdd" multiselect="false"><fields-list></fields-list></sprav>', 117),
    (101303, 1210, 'frmReasonEditingBalanceAdd', 'TfrmReasonEditingBalanceAdd', 'Корректировка остатков склада', '<sprav id="101303" category="Склады" name="frmReasonEditingBalanceAdd" tablename="storages" keyfield="" listfield="" namesys="frmReasonEditingBalanceAdd" multiselect="false"><fields-list></fields-list></sprav>', 118)
ON CONFLICT (appform_id) DO NOTHING;

-- The administrator does everything; the clerk keeps storages and reads
-- the analytics.
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT v.appform_id, v.role_id, v.permissions
  FROM (VALUES (1210, 1, '1,2,4,5,6'), (1211, 1, '1,2,4,5,6'), (1212, 1, '1,2,4,5,6'), (1213, 1, '1,2,4,5,6'),
               (1214, 1, '1,2,4,5,6'), (1215, 1, '1,2,4,5,6'), (218, 1, '1,2,4,5,6'), (100218, 1, '1,2,4,5,6'),
               (101303, 1, '1,2,4,5,6'),
               (1210, 2, '1,2,4,5,6'), (1211, 2, '1,2,4,5,6'), (1212, 2, '1,2,4,5,6'), (1213, 2, '1,2,4,5,6'),
               (1214, 2, '5'), (1215, 2, '5'), (218, 2, '5'), (100218, 2, ''), (101303, 2, '1,6'))
       AS v(appform_id, role_id, permissions)
 WHERE EXISTS (SELECT 1 FROM silva.roles r WHERE r.role_id = v.role_id)
ON CONFLICT (appform_id, role_id) DO NOTHING;

-- The lists go into the storages group when the menu has it.
UPDATE silva.appforms f
   SET parent_id = g.appform_id
  FROM silva.appforms g
 WHERE f.appform_id IN (1210, 1214, 1215, 218)
   AND f.parent_id IS NULL
   AND g.form_name = 'grpStorages'
   AND btrim(g.form_class) = '';

-- The group posts that may correct a storage's balance: the administrator
-- is a system engineer, the clerk none of them.
INSERT INTO silva.group_posts (group_post_id, full_name, short_name) VALUES
    (33, 'Лесничие', 'Лесничий'),
    (36, 'Инженеры по лесопользованию', 'Инженер по лесопользованию'),
    (37, 'Инженеры по лесному хозяйству', 'Инженер лесного хозяйства'),
    (40, 'Инженеры АСУП', 'Инженер АСУП')
ON CONFLICT (group_post_id) DO NOTHING;
INSERT INTO silva.user_group_posts (user_id, group_post_id)
SELECT 1, 40 WHERE EXISTS (SELECT 1 FROM silva_auth.user_accounts u WHERE u.user_id = 1)
ON CONFLICT (user_id, group_post_id) DO NOTHING;

INSERT INTO silva.classifier_values (classifier_value_id, classifier_code, full_name, short_name) VALUES
    (1, 'storage_act_type', 'Акт выбора места складирования', 'Акт выбора места'),
    (2, 'storage_act_type', 'Распоряжение руководителя', 'Распоряжение'),
    (3, 'storage_act_type', 'Договор аренды площадки', 'Договор аренды')
ON CONFLICT (classifier_value_id) DO NOTHING;

INSERT INTO silva.basis_making_changes (basis_making_change_id, full_name, short_name) VALUES
    (1, 'Результаты инвентаризации', 'Инвентаризация'),
    (2, 'Ошибка учёта', 'Ошибка учёта'),
    (3, 'Предписание контролирующего органа', 'Предписание')
ON CONFLICT (basis_making_change_id) DO NOTHING;

-- A felling permit of the Борковское forestry with its cutting area, where
-- ГЛХУ "Озёрный лесхоз" fells and ships as a contractor.
INSERT INTO silva.wooddocs (wooddoc_id, organization_id, department_id, wooddoc_type_id, number_wooddoc, date_wooddoc,
                            fio_wood_use, felling_type_id)
SELECT 1, 4, 7, (SELECT min(t.wooddoc_type_id) FROM silva.wooddoc_types t), 'ЛРБ-0001',
       (date_trunc('month', current_date) - interval '7 months')::date, NULL,
       (SELECT min(f.felling_type_id) FROM silva.felling_types f)
ON CONFLICT (wooddoc_id) DO NOTHING;
INSERT INTO silva.cutting_areas (cutting_area_id, wooddoc_id, organization_id, department_id, number_quarter,
                                 number_taxation, number_cutting_area, area_ha)
VALUES (1, 1, 4, 7, '12', '5', '1', 3.40)
ON CONFLICT (cutting_area_id) DO NOTHING;
INSERT INTO silva.cutting_area_organizations (cutting_area_id, organization_id, is_felling, is_shipping)
VALUES (1, 4, true, true), (1, 5, true, true)
ON CONFLICT (cutting_area_id, organization_id) DO NOTHING;

-- The storages of the release before keep their rows; they get a place and
-- an opening date.
UPDATE silva.storages s
   SET date_on = coalesce(s.date_on, (date_trunc('month', current_date) - interval '8 months')::date),
       activity_kind_id = coalesce(s.activity_kind_id, CASE WHEN s.storage_type_id = 8 THEN 3 ELSE 1 END),
       quarter = coalesce(s.quarter, substring(s.full_name from 'кв\. ([0-9]+)')),
       geo_latitude = coalesce(s.geo_latitude, 53.9 + s.storage_id / 50.0),
       geo_longitude = coalesce(s.geo_longitude, 27.5 + s.storage_id / 40.0)
 WHERE s.storage_id BETWEEN 1 AND 7;

INSERT INTO silva.storages (storage_id, organization_id, department_id, storage_type_id, full_name, short_name, address,
                            is_work, activity_kind_id, quarter, outlined, cutting_area_id, geo_latitude, geo_longitude,
                            date_on, date_off)
VALUES
    (8, 4, 7, 0, 'ФЛС кв.12, выд.5 (ЛС кв.12, выд.5, №1)', 'ФЛС кв.12, выд.5', 'Борковское лесничество, квартал 12',
     true, 1, '12', '5', 1, 53.912345, 27.654321, (date_trunc('month', current_date) - interval '7 months')::date, NULL),
    (9, 4, 8, 2, 'Промежуточный склад у моста (закрыт)', 'ПЛС у моста', 'Нижне-Борковское лесничество, квартал 40',
     false, 2, '40', '2', NULL, 53.95, 27.71, (date_trunc('month', current_date) - interval '12 months')::date,
     (date_trunc('month', current_date) - interval '2 months')::date),
    (10, 4, 7, 11, 'СкладПоломка202601150930-АК 1234-7', 'Поломка АК 1234-7', 'Трасса Р-23, 41 км',
     true, 2, NULL, NULL, NULL, 53.7, 27.6, (date_trunc('month', current_date) - interval '3 months')::date, NULL),
    (11, 4, 4, 12, 'Склад у станции по распоряжению', 'Склад у станции', 'ст. Борки, тупик 3',
     true, 4, NULL, NULL, NULL, 53.88, 27.58, (date_trunc('month', current_date) - interval '5 months')::date, NULL)
ON CONFLICT (storage_id) DO NOTHING;

INSERT INTO silva.storage_acts (storage_id, organization_id, act_type_id, act_number, act_date)
VALUES (11, 4, 2, '17-р', (date_trunc('month', current_date) - interval '5 months')::date)
ON CONFLICT (storage_id) DO NOTHING;

INSERT INTO silva.storage_employees (storage_id, organization_id, employee_id, is_work, is_mol, is_uchet, is_otpusk,
                                     date_start)
SELECT v.storage_id, 4, v.employee_id, true, v.mol, true, v.mol, (date_trunc('month', current_date) - interval '8 months')::date
  FROM (VALUES (1, 3, true), (2, 3, true), (3, 2, true), (3, 3, false), (8, 3, true), (10, 2, true), (11, 2, true))
       AS v(storage_id, employee_id, mol)
ON CONFLICT (storage_id, employee_id) DO NOTHING;

-- Nomenclature: the wood the demo documents move.
INSERT INTO silva.nomenclature (nomenclature_id, wood_group_type_id, wood_class_id, length_id, wood_diam_id,
                                wood_sort_id, full_name) VALUES
    (1, 11, 1, 6, 10, 2, 'Сосна, пиловочник 4,0 м, d 24 см, сорт 2'),
    (2, 12, 3, 6, 6, 3, 'Ель, балансы 4,0 м, d 16 см, сорт 3'),
    (3, 31, 2, 4, 8, 2, 'Берёза, фанкряж 3,0 м, d 20 см, сорт 2'),
    (4, 21, 1, 8, 14, 1, 'Дуб, пиловочник 5,0 м, d 32 см, сорт 1'),
    (5, 11, 7, 2, NULL, NULL, 'Сосна, дрова 2,0 м')
ON CONFLICT (nomenclature_id) DO NOTHING;

-- Six months of movement, month m (0 this month .. 5) on its 5th, 12th, 19th
-- and 26th: receipts at the upper landing 1 (keys 100+m), transfers from
-- there to the lower storage 3 (200+m), dispatches from 3 to the
-- Дубравский wholesale yard 6 (300+m); one processing act at 3 (400) and
-- the haulage a truck broke down with (500).
INSERT INTO silva.docs_storages (doc_storage_id, doc_storage_type_id, doc_storage_status_id, number_doc, date_doc,
                                 storage_leave_id, storage_posting_id, organization_id, organization_receiver_id,
                                 organization_shipper_id, organization_trans_customer_id, number_machine)
SELECT k.base + m, k.type, NULL, k.prefix || '-' || lpad((k.base + m)::text, 4, '0'),
       least((date_trunc('month', current_date) - make_interval(months => m))::date + k.day, current_date),
       k.leave, k.posting, 4, k.receiver, 4, NULL, NULL
  FROM generate_series(0, 5) AS m
 CROSS JOIN (VALUES (100, 3, 'АП', 4, 1, NULL::integer, NULL::integer),
                    (200, 5, 'ПМ', 11, 1, 3, 4),
                    (300, 6, 'ТТН', 18, 3, 6, 6)) AS k(base, type, prefix, day, leave, posting, receiver)
ON CONFLICT (doc_storage_id) DO NOTHING;
INSERT INTO silva.docs_storages (doc_storage_id, doc_storage_type_id, number_doc, date_doc, storage_leave_id,
                                 storage_posting_id, organization_id, organization_receiver_id, organization_shipper_id,
                                 organization_trans_customer_id, number_machine)
VALUES (400, 11, 'АПР-0400', (date_trunc('month', current_date) - interval '1 month')::date + 20, 3, NULL, 4, NULL, 4,
        NULL, NULL),
       (500, 4, 'ВЫВ-0500', (date_trunc('month', current_date) - interval '3 months')::date + 14, 8, 3, 4, 4, 4, 4,
        'АК 1234-7')
ON CONFLICT (doc_storage_id) DO NOTHING;

INSERT INTO silva.operations_storages (doc_storage_id, storage_id, organization_id, date_operation, sign,
                                       nomenclature_id, quantity_pcs, volume_m3)
SELECT o.doc_storage_id, o.storage_id, o.organization_id, ds.date_doc, o.sign, o.nomenclature_id, o.pcs, o.m3
  FROM (
        -- receipts: every kind of round wood at the upper landing
        SELECT 100 + m AS doc_storage_id, 1 AS storage_id, 4 AS organization_id, 1 AS sign, n AS nomenclature_id,
               60 + 10 * n AS pcs, 40.000 + n AS m3
          FROM generate_series(0, 5) m CROSS JOIN generate_series(1, 4) n
        UNION ALL
        -- transfers of pine and birch from the upper landing to the lower storage
        SELECT 200 + m, s.storage_id, 4, s.sign, n, 30, 25.000
          FROM generate_series(0, 5) m CROSS JOIN (VALUES (1), (3)) AS t(n)
         CROSS JOIN (VALUES (1, -1), (3, 1)) AS s(storage_id, sign)
        UNION ALL
        -- dispatches to the Дубравский yard
        SELECT 300 + m, s.storage_id, s.org, s.sign, n, 18, 15.000
          FROM generate_series(0, 5) m CROSS JOIN (VALUES (1), (3)) AS t(n)
         CROSS JOIN (VALUES (3, 4, -1), (6, 6, 1)) AS s(storage_id, org, sign)
        UNION ALL
        -- processing: pine sawlogs into firewood
        SELECT 400, 3, 4, -1, 1, 10, 8.000
        UNION ALL
        SELECT 400, 3, 4, 1, 5, 0, 7.500
        UNION ALL
        -- the haulage that broke down: off the cutting-area store, onto the lower storage
        SELECT 500, 8, 4, -1, 2, 20, 12.000
        UNION ALL
        SELECT 500, 3, 4, 1, 2, 20, 12.000
       ) o
  JOIN silva.docs_storages ds ON ds.doc_storage_id = o.doc_storage_id
 WHERE NOT EXISTS (SELECT 1 FROM silva.operations_storages x WHERE x.doc_storage_id = o.doc_storage_id);
-- The cutting-area store received the haulage's wood first.
INSERT INTO silva.docs_storages (doc_storage_id, doc_storage_type_id, number_doc, date_doc, storage_leave_id,
                                 organization_id, organization_shipper_id)
VALUES (501, 3, 'АП-0501', (date_trunc('month', current_date) - interval '3 months')::date + 2, 8, 4, 4)
ON CONFLICT (doc_storage_id) DO NOTHING;
INSERT INTO silva.operations_storages (doc_storage_id, storage_id, organization_id, date_operation, sign,
                                       nomenclature_id, quantity_pcs, volume_m3)
SELECT 501, 8, 4, ds.date_doc, 1, 2, 50, 30.000
  FROM silva.docs_storages ds
 WHERE ds.doc_storage_id = 501
   AND NOT EXISTS (SELECT 1 FROM silva.operations_storages x WHERE x.doc_storage_id = 501);

-- The Дубравский wholesale yard keeps its own receipt and its own person.
INSERT INTO silva.docs_storages (doc_storage_id, doc_storage_type_id, number_doc, date_doc, storage_leave_id,
                                 organization_id, organization_shipper_id)
VALUES (600, 3, 'АП-0600', (date_trunc('month', current_date) - interval '2 months')::date + 8, 6, 6, 6)
ON CONFLICT (doc_storage_id) DO NOTHING;
INSERT INTO silva.operations_storages (doc_storage_id, storage_id, organization_id, date_operation, sign,
                                       nomenclature_id, quantity_pcs, volume_m3)
SELECT 600, 6, 6, ds.date_doc, 1, 4, 12, 9.600
  FROM silva.docs_storages ds
 WHERE ds.doc_storage_id = 600
   AND NOT EXISTS (SELECT 1 FROM silva.operations_storages x WHERE x.doc_storage_id = 600);
INSERT INTO silva.storage_employees (storage_id, organization_id, employee_id, is_work, is_mol, is_uchet, is_otpusk,
                                     date_start)
VALUES (6, 6, 4, true, true, true, true, (date_trunc('month', current_date) - interval '8 months')::date)
ON CONFLICT (storage_id, employee_id) DO NOTHING;

-- The breakdown storage holds the haulage's document.
INSERT INTO silva.storage_crash_docs (storage_id, organization_id, doc_storage_id, crash_datetime)
VALUES (10, 4, 500, (date_trunc('month', current_date) - interval '3 months')::date + 14 + time '09:30')
ON CONFLICT (storage_id, doc_storage_id) DO NOTHING;

-- The lower storage's balance was drawn at the end of last month.
INSERT INTO silva.balance_dates_storages (storage_id, organization_id, date_balance)
VALUES (3, 4, (date_trunc('month', current_date) - interval '1 day')::date)
ON CONFLICT (storage_id, date_balance) DO NOTHING;

-- An open correction blocks the Нижне-Борковское upper landing.
INSERT INTO silva.balances_operations_storages_main (balances_operations_storages_main_id, storage_id, organization_id,
                                                     employee_id, number_doc_reason, date_doc_reason, reason_id,
                                                     date_expected_balance, balances_operations_storages_main_status_id,
                                                     user_id)
VALUES (1, 2, 4, 3, 'ИНВ-7', current_date - 1, 1, current_date + 3, 1, 1)
ON CONFLICT (balances_operations_storages_main_id) DO NOTHING;
UPDATE silva.storages s SET storage_status_id = 1, date_expected_balance = current_date + 3
 WHERE s.storage_id = 2 AND s.storage_status_id IS NULL
   AND EXISTS (SELECT 1 FROM silva.balances_operations_storages_main m
                WHERE m.storage_id = 2 AND m.balances_operations_storages_main_status_id = 1);

INSERT INTO silva.analytics_for_storage (analytic_for_storage_id, full_name, short_name, code, sql_where,
                                         accounting_period_id) VALUES
    (1, 'Склады у лесовозных дорог и на лесосеках', 'Склады у дорог', 'ROAD', 'S.storage_type_id IN (0, 1)', 2),
    (2, 'Действующие склады ГЛХУ "Борковский лесхоз"', 'Склады Борковского', 'BORK',
     'S.is_work AND S.organization_id = 4', 3)
ON CONFLICT (analytic_for_storage_id) DO NOTHING;
INSERT INTO silva.storage_analytics (storage_id, organization_id, analytic_for_storage_id)
VALUES (1, 4, 1), (1, 4, 2), (3, 4, 2), (8, 4, 1)
ON CONFLICT (storage_id, analytic_for_storage_id) DO NOTHING;

-- Storages and their persons are logged, under the next free keys.
INSERT INTO silva.logobjects (logobject_id, logobject_name, logobject_key, logobject_view, isenabled, isuserights,
                              accounting_period_id, logobject_comment)
SELECT (SELECT coalesce(max(o.logobject_id), 0) FROM silva.logobjects o) + v.n, v.name, v.key, v.view, true, false, 2,
       v.caption
  FROM (VALUES (1, 'silva.storages', 'storage_id', 'vl_storages', 'Склады'),
               (2, 'silva.storage_employees', 'storage_employee_id', 'vl_storage_employees', 'Ответственные лица складов'))
       AS v(n, name, key, view, caption)
 WHERE NOT EXISTS (SELECT 1 FROM silva.logobjects o WHERE o.logobject_name = v.name);
SELECT silva.historylog_attach(t)
  FROM unnest(ARRAY['storages', 'storage_employees']) AS t
 WHERE EXISTS (SELECT 1 FROM silva.logobjects o WHERE o.logobject_name = 'silva.' || t);

-- Explicit keys above: move the sequences past them.
DO $$
DECLARE
    t record;
    m bigint;
BEGIN
    FOR t IN SELECT * FROM (VALUES ('silva.appforms', 'appform_id'), ('silva.group_posts', 'group_post_id'),
                                   ('silva.classifier_values', 'classifier_value_id'),
                                   ('silva.basis_making_changes', 'basis_making_change_id'),
                                   ('silva.wooddocs', 'wooddoc_id'), ('silva.cutting_areas', 'cutting_area_id'),
                                   ('silva.storages', 'storage_id'), ('silva.nomenclature', 'nomenclature_id'),
                                   ('silva.docs_storages', 'doc_storage_id'),
                                   ('silva.balances_operations_storages_main', 'balances_operations_storages_main_id'),
                                   ('silva.analytics_for_storage', 'analytic_for_storage_id')) AS v(name, key)
    LOOP
        EXECUTE format('SELECT max(%I) FROM %s', t.key, t.name) INTO m;
        PERFORM setval(pg_get_serial_sequence(t.name, t.key), greatest(coalesce(m, 1), 1));
    END LOOP;
END
$$;

RESET ROLE;
