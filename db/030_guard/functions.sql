-- The guard every saving function (_set, _del) starts with, and the answer
-- rows it ends with.
--
-- A saving function answers one row (r_errcode, r_errtext, r_rows, r_id):
-- r_errcode "0" with the record's key in r_id, or a refusal whose code the
-- client shows next to the text. Texts are the user's, in Russian; nothing of
-- PostgreSQL's own (English) messages reaches them.
--
--     DECLARE
--         g silva.guard_result := silva.guard(p_token, 'frmNews', 'delete', p_news_id, 'новостей');
--     BEGIN
--         IF g.r_errcode IS NOT NULL THEN
--             RETURN QUERY SELECT * FROM silva.answer_refusal(g);
--             RETURN;
--         END IF;
--         ... the function's own rules and its write, with g.user_id and g.id ...
--         RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
--     END
--
-- The guard refuses in this order, each refusal with nothing written:
--   28000 "Сессия не найдена или истекла"       no live session for the token (r_id NULL)
--   22023 "Неверный ключ записи: <key>"          a key that is not a key (r_id NULL)
--   42501 "Недостаточно прав для <action> <what>"  the form right of the action is missing
SET ROLE silva_owner;

-- --- keys -------------------------------------------------------------------

-- The record key a parameter text names: one to nine digits, blanks around
-- them allowed. NULL for anything else ("1;DROP", "-1", "", "1.5", NULL).
CREATE OR REPLACE FUNCTION silva.key_value(p_text text)
    RETURNS integer
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE WHEN btrim(p_text) ~ '^[0-9]{1,9}$' THEN btrim(p_text)::integer END
$$;

-- Whether a key text names no record: NULL, empty or "0". For the key of a
-- _set function that is a new record; for a reference, no reference.
CREATE OR REPLACE FUNCTION silva.key_empty(p_text text)
    RETURNS boolean
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce(btrim(p_text), '') IN ('', '0')
$$;

-- The date a parameter text names: 'yyyy-mm-dd' or 'dd.mm.yyyy', possibly
-- between two pairs of single quotes as the client writes dates into
-- parameters. NULL for anything else, a day that does not exist included.
CREATE OR REPLACE FUNCTION silva.date_value(p_text text)
    RETURNS date
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v text := btrim(silva.filter_text(p_text), '''');
BEGIN
    IF v ~ '^[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}$' THEN
        RETURN to_date(v, 'YYYY-MM-DD');
    ELSIF v ~ '^[0-9]{1,2}\.[0-9]{1,2}\.[0-9]{4}$' THEN
        RETURN to_date(v, 'DD.MM.YYYY');
    END IF;
    RETURN NULL;
EXCEPTION WHEN data_exception THEN
    RETURN NULL;
END
$$;

-- The field list and value list of a saving call (both joined by "~") as one
-- object: field names in lower case, an empty value as JSON null. One field
-- with an empty value arrives as an empty value list and counts as one value.
-- NULL when the two lists differ in length. With p_allowed, also NULL for a
-- field outside it or named twice (an empty field list then names the empty
-- field, so it is refused); without it an empty field list is no field at all
-- and a field named twice keeps its last value. p_trim cuts the blanks around
-- each value.
CREATE OR REPLACE FUNCTION silva.save_field_map(p_fields text, p_values text, p_allowed text[] DEFAULT NULL,
                                                p_trim boolean DEFAULT false)
    RETURNS jsonb
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    -- regexp_split_to_array keeps an empty text as one empty value, where
    -- string_to_array would give no value at all.
    v_fields text[] := regexp_split_to_array(coalesce(p_fields, ''), '~');
    v_values text[] := regexp_split_to_array(coalesce(p_values, ''), '~');
    v_out    jsonb := '{}';
    v_name   text;
BEGIN
    IF p_allowed IS NULL AND coalesce(p_fields, '') = '' THEN
        RETURN v_out;
    END IF;
    IF cardinality(v_fields) <> cardinality(v_values) THEN
        RETURN NULL;
    END IF;
    FOR i IN 1 .. cardinality(v_fields) LOOP
        v_name := lower(btrim(v_fields[i]));
        IF p_allowed IS NOT NULL AND (NOT v_name = ANY (p_allowed) OR v_out ? v_name) THEN
            RETURN NULL;
        END IF;
        v_out := v_out || jsonb_build_object(v_name,
            nullif(CASE WHEN p_trim THEN btrim(v_values[i]) ELSE v_values[i] END, ''));
    END LOOP;
    RETURN v_out;
END
$$;

-- --- rights -----------------------------------------------------------------

-- The right an action needs in its form (the numbers of the permission
-- strings): insert 1, update 2, delete 4, save in a card 6.
CREATE OR REPLACE FUNCTION silva.action_right(p_action text)
    RETURNS integer
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    CASE p_action
        WHEN 'insert' THEN RETURN 1;
        WHEN 'update' THEN RETURN 2;
        WHEN 'delete' THEN RETURN 4;
        WHEN 'save' THEN RETURN 6;
        ELSE RAISE EXCEPTION 'Неизвестное действие: %', p_action USING ERRCODE = '22023';
    END CASE;
END
$$;

-- "Недостаточно прав для удаления новостей": the verb of the action and what
-- it acts on, in the genitive.
CREATE OR REPLACE FUNCTION silva.no_right_text(p_action text, p_what text)
    RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT format('Недостаточно прав для %s %s',
                  CASE p_action WHEN 'insert' THEN 'добавления' WHEN 'update' THEN 'изменения'
                                WHEN 'delete' THEN 'удаления' ELSE 'сохранения' END,
                  coalesce(p_what, 'записей'))
$$;

-- --- organisations ------------------------------------------------------------

-- The organisations whose data the user works with: his own and every one
-- below it in the departments tree. A forestry enterprise has itself, a
-- regional association its enterprises too, the head enterprise all of them.
-- The user's place in the tree is that of his organisation (its departments),
-- as the client reads the user's level. No rows for a user without an
-- employee or organisation.
CREATE OR REPLACE FUNCTION silva.user_organizations(p_user integer)
    RETURNS SETOF integer
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    WITH RECURSIVE tree AS (
        SELECT d.department_id, d.organization_id
          FROM silva_auth.user_accounts u
          JOIN silva.employees e ON e.employee_id = u.employee_id
          JOIN silva.departments d ON d.organization_id = e.organization_id
         WHERE u.user_id = p_user
        -- UNION (not UNION ALL) ends the walk even on a cycle of parents.
        UNION
        SELECT c.department_id, c.organization_id
          FROM tree t
          JOIN silva.departments c ON c.parent_id = t.department_id
    )
    SELECT DISTINCT t.organization_id FROM tree t WHERE t.organization_id IS NOT NULL
$$;

-- Whether organisation p_organization_id is one the user works with: the
-- rule "a clerk writes only inside his organisation".
CREATE OR REPLACE FUNCTION silva.user_has_organization(p_user integer, p_organization_id integer)
    RETURNS boolean
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT EXISTS (SELECT 1 FROM silva.user_organizations(p_user) o WHERE o = p_organization_id)
$$;

-- --- the guard ------------------------------------------------------------------

-- Who calls, which record, may he. p_action is what the function does:
-- "insert", "update", "delete", "save" (the card's save), or "set": insert
-- for an empty key (see key_empty), update for a key. The key is read for
-- every action but insert. The right is asked in form p_form (none asked
-- when p_form is NULL); p_what names in the genitive what the function
-- changes ("новостей"), for the refusal text (default: the form's caption).
-- A session check alone: silva.guard(p_token). SECURITY DEFINER as
-- session_user_id is: it looks into silva_auth, which the request role
-- cannot, and answers nothing the token's holder does not know.
CREATE OR REPLACE FUNCTION silva.guard(p_token text, p_form text DEFAULT NULL, p_action text DEFAULT NULL,
                                       p_key text DEFAULT NULL, p_what text DEFAULT NULL)
    RETURNS silva.guard_result
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g silva.guard_result;
BEGIN
    g.user_id := silva_auth.token_user_id(p_token);
    IF g.user_id IS NULL THEN
        g.r_errcode := '28000';
        g.r_errtext := 'Сессия не найдена или истекла';
        RETURN g;
    END IF;
    IF p_action IS NULL THEN
        RETURN g;
    END IF;

    IF p_action IN ('update', 'delete') OR (p_action IN ('set', 'save') AND NOT silva.key_empty(p_key)) THEN
        g.id := silva.key_value(p_key);
        IF g.id IS NULL THEN
            g.r_errcode := '22023';
            g.r_errtext := format('Неверный ключ записи: %s', p_key);
            RETURN g;
        END IF;
    END IF;
    g.action := CASE WHEN p_action <> 'set' THEN p_action WHEN g.id IS NULL THEN 'insert' ELSE 'update' END;

    IF p_form IS NOT NULL AND NOT silva.has_form_right(p_token, p_form, silva.action_right(g.action)) THEN
        g.r_errcode := '42501';
        g.r_errtext := silva.no_right_text(g.action,
            coalesce(p_what, (SELECT format('записей формы «%s»', f.caption)
                                FROM silva.appforms f WHERE f.form_name = p_form)));
    END IF;
    RETURN g;
END
$$;

-- --- answers ----------------------------------------------------------------------

-- Success: the rows written and the record's key.
CREATE OR REPLACE FUNCTION silva.answer_ok(p_rows integer, p_id integer)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT '0', '', p_rows, p_id
$$;

-- A refusal: nothing written.
CREATE OR REPLACE FUNCTION silva.answer_refusal(p_code text, p_text text, p_id integer)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT p_code, p_text, 0, p_id
$$;

-- The guard's refusal; no row when the guard let the call through. The key
-- goes with a missing right, not with a missing session or a wrong key.
CREATE OR REPLACE FUNCTION silva.answer_refusal(p_guard silva.guard_result)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT p_guard.r_errcode, p_guard.r_errtext, 0, p_guard.id
     WHERE p_guard.r_errcode IS NOT NULL
$$;

CREATE OR REPLACE FUNCTION silva.answer_not_found(p_id integer)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT 'P0002', 'Запись не найдена (возможно, уже удалена)', 0, p_id
$$;

-- An update or delete that found its record, or "not found".
CREATE OR REPLACE FUNCTION silva.answer_written(p_rows integer, p_id integer)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT * FROM silva.answer_ok(p_rows, p_id) WHERE p_rows > 0
    UNION ALL
    SELECT * FROM silva.answer_not_found(p_id) WHERE coalesce(p_rows, 0) = 0
$$;

CREATE OR REPLACE FUNCTION silva.answer_no_right(p_action text, p_what text, p_id integer)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT '42501', silva.no_right_text(p_action, p_what), 0, p_id
$$;

-- The record belongs to an organisation outside the user's (see
-- user_organizations).
CREATE OR REPLACE FUNCTION silva.answer_other_organization(p_id integer)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT '42501', 'Недостаточно прав для изменения данных другой организации', 0, p_id
$$;

-- A write the database refused (a constraint of the table, a value of the
-- wrong kind), in the user's words: catch integrity_constraint_violation and
-- data_exception around the write and pass RETURNED_SQLSTATE and COLUMN_NAME.
-- A delete refused by a foreign key is "in use".
CREATE OR REPLACE FUNCTION silva.refusal_text(p_state text, p_column text, p_deleting boolean)
    RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE
        WHEN p_state IN ('23503', '23001') AND p_deleting THEN
            'Запись используется в других данных и не может быть удалена'
        WHEN p_state = '23503' THEN 'Указанного значения нет в связанном справочнике'
        WHEN p_state = '23505' THEN 'Такая запись уже есть'
        WHEN p_state = '23502' THEN format('Не заполнено обязательное поле "%s"', coalesce(p_column, ''))
        WHEN p_state = '23514' THEN 'Значение не проходит проверку данных записи'
        WHEN p_state = '22001' THEN 'Значение длиннее допустимого'
        WHEN p_state = '22003' THEN 'Число вне допустимого диапазона'
        WHEN p_state LIKE '22%' THEN 'Неверное значение'
        ELSE 'Запись не сохранена: нарушены правила данных'
    END
$$;

CREATE OR REPLACE FUNCTION silva.answer_db_refusal(p_state text, p_column text, p_deleting boolean, p_id integer)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT p_state, silva.refusal_text(p_state, p_column, p_deleting), 0, p_id
$$;

-- The record is referred to by other data (a delete refused by a foreign key).
CREATE OR REPLACE FUNCTION silva.answer_in_use(p_id integer)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT * FROM silva.answer_db_refusal('23503', NULL, true, p_id)
$$;

-- The whole of a _del function that deletes one row by its key: the guard,
-- the delete, the answer ("in use" when other rows refer to the row).
-- p_table and p_key_column are written in the calling function, never taken
-- from a request. Not SECURITY DEFINER: it deletes with its caller's rights,
-- so a client calling it by name (it is in the API schema) deletes nothing;
-- the _del function (SECURITY DEFINER) lends it the owner's.
CREATE OR REPLACE FUNCTION silva.guarded_delete(p_token text, p_form text, p_key text, p_table regclass,
                                                p_key_column text, p_what text DEFAULT NULL)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g      silva.guard_result := silva.guard(p_token, p_form, 'delete', p_key, p_what);
    v_rows integer;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    BEGIN
        EXECUTE format('DELETE FROM %s WHERE %I = $1', p_table, p_key_column) USING g.id;
        GET DIAGNOSTICS v_rows = ROW_COUNT;
    EXCEPTION WHEN foreign_key_violation OR restrict_violation THEN
        RETURN QUERY SELECT * FROM silva.answer_in_use(g.id);
        RETURN;
    END;
    RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
END
$$;

RESET ROLE;
