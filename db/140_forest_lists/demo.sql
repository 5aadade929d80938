-- Demo: the forest reference lists and their cards, with their descriptions
-- and rights, under "Справочники"; the books the cubature list opens under
-- the names it opens them by; stacking coefficients, a cubature table and one
-- more retired felling kind. Rows that exist are left alone.
SET ROLE silva_owner;

-- The lists, their cards (the felling-type card under the number its class
-- reads its description by) and the two books. The fields lists name the
-- columns of the _get functions.
INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (1401, NULL, 'frmFellingTypes', 'TfrmFellingTypes', 'Виды пользования и виды рубки',
     '<sprav id="1401" category="Справочники" name="Виды пользования и виды рубки" tablename="felling_types" keyfield="felling_type_id" listfield="short_name" namesys="frmFellingTypes" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="felling_type_id" datatype="ftInteger" sort="" title="Код записи" size="0" width="60" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="2" name="parent_id" datatype="ftInteger" sort="" title="Вышестоящая запись" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="3" name="short_name" datatype="ftString" sort="asc" title="Краткое наименование" size="100" width="220" readonly="true" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="4" name="code" datatype="ftString" sort="" title="Код" size="20" width="70" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="5" name="full_name" datatype="ftString" sort="" title="Полное наименование" size="250" width="320" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="6" name="date_on" datatype="ftDate" sort="" title="Дата начала действия" size="0" width="110" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="7" name="date_off" datatype="ftDate" sort="" title="Дата окончания действия" size="0" width="110" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="8" name="parent_name" datatype="ftString" sort="" title="Вид лесопользования" size="100" width="160" readonly="true" visible="false" genparam="true" group="false"/>'
     '</fields-list></sprav>', 410),
    (100207, 1401, 'frmFellingTypesAdd', 'TfrmFellingTypesAdd', 'Вид рубки',
     '<sprav id="100207" category="Справочники" name="Вид рубки" tablename="felling_types" keyfield="felling_type_id" listfield="short_name" namesys="frmFellingTypesAdd" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="felling_type_id" datatype="ftInteger" sort="" title="Код записи" size="0" width="60" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="2" name="parent_id" datatype="ftInteger" sort="" title="Вышестоящая запись" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="3" name="short_name" datatype="ftString" sort="asc" title="Краткое наименование" size="100" width="220" readonly="true" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="4" name="code" datatype="ftString" sort="" title="Код" size="20" width="70" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="5" name="full_name" datatype="ftString" sort="" title="Полное наименование" size="250" width="320" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="6" name="date_on" datatype="ftDate" sort="" title="Дата начала действия" size="0" width="110" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="7" name="date_off" datatype="ftDate" sort="" title="Дата окончания действия" size="0" width="110" readonly="true" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 411),
    (1402, NULL, 'frmWoodGroupTypes', 'TfrmWoodGroupTypes', 'Породы и группы пород древесины',
     '<sprav id="1402" category="Справочники" name="Породы и группы пород древесины" tablename="wood_group_types" keyfield="wood_group_type_id" listfield="short_name" namesys="frmWoodGroupTypes" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="wood_group_type_id" datatype="ftInteger" sort="" title="Код записи" size="0" width="60" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="2" name="parent_id" datatype="ftInteger" sort="" title="Вышестоящая запись" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="3" name="short_name" datatype="ftString" sort="asc" title="Краткое наименование" size="100" width="200" readonly="true" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="4" name="code" datatype="ftString" sort="" title="Код группы пород" size="20" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="5" name="product_code" datatype="ftString" sort="" title="Код продукта" size="20" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="6" name="full_name" datatype="ftString" sort="" title="Полное наименование" size="250" width="260" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="7" name="date_on" datatype="ftDate" sort="" title="Дата начала действия" size="0" width="110" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="8" name="date_off" datatype="ftDate" sort="" title="Дата окончания действия" size="0" width="110" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="9" name="piece_method" datatype="ftBoolean" sort="" title="Поштучный метод" size="0" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="10" name="koef_weight" datatype="ftFloat" sort="" title="Коэффициент веса" size="0" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="11" name="parent_name" datatype="ftString" sort="" title="Группа пород" size="100" width="140" readonly="true" visible="false" genparam="true" group="false"/>'
     '</fields-list></sprav>', 412),
    (1403, 1402, 'frmWoodGroupTypesAdd', 'TfrmWoodGroupTypesAdd', 'Порода древесины',
     '<sprav id="1403" category="Справочники" name="Порода древесины" tablename="wood_group_types" keyfield="wood_group_type_id" listfield="short_name" namesys="frmWoodGroupTypesAdd" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="wood_group_type_id" datatype="ftInteger" sort="" title="Код записи" size="0" width="60" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="2" name="parent_id" datatype="ftInteger" sort="" title="Вышестоящая запись" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="3" name="short_name" datatype="ftString" sort="asc" title="Краткое наименование" size="100" width="200" readonly="true" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="4" name="code" datatype="ftString" sort="" title="Код группы пород" size="20" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="5" name="product_code" datatype="ftString" sort="" title="Код продукта" size="20" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="6" name="full_name" datatype="ftString" sort="" title="Полное наименование" size="250" width="260" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="7" name="date_on" datatype="ftDate" sort="" title="Дата начала действия" size="0" width="110" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="8" name="date_off" datatype="ftDate" sort="" title="Дата окончания действия" size="0" width="110" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="9" name="piece_method" datatype="ftBoolean" sort="" title="Поштучный метод" size="0" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="10" name="koef_weight" datatype="ftFloat" sort="" title="Коэффициент веса" size="0" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 413),
    (1404, NULL, 'frmWoodCoefficients', 'TfrmWoodCoefficients', 'Коэффициенты полнодревесности',
     '<sprav id="1404" category="Справочники" name="Коэффициенты полнодревесности" tablename="wood_coefficients" keyfield="wood_coefficient_id" listfield="short_name" namesys="frmWoodCoefficients" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="wood_coefficient_id" datatype="ftInteger" sort="" title="Код записи" size="0" width="60" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="2" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="200" readonly="true" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="full_name" datatype="ftString" sort="asc" title="Полное наименование" size="250" width="320" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="4" name="value_coefficient" datatype="ftFloat" sort="" title="Коэффициент" size="0" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="5" name="wood_group_type_id" datatype="ftInteger" sort="" title="Порода" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="6" name="wood_group_type_name" datatype="ftString" sort="" title="Порода" size="100" width="140" readonly="true" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 414),
    (1405, 1404, 'frmWoodCoefficientsAdd', 'TfrmWoodCoefficientsAdd', 'Коэффициент полнодревесности',
     '<sprav id="1405" category="Справочники" name="Коэффициент полнодревесности" tablename="wood_coefficients" keyfield="wood_coefficient_id" listfield="short_name" namesys="frmWoodCoefficientsAdd" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="wood_coefficient_id" datatype="ftInteger" sort="" title="Код записи" size="0" width="60" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="2" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="200" readonly="true" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="full_name" datatype="ftString" sort="asc" title="Полное наименование" size="250" width="320" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="4" name="value_coefficient" datatype="ftFloat" sort="" title="Коэффициент" size="0" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="5" name="wood_group_type_id" datatype="ftInteger" sort="" title="Порода" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="6" name="wood_group_type_name" datatype="ftString" sort="" title="Порода" size="100" width="140" readonly="true" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 415),
    (1406, NULL, 'frmCubeTurniks', 'TfrmCubeTurniks', 'Объемы лесоматериалов (кубатурник)',
     '<sprav id="1406" category="Справочники" name="Объемы лесоматериалов (кубатурник)" tablename="cubeturniks" keyfield="cubeturnik_id" listfield="volume_m3" namesys="frmCubeTurniks" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="cubeturnik_id" datatype="ftInteger" sort="" title="Код записи" size="0" width="60" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="2" name="wood_group_type_id" datatype="ftInteger" sort="" title="Порода" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="3" name="wood_group_type_name" datatype="ftString" sort="" title="Порода" size="100" width="120" readonly="true" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="4" name="wood_whip_class_id" datatype="ftInteger" sort="" title="Разряд хлыста" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="5" name="wood_whip_class_name" datatype="ftString" sort="" title="Разряд хлыста" size="100" width="110" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="6" name="length_id" datatype="ftInteger" sort="" title="Длина" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="7" name="length_name" datatype="ftString" sort="" title="Длина" size="20" width="80" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="8" name="length_value" datatype="ftFloat" sort="" title="Длина, м" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="9" name="wood_diam_id" datatype="ftInteger" sort="" title="Диаметр" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="10" name="wood_diam_name" datatype="ftString" sort="" title="Диаметр, см" size="20" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="11" name="value_diam" datatype="ftFloat" sort="" title="Диаметр" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="12" name="volume_m3" datatype="ftFloat" sort="" title="Объем, м3" size="0" width="90" readonly="true" visible="true" genparam="true" group="false" displayformat="0.000"/>'
     '<field orderid="13" name="min_whips_length" datatype="ftFloat" sort="" title="Длина хлыста от, м" size="0" width="110" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="14" name="max_whips_length" datatype="ftFloat" sort="" title="Длина хлыста до, м" size="0" width="110" readonly="true" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 416),
    (1407, 1406, 'frmCubeTurniksAdd', 'TfrmCubeTurniksAdd', 'Объем лесоматериала',
     '<sprav id="1407" category="Справочники" name="Объем лесоматериала" tablename="cubeturniks" keyfield="cubeturnik_id" listfield="volume_m3" namesys="frmCubeTurniksAdd" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="cubeturnik_id" datatype="ftInteger" sort="" title="Код записи" size="0" width="60" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="2" name="wood_group_type_id" datatype="ftInteger" sort="" title="Порода" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="3" name="wood_group_type_name" datatype="ftString" sort="" title="Порода" size="100" width="120" readonly="true" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="4" name="wood_whip_class_id" datatype="ftInteger" sort="" title="Разряд хлыста" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="5" name="wood_whip_class_name" datatype="ftString" sort="" title="Разряд хлыста" size="100" width="110" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="6" name="length_id" datatype="ftInteger" sort="" title="Длина" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="7" name="length_name" datatype="ftString" sort="" title="Длина" size="20" width="80" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="8" name="length_value" datatype="ftFloat" sort="" title="Длина, м" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="9" name="wood_diam_id" datatype="ftInteger" sort="" title="Диаметр" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="10" name="wood_diam_name" datatype="ftString" sort="" title="Диаметр, см" size="20" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="11" name="value_diam" datatype="ftFloat" sort="" title="Диаметр" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="12" name="volume_m3" datatype="ftFloat" sort="" title="Объем, м3" size="0" width="90" readonly="true" visible="true" genparam="true" group="false" displayformat="0.000"/>'
     '<field orderid="13" name="min_whips_length" datatype="ftFloat" sort="" title="Длина хлыста от, м" size="0" width="110" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="14" name="max_whips_length" datatype="ftFloat" sort="" title="Длина хлыста до, м" size="0" width="110" readonly="true" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 417),
    (1408, NULL, 'frmLength', 'TfmSprav', 'Длины',
     '<sprav id="1408" category="Справочники" name="Длины" tablename="lengths" keyfield="length_id" listfield="short_name" namesys="frmLength" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="length_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="short_name" datatype="ftString" sort="" title="Наименование" size="100" width="150" readonly="false" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="length_value" datatype="ftFloat" sort="asc" title="Длина, м" size="0" width="90" readonly="false" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 418),
    (1409, NULL, 'frmWhipClasses', 'TfmSprav', 'Разряды хлыстов',
     '<sprav id="1409" category="Справочники" name="Разряды хлыстов" tablename="wood_whip_classes" keyfield="wood_whip_class_id" listfield="short_name" namesys="frmWhipClasses" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="wood_whip_class_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="full_name" datatype="ftString" sort="asc" title="Наименование" size="250" width="250" readonly="false" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="150" readonly="false" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 419)
ON CONFLICT DO NOTHING;

-- The administrator does everything; the clerk reads the lists, chooses from
-- them and opens the books.
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT v.appform_id, v.role_id, v.permissions
  FROM (VALUES (1401, 1, '1,2,4,5,6'), (100207, 1, '1,2,4,5,6'), (1402, 1, '1,2,4,5,6'), (1403, 1, '1,2,4,5,6'),
               (1404, 1, '1,2,4,5,6'), (1405, 1, '1,2,4,5,6'), (1406, 1, '1,2,4,5,6'), (1407, 1, '1,2,4,5,6'),
               (1408, 1, '1,2,4,5,6'), (1409, 1, '1,2,4,5,6'),
               (1401, 2, '5'), (1402, 2, '5'), (1404, 2, '5'), (1406, 2, '5'), (1408, 2, '5'), (1409, 2, '5'))
       AS v(appform_id, role_id, permissions)
 WHERE EXISTS (SELECT 1 FROM silva.roles r WHERE r.role_id = v.role_id)
ON CONFLICT (appform_id, role_id) DO NOTHING;

-- The lists go into the references group when the menu has it.
UPDATE silva.appforms f
   SET parent_id = g.appform_id
  FROM silva.appforms g
 WHERE f.appform_id IN (1401, 1402, 1404, 1406)
   AND f.parent_id IS NULL
   AND g.form_name = 'grpReferences'
   AND btrim(g.form_class) = '';

-- The two books are opened from the cubature forms only: the menu has them
-- already under their older names.
INSERT INTO silva.appforms_menu_hidden (appform_id)
SELECT f.appform_id FROM silva.appforms f WHERE f.appform_id IN (1408, 1409)
ON CONFLICT (appform_id) DO NOTHING;

-- Retired in 2024; kept for the documents that name it.
INSERT INTO silva.felling_types (felling_type_id, parent_id, full_name, short_name, code, date_on, date_off)
SELECT 25, 2, 'Рубка переформирования', 'Переформирования', '25', DATE '2015-01-01', DATE '2024-01-01'
 WHERE EXISTS (SELECT 1 FROM silva.felling_types t WHERE t.felling_type_id = 2)
ON CONFLICT (felling_type_id) DO NOTHING;

-- Stacking coefficients of firewood of one metre in a stack, per species.
INSERT INTO silva.wood_coefficients (wood_coefficient_id, short_name, full_name, value_coefficient, wood_group_type_id)
SELECT v.id, v.short_name, v.full_name, v.value, v.species
  FROM (VALUES (1, 'Дрова сосна', 'Дрова сосновые круглые и колотые, длина 1 м', 0.740, 11),
               (2, 'Дрова ель', 'Дрова еловые круглые и колотые, длина 1 м', 0.730, 12),
               (3, 'Дрова берёза', 'Дрова берёзовые круглые и колотые, длина 1 м', 0.700, 31),
               (4, 'Дрова осина', 'Дрова осиновые круглые и колотые, длина 1 м', 0.710, 32),
               (5, 'Дрова ольха', 'Дрова ольховые круглые и колотые, длина 1 м', 0.700, 33),
               (6, 'Дрова дуб', 'Дрова дубовые круглые и колотые, длина 1 м', 0.680, 21),
               (7, 'Балансы хвойные', 'Балансы хвойные в плотной укладке, длина 2 м', 0.670, 11),
               (8, 'Хворост', 'Сучья и хворост в укладке', 0.350, NULL))
       AS v(id, short_name, full_name, value, species)
 WHERE v.species IS NULL OR EXISTS (SELECT 1 FROM silva.wood_group_types w WHERE w.wood_group_type_id = v.species)
ON CONFLICT (wood_coefficient_id) DO NOTHING;

-- Round wood: the volume of one log by its length and top diameter, as the
-- national cubature table gives it (3, 4, 5 and 6 m; 12 to 30 cm).
INSERT INTO silva.cubeturniks (volume_m3, length_id, wood_diam_id)
SELECT t.volume, l.length_id, d.wood_diam_id
  FROM (VALUES (3.0, ARRAY[0.038, 0.052, 0.069, 0.086, 0.107, 0.130, 0.157, 0.185, 0.220, 0.250]),
               (4.0, ARRAY[0.053, 0.073, 0.095, 0.120, 0.147, 0.178, 0.210, 0.250, 0.290, 0.330]),
               (5.0, ARRAY[0.069, 0.096, 0.124, 0.156, 0.190, 0.230, 0.270, 0.320, 0.370, 0.420]),
               (6.0, ARRAY[0.086, 0.120, 0.155, 0.194, 0.230, 0.280, 0.330, 0.390, 0.450, 0.520]))
       AS r(length_value, volumes)
 CROSS JOIN LATERAL unnest(r.volumes) WITH ORDINALITY AS t(volume, n)
  JOIN silva.lengths l ON l.length_value = r.length_value
  JOIN silva.wood_diams d ON d.value_diam = 10 + 2 * t.n
ON CONFLICT DO NOTHING;

-- Whips of pine, spruce and birch: the volume of one whip by its species,
-- whip class (the height of the stand) and butt diameter, for whip lengths
-- of its class: the form factor of the species times the cylinder.
INSERT INTO silva.cubeturniks (volume_m3, wood_group_type_id, wood_diam_id, wood_whip_class_id, min_whips_length,
                               max_whips_length)
SELECT round(s.form_factor * pi()::numeric / 4 * (d.value_diam / 100) ^ 2 * (c.min_length + c.max_length) / 2, 3),
       s.species, d.wood_diam_id, c.class, c.min_length, c.max_length
  FROM (VALUES (11, 0.45), (12, 0.47), (31, 0.43)) AS s(species, form_factor)
 CROSS JOIN (VALUES (1, 22.0, 26.0), (2, 18.0, 22.0), (3, 14.0, 18.0)) AS c(class, min_length, max_length)
  JOIN silva.wood_diams d ON d.value_diam IN (16, 20, 24, 28, 32, 36, 40)
 WHERE EXISTS (SELECT 1 FROM silva.wood_group_types w WHERE w.wood_group_type_id = s.species)
   AND EXISTS (SELECT 1 FROM silva.wood_whip_classes w WHERE w.wood_whip_class_id = c.class)
ON CONFLICT DO NOTHING;

SELECT setval(pg_get_serial_sequence('silva.wood_coefficients', 'wood_coefficient_id'),
              greatest((SELECT max(wood_coefficient_id) FROM silva.wood_coefficients), 1));
SELECT setval(pg_get_serial_sequence('silva.felling_types', 'felling_type_id'),
              greatest((SELECT max(felling_type_id) FROM silva.felling_types), 1));
SELECT setval(pg_get_serial_sequence('silva.appforms', 'appform_id'),
              greatest((SELECT max(appform_id) FROM silva.appforms), 1));

RESET ROLE;
