-- What the specification dialogs of a storage document ask the server: the
-- nomenclature that matches a line's wood attributes, the volume of a number
-- of pieces from the cubature table, the sorts a species is kept in, and the
-- reference lists they read through sprav_get.
SET ROLE silva_owner;

-- Nomenclature by its wood attributes. Parameters (texts; NULL, "" or "~NULL"
-- for "any"): token; product category; selector; species (a species, or a
-- species group for all its species); diameter group; diameter; length; sort;
-- assortment; the last is kept for the calling convention.
--
-- The selector says which items a conversion may use:
--   "1" items counted by pieces of one diameter (volume method 1): the
--       sources a conversion takes, and what a whip is cut into;
--   "3" items without a diameter (lots by diameter group or stack): the
--       product a conversion makes;
--   any other value: every item.
-- "-1" for any other attribute names no value (the nomenclature list sends it
-- everywhere for its empty first load): no item. Diameter group "-1" asks
-- for items without a diameter; any other group
-- matches the items whose diameter lies in it, and the group with neither
-- bound ("without diameter") the items without one.
CREATE OR REPLACE FUNCTION silva.nomenclature_get(p_token text, p_category text, p_selector text,
                                                  p_wood_group_type_id text, p_wooddiam_group_id text,
                                                  p_wood_diam_id text, p_length_id text, p_wood_sort_id text,
                                                  p_wood_class_id text, p_last text DEFAULT NULL)
    RETURNS TABLE (
        nomenclature_id             integer,
        nomenclature_name           text,
        wood_class_id               integer,
        wood_class_name             text,
        wood_product_category_id    integer,
        determining_volume_metod_id integer,
        wood_group_type_id          integer,
        wood_group_type_name        text,
        wooddiam_group_id           integer,
        wood_diam_id                integer,
        wood_diam_name              text,
        value_diam                  numeric,
        wood_sort_id                integer,
        wood_sort_name              text,
        length_id                   integer,
        length_name                 text,
        length_value                numeric,
        wood_whip_class_id          integer
    )
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_category integer := silva.key_value(p_category);
    v_selector text := silva.text_param(p_selector);
    v_species  integer := silva.key_value(p_wood_group_type_id);
    v_group    text := silva.text_param(p_wooddiam_group_id);
    v_diam     integer := silva.key_value(p_wood_diam_id);
    v_length   integer := silva.key_value(p_length_id);
    v_sort     integer := silva.key_value(p_wood_sort_id);
    v_class    integer := silva.key_value(p_wood_class_id);
    v_no_diam  boolean := coalesce(v_group = '-1', false);
    v_group_id integer := silva.key_value(v_group);
    v_open     boolean;
    v_none     boolean := '-1' IN (btrim(coalesce(p_category, '')), btrim(coalesce(p_wood_group_type_id, '')),
                                   btrim(coalesce(p_wood_diam_id, '')), btrim(coalesce(p_length_id, '')),
                                   btrim(coalesce(p_wood_sort_id, '')), btrim(coalesce(p_wood_class_id, '')));
BEGIN
    PERFORM silva.session_user_id(p_token);
    IF v_group_id IS NOT NULL THEN
        SELECT g.diam_min IS NULL AND g.diam_max IS NULL INTO v_open
          FROM silva.wooddiam_groups g
         WHERE g.wooddiam_group_id = v_group_id;
    END IF;
    RETURN QUERY
    SELECT n.nomenclature_id, n.nomenclature_name, n.wood_class_id, n.wood_class_name, n.wood_product_category_id,
           n.determining_volume_metod_id, n.wood_group_type_id, n.wood_group_type_name,
           CASE WHEN n.wood_diam_id IS NULL THEN v_group_id ELSE n.wooddiam_group_id END,
           n.wood_diam_id, n.wood_diam_name, n.value_diam, n.wood_sort_id, n.wood_sort_name, n.length_id,
           n.length_name, n.length_value, NULL::integer
      FROM silva.v_nomenclature_info n
     WHERE NOT v_none
       AND (v_category IS NULL OR n.wood_product_category_id = v_category)
       AND (v_selector IS DISTINCT FROM '1' OR (n.wood_diam_id IS NOT NULL AND n.determining_volume_metod_id = 1))
       AND (v_selector IS DISTINCT FROM '3' OR n.wood_diam_id IS NULL)
       AND (v_species IS NULL OR v_species IN (n.wood_group_type_id, n.wood_group_parent_id))
       AND (NOT v_no_diam OR n.wood_diam_id IS NULL)
       AND (v_group_id IS NULL
            OR (n.wood_diam_id IS NULL AND v_open)
            OR (n.wood_diam_id IS NOT NULL AND n.wooddiam_group_id = v_group_id))
       AND (v_group IS NULL OR v_no_diam OR v_group_id IS NOT NULL)
       AND (v_diam IS NULL OR n.wood_diam_id = v_diam)
       AND (v_length IS NULL OR n.length_id = v_length)
       AND (v_sort IS NULL OR n.wood_sort_id = v_sort)
       AND (v_class IS NULL OR n.wood_class_id = v_class)
     ORDER BY n.wood_group_type_name, n.wood_class_name, n.length_value, n.value_diam NULLS FIRST,
              n.wood_sort_name, n.nomenclature_id;
END
$$;

-- The volume of p_quantity pieces of a nomenclature item: the count times
-- the piece volume of the round-wood cubature table for the item's length and
-- diameter, to three decimals. No row when the item has no cell in the table
-- or the quantity is no whole number; a negative count (a correction) gives
-- a negative volume.
CREATE OR REPLACE FUNCTION silva.cubeturniks_calc(p_token text, p_nomenclature_id text, p_quantity text)
    RETURNS TABLE (volume_m3 numeric)
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_quantity numeric;
BEGIN
    PERFORM silva.session_user_id(p_token);
    IF btrim(coalesce(p_quantity, '')) !~ '^[+-]?[0-9]{1,12}$' THEN
        RETURN;
    END IF;
    v_quantity := btrim(p_quantity)::numeric;
    RETURN QUERY
    SELECT round(v_quantity * c.volume_m3, 3)
      FROM silva.nomenclature n
      JOIN silva.cubeturniks c
        ON c.length_id = n.length_id AND c.wood_diam_id = n.wood_diam_id AND c.wood_whip_class_id IS NULL
     WHERE n.nomenclature_id = silva.key_value(p_nomenclature_id)
     LIMIT 1;
END
$$;

-- The sorts a species is kept in: those its nomenclature (of the species or
-- of its group) names; every sort when it has none yet. type_standard as the
-- sort book keeps it ("ГОСТ", "EN").
CREATE OR REPLACE FUNCTION silva.wood_sorts_group_type_id_get(p_token text, p_wood_group_type_id text)
    RETURNS TABLE (wood_sort_id integer, full_name text, short_name text, type_standard text)
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_species integer := silva.key_value(p_wood_group_type_id);
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY
    WITH used AS (
        SELECT DISTINCT n.wood_sort_id
          FROM silva.v_nomenclature_info n
         WHERE n.wood_sort_id IS NOT NULL
           AND v_species IN (n.wood_group_type_id, n.wood_group_parent_id)
    )
    SELECT s.wood_sort_id, s.full_name::text, s.short_name::text, s.type_standard
      FROM silva.wood_sorts s
     WHERE s.wood_sort_id IN (SELECT used.wood_sort_id FROM used)
        OR NOT EXISTS (SELECT 1 FROM used)
     ORDER BY s.type_standard DESC, s.short_name;
END
$$;

-- The conversion dialog reads the sort book with its standard; the line
-- dialog the lengths and the sorts (registered by the reference package).
INSERT INTO silva.sprav_registry (view_name, form_name, caption) VALUES
    ('wood_sorts', NULL, 'Сорта')
ON CONFLICT (view_name) DO UPDATE SET form_name = excluded.form_name, caption = excluded.caption;

RESET ROLE;
