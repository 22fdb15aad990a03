/*
 * Builds request texts for benchmarks: a table of named rows, and the bytes each row stands for.
 * RequestRows lists small fixed requests, generated lists in several sizes and one round trip;
 * FindRequestRow picks one by name and RequestBytes turns it into lines of key=value. For a row
 * with a count, the list comes from GenerateListValue, which passes one TRandom by reference
 * through the item builder of the chosen corpus, so every draw moves the state the next item
 * starts from. Adding, dropping or reordering a draw therefore changes the items that follow it.
 * Both tables are built once, on first use.
 */
#include "requests.h"

#include <array>

namespace bench {

namespace {

// splitmix64: small, fast and the same on every platform.
struct TRandom {
  // The whole state of the generator. Zero is a usable seed, since Next adds its constant before
  // it mixes.
  std::uint64_t State;
  // Steps the state by a fixed odd constant, then scrambles a copy with shifts and
  // multiplications. The unsigned arithmetic wraps around at 64 bits, which the method relies on.
  std::uint64_t Next() {
    std::uint64_t z = (State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1, by remainder. n must not be zero, as that would divide by zero.
  std::size_t Below(std::size_t n) { return std::size_t(Next() % n); }
  // The array's size is part of its type, so an entry added to a table is drawn from without any
  // other change.
  template <std::size_t N> const char *Pick(const std::array<const char *, N> &a) {
    return a[Below(N)];
  }
};

// An entry that ends in a dash or a blank opens a second word, which PlaceName then capitalises;
// the others run straight into what follows.
constexpr std::array<const char *, 24> Starts = {
    "Ker",  "Plou",           "Lan",  "Tré",   "Pen",   "Loc",  "Saint-",
    "Mont", "Pont-",          "Beau", "Ville", "Roche", "Guer", "Quim",
    "Mor",  "Sainte-",        "Bel",  "Châ",   "Fou",   "Gué",  "Le ",
    "La ",  "Saint-Jean-de-", "Neuf"};
// A new entry must also begin with a small ASCII letter: PlaceName takes 32 from its first byte,
// which would turn the lead byte of an accented letter into broken UTF-8.
constexpr std::array<const char *, 28> Middles = {"gan", "mel", "vé",  "nec",  "bri", "lou", "ren",
                                                  "ta",  "mar", "vil", "dou",  "gor", "li",  "ro",
                                                  "sé",  "nan", "per", "quel", "ban", "ar",  "zé",
                                                  "lec", "mou", "tré", "bal",  "cor", "pi",  "ste"};
// These may begin with an accent or a dash, so an end must never come directly after a separated
// start.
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
// Each entry but the empty one brings its own leading blank, because Item appends it with nothing
// between.
constexpr std::array<const char *, 12> Qualifiers = {
    "",        " série A",   " modèle long", " inox",        " haute résolution", " grand fond",
    " côtier", " version 2", " (réformé)",   " de rechange", " étalonné",         " prototype"};

// Joins a start, some middles and an end. "Saint-", "mel" and "ec" give "Saint-Melec", while
// "Ker", "mel" and "ec" give "Kermelec".
std::string PlaceName(TRandom &random) {
  std::string name = random.Pick(Starts);
  const bool separated = name.back() == '-' || name.back() == ' ';
  // The byte offset where the first middle will begin, taken before anything is appended. For
  // "Saint-" it is 6.
  const std::size_t word = name.size();
  // None to two middles after a plain start, one to three after a separated one. The extra one
  // guarantees that the byte at word belongs to a middle and not to an end such as "ière" or
  // "-sur-Mer".
  const std::size_t middles = random.Below(3) + (separated ? 1 : 0);
  for (std::size_t i = 0; i < middles; ++i)
    name += random.Pick(Middles);
  name += random.Pick(Ends);
  if (separated)
    name[word] = char(name[word] - 'a' + 'A'); // every middle starts with a small ASCII letter
  return name;
}

// Drops whole characters from the end until the text has at most length characters, then
// the blanks that end it.
void CutTo(std::string &text, std::size_t length) {
  // The length is counted in characters but the text is shortened in bytes. Continuation bytes go
  // first and the lead byte after them, so "é" loses both its bytes in one pass and no half
  // character is left. The text can't be empty at the last pop, since a count above length means a
  // lead byte remains.
  while (Utf8Length(text) > length) {
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
      text.pop_back();
    text.pop_back();
  }
  // Runs even when nothing was cut, so a text that was short enough also loses its final blanks.
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
}

// Draws the kind of item in twentieths: 13 are a place with its region, 3 a place alone, 3 a
// product with a number, and 1 the long form. The result has 5 to 60 characters.
std::string Item(TRandom &random) {
  std::string item;
  const std::size_t kind = random.Below(20);
  if (kind < 13) {
    item = PlaceName(random) + ", " + random.Pick(Regions);
  } else if (kind < 16) {
    item = PlaceName(random);
  } else if (kind < 19) {
    item = random.Pick(Products);
    item += ' ';
    // Three or four digits, 100 to 9999. Half of the products then get a dash and a capital
    // letter, as in "Palangre 4821-K".
    item += std::to_string(100 + random.Below(9900));
    if (random.Below(2)) item += "-" + std::string(1, char('A' + random.Below(26)));
    item += random.Pick(Qualifiers);
  } else {
    // The long tail: a place, its region and a note, cut to 60 characters.
    item = PlaceName(random) + ", " + random.Pick(Regions) + " - station " +
           std::to_string(random.Below(1000)) + random.Pick(Qualifiers) + " " + PlaceName(random);
  }
  CutTo(item, 60);
  // Short places are filled up with digits: "Ker" and "y" make "Kery", four characters, so one
  // digit is added.
  while (Utf8Length(item) < 5)
    item += char('0' + random.Below(10));
  return item;
}

// "ST-048213": two capitals, a dash and six digits, the same length every time.
std::string Code(TRandom &random) {
  constexpr std::array<const char *, 8> prefixes = {"ST", "BR", "MX", "QP", "LA", "VN", "CT", "RD"};
  // At most 999999, so never more than six digits. The padding below depends on it, since 6 minus
  // a larger size would wrap around to a huge count. 48213 has five digits and gets one zero:
  // "048213".
  std::string digits = std::to_string(random.Below(1000000));
  return std::string(random.Pick(prefixes)) + "-" + std::string(6 - digits.size(), '0') + digits;
}

// "05/03/2012": a day between 1950 and 2030, two-digit day and month.
std::string DateText(TRandom &random) {
  // February has its common length here; the leap day is added when the day is drawn.
  constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int year = 1950 + int(random.Below(81));
  const int month = 1 + int(random.Below(12));
  // 2012 is a leap year because 4 divides it and 100 does not; 2000 is one because 400 divides it.
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  // The leap test counts as 0 or 1, so February 2012 draws from 29 days and February 2011 from 28.
  // The day depends on the year and month, which must be drawn before it.
  const int day =
      1 + int(random.Below(std::size_t(days[std::size_t(month - 1)] + (month == 2 && leap))));
  // Expects 0 to 99: the tens and the units are each turned into one digit, so 5 gives "05".
  const auto two = [](int n) { return std::string(1, char('0' + n / 10)) + char('0' + n % 10); };
  return two(day) + "/" + two(month) + "/" + std::to_string(year);
}

constexpr std::array<const char *, 10> Measures = {
    "Température de surface", "Salinité au fond",   "Oxygène dissous",  "Chlorophylle a",
    "Turbidité moyenne",      "Vitesse du courant", "Hauteur de houle", "Nitrates totaux",
    "Pression atmosphérique", "Débit journalier"};
constexpr std::array<const char *, 10> LabelWords = {
    "capteur", "principal", "secours",  "corrigée",  "brute",
    "horaire", "validée",   "campagne", "printemps", "automne"};

// About 60 characters: a measure, a place, its region and a tail of words, as many as fit
// in 60 characters.
std::string Label(TRandom &random) {
  // This part alone may pass 60 characters, with a long place and a long region. The loop then
  // adds nothing and the cut after it does the shortening.
  std::string label = std::string(random.Pick(Measures)) + ", " + PlaceName(random) + ", " +
                      random.Pick(Regions) + ",";
  for (;;) {
    // Three times in four a word from the table, otherwise a number from 0 to 99.
    const std::string word =
        random.Below(4) ? random.Pick(LabelWords) : std::to_string(random.Below(100));
    // The 1 is the blank before the word. With 52 characters so far, "secours" has 7 and fits
    // exactly, as 52 + 1 + 7 is 60; "capteur" after it would not. The first word that doesn't fit
    // ends the label, even if a shorter one would have fitted.
    if (Utf8Length(label) + 1 + Utf8Length(word) > 60) break;
    label += ' ' + word;
  }
  CutTo(label, 60);
  return label;
}

constexpr std::array<const char *, 10> GreekPlaces = {
    "Αθήνα", "Θεσσαλονίκη", "Πάτρα", "Ηράκλειο", "Λάρισα",
    "Βόλος", "Ιωάννινα",    "Χανιά", "Καβάλα",   "Ρόδος"};
constexpr std::array<const char *, 6> GreekRegions = {"Αττική",   "Μακεδονία", "Κρήτη",
                                                      "Θεσσαλία", "Ήπειρος",   "Δωδεκάνησα"};
constexpr std::array<const char *, 10> CjkPlaces = {"東京都", "大阪府", "京都市", "北京市",
                                                    "上海市", "広島県", "札幌市", "名古屋市",
                                                    "深圳市", "台北市"};
constexpr std::array<const char *, 6> CjkDistricts = {"中央区",   "港区", "海淀区",
                                                      "浦東新区", "北区", "観測所"};
constexpr std::array<const char *, 8> EmojiWords = {"Plage 🏖", "Montagne ⛰", "Port ⚓",
                                                    "Forêt 🌲",    "Pluie 🌧", "Soleil ☀",
                                                    "Neige ❄",    "Récif 🐠"};

// A place in Latin letters with accents, in Greek, in CJK ideographs, or a word with an
// emoji, each sometimes with a station number.
std::string MixedItem(TRandom &random) {
  std::string item;
  // Two cases in five share the Latin form, so it comes up twice as often as each of the others.
  switch (random.Below(5)) {
  case 0:
  case 1:
    item = PlaceName(random) + ", " + random.Pick(Regions);
    break;
  case 2:
    item = std::string(random.Pick(GreekPlaces)) + ", " + random.Pick(GreekRegions);
    break;
  case 3:
    // City and district follow each other without a blank, unlike the Greek and Latin forms.
    item = std::string(random.Pick(CjkPlaces)) + random.Pick(CjkDistricts);
    break;
  default:
    item = std::string(random.Pick(EmojiWords)) + " " + PlaceName(random);
    break;
  }
  // One item in three gets a number from 1 to 500, whichever script it is in.
  if (random.Below(3) == 0) item += " " + std::to_string(1 + random.Below(500));
  return item;
}

// UTF-8 of one code point.
void AppendUtf8(std::string &text, char32_t c) {
  if (c < 0x80) {
    text += char(c);
  } else if (c < 0x800) {
    text += char(0xC0 | c >> 6);
    text += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    text += char(0xE0 | c >> 12);
    text += char(0x80 | (c >> 6 & 0x3F));
    text += char(0x80 | (c & 0x3F));
  } else {
    text += char(0xF0 | c >> 18);
    text += char(0x80 | (c >> 12 & 0x3F));
    text += char(0x80 | (c >> 6 & 0x3F));
    text += char(0x80 | (c & 0x3F));
  }
}

// Ideographs of the URO block, common and rare alike, as random Chinese names are.
std::string CjkItem(TRandom &random) {
  std::string item;
  // Two to eight ideographs. Each takes three bytes in UTF-8, so the text is 6 to 24 bytes long.
  const std::size_t length = 2 + random.Below(7);
  for (std::size_t i = 0; i < length; ++i)
    AppendUtf8(item, char32_t(0x4E00 + random.Below(0x9FA6 - 0x4E00)));
  return item;
}

// Japanese names: family and given name in kanji, in hiragana or in katakana (the readings
// of the same names), or the kanji with the reading after it.
struct TJapaneseName {
  // The usual written form, which isn't kanji in every entry: one given name is in hiragana here
  // as well as in its reading.
  const char *Kanji;
  const char *Reading; // hiragana
};
constexpr std::array<TJapaneseName, 20> FamilyNames = {{
    {"山田", "やまだ"},     {"佐藤", "さとう"},   {"鈴木", "すずき"},   {"高橋", "たかはし"},
    {"田中", "たなか"},     {"伊藤", "いとう"},   {"渡辺", "わたなべ"}, {"中村", "なかむら"},
    {"小林", "こばやし"},   {"加藤", "かとう"},   {"吉田", "よしだ"},   {"山本", "やまもと"},
    {"松本", "まつもと"},   {"井上", "いのうえ"}, {"木村", "きむら"},   {"清水", "しみず"},
    {"長谷川", "はせがわ"}, {"佐々木", "ささき"}, {"山口", "やまぐち"}, {"五十嵐", "いがらし"},
}};
constexpr std::array<TJapaneseName, 20> GivenNames = {{
    {"太郎", "たろう"},   {"花子", "はなこ"},         {"健太", "けんた"},   {"美咲", "みさき"},
    {"翔太", "しょうた"}, {"陽菜", "ひな"},           {"大輔", "だいすけ"}, {"さくら", "さくら"},
    {"結衣", "ゆい"},     {"拓也", "たくや"},         {"由美子", "ゆみこ"}, {"真由美", "まゆみ"},
    {"蓮", "れん"},       {"悠斗", "ゆうと"},         {"愛", "あい"},       {"大和", "やまと"},
    {"千尋", "ちひろ"},   {"龍之介", "りゅうのすけ"}, {"涼子", "りょうこ"}, {"誠", "まこと"},
}};

// Hiragana to katakana: the same syllables 0x60 code points further on.
std::string Katakana(const std::string &hiragana) {
  std::string text;
  for (std::size_t i = 0; i < hiragana.size();) {
    // Goes through unsigned char because a plain char may be signed, and a byte such as 0xE3 would
    // then widen to a huge value.
    const auto byte = [&](std::size_t k) {
      return char32_t(static_cast<unsigned char>(hiragana[k]));
    };
    // The blank between family and given name takes this way and is copied as it is.
    if (byte(i) < 0x80) {
      text += hiragana[i++];
      continue;
    }
    // Kana are three bytes in UTF-8.
    char32_t c = (byte(i) & 0x0F) << 12 | (byte(i + 1) & 0x3F) << 6 | (byte(i + 2) & 0x3F);
    // Moves only the hiragana letters; other three-byte characters pass unchanged. The bytes E3 82
    // 84 decode to U+3084, や, and 0x60 further on is U+30E4, ヤ.
    if (c >= 0x3041 && c <= 0x3096) c += 0x60;
    AppendUtf8(text, c);
    i += 3;
  }
  return text;
}

std::string KanaItem(TRandom &random) {
  const TJapaneseName &family = FamilyNames[random.Below(FamilyNames.size())];
  const TJapaneseName &given = GivenNames[random.Below(GivenNames.size())];
  // Built for every item, though the kanji form doesn't use it. The blank inside it also shows in
  // the katakana form and between the parentheses.
  const std::string reading = std::string(family.Reading) + " " + given.Reading;
  // Two in five are kanji with a blank between the names, and one in five each is hiragana,
  // katakana, or the kanji written together with the reading after it.
  switch (random.Below(5)) {
  case 0:
  case 1:
    return std::string(family.Kanji) + " " + given.Kanji;
  case 2:
    return reading;
  case 3:
    return Katakana(reading);
  default:
    // The reading in full-width parentheses, as address books write it.
    return std::string(family.Kanji) + given.Kanji + "（" + reading + "）";
  }
}

constexpr std::array<const char *, 12> KoreanFamilies = {"김", "이", "박", "최", "정", "강",
                                                         "조", "윤", "장", "임", "한", "신"};
constexpr std::array<const char *, 24> KoreanSyllables = {
    "민", "서", "지", "현", "우", "준", "도", "윤", "하", "은", "수", "영",
    "진", "성", "혜", "연", "재", "원", "승", "태", "희", "경", "주", "아"};
constexpr std::array<const char *, 10> KoreanCities = {
    "서울특별시", "부산광역시", "인천광역시",     "대구광역시",    "광주광역시",
    "대전광역시", "울산광역시", "제주특별자치도", "경기도 수원시", "강원도 춘천시"};
constexpr std::array<const char *, 8> KoreanDistricts = {"강남구", "해운대구", "중구",   "서구",
                                                         "유성구", "남동구",   "영통구", "관측소"};

// A Korean name (a family syllable and a given name of two), or a city and a district,
// some with a station number.
std::string HangulItem(TRandom &random) {
  std::string item;
  // Three in five are names, always of three syllables. Only the places can carry a number, and
  // one in three does.
  if (random.Below(5) < 3) {
    item = std::string(random.Pick(KoreanFamilies)) + random.Pick(KoreanSyllables) +
           random.Pick(KoreanSyllables);
  } else {
    item = std::string(random.Pick(KoreanCities)) + " " + random.Pick(KoreanDistricts);
    if (random.Below(3) == 0) item += " " + std::to_string(1 + random.Below(500)) + "번";
  }
  return item;
}

constexpr std::array<const char *, 16> SingleEmoji = {"🏖",   "⛰", "⚓",    "🌲", "🌧", "☀️",
                                                      "❄️", "🐠", "🚢",    "🐟", "🦀", "🌊",
                                                      "🏝",   "🐬", "🌡", "⭐"};
// Each entry is several emoji tied by zero-width joiners into one visible sign. An editor that
// drops the invisible characters would split them into separate emoji.
constexpr std::array<const char *, 8> ZwjSequences = {"👨‍👩‍👧‍👦",
                                                      "👩‍🔬",
                                                      "🧑‍🚀",
                                                      "🏳️‍🌈",
                                                      "👨‍🌾",
                                                      "🐻‍❄️",
                                                      "👩‍❤️‍👨",
                                                      "🧑‍🤝‍🧑"};
constexpr std::array<const char *, 12> Flags = {"🇫🇷", "🇯🇵", "🇧🇷", "🇨🇦", "🇩🇪", "🇮🇳",
                                                "🇰🇷", "🇲🇦", "🇳🇴", "🇵🇹", "🇸🇳", "🇺🇸"};
constexpr std::array<const char *, 8> ModifiedBases = {"👍", "👋", "🙋", "🏊", "🚣", "🧑", "👩", "✋"};
// Modifiers, which colour the emoji directly before them; EmojiCluster therefore joins base and
// tone with nothing between.
constexpr std::array<const char *, 5> SkinTones = {"🏻", "🏼", "🏽", "🏾", "🏿"};
constexpr std::array<const char *, 8> EmojiLabels = {"Plage",    "Équipe", "Port",   "Récif",
                                                     "Campagne", "Bouée",  "Escale", "Relevé"};

// Gives what a reader sees as one sign, though it may be several code points: a flag is two
// regional indicators, for example. The four kinds are equally likely.
std::string EmojiCluster(TRandom &random) {
  switch (random.Below(4)) {
  case 0:
    return random.Pick(SingleEmoji);
  case 1:
    return random.Pick(ZwjSequences);
  case 2:
    return random.Pick(Flags);
  default:
    return std::string(random.Pick(ModifiedBases)) + random.Pick(SkinTones);
  }
}

// One to four emoji, alone or after a word, some with a number.
std::string EmojiItem(TRandom &random) {
  std::string item;
  if (random.Below(2)) item = std::string(random.Pick(EmojiLabels)) + " ";
  // The clusters are appended without blanks, so the text must be split by grapheme rules and not
  // by code points to find where one ends.
  const std::size_t clusters = 1 + random.Below(4);
  for (std::size_t i = 0; i < clusters; ++i)
    item += EmojiCluster(random);
  if (random.Below(4) == 0) item += " " + std::to_string(1 + random.Below(99));
  return item;
}

// Combining marks above and below, as transcriptions and stacked diacritics write them.
constexpr std::array<char32_t, 16> CombiningMarks = {0x0301, 0x0300, 0x0302, 0x0308, 0x0303, 0x0304,
                                                     0x0306, 0x030A, 0x030C, 0x0323, 0x0324, 0x0327,
                                                     0x0328, 0x0331, 0x0332, 0x035C};

// A place name whose letters carry, now and then, one to three combining marks.
std::string MarksItem(TRandom &random) {
  // Finished before any mark is added, so the marks play no part in how the name is put together.
  std::string plain = PlaceName(random);
  if (random.Below(2)) {
    plain += ", ";
    plain += random.Pick(Regions);
  }
  std::string item;
  // Walks over bytes, not characters. The bytes of an accented letter lie outside both ASCII
  // ranges, so they are copied untouched and no mark can land in the middle of a character.
  for (const char c : plain) {
    item += c;
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // The chance of one in four is drawn only for letters, because the test stops early on
    // anything else.
    if (!letter || random.Below(4) != 0) continue;
    // Marks follow their letter, as Unicode orders them. They are drawn independently, so the same
    // one may come twice on a letter.
    const std::size_t marks = 1 + random.Below(3);
    for (std::size_t i = 0; i < marks; ++i)
      AppendUtf8(item, CombiningMarks[random.Below(CombiningMarks.size())]);
  }
  return item;
}

constexpr std::array<const char *, 12> ArabicPlaces = {
    "القاهرة", "الإسكندرية", "دمشق", "بيروت",  "عمّان",          "الرياض",
    "جدة",     "بغداد",      "تونس", "الرباط", "الدار البيضاء", "مسقط"};
constexpr std::array<const char *, 4> ArabicWords = {"محطة", "ميناء", "مرصد", "شاطئ"};
constexpr std::array<const char *, 10> HebrewPlaces = {
    "ירושלים", "תל אביב", "חיפה", "באר שבע", "אילת", "נתניה", "אשדוד", "טבריה", "עכו", "הרצליה"};
constexpr std::array<const char *, 4> HebrewWords = {"תחנה", "נמל", "מצפה", "חוף"};

// An Arabic or a Hebrew place, alone or after a word such as "station", some with a number
// in Latin digits.
std::string RtlItem(TRandom &random) {
  // Drawn once for the whole item, so that the word and the place are in the same script.
  const bool arabic = random.Below(2) == 0;
  std::string item;
  if (random.Below(2))
    item = std::string(arabic ? random.Pick(ArabicWords) : random.Pick(HebrewWords)) + " ";
  item += arabic ? random.Pick(ArabicPlaces) : random.Pick(HebrewPlaces);
  if (random.Below(3) == 0) {
    item += ' ';
    item += std::to_string(1 + random.Below(500));
  }
  return item;
}

// Puts the UTF-8 byte order mark first and ends every line with CR LF, the last one included. No
// lines at all still gives the three bytes of the mark.
std::string Lines(const std::vector<std::string> &lines) {
  std::string bytes = "\xEF\xBB\xBF";
  for (const std::string &line : lines)
    bytes += line + "\r\n";
  return bytes;
}

// Items are parted by semicolons with none at the end, the same form GenerateListValue produces.
const std::string StationList =
    "Brest;Rennes;Nantes;Quimper;Lorient;Vannes;Saint-Brieuc;Morlaix;Saint-Malo;Lannion";
const std::string SpeciesList = "Bar commun;Dorade royale;Sole commune;Merlu européen;"
                                "Lieu jaune;Maquereau;Sardine;Thon germon;Lotte;Rouget barbet";

// One length of generated list: the ending of the row's name, the number of items, and the flag
// copied to the row.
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

// Makes 14 fixed rows (7 types in 2 languages), then 96 generated ones (12 corpora, 4 sizes, 2
// list types), then the round trip. A new corpus or size adds its rows by itself.
std::vector<TRequestRow> MakeRows() {
  std::vector<TRequestRow> rows;
  const std::array<const char *, 7> types = {"multi.list", "list", "period", "date",
                                             "range",      "memo", "unknown"};
  for (bool english : {false, true}) {
    for (const char *type : types) {
      TRequestRow row;
      // RequestBytes gets the type back from this name by cutting ".us" off, so the two must
      // change together. Count isn't set on these rows; a zero there is what marks a fixed
      // request.
      row.Name = std::string(type) + (english ? ".us" : "");
      // The comparison needs a std::string on one side: between two const char pointers it would
      // compare addresses.
      row.Description = std::string(type == std::string("unknown") ? "unknown type" : type) +
                        (english ? ", English" : ", French");
      // True for "list" and "multi.list" alike.
      row.List = std::string(type).find("list") != std::string::npos;
      row.English = english;
      rows.push_back(row);
    }
  }
  for (const TCorpusInfo &corpus : Corpora()) {
    for (const TSizedList &s : Sizes) {
      for (const char *type : {"list", "multi.list"}) {
        TRequestRow row;
        // Gives names such as "multi.list.cjk.100k". The type has to come first, as RequestBytes
        // recognises multi.list by the start of the name.
        row.Name = std::string(type) + "." + corpus.Name + "." + s.Suffix;
        row.Description =
            std::string(type) + ", " + std::to_string(s.Count) + " " + corpus.Description;
        row.Big = s.Big;
        row.List = true;
        row.Corpus = corpus.Corpus;
        row.Count = s.Count;
        rows.push_back(row);
      }
    }
  }
  TRequestRow trip;
  trip.Name = "roundtrip.multi.list.100k";
  trip.Description = "the caller's round trip: request written, window shown, Ctrl+A, "
                     "Return, answer read (multi.list, 100000 varied items)";
  trip.List = true;
  trip.Count = 100000;
  // Also tells RequestBytes to write a multi.list, which this row's name doesn't begin with.
  trip.RoundTrip = true;
  rows.push_back(trip);
  return rows;
}

} // namespace

// Counts the bytes that are not continuation bytes, that is, the code points of valid UTF-8. "Gué"
// is four bytes and counts 3. A combining mark or a joiner counts as one of its own.
std::size_t Utf8Length(const std::string &text) {
  std::size_t n = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// The one list of corpora, from which MakeRows takes names and descriptions. A corpus added here
// also needs its case in GenerateListValue, or its lists would be nothing but semicolons.
const std::vector<TCorpusInfo> &Corpora() {
  static const std::vector<TCorpusInfo> corpora = {
      {TCorpus::Varied, "varied", "varied place and product names"},
      {TCorpus::Codes, "codes", "codes of one length (ST-000123)"},
      {TCorpus::Stations, "stations", "numbered names (Station 1 ... Station N)"},
      {TCorpus::Dates, "dates", "dates as text (05/03/2012)"},
      {TCorpus::Labels, "labels", "labels of about 60 characters"},
      {TCorpus::Mixed, "mixed", "mixed scripts (accents, Greek, CJK, emoji)"},
      {TCorpus::Cjk, "cjk", "random ideographs (2 to 8)"},
      {TCorpus::Kana, "kana", "Japanese names in kana and kanji"},
      {TCorpus::Hangul, "hangul", "Korean names and places"},
      {TCorpus::Emoji, "emoji", "emoji, ZWJ sequences, flags and skin tones"},
      {TCorpus::Marks, "marks", "Latin with stacked combining marks"},
      {TCorpus::Rtl, "rtl", "Arabic and Hebrew words, some with digits"},
  };
  return corpora;
}

// Gives exactly count items, or an empty text for zero. With the same corpus and seed, a shorter
// list is the beginning of a longer one, because the items are drawn in order from one state.
std::string GenerateListValue(std::size_t count, TCorpus corpus, std::uint64_t seed) {
  TRandom random{seed};
  std::string value;
  // Only an estimate in bytes, which spares most of the copying while a long list grows. Items
  // that need more simply make the string grow again.
  value.reserve(count * (corpus == TCorpus::Labels ? 62 : 32));
  for (std::size_t i = 0; i < count; ++i) {
    // Written before each item but the first, so no empty item ends the list. None of the tables
    // holds a semicolon, so no item is split in two.
    if (i) value += ';';
    switch (corpus) {
    case TCorpus::Varied:
      value += Item(random);
      break;
    case TCorpus::Codes:
      value += Code(random);
      break;
    case TCorpus::Stations:
      // Uses the index and no random draw, so this list is the same for any seed. The numbers
      // start at 1.
      value += "Station " + std::to_string(i + 1);
      break;
    case TCorpus::Dates:
      value += DateText(random);
      break;
    case TCorpus::Labels:
      value += Label(random);
      break;
    case TCorpus::Mixed:
      value += MixedItem(random);
      break;
    case TCorpus::Cjk:
      value += CjkItem(random);
      break;
    case TCorpus::Kana:
      value += KanaItem(random);
      break;
    case TCorpus::Hangul:
      value += HangulItem(random);
      break;
    case TCorpus::Emoji:
      value += EmojiItem(random);
      break;
    case TCorpus::Marks:
      value += MarksItem(random);
      break;
    case TCorpus::Rtl:
      value += RtlItem(random);
      break;
    }
  }
  return value;
}

// Passes no seed on, so requests of the same count and corpus get the default one and carry the
// same list, in either language.
std::string ListRequestBytes(const std::string &type, std::size_t count, bool english,
                             TCorpus corpus) {
  std::vector<std::string> lines = {"type=" + type};
  if (english) lines.push_back("lang=us");
  lines.push_back(english ? "title=Choose the stations to include"
                          : "title=Choisissez les stations à inclure");
  lines.push_back("list=" + GenerateListValue(count, corpus));
  return Lines(lines);
}

// The rows stay in place once built, so references to them and the pointers from FindRequestRow
// hold until the program ends.
const std::vector<TRequestRow> &RequestRows() {
  static const std::vector<TRequestRow> rows = MakeRows();
  return rows;
}

// Compares the full name, case included, and returns null for an unknown one, which the caller
// must check before use.
const TRequestRow *FindRequestRow(const std::string &name) {
  for (const TRequestRow &row : RequestRows())
    if (row.Name == name) return &row;
  return nullptr;
}

std::string RequestBytes(const TRequestRow &row) {
  // A count means a generated list. The type is read from the name's beginning, except for the
  // round trip, whose name begins otherwise and which is told by its flag.
  if (row.Count)
    return ListRequestBytes(row.RoundTrip || row.Name.rfind("multi.list", 0) == 0 ? "multi.list"
                                                                                  : "list",
                            row.Count, row.English, row.Corpus);

  // 3 is the length of ".us", so "date.us" gives "date". The flag decides, not the name: an
  // English row without that ending would lose three letters of its type.
  const std::string type = row.Name.substr(0, row.Name.size() - (row.English ? 3 : 0));
  std::vector<std::string> lines;
  // The row called "unknown" sends a type that none of the other rows uses. The tests below still
  // compare the row's own word, so it ends in the last branch, with a title and no data.
  lines.push_back("type=" + (type == "unknown" ? std::string("histogram") : type));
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
    // Both bounds have decimals, written with a point in French as well as in English.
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
