-- Demo: the groups of the main window's menu, the generic reference books
-- under "Справочники", and the forms of the demo placed into the groups.
-- Groups are application form rows without a form class. Their keys lie far
-- above those of the forms so that no other demo file meets them. Rows that
-- exist are left alone; a form is moved into a group only while it has no
-- place of its own.
SET ROLE silva_owner;

INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (901, NULL, 'grpStorages', '', 'Склады', NULL, 100),
    (902, NULL, 'grpForestUse', '', 'Лесопользование', NULL, 200),
    (903, NULL, 'grpLabels', '', 'Бирки', NULL, 300),
    (904, NULL, 'grpReferences', '', 'Справочники', NULL, 400),
    (905, NULL, 'grpAdministration', '', 'Администрирование', NULL, 500)
ON CONFLICT DO NOTHING;

-- Generic reference books: each is opened by the reference-book window with
-- its own description (the table it edits, its key and fields).
INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (911, 904, 'frmWoodSorts', 'TfmSprav', 'Сорта',
     '<sprav id="911" category="Справочники" name="Сорта" tablename="wood_sorts" keyfield="wood_sort_id" listfield="short_name" namesys="frmWoodSorts" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="wood_sort_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="full_name" datatype="ftString" sort="asc" title="Наименование" size="250" width="250" readonly="false" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="150" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="4" name="type_standard" datatype="ftString" sort="" title="Стандарт" size="10" width="80" readonly="false" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 400),
    (912, 904, 'frmLengths', 'TfmSprav', 'Длины',
     '<sprav id="912" category="Справочники" name="Длины" tablename="lengths" keyfield="length_id" listfield="short_name" namesys="frmLengths" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="length_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="short_name" datatype="ftString" sort="asc" title="Наименование" size="100" width="150" readonly="false" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="length_value" datatype="ftFloat" sort="" title="Длина, м" size="0" width="90" readonly="false" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 401),
    (913, 904, 'frmWoodDiamGroups', 'TfmSprav', 'Группы диаметров',
     '<sprav id="913" category="Справочники" name="Группы диаметров" tablename="wooddiam_groups" keyfield="wooddiam_group_id" listfield="short_name" namesys="frmWoodDiamGroups" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="wooddiam_group_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="full_name" datatype="ftString" sort="asc" title="Наименование" size="250" width="250" readonly="false" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="150" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="4" name="diam_min" datatype="ftFloat" sort="" title="Диаметр от, см" size="0" width="100" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="5" name="diam_max" datatype="ftFloat" sort="" title="Диаметр до, см" size="0" width="100" readonly="false" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 402),
    (914, 904, 'frmWoodProductCategories', 'TfmSprav', 'Категории продукции',
     '<sprav id="914" category="Справочники" name="Категории продукции" tablename="wood_product_categories" keyfield="wood_product_category_id" listfield="short_name" namesys="frmWoodProductCategories" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="wood_product_category_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="full_name" datatype="ftString" sort="asc" title="Наименование" size="250" width="250" readonly="false" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="150" readonly="false" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 403),
    (915, 904, 'frmDeterminingVolumeMetods', 'TfmSprav', 'Методы определения объёма',
     '<sprav id="915" category="Справочники" name="Методы определения объёма" tablename="determining_volume_metods" keyfield="determining_volume_metod_id" listfield="short_name" namesys="frmDeterminingVolumeMetods" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="determining_volume_metod_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="full_name" datatype="ftString" sort="asc" title="Наименование" size="250" width="250" readonly="false" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="150" readonly="false" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 404),
    (916, 904, 'frmWoodWhipClasses', 'TfmSprav', 'Разряды хлыстов',
     '<sprav id="916" category="Справочники" name="Разряды хлыстов" tablename="wood_whip_classes" keyfield="wood_whip_class_id" listfield="short_name" namesys="frmWoodWhipClasses" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="wood_whip_class_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="full_name" datatype="ftString" sort="asc" title="Наименование" size="250" width="250" readonly="false" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="150" readonly="false" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 405),
    (917, 904, 'frmApplicationTypes', 'TfmSprav', 'Типы приложений',
     '<sprav id="917" category="Справочники" name="Типы приложений" tablename="application_types" keyfield="application_type_id" listfield="short_name" namesys="frmApplicationTypes" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="application_type_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="full_name" datatype="ftString" sort="asc" title="Наименование" size="250" width="250" readonly="false" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="150" readonly="false" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 406)
ON CONFLICT DO NOTHING;

UPDATE silva.appforms f
   SET parent_id = v.group_id
  FROM (VALUES ('TfrmDocsStorages', 901), ('TfrmWoodDocs', 902), ('TfrmOrganizations', 904),
               ('TfrmDepartments', 904), ('TfrmEmployees', 904), ('TfrmUsers', 905),
               ('TfrmRoles', 905), ('frmNews', 905)) AS v(form_name, group_id)
 WHERE lower(f.form_name) = lower(v.form_name)
   AND f.parent_id IS NULL
   AND EXISTS (SELECT 1 FROM silva.appforms g WHERE g.appform_id = v.group_id AND btrim(g.form_class) = '');

-- Both demo roles see every group (an empty group still shows where its forms
-- will be); the administrator edits the reference books, the clerk reads them.
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT f.appform_id, r.role_id, CASE WHEN f.form_class = '' OR r.role_id = 1 THEN '1,2,4,5,6' ELSE '5' END
  FROM silva.appforms f
 CROSS JOIN (VALUES (1), (2)) AS r(role_id)
 WHERE f.appform_id BETWEEN 901 AND 917
   AND EXISTS (SELECT 1 FROM silva.roles x WHERE x.role_id = r.role_id)
ON CONFLICT (appform_id, role_id) DO NOTHING;

-- New storage documents for the demo clerk's forestry enterprise, so that the alarm of the
-- main window has something to announce once LastDocStorageId is set.
INSERT INTO silva.doc_arrivals (type_doc, doc_id, organization_id, doc_number, doc_date, doc_caption) VALUES
    ('LastDocStorageId', 101, 4, 'ТТН-0001', DATE '2026-12-01', 'Приход от ГЛХУ "Озёрный лесхоз"'),
    ('LastDocStorageId', 102, 4, 'ТТН-0002', DATE '2026-12-02', 'Приход от ГЛХУ "Озёрный лесхоз"')
ON CONFLICT (type_doc, doc_id) DO NOTHING;

SELECT setval(pg_get_serial_sequence('silva.appforms', 'appform_id'),
              greatest((SELECT max(appform_id) FROM silva.appforms), 1));

RESET ROLE;
