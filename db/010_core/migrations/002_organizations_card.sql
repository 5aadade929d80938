-- The organisation card: registration in the state register, address,
-- contacts, bank account, the mark of organisations from outside the
-- departments tree, and who made and last changed the row. Every column may
-- be empty, so rows that exist keep their meaning.
SET ROLE silva_owner;

ALTER TABLE silva.organizations
    ADD COLUMN IF NOT EXISTS okpo              varchar(15),
    ADD COLUMN IF NOT EXISTS reg_egr           text COLLATE "ru-RU-x-icu",
    ADD COLUMN IF NOT EXISTS reg_number        text COLLATE "ru-RU-x-icu",
    ADD COLUMN IF NOT EXISTS reg_decision_date date,
    ADD COLUMN IF NOT EXISTS reg_organ         text COLLATE "ru-RU-x-icu",
    ADD COLUMN IF NOT EXISTS country_code      varchar(10),
    ADD COLUMN IF NOT EXISTS country_name      text COLLATE "ru-RU-x-icu",
    ADD COLUMN IF NOT EXISTS postal_code       varchar(6),
    ADD COLUMN IF NOT EXISTS region            text COLLATE "ru-RU-x-icu",
    ADD COLUMN IF NOT EXISTS city              text COLLATE "ru-RU-x-icu",
    ADD COLUMN IF NOT EXISTS street_home       text COLLATE "ru-RU-x-icu",
    ADD COLUMN IF NOT EXISTS telefon           varchar(50),
    ADD COLUMN IF NOT EXISTS fax               varchar(50),
    ADD COLUMN IF NOT EXISTS email             text,
    ADD COLUMN IF NOT EXISTS rcount            varchar(30),
    -- The banks live in a later package (110_reference); organizations_set
    -- checks the key itself.
    ADD COLUMN IF NOT EXISTS bank_id           integer,
    ADD COLUMN IF NOT EXISTS ext_org           boolean NOT NULL DEFAULT false,
    ADD COLUMN IF NOT EXISTS date_create       timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    ADD COLUMN IF NOT EXISTS user_create_id    integer,
    ADD COLUMN IF NOT EXISTS date_update       timestamp(0),
    ADD COLUMN IF NOT EXISTS user_update_id    integer;

-- The register number is looked up when a card checks for a duplicate.
CREATE INDEX IF NOT EXISTS organizations_unp_idx ON silva.organizations (unp);

RESET ROLE;
