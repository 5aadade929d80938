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
