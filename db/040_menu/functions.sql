-- The main window's menu tree (its poll for newly arrived storage documents
-- reads them in the storage documents package).
SET ROLE silva_owner;

-- A menu group is an application form row without a form: its form_class is
-- empty. A form lies in the tree under its parent when that parent is a group
-- (or it has none); a form whose parent is another form is that form's card
-- or dialog, opened from the form and not from the menu.

-- The menu of the token's user: every form one of the user's roles has, and
-- every group that a role has or that holds (at any depth) a form of the
-- tree the user has. Groups the user may not see would be empty boxes.
--
-- p_version is the client's build number and p_app_type the kind of client
-- (1: the desktop program); neither narrows the menu yet, both are taken so
-- that the call keeps its shape when they will.
CREATE OR REPLACE FUNCTION silva.appforms_user_get(p_version text, p_token text, p_app_type text)
    RETURNS TABLE (
        appform_id   integer,
        parent_id    integer,
        form_name    text,
        form_comment text,
        form_class   text,
        form_unit    text,
        is_null      boolean,
        is_tree      boolean,
        sort_order   integer
    )
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
#variable_conflict use_column
DECLARE
    v_user integer := silva.session_user_id(p_token);
BEGIN
    RETURN QUERY
    WITH RECURSIVE
    live AS (
        SELECT f.appform_id, f.parent_id, f.form_name, f.caption, f.form_class, f.sort_order,
               btrim(f.form_class) = '' AS is_group
          FROM silva.appforms f
         WHERE NOT f.is_deleted
    ),
    granted AS (
        SELECT l.*
          FROM live l
         WHERE EXISTS (SELECT 1
                         FROM silva.appforms_roles ar
                         JOIN silva.user_roles ur ON ur.role_id = ar.role_id
                        WHERE ar.appform_id = l.appform_id
                          AND ur.user_id = v_user)
    ),
    -- A row is in the tree when it is a group or its parent is none or a group,
    -- and it is not held out of the menu.
    placed AS (
        SELECT l.*,
               (l.is_group OR l.parent_id IS NULL OR coalesce(p.is_group, false))
               AND NOT EXISTS (SELECT 1 FROM silva.appforms_menu_hidden h
                                WHERE h.appform_id = l.appform_id) AS in_tree
          FROM live l
          LEFT JOIN live p ON p.appform_id = l.parent_id
    ),
    -- The groups above the user's forms of the tree, walked upwards. UNION
    -- (not UNION ALL) ends the walk even on a cycle of parents.
    upward AS (
        SELECT p.parent_id AS appform_id
          FROM placed p
          JOIN granted g ON g.appform_id = p.appform_id
         WHERE p.in_tree AND p.parent_id IS NOT NULL
        UNION
        SELECT l.parent_id
          FROM upward u
          JOIN live l ON l.appform_id = u.appform_id
         WHERE l.is_group AND l.parent_id IS NOT NULL
    )
    SELECT p.appform_id, p.parent_id, p.form_name, p.caption::text,
           p.form_class,
           CASE WHEN p.is_group THEN '' ELSE 'u' || substr(p.form_class, 2) END,
           p.is_group, p.in_tree, p.sort_order
      FROM placed p
     WHERE p.appform_id IN (SELECT g.appform_id FROM granted g)
        OR (p.is_group AND p.appform_id IN (SELECT u.appform_id FROM upward u))
     ORDER BY p.sort_order, p.appform_id;
END
$$;

RESET ROLE;
