-- The storage document card: its head read and saved, the operations its
-- entries produce written and deleted (each call all or none), and the history
-- of corrections. Every write refuses a storage under balance correction and a
-- date its storage's balance covers, checks the card's save right and keeps
-- the clerk inside his organisation's storages.
SET ROLE silva_owner;

-- Why a document write on this storage and date is refused, or NULL. A
-- storage under correction takes no writes; a balance drawn up to a date
-- closes that date and every earlier one, except for a document that was
-- never corrected (new), which may still be dated on the balance date itself.
CREATE OR REPLACE FUNCTION silva.doc_storage_write_problem(p_storage_id integer, p_date date, p_new boolean)
    RETURNS text
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce(
        (SELECT format('Склад "%s" заблокирован для корректировки остатков. Складские операции недоступны.',
                       s.full_name)
           FROM silva.storages s
          WHERE s.storage_id = p_storage_id AND s.storage_status_id = 1),
        (SELECT 'Операция не может быть сохранена. ' || chr(13) || chr(10) || to_char(b.d, 'DD.MM.YYYY')
                || ' по складу проведен баланс. '
           FROM (SELECT max(x.date_balance) AS d FROM silva.balance_dates_storages x
                  WHERE x.storage_id = p_storage_id) b
          WHERE b.d IS NOT NULL AND p_date IS NOT NULL
            AND (b.d > p_date OR (b.d = p_date AND NOT p_new))))
$$;

-- The name of a user who created, changed or corrected a storage document,
-- for the card's labels and its history. SECURITY DEFINER because a clerk
-- reads only his own account; it answers only for such authors.
CREATE OR REPLACE FUNCTION silva.doc_storage_author_name(p_user_id integer)
    RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT u.login::text
      FROM silva_auth.user_accounts u
     WHERE u.user_id = p_user_id
       AND (EXISTS (SELECT 1 FROM silva.docs_storages ds
                     WHERE p_user_id IN (ds.user_create_id, ds.user_update_id))
            OR EXISTS (SELECT 1 FROM silva.docs_storages_history h WHERE h.user_id = p_user_id))
$$;

-- The document as the card shows it, for the card's own reading of one
-- document (the list's row carries only what the list shows).
CREATE OR REPLACE FUNCTION silva.doc_storage_card_get(p_token text, p_id text)
    RETURNS TABLE (
        doc_storage_id                 integer,
        number_doc                     text,
        doc_storage_type_id            integer,
        code_doc_storage               text,
        storage_leave_id               integer,
        storage_posting_id             integer,
        basis_document_type_id         integer,
        basis_document_number          text,
        basis_document_date            date,
        date_doc                       date,
        employee_id                    integer,
        label_number                   text,
        is_accepted                    integer,
        doc_storage_type_activity_id   integer,
        basis_making_changes_id        integer,
        basis_making_changes_number    text,
        basis_making_changes_date      date,
        organization_consignee_id      integer,
        organization_consignee         text,
        organization_trans_customer_id integer,
        organization_shipper_id        integer,
        consignee_type                 integer,
        organization_id                integer,
        organization_leave_name        text,
        organization_consignee_name    text,
        spec_cnt                       integer,
        date_create                    timestamp,
        user_create_name               text,
        date_update                    timestamp,
        user_update_name               text
    )
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT ds.doc_storage_id, ds.number_doc::text, ds.doc_storage_type_id, t.code_doc_storage::text,
           ds.storage_leave_id, ds.storage_posting_id, ds.basis_document_type_id, ds.basis_document_number::text,
           ds.basis_document_date, ds.date_doc, ds.employee_id, ds.label_number::text,
           ds.doc_storage_status_id, ds.doc_storage_type_activity_id, ds.basis_making_changes_id,
           ds.basis_making_changes_number::text, ds.basis_making_changes_date, ds.organization_consignee_id,
           ds.organization_consignee::text, ds.organization_trans_customer_id, ds.organization_shipper_id,
           ds.consignee_type::integer, ds.organization_id, o.short_name::text,
           coalesce(oc.short_name::text, ds.organization_consignee::text),
           (SELECT count(*)::integer FROM silva.operations_storages op WHERE op.doc_storage_id = ds.doc_storage_id),
           ds.date_create, silva.doc_storage_author_name(ds.user_create_id), ds.date_update,
           silva.doc_storage_author_name(ds.user_update_id)
      FROM silva.docs_storages ds
      JOIN silva.doc_storage_types t ON t.doc_storage_type_id = ds.doc_storage_type_id
      JOIN silva.organizations o ON o.organization_id = ds.organization_id
      LEFT JOIN silva.organizations oc ON oc.organization_id = ds.organization_consignee_id
     WHERE silva.session_user_id(p_token) IS NOT NULL
       AND ds.doc_storage_id = silva.key_value(p_id)
$$;

-- The document's head and specification as they are now, in the member names
-- of the card's history panes. The vehicles, when the installation keeps
-- them, give the plates and the driver of the first one.
CREATE OR REPLACE FUNCTION silva.doc_storage_snapshot(p_doc_storage_id integer)
    RETURNS jsonb
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_head    jsonb;
    v_machine jsonb := '{}';
BEGIN
    SELECT jsonb_build_object(
               'activity_kind', a.full_name::text,
               'basic_document_type_name', b.short_name::text,
               'basic_document_number', ds.basis_document_number::text,
               'basic_document_date', to_char(ds.basis_document_date, 'DD.MM.YYYY'),
               'number_machine', ds.number_machine::text,
               'number_trailer', NULL,
               'employee_drive', NULL,
               'is_accepted', coalesce(ds.doc_storage_status_id, 1)::text,
               'operation_storages', coalesce(
                   (SELECT jsonb_agg(jsonb_build_object(
                               'nomenclature_name', n.full_name::text,
                               'quantity', op.sign * op.quantity_pcs,
                               'volume', op.sign * op.volume_m3,
                               'transport_type', op.transport_type::text,
                               'label_tag', op.number_tag::text)
                           ORDER BY op.operation_storage_id)
                      FROM silva.operations_storages op
                      JOIN silva.nomenclature n ON n.nomenclature_id = op.nomenclature_id
                     WHERE op.doc_storage_id = ds.doc_storage_id AND op.operation_visible = 1),
                   '[]'::jsonb))
      INTO v_head
      FROM silva.docs_storages ds
      LEFT JOIN silva.doc_storage_type_activity a ON a.doc_storage_type_activity_id = ds.doc_storage_type_activity_id
      LEFT JOIN silva.basis_document_types b ON b.basis_document_type_id = ds.basis_document_type_id
     WHERE ds.doc_storage_id = p_doc_storage_id;
    IF to_regclass('silva.doc_storage_machines') IS NOT NULL THEN
        BEGIN
            EXECUTE 'SELECT to_jsonb(m) FROM silva.doc_storage_machines m WHERE m.doc_storage_id = $1'
                    ' ORDER BY 1 LIMIT 1'
               INTO v_machine USING p_doc_storage_id;
        EXCEPTION WHEN undefined_column OR undefined_function THEN
            v_machine := '{}';
        END;
        v_head := v_head || jsonb_strip_nulls(jsonb_build_object(
            'number_machine', v_machine ->> 'number_machine',
            'number_trailer', v_machine ->> 'number_trailer',
            'employee_drive', coalesce(v_machine ->> 'employee_drive_name', v_machine ->> 'employee_drive')));
    END IF;
    RETURN v_head;
END
$$;

-- Saves the head of a storage document: p_id NULL (or "0") for a new one,
-- fields and values joined by "~". A saved document is corrected only with a
-- stated reason, and its head and specification before the correction go
-- into its history. The number is unique within the organisation: a
-- collision is refused with 23505, so the card can draw another number.
CREATE OR REPLACE FUNCTION silva.docs_storages_set(p_id text, p_token text, p_fields text, p_values text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g         silva.guard_result := silva.guard(p_token, 'frmDocsStoragesAdd', 'save', p_id, 'складских документов');
    v_map     jsonb;
    v_old     silva.docs_storages;
    v_new     silva.docs_storages;
    v_problem text;
    v_state   text;
    v_column  text;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    v_map := silva.save_field_map(p_fields, p_values,
        ARRAY['number_doc', 'doc_storage_type_id', 'storage_leave_id', 'storage_posting_id',
              'basis_document_type_id', 'basis_document_number', 'basis_document_date', 'date_doc',
              'employee_id', 'label_number', 'is_accepted', 'doc_storage_type_activity_id',
              'basis_making_changes_id', 'basis_making_changes_number', 'basis_making_changes_date',
              'organization_consignee_id', 'organization_consignee', 'organization_trans_customer_id',
              'organization_shipper_id', 'consignee_type'], true);
    IF v_map IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Неверный список полей документа', g.id);
        RETURN;
    END IF;

    IF g.id IS NOT NULL THEN
        SELECT * INTO v_old FROM silva.docs_storages ds WHERE ds.doc_storage_id = g.id FOR UPDATE;
        IF v_old.doc_storage_id IS NULL THEN
            RETURN QUERY SELECT * FROM silva.answer_not_found(g.id);
            RETURN;
        END IF;
        IF NOT silva.user_has_organization(g.user_id, v_old.organization_id) THEN
            RETURN QUERY SELECT * FROM silva.answer_other_organization(g.id);
            RETURN;
        END IF;
        v_new := v_old;
    END IF;

    -- Fields not sent keep their value; a sent empty value clears the field.
    BEGIN
        v_new.number_doc := CASE WHEN v_map ? 'number_doc' THEN v_map ->> 'number_doc' ELSE v_new.number_doc END;
        v_new.doc_storage_type_id := CASE WHEN v_map ? 'doc_storage_type_id'
            THEN silva.key_value(v_map ->> 'doc_storage_type_id') ELSE v_new.doc_storage_type_id END;
        v_new.storage_leave_id := CASE WHEN v_map ? 'storage_leave_id'
            THEN silva.key_value(v_map ->> 'storage_leave_id') ELSE v_new.storage_leave_id END;
        v_new.storage_posting_id := CASE WHEN v_map ? 'storage_posting_id'
            THEN silva.key_value(v_map ->> 'storage_posting_id') ELSE v_new.storage_posting_id END;
        v_new.basis_document_type_id := CASE WHEN v_map ? 'basis_document_type_id'
            THEN silva.key_value(v_map ->> 'basis_document_type_id') ELSE v_new.basis_document_type_id END;
        v_new.basis_document_number := CASE WHEN v_map ? 'basis_document_number'
            THEN v_map ->> 'basis_document_number' ELSE v_new.basis_document_number END;
        v_new.basis_document_date := CASE WHEN v_map ? 'basis_document_date'
            THEN silva.date_value(v_map ->> 'basis_document_date') ELSE v_new.basis_document_date END;
        v_new.date_doc := CASE WHEN v_map ? 'date_doc' THEN silva.date_value(v_map ->> 'date_doc') ELSE v_new.date_doc END;
        v_new.employee_id := CASE WHEN v_map ? 'employee_id'
            THEN silva.key_value(v_map ->> 'employee_id') ELSE v_new.employee_id END;
        v_new.label_number := CASE WHEN v_map ? 'label_number' THEN v_map ->> 'label_number' ELSE v_new.label_number END;
        v_new.doc_storage_status_id := CASE WHEN v_map ? 'is_accepted'
            THEN (v_map ->> 'is_accepted')::integer ELSE coalesce(v_new.doc_storage_status_id, 1) END;
        v_new.doc_storage_type_activity_id := CASE WHEN v_map ? 'doc_storage_type_activity_id'
            THEN silva.key_value(v_map ->> 'doc_storage_type_activity_id') ELSE v_new.doc_storage_type_activity_id END;
        v_new.basis_making_changes_id := CASE WHEN v_map ? 'basis_making_changes_id'
            THEN silva.key_value(v_map ->> 'basis_making_changes_id') ELSE v_new.basis_making_changes_id END;
        v_new.basis_making_changes_number := CASE WHEN v_map ? 'basis_making_changes_number'
            THEN v_map ->> 'basis_making_changes_number' ELSE v_new.basis_making_changes_number END;
        v_new.basis_making_changes_date := CASE WHEN v_map ? 'basis_making_changes_date'
            THEN silva.date_value(v_map ->> 'basis_making_changes_date') ELSE v_new.basis_making_changes_date END;
        v_new.organization_consignee_id := CASE WHEN v_map ? 'organization_consignee_id'
            THEN silva.key_value(v_map ->> 'organization_consignee_id') ELSE v_new.organization_consignee_id END;
        v_new.organization_consignee := CASE WHEN v_map ? 'organization_consignee'
            THEN v_map ->> 'organization_consignee' ELSE v_new.organization_consignee END;
        v_new.organization_trans_customer_id := CASE WHEN v_map ? 'organization_trans_customer_id'
            THEN silva.key_value(v_map ->> 'organization_trans_customer_id') ELSE v_new.organization_trans_customer_id END;
        v_new.organization_shipper_id := CASE WHEN v_map ? 'organization_shipper_id'
            THEN silva.key_value(v_map ->> 'organization_shipper_id') ELSE v_new.organization_shipper_id END;
        v_new.consignee_type := CASE WHEN v_map ? 'consignee_type'
            THEN coalesce((v_map ->> 'consignee_type')::smallint, 1) ELSE coalesce(v_new.consignee_type, 1) END;
    EXCEPTION WHEN data_exception THEN
        RETURN QUERY SELECT * FROM silva.answer_db_refusal(SQLSTATE, NULL, false, g.id);
        RETURN;
    END;

    IF coalesce(btrim(v_new.number_doc), '') = '' OR v_new.doc_storage_type_id IS NULL
       OR v_new.storage_leave_id IS NULL OR v_new.date_doc IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502',
            'Основные сведения по документу заполнены некорректно!', g.id);
        RETURN;
    END IF;
    IF g.id IS NOT NULL AND v_new.basis_making_changes_id IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502',
            'Не заполнено обязательное поле "Основание редактирования"', g.id);
        RETURN;
    END IF;
    IF NOT silva.user_has_storage(g.user_id, v_new.storage_leave_id) THEN
        RETURN QUERY SELECT * FROM silva.answer_other_organization(g.id);
        RETURN;
    END IF;
    -- The storage and date the document leaves, and the ones it goes to.
    IF g.id IS NOT NULL THEN
        v_problem := silva.doc_storage_write_problem(v_old.storage_leave_id, v_old.date_doc, false);
    END IF;
    v_problem := coalesce(v_problem,
        silva.doc_storage_write_problem(v_new.storage_leave_id, v_new.date_doc, g.id IS NULL));
    IF v_problem IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('P0001', v_problem, g.id);
        RETURN;
    END IF;

    SELECT s.organization_id INTO v_new.organization_id FROM silva.storages s
     WHERE s.storage_id = v_new.storage_leave_id;
    SELECT nullif(s.organization_id, v_new.organization_id) INTO v_new.organization_receiver_id
      FROM silva.storages s WHERE s.storage_id = v_new.storage_posting_id;
    IF v_new.storage_posting_id IS NULL THEN
        v_new.organization_receiver_id := NULL;
    END IF;

    BEGIN
        IF g.id IS NULL THEN
            INSERT INTO silva.docs_storages (doc_storage_type_id, doc_storage_status_id, number_doc, date_doc,
                                             storage_leave_id, storage_posting_id, organization_id,
                                             organization_receiver_id, organization_shipper_id,
                                             organization_trans_customer_id, basis_document_type_id,
                                             basis_document_number, basis_document_date, employee_id, label_number,
                                             doc_storage_type_activity_id, organization_consignee_id,
                                             organization_consignee, consignee_type, user_create_id)
            VALUES (v_new.doc_storage_type_id, v_new.doc_storage_status_id, btrim(v_new.number_doc), v_new.date_doc,
                    v_new.storage_leave_id, v_new.storage_posting_id, v_new.organization_id,
                    v_new.organization_receiver_id, v_new.organization_shipper_id,
                    v_new.organization_trans_customer_id, v_new.basis_document_type_id,
                    v_new.basis_document_number, v_new.basis_document_date, v_new.employee_id, v_new.label_number,
                    v_new.doc_storage_type_activity_id, v_new.organization_consignee_id,
                    v_new.organization_consignee, v_new.consignee_type, g.user_id)
            RETURNING doc_storage_id INTO g.id;
        ELSE
            INSERT INTO silva.docs_storages_history (doc_storage_id, organization_id, organization_receiver_id,
                                                     user_id, basis_making_changes_id,
                                                     basis_making_changes_number, basis_making_changes_date,
                                                     log_data)
            VALUES (g.id, v_old.organization_id, v_old.organization_receiver_id, g.user_id,
                    v_new.basis_making_changes_id, v_new.basis_making_changes_number,
                    v_new.basis_making_changes_date, silva.doc_storage_snapshot(g.id));
            UPDATE silva.docs_storages ds
               SET doc_storage_type_id = v_new.doc_storage_type_id,
                   doc_storage_status_id = v_new.doc_storage_status_id,
                   number_doc = btrim(v_new.number_doc),
                   date_doc = v_new.date_doc,
                   storage_leave_id = v_new.storage_leave_id,
                   storage_posting_id = v_new.storage_posting_id,
                   organization_id = v_new.organization_id,
                   organization_receiver_id = v_new.organization_receiver_id,
                   organization_shipper_id = v_new.organization_shipper_id,
                   organization_trans_customer_id = v_new.organization_trans_customer_id,
                   basis_document_type_id = v_new.basis_document_type_id,
                   basis_document_number = v_new.basis_document_number,
                   basis_document_date = v_new.basis_document_date,
                   employee_id = v_new.employee_id,
                   label_number = v_new.label_number,
                   doc_storage_type_activity_id = v_new.doc_storage_type_activity_id,
                   basis_making_changes_id = v_new.basis_making_changes_id,
                   basis_making_changes_number = v_new.basis_making_changes_number,
                   basis_making_changes_date = v_new.basis_making_changes_date,
                   organization_consignee_id = v_new.organization_consignee_id,
                   organization_consignee = v_new.organization_consignee,
                   consignee_type = v_new.consignee_type,
                   user_update_id = g.user_id,
                   date_update = localtimestamp(0)
             WHERE ds.doc_storage_id = g.id;
        END IF;
    EXCEPTION
        WHEN unique_violation THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('23505',
                format('Документ с номером %s уже есть. Сохранение невозможно.', btrim(v_new.number_doc)), g.id);
            RETURN;
        WHEN integrity_constraint_violation OR data_exception THEN
            GET STACKED DIAGNOSTICS v_state = RETURNED_SQLSTATE, v_column = COLUMN_NAME;
            RETURN QUERY SELECT * FROM silva.answer_db_refusal(v_state, v_column, false, g.id);
            RETURN;
    END;
    RETURN QUERY SELECT * FROM silva.answer_ok(1, g.id);
END
$$;

-- Writes the operations of the card's entries. p_records: records joined by
-- "|", each of the fields joined by "~": storage, document, date, nomenclature,
-- consolidation number, signed quantity, signed volume, label, shown (1/0),
-- transport type (1, 2 or empty), and optionally the entry's rank. Either
-- every record is written or none: the first refusal names its record.
CREATE OR REPLACE FUNCTION silva.operations_storages_set(p_token text, p_records text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g         silva.guard_result := silva.guard(p_token, 'frmDocsStoragesAdd', 'save', NULL, 'складских документов');
    v_records text[] := string_to_array(coalesce(p_records, ''), '|');
    v_f       text[];
    v_doc     silva.docs_storages;
    v_storage integer;
    v_date    date;
    v_nomen   integer;
    v_qty     numeric;
    v_vol     numeric;
    v_sign    smallint;
    v_problem text;
    v_rows    integer := 0;
    v_last    integer;
    v_text    text;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF cardinality(v_records) = 0 THEN
        RETURN QUERY SELECT * FROM silva.answer_ok(0, NULL);
        RETURN;
    END IF;
    BEGIN
        FOR i IN 1 .. cardinality(v_records) LOOP
            v_f := regexp_split_to_array(v_records[i], '~');
            IF cardinality(v_f) NOT IN (10, 11) THEN
                RAISE EXCEPTION 'Запись % спецификации: неверное число полей (%)', i, cardinality(v_f)
                    USING ERRCODE = 'P0001', HINT = '22023';
            END IF;
            v_storage := silva.key_value(v_f[1]);
            SELECT * INTO v_doc FROM silva.docs_storages ds WHERE ds.doc_storage_id = silva.key_value(v_f[2]);
            IF v_doc.doc_storage_id IS NULL THEN
                RAISE EXCEPTION 'Запись % спецификации: складской документ не найден', i
                    USING ERRCODE = 'P0001', HINT = 'P0002';
            END IF;
            IF NOT silva.user_has_organization(g.user_id, v_doc.organization_id)
               OR NOT silva.user_has_storage(g.user_id, v_storage)
               OR v_storage NOT IN (v_doc.storage_leave_id, coalesce(v_doc.storage_posting_id, v_doc.storage_leave_id)) THEN
                RAISE EXCEPTION 'Недостаточно прав для изменения данных другой организации'
                    USING ERRCODE = 'P0001', HINT = '42501';
            END IF;
            v_date := silva.date_value(v_f[3]);
            v_nomen := silva.key_value(v_f[4]);
            IF v_date IS NULL OR v_nomen IS NULL
               OR NOT EXISTS (SELECT 1 FROM silva.nomenclature n WHERE n.nomenclature_id = v_nomen) THEN
                RAISE EXCEPTION 'Запись % спецификации: не найдена номенклатура в справочнике или не указана дата', i
                    USING ERRCODE = 'P0001', HINT = '23502';
            END IF;
            v_qty := coalesce(nullif(btrim(v_f[6]), ''), '0')::numeric;
            v_vol := replace(coalesce(nullif(btrim(v_f[7]), ''), '0'), ',', '.')::numeric;
            IF v_qty <> trunc(v_qty) OR (v_qty < 0 AND v_vol > 0) OR (v_qty > 0 AND v_vol < 0)
               OR (v_qty = 0 AND v_vol = 0) THEN
                RAISE EXCEPTION 'Запись % спецификации: неверные количество и объём (%, %)', i, v_f[6], v_f[7]
                    USING ERRCODE = 'P0001', HINT = '23514';
            END IF;
            v_problem := silva.doc_storage_write_problem(v_storage, v_date, v_doc.date_update IS NULL);
            IF v_problem IS NOT NULL THEN
                RAISE EXCEPTION '%', v_problem USING ERRCODE = 'P0001', HINT = 'P0001';
            END IF;
            v_sign := CASE WHEN v_vol < 0 OR (v_vol = 0 AND v_qty < 0) THEN -1 ELSE 1 END;
            INSERT INTO silva.operations_storages (doc_storage_id, storage_id, organization_id, date_operation, sign,
                                                   nomenclature_id, quantity_pcs, volume_m3,
                                                   consolidation_operation_id, rank, number_tag, operation_visible,
                                                   transport_type, user_create_id)
            SELECT v_doc.doc_storage_id, v_storage, s.organization_id, v_date, v_sign, v_nomen, abs(v_qty),
                   abs(v_vol), silva.key_value(v_f[5]), coalesce(silva.key_value(v_f[11]), 0),
                   nullif(btrim(v_f[8]), ''), CASE WHEN btrim(v_f[9]) = '0' THEN 0 ELSE 1 END,
                   CASE WHEN btrim(v_f[10]) IN ('1', '2') THEN btrim(v_f[10])::smallint END, g.user_id
              FROM silva.storages s WHERE s.storage_id = v_storage;
            v_rows := v_rows + 1;
            v_last := v_doc.doc_storage_id;
        END LOOP;
    EXCEPTION
        -- Leaving the block rolls back every record written before the refusal.
        WHEN raise_exception THEN
            GET STACKED DIAGNOSTICS v_text = MESSAGE_TEXT;
            RETURN QUERY SELECT * FROM silva.answer_refusal('P0001', v_text, NULL::integer);
            RETURN;
        WHEN integrity_constraint_violation OR data_exception THEN
            RETURN QUERY SELECT * FROM silva.answer_db_refusal(SQLSTATE, NULL, false, NULL);
            RETURN;
    END;
    RETURN QUERY SELECT * FROM silva.answer_ok(v_rows, v_last);
END
$$;

-- Deletes operations of storage documents by their keys joined by "~"; all or
-- none. The answer's key is the document of the last one.
CREATE OR REPLACE FUNCTION silva.operations_storages_del(p_ids text, p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g         silva.guard_result := silva.guard(p_token, 'frmDocsStoragesAdd', 'save', NULL, 'складских документов');
    v_ids     text[] := string_to_array(coalesce(p_ids, ''), '~');
    v_op      record;
    v_problem text;
    v_rows    integer := 0;
    v_last    integer;
    v_text    text;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    BEGIN
        FOR i IN 1 .. coalesce(cardinality(v_ids), 0) LOOP
            IF btrim(v_ids[i]) !~ '^[0-9]{1,18}$' THEN
                RAISE EXCEPTION 'Неверный ключ записи: %', v_ids[i] USING ERRCODE = 'P0001';
            END IF;
            SELECT op.operation_storage_id, op.doc_storage_id, op.storage_id, op.date_operation, ds.organization_id,
                   ds.date_update IS NULL AS is_new
              INTO v_op
              FROM silva.operations_storages op
              JOIN silva.docs_storages ds ON ds.doc_storage_id = op.doc_storage_id
             WHERE op.operation_storage_id = btrim(v_ids[i])::bigint;
            IF v_op.operation_storage_id IS NULL THEN
                RAISE EXCEPTION 'Запись не найдена (возможно, уже удалена)' USING ERRCODE = 'P0001';
            END IF;
            IF NOT silva.user_has_organization(g.user_id, v_op.organization_id)
               OR NOT silva.user_has_storage(g.user_id, v_op.storage_id) THEN
                RAISE EXCEPTION 'Недостаточно прав для изменения данных другой организации' USING ERRCODE = 'P0001';
            END IF;
            v_problem := silva.doc_storage_write_problem(v_op.storage_id, v_op.date_operation, v_op.is_new);
            IF v_problem IS NOT NULL THEN
                RAISE EXCEPTION '%', replace(v_problem, 'сохранена', 'удалена') USING ERRCODE = 'P0001';
            END IF;
            DELETE FROM silva.operations_storages op WHERE op.operation_storage_id = v_op.operation_storage_id;
            v_rows := v_rows + 1;
            v_last := v_op.doc_storage_id;
        END LOOP;
    EXCEPTION WHEN raise_exception THEN
        GET STACKED DIAGNOSTICS v_text = MESSAGE_TEXT;
        RETURN QUERY SELECT * FROM silva.answer_refusal('P0001', v_text, NULL::integer);
        RETURN;
    END;
    RETURN QUERY SELECT * FROM silva.answer_ok(v_rows, v_last);
END
$$;

-- The corrections of a document, latest first, each with the head and
-- specification before it in log_data.
CREATE OR REPLACE FUNCTION silva.operations_history_get(p_token text, p_doc_storage_id text)
    RETURNS TABLE (doc_storage_history_id bigint, doc_storage_id integer, date_change timestamp,
                   user_name text, basis_making_changes_name text, basis_making_changes_number text,
                   basis_making_changes_date date, log_data text)
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT h.doc_storage_history_id, h.doc_storage_id, h.date_change, silva.doc_storage_author_name(h.user_id),
           b.short_name::text, h.basis_making_changes_number::text, h.basis_making_changes_date, h.log_data::text
      FROM silva.docs_storages_history h
      LEFT JOIN silva.basis_making_changes b ON b.basis_making_change_id = h.basis_making_changes_id
     WHERE silva.session_user_id(p_token) IS NOT NULL
       AND h.doc_storage_id = silva.key_value(p_doc_storage_id)
     ORDER BY h.date_change DESC, h.doc_storage_history_id DESC
$$;

RESET ROLE;
