// Checks of the two Turkish identity numbers: the national identity number of
// a person (TCKN, 11 digits) and the tax number of an organisation (VKN, 10
// digits). Arithmetic only: whether the person or organisation exists is the
// service's registry check.
//
// Thread safety: pure functions; call from any thread.
#pragma once

#include <optional>
#include <string_view>

namespace zelvora::records {

enum class TaxIdKind { Tckn, Vkn };

// Exactly 11 decimal digits, first not 0, both check digits right.
bool isValidTckn(std::string_view text);
// Exactly 10 decimal digits (first may be 0), check digit right.
bool isValidVkn(std::string_view text);
// 10 digits: a valid VKN; 11 digits: a valid TCKN; anything else: false.
bool isValidTaxId(std::string_view text);
// 11 decimal digits: Tckn; 10: Vkn; anything else: none. Digits not checked.
std::optional<TaxIdKind> detectTaxIdKind(std::string_view text);
// "tckn" or "vkn".
std::string_view taxIdKindName(TaxIdKind kind);

}  // namespace zelvora::records
