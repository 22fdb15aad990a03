/*
 * Builds the benchmark requests in memory: UTF-8 text of "key=value" lines, either short fixed
 * samples or lists of generated names. A row holds only a name, a description and flags.
 * RequestBytes works out the content from the name, so the spelling of row names is a contract
 * between MakeRows, SizeOf and RequestBytes. Sized list rows go through ListRequestBytes and
 * GenerateListValue, which draws each item from one seeded generator; other rows get their lines
 * from a chain of type tests. Both paths end in Lines, which adds the byte order mark and line
 * ends.
 */
#include "requests.h"

#include <array>

namespace bench {

namespace {

// splitmix64: small, fast and the same on every platform.
struct TRandom {
  // The whole state is this one number, so equal seeds give equal sequences. Adding or removing a
  // single draw anywhere shifts every item generated after it.
  std::uint64_t State;
  std::uint64_t Next() {
    std::uint64_t z = (State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // n must not be zero, because the remainder would be undefined. The result lies in 0 to n - 1.
  std::size_t Below(std::size_t n) { return std::size_t(Next() % n); }
  template <std::size_t N> const char *Pick(const std::array<const char *, N> &a) {
    return a[Below(N)];
  }
};

// The sizes of these tables are written out by hand. A size larger than the number of strings
// would compile and leave null pointers at the end, which Pick could then hand to std::string. No
// entry may hold ';', which separates the items of a list.
constexpr std::array<const char *, 24> Starts = {
    "Ker",  "Plou",           "Lan",  "Tré",   "Pen",   "Loc",  "Saint-",
    "Mont", "Pont-",          "Beau", "Ville", "Roche", "Guer", "Quim",
    "Mor",  "Sainte-",        "Bel",  "Châ",   "Fou",   "Gué",  "Le ",
    "La ",  "Saint-Jean-de-", "Neuf"};
constexpr std::array<const char *, 28> Middles = {"gan", "mel", "vé",  "nec",  "bri", "lou", "ren",
                                                  "ta",  "mar", "vil", "dou",  "gor", "li",  "ro",
                                                  "sé",  "nan", "per", "quel", "ban", "ar",  "zé",
                                                  "lec", "mou", "tré", "bal",  "cor", "pi",  "ste"};
// Some endings start with a hyphen or an accented letter, which the ASCII capitalisation in
// PlaceName cannot handle.
constexpr std::array<const char *, 20> Ends = {
    "ec",  "ven", "oat", "ville", "bourg", "ac", "an",  "ière", "oux",   "eau",
    "ard", "in",  "ic",  "ol",    "ès",    "y",  "ieu", "mont", "court", "-sur-Mer"};
constexpr std::array<const char *, 24> Regions = {"Finistère",
                                                  "Morbihan",
                                                  "Côtes-d'Armor",
                                                  "Ille-et-Vilaine",
                                                  "Loire-Atlantique",
                                                  "Vendée",
                                                  "Manche",
                                                  "Calvados",
                                                  "Gironde",
                                                  "Charente-Maritime",
                                                  "Pyrénées-Atlantiques",
                                                  "Bouches-du-Rhône",
                                                  "Var",
                                                  "Hérault",
                                                  "Aude",
                                                  "Somme",
                                                  "Pas-de-Calais",
                                                  "Nord",
                                                  "Seine-Maritime",
                                                  "Landes",
                                                  "Corse-du-Sud",
                                                  "Haute-Corse",
                                                  "Alpes-Maritimes",
                                                  "Territoire de Belfort"};
constexpr std::array<const char *, 16> Products = {
    "Sonde CTD",          "Filet à plancton", "Bouteille Niskin",   "Benne Van Veen",
    "Capteur O2",         "Fluorimètre",      "Turbidimètre",       "Courantomètre ADCP",
    "Carottier",          "Drague Rallier",   "Chalut de fond",     "Palangre",
    "Casier à crustacés", "Bouée dérivante",  "Thermosalinographe", "Échosondeur"};
// Each non-empty qualifier carries its own leading space, so it can be appended directly, and the
// empty one adds nothing.
constexpr std::array<const char *, 12> Qualifiers = {
    "",        " série A",   " modèle long", " inox",        " haute résolution", " grand fond",
    " côtier", " version 2", " (réformé)",   " de rechange", " étalonné",         " prototype"};

std::string PlaceName(TRandom &random) {
  std::string name = random.Pick(Starts);
  const bool separated = name.back() == '-' || name.back() == ' ';
  // Byte index of the first letter after the start, which is capitalised below when the start ends
  // in a separator: "Saint-" + "mel" + "ec" has word = 6 and becomes "Saint-Melec".
  const std::size_t word = name.size();
  // Zero to two middles, or one to three after a separator. The extra one guarantees that the
  // letter to capitalise comes from Middles and not from Ends.
  const std::size_t middles = random.Below(3) + (separated ? 1 : 0);
  for (std::size_t i = 0; i < middles; ++i)
    name += random.Pick(Middles);
  name += random.Pick(Ends);
  if (separated)
    name[word] = char(name[word] - 'a' + 'A'); // every middle starts with a small ASCII letter
  return name;
}

std::string Item(TRandom &random) {
  std::string item;
  // Out of 20 draws, about 13 give a place with its region, 3 a bare place, 3 a product and 1 the
  // long form.
  const std::size_t kind = random.Below(20);
  if (kind < 13) {
    item = PlaceName(random) + ", " + random.Pick(Regions);
  } else if (kind < 16) {
    item = PlaceName(random);
  } else if (kind < 19) {
    item = random.Pick(Products);
    item += ' ';
    // The number runs from 100 to 9999; about half of the products also get a hyphen and a capital
    // letter.
    item += std::to_string(100 + random.Below(9900));
    if (random.Below(2)) item += "-" + std::string(1, char('A' + random.Below(26)));
    item += random.Pick(Qualifiers);
  } else {
    // The long tail: a place, its region and a note, cut to 60 characters.
    item = PlaceName(random) + ", " + random.Pick(Regions) + " - station " +
           std::to_string(random.Below(1000)) + random.Pick(Qualifiers) + " " + PlaceName(random);
  }
  // The limit counts characters, not bytes. Removing "é" (C3 A9) takes A9 in the inner loop and C3
  // after it, so a cut never leaves half a character.
  while (Utf8Length(item) > 60) {
    // Drop whole characters from the end (continuation bytes first).
    while (!item.empty() && (static_cast<unsigned char>(item.back()) & 0xC0) == 0x80)
      item.pop_back();
    item.pop_back();
  }
  // A cut can end just after a space. Trimming comes before the padding because it may shorten the
  // item again.
  while (!item.empty() && item.back() == ' ')
    item.pop_back();
  // Short names are filled up with digits: "Bel" + "y" has four characters and gets one digit.
  while (Utf8Length(item) < 5)
    item += char('0' + random.Below(10));
  return item;
}

std::string Lines(const std::vector<std::string> &lines) {
  // The UTF-8 byte order mark comes once, before the first line; each line, the last included,
  // ends in CR LF.
  std::string bytes = "\xEF\xBB\xBF";
  for (const std::string &line : lines)
    bytes += line + "\r\n";
  return bytes;
}

const std::string StationList =
    "Brest;Rennes;Nantes;Quimper;Lorient;Vannes;Saint-Brieuc;Morlaix;Saint-Malo;Lannion";
const std::string SpeciesList = "Bar commun;Dorade royale;Sole commune;Merlu européen;"
                                "Lieu jaune;Maquereau;Sardine;Thon germon;Lotte;Rouget barbet";

// Suffix ends the row name and is what SizeOf looks for, while Count is the number of items to
// generate.
struct TSizedList {
  const char *Suffix;
  std::size_t Count;
  bool Big;
};
constexpr std::array<TSizedList, 4> Sizes = {{
    {"10", 10, false},
    {"1k", 1000, false},
    {"100k", 100000, false},
    {"1m", 1000000, true},
}};

// Returns the item count for a name such as "multi.list.1k" (1000), or 0 for a row with fixed
// content. The dot is part of the comparison, so no suffix can match the tail of a longer one.
std::size_t SizeOf(const TRequestRow &row) {
  for (const TSizedList &s : Sizes) {
    const std::string suffix = std::string(".") + s.Suffix;
    if (row.Name.size() > suffix.size() &&
        row.Name.compare(row.Name.size() - suffix.size(), suffix.size(), suffix) == 0)
      return s.Count;
  }
  return 0;
}

// Gives 22 rows: seven types in two languages, then two list types in four sizes.
std::vector<TRequestRow> MakeRows() {
  std::vector<TRequestRow> rows;
  const std::array<const char *, 7> types = {"multi.list", "list", "period", "date",
                                             "range",      "memo", "unknown"};
  for (bool english : {false, true}) {
    for (const char *type : types) {
      TRequestRow row;
      row.Name = std::string(type) + (english ? ".us" : "");
      // type is a plain char pointer, so one side is made a std::string to compare the text and
      // not the addresses.
      row.Description = std::string(type == std::string("unknown") ? "unknown type" : type) +
                        (english ? ", English" : ", French");
      row.List = std::string(type).find("list") != std::string::npos;
      row.English = english;
      rows.push_back(row);
    }
  }
  for (const char *type : {"list", "multi.list"}) {
    for (const TSizedList &s : Sizes) {
      TRequestRow row;
      row.Name = std::string(type) + "." + s.Suffix;
      row.Description = std::string(type) + ", " + std::to_string(s.Count) + " items";
      row.Big = s.Big;
      row.List = true;
      rows.push_back(row);
    }
  }
  return rows;
}

} // namespace

// Counts the bytes that are not of the form 10xxxxxx, which is one per character in valid UTF-8:
// "Tré" is four bytes and gives 3.
std::size_t Utf8Length(const std::string &text) {
  std::size_t n = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::string GenerateListValue(std::size_t count, std::uint64_t seed) {
  TRandom random{seed};
  std::string value;
  // A rough allowance of 32 bytes per item, to spare repeated regrowth on long lists; the string
  // still grows if it is exceeded.
  value.reserve(count * 32);
  for (std::size_t i = 0; i < count; ++i) {
    // The separator goes before each item but the first, so there is no trailing empty item, and a
    // count of 0 gives an empty value. Items are drawn in sequence, so with the same seed a
    // shorter list is the beginning of a longer one.
    if (i) value += ';';
    value += Item(random);
  }
  return value;
}

std::string ListRequestBytes(const std::string &type, std::size_t count, bool english) {
  std::vector<std::string> lines = {"type=" + type};
  if (english) lines.push_back("lang=us");
  lines.push_back(english ? "title=Choose the stations to include"
                          : "title=Choisissez les stations à inclure");
  lines.push_back("list=" + GenerateListValue(count));
  return Lines(lines);
}

const std::vector<TRequestRow> &RequestRows() {
  // Built on the first call and never changed afterwards, so pointers from FindRequestRow stay
  // valid until the program's static objects are destroyed.
  static const std::vector<TRequestRow> rows = MakeRows();
  return rows;
}

// The name must match exactly, case included; null means there is no such row, and callers have to
// test for it.
const TRequestRow *FindRequestRow(const std::string &name) {
  for (const TRequestRow &row : RequestRows())
    if (row.Name == name) return &row;
  return nullptr;
}

std::string RequestBytes(const TRequestRow &row) {
  // Cutting at the last dot removes only the size: "multi.list.100k" gives "multi.list".
  if (const std::size_t count = SizeOf(row))
    return ListRequestBytes(row.Name.substr(0, row.Name.rfind('.')), count, row.English);

  // Here only ".us" is removed, by length. Cutting at the last dot would turn the French
  // "multi.list" into "multi".
  const std::string type = row.Name.substr(0, row.Name.size() - (row.English ? 3 : 0));
  std::vector<std::string> lines;
  // The "unknown" row asks for "histogram", a type no other row uses.
  lines.push_back("type=" + (type == "unknown" ? std::string("histogram") : type));
  // French requests carry no lang line at all.
  if (row.English) lines.push_back("lang=us");
  if (type == "multi.list") {
    lines.push_back(row.English ? "title=Choose the stations to include in the analysis"
                                : "title=Choisissez les stations à inclure dans l'analyse");
    lines.push_back("list=" + StationList);
  } else if (type == "list") {
    lines.push_back(row.English ? "title=Species studied" : "title=Espèce étudiée");
    lines.push_back("list=" + SpeciesList);
  } else if (type == "period") {
    lines.push_back(row.English ? "title=Survey period" : "title=Période des relevés");
    lines.push_back("period.from=01/01/2024");
    lines.push_back("period.to=31/12/2024");
  } else if (type == "date") {
    lines.push_back(row.English ? "title=Reference date" : "title=Date de référence");
    lines.push_back("date=05/03/2012");
  } else if (type == "range") {
    lines.push_back(row.English ? "title=Depth (m)" : "title=Profondeur (m)");
    lines.push_back("range.type=1");
    lines.push_back("range.min=0.5");
    lines.push_back("range.max=250.75");
  } else if (type == "memo") {
    lines.push_back(row.English ? "title=Comment for the report"
                                : "title=Commentaire pour le rapport");
    lines.push_back(row.English ? "memo=Spring survey, normal conditions, two stations "
                                  "skipped because of the swell."
                                : "memo=Campagne de printemps, conditions normales, deux "
                                  "stations annulées à cause de la houle.");
  } else {
    lines.push_back(row.English ? "title=Chart kind" : "title=Type de graphique");
  }
  return Lines(lines);
}

} // namespace bench
