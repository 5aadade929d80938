-- The news of one kind of application: the list filters on it, and deleting an
-- application type from its reference book must look for news that still use
-- it (the foreign key). Without an index both read the whole news table.
SET ROLE silva_owner;

CREATE INDEX IF NOT EXISTS news_application_type_idx ON silva.news (application_type_id);

RESET ROLE;
