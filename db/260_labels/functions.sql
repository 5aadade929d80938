-- Labels: the list and its counts, the registration, deletion and status
-- operations of number ranges, a label's history, and the suppliers' ranges.
--
-- A range operation is one statement over every label of the range: all of
-- them change or none does. Its refusals are answer rows (r_errcode,
-- r_errtext) written before anything changes.
SET ROLE silva_owner;

-- --- numbers and ranges ---------------------------------------------------------------

-- A label number as the client sends it (the digits): the number and its
-- length, or NULL for anything but 9 or 12 decimal digits.
CREATE OR REPLACE FUNCTION silva.label_number_value(p_text text, OUT r_number bigint, OUT r_length smallint)
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v text := btrim(coalesce(p_text, ''));
BEGIN
    IF v ~ '^([0-9]{9}|[0-9]{12})$' THEN
        r_number := v::bigint;
        r_length := length(v);
    END IF;
END
$$;

-- The most labels one range operation may write (the setting row).
CREATE OR REPLACE FUNCTION silva.label_max_range_size()
    RETURNS bigint
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce((SELECT CASE WHEN s.setting_value ~ '^[0-9]{1,9}$' THEN s.setting_value::bigint END
                       FROM silva.label_settings s
                      WHERE s.setting_name = 'max_range_size'), 100000)
$$;

-- A range "с" .. "по" of an operation, checked: both numbers of 9 or 12
-- digits and of one length, "с" not above "по", not more labels than the
-- setting allows. An empty "по" takes "с". r_error is the refusal's text, or
-- NULL when the range is sound.
CREATE OR REPLACE FUNCTION silva.label_range_value(p_from text, p_to text, OUT r_from bigint, OUT r_to bigint,
                                                   OUT r_length smallint, OUT r_error text)
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    f record;
    t record;
BEGIN
    SELECT * INTO f FROM silva.label_number_value(p_from);
    SELECT * INTO t FROM silva.label_number_value(CASE WHEN btrim(coalesce(p_to, '')) = '' THEN p_from ELSE p_to END);
    IF f.r_number IS NULL OR t.r_number IS NULL THEN
        r_error := 'Номер бирки должен состоять из 9 или 12 цифр.';
    ELSIF f.r_length <> t.r_length THEN
        r_error := 'Номера бирок диапазона должны быть одной длины: 9 или 12 цифр.';
    ELSIF f.r_number > t.r_number THEN
        r_error := 'Не корректно задан диапазон номеров бирок.';
    ELSIF t.r_number - f.r_number + 1 > silva.label_max_range_size() THEN
        r_error := format('Диапазон из %s бирок больше допустимого за одну операцию (%s). '
                          'Разделите его на несколько диапазонов.',
                          t.r_number - f.r_number + 1, silva.label_max_range_size());
    ELSE
        r_from := f.r_number;
        r_to := t.r_number;
        r_length := f.r_length;
    END IF;
END
$$;

-- A label number as the user reads it: its digits with the leading zeros.
CREATE OR REPLACE FUNCTION silva.label_number_text(p_number bigint, p_length smallint)
    RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT lpad(p_number::text, p_length, '0')
$$;

-- The department an organisation's labels are kept under when no user
-- places them: its highest department.
CREATE OR REPLACE FUNCTION silva.label_organization_department(p_organization_id integer)
    RETURNS integer
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT d.department_id
      FROM silva.departments d
     WHERE d.organization_id = p_organization_id AND NOT d.is_deleted
     ORDER BY d.level_parent, d.department_id
     LIMIT 1
$$;

-- The names of the users the session may see the labels of: the users of
-- its organisations (every user at the head level). SECURITY DEFINER: the
-- users view shows a clerk only himself, while his labels name the
-- colleagues they were given to.
CREATE OR REPLACE FUNCTION silva.label_user_names()
    RETURNS TABLE (user_id integer, user_name text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT u.user_id,
           coalesce(nullif(btrim(concat_ws(' ', e.last_name, e.first_name, e.middle_name)), ''), u.login)::text
      FROM silva_auth.user_accounts u
      LEFT JOIN silva.employees e ON e.employee_id = u.employee_id
     CROSS JOIN LATERAL silva.session_scope() s
     WHERE silva.may_see_organization(s, e.organization_id) OR u.user_id = s.user_id
$$;

-- --- the list --------------------------------------------------------------------------

-- The labels of the list's ten parameters, as far as the session may read
-- them (the table's policy): the department's tree (none for level 0 or
-- department 0), the responsible user, the storage document, the number
-- range ("с" alone finds one number), the status, and the day of the last
-- status between the dates (2015-01-01 and 2030-12-31 when not given).
CREATE OR REPLACE FUNCTION silva.labels_select(p_token text, p_department_id text, p_level text, p_user_id text,
                                               p_number_doc text, p_label_from text, p_label_to text,
                                               p_status_id text, p_date_from text, p_date_to text)
    RETURNS SETOF silva.labels
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_department integer := silva.key_value(p_department_id);
    v_level      integer := CASE WHEN btrim(coalesce(p_level, '')) ~ '^[0-9]$' THEN btrim(p_level)::integer END;
    v_from       bigint;
    v_to         bigint;
    v_length     smallint;
    v_error      text;
    v_tree       integer[];
BEGIN
    PERFORM silva.session_user_id(p_token);
    IF coalesce(btrim(p_label_from), '') <> '' OR coalesce(btrim(p_label_to), '') <> '' THEN
        IF coalesce(btrim(p_label_from), '') = '' THEN
            RAISE EXCEPTION 'Не корректно задан диапазон номеров бирок.' USING ERRCODE = '22023';
        END IF;
        SELECT r.r_from, r.r_to, r.r_length, r.r_error INTO v_from, v_to, v_length, v_error
          FROM silva.label_range_value(p_label_from, p_label_to) r;
        IF v_error IS NOT NULL THEN
            RAISE EXCEPTION '%', v_error USING ERRCODE = '22023';
        END IF;
    END IF;
    IF coalesce(v_level, 0) > 0 AND coalesce(v_department, 0) > 0 THEN
        v_tree := silva.department_subtree_ids(ARRAY[v_department]);
    END IF;
    RETURN QUERY
    SELECT l.*
      FROM silva.labels l
     WHERE (v_tree IS NULL OR l.department_id = ANY (v_tree))
       AND (silva.key_value(p_user_id) IS NULL OR l.user_id = silva.key_value(p_user_id))
       AND (coalesce(btrim(p_number_doc), '') = '' OR l.number_doc = btrim(p_number_doc))
       AND (v_from IS NULL OR (l.label_length = v_length AND l.label_number BETWEEN v_from AND v_to))
       AND (silva.key_value(p_status_id) IS NULL OR l.status_labels_id = silva.key_value(p_status_id))
       AND l.date_status BETWEEN coalesce(silva.date_value(p_date_from), date '2015-01-01')
                             AND coalesce(silva.date_value(p_date_to), date '2030-12-31');
END
$$;

CREATE OR REPLACE FUNCTION silva.labels_get(p_token text, p_department_id text, p_level text, p_user_id text,
                                            p_number_doc text, p_label_from text, p_label_to text,
                                            p_status_id text, p_date_from text, p_date_to text)
    RETURNS TABLE (
        labels_id           bigint,
        label_number        text,
        label_length        smallint,
        status_labels_id    integer,
        status_name         text,
        organization_id     integer,
        organization_name   text,
        department_id       integer,
        department_name     text,
        user_id             integer,
        user_name           text,
        label_supplier_id   integer,
        label_supplier_name text,
        number_doc          text,
        date_status         date,
        date_create         timestamp(0)
    )
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT l.labels_id, silva.label_number_text(l.label_number, l.label_length), l.label_length,
           l.status_labels_id, s.status_name::text, l.organization_id, o.short_name::text,
           l.department_id, d.short_name::text, l.user_id, n.user_name, l.label_supplier_id,
           ls.label_supplier_name::text, l.number_doc::text, l.date_status, l.date_create
      FROM silva.labels_select(p_token, p_department_id, p_level, p_user_id, p_number_doc, p_label_from,
                               p_label_to, p_status_id, p_date_from, p_date_to) l
      JOIN silva.status_labels s ON s.status_labels_id = l.status_labels_id
      LEFT JOIN silva.organizations o ON o.organization_id = l.organization_id
      LEFT JOIN silva.departments d ON d.department_id = l.department_id
      LEFT JOIN silva.label_suppliers ls ON ls.label_supplier_id = l.label_supplier_id
      LEFT JOIN silva.label_user_names() n ON n.user_id = l.user_id
     ORDER BY l.label_length, l.label_number
$$;

-- How many of the list's labels each organisation holds in each status.
CREATE OR REPLACE FUNCTION silva.labels_count_get(p_token text, p_department_id text, p_level text, p_user_id text,
                                                  p_number_doc text, p_label_from text, p_label_to text,
                                                  p_status_id text, p_date_from text, p_date_to text)
    RETURNS TABLE (
        organization_id   integer,
        organization_name text,
        status_labels_id  integer,
        status_name       text,
        label_count       bigint
    )
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT l.organization_id, o.short_name::text, l.status_labels_id, s.status_name::text, count(*)
      FROM silva.labels_select(p_token, p_department_id, p_level, p_user_id, p_number_doc, p_label_from,
                               p_label_to, p_status_id, p_date_from, p_date_to) l
      JOIN silva.status_labels s ON s.status_labels_id = l.status_labels_id
      LEFT JOIN silva.organizations o ON o.organization_id = l.organization_id
     GROUP BY l.organization_id, o.short_name, l.status_labels_id, s.status_name
     ORDER BY o.short_name, l.status_labels_id
$$;

-- The statuses. The filter names the columns without an alias.
CREATE OR REPLACE FUNCTION silva.status_labels_get(p_token text, p_fields text, p_values text, p_operators text)
    RETURNS TABLE (status_labels_id integer, status_name text, status_labels_code text)
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY EXECUTE format(
        'SELECT s.status_labels_id, s.status_name::text, s.status_labels_code::text'
        '  FROM silva.status_labels s'
        ' WHERE (%s)'
        ' ORDER BY s.status_labels_id',
        silva.filter_where(p_fields, p_values, p_operators));
END
$$;

-- --- range operations ------------------------------------------------------------------

-- Registers the labels "с" .. "по" of a supplier for an organisation, in
-- status 1. Refused whole when any number of the range is registered
-- already.
CREATE OR REPLACE FUNCTION silva.labels_ins(p_token text, p_organization_id text, p_supplier_id text,
                                            p_number_from text, p_number_to text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g          silva.guard_result := silva.guard(p_token, 'frmLabels', 'insert', NULL, 'бирок');
    v_org      integer := silva.key_value(p_organization_id);
    v_supplier integer := silva.key_value(p_supplier_id);
    v_range    record;
    v_taken    bigint;
    v_dep      integer;
    v_rows     integer;
BEGIN
    SELECT * INTO v_range FROM silva.label_range_value(p_number_from, p_number_to);
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF v_org IS NULL OR NOT EXISTS (SELECT 1 FROM silva.organizations o WHERE o.organization_id = v_org) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502', 'Поле "Лесопользователь" должно иметь значение.', NULL);
        RETURN;
    END IF;
    IF v_supplier IS NULL OR NOT EXISTS (SELECT 1 FROM silva.label_suppliers s WHERE s.label_supplier_id = v_supplier) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502', 'Поле "Поставщик бирок" должно иметь значение.', NULL);
        RETURN;
    END IF;
    IF v_range.r_error IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', v_range.r_error, NULL);
        RETURN;
    END IF;
    IF NOT silva.user_has_organization(g.user_id, v_org) THEN
        RETURN QUERY SELECT * FROM silva.answer_other_organization(NULL);
        RETURN;
    END IF;
    SELECT min(l.label_number) INTO v_taken
      FROM silva.labels l
     WHERE l.label_length = v_range.r_length AND l.label_number BETWEEN v_range.r_from AND v_range.r_to;
    IF v_taken IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23505',
            format('Бирка %s уже зарегистрирована: диапазон не зарегистрирован.',
                   silva.label_number_text(v_taken, v_range.r_length)), NULL);
        RETURN;
    END IF;
    -- Looked up once: a range may hold a hundred thousand labels.
    v_dep := silva.label_organization_department(v_org);
    BEGIN
        WITH added AS (
            INSERT INTO silva.labels (label_number, label_length, status_labels_id, organization_id, department_id,
                                      label_supplier_id, user_create_id)
            SELECT n, v_range.r_length, 1, v_org, v_dep, v_supplier, g.user_id
              FROM generate_series(v_range.r_from, v_range.r_to) AS n
            RETURNING labels_id, organization_id, department_id
        ), history AS (
            INSERT INTO silva.label_status_hist (labels_id, status_labels_id, organization_id, department_id,
                                                 user_create_id)
            SELECT a.labels_id, 1, a.organization_id, a.department_id, g.user_id FROM added a
            RETURNING labels_id
        )
        SELECT count(*), min(h.labels_id) INTO v_rows, g.id FROM history h;
    EXCEPTION WHEN unique_violation THEN
        -- Another registration of an overlapping range committed meanwhile.
        RETURN QUERY SELECT * FROM silva.answer_refusal('23505',
            'Часть номеров диапазона уже зарегистрирована: диапазон не зарегистрирован.', NULL);
        RETURN;
    END;
    -- The key answered is the range's first label.
    RETURN QUERY SELECT * FROM silva.answer_ok(v_rows, g.id);
END
$$;

-- How many labels of a range there are, each locked for the operation on
-- it, so that two operations on one range run one after the other.
CREATE OR REPLACE FUNCTION silva.label_range_lock(p_from bigint, p_to bigint, p_length smallint)
    RETURNS bigint
    LANGUAGE sql VOLATILE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT count(*)
      FROM (SELECT 1
              FROM silva.labels l
             WHERE l.label_length = p_length AND l.label_number BETWEEN p_from AND p_to
               FOR UPDATE) x
$$;

-- Deletes the labels "с" .. "по" of an organisation. Only when every number
-- of the range is a label of that organisation in status 1 (registered) or
-- 6 (reserved); otherwise nothing is deleted.
CREATE OR REPLACE FUNCTION silva.labels_del(p_token text, p_organization_id text, p_number_from text,
                                            p_number_to text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g       silva.guard_result := silva.guard(p_token, 'frmLabels', 'delete', p_organization_id, 'бирок');
    v_range record;
    v_bad   record;
    v_rows  integer;
BEGIN
    SELECT * INTO v_range FROM silva.label_range_value(p_number_from, p_number_to);
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF v_range.r_error IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', v_range.r_error, NULL);
        RETURN;
    END IF;
    IF NOT silva.user_has_organization(g.user_id, g.id) THEN
        RETURN QUERY SELECT * FROM silva.answer_other_organization(NULL);
        RETURN;
    END IF;
    IF silva.label_range_lock(v_range.r_from, v_range.r_to, v_range.r_length) <> v_range.r_to - v_range.r_from + 1 THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('P0002',
            'Не все бирки диапазона зарегистрированы: диапазон не удалён.', NULL);
        RETURN;
    END IF;
    SELECT l.label_number, l.label_length, l.organization_id, s.status_name INTO v_bad
      FROM silva.labels l
      JOIN silva.status_labels s ON s.status_labels_id = l.status_labels_id
     WHERE l.label_length = v_range.r_length AND l.label_number BETWEEN v_range.r_from AND v_range.r_to
       AND (l.status_labels_id NOT IN (1, 6) OR l.organization_id <> g.id)
     ORDER BY l.label_number
     LIMIT 1;
    IF FOUND THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23503',
            CASE WHEN v_bad.organization_id <> g.id
                 THEN format('Бирка %s принадлежит другой организации: диапазон не удалён.',
                             silva.label_number_text(v_bad.label_number, v_bad.label_length))
                 ELSE format('Бирка %s в статусе «%s»: удалить можно только зарегистрированные или '
                             'зарезервированные бирки. Диапазон не удалён.',
                             silva.label_number_text(v_bad.label_number, v_bad.label_length), v_bad.status_name)
            END, NULL);
        RETURN;
    END IF;
    DELETE FROM silva.labels l
     WHERE l.label_length = v_range.r_length AND l.label_number BETWEEN v_range.r_from AND v_range.r_to;
    GET DIAGNOSTICS v_rows = ROW_COUNT;
    -- The key answered is the organisation's, whose labels were deleted.
    RETURN QUERY SELECT * FROM silva.answer_ok(v_rows, g.id);
END
$$;

-- The statuses a label may come from for each target status: the
-- operations "Закрепить" (2), "Распределить" (3), "Зарезервировать" (6) and
-- "Аннулировать" (5).
CREATE OR REPLACE FUNCTION silva.label_status_sources(p_target integer)
    RETURNS integer[]
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE p_target
               WHEN 2 THEN ARRAY[1, 6]
               WHEN 3 THEN ARRAY[2, 6]
               WHEN 6 THEN ARRAY[2, 3]
               WHEN 5 THEN ARRAY[2, 3, 6]
           END
$$;

-- The operation that gives a label that status, as the operation dialog
-- names it.
CREATE OR REPLACE FUNCTION silva.label_operation_name(p_target integer)
    RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE p_target
               WHEN 2 THEN 'Закрепить'
               WHEN 3 THEN 'Распределить'
               WHEN 6 THEN 'Зарезервировать'
               WHEN 5 THEN 'Аннулировать'
           END
$$;

-- An operation on the labels "с" .. "по": every label of the range moves to
-- the target status, to the organisation and responsible user given (kept
-- when not given), and gets its status history row with the basis
-- document; or, when one label may not, none does.
CREATE OR REPLACE FUNCTION silva.labels_change_status(p_token text, p_status_id text, p_organization_id text,
                                                      p_user_id text, p_basedoc_type_id text,
                                                      p_basedoc_number text, p_basedoc_date text,
                                                      p_number_from text, p_number_to text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g          silva.guard_result := silva.guard(p_token);
    v_status   integer := silva.key_value(p_status_id);
    v_sources  integer[] := silva.label_status_sources(silva.key_value(p_status_id));
    v_org      integer := silva.key_value(p_organization_id);
    v_user     integer := silva.key_value(p_user_id);
    v_doc_type integer := silva.key_value(p_basedoc_type_id);
    v_doc_no   text := nullif(btrim(coalesce(p_basedoc_number, '')), '');
    v_doc_date date := silva.date_value(p_basedoc_date);
    v_range    record;
    v_dep      integer;
    v_bad      record;
    v_rows     integer;
BEGIN
    SELECT * INTO v_range FROM silva.label_range_value(p_number_from, p_number_to);
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF NOT silva.has_form_right(p_token, 'frmLabels', 2) THEN
        RETURN QUERY SELECT * FROM silva.answer_no_right('update', 'бирок', NULL);
        RETURN;
    END IF;
    IF v_sources IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Поле "Операция" должно иметь значение.', NULL);
        RETURN;
    END IF;
    IF v_range.r_error IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', v_range.r_error, NULL);
        RETURN;
    END IF;
    IF v_status = 2 AND v_org IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502',
            'Поле "Структурное подразделение" должно иметь значение.', NULL);
        RETURN;
    END IF;
    IF v_status = 5 AND (v_doc_type IS NULL OR v_doc_no IS NULL OR v_doc_date IS NULL) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502',
            'Для аннулирования бирок нужен документ-основание: тип, номер и дата.', NULL);
        RETURN;
    END IF;
    IF v_doc_type IS NOT NULL AND NOT EXISTS (SELECT 1 FROM silva.classifier_values c
                                               WHERE c.classifier_value_id = v_doc_type
                                                 AND c.classifier_code = 'label_status_basedoc_type') THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23503', 'Неизвестный тип документа-основания.', NULL);
        RETURN;
    END IF;
    IF v_org IS NOT NULL AND NOT silva.user_has_organization(g.user_id, v_org) THEN
        RETURN QUERY SELECT * FROM silva.answer_other_organization(NULL);
        RETURN;
    END IF;
    IF v_user IS NOT NULL THEN
        -- The responsible user works in the organisation the labels go to.
        SELECT e.department_id INTO v_dep
          FROM silva_auth.user_accounts u
          JOIN silva.employees e ON e.employee_id = u.employee_id
         WHERE u.user_id = v_user AND (v_org IS NULL OR e.organization_id = v_org);
        IF NOT FOUND THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('23503',
                'Ответственный сотрудник не работает в выбранной организации.', NULL);
            RETURN;
        END IF;
    END IF;
    IF silva.label_range_lock(v_range.r_from, v_range.r_to, v_range.r_length) <> v_range.r_to - v_range.r_from + 1 THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('P0002',
            'Не все бирки диапазона зарегистрированы: операция не выполнена.', NULL);
        RETURN;
    END IF;
    SELECT l.label_number, l.label_length, l.organization_id, s.status_name,
           NOT silva.user_has_organization(g.user_id, l.organization_id) AS foreign_label INTO v_bad
      FROM silva.labels l
      JOIN silva.status_labels s ON s.status_labels_id = l.status_labels_id
     WHERE l.label_length = v_range.r_length AND l.label_number BETWEEN v_range.r_from AND v_range.r_to
       AND (NOT l.status_labels_id = ANY (v_sources) OR NOT silva.user_has_organization(g.user_id, l.organization_id))
     ORDER BY l.label_number
     LIMIT 1;
    IF FOUND THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(CASE WHEN v_bad.foreign_label THEN '42501' ELSE '23514' END,
            CASE WHEN v_bad.foreign_label
                 THEN format('Бирка %s принадлежит другой организации: операция не выполнена.',
                             silva.label_number_text(v_bad.label_number, v_bad.label_length))
                 ELSE format('Бирка %s в статусе «%s»: операция «%s» для неё недопустима. Операция не выполнена.',
                             silva.label_number_text(v_bad.label_number, v_bad.label_length), v_bad.status_name,
                             silva.label_operation_name(v_status))
            END, NULL);
        RETURN;
    END IF;
    WITH changed AS (
        UPDATE silva.labels l
           SET status_labels_id = v_status,
               organization_id = coalesce(v_org, l.organization_id),
               department_id = CASE WHEN v_user IS NOT NULL THEN v_dep
                                    WHEN v_org IS NOT NULL AND v_org <> l.organization_id
                                    THEN silva.label_organization_department(v_org)
                                    ELSE l.department_id END,
               user_id = CASE WHEN v_user IS NOT NULL THEN v_user
                              WHEN v_org IS NOT NULL AND v_org <> l.organization_id THEN NULL
                              ELSE l.user_id END,
               date_status = current_date
         WHERE l.label_length = v_range.r_length AND l.label_number BETWEEN v_range.r_from AND v_range.r_to
        RETURNING l.labels_id, l.organization_id, l.department_id, l.user_id
    )
    , history AS (
        INSERT INTO silva.label_status_hist (labels_id, status_labels_id, organization_id, department_id, user_id,
                                             basedoc_type_id, basedoc_number, basedoc_date, user_create_id)
        SELECT c.labels_id, v_status, c.organization_id, c.department_id, c.user_id, v_doc_type, v_doc_no,
               v_doc_date, g.user_id
          FROM changed c
        RETURNING labels_id
    )
    SELECT count(*), min(h.labels_id) INTO v_rows, g.id FROM history h;
    -- The key answered is the range's first label.
    RETURN QUERY SELECT * FROM silva.answer_ok(v_rows, g.id);
END
$$;

-- --- a label's history -----------------------------------------------------------------

-- What was done with the label on storage documents, as far as the session
-- may read it.
CREATE OR REPLACE FUNCTION silva.label_operational_get(p_token text, p_labels_id text)
    RETURNS TABLE (
        label_operation_id bigint,
        labels_id          bigint,
        operation_name     text,
        date_operation     date,
        number_doc         text,
        doc_storage_id     integer,
        organization_id    integer,
        organization_name  text,
        user_create_name   text,
        date_create        timestamp(0)
    )
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT op.label_operation_id, op.labels_id, op.operation_name::text, op.date_operation, op.number_doc::text,
           op.doc_storage_id, op.organization_id, o.short_name::text, n.user_name, op.date_create
      FROM silva.label_operations op
      LEFT JOIN silva.organizations o ON o.organization_id = op.organization_id
      LEFT JOIN silva.label_user_names() n ON n.user_id = op.user_create_id
     WHERE silva.session_user_id(p_token) IS NOT NULL
       AND op.labels_id = silva.key_value(p_labels_id)
     ORDER BY op.date_operation, op.label_operation_id
$$;

-- The statuses the label was given: who, when, to whom, on which basis.
CREATE OR REPLACE FUNCTION silva.label_status_hist_get(p_token text, p_labels_id text)
    RETURNS TABLE (
        label_status_hist_id bigint,
        labels_id            bigint,
        status_labels_id     integer,
        status_name          text,
        organization_id      integer,
        organization_name    text,
        department_name      text,
        user_name            text,
        basedoc_type_name    text,
        basedoc_number       text,
        basedoc_date         date,
        user_create_name     text,
        date_create          timestamp(0)
    )
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT h.label_status_hist_id, h.labels_id, h.status_labels_id, s.status_name::text, h.organization_id,
           o.short_name::text, d.short_name::text, nu.user_name, c.short_name::text, h.basedoc_number::text,
           h.basedoc_date, nc.user_name, h.date_create
      FROM silva.label_status_hist h
      JOIN silva.status_labels s ON s.status_labels_id = h.status_labels_id
      LEFT JOIN silva.organizations o ON o.organization_id = h.organization_id
      LEFT JOIN silva.departments d ON d.department_id = h.department_id
      LEFT JOIN silva.classifier_values c ON c.classifier_value_id = h.basedoc_type_id
      LEFT JOIN silva.label_user_names() nu ON nu.user_id = h.user_id
      LEFT JOIN silva.label_user_names() nc ON nc.user_id = h.user_create_id
     WHERE silva.session_user_id(p_token) IS NOT NULL
       AND h.labels_id = silva.key_value(p_labels_id)
     ORDER BY h.date_create, h.label_status_hist_id
$$;

-- --- suppliers and their ranges --------------------------------------------------------

-- The suppliers (the two other parameters are sent empty and not used).
CREATE OR REPLACE FUNCTION silva.label_supplier_get(p_token text, p_unused1 text DEFAULT NULL,
                                                    p_unused2 text DEFAULT NULL)
    RETURNS TABLE (label_supplier_id integer, label_supplier_code text, label_supplier_name text,
                   label_supplier_is_act boolean)
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT s.label_supplier_id, s.label_supplier_code::text, s.label_supplier_name::text, s.label_supplier_is_act
      FROM silva.label_suppliers s
     WHERE silva.session_user_id(p_token) IS NOT NULL
     ORDER BY s.label_supplier_name, s.label_supplier_id
$$;

-- The suppliers' ranges. Aliases for the filter: lr the range, ls its
-- supplier ("Вхождение номера" asks "<number> between
-- lr.label_supplier_range_from and lr.label_supplier_range_to").
CREATE OR REPLACE FUNCTION silva.label_supplier_range_get(p_token text, p_fields text, p_values text,
                                                          p_operators text)
    RETURNS TABLE (
        label_supplier_range_id     integer,
        label_supplier_id           integer,
        label_supplier_code         text,
        label_supplier_name         text,
        label_supplier_is_act       boolean,
        label_supplier_range_from   bigint,
        label_supplier_range_to     bigint,
        label_supplier_range_is_act boolean
    )
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY EXECUTE format(
        'SELECT lr.label_supplier_range_id, lr.label_supplier_id, ls.label_supplier_code::text,'
        '       ls.label_supplier_name::text, ls.label_supplier_is_act, lr.label_supplier_range_from,'
        '       lr.label_supplier_range_to, lr.label_supplier_range_is_act'
        '  FROM silva.label_supplier_range lr'
        '  JOIN silva.label_suppliers ls ON ls.label_supplier_id = lr.label_supplier_id'
        ' WHERE (%s)'
        ' ORDER BY ls.label_supplier_name, lr.label_supplier_range_from',
        silva.filter_where(p_fields, p_values, p_operators));
EXCEPTION
    WHEN undefined_column OR undefined_table OR undefined_function OR datatype_mismatch
         OR invalid_text_representation OR invalid_datetime_format OR datetime_field_overflow THEN
        RAISE EXCEPTION '%', silva.filter_error(SQLSTATE, SQLERRM) USING ERRCODE = SQLSTATE;
END
$$;

-- Saves a supplier's range: the fields "label_supplier_id~
-- label_supplier_range_from~label_supplier_range_to~
-- label_supplier_range_is_act", and "~label_supplier_range_id" when an
-- existing range is changed; the values in that order (actuality 1 or 0).
CREATE OR REPLACE FUNCTION silva.label_supplier_range_set(p_token text, p_fields text, p_values text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v        jsonb := silva.save_field_map(p_fields, p_values,
                                           ARRAY['label_supplier_id', 'label_supplier_range_from',
                                                 'label_supplier_range_to', 'label_supplier_range_is_act',
                                                 'label_supplier_range_id'], true);
    g        silva.guard_result;
    v_supplier integer;
    v_from   text;
    v_to     text;
    v_act    boolean;
    v_rows   integer;
BEGIN
    g := silva.guard(p_token, 'frmLabelSupplierRange', 'set', v ->> 'label_supplier_range_id', 'диапазонов бирок');
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF v IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Неверный список полей диапазона', g.id);
        RETURN;
    END IF;
    v_supplier := silva.key_value(v ->> 'label_supplier_id');
    v_from := coalesce(v ->> 'label_supplier_range_from', '');
    v_to := coalesce(v ->> 'label_supplier_range_to', '');
    v_act := coalesce(v ->> 'label_supplier_range_is_act', '1') IN ('1', 'true', 'True', 't');
    IF v_supplier IS NULL OR NOT EXISTS (SELECT 1 FROM silva.label_suppliers s WHERE s.label_supplier_id = v_supplier) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502', 'Поле "Поставщик бирок" должно иметь значение.', g.id);
        RETURN;
    END IF;
    IF v_from !~ '^[0-9]{1,9}$' OR v_to !~ '^[0-9]{1,9}$' THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023',
            'Номера диапазона должны быть целыми числами не длиннее 9 цифр.', g.id);
        RETURN;
    END IF;
    IF v_from::bigint > v_to::bigint THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Не корректно задан диапазон номеров бирок.', g.id);
        RETURN;
    END IF;
    IF g.id IS NULL THEN
        INSERT INTO silva.label_supplier_range (label_supplier_id, label_supplier_range_from, label_supplier_range_to,
                                                label_supplier_range_is_act)
        VALUES (v_supplier, v_from::bigint, v_to::bigint, v_act)
        RETURNING label_supplier_range_id INTO g.id;
        v_rows := 1;
    ELSE
        UPDATE silva.label_supplier_range lr
           SET label_supplier_id = v_supplier, label_supplier_range_from = v_from::bigint,
               label_supplier_range_to = v_to::bigint, label_supplier_range_is_act = v_act
         WHERE lr.label_supplier_range_id = g.id;
        GET DIAGNOSTICS v_rows = ROW_COUNT;
    END IF;
    RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
END
$$;

CREATE OR REPLACE FUNCTION silva.label_supplier_range_del(p_token text, p_id text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT * FROM silva.guarded_delete(p_token, 'frmLabelSupplierRange', p_id, 'silva.label_supplier_range',
                                       'label_supplier_range_id', 'диапазонов бирок')
$$;

RESET ROLE;
