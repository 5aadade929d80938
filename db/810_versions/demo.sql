-- Demo: the version control forms, who may use them, and a short release
-- history whose current entry is the version of this source tree, so that the
-- demo program finds itself up to date.
SET ROLE silva_owner;

-- Keys far from the other demo forms, so that files loaded in any order do
-- not take each other's rows.
INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (950, NULL, 'frmVersionControl', 'TfrmVersionControl', 'Версии программы',
     '<sprav id="950" category="Администрирование" name="Версии программы" tablename="application_versions" keyfield="application_version_id" listfield="number_build" namesys="frmVersionControl" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="application_version_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="number_version" datatype="ftString" sort="" title="Версия" size="20" width="90" readonly="true" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="number_build" datatype="ftString" sort="" title="Билд" size="20" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="4" name="application_type_id" datatype="ftInteger" sort="" title="Тип" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="5" name="application_type_name" datatype="ftString" sort="" title="Тип" size="100" width="100" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="6" name="date_release" datatype="ftDate" sort="desc" title="Дата" size="0" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="7" name="file_name" datatype="ftString" sort="" title="Имя файла" size="128" width="120" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="8" name="url_file" datatype="ftString" sort="" title="URL" size="500" width="300" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="9" name="date_create" datatype="ftDateTime" sort="" title="Создана" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="10" name="user_create_name" datatype="ftString" sort="" title="Автор" size="100" width="100" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="11" name="date_update" datatype="ftDateTime" sort="" title="Изменена" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="12" name="user_update_name" datatype="ftString" sort="" title="Изменил" size="100" width="100" readonly="true" visible="false" genparam="false" group="false"/>'
     '</fields-list></sprav>', 950),
    (951, 950, 'frmVersionControlAdd', 'TfrmVersionControlAdd', 'Версия программы',
     '<sprav id="951" category="Администрирование" name="Версия программы" tablename="application_versions" keyfield="application_version_id" listfield="number_build" namesys="frmVersionControlAdd" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="application_version_id" datatype="ftInteger" sort="" title="Код" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="number_version" datatype="ftString" sort="" title="Версия" size="20" width="0" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="3" name="number_build" datatype="ftString" sort="" title="Билд" size="20" width="0" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="4" name="file_name" datatype="ftString" sort="" title="Имя файла" size="128" width="0" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="5" name="url_file" datatype="ftString" sort="" title="URL" size="500" width="0" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="6" name="application_type_id" datatype="ftInteger" sort="" title="Тип" size="0" width="0" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="7" name="date_release" datatype="ftDate" sort="" title="Дата" size="0" width="0" readonly="false" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 951)
ON CONFLICT (appform_id) DO NOTHING;

-- Only the administrator publishes releases (right 1 here is also what the
-- gateway asks before it accepts an upload).
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT v.appform_id, v.role_id, v.permissions
  FROM (VALUES (950, 1, '1,2,4,5,6'), (951, 1, '1,2,4,5,6')) AS v(appform_id, role_id, permissions)
 WHERE EXISTS (SELECT 1 FROM silva.roles r WHERE r.role_id = v.role_id)
ON CONFLICT (appform_id, role_id) DO NOTHING;

INSERT INTO silva.application_versions (application_version_id, number_version, number_build, file_name, url_file,
                                        application_type_id, date_release, user_create_id)
SELECT v.*
  FROM (VALUES (1, '0.0.9.0', '0.0.9.0', 'Silvanor.exe', 'https://127.0.0.1:8443/update/Silvanor_0.0.9.0.zip',
                1, DATE '2026-01-15', 1),
               (2, '0.1.0.0', '0.1.0.0', 'Silvanor.exe', 'https://127.0.0.1:8443/update/Silvanor_0.1.0.0.zip',
                1, DATE '2026-06-01', 1))
       AS v(application_version_id, number_version, number_build, file_name, url_file,
            application_type_id, date_release, user_create_id)
 WHERE EXISTS (SELECT 1 FROM silva_auth.user_accounts a WHERE a.user_id = v.user_create_id)
ON CONFLICT (application_version_id) DO NOTHING;

SELECT setval(pg_get_serial_sequence('silva.appforms', 'appform_id'),
              greatest((SELECT max(appform_id) FROM silva.appforms), 1));
SELECT setval(pg_get_serial_sequence('silva.application_versions', 'application_version_id'),
              greatest((SELECT max(application_version_id) FROM silva.application_versions), 1));

RESET ROLE;
