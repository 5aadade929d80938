-- The organisation structure as its forms keep it: a department's code, a
-- post's code and blocking date, an employee's personnel number and the dates
-- of recruitment and dismissal, and who created and last changed each row.
SET ROLE silva_owner;

ALTER TABLE silva.departments
    ADD COLUMN IF NOT EXISTS department_code varchar(20)
        CONSTRAINT departments_code_digits CHECK (department_code ~ '^[0-9]+$'),
    ADD COLUMN IF NOT EXISTS user_create_id integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    ADD COLUMN IF NOT EXISTS date_create timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    ADD COLUMN IF NOT EXISTS user_update_id integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    ADD COLUMN IF NOT EXISTS date_update timestamp(0);

-- A post is blocked from date_block on; blocked posts are not offered for new
-- employees.
ALTER TABLE silva.posts
    ADD COLUMN IF NOT EXISTS code varchar(20) CONSTRAINT posts_code_digits CHECK (code ~ '^[0-9]+$'),
    ADD COLUMN IF NOT EXISTS date_block date,
    ADD COLUMN IF NOT EXISTS user_create_id integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    ADD COLUMN IF NOT EXISTS date_create timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    ADD COLUMN IF NOT EXISTS user_update_id integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    ADD COLUMN IF NOT EXISTS date_update timestamp(0);
CREATE INDEX IF NOT EXISTS posts_parent_idx ON silva.posts (parent_id);

-- The personnel number holds Cyrillic letters and digits only, as its editor
-- lets them be typed.
ALTER TABLE silva.employees
    ADD COLUMN IF NOT EXISTS tab_number varchar(10)
        CONSTRAINT employees_tab_number_chars CHECK (tab_number ~ '^[А-Яа-яЁё0-9]+$'),
    ADD COLUMN IF NOT EXISTS date_recruitment date,
    ADD COLUMN IF NOT EXISTS date_dismissal date,
    ADD COLUMN IF NOT EXISTS user_create_id integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    ADD COLUMN IF NOT EXISTS date_create timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    ADD COLUMN IF NOT EXISTS user_update_id integer REFERENCES silva_auth.user_accounts ON DELETE SET NULL,
    ADD COLUMN IF NOT EXISTS date_update timestamp(0);
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_constraint c
                    WHERE c.conname = 'employees_dismissal_after_recruitment'
                      AND c.conrelid = 'silva.employees'::regclass) THEN
        ALTER TABLE silva.employees ADD CONSTRAINT employees_dismissal_after_recruitment
            CHECK (date_dismissal IS NULL OR date_recruitment IS NULL OR date_dismissal >= date_recruitment);
    END IF;
END
$$;
CREATE INDEX IF NOT EXISTS employees_post_idx ON silva.employees (post_id);

RESET ROLE;
