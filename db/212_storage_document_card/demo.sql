-- Demo: the storage document card (form 100211) with its control
-- descriptions for every document type, the clerk's and the administrator's
-- rights in it, a shipment (006) that was corrected once and keeps its
-- previous specification in its history, and documents and operations as
-- logged objects of the journal.
SET ROLE silva_owner;

-- The card. Its control descriptions say, per type code, which layout items
-- show and whether the number and label editors are read-only (readonly
-- "true": the editor is read-only). The first extra grid is the
-- specification, the second the history.
INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order)
SELECT 100211, coalesce((SELECT f.appform_id FROM silva.appforms f WHERE f.appform_id = 211), 1210), 'frmDocsStoragesAdd',
       'TfrmDocsStoragesAdd', 'Складской документ',
     '<sprav id="100211" category="Склады" name="Складской документ" tablename="docs_storages" keyfield="doc_storage_id" listfield="number_doc" namesys="frmDocsStoragesAdd" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="doc_storage_id" datatype="ftInteger" sort="" title="Код" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="number_doc" datatype="ftString" sort="" title="Номер документа" size="0" width="120" readonly="true" visible="true" genparam="false" group="false"/>'
     '</fields-list>'
     '<controls-list><documentTypes>'
     '<documentType doctype="002"><controls><control name="dxLytStorageSrc" caption="Склад операции" visible="true"/><control name="dxLytStorageDst" caption="Склад-контрагент" visible="false"/><control name="dxLayoutItem25" caption="Номер документа" readonly="true"/><control name="dxLytBasicDocType" caption="Основание проведения операции" visible="false" enabled="false"/><control name="dxLytGrBasicDocAttr" caption="Номер и дата основания" visible="false" enabled="false"/><control name="dxLytLblMain" caption="Бирка для основного транспорта" visible="false" readonly="false"/></controls></documentType>'
     '<documentType doctype="003"><controls><control name="dxLytStorageSrc" caption="Склад операции" visible="true"/><control name="dxLytStorageDst" caption="Склад-контрагент" visible="false"/><control name="dxLayoutItem25" caption="Номер документа" readonly="false"/><control name="dxLytBasicDocType" caption="Основание проведения операции" visible="true" enabled="true"/><control name="dxLytGrBasicDocAttr" caption="Номер и дата основания" visible="true" enabled="true"/><control name="dxLytLblMain" caption="Бирка для основного транспорта" visible="false" readonly="false"/></controls></documentType>'
     '<documentType doctype="004"><controls><control name="dxLytStorageSrc" caption="Склад операции" visible="true"/><control name="dxLytStorageDst" caption="Склад-контрагент" visible="true"/><control name="dxLayoutItem25" caption="Номер документа" readonly="true"/><control name="dxLytBasicDocType" caption="Основание проведения операции" visible="true" enabled="true"/><control name="dxLytGrBasicDocAttr" caption="Номер и дата основания" visible="true" enabled="true"/><control name="dxLytLblMain" caption="Бирка для основного транспорта" visible="true" readonly="false"/></controls></documentType>'
     '<documentType doctype="005"><controls><control name="dxLytStorageSrc" caption="Склад операции" visible="true"/><control name="dxLytStorageDst" caption="Склад-контрагент" visible="true"/><control name="dxLayoutItem25" caption="Номер документа" readonly="true"/><control name="dxLytBasicDocType" caption="Основание проведения операции" visible="true" enabled="true"/><control name="dxLytGrBasicDocAttr" caption="Номер и дата основания" visible="true" enabled="true"/><control name="dxLytLblMain" caption="Бирка для основного транспорта" visible="false" readonly="false"/></controls></documentType>'
     '<documentType doctype="006"><controls><control name="dxLytStorageSrc" caption="Склад операции" visible="true"/><control name="dxLytStorageDst" caption="Склад-контрагент" visible="true"/><control name="dxLayoutItem25" caption="Номер документа" readonly="false"/><control name="dxLytBasicDocType" caption="Основание проведения операции" visible="true" enabled="true"/><control name="dxLytGrBasicDocAttr" caption="Номер и дата основания" visible="true" enabled="true"/><control name="dxLytLblMain" caption="Бирка для основного транспорта" visible="true" readonly="false"/></controls></documentType>'
     '<documentType doctype="007"><controls><control name="dxLytStorageSrc" caption="Склад операции" visible="true"/><control name="dxLytStorageDst" caption="Склад-контрагент" visible="false"/><control name="dxLayoutItem25" caption="Номер документа" readonly="true"/><control name="dxLytBasicDocType" caption="Основание проведения операции" visible="false" enabled="false"/><control name="dxLytGrBasicDocAttr" caption="Номер и дата основания" visible="false" enabled="false"/><control name="dxLytLblMain" caption="Бирка для основного транспорта" visible="false" readonly="false"/></controls></documentType>'
     '<documentType doctype="008"><controls><control name="dxLytStorageSrc" caption="Склад операции" visible="true"/><control name="dxLytStorageDst" caption="Склад-контрагент" visible="false"/><control name="dxLayoutItem25" caption="Номер документа" readonly="true"/><control name="dxLytBasicDocType" caption="Основание проведения операции" visible="false" enabled="false"/><control name="dxLytGrBasicDocAttr" caption="Номер и дата основания" visible="false" enabled="false"/><control name="dxLytLblMain" caption="Бирка для основного транспорта" visible="false" readonly="false"/></controls></documentType>'
     '<documentType doctype="009"><controls><control name="dxLytStorageSrc" caption="Склад операции" visible="true"/><control name="dxLytStorageDst" caption="Склад-контрагент" visible="true"/><control name="dxLayoutItem25" caption="Номер документа" readonly="true"/><control name="dxLytBasicDocType" caption="Основание проведения операции" visible="true" enabled="true"/><control name="dxLytGrBasicDocAttr" caption="Номер и дата основания" visible="true" enabled="true"/><control name="dxLytLblMain" caption="Бирка для основного транспорта" visible="true" readonly="false"/></controls></documentType>'
     '<documentType doctype="010"><controls><control name="dxLytStorageSrc" caption="Склад операции" visible="true"/><control name="dxLytStorageDst" caption="Склад-контрагент" visible="false"/><control name="dxLayoutItem25" caption="Номер документа" readonly="true"/><control name="dxLytBasicDocType" caption="Основание проведения операции" visible="false" enabled="false"/><control name="dxLytGrBasicDocAttr" caption="Номер и дата основания" visible="false" enabled="false"/><control name="dxLytLblMain" caption="Бирка для основного транспорта" visible="false" readonly="false"/></controls></documentType>'
     '<documentType doctype="011"><controls><control name="dxLytStorageSrc" caption="Склад операции" visible="true"/><control name="dxLytStorageDst" caption="Склад-контрагент" visible="false"/><control name="dxLayoutItem25" caption="Номер документа" readonly="true"/><control name="dxLytBasicDocType" caption="Основание проведения операции" visible="true" enabled="true"/><control name="dxLytGrBasicDocAttr" caption="Номер и дата основания" visible="true" enabled="true"/><control name="dxLytLblMain" caption="Бирка для основного транспорта" visible="false" readonly="false"/></controls></documentType>'
     '<documentType doctype="012"><controls><control name="dxLytStorageSrc" caption="Склад операции" visible="true"/><control name="dxLytStorageDst" caption="Склад-контрагент" visible="false"/><control name="dxLayoutItem25" caption="Номер документа" readonly="true"/><control name="dxLytBasicDocType" caption="Основание проведения операции" visible="true" enabled="true"/><control name="dxLytGrBasicDocAttr" caption="Номер и дата основания" visible="true" enabled="true"/><control name="dxLytLblMain" caption="Бирка для основного транспорта" visible="false" readonly="false"/></controls></documentType>'
     '<documentType doctype="019"><controls><control name="dxLytStorageSrc" caption="Склад операции" visible="true"/><control name="dxLytStorageDst" caption="Склад-контрагент" visible="false"/><control name="dxLayoutItem25" caption="Номер документа" readonly="true"/><control name="dxLytBasicDocType" caption="Основание проведения операции" visible="false" enabled="false"/><control name="dxLytGrBasicDocAttr" caption="Номер и дата основания" visible="false" enabled="false"/><control name="dxLytLblMain" caption="Бирка для основного транспорта" visible="false" readonly="false"/></controls></documentType>'
     '</documentTypes></controls-list>'
     '<gridsExt-list>'
     '<grid>'
     '<field orderid="1" name="acceptance_status" datatype="ftInteger" sort="" title="Приёмка" size="0" width="40" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="2" name="nomenclature_src_name" datatype="ftString" sort="" title="Номенклатура" size="0" width="260" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="3" name="quantity_pcs" datatype="ftFloat" sort="" title="Кол-во, шт." size="0" width="80" readonly="true" visible="true" genparam="false" group="false" footerkind="skSum" footerformat="#0,"/>'
     '<field orderid="4" name="volume_m3" datatype="ftFloat" sort="" title="Объём, м3" size="0" width="90" readonly="true" visible="true" genparam="false" group="false" footerkind="skSum" footerformat="#0,.###"/>'
     '<field orderid="5" name="wood_class_name" datatype="ftString" sort="" title="Сортимент" size="0" width="120" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="6" name="length_value" datatype="ftFloat" sort="" title="Длина" size="0" width="60" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="7" name="diam_name" datatype="ftString" sort="" title="Диаметр" size="0" width="70" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="8" name="sort_name" datatype="ftString" sort="" title="Сорт" size="0" width="50" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="9" name="number_tag" datatype="ftString" sort="" title="Бирка" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="10" name="transport_type" datatype="ftInteger" sort="" title="Транспорт" size="0" width="70" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="11" name="storage_name" datatype="ftString" sort="" title="Склад" size="0" width="200" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="12" name="date_storage" datatype="ftDate" sort="" title="Дата" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="13" name="operation_visible" datatype="ftInteger" sort="" title="Показана" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="14" name="consolidation_operation_id" datatype="ftInteger" sort="" title="Запись" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="15" name="rank" datatype="ftInteger" sort="" title="Ранг" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="16" name="operation_storage_id" datatype="ftLargeint" sort="" title="Код операции" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="17" name="nomenclature_src_id" datatype="ftInteger" sort="" title="Код номенклатуры" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="18" name="storage_id" datatype="ftInteger" sort="" title="Код склада" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="19" name="doc_storage_id" datatype="ftInteger" sort="" title="Код документа" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '</grid>'
     '<grid>'
     '<field orderid="1" name="date_change" datatype="ftDateTime" sort="" title="Дата изменения" size="0" width="130" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="2" name="user_name" datatype="ftString" sort="" title="Пользователь" size="0" width="120" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="3" name="basis_making_changes_name" datatype="ftString" sort="" title="Основание редактирования" size="0" width="180" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="4" name="basis_making_changes_number" datatype="ftString" sort="" title="№ документа редактирования" size="0" width="150" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="5" name="basis_making_changes_date" datatype="ftDate" sort="" title="Дата" size="0" width="90" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="6" name="log_data" datatype="ftMemo" sort="" title="Данные" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="7" name="doc_storage_history_id" datatype="ftLargeint" sort="" title="Код" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '</grid>'
     '</gridsExt-list></sprav>', 212
ON CONFLICT (appform_id) DO NOTHING;

INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT v.appform_id, v.role_id, v.permissions
  FROM (VALUES (100211, 1, '1,2,4,5,6'), (100211, 2, '1,2,4,5,6')) AS v(appform_id, role_id, permissions)
 WHERE EXISTS (SELECT 1 FROM silva.roles r WHERE r.role_id = v.role_id)
ON CONFLICT (appform_id, role_id) DO NOTHING;

-- A shipment from the lower storage to the Дубравский wholesale yard this
-- month, corrected once: 20 logs of pine were 18 before.
INSERT INTO silva.docs_storages (doc_storage_id, doc_storage_type_id, doc_storage_status_id, number_doc, date_doc,
                                 storage_leave_id, storage_posting_id, organization_id, organization_receiver_id,
                                 organization_shipper_id, organization_trans_customer_id, number_machine,
                                 basis_document_type_id, basis_document_number, basis_document_date,
                                 doc_storage_type_activity_id, organization_consignee_id, consignee_type,
                                 basis_making_changes_id, basis_making_changes_number, basis_making_changes_date,
                                 user_create_id, date_update, user_update_id)
SELECT 2120, 6, 1, 'ТТН-2120', current_date, 3, 6, 4, 6, 4, 4, 'АВ 4512-7', 1, 'Д-15/3', current_date - 20,
       (SELECT min(a.doc_storage_type_activity_id) FROM silva.doc_storage_type_activity a), 6, 1, 2, 'бн',
       current_date, u.user_id, localtimestamp(0), u.user_id
  FROM (SELECT (SELECT a.user_id FROM silva_auth.user_accounts a WHERE a.login = 'demo') AS user_id) u
ON CONFLICT (doc_storage_id) DO NOTHING;

INSERT INTO silva.operations_storages (doc_storage_id, storage_id, organization_id, date_operation, sign,
                                       nomenclature_id, quantity_pcs, volume_m3, consolidation_operation_id, rank,
                                       number_tag, operation_visible, transport_type)
SELECT 2120, v.storage_id, v.org, ds.date_doc, v.sign, v.nomenclature_id, v.pcs, v.m3, v.cons, v.rank, v.tag,
       v.visible, v.transport
  FROM (VALUES (3, 4, -1, 1, 20, 16.000, 101, 2, 'Б-000101', 1, 1),
               (6, 6, 1, 1, 20, 16.000, 101, 2, 'Б-000101', 0, 1),
               (3, 4, -1, 3, 15, 12.000, 102, 3, NULL, 1, 2),
               (6, 6, 1, 3, 15, 12.000, 102, 3, NULL, 0, 2))
       AS v(storage_id, org, sign, nomenclature_id, pcs, m3, cons, rank, tag, visible, transport)
  JOIN silva.docs_storages ds ON ds.doc_storage_id = 2120
 WHERE NOT EXISTS (SELECT 1 FROM silva.operations_storages x WHERE x.doc_storage_id = 2120);

INSERT INTO silva.docs_storages_history (doc_storage_id, organization_id, organization_receiver_id, user_id,
                                         date_change, basis_making_changes_id, basis_making_changes_number,
                                         basis_making_changes_date, log_data)
SELECT 2120, 4, 6, ds.user_update_id, ds.date_update, 2, 'бн', current_date,
       jsonb_build_object(
           'activity_kind', (SELECT a.full_name::text FROM silva.doc_storage_type_activity a
                              WHERE a.doc_storage_type_activity_id = ds.doc_storage_type_activity_id),
           'basic_document_type_name', 'Договор', 'basic_document_number', 'Д-15/3',
           'basic_document_date', to_char(current_date - 20, 'DD.MM.YYYY'), 'number_machine', 'АВ 4512-7',
           'number_trailer', 'АК 0071-7', 'employee_drive', 'Ковалёв П. С.', 'is_accepted', '1',
           'operation_storages', jsonb_build_array(
               jsonb_build_object('nomenclature_name', 'Сосна, пиловочник 4,0 м, d 24 см, сорт 2', 'quantity', -18,
                                  'volume', -14.4, 'transport_type', '1', 'label_tag', 'Б-000101'),
               jsonb_build_object('nomenclature_name', 'Берёза, фанкряж 3,0 м, d 20 см, сорт 2', 'quantity', -15,
                                  'volume', -12.0, 'transport_type', '2', 'label_tag', NULL)))
  FROM silva.docs_storages ds
 WHERE ds.doc_storage_id = 2120
   AND NOT EXISTS (SELECT 1 FROM silva.docs_storages_history h WHERE h.doc_storage_id = 2120);

SELECT setval(pg_get_serial_sequence('silva.docs_storages', 'doc_storage_id'),
              greatest((SELECT max(doc_storage_id) FROM silva.docs_storages), 1));
SELECT setval(pg_get_serial_sequence('silva.appforms', 'appform_id'),
              greatest((SELECT max(appform_id) FROM silva.appforms), 1));

-- Storage documents and their operations are logged, under the next free keys.
INSERT INTO silva.logobjects (logobject_id, logobject_name, logobject_key, logobject_view, isenabled, isuserights,
                              accounting_period_id, logobject_comment)
SELECT (SELECT coalesce(max(o.logobject_id), 0) FROM silva.logobjects o) + v.n, v.name, v.key, v.view, true, false, 2,
       v.caption
  FROM (VALUES (1, 'silva.docs_storages', 'doc_storage_id', 'v_docs_storages', 'Складские документы'),
               (2, 'silva.operations_storages', 'operation_storage_id', NULL, 'Складские операции'))
       AS v(n, name, key, view, caption)
 WHERE NOT EXISTS (SELECT 1 FROM silva.logobjects o WHERE o.logobject_name = v.name);
SELECT silva.historylog_attach(t)
  FROM unnest(ARRAY['docs_storages', 'operations_storages']) AS t
 WHERE EXISTS (SELECT 1 FROM silva.logobjects o WHERE o.logobject_name = 'silva.' || t);

RESET ROLE;
