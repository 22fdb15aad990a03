#pragma once
// The requests the benchmark starts the program with: realistic ones for each selector
// type and language, and list requests of a given size with deterministic, varied items.

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// The kinds of generated lists: the shapes of item that callers send.
enum class TCorpus {
  Varied,   // place and product names of 5 to 60 characters: "Saint-Quélven, Morbihan"
  Codes,    // identifiers of one length: "ST-000123"
  Stations, // numbered names: "Station 1" ... "Station N"
  Dates,    // dates as text: "05/03/2012"
  Labels,   // long labels of about 60 characters
  Mixed,    // Latin with accents, Greek, CJK and emoji
  Cjk,      // random ideographs, 2 to 8 of them
  Kana,     // Japanese names in kanji, hiragana and katakana
  Hangul,   // Korean names and places
  Emoji,    // single emoji, ZWJ sequences, flags and skin tones, some after a word
  Marks,    // Latin place names with stacked combining marks
  Rtl,      // Arabic and Hebrew words, some with Latin digits
};

struct TCorpusInfo {
  TCorpus Corpus;
  const char *Name; // as in the row names: list.<name>.<size>
  const char *Description;
};

// One benchmark row: a name (used by the row filter) and the request it runs.
struct TRequestRow {
  std::string Name;
  std::string Description;
  bool Big = false; // slow enough to run in fewer rounds and with a longer time limit
  bool List = false;
  bool English = false;
  TCorpus Corpus = TCorpus::Varied;
  std::size_t Count = 0;  // generated list items; 0 for the realistic requests
  bool RoundTrip = false; // the caller's whole round trip: Ctrl+A and Return, answer read
};

// Every row, in the order the table shows them.
const std::vector<TRequestRow> &RequestRows();

// The row of that name, or nullptr.
const TRequestRow *FindRequestRow(const std::string &name);

// The bytes of out.data for the row: a UTF-8 marker, then name=value lines ending in CR LF.
std::string RequestBytes(const TRequestRow &row);

// Every corpus, in the order the table shows them.
const std::vector<TCorpusInfo> &Corpora();

// A list value of count items ("a;b;c") of the corpus, without ";" or double quotes. The
// same seed always gives the same items.
std::string GenerateListValue(std::size_t count, TCorpus corpus = TCorpus::Varied,
                              std::uint64_t seed = 1);

// The request bytes of a list selector with a generated list of count items.
std::string ListRequestBytes(const std::string &type, std::size_t count, bool english = false,
                             TCorpus corpus = TCorpus::Varied);

// Number of characters (not bytes) of a UTF-8 text.
std::size_t Utf8Length(const std::string &text);

} // namespace bench
