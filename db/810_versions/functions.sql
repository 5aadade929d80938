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
    v_user  integer := silva_auth.token_user_id(p_token);
    v_id    integer;
    v_parts text[] := string_to_array(coalesce(p_data, ''), '~');
    v_ver   text;
    v_build text;
    v_file  text;
    v_url   text;
    v_type  integer;
    v_date  date;
    v_text  text;
    v_rows  integer;
BEGIN
    IF v_user IS NULL THEN
        RETURN QUERY SELECT '28000', 'Сессия не найдена или истекла', 0, NULL::integer;
        RETURN;
    END IF;
    IF coalesce(btrim(p_id), '') NOT IN ('', '0') THEN
        IF btrim(p_id) !~ '^[0-9]{1,9}$' THEN
            RETURN QUERY SELECT '22023', format('Неверный ключ записи: %s', p_id), 0, NULL::integer;
            RETURN;
        END IF;
        v_id := btrim(p_id)::integer;
    END IF;
    IF NOT silva.has_form_right(p_token, 'frmVersionControl', CASE WHEN v_id IS NULL THEN 1 ELSE 2 END) THEN
        RETURN QUERY SELECT '42501', 'Недостаточно прав для изменения реестра версий', 0, v_id;
        RETURN;
    END IF;
    IF coalesce(array_length(v_parts, 1), 0) <> 6 THEN
        RETURN QUERY SELECT '22023', 'Ожидается: версия~билд~имя файла~URL~тип~дата', 0, v_id;
        RETURN;
    END IF;
    v_ver := btrim(v_parts[1]);
    v_build := btrim(v_parts[2]);
    v_file := btrim(v_parts[3]);
    v_url := btrim(v_parts[4]);
    IF v_ver !~ '^[0-9]{1,3}(\.[0-9]{1,3}){3}$' OR v_build !~ '^[0-9]{1,3}(\.[0-9]{1,3}){3}$' THEN
        RETURN QUERY SELECT '22023', format('Версия и билд: четыре числа через точку (%s, %s)', v_ver, v_build),
                            0, v_id;
        RETURN;
    END IF;
    -- The file name and address end up in the update folder and in every
    -- client's download: no folders, no blanks, a web address only.
    IF v_file !~ '^[A-Za-z0-9_][A-Za-z0-9._-]{0,127}$' THEN
        RETURN QUERY SELECT '22023', format('Недопустимое имя файла: %s', v_file), 0, v_id;
        RETURN;
    END IF;
    IF v_url !~* '^https?://[^[:space:]]+$' THEN
        RETURN QUERY SELECT '22023', format('Недопустимый адрес файла: %s', v_url), 0, v_id;
        RETURN;
    END IF;
    IF btrim(v_parts[5]) !~ '^[0-9]{1,9}$'
       OR NOT EXISTS (SELECT 1 FROM silva.application_types t
                       WHERE t.application_type_id = btrim(v_parts[5])::integer) THEN
        RETURN QUERY SELECT '23503', format('Неизвестный тип приложения: %s', v_parts[5]), 0, v_id;
        RETURN;
    END IF;
    v_type := btrim(v_parts[5])::integer;
    v_text := btrim(silva.filter_text(v_parts[6]), '''');
    BEGIN
        IF v_text ~ '^[0-9]{1,2}\.[0-9]{1,2}\.[0-9]{4}$' THEN
            v_date := to_date(v_text, 'DD.MM.YYYY');
        ELSIF v_text ~ '^[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}$' THEN
            v_date := v_text::date;
        END IF;
    EXCEPTION WHEN data_exception THEN
        v_date := NULL;
    END;
    IF v_date IS NULL THEN
        RETURN QUERY SELECT '22007', format('Неверная дата: %s', v_parts[6]), 0, v_id;
        RETURN;
    END IF;

    IF v_id IS NULL THEN
        INSERT INTO silva.application_versions (number_version, number_build, file_name, url_file,
                                                application_type_id, date_release, user_create_id)
        VALUES (v_ver, v_build, v_file, v_url, v_type, v_date, v_user)
        RETURNING application_version_id INTO v_id;
        v_rows := 1;
    ELSE
        UPDATE silva.application_versions a
           SET number_version = v_ver, number_build = v_build, file_name = v_file, url_file = v_url,
               application_type_id = v_type, date_release = v_date,
               user_update_id = v_user, date_update = localtimestamp(0)
         WHERE a.application_version_id = v_id;
        GET DIAGNOSTICS v_rows = ROW_COUNT;
        IF v_rows = 0 THEN
            RETURN QUERY SELECT 'P0002', 'Версия не найдена (возможно, удалена)', 0, v_id;
            RETURN;
        END IF;
    END IF;
    RETURN QUERY SELECT '0', '', v_rows, v_id;
END
$$;

CREATE OR REPLACE FUNCTION silva.application_versions_del(p_id text, p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_id   integer;
    v_rows integer;
BEGIN
    IF silva_auth.token_user_id(p_token) IS NULL THEN
        RETURN QUERY SELECT '28000', 'Сессия не найдена или истекла', 0, NULL::integer;
        RETURN;
    END IF;
    IF coalesce(btrim(p_id), '') !~ '^[0-9]{1,9}$' THEN
        RETURN QUERY SELECT '22023', format('Неверный ключ записи: %s', p_id), 0, NULL::integer;
        RETURN;
    END IF;
    v_id := btrim(p_id)::integer;
    IF NOT silva.has_form_right(p_token, 'frmVersionControl', 4) THEN
        RETURN QUERY SELECT '42501', 'Недостаточно прав для удаления версий', 0, v_id;
        RETURN;
    END IF;
    DELETE FROM silva.application_versions a WHERE a.application_version_id = v_id;
    GET DIAGNOSTICS v_rows = ROW_COUNT;
    IF v_rows = 0 THEN
        RETURN QUERY SELECT 'P0002', 'Версия не найдена (возможно, уже удалена)', 0, v_id;
        RETURN;
    END IF;
    RETURN QUERY SELECT '0', '', v_rows, v_id;
END
$$;

RESET ROLE;
