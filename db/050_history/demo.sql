-- Demo: the accounting periods, the journal forms and who may use them.
SET ROLE silva_owner;

INSERT INTO silva.accounting_periods (accounting_period_id, full_name, period_hours, code) VALUES
    (1, 'Ежечасно', 1, 'H1'),
    (2, 'Ежедневно', 24, 'D1'),
    (3, 'Еженедельно', 168, 'W1')
ON CONFLICT (accounting_period_id) DO NOTHING;

-- The journal and its settings.
INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (980, NULL, 'fmHistoryLog', 'TfmHistoryLog', 'Журнал изменений',
     '<sprav id="980" category="Администрирование" name="Журнал изменений" tablename="" keyfield="" listfield="" namesys="fmHistoryLog" multiselect="false"><fields-list><field orderid="1" name="historylog_id" datatype="ftLargeint" sort="" title="Номер" size="0" width="70" readonly="True" visible="False" genparam="false" group="False"/><field orderid="2" name="date_change" datatype="ftDateTime" sort="1" title="Дата изменения" size="0" width="130" readonly="True" visible="True" genparam="false" group="False"/><field orderid="3" name="user_name" datatype="ftString" sort="" title="Пользователь" size="200" width="180" readonly="True" visible="True" genparam="false" group="False"/><field orderid="4" name="logobject_name" datatype="ftString" sort="" title="Объект" size="100" width="160" readonly="True" visible="True" genparam="false" group="False"/><field orderid="5" name="logobject_comment" datatype="ftString" sort="" title="Описание объекта" size="250" width="180" readonly="True" visible="True" genparam="false" group="False"/><field orderid="6" name="operation_name" datatype="ftString" sort="" title="Операция" size="50" width="100" readonly="True" visible="True" genparam="false" group="False"/><field orderid="7" name="record_id" datatype="ftLargeint" sort="" title="Код записи" size="0" width="80" readonly="True" visible="True" genparam="false" group="False"/><field orderid="8" name="record_data" datatype="ftMemo" sort="" title="Данные" size="0" width="300" readonly="True" visible="False" genparam="false" group="False"/><field orderid="9" name="user_id" datatype="ftInteger" sort="" title="Код пользователя" size="0" width="0" readonly="True" visible="False" genparam="false" group="False"/><field orderid="10" name="logobject_id" datatype="ftInteger" sort="" title="Код объекта" size="0" width="0" readonly="True" visible="False" genparam="false" group="False"/><field orderid="11" name="operation_id" datatype="ftSmallint" sort="" title="Код операции" size="0" width="0" readonly="True" visible="False" genparam="false" group="False"/></fields-list></sprav>', 980),
    (981, NULL, 'fmHistorySettings', 'TfmHistorySettings', 'Объекты журналирования',
     '<sprav id="981" category="Администрирование" name="Объекты журналирования" tablename="silva.logobjects" keyfield="" listfield="" namesys="fmHistorySettings" multiselect="false"><fields-list><field orderid="1" name="logobject_id" datatype="ftInteger" sort="0" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="logobject_name" datatype="ftString" sort="" title="Таблица" size="100" width="200" readonly="True" visible="True" genparam="false" group="False"/><field orderid="3" name="logobject_key" datatype="ftString" sort="" title="Ключевое поле" size="100" width="140" readonly="True" visible="True" genparam="false" group="False"/><field orderid="4" name="logobject_view" datatype="ftString" sort="" title="Представление" size="100" width="160" readonly="True" visible="True" genparam="false" group="False"/><field orderid="5" name="isenabled" datatype="ftBoolean" sort="" title="Журнал включен" size="0" width="100" readonly="True" visible="True" genparam="false" group="False"/><field orderid="6" name="isuserights" datatype="ftBoolean" sort="" title="Права на чтение" size="0" width="100" readonly="True" visible="True" genparam="false" group="False"/><field orderid="7" name="period_name" datatype="ftString" sort="" title="Период обновления" size="100" width="130" readonly="True" visible="True" genparam="false" group="False"/><field orderid="8" name="logobject_comment" datatype="ftString" sort="" title="Описание" size="250" width="250" readonly="True" visible="True" genparam="false" group="False"/><field orderid="9" name="accounting_period_id" datatype="ftInteger" sort="" title="Код периода" size="0" width="0" readonly="True" visible="False" genparam="false" group="False"/></fields-list></sprav>', 981),
    (982, 981, 'fmHistorySettingsAdd', 'TfmHistorySettingsAdd', 'Объект журналирования',
     '<sprav id="982" category="Администрирование" name="Объект журналирования" tablename="silva.logobjects" keyfield="" listfield="" namesys="fmHistorySettingsAdd" multiselect="false"><fields-list></fields-list></sprav>', 982)
ON CONFLICT DO NOTHING;

-- The administrator holds every right; the clerk reads the journal.
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT f.appform_id, 1, '1,2,4,5,6'
  FROM silva.appforms f
 WHERE f.appform_id BETWEEN 980 AND 982
   AND EXISTS (SELECT 1 FROM silva.roles r WHERE r.role_id = 1)
ON CONFLICT (appform_id, role_id) DO NOTHING;
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT f.appform_id, 2, '5'
  FROM silva.appforms f
 WHERE f.appform_id = 980
   AND EXISTS (SELECT 1 FROM silva.roles r WHERE r.role_id = 2)
ON CONFLICT (appform_id, role_id) DO NOTHING;

-- The journal forms go into the administration group when the menu has it.
UPDATE silva.appforms f
   SET parent_id = g.appform_id
  FROM silva.appforms g
 WHERE f.appform_id BETWEEN 980 AND 981
   AND f.parent_id IS NULL
   AND g.form_name = 'grpAdministration'
   AND btrim(g.form_class) = '';

-- Explicit keys above: move the sequences past them.
DO $$
DECLARE
    t record;
    m bigint;
BEGIN
    FOR t IN SELECT * FROM (VALUES ('silva.accounting_periods', 'accounting_period_id'),
                                   ('silva.appforms', 'appform_id')) AS v(name, key)
    LOOP
        EXECUTE format('SELECT max(%I) FROM %s', t.key, t.name) INTO m;
        PERFORM setval(pg_get_serial_sequence(t.name, t.key), greatest(coalesce(m, 1), 1));
    END LOOP;
END
$$;

RESET ROLE;
