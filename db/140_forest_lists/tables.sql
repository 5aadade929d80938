-- Forest reference lists that have no table of their own in the reference
-- package: the stacking coefficients of species and the cubature table of
-- piece volumes of round wood and of whips.
SET ROLE silva_owner;

-- Stacking (full-wood) coefficients: the share of wood in a stacked cubic
-- metre, given per species. Never above 100; kept to three decimals.
CREATE TABLE IF NOT EXISTS silva.wood_coefficients (
    wood_coefficient_id serial PRIMARY KEY,
    short_name          text COLLATE "ru-RU-x-icu" NOT NULL,
    full_name           text COLLATE "ru-RU-x-icu" NOT NULL,
    value_coefficient   numeric(6, 3) NOT NULL CHECK (value_coefficient >= 0 AND value_coefficient <= 100),
    wood_group_type_id  integer REFERENCES silva.wood_group_types
);
CREATE INDEX IF NOT EXISTS wood_coefficients_wood_group_type_idx ON silva.wood_coefficients (wood_group_type_id);

-- Piece volumes, m³ to three decimals. A row of round wood is found by its
-- length and top diameter and has neither species nor whip class; a row of
-- whips names both its species and its whip class (with the diameter and
-- the whip lengths it holds for). The checks keep the two kinds apart.
CREATE TABLE IF NOT EXISTS silva.cubeturniks (
    cubeturnik_id      serial PRIMARY KEY,
    volume_m3          numeric(10, 3) NOT NULL CHECK (volume_m3 >= 0),
    wood_group_type_id integer REFERENCES silva.wood_group_types,
    length_id          integer REFERENCES silva.lengths,
    wood_diam_id       integer REFERENCES silva.wood_diams,
    wood_whip_class_id integer REFERENCES silva.wood_whip_classes,
    min_whips_length   numeric(5, 2),
    max_whips_length   numeric(5, 2),
    CONSTRAINT cubeturniks_species_with_class CHECK ((wood_group_type_id IS NULL) = (wood_whip_class_id IS NULL)),
    CONSTRAINT cubeturniks_round_has_length CHECK (wood_whip_class_id IS NOT NULL OR length_id IS NOT NULL),
    CONSTRAINT cubeturniks_whips_lengths CHECK (min_whips_length IS NULL OR max_whips_length IS NULL
                                                OR min_whips_length <= max_whips_length)
);
-- One volume per cell of the table: a second row for the same cell would
-- make every lookup of a volume ambiguous.
CREATE UNIQUE INDEX IF NOT EXISTS cubeturniks_cell_key
    ON silva.cubeturniks (coalesce(wood_group_type_id, 0), coalesce(length_id, 0), coalesce(wood_diam_id, 0),
                          coalesce(wood_whip_class_id, 0), coalesce(min_whips_length, -1),
                          coalesce(max_whips_length, -1));

RESET ROLE;
