-- The reference books: the views lookups and the generic editor read, the
-- register of the lists sprav_get may read, and the generic reading, saving
-- and deleting of the books that form descriptions register.
SET ROLE silva_owner;

CREATE OR REPLACE VIEW silva.v_wood_sorts AS
SELECT s.wood_sort_id, s.full_name, s.short_name, s.type_standard
  FROM silva.wood_sorts s;

-- The assortment card names the same list by this name.
CREATE OR REPLACE VIEW silva.vw_wood_sorts AS
SELECT s.wood_sort_id, s.full_name, s.short_name, s.type_standard
  FROM silva.wood_sorts s;

CREATE OR REPLACE VIEW silva.v_wooddiam_groups AS
SELECT g.wooddiam_group_id, g.full_name, g.short_name, g.diam_min, g.diam_max,
       g.short_name AS wooddiam_groups_name
  FROM silva.wooddiam_groups g;

CREATE OR REPLACE VIEW silva.v_lengths AS
SELECT l.length_id, l.short_name, l.length_value
  FROM silva.lengths l;

CREATE OR REPLACE VIEW silva.v_wood_product_categories AS
SELECT c.wood_product_category_id, c.full_name, c.short_name
  FROM silva.wood_product_categories c;

CREATE OR REPLACE VIEW silva.v_determining_volume_metods AS
SELECT m.determining_volume_metod_id, m.full_name, m.short_name
  FROM silva.determining_volume_metods m;

CREATE OR REPLACE VIEW silva.v_wood_whip_classes AS
SELECT w.wood_whip_class_id, w.full_name, w.short_name
  FROM silva.wood_whip_classes w;

CREATE OR REPLACE VIEW silva.v_doc_storage_status AS
SELECT s.doc_storage_status_id, s.full_name AS doc_storage_status_name, s.short_name
  FROM silva.doc_storage_statuses s;

CREATE OR REPLACE VIEW silva.v_application_types AS
SELECT t.application_type_id, t.full_name, t.short_name
  FROM silva.application_types t;

-- The lists sprav_get may read: a view or table of schema silva, and the
-- form whose users may read it (NULL: every user). The register follows this
-- file on every load.
INSERT INTO silva.sprav_registry (view_name, form_name, caption) VALUES
    ('v_wood_sorts', NULL, 'Сорта'),
    ('vw_wood_sorts', NULL, 'Сорта'),
    ('v_wooddiam_groups', NULL, 'Группы диаметров'),
    ('v_lengths', NULL, 'Длины'),
    ('v_wood_product_categories', NULL, 'Категории продукции'),
    ('v_determining_volume_metods', NULL, 'Методы определения объёма'),
    ('v_wood_whip_classes', NULL, 'Разряды хлыстов'),
    ('v_application_types', NULL, 'Типы приложений'),
    ('roles', 'TfrmRoles', 'Роли')
ON CONFLICT (view_name) DO UPDATE SET form_name = excluded.form_name, caption = excluded.caption;

-- The reference books of the generic editor: forms of class TfmSprav whose
-- description names a table. Only these tables may be written through
-- sprav_set and sprav_del, and only their "v_" views read through sprav_get.
CREATE OR REPLACE VIEW silva.sprav_books AS
SELECT b.appform_id,
       b.form_name,
       b.caption,
       b.table_name,
       'v_' || b.table_name AS view_name,
       b.key_field
  FROM (SELECT f.appform_id,
               f.form_name,
               f.caption,
               silva.sprav_table_name(silva.form_xml_attr(f.form_xml, 'tablename')) AS table_name,
               lower(btrim(silva.form_xml_attr(f.form_xml, 'keyfield'))) AS key_field
          FROM silva.appforms f
         WHERE f.form_class = 'TfmSprav'
           AND NOT f.is_deleted) b
 WHERE b.table_name <> '';

-- Views of the books: the editor reads a book through the view named "v_"
-- and its table.
CREATE OR REPLACE VIEW silva.v_banks AS
SELECT b.bank_id, b.full_name, b.short_name, b.bic, b.address
  FROM silva.banks b;

CREATE OR REPLACE VIEW silva.v_units AS
SELECT u.unit_id, u.full_name, u.short_name, u.code
  FROM silva.units u;

CREATE OR REPLACE VIEW silva.v_basis_document_types AS
SELECT t.basis_document_type_id, t.full_name, t.short_name, t.external_code
  FROM silva.basis_document_types t;

CREATE OR REPLACE VIEW silva.v_storage_types AS
SELECT t.storage_type_id, t.full_name, t.short_name, t.storage_code
  FROM silva.storage_types t;

CREATE OR REPLACE VIEW silva.v_doc_storage_types AS
SELECT t.doc_storage_type_id, t.full_name, t.short_name, t.code_doc_storage
  FROM silva.doc_storage_types t;

CREATE OR REPLACE VIEW silva.v_doc_storage_type_activity AS
SELECT t.doc_storage_type_activity_id, t.full_name, t.short_name
  FROM silva.doc_storage_type_activity t;

CREATE OR REPLACE VIEW silva.v_activity_kinds AS
SELECT t.activity_kind_id, t.full_name, t.short_name
  FROM silva.activity_kinds t;

CREATE OR REPLACE VIEW silva.v_wood_diams AS
SELECT d.wood_diam_id, d.full_name, d.short_name, d.value_diam
  FROM silva.wood_diams d;

CREATE OR REPLACE VIEW silva.v_wood_classes AS
SELECT c.wood_class_id, c.full_name, c.short_name, c.lenght_min, c.lenght_max, c.sort_onoff,
       c.determining_volume_metod_id, c.wood_product_category_id
  FROM silva.wood_classes c;

CREATE OR REPLACE VIEW silva.v_wooddoc_types AS
SELECT t.wooddoc_type_id, t.full_name, t.short_name
  FROM silva.wooddoc_types t;

-- Generic reference books: reading, code lists, saving and deleting rows of
-- the books that form descriptions register (silva.sprav_books) and reading
-- the lookup lists of silva.sprav_registry.
--
-- Nothing of a request reaches a statement as text: table and column names
-- are checked against the catalogue and the registered books and quoted with
-- %I; values are bound (USING) and cast to the column's type.

-- The registered book of a table for the user, with the right asked for
-- (1 create, 2 edit, 4 delete; NULL: open). No row when the table is not a
-- book, the book's table is no table of silva (a view, say), the key field is
-- not the book's, or the user lacks the right.
CREATE OR REPLACE FUNCTION silva.sprav_book_for(p_user integer, p_table text, p_keyfield text, p_right integer)
    RETURNS SETOF silva.sprav_books
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT b.*
      FROM silva.sprav_books b
     WHERE b.table_name = silva.sprav_table_name(p_table)
       AND EXISTS (SELECT 1 FROM pg_class c
                    WHERE c.relnamespace = 'silva'::regnamespace AND c.relname = b.table_name AND c.relkind = 'r')
       AND (p_keyfield IS NULL OR b.key_field = lower(btrim(p_keyfield)))
       AND silva.user_form_right(p_user, b.appform_id, p_right)
     ORDER BY b.appform_id
     LIMIT 1
$$;

-- Whether the user may read the view or table p_name of silva: a lookup
-- list of sprav_registry (of everybody, or of the users of its form), or the
-- "v_" view of a book the user may open.
CREATE OR REPLACE FUNCTION silva.sprav_may_read(p_user integer, p_name text)
    RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT EXISTS (SELECT 1
                     FROM silva.sprav_registry r
                    WHERE r.view_name = silva.sprav_table_name(p_name)
                      AND (r.form_name IS NULL
                           OR EXISTS (SELECT 1
                                        FROM silva.appforms f
                                       WHERE lower(f.form_name) = lower(r.form_name)
                                         AND NOT f.is_deleted
                                         AND silva.user_form_right(p_user, f.appform_id, NULL))))
        OR EXISTS (SELECT 1
                     FROM silva.sprav_books b
                    WHERE b.view_name = silva.sprav_table_name(p_name)
                      AND silva.user_form_right(p_user, b.appform_id, NULL))
$$;

-- The rows of a reference book: p_tablename names a view or table of silva
-- ("silva." in front or not) that the user may read, and p_row is a NULL of
-- its row type, which gives the answer its columns.
CREATE OR REPLACE FUNCTION silva.sprav_get(p_tablename text, p_token text, p_row anyelement)
    RETURNS SETOF anyelement
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_user integer := silva.session_user_id(p_token);
    v_name text := silva.sprav_table_name(p_tablename);
BEGIN
    IF v_name !~ '^[a-z_][a-z0-9_]*$' OR to_regclass(format('silva.%I', v_name)) IS NULL
       OR NOT (EXISTS (SELECT 1 FROM silva.sprav_registry r WHERE r.view_name = v_name)
               OR EXISTS (SELECT 1 FROM silva.sprav_books b WHERE b.view_name = v_name)) THEN
        RAISE EXCEPTION 'Справочник "%" не найден', p_tablename USING ERRCODE = '42P01';
    END IF;
    IF NOT silva.sprav_may_read(v_user, v_name) THEN
        RAISE EXCEPTION 'Нет прав на справочник "%"', p_tablename USING ERRCODE = '42501';
    END IF;
    IF pg_typeof(p_row) IS DISTINCT FROM to_regtype(format('silva.%I', v_name)) THEN
        RAISE EXCEPTION 'Тип строки % не совпадает со справочником "%"', pg_typeof(p_row), p_tablename
            USING ERRCODE = '42804';
    END IF;
    RETURN QUERY EXECUTE format('SELECT * FROM silva.%I ORDER BY 1', v_name);
END
$$;

-- A code list for a lookup column: the key and name fields of a list the
-- user may read, as code and name. The first parameter is kept for the
-- calling convention; the user is the one of the request's session.
CREATE OR REPLACE FUNCTION silva.spravlist_get(p_unused text, p_listkey text, p_listfield text, p_listsource text)
    RETURNS TABLE (code text, name text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_user  integer := silva.current_user_id();
    v_name  text := silva.sprav_table_name(p_listsource);
    v_key   text := lower(btrim(coalesce(p_listkey, '')));
    v_field text := lower(btrim(coalesce(p_listfield, '')));
    v_found integer;
BEGIN
    IF v_user IS NULL THEN
        RAISE EXCEPTION 'Сессия не найдена или истекла. Войдите в программу заново.' USING ERRCODE = '28000';
    END IF;
    IF v_name !~ '^[a-z_][a-z0-9_]*$' OR to_regclass(format('silva.%I', v_name)) IS NULL
       OR NOT silva.sprav_may_read(v_user, v_name) THEN
        RAISE EXCEPTION 'Справочник "%" не найден или закрыт', p_listsource USING ERRCODE = '42P01';
    END IF;
    SELECT count(*) INTO v_found
      FROM pg_attribute a
     WHERE a.attrelid = format('silva.%I', v_name)::regclass
       AND a.attnum > 0 AND NOT a.attisdropped
       AND a.attname IN (v_key, v_field);
    IF v_found <> (SELECT count(DISTINCT x) FROM unnest(ARRAY[v_key, v_field]) AS x) THEN
        RAISE EXCEPTION 'В справочнике "%" нет полей "%" и "%"', p_listsource, p_listkey, p_listfield
            USING ERRCODE = '42703';
    END IF;
    RETURN QUERY EXECUTE format('SELECT %I::text, %I::text FROM silva.%I ORDER BY 2, 1', v_key, v_field, v_name);
END
$$;

-- The refusal of a write to a book: the guard's, a table that is no book
-- the user may open, or the user's missing right in the book's form. No row
-- when the write may go on.
CREATE OR REPLACE FUNCTION silva.sprav_refusal(p_guard silva.guard_result, p_tablename text, p_keyfield text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_book silva.sprav_books%ROWTYPE;
BEGIN
    IF p_guard.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(p_guard);
        RETURN;
    END IF;
    SELECT * INTO v_book FROM silva.sprav_book_for(p_guard.user_id, p_tablename, p_keyfield, NULL);
    IF NOT FOUND THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('42P01',
            format('Справочник "%s" с ключом "%s" не найден', p_tablename, p_keyfield), p_guard.id);
    ELSIF NOT silva.user_form_right(p_guard.user_id, v_book.appform_id, silva.action_right(p_guard.action)) THEN
        RETURN QUERY SELECT * FROM silva.answer_no_right(p_guard.action,
            format('записей справочника "%s"', v_book.caption), p_guard.id);
    END IF;
END
$$;

-- Saves a row of a registered book: p_id NULL (or empty) for a new row.
-- p_fields and p_values are lists joined by "~"; a value that is empty, or
-- the word NULL for a column that is not text, is NULL. The key field is the
-- server's: it is never written. Answer: one row, r_errcode "0" on success
-- with the row's key in r_id, else the refusal.
CREATE OR REPLACE FUNCTION silva.sprav_set(p_id text, p_keyfield text, p_token text, p_tablename text,
                                           p_fields text, p_values text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    -- The book, and with it the form whose right counts, follows from the table.
    g        silva.guard_result := silva.guard(p_token, NULL, 'set', p_id);
    v_book   silva.sprav_books%ROWTYPE;
    v_fields text[] := regexp_split_to_array(p_fields, '~');
    v_values text[] := regexp_split_to_array(coalesce(p_values, ''), '~');
    v_cols   text[] := '{}';
    v_exprs  text[] := '{}';
    v_bound  text[] := '{}';
    v_type   text;
    v_kind   char;
    v_value  text;
    v_rows   integer;
    v_state  text;
    v_column text;
BEGIN
    RETURN QUERY SELECT * FROM silva.sprav_refusal(g, p_tablename, p_keyfield);
    IF FOUND THEN
        RETURN;
    END IF;
    SELECT * INTO v_book FROM silva.sprav_book_for(g.user_id, p_tablename, p_keyfield, NULL);
    IF coalesce(btrim(p_fields), '') = '' THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Не переданы поля записи', g.id);
        RETURN;
    END IF;
    IF cardinality(v_fields) <> cardinality(v_values) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023',
            format('Разное число полей (%s) и значений (%s)', cardinality(v_fields), cardinality(v_values)), g.id);
        RETURN;
    END IF;
    FOR i IN 1 .. cardinality(v_fields) LOOP
        v_column := lower(btrim(v_fields[i]));
        IF v_column = v_book.key_field THEN
            CONTINUE;
        END IF;
        SELECT format_type(a.atttypid, NULL), t.typcategory INTO v_type, v_kind
          FROM pg_attribute a
          JOIN pg_type t ON t.oid = a.atttypid
         WHERE a.attrelid = format('silva.%I', v_book.table_name)::regclass
           AND a.attname = v_column AND a.attnum > 0 AND NOT a.attisdropped
           AND a.attgenerated = '';
        IF NOT FOUND THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('42703',
                format('В справочнике "%s" нет поля "%s"', v_book.caption, v_fields[i]), g.id);
            RETURN;
        END IF;
        IF v_column = ANY (v_cols) THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('42701', format('Поле "%s" передано дважды', v_fields[i]), g.id);
            RETURN;
        END IF;
        v_value := v_values[i];
        IF v_value = '' OR (v_kind <> 'S' AND upper(btrim(v_value)) = 'NULL') THEN
            v_value := NULL;
        END IF;
        v_cols := v_cols || v_column;
        v_bound := v_bound || v_value;
        -- The type from the catalogue, without its modifier: the assignment
        -- to the column then refuses an overlong text instead of cutting it.
        v_exprs := v_exprs || format('$1[%s]::%s', cardinality(v_bound), v_type);
    END LOOP;
    IF cardinality(v_cols) = 0 THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Не переданы поля записи', g.id);
        RETURN;
    END IF;

    BEGIN
        IF g.id IS NULL THEN
            EXECUTE format('INSERT INTO silva.%I (%s) VALUES (%s) RETURNING %I',
                           v_book.table_name,
                           (SELECT string_agg(quote_ident(c), ', ') FROM unnest(v_cols) AS c),
                           array_to_string(v_exprs, ', '), v_book.key_field)
                INTO g.id USING v_bound;
            v_rows := 1;
        ELSE
            EXECUTE format('UPDATE silva.%I SET (%s) = ROW(%s) WHERE %I = $2',
                           v_book.table_name,
                           (SELECT string_agg(quote_ident(c), ', ') FROM unnest(v_cols) AS c),
                           array_to_string(v_exprs, ', '), v_book.key_field)
                USING v_bound, g.id;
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

-- Deletes a row of a registered book. A row that other data refer to stays,
-- with a refusal row.
CREATE OR REPLACE FUNCTION silva.sprav_del(p_id text, p_keyfield text, p_tablename text, p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g       silva.guard_result := silva.guard(p_token, NULL, 'delete', p_id);
    v_book  silva.sprav_books%ROWTYPE;
    v_rows  integer;
    v_state text;
BEGIN
    RETURN QUERY SELECT * FROM silva.sprav_refusal(g, p_tablename, p_keyfield);
    IF FOUND THEN
        RETURN;
    END IF;
    SELECT * INTO v_book FROM silva.sprav_book_for(g.user_id, p_tablename, p_keyfield, NULL);
    BEGIN
        EXECUTE format('DELETE FROM silva.%I WHERE %I = $1', v_book.table_name, v_book.key_field) USING g.id;
        GET DIAGNOSTICS v_rows = ROW_COUNT;
    EXCEPTION WHEN integrity_constraint_violation THEN
        GET STACKED DIAGNOSTICS v_state = RETURNED_SQLSTATE;
        RETURN QUERY SELECT * FROM silva.answer_db_refusal(v_state, NULL, true, g.id);
        RETURN;
    END;
    RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
END
$$;

-- Replaced by the guard's answers (silva.answer_refusal, silva.refusal_text):
-- gone from a database loaded before.
DROP FUNCTION IF EXISTS silva.sprav_problem(text, text, integer);
DROP FUNCTION IF EXISTS silva.sprav_refusal_text(text, text, text, text, boolean);

RESET ROLE;
