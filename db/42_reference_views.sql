-- Views of the reference books that lookups read through sprav_get. Each
-- keeps the key, the names and the few columns a lookup shows.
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

RESET ROLE;
