-- Demo: the storage documents list (form 211) in menu group "Склады" and its
-- two dialogs; documents of the clerk's ГЛХУ
-- "Борковский лесхоз" in every state the list colours (sent long ago and not
-- delivered, delivered before it was sent, cancelled, without a
-- specification, delivered in time, on its way), one under the balance of
-- the lower storage (drawn at the end of last month), one on the storage
-- under correction, and two sent to it by ГЛХУ "Озёрный лесхоз" for the
-- alarm of new documents. Times follow now, so the colours hold on any day.
SET ROLE silva_owner;

INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (211, NULL, 'frmDocsStorages', 'TfrmDocsStorages', 'Складские документы',
     '<sprav id="211" category="Склады" name="Складские документы" tablename="docs_storages" keyfield="doc_storage_id" listfield="number_doc" namesys="frmDocsStorages" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="delivery_status" datatype="ftInteger" sort="" title="Доставка" size="0" width="60" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="2" name="doc_storage_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="3" name="number_doc" datatype="ftString" sort="" title="Номер документа" size="0" width="110" readonly="true" visible="true" genparam="false" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="4" name="date_doc" datatype="ftDate" sort="" title="Дата документа" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="5" name="doc_storage_type_name" datatype="ftString" sort="" title="Тип документа" size="0" width="150" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="6" name="doc_storage_status_name" datatype="ftString" sort="" title="Статус" size="0" width="100" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="7" name="storage_leave_name" datatype="ftString" sort="" title="Склад операции" size="0" width="220" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="8" name="storage_posting_name" datatype="ftString" sort="" title="Склад контрагента" size="0" width="220" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="9" name="organization_name" datatype="ftString" sort="" title="Отправитель" size="0" width="170" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="10" name="organization_receiver_name" datatype="ftString" sort="" title="Получатель" size="0" width="170" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="11" name="employee_name" datatype="ftString" sort="" title="Сотрудник" size="0" width="130" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="12" name="volume_m3" datatype="ftFloat" sort="" title="Объём, м3" size="0" width="80" readonly="true" visible="true" genparam="false" group="false" footerkind="skSum" footerformat="#,##0.000"/>'
     '<field orderid="13" name="spec_cnt" datatype="ftInteger" sort="" title="Строк спецификации" size="0" width="80" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="14" name="basis_document_number" datatype="ftString" sort="" title="№ основания" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="15" name="basis_document_date" datatype="ftDate" sort="" title="Основание от" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="16" name="print_time" datatype="ftDateTime" sort="" title="Дата отправки" size="0" width="120" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="17" name="delivery_datetime" datatype="ftDateTime" sort="" title="Дата доставки" size="0" width="120" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="18" name="diff_time" datatype="ftFloat" sort="" title="Часов в пути" size="0" width="80" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="19" name="label_number" datatype="ftString" sort="" title="Номер бирки" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="20" name="basis_making_changes_number" datatype="ftString" sort="" title="№ основания аннулирования" size="0" width="110" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="21" name="basis_making_changes_date" datatype="ftDate" sort="" title="Дата основания аннулирования" size="0" width="110" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="22" name="number_machine" datatype="ftString" sort="" title="Номер ТС" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="23" name="note" datatype="ftString" sort="" title="Примечание" size="0" width="200" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="24" name="storage_leave_id" datatype="ftInteger" sort="" title="Код склада операции" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="25" name="storage_posting_id" datatype="ftInteger" sort="" title="Код склада контрагента" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="26" name="doc_storage_type_id" datatype="ftInteger" sort="" title="Код типа документа" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="27" name="code_doc_storage" datatype="ftString" sort="" title="Код вида документа" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="28" name="is_accepted" datatype="ftInteger" sort="" title="Код статуса" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="29" name="organization_id" datatype="ftInteger" sort="" title="Код отправителя" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="30" name="organization_receiver_id" datatype="ftInteger" sort="" title="Код получателя" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="31" name="employee_id" datatype="ftInteger" sort="" title="Код сотрудника" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '</fields-list></sprav>', 100),
    (102111, 211, 'frmChangeDeliveryStatus', 'TfrmChangeDeliveryStatus', 'Отметка доставки',
     '<sprav id="102111" category="Склады" name="frmChangeDeliveryStatus" tablename="docs_storages" keyfield="" listfield="" namesys="frmChangeDeliveryStatus" multiselect="false"><fields-list></fields-list></sprav>', 102),
    (102112, 211, 'frmReasonCancellationAdd', 'TfrmReasonCancellationAdd', 'Аннулирование документа',
     '<sprav id="102112" category="Склады" name="frmReasonCancellationAdd" tablename="docs_storages" keyfield="" listfield="" namesys="frmReasonCancellationAdd" multiselect="false"><fields-list></fields-list></sprav>', 103)
ON CONFLICT (appform_id) DO NOTHING;

-- The administrator does everything; the clerk keeps documents and records
-- deliveries. Who may cancel is the card's right 6, given with the card's
-- form (frmDocsStoragesAdd) by the document card's package.
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT v.appform_id, v.role_id, v.permissions
  FROM (VALUES (211, 1, '1,2,4,5,6'), (102111, 1, '1,2,4,5,6'), (102112, 1, '1,2,4,5,6'),
               (211, 2, '1,2,4,5'), (102111, 2, '2,6'), (102112, 2, '6'))
       AS v(appform_id, role_id, permissions)
 WHERE EXISTS (SELECT 1 FROM silva.roles r WHERE r.role_id = v.role_id)
ON CONFLICT (appform_id, role_id) DO NOTHING;

UPDATE silva.appforms f
   SET parent_id = g.appform_id
  FROM silva.appforms g
 WHERE f.appform_id = 211
   AND f.parent_id IS NULL
   AND g.form_name = 'grpStorages'
   AND btrim(g.form_class) = '';

-- Documents 701..712. Shipments leave the upper landing 1 for the Дубравский
-- wholesale yard 6; print_time is the sending, delivery_datetime the
-- delivery.
INSERT INTO silva.docs_storages (doc_storage_id, doc_storage_type_id, doc_storage_status_id, number_doc, date_doc,
                                 storage_leave_id, storage_posting_id, organization_id, organization_receiver_id,
                                 organization_shipper_id, employee_id, basis_document_number, basis_document_date,
                                 label_number, print_time, delivery_status, delivery_datetime,
                                 basis_making_changes_id, basis_making_changes_number, basis_making_changes_date,
                                 number_machine, note)
SELECT v.id, v.type, v.status, v.number, current_date - v.days, v.leave, v.posting, v.org, v.receiver, v.org,
       v.employee, v.basis_number, CASE WHEN v.basis_number IS NOT NULL THEN current_date - v.days - 1 END,
       v.label, localtimestamp(0) - v.sent, v.delivered,
       CASE WHEN v.delivered = 1 THEN localtimestamp(0) - v.sent + v.travel END,
       CASE WHEN v.status = 0 THEN 2 END, CASE WHEN v.status = 0 THEN 'бн' END,
       CASE WHEN v.status = 0 THEN current_date END, v.machine, v.note
  FROM (VALUES
        (701, 6, 2, 'ТТН-0701', 3, 1, 6, 4, 6, 3, 'Д-15', NULL, interval '30 hours', 0, NULL::interval, 'АК 5521-7',
         'В пути более суток'),
        (702, 6, 0, 'ТТН-0702', 4, 1, 6, 4, 6, 3, NULL, NULL, interval '40 hours', 0, NULL, 'АК 5521-7',
         'Аннулирован после отправки'),
        (703, 6, 2, 'ТТН-0703', 2, 1, 6, 4, 6, 2, NULL, NULL, interval '10 hours', 1, interval '-2 hours', 'АВ 1702-7',
         'Доставка отмечена раньше отправки'),
        (704, 6, 0, 'ТТН-0704', 5, 1, 6, 4, 6, 2, NULL, NULL, interval '20 hours', 1, interval '-3 hours', 'АВ 1702-7',
         'Аннулирован, доставка раньше отправки'),
        (705, 6, 0, 'ТТН-0705', 6, 1, 6, 4, 6, 3, NULL, NULL, NULL, 0, NULL, NULL, 'Аннулирован до отправки'),
        (706, 5, 1, 'ПМ-0706', 1, 1, 3, 4, 4, 3, NULL, NULL, NULL, 0, NULL, NULL, 'Спецификация не заполнена'),
        (707, 6, 3, 'ТТН-0707', 7, 1, 6, 4, 6, 3, 'Д-16', '000123', interval '26 hours', 1, interval '5 hours',
         'АК 5521-7', 'Доставлен в срок'),
        (708, 6, 2, 'ТТН-0708', 0, 1, 6, 4, 6, 2, NULL, NULL, interval '2 hours', 0, NULL, 'АВ 1702-7', 'В пути'),
        (709, 11, 2, 'АПР-0709', 40, 3, NULL, 4, NULL, 2, NULL, NULL, NULL, 0, NULL, NULL,
         'Под балансом нижнего склада'),
        (710, 3, 2, 'АП-0710', 2, 2, NULL, 4, NULL, 3, NULL, NULL, NULL, 0, NULL, NULL, 'Склад на корректировке'),
        (711, 6, 2, 'ТТН-0001', 3, 5, 3, 5, 4, NULL, NULL, NULL, interval '50 hours', 1, interval '6 hours',
         'АЕ 3310-5', 'Отгрузка от Озёрного лесхоза'),
        (712, 6, 2, 'ТТН-0002', 1, 5, 3, 5, 4, NULL, NULL, NULL, interval '5 hours', 0, NULL, 'АЕ 3310-5',
         'Отгрузка от Озёрного лесхоза')
       ) AS v(id, type, status, number, days, leave, posting, org, receiver, employee, basis_number, label, sent,
              delivered, travel, machine, note)
ON CONFLICT (doc_storage_id) DO NOTHING;

-- Their specification: what leaves the storage of the operation and comes
-- onto the counterparty's; 706 has none, nor has 710 (its storage takes no
-- operations while it is corrected). The counterparty's side is the
-- auxiliary operation of its line. A label on 708 is found by the list's
-- label number.
INSERT INTO silva.operations_storages (doc_storage_id, storage_id, organization_id, date_operation, sign,
                                       nomenclature_id, quantity_pcs, volume_m3, number_tag, operation_visible)
SELECT ds.doc_storage_id, s.storage_id, s.organization_id, ds.date_doc, side.sign, 1 + ds.doc_storage_id % 3, 12,
       9.600, CASE WHEN ds.doc_storage_id = 708 THEN '000124' END, CASE WHEN side.sign = 1 THEN 0 ELSE 1 END
  FROM silva.docs_storages ds
 CROSS JOIN LATERAL (SELECT ds.storage_leave_id, -1
                      UNION ALL
                     SELECT ds.storage_posting_id, 1 WHERE ds.storage_posting_id IS NOT NULL) AS side(storage_id, sign)
  JOIN silva.storages s ON s.storage_id = side.storage_id
 WHERE ds.doc_storage_id BETWEEN 701 AND 712
   AND ds.doc_storage_id NOT IN (706, 710)
   AND NOT EXISTS (SELECT 1 FROM silva.operations_storages x WHERE x.doc_storage_id = ds.doc_storage_id);

SELECT setval(pg_get_serial_sequence('silva.appforms', 'appform_id'),
              greatest((SELECT max(appform_id) FROM silva.appforms), 1));
SELECT setval(pg_get_serial_sequence('silva.docs_storages', 'doc_storage_id'),
              greatest((SELECT max(doc_storage_id) FROM silva.docs_storages), 1));

RESET ROLE;
