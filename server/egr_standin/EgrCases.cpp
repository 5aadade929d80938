#include "EgrCases.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace egr {
namespace {

using nlohmann::json;

// The aggregate initializers in find_entity fill these fields by position, so reordering fields
// shifts every record's values into the wrong keys.
struct Entity {
    std::int64_t ngrn;
    const char* vnaim; // a legal entity's full name, or null
    const char* vn;
    const char* vfio; // an entrepreneur's name, or null
    int nksost;       // 1 active
    const char* vtels;
    const char* vnstranp;
    std::int64_t nindex;
    const char* vntnpk;
    const char* vnp;
    const char* vntulk;
    const char* vulitsa;
    const char* vdom; // null: no house, building or premises in the address
    const char* vkorp;
    const char* vntpomk;
    const char* vpom;
};

// A null pointer cannot be made into a JSON string, so each nullable field goes through here.
json text_or_null(const char* text) {
    return text ? json(text) : json(nullptr);
}

// The state name follows nksost: 1 gives "Действующий", any other value (2 for the blocked record)
// gives "Ликвидирован". dfrom is one fixed value for every entity.
json short_info(const Entity& e) {
    return json::array(
        {{{"ngrn", e.ngrn},
          {"vnaim", text_or_null(e.vnaim)},
          {"vn", text_or_null(e.vn)},
          {"vfio", text_or_null(e.vfio)},
          {"dfrom", "2015-03-12"},
          {"nsi00219",
           {{"nksost", e.nksost}, {"vnsostk", e.nksost == 1 ? "Действующий" : "Ликвидирован"}}}}});
}

// The classifier codes are the same for every entity; only the names taken from the record vary.
json addresses(const Entity& e) {
    return json::array({{{"ngrn", e.ngrn},
                         {"vtels", text_or_null(e.vtels)},
                         {"nindex", e.nindex},
                         {"vnp", text_or_null(e.vnp)},
                         {"vulitsa", text_or_null(e.vulitsa)},
                         {"vdom", text_or_null(e.vdom)},
                         {"vkorp", text_or_null(e.vkorp)},
                         {"vpom", text_or_null(e.vpom)},
                         {"nsi00201", {{"nkstrana", 112}, {"vnstranp", text_or_null(e.vnstranp)}}},
                         {"nsi00239", {{"nktnp", 1}, {"vntnpk", text_or_null(e.vntnpk)}}},
                         {"nsi00226", {{"nktul", 1}, {"vntulk", text_or_null(e.vntulk)}}},
                         {"nsi00227", {{"nktpom", 1}, {"vntpomk", text_or_null(e.vntpomk)}}}}});
}

// The records are function-local statics, built once, so the returned pointers stay valid after
// the call.
const Entity* find_entity(const std::string& unp) {
    static const Entity legal{190000001,
                              "Общество с ограниченной ответственностью \"Лесная звезда\"",
                              "ООО \"Лесная звезда\"",
                              nullptr,
                              1,
                              "+375 17 388-10-01",
                              "Беларусь",
                              220070,
                              "г.",
                              "Минск",
                              "ул.",
                              "Солтыса",
                              "187",
                              "2",
                              "офис",
                              "5"};
    // An entrepreneur has no organisation name: vnaim and vn are null and the name is in vfio.
    static const Entity entrepreneur{190000002,  nullptr,
                                     nullptr,    "Лесницкий Андрей Михайлович",
                                     1,          "+375 29 611-22-33",
                                     "Беларусь", 211501,
                                     "г.п.",     "Борки",
                                     "ул.",      "Садовая",
                                     "7",        nullptr,
                                     nullptr,    nullptr};
    // nksost 2 makes this the inactive case in short_info.
    static const Entity blocked{190000003,
                                "Частное унитарное предприятие \"Сухостой\"",
                                "ЧУП \"Сухостой\"",
                                nullptr,
                                2,
                                "+375 212 00-00-03",
                                "Беларусь",
                                210001,
                                "г.",
                                "Витебск",
                                "ул.",
                                "Лесная",
                                "1",
                                nullptr,
                                nullptr,
                                nullptr};
    // vdom and everything after it are null, so the address answer has null house, building and
    // premises.
    static const Entity no_house{190000004,
                                 "Открытое акционерное общество \"Боровое\"",
                                 "ОАО \"Боровое\"",
                                 nullptr,
                                 1,
                                 "+375 232 11-22-44",
                                 "Беларусь",
                                 247001,
                                 "д.",
                                 "Дубрава",
                                 "ул.",
                                 "Лесная",
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
    if (unp == kLegalEntity)
        return &legal;
    if (unp == kEntrepreneur)
        return &entrepreneur;
    if (unp == kBlocked)
        return &blocked;
    if (unp == kNoHouse)
        return &no_house;
    return nullptr;
}

} // namespace

// The error and slow numbers are checked before the table and never reach find_entity; the slow
// case still answers 200 with an empty array, only late.
Answer answer_for(Path path, const std::string& unp) {
    if (unp == kServerError)
        return {500, R"({"error":"Внутренняя ошибка сервиса"})", false};
    if (unp == kSlow)
        return {200, "[]", true};
    const Entity* e = find_entity(unp);
    // An unknown number is not an error: 200 with an empty array, as for a number the register
    // lacks.
    if (!e)
        return {200, "[]", false};
    return {200, (path == Path::ShortInfo ? short_info(*e) : addresses(*e)).dump(), false};
}

} // namespace egr
