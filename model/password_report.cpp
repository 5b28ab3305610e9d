#include "password_report.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <dlfcn.h>

#include "breach_list.h"
#include "field_kinds.h"
#include "secure_memory.h"
#include "text_1252.h"
#include "vault_catalogue.h"
#include "vault_search.h"

namespace kelmora {
namespace {

using TZxcvbnMatch = double (*)(const char* password, const char* userDict[], void** info);

// zxcvbn brings a dictionary of its own, compiled into its library: loaded
// when a password is first judged, not with the program.
TZxcvbnMatch Zxcvbn() {
    static const TZxcvbnMatch match = []() -> TZxcvbnMatch {
        void* lib = ::dlopen("libzxcvbn.so.0", RTLD_NOW | RTLD_LOCAL);
        return lib == nullptr ? nullptr : reinterpret_cast<TZxcvbnMatch>(::dlsym(lib, "ZxcvbnMatch"));
    }();
    return match;
}

constexpr std::size_t kJudgedLength = 32;

// A value in UTF-8 with its terminating zero, in locked memory: zxcvbn and
// the lists of known passwords know passwords as UTF-8, as they are typed.
struct TCString {
    char text[3 * 255 + 1];
};

// How many bytes the UTF-8 form took.
std::size_t Put(TCString& to, std::string_view from) {
    const std::size_t n = Utf8OfWindows1252Into(from.substr(0, 255), to.text);
    to.text[n] = '\0';
    return n;
}

// Without zxcvbn: the character classes' alphabet, a generous estimate.
double ClassBits(std::string_view password) {
    bool lower = false, upper = false, digit = false, other = false;
    for (const char ch : password) {
        const auto c = static_cast<unsigned char>(ch);
        lower |= c >= 'a' && c <= 'z';
        upper |= c >= 'A' && c <= 'Z';
        digit |= c >= '0' && c <= '9';
        other |= !std::isalnum(c);
    }
    const int alphabet = 26 * lower + 26 * upper + 10 * digit + 33 * other;
    return alphabet == 0 ? 0 : static_cast<double>(password.size()) * std::log2(alphabet);
}

// The most common four-digit PINs, from the analysis of 3.4 million PINs
// released in data breaches by Nick Berry, DataGenetics, "PIN number
// analysis" (2012): the twenty most frequent, about a quarter of all PINs.
constexpr std::string_view kCommonPins[] = {
    "1234", "1111", "0000", "1212", "7777", "1004", "2000", "4444", "2222", "6969",
    "9999", "3333", "5555", "6666", "1122", "1313", "8888", "4321", "2001", "1010",
};

bool IsYear(std::string_view pin) {
    if (pin.size() != 4 || !std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int year = std::atoi(std::string(pin).c_str());
    return year >= 1900 && year <= 2099;
}

int Rank(TFindingKind kind) { return static_cast<int>(kind); }

// Groups of two or more places whose values are equal, without copying any
// value: the places are sorted by the values they point to.
std::vector<std::vector<int32_t>> EqualValues(const TVaultStore& store, std::vector<int32_t> places) {
    std::sort(places.begin(), places.end(), [&store](int32_t a, int32_t b) {
        const std::string_view x = store.GetByIndex(a), y = store.GetByIndex(b);
        return x != y ? x < y : a < b;
    });
    std::vector<std::vector<int32_t>> groups;
    for (std::size_t i = 0; i < places.size();) {
        std::size_t j = i + 1;
        while (j < places.size() && store.GetByIndex(places[j]) == store.GetByIndex(places[i])) ++j;
        if (j - i > 1) groups.emplace_back(places.begin() + static_cast<std::ptrdiff_t>(i),
                                           places.begin() + static_cast<std::ptrdiff_t>(j));
        i = j;
    }
    return groups;
}

// The places of the filled fields of one kind that the tree shows, in store
// order.
std::vector<int32_t> FilledFieldsOfKind(const TVaultStore& store, TFieldKind kind) {
    std::vector<int32_t> places;
    for (int32_t c = 0; c < CategoryCount(); ++c) {
        const TCategoryRecord& rec = CategoryRecord(c);
        for (int32_t e = 0; e < rec.EntryCount; ++e) {
            if (EntryShownFor(c, e) != e) continue;
            for (int32_t f = 0; f < rec.FieldCount; ++f)
                if (KindOfField(c, e, f) == kind && !store.Get(c, e, f).empty())
                    places.push_back(ValueIndex(c, e, f));
        }
    }
    return places;
}

void AddReused(std::vector<TFinding>& findings, TFindingKind kind,
               const std::vector<std::vector<int32_t>>& groups) {
    for (const auto& group : groups)
        for (const int32_t n : group) {
            TFinding f{kind, n, {}, 0, 0};
            for (const int32_t other : group)
                if (other != n) f.others.push_back(other);
            findings.push_back(std::move(f));
        }
}

}  // namespace

double PasswordBits(std::string_view password, std::string_view userName) {
    const TZxcvbnMatch match = Zxcvbn();
    if (match == nullptr) return ClassBits(password);
    const auto pw = MakeSecure<TCString>();
    const auto user = MakeSecure<TCString>();
    // zxcvbn's work grows with the square of the length: a password is
    // judged by its first characters, which decide whether it is weak
    // (a long one weak only behind them is judged weak: on the safe side).
    Put(*pw, password.substr(0, kJudgedLength));
    Put(*user, userName.substr(0, kJudgedLength));
    const char* words[] = {user->text, nullptr};
    return match(pw->text, userName.empty() ? nullptr : words, nullptr);
}

std::string GuessTimeWords(double bits) {
    const double seconds = std::exp2(bits) / kGuessesPerSecond;
    if (seconds < 1) return "sofort erraten";
    if (seconds < 60) return "in Sekunden erraten";
    if (seconds < 3600) return "in Minuten erraten";
    if (seconds < 86400) return "in Stunden erraten";
    if (seconds < 30 * 86400.0) return "in Tagen erraten";
    if (seconds < 365 * 86400.0) return "in Monaten erraten";
    return {};
}

bool IsCommonPin(std::string_view pin) {
    return std::find(std::begin(kCommonPins), std::end(kCommonPins), pin) != std::end(kCommonPins);
}

std::vector<TFinding> PasswordReport(const TVaultStore& store, std::string_view vaultPassword) {
    std::vector<TFinding> findings;
    const std::vector<int32_t> passwords = FilledFieldsOfKind(store, TFieldKind::Password);
    const std::vector<int32_t> pins = FilledFieldsOfKind(store, TFieldKind::Pin);
    if (!vaultPassword.empty()) {
        const double bits = PasswordBits(vaultPassword);
        if (!GuessTimeWords(bits).empty()) findings.push_back({TFindingKind::VaultPasswordWeak, -1, {}, bits, 0});
    }
    for (const int32_t n : passwords) {
        // The entry's user name, where it has one.
        const TValuePlace at = PlaceOfIndex(n);
        std::string_view user;
        for (int32_t f = 0; f < CategoryRecord(at.category).FieldCount; ++f)
            if (KindOfField(at.category, at.entry, f) == TFieldKind::UserName)
                user = store.Get(at.category, at.entry, f);
        const std::string_view password = store.GetByIndex(n);
        const double bits = PasswordBits(password, user);
        if (!GuessTimeWords(bits).empty()) findings.push_back({TFindingKind::WeakPassword, n, {}, bits, 0});
        if (!user.empty() && ContainsIgnoringCase(password, user))
            findings.push_back({TFindingKind::UserNameInPassword, n, {}, 0, 0});
    }
    AddReused(findings, TFindingKind::ReusedPassword, EqualValues(store, passwords));
    for (const int32_t n : pins) {
        const std::string_view pin = store.GetByIndex(n);
        if (IsCommonPin(pin)) findings.push_back({TFindingKind::CommonPin, n, {}, 0, 0});
        else if (IsYear(pin)) findings.push_back({TFindingKind::YearPin, n, {}, 0, 0});
    }
    AddReused(findings, TFindingKind::ReusedPin, EqualValues(store, pins));
    std::stable_sort(findings.begin(), findings.end(), [](const TFinding& a, const TFinding& b) {
        if (a.kind != b.kind) return Rank(a.kind) < Rank(b.kind);
        if (a.kind == TFindingKind::WeakPassword && a.bits != b.bits) return a.bits < b.bits;
        return a.value < b.value;
    });
    return findings;
}

std::vector<TFinding> KnownPasswordFindings(const TVaultStore& store, std::string_view vaultPassword,
                                            TBreachList& list, bool* listFine) {
    std::vector<TFinding> findings;
    bool fine = true;
    const auto utf8 = MakeSecure<TCString>();
    const auto look = [&](std::string_view password, int32_t n) {
        if (!fine) return;
        const std::size_t length = Put(*utf8, password);
        const std::optional<uint64_t> seen = list.TimesSeen(std::string_view(utf8->text, length));
        if (!seen) {
            fine = false;
            return;
        }
        if (*seen > 0) findings.push_back({TFindingKind::KnownPassword, n, {}, 0, *seen});
    };
    if (!vaultPassword.empty()) look(vaultPassword, -1);
    for (const int32_t n : FilledFieldsOfKind(store, TFieldKind::Password)) look(store.GetByIndex(n), n);
    if (listFine != nullptr) *listFine = fine;
    return findings;
}

std::string PlaceUtf8(int32_t n) {
    if (n < 0) return "Dieser Tresor";
    return Utf8OfWindows1252(PlaceOfValue(n));
}

std::string ReasonOf(const TFinding& f) {
    switch (f.kind) {
        case TFindingKind::VaultPasswordWeak:
            return "Das Pa\xC3\x9Fwort des Tresors selbst ist schwach: " + GuessTimeWords(f.bits) + ".";
        case TFindingKind::KnownPassword:
            // The list counts how often a password was seen, not in how
            // many leaks.
            return "Pa\xC3\x9Fwort wurde " + std::to_string(f.seen) + "-mal in Datenlecks gesehen.";
        case TFindingKind::WeakPassword:
            return "Schwaches Pa\xC3\x9Fwort: " + GuessTimeWords(f.bits) + ".";
        case TFindingKind::ReusedPassword:
        case TFindingKind::ReusedPin: {
            std::string text = f.kind == TFindingKind::ReusedPin ? "Dieselbe PIN, auch verwendet in: "
                                                                 : "Dasselbe Pa\xC3\x9Fwort, auch verwendet in: ";
            for (std::size_t i = 0; i < f.others.size(); ++i)
                text += (i > 0 ? "; " : "") + PlaceUtf8(f.others[i]);
            return text + ".";
        }
        case TFindingKind::UserNameInPassword:
            return "Das Pa\xC3\x9Fwort enth\xC3\xA4lt den Benutzernamen.";
        case TFindingKind::CommonPin:
            return "Eine der h\xC3\xA4ufigsten vierstelligen PINs.";
        case TFindingKind::YearPin:
            return "Die PIN ist eine Jahreszahl.";
    }
    return {};
}

}  // namespace kelmora
