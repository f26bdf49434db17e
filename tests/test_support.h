// Helpers shared by the test files: sources built from lines, listings cut into lines,
// files read whole, and the first difference between two listings.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace basz80::testing {

/// The source text: every line ended by CR LF.
inline std::string source_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

/// The listing cut at its CR LF line ends; bytes after the last line end, if any, are
/// kept as a last element so that they show up in a comparison.
inline std::vector<std::string> split_lines(std::string_view listing) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = listing.find("\r\n", start)) != std::string_view::npos; start = end + 2)
    lines.emplace_back(listing.substr(start, end - start));
  if (start < listing.size()) lines.emplace_back(listing.substr(start));
  return lines;
}

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The base names of the .bas files in `folder`, sorted.
inline std::vector<std::string> bas_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".bas") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

namespace detail {

// Lines cut at LF, each keeping its CR so that a lost or added CR shows.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start + 1));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

inline std::string shown(const std::string& line) {
  std::string out;
  for (char ch : line) out += ch == '\r' ? "\\r" : ch == '\n' ? "\\n" : std::string(1, ch);
  return out;
}

}  // namespace detail

/// A unified-diff-like view around the first line where the two texts differ.
inline std::string first_difference(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> want = detail::lines_of(expected);
  const std::vector<std::string> got = detail::lines_of(actual);
  std::size_t first = 0;
  while (first < want.size() && first < got.size() && want[first] == got[first]) ++first;
  const std::size_t from = first < 3 ? 0 : first - 3;
  std::ostringstream out;
  out << "--- expected\n+++ actual\n@@ line " << first + 1 << " @@\n";
  for (std::size_t i = from; i < first; ++i) out << "  " << detail::shown(want[i]) << "\n";
  for (std::size_t i = first; i < std::min(want.size(), first + 6); ++i)
    out << "- " << detail::shown(want[i]) << "\n";
  for (std::size_t i = first; i < std::min(got.size(), first + 6); ++i)
    out << "+ " << detail::shown(got[i]) << "\n";
  return out.str();
}

}  // namespace basz80::testing
