// quillon-gen: deterministic test data for Clean List benchmarks.
//
//   quillon-gen LINES DIR [--seed S] [--csv]
//
// Writes into DIR (created if missing), every line ending in CR LF:
//   emails.adr         LINES lines: about 70% plausible valid addresses over a
//                      few thousand domains (popular ones more often), 15%
//                      earlier addresses again in another letter case, 5%
//                      exact repeats, 2% odd but valid forms, 8% malformed
//   remove.adr         about 2% of the valid addresses (half of them recased),
//                      some addresses not in the list, a few repeated lines
//   domain_filter.txt  about 20 fragments, including entries that can never
//                      match (an at sign, an empty line, a leading blank,
//                      the wrong letter case)
//   text_filter.txt    about 10 fragments, with the same kinds of dead entries
//   contacts.csv       with --csv: LINES records of a contact export in UTF-8
//                      (header "First Name,Last Name,Email Address,Company,
//                      Notes,Created"; names with accents, quoted fields with
//                      commas and doubled quotes, about 5% notes over two
//                      lines, 2% empty addresses); written after the other
//                      files, which stay the same with or without it
// The same LINES and seed always give the same bytes (own generator, no
// library distributions).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

// xoshiro256** seeded through splitmix64.
class TRandom final {
 public:
  // Each of the four state words comes from the seed advanced by a fixed step and then mixed by
  // shifts and multiplies, so one integer fills the whole state and the same seed always gives the
  // same sequence.
  explicit TRandom(uint64_t seed) {
    for (auto& s : state_) {
      seed += 0x9E3779B97F4A7C15ull;
      uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      s = z ^ (z >> 31);
    }
  }
  // The result is taken from the old state_[1], and t must also be read before state_[1] is
  // overwritten two steps later. Changing the order of these xors changes every value the program
  // writes.
  uint64_t Next() {
    const uint64_t result = Rotl(state_[1] * 5, 7) * 9;
    const uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotl(state_[3], 45);
    return result;
  }
  // Uniform in [0, 1).
  double Real() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  // Uniform in [0, n).
  uint64_t Below(uint64_t n) {
    // This scales a 64-bit draw onto [0, n) by keeping the high half of the 128-bit product, with
    // no division. For example, with n = 10, a draw of half of 2^64 gives 5. With n = 0 the result
    // is 0.
    return static_cast<uint64_t>((static_cast<unsigned __int128>(Next()) * n) >> 64);
  }
  template <typename T>
  const T& Pick(const std::vector<T>& v) {
    // Returns a reference into v, and draws exactly one value from the generator.
    return v[Below(v.size())];
  }

 private:
  // k must lie in 1..63, because a shift by 64 is undefined. The only callers pass 7 and 45.
  static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  // Never all zero after construction matters only through the seeding above; the state is fully
  // determined by the seed.
  uint64_t state_[4];
};

const std::vector<std::string> kGiven = {
    "adam",   "alice", "amelia", "arthur", "bella",  "ben",   "carla",  "chloe", "conor",
    "dana",   "diego", "elena",  "elias",  "farah",  "felix", "greta",  "hana",  "henry",
    "ines",   "isaac", "jade",   "jonas",  "kai",    "karin", "lars",   "leila", "leo",
    "lina",   "marco", "maya",   "milan",  "nadia",  "nils",  "nora",   "omar",  "oscar",
    "paula",  "peter", "quinn",  "rafael", "rosa",   "ruth",  "sami",   "selma", "simon",
    "sofia",  "tariq", "tess",   "theo",   "ursula", "vera",  "victor", "wanda", "xavier",
    "yara",   "yusuf", "zoe",    "anton",  "bianca", "cyril", "dora",   "emil",  "fiona",
    "gustav", "helga", "igor",   "jorge",  "kira",   "lotte", "mateo",  "nina",  "otto"};
const std::vector<std::string> kFamily = {
    "abbott",  "baxter",  "becker",  "bauer",    "castillo", "conti",   "dalton",    "dixon",
    "eriksen", "fischer", "fontana", "garnier",  "gruber",   "hale",    "hansen",    "holm",
    "ibarra",  "jensen",  "kaplan",  "keller",   "larsen",   "laurent", "lindqvist", "moreno",
    "miller",  "novotny", "nolan",   "okafor",   "olsen",    "pereira", "quist",     "reyes",
    "richter", "sato",    "schulz",  "silva",    "sorensen", "brown",   "torres",    "vogel",
    "wagner",  "walsh",   "weiss",   "yamamoto", "young",    "zeller",  "zimmer",    "petrova"};
// Several words here (spam, trash, tmp, promo, bulk, info, test) also appear as fixed entries in
// the filter files, so those filters find real hits in generated local parts and domains.
const std::vector<std::string> kWords = {
    "mail",  "post",  "net",   "web",   "data",   "tech",  "soft",  "cloud", "star",   "blue",
    "green", "red",   "fast",  "smart", "open",   "first", "city",  "home",  "shop",   "store",
    "media", "group", "world", "north", "south",  "east",  "west",  "alpha", "gamma",  "sigma",
    "nova",  "terra", "link",  "zone",  "hub",    "base",  "core",  "line",  "wave",   "sun",
    "moon",  "river", "lake",  "stone", "wood",   "field", "quick", "pure",  "easy",   "best",
    "top",   "max",   "pro",   "info",  "spam",   "trash", "tmp",   "test",  "promo",  "bulk",
    "deal",  "forge", "pixel", "orbit", "harbor", "maple", "cedar", "delta", "summit", "vista"};
// Repeats set the odds of Pick. "com" fills 12 of the 44 entries, about 27%; "net" and "org" fill
// 3 each and "de" fills 2.
const std::vector<std::string> kTopLevel = {
    "com", "com", "com",  "com", "com", "com", "com", "com", "com", "com",   "com",
    "com", "net", "net",  "net", "org", "org", "org", "de",  "de",  "co.uk", "fr",
    "it",  "nl",  "es",   "pl",  "se",  "ch",  "at",  "be",  "cn",  "jp",    "com.au",
    "ca",  "io",  "info", "biz", "us",  "eu",  "cz",  "br",  "dk",  "no",    "fi"};
// Prefixed to about 12% of generated domains, giving names such as a host, a dot, then the base
// name.
const std::vector<std::string> kHosts = {"mail", "mx",    "smtp",     "eu",
                                         "us",   "staff", "students", "lists"};

// An empty string is returned unchanged. No locale is set anywhere, so toupper works in the C
// locale and changes only ASCII letters.
std::string Capitalized(std::string s) {
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Lets Recased tell whether flipping letter case can change the text at all.
bool HasLetter(std::string_view s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

// Every method draws from the single rng_, so the bytes written depend on the exact order of
// calls. Inserting or moving a call shifts everything generated after it.
class TGenerator final {
 public:
  // The domain table is built first, so it depends only on the seed and not on LINES.
  explicit TGenerator(uint64_t seed) : rng_(seed) { MakeDomains(3000); }

  std::string LocalPart() {
    const std::string& g = rng_.Pick(kGiven);
    const std::string& f = rng_.Pick(kFamily);
    std::string s;
    // The ten shapes are equally likely. With "greta" and "holm", case 0 gives "greta.holm", case
    // 2 gives "gholm", case 7 gives "g.holm" and case 8 gives "greta.h".
    switch (rng_.Below(10)) {
      case 0:
        s = g + "." + f;
        break;
      case 1:
        s = g + f;
        break;
      case 2:
        s = g.substr(0, 1) + f;
        break;
      case 3:
        s = g + "_" + f;
        break;
      case 4:
        s = g + "-" + f;
        break;
      case 5:
        s = g;
        break;
      case 6:
        s = f + "." + g;
        break;
      case 7:
        s = g.substr(0, 1) + "." + f;
        break;
      case 8:
        s = g + "." + f.substr(0, 1);
        break;
      default:
        s = rng_.Pick(kWords);
        break;
    }
    // Below(1999) yields 0..1998, so the appended number runs from 1 to 1999.
    if (rng_.Real() < 0.35) s += std::to_string(1 + rng_.Below(1999));
    // Of the 8% of local parts that are recased, 70% are capitalized and the rest uppercased:
    // about 5.6% and 2.4% of all local parts.
    if (rng_.Real() < 0.08) s = rng_.Real() < 0.7 ? Capitalized(s) : Upper(s);
    return s;
  }

  // A domain, popular ones (low indices) far more often than others.
  const std::string& Domain() {
    // x is uniform over [0, total weight). upper_bound then returns the first index whose running
    // total exceeds x, so index i is chosen in proportion to 1/(i+1)^0.9; the first three weights
    // are about 1, 0.536 and 0.372.
    const double x = rng_.Real() * cumulative_.back();
    const size_t i =
        std::upper_bound(cumulative_.begin(), cumulative_.end(), x) - cumulative_.begin();
    // If rounding makes x equal to the last total, upper_bound returns the end. The min keeps the
    // index on the last domain.
    return domains_[std::min(i, domains_.size() - 1)];
  }

  // Returns the domain with popularity rank i, wrapping modulo the table size. main uses it to put
  // domains of known ranks into the domain filter.
  const std::string& DomainAt(size_t i) const { return domains_[i % domains_.size()]; }

  std::string ValidAddress() { return LocalPart() + "@" + Domain(); }

  // The same address in another letter case (when it has letters).
  std::string Recased(const std::string& text) {
    std::string out;
    // The four ways are uppercasing everything, capitalizing the local part while uppercasing the
    // domain, flipping a coin per character, and lowercasing, or capitalizing when the text is
    // already lowercase.
    switch (rng_.Below(4)) {
      case 0:
        out = Upper(text);
        break;
      case 1: {
        const size_t at = text.find('@');
        out = Capitalized(text.substr(0, at)) + "@" + Upper(text.substr(at + 1));
        break;
      }
      case 2:
        out = text;
        for (char& c : out)
          c = static_cast<char>(rng_.Below(2) ? std::toupper(static_cast<unsigned char>(c))
                                              : std::tolower(static_cast<unsigned char>(c)));
        break;
      default:
        out = Lower(text) != text ? Lower(text) : Capitalized(text);
        break;
    }
    if (out == text && HasLetter(text)) {
      for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        c = static_cast<char>(std::isupper(u) ? std::tolower(u) : std::toupper(u));
      }
    }
    return out;
  }

  std::string OddValid() {
    // The local part and domain are drawn before the form is chosen, so each call uses the same
    // draws even for the two fixed forms that ignore them.
    const std::string l = LocalPart();
    const std::string& d = Domain();
    switch (rng_.Below(10)) {
      case 0:
        return l + "..z@" + d;
      case 1:
        return l + ".@" + d;
      case 2:
        return "-" + l + "@" + d;
      case 3:
        return "_" + l + "_@" + d;
      case 4:
        return l + "@." + d;
      case 5:
        return l + "@" + d + "-";
      case 6:
        return "-@-.-";
      case 7:
        return l + "@" + d + "..q";
      case 8:
        return l + "@-" + d;
      default:
        return "x@y.z";
    }
  }

  std::string Malformed(const std::string& good) {
    const size_t at = good.find('@');
    const std::string local = good.substr(0, at);
    const std::string& d = Domain();
    // Cases 0 and 1 both give an empty line, so empty lines are twice as likely as any other
    // defect (2 in 16).
    switch (rng_.Below(16)) {
      case 0:
      case 1:
        return "";
      case 2:
        return local + " " + rng_.Pick(kFamily) + "@" + d;
      case 3:
        return " " + good;
      case 4:
        return good + " ";
      case 5:
        return local + "+" + rng_.Pick(kWords) + "@" + d;
      case 6:
        // This keeps the domain only up to its first dot: "mail.co.uk" becomes "mail". Every
        // generated domain has a dot, because MakeDomains always appends one before the top-level
        // part.
        return local + "@" + d.substr(0, d.find('.'));
      case 7:
        return local + "@" + local + "@" + d;
      case 8:
        return good + ".";
      case 9:
        return "." + good;
      case 10:
        return local + "@";
      case 11:
        return "@" + d;
      case 12:
        return "<" + good + ">";
      case 13:
        return local + " at " + d;
      case 14:
        return local + "\xC3\xB6@" + d;  // UTF-8 o-umlaut
      default:
        return "\xF6" + good;  // Latin-1 o-umlaut
    }
  }

  // Exposes the shared generator so that main and MakeContacts continue the same stream rather
  // than starting another.
  TRandom& Rng() { return rng_; }

 private:
  void MakeDomains(size_t count) {
    std::vector<std::string> names;
    // The loop ends only with exactly count distinct names. When the vector first reaches count,
    // duplicates are removed, and the loop keeps adding until count is reached again without
    // duplicates.
    while (names.size() < count) {
      std::string name = rng_.Pick(kWords);
      const double r = rng_.Real();
      // About 30% of names join two words, 20% join them with a hyphen, 15% add a number from 1 to
      // 999, and 35% stay a single word.
      if (r < 0.3)
        name += rng_.Pick(kWords);
      else if (r < 0.5)
        name += "-" + rng_.Pick(kWords);
      else if (r < 0.65)
        name += std::to_string(1 + rng_.Below(999));
      if (rng_.Real() < 0.12) name = rng_.Pick(kHosts) + "." + name;
      name += "." + rng_.Pick(kTopLevel);
      names.push_back(std::move(name));
      if (names.size() == count) {
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
      }
    }
    // The shuffle breaks the sorted order left by deduplication, so a domain's popularity rank has
    // nothing to do with its alphabetical position.
    for (size_t i = names.size() - 1; i > 0; --i) std::swap(names[i], names[rng_.Below(i + 1)]);
    domains_ = std::move(names);
    double total = 0;
    // cumulative_[i] is the running sum of the weights 1/(k+1)^0.9 for k up to i. It increases
    // strictly, which is what the binary search in Domain needs.
    for (size_t i = 0; i < domains_.size(); ++i) {
      total += 1.0 / std::pow(static_cast<double>(i + 1), 0.9);
      cumulative_.push_back(total);
    }
  }

  TRandom rng_;
  std::vector<std::string> domains_;
  std::vector<double> cumulative_;
};

// Every line of every file ends in CR LF, including the last one.
void Append(std::string& out, std::string_view line) {
  out.append(line);
  out.append("\r\n");
}

// Binary mode writes the CR LF bytes as they are. The result of fclose is checked as well, because
// buffered data can still fail to reach the file when it is closed.
bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// A contact export of lines records (CR LF line ends, as spreadsheets write).
std::string MakeContacts(TGenerator& gen, unsigned long long lines) {
  static const std::vector<std::string> kAccented = {"Jos\xC3\xA9",
                                                     "Ren\xC3\xA9"
                                                     "e",
                                                     "J\xC3\xBCrgen",
                                                     "S\xC3\xB8ren",
                                                     "\xC3\x85sa",
                                                     "Fran\xC3\xA7ois"};
  static const std::vector<std::string> kCompanies = {
      "Acme", "Globex, Inc.", "Initech", "Umbrella \"Labs\"", "Hooli", "Stark & Sons"};
  TRandom& rng = gen.Rng();
  std::string out;
  // This reserves about 90 bytes per record as an estimate; longer output only makes the string
  // grow.
  out.reserve(lines * 90);
  out += "First Name,Last Name,Email Address,Company,Notes,Created\r\n";
  // A field containing a comma, a quote, CR or LF is wrapped in quotes with inner quotes doubled,
  // so a"b is written as "a""b". A field without these characters is written bare.
  const auto field = [&out](std::string_view v) {
    if (v.find_first_of(",\"\r\n") == std::string_view::npos) {
      out.append(v);
      return;
    }
    out += '"';
    for (const char c : v) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  };
  for (unsigned long long n = 0; n < lines; ++n) {
    const std::string address = gen.ValidAddress();
    // The first name is derived from the address up to its first separator: "greta.holm@…" gives
    // "Greta", while "greta12@…" gives "Greta12".
    const size_t cut = address.find_first_of("._-@");
    field(rng.Below(10) == 0 ? rng.Pick(kAccented) : Capitalized(address.substr(0, cut)));
    out += ',';
    field(Capitalized(rng.Pick(kFamily)));
    out += ',';
    // In 1 draw of 50 the address field is left empty, with only the separating comma.
    if (rng.Below(50) != 0) field(address);
    out += ',';
    field(rng.Pick(kCompanies));
    out += ',';
    // A value of 0 (5%) gives the two-line note, 1 to 3 (15%) give a note with quotes and a second
    // address, and the rest leave Notes empty.
    const uint64_t note = rng.Below(20);
    if (note == 0)
      field("Met at the fair,\r\nfollow up in spring");
    else if (note < 4)
      field("prefers \"" + rng.Pick(kWords) + "\", see " + gen.ValidAddress());
    out += ',';
    // Days stop at 28 so that every month gives a real date.
    out += "2026-" + std::to_string(1 + rng.Below(12)) + "-" + std::to_string(1 + rng.Below(28));
    out += "\r\n";
  }
  return out;
}

int Usage() {
  std::fprintf(stderr, "usage: quillon-gen LINES DIR [--seed S] [--csv]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  uint64_t seed = 1;
  bool csv = false;
  std::vector<std::string> operands;
  // Both "--seed S" and "--seed=S" are accepted, and any other argument, unknown flags included,
  // counts as an operand. A seed that is not a number parses as 0.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--csv")
      csv = true;
    else if (args[i] == "--seed" && i + 1 < args.size())
      seed = std::strtoull(args[++i].c_str(), nullptr, 10);
    else if (args[i].rfind("--seed=", 0) == 0)
      seed = std::strtoull(args[i].c_str() + 7, nullptr, 10);
    else
      operands.push_back(args[i]);
  }
  if (operands.size() != 2) return Usage();
  char* end = nullptr;
  const unsigned long long lines = std::strtoull(operands[0].c_str(), &end, 10);
  // Trailing non-digits such as "10k" make the run stop with the usage message.
  if (*end != '\0') return Usage();
  const std::filesystem::path dir = operands[1];

  TGenerator gen(seed);
  TRandom& rng = gen.Rng();
  std::string emails;
  emails.reserve(lines * 26);
  // Valid addresses written so far, as (offset, length) into emails.
  std::vector<std::pair<uint64_t, uint32_t>> valid;
  valid.reserve(lines * 3 / 4 + 1);
  auto validAt = [&](size_t i) { return std::string(emails, valid[i].first, valid[i].second); };

  for (unsigned long long n = 0; n < lines; ++n) {
    const double r = rng.Real();
    // The first line is always valid, because the recased, repeated and malformed kinds all need
    // an earlier valid address. The bounds 0.70, 0.85, 0.90 and 0.92 give shares of 70, 15, 5, 2
    // and 8 percent.
    if (r < 0.70 || valid.empty()) {
      const std::string a = gen.ValidAddress();
      valid.emplace_back(emails.size(), static_cast<uint32_t>(a.size()));
      Append(emails, a);
    } else if (r < 0.85) {
      Append(emails, gen.Recased(validAt(rng.Below(valid.size()))));
    } else if (r < 0.90) {
      Append(emails, validAt(rng.Below(valid.size())));
    } else if (r < 0.92) {
      Append(emails, gen.OddValid());
    } else {
      Append(emails, gen.Malformed(validAt(rng.Below(valid.size()))));
    }
  }

  std::vector<std::string> remove;
  // With 1,000 lines, about 700 are valid, giving 20 entries to remove. Then 1 stranger is added
  // and no repeats, since 21/50 rounds down to 0.
  const size_t removeCount = std::max<size_t>(1, valid.size() / 35);
  for (size_t i = 0; i < removeCount && !valid.empty(); ++i) {
    std::string a = validAt(rng.Below(valid.size()));
    remove.push_back(rng.Below(2) ? gen.Recased(a) : a);
  }
  // Strangers are fresh valid addresses. They are not checked against the list, so one may still
  // occur in it by chance.
  for (size_t i = 0, strangers = remove.size() / 20; i < strangers; ++i)
    remove.push_back(gen.ValidAddress());
  for (size_t i = 0, repeats = remove.size() / 50; i < repeats; ++i) remove.push_back(remove[i]);
  // The shuffle spreads the strangers and repeated entries through the file instead of leaving
  // them at the end.
  for (size_t i = remove.size() - 1; i > 0; --i) std::swap(remove[i], remove[rng.Below(i + 1)]);
  std::string removeText;
  for (const auto& a : remove) Append(removeText, a);

  std::string domainText;
  // This adds the domains of ranks 40, 80, … 360: nine lines, which together with the twelve fixed
  // entries make 21.
  for (size_t i = 40; i < 400; i += 40) Append(domainText, gen.DomainAt(i));
  for (const char* entry : {"spam", "trash", "tmp", "-mail", ".cn", "smtp.", "promo", "bulk",
                            "@example", "", " deal", "INFO"})
    Append(domainText, entry);
  std::string textText;
  for (const char* entry :
       {"info", "noreply", "..", "test", "admin", "sales", "", " x", "Miller", "_brown"})
    Append(textText, entry);

  std::error_code ec;
  // A failure here is not reported directly. It shows up as the write error below.
  std::filesystem::create_directories(dir, ec);
  if (!WriteFile(dir / "emails.adr", emails) || !WriteFile(dir / "remove.adr", removeText) ||
      !WriteFile(dir / "domain_filter.txt", domainText) ||
      !WriteFile(dir / "text_filter.txt", textText)) {
    std::fprintf(stderr, "quillon-gen: cannot write into %s\n", dir.c_str());
    return 1;
  }
  // contacts.csv is generated only after the other files are complete, so its draws come last, and
  // the four earlier files are byte for byte the same with or without --csv.
  if (csv && !WriteFile(dir / "contacts.csv", MakeContacts(gen, lines))) {
    std::fprintf(stderr, "quillon-gen: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
