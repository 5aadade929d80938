-- Lists of departments and organisations.
--
-- Filtered lists (the three "~" texts after the token) are SECURITY INVOKER:
-- the condition of silva.filter_where runs with the caller's rights, never
-- the owner's. They still check the token through silva.session_user_id,
-- which alone may look into silva_auth.
SET ROLE silva_owner;

-- The row shape of the department lookups (the view gives the functions their row type).
CREATE OR REPLACE VIEW silva.v_departments_list AS
SELECT a.department_id, a.parent_id, a.organization_id, a.full_name::text AS full_name,
       a.short_name::text AS short_name, a.level_parent, a.is_work, o.short_name::text AS organization_name
  FROM silva.departments a
  LEFT JOIN silva.organizations o ON o.organization_id = a.organization_id
 WHERE NOT a.is_deleted;

-- --- departments --------------------------------------------------------------

-- The departments tree of the departments form. Aliases for the filter: A
-- the department, O its organisation.
CREATE OR REPLACE FUNCTION silva.departments_get(p_token text, p_fields text, p_values text, p_operators text)
    RETURNS TABLE (
        department_id     integer,
        parent_id         integer,
        organization_id   integer,
        full_name         text,
        short_name        text,
        level_parent      smallint,
        is_work           boolean,
        is_forest_owner   boolean,
        organization_name text,
        unp               varchar(9),
        is_blocked        boolean
    )
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY EXECUTE format(
        'SELECT a.department_id, a.parent_id, a.organization_id, a.full_name::text, a.short_name::text,'
        '       a.level_parent, a.is_work, a.is_forest_owner, o.short_name::text, o.unp, o.is_blocked'
        '  FROM silva.departments a'
        '  LEFT JOIN silva.organizations o ON o.organization_id = a.organization_id'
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
        '       a.level_parent, a.is_work, o.short_name::text'
        '  FROM silva.departments a'
        '  LEFT JOIN silva.organizations o ON o.organization_id = a.organization_id'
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

-- Organisations for lookups, with the organisation's own department
-- (its highest one) as department_id and dep_info. Alias A for the filter.
-- The two flags and the NULL the client sends after the filter do not
-- narrow the list.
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
        is_deleted      boolean
    )
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY EXECUTE format(
        'SELECT a.organization_id, a.full_name::text, a.short_name::text, a.unp, d.department_id,'
        '       d.short_name::text, a.is_blocked, a.is_deleted'
        '  FROM silva.organizations a'
        '  LEFT JOIN LATERAL (SELECT x.department_id, x.short_name FROM silva.departments x'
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

RESET ROLE;
