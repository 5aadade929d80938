-- What the storage card keeps beyond the name and the owner: where the storage
-- lies (forest quarter, taxation unit, coordinates), when it was opened and
-- closed, its kind of activity and the state of a balance correction. The
-- cutting area's foreign key is added by the package that makes the cutting
-- areas (a table refers only to packages below its own).
SET ROLE silva_owner;

ALTER TABLE silva.storages
    ADD COLUMN IF NOT EXISTS activity_kind_id      integer REFERENCES silva.activity_kinds,
    ADD COLUMN IF NOT EXISTS quarter               text COLLATE "ru-RU-x-icu",
    ADD COLUMN IF NOT EXISTS outlined              text COLLATE "ru-RU-x-icu",
    ADD COLUMN IF NOT EXISTS cutting_area_id       integer,
    -- Degrees as numbers: a coordinate is written with a dot whatever the
    -- locale of the client that typed it, so a map opens the right place.
    ADD COLUMN IF NOT EXISTS geo_latitude          numeric(9, 6) CHECK (geo_latitude BETWEEN -90 AND 90),
    ADD COLUMN IF NOT EXISTS geo_longitude         numeric(9, 6) CHECK (geo_longitude BETWEEN -180 AND 180),
    ADD COLUMN IF NOT EXISTS date_on               date,
    ADD COLUMN IF NOT EXISTS date_off              date,
    ADD COLUMN IF NOT EXISTS is_wood_radiation     boolean NOT NULL DEFAULT false,
    ADD COLUMN IF NOT EXISTS fio_wood_use          text COLLATE "ru-RU-x-icu",
    -- 1 while a balance correction is open: the storage takes no operations.
    ADD COLUMN IF NOT EXISTS storage_status_id     smallint CHECK (storage_status_id = 1),
    ADD COLUMN IF NOT EXISTS date_expected_balance timestamp(0);

CREATE INDEX IF NOT EXISTS storages_cutting_area_idx ON silva.storages (cutting_area_id);

RESET ROLE;
