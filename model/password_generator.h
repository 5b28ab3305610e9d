// Strong passwords made from chosen groups of characters, every character
// drawn uniformly at random by libsodium. Only printable ASCII, which
// every vault type stores.
#pragma once

#include <cstddef>
#include <string>

namespace kelmora {

inline constexpr int kGeneratedMinLength = 8;
inline constexpr int kGeneratedMaxLength = 128;
inline constexpr int kGeneratedDefaultLength = 20;

struct TGeneratorChoice {
    bool upper = true;     // "Großbuchstaben"
    bool lower = true;     // "Kleinbuchstaben"
    bool digits = true;    // "Ziffern"
    bool symbols = true;   // "Sonderzeichen": printable ASCII punctuation
    bool avoidLookalikes = false;  // without 0 O o 1 l I |
};

// The characters of each chosen group, in a fixed order; empty when no
// group is chosen.
std::string GeneratorAlphabet(const TGeneratorChoice& choice);

// Fills out[0 .. length) with a password of length characters (clamped to
// the limits) in which every chosen group occurs at least once: drawn
// uniformly from the alphabet, and drawn again as a whole when a group is
// missing, so every such password is equally likely. Returns the length
// written, 0 when no group is chosen. out has room for kGeneratedMaxLength.
std::size_t GeneratePassword(const TGeneratorChoice& choice, int length, char* out);

// length × log2(alphabet size), and a German word for it.
double StrengthBits(std::size_t length, std::size_t alphabetSize);
const char* StrengthWord(double bits);

}  // namespace kelmora
