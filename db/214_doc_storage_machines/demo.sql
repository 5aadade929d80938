-- Demo: the vehicles list and card of storage documents (opened from the
-- document card, so neither is a menu entry of its own), who may use them,
-- and the vehicles of the demo dispatches and haulage.
SET ROLE silva_owner;

-- Both descriptions name the columns of doc_storage_machines_get; the
-- saved fields are the list's genparam ones (the card writes into the list's
-- rows, which the list or the document card sends).
INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (212, 1210, 'frmDocStorageMachines', 'TfrmDocStorageMachines', 'Транспортные средства',
     '<sprav id="212" category="Склады" name="Транспортные средства" tablename="doc_storage_machines" keyfield="doc_storage_machine_id" listfield="number_machine" namesys="frmDocStorageMachines" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="doc_storage_machine_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="doc_storage_id" datatype="ftInteger" sort="" title="Код документа" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="3" name="number_doc" datatype="ftString" sort="" title="Складской документ" size="50" width="130" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="4" name="date_doc" datatype="ftDate" sort="" title="Дата документа" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="5" name="machine_id" datatype="ftInteger" sort="" title="Код машины" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="6" name="number_machine" datatype="ftString" sort="" title="Транспортное средство (гос. номер)" size="20" width="150" readonly="true" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="7" name="number_trailer" datatype="ftString" sort="" title="Прицеп (гос. номер)" size="20" width="120" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="8" name="machine_name" datatype="ftString" sort="" title="Транспортное средство" size="20" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="9" name="employee_drive_id" datatype="ftInteger" sort="" title="Код водителя" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="10" name="employee_drive" datatype="ftString" sort="" title="Водитель (другое)" size="300" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="11" name="employee_drive_name" datatype="ftString" sort="" title="Водитель" size="300" width="180" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="12" name="discharge_place" datatype="ftString" sort="" title="Место разгрузки" size="300" width="200" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="13" name="label_number" datatype="ftString" sort="" title="Бирка для прицепа" size="50" width="100" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="14" name="organization_consignee_id" datatype="ftInteger" sort="" title="Код грузополучателя" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="15" name="organization_consignee" datatype="ftString" sort="" title="Грузополучатель (другое)" size="300" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="16" name="organization_consignee_name" datatype="ftString" sort="" title="Грузополучатель" size="300" width="180" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="17" name="organization_shipper_id" datatype="ftInteger" sort="" title="Код грузоотправителя" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="18" name="organization_shipper_name" datatype="ftString" sort="" title="Грузоотправитель" size="300" width="180" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="19" name="organization_trans_customer_id" datatype="ftInteger" sort="" title="Код грузоперевозчика" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="20" name="organization_trans_customer_name" datatype="ftString" sort="" title="Грузоперевозчик" size="300" width="180" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="21" name="date_create" datatype="ftDateTime" sort="" title="Создана" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="22" name="date_update" datatype="ftDateTime" sort="" title="Изменена" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '</fields-list></sprav>', 212),
    (100212, 212, 'frmDocStorageMachinesAdd', 'TfrmDocStorageMachinesAdd', 'Транспортное средство',
     '<sprav id="100212" category="Склады" name="Транспортное средство" tablename="doc_storage_machines" keyfield="doc_storage_machine_id" listfield="number_machine" namesys="frmDocStorageMachinesAdd" multiselect="false" height="240">'
     '<fields-list>'
     '<field orderid="1" name="doc_storage_machine_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="doc_storage_id" datatype="ftInteger" sort="" title="Код документа" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="3" name="number_doc" datatype="ftString" sort="" title="Складской документ" size="50" width="130" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="4" name="date_doc" datatype="ftDate" sort="" title="Дата документа" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="5" name="machine_id" datatype="ftInteger" sort="" title="Код машины" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="6" name="number_machine" datatype="ftString" sort="" title="Транспортное средство (гос. номер)" size="20" width="150" readonly="true" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="7" name="number_trailer" datatype="ftString" sort="" title="Прицеп (гос. номер)" size="20" width="120" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="8" name="machine_name" datatype="ftString" sort="" title="Транспортное средство" size="20" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="9" name="employee_drive_id" datatype="ftInteger" sort="" title="Код водителя" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="10" name="employee_drive" datatype="ftString" sort="" title="Водитель (другое)" size="300" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="11" name="employee_drive_name" datatype="ftString" sort="" title="Водитель" size="300" width="180" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="12" name="discharge_place" datatype="ftString" sort="" title="Место разгрузки" size="300" width="200" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="13" name="label_number" datatype="ftString" sort="" title="Бирка для прицепа" size="50" width="100" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="14" name="organization_consignee_id" datatype="ftInteger" sort="" title="Код грузополучателя" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="15" name="organization_consignee" datatype="ftString" sort="" title="Грузополучатель (другое)" size="300" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="16" name="organization_consignee_name" datatype="ftString" sort="" title="Грузополучатель" size="300" width="180" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="17" name="organization_shipper_id" datatype="ftInteger" sort="" title="Код грузоотправителя" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="18" name="organization_shipper_name" datatype="ftString" sort="" title="Грузоотправитель" size="300" width="180" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="19" name="organization_trans_customer_id" datatype="ftInteger" sort="" title="Код грузоперевозчика" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="20" name="organization_trans_customer_name" datatype="ftString" sort="" title="Грузоперевозчик" size="300" width="180" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="21" name="date_create" datatype="ftDateTime" sort="" title="Создана" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="22" name="date_update" datatype="ftDateTime" sort="" title="Изменена" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '</fields-list></sprav>', 213)
ON CONFLICT (appform_id) DO NOTHING;

-- The administrator and the clerk keep the vehicles of their documents.
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT v.appform_id, v.role_id, v.permissions
  FROM (VALUES (212, 1, '1,2,4,5,6'), (100212, 1, '1,2,4,5,6'), (212, 2, '1,2,4,5,6'), (100212, 2, '1,2,4,5,6'))
       AS v(appform_id, role_id, permissions)
 WHERE EXISTS (SELECT 1 FROM silva.roles r WHERE r.role_id = v.role_id)
ON CONFLICT (appform_id, role_id) DO NOTHING;

-- The vehicles of the demo documents: a truck with a trailer on each dispatch
-- to ГЛХУ "Дубравский лесхоз" (its driver typed, not an employee), the truck
-- of the haulage that broke down, and the Дубравский yard's own receipt.
INSERT INTO silva.doc_storage_machines (doc_storage_machine_id, doc_storage_id, organization_id, number_machine,
                                        number_trailer, employee_drive_id, employee_drive, discharge_place,
                                        label_number, organization_consignee_id, organization_shipper_id,
                                        organization_trans_customer_id)
SELECT v.id, v.doc, d.organization_id, v.machine, v.trailer, v.driver_id, v.driver, v.place, v.label, v.consignee,
       v.shipper, v.carrier
  FROM (SELECT 1 + m, 300 + m, 'АВ 4521-7', 'А 2318 А-7', NULL::integer, 'Сидоренко Виктор Петрович',
               'Оптовый склад ГЛХУ "Дубравский лесхоз"', 'П-' || lpad((300 + m)::text, 6, '0'), 6, 4, 4
          FROM generate_series(0, 5) AS m
        UNION ALL
        SELECT 7, 500, 'АК 1234-7', NULL, 3, NULL, 'Нижний склад', NULL, 4, 4, 4
        UNION ALL
        SELECT 8, 600, 'ВА 7788-3', 'А 0415 В-3', 4, NULL, 'Оптовый склад', 'Д-000600', 6, 6, 6)
       AS v(id, doc, machine, trailer, driver_id, driver, place, label, consignee, shipper, carrier)
  JOIN silva.docs_storages d ON d.doc_storage_id = v.doc
ON CONFLICT (doc_storage_machine_id) DO NOTHING;

SELECT setval(pg_get_serial_sequence('silva.doc_storage_machines', 'doc_storage_machine_id'),
              greatest((SELECT max(doc_storage_machine_id) FROM silva.doc_storage_machines), 1));

RESET ROLE;
