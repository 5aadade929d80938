-- The register of released program versions: what the update check compares
-- the running program with, and what the version control forms publish.
SET ROLE silva_owner;

-- Who may publish releases: the right to add records in the version control
-- list. The gateway asks this before it accepts an uploaded release archive,
-- so that the file store and the register are guarded by the same right.
CREATE OR REPLACE FUNCTION silva.application_versions_may_publish(p_token text)
    RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce(silva.has_form_right(p_token, 'frmVersionControl', 1), false)
$$;

-- The register. p_id: one record by key, "0" (or empty) for all.
-- p_current "1": only the current release (the latest one already released)
-- of each application type, "0": the whole history.
-- p_application_type_id: one application type, "0" (or empty) for all.
-- p_row only names the row type for the caller's typed null; it is not read.
CREATE OR REPLACE FUNCTION silva.application_versions_get(p_id text, p_token text, p_current text,
                                                          p_application_type_id text,
                                                          p_row silva.application_versions DEFAULT NULL)
    RETURNS TABLE (
        application_version_id integer,
        number_version         text,
        number_build           text,
        file_name              text,
        url_file               text,
        application_type_id    integer,
        application_type_name  text,
        date_release           date,
        date_create            timestamp(0),
        user_create_name       text,
        date_update            timestamp(0),
        user_update_name       text
    )
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_id      integer;
    v_type    integer;
    v_current boolean := btrim(coalesce(p_current, '')) = '1';
BEGIN
    PERFORM silva.session_user_id(p_token);
    IF btrim(coalesce(p_id, '')) ~ '^[0-9]{1,9}$' AND btrim(p_id)::integer <> 0 THEN
        v_id := btrim(p_id)::integer;
    END IF;
    IF btrim(coalesce(p_application_type_id, '')) ~ '^[0-9]{1,9}$'
       AND btrim(p_application_type_id)::integer <> 0 THEN
        v_type := btrim(p_application_type_id)::integer;
    END IF;
    RETURN QUERY
    SELECT v.application_version_id, v.number_version, v.number_build, v.file_name, v.url_file,
           v.application_type_id, t.short_name::text, v.date_release,
           v.date_create, uc.login::text, v.date_update, uu.login::text
      FROM silva.application_versions v
      LEFT JOIN silva.application_types t ON t.application_type_id = v.application_type_id
      LEFT JOIN silva_auth.user_accounts uc ON uc.user_id = v.user_create_id
      LEFT JOIN silva_auth.user_accounts uu ON uu.user_id = v.user_update_id
     WHERE (v_id IS NULL OR v.application_version_id = v_id)
       AND (v_type IS NULL OR v.application_type_id = v_type)
       -- A release dated in the future is announced in the list but not
       -- offered to the programs before its day.
       AND (NOT v_current
            OR v.application_version_id = (
                SELECT c.application_version_id
                  FROM silva.application_versions c
                 WHERE c.application_type_id = v.application_type_id
                   AND c.date_release <= current_date
                 ORDER BY c.date_release DESC, c.application_version_id DESC
                 LIMIT 1))
     ORDER BY v.date_release DESC, v.application_version_id DESC;
END
$$;

-- Saves a release record. p_id NULL (or "0") for a new one. p_data is
-- version~build~file name~URL~type number~date; the date as 'yyyy-mm-dd' or
-- 'dd.mm.yyyy', possibly between two pairs of single quotes.
CREATE OR REPLACE FUNCTION silva.application_versions_set(p_id text, p_token text, p_data text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g       silva.guard_result := silva.guard(p_token, 'frmVersionControl', 'set', p_id, 'записей реестра версий');
    v_parts text[] := string_to_array(coalesce(p_data, ''), '~');
    v_ver   text := btrim(v_parts[1]);
    v_build text := btrim(v_parts[2]);
    v_file  text := btrim(v_parts[3]);
    v_url   text := btrim(v_parts[4]);
    v_type  integer := silva.key_value(v_parts[5]);
    v_date  date := silva.date_value(v_parts[6]);
    v_rows  integer;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF coalesce(array_length(v_parts, 1), 0) <> 6 THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', 'Ожидается: версия~билд~имя файла~URL~тип~дата', g.id);
        RETURN;
    END IF;
    IF v_ver !~ '^[0-9]{1,3}(\.[0-9]{1,3}){3}$' OR v_build !~ '^[0-9]{1,3}(\.[0-9]{1,3}){3}$' THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023',
            format('Версия и билд: четыре числа через точку (%s, %s)', v_ver, v_build), g.id);
        RETURN;
    END IF;
    -- The file name and address end up in the update folder and in every
    -- client's download: no folders, no blanks, a web address only.
    IF v_file !~ '^[A-Za-z0-9_][A-Za-z0-9._-]{0,127}$' THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', format('Недопустимое имя файла: %s', v_file), g.id);
        RETURN;
    END IF;
    IF v_url !~* '^https?://[^[:space:]]+$' THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22023', format('Недопустимый адрес файла: %s', v_url), g.id);
        RETURN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM silva.application_types t WHERE t.application_type_id = v_type) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23503',
            format('Неизвестный тип приложения: %s', v_parts[5]), g.id);
        RETURN;
    END IF;
    IF v_date IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22007', format('Неверная дата: %s', v_parts[6]), g.id);
        RETURN;
    END IF;

    IF g.id IS NULL THEN
        INSERT INTO silva.application_versions (number_version, number_build, file_name, url_file,
                                                application_type_id, date_release, user_create_id)
        VALUES (v_ver, v_build, v_file, v_url, v_type, v_date, g.user_id)
        RETURNING application_version_id INTO g.id;
        v_rows := 1;
    ELSE
        UPDATE silva.application_versions a
           SET number_version = v_ver, number_build = v_build, file_name = v_file, url_file = v_url,
               application_type_id = v_type, date_release = v_date,
               user_update_id = g.user_id, date_update = localtimestamp(0)
         WHERE a.application_version_id = g.id;
        GET DIAGNOSTICS v_rows = ROW_COUNT;
    END IF;
    RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
END
$$;

CREATE OR REPLACE FUNCTION silva.application_versions_del(p_id text, p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT * FROM silva.guarded_delete(p_token, 'frmVersionControl', p_id, 'silva.application_versions',
                                       'application_version_id', 'записей реестра версий')
$$;

RESET ROLE;
