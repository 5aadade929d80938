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
--
-- Every refusal is an error whose text begins with "Фильтр:", so that a user
-- sees which part of the query was wrong instead of a parser message.
SET ROLE silva_owner;

-- Known texts of value items that are sub-selects. The client sends them as
-- they stand; they are matched whole (blanks and case aside) and replaced by
-- the server's own text, so no other sub-select gets through. The two longer
-- forms read the registration number of the row being filtered (alias o in
-- the departments lists, a in the organisations lists), as the forms that
-- send them mean.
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
        WHEN '(select d1.organization_id from departments d1 where (d1.level_parent = 3 or '
             '(o.unp is not null or ((d1.level_parent = 4 and (select d2.level_parent from departments d2 '
             'where d2.department_id = d1.parent_id) < 3)))))'
        THEN '(SELECT d1.organization_id FROM silva.departments d1 WHERE (d1.level_parent = 3 OR '
             '(o.unp IS NOT NULL OR ((d1.level_parent = 4 AND (SELECT d2.level_parent FROM silva.departments d2 '
             'WHERE d2.department_id = d1.parent_id) < 3)))))'
        WHEN '(select d1.organization_id from departments d1 where (d1.level_parent = 3 or '
             '(a.unp is not null or ((d1.level_parent = 4 and (select d2.level_parent from departments d2 '
             'where d2.department_id = d1.parent_id) < 3)))))'
        THEN '(SELECT d1.organization_id FROM silva.departments d1 WHERE (d1.level_parent = 3 OR '
             '(a.unp IS NOT NULL OR ((d1.level_parent = 4 AND (SELECT d2.level_parent FROM silva.departments d2 '
             'WHERE d2.department_id = d1.parent_id) < 3)))))'
    END
$fn$;

-- Known texts of field items that the token rules below do not take (an
-- interval, the quotes doubled for the statement the client meant them for).
-- Matched whole (blanks, case and doubled quotes aside) and replaced by the
-- server's own text; NULL for any other item, which then goes through
-- filter_field. The user choosers ask for accounts not blocked before
-- tomorrow: a missing date_block counts as tomorrow.
CREATE OR REPLACE FUNCTION silva.filter_known_field(p_item text)
    RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
    SELECT CASE regexp_replace(replace(lower(regexp_replace(btrim(coalesce(p_item, '')), '\s+', ' ', 'g')),
                                       '''''', ''''),
                               '\s*([(),+])\s*', '\1', 'g')
        WHEN 'coalesce(a.date_block,current_date+interval ''1'' day)'
        THEN 'COALESCE(a.date_block, CURRENT_DATE + 1)'
    END
$fn$;

-- A field item rewritten from its tokens. Accepted: column names, plain or
-- qualified once (A.full_name); numbers; quoted texts; the words AND, OR,
-- NOT, IS, NULL, TRUE, FALSE, CURRENT_DATE; comparison and arithmetic
-- operators; parentheses and commas; casts to a few plain types; calls of a
-- few text functions. Anything else (a semicolon, a dollar quote, a
-- backslash, a sub-select, another function, a key word of SQL) is refused.
--
-- The tokens must also follow each other as an expression does (no two
-- operands side by side, a comma only between the arguments of a call, an
-- operand at the end), so that what passes here is what PostgreSQL parses.
--
-- p_closing: how many parentheses the value of the condition closes. Some
-- lists split an expression between field and value ("(A.date_off" with
-- "current_date)"); the field may leave exactly that many open.
CREATE OR REPLACE FUNCTION silva.filter_field(p_item text, p_closing integer)
    RETURNS text
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
DECLARE
    c_words     constant text[] := ARRAY['and', 'or', 'not', 'is', 'null', 'true', 'false', 'current_date'];
    c_operand_words constant text[] := ARRAY['null', 'true', 'false', 'current_date'];
    -- Catalogue functions, called with their schema so that nothing of the
    -- same name elsewhere is reached.
    c_functions constant text[] := ARRAY['upper', 'lower', 'btrim', 'abs', 'length', 'date_trunc', 'strpos'];
    -- Forms of the SQL grammar that look like calls; written as key words.
    c_forms     constant text[] := ARRAY['coalesce', 'nullif', 'trim'];
    c_types     constant text[] := ARRAY['int', 'integer', 'int2', 'int4', 'int8', 'smallint', 'bigint',
                                         'numeric', 'text', 'varchar', 'date', 'timestamp', 'boolean', 'bool'];
    v_rest    text := p_item;
    v_out     text[] := '{}';
    -- One entry per open parenthesis: 'f' a call's, 'p' a plain one.
    v_parens  text[] := '{}';
    -- What the last token was: 'start', 'operand', 'operator', 'call'.
    v_last    text := 'start';
    v_token   text;
    v_lower   text;
    m         text[];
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
        IF v_last = 'call' AND left(v_rest, 1) <> '(' THEN
            RAISE EXCEPTION 'Фильтр: недопустимое выражение в поле "%"', p_item USING ERRCODE = '42601';
        END IF;
        -- Written apart the tokens could not make a comment, but nobody
        -- filtering a list means one.
        IF left(v_rest, 2) IN ('--', '/*', '*/') THEN
            RAISE EXCEPTION 'Фильтр: комментарий не допускается в поле "%"', p_item USING ERRCODE = '42501';
        END IF;
        m := regexp_match(v_rest, '^([A-Za-z_][A-Za-z0-9_]*)(\.([A-Za-z_][A-Za-z0-9_]*))?');
        IF m IS NOT NULL THEN
            v_token := m[1] || coalesce('.' || m[3], '');
            v_lower := lower(m[1]);
            v_rest := substr(v_rest, length(v_token) + 1);
            -- A quote or & right after a word would make a prefixed literal
            -- (E'..', U&'..') whose escapes the tokens here do not follow.
            IF left(v_rest, 1) IN ('''', '&', '"', '.', '$') THEN
                RAISE EXCEPTION 'Фильтр: недопустимое выражение в поле "%"', p_item USING ERRCODE = '42501';
            END IF;
            IF m[3] IS NULL AND v_lower = ANY (c_words) THEN
                IF v_lower = ANY (c_operand_words) THEN
                    IF v_last = 'operand' THEN
                        RAISE EXCEPTION 'Фильтр: недопустимое выражение в поле "%"', p_item USING ERRCODE = '42601';
                    END IF;
                    v_last := 'operand';
                ELSIF v_lower = 'not' THEN
                    -- NOT begins an operand, or follows IS.
                    IF v_last = 'operand' THEN
                        RAISE EXCEPTION 'Фильтр: недопустимое выражение в поле "%"', p_item USING ERRCODE = '42601';
                    END IF;
                    v_last := 'operator';
                ELSE
                    IF v_last <> 'operand' THEN
                        RAISE EXCEPTION 'Фильтр: недопустимое выражение в поле "%"', p_item USING ERRCODE = '42601';
                    END IF;
                    v_last := 'operator';
                END IF;
                v_out := v_out || upper(m[1]);
            ELSIF left(ltrim(v_rest, E' \t\r\n'), 1) = '(' THEN
                IF m[3] IS NOT NULL OR NOT (v_lower = ANY (c_functions) OR v_lower = ANY (c_forms)) THEN
                    RAISE EXCEPTION 'Фильтр: функция "%" не допускается в условии', v_token
                        USING ERRCODE = '42501';
                END IF;
                IF v_last = 'operand' THEN
                    RAISE EXCEPTION 'Фильтр: недопустимое выражение в поле "%"', p_item USING ERRCODE = '42601';
                END IF;
                v_out := v_out || CASE WHEN v_lower = ANY (c_forms) THEN upper(v_lower)
                                       ELSE 'pg_catalog.' || v_lower END;
                v_last := 'call';
            ELSE
                -- Key words would change what the tokens mean (SELECT, FROM,
                -- CAST, UNION ...); no column of ours is named like one.
                IF m[3] IS NULL AND EXISTS (SELECT 1 FROM pg_get_keywords() k
                                             WHERE k.word = v_lower AND k.catcode IN ('R', 'T')) THEN
                    RAISE EXCEPTION 'Фильтр: слово "%" не допускается в условии', m[1] USING ERRCODE = '42501';
                END IF;
                IF v_last = 'operand' THEN
                    RAISE EXCEPTION 'Фильтр: недопустимое выражение в поле "%"', p_item USING ERRCODE = '42601';
                END IF;
                v_out := v_out || (quote_ident(v_lower) || coalesce('.' || quote_ident(lower(m[3])), ''));
                v_last := 'operand';
            END IF;
            CONTINUE;
        END IF;
        m := regexp_match(v_rest, '^[0-9]+(?:\.[0-9]+)?');
        IF m IS NOT NULL THEN
            v_token := m[1];
            v_rest := substr(v_rest, length(v_token) + 1);
            IF v_rest ~ '^[A-Za-z_''$.]' OR v_last = 'operand' THEN
                RAISE EXCEPTION 'Фильтр: недопустимое число в поле "%"', p_item USING ERRCODE = '42501';
            END IF;
            v_out := v_out || v_token;
            v_last := 'operand';
            CONTINUE;
        END IF;
        m := regexp_match(v_rest, '^''((?:[^'']|'''')*)''');
        IF m IS NOT NULL THEN
            IF v_last = 'operand' THEN
                RAISE EXCEPTION 'Фильтр: недопустимое выражение в поле "%"', p_item USING ERRCODE = '42601';
            END IF;
            v_rest := substr(v_rest, length(m[1]) + 3);
            v_out := v_out || quote_literal(replace(m[1], '''''', ''''));
            v_last := 'operand';
            CONTINUE;
        END IF;
        m := regexp_match(v_rest, '^::\s*([A-Za-z_][A-Za-z0-9_]*)');
        IF m IS NOT NULL THEN
            IF NOT lower(m[1]) = ANY (c_types) THEN
                RAISE EXCEPTION 'Фильтр: приведение к типу "%" не допускается', m[1] USING ERRCODE = '42501';
            END IF;
            IF v_last <> 'operand' THEN
                RAISE EXCEPTION 'Фильтр: недопустимое выражение в поле "%"', p_item USING ERRCODE = '42601';
            END IF;
            v_rest := substr(v_rest, length((regexp_match(v_rest, '^(::\s*[A-Za-z_][A-Za-z0-9_]*)'))[1]) + 1);
            v_out := v_out || ('::' || lower(m[1]));
            CONTINUE;
        END IF;
        m := regexp_match(v_rest, '^(<>|!=|>=|<=|=|<|>|\|\||\+|\*|/|-|,|\(|\))');
        IF m IS NOT NULL THEN
            v_token := m[1];
            v_rest := substr(v_rest, length(v_token) + 1);
            IF v_token = '(' THEN
                IF v_last = 'operand' THEN
                    RAISE EXCEPTION 'Фильтр: недопустимое выражение в поле "%"', p_item USING ERRCODE = '42601';
                END IF;
                v_parens := v_parens || CASE WHEN v_last = 'call' THEN 'f' ELSE 'p' END;
                v_last := 'operator';
            ELSIF v_token = ')' THEN
                IF cardinality(v_parens) = 0 THEN
                    RAISE EXCEPTION 'Фильтр: непарные скобки в поле "%"', p_item USING ERRCODE = '42601';
                END IF;
                IF v_last <> 'operand' THEN
                    RAISE EXCEPTION 'Фильтр: недопустимое выражение в поле "%"', p_item USING ERRCODE = '42601';
                END IF;
                v_parens := v_parens[1:cardinality(v_parens) - 1];
                v_last := 'operand';
            ELSIF v_token = ',' THEN
                IF cardinality(v_parens) = 0 OR v_parens[cardinality(v_parens)] <> 'f' OR v_last <> 'operand' THEN
                    RAISE EXCEPTION 'Фильтр: недопустимая запятая в поле "%"', p_item USING ERRCODE = '42601';
                END IF;
                v_last := 'operator';
            ELSIF v_token IN ('-', '+') AND v_last <> 'operand' THEN
                -- A sign.
                v_last := 'operator';
            ELSE
                IF v_last <> 'operand' THEN
                    RAISE EXCEPTION 'Фильтр: недопустимое выражение в поле "%"', p_item USING ERRCODE = '42601';
                END IF;
                v_last := 'operator';
            END IF;
            -- Tokens are written apart, so "-" "-" or "/" "*" never make a comment.
            v_out := v_out || v_token;
            CONTINUE;
        END IF;
        RAISE EXCEPTION 'Фильтр: недопустимый символ "%" в поле "%"', left(v_rest, 1), p_item
            USING ERRCODE = '42501';
    END LOOP;
    IF v_last <> 'operand' THEN
        RAISE EXCEPTION 'Фильтр: незаконченное выражение в поле "%"', p_item USING ERRCODE = '42601';
    END IF;
    IF cardinality(v_parens) <> coalesce(p_closing, 0) OR 'f' = ANY (v_parens) THEN
        RAISE EXCEPTION 'Фильтр: непарные скобки в поле "%"', p_item USING ERRCODE = '42601';
    END IF;
    RETURN array_to_string(v_out, ' ');
END
$fn$;

-- A whole field item (no parenthesis left open).
CREATE OR REPLACE FUNCTION silva.filter_expression(p_item text)
    RETURNS text
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
    SELECT silva.filter_field(p_item, 0)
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

-- A bound of "between": a value, or a column qualified by its alias (the
-- label ranges ask whether a number lies between two columns of a row).
CREATE OR REPLACE FUNCTION silva.filter_bound(p_value text)
    RETURNS text
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
DECLARE
    m text[] := regexp_match(btrim(coalesce(p_value, '')), '^([A-Za-z_][A-Za-z0-9_]*)\.([A-Za-z_][A-Za-z0-9_]*)$');
BEGIN
    IF m IS NULL THEN
        RETURN silva.filter_scalar(p_value);
    END IF;
    IF EXISTS (SELECT 1 FROM pg_get_keywords() k WHERE k.word IN (lower(m[1]), lower(m[2])) AND k.catcode IN ('R', 'T')) THEN
        RAISE EXCEPTION 'Фильтр: недопустимая граница диапазона "%"', p_value USING ERRCODE = '42501';
    END IF;
    RETURN quote_ident(lower(m[1])) || '.' || quote_ident(lower(m[2]));
END
$fn$;

-- The items of an "in" list (the text inside its parentheses) as SQL
-- values, or NULL when the text is not a plain list: items are quoted texts,
-- $$texts$$ or bare values without blanks, quotes or parentheses, separated
-- by commas.
CREATE OR REPLACE FUNCTION silva.filter_list_items(p_list text)
    RETURNS text[]
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
DECLARE
    v_rest  text := p_list;
    v_items text[] := '{}';
    m       text[];
BEGIN
    LOOP
        m := regexp_match(v_rest, '^\s*(''(?:[^'']|'''')*''|\$\$(?:(?!\$\$).)*\$\$|[^,''$\s()]+)\s*(,|$)', 's');
        IF m IS NULL THEN
            RETURN NULL;
        END IF;
        v_items := v_items || silva.filter_scalar(m[1]);
        v_rest := substr(v_rest, length((regexp_match(v_rest, '^(\s*(?:''(?:[^'']|'''')*''|\$\$(?:(?!\$\$).)*\$\$|[^,''$\s()]+)\s*(?:,|$))', 's'))[1]) + 1);
        EXIT WHEN m[2] = '';
    END LOOP;
    RETURN v_items;
END
$fn$;

-- How many parentheses at the end of a value close the field's expression:
-- the trailing ones the value itself did not open.
CREATE OR REPLACE FUNCTION silva.filter_value_closing(p_value text)
    RETURNS integer
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
DECLARE
    v text := rtrim(coalesce(p_value, ''));
    n integer := 0;
BEGIN
    WHILE right(v, 1) = ')'
          AND length(v) - length(replace(v, ')', '')) > length(v) - length(replace(v, '(', '')) LOOP
        v := rtrim(left(v, -1));
        n := n + 1;
    END LOOP;
    RETURN n;
END
$fn$;

-- The value of the departments list limited to a department's tree:
--     ANY(string_to_array((select * from department_tree_subject_get(113)), ',')::int[])
-- (the separator also in doubled quotes, the ids also quoted), rewritten as a
-- condition on the subtree of those ids, bound as integers. NULL for a value
-- of another form; any other text that begins like it is refused, so no other
-- SQL gets through this way.
CREATE OR REPLACE FUNCTION silva.filter_department_tree(p_value text)
    RETURNS text
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
DECLARE
    m     text[];
    v_ids integer[];
BEGIN
    IF coalesce(p_value, '') !~* '^\s*any\s*\(' THEN
        RETURN NULL;
    END IF;
    m := regexp_match(p_value,
        '^\s*any\s*\(\s*string_to_array\s*\(\s*\(\s*select\s+\*\s+from\s+'
        '(?:silva\.)?department_tree_subject_get\s*\(\s*(''{0,2})\s*([0-9]{1,9}(?:\s*,\s*[0-9]{1,9}){0,99})\s*\1\s*\)\s*\)'
        '\s*,\s*(''{1,2}),\3\s*\)\s*::\s*int(?:eger)?\s*\[\s*\]\s*\)\s*$', 'i');
    IF m IS NULL THEN
        RAISE EXCEPTION 'Фильтр: недопустимое значение "%"', left(p_value, 200) USING ERRCODE = '22023';
    END IF;
    v_ids := string_to_array(regexp_replace(m[2], '\s', '', 'g'), ',')::integer[];
    RETURN format('ANY (silva.department_subtree_ids(%L::integer[]))', v_ids::text);
END
$fn$;

-- The start and end row of a paging item, checked: whole numbers, the end
-- not before the start, a page of at most 100 000 rows, and the item last.
CREATE OR REPLACE FUNCTION silva.filter_page(p_end text, p_start text, p_last boolean)
    RETURNS integer[]
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
DECLARE
    c_max_page constant integer := 100000;
    v_start integer;
    v_end   integer;
BEGIN
    IF NOT p_last THEN
        RAISE EXCEPTION 'Фильтр: страница ("limit") задаётся последним условием' USING ERRCODE = '22023';
    END IF;
    IF coalesce(p_end, '') !~ '^\s*[0-9]{1,9}\s*$' OR coalesce(p_start, '') !~ '^\s*[0-9]{1,9}\s*$' THEN
        RAISE EXCEPTION 'Фильтр: границы страницы должны быть целыми числами' USING ERRCODE = '22023';
    END IF;
    v_start := btrim(p_start)::integer;
    v_end := btrim(p_end)::integer;
    IF v_end < v_start OR v_end - v_start > c_max_page THEN
        RAISE EXCEPTION 'Фильтр: неверные границы страницы (% - %)', v_start, v_end USING ERRCODE = '22023';
    END IF;
    RETURN ARRAY[v_start, v_end];
END
$fn$;

-- The condition of the three filter texts, ready to follow WHERE: "TRUE" for
-- empty texts, else each condition in parentheses joined by AND. The field
-- item is not put in parentheses: the client writes items such as
-- "(A.date_block >= current_date) or A.date_block" with "is" "NULL" and means
-- the operator to bind to the last column, as written.
--
-- Operators: =, <>, !=, >, <, >=, <=; like, ilike, not like, not ilike (a
-- text without % is found anywhere); in, not in (a list in parentheses or a
-- known sub-select); is, is not (NULL, TRUE, FALSE, UNKNOWN); between, not
-- between ("from AND to"); position (the value occurs in the field's text,
-- as the taxation units are searched); limit (the page, see filter_limit).
CREATE OR REPLACE FUNCTION silva.filter_where(p_fields text, p_values text, p_operators text)
    RETURNS text
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
DECLARE
    c_max_conditions constant integer := 64;
    c_max_text       constant integer := 20000;
    v_fields  text[];
    v_values  text[];
    v_ops     text[];
    v_parts   text[] := '{}';
    v_field   text;
    v_value   text;
    v_op      text;
    v_rhs     text;
    v_known   text;
    v_closing integer;
    v_items   text[];
    m         text[];
BEGIN
    IF coalesce(p_fields, '') = '' AND coalesce(p_values, '') = '' AND coalesce(p_operators, '') = '' THEN
        RETURN 'TRUE';
    END IF;
    IF length(p_fields) > c_max_text OR length(p_values) > c_max_text OR length(p_operators) > c_max_text THEN
        RAISE EXCEPTION 'Фильтр: слишком длинное условие' USING ERRCODE = '22023';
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
        v_value := v_values[i];
        IF length(v_value) > 4000 THEN
            RAISE EXCEPTION 'Фильтр: слишком длинное значение' USING ERRCODE = '22023';
        END IF;
        -- " is " and " not " arrive with blanks around them from some lists.
        v_op := lower(regexp_replace(btrim(v_ops[i]), '\s+', ' ', 'g'));
        v_closing := 0;

        IF v_op = '=' AND silva.filter_department_tree(v_value) IS NOT NULL THEN
            v_rhs := silva.filter_department_tree(v_value);
        ELSIF v_op IN ('=', '<>', '!=', '>', '<', '>=', '<=') THEN
            v_closing := silva.filter_value_closing(v_value);
            IF v_closing > 0 THEN
                v_value := rtrim(v_value);
                v_value := left(v_value, length(v_value) - v_closing);
            END IF;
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
            -- people expect of a search box. A backslash is searched for as
            -- it is, not taken as the escape of the pattern.
            v_rhs := replace(silva.filter_text(v_value), '\', '\\');
            IF position('%' IN v_rhs) = 0 THEN
                v_rhs := '%' || v_rhs || '%';
            END IF;
            v_rhs := quote_literal(v_rhs);
        ELSIF v_op = 'position' THEN
            v_rhs := silva.filter_scalar(v_value);
            IF v_rhs IN ('NULL', 'CURRENT_DATE', 'TRUE', 'FALSE') OR silva.filter_text(v_value) = '' THEN
                RAISE EXCEPTION 'Фильтр: операция "position" требует текста' USING ERRCODE = '22023';
            END IF;
        ELSIF v_op IN ('is', 'is not') THEN
            v_rhs := upper(regexp_replace(btrim(coalesce(v_value, '')), '\s+', ' ', 'g'));
            IF v_rhs NOT IN ('NULL', 'NOT NULL', 'TRUE', 'FALSE', 'UNKNOWN')
               OR (v_op = 'is not' AND v_rhs = 'NOT NULL') THEN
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
                v_items := silva.filter_list_items(m[1]);
                IF v_items IS NULL OR 'NULL' = ANY (v_items) OR cardinality(v_items) > 1000 THEN
                    RAISE EXCEPTION 'Фильтр: недопустимый список значений "%"', left(v_value, 200)
                        USING ERRCODE = '22023';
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
            v_rhs := silva.filter_bound(m[1]) || ' AND ' || silva.filter_bound(m[2]);
            IF v_rhs ~ '^NULL |AND NULL$' THEN
                RAISE EXCEPTION 'Фильтр: границы диапазона не могут быть NULL' USING ERRCODE = '22023';
            END IF;
        ELSIF v_op = 'limit' THEN
            -- The page of a paged list: not a condition, the list function
            -- reads it with silva.filter_limit.
            PERFORM silva.filter_page(v_fields[i], v_value, i = cardinality(v_fields));
            CONTINUE;
        ELSE
            RAISE EXCEPTION 'Фильтр: недопустимая операция "%"', v_ops[i] USING ERRCODE = '42501';
        END IF;

        v_field := CASE WHEN v_closing = 0 THEN silva.filter_known_field(v_fields[i]) END;
        IF v_field IS NULL THEN
            v_field := silva.filter_field(v_fields[i], v_closing);
        END IF;
        IF v_op = 'position' THEN
            v_parts := v_parts || format('(pg_catalog.strpos((%s)::text, %s) > 0)', v_field, v_rhs);
        ELSIF v_op = 'is' AND v_rhs = 'NOT NULL' THEN
            v_parts := v_parts || format('(%s IS NOT NULL)', v_field);
        ELSE
            v_parts := v_parts || format('(%s %s %s%s)', v_field, upper(v_op), v_rhs, repeat(')', v_closing));
        END IF;
    END LOOP;
    IF cardinality(v_parts) = 0 THEN
        RETURN 'TRUE';
    END IF;
    RETURN array_to_string(v_parts, ' AND ');
END
$fn$;

-- The paging item of a list (field: the end row, value: the start row,
-- operation "limit"; always the last item) as LIMIT and OFFSET, or an empty
-- text when the list sent none. The list function appends it after its
-- ORDER BY.
CREATE OR REPLACE FUNCTION silva.filter_limit(p_fields text, p_values text, p_operators text)
    RETURNS text
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
DECLARE
    v_fields text[] := string_to_array(coalesce(p_fields, ''), '~');
    v_values text[] := string_to_array(coalesce(p_values, ''), '~');
    v_ops    text[] := string_to_array(coalesce(p_operators, ''), '~');
    n        integer := cardinality(v_ops);
    v_page   integer[];
BEGIN
    IF n = 0 OR lower(btrim(v_ops[n])) <> 'limit' OR cardinality(v_fields) <> n OR cardinality(v_values) <> n THEN
        RETURN '';
    END IF;
    v_page := silva.filter_page(v_fields[n], v_values[n], true);
    RETURN format(' LIMIT %s OFFSET %s', v_page[2] - v_page[1], v_page[1]);
END
$fn$;

-- The text of an error that a filter caused when its list ran, in the user's
-- words, with PostgreSQL's own text after it for the support.
CREATE OR REPLACE FUNCTION silva.filter_error(p_state text, p_message text)
    RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = pg_catalog, pg_temp
AS $fn$
    SELECT 'Фильтр: ' || CASE
               WHEN p_state IN ('42703', '42P01') THEN 'в списке нет такого поля'
               WHEN p_state IN ('22P02', '22007', '22008') THEN 'значение не подходит к полю'
               ELSE 'операция не подходит к типу поля'
           END || ' (' || coalesce(p_message, '') || ')'
$fn$;

RESET ROLE;
