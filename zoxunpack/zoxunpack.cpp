/*
 * Turns one data file into separate text, picture and screen files in the same directory.
 * ReadDataFile parses the input first, and a refusal ends the run before any output is registered.
 * Each output then goes through one OutputSet, and the report is printed only after its Commit.
 */
#include "zoxunpack/zoxunpack.h"

#include <algorithm>
#include <filesystem>

#include "issuepack/data_file.h"
#include "platform/console.h"
#include "platform/output_set.h"
#include "platform/runtime.h"

namespace issuepack {

namespace {

const char* kUsage =
    "Usage: zoxunpack FILE\n"
    "Reads a Zoxel data file (zoxel.N, as issuepack writes it) and writes beside it:\n"
    "  zoxelN.txt           the article source text\n"
    "  zoxelN.dat           the picture area, as zox2htm takes its picture data file\n"
    "  zoxelN-credits.bin   the first screen image (80 x 25)\n"
    "  zoxelN-title.bin     the second screen image (80 x 25)\n"
    "  zoxelN-closing.txt   the closing text\n"
    "Exit codes: 0 done, 1 not a data file, 2 usage; a file error ends with its run-time error number.";

[[noreturn]] void Refuse(const std::string& file, const std::string& reason) {
  rt::Stop(1, "zoxunpack: " + file + " is not a Zoxel data file: " + reason + "; nothing written",
           file + ": not a Zoxel data file: " + reason);
}

// One output file, for the report.
struct Output {
  std::string Name;
  uint64_t Size = 0;
  std::string What;
};

}  // namespace

int RunZoxunpack(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    con::WriteLn(kUsage);
    return 2;
  }
  const std::string name = args[1];
  rt::File in;
  in.Open(name);
  const zoxel::Outcome<DataFileContents> read = ReadDataFile(in);
  // Refuse does not return, so the dereference below is reached only with a successful read.
  if (!read) Refuse(name, read.Why());
  const DataFileContents& l = *read;

  // A bare file name has an empty parent path, so the outputs get relative names. The number in
  // them comes from the parsed contents, not from the input's name: data/x.bin holding issue 7
  // gives data/zoxel7.txt.
  const std::filesystem::path dir = std::filesystem::path(name).parent_path();
  const std::string stem = "zoxel" + std::to_string(l.Issue);
  // All five files appear together, or none of them: a failure anywhere
  // leaves every earlier file as it was.
  rt::OutputSet files;
  std::vector<Output> outputs;
  // Records the report entry and registers the file in one step, so the report lists the outputs
  // in the order they were added.
  auto add = [&](const std::string& file, uint64_t size, const std::string& what) -> rt::File& {
    outputs.push_back({(dir / file).string(), size, what});
    return files.Add(outputs.back().Name);
  };
  auto writeBytes = [&](const std::string& file, const uint8_t* data, std::size_t n, const std::string& what) {
    add(file, n, what).WriteExact(data, n);
  };
  writeBytes(stem + ".txt", l.Text.data(), l.Text.size(), "article source text");
  // A zero offset means no pictures, and then no .dat is made. Otherwise the area runs up to the
  // closing text: offsets 1000 and 5000 give 4000 bytes. The copy still reads from the input,
  // which therefore stays open until here.
  if (l.PictureArea != 0) {
    CopyPictureArea(in, l, add(stem + ".dat", l.ClosingAt - l.PictureArea, "picture data file"));
  }
  writeBytes(stem + "-credits.bin", l.Credits.data(), kScreenSize, "credits screen");
  writeBytes(stem + "-title.bin", l.Title.data(), kScreenSize, "title screen");
  writeBytes(stem + "-closing.txt", l.Closing.data(), l.Closing.size(), "closing text");
  in.Close();
  files.Commit();

  con::WriteLn("zoxunpack: " + name + ": data file of Zoxel #" + std::to_string(l.Issue) +
               (l.PictureArea ? "" : ", without pictures"));
  for (const Output& o : outputs)
    con::WriteLn("  " + o.Name + ": " + o.What + ", " + std::to_string(o.Size) + " bytes");
  return 0;
}

}  // namespace issuepack
