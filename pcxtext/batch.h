// Batch conversion: one view of a picture written as a screen image with
// no screen and no keys, byte for byte what the viewer saves for that view.
//   pcxtext --save NAME [--rows 25|50] [--zoom 1|2|4] [--at X,Y] [--fit] FILE
#pragma once

#include <string>
#include <vector>

#include "pcxtext/viewer.h"

namespace pcxtext {

struct BatchJob {
  std::string SaveName;  // the file written is saveName + ".BIN"
  std::string PcxFile;   // the picture: PCX, PNG or JPEG
  ViewState View;        // the view before clamping
  bool Fit = false;      // the picture scaled into the screen
};

// True when the arguments (args[0] the program's path) ask for a batch run.
bool IsBatchCommand(const std::vector<std::string>& args);

// Reads the options; a bad command line stops with its message and exit code 2.
BatchJob ParseBatchCommand(const std::vector<std::string>& args);

// Writes the screen image of the job's view; a picture larger than the
// screen and not scaled brings a line that names --fit. A bad picture stops with its
// message and exit code 1, as does a save file that cannot be created.
void RunBatchJob(const BatchJob& job);

// The batch program for the line console: parse, then convert; returns 0.
int RunBatch(const std::vector<std::string>& args);

}  // namespace pcxtext
