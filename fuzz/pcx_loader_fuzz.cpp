// The PCX loader on arbitrary bytes: every file gives a picture or one of the
// program's messages, never a crash or a write outside the graphics screen.
// Libraries: zoxel_pcxtext, zoxel_platform, zoxel_runtime, zoxel_codepage.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "pcxtext/pcx_reader.h"
#include "pcxtext/picture_loader.h"
#include "platform/runtime.h"
#include "platform/scripted_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The loader reads a named file: each input goes through one scratch file.
  const std::string path = fuzz::WriteScratch("pcx_loader_fuzz", data, size);
  if (path.empty()) return 0;
  pc::ScriptedHost host(std::vector<pc::ScriptEvent>{});
  pc::Machine m(host);
  pcxtext::PcxPalette palette;
  m.SetVideoMode(0x13);
  try {
    pcxtext::LoadPictureOrExit(m, path, palette, false);
  } catch (const rt::Halt& h) {
    fuzz::Check(h.Code == 1, "a bad file ends with exit Code 1");
    return 0;
  }
  return 0;
}
