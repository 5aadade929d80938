-- The vehicles of storage documents: the list (of one document, or of every
-- document the session may read), saving and deleting one vehicle.
SET ROLE silva_owner;

-- Vehicles. Aliases for the filter: a the vehicle, d its document.
-- p_doc_storage_id: the document whose vehicles are listed; NULL or empty
-- for every vehicle the filter finds (the list used on its own). "0" is a
-- document not saved yet: no rows, but the columns a card fills.
-- Runs with the caller's rights: the row policies of the vehicles, the
-- documents and the employees decide what he reads.
CREATE OR REPLACE FUNCTION silva.doc_storage_machines_get(p_token text, p_fields text, p_values text,
                                                          p_operators text, p_doc_storage_id text DEFAULT NULL)
    RETURNS TABLE (
        doc_storage_machine_id           integer,
        doc_storage_id                   integer,
        number_doc                       text,
        date_doc                         date,
        machine_id                       integer,
        number_machine                   text,
        number_trailer                   text,
        machine_name                     text,
        employee_drive_id                integer,
        employee_drive                   text,
        employee_drive_name              text,
        discharge_place                  text,
        label_number                     text,
        organization_consignee_id        integer,
        organization_consignee           text,
        organization_consignee_name      text,
        organization_shipper_id          integer,
        organization_shipper_name        text,
        organization_trans_customer_id   integer,
        organization_trans_customer_name text,
        date_create                      timestamp(0),
        date_update                      timestamp(0)
    )
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_doc integer;
BEGIN
    PERFORM silva.session_user_id(p_token);
    IF nullif(btrim(p_doc_storage_id), '') IS NOT NULL THEN
        v_doc := silva.key_value(p_doc_storage_id);
        IF v_doc IS NULL THEN
            RAISE EXCEPTION 'Неверный ключ записи: %', p_doc_storage_id USING ERRCODE = '22023';
        END IF;
    END IF;
    RETURN QUERY EXECUTE format(
        'SELECT a.doc_storage_machine_id, a.doc_storage_id, d.number_doc::text, d.date_doc, a.machine_id,'
        '       a.number_machine::text, a.number_trailer::text, a.number_machine::text,'
        '       a.employee_drive_id, a.employee_drive::text,'
        '       coalesce(nullif(btrim(concat_ws('' '', e.last_name, e.first_name, e.middle_name)), ''''),'
        '                a.employee_drive)::text,'
        '       a.discharge_place::text, a.label_number::text,'
        '       a.organization_consignee_id, a.organization_consignee::text,'
        '       coalesce(oc.short_name, a.organization_consignee)::text,'
        '       a.organization_shipper_id, os.short_name::text,'
        '       a.organization_trans_customer_id, ot.short_name::text,'
        '       a.date_create, a.date_update'
        '  FROM silva.doc_storage_machines a'
        '  JOIN silva.docs_storages d ON d.doc_storage_id = a.doc_storage_id'
        '  LEFT JOIN silva.employees e ON e.employee_id = a.employee_drive_id'
        '  LEFT JOIN silva.organizations oc ON oc.organization_id = a.organization_consignee_id'
        '  LEFT JOIN silva.organizations os ON os.organization_id = a.organization_shipper_id'
        '  LEFT JOIN silva.organizations ot ON ot.organization_id = a.organization_trans_customer_id'
        ' WHERE (%s) AND ($1 IS NULL OR a.doc_storage_id = $1)'
        ' ORDER BY a.doc_storage_id DESC, a.doc_storage_machine_id',
        silva.filter_where(p_fields, p_values, p_operators))
        USING v_doc;
EXCEPTION
    WHEN undefined_column OR undefined_table OR undefined_function OR datatype_mismatch
         OR invalid_text_representation OR invalid_datetime_format OR datetime_field_overflow THEN
        RAISE EXCEPTION '%', silva.filter_error(SQLSTATE, SQLERRM) USING ERRCODE = SQLSTATE;
END
$$;

-- Saves a vehicle: p_id NULL (or "0") for a new one. A field list and a value
-- list (joined by "~") as the lists send them; a field not given is empty
-- (the client leaves empty values out). Fields: doc_storage_id (required),
-- machine_id, number_machine, number_trailer, employee_drive_id,
-- employee_drive, discharge_place (required), label_number,
-- organization_consignee_id, organization_consignee, organization_shipper_id,
-- organization_trans_customer_id. A clerk saves vehicles of his
-- organisation's documents only, and moves none away from another's.
CREATE OR REPLACE FUNCTION silva.doc_storage_machines_set(p_id text, p_token text, p_fields text, p_values text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g           silva.guard_result := silva.guard(p_token, 'frmDocStorageMachines', 'set', p_id,
                                                  'транспортных средств документа');
    v           jsonb := silva.save_field_map(p_fields, p_values,
                                              ARRAY['doc_storage_id', 'machine_id', 'number_machine', 'number_trailer',
                                                    'employee_drive_id', 'employee_drive', 'discharge_place',
                                                    'label_number', 'organization_consignee_id',
                                                    'organization_consignee', 'organization_shipper_id',
                                                    'organization_trans_customer_id'],
                                              true);
    v_field     text;
    v_doc       integer;
    v_machine   integer;
    v_driver    integer;
    v_consignee integer;
    v_shipper   integer;
    v_carrier   integer;
    v_org       integer;
    v_old_org   integer;
    v_rows      integer;
    v_state     text;
    v_column    text;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF v IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023',
            format('Неверный список полей записи: %s', coalesce(p_fields, '')), g.id);
        RETURN;
    END IF;
    FOREACH v_field IN ARRAY ARRAY['doc_storage_id', 'machine_id', 'employee_drive_id', 'organization_consignee_id',
                                   'organization_shipper_id', 'organization_trans_customer_id'] LOOP
        IF NOT silva.key_empty(v ->> v_field) AND silva.key_value(v ->> v_field) IS NULL THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('22023',
                format('Неверный ключ записи: %s', v ->> v_field), g.id);
            RETURN;
        END IF;
    END LOOP;
    -- "0" is no reference, as the lookups send an empty choice.
    v_doc := nullif(silva.key_value(v ->> 'doc_storage_id'), 0);
    v_machine := nullif(silva.key_value(v ->> 'machine_id'), 0);
    v_driver := nullif(silva.key_value(v ->> 'employee_drive_id'), 0);
    v_consignee := nullif(silva.key_value(v ->> 'organization_consignee_id'), 0);
    v_shipper := nullif(silva.key_value(v ->> 'organization_shipper_id'), 0);
    v_carrier := nullif(silva.key_value(v ->> 'organization_trans_customer_id'), 0);
    IF v_doc IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502', 'Не выбран складской документ', g.id);
        RETURN;
    END IF;
    SELECT d.organization_id INTO v_org FROM silva.docs_storages d WHERE d.doc_storage_id = v_doc;
    IF NOT FOUND THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23503',
            format('Складской документ не найден: %s', v_doc), g.id);
        RETURN;
    END IF;
    IF g.id IS NOT NULL THEN
        SELECT m.organization_id INTO v_old_org FROM silva.doc_storage_machines m
         WHERE m.doc_storage_machine_id = g.id;
        IF NOT FOUND THEN
            RETURN QUERY SELECT * FROM silva.answer_not_found(g.id);
            RETURN;
        END IF;
    END IF;
    IF NOT silva.user_has_organization(g.user_id, v_org)
       OR (v_old_org IS NOT NULL AND NOT silva.user_has_organization(g.user_id, v_old_org)) THEN
        RETURN QUERY SELECT * FROM silva.answer_other_organization(g.id);
        RETURN;
    END IF;
    IF v ->> 'discharge_place' IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502', 'Место разгрузки должно иметь значение', g.id);
        RETURN;
    END IF;
    BEGIN
        IF g.id IS NULL THEN
            INSERT INTO silva.doc_storage_machines (doc_storage_id, organization_id, machine_id, number_machine,
                                                    number_trailer, employee_drive_id, employee_drive,
                                                    discharge_place, label_number, organization_consignee_id,
                                                    organization_consignee, organization_shipper_id,
                                                    organization_trans_customer_id, user_create_id)
            VALUES (v_doc, v_org, v_machine, v ->> 'number_machine', v ->> 'number_trailer', v_driver,
                    v ->> 'employee_drive', v ->> 'discharge_place', v ->> 'label_number', v_consignee,
                    v ->> 'organization_consignee', v_shipper, v_carrier, g.user_id)
            RETURNING doc_storage_machine_id INTO g.id;
            v_rows := 1;
        ELSE
            UPDATE silva.doc_storage_machines m
               SET doc_storage_id = v_doc, organization_id = v_org, machine_id = v_machine,
                   number_machine = v ->> 'number_machine', number_trailer = v ->> 'number_trailer',
                   employee_drive_id = v_driver, employee_drive = v ->> 'employee_drive',
                   discharge_place = v ->> 'discharge_place', label_number = v ->> 'label_number',
                   organization_consignee_id = v_consignee, organization_consignee = v ->> 'organization_consignee',
                   organization_shipper_id = v_shipper, organization_trans_customer_id = v_carrier,
                   user_update_id = g.user_id, date_update = localtimestamp(0)
             WHERE m.doc_storage_machine_id = g.id;
            GET DIAGNOSTICS v_rows = ROW_COUNT;
        END IF;
    EXCEPTION WHEN integrity_constraint_violation OR data_exception THEN
        GET STACKED DIAGNOSTICS v_state = RETURNED_SQLSTATE, v_column = COLUMN_NAME;
        RETURN QUERY SELECT * FROM silva.answer_db_refusal(v_state, nullif(v_column, ''), false, g.id);
        RETURN;
    END;
    RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
END
$$;

-- Deletes a vehicle; a clerk only one of his organisation's documents.
CREATE OR REPLACE FUNCTION silva.doc_storage_machines_del(p_id text, p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g      silva.guard_result := silva.guard(p_token, 'frmDocStorageMachines', 'delete', p_id,
                                             'транспортных средств документа');
    v_org  integer;
    v_rows integer;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    SELECT m.organization_id INTO v_org FROM silva.doc_storage_machines m WHERE m.doc_storage_machine_id = g.id;
    IF NOT FOUND THEN
        RETURN QUERY SELECT * FROM silva.answer_not_found(g.id);
        RETURN;
    END IF;
    IF NOT silva.user_has_organization(g.user_id, v_org) THEN
        RETURN QUERY SELECT * FROM silva.answer_other_organization(g.id);
        RETURN;
    END IF;
    DELETE FROM silva.doc_storage_machines m WHERE m.doc_storage_machine_id = g.id;
    GET DIAGNOSTICS v_rows = ROW_COUNT;
    RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
END
$$;

RESET ROLE;
