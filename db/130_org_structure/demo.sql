-- Demo: the department, post and employee forms with their descriptions and
-- rights, a first-level department with children on the three lower levels,
-- a post tree with a blocked post, and sixty employees.
SET ROLE silva_owner;

-- The three lists and their cards. The fields lists name the columns of
-- departments_get, posts_get and employees_get; genparam marks what a card
-- saves.
INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (203, NULL, 'frmDepartments', 'TfrmDepartments', 'Структура подразделений',
     '<sprav id="203" category="Справочники" name="Структура подразделений" tablename="departments" keyfield="department_id" listfield="short_name" namesys="frmDepartments" multiselect="false" form_comment="Структура подразделений">'
     '<fields-list>'
     '<field orderid="1" name="department_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="250" width="260" readonly="true" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="full_name" datatype="ftString" sort="" title="Полное наименование" size="500" width="300" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="4" name="department_code" datatype="ftString" sort="" title="Код подразделения" size="20" width="110" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="5" name="organization_name" datatype="ftString" sort="" title="Организация" size="250" width="200" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="6" name="unp" datatype="ftString" sort="" title="УНП" size="9" width="80" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="7" name="level_parent" datatype="ftInteger" sort="" title="Уровень" size="0" width="60" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="8" name="is_forest_owner" datatype="ftBoolean" sort="" title="Лесофондодержатель" size="0" width="110" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="9" name="is_work" datatype="ftBoolean" sort="" title="Действующее" size="0" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="10" name="parent_name" datatype="ftString" sort="" title="Вышестоящее подразделение" size="250" width="200" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="11" name="parent_id" datatype="ftInteger" sort="" title="Вышестоящее подразделение" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="12" name="organization_id" datatype="ftInteger" sort="" title="Организация" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="13" name="is_blocked" datatype="ftBoolean" sort="" title="Организация заблокирована" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="14" name="date_create" datatype="ftDateTime" sort="" title="Создано" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="15" name="date_update" datatype="ftDateTime" sort="" title="Изменено" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '</fields-list></sprav>', 410),
    (204, NULL, 'frmPosts', 'TfrmPosts', 'Должности',
     '<sprav id="204" category="Справочники" name="Должности" tablename="posts" keyfield="post_id" listfield="short_name" namesys="frmPosts" multiselect="false" form_comment="Должности">'
     '<fields-list>'
     '<field orderid="1" name="post_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="250" width="260" readonly="true" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="full_name" datatype="ftString" sort="" title="Полное наименование" size="500" width="300" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="4" name="code" datatype="ftString" sort="" title="Код должности" size="20" width="100" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="5" name="date_block" datatype="ftDate" sort="" title="Дата блокировки" size="0" width="100" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="6" name="parent_name" datatype="ftString" sort="" title="Вышестоящая должность" size="250" width="200" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="7" name="parent_id" datatype="ftInteger" sort="" title="Вышестоящая должность" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="8" name="date_create" datatype="ftDateTime" sort="" title="Создано" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="9" name="date_update" datatype="ftDateTime" sort="" title="Изменено" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '</fields-list></sprav>', 420),
    (202, NULL, 'frmEmployees', 'TfrmEmployees', 'Сотрудники',
     '<sprav id="202" category="Справочники" name="Сотрудники" tablename="employees" keyfield="employee_id" listfield="fio" namesys="frmEmployees" multiselect="false" form_comment="Сотрудники">'
     '<fields-list>'
     '<field orderid="1" name="employee_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="last_name" datatype="ftString" sort="" title="Фамилия" size="100" width="140" readonly="true" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="first_name" datatype="ftString" sort="" title="Имя" size="100" width="120" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="4" name="middle_name" datatype="ftString" sort="" title="Отчество" size="100" width="140" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="5" name="tab_number" datatype="ftString" sort="" title="Табельный номер" size="10" width="100" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="6" name="post_name" datatype="ftString" sort="" title="Должность" size="250" width="160" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="7" name="organization_name" datatype="ftString" sort="" title="Организация" size="250" width="200" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="8" name="date_recruitment" datatype="ftDate" sort="" title="Дата приема" size="0" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="9" name="date_dismissal" datatype="ftDate" sort="" title="Дата увольнения" size="0" width="100" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="10" name="fio" datatype="ftString" sort="" title="Ф.И.О." size="300" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="11" name="dep_info" datatype="ftString" sort="" title="Подразделение" size="500" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="12" name="organization_id" datatype="ftInteger" sort="" title="Организация" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="13" name="post_id" datatype="ftInteger" sort="" title="Должность" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="14" name="department_id" datatype="ftInteger" sort="" title="Подразделение" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="15" name="date_create" datatype="ftDateTime" sort="" title="Создано" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="16" name="date_update" datatype="ftDateTime" sort="" title="Изменено" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '</fields-list></sprav>', 430),
    (100203, 203, 'frmDepartmentsAdd', 'TfrmDepartmentsAdd', 'Подразделение',
     '<sprav id="100203" category="Справочники" name="Подразделение" tablename="departments" keyfield="department_id" listfield="short_name" namesys="frmDepartmentsAdd" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="department_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="250" width="260" readonly="true" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="full_name" datatype="ftString" sort="" title="Полное наименование" size="500" width="300" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="4" name="department_code" datatype="ftString" sort="" title="Код подразделения" size="20" width="110" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="5" name="organization_name" datatype="ftString" sort="" title="Организация" size="250" width="200" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="6" name="unp" datatype="ftString" sort="" title="УНП" size="9" width="80" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="7" name="level_parent" datatype="ftInteger" sort="" title="Уровень" size="0" width="60" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="8" name="is_forest_owner" datatype="ftBoolean" sort="" title="Лесофондодержатель" size="0" width="110" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="9" name="is_work" datatype="ftBoolean" sort="" title="Действующее" size="0" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="10" name="parent_name" datatype="ftString" sort="" title="Вышестоящее подразделение" size="250" width="200" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="11" name="parent_id" datatype="ftInteger" sort="" title="Вышестоящее подразделение" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="12" name="organization_id" datatype="ftInteger" sort="" title="Организация" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="13" name="is_blocked" datatype="ftBoolean" sort="" title="Организация заблокирована" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="14" name="date_create" datatype="ftDateTime" sort="" title="Создано" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="15" name="date_update" datatype="ftDateTime" sort="" title="Изменено" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '</fields-list></sprav>', 411),
    (100204, 204, 'frmPostsAdd', 'TfrmPostsAdd', 'Должность',
     '<sprav id="100204" category="Справочники" name="Должность" tablename="posts" keyfield="post_id" listfield="short_name" namesys="frmPostsAdd" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="post_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="250" width="260" readonly="true" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="full_name" datatype="ftString" sort="" title="Полное наименование" size="500" width="300" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="4" name="code" datatype="ftString" sort="" title="Код должности" size="20" width="100" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="5" name="date_block" datatype="ftDate" sort="" title="Дата блокировки" size="0" width="100" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="6" name="parent_name" datatype="ftString" sort="" title="Вышестоящая должность" size="250" width="200" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="7" name="parent_id" datatype="ftInteger" sort="" title="Вышестоящая должность" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="8" name="date_create" datatype="ftDateTime" sort="" title="Создано" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="9" name="date_update" datatype="ftDateTime" sort="" title="Изменено" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '</fields-list></sprav>', 421),
    (100202, 202, 'frmEmployeesAdd', 'TfrmEmployeesAdd', 'Сотрудник',
     '<sprav id="100202" category="Справочники" name="Сотрудник" tablename="employees" keyfield="employee_id" listfield="fio" namesys="frmEmployeesAdd" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="employee_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="last_name" datatype="ftString" sort="" title="Фамилия" size="100" width="140" readonly="true" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="first_name" datatype="ftString" sort="" title="Имя" size="100" width="120" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="4" name="middle_name" datatype="ftString" sort="" title="Отчество" size="100" width="140" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="5" name="tab_number" datatype="ftString" sort="" title="Табельный номер" size="10" width="100" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="6" name="post_name" datatype="ftString" sort="" title="Должность" size="250" width="160" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="7" name="organization_name" datatype="ftString" sort="" title="Организация" size="250" width="200" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="8" name="date_recruitment" datatype="ftDate" sort="" title="Дата приема" size="0" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="9" name="date_dismissal" datatype="ftDate" sort="" title="Дата увольнения" size="0" width="100" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="10" name="fio" datatype="ftString" sort="" title="Ф.И.О." size="300" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="11" name="dep_info" datatype="ftString" sort="" title="Подразделение" size="500" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="12" name="organization_id" datatype="ftInteger" sort="" title="Организация" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="13" name="post_id" datatype="ftInteger" sort="" title="Должность" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="14" name="department_id" datatype="ftInteger" sort="" title="Подразделение" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="15" name="date_create" datatype="ftDateTime" sort="" title="Создано" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="16" name="date_update" datatype="ftDateTime" sort="" title="Изменено" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '</fields-list></sprav>', 431)
ON CONFLICT (appform_id) DO NOTHING;

-- The administrator does everything; the clerk keeps his own structure and
-- employees and reads the posts.
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT v.appform_id, v.role_id, v.permissions
  FROM (VALUES (203, 1, '1,2,4,5,6'), (100203, 1, '1,2,4,5,6'), (204, 1, '1,2,4,5,6'), (100204, 1, '1,2,4,5,6'),
               (202, 1, '1,2,4,5,6'), (100202, 1, '1,2,4,5,6'),
               (203, 2, '1,2,4,5,6'), (100203, 2, '1,2,4,5,6'), (204, 2, '5'), (100204, 2, ''),
               (202, 2, '1,2,4,5,6'), (100202, 2, '1,2,4,5,6')) AS v(appform_id, role_id, permissions)
 WHERE EXISTS (SELECT 1 FROM silva.roles r WHERE r.role_id = v.role_id)
ON CONFLICT (appform_id, role_id) DO NOTHING;

-- The lists go into the reference group (the core's placeholder rows of the
-- department and employee forms stay out of the menu as they are).
UPDATE silva.appforms f
   SET parent_id = g.appform_id
  FROM silva.appforms g
 WHERE f.appform_id IN (202, 203, 204)
   AND f.parent_id IS NULL
   AND g.form_name = 'grpReferences'
   AND btrim(g.form_class) = '';

-- A first-level department with direct children on levels 2, 3 and 4; below
-- the second level an active branch and an inactive one.
INSERT INTO silva.departments (department_id, parent_id, organization_id, full_name, short_name, department_code,
                               level_parent, is_work, is_forest_owner) VALUES
    (113, NULL, NULL, 'Министерство лесного хозяйства', 'Минлесхоз', '113', 1, true, false),
    (114, 113, NULL, 'Управление лесного хозяйства "Южное"', 'Управление "Южное"', '11401', 2, true, false),
    (115, 113, NULL, 'Лесоустроительное предприятие', 'Лесоустройство', '11501', 3, true, true),
    (116, 113, NULL, 'Научно-исследовательский отдел', 'НИО', '11601', 4, true, false),
    (117, 114, NULL, 'Опытное лесничество', 'Опытное лесничество', '11701', 3, true, true),
    (118, 114, NULL, 'Ликвидированный питомник', 'Питомник (ликв.)', '11801', 3, false, false),
    (119, 117, NULL, 'Опытный участок', 'Опытный участок', '11901', 4, true, false)
ON CONFLICT (department_id) DO NOTHING;

-- Posts: two groups with their posts below them, one of them blocked.
INSERT INTO silva.posts (post_id, parent_id, full_name, short_name, code, date_block) VALUES
    (10, NULL, 'Руководство', 'Руководство', '10', NULL),
    (11, 10, 'Директор', 'Директор', '11', NULL),
    (12, 10, 'Главный лесничий', 'Главный лесничий', '12', NULL),
    (13, NULL, 'Рабочие профессии', 'Рабочие', '13', NULL),
    (14, 13, 'Вальщик леса', 'Вальщик', '14', NULL),
    (15, 13, 'Тракторист', 'Тракторист', '15', NULL),
    (16, 13, 'Сторож питомника', 'Сторож', '16', DATE '2020-01-01')
ON CONFLICT (post_id) DO NOTHING;

-- Sixty employees of three forestry enterprises: every seventh dismissed,
-- one of them yesterday, and one leaving at the start of next month.
INSERT INTO silva.employees (employee_id, organization_id, department_id, post_id, last_name, first_name, middle_name,
                             tab_number, date_recruitment, date_dismissal)
SELECT 100 + n,
       (ARRAY[4, 5, 6])[1 + n % 3],
       (ARRAY[7, 9, 10])[1 + n % 3],
       (ARRAY[3, 4, 11, 12, 14, 15])[1 + n % 6],
       (ARRAY['Иванов', 'Петров', 'Сидоров', 'Ковалёв', 'Новиков', 'Морозов', 'Волков', 'Зайцев', 'Павлов',
              'Семёнов'])[1 + n % 10],
       (ARRAY['Алексей', 'Борис', 'Виктор', 'Геннадий', 'Дмитрий', 'Евгений'])[1 + n % 6],
       (ARRAY['Иванович', 'Петрович', 'Сергеевич', 'Андреевич', 'Олегович'])[1 + n % 5],
       'ЛХ' || lpad(n::text, 3, '0'),
       DATE '2015-03-01' + n * 40,
       CASE WHEN n = 56 THEN current_date - 1
            WHEN n % 7 = 0 THEN DATE '2024-06-30' + n
            WHEN n = 58 THEN (date_trunc('month', current_date) + interval '1 month')::date
       END
  FROM generate_series(1, 60) AS n
ON CONFLICT (employee_id) DO NOTHING;

-- Departments, posts and employees are logged, under the next free keys.
INSERT INTO silva.logobjects (logobject_id, logobject_name, logobject_key, logobject_view, isenabled, isuserights,
                              accounting_period_id, logobject_comment)
SELECT (SELECT coalesce(max(o.logobject_id), 0) FROM silva.logobjects o) + v.n,
       'silva.' || v.t, v.k, 'vl_' || v.t, true, false, 2, v.c
  FROM (VALUES (1, 'departments', 'department_id', 'Подразделения'), (2, 'posts', 'post_id', 'Должности'),
               (3, 'employees', 'employee_id', 'Сотрудники')) AS v(n, t, k, c)
 WHERE NOT EXISTS (SELECT 1 FROM silva.logobjects o WHERE o.logobject_name = 'silva.' || v.t);
SELECT silva.historylog_attach(t)
  FROM unnest(ARRAY['departments', 'posts', 'employees']) AS t
  JOIN silva.logobjects o ON o.logobject_name = 'silva.' || t;

-- Explicit keys above: move the sequences past them.
SELECT setval(pg_get_serial_sequence('silva.departments', 'department_id'),
              greatest((SELECT max(department_id) FROM silva.departments), 1));
SELECT setval(pg_get_serial_sequence('silva.posts', 'post_id'), greatest((SELECT max(post_id) FROM silva.posts), 1));
SELECT setval(pg_get_serial_sequence('silva.employees', 'employee_id'),
              greatest((SELECT max(employee_id) FROM silva.employees), 1));

RESET ROLE;
