// What a run that ended early (killed, a power cut, out of memory) leaves of
// its output sets, and how the next run of any of the programs repairs it.
//
// Every temporary an output set makes is locked (flock) while its run
// lives: a temporary beside its final file by itself, a private folder by
// its file ".lock". The kernel drops the lock with the process, so an
// unlocked temporary belongs to no living run. A dead run's temporaries are
// removed. A set of several files that was being put in place has a record,
// ".commit" in each of its private folders, written and flushed before the
// first rename: from it the set is completed (every new file is complete
// and on disk once the record exists) or, where a new file is gone, rolled
// back to the earlier files. Either way every final name ends with its
// earlier file or its new one, all of one set alike.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace rt {

// Takes the lock of a temporary just made at `path`, open as `fd`, and
// checks that the name still stands for it: false when a scan judged the
// name dead in the moment before the lock was taken (the name is then no
// longer ours and another must be made).
bool LockNewTemporary(int fd, const std::string& path);

// What a scan did and found.
struct Repairs {
  long Completed = 0;                                   // files of half-committed sets put in place
  long PutBack = 0;                                     // earlier files of half-committed sets given back
  long Removed = 0;                                     // temporaries and private folders of dead runs removed
  long Unjudged = 0;                                    // private folders left as they are
  std::vector<std::string> UnjudgedNames;               // the first few of them
  std::string Summary(const std::string& where) const;  // empty when nothing was done
};

// Repairs what dead runs left in `dir` (with `subfolders`, in every folder
// below it too) and returns what it did. Memory does not grow with the
// number of files.
Repairs RepairFolder(const std::string& dir, bool subfolders = false);

// Repairs `dir` (a folder an output set is about to write into) once in a
// run, and says on standard error what was repaired and where, and which
// private folders were left as they are. With `subfolders` the folders below
// it count as repaired too (the web edition's output folder).
void RecoverBeforeWriting(const std::string& dir, bool subfolders = false);

// Test hook: every folder is repaired again before the next write into it.
void ForgetRepairedFolders();

// The record of a set being put in place, as a commit writes it.
struct CommitLine {
  std::string Final, Temp, Earlier;  // absolute paths
  uint64_t Dev = 0, Ino = 0;         // the new file (the temporary)
};
std::string CommitRecordHeader(const std::vector<std::string>& folders);
std::string CommitRecordLine(const CommitLine& line);
std::string CommitRecordEnd(long lines);

}  // namespace rt
