// Files that are written together and appear together.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/runtime.h"

namespace rt {

// Files that are written together and appear together. Each added file is
// written under a private temporary name that only we made (".zoxel-" and
// six random characters, created exclusively as mkstemp and mkdtemp do), so
// no name a user's file could have is ever touched. A set of one file (the
// common case: one picture, one screen image) writes it beside the final
// file under such a name. A set of several files, or one with scratch files,
// writes them in a private folder of such a name that it makes beside the
// final files. Commit flushes the files to disk and renames
// them over their final names, replacing all of the earlier files or none of
// them: when a later rename fails, the files already put in place are given
// their earlier contents back. A symbolic link at a final name is replaced,
// not written through (a caller that rewrites the file behind a link resolves
// the link first, see ResolveLink). A file put in place keeps the permissions
// and, where allowed, the owner of the file it replaces.
//
// Anything not committed is removed when the set is destroyed, when Commit
// fails, and when the program is ended by SIGINT, SIGTERM or SIGHUP (see
// cleanup_registry.h and ending_signals.h). Adding a file takes the same
// time however many the set holds.
class OutputSet {
 public:
  OutputSet();
  ~OutputSet();
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // A new empty file that becomes `name` at Commit, open for reading and
  // writing. Fails as creating `name` would (a missing folder, a folder
  // without write access, a read-only file, a folder at the name), naming
  // it; the File's errors name `name` too. Adding a name twice replaces the
  // first file of that name (whose File is then gone).
  File& Add(const std::string& name);
  // The same as an opening attempt that the program handles itself: null
  // when `name` cannot be created, with the system's reason in `reason`.
  File* TryAdd(const std::string& name, std::string* reason = nullptr);
  // The same, written through a text writer.
  TextWriter& AddText(const std::string& name);
  // A name for a scratch file in the set's private folder beside `near`
  // (a file name; the folder is that of `near`). The caller creates and
  // uses the file; it never becomes a final file, and it is removed with
  // the set's other temporaries (after Commit too).
  std::string Scratch(const std::string& near, const std::string& base);

  // For a writer that rewrites its own input: the file added as `name`
  // replaces the file there only if that is still the file of `stamp` (taken
  // when the writer opened it), unchanged. Otherwise Commit replaces
  // nothing and ends the program with exit code 1 and `message`.
  void ReplaceOnlyUnchanged(const std::string& name, const FileStamp& stamp, std::string message);

  // Makes the folder `name` for files of the set, unless it is there: one
  // the set made goes again, when it is still empty, with the set's
  // temporaries (a failed or interrupted run leaves no empty folder). A
  // name that is no folder fails as creating it would.
  void MakeFolder(const std::string& name);

  // Flushes, closes and puts every added file in place. A failure is a
  // run-time error naming the file (101 for a failed write or flush) and
  // leaves every final name as it was before. After Commit (or a failed one)
  // the set is empty and can be used again.
  void Commit();
  // Removes every file not yet committed, as destruction does.
  void Discard();

  std::size_t size() const { return entries_.size(); }

  struct Entry;
  struct Folder;

 private:
  Folder& FolderFor(const std::string& name);
  Entry& NewEntry(const std::string& name);
  void MoveIntoFolder(Entry& e);
  void WriteRecords();
  static void PutBack(Entry& e);
  std::vector<std::unique_ptr<Entry>> entries_;
  std::unordered_map<std::string_view, Entry*> byName_;  // the entries by final name (their own)
  std::vector<std::unique_ptr<Folder>> folders_;
  struct Made;
  std::vector<std::unique_ptr<Made>> made_;  // folders the set made, the outer first
};

}  // namespace rt
