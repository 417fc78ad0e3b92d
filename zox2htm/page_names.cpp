/*
 * Article ids become short file stems, and ids of one run that would share a stem are told apart.
 * Unique needs the whole list in export order: it first gathers the stems the ids give unaided,
 * then hands them out one id at a time. StemOf answers from that table and falls back to IdStem,
 * so only renamed ids are stored.
 */
#include "zox2htm/page_names.h"

#include <unordered_set>

namespace zox2htm {

std::string IdStem(std::string_view id) {
  std::string_view name = id.empty() ? id : id.substr(1);
  if (name.size() > 6) return std::string(name.substr(0, 5)) + name.back();
  return std::string(name);
}

std::string UnsafeNameReason(std::string_view name) {
  if (name.empty()) return "je prazdne";
  if (name == "..") return "vede do nadrazeneho adresare";
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) return "obsahuje lomitko";
  // The system's names end at a NUL byte: the file would get a shorter name.
  if (name.find('\0') != std::string_view::npos) return "obsahuje nulovy bajt";
  return {};
}

StemTable StemTable::Unique(const std::vector<std::string>& ids) {
  StemTable table;
  std::unordered_set<std::string> own;  // the stems the ids give by themselves
  for (const std::string& id : ids) own.insert(IdStem(id));
  std::unordered_set<std::string> taken;
  std::unordered_set<std::string> seen;
  std::unordered_map<std::string, int> next;  // the number to try next for a stem
  for (const std::string& id : ids) {
    if (!seen.insert(id).second) continue;
    const std::string stem = IdStem(id);
    if (taken.insert(stem).second) continue;
    // A reference into the map, so the count carries on at the stem's next clash.
    int& k = next.emplace(stem, 2).first->second;
    for (;; ++k) {
      const std::string number = std::to_string(k);
      const std::size_t keep = number.size() < 6 ? 6 - number.size() : 0;
      const std::string candidate = stem.substr(0, keep) + number;
      // A stem that some id gives by itself is left to that id, even when it comes later. At
      // number 10 the kept part shrinks, as in ABCD10, to stay at six characters.
      if (own.count(candidate) || !taken.insert(candidate).second) continue;
      table.stems_.emplace(id, candidate);
      table.renamed_.emplace_back(id, candidate);
      ++k;
      break;
    }
  }
  return table;
}

std::string StemTable::StemOf(std::string_view id) const {
  auto it = stems_.find(std::string(id));
  return it == stems_.end() ? IdStem(id) : it->second;
}

}  // namespace zox2htm
