-- Lists of departments and organisations.
--
-- Filtered lists (the three "~" texts after the token) are SECURITY INVOKER:
-- the condition of silva.filter_where runs with the caller's rights, never
-- the owner's. They still check the token through silva.session_user_id,
-- which alone may look into silva_auth.
SET ROLE silva_owner;

-- The row shape of the department lookups (the view gives the functions their row type).
-- parent_name tells apart the departments of one name under different parents
-- (every legal entity has its "Борковское лесничество"-like subdivisions).
CREATE OR REPLACE VIEW silva.v_departments_list AS
SELECT a.department_id, a.parent_id, a.organization_id, a.full_name::text AS full_name,
       a.short_name::text AS short_name, a.level_parent, a.is_work, o.short_name::text AS organization_name,
       p.short_name::text AS parent_name
  FROM silva.departments a
  LEFT JOIN silva.organizations o ON o.organization_id = a.organization_id
  LEFT JOIN silva.departments p ON p.department_id = a.parent_id
 WHERE NOT a.is_deleted;

-- --- departments --------------------------------------------------------------

-- The departments tree of the departments form (departments_get) is made in
-- 130_org_structure/functions.sql with the rest of the structure.

-- Departments for lookups, limited to a range of levels.
CREATE OR REPLACE FUNCTION silva.departments_by_level(p_token text, p_fields text, p_values text,
                                                      p_operators text, p_level_min integer, p_level_max integer)
    RETURNS SETOF silva.v_departments_list
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY EXECUTE format(
        'SELECT a.department_id, a.parent_id, a.organization_id, a.full_name::text, a.short_name::text,'
        '       a.level_parent, a.is_work, o.short_name::text, p.short_name::text'
        '  FROM silva.departments a'
        '  LEFT JOIN silva.organizations o ON o.organization_id = a.organization_id'
        '  LEFT JOIN silva.departments p ON p.department_id = a.parent_id'
        ' WHERE NOT a.is_deleted AND a.level_parent BETWEEN %s AND %s AND (%s)'
        ' ORDER BY a.level_parent, a.short_name, a.department_id%s',
        p_level_min, p_level_max, silva.filter_where(p_fields, p_values, p_operators),
        silva.filter_limit(p_fields, p_values, p_operators));
EXCEPTION
    -- A filter naming a column the list does not have, or comparing a column
    -- with a value of another kind: said in the user's words.
    WHEN undefined_column OR undefined_table OR undefined_function OR datatype_mismatch
         OR invalid_text_representation OR invalid_datetime_format OR datetime_field_overflow THEN
        RAISE EXCEPTION '%', silva.filter_error(SQLSTATE, SQLERRM) USING ERRCODE = SQLSTATE;
END
$$;

-- All departments. The client sends a flag ("True") and a NULL after the
-- filter; neither narrows the common list.
CREATE OR REPLACE FUNCTION silva.cmb_departments_get(p_token text, p_fields text, p_values text, p_operators text,
                                                     p_flag boolean DEFAULT NULL, p_reserved text DEFAULT NULL)
    RETURNS SETOF silva.v_departments_list
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT * FROM silva.departments_by_level(p_token, p_fields, p_values, p_operators, 1, 4)
$$;

-- The levels above the legal entities: the head enterprise and the regional
-- associations.
CREATE OR REPLACE FUNCTION silva.cmb_higher_departments_get(p_token text, p_fields text, p_values text,
                                                            p_operators text)
    RETURNS SETOF silva.v_departments_list
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT * FROM silva.departments_by_level(p_token, p_fields, p_values, p_operators, 1, 2)
$$;

CREATE OR REPLACE FUNCTION silva.cmb_first_level_departments_get(p_token text, p_fields text, p_values text,
                                                                 p_operators text)
    RETURNS SETOF silva.v_departments_list
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT * FROM silva.departments_by_level(p_token, p_fields, p_values, p_operators, 1, 1)
$$;

CREATE OR REPLACE FUNCTION silva.cmb_second_level_departments_get(p_token text, p_fields text, p_values text,
                                                                  p_operators text)
    RETURNS SETOF silva.v_departments_list
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT * FROM silva.departments_by_level(p_token, p_fields, p_values, p_operators, 2, 2)
$$;

-- --- organisations -----------------------------------------------------------

-- The one-line description of an organisation that cards show under its name:
-- its register number and address, whichever parts it has.
CREATE OR REPLACE FUNCTION silva.organization_info(o silva.organizations)
    RETURNS text
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT nullif(concat_ws(', ', 'УНП ' || nullif(btrim(o.unp), ''), nullif(btrim(o.postal_code), ''),
                            nullif(btrim(o.city), ''), nullif(btrim(o.street_home), ''),
                            nullif(btrim(o.address), '')), '')
$$;

-- The user name of who made or last changed an organisation, for every reader
-- of the list: the users view shows a clerk only his own account, and the
-- organisations are everybody's. SECURITY DEFINER to read past that,
-- answering only for users who wrote an organisation (NULL for anyone else).
CREATE OR REPLACE FUNCTION silva.organization_author_name(p_user_id integer)
    RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT u.login
      FROM silva_auth.user_accounts u
     WHERE u.user_id = p_user_id
       AND EXISTS (SELECT 1 FROM silva.organizations o WHERE p_user_id IN (o.user_create_id, o.user_update_id))
$$;

-- Organisations for lookups, with the organisation's own department
-- (its highest one) as department_id and dep_info, its level and the
-- department above it, and org_info. Alias A for the filter. The two flags
-- and the NULL the client sends after the filter do not narrow the list.
-- Every organisation is listed, counterparties of other enterprises too:
-- documents name them.
DROP FUNCTION IF EXISTS silva.cmb_organizations_get(text, text, text, text, boolean, boolean, text);
CREATE OR REPLACE FUNCTION silva.cmb_organizations_get(p_token text, p_fields text, p_values text, p_operators text,
                                                       p_flag1 boolean DEFAULT NULL, p_flag2 boolean DEFAULT NULL,
                                                       p_reserved text DEFAULT NULL)
    RETURNS TABLE (
        organization_id integer,
        full_name       text,
        short_name      text,
        unp             varchar(9),
        department_id   integer,
        dep_info        text,
        is_blocked      boolean,
        is_deleted      boolean,
        level_parent    smallint,
        parent_id       integer,
        org_info        text
    )
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY EXECUTE format(
        'SELECT a.organization_id, a.full_name::text, a.short_name::text, a.unp, d.department_id,'
        '       d.short_name::text, a.is_blocked, a.is_deleted, d.level_parent, d.parent_id,'
        '       silva.organization_info(a)'
        '  FROM silva.organizations a'
        '  LEFT JOIN LATERAL (SELECT x.department_id, x.short_name, x.level_parent, x.parent_id'
        '                       FROM silva.departments x'
        '                      WHERE x.organization_id = a.organization_id AND NOT x.is_deleted'
        '                      ORDER BY x.level_parent, x.department_id LIMIT 1) d ON true'
        ' WHERE (%s)'
        ' ORDER BY a.short_name, a.organization_id%s',
        silva.filter_where(p_fields, p_values, p_operators), silva.filter_limit(p_fields, p_values, p_operators));
EXCEPTION
    -- A filter naming a column the list does not have, or comparing a column
    -- with a value of another kind: said in the user's words.
    WHEN undefined_column OR undefined_table OR undefined_function OR datatype_mismatch
         OR invalid_text_representation OR invalid_datetime_format OR datetime_field_overflow THEN
        RAISE EXCEPTION '%', silva.filter_error(SQLSTATE, SQLERRM) USING ERRCODE = SQLSTATE;
END
$$;

-- The organisations list. Aliases for the filter: A the organisation, D its
-- own (highest) department, B its bank. p_exists, the key the client locates
-- and p_is_permits describe how the form is used; they do not narrow the
-- list (the client locates the key itself).
CREATE OR REPLACE FUNCTION silva.organizations_get(p_token text, p_fields text, p_values text, p_operators text,
                                                   p_exists boolean DEFAULT NULL, p_locate_id text DEFAULT NULL,
                                                   p_is_permits boolean DEFAULT NULL)
    RETURNS TABLE (
        organization_id   integer,
        full_name         text,
        short_name        text,
        unp               varchar(9),
        okpo              varchar(15),
        reg_egr           text,
        reg_number        text,
        reg_decision_date date,
        reg_organ         text,
        country_code      varchar(10),
        country_name      text,
        postal_code       varchar(6),
        region            text,
        city              text,
        street_home       text,
        telefon           varchar(50),
        fax               varchar(50),
        email             text,
        rcount            varchar(30),
        bank_id           integer,
        bank_name         text,
        is_blocked        boolean,
        is_deleted        boolean,
        ext_org           boolean,
        department_id     integer,
        dep_info          text,
        level_parent      smallint,
        date_create       timestamp(0),
        user_create_name  text,
        date_update       timestamp(0),
        user_update_name  text
    )
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY EXECUTE format(
        'SELECT a.organization_id, a.full_name::text, a.short_name::text, a.unp, a.okpo, a.reg_egr::text,'
        '       a.reg_number::text, a.reg_decision_date, a.reg_organ::text, a.country_code, a.country_name::text,'
        '       a.postal_code, a.region::text, a.city::text, a.street_home::text, a.telefon, a.fax, a.email,'
        '       a.rcount, a.bank_id, b.short_name::text, a.is_blocked, a.is_deleted, a.ext_org,'
        '       d.department_id, d.short_name::text, d.level_parent,'
        '       a.date_create, silva.organization_author_name(a.user_create_id),'
        '       a.date_update, silva.organization_author_name(a.user_update_id)'
        '  FROM silva.organizations a'
        '  LEFT JOIN silva.banks b ON b.bank_id = a.bank_id'
        '  LEFT JOIN LATERAL (SELECT x.department_id, x.short_name, x.level_parent'
        '                       FROM silva.departments x'
        '                      WHERE x.organization_id = a.organization_id AND NOT x.is_deleted'
        '                      ORDER BY x.level_parent, x.department_id LIMIT 1) d ON true'
        ' WHERE (%s)'
        ' ORDER BY a.short_name, a.organization_id%s',
        silva.filter_where(p_fields, p_values, p_operators), silva.filter_limit(p_fields, p_values, p_operators));
EXCEPTION
    -- A filter naming a column the list does not have, or comparing a column
    -- with a value of another kind: said in the user's words.
    WHEN undefined_column OR undefined_table OR undefined_function OR datatype_mismatch
         OR invalid_text_representation OR invalid_datetime_format OR datetime_field_overflow THEN
        RAISE EXCEPTION '%', silva.filter_error(SQLSTATE, SQLERRM) USING ERRCODE = SQLSTATE;
END
$$;

-- The level of the user's place in the departments tree (1 the head
-- enterprise … 4 a subdivision); no row for a user without one. Level 1 may
-- block and unblock organisations. SECURITY DEFINER: the accounts are closed
-- to the request role; it answers only for the token's own user.
CREATE OR REPLACE FUNCTION silva.user_check_permit_level_get(p_token text)
    RETURNS TABLE (user_check_permit_level integer)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT d.level_parent::integer
      FROM silva_auth.user_accounts u
      JOIN silva.employees e ON e.employee_id = u.employee_id
      JOIN silva.departments d ON d.department_id = e.department_id
     WHERE u.user_id = silva.session_user_id(p_token)
$$;

-- The user's permit level as a number: -1 without one (the same rule as the
-- card's, which reads the row above).
CREATE OR REPLACE FUNCTION silva.user_permit_level(p_user integer)
    RETURNS integer
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce((SELECT d.level_parent::integer
                       FROM silva_auth.user_accounts u
                       JOIN silva.employees e ON e.employee_id = u.employee_id
                       JOIN silva.departments d ON d.department_id = e.department_id
                      WHERE u.user_id = p_user), -1)
$$;

-- The organisations that may execute (ship under) a contract: the
-- enterprises that keep their own accounts in the user's part of the tree,
-- neither blocked nor deleted, without those already chosen (p_chosen; NULL
-- for none).
CREATE OR REPLACE FUNCTION silva.user_contract_executor_get(p_token text, p_chosen integer[] DEFAULT NULL)
    RETURNS TABLE (
        organization_id   integer,
        department_id     integer,
        organization_name text,
        full_name         text,
        unp               varchar(9),
        parent_id         integer,
        level_parent      smallint
    )
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT o.organization_id, d.department_id, o.short_name::text, o.full_name::text, o.unp, d.parent_id,
           d.level_parent
      FROM silva.organizations o
      JOIN LATERAL (SELECT x.department_id, x.parent_id, x.level_parent
                      FROM silva.departments x
                     WHERE x.organization_id = o.organization_id AND NOT x.is_deleted
                     ORDER BY x.level_parent, x.department_id LIMIT 1) d ON true
     WHERE d.level_parent >= 3
       AND NOT o.is_blocked AND NOT o.is_deleted
       AND o.organization_id IN (SELECT silva.user_organizations(silva.session_user_id(p_token)))
       AND NOT (o.organization_id = ANY (coalesce(p_chosen, '{}')))
     ORDER BY o.short_name, o.organization_id
$$;

-- Saves an organisation: p_id NULL (or "0") for a new one; p_fields and
-- p_values the card's fields and values joined by "~". The card sends the
-- whole record, leaving out what is empty, so a field it does not send is
-- emptied. Blocking needs the permit level 1: below it is_blocked keeps its
-- value (false for a new organisation) and a change is refused.
CREATE OR REPLACE FUNCTION silva.organizations_set(p_id text, p_token text, p_fields text, p_values text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g        silva.guard_result := silva.guard(p_token, 'frmOrganizations', 'set', p_id, 'организаций');
    c_known  constant text[] := ARRAY['full_name', 'short_name', 'unp', 'okpo', 'reg_egr', 'reg_number',
                                      'reg_decision_date', 'reg_organ', 'country_code', 'country_name',
                                      'postal_code', 'region', 'city', 'street_home', 'telefon', 'fax', 'email',
                                      'rcount', 'bank_id', 'is_blocked', 'ext_org'];
    v_fields text[] := CASE WHEN coalesce(p_fields, '') = '' THEN '{}'
                            ELSE regexp_split_to_array(p_fields, '~') END;
    v_values text[] := CASE WHEN coalesce(p_fields, '') = '' THEN '{}'
                            ELSE regexp_split_to_array(coalesce(p_values, ''), '~') END;
    v        jsonb := '{}';
    v_name   text;
    v_old    silva.organizations%ROWTYPE;
    v_bank   integer;
    v_date   date;
    v_block  boolean;
    v_ext    boolean;
    v_rows   integer;
    v_state  text;
    v_column text;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF cardinality(v_fields) <> cardinality(v_values) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023',
            format('Разное число полей (%s) и значений (%s)', cardinality(v_fields), cardinality(v_values)), g.id);
        RETURN;
    END IF;
    FOR i IN 1 .. cardinality(v_fields) LOOP
        v_name := lower(btrim(v_fields[i]));
        -- The key and the shown-only fields of the row come along from the
        -- list's description; they are the server's own.
        CONTINUE WHEN v_name IN ('organization_id', 'is_deleted', 'bank_name', 'department_id', 'dep_info',
                                 'level_parent', 'date_create', 'user_create_name', 'date_update',
                                 'user_update_name');
        IF NOT v_name = ANY (c_known) THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('42703',
                format('У организации нет поля "%s"', v_fields[i]), g.id);
            RETURN;
        END IF;
        v := v || jsonb_build_object(v_name, nullif(btrim(v_values[i]), ''));
    END LOOP;

    IF g.id IS NOT NULL THEN
        SELECT * INTO v_old FROM silva.organizations o WHERE o.organization_id = g.id FOR UPDATE;
        IF NOT FOUND THEN
            RETURN QUERY SELECT * FROM silva.answer_not_found(g.id);
            RETURN;
        END IF;
    END IF;

    -- The card's own rules, each a refusal with nothing written.
    IF v ->> 'full_name' IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502', 'Полное наименование должно иметь значение', g.id);
        RETURN;
    END IF;
    IF v ->> 'unp' !~ '^[0-9]{1,9}$' THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'УНП: только цифры, не более 9', g.id);
        RETURN;
    END IF;
    IF v ->> 'okpo' !~ '^[0-9]{1,15}$' THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'ОКПО: только цифры, не более 15', g.id);
        RETURN;
    END IF;
    IF v ->> 'postal_code' !~ '^[0-9]{1,6}$' THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Почтовый индекс: только цифры, не более 6', g.id);
        RETURN;
    END IF;
    IF v ->> 'rcount' !~ '^[0-9A-Za-z]{1,30}$' THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023',
            'Расчетный счет: только цифры и латинские буквы, не более 30', g.id);
        RETURN;
    END IF;
    IF v ->> 'reg_decision_date' IS NOT NULL THEN
        v_date := silva.date_value(v ->> 'reg_decision_date');
        IF v_date IS NULL THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('22007',
                format('Неверная дата решения о регистрации: %s', v ->> 'reg_decision_date'), g.id);
            RETURN;
        END IF;
    END IF;
    IF v ->> 'bank_id' IS NOT NULL AND NOT silva.key_empty(v ->> 'bank_id') THEN
        v_bank := silva.key_value(v ->> 'bank_id');
        IF v_bank IS NULL OR NOT EXISTS (SELECT 1 FROM silva.banks b WHERE b.bank_id = v_bank) THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('23503',
                format('Неизвестный банк: %s', v ->> 'bank_id'), g.id);
            RETURN;
        END IF;
    END IF;
    v_ext := coalesce(lower(v ->> 'ext_org') IN ('true', '1', 't', 'да'), false);
    v_block := CASE WHEN v ->> 'is_blocked' IS NULL THEN coalesce(v_old.is_blocked, false)
                    ELSE lower(v ->> 'is_blocked') IN ('true', '1', 't', 'да') END;
    IF v_block IS DISTINCT FROM coalesce(v_old.is_blocked, false)
       AND silva.user_permit_level(g.user_id) <> 1 THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('42501', 'Недостаточно прав для блокировки организаций', g.id);
        RETURN;
    END IF;

    BEGIN
        IF g.id IS NULL THEN
            INSERT INTO silva.organizations (full_name, short_name, unp, okpo, reg_egr, reg_number, reg_decision_date,
                                             reg_organ, country_code, country_name, postal_code, region, city,
                                             street_home, telefon, fax, email, rcount, bank_id, is_blocked, ext_org,
                                             user_create_id)
            VALUES (v ->> 'full_name', coalesce(v ->> 'short_name', ''), v ->> 'unp', v ->> 'okpo', v ->> 'reg_egr',
                    v ->> 'reg_number', v_date, v ->> 'reg_organ', v ->> 'country_code', v ->> 'country_name',
                    v ->> 'postal_code', v ->> 'region', v ->> 'city', v ->> 'street_home', v ->> 'telefon',
                    v ->> 'fax', v ->> 'email', v ->> 'rcount', v_bank, v_block, v_ext, g.user_id)
            RETURNING organizations.organization_id INTO g.id;
            v_rows := 1;
        ELSE
            UPDATE silva.organizations o
               SET full_name = v ->> 'full_name', short_name = coalesce(v ->> 'short_name', ''), unp = v ->> 'unp',
                   okpo = v ->> 'okpo', reg_egr = v ->> 'reg_egr', reg_number = v ->> 'reg_number',
                   reg_decision_date = v_date, reg_organ = v ->> 'reg_organ', country_code = v ->> 'country_code',
                   country_name = v ->> 'country_name', postal_code = v ->> 'postal_code', region = v ->> 'region',
                   city = v ->> 'city', street_home = v ->> 'street_home', telefon = v ->> 'telefon',
                   fax = v ->> 'fax', email = v ->> 'email', rcount = v ->> 'rcount', bank_id = v_bank,
                   is_blocked = v_block, ext_org = v_ext, user_update_id = g.user_id,
                   date_update = localtimestamp(0)
             WHERE o.organization_id = g.id;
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

-- Deletes an organisation; one that departments, employees or documents name
-- stays ("in use").
CREATE OR REPLACE FUNCTION silva.organizations_del(p_id text, p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT * FROM silva.guarded_delete(p_token, 'frmOrganizations', p_id, 'silva.organizations', 'organization_id',
                                       'организаций')
$$;

-- The desktop program has the organisations list's class: the list is in the menu wherever an
-- earlier load held it out.
DELETE FROM silva.appforms_menu_hidden WHERE appform_id = 201;

-- The card's bank list reads the table by its own name.
INSERT INTO silva.sprav_registry (view_name, form_name, caption) VALUES ('banks', NULL, 'Банки')
ON CONFLICT (view_name) DO UPDATE SET form_name = excluded.form_name, caption = excluded.caption;

RESET ROLE;
