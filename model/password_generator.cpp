/*
 * Builds random passwords from the chosen character groups and rates their strength. ChosenGroups
 * turns each chosen group into a string, without lookalikes when asked, and their concatenation is
 * the alphabet. GeneratePassword draws every character from that alphabet and redraws the whole
 * password until each group appears. StrengthBits and StrengthWord rate a length and alphabet
 * size.
 */
#include "password_generator.h"

#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace kelmora {
namespace {

constexpr const char* kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr const char* kLower = "abcdefghijklmnopqrstuvwxyz";
constexpr const char* kDigits = "0123456789";
constexpr const char* kSymbols = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
constexpr const char* kLookalikes = "0Oo1lI|";

// Keeps the characters in their given order. For example, digits without lookalikes become
// "23456789".
std::string Group(const char* chars, bool avoidLookalikes) {
    std::string group;
    for (const char* c = chars; *c != '\0'; ++c)
        if (!avoidLookalikes || std::strchr(kLookalikes, *c) == nullptr) group.push_back(*c);
    return group;
}

std::vector<std::string> ChosenGroups(const TGeneratorChoice& choice) {
    std::vector<std::string> groups;
    if (choice.upper) groups.push_back(Group(kUpper, choice.avoidLookalikes));
    if (choice.lower) groups.push_back(Group(kLower, choice.avoidLookalikes));
    if (choice.digits) groups.push_back(Group(kDigits, choice.avoidLookalikes));
    if (choice.symbols) groups.push_back(Group(kSymbols, choice.avoidLookalikes));
    return groups;
}

}  // namespace

std::string GeneratorAlphabet(const TGeneratorChoice& choice) {
    std::string alphabet;
    for (const std::string& g : ChosenGroups(choice)) alphabet += g;
    return alphabet;
}

std::size_t GeneratePassword(const TGeneratorChoice& choice, int length, char* out) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    const std::vector<std::string> groups = ChosenGroups(choice);
    const std::string alphabet = GeneratorAlphabet(choice);
    if (alphabet.empty()) return 0;
    // A length of 4 becomes 8 and 500 becomes 128, so out always needs room for 128 characters.
    const auto n = static_cast<std::size_t>(
        std::clamp(length, kGeneratedMinLength, kGeneratedMaxLength));
    // The whole password is drawn again rather than patched, which keeps every accepted password
    // equally likely. With at least 8 characters and at most four groups, an accepted draw always
    // exists.
    for (;;) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = alphabet[randombytes_uniform(static_cast<uint32_t>(alphabet.size()))];
        const bool everyGroup = std::all_of(groups.begin(), groups.end(), [&](const std::string& g) {
            return std::any_of(out, out + n, [&](char c) { return g.find(c) != std::string::npos; });
        });
        if (everyGroup) return n;
    }
}

// For example, 20 characters from all 94 give 20 × log2 94 ≈ 131 bits, which StrengthWord calls
// "sehr stark".
double StrengthBits(std::size_t length, std::size_t alphabetSize) {
    if (alphabetSize < 2) return 0;
    return static_cast<double>(length) * std::log2(static_cast<double>(alphabetSize));
}

const char* StrengthWord(double bits) {
    if (bits < 28) return "sehr schwach";
    if (bits < 36) return "schwach";
    if (bits < 60) return "mittel";
    if (bits < 128) return "stark";
    return "sehr stark";
}

}  // namespace kelmora
