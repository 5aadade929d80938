-- Storage documents as their list changes them: the delivery of a sent
-- document, its cancellation with a stated reason, and the main window's
-- alarm of the documents sent to the user's organisation.
--
-- Both writes are SECURITY DEFINER and check the caller themselves (the guard,
-- then the rules of silva.docs_storages_state_refusal); a refusal writes
-- nothing.
SET ROLE silva_owner;

-- A timestamp of a saving call's value: 'yyyy-mm-dd hh:mi:ss[.fff]' or a
-- date alone, in the client's doubled quotes or not; NULL for anything else.
CREATE OR REPLACE FUNCTION silva.docs_storages_timestamp_value(p_value text)
    RETURNS timestamp(3)
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v text := btrim(coalesce(p_value, ''), ''' ');
BEGIN
    IF v ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}( [0-9]{2}:[0-9]{2}(:[0-9]{2}(\.[0-9]{1,3})?)?)?$' THEN
        RETURN v::timestamp(3);
    END IF;
    RETURN NULL;
EXCEPTION WHEN data_exception THEN
    RETURN NULL;
END
$$;

-- Why the caller may not change a document now, or NULL when he may:
-- - its storage belongs to another organisation (with p_receiver_may, the
--   organisation the document was sent to may change it as well);
-- - its storage is under a balance correction;
-- - a balance of its storage covers its date (p_closed_text follows the
--   balance date, as the list says it).
CREATE OR REPLACE FUNCTION silva.docs_storages_state_refusal(p_user integer, p_doc silva.docs_storages,
                                                             p_receiver_may boolean, p_closed_text text)
    RETURNS TABLE (r_errcode text, r_errtext text)
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_storage silva.storages;
    v_balance date;
BEGIN
    SELECT * INTO v_storage FROM silva.storages s WHERE s.storage_id = p_doc.storage_leave_id;
    IF NOT silva.user_has_organization(p_user, v_storage.organization_id)
       AND NOT (p_receiver_may AND p_doc.organization_receiver_id IS NOT NULL
                AND silva.user_has_organization(p_user, p_doc.organization_receiver_id)) THEN
        RETURN QUERY SELECT '42501'::text, 'Недостаточно прав для изменения данных другой организации'::text;
        RETURN;
    END IF;
    IF v_storage.storage_status_id = 1
       OR EXISTS (SELECT 1 FROM silva.balances_operations_storages_main m
                   WHERE m.storage_id = p_doc.storage_leave_id AND m.balances_operations_storages_main_status_id = 1) THEN
        RETURN QUERY SELECT 'P0001'::text,
            format('По складу "%s" проводится корректировка остатков. Изменение документов склада запрещено.',
                   v_storage.full_name);
        RETURN;
    END IF;
    SELECT max(b.date_balance) INTO v_balance
      FROM silva.balance_dates_storages b
     WHERE b.storage_id = p_doc.storage_leave_id;
    IF v_balance >= p_doc.date_doc THEN
        RETURN QUERY SELECT 'P0001'::text,
            to_char(v_balance, 'DD.MM.YYYY') || ' по складу проведён баланс.' || chr(13) || chr(10) || p_closed_text;
        RETURN;
    END IF;
END
$$;

-- Records the delivery of a document: p_fields "delivery_status~delivery_datetime",
-- p_values 1 and the time of the delivery. The list's edit right is asked;
-- the sender's or the receiver's clerk may record it.
CREATE OR REPLACE FUNCTION silva.docs_storages_delivery_status_set(p_id text, p_token text, p_fields text,
                                                                   p_values text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g       silva.guard_result := silva.guard(p_token, 'frmDocsStorages', 'update', p_id, 'складских документов');
    v_map   jsonb := silva.save_field_map(p_fields, p_values, ARRAY['delivery_status', 'delivery_datetime'], true);
    v_doc   silva.docs_storages;
    v_when  timestamp(3);
    v_state record;
    v_rows  integer;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF v_map IS NULL OR NOT v_map ? 'delivery_status' THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Неверный список полей доставки документа', g.id);
        RETURN;
    END IF;
    IF v_map ->> 'delivery_status' IS DISTINCT FROM '1' THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Доставку можно только отметить', g.id);
        RETURN;
    END IF;
    v_when := silva.docs_storages_timestamp_value(v_map ->> 'delivery_datetime');
    IF v_when IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502', 'Не указаны дата и время доставки', g.id);
        RETURN;
    END IF;
    SELECT * INTO v_doc FROM silva.docs_storages ds WHERE ds.doc_storage_id = g.id FOR UPDATE;
    IF v_doc.doc_storage_id IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_not_found(g.id);
        RETURN;
    END IF;
    SELECT * INTO v_state
      FROM silva.docs_storages_state_refusal(g.user_id, v_doc, true, 'Изменение данного документа запрещено.');
    IF v_state.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(v_state.r_errcode, v_state.r_errtext, g.id);
        RETURN;
    END IF;
    IF v_doc.doc_storage_status_id = 0 THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('P0001', 'Документ аннулирован. Отметка доставки невозможна.', g.id);
        RETURN;
    END IF;
    IF v_doc.delivery_status = 1 THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('P0001', 'Доставка документа уже отмечена.', g.id);
        RETURN;
    END IF;
    IF v_when::date < v_doc.date_doc THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('P0001',
            'Дата доставки не может быть раньше даты документа ' || to_char(v_doc.date_doc, 'DD.MM.YYYY') || '.', g.id);
        RETURN;
    END IF;
    UPDATE silva.docs_storages ds
       SET delivery_status = 1, delivery_datetime = v_when, user_update_id = g.user_id,
           date_update = localtimestamp(0)
     WHERE ds.doc_storage_id = g.id;
    GET DIAGNOSTICS v_rows = ROW_COUNT;
    RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
END
$$;

-- Sets the status of a document; the list sends 0, the cancellation, with
-- its reason, the reason's number and date: p_fields
-- "doc_storage_status_id~basis_making_changes_id~basis_making_changes_number~basis_making_changes_date".
-- The card's save right (6) is asked. Receipts of wood from a cutting area
-- (type 0), hauls of a broken-down vehicle (4) and the opening balances (16)
-- are never cancelled.
CREATE OR REPLACE FUNCTION silva.docs_storages_status_set(p_id text, p_token text, p_fields text, p_values text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g        silva.guard_result := silva.guard(p_token, 'frmDocsStoragesAdd', 'save', p_id, 'складских документов');
    v_map    jsonb := silva.save_field_map(p_fields, p_values,
                                           ARRAY['doc_storage_status_id', 'basis_making_changes_id',
                                                 'basis_making_changes_number', 'basis_making_changes_date'], true);
    v_doc    silva.docs_storages;
    v_status integer;
    v_reason integer;
    v_number text;
    v_date   date;
    v_state  record;
    v_rows   integer;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF v_map IS NULL OR NOT v_map ? 'doc_storage_status_id' THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Неверный список полей статуса документа', g.id);
        RETURN;
    END IF;
    v_status := CASE WHEN v_map ->> 'doc_storage_status_id' ~ '^[0-9]{1,9}$'
                     THEN (v_map ->> 'doc_storage_status_id')::integer END;
    IF v_status IS NULL
       OR NOT EXISTS (SELECT 1 FROM silva.doc_storage_statuses s WHERE s.doc_storage_status_id = v_status) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Неизвестный статус документа', g.id);
        RETURN;
    END IF;
    v_reason := silva.key_value(v_map ->> 'basis_making_changes_id');
    v_number := v_map ->> 'basis_making_changes_number';
    v_date := silva.date_value(v_map ->> 'basis_making_changes_date');
    IF v_status = 0 AND (v_reason IS NULL OR v_number IS NULL OR v_date IS NULL) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502',
            'Для аннулирования укажите основание, его номер и дату', g.id);
        RETURN;
    END IF;
    IF v_reason IS NOT NULL
       AND NOT EXISTS (SELECT 1 FROM silva.basis_making_changes b WHERE b.basis_making_change_id = v_reason) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23503', 'Основание аннулирования не найдено', g.id);
        RETURN;
    END IF;
    SELECT * INTO v_doc FROM silva.docs_storages ds WHERE ds.doc_storage_id = g.id FOR UPDATE;
    IF v_doc.doc_storage_id IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_not_found(g.id);
        RETURN;
    END IF;
    SELECT * INTO v_state
      FROM silva.docs_storages_state_refusal(g.user_id, v_doc, false,
                                            CASE WHEN v_status = 0 THEN 'Аннулирование данного документа запрещено.'
                                                 ELSE 'Изменение данного документа запрещено.' END);
    IF v_state.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(v_state.r_errcode, v_state.r_errtext, g.id);
        RETURN;
    END IF;
    IF v_doc.doc_storage_status_id = 0 THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('P0001', 'Документ уже аннулирован.', g.id);
        RETURN;
    END IF;
    IF v_status = 0 AND v_doc.doc_storage_type_id IN (0, 4, 16) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('P0001', 'Документы этого типа не аннулируются.', g.id);
        RETURN;
    END IF;
    UPDATE silva.docs_storages ds
       SET doc_storage_status_id = v_status,
           basis_making_changes_id = coalesce(v_reason, ds.basis_making_changes_id),
           basis_making_changes_number = coalesce(v_number, ds.basis_making_changes_number),
           basis_making_changes_date = coalesce(v_date, ds.basis_making_changes_date),
           user_update_id = g.user_id, date_update = localtimestamp(0)
     WHERE ds.doc_storage_id = g.id;
    GET DIAGNOSTICS v_rows = ROW_COUNT;
    RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
END
$$;

-- The documents sent to the token's user's organisation after the last ones
-- the user saw. p_types and p_ids are lists joined by "~" (a trailing "~" is
-- allowed): the settings key of a kind of document and the last id of that
-- kind the user has seen; storage documents are the kind
-- "LastDocStorageId". Kinds without a readable id are left out, so an empty
-- list gives no rows. A document is sent when another organisation names the
-- user's as its receiver; cancelled ones are not announced. One row per
-- document, the newest last. It reads across organisations (the sender's
-- storage and name) for the user's own organisation only.
CREATE OR REPLACE FUNCTION silva.new_documents_get(p_token text, p_types text, p_ids text)
    RETURNS TABLE (
        type_doc    text,
        last_doc_id integer,
        doc_number  text,
        doc_date    date,
        doc_caption text
    )
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
#variable_conflict use_column
DECLARE
    v_user integer := silva.session_user_id(p_token);
BEGIN
    RETURN QUERY
    WITH asked AS (
        SELECT btrim(x.last_id)::integer AS last_id
          FROM unnest(string_to_array(coalesce(p_types, ''), '~'),
                      string_to_array(coalesce(p_ids, ''), '~')) AS x(kind, last_id)
         WHERE lower(btrim(coalesce(x.kind, ''))) = 'lastdocstorageid'
           AND btrim(coalesce(x.last_id, '')) ~ '^-?[0-9]{1,9}$'
    ),
    mine AS (
        SELECT DISTINCT e.organization_id
          FROM silva_auth.user_accounts u
          JOIN silva.employees e ON e.employee_id = u.employee_id
         WHERE u.user_id = v_user
    )
    SELECT 'LastDocStorageId'::text, ds.doc_storage_id, ds.number_doc::text, ds.date_doc,
           (t.short_name || ' от ' || o.short_name)::text
      FROM silva.docs_storages ds
      JOIN silva.doc_storage_types t ON t.doc_storage_type_id = ds.doc_storage_type_id
      JOIN silva.organizations o ON o.organization_id = ds.organization_id
     WHERE ds.organization_receiver_id IN (SELECT m.organization_id FROM mine m)
       AND ds.organization_id <> ds.organization_receiver_id
       AND ds.doc_storage_status_id IS DISTINCT FROM 0
       AND ds.doc_storage_id > (SELECT max(k.last_id) FROM asked k)
     ORDER BY ds.doc_storage_id;
END
$$;

RESET ROLE;
