// The PCX loader on arbitrary bytes: every file gives a picture or one of the
// program's messages, never a crash or a write outside the graphics screen.
// Libraries: zoxel_pcxtext, zoxel_platform, zoxel_runtime, zoxel_codepage.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "pcxtext/pcx_reader.h"
#include "platform/runtime.h"
#include "platform/scripted_host.h"

namespace {
// The loader reads a named file: each input goes through one scratch file,
// removed when the run ends.
struct ScratchFile {
  std::string path = "/tmp/pcx_loader_fuzz." + std::to_string(::getpid()) + ".pcx";
  ~ScratchFile() { std::remove(path.c_str()); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchFile scratch;
  const std::string& path = scratch.path;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  pc::ScriptedHost host(std::vector<pc::ScriptEvent>{});
  pc::Machine m(host);
  pcxtext::PcxPalette palette;
  m.SetVideoMode(0x13);
  try {
    pcxtext::LoadPcx(m, path, palette);
  } catch (const rt::Halt& h) {
    if (h.code != 1) __builtin_trap();  // a bad file ends with exit code 1
    return 0;
  }
  return 0;
}
