-- Lists of storages.
SET ROLE silva_owner;

-- The row shape of the storage lookups (the view gives the functions their row type).
-- security_invoker: read straight, it shows the reader's storages only, as the
-- table does (a view of the owner's would read past the table's policy).
CREATE OR REPLACE VIEW silva.v_storages_list WITH (security_invoker = true) AS
SELECT s.storage_id, s.organization_id, o.short_name::text AS organization_name, s.department_id,
       s.storage_type_id, s.full_name::text AS full_name, s.short_name::text AS short_name, s.is_work
  FROM silva.storages s
  JOIN silva.organizations o ON o.organization_id = s.organization_id;

-- Storages for lookups. Aliases for the filter: s the storage, d its
-- department, o its organisation, st its type.
CREATE OR REPLACE FUNCTION silva.cmb_storages_get(p_token text, p_fields text, p_values text, p_operators text)
    RETURNS SETOF silva.v_storages_list
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY EXECUTE format(
        'SELECT s.storage_id, s.organization_id, o.short_name::text, s.department_id, s.storage_type_id,'
        '       s.full_name::text, s.short_name::text, s.is_work'
        '  FROM silva.storages s'
        '  JOIN silva.organizations o ON o.organization_id = s.organization_id'
        '  JOIN silva.storage_types st ON st.storage_type_id = s.storage_type_id'
        '  LEFT JOIN silva.departments d ON d.department_id = s.department_id'
        ' WHERE (%s)'
        ' ORDER BY o.short_name, s.short_name, s.storage_id%s',
        silva.filter_where(p_fields, p_values, p_operators), silva.filter_limit(p_fields, p_values, p_operators));
EXCEPTION
    -- A filter naming a column the list does not have, or comparing a column
    -- with a value of another kind: said in the user's words.
    WHEN undefined_column OR undefined_table OR undefined_function OR datatype_mismatch
         OR invalid_text_representation OR invalid_datetime_format OR datetime_field_overflow THEN
        RAISE EXCEPTION '%', silva.filter_error(SQLSTATE, SQLERRM) USING ERRCODE = SQLSTATE;
END
$$;

-- Storages wood can be sent to: the working storages of every organisation
-- but the user's own. SECURITY DEFINER because a counterparty lookup must
-- see across organisations, past the storages' policy; it answers only a
-- live session (session_organization_id raises for any other token) and only
-- the lookup's columns.
CREATE OR REPLACE FUNCTION silva.cmb_storages_counterparty_get(p_token text)
    RETURNS SETOF silva.v_storages_list
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT s.storage_id, s.organization_id, o.short_name::text, s.department_id, s.storage_type_id,
           s.full_name::text, s.short_name::text, s.is_work
      FROM silva.storages s
      JOIN silva.organizations o ON o.organization_id = s.organization_id
     WHERE s.is_work
       AND NOT o.is_deleted
       AND s.organization_id IS DISTINCT FROM silva.session_organization_id(p_token)
     ORDER BY o.short_name, s.short_name, s.storage_id
$$;

RESET ROLE;
