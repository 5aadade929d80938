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
