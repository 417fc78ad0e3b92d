// zox2htm's run function: the command line, start-up, the viewer and the end.
#pragma once

#include <string>
#include <vector>

#include "platform/pc.h"
#include "zox2htm/state.h"

namespace zox2htm {

// The banner line, and the banner with the usage line, code page bytes.
std::string Banner();
std::string UsageText();

// The start-up that the viewer and the batch export share, up to the first
// article: the names, the heading palette, the buffers, the history and
// CurrentId (startId, or "$BEGIN" when empty); an empty path leaves the
// pictures in the current folder, and "-" as the data file stands for an
// issue without pictures. A source text that exists but is no
// regular file (a folder, a device, a pipe) cannot be read again and again,
// as every article needs it: it is refused with a message, exit code 1.
void StartUp(State& s, const std::string& source, const std::string& data, const std::string& startId,
             const std::string& path);

// The line on standard error for a source text that holds no article `id`:
// it names the file, and says so when it is a picture data file instead.
std::string NoArticleDetail(const std::string& source, const std::string& id);

// What --site checks before it makes its folder: the source text is a file
// that opens and holds at least one article. Else it stops with the
// viewer's message and exit code 1.
void CheckSiteSource(const std::string& source);

// Runs zox2htm on `m`: args[0] is the program's path, then
// source data [start-id] [picture-path]. Returns the exit code; foreseen ends
// deeper down stop through rt::Halt.
int RunZox2Htm(pc::Machine& m, const std::vector<std::string>& args);

// The same on a state the caller owns, so tests can look at it afterwards.
int RunZox2Htm(State& s, pc::Machine& m, const std::vector<std::string>& args);

}  // namespace zox2htm
