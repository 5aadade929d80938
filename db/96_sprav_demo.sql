-- Demo: reference books of the generic editor with their descriptions,
-- demo rows of the books that have none elsewhere, the journal forms and the
-- logged objects (news and the books). Rows that exist are left alone.
SET ROLE silva_owner;

INSERT INTO silva.accounting_periods (accounting_period_id, full_name, period_hours, code) VALUES
    (1, 'Ежечасно', 1, 'H1'),
    (2, 'Ежедневно', 24, 'D1'),
    (3, 'Еженедельно', 168, 'W1')
ON CONFLICT (accounting_period_id) DO NOTHING;

INSERT INTO silva.banks (bank_id, full_name, short_name, bic, address) VALUES
    (1, 'ОАО "Сберегательный банк Беларусбанк"', 'Беларусбанк', 'AKBBBY2X', 'г. Минск, пр. Дзержинского, 18'),
    (2, 'ОАО "Белагропромбанк"', 'Белагропромбанк', 'BAPBBY2X', 'г. Минск, пр. Жукова, 3'),
    (3, 'ОАО "Белинвестбанк"', 'Белинвестбанк', 'BLBBBY2X', 'г. Минск, пр. Победителей, 29'),
    (4, 'ОАО "Приорбанк"', 'Приорбанк', 'PJCBBY2X', 'г. Минск, ул. Веры Хоружей, 31А')
ON CONFLICT (bank_id) DO NOTHING;

INSERT INTO silva.units (unit_id, full_name, short_name, code) VALUES
    (1, 'Кубический метр', 'м3', '113'),
    (2, 'Складочный кубический метр', 'скл. м3', '114'),
    (3, 'Штука', 'шт', '796'),
    (4, 'Тонна', 'т', '168'),
    (5, 'Погонный метр', 'пог. м', '018')
ON CONFLICT (unit_id) DO NOTHING;

-- The books, each a form of class TfmSprav whose description names its
-- table. The generic functions write only tables named so.
INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (961, NULL, 'frmBank', 'TfmSprav', 'Банки',
     '<sprav id="961" category="Справочники" name="Банки" tablename="silva.banks" keyfield="bank_id" listfield="short_name" namesys="frmBank" multiselect="false"><fields-list><field orderid="1" name="bank_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/><field orderid="4" name="bic" datatype="ftString" sort="" title="БИК" size="11" width="110" readonly="False" visible="True" genparam="true" group="False"/><field orderid="5" name="address" datatype="ftString" sort="" title="Адрес" size="250" width="250" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 961),
    (962, NULL, 'frmUnits', 'TfmSprav', 'Единицы измерения',
     '<sprav id="962" category="Справочники" name="Единицы измерения" tablename="silva.units" keyfield="unit_id" listfield="short_name" namesys="frmUnits" multiselect="false"><fields-list><field orderid="1" name="unit_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/><field orderid="4" name="code" datatype="ftString" sort="" title="Код ОКЕИ" size="10" width="90" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 962),
    (963, NULL, 'frmBasisDocumentTypes', 'TfmSprav', 'Типы документов-оснований',
     '<sprav id="963" category="Справочники" name="Типы документов-оснований" tablename="silva.basis_document_types" keyfield="basis_document_type_id" listfield="short_name" namesys="frmBasisDocumentTypes" multiselect="false"><fields-list><field orderid="1" name="basis_document_type_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/><field orderid="4" name="external_code" datatype="ftString" sort="" title="Внешний код" size="20" width="100" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 963),
    (964, NULL, 'frmStorageTypes', 'TfmSprav', 'Типы складов',
     '<sprav id="964" category="Справочники" name="Типы складов" tablename="silva.storage_types" keyfield="storage_type_id" listfield="short_name" namesys="frmStorageTypes" multiselect="false"><fields-list><field orderid="1" name="storage_type_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/><field orderid="4" name="storage_code" datatype="ftString" sort="" title="Код типа" size="10" width="90" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 964),
    (968, NULL, 'frmDocStorageTypes', 'TfmSprav', 'Типы складских документов',
     '<sprav id="968" category="Справочники" name="Типы складских документов" tablename="silva.doc_storage_types" keyfield="doc_storage_type_id" listfield="short_name" namesys="frmDocStorageTypes" multiselect="false"><fields-list><field orderid="1" name="doc_storage_type_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/><field orderid="4" name="code_doc_storage" datatype="ftString" sort="" title="Код" size="3" width="60" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 968),
    (969, NULL, 'frmDocStorageTypeActivity', 'TfmSprav', 'Виды деятельности по складским документам',
     '<sprav id="969" category="Справочники" name="Виды деятельности по складским документам" tablename="silva.doc_storage_type_activity" keyfield="doc_storage_type_activity_id" listfield="short_name" namesys="frmDocStorageTypeActivity" multiselect="false"><fields-list><field orderid="1" name="doc_storage_type_activity_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 969),
    (970, NULL, 'frmActivityKinds', 'TfmSprav', 'Виды деятельности',
     '<sprav id="970" category="Справочники" name="Виды деятельности" tablename="silva.activity_kinds" keyfield="activity_kind_id" listfield="short_name" namesys="frmActivityKinds" multiselect="false"><fields-list><field orderid="1" name="activity_kind_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 970),
    (971, NULL, 'frmWoodDiams', 'TfmSprav', 'Диаметры',
     '<sprav id="971" category="Справочники" name="Диаметры" tablename="silva.wood_diams" keyfield="wood_diam_id" listfield="short_name" namesys="frmWoodDiams" multiselect="false"><fields-list><field orderid="1" name="wood_diam_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/><field orderid="4" name="value_diam" datatype="ftFloat" sort="" title="Диаметр, см" size="0" width="90" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 971),
    (972, NULL, 'frmWoodClasses', 'TfmSprav', 'Сортименты',
     '<sprav id="972" category="Справочники" name="Сортименты" tablename="silva.wood_classes" keyfield="wood_class_id" listfield="short_name" namesys="frmWoodClasses" multiselect="false"><fields-list><field orderid="1" name="wood_class_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="260" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="140" readonly="False" visible="True" genparam="true" group="False"/><field orderid="4" name="lenght_min" datatype="ftFloat" sort="" title="Длина от, м" size="0" width="80" readonly="False" visible="True" genparam="true" group="False"/><field orderid="5" name="lenght_max" datatype="ftFloat" sort="" title="Длина до, м" size="0" width="80" readonly="False" visible="True" genparam="true" group="False"/><field orderid="6" name="sort_onoff" datatype="ftBoolean" sort="" title="Учёт по сортам" size="0" width="90" readonly="False" visible="True" genparam="true" group="False"/><field orderid="7" name="determining_volume_metod_id" datatype="ftInteger" sort="" title="Метод определения объёма" size="0" width="200" readonly="False" visible="True" genparam="true" group="False" propertyedit="TcxImageComboBoxProperties" listsource="v_determining_volume_metods" listkey="determining_volume_metod_id" listfield="short_name"/><field orderid="8" name="wood_product_category_id" datatype="ftInteger" sort="" title="Категория продукции" size="0" width="200" readonly="False" visible="True" genparam="true" group="False" propertyedit="TcxImageComboBoxProperties" listsource="v_wood_product_categories" listkey="wood_product_category_id" listfield="short_name"/></fields-list></sprav>', 972),
    (973, NULL, 'frmWooddocTypes', 'TfmSprav', 'Виды лесорубочных документов',
     '<sprav id="973" category="Справочники" name="Виды лесорубочных документов" tablename="silva.wooddoc_types" keyfield="wooddoc_type_id" listfield="short_name" namesys="frmWooddocTypes" multiselect="false"><fields-list><field orderid="1" name="wooddoc_type_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 973)
ON CONFLICT DO NOTHING;

-- The journal and its settings.
INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (980, NULL, 'fmHistoryLog', 'TfmHistoryLog', 'Журнал изменений',
     '<sprav id="980" category="Администрирование" name="Журнал изменений" tablename="" keyfield="" listfield="" namesys="fmHistoryLog" multiselect="false"><fields-list><field orderid="1" name="historylog_id" datatype="ftLargeint" sort="" title="Номер" size="0" width="70" readonly="True" visible="False" genparam="false" group="False"/><field orderid="2" name="date_change" datatype="ftDateTime" sort="1" title="Дата изменения" size="0" width="130" readonly="True" visible="True" genparam="false" group="False"/><field orderid="3" name="user_name" datatype="ftString" sort="" title="Пользователь" size="200" width="180" readonly="True" visible="True" genparam="false" group="False"/><field orderid="4" name="logobject_name" datatype="ftString" sort="" title="Объект" size="100" width="160" readonly="True" visible="True" genparam="false" group="False"/><field orderid="5" name="logobject_comment" datatype="ftString" sort="" title="Описание объекта" size="250" width="180" readonly="True" visible="True" genparam="false" group="False"/><field orderid="6" name="operation_name" datatype="ftString" sort="" title="Операция" size="50" width="100" readonly="True" visible="True" genparam="false" group="False"/><field orderid="7" name="record_id" datatype="ftLargeint" sort="" title="Код записи" size="0" width="80" readonly="True" visible="True" genparam="false" group="False"/><field orderid="8" name="record_data" datatype="ftMemo" sort="" title="Данные" size="0" width="300" readonly="True" visible="False" genparam="false" group="False"/><field orderid="9" name="user_id" datatype="ftInteger" sort="" title="Код пользователя" size="0" width="0" readonly="True" visible="False" genparam="false" group="False"/><field orderid="10" name="logobject_id" datatype="ftInteger" sort="" title="Код объекта" size="0" width="0" readonly="True" visible="False" genparam="false" group="False"/><field orderid="11" name="operation_id" datatype="ftSmallint" sort="" title="Код операции" size="0" width="0" readonly="True" visible="False" genparam="false" group="False"/></fields-list></sprav>', 980),
    (981, NULL, 'fmHistorySettings', 'TfmHistorySettings', 'Объекты журналирования',
     '<sprav id="981" category="Администрирование" name="Объекты журналирования" tablename="silva.logobjects" keyfield="" listfield="" namesys="fmHistorySettings" multiselect="false"><fields-list><field orderid="1" name="logobject_id" datatype="ftInteger" sort="0" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="logobject_name" datatype="ftString" sort="" title="Таблица" size="100" width="200" readonly="True" visible="True" genparam="false" group="False"/><field orderid="3" name="logobject_key" datatype="ftString" sort="" title="Ключевое поле" size="100" width="140" readonly="True" visible="True" genparam="false" group="False"/><field orderid="4" name="logobject_view" datatype="ftString" sort="" title="Представление" size="100" width="160" readonly="True" visible="True" genparam="false" group="False"/><field orderid="5" name="isenabled" datatype="ftBoolean" sort="" title="Журнал включен" size="0" width="100" readonly="True" visible="True" genparam="false" group="False"/><field orderid="6" name="isuserights" datatype="ftBoolean" sort="" title="Права на чтение" size="0" width="100" readonly="True" visible="True" genparam="false" group="False"/><field orderid="7" name="period_name" datatype="ftString" sort="" title="Период обновления" size="100" width="130" readonly="True" visible="True" genparam="false" group="False"/><field orderid="8" name="logobject_comment" datatype="ftString" sort="" title="Описание" size="250" width="250" readonly="True" visible="True" genparam="false" group="False"/><field orderid="9" name="accounting_period_id" datatype="ftInteger" sort="" title="Код периода" size="0" width="0" readonly="True" visible="False" genparam="false" group="False"/></fields-list></sprav>', 981),
    (982, 981, 'fmHistorySettingsAdd', 'TfmHistorySettingsAdd', 'Объект журналирования',
     '<sprav id="982" category="Администрирование" name="Объект журналирования" tablename="silva.logobjects" keyfield="" listfield="" namesys="fmHistorySettingsAdd" multiselect="false"><fields-list></fields-list></sprav>', 982)
ON CONFLICT DO NOTHING;

-- The administrator holds every right; the clerk reads the books and the
-- journal and edits units and banks.
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT f.appform_id, 1, '1,2,4,5,6'
  FROM silva.appforms f
 WHERE f.appform_id BETWEEN 960 AND 982
   AND EXISTS (SELECT 1 FROM silva.roles r WHERE r.role_id = 1)
ON CONFLICT (appform_id, role_id) DO NOTHING;
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT f.appform_id, 2, CASE WHEN f.form_name IN ('frmBank', 'frmUnits') THEN '1,2,5' ELSE '5' END
  FROM silva.appforms f
 WHERE f.appform_id BETWEEN 960 AND 980
   AND EXISTS (SELECT 1 FROM silva.roles r WHERE r.role_id = 2)
ON CONFLICT (appform_id, role_id) DO NOTHING;

-- Logged objects: the news and the books.
INSERT INTO silva.logobjects (logobject_id, logobject_name, logobject_key, logobject_view, isenabled, isuserights,
                              accounting_period_id, logobject_comment) VALUES
    (1, 'silva.news', 'news_id', 'vl_news', true, false, 2, 'Новости')
ON CONFLICT DO NOTHING;

-- Every reference book of the generic editor is logged, under the next
-- free keys.
INSERT INTO silva.logobjects (logobject_id, logobject_name, logobject_key, logobject_view, isenabled, isuserights,
                              accounting_period_id, logobject_comment)
SELECT (SELECT coalesce(max(o.logobject_id), 0) FROM silva.logobjects o) + row_number() OVER (ORDER BY b.appform_id),
       'silva.' || b.table_name, b.key_field, 'vl_' || b.table_name, true, false, 2, b.caption
  FROM (SELECT DISTINCT ON (table_name) * FROM silva.sprav_books ORDER BY table_name, appform_id) b
 WHERE to_regclass('silva.' || b.table_name) IS NOT NULL
   AND b.key_field IS NOT NULL
   AND NOT EXISTS (SELECT 1 FROM silva.logobjects o WHERE o.logobject_name = 'silva.' || b.table_name)
ORDER BY b.appform_id;

-- The books and the journal forms go into the groups of the menu when the
-- menu has them.
UPDATE silva.appforms f
   SET parent_id = g.appform_id
  FROM silva.appforms g
 WHERE f.appform_id BETWEEN 960 AND 981
   AND f.parent_id IS NULL
   AND g.form_name = CASE WHEN f.form_class = 'TfmSprav' THEN 'grpReferences' ELSE 'grpAdministration' END
   AND btrim(g.form_class) = '';

SELECT silva.historylog_attach(silva.sprav_table_name(o.logobject_name))
  FROM silva.logobjects o
 WHERE to_regclass(o.logobject_name) IS NOT NULL;

-- Explicit keys above: move the sequences past them.
DO $$
DECLARE
    t record;
    m bigint;
BEGIN
    FOR t IN SELECT * FROM (VALUES ('silva.banks', 'bank_id'), ('silva.units', 'unit_id'),
                                   ('silva.accounting_periods', 'accounting_period_id'),
                                   ('silva.appforms', 'appform_id')) AS v(name, key)
    LOOP
        EXECUTE format('SELECT max(%I) FROM %s', t.key, t.name) INTO m;
        PERFORM setval(pg_get_serial_sequence(t.name, t.key), greatest(coalesce(m, 1), 1));
    END LOOP;
END
$$;

RESET ROLE;
