-- Reference books edited by the generic editor: the books' own tables that
-- have no other home, the views the editor reads them through, and the list
-- of books taken from the form descriptions.
SET ROLE silva_owner;

CREATE TABLE IF NOT EXISTS silva.banks (
    bank_id    serial PRIMARY KEY,
    full_name  text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name text COLLATE "ru-RU-x-icu" NOT NULL,
    bic        varchar(11) UNIQUE,
    address    text COLLATE "ru-RU-x-icu"
);

-- Units of measure, with the code of the national classifier.
CREATE TABLE IF NOT EXISTS silva.units (
    unit_id    serial PRIMARY KEY,
    full_name  text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name text COLLATE "ru-RU-x-icu" NOT NULL,
    code       varchar(10) UNIQUE
);

-- The name of a table as the descriptions and the journal compare it: no
-- schema prefix, no blanks, lower case.
CREATE OR REPLACE FUNCTION silva.sprav_table_name(p_name text)
    RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT lower(regexp_replace(btrim(coalesce(p_name, '')), '^silva\.', '', 'i'))
$$;

-- One attribute of the root element of a form description; NULL when the
-- description is not well-formed XML or has no such attribute (a broken
-- description must not break every book).
CREATE OR REPLACE FUNCTION silva.form_xml_attr(p_xml text, p_attr text)
    RETURNS text
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF p_xml IS NULL OR NOT xml_is_well_formed_document(p_xml) THEN
        RETURN NULL;
    END IF;
    RETURN (xpath('/*/@' || p_attr, p_xml::xml))[1]::text;
EXCEPTION WHEN OTHERS THEN
    RETURN NULL;
END
$$;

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

-- Whether the user's roles give the form any row of rights (p_right NULL:
-- the form may be opened) or the right p_right.
CREATE OR REPLACE FUNCTION silva.user_form_right(p_user integer, p_appform_id integer, p_right integer)
    RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT EXISTS (SELECT 1
                     FROM silva.appforms_roles ar
                     JOIN silva.user_roles ur ON ur.role_id = ar.role_id
                    WHERE ar.appform_id = p_appform_id
                      AND ur.user_id = p_user
                      AND (p_right IS NULL
                           OR p_right::text = ANY (string_to_array(nullif(ar.permissions, ''), ','))))
$$;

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

RESET ROLE;
