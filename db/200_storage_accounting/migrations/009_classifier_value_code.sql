-- A classifier value's own code ("D08"), for the forms that pick values of a
-- classifier by code rather than by key.
SET ROLE silva_owner;

ALTER TABLE silva.classifier_values ADD COLUMN IF NOT EXISTS classifier_value_code varchar(20);

RESET ROLE;
