// "Paßwort-Bericht": what is weak, reused or known about the secrets of a
// vault, each judged as what its field holds. A PIN is never weak for
// being short; it is flagged when used twice, when it is one of the most
// common four-digit PINs, or a year. The findings name places, never
// values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vault_store.h"

namespace kelmora {

enum class TFindingKind {
    VaultPasswordWeak,  // the vault's own password
    KnownPassword,      // in a list of passwords from data breaches
    WeakPassword,
    ReusedPassword,
    UserNameInPassword,
    CommonPin,
    YearPin,
    ReusedPin,
};

struct TFinding {
    TFindingKind kind;
    // The value's number (its place); -1 for the vault's own password.
    int32_t value = -1;
    // The other places with the same password or PIN.
    std::vector<int32_t> others;
    // Strength in bits (weak ones), times seen (known ones).
    double bits = 0;
    uint64_t seen = 0;
};

// Strength estimates take this long to be guessed by an attacker who tries
// ten billion passwords a second; below a year a password is weak.
inline constexpr double kGuessesPerSecond = 1e10;

// Bits a password is worth by zxcvbn, its own and the entry's user name
// counted as words an attacker tries first. zxcvbn is loaded on first use.
double PasswordBits(std::string_view password, std::string_view userName = {});

// "in Stunden erraten" and so on, UTF-8; empty for a password that holds
// for a year or longer.
std::string GuessTimeWords(double bits);

// The findings, worst first: the vault's own password when weak, then
// known, weak, reused passwords, a user name in a password, then PINs.
// Works on views of the store; copies no value out of locked memory.
std::vector<TFinding> PasswordReport(const TVaultStore& store, std::string_view vaultPassword);

// The passwords (and the vault's own) found in a list of known passwords;
// listFine (if given) is false when the list turned out not to be one.
class TBreachList;
std::vector<TFinding> KnownPasswordFindings(const TVaultStore& store, std::string_view vaultPassword,
                                            TBreachList& list, bool* listFine = nullptr);

// "Kategorie › Eintrag › Feld" (UTF-8) of a finding's place.
std::string PlaceUtf8(int32_t value);

// One German sentence (UTF-8) of what was found, without the place.
std::string ReasonOf(const TFinding& finding);

// Whether the PIN is one of the most common four-digit PINs.
bool IsCommonPin(std::string_view pin);

}  // namespace kelmora
