-- Reference tables: kinds of storages, wood and its measures, kinds of
-- documents and applications, the books of the generic editor and the
-- register of the lists sprav_get may read. Every statement can run again: a
-- table that exists is left as it is.
SET ROLE silva_owner;

CREATE TABLE IF NOT EXISTS silva.storage_types (
    storage_type_id serial PRIMARY KEY,
    full_name       text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name      text COLLATE "ru-RU-x-icu" NOT NULL,
    storage_code    varchar(10) NOT NULL
);
-- The code groups kinds (1 at cutting areas, 2 elsewhere); many share one.
ALTER TABLE silva.storage_types DROP CONSTRAINT IF EXISTS storage_types_storage_code_key;

-- Species and species groups: parent_id NULL for a group (хвойные,
-- твердолиственные, мягколиственные), the group for a species.
CREATE TABLE IF NOT EXISTS silva.wood_group_types (
    wood_group_type_id serial PRIMARY KEY,
    parent_id          integer REFERENCES silva.wood_group_types,
    full_name          text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name         text COLLATE "ru-RU-x-icu" NOT NULL
);

CREATE TABLE IF NOT EXISTS silva.wood_product_categories (
    wood_product_category_id serial PRIMARY KEY,
    full_name                text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name               text COLLATE "ru-RU-x-icu" NOT NULL
);

-- How a volume is found (by tables of the round wood standard, by the
-- stacked measure and a conversion factor, by weight ...).
CREATE TABLE IF NOT EXISTS silva.determining_volume_metods (
    determining_volume_metod_id serial PRIMARY KEY,
    full_name                   text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name                  text COLLATE "ru-RU-x-icu" NOT NULL
);

-- Assortments with their length range in metres. The misspelt lenght_*
-- names are those the client's statements read.
CREATE TABLE IF NOT EXISTS silva.wood_classes (
    wood_class_id               serial PRIMARY KEY,
    full_name                   text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name                  text COLLATE "ru-RU-x-icu" NOT NULL,
    lenght_min                  numeric(5, 2),
    lenght_max                  numeric(5, 2),
    sort_onoff                  boolean NOT NULL DEFAULT true,
    industr_fire                smallint,
    determining_volume_metod_id integer REFERENCES silva.determining_volume_metods,
    wood_product_category_id    integer REFERENCES silva.wood_product_categories,
    CHECK (lenght_min IS NULL OR lenght_max IS NULL OR lenght_min <= lenght_max)
);

-- Diameters (cm, by the even-centimetre grading) and diameter groups.
CREATE TABLE IF NOT EXISTS silva.wood_diams (
    wood_diam_id serial PRIMARY KEY,
    full_name    text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name   text COLLATE "ru-RU-x-icu" NOT NULL,
    value_diam   numeric(5, 1) NOT NULL UNIQUE
);

CREATE TABLE IF NOT EXISTS silva.wooddiam_groups (
    wooddiam_group_id serial PRIMARY KEY,
    full_name         text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name        text COLLATE "ru-RU-x-icu" NOT NULL,
    diam_min          numeric(5, 1),
    diam_max          numeric(5, 1),
    CHECK (diam_min IS NULL OR diam_max IS NULL OR diam_min <= diam_max)
);

CREATE TABLE IF NOT EXISTS silva.lengths (
    length_id    serial PRIMARY KEY,
    short_name   text COLLATE "ru-RU-x-icu" NOT NULL,
    length_value numeric(5, 2) NOT NULL UNIQUE
);

-- Grades of wood (сорт) under the national standard and the European one.
CREATE TABLE IF NOT EXISTS silva.wood_sorts (
    wood_sort_id  serial PRIMARY KEY,
    full_name     text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name    text COLLATE "ru-RU-x-icu" NOT NULL,
    type_standard text NOT NULL DEFAULT 'ГОСТ' CHECK (type_standard IN ('ГОСТ', 'EN'))
);

CREATE TABLE IF NOT EXISTS silva.wood_whip_classes (
    wood_whip_class_id serial PRIMARY KEY,
    full_name          text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name         text COLLATE "ru-RU-x-icu" NOT NULL
);

-- Felling types: the main kinds at the top, their forms below.
CREATE TABLE IF NOT EXISTS silva.felling_types (
    felling_type_id serial PRIMARY KEY,
    parent_id       integer REFERENCES silva.felling_types,
    full_name       text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name      text COLLATE "ru-RU-x-icu" NOT NULL
);

-- Both trees keep retired rows: a row is in force from date_on and no longer
-- from date_off on, and the lists filter on that.
ALTER TABLE silva.wood_group_types
    ADD COLUMN IF NOT EXISTS code         varchar(20),
    ADD COLUMN IF NOT EXISTS product_code varchar(20),
    ADD COLUMN IF NOT EXISTS date_on      date NOT NULL DEFAULT DATE '2015-01-01',
    ADD COLUMN IF NOT EXISTS date_off     date,
    ADD COLUMN IF NOT EXISTS piece_method boolean NOT NULL DEFAULT false,
    ADD COLUMN IF NOT EXISTS koef_weight  numeric(8, 3);
ALTER TABLE silva.felling_types
    ADD COLUMN IF NOT EXISTS code     varchar(20),
    ADD COLUMN IF NOT EXISTS date_on  date NOT NULL DEFAULT DATE '2015-01-01',
    ADD COLUMN IF NOT EXISTS date_off date;

-- Small lists of kinds, all of one shape.
CREATE TABLE IF NOT EXISTS silva.wooddoc_types (
    wooddoc_type_id serial PRIMARY KEY,
    full_name       text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name      text COLLATE "ru-RU-x-icu" NOT NULL
);
CREATE TABLE IF NOT EXISTS silva.wooddoc_types_permit (
    wooddoc_type_permit_id serial PRIMARY KEY,
    full_name              text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name             text COLLATE "ru-RU-x-icu" NOT NULL
);
CREATE TABLE IF NOT EXISTS silva.activity_kinds (
    activity_kind_id serial PRIMARY KEY,
    full_name        text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name       text COLLATE "ru-RU-x-icu" NOT NULL
);
CREATE TABLE IF NOT EXISTS silva.doc_storage_type_activity (
    doc_storage_type_activity_id serial PRIMARY KEY,
    full_name                    text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name                   text COLLATE "ru-RU-x-icu" NOT NULL
);
CREATE TABLE IF NOT EXISTS silva.doc_storage_types (
    doc_storage_type_id serial PRIMARY KEY,
    full_name           text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name          text COLLATE "ru-RU-x-icu" NOT NULL,
    code_doc_storage    varchar(3) NOT NULL UNIQUE
);
CREATE TABLE IF NOT EXISTS silva.doc_storage_statuses (
    doc_storage_status_id serial PRIMARY KEY,
    full_name             text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name            text COLLATE "ru-RU-x-icu" NOT NULL
);
CREATE TABLE IF NOT EXISTS silva.basis_document_types (
    basis_document_type_id serial PRIMARY KEY,
    full_name              text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name             text COLLATE "ru-RU-x-icu" NOT NULL,
    external_code          varchar(20)
);
CREATE TABLE IF NOT EXISTS silva.application_types (
    application_type_id serial PRIMARY KEY,
    full_name           text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name          text COLLATE "ru-RU-x-icu" NOT NULL
);

-- Reference books that sprav_get may read: a view or table of schema silva,
-- and the form whose users may read it (NULL: every user).
CREATE TABLE IF NOT EXISTS silva.sprav_registry (
    view_name text PRIMARY KEY CHECK (view_name ~ '^[a-z_][a-z0-9_]*$'),
    form_name text,
    caption   text COLLATE "ru-RU-x-icu" NOT NULL
);

-- Reference books edited by the generic editor that have no other home.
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

RESET ROLE;
