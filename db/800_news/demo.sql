-- Demo: the news forms, their descriptions and who may use them.
SET ROLE silva_owner;

-- The news list and card. Both fields lists name the columns of news_get.
INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (8, NULL, 'frmNews', 'TfrmNews', 'Новости',
     '<sprav id="8" category="Администрирование" name="Новости" tablename="news" keyfield="news_id" listfield="title" namesys="frmNews" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="news_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="title" datatype="ftString" sort="" title="Заголовок новости" size="250" width="250" readonly="true" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="text_message" datatype="ftMemo" sort="" title="Текст новости" size="0" width="400" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="4" name="date_start" datatype="ftDate" sort="desc" title="Дата с" size="0" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="5" name="date_end" datatype="ftDate" sort="" title="Дата по" size="0" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="6" name="application_type_id" datatype="ftInteger" sort="" title="Тип приложения" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="7" name="application_type_name" datatype="ftString" sort="" title="Тип приложения" size="100" width="120" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="8" name="date_create" datatype="ftDateTime" sort="" title="Создана" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="9" name="user_create_name" datatype="ftString" sort="" title="Автор" size="100" width="100" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="10" name="date_update" datatype="ftDateTime" sort="" title="Изменена" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="11" name="user_update_name" datatype="ftString" sort="" title="Изменил" size="100" width="100" readonly="true" visible="false" genparam="false" group="false"/>'
     '</fields-list></sprav>', 80),
    (9, 8, 'frmNewsAdd', 'TfrmNewsAdd', 'Новость',
     '<sprav id="9" category="Администрирование" name="Новость" tablename="news" keyfield="news_id" listfield="title" namesys="frmNewsAdd" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="news_id" datatype="ftInteger" sort="" title="Код" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="title" datatype="ftString" sort="" title="Заголовок новости" size="250" width="0" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="3" name="text_message" datatype="ftMemo" sort="" title="Текст новости" size="0" width="0" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="4" name="date_start" datatype="ftDate" sort="" title="Дата с" size="0" width="0" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="5" name="date_end" datatype="ftDate" sort="" title="Дата по" size="0" width="0" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="6" name="application_type_id" datatype="ftInteger" sort="" title="Тип приложения" size="0" width="0" readonly="false" visible="true" genparam="true" group="false" propertyedit="TcxLookupComboBoxProperties" listsource="v_application_types" listkey="application_type_id" listfield="short_name"/>'
     '</fields-list></sprav>', 81)
ON CONFLICT (appform_id) DO NOTHING;

-- The administrator does everything with news; the clerk reads them.
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT v.appform_id, v.role_id, v.permissions
  FROM (VALUES (8, 1, '1,2,4,5,6'), (9, 1, '1,2,4,5,6'), (8, 2, '')) AS v(appform_id, role_id, permissions)
 WHERE EXISTS (SELECT 1 FROM silva.roles r WHERE r.role_id = v.role_id)
ON CONFLICT (appform_id, role_id) DO NOTHING;

-- A few items for the start page and the list, dated around today so that the
-- list's default period (the months around today) shows them.
INSERT INTO silva.news (news_id, title, text_message, date_start, date_end, application_type_id)
VALUES
    (1, 'Новая версия программы', 'Добавлен журнал складских операций и выгрузка остатков в Excel.',
     current_date - 3, current_date + 27, 1),
    (2, 'Плановые работы на сервере', 'В ночь на субботу с 22:00 до 23:00 сервер будет недоступен.',
     current_date, current_date + 2, 1),
    (3, 'Мобильный учёт бирок', 'В мобильном приложении доступно сканирование бирок камерой телефона.',
     current_date - 10, current_date + 20, 2),
    (4, 'Личный кабинет лесопользователя', 'Открыт доступ к счетам и актам сверки.',
     current_date - 1, current_date + 29, 3)
ON CONFLICT (news_id) DO NOTHING;

-- The news list goes into the administration group when the menu has it.
UPDATE silva.appforms f
   SET parent_id = g.appform_id
  FROM silva.appforms g
 WHERE f.form_name = 'frmNews'
   AND f.parent_id IS NULL
   AND g.form_name = 'grpAdministration'
   AND btrim(g.form_class) = '';

-- The news are logged, under the next free key.
INSERT INTO silva.logobjects (logobject_id, logobject_name, logobject_key, logobject_view, isenabled, isuserights,
                              accounting_period_id, logobject_comment)
SELECT (SELECT coalesce(max(o.logobject_id), 0) + 1 FROM silva.logobjects o),
       'silva.news', 'news_id', 'vl_news', true, false, 2, 'Новости'
 WHERE NOT EXISTS (SELECT 1 FROM silva.logobjects o WHERE o.logobject_name = 'silva.news');
SELECT silva.historylog_attach('news') FROM silva.logobjects o WHERE o.logobject_name = 'silva.news';

SELECT setval(pg_get_serial_sequence('silva.news', 'news_id'),
              greatest((SELECT max(news_id) FROM silva.news), 1));

SELECT setval(pg_get_serial_sequence('silva.appforms', 'appform_id'),
              greatest((SELECT max(appform_id) FROM silva.appforms), 1));

RESET ROLE;
