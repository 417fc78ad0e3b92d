// The converter's last step: the data file zoxel.N written from the run's
// packed text, the old program's pictures (or issue 2's new GIF files) and
// the material.
#pragma once

#include "issuepack/converter_state.h"

namespace issuepack {

// Writes the data file from "$swap.pak", the old program and the material
// through the run's output set: under a private name, put in place as
// zoxel.N when complete. Deletes "$swap.pak" and, for issue 2, the GIF
// files; releases the copy buffer.
void WriteDataFile(ConverterState& state);

}  // namespace issuepack
