-- Generic reference books: reading the rows of a registered book.
SET ROLE silva_owner;

-- The rows of a reference book: p_tablename names a view or table of
-- silva registered in sprav_registry ("silva." in front or not), and p_row
-- is a NULL of its row type, which gives the answer its columns. A book tied
-- to a form is open only to users whose roles have that form.
CREATE OR REPLACE FUNCTION silva.sprav_get(p_tablename text, p_token text, p_row anyelement)
    RETURNS SETOF anyelement
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_user integer := silva.session_user_id(p_token);
    v_name text := lower(regexp_replace(btrim(coalesce(p_tablename, '')), '^silva\.', '', 'i'));
    v_book silva.sprav_registry%ROWTYPE;
BEGIN
    SELECT * INTO v_book FROM silva.sprav_registry r WHERE r.view_name = v_name;
    IF NOT FOUND OR to_regclass('silva.' || quote_ident(v_name)) IS NULL THEN
        RAISE EXCEPTION 'Справочник "%" не найден', p_tablename USING ERRCODE = '42P01';
    END IF;
    IF v_book.form_name IS NOT NULL
       AND NOT EXISTS (SELECT 1
                         FROM silva.appforms f
                         JOIN silva.appforms_roles ar ON ar.appform_id = f.appform_id
                         JOIN silva.user_roles ur ON ur.role_id = ar.role_id
                        WHERE lower(f.form_name) = lower(v_book.form_name)
                          AND NOT f.is_deleted
                          AND ur.user_id = v_user) THEN
        RAISE EXCEPTION 'Нет прав на справочник "%"', p_tablename USING ERRCODE = '42501';
    END IF;
    IF pg_typeof(p_row) IS DISTINCT FROM to_regtype('silva.' || quote_ident(v_name)) THEN
        RAISE EXCEPTION 'Тип строки % не совпадает со справочником "%"', pg_typeof(p_row), p_tablename
            USING ERRCODE = '42804';
    END IF;
    RETURN QUERY EXECUTE format('SELECT * FROM silva.%I ORDER BY 1', v_name);
END
$$;

RESET ROLE;
