-- Forms a role has that the menu tree does not offer: forms whose class the
-- desktop client does not have yet. Their rights stay as they are (the saving
-- functions and other clients still ask for them); only the tree leaves them
-- out, so that a user is not offered an entry that cannot open.
SET ROLE silva_owner;

CREATE TABLE IF NOT EXISTS silva.appforms_menu_hidden (
    appform_id integer PRIMARY KEY REFERENCES silva.appforms ON DELETE CASCADE
);

RESET ROLE;
