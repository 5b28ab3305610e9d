#include <gtest/gtest.h>

#include <cctype>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nettle/sha1.h>
#include <random>
#include <string>
#include <vector>

#include "breach_list.h"
#include "breach_list_file.h"
#include "field_kinds.h"
#include "file_fixture.h"
#include "password_report.h"
#include "vault_catalogue.h"

namespace kelmora {
namespace {

// Every label of the catalogue, as reviewed: what a field of that label
// holds. "Wert" is judged by entry, below.
TEST(FieldKinds, EveryLabelAndEveryValueEntryOfTheCatalogue) {
    const std::map<std::string, TFieldKind> labels = {
        {"Pa\xDF" "wort", TFieldKind::Password}, {"Pa\xDF" "wort 1", TFieldKind::Password},
        {"Pa\xDF" "wort 2", TFieldKind::Password}, {"Pa\xDF" "wort 3", TFieldKind::Password},
        {"Benutzername", TFieldKind::UserName},  {"Username", TFieldKind::UserName},
        {"Nickname", TFieldKind::Other},         {"UIN", TFieldKind::Other},
        {"Tel.-Nr. des Rechners", TFieldKind::Other}, {"Servername", TFieldKind::Other},
        {"Port (4-stellig)", TFieldKind::Other}, {"Channel", TFieldKind::Other},
        {"PIN-Code", TFieldKind::Pin},           {"Ablaufdatum", TFieldKind::Other},
        {"Pin1", TFieldKind::Pin},               {"Pin2", TFieldKind::Pin},
        {"Super-Pin", TFieldKind::Pin},          {"Seriennr.", TFieldKind::Other},
        {"IMEI", TFieldKind::Other},             {"Providernr.", TFieldKind::Other},
        {"Eigene Rufnr.", TFieldKind::Other},    {"Scheinnumer", TFieldKind::Other},
        {"Anschrift", TFieldKind::Other},        {"Telefon", TFieldKind::Other},
        {"Nottelefon", TFieldKind::Other},       {"Schl\xFCsselnummer", TFieldKind::Other},
        {"Code", TFieldKind::Pin},               {"Tel. Nr.", TFieldKind::Other},
        {"Mitglieds-/Stamm Nr.", TFieldKind::Other}, {"Mitgliedsnummer", TFieldKind::Other},
        {"Feldname", TFieldKind::Other},
    };
    const std::map<std::string, TFieldKind> valueEntries = {
        {"T\xFCrkombination", TFieldKind::Pin},
        {"Eigene Telefonnummer", TFieldKind::Other},
        {"Autoradio Code", TFieldKind::Pin},
        {"Tresorkombination", TFieldKind::Pin},
        {"Bank 1: Kontonummer und BLZ", TFieldKind::Other},
        {"Bank 2: Kontonummer und BLZ", TFieldKind::Other},
        {"Bank 3: Kontonummer und BLZ", TFieldKind::Other},
        {"Anrufbeantworter Abfragecode", TFieldKind::Pin},
        {"Alarmanlage Code", TFieldKind::Pin},
        {"D-Box Schl\xFCsselnr.", TFieldKind::Other},
        {"Telnr. f\xFCr Pay-TV", TFieldKind::Other},
        {"Premiere Schl\xFCsselnr.", TFieldKind::Other},
        {"Kofferschlo\xDF", TFieldKind::Pin},
        {"Fahrradschlo\xDF", TFieldKind::Pin},
        {"Spint-Schlo\xDF", TFieldKind::Pin},
        {"American Express Traveller Cheques Seriennummern", TFieldKind::Other},
        {"Arbeitgeber Tel. gesch", TFieldKind::Other},
        {"Arbeitgeber Tel. privat", TFieldKind::Other},
        {"Fotokopierer Usercode f\xFCr Kostenstelle", TFieldKind::Pin},
    };
    for (int32_t c = 0; c < CategoryCount(); ++c) {
        const TCategoryRecord& rec = CategoryRecord(c);
        for (int32_t e = 0; e < rec.EntryCount; ++e)
            for (int32_t f = 0; f < rec.FieldCount; ++f) {
                SCOPED_TRACE(CategoryName(c) + " / " + rec.EntryNames[e] + " / " + rec.FieldLabels[f]);
                const bool byEntry = rec.FieldLabels[f] == "Wert";
                const auto& table = byEntry ? valueEntries : labels;
                const auto it = table.find(byEntry ? rec.EntryNames[e] : rec.FieldLabels[f]);
                ASSERT_NE(it, table.end()) << "not reviewed";
                EXPECT_EQ(KindOfField(c, e, f), it->second);
            }
    }
    EXPECT_EQ(KindOfField(8, 7, 0), TFieldKind::Other) << "a slot the catalogue does not use";
}

int32_t N(int32_t c, int32_t e, int32_t f) { return (c * kMaxEntries + e) * kMaxFields + f; }

// A table of findings: weak, reused, a user name inside, PINs common, a
// year, used twice; the vault's own password first; short PINs and strong
// passwords never.
TEST(PasswordReport, FindingsWorstFirstAndPlacesOnly) {
    auto store = MakeSecure<TVaultStore>();
    store->Set(1, 2, 0, "schmidt");           // T-Online, Benutzername
    store->Set(1, 2, 1, "passwort1");         // weak
    store->Set(1, 0, 0, "meier");             // AOL
    store->Set(1, 0, 1, "meier2024!");        // contains the user name
    store->Set(1, 8, 1, "vT3#q9Lw!pZ2xK7m");  // strong, but used twice
    store->Set(15, 0, 1, "vT3#q9Lw!pZ2xK7m");
    store->Set(5, 0, 0, "1234");  // EC-Karte: a most common PIN
    store->Set(5, 1, 0, "1987");  // a year
    store->Set(5, 2, 0, "8413");  // used twice
    store->Set(11, 0, 0, "8413");
    store->Set(5, 3, 0, "5093");  // short, unique: nothing
    store->Set(6, 1, 0, "1234");  // own telephone number: no PIN, nothing
    store->Set(6, 10, 0, "1234"); // the Pay-TV entry no node shows: nothing
    struct Want {
        TFindingKind kind;
        int32_t value;
        std::vector<int32_t> others;
    };
    const std::vector<Want> wanted = {
        {TFindingKind::VaultPasswordWeak, -1, {}},
        // Weakest first: the user name is a word tried first.
        {TFindingKind::WeakPassword, N(1, 0, 1), {}},
        {TFindingKind::WeakPassword, N(1, 2, 1), {}},
        {TFindingKind::ReusedPassword, N(1, 8, 1), {N(15, 0, 1)}},
        {TFindingKind::ReusedPassword, N(15, 0, 1), {N(1, 8, 1)}},
        {TFindingKind::UserNameInPassword, N(1, 0, 1), {}},
        {TFindingKind::CommonPin, N(5, 0, 0), {}},
        {TFindingKind::YearPin, N(5, 1, 0), {}},
        {TFindingKind::ReusedPin, N(5, 2, 0), {N(11, 0, 0)}},
        {TFindingKind::ReusedPin, N(11, 0, 0), {N(5, 2, 0)}},
    };
    const std::vector<TFinding> found = PasswordReport(*store, "abc");
    ASSERT_EQ(found.size(), wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(found[i].kind, wanted[i].kind);
        EXPECT_EQ(found[i].value, wanted[i].value);
        EXPECT_EQ(found[i].others, wanted[i].others);
        // Places and reasons only: no value in any sentence.
        const std::string sentence = PlaceUtf8(found[i].value) + ": " + ReasonOf(found[i]);
        for (const char* value : {"passwort1", "meier2024", "vT3#q9", "1234", "1987", "8413", "abc"})
            EXPECT_EQ(sentence.find(value), std::string::npos) << sentence;
    }
    EXPECT_EQ(ReasonOf(found[1]).rfind("Schwaches Pa\xC3\x9Fwort: ", 0), 0u);
    EXPECT_EQ(ReasonOf(found[3]), "Dasselbe Pa\xC3\x9Fwort, auch verwendet in: Benutzerdefiniert 1 \xE2\x80\xBA "
                                  "Eintrag 1 \xE2\x80\xBA Pa\xC3\x9Fwort.");
    // A strong vault password and nothing else: nothing.
    auto strong = MakeSecure<TVaultStore>();
    strong->Set(5, 0, 0, "5093");
    EXPECT_TRUE(PasswordReport(*strong, "Rq8!zTm#4vWp9Lk2").empty());
}

TEST(PasswordReport, StrengthInWordsOfTime) {
    EXPECT_EQ(GuessTimeWords(10), "sofort erraten");
    EXPECT_EQ(GuessTimeWords(36), "in Sekunden erraten");
    EXPECT_EQ(GuessTimeWords(42), "in Minuten erraten");
    EXPECT_EQ(GuessTimeWords(48), "in Stunden erraten");
    EXPECT_EQ(GuessTimeWords(53), "in Tagen erraten");
    EXPECT_EQ(GuessTimeWords(57), "in Monaten erraten");
    EXPECT_EQ(GuessTimeWords(59), "");
    EXPECT_LT(PasswordBits("passwort1"), 40);
    EXPECT_GT(PasswordBits("vT3#q9Lw!pZ2xK7m"), 70);
    // The entry's user name is a word an attacker tries first.
    EXPECT_LT(PasswordBits("schmidt77", "schmidt"), PasswordBits("schmidt77"));
}

// --- The offline list of known passwords ---------------------------------

using BreachList = TempDir;

// Present, absent, the first and the last line; a few reads each.
TEST_F(BreachList, FindsWhatIsThereAndNothingElse) {
    const std::string path = dir + "/pwned-passwords-sha1-ordered-by-hash.txt";
    // "0" hashes to B6589FC6…, "Sesam" to 74D5B1…: both inside; a password
    // whose hash starts lower or higher than all others to the ends.
    std::map<std::string, uint64_t> known = {{"passwort1", 42}, {"Sesam", 7}, {"0", 123456789}};
    ASSERT_TRUE(WriteList(path, 200000, known));
    TBreachList list;
    ASSERT_EQ(list.Open(path), TBreachListOpen::Ok);
    for (const auto& [password, count] : known) {
        SCOPED_TRACE(password);
        EXPECT_EQ(list.TimesSeen(password), std::optional<uint64_t>(count));
    }
    for (const char* absent : {"nicht drin", "vT3#q9Lw!pZ2xK7m", ""})
        EXPECT_EQ(list.TimesSeen(absent), std::optional<uint64_t>(0)) << absent;
    EXPECT_GT(list.Reads(), 0u);
}

// The passwords whose hashes are the very first and the very last line,
// with evenly spread hashes between them, and ones before and after all.
TEST_F(BreachList, TheFirstAndTheLastLine) {
    std::string lowest, highest;
    for (int i = 0; i < 2000; ++i) {
        const std::string p = std::to_string(i);
        if (lowest.empty() || Sha1Hex(p) < Sha1Hex(lowest)) lowest = p;
        if (highest.empty() || Sha1Hex(p) > Sha1Hex(highest)) highest = p;
    }
    const std::string low = Sha1Hex(lowest), high = Sha1Hex(highest);
    const std::string path = dir + "/liste.txt";
    {
        std::ofstream out(path, std::ios::binary);
        out << low << ":11\r\n";
        // Between them: the lowest hash with its later digits raised.
        for (int i = 1; i <= 3000; ++i) {
            char tail[25];
            std::snprintf(tail, sizeof tail, "%024X", i);
            const std::string between = low.substr(0, 16) + tail;
            if (between > low && between < high) out << between << ":1\r\n";
        }
        out << high << ":22\r\n";
    }
    TBreachList list;
    ASSERT_EQ(list.Open(path), TBreachListOpen::Ok);
    EXPECT_EQ(list.TimesSeen(lowest), std::optional<uint64_t>(11));
    EXPECT_EQ(list.TimesSeen(highest), std::optional<uint64_t>(22));
    // 2001 to 2999 hash below, above and between the lines; none is there.
    for (int i = 2001; i < 2100; ++i) EXPECT_EQ(list.TimesSeen(std::to_string(i)), std::optional<uint64_t>(0));
}

// Ten million lines, the size of a real list's tenth: few reads per
// password, counted, not timed.
TEST_F(BreachList, AFewReadsPerPasswordInTenMillionLines) {
    const std::string path = dir + "/liste.txt";
    std::map<std::string, uint64_t> known;
    for (int i = 0; i < 50; ++i) known["bekannt-" + std::to_string(i)] = static_cast<uint64_t>(i + 1);
    ASSERT_TRUE(WriteList(path, 10000000, known));
    TBreachList list;
    ASSERT_EQ(list.Open(path), TBreachListOpen::Ok);
    int looked = 0;
    for (const auto& [password, count] : known) {
        EXPECT_EQ(list.TimesSeen(password), std::optional<uint64_t>(count));
        ++looked;
    }
    for (int i = 0; i < 150; ++i) {
        EXPECT_EQ(list.TimesSeen("unbekannt-" + std::to_string(i)), std::optional<uint64_t>(0));
        ++looked;
    }
    const double average = static_cast<double>(list.Reads()) / looked;
    std::printf("%d passwords, %.2f reads each on average\n", looked, average);
    EXPECT_LE(average, 8.0);
}

// Files that are no such list: refused when opened, or, out of order where
// the opening look did not reach, on the way.
TEST_F(BreachList, MalformedAndUnsortedFilesAreRefused) {
    const auto write = [this](const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };
    const std::string a = "0000000000000000000000000000000000000001:5\r\n";
    const std::string b = "7777777777777777777777777777777777777777:5\r\n";
    const std::string c = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF:5\r\n";
    struct Case {
        const char* what;
        std::string text;
        TBreachListOpen result;
    } cases[] = {
        {"in order", a + b + c, TBreachListOpen::Ok},
        {"without line ends of Windows", "0000000000000000000000000000000000000001:5\n", TBreachListOpen::Ok},
        {"small letters throughout", "0000000000000000000000000000000000000abc:5\r\n", TBreachListOpen::Ok},
        {"capitals and small letters mixed",
         "0000000000000000000000000000000000000abc:5\r\n7777777777777777777777777777777777777ABC:5\r\n",
         TBreachListOpen::NotAList},
        {"NTLM hashes (32 digits)", "00000000000000000000000000000001:5\r\n", TBreachListOpen::NotAList},
        {"no count", "0000000000000000000000000000000000000001\r\n", TBreachListOpen::NotAList},
        {"a text file", std::string(5000, 'x'), TBreachListOpen::NotAList},
        {"empty", "", TBreachListOpen::NotAList},
        {"out of order", c + a + b, TBreachListOpen::Unsorted},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TBreachList list;
        EXPECT_EQ(list.Open(write("liste", k.text)), k.result);
    }
    TBreachList none;
    EXPECT_EQ(none.Open(dir + "/fehlt"), TBreachListOpen::CannotOpen);

    // Out of order only where the opening look does not reach: found out
    // on the way, never a wrong answer.
    const std::string path = dir + "/gross.txt";
    ASSERT_TRUE(WriteList(path, 100000, {}));
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        const std::streamoff line = 42;
        f.seekp(line * 1234);
        f << "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0:1\r\n";
    }
    TBreachList list;
    ASSERT_EQ(list.Open(path), TBreachListOpen::Ok);
    bool refused = false;
    for (int i = 0; i < 2000 && !refused; ++i) refused = !list.TimesSeen("x" + std::to_string(i)).has_value();
    EXPECT_TRUE(refused) << "a line out of order was never noticed";
}

// Passwords as a German user types them: the list holds the SHA-1 of their
// UTF-8 form, the vault their Windows-1252 bytes. Each is found through the
// report, with how often it was seen, in a list in capitals and in one in
// small letters.
TEST_F(BreachList, PasswordsWithUmlautsAndSharpSAreFound) {
    struct Case {
        const char* utf8;      // as the list's maker hashed it
        const char* stored;    // as the vault keeps it
        uint64_t seen;
    } cases[] = {
        {"München1990", "M\xFCnchen1990", 4242},
        {"Grüße!2024", "Gr\xFC\xDF" "e!2024", 17},
        {"Straße#7", "Stra\xDF" "e#7", 3},
        {"Äpfel€uro", "\xC4pfel\x80uro", 9},
    };
    std::map<std::string, uint64_t> known;
    for (const Case& c : cases) known[c.utf8] = c.seen;
    const std::string upper = dir + "/gross.txt", lower = dir + "/klein.txt";
    ASSERT_TRUE(WriteList(upper, 100000, known));
    {
        std::ifstream in(upper, std::ios::binary);
        std::ofstream out(lower, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        out << text;
    }
    auto store = MakeSecure<TVaultStore>();
    const int32_t places[] = {ValueIndex(1, 2, 1), ValueIndex(1, 3, 1), ValueIndex(1, 4, 1), ValueIndex(1, 5, 1)};
    for (int i = 0; i < 4; ++i) store->SetByIndex(places[i], cases[i].stored);
    for (const std::string& path : {upper, lower}) {
        SCOPED_TRACE(path);
        TBreachList list;
        ASSERT_EQ(list.Open(path), TBreachListOpen::Ok);
        bool fine = false;
        const std::vector<TFinding> found = KnownPasswordFindings(*store, "Kennwort", list, &fine);
        EXPECT_TRUE(fine);
        ASSERT_EQ(found.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(cases[i].utf8);
            const auto f = std::find_if(found.begin(), found.end(), [&](const TFinding& x) { return x.value == places[i]; });
            ASSERT_NE(f, found.end());
            EXPECT_EQ(f->seen, cases[i].seen);
        }
        EXPECT_EQ(ReasonOf(found[0]), "Paßwort wurde " + std::to_string(found[0].seen) + "-mal in Datenlecks gesehen.");
    }
}

// Hashes crowded into a few places of the range, the rest nearly empty:
// interpolation guesses badly again and again. Every listed password is
// still found, every other one still not, in few reads; a count of twenty
// digits is taken as the largest one there is.
TEST_F(BreachList, AnUnevenListAndAHugeCountAreAnsweredRight) {
    const std::string path = dir + "/schief.txt";
    std::map<std::string, uint64_t> hashes;
    // 60,000 hashes just above 0x10…, 20,000 just below 0xF0…, and the
    // passwords looked for wherever their hashes fall.
    for (uint64_t i = 0; i < 60000; ++i) {
        char h[41];
        std::snprintf(h, sizeof h, "10000000%016llX%016llX", static_cast<unsigned long long>(i * 7919),
                      static_cast<unsigned long long>(i));
        hashes[h] = 1;
    }
    for (uint64_t i = 0; i < 20000; ++i) {
        char h[41];
        std::snprintf(h, sizeof h, "EFFFFFFF%016llX%016llX", static_cast<unsigned long long>(i * 104729),
                      static_cast<unsigned long long>(i));
        hashes[h] = 2;
    }
    std::vector<std::string> listed;
    for (int i = 0; i < 40; ++i) listed.push_back("gelistet-" + std::to_string(i));
    for (const std::string& p : listed) hashes[Sha1Hex(p)] = 5;
    hashes[Sha1Hex("riesig")] = 0;
    {
        std::ofstream out(path, std::ios::binary);
        for (const auto& [hash, count] : hashes)
            out << hash << ":" << (hash == Sha1Hex("riesig") ? std::string("99999999999999999999") : std::to_string(count))
                << "\r\n";
    }
    TBreachList list;
    ASSERT_EQ(list.Open(path), TBreachListOpen::Ok);
    int looked = 0;
    for (const std::string& p : listed) {
        EXPECT_EQ(list.TimesSeen(p), std::optional<uint64_t>(5)) << p;
        ++looked;
    }
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(list.TimesSeen("frei-" + std::to_string(i)), std::optional<uint64_t>(0));
        ++looked;
    }
    EXPECT_EQ(list.TimesSeen("riesig"), std::optional<uint64_t>(UINT64_MAX));
    const double average = static_cast<double>(list.Reads()) / looked;
    std::printf("uneven list: %.2f reads per password\n", average);
    EXPECT_LE(average, 40.0);
}

}  // namespace
}  // namespace kelmora
