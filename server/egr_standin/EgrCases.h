#pragma once

// The answers of the register stand-in: for each demonstration register
// number (УНП) what the two paths answer. The body shape is the register's:
// a JSON array holding one object, names of classifier values in nested
// objects ("nsi00219" the state of the entity, "nsi00201" the country,
// "nsi00239" the kind of settlement, "nsi00226" the kind of street,
// "nsi00227" the kind of premises).

#include <string>

namespace egr {

// Which part of the register a request asks.
enum class Path { ShortInfo, Addresses };

// What the stand-in does for one request.
struct Answer {
    int status = 200;
    std::string body;
    // The answer is sent only after this long: longer than a client waits.
    bool slow = false;
};

// The demonstration numbers, one per case the card must handle.
inline constexpr char kLegalEntity[] = "190000001";
inline constexpr char kEntrepreneur[] = "190000002";
inline constexpr char kBlocked[] = "190000003";
inline constexpr char kNoHouse[] = "190000004";
inline constexpr char kServerError[] = "190000006";
inline constexpr char kSlow[] = "190000007";

// The answer for a number on a path; any number not in the table is unknown
// to the register, which answers an empty array.
Answer answer_for(Path path, const std::string& unp);

} // namespace egr
