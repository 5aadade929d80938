-- A wood document as its list and card keep it: its status, the forestry
-- that manages the forest, the forest user (an organisation, or a private
-- person with an address), the basis of issue and the document of use, the
-- kind of activity, the felling group and kind, the end of felling and of
-- hauling, the firewood restriction, the permitted volumes by category, the
-- series and number of the blank, and who created and last changed it; and
-- the link of a document to its cutting areas, filled from the areas that
-- named their document themselves.
SET ROLE silva_owner;

-- The four states of a document; 0 (not yet saved) is the client's own.
CREATE TABLE IF NOT EXISTS silva.wooddocs_status (
    wooddocs_status_id smallint PRIMARY KEY,
    short_name         text COLLATE "ru-RU-x-icu" NOT NULL
);
INSERT INTO silva.wooddocs_status (wooddocs_status_id, short_name) VALUES
    (1, 'Проект'), (2, 'Действующий'), (3, 'Завершен'), (4, 'Аннулирован')
ON CONFLICT (wooddocs_status_id) DO NOTHING;

ALTER TABLE silva.wooddocs
    ADD COLUMN IF NOT EXISTS wooddocs_status_id smallint NOT NULL DEFAULT 1 REFERENCES silva.wooddocs_status,
    ADD COLUMN IF NOT EXISTS series_wooddoc varchar(10) COLLATE "ru-RU-x-icu",
    ADD COLUMN IF NOT EXISTS bso_number varchar(20) COLLATE "ru-RU-x-icu",
    ADD COLUMN IF NOT EXISTS department_forestry_id integer REFERENCES silva.departments,
    ADD COLUMN IF NOT EXISTS organization_use_id integer REFERENCES silva.organizations,
    ADD COLUMN IF NOT EXISTS address_wood_use text COLLATE "ru-RU-x-icu",
    ADD COLUMN IF NOT EXISTS wooddoc_type_permit_use_id integer REFERENCES silva.wooddoc_types_permit,
    ADD COLUMN IF NOT EXISTS number_doc_use varchar(50) COLLATE "ru-RU-x-icu",
    ADD COLUMN IF NOT EXISTS date_use date,
    ADD COLUMN IF NOT EXISTS activity_kind_id integer REFERENCES silva.activity_kinds,
    -- the felling group; felling_type_id is the kind under it
    ADD COLUMN IF NOT EXISTS cutting_type_id integer REFERENCES silva.felling_types,
    ADD COLUMN IF NOT EXISTS date_end_use date,
    ADD COLUMN IF NOT EXISTS date_end_cutting_area date,
    -- 1: only firewood of 0,8 m may be made; NULL: no restriction
    ADD COLUMN IF NOT EXISTS restriction_id smallint CHECK (restriction_id = 1),
    ADD COLUMN IF NOT EXISTS sum_liquid numeric(14, 3) NOT NULL DEFAULT 0 CHECK (sum_liquid >= 0),
    ADD COLUMN IF NOT EXISTS sum_industrial_wood numeric(14, 3) NOT NULL DEFAULT 0 CHECK (sum_industrial_wood >= 0),
    ADD COLUMN IF NOT EXISTS sum_fire_wood numeric(14, 3) NOT NULL DEFAULT 0 CHECK (sum_fire_wood >= 0),
    ADD COLUMN IF NOT EXISTS sum_liquid_wood numeric(14, 3) NOT NULL DEFAULT 0 CHECK (sum_liquid_wood >= 0),
    ADD COLUMN IF NOT EXISTS user_create_id integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    ADD COLUMN IF NOT EXISTS date_create timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    ADD COLUMN IF NOT EXISTS user_update_id integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    ADD COLUMN IF NOT EXISTS date_update timestamp(0);

-- Hauling never ends before felling.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conname = 'wooddocs_hauling_after_felling') THEN
        ALTER TABLE silva.wooddocs ADD CONSTRAINT wooddocs_hauling_after_felling
            CHECK (date_end_cutting_area >= date_end_use);
    END IF;
END
$$;

-- The forestry of the documents there are: the level-3 department above the
-- document's subdivision.
UPDATE silva.wooddocs w
   SET department_forestry_id = d.parent_id
  FROM silva.departments d
 WHERE w.department_forestry_id IS NULL
   AND d.department_id = w.department_id
   AND d.level_parent = 4;

CREATE INDEX IF NOT EXISTS wooddocs_date_idx ON silva.wooddocs (date_wooddoc DESC, wooddoc_id DESC);
CREATE INDEX IF NOT EXISTS wooddocs_department_idx ON silva.wooddocs (department_id);
CREATE INDEX IF NOT EXISTS wooddocs_user_create_idx ON silva.wooddocs (user_create_id) WHERE user_create_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS wooddocs_user_update_idx ON silva.wooddocs (user_update_id) WHERE user_update_id IS NOT NULL;

-- The cutting areas of a document. organization_id is the document's, so that
-- the link is read by whoever reads the document.
CREATE TABLE IF NOT EXISTS silva.wooddoc_cutting_areas (
    wooddoc_cutting_area_id serial PRIMARY KEY,
    wooddoc_id              integer NOT NULL REFERENCES silva.wooddocs ON DELETE CASCADE,
    cutting_area_id         integer NOT NULL REFERENCES silva.cutting_areas,
    organization_id         integer NOT NULL REFERENCES silva.organizations,
    UNIQUE (wooddoc_id, cutting_area_id)
);
CREATE INDEX IF NOT EXISTS wooddoc_cutting_areas_area_idx ON silva.wooddoc_cutting_areas (cutting_area_id);

INSERT INTO silva.wooddoc_cutting_areas (wooddoc_id, cutting_area_id, organization_id)
SELECT ca.wooddoc_id, ca.cutting_area_id, w.organization_id
  FROM silva.cutting_areas ca
  JOIN silva.wooddocs w ON w.wooddoc_id = ca.wooddoc_id
ON CONFLICT (wooddoc_id, cutting_area_id) DO NOTHING;

RESET ROLE;
