-- Demo: the organisation forms, their descriptions and who may use them, and
-- organisations enough to page through: counterparties, two individual
-- entrepreneurs, some blocked and some deleted. Their register numbers are
-- not those the register stand-in answers for, so that checking one of those
-- in a new card finds a new organisation.
SET ROLE silva_owner;

-- The list, its card and the executors' lookup of the contract card. The
-- list and the card name the columns of organizations_get, the lookup those
-- of user_contract_executor_get.
INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (201, NULL, 'frmOrganizations', 'TfrmOrganizations', 'Организации',
     '<sprav id="201" category="Справочники" name="Организации" tablename="silva.organizations" keyfield="organization_id" listfield="short_name" namesys="frmOrganizations" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="organization_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="250" width="220" readonly="true" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="full_name" datatype="ftString" sort="" title="Полное наименование" size="500" width="320" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="4" name="unp" datatype="ftString" sort="" title="УНП" size="10" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="5" name="okpo" datatype="ftString" sort="" title="ОКПО" size="15" width="110" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="6" name="reg_egr" datatype="ftString" sort="" title="Регистрационный номер ЕГР" size="50" width="120" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="7" name="reg_number" datatype="ftString" sort="" title="Номер решения о регистрации ЕГР" size="50" width="120" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="8" name="reg_decision_date" datatype="ftDate" sort="" title="Дата решения о регистрации ЕГР" size="0" width="110" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="9" name="reg_organ" datatype="ftString" sort="" title="Орган регистрации" size="250" width="200" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="10" name="country_code" datatype="ftString" sort="" title="Код страны" size="10" width="60" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="11" name="country_name" datatype="ftString" sort="" title="Страна" size="100" width="110" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="12" name="postal_code" datatype="ftString" sort="" title="Почтовый индекс" size="6" width="80" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="13" name="region" datatype="ftString" sort="" title="Область" size="100" width="130" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="14" name="city" datatype="ftString" sort="" title="Город" size="100" width="130" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="15" name="street_home" datatype="ftString" sort="" title="Улица, дом" size="250" width="220" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="16" name="telefon" datatype="ftString" sort="" title="Телефон" size="50" width="120" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="17" name="fax" datatype="ftString" sort="" title="Факс" size="50" width="100" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="18" name="email" datatype="ftString" sort="" title="Электронная почта" size="100" width="150" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="19" name="rcount" datatype="ftString" sort="" title="Расчетный счет" size="30" width="180" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="20" name="bank_id" datatype="ftInteger" sort="" title="Код банка" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="21" name="bank_name" datatype="ftString" sort="" title="Банк" size="250" width="150" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="22" name="is_blocked" datatype="ftBoolean" sort="" title="Блокировано" size="0" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="23" name="is_deleted" datatype="ftBoolean" sort="" title="Удалено" size="0" width="80" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="24" name="ext_org" datatype="ftBoolean" sort="" title="Сторонняя" size="0" width="80" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="25" name="department_id" datatype="ftInteger" sort="" title="Код подразделения" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="26" name="dep_info" datatype="ftString" sort="" title="Подразделение" size="250" width="180" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="27" name="level_parent" datatype="ftInteger" sort="" title="Уровень" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="28" name="date_create" datatype="ftDateTime" sort="" title="Создана" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="29" name="user_create_name" datatype="ftString" sort="" title="Создал" size="100" width="100" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="30" name="date_update" datatype="ftDateTime" sort="" title="Изменена" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="31" name="user_update_name" datatype="ftString" sort="" title="Изменил" size="100" width="100" readonly="true" visible="false" genparam="false" group="false"/>'
     '</fields-list></sprav>', 30),
    (100201, 201, 'frmOrganizationsAdd', 'TfrmOrganizationsAdd', 'Организация',
     '<sprav id="100201" category="Справочники" name="Организация" tablename="silva.organizations" keyfield="organization_id" listfield="short_name" namesys="frmOrganizationsAdd" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="organization_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="false" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="250" width="220" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="3" name="full_name" datatype="ftString" sort="" title="Полное наименование" size="500" width="320" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="4" name="unp" datatype="ftString" sort="" title="УНП" size="10" width="90" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="5" name="okpo" datatype="ftString" sort="" title="ОКПО" size="15" width="110" readonly="false" visible="false" genparam="true" group="false"/>'
     '<field orderid="6" name="reg_egr" datatype="ftString" sort="" title="Регистрационный номер ЕГР" size="50" width="120" readonly="false" visible="false" genparam="true" group="false"/>'
     '<field orderid="7" name="reg_number" datatype="ftString" sort="" title="Номер решения о регистрации ЕГР" size="50" width="120" readonly="false" visible="false" genparam="true" group="false"/>'
     '<field orderid="8" name="reg_decision_date" datatype="ftDate" sort="" title="Дата решения о регистрации ЕГР" size="0" width="110" readonly="false" visible="false" genparam="true" group="false"/>'
     '<field orderid="9" name="reg_organ" datatype="ftString" sort="" title="Орган регистрации" size="250" width="200" readonly="false" visible="false" genparam="true" group="false"/>'
     '<field orderid="10" name="country_code" datatype="ftString" sort="" title="Код страны" size="10" width="60" readonly="false" visible="false" genparam="true" group="false"/>'
     '<field orderid="11" name="country_name" datatype="ftString" sort="" title="Страна" size="100" width="110" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="12" name="postal_code" datatype="ftString" sort="" title="Почтовый индекс" size="6" width="80" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="13" name="region" datatype="ftString" sort="" title="Область" size="100" width="130" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="14" name="city" datatype="ftString" sort="" title="Город" size="100" width="130" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="15" name="street_home" datatype="ftString" sort="" title="Улица, дом" size="250" width="220" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="16" name="telefon" datatype="ftString" sort="" title="Телефон" size="50" width="120" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="17" name="fax" datatype="ftString" sort="" title="Факс" size="50" width="100" readonly="false" visible="false" genparam="true" group="false"/>'
     '<field orderid="18" name="email" datatype="ftString" sort="" title="Электронная почта" size="100" width="150" readonly="false" visible="false" genparam="true" group="false"/>'
     '<field orderid="19" name="rcount" datatype="ftString" sort="" title="Расчетный счет" size="30" width="180" readonly="false" visible="false" genparam="true" group="false"/>'
     '<field orderid="20" name="bank_id" datatype="ftInteger" sort="" title="Код банка" size="0" width="0" readonly="false" visible="false" genparam="true" group="false"/>'
     '<field orderid="21" name="bank_name" datatype="ftString" sort="" title="Банк" size="250" width="150" readonly="false" visible="false" genparam="false" group="false"/>'
     '<field orderid="22" name="is_blocked" datatype="ftBoolean" sort="" title="Блокировано" size="0" width="90" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="23" name="is_deleted" datatype="ftBoolean" sort="" title="Удалено" size="0" width="80" readonly="false" visible="true" genparam="false" group="false"/>'
     '<field orderid="24" name="ext_org" datatype="ftBoolean" sort="" title="Сторонняя" size="0" width="80" readonly="false" visible="false" genparam="true" group="false"/>'
     '<field orderid="25" name="department_id" datatype="ftInteger" sort="" title="Код подразделения" size="0" width="0" readonly="false" visible="false" genparam="false" group="false"/>'
     '<field orderid="26" name="dep_info" datatype="ftString" sort="" title="Подразделение" size="250" width="180" readonly="false" visible="false" genparam="false" group="false"/>'
     '<field orderid="27" name="level_parent" datatype="ftInteger" sort="" title="Уровень" size="0" width="60" readonly="false" visible="false" genparam="false" group="false"/>'
     '<field orderid="28" name="date_create" datatype="ftDateTime" sort="" title="Создана" size="0" width="120" readonly="false" visible="false" genparam="false" group="false"/>'
     '<field orderid="29" name="user_create_name" datatype="ftString" sort="" title="Создал" size="100" width="100" readonly="false" visible="false" genparam="false" group="false"/>'
     '<field orderid="30" name="date_update" datatype="ftDateTime" sort="" title="Изменена" size="0" width="120" readonly="false" visible="false" genparam="false" group="false"/>'
     '<field orderid="31" name="user_update_name" datatype="ftString" sort="" title="Изменил" size="100" width="100" readonly="false" visible="false" genparam="false" group="false"/>'
     '</fields-list></sprav>', 31),
    (101333, 201, 'frmOrgExecutor', 'TfrmOrgExecutor', 'Организации',
     '<sprav id="101333" category="Справочники" name="Организации" tablename="silva.organizations" keyfield="organization_id" listfield="short_name" namesys="frmOrgExecutor" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="organization_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="organization_name" datatype="ftString" sort="" title="Краткое наименование" size="250" width="240" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="3" name="full_name" datatype="ftString" sort="" title="Полное наименование" size="500" width="320" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="4" name="unp" datatype="ftString" sort="" title="УНП" size="10" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="5" name="department_id" datatype="ftInteger" sort="" title="Код подразделения" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="6" name="parent_id" datatype="ftInteger" sort="" title="Вышестоящее подразделение" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="7" name="level_parent" datatype="ftInteger" sort="" title="Уровень" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '</fields-list></sprav>', 32)
ON CONFLICT (appform_id) DO NOTHING;

-- The list goes into the reference group when the menu has it.
UPDATE silva.appforms f
   SET parent_id = g.appform_id
  FROM silva.appforms g
 WHERE f.form_name = 'frmOrganizations'
   AND f.parent_id IS NULL
   AND g.form_name = 'grpReferences'
   AND btrim(g.form_class) = '';

-- The administrator does everything; the clerk reads and exports the list
-- and chooses from it.
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT v.appform_id, v.role_id, v.permissions
  FROM (VALUES (201, 1, '1,2,4,5,6'), (100201, 1, '1,2,4,5,6'), (101333, 1, '1,2,4,5,6'),
               (201, 2, '5'), (100201, 2, ''), (101333, 2, '')) AS v(appform_id, role_id, permissions)
 WHERE EXISTS (SELECT 1 FROM silva.roles r WHERE r.role_id = v.role_id)
ON CONFLICT (appform_id, role_id) DO NOTHING;

-- Counterparties. Keys of their own range, so that the demo rows of other
-- packages never meet them.
INSERT INTO silva.organizations (organization_id, full_name, short_name, unp, okpo, postal_code, region, city,
                                 street_home, telefon, email, rcount, is_blocked, is_deleted, ext_org,
                                 country_code, country_name)
SELECT v.id, v.full_name, v.short_name, v.unp, v.okpo, v.postal_code, v.region, v.city, v.street_home, v.telefon,
       v.email, v.rcount, v.is_blocked, v.is_deleted, true, '112', 'Беларусь'
  FROM (VALUES
    (2001, 'Открытое акционерное общество "Лесозавод Полесье"', 'ОАО "Лесозавод Полесье"', '400000101', '10000000001',
     '225710', 'Брестская', 'г. Пинск', 'ул. Заводская, д. 14', '+375 165 31-00-01', 'info@polesie.example.org',
     'BY20AKBB30120000000010000000', false, false),
    (2002, 'Общество с ограниченной ответственностью "Древторг"', 'ООО "Древторг"', '400000102', '10000000002',
     '220030', 'г. Минск', 'г. Минск', 'ул. Торговая, д. 8, к. 2, офис 15', '+375 17 327-11-02', 'sale@drevtorg.example.org',
     'BY21AKBB30120000000020000000', false, false),
    (2003, 'Закрытое акционерное общество "Мебельная фабрика Берёзка"', 'ЗАО "МФ Берёзка"', '400000103', '10000000003',
     '230005', 'Гродненская', 'г. Гродно', 'ул. Мебельная, д. 3', '+375 152 44-00-03', NULL,
     'BY22AKBB30120000000030000000', false, false),
    (2004, 'Частное производственное унитарное предприятие "Пиломатериалы Севера"', 'ЧПУП "Пиломатериалы Севера"',
     '400000104', NULL, '211440', 'Витебская', 'г. Новополоцк', 'ул. Промышленная, д. 21', '+375 214 55-01-04', NULL,
     NULL, true, false),
    (2005, 'Общество с ограниченной ответственностью "Лесэкспорт"', 'ООО "Лесэкспорт"', '400000105', '10000000005',
     '220114', 'г. Минск', 'г. Минск', 'пр. Независимости, д. 117, пом. 4', '+375 17 268-00-05',
     'export@lesexport.example.org', 'BY23AKBB30120000000050000000', false, false),
    (2006, 'Открытое акционерное общество "Гомельдрев"', 'ОАО "Гомельдрев"', '400000106', '10000000006',
     '246050', 'Гомельская', 'г. Гомель', 'ул. Федюнинского, д. 19', '+375 232 60-00-06', NULL,
     'BY24AKBB30120000000060000000', false, false),
    (2007, 'Индивидуальный предприниматель Ковальчук Иван Петрович', 'ИП Ковальчук И.П.', '400000107', NULL,
     '211501', 'Витебская', 'г.п. Борки', 'ул. Садовая, д. 2', '+375 29 600-00-07', NULL, NULL, false, false),
    (2008, 'Индивидуальный предприниматель Сидоренко Мария Викторовна', 'ИП Сидоренко М.В.', '400000108', NULL,
     '247001', 'Гомельская', 'д. Дубрава', 'ул. Луговая, д. 11', '+375 33 600-00-08', NULL, NULL, false, false),
    (2009, 'Общество с ограниченной ответственностью "ТрансЛес"', 'ООО "ТрансЛес"', '400000109', '10000000009',
     '210015', 'Витебская', 'г. Витебск', 'ул. Транспортная, д. 6', '+375 212 36-00-09', NULL,
     'BY25AKBB30120000000090000000', false, false),
    (2010, 'Общество с ограниченной ответственностью "Щепа и брикет"', 'ООО "Щепа и брикет"', '400000110', NULL,
     '225320', 'Брестская', 'г. Барановичи', 'ул. Брикетная, д. 1', '+375 163 45-00-10', NULL, NULL, false, true),
    (2011, 'Открытое акционерное общество "Борисовдрев"', 'ОАО "Борисовдрев"', '400000111', '10000000011',
     '222120', 'Минская', 'г. Борисов', 'ул. Труда, д. 2', '+375 177 73-00-11', NULL,
     'BY26AKBB30120000000110000000', false, false),
    (2012, 'Производственное унитарное предприятие "Витебскдрев"', 'ПУП "Витебскдрев"', '400000112', NULL,
     '210026', 'Витебская', 'г. Витебск', 'ул. Гоголя, д. 5', '+375 212 42-00-12', NULL, NULL, true, false),
    (2013, 'Общество с ограниченной ответственностью "Паркет-Центр"', 'ООО "Паркет-Центр"', '400000113', NULL,
     '220089', 'г. Минск', 'г. Минск', 'ул. Железнодорожная, д. 27', '+375 17 222-00-13', NULL, NULL, false, false),
    (2014, 'Закрытое акционерное общество "Европлит"', 'ЗАО "Европлит"', '400000114', '10000000014',
     '213105', 'Могилёвская', 'г. Могилёв', 'ул. Плитная, д. 4', '+375 222 70-00-14', NULL,
     'BY27AKBB30120000000140000000', false, false),
    (2015, 'Общество с ограниченной ответственностью "Дровяной двор"', 'ООО "Дровяной двор"', '400000115', NULL,
     '222310', 'Минская', 'г. Молодечно', 'ул. Дровяная, д. 9', '+375 176 70-00-15', NULL, NULL, true, true),
    (2016, 'Открытое акционерное общество "Речицадрев"', 'ОАО "Речицадрев"', '400000116', '10000000016',
     '247500', 'Гомельская', 'г. Речица', 'ул. Советская, д. 150', '+375 2340 2-00-16', NULL,
     'BY28AKBB30120000000160000000', false, false),
    (2017, 'Общество с ограниченной ответственностью "Лесные технологии"', 'ООО "Лесные технологии"', '400000117',
     NULL, '220040', 'г. Минск', 'г. Минск', 'ул. Некрасова, д. 9', '+375 17 290-00-17', NULL, NULL, false, false),
    (2018, 'Частное торговое унитарное предприятие "Сосновый бор"', 'ЧТУП "Сосновый бор"', '400000118', NULL,
     '211800', 'Витебская', 'г. Поставы', 'ул. Сосновая, д. 13', '+375 2155 4-00-18', NULL, NULL, false, false),
    (2019, 'Общество с ограниченной ответственностью "Брусчатка-Лес"', 'ООО "Брусчатка-Лес"', '400000119', NULL,
     '231300', 'Гродненская', 'г. Лида', 'ул. Кирова, д. 31', '+375 154 60-00-19', NULL, NULL, false, true),
    (2020, 'Открытое акционерное общество "Мозырский ДОК"', 'ОАО "Мозырский ДОК"', '400000120', '10000000020',
     '247760', 'Гомельская', 'г. Мозырь', 'ул. Пролетарская, д. 96', '+375 236 30-00-20', NULL,
     'BY29AKBB30120000000200000000', false, false),
    (2021, 'Общество с ограниченной ответственностью "Тарный комбинат"', 'ООО "Тарный комбинат"', '400000121', NULL,
     '213800', 'Могилёвская', 'г. Бобруйск', 'ул. Тарная, д. 8', '+375 225 70-00-21', NULL, NULL, true, false),
    (2022, 'Унитарное предприятие "Поддон-Сервис"', 'УП "Поддон-Сервис"', '400000122', NULL,
     '220075', 'г. Минск', 'г. Минск', 'ул. Селицкого, д. 21', '+375 17 340-00-22', NULL, NULL, false, false),
    (2023, 'Общество с ограниченной ответственностью "Полесский брус"', 'ООО "Полесский брус"', '400000123', NULL,
     '225710', 'Брестская', 'г. Пинск', 'ул. Брестская, д. 44', '+375 165 32-00-23', NULL, NULL, false, false),
    (2024, 'Открытое акционерное общество "Лесохимик"', 'ОАО "Лесохимик"', '400000124', '10000000024',
     '223710', 'Минская', 'г. Солигорск', 'ул. Химиков, д. 2', '+375 174 20-00-24', NULL,
     'BY30AKBB30120000000240000000', false, false))
    AS v(id, full_name, short_name, unp, okpo, postal_code, region, city, street_home, telefon, email, rcount,
         is_blocked, is_deleted)
ON CONFLICT (organization_id) DO NOTHING;

SELECT setval(pg_get_serial_sequence('silva.organizations', 'organization_id'),
              greatest((SELECT max(organization_id) FROM silva.organizations), 1));

-- The organisations are logged, under the next free key.
INSERT INTO silva.logobjects (logobject_id, logobject_name, logobject_key, logobject_view, isenabled, isuserights,
                              accounting_period_id, logobject_comment)
SELECT (SELECT coalesce(max(o.logobject_id), 0) + 1 FROM silva.logobjects o),
       'silva.organizations', 'organization_id', 'vl_organizations', true, false, 2, 'Организации'
 WHERE NOT EXISTS (SELECT 1 FROM silva.logobjects o WHERE o.logobject_name = 'silva.organizations');
SELECT silva.historylog_attach('organizations')
  FROM silva.logobjects o
 WHERE o.logobject_name = 'silva.organizations';

SELECT setval(pg_get_serial_sequence('silva.appforms', 'appform_id'),
              greatest((SELECT max(appform_id) FROM silva.appforms), 1));

RESET ROLE;
