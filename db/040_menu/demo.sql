-- Demo: the groups of the main window's menu and the core forms placed into
-- them. Groups are application form rows without a form class. Their keys lie
-- far above those of the forms so that no other demo file meets them. Rows
-- that exist are left alone; a form is moved into a group only while it has
-- no place of its own: the packages place their own forms the same way.
SET ROLE silva_owner;

INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (901, NULL, 'grpStorages', '', 'Склады', NULL, 100),
    (902, NULL, 'grpForestUse', '', 'Лесопользование', NULL, 200),
    (903, NULL, 'grpLabels', '', 'Бирки', NULL, 300),
    (904, NULL, 'grpReferences', '', 'Справочники', NULL, 400),
    (905, NULL, 'grpAdministration', '', 'Администрирование', NULL, 500)
ON CONFLICT DO NOTHING;

UPDATE silva.appforms f
   SET parent_id = v.group_id
  FROM (VALUES ('TfrmDocsStorages', 901), ('TfrmWoodDocs', 902), ('TfrmOrganizations', 904),
               ('TfrmDepartments', 904), ('TfrmEmployees', 904), ('TfrmUsers', 905),
               ('TfrmRoles', 905)) AS v(form_name, group_id)
 WHERE lower(f.form_name) = lower(v.form_name)
   AND f.parent_id IS NULL
   AND EXISTS (SELECT 1 FROM silva.appforms g WHERE g.appform_id = v.group_id AND btrim(g.form_class) = '');

-- The core demo forms whose classes the desktop client does not have yet stay
-- out of the menu (their rights stay): an entry that only answers "class not
-- found" tells a user nothing. The change that builds one of these classes
-- takes it off this list, and a migration of this package deletes its row
-- where the demo rows are loaded already.
INSERT INTO silva.appforms_menu_hidden (appform_id)
SELECT f.appform_id
  FROM silva.appforms f
 WHERE f.appform_id BETWEEN 1 AND 7
   AND lower(f.form_class) IN ('tfrmdocsstorages', 'tfrmwooddocs', 'tfrmorganizations', 'tfrmdepartments',
                               'tfrmemployees', 'tfrmusers', 'tfrmroles')
ON CONFLICT (appform_id) DO NOTHING;

-- Both demo roles see every group (an empty group still shows where its forms
-- will be).
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT f.appform_id, r.role_id, '1,2,4,5,6'
  FROM silva.appforms f
 CROSS JOIN (VALUES (1), (2)) AS r(role_id)
 WHERE f.appform_id BETWEEN 901 AND 905
   AND EXISTS (SELECT 1 FROM silva.roles x WHERE x.role_id = r.role_id)
ON CONFLICT (appform_id, role_id) DO NOTHING;

SELECT setval(pg_get_serial_sequence('silva.appforms', 'appform_id'),
              greatest((SELECT max(appform_id) FROM silva.appforms), 1));

RESET ROLE;
