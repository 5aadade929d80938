-- The alarm of new storage documents reads the documents themselves, sent to
-- the user's organisation: the stand-in table that held copies of them goes.
SET ROLE silva_owner;

DROP TABLE IF EXISTS silva.doc_arrivals;

RESET ROLE;
