-- Demo: the three specification dialogs of the storage document card with
-- their control rules per document code, and nomenclature enough for their
-- searches: pine, spruce and birch sawlogs of 3 and 4 m by diameter (the
-- cells of the cubature table), the lots of those sawlogs without a diameter
-- that a conversion makes, pulpwood and firewood.
SET ROLE silva_owner;

-- Rules per document code. Codes 004-009 take their lines from the stock and
-- name a product to ship; the others enter a product found by its attributes.
WITH codes AS (
    SELECT t.code_doc_storage AS code, t.code_doc_storage BETWEEN '004' AND '009' AS from_stock
      FROM silva.doc_storage_types t
), add_rules AS (
    SELECT string_agg(
               '<documentType doctype="' || c.code || '"><controls>'
               || CASE WHEN c.from_stock THEN
                      '<control name="dxLytNomenclSrc" caption="Остатки по складу" visible="true" enabled="true"/>'
                      '<control name="dxLytNomenclDst" caption="Номенклатура отпуска" visible="true" enabled="true"/>'
                      '<control name="dxLytCaptQuan" visible="true"/>'
                      '<control name="dxLytCaptVol" visible="true"/>'
                  ELSE
                      '<control name="dxLytNomenclSrc" caption="Номенклатура" visible="true" enabled="true"/>'
                      '<control name="dxLytNomenclDst" visible="false" enabled="false"/>'
                      '<control name="dxLytCaptQuan" visible="false"/>'
                      '<control name="dxLytCaptVol" visible="false"/>'
                  END
               || '<control name="dxLayoutSortiment" enabled="true"/>'
                  '<control name="dxLayoutWdGrType" enabled="true"/>'
                  '<control name="dxLayoutLength" enabled="true"/>'
                  '<control name="dxLayoutWoodDiamGroups" enabled="true"/>'
                  '<control name="dxLayoutWoodDiams" enabled="true"/>'
                  '<control name="dxLayoutSort" visible="true"/>'
                  '<control name="dxLayoutStackLength" visible="true"/>'
                  '<control name="dxLayoutStackHeight" visible="true"/>'
                  '<control name="dxLayoutWoodCoefficients" visible="true"/>'
                  '</controls></documentType>', '' ORDER BY c.code) AS xml
      FROM codes c
), move_rules AS (
    SELECT string_agg(
               '<documentType doctype="' || c.code || '"><controls>'
               '<control name="dxLytCategory" enabled="true"/>'
               '<control name="dxLytWdGrType" enabled="true"/>'
               '<control name="dxLytLength" enabled="' || CASE WHEN c.code = '008' THEN 'false' ELSE 'true' END || '"/>'
               '</controls></documentType>', '' ORDER BY c.code) AS xml
      FROM codes c
     WHERE c.from_stock
)
INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order)
SELECT v.id, 1, v.form_name, v.form_class, v.caption, v.xml, v.sort_order
  FROM add_rules a, move_rules m,
       LATERAL (VALUES
    (21601, 'frmDocsStoragesSpecAdd', 'TfrmDocsStoragesSpecAdd', 'Строка спецификации',
     '<sprav id="21601" category="Склады" name="Строка спецификации" tablename="nomenclature" keyfield="nomenclature_id" listfield="nomenclature_name" namesys="frmDocsStoragesSpecAdd" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="nomenclature_id" datatype="ftInteger" sort="" title="Код" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="nomenclature_name" datatype="ftString" sort="" title="Номенклатура" size="250" width="320" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="3" name="quantity_pcs" datatype="ftInteger" sort="" title="Кол-во" size="0" width="70" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="4" name="volume_m3" datatype="ftFloat" sort="" title="Объем" size="0" width="80" readonly="true" visible="true" genparam="false" group="false"/>'
     '</fields-list><controls-list><documentTypes>' || a.xml || '</documentTypes></controls-list></sprav>', 2161),
    (21602, 'frmDocsStoragesSpecAddMove', 'TfrmDocsStoragesSpecAddMove', 'Спецификация перемещения',
     '<sprav id="21602" category="Склады" name="Спецификация перемещения" tablename="nomenclature" keyfield="nomenclature_id" listfield="nomenclature_name" namesys="frmDocsStoragesSpecAddMove" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="nomenclature_id" datatype="ftInteger" sort="" title="Код" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="nomenclature_name" datatype="ftString" sort="" title="Номенклатура" size="250" width="300" readonly="true" visible="true" genparam="false" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="wood_group_type_name" datatype="ftString" sort="" title="Порода" size="100" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="4" name="wood_class_name" datatype="ftString" sort="" title="Сортимент" size="100" width="110" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="5" name="length_name" datatype="ftString" sort="" title="Длина" size="50" width="60" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="6" name="wood_diam_name" datatype="ftString" sort="" title="Диаметр" size="50" width="60" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="7" name="wood_sort_name" datatype="ftString" sort="" title="Сорт" size="50" width="50" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="8" name="quantity_pcs" datatype="ftInteger" sort="" title="Кол-во, шт." size="0" width="80" readonly="true" visible="true" genparam="false" group="false" footerkind="skSum" footerformat="0"/>'
     '<field orderid="9" name="volume_m3" datatype="ftFloat" sort="" title="Объем, куб.м." size="0" width="90" readonly="true" visible="true" genparam="false" group="false" footerkind="skSum" footerformat="0.000"/>'
     '</fields-list><controls-list><documentTypes>' || m.xml || '</documentTypes></controls-list></sprav>', 2162),
    (21603, 'frmDocsStoragesSpecProc', 'TfrmDocsStoragesSpecProc', 'Переработка продукции',
     '<sprav id="21603" category="Склады" name="Переработка продукции" tablename="nomenclature" keyfield="nomenclature_id" listfield="nomenclature_name" namesys="frmDocsStoragesSpecProc" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="nomenclature_id" datatype="ftInteger" sort="" title="Код" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="nomenclature_name" datatype="ftString" sort="" title="Номенклатура" size="250" width="300" readonly="true" visible="true" genparam="false" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="wood_diam_name" datatype="ftString" sort="" title="Диаметр" size="50" width="70" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="4" name="volume_in" datatype="ftFloat" sort="" title="Доступный объем" size="0" width="100" readonly="true" visible="true" genparam="false" group="false" footerkind="skSum" footerformat="0.000"/>'
     '<field orderid="5" name="quantity_pcs" datatype="ftInteger" sort="" title="Доступное количество" size="0" width="100" readonly="true" visible="true" genparam="false" group="false" footerkind="skSum" footerformat="0"/>'
     '<field orderid="6" name="quantity_out" datatype="ftInteger" sort="" title="К отпуску, шт." size="0" width="100" readonly="false" visible="true" genparam="false" group="false" footerkind="skSum" footerformat="0"/>'
     '<field orderid="7" name="volume_out" datatype="ftFloat" sort="" title="К отпуску, куб.м." size="0" width="110" readonly="true" visible="true" genparam="false" group="false" footerkind="skSum" footerformat="0.000"/>'
     '</fields-list></sprav>', 2163)
       ) AS v(id, form_name, form_class, caption, xml, sort_order)
ON CONFLICT (appform_id) DO NOTHING;

-- The movement dialog picks the product category through the book under this
-- name; it is the book of product categories.
INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order)
SELECT 21604, f.parent_id, 'frmWoodProductCategory', f.form_class, f.caption,
       replace(replace(f.form_xml, 'namesys="frmWoodProductCategories"', 'namesys="frmWoodProductCategory"'),
               'id="' || f.appform_id || '"', 'id="21604"'),
       2164
  FROM silva.appforms f
 WHERE f.form_name = 'frmWoodProductCategories'
   AND NOT EXISTS (SELECT 1 FROM silva.appforms x WHERE lower(x.form_name) = 'frmwoodproductcategory')
ON CONFLICT (appform_id) DO NOTHING;
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT 21604, r.role_id, r.permissions
  FROM silva.appforms_roles r
  JOIN silva.appforms f ON f.appform_id = r.appform_id AND f.form_name = 'frmWoodProductCategories'
 WHERE EXISTS (SELECT 1 FROM silva.appforms a WHERE a.appform_id = 21604)
ON CONFLICT (appform_id, role_id) DO NOTHING;

-- Everybody who keeps storage documents enters their lines (right 6: the
-- dialog's "Сохранить и закрыть").
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT f.id, r.role_id, CASE WHEN r.role_id = 1 THEN '1,2,4,5,6' ELSE '6' END
  FROM (VALUES (21601), (21602), (21603)) AS f(id)
 CROSS JOIN (VALUES (1), (2)) AS r(role_id)
 WHERE EXISTS (SELECT 1 FROM silva.roles x WHERE x.role_id = r.role_id)
   AND EXISTS (SELECT 1 FROM silva.appforms a WHERE a.appform_id = f.id)
ON CONFLICT (appform_id, role_id) DO NOTHING;

-- Nomenclature: sawlogs (assortment 1, by pieces) of pine, spruce and birch,
-- 3 and 4 m, diameters 16 to 28 cm, grade 2; the lots of the same sawlogs
-- without a diameter; pulpwood (assortment 3, by stack) 4 m, grade 3;
-- firewood (assortment 7) 2 m. Names as the storage documents show them.
WITH wanted AS (
    SELECT s.species, 1 AS class, l.length_id, d.wood_diam_id, 2 AS sort
      FROM (VALUES (11), (12), (31)) AS s(species)
     CROSS JOIN (VALUES (4), (6)) AS l(length_id)
     CROSS JOIN (VALUES (6), (8), (10), (12), (NULL::integer)) AS d(wood_diam_id)
    UNION ALL
    SELECT s.species, 3, 6, NULL, 3 FROM (VALUES (11), (12), (31)) AS s(species)
    UNION ALL
    SELECT s.species, 7, 2, NULL, NULL FROM (VALUES (12), (31)) AS s(species)
), named AS (
    SELECT row_number() OVER (ORDER BY w.species, w.class, w.length_id, w.wood_diam_id NULLS FIRST) AS n, w.*,
           g.short_name || ', ' || lower(c.short_name) || ' ' || l.short_name
           || coalesce(', d ' || d.short_name || ' см', CASE WHEN w.class = 1 THEN ', без учёта диаметра' ELSE '' END)
           || coalesce(', сорт ' || ws.short_name, '') AS full_name
      FROM wanted w
      JOIN silva.wood_group_types g ON g.wood_group_type_id = w.species
      JOIN silva.wood_classes c ON c.wood_class_id = w.class
      JOIN silva.lengths l ON l.length_id = w.length_id
      LEFT JOIN silva.wood_diams d ON d.wood_diam_id = w.wood_diam_id
      LEFT JOIN silva.wood_sorts ws ON ws.wood_sort_id = w.sort
)
INSERT INTO silva.nomenclature (nomenclature_id, wood_group_type_id, wood_class_id, length_id, wood_diam_id,
                                wood_sort_id, determining_volume_metod_id, full_name)
SELECT 21600 + x.n, x.species, x.class, x.length_id, x.wood_diam_id, x.sort,
       CASE WHEN x.class = 1 AND x.wood_diam_id IS NULL THEN 2 END, x.full_name
  FROM named x
 WHERE NOT EXISTS (SELECT 1 FROM silva.nomenclature e
                    WHERE e.wood_group_type_id = x.species AND e.wood_class_id = x.class
                      AND e.length_id IS NOT DISTINCT FROM x.length_id
                      AND e.wood_diam_id IS NOT DISTINCT FROM x.wood_diam_id
                      AND e.wood_sort_id IS NOT DISTINCT FROM x.sort)
ON CONFLICT (nomenclature_id) DO NOTHING;

SELECT setval(pg_get_serial_sequence('silva.nomenclature', 'nomenclature_id'),
              greatest((SELECT max(nomenclature_id) FROM silva.nomenclature), 1));

RESET ROLE;
