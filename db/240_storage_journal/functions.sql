-- The storage journal: every operation of the storage documents under the
-- list filter, the actions of each document type and their saving, the
-- deletion of a document type, and the log of document checks.
--
-- Lists run with the caller's rights (the tables' policies decide what a
-- clerk sees); saving functions are SECURITY DEFINER and check the caller
-- themselves.
SET ROLE silva_owner;

-- --- journal ------------------------------------------------------------------

-- One operation of a storage document as the journal shows it: the
-- document, the storage of the operation and the one on the other side, the
-- organisations, the wood it moves and the signed amounts (a receipt counts
-- up, a dispatch down, so that group sums are the movement).
CREATE OR REPLACE VIEW silva.v_registry_operations_storages WITH (security_invoker = true) AS
SELECT o.operation_storage_id, o.doc_storage_id, ds.doc_storage_type_id, t.short_name::text AS doc_storage_type_name,
       t.code_doc_storage::text AS code_doc_storage, ds.doc_storage_status_id,
       st.short_name::text AS doc_storage_status_name, ds.number_doc::text AS number_doc, ds.date_doc,
       o.date_operation, ds.basis_document_type_id, ds.basis_document_number::text AS basis_document_number,
       ds.basis_document_date, o.storage_id, s.full_name::text AS storage_name, ds.storage_leave_id,
       ds.storage_posting_id,
       CASE WHEN o.storage_id = ds.storage_leave_id THEN ds.storage_posting_id ELSE ds.storage_leave_id END
           AS storage_counterparty_id,
       sc.full_name::text AS storage_counterparty_name, o.organization_id, org.short_name::text AS organization_name,
       CASE WHEN o.organization_id = ds.organization_id THEN ds.organization_receiver_id ELSE ds.organization_id END
           AS organization_counterparty_id,
       oc.short_name::text AS organization_counterparty_name, ds.consignee_type, ds.employee_id,
       nullif(btrim(concat_ws(' ', e.last_name, e.first_name, e.middle_name)), '') AS employee_name,
       o.storage_employee_id, ds.number_machine::text AS number_machine,
       coalesce(o.number_tag, ds.label_number)::text AS label_number, o.nomenclature_id, n.nomenclature_name,
       n.wood_group_type_id, n.wood_group_type_name, n.wood_class_id, n.wood_class_name, n.length_id, n.length_name,
       n.wood_diam_id, n.wood_diam_name, n.wooddiam_group_id, n.wood_sort_id, n.wood_sort_name,
       wc.industr_fire AS technical_fit, s.cutting_area_id,
       CASE WHEN ca.cutting_area_id IS NOT NULL
            THEN format('кв. %s, выд. %s, лесосека %s', ca.number_quarter, ca.number_taxation, ca.number_cutting_area)
       END AS cutting_area_name,
       o.sign, CASE WHEN o.sign > 0 THEN 'Приход' ELSE 'Расход' END AS operation_name,
       o.sign * o.quantity_pcs AS quantity_pcs, o.sign * o.volume_m3 AS volume_m3, ds.note::text AS note
  FROM silva.operations_storages o
  JOIN silva.docs_storages ds ON ds.doc_storage_id = o.doc_storage_id
  JOIN silva.doc_storage_types t ON t.doc_storage_type_id = ds.doc_storage_type_id
  LEFT JOIN silva.doc_storage_statuses st ON st.doc_storage_status_id = ds.doc_storage_status_id
  JOIN silva.storages s ON s.storage_id = o.storage_id
  LEFT JOIN silva.storages sc
         ON sc.storage_id = CASE WHEN o.storage_id = ds.storage_leave_id THEN ds.storage_posting_id
                                 ELSE ds.storage_leave_id END
  JOIN silva.organizations org ON org.organization_id = o.organization_id
  LEFT JOIN silva.organizations oc
         ON oc.organization_id = CASE WHEN o.organization_id = ds.organization_id THEN ds.organization_receiver_id
                                      ELSE ds.organization_id END
  LEFT JOIN silva.employees e ON e.employee_id = ds.employee_id
  JOIN silva.v_nomenclature_info n ON n.nomenclature_id = o.nomenclature_id
  JOIN silva.wood_classes wc ON wc.wood_class_id = n.wood_class_id
  LEFT JOIN silva.cutting_areas ca ON ca.cutting_area_id = s.cutting_area_id;

-- The journal. Parameters: token; owner type with department (see
-- storages_of_owner) and the department's level, which only says how deep
-- the department lies; the vehicle plate; the filter. Aliases of the filter:
-- A the operation row of v_registry_operations_storages, SL the storage of
-- the operation, ln its length, wd1 the wood document of the storage's
-- cutting area.
CREATE OR REPLACE FUNCTION silva.registry_operations_storages_get(p_token text, p_owner_type text,
                                                                  p_department_id text, p_level text,
                                                                  p_machine text, p_fields text, p_values text,
                                                                  p_operators text)
    RETURNS SETOF silva.v_registry_operations_storages
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_scope   integer[] := silva.storages_of_owner(p_owner_type, silva.key_value(p_department_id));
    v_machine text := lower(replace(silva.text_param(p_machine), ' ', ''));
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY EXECUTE format(
        'SELECT A.* FROM silva.v_registry_operations_storages A'
        '  JOIN silva.storages SL ON SL.storage_id = A.storage_id'
        '  LEFT JOIN silva.lengths ln ON ln.length_id = A.length_id'
        '  LEFT JOIN silva.cutting_areas ca1 ON ca1.cutting_area_id = SL.cutting_area_id'
        '  LEFT JOIN silva.wooddocs wd1 ON wd1.wooddoc_id = ca1.wooddoc_id'
        ' WHERE (%s)'
        '   AND ($1 IS NULL OR A.storage_id = ANY ($1))'
        '   AND ($2 IS NULL OR lower(replace(A.number_machine, '' '', '''')) = $2)'
        ' ORDER BY A.date_doc, A.doc_storage_id, A.operation_storage_id%s',
        silva.filter_where(p_fields, p_values, p_operators), silva.filter_limit(p_fields, p_values, p_operators))
    USING v_scope, v_machine;
EXCEPTION
    WHEN undefined_column OR undefined_table OR undefined_function OR datatype_mismatch
         OR invalid_text_representation OR invalid_datetime_format OR datetime_field_overflow THEN
        RAISE EXCEPTION '%', silva.filter_error(SQLSTATE, SQLERRM) USING ERRCODE = SQLSTATE;
END
$$;

-- --- document type actions ----------------------------------------------------------

-- Every document type with every storage action, ticked where the type has
-- it.
CREATE OR REPLACE FUNCTION silva.doc_storage_type_actions_get(p_token text)
    RETURNS TABLE (
        doc_storage_type_id   integer,
        doc_storage_type_name text,
        storage_action_id     integer,
        code                  text,
        storage_action_name   text,
        is_action             boolean
    )
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT t.doc_storage_type_id, t.short_name::text, a.storage_action_id, a.code::text, a.short_name::text,
           EXISTS (SELECT 1 FROM silva.doc_storage_type_actions x
                    WHERE x.doc_storage_type_id = t.doc_storage_type_id
                      AND x.storage_action_id = a.storage_action_id)
      FROM silva.doc_storage_types t
     CROSS JOIN silva.storage_actions a
     WHERE silva.session_user_id(p_token) IS NOT NULL
     ORDER BY t.doc_storage_type_id, a.storage_action_id
$$;

-- The actions of one document type: p_actions names them all ("1,3,4",
-- empty for none), and they replace what the type had, in this one
-- transaction. A list that names no action, or a type that does not exist,
-- is refused with nothing written.
CREATE OR REPLACE FUNCTION silva.doc_storage_type_actions_set(p_id text, p_token text, p_actions text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g         silva.guard_result := silva.guard(p_token, 'frmDocStorageTypeActions', 'update', p_id,
                                                'действий типов складских документов');
    v_items   text[];
    v_actions integer[] := '{}';
    v_item    text;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM silva.doc_storage_types t WHERE t.doc_storage_type_id = g.id) THEN
        RETURN QUERY SELECT * FROM silva.answer_not_found(g.id);
        RETURN;
    END IF;
    v_items := string_to_array(btrim(coalesce(p_actions, '')), ',');
    FOREACH v_item IN ARRAY coalesce(v_items, '{}') LOOP
        IF silva.key_value(btrim(v_item)) IS NULL
           OR NOT EXISTS (SELECT 1 FROM silva.storage_actions a
                           WHERE a.storage_action_id = silva.key_value(btrim(v_item))) THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('22023',
                format('Неизвестное действие склада: %s', left(btrim(v_item), 20)), g.id);
            RETURN;
        END IF;
        v_actions := v_actions || silva.key_value(btrim(v_item));
    END LOOP;
    DELETE FROM silva.doc_storage_type_actions x
     WHERE x.doc_storage_type_id = g.id AND NOT x.storage_action_id = ANY (v_actions);
    INSERT INTO silva.doc_storage_type_actions (doc_storage_type_id, storage_action_id)
    SELECT DISTINCT g.id, a FROM unnest(v_actions) AS a
    ON CONFLICT (doc_storage_type_id, storage_action_id) DO NOTHING;
    RETURN QUERY SELECT * FROM silva.answer_ok(cardinality(v_actions), g.id);
END
$$;

-- Deletes a document type. It takes the type alone: the session is the one
-- the gateway opened the request with. A type that documents (or other data)
-- use is refused; its own action ticks go with it.
CREATE OR REPLACE FUNCTION silva.doc_storage_types_del(p_id text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    c_in_use constant text := 'Вы не можете удалить эту запись, т.к. она используется в других таблицах!';
    g        silva.guard_result := silva.guard(current_setting('silva.token', true), 'frmDocStorageTypes', 'delete',
                                               p_id, 'типов складских документов');
    v_rows   integer;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF EXISTS (SELECT 1 FROM silva.docs_storages ds WHERE ds.doc_storage_type_id = g.id) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23503', c_in_use, g.id);
        RETURN;
    END IF;
    BEGIN
        DELETE FROM silva.doc_storage_types t WHERE t.doc_storage_type_id = g.id;
        GET DIAGNOSTICS v_rows = ROW_COUNT;
    EXCEPTION WHEN foreign_key_violation OR restrict_violation THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23503', c_in_use, g.id);
        RETURN;
    END;
    RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
END
$$;

-- --- check log --------------------------------------------------------------------

-- The name of a user who made a check: the users view shows a clerk only
-- his own account. SECURITY DEFINER to read past that, answering only for
-- inspectors (NULL for anyone else).
CREATE OR REPLACE FUNCTION silva.doc_storage_checker_name(p_user_id integer)
    RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce(nullif(btrim(concat_ws(' ', e.last_name, e.first_name, e.middle_name)), ''), u.login)
      FROM silva_auth.user_accounts u
      LEFT JOIN silva.employees e ON e.employee_id = u.employee_id
     WHERE u.user_id = p_user_id
       AND EXISTS (SELECT 1 FROM silva.doc_storage_checks c WHERE c.user_id = p_user_id)
$$;

-- The check log. Parameters: token; department level and department (the
-- checks made in the department's tree and those of the organisations it
-- heads; no department: every check the caller may read); the inspector; the
-- period of the check's day. NULL parameters do not narrow.
CREATE OR REPLACE FUNCTION silva.doc_storage_checking_get(p_token text, p_level text, p_department_id text,
                                                          p_user_id text, p_date_begin text, p_date_end text)
    RETURNS TABLE (
        doc_storage_check_id integer,
        date_check           timestamp(0),
        number_doc           text,
        doc_storage_id       integer,
        organization_id      integer,
        organization_name    text,
        department_id        integer,
        department_name      text,
        user_id              integer,
        user_name            text,
        geo_latitude         numeric,
        geo_longitude        numeric,
        check_result         smallint,
        check_result_name    text,
        note                 text
    )
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_department integer := silva.key_value(p_department_id);
    v_user       integer := silva.key_value(p_user_id);
    v_begin      date := silva.date_value(p_date_begin);
    v_end        date := silva.date_value(p_date_end);
    v_deps       integer[];
    v_orgs       integer[];
BEGIN
    PERFORM silva.session_user_id(p_token);
    IF v_department IS NOT NULL THEN
        v_deps := silva.department_subtree(v_department);
        -- An organisation's own department (levels 1 to 3) stands for all its checks; a
        -- subdivision only for those made there.
        v_orgs := ARRAY(SELECT DISTINCT d.organization_id FROM silva.departments d
                         WHERE d.department_id = ANY (v_deps) AND d.organization_id IS NOT NULL
                           AND d.level_parent <= 3);
    END IF;
    RETURN QUERY
    SELECT c.doc_storage_check_id, c.date_check, c.number_doc::text, c.doc_storage_id, c.organization_id,
           o.short_name::text, c.department_id, d.short_name::text, c.user_id, silva.doc_storage_checker_name(c.user_id),
           c.geo_latitude, c.geo_longitude, c.check_result,
           CASE c.check_result WHEN 1 THEN 'Соответствует' ELSE 'Нарушение' END, c.note::text
      FROM silva.doc_storage_checks c
      JOIN silva.organizations o ON o.organization_id = c.organization_id
      LEFT JOIN silva.departments d ON d.department_id = c.department_id
     WHERE (v_deps IS NULL OR c.department_id = ANY (v_deps) OR c.organization_id = ANY (v_orgs))
       AND (v_user IS NULL OR c.user_id = v_user)
       AND (v_begin IS NULL OR c.date_check >= v_begin)
       AND (v_end IS NULL OR c.date_check < v_end + 1)
     ORDER BY c.date_check DESC, c.doc_storage_check_id DESC;
END
$$;

RESET ROLE;
