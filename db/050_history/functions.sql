-- The change journal: one generic trigger that records every insert, update
-- and delete of the logged tables, and the functions of the journal and its
-- settings. A package logs a table of its own by adding its row to
-- silva.logobjects and calling silva.historylog_attach (see its demo.sql).
SET ROLE silva_owner;

-- "column: value" lines of a row, in column order; NULL values left out.
CREATE OR REPLACE FUNCTION silva.historylog_row_text(p_row jsonb, p_columns text[])
    RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce(string_agg(c.name || ': ' || (p_row ->> c.name), E'\n' ORDER BY c.pos), '')
      FROM unnest(p_columns) WITH ORDINALITY AS c(name, pos)
     WHERE p_row ->> c.name IS NOT NULL
$$;

-- The trigger of every logged table. The user is the one of the request's
-- session token (NULL for changes made outside the gateway, by loads and
-- maintenance). Updates record only the columns that changed, as
-- "column: old -> new"; an update that changes nothing is not recorded.
CREATE OR REPLACE FUNCTION silva.historylog_trigger()
    RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_object silva.logobjects%ROWTYPE;
    v_old    jsonb;
    v_new    jsonb;
    v_cols   text[];
    v_text   text;
    v_key    text;
    v_oper   smallint;
BEGIN
    SELECT * INTO v_object
      FROM silva.logobjects o
     WHERE o.logobject_name = TG_TABLE_SCHEMA || '.' || TG_TABLE_NAME;
    IF NOT FOUND OR NOT v_object.isenabled THEN
        RETURN NULL;
    END IF;
    SELECT array_agg(a.attname::text ORDER BY a.attnum) INTO v_cols
      FROM pg_attribute a
     WHERE a.attrelid = TG_RELID AND a.attnum > 0 AND NOT a.attisdropped;
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        v_old := to_jsonb(OLD);
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        v_new := to_jsonb(NEW);
    END IF;
    IF TG_OP = 'INSERT' THEN
        v_oper := 1;
        v_text := silva.historylog_row_text(v_new, v_cols);
        v_key := v_new ->> v_object.logobject_key;
    ELSIF TG_OP = 'UPDATE' THEN
        v_oper := 2;
        SELECT string_agg(c.name || ': ' || coalesce(v_old ->> c.name, 'NULL') || ' -> '
                          || coalesce(v_new ->> c.name, 'NULL'), E'\n' ORDER BY c.pos)
          INTO v_text
          FROM unnest(v_cols) WITH ORDINALITY AS c(name, pos)
         WHERE (v_old -> c.name) IS DISTINCT FROM (v_new -> c.name);
        IF v_text IS NULL THEN
            RETURN NULL;
        END IF;
        v_key := v_new ->> v_object.logobject_key;
    ELSE
        v_oper := 3;
        v_text := silva.historylog_row_text(v_old, v_cols);
        v_key := v_old ->> v_object.logobject_key;
    END IF;
    INSERT INTO silva.historylog (logobject_id, operation_id, record_id, user_id, record_data)
    VALUES (v_object.logobject_id, v_oper,
            CASE WHEN v_key ~ '^-?[0-9]{1,18}$' THEN v_key::bigint END,
            silva.current_user_id(), v_text);
    RETURN NULL;
END
$$;

-- Puts the journal trigger on a table of silva (again: harmless).
CREATE OR REPLACE FUNCTION silva.historylog_attach(p_table text)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    EXECUTE format('CREATE OR REPLACE TRIGGER historylog AFTER INSERT OR UPDATE OR DELETE ON silva.%I '
                   'FOR EACH ROW EXECUTE FUNCTION silva.historylog_trigger()', p_table);
END
$$;

CREATE OR REPLACE FUNCTION silva.historylog_detach(p_table text)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF to_regclass(format('silva.%I', p_table)) IS NOT NULL THEN
        EXECUTE format('DROP TRIGGER IF EXISTS historylog ON silva.%I', p_table);
    END IF;
END
$$;

-- Whether the user may read the entries of a logged object: always when the
-- object does not use rights; otherwise with a form of its table or the
-- journal settings.
CREATE OR REPLACE FUNCTION silva.historylog_may_read(p_user integer, p_object silva.logobjects)
    RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT NOT p_object.isuserights
        OR EXISTS (SELECT 1
                     FROM silva.appforms f
                    WHERE NOT f.is_deleted
                      AND (f.form_name = 'fmHistorySettings'
                           OR silva.sprav_table_name(silva.form_xml_attr(f.form_xml, 'tablename'))
                              = silva.sprav_table_name(p_object.logobject_name))
                      AND silva.user_form_right(p_user, f.appform_id, NULL))
$$;

-- A parameter text as the journal functions take it: empty, NULL or the
-- word NULL means "not used".
CREATE OR REPLACE FUNCTION silva.historylog_param(p_value text)
    RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE WHEN upper(v) = 'NULL' THEN NULL ELSE v END
      FROM (SELECT nullif(btrim(silva.filter_text(p_value)), '') AS v) x
$$;

-- Journal entries: by user, object, operation, record key and the period of
-- the change (dates inclusive), each NULL when not used.
-- SECURITY DEFINER and across organisations: the journal and the names of
-- the users who changed rows are read past their tables' policies, limited by
-- the rights in the logged objects' forms (historylog_may_read).
CREATE OR REPLACE FUNCTION silva.historylog_get(p_token text, p_user_id text, p_logobject_id text,
                                                p_operation_id text, p_record_id text, p_date_from text,
                                                p_date_to text)
    RETURNS TABLE (
        historylog_id     bigint,
        date_change       timestamp(0),
        user_id           integer,
        user_name         text,
        logobject_id      integer,
        logobject_name    text,
        logobject_comment text,
        operation_id      smallint,
        operation_name    text,
        record_id         bigint,
        record_data       text
    )
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_me     integer := silva.session_user_id(p_token);
    v_user   integer;
    v_object integer;
    v_oper   integer;
    v_record bigint;
    v_from   date;
    v_to     date;
    v_may    integer[];
BEGIN
    -- Rights once per call, not per entry: they parse form descriptions.
    SELECT coalesce(array_agg(o.logobject_id), '{}') INTO v_may
      FROM silva.logobjects o
     WHERE silva.historylog_may_read(v_me, o);
    BEGIN
        v_user := silva.historylog_param(p_user_id)::integer;
        v_object := silva.historylog_param(p_logobject_id)::integer;
        v_oper := silva.historylog_param(p_operation_id)::integer;
        v_record := silva.historylog_param(p_record_id)::bigint;
        v_from := silva.historylog_param(p_date_from)::date;
        v_to := silva.historylog_param(p_date_to)::date;
    EXCEPTION WHEN data_exception THEN
        RAISE EXCEPTION 'Неверный параметр журнала изменений: %', SQLERRM USING ERRCODE = '22023';
    END;
    RETURN QUERY
    SELECT h.historylog_id, h.date_change, h.user_id,
           coalesce(nullif(btrim(concat_ws(' ', e.last_name, e.first_name, e.middle_name)), ''), u.login),
           o.logobject_id, o.logobject_name, o.logobject_comment::text,
           h.operation_id, op.operation_name::text, h.record_id, h.record_data
      FROM silva.historylog h
      JOIN silva.logobjects o ON o.logobject_id = h.logobject_id
      JOIN silva.operations op ON op.operation_id = h.operation_id
      LEFT JOIN silva_auth.user_accounts u ON u.user_id = h.user_id
      LEFT JOIN silva.employees e ON e.employee_id = u.employee_id
     WHERE (v_user IS NULL OR h.user_id = v_user)
       AND (v_object IS NULL OR h.logobject_id = v_object)
       AND (v_oper IS NULL OR h.operation_id = v_oper)
       AND (v_record IS NULL OR h.record_id = v_record)
       AND (v_from IS NULL OR h.date_change >= v_from)
       AND (v_to IS NULL OR h.date_change < v_to + 1)
       AND h.logobject_id = ANY (v_may)
     ORDER BY h.date_change DESC, h.historylog_id DESC;
END
$$;

-- Logged objects with the name of their period. The two texts after the
-- token are kept for the calling convention and not used.
CREATE OR REPLACE FUNCTION silva.logobject_get(p_token text, p_unused1 text DEFAULT NULL,
                                               p_unused2 text DEFAULT NULL)
    RETURNS TABLE (
        logobject_id         integer,
        logobject_name       text,
        logobject_key        text,
        logobject_view       text,
        isenabled            boolean,
        isuserights          boolean,
        accounting_period_id integer,
        period_name          text,
        logobject_comment    text
    )
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT o.logobject_id, o.logobject_name, o.logobject_key, o.logobject_view, o.isenabled, o.isuserights,
           o.accounting_period_id, p.full_name::text, o.logobject_comment::text
      FROM silva.logobjects o
      LEFT JOIN silva.accounting_periods p ON p.accounting_period_id = o.accounting_period_id
     WHERE silva.session_user_id(p_token) IS NOT NULL
     ORDER BY o.logobject_name
$$;

-- Saves a logged object: p_id NULL (or empty) for a new one. p_values is
-- "id~silva.table~key column~view~true|false (logging)~true|false (rights)~
-- period id or NULL". The table must be a table of silva and the key one of
-- its integer columns; the journal trigger follows the object.
CREATE OR REPLACE FUNCTION silva.logobject_set(p_id text, p_token text, p_values text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g        silva.guard_result := silva.guard(p_token, 'fmHistorySettings', 'set', p_id, 'объектов журналирования');
    v_parts  text[] := regexp_split_to_array(coalesce(p_values, ''), '~');
    v_old    silva.logobjects%ROWTYPE;
    v_new_id integer := nullif(silva.key_value(v_parts[1]), 0);
    v_table  text := silva.sprav_table_name(v_parts[2]);
    v_key    text := lower(btrim(v_parts[3]));
    v_view   text := nullif(lower(btrim(v_parts[4])), '');
    v_period integer;
    v_rows   integer;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF cardinality(v_parts) <> 7 THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023',
            format('Ожидается 7 значений, получено %s', cardinality(v_parts)), g.id);
        RETURN;
    END IF;
    IF v_new_id IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', format('Неверный идентификатор: %s', v_parts[1]), g.id);
        RETURN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_class c
                    WHERE c.relnamespace = 'silva'::regnamespace AND c.relname = v_table AND c.relkind = 'r')
       OR v_table IN ('historylog', 'logobjects') THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('42P01',
            format('Таблица «%s» не может быть объектом журналирования', v_parts[2]), g.id);
        RETURN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_attribute a
                    WHERE a.attrelid = format('silva.%I', v_table)::regclass AND a.attname = v_key
                      AND a.attnum > 0 AND NOT a.attisdropped
                      AND a.atttypid IN ('int2'::regtype, 'int4'::regtype, 'int8'::regtype)) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('42703',
            format('В таблице «%s» нет целого поля «%s»', v_table, v_parts[3]), g.id);
        RETURN;
    END IF;
    IF v_view IS NOT NULL AND v_view !~ '^[a-z_][a-z0-9_]*$' THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', format('Неверное имя представления: %s', v_parts[4]), g.id);
        RETURN;
    END IF;
    IF lower(btrim(v_parts[5])) NOT IN ('true', 'false') OR lower(btrim(v_parts[6])) NOT IN ('true', 'false') THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Признаки журнала должны быть true или false', g.id);
        RETURN;
    END IF;
    IF upper(btrim(v_parts[7])) NOT IN ('', 'NULL') THEN
        v_period := silva.key_value(v_parts[7]);
        IF v_period IS NULL THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('22023', format('Неверный период: %s', v_parts[7]), g.id);
            RETURN;
        END IF;
    END IF;

    BEGIN
        IF g.id IS NULL THEN
            INSERT INTO silva.logobjects (logobject_id, logobject_name, logobject_key, logobject_view, isenabled,
                                          isuserights, accounting_period_id)
            VALUES (v_new_id, 'silva.' || v_table, v_key, v_view, lower(btrim(v_parts[5]))::boolean,
                    lower(btrim(v_parts[6]))::boolean, v_period);
            v_rows := 1;
        ELSE
            SELECT * INTO v_old FROM silva.logobjects o WHERE o.logobject_id = g.id FOR UPDATE;
            IF NOT FOUND THEN
                RETURN QUERY SELECT * FROM silva.answer_not_found(g.id);
                RETURN;
            END IF;
            UPDATE silva.logobjects o
               SET logobject_id = v_new_id, logobject_name = 'silva.' || v_table, logobject_key = v_key,
                   logobject_view = v_view, isenabled = lower(btrim(v_parts[5]))::boolean,
                   isuserights = lower(btrim(v_parts[6]))::boolean, accounting_period_id = v_period
             WHERE o.logobject_id = g.id;
            GET DIAGNOSTICS v_rows = ROW_COUNT;
            IF silva.sprav_table_name(v_old.logobject_name) <> v_table THEN
                PERFORM silva.historylog_detach(silva.sprav_table_name(v_old.logobject_name));
            END IF;
        END IF;
        PERFORM silva.historylog_attach(v_table);
    EXCEPTION
        WHEN unique_violation THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('23505',
                'Объект журналирования с таким идентификатором или таблицей уже есть', g.id);
            RETURN;
        WHEN foreign_key_violation THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('23503',
                'Запись журнала ссылается на этот объект: идентификатор изменить нельзя', g.id);
            RETURN;
    END;
    RETURN QUERY SELECT * FROM silva.answer_ok(v_rows, v_new_id);
END
$$;

-- Deletes a logged object that has no journal entries and takes its trigger
-- off the table.
CREATE OR REPLACE FUNCTION silva.logobject_del(p_id text, p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g       silva.guard_result := silva.guard(p_token, 'fmHistorySettings', 'delete', p_id, 'объектов журналирования');
    v_table text;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    BEGIN
        DELETE FROM silva.logobjects o WHERE o.logobject_id = g.id RETURNING o.logobject_name INTO v_table;
    EXCEPTION WHEN foreign_key_violation THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23503',
            'По объекту есть записи журнала: удалить его нельзя, журнал можно выключить', g.id);
        RETURN;
    END;
    IF v_table IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_not_found(g.id);
        RETURN;
    END IF;
    PERFORM silva.historylog_detach(silva.sprav_table_name(v_table));
    RETURN QUERY SELECT * FROM silva.answer_ok(1, g.id);
END
$$;

CREATE OR REPLACE FUNCTION silva.operations_get(p_token text, p_unused1 text DEFAULT NULL,
                                                p_unused2 text DEFAULT NULL)
    RETURNS TABLE (operation_id smallint, operation_name text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT o.operation_id, o.operation_name::text
      FROM silva.operations o
     WHERE silva.session_user_id(p_token) IS NOT NULL
     ORDER BY o.operation_id
$$;

-- Users with their employee's name and department. Aliases for the filter:
-- u the user, e the employee, d the department, and A the user as the list
-- shows him (with date_block, the day the account stops working: today for a
-- blocked one), as the user choosers filter "not blocked before tomorrow".
CREATE OR REPLACE FUNCTION silva.users_get(p_token text, p_fields text, p_values text, p_operators text)
    RETURNS TABLE (
        user_id       integer,
        login         text,
        full_name     text,
        date_block    date,
        department_id integer,
        employee_id   integer
    )
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY EXECUTE format(
        'SELECT u.user_id, u.login,'
        '       coalesce(nullif(btrim(concat_ws('' '', e.last_name, e.first_name, e.middle_name)), ''''), u.login),'
        '       CASE WHEN u.is_blocked THEN current_date ELSE u.date_end END,'
        '       e.department_id, u.employee_id'
        '  FROM silva.users u'
        '  CROSS JOIN LATERAL (SELECT u.user_id, u.login,'
        '                             CASE WHEN u.is_blocked THEN current_date ELSE u.date_end END AS date_block) A'
        '  LEFT JOIN silva.employees e ON e.employee_id = u.employee_id'
        '  LEFT JOIN silva.departments d ON d.department_id = e.department_id'
        ' WHERE (%s)'
        ' ORDER BY 3',
        silva.filter_where(p_fields, p_values, p_operators));
END
$$;

RESET ROLE;
