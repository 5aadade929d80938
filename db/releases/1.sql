-- The first release of schema silva, frozen: every file of db/ as that release
-- loaded it, in its load order (every tables.sql, every functions.sql, every
-- grants.sql, every demo.sql, package by package), each after a line
-- "-- == <file>". An upgrade from it is tested from a clean clone without
-- network or tags (tests/server/migration_test.cpp); an installation of it is
-- made with: scripts/stack load-release db/releases/1.sql
--
-- Made at commit 1bbd47d, from the repository's root, with
--   for f in $(scripts/stack files); do r=${f#"$PWD"/}; echo "-- == $r"; git show HEAD:"$r"; echo; done
-- Never edited: it is what installations of that release hold.

-- == db/000_base/tables.sql
-- The roles, schemas and extension everything else lives in. Loaded first,
-- as a superuser.
--
-- silva_owner    owns every object; nobody logs in as it.
-- silva_api      what a gateway request runs as: executes the API functions
--                and reads reference data, writes nothing directly.
-- silva_gateway  the gateway's login role. NOINHERIT, so its membership in
--                silva_api grants nothing until a request switches to it with
--                SET LOCAL ROLE. It owns nothing and holds only EXECUTE on the
--                login and request-opening functions of silva_auth: a request
--                that switches back to it (set_config('role', ...) is open to
--                any statement) gains no more than a login request over HTTP.
--
-- Their attributes and privileges are set anew on every load (grants.sql).

DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'silva_owner') THEN
        CREATE ROLE silva_owner NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'silva_api') THEN
        CREATE ROLE silva_api NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'silva_gateway') THEN
        CREATE ROLE silva_gateway LOGIN NOINHERIT;
    END IF;
END
$$;

-- Schemas and extensions.
--
-- silva       the API: functions the client calls by name, the reference
--             tables and views it reads directly.
-- silva_auth  accounts with their password digests, sessions and login
--             throttling. The gateway never lets a request name this schema,
--             and silva_api has no USAGE on it.
-- silva_ext   extensions, kept out of the API schema so that their functions
--             never show up as callable API functions.

CREATE SCHEMA IF NOT EXISTS silva AUTHORIZATION silva_owner;
CREATE SCHEMA IF NOT EXISTS silva_auth AUTHORIZATION silva_owner;
CREATE SCHEMA IF NOT EXISTS silva_ext AUTHORIZATION silva_owner;

CREATE EXTENSION IF NOT EXISTS pgcrypto WITH SCHEMA silva_ext;

-- Functions are executable by PUBLIC by default; here every EXECUTE is an
-- explicit grant (grants.sql of this package and of the others).
ALTER DEFAULT PRIVILEGES FOR ROLE silva_owner REVOKE EXECUTE ON FUNCTIONS FROM PUBLIC;

-- == db/010_core/tables.sql
-- The core every package builds on: organisations and their departments,
-- employees, accounts and sessions, roles, forms and the rights of roles in
-- forms. Every statement can run again: a table that exists is left as it is.
SET ROLE silva_owner;

-- Organisations: legal entities, with the state register number (УНП).
CREATE TABLE IF NOT EXISTS silva.organizations (
    organization_id serial PRIMARY KEY,
    full_name       text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name      text COLLATE "ru-RU-x-icu" NOT NULL,
    unp             varchar(9),
    address         text COLLATE "ru-RU-x-icu",
    is_deleted      boolean NOT NULL DEFAULT false,
    is_blocked      boolean NOT NULL DEFAULT false
);

-- Departments form four levels: 1 the ministry ("Ведомство"), 2 regional
-- associations, 3 legal entities, 4 their subdivisions. level_parent holds the
-- level; parent_id the department one level up.
CREATE TABLE IF NOT EXISTS silva.departments (
    department_id   serial PRIMARY KEY,
    parent_id       integer REFERENCES silva.departments,
    organization_id integer REFERENCES silva.organizations,
    full_name       text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name      text COLLATE "ru-RU-x-icu" NOT NULL,
    level_parent    smallint NOT NULL CHECK (level_parent BETWEEN 1 AND 4),
    is_work         boolean NOT NULL DEFAULT true,
    is_deleted      boolean NOT NULL DEFAULT false,
    CHECK ((level_parent = 1) = (parent_id IS NULL))
);
CREATE INDEX IF NOT EXISTS departments_organization_idx ON silva.departments (organization_id);
CREATE INDEX IF NOT EXISTS departments_parent_idx ON silva.departments (parent_id);
-- Departments that own forest land (a list filter of the departments form).
ALTER TABLE silva.departments ADD COLUMN IF NOT EXISTS is_forest_owner boolean NOT NULL DEFAULT false;

CREATE TABLE IF NOT EXISTS silva.posts (
    post_id    serial PRIMARY KEY,
    parent_id  integer REFERENCES silva.posts,
    full_name  text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name text COLLATE "ru-RU-x-icu" NOT NULL
);

CREATE TABLE IF NOT EXISTS silva.employees (
    employee_id     serial PRIMARY KEY,
    organization_id integer NOT NULL REFERENCES silva.organizations,
    department_id   integer REFERENCES silva.departments,
    post_id         integer REFERENCES silva.posts,
    last_name       text COLLATE "ru-RU-x-icu" NOT NULL,
    first_name      text COLLATE "ru-RU-x-icu" NOT NULL DEFAULT '',
    middle_name     text COLLATE "ru-RU-x-icu" NOT NULL DEFAULT '',
    is_deleted      boolean NOT NULL DEFAULT false
);
CREATE INDEX IF NOT EXISTS employees_organization_idx ON silva.employees (organization_id);

-- Group posts: the kinds of work a user does ("Администратор", "Учётчик"),
-- which some lists filter by.
CREATE TABLE IF NOT EXISTS silva.group_posts (
    group_post_id serial PRIMARY KEY,
    full_name     text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name    text COLLATE "ru-RU-x-icu" NOT NULL
);

-- Accounts. The password column holds crypt(<40 hex digits of the client's
-- SHA-1>, gen_salt('bf')): a stolen table yields no password and no digest
-- the client would accept. Only silva_owner can read this schema.
CREATE TABLE IF NOT EXISTS silva_auth.user_accounts (
    user_id             serial PRIMARY KEY,
    login               text NOT NULL,
    password_hash       text NOT NULL,
    employee_id         integer REFERENCES silva.employees,
    is_blocked          boolean NOT NULL DEFAULT false,
    date_begin          date NOT NULL DEFAULT current_date,
    date_end            date,
    first_activity_date timestamp(3),
    last_activity_date  timestamp(3),
    password_changed_at timestamptz NOT NULL DEFAULT now(),
    created_at          timestamptz NOT NULL DEFAULT now()
);
-- User names compare without regard to case, as people type them.
CREATE UNIQUE INDEX IF NOT EXISTS user_accounts_login_idx ON silva_auth.user_accounts (lower(login));

-- Sessions. Only the SHA-256 of a token is kept, so reading this table gives
-- no usable token. A session ends at expires_at or when ended_at is set.
CREATE TABLE IF NOT EXISTS silva_auth.sessions (
    session_id bigserial PRIMARY KEY,
    user_id    integer NOT NULL REFERENCES silva_auth.user_accounts ON DELETE CASCADE,
    token_hash bytea NOT NULL UNIQUE,
    address    text,
    created_at timestamptz NOT NULL DEFAULT now(),
    expires_at timestamptz NOT NULL,
    ended_at   timestamptz
);
CREATE INDEX IF NOT EXISTS sessions_user_idx ON silva_auth.sessions (user_id);

-- Failed logins per user name and per client address. Kept in the database so
-- that any number of gateway instances share one count.
CREATE TABLE IF NOT EXISTS silva_auth.login_failures (
    kind         text NOT NULL CHECK (kind IN ('user', 'address')),
    key          text NOT NULL,
    failures     integer NOT NULL DEFAULT 0,
    last_failure timestamptz NOT NULL DEFAULT now(),
    locked_until timestamptz,
    PRIMARY KEY (kind, key)
);

CREATE TABLE IF NOT EXISTS silva.user_group_posts (
    user_group_post_id serial PRIMARY KEY,
    user_id            integer NOT NULL REFERENCES silva_auth.user_accounts ON DELETE CASCADE,
    group_post_id      integer NOT NULL REFERENCES silva.group_posts,
    UNIQUE (user_id, group_post_id)
);

CREATE TABLE IF NOT EXISTS silva.roles (
    role_id    serial PRIMARY KEY,
    full_name  text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name text COLLATE "ru-RU-x-icu" NOT NULL UNIQUE
);

CREATE TABLE IF NOT EXISTS silva.user_roles (
    user_role_id serial PRIMARY KEY,
    user_id      integer NOT NULL REFERENCES silva_auth.user_accounts ON DELETE CASCADE,
    role_id      integer NOT NULL REFERENCES silva.roles,
    UNIQUE (user_id, role_id)
);

-- Application forms: the menu tree and each form's description (XML).
CREATE TABLE IF NOT EXISTS silva.appforms (
    appform_id serial PRIMARY KEY,
    parent_id  integer REFERENCES silva.appforms,
    form_name  text NOT NULL UNIQUE,
    form_class text NOT NULL,
    caption    text COLLATE "ru-RU-x-icu" NOT NULL,
    form_xml   text,
    sort_order integer NOT NULL DEFAULT 0,
    is_deleted boolean NOT NULL DEFAULT false
);

-- form_name is the name the client registers a form under; form_class the
-- class it creates (the same for most forms).
-- Clusters made before form_class existed get it here.
ALTER TABLE silva.appforms ADD COLUMN IF NOT EXISTS form_class text;
UPDATE silva.appforms SET form_class = form_name WHERE form_class IS NULL;
ALTER TABLE silva.appforms ALTER COLUMN form_class SET NOT NULL;
CREATE UNIQUE INDEX IF NOT EXISTS appforms_form_name_idx ON silva.appforms (lower(form_name));
-- When a form's description last changed: a saved grid layout older than it
-- is stale.
ALTER TABLE silva.appforms ADD COLUMN IF NOT EXISTS date_update timestamp(0) NOT NULL DEFAULT localtimestamp(0);

-- What a role may do in a form: a permission string of right numbers joined
-- by commas (1 create, 2 edit, 4 delete, 5 export, 6 save in a card).
CREATE TABLE IF NOT EXISTS silva.appforms_roles (
    appform_role_id serial PRIMARY KEY,
    appform_id      integer NOT NULL REFERENCES silva.appforms ON DELETE CASCADE,
    role_id         integer NOT NULL REFERENCES silva.roles ON DELETE CASCADE,
    permissions     text NOT NULL DEFAULT '' CHECK (permissions ~ '^[0-9]*(,[0-9]+)*$'),
    UNIQUE (appform_id, role_id)
);

-- Audit of users' activity (start and end of work) and account changes.
CREATE TABLE IF NOT EXISTS silva.user_audit (
    user_audit_id bigserial PRIMARY KEY,
    user_id       integer NOT NULL REFERENCES silva_auth.user_accounts ON DELETE CASCADE,
    field_name    text NOT NULL,
    value_text    text,
    recorded_at   timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS user_audit_user_idx ON silva.user_audit (user_id, recorded_at);

RESET ROLE;

-- == db/030_guard/tables.sql
-- What the guard of a saving function answers (functions.sql): who calls,
-- which record, what he does, and the refusal when he may not.
SET ROLE silva_owner;

DO $$
BEGIN
    IF to_regtype('silva.guard_result') IS NULL THEN
        CREATE TYPE silva.guard_result AS (
            user_id   integer, -- the caller, from the session token
            id        integer, -- the record's key; NULL for a new record
            action    text,    -- insert, update, delete or save
            r_errcode text,    -- the refusal: NULL when the call may go on
            r_errtext text
        );
    END IF;
END
$$;

RESET ROLE;

-- == db/040_menu/tables.sql
-- The main window's poll for newly arrived storage documents.
SET ROLE silva_owner;

-- Storage documents addressed to an organisation, as the alarm of the main
-- window sees them. The storage documents work owns this table: its saving
-- functions add a row when a document is sent to another organisation (and
-- may replace the table by a view over the documents with the same columns).
-- Until then only the demo fills it.
CREATE TABLE IF NOT EXISTS silva.doc_arrivals (
    doc_arrival_id  bigserial PRIMARY KEY,
    -- The settings key that remembers the last such document the user saw.
    type_doc        text NOT NULL DEFAULT 'LastDocStorageId',
    doc_id          integer NOT NULL,
    organization_id integer NOT NULL REFERENCES silva.organizations,
    doc_number      text NOT NULL DEFAULT '',
    doc_date        date NOT NULL DEFAULT current_date,
    doc_caption     text COLLATE "ru-RU-x-icu" NOT NULL DEFAULT '',
    UNIQUE (type_doc, doc_id)
);
CREATE INDEX IF NOT EXISTS doc_arrivals_org_idx ON silva.doc_arrivals (organization_id, type_doc, doc_id);

RESET ROLE;

-- == db/050_history/tables.sql
-- The change journal: how often summaries are brought up to date, the
-- operations, the logged tables and the journal itself. Every statement can
-- run again: a table that exists is left as it is.
SET ROLE silva_owner;

-- How often the summaries of a logged object are brought up to date.
CREATE TABLE IF NOT EXISTS silva.accounting_periods (
    accounting_period_id serial PRIMARY KEY,
    full_name            text COLLATE "ru-RU-x-icu" NOT NULL,
    period_hours         integer NOT NULL CHECK (period_hours > 0),
    code                 varchar(10) NOT NULL UNIQUE
);

CREATE TABLE IF NOT EXISTS silva.operations (
    operation_id   smallint PRIMARY KEY,
    operation_name text COLLATE "ru-RU-x-icu" NOT NULL
);
INSERT INTO silva.operations (operation_id, operation_name) VALUES
    (1, 'Добавление'),
    (2, 'Изменение'),
    (3, 'Удаление')
ON CONFLICT (operation_id) DO NOTHING;

-- Logged objects. logobject_name is "silva." and the table, logobject_key
-- its key column (the record key of every entry), logobject_view the view
-- that shows its rows. isuserights: only users who may open a form of that
-- table (or the journal settings) read its entries.
CREATE TABLE IF NOT EXISTS silva.logobjects (
    logobject_id         integer PRIMARY KEY CHECK (logobject_id > 0),
    logobject_name       text NOT NULL UNIQUE CHECK (logobject_name ~ '^silva\.[a-z_][a-z0-9_]*$'),
    logobject_key        text NOT NULL CHECK (logobject_key ~ '^[a-z_][a-z0-9_]*$'),
    logobject_view       text CHECK (logobject_view ~ '^[a-z_][a-z0-9_]*$'),
    isenabled            boolean NOT NULL DEFAULT true,
    isuserights          boolean NOT NULL DEFAULT false,
    accounting_period_id integer REFERENCES silva.accounting_periods,
    logobject_comment    text COLLATE "ru-RU-x-icu"
);

-- The journal. Entries keep their object: an object with entries cannot be
-- deleted (switch its logging off instead), so no history is lost silently.
CREATE TABLE IF NOT EXISTS silva.historylog (
    historylog_id bigserial PRIMARY KEY,
    logobject_id  integer NOT NULL REFERENCES silva.logobjects,
    operation_id  smallint NOT NULL REFERENCES silva.operations,
    record_id     bigint,
    user_id       integer,
    date_change   timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    record_data   text NOT NULL
);
CREATE INDEX IF NOT EXISTS historylog_record_idx ON silva.historylog (logobject_id, record_id);
CREATE INDEX IF NOT EXISTS historylog_user_idx ON silva.historylog (user_id, date_change);

RESET ROLE;

-- == db/110_reference/tables.sql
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

-- == db/120_storages/tables.sql
-- Storages: places where harvested wood is kept (upper and lower landings,
-- intermediate and wholesale yards) of a department. Every statement can run
-- again: a table that exists is left as it is.
SET ROLE silva_owner;

CREATE TABLE IF NOT EXISTS silva.storages (
    storage_id      serial PRIMARY KEY,
    organization_id integer NOT NULL REFERENCES silva.organizations,
    department_id   integer REFERENCES silva.departments,
    storage_type_id integer NOT NULL REFERENCES silva.storage_types,
    full_name       text COLLATE "ru-RU-x-icu" NOT NULL,
    short_name      text COLLATE "ru-RU-x-icu" NOT NULL,
    address         text COLLATE "ru-RU-x-icu",
    is_work         boolean NOT NULL DEFAULT true
);
CREATE INDEX IF NOT EXISTS storages_organization_idx ON silva.storages (organization_id);
CREATE INDEX IF NOT EXISTS storages_department_idx ON silva.storages (department_id);

RESET ROLE;

-- == db/800_news/tables.sql
-- News shown to the users of one kind of application for a period. Every
-- statement can run again: a table that exists is left as it is.
SET ROLE silva_owner;

CREATE TABLE IF NOT EXISTS silva.news (
    news_id             serial PRIMARY KEY,
    title               text COLLATE "ru-RU-x-icu" NOT NULL CHECK (btrim(title) <> ''),
    text_message        text COLLATE "ru-RU-x-icu" NOT NULL CHECK (btrim(text_message) <> ''),
    date_start          date NOT NULL,
    date_end            date NOT NULL,
    application_type_id integer REFERENCES silva.application_types,
    is_active           boolean NOT NULL DEFAULT true,
    user_create_id      integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    date_create         timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    user_update_id      integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    date_update         timestamp(0),
    CHECK (date_start <= date_end)
);
CREATE INDEX IF NOT EXISTS news_period_idx ON silva.news (date_start, date_end);

RESET ROLE;

-- == db/810_versions/tables.sql
-- The register of released program versions: what the update check compares
-- the running program with, and what the version control forms publish.
SET ROLE silva_owner;

-- One released version of one kind of application. The table's row type is
-- also the typed null the client passes as the last parameter of
-- application_versions_get ("~NULL::silva.application_versions").
CREATE TABLE IF NOT EXISTS silva.application_versions (
    application_version_id serial PRIMARY KEY,
    -- Product and file version: four numbers joined by ".", compared as text
    -- with the running program's.
    number_version         text NOT NULL CHECK (number_version ~ '^[0-9]{1,3}(\.[0-9]{1,3}){3}$'),
    number_build           text NOT NULL CHECK (number_build ~ '^[0-9]{1,3}(\.[0-9]{1,3}){3}$'),
    file_name              text NOT NULL CHECK (file_name ~ '^[A-Za-z0-9_][A-Za-z0-9._-]{0,127}$'),
    url_file               text NOT NULL CHECK (url_file ~* '^https?://[^[:space:]]+$'),
    application_type_id    integer NOT NULL REFERENCES silva.application_types,
    date_release           date NOT NULL,
    user_create_id         integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    date_create            timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    user_update_id         integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    date_update            timestamp(0)
);
CREATE INDEX IF NOT EXISTS application_versions_current_idx
    ON silva.application_versions (application_type_id, date_release DESC, application_version_id DESC);

-- Who may publish releases: the right to add records in the version control

RESET ROLE;

-- == db/010_core/functions.sql
-- Login, sessions and the opening of a request; the session's user, the
-- user's record and rights in forms; form descriptions.
--
-- Functions that must keep transaction-local settings made inside them
-- (begin_request) have neither SECURITY DEFINER nor a SET clause: either would
-- undo those settings when the function returns.
--
-- API functions that touch data they do not return are SECURITY DEFINER with
-- a fixed search path, and find their user from the session token they are
-- given, never from a setting a statement could change.
SET ROLE silva_owner;

-- The account and user name behind a live session token, or no row. Blocked
-- and expired accounts have no live sessions.
CREATE OR REPLACE FUNCTION silva_auth.token_session(p_token text)
    RETURNS TABLE (user_id integer, login text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT u.user_id, u.login
      FROM silva_auth.sessions s
      JOIN silva_auth.user_accounts u ON u.user_id = s.user_id
     WHERE s.token_hash = silva_ext.digest(p_token, 'sha256')
       AND s.ended_at IS NULL
       AND s.expires_at > now()
       AND NOT u.is_blocked
       AND u.date_begin <= current_date
       AND (u.date_end IS NULL OR u.date_end >= current_date)
$$;

CREATE OR REPLACE FUNCTION silva_auth.token_user_id(p_token text)
    RETURNS integer
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT user_id FROM silva_auth.token_session(p_token)
$$;

-- Delay before the next attempt after `failures` failed logins in a row: none
-- for the first `free` ones, then 1 s doubling up to 15 minutes.
CREATE OR REPLACE FUNCTION silva_auth.lock_delay(failures integer, free integer)
    RETURNS interval
    LANGUAGE sql IMMUTABLE
AS $$
    SELECT CASE WHEN failures <= free THEN NULL
                ELSE make_interval(secs => least(power(2, least(failures - free - 1, 20)), 900))
           END
$$;

CREATE OR REPLACE FUNCTION silva_auth.note_failure(p_kind text, p_key text, p_free integer)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_failures integer;
BEGIN
    -- A quiet hour forgives earlier failures.
    INSERT INTO silva_auth.login_failures AS f (kind, key, failures, last_failure)
    VALUES (p_kind, p_key, 1, now())
    ON CONFLICT (kind, key) DO UPDATE
        SET failures = CASE WHEN f.last_failure < now() - interval '1 hour' THEN 1 ELSE f.failures + 1 END,
            last_failure = now()
    RETURNING failures INTO v_failures;

    UPDATE silva_auth.login_failures
       SET locked_until = now() + silva_auth.lock_delay(v_failures, p_free)
     WHERE kind = p_kind AND key = p_key;
END
$$;

-- Login: the user name, the client's SHA-1 digest of the password (40 hex
-- digits) and the client's address. Returns a new session token, or NULL for
-- any failure: unknown name, wrong password, blocked account, or a name or
-- address still locked after earlier failures. The caller learns nothing about
-- which it was; the time spent is the same because an unknown name is checked
-- against a dummy digest too.
CREATE OR REPLACE FUNCTION silva_auth.login(p_login text, p_digest text, p_address text,
                                            p_ttl interval DEFAULT interval '12 hours')
    RETURNS text
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    c_user_free    constant integer := 3;
    c_address_free constant integer := 20;
    -- crypt('0000000000000000000000000000000000000000', gen_salt('bf', 8))
    c_dummy_hash   constant text := '$2a$08$GqrcQ5jMJ48SOjF.Sf17Fua0Fb4EFqGbNoYEFDhH9/KcF5objIFOi';
    v_login   text := lower(btrim(coalesce(p_login, '')));
    v_address text := coalesce(p_address, '');
    v_digest  text := upper(coalesce(p_digest, ''));
    v_user    silva_auth.user_accounts%ROWTYPE;
    v_known   boolean;
    v_ok      boolean;
    v_token   text;
BEGIN
    IF EXISTS (SELECT 1
                 FROM silva_auth.login_failures f
                WHERE f.locked_until > now()
                  AND ((f.kind = 'user' AND f.key = v_login) OR (f.kind = 'address' AND f.key = v_address))) THEN
        RETURN NULL;
    END IF;

    SELECT * INTO v_user FROM silva_auth.user_accounts u WHERE lower(u.login) = v_login;
    v_known := FOUND;
    IF v_known THEN
        v_ok := silva_ext.crypt(v_digest, v_user.password_hash) = v_user.password_hash;
    ELSE
        PERFORM silva_ext.crypt(v_digest, c_dummy_hash);
        v_ok := false;
    END IF;
    v_ok := v_ok AND v_digest ~ '^[0-9A-F]{40}$'
            AND NOT v_user.is_blocked
            AND v_user.date_begin <= current_date
            AND (v_user.date_end IS NULL OR v_user.date_end >= current_date);

    IF NOT coalesce(v_ok, false) THEN
        PERFORM silva_auth.note_failure('user', v_login, c_user_free);
        PERFORM silva_auth.note_failure('address', v_address, c_address_free);
        RETURN NULL;
    END IF;

    DELETE FROM silva_auth.login_failures
     WHERE (kind = 'user' AND key = v_login) OR (kind = 'address' AND key = v_address)
        OR last_failure < now() - interval '1 day';
    DELETE FROM silva_auth.sessions
     WHERE user_id = v_user.user_id AND coalesce(ended_at, expires_at) < now() - interval '7 days';

    v_token := encode(silva_ext.gen_random_bytes(32), 'hex');
    INSERT INTO silva_auth.sessions (user_id, token_hash, address, expires_at)
    VALUES (v_user.user_id, silva_ext.digest(v_token, 'sha256'), v_address, now() + p_ttl);
    RETURN v_token;
END
$$;

-- Opens a gateway request inside the caller's transaction: checks the token,
-- then sets, for this transaction only, the session's user and token (read by
-- silva.current_user_id() and the silva.users view), the statement time-out,
-- the search path and finally the low-privilege role. Raises SQLSTATE 28000
-- for a token that is missing, unknown, ended or expired.
--
-- silva.user_id is informative (logs, defaults): it can be set by any
-- statement, so authorisation always goes back to the token.
CREATE OR REPLACE FUNCTION silva_auth.begin_request(p_token text, p_role text, p_schema text, p_timeout_ms integer)
    RETURNS TABLE (user_id integer, login text)
    LANGUAGE plpgsql VOLATILE
AS $$
DECLARE
    v_user  integer;
    v_login text;
BEGIN
    SELECT s.user_id, s.login INTO v_user, v_login FROM silva_auth.token_session(p_token) s;
    IF v_user IS NULL THEN
        RAISE EXCEPTION 'Сессия не найдена или истекла. Войдите в программу заново.' USING ERRCODE = '28000';
    END IF;
    PERFORM pg_catalog.set_config('silva.user_id', v_user::text, true),
            pg_catalog.set_config('silva.token', p_token, true),
            pg_catalog.set_config('statement_timeout', p_timeout_ms::text, true),
            pg_catalog.set_config('search_path', pg_catalog.quote_ident(p_schema), true),
            pg_catalog.set_config('role', p_role, true);
    user_id := v_user;
    login := v_login;
    RETURN NEXT;
END
$$;

-- The user of the request's own session (from the token the gateway set), or
-- NULL outside a request.
CREATE OR REPLACE FUNCTION silva.current_user_id()
    RETURNS integer
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT silva_auth.token_user_id(current_setting('silva.token', true))
$$;

-- The user of a live session token; raises SQLSTATE 28000 for any other.
CREATE OR REPLACE FUNCTION silva.session_user_id(p_token text)
    RETURNS integer
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_user integer := silva_auth.token_user_id(p_token);
BEGIN
    IF v_user IS NULL THEN
        RAISE EXCEPTION 'Сессия не найдена или истекла. Войдите в программу заново.' USING ERRCODE = '28000';
    END IF;
    RETURN v_user;
END
$$;

-- The organisation of the token's user (through the employee), or NULL.
CREATE OR REPLACE FUNCTION silva.session_organization_id(p_token text)
    RETURNS integer
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT e.organization_id
      FROM silva_auth.user_accounts u
      JOIN silva.employees e ON e.employee_id = u.employee_id
     WHERE u.user_id = silva.session_user_id(p_token)
$$;

-- The accounts without their password digests. token_id is the token of the
-- request's own session on the row of its own user and NULL everywhere else,
-- so "WHERE u.token_id = '<my token>'" finds the caller and nobody can read a
-- token they do not already hold. Two sessions of one user each see their own.
CREATE OR REPLACE VIEW silva.users AS
SELECT u.user_id,
       u.login,
       u.employee_id,
       u.is_blocked,
       u.date_begin,
       u.date_end,
       u.first_activity_date,
       u.last_activity_date,
       CASE WHEN u.user_id = me.user_id THEN current_setting('silva.token', true) END AS token_id
  FROM silva_auth.user_accounts u
  LEFT JOIN (SELECT silva.current_user_id() AS user_id) me ON true;

-- The rights of the token's user in a form: the union of the permission
-- strings of the user's roles, as a comma-separated list of numbers.
CREATE OR REPLACE FUNCTION silva.form_permissions(p_token text, p_form_name text)
    RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce(string_agg(DISTINCT r.right_no, ',' ORDER BY r.right_no), '')
      FROM silva.appforms f
      JOIN silva.appforms_roles ar ON ar.appform_id = f.appform_id
      JOIN silva.user_roles ur ON ur.role_id = ar.role_id
      CROSS JOIN LATERAL regexp_split_to_table(nullif(ar.permissions, ''), ',') AS r(right_no)
     WHERE f.form_name = p_form_name
       AND NOT f.is_deleted
       AND ur.user_id = silva_auth.token_user_id(p_token)
$$;

-- Whether the token's user holds right p_right (1 create, 2 edit, 4 delete,
-- 5 export, 6 save in a card) in the form. Saving functions call it first.
CREATE OR REPLACE FUNCTION silva.has_form_right(p_token text, p_form_name text, p_right integer)
    RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT p_right::text = ANY (string_to_array(silva.form_permissions(p_token, p_form_name), ','))
$$;

-- The forms the token's user may use, with their descriptions and the user's
-- permission string in each: all of them for p_appform_id "0" (or empty) and
-- an empty p_form_name, else the one asked for.
CREATE OR REPLACE FUNCTION silva.appform_permit_get(p_appform_id text, p_form_name text, p_token text)
    RETURNS TABLE (
        appform_id   integer,
        parent_id    integer,
        form_name    text,
        form_class   text,
        form_comment text,
        form_xml     text,
        user_permits text,
        sort_order   integer
    )
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT f.appform_id, f.parent_id, f.form_name, f.form_class, f.caption, f.form_xml,
           silva.form_permissions(p_token, f.form_name), f.sort_order
      FROM silva.appforms f
     WHERE NOT f.is_deleted
       AND (coalesce(p_appform_id, '') IN ('', '0') OR f.appform_id::text = p_appform_id)
       AND (coalesce(p_form_name, '') = '' OR lower(f.form_name) = lower(p_form_name))
       AND EXISTS (SELECT 1
                     FROM silva.appforms_roles ar
                     JOIN silva.user_roles ur ON ur.role_id = ar.role_id
                    WHERE ar.appform_id = f.appform_id
                      AND ur.user_id = silva_auth.token_user_id(p_token))
     ORDER BY f.sort_order, f.appform_id
$$;

-- The logged-in user's record; no row when the token is not a live session
-- (which includes a blocked account). short_name is the short name of the
-- user's post.
CREATE OR REPLACE FUNCTION silva.get_datauser(p_token text)
    RETURNS TABLE (
        user_id           integer,
        login             text,
        employee_id       integer,
        fio               text,
        post_id           integer,
        short_name        text,
        full_name         text,
        organization_id   integer,
        organization_name text,
        department_id     integer,
        department_name   text,
        level_parent      smallint
    )
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT u.user_id,
           u.login,
           e.employee_id,
           btrim(concat_ws(' ', e.last_name, e.first_name, e.middle_name)),
           p.post_id,
           p.short_name,
           p.full_name,
           o.organization_id,
           o.short_name,
           d.department_id,
           d.short_name,
           d.level_parent
      FROM silva_auth.user_accounts u
      LEFT JOIN silva.employees e ON e.employee_id = u.employee_id
      LEFT JOIN silva.posts p ON p.post_id = e.post_id
      LEFT JOIN silva.organizations o ON o.organization_id = e.organization_id
      LEFT JOIN silva.departments d ON d.department_id = e.department_id
     WHERE u.user_id = silva_auth.token_user_id(p_token)
$$;

-- --- form descriptions ---------------------------------------------------------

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

-- A form's description row, by its number or (number "0" or empty) by its
-- name; p_row is the typed NULL the client sends for the row type.
-- date_update tells the client whether a saved grid layout is stale.
CREATE OR REPLACE FUNCTION silva.appform_get(p_appform_id text, p_form_name text, p_row silva.appforms DEFAULT NULL)
    RETURNS SETOF silva.appforms
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT f.*
      FROM silva.appforms f
     WHERE NOT f.is_deleted
       AND silva.current_user_id() IS NOT NULL
       AND CASE WHEN coalesce(p_appform_id, '') IN ('', '0')
                THEN coalesce(p_form_name, '') <> '' AND lower(f.form_name) = lower(p_form_name)
                ELSE f.appform_id::text = btrim(p_appform_id)
           END
$$;

-- A changed description or caption moves date_update, so that layouts saved
-- against the old one are dropped.
CREATE OR REPLACE FUNCTION silva.appforms_touch()
    RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF NEW.form_xml IS DISTINCT FROM OLD.form_xml OR NEW.caption IS DISTINCT FROM OLD.caption THEN
        NEW.date_update := localtimestamp(0);
    END IF;
    RETURN NEW;
END
$$;
DROP TRIGGER IF EXISTS appforms_touch ON silva.appforms;
CREATE TRIGGER appforms_touch BEFORE UPDATE ON silva.appforms
    FOR EACH ROW EXECUTE FUNCTION silva.appforms_touch();

RESET ROLE;

-- == db/020_filter/functions.sql
-- The list filter of the _get functions.
--
-- A list sends, after the token, three texts joined by "~": field items,
-- values and operators; the n-th items form one condition. The client builds
-- field items from editor bindings and a few fixed expressions, so a field
-- item is an expression, not a column name. Nothing of the three texts ever
-- reaches a statement as it was sent: silva.filter_where takes every item
-- apart into tokens, keeps only the token kinds the lists use and writes the
-- condition anew from them (names quoted, texts quoted as literals). The _get
-- functions then run the condition with the caller's rights (silva_api, which
-- writes nothing directly), and the function whitelist below keeps the
-- saving functions, which silva_api may execute, out of reach.
--
-- Every refusal is an error whose text begins with "Фильтр:", so that a user
-- sees which part of the query was wrong instead of a parser message.
SET ROLE silva_owner;

-- Known texts of value items that are sub-selects. The client sends them as
-- they stand; they are matched whole (blanks and case aside) and replaced by
-- the server's own text, so no other sub-select gets through. The two longer
-- forms read the registration number of the row being filtered (alias o in
-- the departments lists, a in the organisations lists), as the forms that
-- send them mean.
CREATE OR REPLACE FUNCTION silva.filter_known_list(p_value text)
    RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
    SELECT CASE lower(regexp_replace(btrim(p_value), '\s+', ' ', 'g'))
        -- Organisations that keep their own accounts: legal entities, and
        -- subdivisions hanging straight under a regional association.
        WHEN '(select d1.organization_id from departments d1 where (d1.level_parent = 3 or '
             '(d1.level_parent = 4 and (select d2.level_parent from departments d2 '
             'where d2.department_id = d1.parent_id) < 3)))'
        THEN '(SELECT d1.organization_id FROM silva.departments d1 WHERE (d1.level_parent = 3 OR '
             '(d1.level_parent = 4 AND (SELECT d2.level_parent FROM silva.departments d2 '
             'WHERE d2.department_id = d1.parent_id) < 3)))'
        WHEN '(select d1.organization_id from departments d1 where (d1.level_parent = 3 or '
             '(o.unp is not null or ((d1.level_parent = 4 and (select d2.level_parent from departments d2 '
             'where d2.department_id = d1.parent_id) < 3)))))'
        THEN '(SELECT d1.organization_id FROM silva.departments d1 WHERE (d1.level_parent = 3 OR '
             '(o.unp IS NOT NULL OR ((d1.level_parent = 4 AND (SELECT d2.level_parent FROM silva.departments d2 '
             'WHERE d2.department_id = d1.parent_id) < 3)))))'
        WHEN '(select d1.organization_id from departments d1 where (d1.level_parent = 3 or '
             '(a.unp is not null or ((d1.level_parent = 4 and (select d2.level_parent from departments d2 '
             'where d2.department_id = d1.parent_id) < 3)))))'
        THEN '(SELECT d1.organization_id FROM silva.departments d1 WHERE (d1.level_parent = 3 OR '
             '(a.unp IS NOT NULL OR ((d1.level_parent = 4 AND (SELECT d2.level_parent FROM silva.departments d2 '
             'WHERE d2.department_id = d1.parent_id) < 3)))))'
    END
$fn$;

-- A field item rewritten from its tokens. Accepted: column names, plain or
-- qualified once (A.full_name); numbers; quoted texts; the words AND, OR,
-- NOT, IS, NULL, TRUE, FALSE, CURRENT_DATE; comparison and arithmetic
-- operators; parentheses and commas; casts to a few plain types; calls of a
-- few text functions. Anything else (a semicolon, a dollar quote, a
-- backslash, a sub-select, another function, a key word of SQL) is refused.
--
-- The tokens must also follow each other as an expression does (no two
-- operands side by side, a comma only between the arguments of a call, an
-- operand at the end), so that what passes here is what PostgreSQL parses.
--
-- p_closing: how many parentheses the value of the condition closes. Some
-- lists split an expression between field and value ("(A.date_off" with
-- "current_date)"); the field may leave exactly that many open.
CREATE OR REPLACE FUNCTION silva.filter_field(p_item text, p_closing integer)
    RETURNS text
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
DECLARE
    c_words     constant text[] := ARRAY['and', 'or', 'not', 'is', 'null', 'true', 'false', 'current_date'];
    c_operand_words constant text[] := ARRAY['null', 'true', 'false', 'current_date'];
    -- Catalogue functions, called with their schema so that nothing of the
    -- same name elsewhere is reached.
    c_functions constant text[] := ARRAY['upper', 'lower', 'btrim', 'abs', 'length', 'date_trunc', 'strpos'];
    -- Forms of the SQL grammar that look like calls; written as key words.
    c_forms     constant text[] := ARRAY['coalesce', 'nullif', 'trim'];
    c_types     constant text[] := ARRAY['int', 'integer', 'int2', 'int4', 'int8', 'smallint', 'bigint',
                                         'numeric', 'text', 'varchar', 'date', 'timestamp', 'boolean', 'bool'];
    v_rest    text := p_item;
    v_out     text[] := '{}';
    -- One entry per open parenthesis: 'f' a call's, 'p' a plain one.
    v_parens  text[] := '{}';
    -- What the last token was: 'start', 'operand', 'operator', 'call'.
    v_last    text := 'start';
    v_token   text;
    v_lower   text;
    m         text[];
BEGIN
    IF p_item IS NULL OR btrim(p_item) = '' THEN
        RAISE EXCEPTION 'Фильтр: пустое поле условия' USING ERRCODE = '22023';
    END IF;
    IF length(p_item) > 300 THEN
        RAISE EXCEPTION 'Фильтр: слишком длинное поле условия' USING ERRCODE = '22023';
    END IF;
    LOOP
        v_rest := ltrim(v_rest, E' \t\r\n');
        EXIT WHEN v_rest = '';
        IF v_last = 'call' AND left(v_rest, 1) <> '(' THEN
            RAISE EXCEPTION 'Фильтр: недопустимое выражение в поле "%"', p_item USING ERRCODE = '42601';
        END IF;
        -- Written apart the tokens could not make a comment, but nobody
        -- filtering a list means one.
        IF left(v_rest, 2) IN ('--', '/*', '*/') THEN
            RAISE EXCEPTION 'Фильтр: комментарий не допускается в поле "%"', p_item USING ERRCODE = '42501';
        END IF;
        m := regexp_match(v_rest, '^([A-Za-z_][A-Za-z0-9_]*)(\.([A-Za-z_][A-Za-z0-9_]*))?');
        IF m IS NOT NULL THEN
            v_token := m[1] || coalesce('.' || m[3], '');
            v_lower := lower(m[1]);
            v_rest := substr(v_rest, length(v_token) + 1);
            -- A quote or & right after a word would make a prefixed literal
            -- (E'..', U&'..') whose escapes the tokens here do not follow.
            IF left(v_rest, 1) IN ('''', '&', '"', '.', '$') THEN
                RAISE EXCEPTION 'Фильтр: недопустимое выражение в поле "%"', p_item USING ERRCODE = '42501';
            END IF;
            IF m[3] IS NULL AND v_lower = ANY (c_words) THEN
                IF v_lower = ANY (c_operand_words) THEN
                    IF v_last = 'operand' THEN
                        RAISE EXCEPTION 'Фильтр: недопустимое выражение в поле "%"', p_item USING ERRCODE = '42601';
                    END IF;
                    v_last := 'operand';
                ELSIF v_lower = 'not' THEN
                    -- NOT begins an operand, or follows IS.
                    IF v_last = 'operand' THEN
                        RAISE EXCEPTION 'Фильтр: недопустимое выражение в поле "%"', p_item USING ERRCODE = '42601';
                    END IF;
                    v_last := 'operator';
                ELSE
                    IF v_last <> 'operand' THEN
                        RAISE EXCEPTION 'Фильтр: недопустимое выражение в поле "%"', p_item USING ERRCODE = '42601';
                    END IF;
                    v_last := 'operator';
                END IF;
                v_out := v_out || upper(m[1]);
            ELSIF left(ltrim(v_rest, E' \t\r\n'), 1) = '(' THEN
                IF m[3] IS NOT NULL OR NOT (v_lower = ANY (c_functions) OR v_lower = ANY (c_forms)) THEN
                    RAISE EXCEPTION 'Фильтр: функция "%" не допускается в условии', v_token
                        USING ERRCODE = '42501';
                END IF;
                IF v_last = 'operand' THEN
                    RAISE EXCEPTION 'Фильтр: недопустимое выражение в поле "%"', p_item USING ERRCODE = '42601';
                END IF;
                v_out := v_out || CASE WHEN v_lower = ANY (c_forms) THEN upper(v_lower)
                                       ELSE 'pg_catalog.' || v_lower END;
                v_last := 'call';
            ELSE
                -- Key words would change what the tokens mean (SELECT, FROM,
                -- CAST, UNION ...); no column of ours is named like one.
                IF m[3] IS NULL AND EXISTS (SELECT 1 FROM pg_get_keywords() k
                                             WHERE k.word = v_lower AND k.catcode IN ('R', 'T')) THEN
                    RAISE EXCEPTION 'Фильтр: слово "%" не допускается в условии', m[1] USING ERRCODE = '42501';
                END IF;
                IF v_last = 'operand' THEN
                    RAISE EXCEPTION 'Фильтр: недопустимое выражение в поле "%"', p_item USING ERRCODE = '42601';
                END IF;
                v_out := v_out || (quote_ident(v_lower) || coalesce('.' || quote_ident(lower(m[3])), ''));
                v_last := 'operand';
            END IF;
            CONTINUE;
        END IF;
        m := regexp_match(v_rest, '^[0-9]+(?:\.[0-9]+)?');
        IF m IS NOT NULL THEN
            v_token := m[1];
            v_rest := substr(v_rest, length(v_token) + 1);
            IF v_rest ~ '^[A-Za-z_''$.]' OR v_last = 'operand' THEN
                RAISE EXCEPTION 'Фильтр: недопустимое число в поле "%"', p_item USING ERRCODE = '42501';
            END IF;
            v_out := v_out || v_token;
            v_last := 'operand';
            CONTINUE;
        END IF;
        m := regexp_match(v_rest, '^''((?:[^'']|'''')*)''');
        IF m IS NOT NULL THEN
            IF v_last = 'operand' THEN
                RAISE EXCEPTION 'Фильтр: недопустимое выражение в поле "%"', p_item USING ERRCODE = '42601';
            END IF;
            v_rest := substr(v_rest, length(m[1]) + 3);
            v_out := v_out || quote_literal(replace(m[1], '''''', ''''));
            v_last := 'operand';
            CONTINUE;
        END IF;
        m := regexp_match(v_rest, '^::\s*([A-Za-z_][A-Za-z0-9_]*)');
        IF m IS NOT NULL THEN
            IF NOT lower(m[1]) = ANY (c_types) THEN
                RAISE EXCEPTION 'Фильтр: приведение к типу "%" не допускается', m[1] USING ERRCODE = '42501';
            END IF;
            IF v_last <> 'operand' THEN
                RAISE EXCEPTION 'Фильтр: недопустимое выражение в поле "%"', p_item USING ERRCODE = '42601';
            END IF;
            v_rest := substr(v_rest, length((regexp_match(v_rest, '^(::\s*[A-Za-z_][A-Za-z0-9_]*)'))[1]) + 1);
            v_out := v_out || ('::' || lower(m[1]));
            CONTINUE;
        END IF;
        m := regexp_match(v_rest, '^(<>|!=|>=|<=|=|<|>|\|\||\+|\*|/|-|,|\(|\))');
        IF m IS NOT NULL THEN
            v_token := m[1];
            v_rest := substr(v_rest, length(v_token) + 1);
            IF v_token = '(' THEN
                IF v_last = 'operand' THEN
                    RAISE EXCEPTION 'Фильтр: недопустимое выражение в поле "%"', p_item USING ERRCODE = '42601';
                END IF;
                v_parens := v_parens || CASE WHEN v_last = 'call' THEN 'f' ELSE 'p' END;
                v_last := 'operator';
            ELSIF v_token = ')' THEN
                IF cardinality(v_parens) = 0 THEN
                    RAISE EXCEPTION 'Фильтр: непарные скобки в поле "%"', p_item USING ERRCODE = '42601';
                END IF;
                IF v_last <> 'operand' THEN
                    RAISE EXCEPTION 'Фильтр: недопустимое выражение в поле "%"', p_item USING ERRCODE = '42601';
                END IF;
                v_parens := v_parens[1:cardinality(v_parens) - 1];
                v_last := 'operand';
            ELSIF v_token = ',' THEN
                IF cardinality(v_parens) = 0 OR v_parens[cardinality(v_parens)] <> 'f' OR v_last <> 'operand' THEN
                    RAISE EXCEPTION 'Фильтр: недопустимая запятая в поле "%"', p_item USING ERRCODE = '42601';
                END IF;
                v_last := 'operator';
            ELSIF v_token IN ('-', '+') AND v_last <> 'operand' THEN
                -- A sign.
                v_last := 'operator';
            ELSE
                IF v_last <> 'operand' THEN
                    RAISE EXCEPTION 'Фильтр: недопустимое выражение в поле "%"', p_item USING ERRCODE = '42601';
                END IF;
                v_last := 'operator';
            END IF;
            -- Tokens are written apart, so "-" "-" or "/" "*" never make a comment.
            v_out := v_out || v_token;
            CONTINUE;
        END IF;
        RAISE EXCEPTION 'Фильтр: недопустимый символ "%" в поле "%"', left(v_rest, 1), p_item
            USING ERRCODE = '42501';
    END LOOP;
    IF v_last <> 'operand' THEN
        RAISE EXCEPTION 'Фильтр: незаконченное выражение в поле "%"', p_item USING ERRCODE = '42601';
    END IF;
    IF cardinality(v_parens) <> coalesce(p_closing, 0) OR 'f' = ANY (v_parens) THEN
        RAISE EXCEPTION 'Фильтр: непарные скобки в поле "%"', p_item USING ERRCODE = '42601';
    END IF;
    RETURN array_to_string(v_out, ' ');
END
$fn$;

-- A whole field item (no parenthesis left open).
CREATE OR REPLACE FUNCTION silva.filter_expression(p_item text)
    RETURNS text
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
    SELECT silva.filter_field(p_item, 0)
$fn$;

-- The text of one value item: a $$text$$, a text between two pairs of
-- single quotes (''2024-01-05'', as the dates of some lists come), a text
-- between single quotes, or a bare text.
CREATE OR REPLACE FUNCTION silva.filter_text(p_value text)
    RETURNS text
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
DECLARE
    v text := btrim(coalesce(p_value, ''));
    m text[];
BEGIN
    m := regexp_match(v, '^\$\$(.*)\$\$$', 's');
    IF m IS NOT NULL AND position('$$' IN m[1]) = 0 THEN
        RETURN m[1];
    END IF;
    m := regexp_match(v, '^''''(.*)''''$', 's');
    IF m IS NOT NULL THEN
        RETURN replace(m[1], '''''', '''');
    END IF;
    m := regexp_match(v, '^''((?:[^'']|'''')*)''$', 's');
    IF m IS NOT NULL THEN
        RETURN replace(m[1], '''''', '''');
    END IF;
    RETURN v;
END
$fn$;

-- One value as SQL: NULL, CURRENT_DATE, TRUE and FALSE as words, anything
-- else as a quoted literal of its text. Numbers go as literals too: the
-- column's type decides, as for any literal.
CREATE OR REPLACE FUNCTION silva.filter_scalar(p_value text)
    RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
    SELECT CASE
               WHEN upper(btrim(coalesce(p_value, ''))) IN ('NULL', 'TRUE', 'FALSE') THEN upper(btrim(p_value))
               WHEN lower(btrim(p_value)) = 'current_date' THEN 'CURRENT_DATE'
               ELSE quote_literal(silva.filter_text(p_value))
           END
$fn$;

-- A bound of "between": a value, or a column qualified by its alias (the
-- label ranges ask whether a number lies between two columns of a row).
CREATE OR REPLACE FUNCTION silva.filter_bound(p_value text)
    RETURNS text
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
DECLARE
    m text[] := regexp_match(btrim(coalesce(p_value, '')), '^([A-Za-z_][A-Za-z0-9_]*)\.([A-Za-z_][A-Za-z0-9_]*)$');
BEGIN
    IF m IS NULL THEN
        RETURN silva.filter_scalar(p_value);
    END IF;
    IF EXISTS (SELECT 1 FROM pg_get_keywords() k WHERE k.word IN (lower(m[1]), lower(m[2])) AND k.catcode IN ('R', 'T')) THEN
        RAISE EXCEPTION 'Фильтр: недопустимая граница диапазона "%"', p_value USING ERRCODE = '42501';
    END IF;
    RETURN quote_ident(lower(m[1])) || '.' || quote_ident(lower(m[2]));
END
$fn$;

-- The items of an "in" list (the text inside its parentheses) as SQL
-- values, or NULL when the text is not a plain list: items are quoted texts,
-- $$texts$$ or bare values without blanks, quotes or parentheses, separated
-- by commas.
CREATE OR REPLACE FUNCTION silva.filter_list_items(p_list text)
    RETURNS text[]
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
DECLARE
    v_rest  text := p_list;
    v_items text[] := '{}';
    m       text[];
BEGIN
    LOOP
        m := regexp_match(v_rest, '^\s*(''(?:[^'']|'''')*''|\$\$(?:(?!\$\$).)*\$\$|[^,''$\s()]+)\s*(,|$)', 's');
        IF m IS NULL THEN
            RETURN NULL;
        END IF;
        v_items := v_items || silva.filter_scalar(m[1]);
        v_rest := substr(v_rest, length((regexp_match(v_rest, '^(\s*(?:''(?:[^'']|'''')*''|\$\$(?:(?!\$\$).)*\$\$|[^,''$\s()]+)\s*(?:,|$))', 's'))[1]) + 1);
        EXIT WHEN m[2] = '';
    END LOOP;
    RETURN v_items;
END
$fn$;

-- How many parentheses at the end of a value close the field's expression:
-- the trailing ones the value itself did not open.
CREATE OR REPLACE FUNCTION silva.filter_value_closing(p_value text)
    RETURNS integer
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
DECLARE
    v text := rtrim(coalesce(p_value, ''));
    n integer := 0;
BEGIN
    WHILE right(v, 1) = ')'
          AND length(v) - length(replace(v, ')', '')) > length(v) - length(replace(v, '(', '')) LOOP
        v := rtrim(left(v, -1));
        n := n + 1;
    END LOOP;
    RETURN n;
END
$fn$;

-- The start and end row of a paging item, checked: whole numbers, the end
-- not before the start, a page of at most 100 000 rows, and the item last.
CREATE OR REPLACE FUNCTION silva.filter_page(p_end text, p_start text, p_last boolean)
    RETURNS integer[]
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
DECLARE
    c_max_page constant integer := 100000;
    v_start integer;
    v_end   integer;
BEGIN
    IF NOT p_last THEN
        RAISE EXCEPTION 'Фильтр: страница ("limit") задаётся последним условием' USING ERRCODE = '22023';
    END IF;
    IF coalesce(p_end, '') !~ '^\s*[0-9]{1,9}\s*$' OR coalesce(p_start, '') !~ '^\s*[0-9]{1,9}\s*$' THEN
        RAISE EXCEPTION 'Фильтр: границы страницы должны быть целыми числами' USING ERRCODE = '22023';
    END IF;
    v_start := btrim(p_start)::integer;
    v_end := btrim(p_end)::integer;
    IF v_end < v_start OR v_end - v_start > c_max_page THEN
        RAISE EXCEPTION 'Фильтр: неверные границы страницы (% - %)', v_start, v_end USING ERRCODE = '22023';
    END IF;
    RETURN ARRAY[v_start, v_end];
END
$fn$;

-- The condition of the three filter texts, ready to follow WHERE: "TRUE" for
-- empty texts, else each condition in parentheses joined by AND. The field
-- item is not put in parentheses: the client writes items such as
-- "(A.date_block >= current_date) or A.date_block" with "is" "NULL" and means
-- the operator to bind to the last column, as written.
--
-- Operators: =, <>, !=, >, <, >=, <=; like, ilike, not like, not ilike (a
-- text without % is found anywhere); in, not in (a list in parentheses or a
-- known sub-select); is, is not (NULL, TRUE, FALSE, UNKNOWN); between, not
-- between ("from AND to"); position (the value occurs in the field's text,
-- as the taxation units are searched); limit (the page, see filter_limit).
CREATE OR REPLACE FUNCTION silva.filter_where(p_fields text, p_values text, p_operators text)
    RETURNS text
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
DECLARE
    c_max_conditions constant integer := 64;
    c_max_text       constant integer := 20000;
    v_fields  text[];
    v_values  text[];
    v_ops     text[];
    v_parts   text[] := '{}';
    v_field   text;
    v_value   text;
    v_op      text;
    v_rhs     text;
    v_known   text;
    v_closing integer;
    v_items   text[];
    m         text[];
BEGIN
    IF coalesce(p_fields, '') = '' AND coalesce(p_values, '') = '' AND coalesce(p_operators, '') = '' THEN
        RETURN 'TRUE';
    END IF;
    IF length(p_fields) > c_max_text OR length(p_values) > c_max_text OR length(p_operators) > c_max_text THEN
        RAISE EXCEPTION 'Фильтр: слишком длинное условие' USING ERRCODE = '22023';
    END IF;
    v_fields := string_to_array(coalesce(p_fields, ''), '~');
    v_values := string_to_array(coalesce(p_values, ''), '~');
    v_ops := string_to_array(coalesce(p_operators, ''), '~');
    IF cardinality(v_fields) <> cardinality(v_values) OR cardinality(v_fields) <> cardinality(v_ops) THEN
        RAISE EXCEPTION 'Фильтр: разное число полей (%), значений (%) и операций (%)',
            cardinality(v_fields), cardinality(v_values), cardinality(v_ops) USING ERRCODE = '22023';
    END IF;
    IF cardinality(v_fields) > c_max_conditions THEN
        RAISE EXCEPTION 'Фильтр: слишком много условий' USING ERRCODE = '22023';
    END IF;

    FOR i IN 1 .. cardinality(v_fields) LOOP
        v_value := v_values[i];
        IF length(v_value) > 4000 THEN
            RAISE EXCEPTION 'Фильтр: слишком длинное значение' USING ERRCODE = '22023';
        END IF;
        -- " is " and " not " arrive with blanks around them from some lists.
        v_op := lower(regexp_replace(btrim(v_ops[i]), '\s+', ' ', 'g'));
        v_closing := 0;

        IF v_op IN ('=', '<>', '!=', '>', '<', '>=', '<=') THEN
            v_closing := silva.filter_value_closing(v_value);
            IF v_closing > 0 THEN
                v_value := rtrim(v_value);
                v_value := left(v_value, length(v_value) - v_closing);
            END IF;
            v_rhs := silva.filter_scalar(v_value);
            IF v_rhs = 'NULL' THEN
                RAISE EXCEPTION 'Фильтр: сравнение с NULL записывается операцией "is"' USING ERRCODE = '22023';
            END IF;
        ELSIF v_op IN ('like', 'ilike', 'not like', 'not ilike') THEN
            v_rhs := silva.filter_scalar(v_value);
            IF v_rhs IN ('NULL', 'CURRENT_DATE', 'TRUE', 'FALSE') THEN
                RAISE EXCEPTION 'Фильтр: операция "%" требует текста', v_op USING ERRCODE = '22023';
            END IF;
            -- A search text without a wildcard finds the text anywhere, as
            -- people expect of a search box. A backslash is searched for as
            -- it is, not taken as the escape of the pattern.
            v_rhs := replace(silva.filter_text(v_value), '\', '\\');
            IF position('%' IN v_rhs) = 0 THEN
                v_rhs := '%' || v_rhs || '%';
            END IF;
            v_rhs := quote_literal(v_rhs);
        ELSIF v_op = 'position' THEN
            v_rhs := silva.filter_scalar(v_value);
            IF v_rhs IN ('NULL', 'CURRENT_DATE', 'TRUE', 'FALSE') OR silva.filter_text(v_value) = '' THEN
                RAISE EXCEPTION 'Фильтр: операция "position" требует текста' USING ERRCODE = '22023';
            END IF;
        ELSIF v_op IN ('is', 'is not') THEN
            v_rhs := upper(regexp_replace(btrim(coalesce(v_value, '')), '\s+', ' ', 'g'));
            IF v_rhs NOT IN ('NULL', 'NOT NULL', 'TRUE', 'FALSE', 'UNKNOWN')
               OR (v_op = 'is not' AND v_rhs = 'NOT NULL') THEN
                RAISE EXCEPTION 'Фильтр: после "%" допускаются только NULL, TRUE, FALSE', v_op
                    USING ERRCODE = '22023';
            END IF;
        ELSIF v_op IN ('in', 'not in') THEN
            v_known := silva.filter_known_list(v_value);
            IF v_known IS NOT NULL THEN
                v_rhs := v_known;
            ELSE
                m := regexp_match(btrim(coalesce(v_value, '')), '^\((.*)\)$', 's');
                IF m IS NULL OR btrim(m[1]) = '' THEN
                    RAISE EXCEPTION 'Фильтр: для "%" нужен список значений в скобках', v_op
                        USING ERRCODE = '22023';
                END IF;
                v_items := silva.filter_list_items(m[1]);
                IF v_items IS NULL OR 'NULL' = ANY (v_items) OR cardinality(v_items) > 1000 THEN
                    RAISE EXCEPTION 'Фильтр: недопустимый список значений "%"', left(v_value, 200)
                        USING ERRCODE = '22023';
                END IF;
                v_rhs := '(' || array_to_string(v_items, ', ') || ')';
            END IF;
        ELSIF v_op IN ('between', 'not between') THEN
            m := regexp_match(btrim(coalesce(v_value, '')),
                              '^(''''[^'']*''''|''(?:[^'']|'''')*''|\$\$.*?\$\$|[^ ]+)\s+and\s+'
                              '(''''[^'']*''''|''(?:[^'']|'''')*''|\$\$.*?\$\$|[^ ]+)$', 'i');
            IF m IS NULL THEN
                RAISE EXCEPTION 'Фильтр: для "%" нужно значение "от AND до"', v_op USING ERRCODE = '22023';
            END IF;
            v_rhs := silva.filter_bound(m[1]) || ' AND ' || silva.filter_bound(m[2]);
            IF v_rhs ~ '^NULL |AND NULL$' THEN
                RAISE EXCEPTION 'Фильтр: границы диапазона не могут быть NULL' USING ERRCODE = '22023';
            END IF;
        ELSIF v_op = 'limit' THEN
            -- The page of a paged list: not a condition, the list function
            -- reads it with silva.filter_limit.
            PERFORM silva.filter_page(v_fields[i], v_value, i = cardinality(v_fields));
            CONTINUE;
        ELSE
            RAISE EXCEPTION 'Фильтр: недопустимая операция "%"', v_ops[i] USING ERRCODE = '42501';
        END IF;

        v_field := silva.filter_field(v_fields[i], v_closing);
        IF v_op = 'position' THEN
            v_parts := v_parts || format('(pg_catalog.strpos((%s)::text, %s) > 0)', v_field, v_rhs);
        ELSIF v_op = 'is' AND v_rhs = 'NOT NULL' THEN
            v_parts := v_parts || format('(%s IS NOT NULL)', v_field);
        ELSE
            v_parts := v_parts || format('(%s %s %s%s)', v_field, upper(v_op), v_rhs, repeat(')', v_closing));
        END IF;
    END LOOP;
    IF cardinality(v_parts) = 0 THEN
        RETURN 'TRUE';
    END IF;
    RETURN array_to_string(v_parts, ' AND ');
END
$fn$;

-- The paging item of a list (field: the end row, value: the start row,
-- operation "limit"; always the last item) as LIMIT and OFFSET, or an empty
-- text when the list sent none. The list function appends it after its
-- ORDER BY.
CREATE OR REPLACE FUNCTION silva.filter_limit(p_fields text, p_values text, p_operators text)
    RETURNS text
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
DECLARE
    v_fields text[] := string_to_array(coalesce(p_fields, ''), '~');
    v_values text[] := string_to_array(coalesce(p_values, ''), '~');
    v_ops    text[] := string_to_array(coalesce(p_operators, ''), '~');
    n        integer := cardinality(v_ops);
    v_page   integer[];
BEGIN
    IF n = 0 OR lower(btrim(v_ops[n])) <> 'limit' OR cardinality(v_fields) <> n OR cardinality(v_values) <> n THEN
        RETURN '';
    END IF;
    v_page := silva.filter_page(v_fields[n], v_values[n], true);
    RETURN format(' LIMIT %s OFFSET %s', v_page[2] - v_page[1], v_page[1]);
END
$fn$;

-- The text of an error that a filter caused when its list ran, in the user's
-- words, with PostgreSQL's own text after it for the support.
CREATE OR REPLACE FUNCTION silva.filter_error(p_state text, p_message text)
    RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
    SELECT 'Фильтр: ' || CASE
               WHEN p_state IN ('42703', '42P01') THEN 'в списке нет такого поля'
               WHEN p_state IN ('22P02', '22007', '22008') THEN 'значение не подходит к полю'
               ELSE 'операция не подходит к типу поля'
           END || ' (' || coalesce(p_message, '') || ')'
$fn$;

RESET ROLE;

-- == db/030_guard/functions.sql
-- The guard every saving function (_set, _del) starts with, and the answer
-- rows it ends with.
--
-- A saving function answers one row (r_errcode, r_errtext, r_rows, r_id):
-- r_errcode "0" with the record's key in r_id, or a refusal whose code the
-- client shows next to the text. Texts are the user's, in Russian; nothing of
-- PostgreSQL's own (English) messages reaches them.
--
--     DECLARE
--         g silva.guard_result := silva.guard(p_token, 'frmNews', 'delete', p_news_id, 'новостей');
--     BEGIN
--         IF g.r_errcode IS NOT NULL THEN
--             RETURN QUERY SELECT * FROM silva.answer_refusal(g);
--             RETURN;
--         END IF;
--         ... the function's own rules and its write, with g.user_id and g.id ...
--         RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
--     END
--
-- The guard refuses in this order, each refusal with nothing written:
--   28000 "Сессия не найдена или истекла"       no live session for the token (r_id NULL)
--   22023 "Неверный ключ записи: <key>"          a key that is not a key (r_id NULL)
--   42501 "Недостаточно прав для <action> <what>"  the form right of the action is missing
SET ROLE silva_owner;

-- --- keys -------------------------------------------------------------------

-- The record key a parameter text names: one to nine digits, blanks around
-- them allowed. NULL for anything else ("1;DROP", "-1", "", "1.5", NULL).
CREATE OR REPLACE FUNCTION silva.key_value(p_text text)
    RETURNS integer
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE WHEN btrim(p_text) ~ '^[0-9]{1,9}$' THEN btrim(p_text)::integer END
$$;

-- Whether a key text names no record: NULL, empty or "0". For the key of a
-- _set function that is a new record; for a reference, no reference.
CREATE OR REPLACE FUNCTION silva.key_empty(p_text text)
    RETURNS boolean
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce(btrim(p_text), '') IN ('', '0')
$$;

-- The date a parameter text names: 'yyyy-mm-dd' or 'dd.mm.yyyy', possibly
-- between two pairs of single quotes as the client writes dates into
-- parameters. NULL for anything else, a day that does not exist included.
CREATE OR REPLACE FUNCTION silva.date_value(p_text text)
    RETURNS date
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v text := btrim(silva.filter_text(p_text), '''');
BEGIN
    IF v ~ '^[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}$' THEN
        RETURN to_date(v, 'YYYY-MM-DD');
    ELSIF v ~ '^[0-9]{1,2}\.[0-9]{1,2}\.[0-9]{4}$' THEN
        RETURN to_date(v, 'DD.MM.YYYY');
    END IF;
    RETURN NULL;
EXCEPTION WHEN data_exception THEN
    RETURN NULL;
END
$$;

-- --- rights -----------------------------------------------------------------

-- The right an action needs in its form (the numbers of the permission
-- strings): insert 1, update 2, delete 4, save in a card 6.
CREATE OR REPLACE FUNCTION silva.action_right(p_action text)
    RETURNS integer
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    CASE p_action
        WHEN 'insert' THEN RETURN 1;
        WHEN 'update' THEN RETURN 2;
        WHEN 'delete' THEN RETURN 4;
        WHEN 'save' THEN RETURN 6;
        ELSE RAISE EXCEPTION 'Неизвестное действие: %', p_action USING ERRCODE = '22023';
    END CASE;
END
$$;

-- "Недостаточно прав для удаления новостей": the verb of the action and what
-- it acts on, in the genitive.
CREATE OR REPLACE FUNCTION silva.no_right_text(p_action text, p_what text)
    RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT format('Недостаточно прав для %s %s',
                  CASE p_action WHEN 'insert' THEN 'добавления' WHEN 'update' THEN 'изменения'
                                WHEN 'delete' THEN 'удаления' ELSE 'сохранения' END,
                  coalesce(p_what, 'записей'))
$$;

-- --- organisations ------------------------------------------------------------

-- The organisations whose data the user works with: his own and every one
-- below it in the departments tree. A forestry enterprise has itself, a
-- regional association its enterprises too, the head enterprise all of them.
-- The user's place in the tree is that of his organisation (its departments),
-- as the client reads the user's level. No rows for a user without an
-- employee or organisation.
CREATE OR REPLACE FUNCTION silva.user_organizations(p_user integer)
    RETURNS SETOF integer
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    WITH RECURSIVE tree AS (
        SELECT d.department_id, d.organization_id
          FROM silva_auth.user_accounts u
          JOIN silva.employees e ON e.employee_id = u.employee_id
          JOIN silva.departments d ON d.organization_id = e.organization_id
         WHERE u.user_id = p_user
        -- UNION (not UNION ALL) ends the walk even on a cycle of parents.
        UNION
        SELECT c.department_id, c.organization_id
          FROM tree t
          JOIN silva.departments c ON c.parent_id = t.department_id
    )
    SELECT DISTINCT t.organization_id FROM tree t WHERE t.organization_id IS NOT NULL
$$;

-- Whether organisation p_organization_id is one the user works with: the
-- rule "a clerk writes only inside his organisation".
CREATE OR REPLACE FUNCTION silva.user_has_organization(p_user integer, p_organization_id integer)
    RETURNS boolean
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT EXISTS (SELECT 1 FROM silva.user_organizations(p_user) o WHERE o = p_organization_id)
$$;

-- --- the guard ------------------------------------------------------------------

-- Who calls, which record, may he. p_action is what the function does:
-- "insert", "update", "delete", "save" (the card's save), or "set": insert
-- for an empty key (see key_empty), update for a key. The key is read for
-- every action but insert. The right is asked in form p_form (none asked
-- when p_form is NULL); p_what names in the genitive what the function
-- changes ("новостей"), for the refusal text (default: the form's caption).
-- A session check alone: silva.guard(p_token). SECURITY DEFINER as
-- session_user_id is: it looks into silva_auth, which the request role
-- cannot, and answers nothing the token's holder does not know.
CREATE OR REPLACE FUNCTION silva.guard(p_token text, p_form text DEFAULT NULL, p_action text DEFAULT NULL,
                                       p_key text DEFAULT NULL, p_what text DEFAULT NULL)
    RETURNS silva.guard_result
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g silva.guard_result;
BEGIN
    g.user_id := silva_auth.token_user_id(p_token);
    IF g.user_id IS NULL THEN
        g.r_errcode := '28000';
        g.r_errtext := 'Сессия не найдена или истекла';
        RETURN g;
    END IF;
    IF p_action IS NULL THEN
        RETURN g;
    END IF;

    IF p_action IN ('update', 'delete') OR (p_action IN ('set', 'save') AND NOT silva.key_empty(p_key)) THEN
        g.id := silva.key_value(p_key);
        IF g.id IS NULL THEN
            g.r_errcode := '22023';
            g.r_errtext := format('Неверный ключ записи: %s', p_key);
            RETURN g;
        END IF;
    END IF;
    g.action := CASE WHEN p_action <> 'set' THEN p_action WHEN g.id IS NULL THEN 'insert' ELSE 'update' END;

    IF p_form IS NOT NULL AND NOT silva.has_form_right(p_token, p_form, silva.action_right(g.action)) THEN
        g.r_errcode := '42501';
        g.r_errtext := silva.no_right_text(g.action,
            coalesce(p_what, (SELECT format('записей формы «%s»', f.caption)
                                FROM silva.appforms f WHERE f.form_name = p_form)));
    END IF;
    RETURN g;
END
$$;

-- --- answers ----------------------------------------------------------------------

-- Success: the rows written and the record's key.
CREATE OR REPLACE FUNCTION silva.answer_ok(p_rows integer, p_id integer)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT '0', '', p_rows, p_id
$$;

-- A refusal: nothing written.
CREATE OR REPLACE FUNCTION silva.answer_refusal(p_code text, p_text text, p_id integer)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT p_code, p_text, 0, p_id
$$;

-- The guard's refusal; no row when the guard let the call through. The key
-- goes with a missing right, not with a missing session or a wrong key.
CREATE OR REPLACE FUNCTION silva.answer_refusal(p_guard silva.guard_result)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT p_guard.r_errcode, p_guard.r_errtext, 0, p_guard.id
     WHERE p_guard.r_errcode IS NOT NULL
$$;

CREATE OR REPLACE FUNCTION silva.answer_not_found(p_id integer)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT 'P0002', 'Запись не найдена (возможно, уже удалена)', 0, p_id
$$;

-- An update or delete that found its record, or "not found".
CREATE OR REPLACE FUNCTION silva.answer_written(p_rows integer, p_id integer)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT * FROM silva.answer_ok(p_rows, p_id) WHERE p_rows > 0
    UNION ALL
    SELECT * FROM silva.answer_not_found(p_id) WHERE coalesce(p_rows, 0) = 0
$$;

CREATE OR REPLACE FUNCTION silva.answer_no_right(p_action text, p_what text, p_id integer)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT '42501', silva.no_right_text(p_action, p_what), 0, p_id
$$;

-- The record belongs to an organisation outside the user's (see
-- user_organizations).
CREATE OR REPLACE FUNCTION silva.answer_other_organization(p_id integer)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT '42501', 'Недостаточно прав для изменения данных другой организации', 0, p_id
$$;

-- A write the database refused (a constraint of the table, a value of the
-- wrong kind), in the user's words: catch integrity_constraint_violation and
-- data_exception around the write and pass RETURNED_SQLSTATE and COLUMN_NAME.
-- A delete refused by a foreign key is "in use".
CREATE OR REPLACE FUNCTION silva.refusal_text(p_state text, p_column text, p_deleting boolean)
    RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE
        WHEN p_state IN ('23503', '23001') AND p_deleting THEN
            'Запись используется в других данных и не может быть удалена'
        WHEN p_state = '23503' THEN 'Указанного значения нет в связанном справочнике'
        WHEN p_state = '23505' THEN 'Такая запись уже есть'
        WHEN p_state = '23502' THEN format('Не заполнено обязательное поле "%s"', coalesce(p_column, ''))
        WHEN p_state = '23514' THEN 'Значение не проходит проверку данных записи'
        WHEN p_state = '22001' THEN 'Значение длиннее допустимого'
        WHEN p_state = '22003' THEN 'Число вне допустимого диапазона'
        WHEN p_state LIKE '22%' THEN 'Неверное значение'
        ELSE 'Запись не сохранена: нарушены правила данных'
    END
$$;

CREATE OR REPLACE FUNCTION silva.answer_db_refusal(p_state text, p_column text, p_deleting boolean, p_id integer)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT p_state, silva.refusal_text(p_state, p_column, p_deleting), 0, p_id
$$;

-- The record is referred to by other data (a delete refused by a foreign key).
CREATE OR REPLACE FUNCTION silva.answer_in_use(p_id integer)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT * FROM silva.answer_db_refusal('23503', NULL, true, p_id)
$$;

-- The whole of a _del function that deletes one row by its key: the guard,
-- the delete, the answer ("in use" when other rows refer to the row).
-- p_table and p_key_column are written in the calling function, never taken
-- from a request. Not SECURITY DEFINER: it deletes with its caller's rights,
-- so a client calling it by name (it is in the API schema) deletes nothing;
-- the _del function (SECURITY DEFINER) lends it the owner's.
CREATE OR REPLACE FUNCTION silva.guarded_delete(p_token text, p_form text, p_key text, p_table regclass,
                                                p_key_column text, p_what text DEFAULT NULL)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g      silva.guard_result := silva.guard(p_token, p_form, 'delete', p_key, p_what);
    v_rows integer;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    BEGIN
        EXECUTE format('DELETE FROM %s WHERE %I = $1', p_table, p_key_column) USING g.id;
        GET DIAGNOSTICS v_rows = ROW_COUNT;
    EXCEPTION WHEN foreign_key_violation OR restrict_violation THEN
        RETURN QUERY SELECT * FROM silva.answer_in_use(g.id);
        RETURN;
    END;
    RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
END
$$;

RESET ROLE;

-- == db/040_menu/functions.sql
-- The main window's menu tree and its poll for newly arrived storage documents.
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
    -- A row is in the tree when it is a group or its parent is none or a group.
    placed AS (
        SELECT l.*,
               l.is_group OR l.parent_id IS NULL OR coalesce(p.is_group, false) AS in_tree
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

-- The documents that arrived at the token's user's organisation after the
-- last ones the user saw. p_types and p_ids are lists joined by "~" (a
-- trailing "~" is allowed): the settings key of a kind of document and the
-- last id of that kind the user has seen. Kinds without a readable id are
-- left out, so an empty list gives no rows. One row per document, the
-- newest of each kind last.
CREATE OR REPLACE FUNCTION silva.new_documents_get(p_token text, p_types text, p_ids text)
    RETURNS TABLE (
        type_doc    text,
        last_doc_id integer,
        doc_number  text,
        doc_date    date,
        doc_caption text
    )
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
#variable_conflict use_column
DECLARE
    v_user integer := silva.session_user_id(p_token);
BEGIN
    RETURN QUERY
    WITH asked AS (
        SELECT lower(btrim(x.kind)) AS kind, btrim(x.last_id)::integer AS last_id
          FROM unnest(string_to_array(coalesce(p_types, ''), '~'),
                      string_to_array(coalesce(p_ids, ''), '~')) AS x(kind, last_id)
         WHERE btrim(coalesce(x.kind, '')) <> ''
           AND btrim(coalesce(x.last_id, '')) ~ '^-?[0-9]{1,9}$'
    ),
    mine AS (
        SELECT DISTINCT e.organization_id
          FROM silva_auth.user_accounts u
          JOIN silva.employees e ON e.employee_id = u.employee_id
         WHERE u.user_id = v_user
    )
    SELECT a.type_doc, a.doc_id, a.doc_number, a.doc_date, a.doc_caption::text
      FROM silva.doc_arrivals a
      JOIN asked k ON k.kind = lower(a.type_doc)
     WHERE a.organization_id IN (SELECT m.organization_id FROM mine m)
       AND a.doc_id > k.last_id
     ORDER BY a.type_doc, a.doc_id;
END
$$;

RESET ROLE;

-- == db/050_history/functions.sql
-- The change journal: one generic trigger that records every insert, update
-- and delete of the logged tables, and the functions of the journal and its
-- settings. A package logs a table of its own by adding its row to
-- silva.logobjects and calling silva.historylog_attach (see its demo.sql).
SET ROLE silva_owner;

-- "column: value" lines of a row, in column order; NULL values left out.
CREATE OR REPLACE FUNCTION silva.historylog_row_text(p_row jsonb, p_columns text[])
    RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce(string_agg(c.name || ': ' || (p_row ->> c.name), E'\n' ORDER BY c.pos), '')
      FROM unnest(p_columns) WITH ORDINALITY AS c(name, pos)
     WHERE p_row ->> c.name IS NOT NULL
$$;

-- The trigger of every logged table. The user is the one of the request's
-- session token (NULL for changes made outside the gateway, by loads and
-- maintenance). Updates record only the columns that changed, as
-- "column: old -> new"; an update that changes nothing is not recorded.
CREATE OR REPLACE FUNCTION silva.historylog_trigger()
    RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_object silva.logobjects%ROWTYPE;
    v_old    jsonb;
    v_new    jsonb;
    v_cols   text[];
    v_text   text;
    v_key    text;
    v_oper   smallint;
BEGIN
    SELECT * INTO v_object
      FROM silva.logobjects o
     WHERE o.logobject_name = TG_TABLE_SCHEMA || '.' || TG_TABLE_NAME;
    IF NOT FOUND OR NOT v_object.isenabled THEN
        RETURN NULL;
    END IF;
    SELECT array_agg(a.attname::text ORDER BY a.attnum) INTO v_cols
      FROM pg_attribute a
     WHERE a.attrelid = TG_RELID AND a.attnum > 0 AND NOT a.attisdropped;
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        v_old := to_jsonb(OLD);
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        v_new := to_jsonb(NEW);
    END IF;
    IF TG_OP = 'INSERT' THEN
        v_oper := 1;
        v_text := silva.historylog_row_text(v_new, v_cols);
        v_key := v_new ->> v_object.logobject_key;
    ELSIF TG_OP = 'UPDATE' THEN
        v_oper := 2;
        SELECT string_agg(c.name || ': ' || coalesce(v_old ->> c.name, 'NULL') || ' -> '
                          || coalesce(v_new ->> c.name, 'NULL'), E'\n' ORDER BY c.pos)
          INTO v_text
          FROM unnest(v_cols) WITH ORDINALITY AS c(name, pos)
         WHERE (v_old -> c.name) IS DISTINCT FROM (v_new -> c.name);
        IF v_text IS NULL THEN
            RETURN NULL;
        END IF;
        v_key := v_new ->> v_object.logobject_key;
    ELSE
        v_oper := 3;
        v_text := silva.historylog_row_text(v_old, v_cols);
        v_key := v_old ->> v_object.logobject_key;
    END IF;
    INSERT INTO silva.historylog (logobject_id, operation_id, record_id, user_id, record_data)
    VALUES (v_object.logobject_id, v_oper,
            CASE WHEN v_key ~ '^-?[0-9]{1,18}$' THEN v_key::bigint END,
            silva.current_user_id(), v_text);
    RETURN NULL;
END
$$;

-- Puts the journal trigger on a table of silva (again: harmless).
CREATE OR REPLACE FUNCTION silva.historylog_attach(p_table text)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    EXECUTE format('CREATE OR REPLACE TRIGGER historylog AFTER INSERT OR UPDATE OR DELETE ON silva.%I '
                   'FOR EACH ROW EXECUTE FUNCTION silva.historylog_trigger()', p_table);
END
$$;

CREATE OR REPLACE FUNCTION silva.historylog_detach(p_table text)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF to_regclass(format('silva.%I', p_table)) IS NOT NULL THEN
        EXECUTE format('DROP TRIGGER IF EXISTS historylog ON silva.%I', p_table);
    END IF;
END
$$;

-- Whether the user may read the entries of a logged object: always when the
-- object does not use rights; otherwise with a form of its table or the
-- journal settings.
CREATE OR REPLACE FUNCTION silva.historylog_may_read(p_user integer, p_object silva.logobjects)
    RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT NOT p_object.isuserights
        OR EXISTS (SELECT 1
                     FROM silva.appforms f
                    WHERE NOT f.is_deleted
                      AND (f.form_name = 'fmHistorySettings'
                           OR silva.sprav_table_name(silva.form_xml_attr(f.form_xml, 'tablename'))
                              = silva.sprav_table_name(p_object.logobject_name))
                      AND silva.user_form_right(p_user, f.appform_id, NULL))
$$;

-- A parameter text as the journal functions take it: empty, NULL or the
-- word NULL means "not used".
CREATE OR REPLACE FUNCTION silva.historylog_param(p_value text)
    RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT CASE WHEN upper(v) = 'NULL' THEN NULL ELSE v END
      FROM (SELECT nullif(btrim(silva.filter_text(p_value)), '') AS v) x
$$;

-- Journal entries: by user, object, operation, record key and the period of
-- the change (dates inclusive), each NULL when not used.
CREATE OR REPLACE FUNCTION silva.historylog_get(p_token text, p_user_id text, p_logobject_id text,
                                                p_operation_id text, p_record_id text, p_date_from text,
                                                p_date_to text)
    RETURNS TABLE (
        historylog_id     bigint,
        date_change       timestamp(0),
        user_id           integer,
        user_name         text,
        logobject_id      integer,
        logobject_name    text,
        logobject_comment text,
        operation_id      smallint,
        operation_name    text,
        record_id         bigint,
        record_data       text
    )
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_me     integer := silva.session_user_id(p_token);
    v_user   integer;
    v_object integer;
    v_oper   integer;
    v_record bigint;
    v_from   date;
    v_to     date;
    v_may    integer[];
BEGIN
    -- Rights once per call, not per entry: they parse form descriptions.
    SELECT coalesce(array_agg(o.logobject_id), '{}') INTO v_may
      FROM silva.logobjects o
     WHERE silva.historylog_may_read(v_me, o);
    BEGIN
        v_user := silva.historylog_param(p_user_id)::integer;
        v_object := silva.historylog_param(p_logobject_id)::integer;
        v_oper := silva.historylog_param(p_operation_id)::integer;
        v_record := silva.historylog_param(p_record_id)::bigint;
        v_from := silva.historylog_param(p_date_from)::date;
        v_to := silva.historylog_param(p_date_to)::date;
    EXCEPTION WHEN data_exception THEN
        RAISE EXCEPTION 'Неверный параметр журнала изменений: %', SQLERRM USING ERRCODE = '22023';
    END;
    RETURN QUERY
    SELECT h.historylog_id, h.date_change, h.user_id,
           coalesce(nullif(btrim(concat_ws(' ', e.last_name, e.first_name, e.middle_name)), ''), u.login),
           o.logobject_id, o.logobject_name, o.logobject_comment::text,
           h.operation_id, op.operation_name::text, h.record_id, h.record_data
      FROM silva.historylog h
      JOIN silva.logobjects o ON o.logobject_id = h.logobject_id
      JOIN silva.operations op ON op.operation_id = h.operation_id
      LEFT JOIN silva_auth.user_accounts u ON u.user_id = h.user_id
      LEFT JOIN silva.employees e ON e.employee_id = u.employee_id
     WHERE (v_user IS NULL OR h.user_id = v_user)
       AND (v_object IS NULL OR h.logobject_id = v_object)
       AND (v_oper IS NULL OR h.operation_id = v_oper)
       AND (v_record IS NULL OR h.record_id = v_record)
       AND (v_from IS NULL OR h.date_change >= v_from)
       AND (v_to IS NULL OR h.date_change < v_to + 1)
       AND h.logobject_id = ANY (v_may)
     ORDER BY h.date_change DESC, h.historylog_id DESC;
END
$$;

-- Logged objects with the name of their period. The two texts after the
-- token are kept for the calling convention and not used.
CREATE OR REPLACE FUNCTION silva.logobject_get(p_token text, p_unused1 text DEFAULT NULL,
                                               p_unused2 text DEFAULT NULL)
    RETURNS TABLE (
        logobject_id         integer,
        logobject_name       text,
        logobject_key        text,
        logobject_view       text,
        isenabled            boolean,
        isuserights          boolean,
        accounting_period_id integer,
        period_name          text,
        logobject_comment    text
    )
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT o.logobject_id, o.logobject_name, o.logobject_key, o.logobject_view, o.isenabled, o.isuserights,
           o.accounting_period_id, p.full_name::text, o.logobject_comment::text
      FROM silva.logobjects o
      LEFT JOIN silva.accounting_periods p ON p.accounting_period_id = o.accounting_period_id
     WHERE silva.session_user_id(p_token) IS NOT NULL
     ORDER BY o.logobject_name
$$;

-- Saves a logged object: p_id NULL (or empty) for a new one. p_values is
-- "id~silva.table~key column~view~true|false (logging)~true|false (rights)~
-- period id or NULL". The table must be a table of silva and the key one of
-- its integer columns; the journal trigger follows the object.
CREATE OR REPLACE FUNCTION silva.logobject_set(p_id text, p_token text, p_values text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g        silva.guard_result := silva.guard(p_token, 'fmHistorySettings', 'set', p_id, 'объектов журналирования');
    v_parts  text[] := regexp_split_to_array(coalesce(p_values, ''), '~');
    v_old    silva.logobjects%ROWTYPE;
    v_new_id integer := nullif(silva.key_value(v_parts[1]), 0);
    v_table  text := silva.sprav_table_name(v_parts[2]);
    v_key    text := lower(btrim(v_parts[3]));
    v_view   text := nullif(lower(btrim(v_parts[4])), '');
    v_period integer;
    v_rows   integer;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF cardinality(v_parts) <> 7 THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023',
            format('Ожидается 7 значений, получено %s', cardinality(v_parts)), g.id);
        RETURN;
    END IF;
    IF v_new_id IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', format('Неверный идентификатор: %s', v_parts[1]), g.id);
        RETURN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_class c
                    WHERE c.relnamespace = 'silva'::regnamespace AND c.relname = v_table AND c.relkind = 'r')
       OR v_table IN ('historylog', 'logobjects') THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('42P01',
            format('Таблица «%s» не может быть объектом журналирования', v_parts[2]), g.id);
        RETURN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_attribute a
                    WHERE a.attrelid = format('silva.%I', v_table)::regclass AND a.attname = v_key
                      AND a.attnum > 0 AND NOT a.attisdropped
                      AND a.atttypid IN ('int2'::regtype, 'int4'::regtype, 'int8'::regtype)) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('42703',
            format('В таблице «%s» нет целого поля «%s»', v_table, v_parts[3]), g.id);
        RETURN;
    END IF;
    IF v_view IS NOT NULL AND v_view !~ '^[a-z_][a-z0-9_]*$' THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', format('Неверное имя представления: %s', v_parts[4]), g.id);
        RETURN;
    END IF;
    IF lower(btrim(v_parts[5])) NOT IN ('true', 'false') OR lower(btrim(v_parts[6])) NOT IN ('true', 'false') THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Признаки журнала должны быть true или false', g.id);
        RETURN;
    END IF;
    IF upper(btrim(v_parts[7])) NOT IN ('', 'NULL') THEN
        v_period := silva.key_value(v_parts[7]);
        IF v_period IS NULL THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('22023', format('Неверный период: %s', v_parts[7]), g.id);
            RETURN;
        END IF;
    END IF;

    BEGIN
        IF g.id IS NULL THEN
            INSERT INTO silva.logobjects (logobject_id, logobject_name, logobject_key, logobject_view, isenabled,
                                          isuserights, accounting_period_id)
            VALUES (v_new_id, 'silva.' || v_table, v_key, v_view, lower(btrim(v_parts[5]))::boolean,
                    lower(btrim(v_parts[6]))::boolean, v_period);
            v_rows := 1;
        ELSE
            SELECT * INTO v_old FROM silva.logobjects o WHERE o.logobject_id = g.id FOR UPDATE;
            IF NOT FOUND THEN
                RETURN QUERY SELECT * FROM silva.answer_not_found(g.id);
                RETURN;
            END IF;
            UPDATE silva.logobjects o
               SET logobject_id = v_new_id, logobject_name = 'silva.' || v_table, logobject_key = v_key,
                   logobject_view = v_view, isenabled = lower(btrim(v_parts[5]))::boolean,
                   isuserights = lower(btrim(v_parts[6]))::boolean, accounting_period_id = v_period
             WHERE o.logobject_id = g.id;
            GET DIAGNOSTICS v_rows = ROW_COUNT;
            IF silva.sprav_table_name(v_old.logobject_name) <> v_table THEN
                PERFORM silva.historylog_detach(silva.sprav_table_name(v_old.logobject_name));
            END IF;
        END IF;
        PERFORM silva.historylog_attach(v_table);
    EXCEPTION
        WHEN unique_violation THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('23505',
                'Объект журналирования с таким идентификатором или таблицей уже есть', g.id);
            RETURN;
        WHEN foreign_key_violation THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('23503',
                'Запись журнала ссылается на этот объект: идентификатор изменить нельзя', g.id);
            RETURN;
    END;
    RETURN QUERY SELECT * FROM silva.answer_ok(v_rows, v_new_id);
END
$$;

-- Deletes a logged object that has no journal entries and takes its trigger
-- off the table.
CREATE OR REPLACE FUNCTION silva.logobject_del(p_id text, p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g       silva.guard_result := silva.guard(p_token, 'fmHistorySettings', 'delete', p_id, 'объектов журналирования');
    v_table text;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    BEGIN
        DELETE FROM silva.logobjects o WHERE o.logobject_id = g.id RETURNING o.logobject_name INTO v_table;
    EXCEPTION WHEN foreign_key_violation THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23503',
            'По объекту есть записи журнала: удалить его нельзя, журнал можно выключить', g.id);
        RETURN;
    END;
    IF v_table IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_not_found(g.id);
        RETURN;
    END IF;
    PERFORM silva.historylog_detach(silva.sprav_table_name(v_table));
    RETURN QUERY SELECT * FROM silva.answer_ok(1, g.id);
END
$$;

CREATE OR REPLACE FUNCTION silva.operations_get(p_token text, p_unused1 text DEFAULT NULL,
                                                p_unused2 text DEFAULT NULL)
    RETURNS TABLE (operation_id smallint, operation_name text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT o.operation_id, o.operation_name::text
      FROM silva.operations o
     WHERE silva.session_user_id(p_token) IS NOT NULL
     ORDER BY o.operation_id
$$;

-- Users with their employee's name and department. Aliases for the filter:
-- u the user, e the employee, d the department. date_block is the day the
-- account stops working (today for a blocked one).
CREATE OR REPLACE FUNCTION silva.users_get(p_token text, p_fields text, p_values text, p_operators text)
    RETURNS TABLE (
        user_id       integer,
        login         text,
        full_name     text,
        date_block    date,
        department_id integer,
        employee_id   integer
    )
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY EXECUTE format(
        'SELECT u.user_id, u.login,'
        '       coalesce(nullif(btrim(concat_ws('' '', e.last_name, e.first_name, e.middle_name)), ''''), u.login),'
        '       CASE WHEN u.is_blocked THEN current_date ELSE u.date_end END,'
        '       e.department_id, u.employee_id'
        '  FROM silva.users u'
        '  LEFT JOIN silva.employees e ON e.employee_id = u.employee_id'
        '  LEFT JOIN silva.departments d ON d.department_id = e.department_id'
        ' WHERE (%s)'
        ' ORDER BY 3',
        silva.filter_where(p_fields, p_values, p_operators));
END
$$;

RESET ROLE;

-- == db/060_account/functions.sql
-- The user's own account: the password change, the start and end of work,
-- the logout.
SET ROLE silva_owner;

-- Change of one's own password: the new password's SHA-1 digest (40 hex
-- digits). The result code is "0" on success.
CREATE OR REPLACE FUNCTION silva.users_password_set(p_token text, p_digest text)
    RETURNS TABLE ("r_errCode" text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    -- SHA-1 of the empty text: the client refuses an empty password, and so
    -- does the server.
    c_empty_digest constant text := 'DA39A3EE5E6B4B0D3255BFEF95601890AFD80709';
    g        silva.guard_result := silva.guard(p_token);
    v_digest text := upper(coalesce(p_digest, ''));
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF v_digest !~ '^[0-9A-F]{40}$' OR v_digest = c_empty_digest THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Недопустимый пароль', NULL);
        RETURN;
    END IF;
    UPDATE silva_auth.user_accounts
       SET password_hash = silva_ext.crypt(v_digest, silva_ext.gen_salt('bf', 8)),
           password_changed_at = now()
     WHERE user_id = g.user_id;
    INSERT INTO silva.user_audit (user_id, field_name) VALUES (g.user_id, 'password');
    RETURN QUERY SELECT * FROM silva.answer_ok(1, g.user_id);
END
$$;

-- Start or end of the user's work: p_field is "first_activity_date" or
-- "last_activity_date", p_value a local time "yyyy-mm-dd hh:mi:ss[.zzz]"
-- (single-digit minutes are accepted as the client writes them).
CREATE OR REPLACE FUNCTION silva.user_audit_set(p_token text, p_field text, p_value text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g    silva.guard_result := silva.guard(p_token);
    v_at timestamp(3);
    v_id integer;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF p_field IS NULL OR p_field NOT IN ('first_activity_date', 'last_activity_date') THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', format('Неизвестное поле: %s', p_field), NULL);
        RETURN;
    END IF;
    BEGIN
        v_at := p_value::timestamp(3);
    EXCEPTION WHEN data_exception THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22007', format('Неверное время: %s', p_value), NULL);
        RETURN;
    END;

    IF p_field = 'first_activity_date' THEN
        UPDATE silva_auth.user_accounts SET first_activity_date = v_at WHERE user_id = g.user_id;
    ELSE
        UPDATE silva_auth.user_accounts SET last_activity_date = v_at WHERE user_id = g.user_id;
    END IF;
    INSERT INTO silva.user_audit (user_id, field_name, value_text)
    VALUES (g.user_id, p_field, v_at::text)
    RETURNING user_audit_id::integer INTO v_id;
    RETURN QUERY SELECT * FROM silva.answer_ok(1, v_id);
END
$$;

-- Ends the caller's session: the token stops working at once.
CREATE OR REPLACE FUNCTION silva.logout(p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_rows integer;
BEGIN
    UPDATE silva_auth.sessions
       SET ended_at = now()
     WHERE token_hash = silva_ext.digest(p_token, 'sha256') AND ended_at IS NULL;
    GET DIAGNOSTICS v_rows = ROW_COUNT;
    RETURN QUERY SELECT CASE WHEN v_rows > 0 THEN '0' ELSE '28000' END, '', v_rows, NULL::integer;
END
$$;

RESET ROLE;

-- == db/100_organizations/functions.sql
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

-- == db/110_reference/functions.sql
-- The reference books: the views lookups and the generic editor read, the
-- register of the lists sprav_get may read, and the generic reading, saving
-- and deleting of the books that form descriptions register.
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

-- The lists sprav_get may read: a view or table of schema silva, and the
-- form whose users may read it (NULL: every user). The register follows this
-- file on every load.
INSERT INTO silva.sprav_registry (view_name, form_name, caption) VALUES
    ('v_wood_sorts', NULL, 'Сорта'),
    ('vw_wood_sorts', NULL, 'Сорта'),
    ('v_wooddiam_groups', NULL, 'Группы диаметров'),
    ('v_lengths', NULL, 'Длины'),
    ('v_wood_product_categories', NULL, 'Категории продукции'),
    ('v_determining_volume_metods', NULL, 'Методы определения объёма'),
    ('v_wood_whip_classes', NULL, 'Разряды хлыстов'),
    ('v_application_types', NULL, 'Типы приложений'),
    ('roles', 'TfrmRoles', 'Роли')
ON CONFLICT (view_name) DO UPDATE SET form_name = excluded.form_name, caption = excluded.caption;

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

-- Generic reference books: reading, code lists, saving and deleting rows of
-- the books that form descriptions register (silva.sprav_books) and reading
-- the lookup lists of silva.sprav_registry.
--
-- Nothing of a request reaches a statement as text: table and column names
-- are checked against the catalogue and the registered books and quoted with
-- %I; values are bound (USING) and cast to the column's type.

-- The registered book of a table for the user, with the right asked for
-- (1 create, 2 edit, 4 delete; NULL: open). No row when the table is not a
-- book, the book's table is no table of silva (a view, say), the key field is
-- not the book's, or the user lacks the right.
CREATE OR REPLACE FUNCTION silva.sprav_book_for(p_user integer, p_table text, p_keyfield text, p_right integer)
    RETURNS SETOF silva.sprav_books
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT b.*
      FROM silva.sprav_books b
     WHERE b.table_name = silva.sprav_table_name(p_table)
       AND EXISTS (SELECT 1 FROM pg_class c
                    WHERE c.relnamespace = 'silva'::regnamespace AND c.relname = b.table_name AND c.relkind = 'r')
       AND (p_keyfield IS NULL OR b.key_field = lower(btrim(p_keyfield)))
       AND silva.user_form_right(p_user, b.appform_id, p_right)
     ORDER BY b.appform_id
     LIMIT 1
$$;

-- Whether the user may read the view or table p_name of silva: a lookup
-- list of sprav_registry (of everybody, or of the users of its form), or the
-- "v_" view of a book the user may open.
CREATE OR REPLACE FUNCTION silva.sprav_may_read(p_user integer, p_name text)
    RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT EXISTS (SELECT 1
                     FROM silva.sprav_registry r
                    WHERE r.view_name = silva.sprav_table_name(p_name)
                      AND (r.form_name IS NULL
                           OR EXISTS (SELECT 1
                                        FROM silva.appforms f
                                       WHERE lower(f.form_name) = lower(r.form_name)
                                         AND NOT f.is_deleted
                                         AND silva.user_form_right(p_user, f.appform_id, NULL))))
        OR EXISTS (SELECT 1
                     FROM silva.sprav_books b
                    WHERE b.view_name = silva.sprav_table_name(p_name)
                      AND silva.user_form_right(p_user, b.appform_id, NULL))
$$;

-- The rows of a reference book: p_tablename names a view or table of silva
-- ("silva." in front or not) that the user may read, and p_row is a NULL of
-- its row type, which gives the answer its columns.
CREATE OR REPLACE FUNCTION silva.sprav_get(p_tablename text, p_token text, p_row anyelement)
    RETURNS SETOF anyelement
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_user integer := silva.session_user_id(p_token);
    v_name text := silva.sprav_table_name(p_tablename);
BEGIN
    IF v_name !~ '^[a-z_][a-z0-9_]*$' OR to_regclass(format('silva.%I', v_name)) IS NULL
       OR NOT (EXISTS (SELECT 1 FROM silva.sprav_registry r WHERE r.view_name = v_name)
               OR EXISTS (SELECT 1 FROM silva.sprav_books b WHERE b.view_name = v_name)) THEN
        RAISE EXCEPTION 'Справочник "%" не найден', p_tablename USING ERRCODE = '42P01';
    END IF;
    IF NOT silva.sprav_may_read(v_user, v_name) THEN
        RAISE EXCEPTION 'Нет прав на справочник "%"', p_tablename USING ERRCODE = '42501';
    END IF;
    IF pg_typeof(p_row) IS DISTINCT FROM to_regtype(format('silva.%I', v_name)) THEN
        RAISE EXCEPTION 'Тип строки % не совпадает со справочником "%"', pg_typeof(p_row), p_tablename
            USING ERRCODE = '42804';
    END IF;
    RETURN QUERY EXECUTE format('SELECT * FROM silva.%I ORDER BY 1', v_name);
END
$$;

-- A code list for a lookup column: the key and name fields of a list the
-- user may read, as code and name. The first parameter is kept for the
-- calling convention; the user is the one of the request's session.
CREATE OR REPLACE FUNCTION silva.spravlist_get(p_unused text, p_listkey text, p_listfield text, p_listsource text)
    RETURNS TABLE (code text, name text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_user  integer := silva.current_user_id();
    v_name  text := silva.sprav_table_name(p_listsource);
    v_key   text := lower(btrim(coalesce(p_listkey, '')));
    v_field text := lower(btrim(coalesce(p_listfield, '')));
    v_found integer;
BEGIN
    IF v_user IS NULL THEN
        RAISE EXCEPTION 'Сессия не найдена или истекла. Войдите в программу заново.' USING ERRCODE = '28000';
    END IF;
    IF v_name !~ '^[a-z_][a-z0-9_]*$' OR to_regclass(format('silva.%I', v_name)) IS NULL
       OR NOT silva.sprav_may_read(v_user, v_name) THEN
        RAISE EXCEPTION 'Справочник "%" не найден или закрыт', p_listsource USING ERRCODE = '42P01';
    END IF;
    SELECT count(*) INTO v_found
      FROM pg_attribute a
     WHERE a.attrelid = format('silva.%I', v_name)::regclass
       AND a.attnum > 0 AND NOT a.attisdropped
       AND a.attname IN (v_key, v_field);
    IF v_found <> (SELECT count(DISTINCT x) FROM unnest(ARRAY[v_key, v_field]) AS x) THEN
        RAISE EXCEPTION 'В справочнике "%" нет полей "%" и "%"', p_listsource, p_listkey, p_listfield
            USING ERRCODE = '42703';
    END IF;
    RETURN QUERY EXECUTE format('SELECT %I::text, %I::text FROM silva.%I ORDER BY 2, 1', v_key, v_field, v_name);
END
$$;

-- The refusal of a write to a book: the guard's, a table that is no book
-- the user may open, or the user's missing right in the book's form. No row
-- when the write may go on.
CREATE OR REPLACE FUNCTION silva.sprav_refusal(p_guard silva.guard_result, p_tablename text, p_keyfield text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_book silva.sprav_books%ROWTYPE;
BEGIN
    IF p_guard.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(p_guard);
        RETURN;
    END IF;
    SELECT * INTO v_book FROM silva.sprav_book_for(p_guard.user_id, p_tablename, p_keyfield, NULL);
    IF NOT FOUND THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('42P01',
            format('Справочник "%s" с ключом "%s" не найден', p_tablename, p_keyfield), p_guard.id);
    ELSIF NOT silva.user_form_right(p_guard.user_id, v_book.appform_id, silva.action_right(p_guard.action)) THEN
        RETURN QUERY SELECT * FROM silva.answer_no_right(p_guard.action,
            format('записей справочника "%s"', v_book.caption), p_guard.id);
    END IF;
END
$$;

-- Saves a row of a registered book: p_id NULL (or empty) for a new row.
-- p_fields and p_values are lists joined by "~"; a value that is empty, or
-- the word NULL for a column that is not text, is NULL. The key field is the
-- server's: it is never written. Answer: one row, r_errcode "0" on success
-- with the row's key in r_id, else the refusal.
CREATE OR REPLACE FUNCTION silva.sprav_set(p_id text, p_keyfield text, p_token text, p_tablename text,
                                           p_fields text, p_values text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    -- The book, and with it the form whose right counts, follows from the table.
    g        silva.guard_result := silva.guard(p_token, NULL, 'set', p_id);
    v_book   silva.sprav_books%ROWTYPE;
    v_fields text[] := regexp_split_to_array(p_fields, '~');
    v_values text[] := regexp_split_to_array(coalesce(p_values, ''), '~');
    v_cols   text[] := '{}';
    v_exprs  text[] := '{}';
    v_bound  text[] := '{}';
    v_type   text;
    v_kind   char;
    v_value  text;
    v_rows   integer;
    v_state  text;
    v_column text;
BEGIN
    RETURN QUERY SELECT * FROM silva.sprav_refusal(g, p_tablename, p_keyfield);
    IF FOUND THEN
        RETURN;
    END IF;
    SELECT * INTO v_book FROM silva.sprav_book_for(g.user_id, p_tablename, p_keyfield, NULL);
    IF coalesce(btrim(p_fields), '') = '' THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Не переданы поля записи', g.id);
        RETURN;
    END IF;
    IF cardinality(v_fields) <> cardinality(v_values) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023',
            format('Разное число полей (%s) и значений (%s)', cardinality(v_fields), cardinality(v_values)), g.id);
        RETURN;
    END IF;
    FOR i IN 1 .. cardinality(v_fields) LOOP
        v_column := lower(btrim(v_fields[i]));
        IF v_column = v_book.key_field THEN
            CONTINUE;
        END IF;
        SELECT format_type(a.atttypid, NULL), t.typcategory INTO v_type, v_kind
          FROM pg_attribute a
          JOIN pg_type t ON t.oid = a.atttypid
         WHERE a.attrelid = format('silva.%I', v_book.table_name)::regclass
           AND a.attname = v_column AND a.attnum > 0 AND NOT a.attisdropped
           AND a.attgenerated = '';
        IF NOT FOUND THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('42703',
                format('В справочнике "%s" нет поля "%s"', v_book.caption, v_fields[i]), g.id);
            RETURN;
        END IF;
        IF v_column = ANY (v_cols) THEN
            RETURN QUERY SELECT * FROM silva.answer_refusal('42701', format('Поле "%s" передано дважды', v_fields[i]), g.id);
            RETURN;
        END IF;
        v_value := v_values[i];
        IF v_value = '' OR (v_kind <> 'S' AND upper(btrim(v_value)) = 'NULL') THEN
            v_value := NULL;
        END IF;
        v_cols := v_cols || v_column;
        v_bound := v_bound || v_value;
        -- The type from the catalogue, without its modifier: the assignment
        -- to the column then refuses an overlong text instead of cutting it.
        v_exprs := v_exprs || format('$1[%s]::%s', cardinality(v_bound), v_type);
    END LOOP;
    IF cardinality(v_cols) = 0 THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Не переданы поля записи', g.id);
        RETURN;
    END IF;

    BEGIN
        IF g.id IS NULL THEN
            EXECUTE format('INSERT INTO silva.%I (%s) VALUES (%s) RETURNING %I',
                           v_book.table_name,
                           (SELECT string_agg(quote_ident(c), ', ') FROM unnest(v_cols) AS c),
                           array_to_string(v_exprs, ', '), v_book.key_field)
                INTO g.id USING v_bound;
            v_rows := 1;
        ELSE
            EXECUTE format('UPDATE silva.%I SET (%s) = ROW(%s) WHERE %I = $2',
                           v_book.table_name,
                           (SELECT string_agg(quote_ident(c), ', ') FROM unnest(v_cols) AS c),
                           array_to_string(v_exprs, ', '), v_book.key_field)
                USING v_bound, g.id;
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

-- Deletes a row of a registered book. A row that other data refer to stays,
-- with a refusal row.
CREATE OR REPLACE FUNCTION silva.sprav_del(p_id text, p_keyfield text, p_tablename text, p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g       silva.guard_result := silva.guard(p_token, NULL, 'delete', p_id);
    v_book  silva.sprav_books%ROWTYPE;
    v_rows  integer;
    v_state text;
BEGIN
    RETURN QUERY SELECT * FROM silva.sprav_refusal(g, p_tablename, p_keyfield);
    IF FOUND THEN
        RETURN;
    END IF;
    SELECT * INTO v_book FROM silva.sprav_book_for(g.user_id, p_tablename, p_keyfield, NULL);
    BEGIN
        EXECUTE format('DELETE FROM silva.%I WHERE %I = $1', v_book.table_name, v_book.key_field) USING g.id;
        GET DIAGNOSTICS v_rows = ROW_COUNT;
    EXCEPTION WHEN integrity_constraint_violation THEN
        GET STACKED DIAGNOSTICS v_state = RETURNED_SQLSTATE;
        RETURN QUERY SELECT * FROM silva.answer_db_refusal(v_state, NULL, true, g.id);
        RETURN;
    END;
    RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
END
$$;

-- Replaced by the guard's answers (silva.answer_refusal, silva.refusal_text):
-- gone from a database loaded before.
DROP FUNCTION IF EXISTS silva.sprav_problem(text, text, integer);
DROP FUNCTION IF EXISTS silva.sprav_refusal_text(text, text, text, text, boolean);

RESET ROLE;

-- == db/120_storages/functions.sql
-- Lists of storages.
SET ROLE silva_owner;

-- The row shape of the storage lookups (the view gives the functions their row type).
CREATE OR REPLACE VIEW silva.v_storages_list AS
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
-- but the user's own.
CREATE OR REPLACE FUNCTION silva.cmb_storages_counterparty_get(p_token text)
    RETURNS SETOF silva.v_storages_list
    LANGUAGE sql STABLE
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

-- == db/800_news/functions.sql
-- News items of the start page and the news list: reading, saving and
-- deleting, with the permissions of the news forms.
SET ROLE silva_owner;

-- News items. Aliases for the filter: a the item, at its application type.
CREATE OR REPLACE FUNCTION silva.news_get(p_token text, p_fields text, p_values text, p_operators text)
    RETURNS TABLE (
        news_id               integer,
        title                 text,
        text_message          text,
        date_start            date,
        date_end              date,
        application_type_id   integer,
        application_type_name text,
        is_active             boolean,
        date_create           timestamp(0),
        user_create_name      text,
        date_update           timestamp(0),
        user_update_name      text
    )
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY EXECUTE format(
        'SELECT a.news_id, a.title::text, a.text_message::text, a.date_start, a.date_end,'
        '       a.application_type_id, at.short_name::text, a.is_active,'
        '       a.date_create, uc.login, a.date_update, uu.login'
        '  FROM silva.news a'
        '  LEFT JOIN silva.application_types at ON at.application_type_id = a.application_type_id'
        '  LEFT JOIN silva.users uc ON uc.user_id = a.user_create_id'
        '  LEFT JOIN silva.users uu ON uu.user_id = a.user_update_id'
        ' WHERE (%s)'
        ' ORDER BY a.date_start DESC, a.news_id DESC',
        silva.filter_where(p_fields, p_values, p_operators));
END
$$;

-- Saves a news item: p_news_id NULL for a new one. Dates as date_value reads
-- them (the card sends 'yyyy-mm-dd' between two pairs of single quotes).
-- p_is_active is "1" from the card ("0" keeps an item without showing it).
CREATE OR REPLACE FUNCTION silva.news_set(p_news_id text, p_token text, p_title text, p_text_message text,
                                          p_is_active text, p_date_start text, p_date_end text,
                                          p_application_type_id text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g       silva.guard_result := silva.guard(p_token, 'frmNews', 'set', p_news_id, 'новостей');
    v_type  integer := silva.key_value(p_application_type_id);
    v_start date := silva.date_value(p_date_start);
    v_end   date := silva.date_value(p_date_end);
    v_rows  integer;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF coalesce(btrim(p_title), '') = '' OR coalesce(btrim(p_text_message), '') = '' THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502', 'Заголовок и текст новости должны иметь значение', g.id);
        RETURN;
    END IF;
    IF v_start IS NULL OR v_end IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22007',
            format('Неверная дата: %s, %s', p_date_start, p_date_end), g.id);
        RETURN;
    END IF;
    IF v_start > v_end THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22008', 'Не корректно задан диапазон дат.', g.id);
        RETURN;
    END IF;
    IF silva.key_empty(p_application_type_id) THEN
        v_type := NULL;
    ELSIF NOT EXISTS (SELECT 1 FROM silva.application_types t WHERE t.application_type_id = v_type) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23503',
            format('Неизвестный тип приложения: %s', p_application_type_id), g.id);
        RETURN;
    END IF;

    IF g.id IS NULL THEN
        INSERT INTO silva.news (title, text_message, date_start, date_end, application_type_id, is_active,
                                user_create_id)
        VALUES (btrim(p_title), btrim(p_text_message), v_start, v_end, v_type,
                coalesce(btrim(p_is_active), '1') <> '0', g.user_id)
        RETURNING news_id INTO g.id;
        v_rows := 1;
    ELSE
        UPDATE silva.news n
           SET title = btrim(p_title), text_message = btrim(p_text_message), date_start = v_start,
               date_end = v_end, application_type_id = v_type,
               is_active = coalesce(btrim(p_is_active), '1') <> '0',
               user_update_id = g.user_id, date_update = localtimestamp(0)
         WHERE n.news_id = g.id;
        GET DIAGNOSTICS v_rows = ROW_COUNT;
    END IF;
    RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
END
$$;

CREATE OR REPLACE FUNCTION silva.news_del(p_news_id text, p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT * FROM silva.guarded_delete(p_token, 'frmNews', p_news_id, 'silva.news', 'news_id', 'новостей')
$$;

RESET ROLE;

-- == db/810_versions/functions.sql
-- The register of released program versions: what the update check compares
-- the running program with, and what the version control forms publish.
SET ROLE silva_owner;

-- Who may publish releases: the right to add records in the version control
-- list. The gateway asks this before it accepts an uploaded release archive,
-- so that the file store and the register are guarded by the same right.
CREATE OR REPLACE FUNCTION silva.application_versions_may_publish(p_token text)
    RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce(silva.has_form_right(p_token, 'frmVersionControl', 1), false)
$$;

-- The register. p_id: one record by key, "0" (or empty) for all.
-- p_current "1": only the current release (the latest one already released)
-- of each application type, "0": the whole history.
-- p_application_type_id: one application type, "0" (or empty) for all.
-- p_row only names the row type for the caller's typed null; it is not read.
CREATE OR REPLACE FUNCTION silva.application_versions_get(p_id text, p_token text, p_current text,
                                                          p_application_type_id text,
                                                          p_row silva.application_versions DEFAULT NULL)
    RETURNS TABLE (
        application_version_id integer,
        number_version         text,
        number_build           text,
        file_name              text,
        url_file               text,
        application_type_id    integer,
        application_type_name  text,
        date_release           date,
        date_create            timestamp(0),
        user_create_name       text,
        date_update            timestamp(0),
        user_update_name       text
    )
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_id      integer;
    v_type    integer;
    v_current boolean := btrim(coalesce(p_current, '')) = '1';
BEGIN
    PERFORM silva.session_user_id(p_token);
    IF btrim(coalesce(p_id, '')) ~ '^[0-9]{1,9}$' AND btrim(p_id)::integer <> 0 THEN
        v_id := btrim(p_id)::integer;
    END IF;
    IF btrim(coalesce(p_application_type_id, '')) ~ '^[0-9]{1,9}$'
       AND btrim(p_application_type_id)::integer <> 0 THEN
        v_type := btrim(p_application_type_id)::integer;
    END IF;
    RETURN QUERY
    SELECT v.application_version_id, v.number_version, v.number_build, v.file_name, v.url_file,
           v.application_type_id, t.short_name::text, v.date_release,
           v.date_create, uc.login::text, v.date_update, uu.login::text
      FROM silva.application_versions v
      LEFT JOIN silva.application_types t ON t.application_type_id = v.application_type_id
      LEFT JOIN silva_auth.user_accounts uc ON uc.user_id = v.user_create_id
      LEFT JOIN silva_auth.user_accounts uu ON uu.user_id = v.user_update_id
     WHERE (v_id IS NULL OR v.application_version_id = v_id)
       AND (v_type IS NULL OR v.application_type_id = v_type)
       -- A release dated in the future is announced in the list but not
       -- offered to the programs before its day.
       AND (NOT v_current
            OR v.application_version_id = (
                SELECT c.application_version_id
                  FROM silva.application_versions c
                 WHERE c.application_type_id = v.application_type_id
                   AND c.date_release <= current_date
                 ORDER BY c.date_release DESC, c.application_version_id DESC
                 LIMIT 1))
     ORDER BY v.date_release DESC, v.application_version_id DESC;
END
$$;

-- Saves a release record. p_id NULL (or "0") for a new one. p_data is
-- version~build~file name~URL~type number~date; the date as 'yyyy-mm-dd' or
-- 'dd.mm.yyyy', possibly between two pairs of single quotes.
CREATE OR REPLACE FUNCTION silva.application_versions_set(p_id text, p_token text, p_data text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g       silva.guard_result := silva.guard(p_token, 'frmVersionControl', 'set', p_id, 'записей реестра версий');
    v_parts text[] := string_to_array(coalesce(p_data, ''), '~');
    v_ver   text := btrim(v_parts[1]);
    v_build text := btrim(v_parts[2]);
    v_file  text := btrim(v_parts[3]);
    v_url   text := btrim(v_parts[4]);
    v_type  integer := silva.key_value(v_parts[5]);
    v_date  date := silva.date_value(v_parts[6]);
    v_rows  integer;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF coalesce(array_length(v_parts, 1), 0) <> 6 THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Ожидается: версия~билд~имя файла~URL~тип~дата', g.id);
        RETURN;
    END IF;
    IF v_ver !~ '^[0-9]{1,3}(\.[0-9]{1,3}){3}$' OR v_build !~ '^[0-9]{1,3}(\.[0-9]{1,3}){3}$' THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023',
            format('Версия и билд: четыре числа через точку (%s, %s)', v_ver, v_build), g.id);
        RETURN;
    END IF;
    -- The file name and address end up in the update folder and in every
    -- client's download: no folders, no blanks, a web address only.
    IF v_file !~ '^[A-Za-z0-9_][A-Za-z0-9._-]{0,127}$' THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', format('Недопустимое имя файла: %s', v_file), g.id);
        RETURN;
    END IF;
    IF v_url !~* '^https?://[^[:space:]]+$' THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', format('Недопустимый адрес файла: %s', v_url), g.id);
        RETURN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM silva.application_types t WHERE t.application_type_id = v_type) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23503',
            format('Неизвестный тип приложения: %s', v_parts[5]), g.id);
        RETURN;
    END IF;
    IF v_date IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22007', format('Неверная дата: %s', v_parts[6]), g.id);
        RETURN;
    END IF;

    IF g.id IS NULL THEN
        INSERT INTO silva.application_versions (number_version, number_build, file_name, url_file,
                                                application_type_id, date_release, user_create_id)
        VALUES (v_ver, v_build, v_file, v_url, v_type, v_date, g.user_id)
        RETURNING application_version_id INTO g.id;
        v_rows := 1;
    ELSE
        UPDATE silva.application_versions a
           SET number_version = v_ver, number_build = v_build, file_name = v_file, url_file = v_url,
               application_type_id = v_type, date_release = v_date,
               user_update_id = g.user_id, date_update = localtimestamp(0)
         WHERE a.application_version_id = g.id;
        GET DIAGNOSTICS v_rows = ROW_COUNT;
    END IF;
    RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
END
$$;

CREATE OR REPLACE FUNCTION silva.application_versions_del(p_id text, p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT * FROM silva.guarded_delete(p_token, 'frmVersionControl', p_id, 'silva.application_versions',
                                       'application_version_id', 'записей реестра версий')
$$;

RESET ROLE;

-- == db/000_base/grants.sql
-- The roles' attributes and the rule every package's objects fall under,
-- granted anew on every load (after all functions exist, before the other
-- packages' grants) so that a new table or function is covered and nothing
-- granted by hand survives:
--
--   silva_api reads every table and view of schema silva, runs every
--   function of it and writes nothing directly: it writes only through the
--   SECURITY DEFINER saving functions. Sensitive data lives in silva_auth,
--   which it cannot reach.
--
-- A package that needs less (a table only its functions may read) or more
-- (the login role's functions) says so in its own grants.sql.

ALTER ROLE silva_owner NOLOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOBYPASSRLS;
ALTER ROLE silva_api NOLOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOBYPASSRLS NOINHERIT;
ALTER ROLE silva_gateway LOGIN NOINHERIT NOSUPERUSER NOCREATEDB NOCREATEROLE NOBYPASSRLS
    CONNECTION LIMIT 200;

GRANT silva_api TO silva_gateway;

-- The database belongs to the owner role; nobody else may create anything in
-- it, and temporary tables are closed to the API (they would let a read-only
-- statement keep state between requests on a pooled connection).
DO $$
BEGIN
    EXECUTE format('ALTER DATABASE %I OWNER TO silva_owner', current_database());
    EXECUTE format('REVOKE ALL ON DATABASE %I FROM PUBLIC', current_database());
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO silva_gateway', current_database());
    EXECUTE format('GRANT CONNECT, CREATE, TEMPORARY ON DATABASE %I TO silva_owner', current_database());
END
$$;

REVOKE ALL ON SCHEMA public FROM PUBLIC;
-- Session-level advisory locks would outlive a request on a pooled connection.
REVOKE EXECUTE ON FUNCTION pg_advisory_lock(bigint), pg_advisory_lock(integer, integer),
    pg_advisory_lock_shared(bigint), pg_advisory_lock_shared(integer, integer),
    pg_try_advisory_lock(bigint), pg_try_advisory_lock(integer, integer),
    pg_try_advisory_lock_shared(bigint), pg_try_advisory_lock_shared(integer, integer)
    FROM PUBLIC;
-- A request that switches back to the login role (any statement can) must not
-- be able to cancel or end the other requests' connections, which all run
-- under that role.
REVOKE EXECUTE ON FUNCTION pg_terminate_backend(integer, bigint), pg_cancel_backend(integer) FROM PUBLIC;
-- Large objects are storage outside any table; the API writes only through
-- its saving functions.
REVOKE EXECUTE ON FUNCTION lo_create(oid), lo_creat(integer), lo_from_bytea(oid, bytea),
    lo_put(oid, bigint, bytea), lo_unlink(oid), lo_open(oid, integer)
    FROM PUBLIC;

SET ROLE silva_owner;

REVOKE ALL ON ALL TABLES IN SCHEMA silva, silva_auth FROM PUBLIC, silva_api, silva_gateway;
REVOKE ALL ON ALL SEQUENCES IN SCHEMA silva, silva_auth FROM PUBLIC, silva_api, silva_gateway;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA silva, silva_auth FROM PUBLIC, silva_api, silva_gateway;
REVOKE ALL ON SCHEMA silva, silva_auth, silva_ext FROM PUBLIC, silva_api, silva_gateway;

-- The API role: reads everything in silva (sensitive data lives in
-- silva_auth), writes nothing directly, runs every silva function.
GRANT USAGE ON SCHEMA silva TO silva_api;
GRANT SELECT ON ALL TABLES IN SCHEMA silva TO silva_api;
GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA silva TO silva_api;

RESET ROLE;

-- Another connection's query text can carry a session token (the client puts
-- it into some statements); the login role's sessions never publish theirs.
ALTER ROLE silva_gateway SET track_activities = off;
-- Requests set their own, shorter limit; this one bounds the login and the
-- opening of a request.
ALTER ROLE silva_gateway SET statement_timeout = '60s';

-- == db/010_core/grants.sql
-- The gateway's login role: the login and the opening of a request, nothing
-- else. begin_request runs with the caller's rights and asks token_session.
SET ROLE silva_owner;

GRANT USAGE ON SCHEMA silva_auth TO silva_gateway;
GRANT EXECUTE ON FUNCTION silva_auth.login(text, text, text, interval),
                          silva_auth.begin_request(text, text, text, integer),
                          silva_auth.token_session(text)
    TO silva_gateway;

RESET ROLE;

-- == db/050_history/grants.sql
-- The journal is read through historylog_get only, which applies the
-- objects' rights: the API role cannot select from it directly (a raw "sql"
-- statement would otherwise read every entry).
SET ROLE silva_owner;

REVOKE ALL ON silva.historylog FROM silva_api;

RESET ROLE;

-- == db/010_core/demo.sql
-- Demo data: the head enterprise, two regional associations, their legal
-- entities and subdivisions, and two users. Rows that exist are left alone, so
-- a re-run restores missing demo rows without undoing changes (a changed
-- password stays changed).
--
-- The demo users admin/admin and demo/demo must not exist outside a demo.
SET ROLE silva_owner;

INSERT INTO silva.organizations (organization_id, full_name, short_name, unp) VALUES
    (1, 'Республиканское унитарное предприятие "Сильванор"', 'РУП "Сильванор"', '100000001'),
    (2, 'Государственное производственное лесохозяйственное объединение "Северное"', 'ГПЛХО "Северное"', '200000001'),
    (3, 'Государственное производственное лесохозяйственное объединение "Южное"', 'ГПЛХО "Южное"', '300000001'),
    (4, 'Государственное лесохозяйственное учреждение "Борковский лесхоз"', 'ГЛХУ "Борковский лесхоз"', '200000011'),
    (5, 'Государственное лесохозяйственное учреждение "Озёрный лесхоз"', 'ГЛХУ "Озёрный лесхоз"', '200000012'),
    (6, 'Государственное лесохозяйственное учреждение "Дубравский лесхоз"', 'ГЛХУ "Дубравский лесхоз"', '300000011')
ON CONFLICT (organization_id) DO NOTHING;

INSERT INTO silva.departments (department_id, parent_id, organization_id, full_name, short_name, level_parent) VALUES
    (1, NULL, 1, 'Республиканское унитарное предприятие "Сильванор"', 'РУП "Сильванор"', 1),
    (2, 1, 2, 'ГПЛХО "Северное"', 'ГПЛХО "Северное"', 2),
    (3, 1, 3, 'ГПЛХО "Южное"', 'ГПЛХО "Южное"', 2),
    (4, 2, 4, 'ГЛХУ "Борковский лесхоз"', 'ГЛХУ "Борковский лесхоз"', 3),
    (5, 2, 5, 'ГЛХУ "Озёрный лесхоз"', 'ГЛХУ "Озёрный лесхоз"', 3),
    (6, 3, 6, 'ГЛХУ "Дубравский лесхоз"', 'ГЛХУ "Дубравский лесхоз"', 3),
    (7, 4, 4, 'Борковское лесничество', 'Борковское лесничество', 4),
    (8, 4, 4, 'Нижне-Борковское лесничество', 'Нижне-Борковское лесничество', 4),
    (9, 5, 5, 'Озёрное лесничество', 'Озёрное лесничество', 4),
    (10, 6, 6, 'Дубравское лесничество', 'Дубравское лесничество', 4),
    (11, 6, 6, 'Склад лесопродукции', 'Склад лесопродукции', 4)
ON CONFLICT (department_id) DO NOTHING;

INSERT INTO silva.posts (post_id, parent_id, full_name, short_name) VALUES
    (1, NULL, 'Администратор системы', 'Администратор'),
    (2, NULL, 'Бухгалтер', 'Бухгалтер'),
    (3, NULL, 'Мастер леса', 'Мастер леса'),
    (4, NULL, 'Техник-учётчик', 'Учётчик')
ON CONFLICT (post_id) DO NOTHING;

INSERT INTO silva.employees (employee_id, organization_id, department_id, post_id, last_name, first_name, middle_name) VALUES
    (1, 1, 1, 1, 'Администратор', 'Системы', ''),
    (2, 4, 4, 4, 'Ковалёва', 'Анна', 'Сергеевна'),
    (3, 4, 7, 3, 'Жуков', 'Пётр', 'Иванович'),
    (4, 6, 10, 3, 'Ярошевич', 'Олег', 'Николаевич')
ON CONFLICT (employee_id) DO NOTHING;

INSERT INTO silva.group_posts (group_post_id, full_name, short_name) VALUES
    (1, 'Администраторы системы', 'Администратор'),
    (2, 'Учётчики древесины', 'Учётчик')
ON CONFLICT (group_post_id) DO NOTHING;

INSERT INTO silva.roles (role_id, full_name, short_name) VALUES
    (1, 'Администратор системы', 'Администратор'),
    (2, 'Учётчик лесхоза', 'Учётчик')
ON CONFLICT (role_id) DO NOTHING;

INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (1, NULL, 'TfrmDocsStorages', 'TfrmDocsStorages', 'Складские документы', '<form name="TfrmDocsStorages"/>', 10),
    (2, NULL, 'TfrmWoodDocs', 'TfrmWoodDocs', 'Лесорубочные билеты', '<form name="TfrmWoodDocs"/>', 20),
    (3, NULL, 'TfrmOrganizations', 'TfrmOrganizations', 'Организации', '<form name="TfrmOrganizations"/>', 30),
    (4, NULL, 'TfrmDepartments', 'TfrmDepartments', 'Подразделения', '<form name="TfrmDepartments"/>', 40),
    (5, NULL, 'TfrmEmployees', 'TfrmEmployees', 'Сотрудники', '<form name="TfrmEmployees"/>', 50),
    (6, NULL, 'TfrmUsers', 'TfrmUsers', 'Пользователи', '<form name="TfrmUsers"/>', 60),
    (7, NULL, 'TfrmRoles', 'TfrmRoles', 'Роли и права', '<form name="TfrmRoles"/>', 70)
ON CONFLICT (appform_id) DO NOTHING;

-- The administrator holds every right in every form; the clerk works with
-- documents and reads the reference lists.
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT f.appform_id, 1, '1,2,4,5,6' FROM silva.appforms f
ON CONFLICT (appform_id, role_id) DO NOTHING;
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions) VALUES
    (1, 2, '1,2,4,5,6'),
    (2, 2, '1,2,5,6'),
    (3, 2, '5'),
    (5, 2, '5')
ON CONFLICT (appform_id, role_id) DO NOTHING;

INSERT INTO silva_auth.user_accounts (user_id, login, password_hash, employee_id)
SELECT v.user_id, v.login,
       silva_ext.crypt(upper(encode(silva_ext.digest(v.password, 'sha1'), 'hex')), silva_ext.gen_salt('bf', 8)),
       v.employee_id
  FROM (VALUES (1, 'admin', 'admin', 1), (2, 'demo', 'demo', 2)) AS v(user_id, login, password, employee_id)
 WHERE NOT EXISTS (SELECT 1 FROM silva_auth.user_accounts a WHERE lower(a.login) = v.login)
ON CONFLICT (user_id) DO NOTHING;

INSERT INTO silva.user_roles (user_id, role_id) VALUES (1, 1), (2, 2)
ON CONFLICT (user_id, role_id) DO NOTHING;
INSERT INTO silva.user_group_posts (user_id, group_post_id) VALUES (1, 1), (2, 2)
ON CONFLICT (user_id, group_post_id) DO NOTHING;

-- Explicit keys above: move the sequences past them.
DO $$
DECLARE
    t record;
    m bigint;
BEGIN
    FOR t IN SELECT * FROM (VALUES ('silva.organizations', 'organization_id'), ('silva.departments', 'department_id'),
                                   ('silva.posts', 'post_id'), ('silva.employees', 'employee_id'),
                                   ('silva.group_posts', 'group_post_id'), ('silva.roles', 'role_id'),
                                   ('silva.appforms', 'appform_id'), ('silva_auth.user_accounts', 'user_id'))
                          AS v(name, key)
    LOOP
        EXECUTE format('SELECT max(%I) FROM %s', t.key, t.name) INTO m;
        PERFORM setval(pg_get_serial_sequence(t.name, t.key), greatest(coalesce(m, 1), 1));
    END LOOP;
END
$$;

RESET ROLE;

-- == db/040_menu/demo.sql
-- Demo: the groups of the main window's menu and the core forms placed into
-- them. Groups are application form rows without a form class. Their keys lie
-- far above those of the forms so that no other demo file meets them. Rows
-- that exist are left alone; a form is moved into a group only while it has
-- no place of its own: the packages place their own forms the same way.
SET ROLE silva_owner;

INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (901, NULL, 'grpStorages', '', 'Склады', NULL, 100),
    (902, NULL, 'grpForestUse', '', 'Лесопользование', NULL, 200),
    (903, NULL, 'grpLabels', '', 'Бирки', NULL, 300),
    (904, NULL, 'grpReferences', '', 'Справочники', NULL, 400),
    (905, NULL, 'grpAdministration', '', 'Администрирование', NULL, 500)
ON CONFLICT DO NOTHING;

UPDATE silva.appforms f
   SET parent_id = v.group_id
  FROM (VALUES ('TfrmDocsStorages', 901), ('TfrmWoodDocs', 902), ('TfrmOrganizations', 904),
               ('TfrmDepartments', 904), ('TfrmEmployees', 904), ('TfrmUsers', 905),
               ('TfrmRoles', 905)) AS v(form_name, group_id)
 WHERE lower(f.form_name) = lower(v.form_name)
   AND f.parent_id IS NULL
   AND EXISTS (SELECT 1 FROM silva.appforms g WHERE g.appform_id = v.group_id AND btrim(g.form_class) = '');

-- Both demo roles see every group (an empty group still shows where its forms
-- will be).
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT f.appform_id, r.role_id, '1,2,4,5,6'
  FROM silva.appforms f
 CROSS JOIN (VALUES (1), (2)) AS r(role_id)
 WHERE f.appform_id BETWEEN 901 AND 905
   AND EXISTS (SELECT 1 FROM silva.roles x WHERE x.role_id = r.role_id)
ON CONFLICT (appform_id, role_id) DO NOTHING;

-- New storage documents for the demo clerk's forestry enterprise, so that the alarm of the
-- main window has something to announce once LastDocStorageId is set.
INSERT INTO silva.doc_arrivals (type_doc, doc_id, organization_id, doc_number, doc_date, doc_caption) VALUES
    ('LastDocStorageId', 101, 4, 'ТТН-0001', DATE '2026-12-01', 'Приход от ГЛХУ "Озёрный лесхоз"'),
    ('LastDocStorageId', 102, 4, 'ТТН-0002', DATE '2026-12-02', 'Приход от ГЛХУ "Озёрный лесхоз"')
ON CONFLICT (type_doc, doc_id) DO NOTHING;

SELECT setval(pg_get_serial_sequence('silva.appforms', 'appform_id'),
              greatest((SELECT max(appform_id) FROM silva.appforms), 1));

RESET ROLE;

-- == db/050_history/demo.sql
-- Demo: the accounting periods, the journal forms and who may use them.
SET ROLE silva_owner;

INSERT INTO silva.accounting_periods (accounting_period_id, full_name, period_hours, code) VALUES
    (1, 'Ежечасно', 1, 'H1'),
    (2, 'Ежедневно', 24, 'D1'),
    (3, 'Еженедельно', 168, 'W1')
ON CONFLICT (accounting_period_id) DO NOTHING;

-- The journal and its settings.
INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (980, NULL, 'fmHistoryLog', 'TfmHistoryLog', 'Журнал изменений',
     '<sprav id="980" category="Администрирование" name="Журнал изменений" tablename="" keyfield="" listfield="" namesys="fmHistoryLog" multiselect="false"><fields-list><field orderid="1" name="historylog_id" datatype="ftLargeint" sort="" title="Номер" size="0" width="70" readonly="True" visible="False" genparam="false" group="False"/><field orderid="2" name="date_change" datatype="ftDateTime" sort="1" title="Дата изменения" size="0" width="130" readonly="True" visible="True" genparam="false" group="False"/><field orderid="3" name="user_name" datatype="ftString" sort="" title="Пользователь" size="200" width="180" readonly="True" visible="True" genparam="false" group="False"/><field orderid="4" name="logobject_name" datatype="ftString" sort="" title="Объект" size="100" width="160" readonly="True" visible="True" genparam="false" group="False"/><field orderid="5" name="logobject_comment" datatype="ftString" sort="" title="Описание объекта" size="250" width="180" readonly="True" visible="True" genparam="false" group="False"/><field orderid="6" name="operation_name" datatype="ftString" sort="" title="Операция" size="50" width="100" readonly="True" visible="True" genparam="false" group="False"/><field orderid="7" name="record_id" datatype="ftLargeint" sort="" title="Код записи" size="0" width="80" readonly="True" visible="True" genparam="false" group="False"/><field orderid="8" name="record_data" datatype="ftMemo" sort="" title="Данные" size="0" width="300" readonly="True" visible="False" genparam="false" group="False"/><field orderid="9" name="user_id" datatype="ftInteger" sort="" title="Код пользователя" size="0" width="0" readonly="True" visible="False" genparam="false" group="False"/><field orderid="10" name="logobject_id" datatype="ftInteger" sort="" title="Код объекта" size="0" width="0" readonly="True" visible="False" genparam="false" group="False"/><field orderid="11" name="operation_id" datatype="ftSmallint" sort="" title="Код операции" size="0" width="0" readonly="True" visible="False" genparam="false" group="False"/></fields-list></sprav>', 980),
    (981, NULL, 'fmHistorySettings', 'TfmHistorySettings', 'Объекты журналирования',
     '<sprav id="981" category="Администрирование" name="Объекты журналирования" tablename="silva.logobjects" keyfield="" listfield="" namesys="fmHistorySettings" multiselect="false"><fields-list><field orderid="1" name="logobject_id" datatype="ftInteger" sort="0" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="logobject_name" datatype="ftString" sort="" title="Таблица" size="100" width="200" readonly="True" visible="True" genparam="false" group="False"/><field orderid="3" name="logobject_key" datatype="ftString" sort="" title="Ключевое поле" size="100" width="140" readonly="True" visible="True" genparam="false" group="False"/><field orderid="4" name="logobject_view" datatype="ftString" sort="" title="Представление" size="100" width="160" readonly="True" visible="True" genparam="false" group="False"/><field orderid="5" name="isenabled" datatype="ftBoolean" sort="" title="Журнал включен" size="0" width="100" readonly="True" visible="True" genparam="false" group="False"/><field orderid="6" name="isuserights" datatype="ftBoolean" sort="" title="Права на чтение" size="0" width="100" readonly="True" visible="True" genparam="false" group="False"/><field orderid="7" name="period_name" datatype="ftString" sort="" title="Период обновления" size="100" width="130" readonly="True" visible="True" genparam="false" group="False"/><field orderid="8" name="logobject_comment" datatype="ftString" sort="" title="Описание" size="250" width="250" readonly="True" visible="True" genparam="false" group="False"/><field orderid="9" name="accounting_period_id" datatype="ftInteger" sort="" title="Код периода" size="0" width="0" readonly="True" visible="False" genparam="false" group="False"/></fields-list></sprav>', 981),
    (982, 981, 'fmHistorySettingsAdd', 'TfmHistorySettingsAdd', 'Объект журналирования',
     '<sprav id="982" category="Администрирование" name="Объект журналирования" tablename="silva.logobjects" keyfield="" listfield="" namesys="fmHistorySettingsAdd" multiselect="false"><fields-list></fields-list></sprav>', 982)
ON CONFLICT DO NOTHING;

-- The administrator holds every right; the clerk reads the journal.
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT f.appform_id, 1, '1,2,4,5,6'
  FROM silva.appforms f
 WHERE f.appform_id BETWEEN 980 AND 982
   AND EXISTS (SELECT 1 FROM silva.roles r WHERE r.role_id = 1)
ON CONFLICT (appform_id, role_id) DO NOTHING;
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT f.appform_id, 2, '5'
  FROM silva.appforms f
 WHERE f.appform_id = 980
   AND EXISTS (SELECT 1 FROM silva.roles r WHERE r.role_id = 2)
ON CONFLICT (appform_id, role_id) DO NOTHING;

-- The journal forms go into the administration group when the menu has it.
UPDATE silva.appforms f
   SET parent_id = g.appform_id
  FROM silva.appforms g
 WHERE f.appform_id BETWEEN 980 AND 981
   AND f.parent_id IS NULL
   AND g.form_name = 'grpAdministration'
   AND btrim(g.form_class) = '';

-- Explicit keys above: move the sequences past them.
DO $$
DECLARE
    t record;
    m bigint;
BEGIN
    FOR t IN SELECT * FROM (VALUES ('silva.accounting_periods', 'accounting_period_id'),
                                   ('silva.appforms', 'appform_id')) AS v(name, key)
    LOOP
        EXECUTE format('SELECT max(%I) FROM %s', t.key, t.name) INTO m;
        PERFORM setval(pg_get_serial_sequence(t.name, t.key), greatest(coalesce(m, 1), 1));
    END LOOP;
END
$$;

RESET ROLE;

-- == db/110_reference/demo.sql
-- Reference data of the field: species, assortments, measures, kinds of
-- documents, banks and units, and the reference books of the generic editor
-- with their descriptions, under "Справочники". Every book is logged. Rows
-- that exist are left alone.
SET ROLE silva_owner;

-- Kinds of storages under the identifiers the client knows (the prefixes of
-- generated names). storage_code 1: storages at cutting areas that belong to
-- a wood document; 2: all others.
INSERT INTO silva.storage_types (storage_type_id, full_name, short_name, storage_code) VALUES
    (0, 'Фактический лесосечный склад (погрузочная площадка на лесосеке)', 'ФЛС', '1'),
    (1, 'Фактический верхний склад у лесовозной дороги', 'ФВС', '1'),
    (2, 'Промежуточный лесной склад', 'ПЛС', '2'),
    (3, 'Склад цеха деревообработки', 'ЦДО', '2'),
    (4, 'Склад лесопункта', 'ЛП', '2'),
    (7, 'Склад организации (лесоторговая база)', 'СО', '2'),
    (8, 'Фактический нижний склад', 'ФНС', '2'),
    (11, 'Склад на месте поломки транспортного средства', 'Поломка ТС', '2'),
    (12, 'Склад по документу основания', 'Склад по документу', '2')
ON CONFLICT (storage_type_id) DO NOTHING;

-- Groups first, then species under them.
INSERT INTO silva.wood_group_types (wood_group_type_id, parent_id, full_name, short_name) VALUES
    (1, NULL, 'Хвойные породы', 'Хвойные'),
    (2, NULL, 'Твердолиственные породы', 'Твердолиственные'),
    (3, NULL, 'Мягколиственные породы', 'Мягколиственные'),
    (11, 1, 'Сосна обыкновенная', 'Сосна'),
    (12, 1, 'Ель европейская', 'Ель'),
    (13, 1, 'Лиственница европейская', 'Лиственница'),
    (14, 1, 'Сосна кедровая сибирская', 'Кедр'),
    (15, 1, 'Пихта белая', 'Пихта'),
    (21, 2, 'Дуб черешчатый', 'Дуб'),
    (22, 2, 'Ясень обыкновенный', 'Ясень'),
    (23, 2, 'Клён остролистный', 'Клён'),
    (24, 2, 'Граб обыкновенный', 'Граб'),
    (25, 2, 'Вяз гладкий', 'Вяз'),
    (31, 3, 'Берёза повислая', 'Берёза'),
    (32, 3, 'Осина', 'Осина'),
    (33, 3, 'Ольха чёрная', 'Ольха чёрная'),
    (34, 3, 'Ольха серая', 'Ольха серая'),
    (35, 3, 'Липа мелколистная', 'Липа'),
    (36, 3, 'Берёза пушистая', 'Берёза пушистая'),
    (37, 3, 'Тополь', 'Тополь'),
    (38, 3, 'Ива древовидная', 'Ива')
ON CONFLICT (wood_group_type_id) DO NOTHING;

-- Codes of the species and groups (kept when someone has set them).
UPDATE silva.wood_group_types g
   SET code = v.code, piece_method = v.piece
  FROM (VALUES (1, '1', false), (2, '2', false), (3, '3', false),
               (11, '11', true), (12, '12', true), (13, '13', true), (14, '14', true), (15, '15', true),
               (21, '21', true), (22, '22', true), (23, '23', false), (24, '24', false), (25, '25', false),
               (31, '31', false), (32, '32', false), (33, '33', false), (34, '34', false), (35, '35', false),
               (36, '36', false), (37, '37', false), (38, '38', false)) AS v(id, code, piece)
 WHERE g.wood_group_type_id = v.id AND g.code IS NULL;

INSERT INTO silva.wood_product_categories (wood_product_category_id, full_name, short_name) VALUES
    (1, 'Деловая древесина', 'Деловая'),
    (2, 'Дровяная древесина', 'Дрова'),
    (3, 'Древесное топливо (щепа, отходы)', 'Топливо'),
    (4, 'Хлысты', 'Хлысты')
ON CONFLICT (wood_product_category_id) DO NOTHING;

-- 1: logs counted piece by piece (diameter and tag of each); 2: by diameter
-- groups; 3: whips. The card dialogs show their editors by these numbers.
INSERT INTO silva.determining_volume_metods (determining_volume_metod_id, full_name, short_name) VALUES
    (1, 'По таблицам объёмов круглых лесоматериалов (поштучно)', 'Поштучно'),
    (2, 'По группам диаметров (групповой способ)', 'По группам диаметров'),
    (3, 'По таблицам объёмов хлыстов', 'Хлыстами'),
    (4, 'По складочной мере с коэффициентом полнодревесности', 'Складочная мера'),
    (5, 'По массе с переводным коэффициентом', 'По массе')
ON CONFLICT (determining_volume_metod_id) DO NOTHING;

-- industr_fire: 1 firewood and fuel (no diameter group), 2 industrial wood,
-- 3 whips (kept out of the nomenclature).
INSERT INTO silva.wood_classes (wood_class_id, full_name, short_name, lenght_min, lenght_max, sort_onoff,
                                industr_fire, determining_volume_metod_id, wood_product_category_id) VALUES
    (1, 'Пиловочник', 'Пиловочник', 3.00, 6.50, true, 2, 1, 1),
    (2, 'Фанерный кряж', 'Фанкряж', 1.30, 5.00, true, 2, 1, 1),
    (3, 'Балансы', 'Балансы', 1.00, 6.50, true, 2, 2, 1),
    (4, 'Строительное бревно', 'Стройлес', 3.00, 6.50, true, 2, 1, 1),
    (5, 'Рудничная стойка', 'Рудстойка', 0.50, 4.50, true, 2, 2, 1),
    (6, 'Технологическое сырьё', 'Техсырьё', 1.00, 6.50, false, 2, 4, 1),
    (7, 'Дрова топливные', 'Дрова', 0.25, 6.50, false, 1, 4, 2),
    (8, 'Щепа топливная', 'Щепа', NULL, NULL, false, 1, 5, 3),
    (9, 'Хлысты деревьев', 'Хлысты', 6.50, 40.00, false, 3, 3, 4),
    (10, 'Шпальный кряж', 'Шпальник', 2.75, 5.50, true, 2, 1, 1),
    (11, 'Тарный кряж', 'Тарник', 1.00, 6.50, true, 2, 2, 1),
    (12, 'Спичечный кряж', 'Спичкряж', 1.30, 6.50, true, 2, 1, 1)
ON CONFLICT (wood_class_id) DO NOTHING;

-- Diameters in even centimetres, 6 to 80.
INSERT INTO silva.wood_diams (wood_diam_id, full_name, short_name, value_diam)
SELECT d / 2 - 2, d || ' см', d::text, d FROM generate_series(6, 80, 2) AS d
ON CONFLICT (wood_diam_id) DO NOTHING;

-- The grading of round wood by the diameter of the top end.
INSERT INTO silva.wooddiam_groups (wooddiam_group_id, full_name, short_name, diam_min, diam_max) VALUES
    (1, 'Мелкая древесина (6–13 см)', 'Мелкая', 6, 13),
    (2, 'Средняя древесина (14–24 см)', 'Средняя', 14, 24),
    (3, 'Крупная древесина (26 см и более)', 'Крупная', 26, NULL),
    (7, 'Без учёта диаметра', 'Без диаметра', NULL, NULL)
ON CONFLICT (wooddiam_group_id) DO NOTHING;

INSERT INTO silva.lengths (length_id, short_name, length_value) VALUES
    (1, '1,0 м', 1.00), (2, '2,0 м', 2.00), (3, '2,5 м', 2.50), (4, '3,0 м', 3.00), (5, '3,5 м', 3.50),
    (6, '4,0 м', 4.00), (7, '4,5 м', 4.50), (8, '5,0 м', 5.00), (9, '5,5 м', 5.50), (10, '6,0 м', 6.00),
    (11, '1,5 м', 1.50), (12, '6,5 м', 6.50), (13, '2,75 м', 2.75), (14, '0,5 м', 0.50)
ON CONFLICT (length_id) DO NOTHING;

INSERT INTO silva.wood_sorts (wood_sort_id, full_name, short_name, type_standard) VALUES
    (1, 'Первый сорт', '1', 'ГОСТ'),
    (2, 'Второй сорт', '2', 'ГОСТ'),
    (3, 'Третий сорт', '3', 'ГОСТ'),
    (4, 'Четвёртый сорт', '4', 'ГОСТ'),
    (5, 'Класс качества A', 'A', 'EN'),
    (6, 'Класс качества B', 'B', 'EN'),
    (7, 'Класс качества C', 'C', 'EN'),
    (8, 'Класс качества D', 'D', 'EN')
ON CONFLICT (wood_sort_id) DO NOTHING;

INSERT INTO silva.wood_whip_classes (wood_whip_class_id, full_name, short_name) VALUES
    (1, 'Крупные хлысты', 'Крупные'),
    (2, 'Средние хлысты', 'Средние'),
    (3, 'Мелкие хлысты', 'Мелкие')
ON CONFLICT (wood_whip_class_id) DO NOTHING;

INSERT INTO silva.felling_types (felling_type_id, parent_id, full_name, short_name) VALUES
    (1, NULL, 'Рубки главного пользования', 'Главного пользования'),
    (2, NULL, 'Рубки ухода за лесом', 'Рубки ухода'),
    (3, NULL, 'Санитарные рубки', 'Санитарные'),
    (4, NULL, 'Прочие рубки', 'Прочие'),
    (11, 1, 'Сплошнолесосечная рубка', 'Сплошная'),
    (12, 1, 'Постепенная рубка', 'Постепенная'),
    (13, 1, 'Выборочная рубка', 'Выборочная'),
    (21, 2, 'Осветление', 'Осветление'),
    (22, 2, 'Прочистка', 'Прочистка'),
    (23, 2, 'Прореживание', 'Прореживание'),
    (24, 2, 'Проходная рубка', 'Проходная'),
    (31, 3, 'Сплошная санитарная рубка', 'Сплошная санитарная'),
    (32, 3, 'Выборочная санитарная рубка', 'Выборочная санитарная'),
    (41, 4, 'Расчистка просек и трасс', 'Расчистка'),
    (42, 4, 'Уборка захламлённости', 'Уборка захламлённости')
ON CONFLICT (felling_type_id) DO NOTHING;

UPDATE silva.felling_types SET code = felling_type_id::text WHERE code IS NULL;
-- Retired since the forest code of 2016: kept for the old documents.
INSERT INTO silva.felling_types (felling_type_id, parent_id, full_name, short_name, code, date_off) VALUES
    (43, 4, 'Лесовосстановительная рубка', 'Лесовосстановительная', '43', DATE '2016-01-01')
ON CONFLICT (felling_type_id) DO NOTHING;

-- Type 2 is the document issued to a private person (the storages of its
-- cutting areas are the "Ордер" storages of the lists).
INSERT INTO silva.wooddoc_types (wooddoc_type_id, full_name, short_name) VALUES
    (1, 'Лесорубочный билет', 'ЛРБ'),
    (2, 'Ордер на заготовку древесины гражданином', 'Ордер'),
    (3, 'Лесной билет', 'Лесной билет')
ON CONFLICT (wooddoc_type_id) DO NOTHING;

INSERT INTO silva.wooddoc_types_permit (wooddoc_type_permit_id, full_name, short_name) VALUES
    (1, 'Заготовка древесины', 'Заготовка'),
    (2, 'Заготовка древесины для собственных нужд', 'Собственные нужды'),
    (3, 'Рубки ухода и санитарные рубки', 'Уход и санитарные')
ON CONFLICT (wooddoc_type_permit_id) DO NOTHING;

INSERT INTO silva.activity_kinds (activity_kind_id, full_name, short_name) VALUES
    (1, 'Заготовка древесины', 'Заготовка'),
    (2, 'Вывозка древесины', 'Вывозка'),
    (3, 'Переработка древесины', 'Переработка'),
    (4, 'Реализация лесопродукции', 'Реализация')
ON CONFLICT (activity_kind_id) DO NOTHING;

INSERT INTO silva.doc_storage_type_activity (doc_storage_type_activity_id, full_name, short_name) VALUES
    (1, 'Поступление на склад', 'Приход'),
    (2, 'Отпуск со склада', 'Расход'),
    (3, 'Перемещение между складами', 'Перемещение'),
    (4, 'Переработка', 'Переработка'),
    (5, 'Инвентаризация', 'Инвентаризация')
ON CONFLICT (doc_storage_type_activity_id) DO NOTHING;

-- The cards keep their behaviour by code_doc_storage; the key is the code's
-- number. Only 011 and 012 are made in the document card, the others come
-- from the movements of wood and are opened there for viewing and correction.
INSERT INTO silva.doc_storage_types (doc_storage_type_id, full_name, short_name, code_doc_storage) VALUES
    (2, 'Корректировка остатков склада', 'Корректировка', '002'),
    (3, 'Акт приёмки заготовленной древесины', 'Акт приёмки', '003'),
    (4, 'Вывозка древесины с лесосеки', 'Вывозка', '004'),
    (5, 'Перемещение между складами', 'Перемещение', '005'),
    (6, 'Отгрузка покупателю по ТТН', 'Отгрузка (ТТН)', '006'),
    (7, 'Пересортировка лесоматериалов', 'Пересортировка', '007'),
    (8, 'Акт списания древесины', 'Списание', '008'),
    (9, 'Вывозка на переработку', 'На переработку', '009'),
    (10, 'Акт инвентаризации', 'Инвентаризация', '010'),
    (11, 'Акт переработки (выпуск продукции)', 'Переработка', '011'),
    (12, 'Акт раскряжёвки хлыстов', 'Раскряжёвка', '012'),
    (19, 'Остатки на начало учёта', 'Начальные остатки', '019')
ON CONFLICT (doc_storage_type_id) DO NOTHING;

-- 0 is a cancelled document: the lists colour and filter by it.
INSERT INTO silva.doc_storage_statuses (doc_storage_status_id, full_name, short_name) VALUES
    (0, 'Аннулирован', 'Аннулирован'),
    (1, 'Черновик', 'Черновик'),
    (2, 'Проведён', 'Проведён'),
    (3, 'Принят получателем', 'Принят')
ON CONFLICT (doc_storage_status_id) DO NOTHING;

INSERT INTO silva.basis_document_types (basis_document_type_id, full_name, short_name, external_code) VALUES
    (1, 'Договор купли-продажи', 'Договор', 'DOG'),
    (2, 'Биржевой договор', 'Биржевой договор', 'BTS'),
    (3, 'Лесорубочный билет', 'ЛРБ', 'LRB'),
    (4, 'Распоряжение вышестоящей организации', 'Распоряжение', 'RSP')
ON CONFLICT (basis_document_type_id) DO NOTHING;

INSERT INTO silva.application_types (application_type_id, full_name, short_name) VALUES
    (1, 'Настольное приложение', 'Настольное'),
    (2, 'Мобильное приложение', 'Мобильное'),
    (3, 'Личный кабинет', 'Кабинет')
ON CONFLICT (application_type_id) DO NOTHING;

INSERT INTO silva.banks (bank_id, full_name, short_name, bic, address) VALUES
    (1, 'ОАО "Сберегательный банк Беларусбанк"', 'Беларусбанк', 'AKBBBY2X', 'г. Минск, пр. Дзержинского, 18'),
    (2, 'ОАО "Белагропромбанк"', 'Белагропромбанк', 'BAPBBY2X', 'г. Минск, пр. Жукова, 3'),
    (3, 'ОАО "Белинвестбанк"', 'Белинвестбанк', 'BLBBBY2X', 'г. Минск, пр. Победителей, 29'),
    (4, 'ОАО "Приорбанк"', 'Приорбанк', 'PJCBBY2X', 'г. Минск, ул. Веры Хоружей, 31А')
ON CONFLICT (bank_id) DO NOTHING;

INSERT INTO silva.units (unit_id, full_name, short_name, code) VALUES
    (1, 'Кубический метр', 'м3', '113'),
    (2, 'Складочный кубический метр', 'скл. м3', '114'),
    (3, 'Штука', 'шт', '796'),
    (4, 'Тонна', 'т', '168'),
    (5, 'Погонный метр', 'пог. м', '018')
ON CONFLICT (unit_id) DO NOTHING;

-- Generic reference books: each is opened by the reference-book window with
-- its own description (the table it edits, its key and fields).
INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (911, 904, 'frmWoodSorts', 'TfmSprav', 'Сорта',
     '<sprav id="911" category="Справочники" name="Сорта" tablename="wood_sorts" keyfield="wood_sort_id" listfield="short_name" namesys="frmWoodSorts" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="wood_sort_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="full_name" datatype="ftString" sort="asc" title="Наименование" size="250" width="250" readonly="false" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="150" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="4" name="type_standard" datatype="ftString" sort="" title="Стандарт" size="10" width="80" readonly="false" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 400),
    (912, 904, 'frmLengths', 'TfmSprav', 'Длины',
     '<sprav id="912" category="Справочники" name="Длины" tablename="lengths" keyfield="length_id" listfield="short_name" namesys="frmLengths" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="length_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="short_name" datatype="ftString" sort="asc" title="Наименование" size="100" width="150" readonly="false" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="length_value" datatype="ftFloat" sort="" title="Длина, м" size="0" width="90" readonly="false" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 401),
    (913, 904, 'frmWoodDiamGroups', 'TfmSprav', 'Группы диаметров',
     '<sprav id="913" category="Справочники" name="Группы диаметров" tablename="wooddiam_groups" keyfield="wooddiam_group_id" listfield="short_name" namesys="frmWoodDiamGroups" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="wooddiam_group_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="full_name" datatype="ftString" sort="asc" title="Наименование" size="250" width="250" readonly="false" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="150" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="4" name="diam_min" datatype="ftFloat" sort="" title="Диаметр от, см" size="0" width="100" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="5" name="diam_max" datatype="ftFloat" sort="" title="Диаметр до, см" size="0" width="100" readonly="false" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 402),
    (914, 904, 'frmWoodProductCategories', 'TfmSprav', 'Категории продукции',
     '<sprav id="914" category="Справочники" name="Категории продукции" tablename="wood_product_categories" keyfield="wood_product_category_id" listfield="short_name" namesys="frmWoodProductCategories" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="wood_product_category_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="full_name" datatype="ftString" sort="asc" title="Наименование" size="250" width="250" readonly="false" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="150" readonly="false" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 403),
    (915, 904, 'frmDeterminingVolumeMetods', 'TfmSprav', 'Методы определения объёма',
     '<sprav id="915" category="Справочники" name="Методы определения объёма" tablename="determining_volume_metods" keyfield="determining_volume_metod_id" listfield="short_name" namesys="frmDeterminingVolumeMetods" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="determining_volume_metod_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="full_name" datatype="ftString" sort="asc" title="Наименование" size="250" width="250" readonly="false" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="150" readonly="false" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 404),
    (916, 904, 'frmWoodWhipClasses', 'TfmSprav', 'Разряды хлыстов',
     '<sprav id="916" category="Справочники" name="Разряды хлыстов" tablename="wood_whip_classes" keyfield="wood_whip_class_id" listfield="short_name" namesys="frmWoodWhipClasses" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="wood_whip_class_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="full_name" datatype="ftString" sort="asc" title="Наименование" size="250" width="250" readonly="false" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="150" readonly="false" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 405),
    (917, 904, 'frmApplicationTypes', 'TfmSprav', 'Типы приложений',
     '<sprav id="917" category="Справочники" name="Типы приложений" tablename="application_types" keyfield="application_type_id" listfield="short_name" namesys="frmApplicationTypes" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="application_type_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="full_name" datatype="ftString" sort="asc" title="Наименование" size="250" width="250" readonly="false" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="150" readonly="false" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 406)
ON CONFLICT DO NOTHING;

-- The books, each a form of class TfmSprav whose description names its
-- table. The generic functions write only tables named so.
INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (961, NULL, 'frmBank', 'TfmSprav', 'Банки',
     '<sprav id="961" category="Справочники" name="Банки" tablename="silva.banks" keyfield="bank_id" listfield="short_name" namesys="frmBank" multiselect="false"><fields-list><field orderid="1" name="bank_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/><field orderid="4" name="bic" datatype="ftString" sort="" title="БИК" size="11" width="110" readonly="False" visible="True" genparam="true" group="False"/><field orderid="5" name="address" datatype="ftString" sort="" title="Адрес" size="250" width="250" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 961),
    (962, NULL, 'frmUnits', 'TfmSprav', 'Единицы измерения',
     '<sprav id="962" category="Справочники" name="Единицы измерения" tablename="silva.units" keyfield="unit_id" listfield="short_name" namesys="frmUnits" multiselect="false"><fields-list><field orderid="1" name="unit_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/><field orderid="4" name="code" datatype="ftString" sort="" title="Код ОКЕИ" size="10" width="90" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 962),
    (963, NULL, 'frmBasisDocumentTypes', 'TfmSprav', 'Типы документов-оснований',
     '<sprav id="963" category="Справочники" name="Типы документов-оснований" tablename="silva.basis_document_types" keyfield="basis_document_type_id" listfield="short_name" namesys="frmBasisDocumentTypes" multiselect="false"><fields-list><field orderid="1" name="basis_document_type_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/><field orderid="4" name="external_code" datatype="ftString" sort="" title="Внешний код" size="20" width="100" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 963),
    (964, NULL, 'frmStorageTypes', 'TfmSprav', 'Типы складов',
     '<sprav id="964" category="Справочники" name="Типы складов" tablename="silva.storage_types" keyfield="storage_type_id" listfield="short_name" namesys="frmStorageTypes" multiselect="false"><fields-list><field orderid="1" name="storage_type_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/><field orderid="4" name="storage_code" datatype="ftString" sort="" title="Код типа" size="10" width="90" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 964),
    (968, NULL, 'frmDocStorageTypes', 'TfmSprav', 'Типы складских документов',
     '<sprav id="968" category="Справочники" name="Типы складских документов" tablename="silva.doc_storage_types" keyfield="doc_storage_type_id" listfield="short_name" namesys="frmDocStorageTypes" multiselect="false"><fields-list><field orderid="1" name="doc_storage_type_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/><field orderid="4" name="code_doc_storage" datatype="ftString" sort="" title="Код" size="3" width="60" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 968),
    (969, NULL, 'frmDocStorageTypeActivity', 'TfmSprav', 'Виды деятельности по складским документам',
     '<sprav id="969" category="Справочники" name="Виды деятельности по складским документам" tablename="silva.doc_storage_type_activity" keyfield="doc_storage_type_activity_id" listfield="short_name" namesys="frmDocStorageTypeActivity" multiselect="false"><fields-list><field orderid="1" name="doc_storage_type_activity_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 969),
    (970, NULL, 'frmActivityKinds', 'TfmSprav', 'Виды деятельности',
     '<sprav id="970" category="Справочники" name="Виды деятельности" tablename="silva.activity_kinds" keyfield="activity_kind_id" listfield="short_name" namesys="frmActivityKinds" multiselect="false"><fields-list><field orderid="1" name="activity_kind_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 970),
    (971, NULL, 'frmWoodDiams', 'TfmSprav', 'Диаметры',
     '<sprav id="971" category="Справочники" name="Диаметры" tablename="silva.wood_diams" keyfield="wood_diam_id" listfield="short_name" namesys="frmWoodDiams" multiselect="false"><fields-list><field orderid="1" name="wood_diam_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/><field orderid="4" name="value_diam" datatype="ftFloat" sort="" title="Диаметр, см" size="0" width="90" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 971),
    (972, NULL, 'frmWoodClasses', 'TfmSprav', 'Сортименты',
     '<sprav id="972" category="Справочники" name="Сортименты" tablename="silva.wood_classes" keyfield="wood_class_id" listfield="short_name" namesys="frmWoodClasses" multiselect="false"><fields-list><field orderid="1" name="wood_class_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="260" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="140" readonly="False" visible="True" genparam="true" group="False"/><field orderid="4" name="lenght_min" datatype="ftFloat" sort="" title="Длина от, м" size="0" width="80" readonly="False" visible="True" genparam="true" group="False"/><field orderid="5" name="lenght_max" datatype="ftFloat" sort="" title="Длина до, м" size="0" width="80" readonly="False" visible="True" genparam="true" group="False"/><field orderid="6" name="sort_onoff" datatype="ftBoolean" sort="" title="Учёт по сортам" size="0" width="90" readonly="False" visible="True" genparam="true" group="False"/><field orderid="7" name="determining_volume_metod_id" datatype="ftInteger" sort="" title="Метод определения объёма" size="0" width="200" readonly="False" visible="True" genparam="true" group="False" propertyedit="TcxImageComboBoxProperties" listsource="v_determining_volume_metods" listkey="determining_volume_metod_id" listfield="short_name"/><field orderid="8" name="wood_product_category_id" datatype="ftInteger" sort="" title="Категория продукции" size="0" width="200" readonly="False" visible="True" genparam="true" group="False" propertyedit="TcxImageComboBoxProperties" listsource="v_wood_product_categories" listkey="wood_product_category_id" listfield="short_name"/></fields-list></sprav>', 972),
    (973, NULL, 'frmWooddocTypes', 'TfmSprav', 'Виды лесорубочных документов',
     '<sprav id="973" category="Справочники" name="Виды лесорубочных документов" tablename="silva.wooddoc_types" keyfield="wooddoc_type_id" listfield="short_name" namesys="frmWooddocTypes" multiselect="false"><fields-list><field orderid="1" name="wooddoc_type_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 973)
ON CONFLICT DO NOTHING;

-- The administrator edits the books; the clerk reads them and edits units
-- and banks.
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT f.appform_id, r.role_id, CASE WHEN r.role_id = 1 THEN '1,2,4,5,6' ELSE '5' END
  FROM silva.appforms f
 CROSS JOIN (VALUES (1), (2)) AS r(role_id)
 WHERE f.appform_id BETWEEN 911 AND 917
   AND EXISTS (SELECT 1 FROM silva.roles x WHERE x.role_id = r.role_id)
ON CONFLICT (appform_id, role_id) DO NOTHING;
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT f.appform_id, 1, '1,2,4,5,6'
  FROM silva.appforms f
 WHERE f.appform_id BETWEEN 960 AND 973
   AND EXISTS (SELECT 1 FROM silva.roles r WHERE r.role_id = 1)
ON CONFLICT (appform_id, role_id) DO NOTHING;
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT f.appform_id, 2, CASE WHEN f.form_name IN ('frmBank', 'frmUnits') THEN '1,2,5' ELSE '5' END
  FROM silva.appforms f
 WHERE f.appform_id BETWEEN 960 AND 973
   AND EXISTS (SELECT 1 FROM silva.roles r WHERE r.role_id = 2)
ON CONFLICT (appform_id, role_id) DO NOTHING;

-- The books go into the references group when the menu has it.
UPDATE silva.appforms f
   SET parent_id = g.appform_id
  FROM silva.appforms g
 WHERE f.appform_id BETWEEN 960 AND 973
   AND f.parent_id IS NULL
   AND g.form_name = 'grpReferences'
   AND btrim(g.form_class) = '';

-- Every reference book of the generic editor is logged, under the next
-- free keys.
INSERT INTO silva.logobjects (logobject_id, logobject_name, logobject_key, logobject_view, isenabled, isuserights,
                              accounting_period_id, logobject_comment)
SELECT (SELECT coalesce(max(o.logobject_id), 0) FROM silva.logobjects o) + row_number() OVER (ORDER BY b.appform_id),
       'silva.' || b.table_name, b.key_field, 'vl_' || b.table_name, true, false, 2, b.caption
  FROM (SELECT DISTINCT ON (table_name) * FROM silva.sprav_books ORDER BY table_name, appform_id) b
 WHERE to_regclass('silva.' || b.table_name) IS NOT NULL
   AND b.key_field IS NOT NULL
   AND NOT EXISTS (SELECT 1 FROM silva.logobjects o WHERE o.logobject_name = 'silva.' || b.table_name)
ORDER BY b.appform_id;

SELECT silva.historylog_attach(b.table_name)
  FROM silva.sprav_books b
  JOIN silva.logobjects o ON o.logobject_name = 'silva.' || b.table_name
 WHERE to_regclass(o.logobject_name) IS NOT NULL;

-- Explicit keys above: move the sequences past them.
DO $$
DECLARE
    t record;
    m bigint;
BEGIN
    FOR t IN SELECT * FROM (VALUES ('silva.storage_types', 'storage_type_id'),
                                   ('silva.wood_group_types', 'wood_group_type_id'),
                                   ('silva.wood_product_categories', 'wood_product_category_id'),
                                   ('silva.determining_volume_metods', 'determining_volume_metod_id'),
                                   ('silva.wood_classes', 'wood_class_id'), ('silva.wood_diams', 'wood_diam_id'),
                                   ('silva.wooddiam_groups', 'wooddiam_group_id'), ('silva.lengths', 'length_id'),
                                   ('silva.wood_sorts', 'wood_sort_id'), ('silva.wood_whip_classes', 'wood_whip_class_id'),
                                   ('silva.felling_types', 'felling_type_id'), ('silva.wooddoc_types', 'wooddoc_type_id'),
                                   ('silva.wooddoc_types_permit', 'wooddoc_type_permit_id'),
                                   ('silva.activity_kinds', 'activity_kind_id'),
                                   ('silva.doc_storage_type_activity', 'doc_storage_type_activity_id'),
                                   ('silva.doc_storage_types', 'doc_storage_type_id'),
                                   ('silva.doc_storage_statuses', 'doc_storage_status_id'),
                                   ('silva.basis_document_types', 'basis_document_type_id'),
                                   ('silva.application_types', 'application_type_id'),
                                   ('silva.banks', 'bank_id'), ('silva.units', 'unit_id'),
                                   ('silva.appforms', 'appform_id'))
                          AS v(name, key)
    LOOP
        EXECUTE format('SELECT max(%I) FROM %s', t.key, t.name) INTO m;
        PERFORM setval(pg_get_serial_sequence(t.name, t.key), greatest(coalesce(m, 1), 1));
    END LOOP;
END
$$;

RESET ROLE;

-- == db/120_storages/demo.sql
-- Demo: storages of the demo enterprises. Rows that exist are left alone.
SET ROLE silva_owner;

INSERT INTO silva.storages (storage_id, organization_id, department_id, storage_type_id, full_name, short_name, address) VALUES
    (1, 4, 7, 1, 'Верхний склад Борковского лесничества, кв. 12', 'ВС Борковское, кв. 12', 'Борковское лесничество, квартал 12'),
    (2, 4, 8, 1, 'Верхний склад Нижне-Борковского лесничества, кв. 41', 'ВС Нижне-Борковское, кв. 41', 'Нижне-Борковское лесничество, квартал 41'),
    (3, 4, 4, 8, 'Нижний склад ГЛХУ "Борковский лесхоз"', 'НС Борковский лесхоз', 'г. Борки, ул. Лесная, 3'),
    (4, 5, 9, 1, 'Верхний склад Озёрного лесничества, кв. 7', 'ВС Озёрное, кв. 7', 'Озёрное лесничество, квартал 7'),
    (5, 5, 5, 8, 'Нижний склад ГЛХУ "Озёрный лесхоз"', 'НС Озёрный лесхоз', 'пос. Озёрный, ул. Заводская, 1'),
    (6, 6, 11, 7, 'Лесоторговая база ГЛХУ "Дубравский лесхоз"', 'ЛТБ Дубравский лесхоз', 'г. Дубровно, ул. Промышленная, 9'),
    (7, 6, 10, 2, 'Промежуточный склад Дубравского лесничества', 'ПС Дубравское', 'Дубравское лесничество, квартал 65')
ON CONFLICT (storage_id) DO NOTHING;

SELECT setval(pg_get_serial_sequence('silva.storages', 'storage_id'),
              greatest((SELECT max(storage_id) FROM silva.storages), 1));

RESET ROLE;

-- == db/800_news/demo.sql
-- Demo: the news forms, their descriptions and who may use them.
SET ROLE silva_owner;

-- The news list and card. Both fields lists name the columns of news_get.
INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (8, NULL, 'frmNews', 'TfrmNews', 'Новости',
     '<sprav id="8" category="Администрирование" name="Новости" tablename="news" keyfield="news_id" listfield="title" namesys="frmNews" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="news_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="title" datatype="ftString" sort="" title="Заголовок новости" size="250" width="250" readonly="true" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="text_message" datatype="ftMemo" sort="" title="Текст новости" size="0" width="400" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="4" name="date_start" datatype="ftDate" sort="desc" title="Дата с" size="0" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="5" name="date_end" datatype="ftDate" sort="" title="Дата по" size="0" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="6" name="application_type_id" datatype="ftInteger" sort="" title="Тип приложения" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="7" name="application_type_name" datatype="ftString" sort="" title="Тип приложения" size="100" width="120" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="8" name="date_create" datatype="ftDateTime" sort="" title="Создана" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="9" name="user_create_name" datatype="ftString" sort="" title="Автор" size="100" width="100" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="10" name="date_update" datatype="ftDateTime" sort="" title="Изменена" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="11" name="user_update_name" datatype="ftString" sort="" title="Изменил" size="100" width="100" readonly="true" visible="false" genparam="false" group="false"/>'
     '</fields-list></sprav>', 80),
    (9, 8, 'frmNewsAdd', 'TfrmNewsAdd', 'Новость',
     '<sprav id="9" category="Администрирование" name="Новость" tablename="news" keyfield="news_id" listfield="title" namesys="frmNewsAdd" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="news_id" datatype="ftInteger" sort="" title="Код" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="title" datatype="ftString" sort="" title="Заголовок новости" size="250" width="0" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="3" name="text_message" datatype="ftMemo" sort="" title="Текст новости" size="0" width="0" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="4" name="date_start" datatype="ftDate" sort="" title="Дата с" size="0" width="0" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="5" name="date_end" datatype="ftDate" sort="" title="Дата по" size="0" width="0" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="6" name="application_type_id" datatype="ftInteger" sort="" title="Тип приложения" size="0" width="0" readonly="false" visible="true" genparam="true" group="false" propertyedit="TcxLookupComboBoxProperties" listsource="v_application_types" listkey="application_type_id" listfield="short_name"/>'
     '</fields-list></sprav>', 81)
ON CONFLICT (appform_id) DO NOTHING;

-- The administrator does everything with news; the clerk reads them.
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT v.appform_id, v.role_id, v.permissions
  FROM (VALUES (8, 1, '1,2,4,5,6'), (9, 1, '1,2,4,5,6'), (8, 2, '')) AS v(appform_id, role_id, permissions)
 WHERE EXISTS (SELECT 1 FROM silva.roles r WHERE r.role_id = v.role_id)
ON CONFLICT (appform_id, role_id) DO NOTHING;

-- A few items for the start page and the list, dated around today so that the
-- list's default period (the months around today) shows them.
INSERT INTO silva.news (news_id, title, text_message, date_start, date_end, application_type_id)
VALUES
    (1, 'Новая версия программы', 'Добавлен журнал складских операций и выгрузка остатков в Excel.',
     current_date - 3, current_date + 27, 1),
    (2, 'Плановые работы на сервере', 'В ночь на субботу с 22:00 до 23:00 сервер будет недоступен.',
     current_date, current_date + 2, 1),
    (3, 'Мобильный учёт бирок', 'В мобильном приложении доступно сканирование бирок камерой телефона.',
     current_date - 10, current_date + 20, 2),
    (4, 'Личный кабинет лесопользователя', 'Открыт доступ к счетам и актам сверки.',
     current_date - 1, current_date + 29, 3)
ON CONFLICT (news_id) DO NOTHING;

-- The news list goes into the administration group when the menu has it.
UPDATE silva.appforms f
   SET parent_id = g.appform_id
  FROM silva.appforms g
 WHERE f.form_name = 'frmNews'
   AND f.parent_id IS NULL
   AND g.form_name = 'grpAdministration'
   AND btrim(g.form_class) = '';

-- The news are logged, under the next free key.
INSERT INTO silva.logobjects (logobject_id, logobject_name, logobject_key, logobject_view, isenabled, isuserights,
                              accounting_period_id, logobject_comment)
SELECT (SELECT coalesce(max(o.logobject_id), 0) + 1 FROM silva.logobjects o),
       'silva.news', 'news_id', 'vl_news', true, false, 2, 'Новости'
 WHERE NOT EXISTS (SELECT 1 FROM silva.logobjects o WHERE o.logobject_name = 'silva.news');
SELECT silva.historylog_attach('news') FROM silva.logobjects o WHERE o.logobject_name = 'silva.news';

SELECT setval(pg_get_serial_sequence('silva.news', 'news_id'),
              greatest((SELECT max(news_id) FROM silva.news), 1));

SELECT setval(pg_get_serial_sequence('silva.appforms', 'appform_id'),
              greatest((SELECT max(appform_id) FROM silva.appforms), 1));

RESET ROLE;

-- == db/810_versions/demo.sql
-- Demo: the version control forms, who may use them, and a short release
-- history whose current entry is the version of this source tree, so that the
-- demo program finds itself up to date.
SET ROLE silva_owner;

-- Keys far from the other demo forms, so that files loaded in any order do
-- not take each other's rows.
INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (950, NULL, 'frmVersionControl', 'TfrmVersionControl', 'Версии программы',
     '<sprav id="950" category="Администрирование" name="Версии программы" tablename="application_versions" keyfield="application_version_id" listfield="number_build" namesys="frmVersionControl" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="application_version_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="number_version" datatype="ftString" sort="" title="Версия" size="20" width="90" readonly="true" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="number_build" datatype="ftString" sort="" title="Билд" size="20" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="4" name="application_type_id" datatype="ftInteger" sort="" title="Тип" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>'
     '<field orderid="5" name="application_type_name" datatype="ftString" sort="" title="Тип" size="100" width="100" readonly="true" visible="true" genparam="false" group="false"/>'
     '<field orderid="6" name="date_release" datatype="ftDate" sort="desc" title="Дата" size="0" width="90" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="7" name="file_name" datatype="ftString" sort="" title="Имя файла" size="128" width="120" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="8" name="url_file" datatype="ftString" sort="" title="URL" size="500" width="300" readonly="true" visible="true" genparam="true" group="false"/>'
     '<field orderid="9" name="date_create" datatype="ftDateTime" sort="" title="Создана" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="10" name="user_create_name" datatype="ftString" sort="" title="Автор" size="100" width="100" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="11" name="date_update" datatype="ftDateTime" sort="" title="Изменена" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="12" name="user_update_name" datatype="ftString" sort="" title="Изменил" size="100" width="100" readonly="true" visible="false" genparam="false" group="false"/>'
     '</fields-list></sprav>', 950),
    (951, 950, 'frmVersionControlAdd', 'TfrmVersionControlAdd', 'Версия программы',
     '<sprav id="951" category="Администрирование" name="Версия программы" tablename="application_versions" keyfield="application_version_id" listfield="number_build" namesys="frmVersionControlAdd" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="application_version_id" datatype="ftInteger" sort="" title="Код" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="number_version" datatype="ftString" sort="" title="Версия" size="20" width="0" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="3" name="number_build" datatype="ftString" sort="" title="Билд" size="20" width="0" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="4" name="file_name" datatype="ftString" sort="" title="Имя файла" size="128" width="0" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="5" name="url_file" datatype="ftString" sort="" title="URL" size="500" width="0" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="6" name="application_type_id" datatype="ftInteger" sort="" title="Тип" size="0" width="0" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="7" name="date_release" datatype="ftDate" sort="" title="Дата" size="0" width="0" readonly="false" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 951)
ON CONFLICT (appform_id) DO NOTHING;

-- Only the administrator publishes releases (right 1 here is also what the
-- gateway asks before it accepts an upload).
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT v.appform_id, v.role_id, v.permissions
  FROM (VALUES (950, 1, '1,2,4,5,6'), (951, 1, '1,2,4,5,6')) AS v(appform_id, role_id, permissions)
 WHERE EXISTS (SELECT 1 FROM silva.roles r WHERE r.role_id = v.role_id)
ON CONFLICT (appform_id, role_id) DO NOTHING;

INSERT INTO silva.application_versions (application_version_id, number_version, number_build, file_name, url_file,
                                        application_type_id, date_release, user_create_id)
SELECT v.*
  FROM (VALUES (1, '0.0.9.0', '0.0.9.0', 'Silvanor.exe', 'https://127.0.0.1:8443/update/Silvanor_0.0.9.0.zip',
                1, DATE '2026-01-15', 1),
               (2, '0.1.0.0', '0.1.0.0', 'Silvanor.exe', 'https://127.0.0.1:8443/update/Silvanor_0.1.0.0.zip',
                1, DATE '2026-06-01', 1))
       AS v(application_version_id, number_version, number_build, file_name, url_file,
            application_type_id, date_release, user_create_id)
 WHERE EXISTS (SELECT 1 FROM silva_auth.user_accounts a WHERE a.user_id = v.user_create_id)
ON CONFLICT (application_version_id) DO NOTHING;

SELECT setval(pg_get_serial_sequence('silva.appforms', 'appform_id'),
              greatest((SELECT max(appform_id) FROM silva.appforms), 1));
SELECT setval(pg_get_serial_sequence('silva.application_versions', 'application_version_id'),
              greatest((SELECT max(application_version_id) FROM silva.application_versions), 1));

RESET ROLE;

