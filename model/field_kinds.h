// What each field of the catalogue holds, for judging its value: a
// password, a PIN or code, the user name of an account, or a name or
// number that is no secret. Taken from the field labels and, in the two
// categories whose one field "Wert" holds codes and numbers alike, from the
// entry names.
#pragma once

#include <cstdint>

namespace kelmora {

enum class TFieldKind { Password, Pin, UserName, Other };

TFieldKind KindOfField(int32_t category, int32_t entry, int32_t field);

}  // namespace kelmora
