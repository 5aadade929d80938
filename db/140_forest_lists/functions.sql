-- The forest reference lists: kinds of forest use and felling, species and
-- species groups, stacking coefficients and the cubature table. Reading
-- through the shared filter, saving and deleting behind the guard with the
-- rights of the lists' forms.
SET ROLE silva_owner;

-- --- helpers ----------------------------------------------------------------

-- The number a parameter text names: digits with "." or "," as the decimal
-- separator, a sign allowed. NULL for anything else, an empty text included;
-- the callers tell an empty text from a wrong one.
CREATE OR REPLACE FUNCTION silva.forest_number(p_text text)
    RETURNS numeric
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE WHEN replace(btrim(p_text), ',', '.') ~ '^[+-]?([0-9]{1,12}(\.[0-9]*)?|\.[0-9]+)$'
                THEN replace(btrim(p_text), ',', '.')::numeric END
$$;

-- Whether a parameter text holds anything: NULL and blanks do not.
CREATE OR REPLACE FUNCTION silva.forest_filled(p_text text)
    RETURNS boolean
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce(btrim(p_text), '') <> ''
$$;

DROP FUNCTION IF EXISTS silva.forest_field_map(text, text, text[]);

-- A value of the field map, or p_default when the map does not name the
-- field (an update keeps the row's value then).
CREATE OR REPLACE FUNCTION silva.forest_field(p_map jsonb, p_name text, p_default text)
    RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE WHEN p_map ? p_name THEN p_map ->> p_name ELSE p_default END
$$;

-- Why a row of a tree (felling types, species) may not get p_parent as its
-- parent; no row when it may. p_id is the row (NULL for a new one). Refused:
-- a parent that does not exist; the row itself or a row below it, which
-- would cut the branch off the tree in a cycle; an inactive parent (date_off
-- today or before), unless the row already hangs there, so that a row under
-- a retired branch can still be corrected. p_table and p_key_column are
-- written in the calling function, never taken from a request.
CREATE OR REPLACE FUNCTION silva.forest_tree_refusal(p_table regclass, p_key_column text, p_id integer,
                                                     p_parent integer)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_found      boolean;
    v_date_off   date;
    v_old_parent integer;
    v_cycle      boolean;
BEGIN
    IF p_parent IS NULL THEN
        RETURN;
    END IF;
    EXECUTE format('SELECT true, t.date_off FROM %s t WHERE t.%I = $1', p_table, p_key_column)
        INTO v_found, v_date_off USING p_parent;
    IF v_found IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23503', 'Вышестоящая запись не найдена', p_id);
        RETURN;
    END IF;
    IF p_id IS NOT NULL THEN
        -- Up from the new parent to the root: meeting the row itself means the
        -- parent lies in the row's own subtree. UNION ends the walk even on a
        -- cycle already in the data.
        EXECUTE format('WITH RECURSIVE up AS ('
                       '    SELECT t.%1$I AS id, t.parent_id FROM %2$s t WHERE t.%1$I = $1'
                       '    UNION'
                       '    SELECT t.%1$I, t.parent_id FROM %2$s t JOIN up ON t.%1$I = up.parent_id)'
                       ' SELECT EXISTS (SELECT 1 FROM up WHERE up.id = $2)', p_key_column, p_table)
            INTO v_cycle USING p_parent, p_id;
        IF v_cycle THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('23514',
                'Запись нельзя подчинить ей самой или записи её подчинённого уровня', p_id);
            RETURN;
        END IF;
        EXECUTE format('SELECT t.parent_id FROM %s t WHERE t.%I = $1', p_table, p_key_column)
            INTO v_old_parent USING p_id;
    END IF;
    IF v_date_off <= current_date AND p_parent IS DISTINCT FROM v_old_parent THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23514',
            'Запись нельзя подчинить "недействующей" записи', p_id);
    END IF;
END
$$;

-- The common checks of a tree row's card: names, code, dates. No row when
-- they pass.
CREATE OR REPLACE FUNCTION silva.forest_tree_row_refusal(p_id integer, p_short_name text, p_full_name text,
                                                         p_code text, p_code_required boolean,
                                                         p_date_on text, p_date_off text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF NOT silva.forest_filled(p_short_name) OR NOT silva.forest_filled(p_full_name)
       OR (p_code_required AND NOT silva.forest_filled(p_code)) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502',
            CASE WHEN p_code_required THEN 'Код, краткое и полное наименование должны иметь значение'
                 ELSE 'Краткое и полное наименование должны иметь значение' END, p_id);
    ELSIF silva.date_value(p_date_on) IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22007',
            format('Неверная дата начала действия: %s', coalesce(p_date_on, '')), p_id);
    ELSIF silva.forest_filled(p_date_off) AND silva.date_value(p_date_off) IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22007',
            format('Неверная дата окончания действия: %s', p_date_off), p_id);
    ELSIF silva.date_value(p_date_off) < silva.date_value(p_date_on) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22008', 'Не корректно задан диапазон дат.', p_id);
    END IF;
END
$$;

-- --- felling types --------------------------------------------------------------

-- Kinds of forest use (no parent) with their kinds of felling below them.
-- Aliases for the filter: a the row. p_is_group TRUE gives only the kinds of
-- forest use; p_parent_id above 0 only the rows right below that one. The
-- flag arrives as the text "True"/"False" or as the expression TRUE/FALSE.
-- The parent's name is a sub-select so that a bare "parent_id" in a filter
-- stays unambiguous.
CREATE OR REPLACE FUNCTION silva.felling_types_get(p_token text, p_fields text, p_values text, p_operators text,
                                                   p_is_group boolean DEFAULT false, p_parent_id text DEFAULT NULL)
    RETURNS TABLE (
        felling_type_id integer,
        parent_id       integer,
        code            text,
        short_name      text,
        full_name       text,
        date_on         date,
        date_off        date,
        parent_name     text
    )
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_parent integer := silva.key_value(p_parent_id);
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY EXECUTE format(
        'SELECT a.felling_type_id, a.parent_id, a.code::text, a.short_name::text, a.full_name::text,'
        '       a.date_on, a.date_off,'
        '       (SELECT p.short_name::text FROM silva.felling_types p WHERE p.felling_type_id = a.parent_id)'
        '  FROM silva.felling_types a'
        ' WHERE (%s) AND ($1 IS NOT TRUE OR a.parent_id IS NULL) AND (coalesce($2, 0) = 0 OR a.parent_id = $2)'
        ' ORDER BY a.parent_id NULLS FIRST, a.felling_type_id',
        silva.filter_where(p_fields, p_values, p_operators))
        USING p_is_group, v_parent;
EXCEPTION
    WHEN undefined_column OR undefined_table OR undefined_function OR datatype_mismatch
         OR invalid_text_representation OR invalid_datetime_format OR datetime_field_overflow THEN
        RAISE EXCEPTION '%', silva.filter_error(SQLSTATE, SQLERRM) USING ERRCODE = SQLSTATE;
END
$$;

-- Saves a felling type: p_id NULL (or "0") for a new one. Like every "_set"
-- of a tree list it takes a field list and a value list (joined by "~"),
-- changes only the fields it is given (a move sends parent_id alone) and
-- reads an empty value as Null (parent_id: a kind of forest use). Fields:
-- parent_id, code, short_name, full_name, date_on, date_off; dates as
-- date_value reads them.
DROP FUNCTION IF EXISTS silva.felling_types_set(text, text, text, text, text, text, text, text);
CREATE OR REPLACE FUNCTION silva.felling_types_set(p_id text, p_token text, p_fields text, p_values text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g        silva.guard_result := silva.guard(p_token, 'frmFellingTypes', 'set', p_id, 'видов рубки');
    v_map    jsonb := silva.save_field_map(p_fields, p_values,
                                             ARRAY['parent_id', 'code', 'short_name', 'full_name', 'date_on',
                                                   'date_off']);
    v_old    silva.felling_types%ROWTYPE;
    v_parent text;
    v_code   text;
    v_short  text;
    v_full   text;
    v_on     text;
    v_off    text;
    v_key    integer;
    v_rows   integer;
    v_state  text;
    v_column text;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF v_map IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023',
            format('Неверный список полей записи: %s', coalesce(p_fields, '')), g.id);
        RETURN;
    END IF;
    IF g.id IS NOT NULL THEN
        SELECT * INTO v_old FROM silva.felling_types t WHERE t.felling_type_id = g.id;
        IF NOT FOUND THEN
            RETURN QUERY SELECT * FROM silva.answer_not_found(g.id);
            RETURN;
        END IF;
    END IF;
    v_parent := silva.forest_field(v_map, 'parent_id', v_old.parent_id::text);
    v_code := silva.forest_field(v_map, 'code', v_old.code);
    v_short := silva.forest_field(v_map, 'short_name', v_old.short_name);
    v_full := silva.forest_field(v_map, 'full_name', v_old.full_name);
    v_on := silva.forest_field(v_map, 'date_on', to_char(v_old.date_on, 'YYYY-MM-DD'));
    v_off := silva.forest_field(v_map, 'date_off', to_char(v_old.date_off, 'YYYY-MM-DD'));
    RETURN QUERY SELECT * FROM silva.forest_tree_row_refusal(g.id, v_short, v_full, v_code, true, v_on, v_off);
    IF FOUND THEN
        RETURN;
    END IF;
    v_key := silva.key_value(v_parent);
    IF NOT silva.key_empty(v_parent) AND v_key IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', format('Неверный ключ записи: %s', v_parent), g.id);
        RETURN;
    END IF;
    v_key := nullif(v_key, 0);
    RETURN QUERY SELECT * FROM silva.forest_tree_refusal('silva.felling_types', 'felling_type_id', g.id, v_key);
    IF FOUND THEN
        RETURN;
    END IF;
    BEGIN
        IF g.id IS NULL THEN
            INSERT INTO silva.felling_types (parent_id, code, short_name, full_name, date_on, date_off)
            VALUES (v_key, btrim(v_code), btrim(v_short), btrim(v_full), silva.date_value(v_on),
                    silva.date_value(v_off))
            RETURNING felling_type_id INTO g.id;
            v_rows := 1;
        ELSE
            UPDATE silva.felling_types t
               SET parent_id = v_key, code = btrim(v_code), short_name = btrim(v_short),
                   full_name = btrim(v_full), date_on = silva.date_value(v_on), date_off = silva.date_value(v_off)
             WHERE t.felling_type_id = g.id;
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

CREATE OR REPLACE FUNCTION silva.felling_types_del(p_id text, p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT * FROM silva.guarded_delete(p_token, 'frmFellingTypes', p_id, 'silva.felling_types', 'felling_type_id',
                                       'видов рубки')
$$;

-- --- species and species groups -----------------------------------------------

-- Species groups (no parent) with their species. Aliases for the filter: a
-- the row. The caller narrows to one parent through the filter
-- ("A.parent_id" "=" key, or "is" "NULL").
CREATE OR REPLACE FUNCTION silva.wood_group_types_get(p_token text, p_fields text, p_values text, p_operators text)
    RETURNS TABLE (
        wood_group_type_id integer,
        parent_id          integer,
        product_code       text,
        code               text,
        short_name         text,
        full_name          text,
        date_on            date,
        date_off           date,
        piece_method       boolean,
        koef_weight        numeric,
        parent_name        text
    )
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY EXECUTE format(
        'SELECT a.wood_group_type_id, a.parent_id, a.product_code::text, a.code::text, a.short_name::text,'
        '       a.full_name::text, a.date_on, a.date_off, a.piece_method, a.koef_weight::numeric,'
        '       (SELECT p.short_name::text FROM silva.wood_group_types p'
        '         WHERE p.wood_group_type_id = a.parent_id)'
        '  FROM silva.wood_group_types a'
        ' WHERE (%s)'
        ' ORDER BY a.parent_id NULLS FIRST, a.wood_group_type_id',
        silva.filter_where(p_fields, p_values, p_operators));
EXCEPTION
    WHEN undefined_column OR undefined_table OR undefined_function OR datatype_mismatch
         OR invalid_text_representation OR invalid_datetime_format OR datetime_field_overflow THEN
        RAISE EXCEPTION '%', silva.filter_error(SQLSTATE, SQLERRM) USING ERRCODE = SQLSTATE;
END
$$;

-- Saves a species or a species group: p_id NULL (or "0") for a new one. A
-- field list and a value list as felling_types_set takes them. Fields:
-- parent_id, product_code, code, short_name, full_name, date_on, date_off,
-- piece_method ("true"/"false", also "Да"/"Нет", "1"/"0"), koef_weight (a
-- number kept to three decimals).
DROP FUNCTION IF EXISTS silva.wood_group_types_set(text, text, text, text, text, text, text, text, text, text, text);
CREATE OR REPLACE FUNCTION silva.wood_group_types_set(p_id text, p_token text, p_fields text, p_values text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g         silva.guard_result := silva.guard(p_token, 'frmWoodGroupTypes', 'set', p_id, 'пород древесины');
    v_map     jsonb := silva.save_field_map(p_fields, p_values,
                                              ARRAY['parent_id', 'product_code', 'code', 'short_name', 'full_name',
                                                    'date_on', 'date_off', 'piece_method', 'koef_weight']);
    v_old     silva.wood_group_types%ROWTYPE;
    v_parent  text;
    v_product text;
    v_code    text;
    v_short   text;
    v_full    text;
    v_on      text;
    v_off     text;
    v_piece_t text;
    v_piece   boolean;
    v_weight_t text;
    v_weight  numeric;
    v_key     integer;
    v_rows    integer;
    v_state   text;
    v_column  text;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF v_map IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023',
            format('Неверный список полей записи: %s', coalesce(p_fields, '')), g.id);
        RETURN;
    END IF;
    IF g.id IS NOT NULL THEN
        SELECT * INTO v_old FROM silva.wood_group_types t WHERE t.wood_group_type_id = g.id;
        IF NOT FOUND THEN
            RETURN QUERY SELECT * FROM silva.answer_not_found(g.id);
            RETURN;
        END IF;
    END IF;
    v_parent := silva.forest_field(v_map, 'parent_id', v_old.parent_id::text);
    v_product := silva.forest_field(v_map, 'product_code', v_old.product_code);
    v_code := silva.forest_field(v_map, 'code', v_old.code);
    v_short := silva.forest_field(v_map, 'short_name', v_old.short_name);
    v_full := silva.forest_field(v_map, 'full_name', v_old.full_name);
    v_on := silva.forest_field(v_map, 'date_on', to_char(coalesce(v_old.date_on, current_date), 'YYYY-MM-DD'));
    v_off := silva.forest_field(v_map, 'date_off', to_char(v_old.date_off, 'YYYY-MM-DD'));
    v_piece_t := silva.forest_field(v_map, 'piece_method', v_old.piece_method::text);
    v_weight_t := silva.forest_field(v_map, 'koef_weight', v_old.koef_weight::text);
    v_piece := CASE lower(btrim(coalesce(v_piece_t, '')))
                   WHEN 'true' THEN true WHEN 'да' THEN true WHEN '1' THEN true
                   WHEN 'false' THEN false WHEN 'нет' THEN false WHEN '0' THEN false WHEN '' THEN false
               END;
    v_weight := silva.forest_number(v_weight_t);
    RETURN QUERY SELECT * FROM silva.forest_tree_row_refusal(g.id, v_short, v_full, v_code, false, v_on, v_off);
    IF FOUND THEN
        RETURN;
    END IF;
    IF v_piece IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22P02',
            format('Неверное значение поля "Поштучный метод": %s', v_piece_t), g.id);
        RETURN;
    END IF;
    IF silva.forest_filled(v_weight_t) AND v_weight IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22P02',
            format('Неверное значение коэффициента веса: %s', v_weight_t), g.id);
        RETURN;
    END IF;
    v_key := silva.key_value(v_parent);
    IF NOT silva.key_empty(v_parent) AND v_key IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', format('Неверный ключ записи: %s', v_parent), g.id);
        RETURN;
    END IF;
    v_key := nullif(v_key, 0);
    RETURN QUERY SELECT * FROM silva.forest_tree_refusal('silva.wood_group_types', 'wood_group_type_id', g.id, v_key);
    IF FOUND THEN
        RETURN;
    END IF;
    BEGIN
        IF g.id IS NULL THEN
            INSERT INTO silva.wood_group_types (parent_id, product_code, code, short_name, full_name, date_on,
                                                date_off, piece_method, koef_weight)
            VALUES (v_key, nullif(btrim(v_product), ''), nullif(btrim(v_code), ''), btrim(v_short), btrim(v_full),
                    silva.date_value(v_on), silva.date_value(v_off), v_piece, round(v_weight, 3))
            RETURNING wood_group_type_id INTO g.id;
            v_rows := 1;
        ELSE
            UPDATE silva.wood_group_types t
               SET parent_id = v_key, product_code = nullif(btrim(v_product), ''), code = nullif(btrim(v_code), ''),
                   short_name = btrim(v_short), full_name = btrim(v_full), date_on = silva.date_value(v_on),
                   date_off = silva.date_value(v_off), piece_method = v_piece, koef_weight = round(v_weight, 3)
             WHERE t.wood_group_type_id = g.id;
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

CREATE OR REPLACE FUNCTION silva.wood_group_types_del(p_id text, p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT * FROM silva.guarded_delete(p_token, 'frmWoodGroupTypes', p_id, 'silva.wood_group_types',
                                       'wood_group_type_id', 'пород древесины')
$$;

-- --- stacking coefficients ------------------------------------------------------

-- Aliases for the filter: a the coefficient, w its species.
CREATE OR REPLACE FUNCTION silva.wood_coefficients_get(p_token text, p_fields text, p_values text, p_operators text)
    RETURNS TABLE (
        wood_coefficient_id   integer,
        short_name            text,
        full_name             text,
        value_coefficient     numeric,
        wood_group_type_id    integer,
        wood_group_type_name  text
    )
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY EXECUTE format(
        'SELECT a.wood_coefficient_id, a.short_name::text, a.full_name::text, a.value_coefficient::numeric,'
        '       a.wood_group_type_id, w.short_name::text'
        '  FROM silva.wood_coefficients a'
        '  LEFT JOIN silva.wood_group_types w ON w.wood_group_type_id = a.wood_group_type_id'
        ' WHERE (%s)'
        ' ORDER BY a.full_name, a.wood_coefficient_id',
        silva.filter_where(p_fields, p_values, p_operators));
EXCEPTION
    WHEN undefined_column OR undefined_table OR undefined_function OR datatype_mismatch
         OR invalid_text_representation OR invalid_datetime_format OR datetime_field_overflow THEN
        RAISE EXCEPTION '%', silva.filter_error(SQLSTATE, SQLERRM) USING ERRCODE = SQLSTATE;
END
$$;

-- Saves a coefficient: p_id NULL (or "0") for a new one. Above 100 is
-- refused with the card's own words; the value is kept to three decimals.
CREATE OR REPLACE FUNCTION silva.wood_coefficients_set(p_id text, p_token text, p_short_name text,
                                                       p_full_name text, p_value_coefficient text,
                                                       p_wood_group_type_id text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g        silva.guard_result := silva.guard(p_token, 'frmWoodCoefficients', 'set', p_id,
                                               'коэффициентов полнодревесности');
    v_value  numeric := silva.forest_number(p_value_coefficient);
    v_type   integer := silva.key_value(p_wood_group_type_id);
    v_rows   integer;
    v_state  text;
    v_column text;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF NOT silva.forest_filled(p_short_name) OR NOT silva.forest_filled(p_full_name) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502', 'Краткое и полное наименование должны иметь значение',
                                                        g.id);
        RETURN;
    END IF;
    IF NOT silva.forest_filled(p_value_coefficient) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502', 'Коэффициент должен иметь значение', g.id);
        RETURN;
    END IF;
    IF v_value IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22P02',
            format('Неверное значение коэффициента: %s', p_value_coefficient), g.id);
        RETURN;
    END IF;
    -- Compared before rounding: 100.0004 is above 100 as the user typed it.
    IF v_value > 100 THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22003', 'Значение коэффициента не должно привышать 100!', g.id);
        RETURN;
    END IF;
    IF v_value < 0 THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22003', 'Значение коэффициента не может быть отрицательным',
                                                        g.id);
        RETURN;
    END IF;
    IF silva.key_empty(p_wood_group_type_id) THEN
        v_type := NULL;
    ELSIF v_type IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023',
            format('Неверный ключ записи: %s', p_wood_group_type_id), g.id);
        RETURN;
    END IF;
    BEGIN
        IF g.id IS NULL THEN
            INSERT INTO silva.wood_coefficients (short_name, full_name, value_coefficient, wood_group_type_id)
            VALUES (btrim(p_short_name), btrim(p_full_name), round(v_value, 3), v_type)
            RETURNING wood_coefficient_id INTO g.id;
            v_rows := 1;
        ELSE
            UPDATE silva.wood_coefficients c
               SET short_name = btrim(p_short_name), full_name = btrim(p_full_name),
                   value_coefficient = round(v_value, 3), wood_group_type_id = v_type
             WHERE c.wood_coefficient_id = g.id;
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

CREATE OR REPLACE FUNCTION silva.wood_coefficients_del(p_id text, p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT * FROM silva.guarded_delete(p_token, 'frmWoodCoefficients', p_id, 'silva.wood_coefficients',
                                       'wood_coefficient_id', 'коэффициентов полнодревесности')
$$;

-- --- cubature ---------------------------------------------------------------------

-- A row of the cubature table with the names of what it refers to; the
-- shape of both cubature lists.
CREATE OR REPLACE VIEW silva.v_cubeturniks AS
SELECT a.cubeturnik_id, a.volume_m3::numeric AS volume_m3, a.wood_group_type_id,
       w.short_name::text AS wood_group_type_name, a.length_id, l.short_name::text AS length_name,
       l.length_value::numeric AS length_value, a.wood_diam_id, d.short_name::text AS wood_diam_name,
       d.value_diam::numeric AS value_diam, a.wood_whip_class_id, c.short_name::text AS wood_whip_class_name,
       a.min_whips_length::numeric AS min_whips_length, a.max_whips_length::numeric AS max_whips_length
  FROM silva.cubeturniks a
  LEFT JOIN silva.wood_group_types w ON w.wood_group_type_id = a.wood_group_type_id
  LEFT JOIN silva.lengths l ON l.length_id = a.length_id
  LEFT JOIN silva.wood_diams d ON d.wood_diam_id = a.wood_diam_id
  LEFT JOIN silva.wood_whip_classes c ON c.wood_whip_class_id = a.wood_whip_class_id;

-- The rows of one kind: round wood (no whip class) or whips. Aliases for
-- the filter: a the row, w its species, l its length, d its diameter, c its
-- whip class.
CREATE OR REPLACE FUNCTION silva.cubeturniks_rows(p_token text, p_whips boolean, p_fields text, p_values text,
                                                  p_operators text)
    RETURNS SETOF silva.v_cubeturniks
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY EXECUTE format(
        'SELECT a.cubeturnik_id, a.volume_m3::numeric, a.wood_group_type_id, w.short_name::text,'
        '       a.length_id, l.short_name::text, l.length_value::numeric, a.wood_diam_id, d.short_name::text,'
        '       d.value_diam::numeric, a.wood_whip_class_id, c.short_name::text, a.min_whips_length::numeric,'
        '       a.max_whips_length::numeric'
        '  FROM silva.cubeturniks a'
        '  LEFT JOIN silva.wood_group_types w ON w.wood_group_type_id = a.wood_group_type_id'
        '  LEFT JOIN silva.lengths l ON l.length_id = a.length_id'
        '  LEFT JOIN silva.wood_diams d ON d.wood_diam_id = a.wood_diam_id'
        '  LEFT JOIN silva.wood_whip_classes c ON c.wood_whip_class_id = a.wood_whip_class_id'
        ' WHERE (a.wood_whip_class_id IS NOT NULL) = $1 AND (%s)'
        ' ORDER BY w.short_name NULLS FIRST, c.wood_whip_class_id NULLS FIRST, l.length_value, d.value_diam,'
        '          a.cubeturnik_id',
        silva.filter_where(p_fields, p_values, p_operators))
        USING p_whips;
EXCEPTION
    WHEN undefined_column OR undefined_table OR undefined_function OR datatype_mismatch
         OR invalid_text_representation OR invalid_datetime_format OR datetime_field_overflow THEN
        RAISE EXCEPTION '%', silva.filter_error(SQLSTATE, SQLERRM) USING ERRCODE = SQLSTATE;
END
$$;

-- Piece volumes of round wood.
CREATE OR REPLACE FUNCTION silva.cubeturniks_get(p_token text, p_fields text, p_values text, p_operators text)
    RETURNS SETOF silva.v_cubeturniks
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT * FROM silva.cubeturniks_rows(p_token, false, p_fields, p_values, p_operators)
$$;

-- Piece volumes of whips.
CREATE OR REPLACE FUNCTION silva.cubeturniks_whips_get(p_token text, p_fields text, p_values text, p_operators text)
    RETURNS SETOF silva.v_cubeturniks
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT * FROM silva.cubeturniks_rows(p_token, true, p_fields, p_values, p_operators)
$$;

-- Saves a cubature row: p_id NULL (or "0") for a new one. A row with a whip
-- class is one of whips and names its species too; a row without one is
-- round wood and needs its length. The volume is kept to three decimals.
CREATE OR REPLACE FUNCTION silva.cubeturniks_set(p_id text, p_token text, p_volume_m3 text,
                                                 p_wood_group_type_id text, p_length_id text, p_wood_diam_id text,
                                                 p_wood_whip_class_id text, p_min_whips_length text,
                                                 p_max_whips_length text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g        silva.guard_result := silva.guard(p_token, 'frmCubeTurniks', 'set', p_id, 'объёмов лесоматериалов');
    v_volume numeric := silva.forest_number(p_volume_m3);
    v_min    numeric := silva.forest_number(p_min_whips_length);
    v_max    numeric := silva.forest_number(p_max_whips_length);
    v_keys   integer[];
    v_texts  text[] := ARRAY[p_wood_group_type_id, p_length_id, p_wood_diam_id, p_wood_whip_class_id];
    v_rows   integer;
    v_state  text;
    v_column text;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF NOT silva.forest_filled(p_volume_m3) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502', 'Значение объёма должно быть заполнено', g.id);
        RETURN;
    END IF;
    IF v_volume IS NULL OR v_volume < 0 THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22P02', format('Неверное значение объёма: %s', p_volume_m3),
                                                        g.id);
        RETURN;
    END IF;
    IF (silva.forest_filled(p_min_whips_length) AND v_min IS NULL)
       OR (silva.forest_filled(p_max_whips_length) AND v_max IS NULL) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22P02', 'Неверное значение длины хлыста', g.id);
        RETURN;
    END IF;
    IF v_min > v_max THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22008',
            'Минимальная длина хлыста не может быть больше максимальной', g.id);
        RETURN;
    END IF;
    FOR i IN 1 .. 4 LOOP
        IF silva.key_empty(v_texts[i]) THEN
            v_keys[i] := NULL;
        ELSIF silva.key_value(v_texts[i]) IS NULL THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('22023', format('Неверный ключ записи: %s', v_texts[i]),
                                                            g.id);
            RETURN;
        ELSE
            v_keys[i] := silva.key_value(v_texts[i]);
        END IF;
    END LOOP;
    -- v_keys: 1 species, 2 length, 3 diameter, 4 whip class.
    IF (v_keys[1] IS NULL) <> (v_keys[4] IS NULL) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23514',
            'При заполнении "Породы" или "Разряда хлыста", оба этих поля должны быть заполнены!', g.id);
        RETURN;
    END IF;
    IF v_keys[4] IS NULL AND v_keys[2] IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502',
            'Для лесоматериалов круглых должна быть указана длина', g.id);
        RETURN;
    END IF;
    BEGIN
        IF g.id IS NULL THEN
            INSERT INTO silva.cubeturniks (volume_m3, wood_group_type_id, length_id, wood_diam_id, wood_whip_class_id,
                                           min_whips_length, max_whips_length)
            VALUES (round(v_volume, 3), v_keys[1], v_keys[2], v_keys[3], v_keys[4], v_min, v_max)
            RETURNING cubeturnik_id INTO g.id;
            v_rows := 1;
        ELSE
            UPDATE silva.cubeturniks c
               SET volume_m3 = round(v_volume, 3), wood_group_type_id = v_keys[1], length_id = v_keys[2],
                   wood_diam_id = v_keys[3], wood_whip_class_id = v_keys[4], min_whips_length = v_min,
                   max_whips_length = v_max
             WHERE c.cubeturnik_id = g.id;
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

CREATE OR REPLACE FUNCTION silva.cubeturniks_del(p_id text, p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT * FROM silva.guarded_delete(p_token, 'frmCubeTurniks', p_id, 'silva.cubeturniks', 'cubeturnik_id',
                                       'объёмов лесоматериалов')
$$;

RESET ROLE;
