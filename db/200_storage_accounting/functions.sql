-- Storages and their stock: the storage list and card, its persons, founding
-- act and breakdown links, wood documents and cutting areas as the card reads
-- them, storage documents and operations, the stock on a date, balance
-- corrections and storage analytics.
--
-- Lists run with the caller's rights (the tables' policies decide what a
-- clerk sees); saving functions are SECURITY DEFINER and check the caller
-- themselves: the session, the form right, and that the storage lies in the
-- caller's organisation or below it.
SET ROLE silva_owner;

-- --- helpers ------------------------------------------------------------------

-- A department and every department below it.
CREATE OR REPLACE FUNCTION silva.department_subtree(p_department_id integer)
    RETURNS integer[]
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    WITH RECURSIVE t AS (
        SELECT d.department_id FROM silva.departments d WHERE d.department_id = p_department_id
        UNION
        SELECT d.department_id FROM silva.departments d JOIN t ON d.parent_id = t.department_id
    )
    SELECT coalesce(array_agg(department_id), '{}') FROM t
$$;

-- The keys a list parameter names ("1,2", "1~2", "(1, 2)"); NULL when it
-- names none.
CREATE OR REPLACE FUNCTION silva.key_list(p_text text)
    RETURNS integer[]
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT nullif(array_agg(k::integer ORDER BY ord), '{}')
      FROM regexp_split_to_table(btrim(coalesce(p_text, ''), ' ()'), '\s*[,~]\s*') WITH ORDINALITY AS t(k, ord)
     WHERE k ~ '^[0-9]{1,9}$'
$$;

-- A text parameter: blanks trimmed, the client's doubled quotes dropped,
-- NULL for an empty or "NULL" value.
CREATE OR REPLACE FUNCTION silva.text_param(p_text text)
    RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE WHEN v = '' OR upper(v) = 'NULL' THEN NULL ELSE v END
      FROM (SELECT btrim(btrim(coalesce(p_text, '')), '''') AS v) t
$$;

-- A boolean parameter ("true", "True", "1", "false" ...); NULL for anything else.
CREATE OR REPLACE FUNCTION silva.bool_param(p_text text)
    RETURNS boolean
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE lower(coalesce(silva.text_param(p_text), ''))
        WHEN 'true' THEN true WHEN '1' THEN true WHEN 't' THEN true
        WHEN 'false' THEN false WHEN '0' THEN false WHEN 'f' THEN false
    END
$$;

-- A coordinate as the user typed it: a comma is a decimal comma. NULL for
-- an empty value; raises 22P02 for a text that is no number.
CREATE OR REPLACE FUNCTION silva.coordinate_param(p_text text)
    RETURNS numeric
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT replace(replace(silva.text_param(p_text), ' ', ''), ',', '.')::numeric
$$;

-- The lower and upper bound of a range parameter "lower~upper" ("0~30",
-- "14~999999"); NULL bounds for an empty one.
CREATE OR REPLACE FUNCTION silva.range_param(p_text text, p_part integer)
    RETURNS numeric
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE WHEN v ~ '^[0-9]+([.,][0-9]+)?$' THEN replace(v, ',', '.')::numeric END
      FROM (SELECT btrim(split_part(coalesce(p_text, ''), '~', p_part)) AS v) t
$$;

-- Whether the user may write data of the storage's organisation.
CREATE OR REPLACE FUNCTION silva.user_has_storage(p_user integer, p_storage_id integer)
    RETURNS boolean
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce((SELECT silva.user_has_organization(p_user, s.organization_id)
                       FROM silva.storages s WHERE s.storage_id = p_storage_id), false)
$$;

-- Whether the user holds one of the group posts (by key).
CREATE OR REPLACE FUNCTION silva.user_has_group_post(p_user integer, p_group_posts integer[])
    RETURNS boolean
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT EXISTS (SELECT 1 FROM silva.user_group_posts g
                    WHERE g.user_id = p_user AND g.group_post_id = ANY (p_group_posts))
$$;

-- Storages of an owner type under a department: "0" the storages of the
-- department's organisations, "1" those of the department itself and below,
-- "2" the storages other organisations keep at the department's cutting areas
-- (a complex of services); anything else (or no department) every storage.
CREATE OR REPLACE FUNCTION silva.storages_of_owner(p_owner_type text, p_department_id integer)
    RETURNS integer[]
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_deps integer[];
    v_orgs integer[];
BEGIN
    IF p_department_id IS NULL OR coalesce(btrim(p_owner_type), '') NOT IN ('0', '1', '2') THEN
        RETURN NULL;
    END IF;
    v_deps := silva.department_subtree(p_department_id);
    v_orgs := ARRAY(SELECT DISTINCT d.organization_id FROM silva.departments d
                     WHERE d.department_id = ANY (v_deps) AND d.organization_id IS NOT NULL);
    RETURN CASE btrim(p_owner_type)
        WHEN '0' THEN ARRAY(SELECT s.storage_id FROM silva.storages s WHERE s.organization_id = ANY (v_orgs))
        WHEN '1' THEN ARRAY(SELECT s.storage_id FROM silva.storages s WHERE s.department_id = ANY (v_deps))
        ELSE ARRAY(SELECT s.storage_id FROM silva.storages s
                     JOIN silva.cutting_areas ca ON ca.cutting_area_id = s.cutting_area_id
                    WHERE ca.department_id = ANY (v_deps) AND NOT s.organization_id = ANY (v_orgs))
    END;
END
$$;

-- --- nomenclature -----------------------------------------------------------------

-- A kind of wood with the names of its attributes and its diameter group.
CREATE OR REPLACE VIEW silva.v_nomenclature_info AS
SELECT n.nomenclature_id, n.full_name::text AS nomenclature_name,
       n.wood_group_type_id, g.short_name::text AS wood_group_type_name, g.parent_id AS wood_group_parent_id,
       n.wood_class_id, c.short_name::text AS wood_class_name, c.wood_product_category_id,
       coalesce(n.determining_volume_metod_id, c.determining_volume_metod_id) AS determining_volume_metod_id,
       n.length_id, l.short_name::text AS length_name, l.length_value,
       n.wood_diam_id, dm.short_name::text AS wood_diam_name, dm.value_diam,
       (SELECT dg.wooddiam_group_id FROM silva.wooddiam_groups dg
         WHERE dm.value_diam BETWEEN coalesce(dg.diam_min, 0) AND coalesce(dg.diam_max, 999999)
           AND (dg.diam_min IS NOT NULL OR dg.diam_max IS NOT NULL)
         ORDER BY dg.wooddiam_group_id LIMIT 1) AS wooddiam_group_id,
       n.wood_sort_id, ws.short_name::text AS wood_sort_name
  FROM silva.nomenclature n
  JOIN silva.wood_group_types g ON g.wood_group_type_id = n.wood_group_type_id
  JOIN silva.wood_classes c ON c.wood_class_id = n.wood_class_id
  LEFT JOIN silva.lengths l ON l.length_id = n.length_id
  LEFT JOIN silva.wood_diams dm ON dm.wood_diam_id = n.wood_diam_id
  LEFT JOIN silva.wood_sorts ws ON ws.wood_sort_id = n.wood_sort_id;

-- --- storages -----------------------------------------------------------------

-- The storage list. Parameters as the list sends them: token; two unused;
-- responsible employee; storage type; activity kind; opening date from, to;
-- state ("true", "false", NULL or "-1" for both); unused; cutting areas (a
-- list); forest quarter; taxation unit; owner type with department (see
-- storages_of_owner); wood document; department level (the client's, unused).
CREATE OR REPLACE FUNCTION silva.storages_get(p_token text, p_unused2 text, p_unused3 text, p_employee_id text,
                                              p_storage_type_id text, p_activity_kind_id text, p_date_from text,
                                              p_date_to text, p_is_work text, p_unused10 text,
                                              p_cutting_areas text, p_quarter text, p_outlined text,
                                              p_owner_type text, p_department_id text, p_wooddoc_id text,
                                              p_level text)
    RETURNS TABLE (
        storage_id                           integer,
        full_name                            text,
        short_name                           text,
        organization_id                      integer,
        organization_name                    text,
        department_id                        integer,
        department_name                      text,
        address_storage                      text,
        is_work                              boolean,
        storage_type_id                      integer,
        storage_type_name                    text,
        storage_code                         text,
        activity_kind_id                     integer,
        activity_kind_name                   text,
        quarter                              text,
        outlined                             text,
        cutting_area_id                      integer,
        wooddoc_id                           integer,
        wooddoc_type_id                      integer,
        geo_latitude                         text,
        geo_longitude                        text,
        date_on                              date,
        date_off                             date,
        is_wood_radiation                    boolean,
        fio_wood_use                         text,
        storage_status_id                    smallint,
        date_expected_balance                timestamp(0),
        balances_operations_storages_main_id integer,
        mol_names                            text
    )
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_scope   integer[] := silva.storages_of_owner(p_owner_type, silva.key_value(p_department_id));
    v_areas   integer[] := silva.key_list(p_cutting_areas);
    v_from    date := silva.date_value(p_date_from);
    v_to      date := silva.date_value(p_date_to);
    v_work    boolean := silva.bool_param(p_is_work);
    v_emp     integer := silva.key_value(p_employee_id);
    v_type    integer := silva.key_value(p_storage_type_id);
    v_kind    integer := silva.key_value(p_activity_kind_id);
    v_wooddoc integer := silva.key_value(p_wooddoc_id);
    v_quarter text := silva.text_param(p_quarter);
    v_outl    text := silva.text_param(p_outlined);
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY
    SELECT s.storage_id, s.full_name::text, s.short_name::text, s.organization_id, o.short_name::text,
           s.department_id, d.short_name::text, s.address::text, s.is_work, s.storage_type_id,
           st.short_name::text, st.storage_code::text, s.activity_kind_id, ak.short_name::text,
           s.quarter::text, s.outlined::text, s.cutting_area_id, ca.wooddoc_id, wd.wooddoc_type_id,
           s.geo_latitude::text, s.geo_longitude::text, s.date_on, s.date_off, s.is_wood_radiation,
           s.fio_wood_use::text, s.storage_status_id, s.date_expected_balance, bm.balances_operations_storages_main_id,
           (SELECT string_agg(e.last_name || ' ' || left(e.first_name, 1) || '.' || left(e.middle_name, 1) || '.', ', '
                              ORDER BY e.last_name)
              FROM silva.storage_employees se JOIN silva.employees e ON e.employee_id = se.employee_id
             WHERE se.storage_id = s.storage_id AND se.is_work)
      FROM silva.storages s
      JOIN silva.organizations o ON o.organization_id = s.organization_id
      JOIN silva.storage_types st ON st.storage_type_id = s.storage_type_id
      LEFT JOIN silva.departments d ON d.department_id = s.department_id
      LEFT JOIN silva.activity_kinds ak ON ak.activity_kind_id = s.activity_kind_id
      LEFT JOIN silva.cutting_areas ca ON ca.cutting_area_id = s.cutting_area_id
      LEFT JOIN silva.wooddocs wd ON wd.wooddoc_id = ca.wooddoc_id
      LEFT JOIN silva.balances_operations_storages_main bm
             ON bm.storage_id = s.storage_id AND bm.balances_operations_storages_main_status_id = 1
     WHERE (v_scope IS NULL OR s.storage_id = ANY (v_scope))
       AND (v_areas IS NULL OR s.cutting_area_id = ANY (v_areas))
       AND (v_from IS NULL OR s.date_on >= v_from)
       AND (v_to IS NULL OR s.date_on <= v_to)
       AND (v_work IS NULL OR s.is_work = v_work)
       AND (v_type IS NULL OR s.storage_type_id = v_type)
       AND (v_kind IS NULL OR s.activity_kind_id = v_kind)
       AND (v_quarter IS NULL OR s.quarter = v_quarter)
       AND (v_outl IS NULL OR s.outlined = v_outl)
       AND (v_wooddoc IS NULL OR ca.wooddoc_id = v_wooddoc)
       AND (v_emp IS NULL OR EXISTS (SELECT 1 FROM silva.storage_employees se
                                      WHERE se.storage_id = s.storage_id AND se.employee_id = v_emp))
     ORDER BY o.short_name, s.full_name, s.storage_id;
END
$$;

-- The stock of one storage on a date, summed over every nomenclature: used
-- where only "is there anything left" matters.
CREATE OR REPLACE FUNCTION silva.storage_has_stock(p_storage_id integer, p_date date)
    RETURNS boolean
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT EXISTS (
        SELECT 1 FROM silva.operations_storages o
         WHERE o.storage_id = p_storage_id AND o.date_operation <= p_date
         GROUP BY o.nomenclature_id
        HAVING sum(o.sign * o.volume_m3) <> 0 OR sum(o.sign * o.quantity_pcs) <> 0)
$$;

-- Saves a storage. p_record: the values joined by "~" in the card's order —
-- organisation, name, quarter, taxation unit, address, storage type, activity
-- kind, latitude, longitude, opening date, closing date, state, cutting area,
-- contamination flag, forest user, department, founding act type, number and
-- date; "NULL" for an empty value.
CREATE OR REPLACE FUNCTION silva.storages_set(p_id text, p_token text, p_record text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g         silva.guard_result := silva.guard(p_token, 'frmStorages', 'set', p_id, 'складов');
    v         text[] := string_to_array(coalesce(p_record, ''), '~');
    v_org     integer;
    v_name    text;
    v_type    integer;
    v_on      date;
    v_off     date;
    v_lat     numeric;
    v_lon     numeric;
    v_area    integer;
    v_act     integer;
    v_actdate date;
    v_rows    integer;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF array_length(v, 1) IS DISTINCT FROM 19 THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Неверный состав данных склада', g.id);
        RETURN;
    END IF;
    v_org := silva.key_value(v[1]);
    v_name := silva.text_param(v[2]);
    v_type := silva.key_value(v[6]);
    v_on := silva.date_value(v[10]);
    v_off := silva.date_value(v[11]);
    v_area := silva.key_value(v[13]);
    v_act := silva.key_value(v[17]);
    v_actdate := silva.date_value(v[19]);
    IF v_org IS NULL OR v_name IS NULL OR v_type IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502',
            'Не заполнены организация, наименование или вид склада', g.id);
        RETURN;
    END IF;
    IF NOT silva.user_has_organization(g.user_id, v_org)
       OR (g.id IS NOT NULL AND NOT silva.user_has_storage(g.user_id, g.id)) THEN
        RETURN QUERY SELECT * FROM silva.answer_other_organization(g.id);
        RETURN;
    END IF;
    BEGIN
        v_lat := silva.coordinate_param(v[8]);
        v_lon := silva.coordinate_param(v[9]);
    EXCEPTION WHEN data_exception THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22P02', 'Координаты склада должны быть числами', g.id);
        RETURN;
    END;
    IF v_off > DATE '1900-01-01' AND v_off < v_on THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22008', 'Дата закрытия не может быть меньше даты открытия!', g.id);
        RETURN;
    END IF;
    IF v_type = 12 AND (v_act IS NULL OR v_actdate IS NULL) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502',
            'Не указан документ основание для создания склада', g.id);
        RETURN;
    END IF;
    -- Closing is refused while wood is left on the closing day, whatever the
    -- client checked before.
    IF g.id IS NOT NULL AND v_off IS NOT NULL AND silva.storage_has_stock(g.id, v_off) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23514', 'На складе есть остатки. Закрытие склада запрещено.', g.id);
        RETURN;
    END IF;

    BEGIN
        IF g.id IS NULL THEN
            INSERT INTO silva.storages (organization_id, full_name, short_name, quarter, outlined, address,
                                        storage_type_id, activity_kind_id, geo_latitude, geo_longitude, date_on,
                                        date_off, is_work, cutting_area_id, is_wood_radiation, fio_wood_use,
                                        department_id)
            VALUES (v_org, v_name, left(v_name, 100), silva.text_param(v[3]), silva.text_param(v[4]),
                    silva.text_param(v[5]), v_type, silva.key_value(v[7]), v_lat, v_lon, v_on, v_off,
                    coalesce(silva.bool_param(v[12]), true), v_area, coalesce(silva.bool_param(v[14]), false),
                    silva.text_param(v[15]), silva.key_value(v[16]))
            RETURNING storage_id INTO g.id;
            v_rows := 1;
        ELSE
            UPDATE silva.storages s
               SET organization_id = v_org, full_name = v_name, short_name = left(v_name, 100),
                   quarter = silva.text_param(v[3]), outlined = silva.text_param(v[4]),
                   address = silva.text_param(v[5]), storage_type_id = v_type,
                   activity_kind_id = silva.key_value(v[7]), geo_latitude = v_lat, geo_longitude = v_lon,
                   date_on = v_on, date_off = v_off, is_work = coalesce(silva.bool_param(v[12]), true),
                   cutting_area_id = v_area, is_wood_radiation = coalesce(silva.bool_param(v[14]), false),
                   fio_wood_use = silva.text_param(v[15]), department_id = silva.key_value(v[16])
             WHERE s.storage_id = g.id;
            GET DIAGNOSTICS v_rows = ROW_COUNT;
        END IF;
        IF v_act IS NULL THEN
            DELETE FROM silva.storage_acts a WHERE a.storage_id = g.id;
        ELSIF v_rows > 0 THEN
            INSERT INTO silva.storage_acts (storage_id, organization_id, act_type_id, act_number, act_date)
            VALUES (g.id, v_org, v_act, silva.text_param(v[18]), v_actdate)
            ON CONFLICT (storage_id) DO UPDATE
               SET organization_id = excluded.organization_id, act_type_id = excluded.act_type_id,
                   act_number = excluded.act_number, act_date = excluded.act_date;
        END IF;
    EXCEPTION WHEN integrity_constraint_violation OR data_exception THEN
        DECLARE
            v_state  text;
            v_column text;
        BEGIN
            GET STACKED DIAGNOSTICS v_state = RETURNED_SQLSTATE, v_column = COLUMN_NAME;
            RETURN QUERY SELECT * FROM silva.answer_db_refusal(v_state, v_column, false, g.id);
            RETURN;
        END;
    END;
    RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
END
$$;

-- The analytics computed for a storage, removed.
CREATE OR REPLACE FUNCTION silva.storage_analytics_del(p_id text, p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g      silva.guard_result := silva.guard(p_token, 'frmStorages', 'delete', p_id, 'складов');
    v_rows integer;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF NOT silva.user_has_storage(g.user_id, g.id) THEN
        RETURN QUERY SELECT * FROM silva.answer_other_organization(g.id);
        RETURN;
    END IF;
    DELETE FROM silva.storage_analytics a WHERE a.storage_id = g.id;
    GET DIAGNOSTICS v_rows = ROW_COUNT;
    RETURN QUERY SELECT * FROM silva.answer_ok(v_rows, g.id);
END
$$;

-- Deletes a storage with its analytics, persons and founding act, in one
-- transaction: a storage that documents use is refused and keeps everything.
CREATE OR REPLACE FUNCTION silva.storages_del(p_id text, p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g      silva.guard_result := silva.guard(p_token, 'frmStorages', 'delete', p_id, 'складов');
    v_rows integer;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM silva.storages s WHERE s.storage_id = g.id) THEN
        RETURN QUERY SELECT * FROM silva.answer_not_found(g.id);
        RETURN;
    END IF;
    IF NOT silva.user_has_storage(g.user_id, g.id) THEN
        RETURN QUERY SELECT * FROM silva.answer_other_organization(g.id);
        RETURN;
    END IF;
    IF EXISTS (SELECT 1 FROM silva.docs_storages ds WHERE g.id IN (ds.storage_leave_id, ds.storage_posting_id)) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23503', 'По складу были проведены операции. Удаление невозможно.', g.id);
        RETURN;
    END IF;
    IF EXISTS (SELECT 1 FROM silva.storage_crash_docs c WHERE c.storage_id = g.id) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23503', 'К складу привязаны складские документы. Удаление невозможно.', g.id);
        RETURN;
    END IF;
    BEGIN
        DELETE FROM silva.storage_analytics a WHERE a.storage_id = g.id;
        DELETE FROM silva.storages s WHERE s.storage_id = g.id;
        GET DIAGNOSTICS v_rows = ROW_COUNT;
    EXCEPTION WHEN foreign_key_violation OR restrict_violation THEN
        -- The sub-transaction is rolled back: the analytics stay with the storage.
        RETURN QUERY SELECT * FROM silva.answer_in_use(g.id);
        RETURN;
    END;
    RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
END
$$;

-- Blocks every operation write on a storage under balance correction.
CREATE OR REPLACE FUNCTION silva.operations_storages_check_block()
    RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_name text;
BEGIN
    SELECT s.full_name INTO v_name
      FROM silva.storages s
     WHERE s.storage_status_id = 1
       AND s.storage_id IN (CASE WHEN TG_OP <> 'INSERT' THEN OLD.storage_id END,
                            CASE WHEN TG_OP <> 'DELETE' THEN NEW.storage_id END)
     LIMIT 1;
    IF v_name IS NOT NULL THEN
        RAISE EXCEPTION 'Склад "%" заблокирован для корректировки остатков. Складские операции недоступны.', v_name
            USING ERRCODE = 'P0001', HINT = 'storage_blocked';
    END IF;
    RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
END
$$;

CREATE OR REPLACE TRIGGER operations_storages_block
    BEFORE INSERT OR UPDATE OR DELETE ON silva.operations_storages
    FOR EACH ROW EXECUTE FUNCTION silva.operations_storages_check_block();

-- --- responsible persons -----------------------------------------------------------

-- The persons of a storage ("-1" for a new storage: none). SECURITY DEFINER
-- because a person may be an employee of a contractor, whom the caller's
-- reading of the employees does not show; it answers only for a storage of
-- the caller's organisations.
CREATE OR REPLACE FUNCTION silva.storage_employees_get(p_token text, p_storage_id text, p_unused3 text DEFAULT NULL,
                                                       p_unused4 text DEFAULT NULL, p_unused5 text DEFAULT NULL,
                                                       p_unused6 text DEFAULT NULL)
    RETURNS TABLE (
        storage_employee_id integer,
        storage_id          integer,
        employee_id         integer,
        full_name           text,
        short_name          text,
        post_id             integer,
        post_name           text,
        organization_id     integer,
        employee_organization_id integer,
        org_name            text,
        "isUchet"           boolean,
        "isOtpusk"          boolean,
        "isMol"             boolean,
        is_work             boolean,
        date_start          date,
        date_end            date
    )
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT se.storage_employee_id, se.storage_id, se.employee_id,
           btrim(e.last_name || ' ' || e.first_name || ' ' || e.middle_name),
           e.last_name || ' ' || left(e.first_name, 1) || '.' || left(e.middle_name, 1) || '.',
           e.post_id, p.short_name::text, se.organization_id, e.organization_id, o.short_name::text,
           se.is_uchet, se.is_otpusk, se.is_mol, se.is_work, se.date_start, se.date_end
      FROM silva.storage_employees se
      JOIN silva.employees e ON e.employee_id = se.employee_id
      JOIN silva.organizations o ON o.organization_id = e.organization_id
      LEFT JOIN silva.posts p ON p.post_id = e.post_id
     WHERE se.storage_id = silva.key_value(p_storage_id)
       AND silva.user_has_storage(silva.session_user_id(p_token), se.storage_id)
     ORDER BY e.last_name, se.storage_employee_id
$$;

-- Adds or changes a responsible person. p_record: storage, employee, is_work,
-- materially responsible, date_start, date_end ("NULL" when open), accounts,
-- releases; joined by "~". An employee of another organisation must be one
-- of a contractor of the storage's cutting area that fells and ships, and
-- may only account the stock.
CREATE OR REPLACE FUNCTION silva.storage_employees_set(p_id text, p_token text, p_record text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g         silva.guard_result := silva.guard(p_token, 'frmStorages', 'set', p_id, 'складов');
    v         text[] := string_to_array(coalesce(p_record, ''), '~');
    v_storage silva.storages;
    v_emp     silva.employees;
    v_mol     boolean;
    v_otpusk  boolean;
    v_start   date;
    v_end     date;
    v_rows    integer;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF array_length(v, 1) IS DISTINCT FROM 8 THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Неверный состав данных сотрудника склада', g.id);
        RETURN;
    END IF;
    SELECT * INTO v_storage FROM silva.storages s WHERE s.storage_id = silva.key_value(v[1]);
    SELECT * INTO v_emp FROM silva.employees e WHERE e.employee_id = silva.key_value(v[2]);
    IF v_storage.storage_id IS NULL OR v_emp.employee_id IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23503', 'Не указаны склад или сотрудник', g.id);
        RETURN;
    END IF;
    IF NOT silva.user_has_organization(g.user_id, v_storage.organization_id)
       OR (g.id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM silva.storage_employees se
                                              WHERE se.storage_employee_id = g.id
                                                AND se.storage_id = v_storage.storage_id)) THEN
        RETURN QUERY SELECT * FROM silva.answer_other_organization(g.id);
        RETURN;
    END IF;
    v_mol := coalesce(silva.bool_param(v[4]), false);
    v_otpusk := coalesce(silva.bool_param(v[8]), false);
    v_start := silva.date_value(v[5]);
    v_end := silva.date_value(v[6]);
    IF v_start IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502', 'Не указана дата назначения', g.id);
        RETURN;
    END IF;
    IF v_end < v_start THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22008', 'Дата завершения не может быть меньше даты назначения!', g.id);
        RETURN;
    END IF;
    IF EXISTS (SELECT 1 FROM silva.storage_employees se
                WHERE se.storage_id = v_storage.storage_id AND se.employee_id = v_emp.employee_id
                  AND se.storage_employee_id IS DISTINCT FROM g.id) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23505', 'Данный сотрудник уже был добавлен', g.id);
        RETURN;
    END IF;
    IF v_emp.organization_id <> v_storage.organization_id THEN
        IF NOT EXISTS (SELECT 1 FROM silva.cutting_area_organizations cao
                        WHERE cao.cutting_area_id = v_storage.cutting_area_id
                          AND cao.organization_id = v_emp.organization_id
                          AND cao.is_felling AND cao.is_shipping) THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('42501',
                'Сотрудник другой организации может быть назначен только на склад лесосеки, где она заготавливает и вывозит древесину', g.id);
            RETURN;
        END IF;
        IF v_mol OR v_otpusk THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('42501',
                'Сотрудник подрядной организации может только вести учёт продукции на складе', g.id);
            RETURN;
        END IF;
    END IF;

    IF g.id IS NULL THEN
        INSERT INTO silva.storage_employees (storage_id, organization_id, employee_id, is_work, is_mol, is_uchet,
                                             is_otpusk, date_start, date_end)
        VALUES (v_storage.storage_id, v_storage.organization_id, v_emp.employee_id,
                coalesce(silva.bool_param(v[3]), true), v_mol, coalesce(silva.bool_param(v[7]), false), v_otpusk,
                v_start, v_end)
        RETURNING storage_employee_id INTO g.id;
        v_rows := 1;
    ELSE
        UPDATE silva.storage_employees se
           SET employee_id = v_emp.employee_id, is_work = coalesce(silva.bool_param(v[3]), se.is_work),
               is_mol = v_mol, is_uchet = coalesce(silva.bool_param(v[7]), false), is_otpusk = v_otpusk,
               date_start = v_start, date_end = v_end
         WHERE se.storage_employee_id = g.id;
        GET DIAGNOSTICS v_rows = ROW_COUNT;
    END IF;
    RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
END
$$;

CREATE OR REPLACE FUNCTION silva.storage_employees_del(p_id text, p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g      silva.guard_result := silva.guard(p_token, 'frmStorages', 'delete', p_id, 'сотрудников склада');
    v_rows integer;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF NOT coalesce((SELECT silva.user_has_organization(g.user_id, se.organization_id)
                       FROM silva.storage_employees se WHERE se.storage_employee_id = g.id), true) THEN
        RETURN QUERY SELECT * FROM silva.answer_other_organization(g.id);
        RETURN;
    END IF;
    DELETE FROM silva.storage_employees se WHERE se.storage_employee_id = g.id;
    GET DIAGNOSTICS v_rows = ROW_COUNT;
    RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
END
$$;

-- --- breakdown documents --------------------------------------------------------

-- The documents linked to a breakdown storage ("0" for a new one: none).
CREATE OR REPLACE FUNCTION silva.storage_crash_doc_storage_get(p_token text, p_storage_id text)
    RETURNS TABLE (
        storage_id                     integer,
        doc_storage_id                 integer,
        number_doc                     text,
        date_doc                       date,
        organization_shipper_id        integer,
        shipper_name                   text,
        organization_trans_customer_id integer,
        machine_id                     integer,
        number_machine                 text,
        crash_datetime                 timestamp(3)
    )
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT c.storage_id, ds.doc_storage_id, ds.number_doc::text, ds.date_doc, ds.organization_shipper_id,
           o.short_name::text, ds.organization_trans_customer_id, ds.machine_id, ds.number_machine::text,
           c.crash_datetime
      FROM silva.storage_crash_docs c
      JOIN silva.docs_storages ds ON ds.doc_storage_id = c.doc_storage_id
      LEFT JOIN silva.organizations o ON o.organization_id = ds.organization_shipper_id
     WHERE silva.session_user_id(p_token) IS NOT NULL
       AND c.storage_id = silva.key_value(p_storage_id)
     ORDER BY c.crash_datetime, ds.doc_storage_id
$$;

-- Documents a breakdown storage may link: the shipper's documents up to the
-- breakdown day, not linked to any breakdown storage yet nor among p_linked
-- (keys joined by "~"); number and plate narrow by their beginning.
CREATE OR REPLACE FUNCTION silva.storage_crash_doc_storage_find(p_token text, p_crash_datetime text, p_shipper_id text,
                                                                p_number_doc text, p_number_machine text,
                                                                p_trans_customer_id text, p_machine_id text,
                                                                p_linked text)
    RETURNS TABLE (
        doc_storage_id                 integer,
        number_doc                     text,
        date_doc                       date,
        organization_shipper_id        integer,
        shipper_name                   text,
        organization_trans_customer_id integer,
        machine_id                     integer,
        number_machine                 text,
        crash_datetime                 timestamp(3)
    )
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_shipper integer := silva.key_value(p_shipper_id);
    v_day     date := silva.date_value(left(silva.text_param(p_crash_datetime), 10));
    v_linked  integer[] := coalesce(silva.key_list(p_linked), '{}');
    v_number  text := silva.text_param(p_number_doc);
    v_plate   text := silva.text_param(p_number_machine);
    v_cust    integer := silva.key_value(p_trans_customer_id);
    v_machine integer := silva.key_value(p_machine_id);
BEGIN
    PERFORM silva.session_user_id(p_token);
    IF v_shipper IS NULL THEN
        RAISE EXCEPTION 'Поле "Грузоотправитель:" должно иметь значение.' USING ERRCODE = '22023';
    END IF;
    RETURN QUERY
    SELECT ds.doc_storage_id, ds.number_doc::text, ds.date_doc, ds.organization_shipper_id, o.short_name::text,
           ds.organization_trans_customer_id, ds.machine_id, ds.number_machine::text, NULL::timestamp(3)
      FROM silva.docs_storages ds
      LEFT JOIN silva.organizations o ON o.organization_id = ds.organization_shipper_id
     WHERE ds.organization_shipper_id = v_shipper
       AND (v_day IS NULL OR ds.date_doc <= v_day)
       AND NOT ds.doc_storage_id = ANY (v_linked)
       AND NOT EXISTS (SELECT 1 FROM silva.storage_crash_docs c WHERE c.doc_storage_id = ds.doc_storage_id)
       AND (v_number IS NULL OR ds.number_doc ILIKE replace(v_number, '%', '') || '%')
       AND (v_plate IS NULL OR ds.number_machine ILIKE replace(v_plate, '%', '') || '%')
       AND (v_cust IS NULL OR ds.organization_trans_customer_id = v_cust)
       AND (v_machine IS NULL OR ds.machine_id = v_machine)
     ORDER BY ds.date_doc DESC, ds.doc_storage_id DESC
     LIMIT 500;
END
$$;

-- Links documents to a breakdown storage, all in one transaction. A link
-- that exists already is kept as it is, so a card that repeats a save after
-- a lost answer sends the same batch without harm.
CREATE OR REPLACE FUNCTION silva.storage_crash_doc_storage_ins(p_token text, p_storage_id text, p_crash_datetime text,
                                                               p_doc_ids text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g      silva.guard_result := silva.guard(p_token, 'frmStorages', 'update', p_storage_id, 'складов');
    v_ids  integer[] := silva.key_list(p_doc_ids);
    v_when timestamp(3);
    v_org  integer;
    v_rows integer;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    SELECT s.organization_id INTO v_org FROM silva.storages s WHERE s.storage_id = g.id AND s.storage_type_id = 11;
    IF v_org IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23503', 'Документы привязываются только к складу на месте поломки ТС', g.id);
        RETURN;
    END IF;
    IF NOT silva.user_has_organization(g.user_id, v_org) THEN
        RETURN QUERY SELECT * FROM silva.answer_other_organization(g.id);
        RETURN;
    END IF;
    BEGIN
        v_when := btrim(silva.text_param(p_crash_datetime))::timestamp(3);
    EXCEPTION WHEN data_exception THEN
        v_when := NULL;
    END;
    IF v_when IS NULL OR v_ids IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502', 'Не указаны дата поломки или документы', g.id);
        RETURN;
    END IF;
    BEGIN
        INSERT INTO silva.storage_crash_docs (storage_id, organization_id, doc_storage_id, crash_datetime)
        SELECT g.id, v_org, d, v_when FROM unnest(v_ids) AS d
        ON CONFLICT (storage_id, doc_storage_id) DO NOTHING;
        -- Every link asked for is there now, those of an earlier attempt included.
        v_rows := array_length(v_ids, 1);
    EXCEPTION WHEN foreign_key_violation THEN
        RETURN QUERY SELECT * FROM silva.answer_db_refusal('23503', NULL, false, g.id);
        RETURN;
    END;
    RETURN QUERY SELECT * FROM silva.answer_ok(v_rows, g.id);
END
$$;

-- Unlinks one document. The last document of a storage that has persons
-- stays: the persons were assigned on the strength of it.
CREATE OR REPLACE FUNCTION silva.storage_crash_doc_storage_del(p_token text, p_storage_id text, p_doc_storage_id text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g      silva.guard_result := silva.guard(p_token, 'frmStorages', 'update', p_storage_id, 'складов');
    v_doc  integer := silva.key_value(p_doc_storage_id);
    v_rows integer;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF NOT silva.user_has_storage(g.user_id, g.id) THEN
        RETURN QUERY SELECT * FROM silva.answer_other_organization(g.id);
        RETURN;
    END IF;
    IF EXISTS (SELECT 1 FROM silva.storage_employees se WHERE se.storage_id = g.id)
       AND NOT EXISTS (SELECT 1 FROM silva.storage_crash_docs c
                        WHERE c.storage_id = g.id AND c.doc_storage_id IS DISTINCT FROM v_doc) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23503',
            'Последний документ склада, на который назначены сотрудники, отвязать нельзя', g.id);
        RETURN;
    END IF;
    DELETE FROM silva.storage_crash_docs c WHERE c.storage_id = g.id AND c.doc_storage_id = v_doc;
    GET DIAGNOSTICS v_rows = ROW_COUNT;
    RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
END
$$;

-- --- founding act, classifiers ------------------------------------------------------

-- Values of a classifier ("storage_act_type"); p_active true: only those in use.
-- The row gained the value's own code: the earlier shape is dropped first.
DROP FUNCTION IF EXISTS silva.classifier_value_get(text, boolean);
CREATE OR REPLACE FUNCTION silva.classifier_value_get(p_code text, p_active boolean DEFAULT NULL)
    RETURNS TABLE (classifier_value_id integer, full_name text, short_name text, is_active boolean,
                   classifier_value_code text)
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT c.classifier_value_id, c.full_name::text, c.short_name::text, c.is_active,
           c.classifier_value_code::text
      FROM silva.classifier_values c
     WHERE silva.session_user_id(current_setting('silva.token', true)) IS NOT NULL
       AND c.classifier_code = p_code
       AND (p_active IS NOT TRUE OR c.is_active)
     ORDER BY c.short_name, c.classifier_value_id
$$;

-- The founding act of a storage, for the request's session.
CREATE OR REPLACE FUNCTION silva.storage_act_get(p_storage_id text)
    RETURNS TABLE (act_id integer, act_type_id integer, act_type_name text, act_number text, act_date date)
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT a.storage_act_id, a.act_type_id, c.short_name::text, a.act_number::text, a.act_date
      FROM silva.storage_acts a
      JOIN silva.classifier_values c ON c.classifier_value_id = a.act_type_id
     WHERE silva.session_user_id(current_setting('silva.token', true)) IS NOT NULL
       AND a.storage_id = silva.key_value(p_storage_id)
$$;

-- --- wood documents, cutting areas, lookups -------------------------------------------

-- Wood documents are read by wooddocs_get of the wood documents package.

-- Cutting areas. Aliases for the filter: A the area, CAS a storage at it, W
-- its wood document. p_list: only these areas (a list), when given.
CREATE OR REPLACE FUNCTION silva.cutting_areas_get(p_token text, p_fields text, p_values text, p_operators text,
                                                   p_flag boolean DEFAULT NULL, p_list text DEFAULT NULL)
    RETURNS TABLE (
        cutting_area_id     integer,
        wooddoc_id          integer,
        organization_id     integer,
        department_id       integer,
        number_quarter      text,
        number_taxation     text,
        number_cutting_area text,
        full_name           text,
        number_wooddoc      text
    )
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY EXECUTE format(
        'SELECT DISTINCT A.cutting_area_id, A.wooddoc_id, A.organization_id, A.department_id,'
        '       A.number_quarter::text, A.number_taxation::text, A.number_cutting_area::text,'
        '       format(''кв. %%s, выд. %%s, № %%s'', A.number_quarter, A.number_taxation, A.number_cutting_area),'
        '       W.number_wooddoc::text'
        '  FROM silva.cutting_areas A'
        '  LEFT JOIN silva.wooddocs W ON W.wooddoc_id = A.wooddoc_id'
        '  LEFT JOIN silva.storages CAS ON CAS.cutting_area_id = A.cutting_area_id'
        ' WHERE (%s) AND ($1 IS NULL OR A.cutting_area_id = ANY ($1))'
        ' ORDER BY 5, 6, 7, 1%s',
        silva.filter_where(p_fields, p_values, p_operators), silva.filter_limit(p_fields, p_values, p_operators))
    USING silva.key_list(p_list);
EXCEPTION
    WHEN undefined_column OR undefined_table OR undefined_function OR datatype_mismatch
         OR invalid_text_representation OR invalid_datetime_format OR datetime_field_overflow THEN
        RAISE EXCEPTION '%', silva.filter_error(SQLSTATE, SQLERRM) USING ERRCODE = SQLSTATE;
END
$$;

-- The organisations working at a cutting area.
CREATE OR REPLACE FUNCTION silva.cutting_area_organizations_get(p_token text, p_cutting_area_id text)
    RETURNS TABLE (organization_id integer, organization_name text, is_felling boolean, is_shipping boolean)
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT c.organization_id, o.short_name::text, c.is_felling, c.is_shipping
      FROM silva.cutting_area_organizations c
      JOIN silva.organizations o ON o.organization_id = c.organization_id
     WHERE silva.session_user_id(p_token) IS NOT NULL
       AND c.cutting_area_id = silva.key_value(p_cutting_area_id)
     ORDER BY o.short_name
$$;

-- Departments within a department (a wood document's), for the card's
-- owner and department lists. Aliases as departments_by_level.
CREATE OR REPLACE FUNCTION silva.cmb_departments_strg_get(p_token text, p_fields text, p_values text, p_operators text,
                                                          p_flag boolean DEFAULT NULL, p_department_id text DEFAULT NULL)
    RETURNS SETOF silva.v_departments_list
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT * FROM silva.departments_by_level(p_token, p_fields, p_values, p_operators, 1, 4) d
     WHERE silva.key_value(p_department_id) IS NULL
        OR d.department_id = ANY (silva.department_subtree(silva.key_value(p_department_id)))
$$;

-- Employees who are responsible persons of storages, for the stock filters.
-- Aliases for the filter: A the employee, S the storage.
CREATE OR REPLACE FUNCTION silva.cmb_employees_get(p_token text, p_fields text, p_values text, p_operators text)
    RETURNS TABLE (employee_id integer, short_name text, full_name text, organization_id integer,
                   organization_name text, post_name text)
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY EXECUTE format(
        'SELECT DISTINCT A.employee_id,'
        '       (A.last_name || '' '' || left(A.first_name, 1) || ''.'' || left(A.middle_name, 1) || ''.'')::text,'
        '       btrim(A.last_name || '' '' || A.first_name || '' '' || A.middle_name)::text,'
        '       A.organization_id, o.short_name::text, p.short_name::text'
        '  FROM silva.employees A'
        '  JOIN silva.storage_employees se ON se.employee_id = A.employee_id'
        '  JOIN silva.storages S ON S.storage_id = se.storage_id'
        '  JOIN silva.organizations o ON o.organization_id = A.organization_id'
        '  LEFT JOIN silva.posts p ON p.post_id = A.post_id'
        ' WHERE NOT A.is_deleted AND (%s)'
        ' ORDER BY 2, 1%s',
        silva.filter_where(p_fields, p_values, p_operators), silva.filter_limit(p_fields, p_values, p_operators));
EXCEPTION
    WHEN undefined_column OR undefined_table OR undefined_function OR datatype_mismatch
         OR invalid_text_representation OR invalid_datetime_format OR datetime_field_overflow THEN
        RAISE EXCEPTION '%', silva.filter_error(SQLSTATE, SQLERRM) USING ERRCODE = SQLSTATE;
END
$$;

CREATE OR REPLACE FUNCTION silva.accounting_period_get(p_token text)
    RETURNS TABLE (accounting_period_id integer, full_name text, period_hours integer, code text)
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT a.accounting_period_id, a.full_name::text, a.period_hours, a.code::text
      FROM silva.accounting_periods a
     WHERE silva.session_user_id(p_token) IS NOT NULL
     ORDER BY a.period_hours
$$;

CREATE OR REPLACE FUNCTION silva.basis_making_changes_get(p_token text, p_unused2 text DEFAULT NULL,
                                                          p_unused3 text DEFAULT NULL, p_unused4 text DEFAULT NULL)
    RETURNS TABLE (basis_making_change_id integer, reason_id integer, full_name text, short_name text)
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT b.basis_making_change_id, b.basis_making_change_id, b.full_name::text, b.short_name::text
      FROM silva.basis_making_changes b
     WHERE silva.session_user_id(p_token) IS NOT NULL
     ORDER BY b.short_name
$$;

-- --- storage documents and operations ----------------------------------------------

-- The name of a storage for the documents that name it: a document moves
-- wood between organisations, and the receiver reads the sender's storage by
-- name although the storages' policy hides the sender's rows from him. Only
-- the name leaves this function.
CREATE OR REPLACE FUNCTION silva.storage_document_name(p_storage_id integer)
    RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT s.full_name::text FROM silva.storages s WHERE s.storage_id = p_storage_id
$$;

-- The lines of a document's specification: the operations shown for their
-- entries. A document sent to another organisation is specified by the
-- sender's operations, which the receiver does not read; he is told how many
-- there are for the documents he may see, and nothing for others.
CREATE OR REPLACE FUNCTION silva.storage_document_lines(p_doc_storage_id integer)
    RETURNS integer
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT count(*)::integer
      FROM silva.operations_storages op
      JOIN silva.docs_storages ds ON ds.doc_storage_id = op.doc_storage_id
     WHERE op.doc_storage_id = p_doc_storage_id
       AND op.operation_visible = 1
       AND (silva.may_see_organization((SELECT silva.session_scope()), ds.organization_id)
            OR silva.may_see_organization((SELECT silva.session_scope()), ds.organization_receiver_id))
$$;

-- The row of a storage document the lists show. diff_time is the hours from
-- the sending (print_time) to the delivery, or to now while the document is
-- on its way: 12 and more is late, below 0 a delivery recorded before the
-- sending; NULL for a document not sent. spec_cnt counts the shown lines of
-- the specification; is_accepted is the status (0 cancelled).
-- Dropped first: a release that changes a column's type or collation cannot
-- replace the view in place. What depends on it is made again below and in
-- the packages after this one.
DROP VIEW IF EXISTS silva.v_docs_storages CASCADE;
CREATE VIEW silva.v_docs_storages WITH (security_invoker = true) AS
SELECT ds.doc_storage_id, ds.doc_storage_type_id, t.short_name::text AS doc_storage_type_name,
       t.code_doc_storage::text AS code_doc_storage, ds.doc_storage_status_id, ds.number_doc::text AS number_doc,
       ds.date_doc, ds.storage_leave_id, silva.storage_document_name(ds.storage_leave_id) AS storage_leave_name,
       ds.storage_posting_id, silva.storage_document_name(ds.storage_posting_id) AS storage_posting_name,
       ds.organization_id, o.short_name::text AS organization_name,
       ds.organization_receiver_id, r.short_name::text AS organization_receiver_name, ds.organization_shipper_id,
       ds.organization_trans_customer_id, ds.machine_id, ds.number_machine::text AS number_machine, ds.wooddoc_id,
       (SELECT sum(op.volume_m3) FROM silva.operations_storages op
         WHERE op.doc_storage_id = ds.doc_storage_id AND op.storage_id = ds.storage_leave_id) AS volume_m3,
       ds.note::text AS note,
       ds.doc_storage_status_id AS is_accepted, st.full_name::text AS doc_storage_status_name,
       ds.delivery_status, ds.delivery_datetime, ds.print_time,
       CASE WHEN ds.print_time IS NOT NULL THEN
           round((extract(epoch FROM (CASE WHEN ds.delivery_status = 1
                                           THEN coalesce(ds.delivery_datetime, ds.print_time)
                                           ELSE localtimestamp END) - ds.print_time) / 3600)::numeric, 1)
       END AS diff_time,
       silva.storage_document_lines(ds.doc_storage_id) AS spec_cnt,
       ds.employee_id,
       (SELECT (e.last_name || ' ' || left(e.first_name, 1) || '.' || left(e.middle_name, 1) || '.')::text
          FROM silva.employees e WHERE e.employee_id = ds.employee_id) AS employee_name,
       ds.basis_document_type_id, ds.basis_document_number::text AS basis_document_number, ds.basis_document_date,
       ds.label_number::text AS label_number, ds.doc_storage_type_activity_id, ds.basis_making_changes_id,
       ds.basis_making_changes_number::text AS basis_making_changes_number, ds.basis_making_changes_date,
       ds.organization_consignee_id, ds.organization_consignee::text AS organization_consignee, ds.consignee_type,
       ds.date_create, ds.date_update
  FROM silva.docs_storages ds
  JOIN silva.doc_storage_types t ON t.doc_storage_type_id = ds.doc_storage_type_id
  LEFT JOIN silva.doc_storage_statuses st ON st.doc_storage_status_id = ds.doc_storage_status_id
  JOIN silva.organizations o ON o.organization_id = ds.organization_id
  LEFT JOIN silva.organizations r ON r.organization_id = ds.organization_receiver_id;

-- Storage documents through the filter. Aliases: A the document row of
-- v_docs_storages.
CREATE OR REPLACE FUNCTION silva.docs_storages_get(p_token text, p_fields text, p_values text, p_operators text)
    RETURNS SETOF silva.v_docs_storages
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY EXECUTE format(
        'SELECT A.* FROM silva.v_docs_storages A WHERE (%s) ORDER BY A.date_doc DESC, A.doc_storage_id DESC%s',
        silva.filter_where(p_fields, p_values, p_operators), silva.filter_limit(p_fields, p_values, p_operators));
EXCEPTION
    WHEN undefined_column OR undefined_table OR undefined_function OR datatype_mismatch
         OR invalid_text_representation OR invalid_datetime_format OR datetime_field_overflow THEN
        RAISE EXCEPTION '%', silva.filter_error(SQLSTATE, SQLERRM) USING ERRCODE = SQLSTATE;
END
$$;

-- The list function of an installation before the label and number rules
-- named those parameters as unused; a parameter keeps its name under CREATE
-- OR REPLACE, so that version goes first.
DO $$
BEGIN
    IF EXISTS (SELECT 1 FROM pg_proc p
                WHERE p.oid = to_regprocedure('silva.docs_storages_get(text, text, text, text, text, text, text, text, text, text)')
                  AND 'p_unused5' = ANY (p.proargnames)) THEN
        DROP FUNCTION silva.docs_storages_get(text, text, text, text, text, text, text, text, text, text);
    END IF;
END
$$;

-- The storage documents list. Parameters in order: token; owner type ("0"
-- owner of the storage, "1" department, "2" services on cutting areas, "-1"
-- any); department and its level; label number; document number; storage of
-- the operation ("0" none: the empty list that gives the columns); the
-- filter. A storage names the documents on either side of it. Without one,
-- a document or label number finds its documents wherever the caller may
-- read them; otherwise the owner type and department narrow the documents to
-- the storages they own, either side; a department at the head level (1)
-- narrows nothing. The row policies keep the rest to the caller's
-- organisations (sender or receiver). Aliases: ds the document row of
-- v_docs_storages, SL its storage of the operation.
CREATE OR REPLACE FUNCTION silva.docs_storages_get(p_token text, p_owner_type text, p_department_id text,
                                                   p_level text, p_label_number text, p_number_doc text,
                                                   p_storage_id text, p_fields text, p_values text, p_operators text)
    RETURNS SETOF silva.v_docs_storages
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_storage integer := silva.key_value(p_storage_id);
    v_label   text := nullif(upper(btrim(coalesce(p_label_number, ''))), '');
    v_number  text := nullif(upper(btrim(coalesce(p_number_doc, ''))), '');
    v_scope   integer[];
BEGIN
    PERFORM silva.session_user_id(p_token);
    IF v_storage IS NULL AND v_label IS NULL AND v_number IS NULL
       AND coalesce(btrim(p_level), '') IS DISTINCT FROM '1' THEN
        v_scope := silva.storages_of_owner(p_owner_type, silva.key_value(p_department_id));
    END IF;
    RETURN QUERY EXECUTE format(
        'SELECT ds.* FROM silva.v_docs_storages ds'
        '  LEFT JOIN silva.storages SL ON SL.storage_id = ds.storage_leave_id'
        ' WHERE (%s)'
        '   AND ($1 IS NULL OR $1 IN (ds.storage_leave_id, ds.storage_posting_id))'
        '   AND ($2 IS NULL OR ds.storage_leave_id = ANY ($2) OR ds.storage_posting_id = ANY ($2))'
        '   AND ($3 IS NULL OR upper(ds.number_doc) = $3)'
        '   AND ($4 IS NULL OR upper(ds.label_number) = $4'
        '        OR EXISTS (SELECT 1 FROM silva.operations_storages o'
        '                    WHERE o.doc_storage_id = ds.doc_storage_id AND upper(o.number_tag) = $4))'
        ' ORDER BY ds.date_doc DESC, ds.doc_storage_id DESC%s',
        silva.filter_where(p_fields, p_values, p_operators), silva.filter_limit(p_fields, p_values, p_operators))
    USING v_storage, v_scope, v_number, v_label;
EXCEPTION
    WHEN undefined_column OR undefined_table OR undefined_function OR datatype_mismatch
         OR invalid_text_representation OR invalid_datetime_format OR datetime_field_overflow THEN
        RAISE EXCEPTION '%', silva.filter_error(SQLSTATE, SQLERRM) USING ERRCODE = SQLSTATE;
END
$$;

-- The operations of a storage's documents (p_storage_id), or of one document
-- (p_doc_storage_id: the card's specification; "-1" none), with the
-- nomenclature they move and, for the card, the entry each belongs to.
-- Quantities and volumes are signed.
DROP FUNCTION IF EXISTS silva.operations_storages_get(text, text, text, text, text, text, text, text, text);
CREATE OR REPLACE FUNCTION silva.operations_storages_get(p_token text, p_unused2 text, p_doc_storage_id text,
                                                         p_unused4 text, p_storage_id text,
                                                         p_unused6 text DEFAULT NULL, p_unused7 text DEFAULT NULL,
                                                         p_unused8 text DEFAULT NULL, p_unused9 text DEFAULT NULL)
    RETURNS TABLE (
        operation_storage_id       bigint,
        doc_storage_id             integer,
        storage_id                 integer,
        date_operation             date,
        sign                       smallint,
        nomenclature_id            integer,
        nomenclature_name          text,
        wood_group_type_name       text,
        wood_class_name            text,
        length_name                text,
        wood_diam_name             text,
        quantity_pcs               numeric,
        volume_m3                  numeric,
        storage_name               text,
        date_storage               date,
        nomenclature_src_id        integer,
        nomenclature_src_name      text,
        consolidation_operation_id integer,
        rank                       integer,
        number_tag                 text,
        operation_visible          integer,
        transport_type             integer,
        length_value               numeric,
        diam_name                  text,
        sort_name                  text,
        storage_employee_id        integer,
        acceptance_status          integer
    )
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT o.operation_storage_id, o.doc_storage_id, o.storage_id, o.date_operation, o.sign, o.nomenclature_id,
           n.nomenclature_name, n.wood_group_type_name, n.wood_class_name, n.length_name, n.wood_diam_name,
           o.sign * o.quantity_pcs, o.sign * o.volume_m3, s.full_name::text, o.date_operation, o.nomenclature_id,
           n.nomenclature_name, o.consolidation_operation_id, o.rank, o.number_tag::text,
           o.operation_visible::integer, o.transport_type::integer, n.length_value::numeric, n.wood_diam_name,
           n.wood_sort_name, o.storage_employee_id, o.acceptance_status::integer
      FROM silva.operations_storages o
      JOIN silva.v_nomenclature_info n ON n.nomenclature_id = o.nomenclature_id
      JOIN silva.storages s ON s.storage_id = o.storage_id
     WHERE silva.session_user_id(p_token) IS NOT NULL
       AND CASE WHEN silva.key_value(p_doc_storage_id) IS NOT NULL OR btrim(coalesce(p_doc_storage_id, '')) = '-1'
                THEN o.doc_storage_id = silva.key_value(p_doc_storage_id)
                ELSE o.doc_storage_id IN (SELECT ds.doc_storage_id FROM silva.docs_storages ds
                                           WHERE silva.key_value(p_storage_id) IN (ds.storage_leave_id,
                                                                                   ds.storage_posting_id))
           END
     ORDER BY o.doc_storage_id, o.rank, o.consolidation_operation_id, o.operation_storage_id
$$;

-- The latest balance date of a storage that covers a date: a row when
-- documents of that date are closed.
CREATE OR REPLACE FUNCTION silva.check_balance_date_storages_get(p_token text, p_storage_id text, p_date text)
    RETURNS TABLE (storage_id integer, date_balance date)
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT b.storage_id, max(b.date_balance)
      FROM silva.balance_dates_storages b
     WHERE silva.session_user_id(p_token) IS NOT NULL
       AND b.storage_id = silva.key_value(p_storage_id)
     GROUP BY b.storage_id
    HAVING max(b.date_balance) >= coalesce(silva.date_value(p_date), DATE '1900-01-01')
$$;

-- Deletes a storage document with its operations. A document a storage
-- balance covers is closed, and a storage under correction takes no changes.
CREATE OR REPLACE FUNCTION silva.docs_storages_del(p_id text, p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g         silva.guard_result := silva.guard(p_token, 'frmDocsStorages', 'delete', p_id, 'складских документов');
    v_doc     silva.docs_storages;
    v_balance date;
    v_rows    integer;
    v_text    text;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    SELECT * INTO v_doc FROM silva.docs_storages ds WHERE ds.doc_storage_id = g.id;
    IF v_doc.doc_storage_id IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_not_found(g.id);
        RETURN;
    END IF;
    IF NOT silva.user_has_organization(g.user_id, v_doc.organization_id) THEN
        RETURN QUERY SELECT * FROM silva.answer_other_organization(g.id);
        RETURN;
    END IF;
    SELECT max(b.date_balance) INTO v_balance
      FROM silva.balance_dates_storages b
     WHERE b.storage_id IN (v_doc.storage_leave_id, v_doc.storage_posting_id);
    IF v_balance >= v_doc.date_doc THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('P0001',
            'Операция не может быть удалена. ' || chr(13) || chr(10) || to_char(v_balance, 'DD.MM.YYYY')
            || ' по складу проведён баланс. ', g.id);
        RETURN;
    END IF;
    BEGIN
        DELETE FROM silva.docs_storages ds WHERE ds.doc_storage_id = g.id;
        GET DIAGNOSTICS v_rows = ROW_COUNT;
    EXCEPTION
        WHEN foreign_key_violation OR restrict_violation THEN
            RETURN QUERY SELECT * FROM silva.answer_in_use(g.id);
            RETURN;
        WHEN raise_exception THEN
            GET STACKED DIAGNOSTICS v_text = MESSAGE_TEXT;
            RETURN QUERY SELECT * FROM silva.answer_refusal('P0001', v_text, g.id);
            RETURN;
    END;
    RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
END
$$;

-- --- stock ----------------------------------------------------------------------------

-- The stock on a date by storage and nomenclature, summed from the signed
-- operations up to that date. Parameters (texts, NULL when not set): token;
-- date (NULL: today); nomenclature keys (a list); storages (a list); storage
-- type; activity kind; diameter group; responsible employee; volume method;
-- species or species group; diameter range and length range ("lower~upper");
-- felling type; wood document; forest quarter; taxation unit; department;
-- scope (1 only the storages of type-2 wood documents, 0 all but those);
-- owner type (see storages_of_owner).
CREATE OR REPLACE FUNCTION silva.balances_storages_get(p_token text, p_date text, p_nomenclature text,
                                                       p_storages text, p_storage_type_id text,
                                                       p_activity_kind_id text, p_wooddiam_group_id text,
                                                       p_employee_id text, p_volume_metod_id text,
                                                       p_wood_group_type_id text, p_diam_range text,
                                                       p_length_range text, p_felling_type_id text,
                                                       p_wooddoc_id text, p_quarter text, p_outlined text,
                                                       p_department_id text, p_scope text, p_owner_type text)
    RETURNS SETOF silva.balances_storages_row
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_date     date := coalesce(silva.date_value(p_date), current_date);
    v_scope    integer[] := silva.storages_of_owner(p_owner_type, silva.key_value(p_department_id));
    v_storages integer[] := silva.key_list(p_storages);
    v_noms     integer[] := silva.key_list(p_nomenclature);
    v_type     integer := silva.key_value(p_storage_type_id);
    v_kind     integer := silva.key_value(p_activity_kind_id);
    v_dgroup   integer := silva.key_value(p_wooddiam_group_id);
    v_emp      integer := silva.key_value(p_employee_id);
    v_metod    integer := silva.key_value(p_volume_metod_id);
    v_species  integer := silva.key_value(p_wood_group_type_id);
    v_dlo      numeric := silva.range_param(p_diam_range, 1);
    v_dhi      numeric := silva.range_param(p_diam_range, 2);
    v_llo      numeric := silva.range_param(p_length_range, 1);
    v_lhi      numeric := silva.range_param(p_length_range, 2);
    v_felling  integer := silva.key_value(p_felling_type_id);
    v_wooddoc  integer := silva.key_value(p_wooddoc_id);
    v_quarter  text := silva.text_param(p_quarter);
    v_outl     text := silva.text_param(p_outlined);
    v_only     boolean := CASE silva.text_param(p_scope) WHEN '1' THEN true WHEN '0' THEN false END;
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY
    WITH st AS (
        SELECT s.storage_id, s.full_name, s.organization_id, s.storage_type_id
          FROM silva.storages s
          LEFT JOIN silva.cutting_areas ca ON ca.cutting_area_id = s.cutting_area_id
          LEFT JOIN silva.wooddocs wd ON wd.wooddoc_id = ca.wooddoc_id
         WHERE (v_scope IS NULL OR s.storage_id = ANY (v_scope))
           AND (v_storages IS NULL OR s.storage_id = ANY (v_storages))
           AND (v_type IS NULL OR s.storage_type_id = v_type)
           AND (v_kind IS NULL OR s.activity_kind_id = v_kind)
           AND (v_quarter IS NULL OR s.quarter = v_quarter)
           AND (v_outl IS NULL OR s.outlined = v_outl)
           AND (v_wooddoc IS NULL OR ca.wooddoc_id = v_wooddoc)
           AND (v_felling IS NULL OR wd.felling_type_id = v_felling)
           AND (v_only IS NULL OR (coalesce(wd.wooddoc_type_id, 0) = 2) = v_only)
           AND (v_emp IS NULL OR EXISTS (SELECT 1 FROM silva.storage_employees se
                                          WHERE se.storage_id = s.storage_id AND se.employee_id = v_emp))
    ), sums AS (
        SELECT o.storage_id, o.nomenclature_id, sum(o.sign * o.quantity_pcs) AS q, sum(o.sign * o.volume_m3) AS v
          FROM silva.operations_storages o
         WHERE o.storage_id IN (SELECT st.storage_id FROM st)
           AND o.date_operation <= v_date
           AND (v_noms IS NULL OR o.nomenclature_id = ANY (v_noms))
         GROUP BY o.storage_id, o.nomenclature_id
        HAVING sum(o.sign * o.volume_m3) <> 0 OR sum(o.sign * o.quantity_pcs) <> 0
    )
    SELECT st.storage_id, st.full_name::text, st.organization_id, org.short_name::text, t.short_name::text,
           n.nomenclature_id, n.nomenclature_name, n.wood_class_id, n.wood_class_name, n.wood_group_type_id,
           n.wood_group_type_name, n.length_id, n.length_name, n.wood_diam_id, n.wood_diam_name,
           n.wooddiam_group_id, n.wood_sort_id, n.wood_sort_name, n.wood_product_category_id,
           n.determining_volume_metod_id, sums.q, sums.v
      FROM sums
      JOIN st ON st.storage_id = sums.storage_id
      JOIN silva.organizations org ON org.organization_id = st.organization_id
      JOIN silva.storage_types t ON t.storage_type_id = st.storage_type_id
      JOIN silva.v_nomenclature_info n ON n.nomenclature_id = sums.nomenclature_id
     WHERE (v_dgroup IS NULL OR n.wooddiam_group_id = v_dgroup)
       AND (v_metod IS NULL OR n.determining_volume_metod_id = v_metod)
       AND (v_species IS NULL OR v_species IN (n.wood_group_type_id, n.wood_group_parent_id))
       AND (v_dlo IS NULL OR n.value_diam >= v_dlo)
       AND (v_dhi IS NULL OR n.value_diam <= v_dhi)
       AND (v_llo IS NULL OR n.length_value >= v_llo)
       AND (v_lhi IS NULL OR n.length_value <= v_lhi)
     ORDER BY org.short_name, st.full_name, n.wood_group_type_name, n.wood_class_name, n.length_value, n.value_diam;
END
$$;

-- The stock of balances_storages_get gathered by legal entity (level 2 and
-- below it: one row per organisation and nomenclature).
CREATE OR REPLACE FUNCTION silva.balances_storages_lvl2_get(p_token text, p_date text, p_nomenclature text,
                                                            p_storages text, p_storage_type_id text,
                                                            p_activity_kind_id text, p_wooddiam_group_id text,
                                                            p_employee_id text, p_volume_metod_id text,
                                                            p_wood_group_type_id text, p_diam_range text,
                                                            p_length_range text, p_felling_type_id text,
                                                            p_wooddoc_id text, p_quarter text, p_outlined text,
                                                            p_department_id text, p_scope text, p_owner_type text)
    RETURNS SETOF silva.balances_storages_row
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT NULL::integer, min(b.organization_name), b.organization_id, min(b.organization_name), NULL::text,
           b.nomenclature_id, min(b.nomenclature_name), min(b.wood_class_id), min(b.wood_class_name),
           min(b.wood_group_type_id), min(b.wood_group_type_name), min(b.length_id), min(b.length_name),
           min(b.wood_diam_id), min(b.wood_diam_name), min(b.wooddiam_group_id), min(b.wood_sort_id),
           min(b.wood_sort_name), min(b.wood_product_category_id), min(b.determining_volume_metod_id),
           sum(b.quantity_pcs), sum(b.volume_m3)
      FROM silva.balances_storages_get(p_token, p_date, p_nomenclature, p_storages, p_storage_type_id,
                                       p_activity_kind_id, p_wooddiam_group_id, p_employee_id, p_volume_metod_id,
                                       p_wood_group_type_id, p_diam_range, p_length_range, p_felling_type_id,
                                       p_wooddoc_id, p_quarter, p_outlined, p_department_id, p_scope,
                                       p_owner_type) b
     GROUP BY b.organization_id, b.nomenclature_id
     ORDER BY 2, 7
$$;

-- The stock gathered by regional association (levels 0 and 1): one row per
-- association and nomenclature, named after the association.
CREATE OR REPLACE FUNCTION silva.balances_storages_lvl1_get(p_token text, p_date text, p_nomenclature text,
                                                            p_storages text, p_storage_type_id text,
                                                            p_activity_kind_id text, p_wooddiam_group_id text,
                                                            p_employee_id text, p_volume_metod_id text,
                                                            p_wood_group_type_id text, p_diam_range text,
                                                            p_length_range text, p_felling_type_id text,
                                                            p_wooddoc_id text, p_quarter text, p_outlined text,
                                                            p_department_id text, p_scope text, p_owner_type text)
    RETURNS SETOF silva.balances_storages_row
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    WITH b AS (
        SELECT b.*,
               (SELECT d2.organization_id FROM silva.departments d
                  JOIN silva.departments d2 ON d2.department_id = CASE WHEN d.level_parent <= 2 THEN d.department_id
                                                                       ELSE d.parent_id END
                 WHERE d.organization_id = b.organization_id
                 ORDER BY d.level_parent LIMIT 1) AS region_id
          FROM silva.balances_storages_get(p_token, p_date, p_nomenclature, p_storages, p_storage_type_id,
                                           p_activity_kind_id, p_wooddiam_group_id, p_employee_id,
                                           p_volume_metod_id, p_wood_group_type_id, p_diam_range, p_length_range,
                                           p_felling_type_id, p_wooddoc_id, p_quarter, p_outlined,
                                           p_department_id, p_scope, p_owner_type) b
    )
    SELECT NULL::integer, min(o.short_name)::text, b.region_id, min(o.short_name)::text, NULL::text,
           b.nomenclature_id, min(b.nomenclature_name), min(b.wood_class_id), min(b.wood_class_name),
           min(b.wood_group_type_id), min(b.wood_group_type_name), min(b.length_id), min(b.length_name),
           min(b.wood_diam_id), min(b.wood_diam_name), min(b.wooddiam_group_id), min(b.wood_sort_id),
           min(b.wood_sort_name), min(b.wood_product_category_id), min(b.determining_volume_metod_id),
           sum(b.quantity_pcs), sum(b.volume_m3)
      FROM b
      LEFT JOIN silva.organizations o ON o.organization_id = b.region_id
     GROUP BY b.region_id, b.nomenclature_id
     ORDER BY 2, 7
$$;

-- --- balance corrections -------------------------------------------------------------

-- Opens a balance correction of a storage (p_id NULL, status 1), which
-- blocks the storage's operations, or ends one (p_id the correction, status
-- 3 cancelled, 2 carried out), which releases it; the storage changes in the
-- same transaction. p_fields names the values joined by "~" in p_values.
-- Only foresters, forest use engineers and system engineers (group posts
-- 33, 36, 37, 40) open or end a correction; the expected end lies one to
-- seven days ahead.
CREATE OR REPLACE FUNCTION silva.balances_operations_storages_main_set(p_id text, p_token text, p_fields text,
                                                                       p_values text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g         silva.guard_result := silva.guard(p_token, 'frmStorages', 'insert');
    v_names   text[] := string_to_array(coalesce(p_fields, ''), '~');
    v_values  text[] := string_to_array(coalesce(p_values, ''), '~');
    v         jsonb := '{}';
    v_storage silva.storages;
    v_status  integer;
    v_expect  date;
    v_main    silva.balances_operations_storages_main;
    v_rows    integer;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF NOT silva.key_empty(p_id) THEN
        g.id := silva.key_value(p_id);
        IF g.id IS NULL THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('22023', format('Неверный ключ записи: %s', p_id), NULL);
            RETURN;
        END IF;
    END IF;
    IF array_length(v_names, 1) IS DISTINCT FROM array_length(v_values, 1) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Число полей и значений не совпадает', g.id);
        RETURN;
    END IF;
    FOR i IN 1 .. coalesce(array_length(v_names, 1), 0) LOOP
        v := v || jsonb_build_object(lower(btrim(v_names[i])), silva.text_param(v_values[i]));
    END LOOP;
    IF NOT silva.user_has_group_post(g.user_id, ARRAY[33, 36, 37, 40]) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('42501',
            ' Выполнять операцию может Лесничий, Инженер по лесоспользованию, Иженер АСУП', g.id);
        RETURN;
    END IF;
    SELECT * INTO v_storage FROM silva.storages s WHERE s.storage_id = silva.key_value(v ->> 'storage_id');
    IF v_storage.storage_id IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23503', 'Не указан склад', g.id);
        RETURN;
    END IF;
    IF NOT silva.user_has_organization(g.user_id, v_storage.organization_id) THEN
        RETURN QUERY SELECT * FROM silva.answer_other_organization(g.id);
        RETURN;
    END IF;
    v_status := silva.key_value(v ->> 'balances_operations_storages_main_status_id');

    IF g.id IS NOT NULL THEN
        -- Ending an open correction of that storage.
        SELECT * INTO v_main FROM silva.balances_operations_storages_main m
         WHERE m.balances_operations_storages_main_id = g.id AND m.storage_id = v_storage.storage_id;
        IF v_main.balances_operations_storages_main_id IS NULL THEN
            RETURN QUERY SELECT * FROM silva.answer_not_found(g.id);
            RETURN;
        END IF;
        IF v_main.balances_operations_storages_main_status_id <> 1 OR v_status NOT IN (2, 3) OR v_status IS NULL THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Корректировка остатков по складу не открыта', g.id);
            RETURN;
        END IF;
        UPDATE silva.balances_operations_storages_main m
           SET balances_operations_storages_main_status_id = v_status
         WHERE m.balances_operations_storages_main_id = g.id;
        GET DIAGNOSTICS v_rows = ROW_COUNT;
        UPDATE silva.storages s SET storage_status_id = NULL, date_expected_balance = NULL
         WHERE s.storage_id = v_storage.storage_id;
        RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
        RETURN;
    END IF;

    IF v_status IS DISTINCT FROM 1 THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Новая корректировка открывается в состоянии 1', NULL);
        RETURN;
    END IF;
    IF v_storage.storage_status_id = 1 THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23505', 'Склад уже в режиме корректировки остатков', NULL);
        RETURN;
    END IF;
    IF silva.date_value(v ->> 'date_doc_reason') IS NULL OR silva.text_param(v ->> 'number_doc_reason') IS NULL
       OR silva.key_value(v ->> 'reason_id') IS NULL OR silva.key_value(v ->> 'employee_id') IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502',
            'Не заполнены дата и номер основания, причина или сотрудник', NULL);
        RETURN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM silva.storage_employees se
                    WHERE se.storage_id = v_storage.storage_id
                      AND se.employee_id = silva.key_value(v ->> 'employee_id')) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23503', 'Сотрудник не назначен на этот склад', NULL);
        RETURN;
    END IF;
    -- From 24 to 168 hours after today: tomorrow up to a week ahead.
    v_expect := silva.date_value(v ->> 'date_expected_balance');
    IF v_expect IS NULL OR v_expect < current_date + 1 OR v_expect > current_date + 7 THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22008',
            'Ожидаемая дата баланса должна быть не ранее чем через сутки и не позднее чем через семь суток', NULL);
        RETURN;
    END IF;
    BEGIN
        INSERT INTO silva.balances_operations_storages_main (storage_id, organization_id, employee_id,
                                                             number_doc_reason, date_doc_reason, reason_id,
                                                             date_expected_balance,
                                                             balances_operations_storages_main_status_id, user_id)
        VALUES (v_storage.storage_id, v_storage.organization_id, silva.key_value(v ->> 'employee_id'),
                silva.text_param(v ->> 'number_doc_reason'), silva.date_value(v ->> 'date_doc_reason'),
                silva.key_value(v ->> 'reason_id'), v_expect, 1, g.user_id)
        RETURNING balances_operations_storages_main_id INTO g.id;
        UPDATE silva.storages s SET storage_status_id = 1, date_expected_balance = v_expect
         WHERE s.storage_id = v_storage.storage_id;
    EXCEPTION WHEN integrity_constraint_violation THEN
        DECLARE
            v_state  text;
            v_column text;
        BEGIN
            GET STACKED DIAGNOSTICS v_state = RETURNED_SQLSTATE, v_column = COLUMN_NAME;
            RETURN QUERY SELECT * FROM silva.answer_db_refusal(v_state, v_column, false, g.id);
            RETURN;
        END;
    END;
    RETURN QUERY SELECT * FROM silva.answer_ok(1, g.id);
END
$$;

-- --- analytics ----------------------------------------------------------------------

-- Whether a condition of an analytic is one boolean expression over the
-- storage row S, and nothing else: no second statement, no comment that
-- hides the rest, no parenthesis closing the frame it is put in, no
-- sub-select or writing word, and no function but a few plain ones (a
-- function could write, whoever calls it). The condition is then tried once
-- on an empty storage row and must give a boolean. NULL when it is
-- acceptable, otherwise the reason in the user's words.
CREATE OR REPLACE FUNCTION silva.analytic_condition_problem(p_sql_where text)
    RETURNS text
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    c_frame constant text := 'SQL запрос должен быть одним условием над складом (S): ';
    v_bare  text;
    v_depth integer := 0;
    v_call  text;
    v_type  text;
BEGIN
    IF coalesce(btrim(p_sql_where), '') = '' THEN
        RETURN 'SQL запрос должен иметь значение';
    END IF;
    -- The text outside string literals: each literal stands as 0.
    v_bare := regexp_replace(p_sql_where, '''([^'']|'''')*''', '0', 'g');
    IF v_bare ~ '''' OR v_bare ~ '[;$"\\]' OR v_bare ~ '--' OR v_bare ~ '/\*' THEN
        RETURN c_frame || 'недопустимые символы';
    END IF;
    IF v_bare ~* '\m(select|insert|update|delete|with|into|from|copy|create|drop|alter|grant|revoke|truncate|execute|call|do|set|reset|lock|notify|listen|prepare|vacuum|analyze|union|returning|table|values)\M' THEN
        RETURN c_frame || 'вложенные запросы недопустимы';
    END IF;
    FOR v_call IN SELECT lower(m[1]) FROM regexp_matches(v_bare, '([A-Za-z_][A-Za-z0-9_.]*)\s*\(', 'g') AS m LOOP
        IF v_call NOT IN ('in', 'and', 'or', 'not', 'any', 'all', 'like', 'ilike', 'when', 'then', 'else', 'is',
                          'between', 'array', 'coalesce', 'nullif', 'lower', 'upper', 'btrim', 'trim', 'length',
                          'left', 'right', 'substr', 'substring', 'position', 'abs', 'round', 'date_part',
                          'extract', 'greatest', 'least') THEN
            RETURN c_frame || format('функция %s недопустима', v_call);
        END IF;
    END LOOP;
    FOR i IN 1 .. length(v_bare) LOOP
        IF substr(v_bare, i, 1) = '(' THEN
            v_depth := v_depth + 1;
        ELSIF substr(v_bare, i, 1) = ')' THEN
            v_depth := v_depth - 1;
            EXIT WHEN v_depth < 0;
        END IF;
    END LOOP;
    IF v_depth <> 0 THEN
        RETURN c_frame || 'скобки не сбалансированы';
    END IF;
    BEGIN
        EXECUTE format('SELECT pg_typeof((%s))::text FROM (SELECT 1) one LEFT JOIN silva.storages S ON false',
                       p_sql_where) INTO v_type;
    EXCEPTION WHEN OTHERS THEN
        RETURN c_frame || SQLERRM;
    END;
    IF v_type IS DISTINCT FROM 'boolean' THEN
        RETURN c_frame || 'выражение не логическое';
    END IF;
    RETURN NULL;
END
$$;

-- Analytics. Aliases for the filter: A the analytic, P its period.
CREATE OR REPLACE FUNCTION silva.analytics_for_storage_get(p_token text, p_fields text, p_values text, p_operators text)
    RETURNS TABLE (
        analytic_for_storage_id integer,
        full_name               text,
        short_name              text,
        code                    text,
        sql_where               text,
        accounting_period_id    integer,
        period_name             text
    )
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY EXECUTE format(
        'SELECT A.analytic_for_storage_id, A.full_name::text, A.short_name::text, A.code::text, A.sql_where,'
        '       A.accounting_period_id, P.full_name::text'
        '  FROM silva.analytics_for_storage A'
        '  JOIN silva.accounting_periods P ON P.accounting_period_id = A.accounting_period_id'
        ' WHERE (%s)'
        ' ORDER BY A.short_name, A.analytic_for_storage_id%s',
        silva.filter_where(p_fields, p_values, p_operators), silva.filter_limit(p_fields, p_values, p_operators));
EXCEPTION
    WHEN undefined_column OR undefined_table OR undefined_function OR datatype_mismatch
         OR invalid_text_representation OR invalid_datetime_format OR datetime_field_overflow THEN
        RAISE EXCEPTION '%', silva.filter_error(SQLSTATE, SQLERRM) USING ERRCODE = SQLSTATE;
END
$$;

-- Saves an analytic: the card's commit, a field list and a value list
-- joined by "~" (full_name, short_name, code, sql_where,
-- accounting_period_id in any order). The condition is checked here, so a
-- statement never reaches the table.
CREATE OR REPLACE FUNCTION silva.analytics_for_storage_set(p_id text, p_token text, p_fields text, p_values text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g         silva.guard_result := silva.guard(p_token, 'frmAnalyticsForStorage', 'set', p_id, 'аналитик складов');
    v_names   text[] := string_to_array(coalesce(p_fields, ''), '~');
    v_values  text[] := string_to_array(coalesce(p_values, ''), '~');
    v         jsonb := '{}';
    v_problem text;
    v_rows    integer;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF array_length(v_names, 1) IS DISTINCT FROM array_length(v_values, 1) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Число полей и значений не совпадает', g.id);
        RETURN;
    END IF;
    -- Taken as typed: a condition may begin or end with a quoted text.
    FOR i IN 1 .. coalesce(array_length(v_names, 1), 0) LOOP
        v := v || jsonb_build_object(lower(btrim(v_names[i])), nullif(nullif(btrim(v_values[i]), ''), 'NULL'));
    END LOOP;
    IF v ->> 'full_name' IS NULL OR v ->> 'short_name' IS NULL
       OR silva.key_value(v ->> 'accounting_period_id') IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502',
            'Не заполнены наименования или временной период аналитики', g.id);
        RETURN;
    END IF;
    IF length(v ->> 'code') > 20 THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22001', 'Код аналитики не длиннее 20 символов', g.id);
        RETURN;
    END IF;
    v_problem := silva.analytic_condition_problem(v ->> 'sql_where');
    IF v_problem IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('42601', v_problem, g.id);
        RETURN;
    END IF;
    BEGIN
        IF g.id IS NULL THEN
            INSERT INTO silva.analytics_for_storage (full_name, short_name, code, sql_where, accounting_period_id)
            VALUES (v ->> 'full_name', v ->> 'short_name', v ->> 'code', btrim(v ->> 'sql_where'),
                    silva.key_value(v ->> 'accounting_period_id'))
            RETURNING analytic_for_storage_id INTO g.id;
            v_rows := 1;
        ELSE
            UPDATE silva.analytics_for_storage a
               SET full_name = v ->> 'full_name', short_name = v ->> 'short_name', code = v ->> 'code',
                   sql_where = btrim(v ->> 'sql_where'), accounting_period_id = silva.key_value(v ->> 'accounting_period_id')
             WHERE a.analytic_for_storage_id = g.id;
            GET DIAGNOSTICS v_rows = ROW_COUNT;
        END IF;
    EXCEPTION WHEN integrity_constraint_violation OR data_exception THEN
        DECLARE
            v_state  text;
            v_column text;
        BEGIN
            GET STACKED DIAGNOSTICS v_state = RETURNED_SQLSTATE, v_column = COLUMN_NAME;
            RETURN QUERY SELECT * FROM silva.answer_db_refusal(v_state, v_column, false, g.id);
            RETURN;
        END;
    END;
    RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
END
$$;

CREATE OR REPLACE FUNCTION silva.analytics_for_storage_del(p_id text, p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT * FROM silva.guarded_delete(p_token, 'frmAnalyticsForStorage', p_id, 'silva.analytics_for_storage',
                                       'analytic_for_storage_id', 'аналитик складов')
$$;

-- The movement of each analytic's storages in a period: what came in, what
-- went out. The filter triple names S (the storage), A (the analytic) and O
-- (the operation: the period is "O.date_operation"). Each analytic's
-- condition runs here with the caller's rights in a read-only function, so
-- it reads only what the caller may and writes nothing, whatever it says;
-- its text was checked when it was saved, and is checked again here.
CREATE OR REPLACE FUNCTION silva.balances_storage_analytics_get(p_token text, p_fields text, p_values text,
                                                                p_operators text)
    RETURNS TABLE (
        analytic_for_storage_id integer,
        analytic_name           text,
        storage_id              integer,
        storage_name            text,
        organization_name       text,
        quantity_in             numeric,
        volume_in               numeric,
        quantity_out            numeric,
        volume_out              numeric
    )
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    a       record;
    v_where text := silva.filter_where(p_fields, p_values, p_operators);
BEGIN
    PERFORM silva.session_user_id(p_token);
    FOR a IN SELECT * FROM silva.analytics_for_storage x ORDER BY x.short_name, x.analytic_for_storage_id LOOP
        CONTINUE WHEN silva.analytic_condition_problem(a.sql_where) IS NOT NULL;
        BEGIN
            RETURN QUERY EXECUTE format(
                'SELECT A.analytic_for_storage_id, A.short_name::text, S.storage_id, S.full_name::text,'
                '       org.short_name::text,'
                '       sum(O.quantity_pcs) FILTER (WHERE O.sign > 0), sum(O.volume_m3) FILTER (WHERE O.sign > 0),'
                '       sum(O.quantity_pcs) FILTER (WHERE O.sign < 0), sum(O.volume_m3) FILTER (WHERE O.sign < 0)'
                '  FROM silva.storages S'
                '  JOIN silva.organizations org ON org.organization_id = S.organization_id'
                '  JOIN silva.analytics_for_storage A ON A.analytic_for_storage_id = $1'
                '  JOIN silva.operations_storages O ON O.storage_id = S.storage_id'
                ' WHERE (%s) AND (%s)'
                ' GROUP BY A.analytic_for_storage_id, A.short_name, S.storage_id, S.full_name, org.short_name'
                ' ORDER BY S.full_name',
                a.sql_where, v_where)
            USING a.analytic_for_storage_id;
        EXCEPTION WHEN data_exception THEN
            -- A condition that fails on the data of the day leaves its analytic out, not the
            -- whole list.
            RAISE WARNING 'analytic % left out: %', a.analytic_for_storage_id, SQLERRM;
        END;
    END LOOP;
EXCEPTION
    WHEN undefined_column OR undefined_table OR undefined_function OR datatype_mismatch
         OR invalid_text_representation OR invalid_datetime_format OR datetime_field_overflow THEN
        RAISE EXCEPTION '%', silva.filter_error(SQLSTATE, SQLERRM) USING ERRCODE = SQLSTATE;
END
$$;

RESET ROLE;
