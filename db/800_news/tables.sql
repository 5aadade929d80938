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
