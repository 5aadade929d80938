-- The list filter of the _get functions.
--
-- A list sends, after the token, three texts joined by "~": field items,
-- values and operators; the n-th items form one condition. The client builds
-- field items from editor bindings and a few fixed expressions, so a field
-- item is an expression, not a column name. Nothing of the three texts ever
-- reaches a statement as it was sent: silva.filter_where takes every item
-- apart into tokens, keeps only the token kinds the lists use and writes the
-- condition anew from them (names quoted, texts quoted as literals). The _get
-- functions then run the condition with the caller's rights (silva_api, which
-- writes nothing directly), and the function whitelist below keeps the
-- saving functions, which silva_api may execute, out of reach.
SET ROLE silva_owner;

-- Known texts of value items that are sub-selects. The client sends them as
-- they stand; they are matched whole (blanks and case aside) and replaced by
-- the server's own text, so no other sub-select gets through.
CREATE OR REPLACE FUNCTION silva.filter_known_list(p_value text)
    RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
    SELECT CASE lower(regexp_replace(btrim(p_value), '\s+', ' ', 'g'))
        -- Organisations that keep their own accounts: legal entities, and
        -- subdivisions hanging straight under a regional association.
        WHEN '(select d1.organization_id from departments d1 where (d1.level_parent = 3 or '
             '(d1.level_parent = 4 and (select d2.level_parent from departments d2 '
             'where d2.department_id = d1.parent_id) < 3)))'
        THEN '(SELECT d1.organization_id FROM silva.departments d1 WHERE (d1.level_parent = 3 OR '
             '(d1.level_parent = 4 AND (SELECT d2.level_parent FROM silva.departments d2 '
             'WHERE d2.department_id = d1.parent_id) < 3)))'
    END
$fn$;

-- A field item rewritten from its tokens. Accepted: column names, plain or
-- qualified once (A.full_name); numbers; quoted texts; the words AND, OR,
-- NOT, IS, NULL, TRUE, FALSE, CURRENT_DATE; comparison and arithmetic
-- operators; parentheses and commas; casts to a few plain types; calls of a
-- few text functions. Anything else (a semicolon, a dollar quote, a
-- backslash, a sub-select, another function) is refused with its position.
CREATE OR REPLACE FUNCTION silva.filter_expression(p_item text)
    RETURNS text
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
DECLARE
    c_words     constant text[] := ARRAY['and', 'or', 'not', 'is', 'null', 'true', 'false', 'current_date'];
    c_functions constant text[] := ARRAY['upper', 'lower', 'coalesce', 'btrim', 'trim', 'nullif', 'abs',
                                         'length', 'date_trunc'];
    c_types     constant text[] := ARRAY['int', 'integer', 'int2', 'int4', 'int8', 'smallint', 'bigint',
                                         'numeric', 'text', 'varchar', 'date', 'timestamp', 'boolean', 'bool'];
    v_rest  text := p_item;
    v_out   text[] := '{}';
    v_depth integer := 0;
    v_token text;
    m       text[];
BEGIN
    IF p_item IS NULL OR btrim(p_item) = '' THEN
        RAISE EXCEPTION 'Фильтр: пустое поле условия' USING ERRCODE = '22023';
    END IF;
    IF length(p_item) > 300 THEN
        RAISE EXCEPTION 'Фильтр: слишком длинное поле условия' USING ERRCODE = '22023';
    END IF;
    LOOP
        v_rest := ltrim(v_rest, E' \t\r\n');
        EXIT WHEN v_rest = '';
        m := regexp_match(v_rest, '^([A-Za-z_][A-Za-z0-9_]*)(\.([A-Za-z_][A-Za-z0-9_]*))?');
        IF m IS NOT NULL THEN
            v_token := m[1] || coalesce('.' || m[3], '');
            v_rest := substr(v_rest, length(v_token) + 1);
            -- A quote or & right after a word would make a prefixed literal
            -- (E'..', U&'..') whose escapes the tokens here do not follow.
            IF left(v_rest, 1) IN ('''', '&', '"', '.') THEN
                RAISE EXCEPTION 'Фильтр: недопустимое выражение в поле "%"', p_item USING ERRCODE = '42501';
            END IF;
            IF m[3] IS NULL AND lower(m[1]) = ANY (c_words) THEN
                v_out := v_out || upper(m[1]);
            ELSIF left(ltrim(v_rest, E' \t\r\n'), 1) = '(' THEN
                IF m[3] IS NOT NULL OR NOT lower(m[1]) = ANY (c_functions) THEN
                    RAISE EXCEPTION 'Фильтр: функция "%" не допускается в условии', v_token
                        USING ERRCODE = '42501';
                END IF;
                v_out := v_out || ('pg_catalog.' || lower(m[1]));
            ELSE
                v_out := v_out || (quote_ident(lower(m[1])) || coalesce('.' || quote_ident(lower(m[3])), ''));
            END IF;
            CONTINUE;
        END IF;
        m := regexp_match(v_rest, '^[0-9]+(\.[0-9]+)?');
        IF m IS NOT NULL THEN
            v_token := (regexp_match(v_rest, '^[0-9]+(?:\.[0-9]+)?'))[1];
            v_rest := substr(v_rest, length(v_token) + 1);
            IF v_rest ~ '^[A-Za-z_''$.]' THEN
                RAISE EXCEPTION 'Фильтр: недопустимое число в поле "%"', p_item USING ERRCODE = '42501';
            END IF;
            v_out := v_out || v_token;
            CONTINUE;
        END IF;
        m := regexp_match(v_rest, '^''((?:[^'']|'''')*)''');
        IF m IS NOT NULL THEN
            v_rest := substr(v_rest, length(m[1]) + 3);
            v_out := v_out || quote_literal(replace(m[1], '''''', ''''));
            CONTINUE;
        END IF;
        m := regexp_match(v_rest, '^::\s*([A-Za-z_][A-Za-z0-9_]*)');
        IF m IS NOT NULL THEN
            IF NOT lower(m[1]) = ANY (c_types) THEN
                RAISE EXCEPTION 'Фильтр: приведение к типу "%" не допускается', m[1] USING ERRCODE = '42501';
            END IF;
            v_rest := substr(v_rest, length((regexp_match(v_rest, '^::\s*[A-Za-z_][A-Za-z0-9_]*'))[1]) + 1);
            v_out := v_out || ('::' || lower(m[1]));
            CONTINUE;
        END IF;
        m := regexp_match(v_rest, '^(<>|!=|>=|<=|=|<|>|\|\||\+|\*|/|-|,|\(|\))');
        IF m IS NOT NULL THEN
            v_rest := substr(v_rest, length(m[1]) + 1);
            IF m[1] = '(' THEN
                v_depth := v_depth + 1;
            ELSIF m[1] = ')' THEN
                v_depth := v_depth - 1;
                IF v_depth < 0 THEN
                    RAISE EXCEPTION 'Фильтр: непарные скобки в поле "%"', p_item USING ERRCODE = '42601';
                END IF;
            END IF;
            -- Tokens are written apart, so "-" "-" or "/" "*" never make a comment.
            v_out := v_out || m[1];
            CONTINUE;
        END IF;
        RAISE EXCEPTION 'Фильтр: недопустимый символ "%" в поле "%"', left(v_rest, 1), p_item
            USING ERRCODE = '42501';
    END LOOP;
    IF v_depth <> 0 THEN
        RAISE EXCEPTION 'Фильтр: непарные скобки в поле "%"', p_item USING ERRCODE = '42601';
    END IF;
    RETURN array_to_string(v_out, ' ');
END
$fn$;

-- The text of one value item: a $$text$$, a text between two pairs of
-- single quotes (''2024-01-05'', as the dates of some lists come), a text
-- between single quotes, or a bare text.
CREATE OR REPLACE FUNCTION silva.filter_text(p_value text)
    RETURNS text
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
DECLARE
    v text := btrim(coalesce(p_value, ''));
    m text[];
BEGIN
    m := regexp_match(v, '^\$\$(.*)\$\$$', 's');
    IF m IS NOT NULL AND position('$$' IN m[1]) = 0 THEN
        RETURN m[1];
    END IF;
    m := regexp_match(v, '^''''(.*)''''$', 's');
    IF m IS NOT NULL THEN
        RETURN replace(m[1], '''''', '''');
    END IF;
    m := regexp_match(v, '^''((?:[^'']|'''')*)''$', 's');
    IF m IS NOT NULL THEN
        RETURN replace(m[1], '''''', '''');
    END IF;
    RETURN v;
END
$fn$;

-- One value as SQL: NULL, CURRENT_DATE, TRUE and FALSE as words, anything
-- else as a quoted literal of its text. Numbers go as literals too: the
-- column's type decides, as for any literal.
CREATE OR REPLACE FUNCTION silva.filter_scalar(p_value text)
    RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
    SELECT CASE
               WHEN upper(btrim(coalesce(p_value, ''))) IN ('NULL', 'TRUE', 'FALSE') THEN upper(btrim(p_value))
               WHEN lower(btrim(p_value)) = 'current_date' THEN 'CURRENT_DATE'
               ELSE quote_literal(silva.filter_text(p_value))
           END
$fn$;

-- The condition of the three filter texts, ready to follow WHERE: "TRUE" for
-- empty texts, else each condition in parentheses joined by AND. The field
-- item is not put in parentheses: the client writes items such as
-- "(A.date_block >= current_date) or A.date_block" with "is" "NULL" and means
-- the operator to bind to the last column, as written.
CREATE OR REPLACE FUNCTION silva.filter_where(p_fields text, p_values text, p_operators text)
    RETURNS text
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
DECLARE
    c_max_conditions constant integer := 64;
    v_fields text[];
    v_values text[];
    v_ops    text[];
    v_parts  text[] := '{}';
    v_field  text;
    v_value  text;
    v_op     text;
    v_rhs    text;
    v_known  text;
    v_items  text[];
    m        text[];
BEGIN
    IF coalesce(p_fields, '') = '' AND coalesce(p_values, '') = '' AND coalesce(p_operators, '') = '' THEN
        RETURN 'TRUE';
    END IF;
    v_fields := string_to_array(coalesce(p_fields, ''), '~');
    v_values := string_to_array(coalesce(p_values, ''), '~');
    v_ops := string_to_array(coalesce(p_operators, ''), '~');
    IF cardinality(v_fields) <> cardinality(v_values) OR cardinality(v_fields) <> cardinality(v_ops) THEN
        RAISE EXCEPTION 'Фильтр: разное число полей (%), значений (%) и операций (%)',
            cardinality(v_fields), cardinality(v_values), cardinality(v_ops) USING ERRCODE = '22023';
    END IF;
    IF cardinality(v_fields) > c_max_conditions THEN
        RAISE EXCEPTION 'Фильтр: слишком много условий' USING ERRCODE = '22023';
    END IF;

    FOR i IN 1 .. cardinality(v_fields) LOOP
        v_field := silva.filter_expression(v_fields[i]);
        v_value := v_values[i];
        IF length(v_value) > 4000 THEN
            RAISE EXCEPTION 'Фильтр: слишком длинное значение' USING ERRCODE = '22023';
        END IF;
        -- " is " and " not " arrive with blanks around them from some lists.
        v_op := lower(regexp_replace(btrim(v_ops[i]), '\s+', ' ', 'g'));

        IF v_op IN ('=', '<>', '!=', '>', '<', '>=', '<=') THEN
            v_rhs := silva.filter_scalar(v_value);
            IF v_rhs = 'NULL' THEN
                RAISE EXCEPTION 'Фильтр: сравнение с NULL записывается операцией "is"' USING ERRCODE = '22023';
            END IF;
        ELSIF v_op IN ('like', 'ilike', 'not like', 'not ilike') THEN
            v_rhs := silva.filter_scalar(v_value);
            IF v_rhs IN ('NULL', 'CURRENT_DATE', 'TRUE', 'FALSE') THEN
                RAISE EXCEPTION 'Фильтр: операция "%" требует текста', v_op USING ERRCODE = '22023';
            END IF;
            -- A search text without a wildcard finds the text anywhere, as
            -- people expect of a search box.
            v_rhs := silva.filter_text(v_value);
            IF position('%' IN v_rhs) = 0 THEN
                v_rhs := '%' || v_rhs || '%';
            END IF;
            v_rhs := quote_literal(v_rhs);
        ELSIF v_op IN ('is', 'is not') THEN
            v_rhs := upper(btrim(coalesce(v_value, '')));
            IF v_rhs NOT IN ('NULL', 'TRUE', 'FALSE', 'UNKNOWN') THEN
                RAISE EXCEPTION 'Фильтр: после "%" допускаются только NULL, TRUE, FALSE', v_op
                    USING ERRCODE = '22023';
            END IF;
        ELSIF v_op IN ('in', 'not in') THEN
            v_known := silva.filter_known_list(v_value);
            IF v_known IS NOT NULL THEN
                v_rhs := v_known;
            ELSE
                m := regexp_match(btrim(coalesce(v_value, '')), '^\((.*)\)$', 's');
                IF m IS NULL OR btrim(m[1]) = '' THEN
                    RAISE EXCEPTION 'Фильтр: для "%" нужен список значений в скобках', v_op
                        USING ERRCODE = '22023';
                END IF;
                SELECT array_agg(silva.filter_scalar(x[1]) ORDER BY n)
                  INTO v_items
                  FROM regexp_matches(m[1], '(''(?:[^'']|'''')*''|\$\$.*?\$\$|[^,]+)', 'g') WITH ORDINALITY AS t(x, n);
                -- Anything left between the items but commas and blanks means
                -- the list was not what it looked like.
                IF btrim(regexp_replace(m[1], '(''(?:[^'']|'''')*''|\$\$.*?\$\$|[^,]+)', '', 'g'), ', ') <> ''
                   OR 'NULL' = ANY (v_items) THEN
                    RAISE EXCEPTION 'Фильтр: недопустимый список значений "%"', v_value USING ERRCODE = '22023';
                END IF;
                v_rhs := '(' || array_to_string(v_items, ', ') || ')';
            END IF;
        ELSIF v_op IN ('between', 'not between') THEN
            m := regexp_match(btrim(coalesce(v_value, '')),
                              '^(''''[^'']*''''|''(?:[^'']|'''')*''|\$\$.*?\$\$|[^ ]+)\s+and\s+'
                              '(''''[^'']*''''|''(?:[^'']|'''')*''|\$\$.*?\$\$|[^ ]+)$', 'i');
            IF m IS NULL THEN
                RAISE EXCEPTION 'Фильтр: для "%" нужно значение "от AND до"', v_op USING ERRCODE = '22023';
            END IF;
            v_rhs := silva.filter_scalar(m[1]) || ' AND ' || silva.filter_scalar(m[2]);
            IF v_rhs ~ '^NULL |AND NULL$' THEN
                RAISE EXCEPTION 'Фильтр: границы диапазона не могут быть NULL' USING ERRCODE = '22023';
            END IF;
        ELSE
            RAISE EXCEPTION 'Фильтр: недопустимая операция "%"', v_ops[i] USING ERRCODE = '42501';
        END IF;
        v_parts := v_parts || format('(%s %s %s)', v_field, upper(v_op), v_rhs);
    END LOOP;
    RETURN array_to_string(v_parts, ' AND ');
END
$fn$;

RESET ROLE;
