// Batch conversion: one view of a PCX picture written as a screen image with
// no screen and no keys, byte for byte what the viewer saves for that view.
//   pcxtext --save NAME [--rows 25|50] [--zoom 1|2|4] [--at X,Y] FILE.pcx
#pragma once

#include <string>
#include <vector>

#include "pcxtext/viewer.h"

namespace pcxtext {

struct BatchJob {
  std::string saveName;  // the file written is saveName + ".BIN"
  std::string pcxFile;
  ViewState view;  // the view before clamping
};

// True when the arguments (args[0] the program's path) ask for a batch run.
bool IsBatchCommand(const std::vector<std::string>& args);

// Reads the options; a bad command line stops with its message and exit code 2.
BatchJob ParseBatchCommand(const std::vector<std::string>& args);

// Writes the screen image of the job's view. A bad PCX file stops with its
// message and exit code 1, as does a save file that cannot be created.
void RunBatchJob(const BatchJob& job);

// The batch program for the line console: parse, then convert; returns 0.
int RunBatch(const std::vector<std::string>& args);

}  // namespace pcxtext
