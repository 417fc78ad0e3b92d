/*
 * Scans a source text once for lines that open a section, remembering where each body starts and
 * what kind its first line makes it, so lookups can go by id. Refresh rescans when the file's
 * identity differs; lookups don't check this themselves, so it has to come first, or they answer
 * with old offsets.
 */
#include "zox2htm/source_index.h"

#include <sys/stat.h>

#include "platform/runtime.h"
#include "zox2htm/article.h"

namespace zox2htm {

namespace {

bool IsDirective(std::string_view line) { return FindDirective(line) != nullptr; }

SectionKind KindOf(const std::string& firstLine) {
  const Directive* d = FindDirective(firstLine);
  return d ? d->section : SectionKind::Article;
}

int64_t NumberOrZero(std::string_view text) {
  std::optional<int32_t> v = ReadNumber(text);
  return v ? *v : 0;
}

}  // namespace

std::optional<SourceIndex::Identity> SourceIndex::Stat(const std::string& fileName) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) return std::nullopt;
  return Identity{st.st_dev, st.st_ino, st.st_size,
                  static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool SourceIndex::Build(const std::string& fileName) {
  fileName_ = fileName;
  sections_.clear();
  byId_.clear();
  // Taken before the reading, so a file changed during the scan differs from this identity at the
  // next Refresh and is read again.
  identity_ = Stat(fileName);
  rt::TextReader source;
  if (!source.TryOpen(fileName)) {
    identity_.reset();
    return false;
  }
  std::string line;
  bool kindPending = false;  // the last section's first line is the next one read
  while (source.ReadLine(line)) {
    if (kindPending) {
      // The line goes on to the test below: in "$A" followed by "$B", "$B" makes $A an Article and
      // is then indexed itself.
      sections_.back().kind = KindOf(line);
      kindPending = false;
    }
    if (line.empty() || line[0] != '$' || IsDirective(line) || source.Eof()) continue;
    // The first of several equal ids wins, as in Search; the stored number is the index the push
    // below fills.
    if (byId_.emplace(line, sections_.size()).second) {
      sections_.push_back(Section{line, source.Tell(), SectionKind::Article});
      kindPending = true;
    }
  }
  source.Close();
  return true;
}

bool SourceIndex::Refresh(const std::string& fileName) {
  if (identity_ && fileName == fileName_ && Stat(fileName) == identity_) return true;
  return Build(fileName);
}

std::optional<SourceIndex::Section> SourceIndex::Find(std::string_view id) const {
  if (!searchEveryTime_ && !id.empty() && id[0] == '$') {
    auto it = byId_.find(std::string(id));
    if (it != byId_.end()) return sections_[it->second];
    // Build leaves directives out of the index, so only for them, and for ids without '$', does a
    // miss lead to a scan.
    if (!IsDirective(id)) return std::nullopt;
  }
  return Search(id);
}

std::optional<SourceIndex::Section> SourceIndex::Search(std::string_view id) const {
  rt::TextReader source;
  if (!source.TryOpen(fileName_)) return std::nullopt;
  std::string line;
  std::optional<Section> found;
  while (source.ReadLine(line)) {
    if (source.Eof()) break;
    if (line == id) {
      found = Section{line, source.Tell(), SectionKind::Article};
      source.ReadLine(line);
      found->kind = KindOf(line);
      break;
    }
  }
  source.Close();
  return found;
}

std::optional<uint64_t> SourceIndex::BodyStart(std::string_view id) const {
  std::optional<Section> s = Find(id);
  if (!s) return std::nullopt;
  return s->body;
}

bool SourceIndex::IsArticle(std::string_view id) const {
  std::optional<Section> s = Find(id);
  return s && s->kind == SectionKind::Article;
}

PictureSection SourceIndex::Picture(std::string_view name) const {
  PictureSection section;
  std::optional<Section> s = Find("$" + std::string(name));
  if (!s) return section;
  rt::TextReader source;
  source.Open(fileName_);
  source.Seek(s->body);
  std::string lines[5];
  for (std::string& l : lines) source.ReadLine(l);
  source.Close();
  section.found = lines[0] == "$PIC";
  section.start = NumberOrZero(lines[1]);
  if (lines[3] == "$PIC") section.end = NumberOrZero(lines[4]);
  return section;
}

}  // namespace zox2htm
