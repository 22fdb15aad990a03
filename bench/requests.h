#pragma once
// The requests the benchmark starts the program with: realistic ones for each selector
// type and language, and list requests of a given size with deterministic, varied items.

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// One benchmark row: a name (used by the row filter) and the request it runs.
struct TRequestRow {
  std::string Name;
  std::string Description;
  bool Big = false; // slow enough to run in fewer rounds and with a longer time limit
  bool List = false;
  bool English = false;
};

// Every row, in the order the table shows them.
const std::vector<TRequestRow> &RequestRows();

// The row of that name, or nullptr.
const TRequestRow *FindRequestRow(const std::string &name);

// The bytes of out.data for the row: a UTF-8 marker, then name=value lines ending in CR LF.
std::string RequestBytes(const TRequestRow &row);

// A list value of count items ("a;b;c"), items of 5 to 60 characters such as
// "Saint-Quélven, Morbihan" or "Sonde CTD 4821-B", without ";" or double quotes. The same
// seed always gives the same items.
std::string GenerateListValue(std::size_t count, std::uint64_t seed = 1);

// The request bytes of a list selector with a generated list of count items.
std::string ListRequestBytes(const std::string &type, std::size_t count, bool english = false);

// Number of characters (not bytes) of a UTF-8 text.
std::size_t Utf8Length(const std::string &text);

} // namespace bench
