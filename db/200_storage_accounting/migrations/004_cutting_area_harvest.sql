-- The operational record of harvesting: what was felled at a cutting area on
-- a day, by category (industrial wood, firewood, liquid wood from crowns). The
-- harvested volume of a wood document is the sum over its cutting areas.
-- organization_id is the cutting area's, for the row policy.
SET ROLE silva_owner;

CREATE TABLE IF NOT EXISTS silva.cutting_area_harvests (
    cutting_area_harvest_id serial PRIMARY KEY,
    cutting_area_id         integer NOT NULL REFERENCES silva.cutting_areas ON DELETE CASCADE,
    organization_id         integer NOT NULL REFERENCES silva.organizations,
    harvest_date            date NOT NULL,
    volume_industrial       numeric(14, 3) NOT NULL DEFAULT 0 CHECK (volume_industrial >= 0),
    volume_fire             numeric(14, 3) NOT NULL DEFAULT 0 CHECK (volume_fire >= 0),
    volume_liquid           numeric(14, 3) NOT NULL DEFAULT 0 CHECK (volume_liquid >= 0),
    user_create_id          integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    date_create             timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    UNIQUE (cutting_area_id, harvest_date)
);
CREATE INDEX IF NOT EXISTS cutting_area_harvests_organization_idx ON silva.cutting_area_harvests (organization_id);

RESET ROLE;
