-- News items of the start page and the news list: reading, saving and
-- deleting, with the permissions of the news forms.
SET ROLE silva_owner;

-- The user name of a news item's author or last editor, for every reader of
-- the news: the users view shows a clerk only his own account, and news are
-- everybody's. SECURITY DEFINER to read past that, answering only for users
-- who wrote or changed a news item (NULL for anyone else).
CREATE OR REPLACE FUNCTION silva.news_author_name(p_user_id integer)
    RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT u.login
      FROM silva_auth.user_accounts u
     WHERE u.user_id = p_user_id
       AND EXISTS (SELECT 1 FROM silva.news n WHERE p_user_id IN (n.user_create_id, n.user_update_id))
$$;

-- News items. Aliases for the filter: a the item, at its application type.
CREATE OR REPLACE FUNCTION silva.news_get(p_token text, p_fields text, p_values text, p_operators text)
    RETURNS TABLE (
        news_id               integer,
        title                 text,
        text_message          text,
        date_start            date,
        date_end              date,
        application_type_id   integer,
        application_type_name text,
        is_active             boolean,
        date_create           timestamp(0),
        user_create_name      text,
        date_update           timestamp(0),
        user_update_name      text
    )
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM silva.session_user_id(p_token);
    RETURN QUERY EXECUTE format(
        'SELECT a.news_id, a.title::text, a.text_message::text, a.date_start, a.date_end,'
        '       a.application_type_id, at.short_name::text, a.is_active,'
        '       a.date_create, silva.news_author_name(a.user_create_id),'
        '       a.date_update, silva.news_author_name(a.user_update_id)'
        '  FROM silva.news a'
        '  LEFT JOIN silva.application_types at ON at.application_type_id = a.application_type_id'
        ' WHERE (%s)'
        ' ORDER BY a.date_start DESC, a.news_id DESC',
        silva.filter_where(p_fields, p_values, p_operators));
END
$$;

-- Saves a news item: p_news_id NULL for a new one. Dates as date_value reads
-- them (the card sends 'yyyy-mm-dd' between two pairs of single quotes).
-- p_is_active is "1" from the card ("0" keeps an item without showing it).
CREATE OR REPLACE FUNCTION silva.news_set(p_news_id text, p_token text, p_title text, p_text_message text,
                                          p_is_active text, p_date_start text, p_date_end text,
                                          p_application_type_id text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g       silva.guard_result := silva.guard(p_token, 'frmNews', 'set', p_news_id, 'новостей');
    v_type  integer := silva.key_value(p_application_type_id);
    v_start date := silva.date_value(p_date_start);
    v_end   date := silva.date_value(p_date_end);
    v_rows  integer;
BEGIN
    IF g.r_errcode IS NOT NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal(g);
        RETURN;
    END IF;
    IF coalesce(btrim(p_title), '') = '' OR coalesce(btrim(p_text_message), '') = '' THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23502', 'Заголовок и текст новости должны иметь значение', g.id);
        RETURN;
    END IF;
    IF v_start IS NULL OR v_end IS NULL THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22007',
            format('Неверная дата: %s, %s', p_date_start, p_date_end), g.id);
        RETURN;
    END IF;
    IF v_start > v_end THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('22008', 'Не корректно задан диапазон дат.', g.id);
        RETURN;
    END IF;
    IF silva.key_empty(p_application_type_id) THEN
        v_type := NULL;
    ELSIF NOT EXISTS (SELECT 1 FROM silva.application_types t WHERE t.application_type_id = v_type) THEN
        RETURN QUERY SELECT * FROM silva.answer_refusal('23503',
            format('Неизвестный тип приложения: %s', p_application_type_id), g.id);
        RETURN;
    END IF;

    IF g.id IS NULL THEN
        INSERT INTO silva.news (title, text_message, date_start, date_end, application_type_id, is_active,
                                user_create_id)
        VALUES (btrim(p_title), btrim(p_text_message), v_start, v_end, v_type,
                coalesce(btrim(p_is_active), '1') <> '0', g.user_id)
        RETURNING news_id INTO g.id;
        v_rows := 1;
    ELSE
        UPDATE silva.news n
           SET title = btrim(p_title), text_message = btrim(p_text_message), date_start = v_start,
               date_end = v_end, application_type_id = v_type,
               is_active = coalesce(btrim(p_is_active), '1') <> '0',
               user_update_id = g.user_id, date_update = localtimestamp(0)
         WHERE n.news_id = g.id;
        GET DIAGNOSTICS v_rows = ROW_COUNT;
    END IF;
    RETURN QUERY SELECT * FROM silva.answer_written(v_rows, g.id);
END
$$;

CREATE OR REPLACE FUNCTION silva.news_del(p_news_id text, p_token text)
    RETURNS TABLE (r_errcode text, r_errtext text, r_rows integer, r_id integer)
    LANGUAGE sql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT * FROM silva.guarded_delete(p_token, 'frmNews', p_news_id, 'silva.news', 'news_id', 'новостей')
$$;

RESET ROLE;
