-- The organisation structure: the departments tree, the posts tree and the
-- employees, with their lists and saving functions.
--
-- The saving functions take what the client's saving call sends: the key
-- (NULL or "0" for a new row), the token, a field list and a value list, both
-- joined by "~". Only the fields listed change; an empty value is NULL, so a
-- move to the top of a tree sends "parent_id" with an empty value. Fields the
-- function does not know (shown columns such as organization_name) are left
-- alone.
SET ROLE silva_owner;

-- --- helpers ----------------------------------------------------------------------

DROP FUNCTION IF EXISTS silva.org_field_values(text, text);

-- A yes/no value as the client writes it ("true", "True", "1", "Да"); NULL
-- for anything else.
CREATE OR REPLACE FUNCTION silva.org_bool_value(p_text text)
    RETURNS boolean
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE lower(btrim(p_text))
               WHEN 'true' THEN true WHEN '1' THEN true WHEN 'да' THEN true WHEN 't' THEN true
               WHEN 'false' THEN false WHEN '0' THEN false WHEN 'нет' THEN false WHEN 'f' THEN false
           END
$$;

-- The user's department (through his employee) and its level.
CREATE OR REPLACE FUNCTION silva.user_department(p_user integer)
    RETURNS TABLE (department_id integer, level_parent smallint)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT d.department_id, d.level_parent
      FROM silva_auth.user_accounts u
      JOIN silva.employees e ON e.employee_id = u.employee_id
      JOIN silva.departments d ON d.department_id = e.department_id
     WHERE u.user_id = p_user
$$;

-- The departments a user keeps: the head level (a user of a first-level
-- department) every one; anyone else the departments of his organisation and
-- every department below them.
CREATE OR REPLACE FUNCTION silva.user_departments(p_user integer)
    RETURNS SETOF integer
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    WITH RECURSIVE head AS (
        SELECT EXISTS (SELECT 1 FROM silva.user_department(p_user) x WHERE x.level_parent = 1) AS all_rows
    ), tree AS (
        SELECT d.department_id
          FROM silva.departments d, head h
         WHERE h.all_rows
            OR d.organization_id = (SELECT e.organization_id
                                      FROM silva_auth.user_accounts u
                                      JOIN silva.employees e ON e.employee_id = u.employee_id
                                     WHERE u.user_id = p_user)
        -- UNION ends the walk even on a cycle of parents.
        UNION
        SELECT c.department_id
          FROM tree t
          JOIN silva.departments c ON c.parent_id = t.department_id
    )
    SELECT t.department_id FROM tree t
$$;

-- Whether the user may place rows at the top of the departments tree.
CREATE OR REPLACE FUNCTION silva.user_is_head(p_user integer)
    RETURNS boolean
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT EXISTS (SELECT 1 FROM silva.user_department(p_user) x WHERE x.level_parent = 1)
$$;

-- The keys of the subtree of p_root in a tree table (p_root included). The
-- table and its columns are written by the calling functions, never taken
-- from a request.
CREATE OR REPLACE FUNCTION silva.tree_subtree(p_table regclass, p_key text, p_root integer)
    RETURNS SETOF integer
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    RETURN QUERY EXECUTE format(
        'WITH RECURSIVE t(id) AS (SELECT $1 UNION SELECT c.%1$I FROM %2$s c JOIN t ON c.parent_id = t.id)'
        ' SELECT t.id FROM t', p_key, p_table) USING p_root;
END
$$;

-- --- departments --------------------------------------------------------------------

-- The keys of the given departments and of every department below them, as a
-- text of ids joined by commas: what the departments list limited to a
-- department's tree asks for (see filter_where). p_ids is a list of keys.
CREATE OR REPLACE FUNCTION silva.department_tree_subject_get(p_ids text)
    RETURNS text
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce(string_agg(s.id::text, ',' ORDER BY s.id), '')
      FROM (SELECT DISTINCT t.id
              FROM unnest(string_to_array(regexp_replace(coalesce(p_ids, ''), '[^0-9,]', '', 'g'), ',')) AS r(k)
             CROSS JOIN LATERAL silva.tree_subtree('silva.departments', 'department_id', nullif(r.k, '')::integer) AS t(id)
             WHERE r.k ~ '^[0-9]{1,9}$') s
$$;

-- The same as an array, for the condition the filter writes.
CREATE OR REPLACE FUNCTION silva.department_subtree_ids(p_ids integer[])
    RETURNS integer[]
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce(array_agg(DISTINCT t.id), '{}')
      FROM unnest(p_ids) AS r(k)
     CROSS JOIN LATERAL silva.tree_subtree('silva.departments', 'department_id', r.k) AS t(id)
$$;

-- The higher departments of a department, from the top down, as one text
-- ("РУП «Сильванор» / ГПЛХО «Северное»"): the label above a department's
-- card. Without a key, the department of the session's own user.
CREATE OR REPLACE FUNCTION silva.department_tree_get(p_department_id text DEFAULT NULL)
    RETURNS TABLE (department_id integer, dep_info text)
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    WITH RECURSIVE start AS (
        SELECT coalesce(silva.key_value(p_department_id),
                        (SELECT x.department_id FROM silva.user_department(silva.current_user_id()) x)) AS id
    ), up(id, parent_id, name, depth) AS (
        SELECT d.department_id, d.parent_id, d.short_name::text, 0
          FROM silva.departments d JOIN start s ON d.department_id = s.id
        UNION ALL
        SELECT p.department_id, p.parent_id, p.short_name::text, u.depth + 1
          FROM up u JOIN silva.departments p ON p.department_id = u.parent_id
         WHERE u.depth < 16
    )
    SELECT (SELECT s.id FROM start s),
           coalesce((SELECT string_agg(u.name, ' / ' ORDER BY u.depth DESC) FROM up u WHERE u.depth > 0), '')
$$;

-- Drop the first release's list: its row gains columns.
DROP FUNCTION IF EXISTS silva.departments_get(text, text, text, text);

-- The departments tree. Aliases for the filter: A the department, O its
-- organisation, P its parent. The whole tree: the department lookups of
-- every form read it.
CREATE OR REPLACE FUNCTION silva.departments_get(p_token text, p_fields text, p_values text, p_operators text)
    RETURNS TABLE (
        department_id     integer,
        parent_id         integer,
        organization_id   integer,
        full_name         text,
        short_name        text,
        department_code   varchar(20),
        level_parent      smallint,
        is_work           boolean,
        is_forest_owner   boolean,
        organization_name text,
        unp               varchar(9),
        is_blocked        boolean,
        parent_name       text,
        date_create       timestamp(0),
        date_update       timestamp(0)
    )
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY EXECUTE format(
        'SELECT a.department_id, a.parent_id, a.organization_id, a.full_name::text, a.short_name::text,'
        '       a.department_code, a.level_parent, a.is_work, a.is_forest_owner, o.short_name::text, o.unp,'
        '       o.is_blocked, p.short_name::text, a.date_create, a.date_update'
        '  FROM silva.departments a'
        '  LEFT JOIN silva.organizations o ON o.organization_id = a.organization_id'
        '  LEFT JOIN silva.departments p ON p.department_id = a.parent_id'
        ' WHERE NOT a.is_deleted AND (%s)'
        ' ORDER BY a.level_parent, a.short_name, a.department_id%s',
        silva.filter_where(p_fields, p_values, p_operators), silva.filter_limit(p_fields, p_values, p_operators));
EXCEPTION
    -- A filter naming a column the list does not have, or comparing a column
    -- with a value of another kind: said in the user's words.
    WHEN undefined_column OR undefined_table OR undefined_function OR datatype_mismatch
         OR invalid_text_representation OR invalid_datetime_format OR datetime_field_overflow THEN
        RAISE EXCEPTION '%', silva.filter_error(SQLSTATE, SQLERRM) USING ERRCODE = SQLSTATE;
END
$$;

-- The departments the session's user keeps (user_departments), for the
-- department lists of the other modes: a list limited to one department's
-- tree, a list without the user's permissions. p_flag is sent by the client
-- ("False" or NULL) and does not narrow the list further.
CREATE OR REPLACE FUNCTION silva.departments_logger_get(p_token text, p_fields text, p_values text,
                                                        p_operators text, p_flag boolean DEFAULT NULL)
    RETURNS TABLE (
        department_id     integer,
        parent_id         integer,
        organization_id   integer,
        full_name         text,
        short_name        text,
        department_code   varchar(20),
        level_parent      smallint,
        is_work           boolean,
        is_forest_owner   boolean,
        organization_name text,
        unp               varchar(9),
        is_blocked        boolean,
        parent_name       text,
        date_create       timestamp(0),
        date_update       timestamp(0)
    )
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT d.*
      FROM silva.departments_get(p_token, p_fields, p_values, p_operators) d
     WHERE d.department_id IN (SELECT silva.user_departments(silva.session_user_id(p_token)))
$$;

-- Saves a department (see the head of this file for the parameters). A
-- clerk writes only inside his own part of the tree: the row, and its new
-- parent, must be among his departments; only the head level places rows at
-- the top. A parent must be active and may not lie in the row's own subtree.
CREATE OR REPLACE FUNCTION silva.departments_set(p_id text, p_token text, p_fields text, p_values text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g        silva.guard_result := silva.guard(p_token, 'frmDepartments', 'set', p_id, 'подразделений');
    v        jsonb := silva.save_field_map(p_fields, p_values, p_trim => true);
    r        silva.departments%ROWTYPE;
    v_parent silva.departments%ROWTYPE;
    v_rows   integer;
    v_state  text;
    v_column text;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF v IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Число полей и значений не совпадает', g.id);
        RETURN;
    END IF;
    IF g.id IS NOT NULL THEN
        SELECT * INTO r FROM silva.departments d WHERE d.department_id = g.id AND NOT d.is_deleted;
        IF NOT FOUND THEN
            RETURN QUERY SELECT * FROM silva.answer_not_found(g.id);
            RETURN;
        END IF;
        IF r.department_id NOT IN (SELECT silva.user_departments(g.user_id)) THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('42501',
                'Недостаточно прав для изменения подразделений вне своей структуры', g.id);
            RETURN;
        END IF;
    ELSE
        r.is_work := true;
        r.is_forest_owner := false;
        r.is_deleted := false;
    END IF;

    -- The fields given, each checked before anything is written.
    IF v ? 'parent_id' THEN
        r.parent_id := silva.key_value(v ->> 'parent_id');
        IF v ->> 'parent_id' IS NOT NULL AND r.parent_id IS NULL AND v ->> 'parent_id' NOT IN ('-1', '0') THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Неверное вышестоящее подразделение', g.id);
            RETURN;
        END IF;
    END IF;
    IF v ? 'organization_id' THEN
        r.organization_id := silva.key_value(v ->> 'organization_id');
    END IF;
    IF v ? 'short_name' THEN
        r.short_name := btrim(v ->> 'short_name');
    END IF;
    IF v ? 'full_name' THEN
        r.full_name := btrim(v ->> 'full_name');
    END IF;
    IF v ? 'department_code' THEN
        r.department_code := v ->> 'department_code';
        IF r.department_code !~ '^[0-9]{1,20}$' THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('22023',
                'Код подразделения содержит только цифры, не более 20', g.id);
            RETURN;
        END IF;
    END IF;
    IF v ? 'level_parent' THEN
        IF coalesce(v ->> 'level_parent', '') !~ '^[1-4]$' THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Уровень подразделения: от 1 до 4', g.id);
            RETURN;
        END IF;
        r.level_parent := (v ->> 'level_parent')::smallint;
    END IF;
    IF v ? 'is_forest_owner' THEN
        r.is_forest_owner := coalesce(silva.org_bool_value(v ->> 'is_forest_owner'), false);
    END IF;
    IF v ? 'is_work' THEN
        r.is_work := coalesce(silva.org_bool_value(v ->> 'is_work'), true);
    END IF;

    IF coalesce(r.short_name, '') = '' THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502', 'Краткое наименование должно иметь значение', g.id);
        RETURN;
    END IF;
    r.full_name := coalesce(nullif(r.full_name, ''), r.short_name);

    -- A move to the top makes a first-level department; the first level
    -- moved under another department becomes the level below its parent.
    IF v ? 'parent_id' AND NOT v ? 'level_parent' THEN
        IF r.parent_id IS NULL THEN
            r.level_parent := 1;
        ELSIF r.level_parent = 1 THEN
            r.level_parent := least(4, (SELECT p.level_parent + 1 FROM silva.departments p
                                         WHERE p.department_id = r.parent_id));
        END IF;
    END IF;
    r.level_parent := coalesce(r.level_parent, CASE WHEN r.parent_id IS NULL THEN 1 ELSE 2 END);
    IF (r.level_parent = 1) <> (r.parent_id IS NULL) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023',
            'Подразделение первого уровня не имеет вышестоящего, а подразделение другого уровня должно его иметь', g.id);
        RETURN;
    END IF;

    IF r.parent_id IS NULL THEN
        IF (g.id IS NULL OR v ? 'parent_id') AND NOT silva.user_is_head(g.user_id) THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('42501',
                'Недостаточно прав для размещения подразделения на первом уровне', g.id);
            RETURN;
        END IF;
    ELSE
        SELECT * INTO v_parent FROM silva.departments d WHERE d.department_id = r.parent_id AND NOT d.is_deleted;
        IF NOT FOUND THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('23503', 'Вышестоящее подразделение не найдено', g.id);
            RETURN;
        END IF;
        IF g.id IS NOT NULL AND r.parent_id IN (SELECT silva.tree_subtree('silva.departments', 'department_id', g.id)) THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('22023',
                'Нельзя подчинить подразделение ему самому или его подчиненному подразделению', g.id);
            RETURN;
        END IF;
        IF NOT v_parent.is_work THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('22023',
                'Нельзя подчинить подразделение недействующему подразделению', g.id);
            RETURN;
        END IF;
        IF r.parent_id NOT IN (SELECT silva.user_departments(g.user_id)) THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('42501',
                'Недостаточно прав для изменения подразделений вне своей структуры', g.id);
            RETURN;
        END IF;
    END IF;
    IF r.organization_id IS NOT NULL AND (g.id IS NULL OR v ? 'organization_id')
       AND NOT silva.user_has_organization(g.user_id, r.organization_id)
       AND NOT silva.user_is_head(g.user_id) THEN
        RETURN QUERY SELECT * FROM silva.answer_other_organization(g.id);
        RETURN;
    END IF;
    IF g.id IS NOT NULL AND NOT r.is_work AND EXISTS (
        SELECT 1 FROM silva.departments c WHERE c.parent_id = g.id AND NOT c.is_deleted AND c.is_work) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23503',
            'Подразделение имеет действующие подчиненные подразделения', g.id);
        RETURN;
    END IF;

    BEGIN
        IF g.id IS NULL THEN
            INSERT INTO silva.departments (parent_id, organization_id, full_name, short_name, department_code,
                                           level_parent, is_work, is_forest_owner, user_create_id)
            VALUES (r.parent_id, r.organization_id, r.full_name, r.short_name, r.department_code,
                    r.level_parent, r.is_work, r.is_forest_owner, g.user_id)
            RETURNING departments.department_id INTO g.id;
            v_rows := 1;
        ELSE
            UPDATE silva.departments d
               SET parent_id = r.parent_id, organization_id = r.organization_id, full_name = r.full_name,
                   short_name = r.short_name, department_code = r.department_code,
                   level_parent = r.level_parent, is_work = r.is_work, is_forest_owner = r.is_forest_owner,
                   user_update_id = g.user_id, date_update = localtimestamp(0)
             WHERE d.department_id = g.id;
            GET DIAGNOSTICS v_rows = ROW_COUNT;
        END IF;
    EXCEPTION WHEN integrity_constraint_violation OR data_exception THEN
        GET STACKED DIAGNOSTICS v_state = RETURNED_SQLSTATE, v_column = COLUMN_NAME;
        RETURN QUERY SELECT * FROM silva.answer_db_refusal(v_state, v_column, false, g.id);
        RETURN;
    END;
    RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
END
$$;

-- Deletes a department of the clerk's own part of the tree. One that other
-- rows refer to (its subdivisions, employees, documents) is "in use": the
-- client then offers to mark it inactive.
CREATE OR REPLACE FUNCTION silva.departments_del(p_id text, p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g silva.guard_result := silva.guard(p_token, 'frmDepartments', 'delete', p_id, 'подразделений');
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF EXISTS (SELECT 1 FROM silva.departments d WHERE d.department_id = g.id)
       AND g.id NOT IN (SELECT silva.user_departments(g.user_id)) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('42501',
            'Недостаточно прав для изменения подразделений вне своей структуры', g.id);
        RETURN;
    END IF;
    RETURN QUERY SELECT * FROM silva.guarded_delete(p_token, 'frmDepartments', p_id, 'silva.departments',
                                                    'department_id', 'подразделений');
END
$$;

-- --- posts ------------------------------------------------------------------------------

-- The posts tree. Aliases for the filter: A the post, P its parent.
-- p_exists: only the posts some employee holds.
CREATE OR REPLACE FUNCTION silva.posts_get(p_token text, p_fields text, p_values text, p_operators text,
                                           p_exists boolean DEFAULT false)
    RETURNS TABLE (
        post_id     integer,
        parent_id   integer,
        full_name   text,
        short_name  text,
        code        varchar(20),
        date_block  date,
        parent_name text,
        date_create timestamp(0),
        date_update timestamp(0)
    )
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY EXECUTE format(
        'SELECT a.post_id, a.parent_id, a.full_name::text, a.short_name::text, a.code, a.date_block,'
        '       p.short_name::text, a.date_create, a.date_update'
        '  FROM silva.posts a'
        '  LEFT JOIN silva.posts p ON p.post_id = a.parent_id'
        ' WHERE (%s)%s'
        ' ORDER BY a.short_name, a.post_id%s',
        silva.filter_where(p_fields, p_values, p_operators),
        CASE WHEN coalesce(p_exists, false)
             THEN ' AND EXISTS (SELECT 1 FROM silva.employees e WHERE e.post_id = a.post_id)' ELSE '' END,
        silva.filter_limit(p_fields, p_values, p_operators));
EXCEPTION
    WHEN undefined_column OR undefined_table OR undefined_function OR datatype_mismatch
         OR invalid_text_representation OR invalid_datetime_format OR datetime_field_overflow THEN
        RAISE EXCEPTION '%', silva.filter_error(SQLSTATE, SQLERRM) USING ERRCODE = SQLSTATE;
END
$$;

-- Saves a post. A parent must not be blocked and may not lie in the post's
-- own subtree.
CREATE OR REPLACE FUNCTION silva.posts_set(p_id text, p_token text, p_fields text, p_values text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g        silva.guard_result := silva.guard(p_token, 'frmPosts', 'set', p_id, 'должностей');
    v        jsonb := silva.save_field_map(p_fields, p_values, p_trim => true);
    r        silva.posts%ROWTYPE;
    v_rows   integer;
    v_state  text;
    v_column text;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF v IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Число полей и значений не совпадает', g.id);
        RETURN;
    END IF;
    IF g.id IS NOT NULL THEN
        SELECT * INTO r FROM silva.posts p WHERE p.post_id = g.id;
        IF NOT FOUND THEN
            RETURN QUERY SELECT * FROM silva.answer_not_found(g.id);
            RETURN;
        END IF;
    END IF;
    IF v ? 'parent_id' THEN
        r.parent_id := silva.key_value(v ->> 'parent_id');
        IF v ->> 'parent_id' IS NOT NULL AND r.parent_id IS NULL AND v ->> 'parent_id' NOT IN ('-1', '0') THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Неверная вышестоящая должность', g.id);
            RETURN;
        END IF;
    END IF;
    IF v ? 'short_name' THEN
        r.short_name := btrim(v ->> 'short_name');
    END IF;
    IF v ? 'full_name' THEN
        r.full_name := btrim(v ->> 'full_name');
    END IF;
    IF v ? 'code' THEN
        r.code := v ->> 'code';
        IF r.code !~ '^[0-9]{1,20}$' THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Код должности содержит только цифры, не более 20', g.id);
            RETURN;
        END IF;
    END IF;
    IF v ? 'date_block' THEN
        r.date_block := silva.date_value(v ->> 'date_block');
        IF v ->> 'date_block' IS NOT NULL AND r.date_block IS NULL THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('22007', 'Неверная дата блокировки', g.id);
            RETURN;
        END IF;
    END IF;
    IF coalesce(r.short_name, '') = '' THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502', 'Краткое наименование должно иметь значение', g.id);
        RETURN;
    END IF;
    r.full_name := coalesce(nullif(r.full_name, ''), r.short_name);
    IF r.parent_id IS NOT NULL THEN
        IF NOT EXISTS (SELECT 1 FROM silva.posts p WHERE p.post_id = r.parent_id) THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('23503', 'Вышестоящая должность не найдена', g.id);
            RETURN;
        END IF;
        IF g.id IS NOT NULL AND r.parent_id IN (SELECT silva.tree_subtree('silva.posts', 'post_id', g.id)) THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('22023',
                'Нельзя подчинить должность ей самой или ее подчиненной должности', g.id);
            RETURN;
        END IF;
        IF EXISTS (SELECT 1 FROM silva.posts p WHERE p.post_id = r.parent_id AND p.date_block IS NOT NULL) THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('22023',
                'Нельзя подчинить должность заблокированной должности', g.id);
            RETURN;
        END IF;
    END IF;
    BEGIN
        IF g.id IS NULL THEN
            INSERT INTO silva.posts (parent_id, full_name, short_name, code, date_block, user_create_id)
            VALUES (r.parent_id, r.full_name, r.short_name, r.code, r.date_block, g.user_id)
            RETURNING posts.post_id INTO g.id;
            v_rows := 1;
        ELSE
            UPDATE silva.posts p
               SET parent_id = r.parent_id, full_name = r.full_name, short_name = r.short_name, code = r.code,
                   date_block = r.date_block, user_update_id = g.user_id, date_update = localtimestamp(0)
             WHERE p.post_id = g.id;
            GET DIAGNOSTICS v_rows = ROW_COUNT;
        END IF;
    EXCEPTION WHEN integrity_constraint_violation OR data_exception THEN
        GET STACKED DIAGNOSTICS v_state = RETURNED_SQLSTATE, v_column = COLUMN_NAME;
        RETURN QUERY SELECT * FROM silva.answer_db_refusal(v_state, v_column, false, g.id);
        RETURN;
    END;
    RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
END
$$;

CREATE OR REPLACE FUNCTION silva.posts_del(p_id text, p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT * FROM silva.guarded_delete(p_token, 'frmPosts', p_id, 'silva.posts', 'post_id', 'должностей')
$$;

-- --- employees --------------------------------------------------------------------------

-- The employees the session may see (the table's row policy). Aliases for
-- the filter: A the employee, O the organisation, P the post. p_id_org, when
-- given, is a list of organisation keys ("4,5") that limits the list; the two
-- texts after it are sent by the client and do not narrow the list.
CREATE OR REPLACE FUNCTION silva.employees_get(p_token text, p_fields text, p_values text, p_operators text,
                                               p_id_org text DEFAULT NULL, p_reserved text DEFAULT NULL,
                                               p_mode text DEFAULT NULL)
    RETURNS TABLE (
        employee_id       integer,
        last_name         text,
        first_name        text,
        middle_name       text,
        fio               text,
        tab_number        varchar(10),
        organization_id   integer,
        organization_name text,
        dep_info          text,
        department_id     integer,
        post_id           integer,
        post_name         text,
        date_recruitment  date,
        date_dismissal    date,
        date_create       timestamp(0),
        date_update       timestamp(0)
    )
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_orgs integer[];
BEGIN
    PERFORM silva.session_user_id(p_token);
    IF coalesce(btrim(p_id_org), '') NOT IN ('', '-1') THEN
        IF btrim(p_id_org, ' ()') !~ '^[0-9]{1,9}(\s*,\s*[0-9]{1,9})*$' THEN
            RAISE EXCEPTION 'Фильтр: неверный список организаций' USING ERRCODE = '22023';
        END IF;
        v_orgs := string_to_array(regexp_replace(p_id_org, '[^0-9,]', '', 'g'), ',')::integer[];
    END IF;
    RETURN QUERY EXECUTE format(
        'SELECT a.employee_id, a.last_name::text, a.first_name::text, a.middle_name::text,'
        '       btrim(concat_ws('' '', a.last_name, a.first_name, a.middle_name)), a.tab_number,'
        '       a.organization_id, o.short_name::text,'
        '       (SELECT t.dep_info FROM silva.department_tree_get(d.department_id::text) t),'
        '       a.department_id, a.post_id, p.short_name::text, a.date_recruitment, a.date_dismissal,'
        '       a.date_create, a.date_update'
        '  FROM silva.employees a'
        '  JOIN silva.organizations o ON o.organization_id = a.organization_id'
        '  LEFT JOIN silva.posts p ON p.post_id = a.post_id'
        '  LEFT JOIN LATERAL (SELECT x.department_id FROM silva.departments x'
        '                      WHERE x.organization_id = a.organization_id AND NOT x.is_deleted'
        '                      ORDER BY x.level_parent, x.department_id LIMIT 1) d ON true'
        ' WHERE NOT a.is_deleted AND ($1 IS NULL OR a.organization_id = ANY ($1)) AND (%s)'
        ' ORDER BY a.last_name, a.first_name, a.middle_name, a.employee_id%s',
        silva.filter_where(p_fields, p_values, p_operators), silva.filter_limit(p_fields, p_values, p_operators))
        USING v_orgs;
EXCEPTION
    WHEN undefined_column OR undefined_table OR undefined_function OR datatype_mismatch
         OR invalid_text_representation OR invalid_datetime_format OR datetime_field_overflow THEN
        RAISE EXCEPTION '%', silva.filter_error(SQLSTATE, SQLERRM) USING ERRCODE = SQLSTATE;
END
$$;

-- Saves an employee of one of the clerk's organisations (the old one and the
-- new one when it changes).
CREATE OR REPLACE FUNCTION silva.employees_set(p_id text, p_token text, p_fields text, p_values text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g        silva.guard_result := silva.guard(p_token, 'frmEmployees', 'set', p_id, 'сотрудников');
    v        jsonb := silva.save_field_map(p_fields, p_values, p_trim => true);
    r        silva.employees%ROWTYPE;
    v_rows   integer;
    v_state  text;
    v_column text;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF v IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Число полей и значений не совпадает', g.id);
        RETURN;
    END IF;
    IF g.id IS NOT NULL THEN
        SELECT * INTO r FROM silva.employees e WHERE e.employee_id = g.id AND NOT e.is_deleted;
        IF NOT FOUND THEN
            RETURN QUERY SELECT * FROM silva.answer_not_found(g.id);
            RETURN;
        END IF;
        IF NOT silva.user_has_organization(g.user_id, r.organization_id) THEN
            RETURN QUERY SELECT * FROM silva.answer_other_organization(g.id);
            RETURN;
        END IF;
    ELSE
        r.is_deleted := false;
        r.first_name := '';
        r.middle_name := '';
    END IF;
    IF v ? 'last_name' THEN
        r.last_name := btrim(v ->> 'last_name');
    END IF;
    IF v ? 'first_name' THEN
        r.first_name := coalesce(btrim(v ->> 'first_name'), '');
    END IF;
    IF v ? 'middle_name' THEN
        r.middle_name := coalesce(btrim(v ->> 'middle_name'), '');
    END IF;
    IF v ? 'tab_number' THEN
        r.tab_number := v ->> 'tab_number';
        IF r.tab_number !~ '^[А-Яа-яЁё0-9]{1,10}$' THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('22023',
                'Табельный номер содержит только русские буквы и цифры, не более 10', g.id);
            RETURN;
        END IF;
    END IF;
    IF v ? 'organization_id' THEN
        r.organization_id := silva.key_value(v ->> 'organization_id');
    END IF;
    IF v ? 'post_id' THEN
        r.post_id := silva.key_value(v ->> 'post_id');
    END IF;
    IF v ? 'department_id' THEN
        r.department_id := silva.key_value(v ->> 'department_id');
    END IF;
    IF v ? 'date_recruitment' THEN
        r.date_recruitment := silva.date_value(v ->> 'date_recruitment');
    END IF;
    IF v ? 'date_dismissal' THEN
        r.date_dismissal := silva.date_value(v ->> 'date_dismissal');
        IF v ->> 'date_dismissal' IS NOT NULL AND r.date_dismissal IS NULL THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('22007', 'Неверная дата увольнения', g.id);
            RETURN;
        END IF;
    END IF;
    IF coalesce(r.last_name, '') = '' OR r.organization_id IS NULL OR r.post_id IS NULL OR r.date_recruitment IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502',
            'Фамилия, организация, должность и дата приема должны иметь значение', g.id);
        RETURN;
    END IF;
    IF r.date_dismissal < r.date_recruitment THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22007', 'Дата увольнения раньше даты приема', g.id);
        RETURN;
    END IF;
    IF NOT silva.user_has_organization(g.user_id, r.organization_id) THEN
        RETURN QUERY SELECT * FROM silva.answer_other_organization(g.id);
        RETURN;
    END IF;
    BEGIN
        IF g.id IS NULL THEN
            INSERT INTO silva.employees (organization_id, department_id, post_id, last_name, first_name, middle_name,
                                         tab_number, date_recruitment, date_dismissal, user_create_id)
            VALUES (r.organization_id, r.department_id, r.post_id, r.last_name, r.first_name, r.middle_name,
                    r.tab_number, r.date_recruitment, r.date_dismissal, g.user_id)
            RETURNING employees.employee_id INTO g.id;
            v_rows := 1;
        ELSE
            UPDATE silva.employees e
               SET organization_id = r.organization_id, department_id = r.department_id, post_id = r.post_id,
                   last_name = r.last_name, first_name = r.first_name, middle_name = r.middle_name,
                   tab_number = r.tab_number, date_recruitment = r.date_recruitment,
                   date_dismissal = r.date_dismissal, user_update_id = g.user_id, date_update = localtimestamp(0)
             WHERE e.employee_id = g.id;
            GET DIAGNOSTICS v_rows = ROW_COUNT;
        END IF;
    EXCEPTION WHEN integrity_constraint_violation OR data_exception THEN
        GET STACKED DIAGNOSTICS v_state = RETURNED_SQLSTATE, v_column = COLUMN_NAME;
        RETURN QUERY SELECT * FROM silva.answer_db_refusal(v_state, v_column, false, g.id);
        RETURN;
    END;
    RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
END
$$;

CREATE OR REPLACE FUNCTION silva.employees_del(p_id text, p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g     silva.guard_result := silva.guard(p_token, 'frmEmployees', 'delete', p_id, 'сотрудников');
    v_org integer;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    SELECT e.organization_id INTO v_org FROM silva.employees e WHERE e.employee_id = g.id;
    IF FOUND AND NOT silva.user_has_organization(g.user_id, v_org) THEN
        RETURN QUERY SELECT * FROM silva.answer_other_organization(g.id);
        RETURN;
    END IF;
    RETURN QUERY SELECT * FROM silva.guarded_delete(p_token, 'frmEmployees', p_id, 'silva.employees',
                                                    'employee_id', 'сотрудников');
END
$$;

RESET ROLE;
