#include "pcxtext/batch.h"

#include <charconv>

#include "pcxtext/picture_loader.h"
#include "platform/console.h"
#include "platform/output_set.h"
#include "platform/run_end.h"
#include "platform/runtime.h"
#include "platform/scripted_host.h"

namespace pcxtext {

namespace {

constexpr const char* kUsage = "Usage: PCXTEXT --save NAME [--rows 25|50] [--zoom 1|2|4] [--at X,Y] [--fit] FileName";

[[noreturn]] void BadCommand(const std::string& why) { rt::Stop(2, "ERROR: " + why + "\n" + kUsage); }

bool ParseInt(std::string_view s, int lo, int hi, int& out) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

bool IsBatchOption(const std::string& a) { return a == "--save" || a == "--rows" || a == "--zoom" || a == "--at"; }

}  // namespace

bool IsBatchCommand(const std::vector<std::string>& args) {
  // --fit alone in front of the name is the viewer's.
  for (std::size_t i = 1; i < args.size() && args[i] == "--fit"; ++i)
    if (i + 1 < args.size() && IsBatchOption(args[i + 1])) return true;
  return args.size() > 1 && IsBatchOption(args[1]);
}

BatchJob ParseBatchCommand(const std::vector<std::string>& args) {
  BatchJob job;
  bool haveSave = false, haveZoom = false;
  std::size_t i = 1;
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    const std::string& opt = args[i];
    if (opt == "--fit") {
      job.Fit = true;
      continue;
    }
    if (!IsBatchOption(opt)) BadCommand("unknown option " + opt);
    if (i + 1 >= args.size()) BadCommand(opt + " needs a value");
    const std::string& value = args[++i];
    if (opt == "--save") {
      if (value.empty()) BadCommand("--save needs a file name");
      job.SaveName = value;
      haveSave = true;
    } else if (opt == "--rows") {
      if (value != "25" && value != "50") BadCommand("--rows takes 25 or 50, not " + value);
      job.View.Rows = value == "25" ? 25 : 50;
    } else if (opt == "--zoom") {
      if (value != "1" && value != "2" && value != "4") BadCommand("--zoom takes 1, 2 or 4, not " + value);
      job.View.Step = static_cast<uint8_t>(value[0] - '0');
      haveZoom = true;
    } else {  // --at X,Y
      std::size_t comma = value.find(',');
      int x = 0, y = 0;
      if (comma == std::string::npos || !ParseInt(std::string_view(value).substr(0, comma), -32768, 32767, x) ||
          !ParseInt(std::string_view(value).substr(comma + 1), -32768, 32767, y))
        BadCommand("--at takes two numbers X,Y from -32768 to 32767, not " + value);
      job.View.X0 = static_cast<int16_t>(x);
      job.View.Y0 = static_cast<int16_t>(y);
    }
  }
  if (!haveSave) BadCommand("--save NAME is missing");
  // A picture scaled into the screen is seen whole: every 4th pixel, unless
  // --zoom says otherwise.
  if (job.Fit && !haveZoom) job.View.Step = 4;
  if (i >= args.size()) BadCommand("Please name a PCX-File");
  if (i + 1 < args.size()) BadCommand("one PCX-File only, not also " + args[i + 1]);
  job.PcxFile = args[i];
  return job;
}

void RunBatchJob(const BatchJob& job) {
  // A private machine that no one sees: the loader draws into its graphics
  // screen, the view is drawn into its text memory as in the viewer.
  // Only what the view shows is worked out: the picture rows down to its
  // last row of cells, and the cells of the colours in it.
  pc::ScriptedHost host(std::vector<pc::ScriptEvent>{});
  pc::Machine m(host);
  PcxTextState st;
  st.View = job.View;
  ClampView(st.View);
  BuildCandidateTable(st.Candidates);
  m.SetVideoMode(0x13);
  zoxel::Outcome<PictureSize> loaded =
      LoadPicture(m, job.PcxFile, st.Palette, {.Fit = job.Fit, .Rows = static_cast<uint32_t>(RowsInView(st.View))});
  if (!loaded) rt::Stop(1, job.PcxFile + ": " + loaded.Why(), rt::FileFault(job.PcxFile, loaded.Why()));
  if (std::string note = CutNote(job.PcxFile, *loaded, job.Fit); !note.empty()) con::WriteLn(note);
  st.PictureCopy.assign(m.Frame.begin(), m.Frame.end());
  MapPaletteEntries(st.Candidates, st.Palette, ColoursInView(st), st.CellMap);

  m.TextMode(st.View.Rows);
  DrawView(m, st);

  const std::string name = job.SaveName + ".BIN";
  rt::OutputSet set;
  std::string why;
  rt::File* out = set.TryAdd(name, &why);
  if (!out) rt::Stop(1, "ERROR: Couldn't create " + name + ": " + why, name + ": cannot be created: " + why);
  out->WriteExact(m.Text.data(), static_cast<std::size_t>(st.View.Rows * pc::kRowBytes));
  set.Commit();
}

int RunBatch(const std::vector<std::string>& args) {
  RunBatchJob(ParseBatchCommand(args));
  return 0;
}

}  // namespace pcxtext
