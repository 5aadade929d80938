-- Reference data of the field: species, assortments, measures, kinds of
-- documents, banks and units, and the reference books of the generic editor
-- with their descriptions, under "Справочники". Every book is logged. Rows
-- that exist are left alone.
SET ROLE silva_owner;

-- Kinds of storages under the identifiers the client knows (the prefixes of
-- generated names). storage_code 1: storages at cutting areas that belong to
-- a wood document; 2: all others.
INSERT INTO silva.storage_types (storage_type_id, full_name, short_name, storage_code) VALUES
    (0, 'Фактический лесосечный склад (погрузочная площадка на лесосеке)', 'ФЛС', '1'),
    (1, 'Фактический верхний склад у лесовозной дороги', 'ФВС', '1'),
    (2, 'Промежуточный лесной склад', 'ПЛС', '2'),
    (3, 'Склад цеха деревообработки', 'ЦДО', '2'),
    (4, 'Склад лесопункта', 'ЛП', '2'),
    (7, 'Склад организации (лесоторговая база)', 'СО', '2'),
    (8, 'Фактический нижний склад', 'ФНС', '2'),
    (11, 'Склад на месте поломки транспортного средства', 'Поломка ТС', '2'),
    (12, 'Склад по документу основания', 'Склад по документу', '2')
ON CONFLICT (storage_type_id) DO NOTHING;

-- Groups first, then species under them.
INSERT INTO silva.wood_group_types (wood_group_type_id, parent_id, full_name, short_name) VALUES
    (1, NULL, 'Хвойные породы', 'Хвойные'),
    (2, NULL, 'Твердолиственные породы', 'Твердолиственные'),
    (3, NULL, 'Мягколиственные породы', 'Мягколиственные'),
    (11, 1, 'Сосна обыкновенная', 'Сосна'),
    (12, 1, 'Ель европейская', 'Ель'),
    (13, 1, 'Лиственница европейская', 'Лиственница'),
    (14, 1, 'Сосна кедровая сибирская', 'Кедр'),
    (15, 1, 'Пихта белая', 'Пихта'),
    (21, 2, 'Дуб черешчатый', 'Дуб'),
    (22, 2, 'Ясень обыкновенный', 'Ясень'),
    (23, 2, 'Клён остролистный', 'Клён'),
    (24, 2, 'Граб обыкновенный', 'Граб'),
    (25, 2, 'Вяз гладкий', 'Вяз'),
    (31, 3, 'Берёза повислая', 'Берёза'),
    (32, 3, 'Осина', 'Осина'),
    (33, 3, 'Ольха чёрная', 'Ольха чёрная'),
    (34, 3, 'Ольха серая', 'Ольха серая'),
    (35, 3, 'Липа мелколистная', 'Липа'),
    (36, 3, 'Берёза пушистая', 'Берёза пушистая'),
    (37, 3, 'Тополь', 'Тополь'),
    (38, 3, 'Ива древовидная', 'Ива')
ON CONFLICT (wood_group_type_id) DO NOTHING;

-- Codes of the species and groups (kept when someone has set them).
UPDATE silva.wood_group_types g
   SET code = v.code, piece_method = v.piece
  FROM (VALUES (1, '1', false), (2, '2', false), (3, '3', false),
               (11, '11', true), (12, '12', true), (13, '13', true), (14, '14', true), (15, '15', true),
               (21, '21', true), (22, '22', true), (23, '23', false), (24, '24', false), (25, '25', false),
               (31, '31', false), (32, '32', false), (33, '33', false), (34, '34', false), (35, '35', false),
               (36, '36', false), (37, '37', false), (38, '38', false)) AS v(id, code, piece)
 WHERE g.wood_group_type_id = v.id AND g.code IS NULL;

INSERT INTO silva.wood_product_categories (wood_product_category_id, full_name, short_name) VALUES
    (1, 'Деловая древесина', 'Деловая'),
    (2, 'Дровяная древесина', 'Дрова'),
    (3, 'Древесное топливо (щепа, отходы)', 'Топливо'),
    (4, 'Хлысты', 'Хлысты')
ON CONFLICT (wood_product_category_id) DO NOTHING;

-- 1: logs counted piece by piece (diameter and tag of each); 2: by diameter
-- groups; 3: whips. The card dialogs show their editors by these numbers.
INSERT INTO silva.determining_volume_metods (determining_volume_metod_id, full_name, short_name) VALUES
    (1, 'По таблицам объёмов круглых лесоматериалов (поштучно)', 'Поштучно'),
    (2, 'По группам диаметров (групповой способ)', 'По группам диаметров'),
    (3, 'По таблицам объёмов хлыстов', 'Хлыстами'),
    (4, 'По складочной мере с коэффициентом полнодревесности', 'Складочная мера'),
    (5, 'По массе с переводным коэффициентом', 'По массе')
ON CONFLICT (determining_volume_metod_id) DO NOTHING;

-- industr_fire: 1 firewood and fuel (no diameter group), 2 industrial wood,
-- 3 whips (kept out of the nomenclature).
INSERT INTO silva.wood_classes (wood_class_id, full_name, short_name, lenght_min, lenght_max, sort_onoff,
                                industr_fire, determining_volume_metod_id, wood_product_category_id) VALUES
    (1, 'Пиловочник', 'Пиловочник', 3.00, 6.50, true, 2, 1, 1),
    (2, 'Фанерный кряж', 'Фанкряж', 1.30, 5.00, true, 2, 1, 1),
    (3, 'Балансы', 'Балансы', 1.00, 6.50, true, 2, 2, 1),
    (4, 'Строительное бревно', 'Стройлес', 3.00, 6.50, true, 2, 1, 1),
    (5, 'Рудничная стойка', 'Рудстойка', 0.50, 4.50, true, 2, 2, 1),
    (6, 'Технологическое сырьё', 'Техсырьё', 1.00, 6.50, false, 2, 4, 1),
    (7, 'Дрова топливные', 'Дрова', 0.25, 6.50, false, 1, 4, 2),
    (8, 'Щепа топливная', 'Щепа', NULL, NULL, false, 1, 5, 3),
    (9, 'Хлысты деревьев', 'Хлысты', 6.50, 40.00, false, 3, 3, 4),
    (10, 'Шпальный кряж', 'Шпальник', 2.75, 5.50, true, 2, 1, 1),
    (11, 'Тарный кряж', 'Тарник', 1.00, 6.50, true, 2, 2, 1),
    (12, 'Спичечный кряж', 'Спичкряж', 1.30, 6.50, true, 2, 1, 1)
ON CONFLICT (wood_class_id) DO NOTHING;

-- Diameters in even centimetres, 6 to 80.
INSERT INTO silva.wood_diams (wood_diam_id, full_name, short_name, value_diam)
SELECT d / 2 - 2, d || ' см', d::text, d FROM generate_series(6, 80, 2) AS d
ON CONFLICT (wood_diam_id) DO NOTHING;

-- The grading of round wood by the diameter of the top end.
INSERT INTO silva.wooddiam_groups (wooddiam_group_id, full_name, short_name, diam_min, diam_max) VALUES
    (1, 'Мелкая древесина (6–13 см)', 'Мелкая', 6, 13),
    (2, 'Средняя древесина (14–24 см)', 'Средняя', 14, 24),
    (3, 'Крупная древесина (26 см и более)', 'Крупная', 26, NULL),
    (7, 'Без учёта диаметра', 'Без диаметра', NULL, NULL)
ON CONFLICT (wooddiam_group_id) DO NOTHING;

INSERT INTO silva.lengths (length_id, short_name, length_value) VALUES
    (1, '1,0 м', 1.00), (2, '2,0 м', 2.00), (3, '2,5 м', 2.50), (4, '3,0 м', 3.00), (5, '3,5 м', 3.50),
    (6, '4,0 м', 4.00), (7, '4,5 м', 4.50), (8, '5,0 м', 5.00), (9, '5,5 м', 5.50), (10, '6,0 м', 6.00),
    (11, '1,5 м', 1.50), (12, '6,5 м', 6.50), (13, '2,75 м', 2.75), (14, '0,5 м', 0.50)
ON CONFLICT (length_id) DO NOTHING;

INSERT INTO silva.wood_sorts (wood_sort_id, full_name, short_name, type_standard) VALUES
    (1, 'Первый сорт', '1', 'ГОСТ'),
    (2, 'Второй сорт', '2', 'ГОСТ'),
    (3, 'Третий сорт', '3', 'ГОСТ'),
    (4, 'Четвёртый сорт', '4', 'ГОСТ'),
    (5, 'Класс качества A', 'A', 'EN'),
    (6, 'Класс качества B', 'B', 'EN'),
    (7, 'Класс качества C', 'C', 'EN'),
    (8, 'Класс качества D', 'D', 'EN')
ON CONFLICT (wood_sort_id) DO NOTHING;

INSERT INTO silva.wood_whip_classes (wood_whip_class_id, full_name, short_name) VALUES
    (1, 'Крупные хлысты', 'Крупные'),
    (2, 'Средние хлысты', 'Средние'),
    (3, 'Мелкие хлысты', 'Мелкие')
ON CONFLICT (wood_whip_class_id) DO NOTHING;

INSERT INTO silva.felling_types (felling_type_id, parent_id, full_name, short_name) VALUES
    (1, NULL, 'Рубки главного пользования', 'Главного пользования'),
    (2, NULL, 'Рубки ухода за лесом', 'Рубки ухода'),
    (3, NULL, 'Санитарные рубки', 'Санитарные'),
    (4, NULL, 'Прочие рубки', 'Прочие'),
    (11, 1, 'Сплошнолесосечная рубка', 'Сплошная'),
    (12, 1, 'Постепенная рубка', 'Постепенная'),
    (13, 1, 'Выборочная рубка', 'Выборочная'),
    (21, 2, 'Осветление', 'Осветление'),
    (22, 2, 'Прочистка', 'Прочистка'),
    (23, 2, 'Прореживание', 'Прореживание'),
    (24, 2, 'Проходная рубка', 'Проходная'),
    (31, 3, 'Сплошная санитарная рубка', 'Сплошная санитарная'),
    (32, 3, 'Выборочная санитарная рубка', 'Выборочная санитарная'),
    (41, 4, 'Расчистка просек и трасс', 'Расчистка'),
    (42, 4, 'Уборка захламлённости', 'Уборка захламлённости')
ON CONFLICT (felling_type_id) DO NOTHING;

UPDATE silva.felling_types SET code = felling_type_id::text WHERE code IS NULL;
-- Retired since the forest code of 2016: kept for the old documents.
INSERT INTO silva.felling_types (felling_type_id, parent_id, full_name, short_name, code, date_off) VALUES
    (43, 4, 'Лесовосстановительная рубка', 'Лесовосстановительная', '43', DATE '2016-01-01')
ON CONFLICT (felling_type_id) DO NOTHING;

-- Type 2 is the document issued to a private person (the storages of its
-- cutting areas are the "Ордер" storages of the lists).
INSERT INTO silva.wooddoc_types (wooddoc_type_id, full_name, short_name) VALUES
    (1, 'Лесорубочный билет', 'ЛРБ'),
    (2, 'Ордер на заготовку древесины гражданином', 'Ордер'),
    (3, 'Лесной билет', 'Лесной билет')
ON CONFLICT (wooddoc_type_id) DO NOTHING;

INSERT INTO silva.wooddoc_types_permit (wooddoc_type_permit_id, full_name, short_name) VALUES
    (1, 'Заготовка древесины', 'Заготовка'),
    (2, 'Заготовка древесины для собственных нужд', 'Собственные нужды'),
    (3, 'Рубки ухода и санитарные рубки', 'Уход и санитарные')
ON CONFLICT (wooddoc_type_permit_id) DO NOTHING;

INSERT INTO silva.activity_kinds (activity_kind_id, full_name, short_name) VALUES
    (1, 'Заготовка древесины', 'Заготовка'),
    (2, 'Вывозка древесины', 'Вывозка'),
    (3, 'Переработка древесины', 'Переработка'),
    (4, 'Реализация лесопродукции', 'Реализация')
ON CONFLICT (activity_kind_id) DO NOTHING;

INSERT INTO silva.doc_storage_type_activity (doc_storage_type_activity_id, full_name, short_name) VALUES
    (1, 'Поступление на склад', 'Приход'),
    (2, 'Отпуск со склада', 'Расход'),
    (3, 'Перемещение между складами', 'Перемещение'),
    (4, 'Переработка', 'Переработка'),
    (5, 'Инвентаризация', 'Инвентаризация')
ON CONFLICT (doc_storage_type_activity_id) DO NOTHING;

-- The cards keep their behaviour by code_doc_storage; the key is the code's
-- number. Only 011 and 012 are made in the document card, the others come
-- from the movements of wood and are opened there for viewing and correction.
INSERT INTO silva.doc_storage_types (doc_storage_type_id, full_name, short_name, code_doc_storage) VALUES
    (2, 'Корректировка остатков склада', 'Корректировка', '002'),
    (3, 'Акт приёмки заготовленной древесины', 'Акт приёмки', '003'),
    (4, 'Вывозка древесины с лесосеки', 'Вывозка', '004'),
    (5, 'Перемещение между складами', 'Перемещение', '005'),
    (6, 'Отгрузка покупателю по ТТН', 'Отгрузка (ТТН)', '006'),
    (7, 'Пересортировка лесоматериалов', 'Пересортировка', '007'),
    (8, 'Акт списания древесины', 'Списание', '008'),
    (9, 'Вывозка на переработку', 'На переработку', '009'),
    (10, 'Акт инвентаризации', 'Инвентаризация', '010'),
    (11, 'Акт переработки (выпуск продукции)', 'Переработка', '011'),
    (12, 'Акт раскряжёвки хлыстов', 'Раскряжёвка', '012'),
    (19, 'Остатки на начало учёта', 'Начальные остатки', '019')
ON CONFLICT (doc_storage_type_id) DO NOTHING;

-- 0 is a cancelled document: the lists colour and filter by it.
INSERT INTO silva.doc_storage_statuses (doc_storage_status_id, full_name, short_name) VALUES
    (0, 'Аннулирован', 'Аннулирован'),
    (1, 'Черновик', 'Черновик'),
    (2, 'Проведён', 'Проведён'),
    (3, 'Принят получателем', 'Принят')
ON CONFLICT (doc_storage_status_id) DO NOTHING;

INSERT INTO silva.basis_document_types (basis_document_type_id, full_name, short_name, external_code) VALUES
    (1, 'Договор купли-продажи', 'Договор', 'DOG'),
    (2, 'Биржевой договор', 'Биржевой договор', 'BTS'),
    (3, 'Лесорубочный билет', 'ЛРБ', 'LRB'),
    (4, 'Распоряжение вышестоящей организации', 'Распоряжение', 'RSP')
ON CONFLICT (basis_document_type_id) DO NOTHING;

INSERT INTO silva.application_types (application_type_id, full_name, short_name) VALUES
    (1, 'Настольное приложение', 'Настольное'),
    (2, 'Мобильное приложение', 'Мобильное'),
    (3, 'Личный кабинет', 'Кабинет')
ON CONFLICT (application_type_id) DO NOTHING;

INSERT INTO silva.banks (bank_id, full_name, short_name, bic, address) VALUES
    (1, 'ОАО "Сберегательный банк Беларусбанк"', 'Беларусбанк', 'AKBBBY2X', 'г. Минск, пр. Дзержинского, 18'),
    (2, 'ОАО "Белагропромбанк"', 'Белагропромбанк', 'BAPBBY2X', 'г. Минск, пр. Жукова, 3'),
    (3, 'ОАО "Белинвестбанк"', 'Белинвестбанк', 'BLBBBY2X', 'г. Минск, пр. Победителей, 29'),
    (4, 'ОАО "Приорбанк"', 'Приорбанк', 'PJCBBY2X', 'г. Минск, ул. Веры Хоружей, 31А')
ON CONFLICT (bank_id) DO NOTHING;

INSERT INTO silva.units (unit_id, full_name, short_name, code) VALUES
    (1, 'Кубический метр', 'м3', '113'),
    (2, 'Складочный кубический метр', 'скл. м3', '114'),
    (3, 'Штука', 'шт', '796'),
    (4, 'Тонна', 'т', '168'),
    (5, 'Погонный метр', 'пог. м', '018')
ON CONFLICT (unit_id) DO NOTHING;

-- Generic reference books: each is opened by the reference-book window with
-- its own description (the table it edits, its key and fields).
INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (911, 904, 'frmWoodSorts', 'TfmSprav', 'Сорта',
     '<sprav id="911" category="Справочники" name="Сорта" tablename="wood_sorts" keyfield="wood_sort_id" listfield="short_name" namesys="frmWoodSorts" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="wood_sort_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="full_name" datatype="ftString" sort="asc" title="Наименование" size="250" width="250" readonly="false" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="150" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="4" name="type_standard" datatype="ftString" sort="" title="Стандарт" size="10" width="80" readonly="false" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 400),
    (912, 904, 'frmLengths', 'TfmSprav', 'Длины',
     '<sprav id="912" category="Справочники" name="Длины" tablename="lengths" keyfield="length_id" listfield="short_name" namesys="frmLengths" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="length_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="short_name" datatype="ftString" sort="asc" title="Наименование" size="100" width="150" readonly="false" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="length_value" datatype="ftFloat" sort="" title="Длина, м" size="0" width="90" readonly="false" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 401),
    (913, 904, 'frmWoodDiamGroups', 'TfmSprav', 'Группы диаметров',
     '<sprav id="913" category="Справочники" name="Группы диаметров" tablename="wooddiam_groups" keyfield="wooddiam_group_id" listfield="short_name" namesys="frmWoodDiamGroups" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="wooddiam_group_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="full_name" datatype="ftString" sort="asc" title="Наименование" size="250" width="250" readonly="false" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="150" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="4" name="diam_min" datatype="ftFloat" sort="" title="Диаметр от, см" size="0" width="100" readonly="false" visible="true" genparam="true" group="false"/>'
     '<field orderid="5" name="diam_max" datatype="ftFloat" sort="" title="Диаметр до, см" size="0" width="100" readonly="false" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 402),
    (914, 904, 'frmWoodProductCategories', 'TfmSprav', 'Категории продукции',
     '<sprav id="914" category="Справочники" name="Категории продукции" tablename="wood_product_categories" keyfield="wood_product_category_id" listfield="short_name" namesys="frmWoodProductCategories" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="wood_product_category_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="full_name" datatype="ftString" sort="asc" title="Наименование" size="250" width="250" readonly="false" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="150" readonly="false" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 403),
    (915, 904, 'frmDeterminingVolumeMetods', 'TfmSprav', 'Методы определения объёма',
     '<sprav id="915" category="Справочники" name="Методы определения объёма" tablename="determining_volume_metods" keyfield="determining_volume_metod_id" listfield="short_name" namesys="frmDeterminingVolumeMetods" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="determining_volume_metod_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="full_name" datatype="ftString" sort="asc" title="Наименование" size="250" width="250" readonly="false" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="150" readonly="false" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 404),
    (916, 904, 'frmWoodWhipClasses', 'TfmSprav', 'Разряды хлыстов',
     '<sprav id="916" category="Справочники" name="Разряды хлыстов" tablename="wood_whip_classes" keyfield="wood_whip_class_id" listfield="short_name" namesys="frmWoodWhipClasses" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="wood_whip_class_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="full_name" datatype="ftString" sort="asc" title="Наименование" size="250" width="250" readonly="false" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="150" readonly="false" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 405),
    (917, 904, 'frmApplicationTypes', 'TfmSprav', 'Типы приложений',
     '<sprav id="917" category="Справочники" name="Типы приложений" tablename="application_types" keyfield="application_type_id" listfield="short_name" namesys="frmApplicationTypes" multiselect="false">'
     '<fields-list>'
     '<field orderid="1" name="application_type_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>'
     '<field orderid="2" name="full_name" datatype="ftString" sort="asc" title="Наименование" size="250" width="250" readonly="false" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>'
     '<field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="150" readonly="false" visible="true" genparam="true" group="false"/>'
     '</fields-list></sprav>', 406)
ON CONFLICT DO NOTHING;

-- The books, each a form of class TfmSprav whose description names its
-- table. The generic functions write only tables named so.
INSERT INTO silva.appforms (appform_id, parent_id, form_name, form_class, caption, form_xml, sort_order) VALUES
    (961, NULL, 'frmBank', 'TfmSprav', 'Банки',
     '<sprav id="961" category="Справочники" name="Банки" tablename="silva.banks" keyfield="bank_id" listfield="short_name" namesys="frmBank" multiselect="false"><fields-list><field orderid="1" name="bank_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/><field orderid="4" name="bic" datatype="ftString" sort="" title="БИК" size="11" width="110" readonly="False" visible="True" genparam="true" group="False"/><field orderid="5" name="address" datatype="ftString" sort="" title="Адрес" size="250" width="250" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 961),
    (962, NULL, 'frmUnits', 'TfmSprav', 'Единицы измерения',
     '<sprav id="962" category="Справочники" name="Единицы измерения" tablename="silva.units" keyfield="unit_id" listfield="short_name" namesys="frmUnits" multiselect="false"><fields-list><field orderid="1" name="unit_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/><field orderid="4" name="code" datatype="ftString" sort="" title="Код ОКЕИ" size="10" width="90" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 962),
    (963, NULL, 'frmBasisDocumentTypes', 'TfmSprav', 'Типы документов-оснований',
     '<sprav id="963" category="Справочники" name="Типы документов-оснований" tablename="silva.basis_document_types" keyfield="basis_document_type_id" listfield="short_name" namesys="frmBasisDocumentTypes" multiselect="false"><fields-list><field orderid="1" name="basis_document_type_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/><field orderid="4" name="external_code" datatype="ftString" sort="" title="Внешний код" size="20" width="100" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 963),
    (964, NULL, 'frmStorageTypes', 'TfmSprav', 'Типы складов',
     '<sprav id="964" category="Справочники" name="Типы складов" tablename="silva.storage_types" keyfield="storage_type_id" listfield="short_name" namesys="frmStorageTypes" multiselect="false"><fields-list><field orderid="1" name="storage_type_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/><field orderid="4" name="storage_code" datatype="ftString" sort="" title="Код типа" size="10" width="90" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 964),
    (968, NULL, 'frmDocStorageTypes', 'TfmSprav', 'Типы складских документов',
     '<sprav id="968" category="Справочники" name="Типы складских документов" tablename="silva.doc_storage_types" keyfield="doc_storage_type_id" listfield="short_name" namesys="frmDocStorageTypes" multiselect="false"><fields-list><field orderid="1" name="doc_storage_type_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/><field orderid="4" name="code_doc_storage" datatype="ftString" sort="" title="Код" size="3" width="60" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 968),
    (969, NULL, 'frmDocStorageTypeActivity', 'TfmSprav', 'Виды деятельности по складским документам',
     '<sprav id="969" category="Справочники" name="Виды деятельности по складским документам" tablename="silva.doc_storage_type_activity" keyfield="doc_storage_type_activity_id" listfield="short_name" namesys="frmDocStorageTypeActivity" multiselect="false"><fields-list><field orderid="1" name="doc_storage_type_activity_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 969),
    (970, NULL, 'frmActivityKinds', 'TfmSprav', 'Виды деятельности',
     '<sprav id="970" category="Справочники" name="Виды деятельности" tablename="silva.activity_kinds" keyfield="activity_kind_id" listfield="short_name" namesys="frmActivityKinds" multiselect="false"><fields-list><field orderid="1" name="activity_kind_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 970),
    (971, NULL, 'frmWoodDiams', 'TfmSprav', 'Диаметры',
     '<sprav id="971" category="Справочники" name="Диаметры" tablename="silva.wood_diams" keyfield="wood_diam_id" listfield="short_name" namesys="frmWoodDiams" multiselect="false"><fields-list><field orderid="1" name="wood_diam_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/><field orderid="4" name="value_diam" datatype="ftFloat" sort="" title="Диаметр, см" size="0" width="90" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 971),
    (972, NULL, 'frmWoodClasses', 'TfmSprav', 'Сортименты',
     '<sprav id="972" category="Справочники" name="Сортименты" tablename="silva.wood_classes" keyfield="wood_class_id" listfield="short_name" namesys="frmWoodClasses" multiselect="false"><fields-list><field orderid="1" name="wood_class_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="260" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="140" readonly="False" visible="True" genparam="true" group="False"/><field orderid="4" name="lenght_min" datatype="ftFloat" sort="" title="Длина от, м" size="0" width="80" readonly="False" visible="True" genparam="true" group="False"/><field orderid="5" name="lenght_max" datatype="ftFloat" sort="" title="Длина до, м" size="0" width="80" readonly="False" visible="True" genparam="true" group="False"/><field orderid="6" name="sort_onoff" datatype="ftBoolean" sort="" title="Учёт по сортам" size="0" width="90" readonly="False" visible="True" genparam="true" group="False"/><field orderid="7" name="determining_volume_metod_id" datatype="ftInteger" sort="" title="Метод определения объёма" size="0" width="200" readonly="False" visible="True" genparam="true" group="False" propertyedit="TcxImageComboBoxProperties" listsource="v_determining_volume_metods" listkey="determining_volume_metod_id" listfield="short_name"/><field orderid="8" name="wood_product_category_id" datatype="ftInteger" sort="" title="Категория продукции" size="0" width="200" readonly="False" visible="True" genparam="true" group="False" propertyedit="TcxImageComboBoxProperties" listsource="v_wood_product_categories" listkey="wood_product_category_id" listfield="short_name"/></fields-list></sprav>', 972),
    (973, NULL, 'frmWooddocTypes', 'TfmSprav', 'Виды лесорубочных документов',
     '<sprav id="973" category="Справочники" name="Виды лесорубочных документов" tablename="silva.wooddoc_types" keyfield="wooddoc_type_id" listfield="short_name" namesys="frmWooddocTypes" multiselect="false"><fields-list><field orderid="1" name="wooddoc_type_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="True" visible="True" genparam="false" group="False"/><field orderid="2" name="full_name" datatype="ftString" sort="0" title="Полное наименование" size="250" width="300" readonly="False" visible="True" genparam="true" group="False"/><field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="160" readonly="False" visible="True" genparam="true" group="False"/></fields-list></sprav>', 973)
ON CONFLICT DO NOTHING;

-- The administrator edits the books; the clerk reads them and edits units
-- and banks.
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT f.appform_id, r.role_id, CASE WHEN r.role_id = 1 THEN '1,2,4,5,6' ELSE '5' END
  FROM silva.appforms f
 CROSS JOIN (VALUES (1), (2)) AS r(role_id)
 WHERE f.appform_id BETWEEN 911 AND 917
   AND EXISTS (SELECT 1 FROM silva.roles x WHERE x.role_id = r.role_id)
ON CONFLICT (appform_id, role_id) DO NOTHING;
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT f.appform_id, 1, '1,2,4,5,6'
  FROM silva.appforms f
 WHERE f.appform_id BETWEEN 960 AND 973
   AND EXISTS (SELECT 1 FROM silva.roles r WHERE r.role_id = 1)
ON CONFLICT (appform_id, role_id) DO NOTHING;
INSERT INTO silva.appforms_roles (appform_id, role_id, permissions)
SELECT f.appform_id, 2, CASE WHEN f.form_name IN ('frmBank', 'frmUnits') THEN '1,2,5' ELSE '5' END
  FROM silva.appforms f
 WHERE f.appform_id BETWEEN 960 AND 973
   AND EXISTS (SELECT 1 FROM silva.roles r WHERE r.role_id = 2)
ON CONFLICT (appform_id, role_id) DO NOTHING;

-- The books go into the references group when the menu has it.
UPDATE silva.appforms f
   SET parent_id = g.appform_id
  FROM silva.appforms g
 WHERE f.appform_id BETWEEN 960 AND 973
   AND f.parent_id IS NULL
   AND g.form_name = 'grpReferences'
   AND btrim(g.form_class) = '';

-- Every reference book of the generic editor is logged, under the next
-- free keys.
INSERT INTO silva.logobjects (logobject_id, logobject_name, logobject_key, logobject_view, isenabled, isuserights,
                              accounting_period_id, logobject_comment)
SELECT (SELECT coalesce(max(o.logobject_id), 0) FROM silva.logobjects o) + row_number() OVER (ORDER BY b.appform_id),
       'silva.' || b.table_name, b.key_field, 'vl_' || b.table_name, true, false, 2, b.caption
  FROM (SELECT DISTINCT ON (table_name) * FROM silva.sprav_books ORDER BY table_name, appform_id) b
 WHERE to_regclass('silva.' || b.table_name) IS NOT NULL
   AND b.key_field IS NOT NULL
   AND NOT EXISTS (SELECT 1 FROM silva.logobjects o WHERE o.logobject_name = 'silva.' || b.table_name)
ORDER BY b.appform_id;

SELECT silva.historylog_attach(b.table_name)
  FROM silva.sprav_books b
  JOIN silva.logobjects o ON o.logobject_name = 'silva.' || b.table_name
 WHERE to_regclass(o.logobject_name) IS NOT NULL;

-- Explicit keys above: move the sequences past them.
DO $$
DECLARE
    t record;
    m bigint;
BEGIN
    FOR t IN SELECT * FROM (VALUES ('silva.storage_types', 'storage_type_id'),
                                   ('silva.wood_group_types', 'wood_group_type_id'),
                                   ('silva.wood_product_categories', 'wood_product_category_id'),
                                   ('silva.determining_volume_metods', 'determining_volume_metod_id'),
                                   ('silva.wood_classes', 'wood_class_id'), ('silva.wood_diams', 'wood_diam_id'),
                                   ('silva.wooddiam_groups', 'wooddiam_group_id'), ('silva.lengths', 'length_id'),
                                   ('silva.wood_sorts', 'wood_sort_id'), ('silva.wood_whip_classes', 'wood_whip_class_id'),
                                   ('silva.felling_types', 'felling_type_id'), ('silva.wooddoc_types', 'wooddoc_type_id'),
                                   ('silva.wooddoc_types_permit', 'wooddoc_type_permit_id'),
                                   ('silva.activity_kinds', 'activity_kind_id'),
                                   ('silva.doc_storage_type_activity', 'doc_storage_type_activity_id'),
                                   ('silva.doc_storage_types', 'doc_storage_type_id'),
                                   ('silva.doc_storage_statuses', 'doc_storage_status_id'),
                                   ('silva.basis_document_types', 'basis_document_type_id'),
                                   ('silva.application_types', 'application_type_id'),
                                   ('silva.banks', 'bank_id'), ('silva.units', 'unit_id'),
                                   ('silva.appforms', 'appform_id'))
                          AS v(name, key)
    LOOP
        EXECUTE format('SELECT max(%I) FROM %s', t.key, t.name) INTO m;
        PERFORM setval(pg_get_serial_sequence(t.name, t.key), greatest(coalesce(m, 1), 1));
    END LOOP;
END
$$;

RESET ROLE;
