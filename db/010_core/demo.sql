-- Demo data: the head enterprise, two regional associations, their legal
-- entities and subdivisions, and two users. Rows that exist are left alone, so
-- a re-run restores missing demo rows without undoing changes (a changed
-- password stays changed).
--
-- The demo users admin/admin and demo/demo must not exist outside a demo.
SET ROLE silva_owner;

INSERT INTO silva.organizations (organization_id, full_name, short_name, unp) VALUES
    (1, 'Республиканское унитарное предприятие "Сильванор"', 'РУП "Сильванор"', '100000001'),
    (2, 'Государственное производственное лесохозяйственное объединение "Северное"', 'ГПЛХО "Северное"', '200000001'),
    (3, 'Государственное производственное лесохозяйственное объединение "Южное"', 'ГПЛХО "Южное"', '300000001'),
    (4, 'Государственное лесохозяйственное учреждение "Борковский лесхоз"', 'ГЛХУ "Борковский лесхоз"', '200000011'),
    (5, 'Государственное лесохозяйственное учреждение "Озёрный лесхоз"', 'ГЛХУ "Озёрный лесхоз"', '200000012'),
    (6, 'Государственное лесохозяйственное учреждение "Дубравский лесхоз"', 'ГЛХУ "Дубравский лесхоз"', '300000011')
ON CONFLICT (organization_id) DO NOTHING;

INSERT INTO silva.departments (department_id, parent_id, organization_id, full_name, short_name, level_parent) VALUES
    (1, NULL, 1, 'Республиканское унитарное предприятие "Сильванор"', 'РУП "Сильванор"', 1),
    (2, 1, 2, 'ГПЛХО "Северное"', 'ГПЛХО "Северное"', 2),
    (3, 1, 3, 'ГПЛХО "Южное"', 'ГПЛХО "Южное"', 2),
    (4, 2, 4, 'ГЛХУ "Борковский лесхоз"', 'ГЛХУ "Борковский лесхоз"', 3),
    (5, 2, 5, 'ГЛХУ "Озёрный лесхоз"', 'ГЛХУ "Озёрный лесхоз"', 3),
    (6, 3, 6, 'ГЛХУ "Дубравский лесхоз"', 'ГЛХУ "Дубравский лесхоз"', 3),
    (7, 4, 4, 'Борковское лесничество', 'Борковское лесничество', 4),
    (8, 4, 4, 'Нижне-Борковское лесничество', 'Нижне-Борковское лесничество', 4),
    (9, 5, 5, 'Озёрное лесничество', 'Озёрное лесничество', 4),
    (10, 6, 6, 'Дубравское лесничество', 'Дубравское лесничество', 4),
    (11, 6, 6, 'Склад лесопродукции', 'Склад лесопродукции', 4)
ON CONFLICT (department_id) DO NOTHING;

INSERT INTO silva.posts (post_id, parent_id, full_name, short_name) VALUES
    (1, NULL, 'Администратор системы', 'Администратор'),
    (2, NULL, 'Бухгалтер', 'Бухгалтер'),
    (3, NULL, 'Мастер леса', 'Мастер леса'),
    (4, NULL, 'Техник-учётчик', 'Учётчик')
ON CONFLICT (post_id) DO NOTHING;

INSERT INTO silva.employees (employee_id, organization_id, department_id, post_id, last_name, first_name, middle_name) VALUES
    (1, 1, 1, 1, 'Администратор', 'Системы', ''),
    (2, 4, 4, 4, 'Ковалёва', 'Анна', 'Сергеевна'),
    (3, 4, 7, 3, 'Жуков', 'Пётр', 'Иванович'),
    (4, 6, 10, 3, 'Ярошевич', 'Олег', 'Николаевич')
ON CONFLICT (employee_id) DO NOTHING;

INSERT INTO silva.group_posts (group_post_id, full_name, short_name) VALUES
    (1, 'Администраторы системы', 'Администратор'),
    (2, 'Учётчики древесины', 'Учётчик')
ON CONFLICT (group_post_id) DO NOTHING;

INSERT INTO silva.roles (role_id, full_name, short_name) VALUES
    (1, 'Администратор системы', 'Администратор'),
    (2, 'Учётчик лесхоза', 'Учётчик')
ON CONFLICT (role_id) DO NOTHING;

INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (1, NULL, 'TfrmDocsStorages', 'TfrmDocsStorages', 'Складские документы', '<form name="TfrmDocsStorages"/>', 10),
    (2, NULL, 'TfrmWoodDocs', 'TfrmWoodDocs', 'Лесорубочные билеты', '<form name="TfrmWoodDocs"/>', 20),
    (3, NULL, 'TfrmOrganizations', 'TfrmOrganizations', 'Организации', '<form name="TfrmOrganizations"/>', 30),
    (4, NULL, 'TfrmDepartments', 'TfrmDepartments', 'Подразделения', '<form name="TfrmDepartments"/>', 40),
    (5, NULL, 'TfrmEmployees', 'TfrmEmployees', 'Сотрудники', '<form name="TfrmEmployees"/>', 50),
    (6, NULL, 'TfrmUsers', 'TfrmUsers', 'Пользователи', '<form name="TfrmUsers"/>', 60),
    (7, NULL, 'TfrmRoles', 'TfrmRoles', 'Роли и права', '<form name="TfrmRoles"/>', 70)
ON CONFLICT (appform_id) DO NOTHING;

-- The administrator holds every right in every form; the clerk works with
-- documents and reads the reference lists.
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT f.appform_id, 1, '1,2,4,5,6' FROM silva.appforms f
ON CONFLICT (appform_id, role_id) DO NOTHING;
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions) VALUES
    (1, 2, '1,2,4,5,6'),
    (2, 2, '1,2,5,6'),
    (3, 2, '5'),
    (5, 2, '5')
ON CONFLICT (appform_id, role_id) DO NOTHING;

INSERT INTO silva_auth.user_accounts (user_id, login, password_hash, employee_id)
SELECT v.user_id, v.login,
       silva_ext.crypt(upper(encode(silva_ext.digest(v.password, 'sha1'), 'hex')), silva_ext.gen_salt('bf', 8)),
       v.employee_id
  FROM (VALUES (1, 'admin', 'admin', 1), (2, 'demo', 'demo', 2)) AS v(user_id, login, password, employee_id)
 WHERE NOT EXISTS (SELECT 1 FROM silva_auth.user_accounts a WHERE lower(a.login) = v.login)
ON CONFLICT (user_id) DO NOTHING;

INSERT INTO silva.user_roles (user_id, role_id) VALUES (1, 1), (2, 2)
ON CONFLICT (user_id, role_id) DO NOTHING;
INSERT INTO silva.user_group_posts (user_id, group_post_id) VALUES (1, 1), (2, 2)
ON CONFLICT (user_id, group_post_id) DO NOTHING;

-- Explicit keys above: move the sequences past them.
DO $$
DECLARE
    t record;
    m bigint;
BEGIN
    FOR t IN SELECT * FROM (VALUES ('silva.organizations', 'organization_id'), ('silva.departments', 'department_id'),
                                   ('silva.posts', 'post_id'), ('silva.employees', 'employee_id'),
                                   ('silva.group_posts', 'group_post_id'), ('silva.roles', 'role_id'),
                                   ('silva.appforms', 'appform_id'), ('silva_auth.user_accounts', 'user_id'))
                          AS v(name, key)
    LOOP
        EXECUTE format('SELECT max(%I) FROM %s', t.key, t.name) INTO m;
        PERFORM setval(pg_get_serial_sequence(t.name, t.key), greatest(coalesce(m, 1), 1));
    END LOOP;
END
$$;

RESET ROLE;
