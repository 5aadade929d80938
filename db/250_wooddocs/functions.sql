-- Wood documents (felling permits): their list with the harvested volumes and
-- the grand totals of the whole selection, deletion, approval, the user's
-- place in the departments tree and the cutting areas of a subdivision.
SET ROLE silva_owner;

-- The states of a document, for the card's list.
CREATE OR REPLACE VIEW silva.v_wooddocs_status AS
SELECT s.wooddocs_status_id, s.short_name
  FROM silva.wooddocs_status s;

-- The user name of who made or last changed a wood document. SECURITY
-- DEFINER to read past the users view, which shows a clerk only his own
-- account; it answers only for users who wrote a wood document.
CREATE OR REPLACE FUNCTION silva.wooddoc_author_name(p_user_id integer)
    RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT u.login
      FROM silva_auth.user_accounts u
     WHERE u.user_id = p_user_id
       AND (EXISTS (SELECT 1 FROM silva.wooddocs w WHERE w.user_create_id = p_user_id)
            OR EXISTS (SELECT 1 FROM silva.wooddocs w WHERE w.user_update_id = p_user_id))
$$;

-- Wood documents, newest first, each with its harvested volumes (the
-- operational records of its cutting areas), its harvested share and whether
-- the caller's organisation owns it. Every row also carries the number of
-- documents the filter matches (cnt) and the sums of their volumes (the
-- "_all" columns): they are taken over the whole selection before the page
-- item ("limit") cuts it, so that every page shows the same totals. The
-- authors' names and the first cutting area are looked up for the rows of
-- the page only.
--
-- Alias for the filter: A, a document with the columns below, among them
-- fullname_l1_dpid .. fullname_l3_dpid (the departments of levels 1 to 3
-- above it). p_storage_id: documents of the storage's cutting area;
-- p_cutting_area_id: of that area; p_harvester_id: documents with an area
-- where that organisation fells. Runs with the caller's rights: a clerk
-- reads his organisations' documents only.
DROP FUNCTION IF EXISTS silva.wooddocs_get(text, text, text, text, text, text, text);
CREATE OR REPLACE FUNCTION silva.wooddocs_get(p_token text, p_fields text, p_values text, p_operators text,
                                              p_storage_id text DEFAULT NULL, p_cutting_area_id text DEFAULT NULL,
                                              p_harvester_id text DEFAULT NULL)
    RETURNS TABLE (
        wooddoc_id                   integer,
        organization_id              integer,
        organization_name            text,
        department_id                integer,
        department_name              text,
        department_forestry_id       integer,
        department_forestry_name     text,
        fullname_l1_dpid             integer,
        fullname_l1                  text,
        fullname_l2_dpid             integer,
        fullname_l2                  text,
        fullname_l3_dpid             integer,
        fullname_l3                  text,
        wooddocs_status_id           smallint,
        wooddocs_status_name         text,
        wooddoc_type_id              integer,
        wooddoc_type_name            text,
        number_wooddoc               text,
        date_wooddoc                 date,
        series_wooddoc               text,
        bso_number                   text,
        organization_use_id          integer,
        organization_use_name        text,
        fio_wood_use                 text,
        address_wood_use             text,
        wooddoc_type_permit_use_id   integer,
        wooddoc_type_permit_use_name text,
        number_doc_use               text,
        date_use                     date,
        activity_kind_id             integer,
        activity_kind_name           text,
        cutting_type_id              integer,
        cutting_type_name            text,
        felling_type_id              integer,
        felling_type_name            text,
        date_end_use                 date,
        date_end_cutting_area        date,
        restriction_id               smallint,
        sum_liquid                   numeric,
        sum_industrial_wood          numeric,
        sum_fire_wood                numeric,
        sum_liquid_wood              numeric,
        all_volume                   numeric,
        ind_volume                   numeric,
        fire_volume                  numeric,
        liquid_volume                numeric,
        procent_cutting              numeric,
        is_owner                     boolean,
        cutting_area_id              integer,
        date_create                  timestamp(0),
        user_create_name             text,
        date_update                  timestamp(0),
        user_update_name             text,
        cnt                          integer,
        sum_liquid_all               numeric,
        sum_industrial_wood_all      numeric,
        sum_fire_wood_all            numeric,
        sum_liquid_wood_all          numeric,
        all_volume_all               numeric,
        ind_volume_all               numeric,
        fire_volume_all              numeric,
        liquid_volume_all            numeric,
        procent_cutting_all          numeric
    )
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_user integer := silva.session_user_id(p_token);
BEGIN
    RETURN QUERY EXECUTE format(
        'WITH h AS ('
        '    SELECT l.wooddoc_id, sum(x.volume_industrial) AS ind, sum(x.volume_fire) AS fire,'
        '           sum(x.volume_liquid) AS liquid'
        '      FROM silva.wooddoc_cutting_areas l'
        '      JOIN silva.cutting_area_harvests x ON x.cutting_area_id = l.cutting_area_id'
        '     GROUP BY l.wooddoc_id'
        '), a AS ('
        '    SELECT w.wooddoc_id, w.organization_id, o.short_name::text AS organization_name,'
        '           w.department_id, d4.short_name::text AS department_name,'
        '           d3.department_id AS department_forestry_id, d3.short_name::text AS department_forestry_name,'
        '           d1.department_id AS fullname_l1_dpid, d1.short_name::text AS fullname_l1,'
        '           d2.department_id AS fullname_l2_dpid, d2.short_name::text AS fullname_l2,'
        '           d3.department_id AS fullname_l3_dpid, d3.short_name::text AS fullname_l3,'
        '           w.wooddocs_status_id, st.short_name::text AS wooddocs_status_name,'
        '           w.wooddoc_type_id, t.short_name::text AS wooddoc_type_name,'
        '           w.number_wooddoc::text AS number_wooddoc, w.date_wooddoc,'
        '           w.series_wooddoc::text AS series_wooddoc, w.bso_number::text AS bso_number,'
        '           w.organization_use_id, ou.short_name::text AS organization_use_name,'
        '           w.fio_wood_use::text AS fio_wood_use, w.address_wood_use::text AS address_wood_use,'
        '           w.wooddoc_type_permit_use_id, tp.short_name::text AS wooddoc_type_permit_use_name,'
        '           w.number_doc_use::text AS number_doc_use, w.date_use,'
        '           w.activity_kind_id, ak.short_name::text AS activity_kind_name,'
        '           w.cutting_type_id, ct.short_name::text AS cutting_type_name,'
        '           w.felling_type_id, ft.short_name::text AS felling_type_name,'
        '           w.date_end_use, w.date_end_cutting_area, w.restriction_id,'
        '           w.sum_liquid, w.sum_industrial_wood, w.sum_fire_wood, w.sum_liquid_wood,'
        '           coalesce(h.ind + h.fire + h.liquid, 0) AS all_volume, coalesce(h.ind, 0) AS ind_volume,'
        '           coalesce(h.fire, 0) AS fire_volume, coalesce(h.liquid, 0) AS liquid_volume,'
        '           CASE WHEN w.sum_liquid > 0'
        '                THEN round(coalesce(h.ind + h.fire + h.liquid, 0) / w.sum_liquid * 100, 2) END'
        '               AS procent_cutting,'
        '           w.organization_id = ANY ($4) AS is_owner,'
        '           w.date_create, w.user_create_id, w.date_update, w.user_update_id'
        '      FROM silva.wooddocs w'
        '      JOIN silva.organizations o ON o.organization_id = w.organization_id'
        '      JOIN silva.wooddocs_status st ON st.wooddocs_status_id = w.wooddocs_status_id'
        '      LEFT JOIN h ON h.wooddoc_id = w.wooddoc_id'
        '      LEFT JOIN silva.departments d4 ON d4.department_id = w.department_id'
        '      LEFT JOIN silva.departments d3'
        '             ON d3.department_id = coalesce(w.department_forestry_id, d4.parent_id)'
        '      LEFT JOIN silva.departments d2 ON d2.department_id = d3.parent_id'
        '      LEFT JOIN silva.departments d1 ON d1.department_id = d2.parent_id'
        '      LEFT JOIN silva.wooddoc_types t ON t.wooddoc_type_id = w.wooddoc_type_id'
        '      LEFT JOIN silva.wooddoc_types_permit tp ON tp.wooddoc_type_permit_id = w.wooddoc_type_permit_use_id'
        '      LEFT JOIN silva.organizations ou ON ou.organization_id = w.organization_use_id'
        '      LEFT JOIN silva.activity_kinds ak ON ak.activity_kind_id = w.activity_kind_id'
        '      LEFT JOIN silva.felling_types ct ON ct.felling_type_id = w.cutting_type_id'
        '      LEFT JOIN silva.felling_types ft ON ft.felling_type_id = w.felling_type_id'
        '), m AS ('
        '    SELECT a.* FROM a'
        '     WHERE (%s)'
        '       AND ($1 IS NULL OR EXISTS (SELECT 1 FROM silva.wooddoc_cutting_areas l'
        '             JOIN silva.storages s ON s.cutting_area_id = l.cutting_area_id'
        '            WHERE l.wooddoc_id = a.wooddoc_id AND s.storage_id = $1))'
        '       AND ($2 IS NULL OR EXISTS (SELECT 1 FROM silva.wooddoc_cutting_areas l'
        '            WHERE l.wooddoc_id = a.wooddoc_id AND l.cutting_area_id = $2))'
        '       AND ($3 IS NULL OR EXISTS (SELECT 1 FROM silva.wooddoc_cutting_areas l'
        '             JOIN silva.cutting_area_organizations c ON c.cutting_area_id = l.cutting_area_id'
        '            WHERE l.wooddoc_id = a.wooddoc_id AND c.organization_id = $3 AND c.is_felling))'
        '), total AS ('
        '    SELECT count(*)::integer AS cnt, coalesce(sum(m.sum_liquid), 0) AS sum_liquid,'
        '           coalesce(sum(m.sum_industrial_wood), 0) AS sum_industrial_wood,'
        '           coalesce(sum(m.sum_fire_wood), 0) AS sum_fire_wood,'
        '           coalesce(sum(m.sum_liquid_wood), 0) AS sum_liquid_wood,'
        '           coalesce(sum(m.all_volume), 0) AS all_volume, coalesce(sum(m.ind_volume), 0) AS ind_volume,'
        '           coalesce(sum(m.fire_volume), 0) AS fire_volume,'
        '           coalesce(sum(m.liquid_volume), 0) AS liquid_volume'
        '      FROM m'
        '), p AS ('
        '    SELECT m.* FROM m ORDER BY m.date_wooddoc DESC, m.wooddoc_id DESC%s'
        ')'
        'SELECT p.wooddoc_id, p.organization_id, p.organization_name, p.department_id, p.department_name,'
        '       p.department_forestry_id, p.department_forestry_name, p.fullname_l1_dpid, p.fullname_l1,'
        '       p.fullname_l2_dpid, p.fullname_l2, p.fullname_l3_dpid, p.fullname_l3, p.wooddocs_status_id,'
        '       p.wooddocs_status_name, p.wooddoc_type_id, p.wooddoc_type_name, p.number_wooddoc,'
        '       p.date_wooddoc, p.series_wooddoc, p.bso_number, p.organization_use_id, p.organization_use_name,'
        '       p.fio_wood_use, p.address_wood_use, p.wooddoc_type_permit_use_id,'
        '       p.wooddoc_type_permit_use_name, p.number_doc_use, p.date_use, p.activity_kind_id,'
        '       p.activity_kind_name, p.cutting_type_id, p.cutting_type_name, p.felling_type_id,'
        '       p.felling_type_name, p.date_end_use, p.date_end_cutting_area, p.restriction_id, p.sum_liquid,'
        '       p.sum_industrial_wood, p.sum_fire_wood, p.sum_liquid_wood, p.all_volume, p.ind_volume,'
        '       p.fire_volume, p.liquid_volume, p.procent_cutting, p.is_owner,'
        '       (SELECT min(l.cutting_area_id) FROM silva.wooddoc_cutting_areas l'
        '         WHERE l.wooddoc_id = p.wooddoc_id),'
        '       p.date_create, silva.wooddoc_author_name(p.user_create_id),'
        '       p.date_update, silva.wooddoc_author_name(p.user_update_id),'
        '       total.cnt, total.sum_liquid, total.sum_industrial_wood, total.sum_fire_wood,'
        '       total.sum_liquid_wood, total.all_volume, total.ind_volume, total.fire_volume, total.liquid_volume,'
        '       CASE WHEN total.sum_liquid > 0 THEN round(total.all_volume / total.sum_liquid * 100, 2) END'
        '  FROM p CROSS JOIN total'
        ' ORDER BY p.date_wooddoc DESC, p.wooddoc_id DESC',
        silva.filter_where(p_fields, p_values, p_operators), silva.filter_limit(p_fields, p_values, p_operators))
    USING silva.key_value(p_storage_id), silva.key_value(p_cutting_area_id), silva.key_value(p_harvester_id),
          ARRAY(SELECT silva.user_organizations(v_user));
EXCEPTION
    WHEN undefined_column OR undefined_table OR undefined_function OR datatype_mismatch
         OR invalid_text_representation OR invalid_datetime_format OR datetime_field_overflow THEN
        RAISE EXCEPTION '%', silva.filter_error(SQLSTATE, SQLERRM) USING ERRCODE = SQLSTATE;
END
$$;

-- Deletes a wood document with its links to cutting areas, only of the
-- caller's organisations; the areas themselves stay. A document with
-- harvest recorded at its areas, or named by other rows, is in use and stays.
CREATE OR REPLACE FUNCTION silva.wooddocs_del(p_id text, p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g      silva.guard_result := silva.guard(p_token, 'frmWoodDocs', 'delete', p_id, 'разрешительных документов');
    v_org  integer;
    v_rows integer;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    SELECT w.organization_id INTO v_org FROM silva.wooddocs w WHERE w.wooddoc_id = g.id;
    IF NOT FOUND THEN
        RETURN QUERY SELECT * FROM silva.answer_not_found(g.id);
        RETURN;
    END IF;
    IF NOT silva.user_has_organization(g.user_id, v_org) THEN
        RETURN QUERY SELECT * FROM silva.answer_other_organization(g.id);
        RETURN;
    END IF;
    -- Harvest recorded at the document's areas is its history: the document
    -- is then annulled, not deleted.
    IF EXISTS (SELECT 1 FROM silva.wooddoc_cutting_areas l
                 JOIN silva.cutting_area_harvests x ON x.cutting_area_id = l.cutting_area_id
                WHERE l.wooddoc_id = g.id) THEN
        RETURN QUERY SELECT * FROM silva.answer_in_use(g.id);
        RETURN;
    END IF;
    BEGIN
        -- Its areas stay, free for another document.
        UPDATE silva.cutting_areas ca SET wooddoc_id = NULL WHERE ca.wooddoc_id = g.id;
        DELETE FROM silva.wooddocs w WHERE w.wooddoc_id = g.id;
        GET DIAGNOSTICS v_rows = ROW_COUNT;
    EXCEPTION WHEN foreign_key_violation OR restrict_violation THEN
        RETURN QUERY SELECT * FROM silva.answer_in_use(g.id);
        RETURN;
    END;
    RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
END
$$;

-- Approves a project: the document becomes active. Only a project of the
-- caller's organisations; any other state is left as it is and said so.
CREATE OR REPLACE FUNCTION silva.wooddocs_buf_set(p_id text, p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g        silva.guard_result := silva.guard(p_token, 'frmWoodDocs', 'update', p_id, 'разрешительных документов');
    v_org    integer;
    v_status smallint;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    SELECT w.organization_id, w.wooddocs_status_id INTO v_org, v_status
      FROM silva.wooddocs w WHERE w.wooddoc_id = g.id FOR UPDATE;
    IF NOT FOUND THEN
        RETURN QUERY SELECT * FROM silva.answer_not_found(g.id);
        RETURN;
    END IF;
    IF NOT silva.user_has_organization(g.user_id, v_org) THEN
        RETURN QUERY SELECT * FROM silva.answer_other_organization(g.id);
        RETURN;
    END IF;
    IF v_status <> 1 THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Одобрить можно только документ в статусе "Проект"', g.id);
        RETURN;
    END IF;
    UPDATE silva.wooddocs w
       SET wooddocs_status_id = 2, user_update_id = g.user_id, date_update = localtimestamp(0)
     WHERE w.wooddoc_id = g.id;
    RETURN QUERY SELECT * FROM silva.answer_ok(1, g.id);
END
$$;

-- The token's user's place in the departments tree: his department, its
-- level (level_parent; 1 the head enterprise .. 4 a subdivision) and the
-- department above it. No row outside a live session.
CREATE OR REPLACE FUNCTION silva.get_user_info(p_token text)
    RETURNS TABLE (
        user_id         integer,
        employee_id     integer,
        organization_id integer,
        department_id   integer,
        department_name text,
        level_parent    smallint,
        parent_id       integer
    )
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT u.user_id, e.employee_id, e.organization_id, d.department_id, d.short_name::text, d.level_parent,
           d.parent_id
      FROM silva_auth.user_accounts u
      JOIN silva.employees e ON e.employee_id = u.employee_id
      LEFT JOIN silva.departments d ON d.department_id = e.department_id
     WHERE u.user_id = silva_auth.token_user_id(p_token)
$$;

-- Cutting areas for a lookup. Aliases for the filter: A the area, DEP the
-- subdivision it lies in. p_with_closed: also the areas whose documents are
-- completed or annulled (false: only those of projects and active ones, and
-- areas of no document). Runs with the caller's rights.
CREATE OR REPLACE FUNCTION silva.cmb_cutting_areas_get(p_token text, p_fields text, p_values text, p_operators text,
                                                       p_with_closed boolean DEFAULT false, p_unused text DEFAULT NULL)
    RETURNS TABLE (
        cutting_area_id     integer,
        full_name           text,
        number_quarter      text,
        number_taxation     text,
        number_cutting_area text,
        department_id       integer,
        department_name     text,
        wooddoc_id          integer,
        number_wooddoc      text
    )
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY EXECUTE format(
        'SELECT A.cutting_area_id,'
        '       format(''кв. %%s, выд. %%s, № %%s'', A.number_quarter, A.number_taxation, A.number_cutting_area),'
        '       A.number_quarter::text, A.number_taxation::text, A.number_cutting_area::text,'
        '       A.department_id, DEP.short_name::text, A.wooddoc_id, W.number_wooddoc::text'
        '  FROM silva.cutting_areas A'
        '  LEFT JOIN silva.departments DEP ON DEP.department_id = A.department_id'
        '  LEFT JOIN silva.wooddocs W ON W.wooddoc_id = A.wooddoc_id'
        ' WHERE (%s) AND ($1 OR W.wooddoc_id IS NULL OR W.wooddocs_status_id IN (1, 2))'
        ' ORDER BY A.number_quarter, A.number_taxation, A.number_cutting_area, A.cutting_area_id%s',
        silva.filter_where(p_fields, p_values, p_operators), silva.filter_limit(p_fields, p_values, p_operators))
    USING coalesce(p_with_closed, false);
EXCEPTION
    WHEN undefined_column OR undefined_table OR undefined_function OR datatype_mismatch
         OR invalid_text_representation OR invalid_datetime_format OR datetime_field_overflow THEN
        RAISE EXCEPTION '%', silva.filter_error(SQLSTATE, SQLERRM) USING ERRCODE = SQLSTATE;
END
$$;

RESET ROLE;
