/*
 * Runs the program from its argument list to its exit code. Parse turns the arguments into a
 * Command, ReadWhole fetches the input and stores its stamp in that Command, and the function for
 * the chosen direction converts the whole text in memory before Write puts it out. A refused text
 * therefore leaves an earlier output alone. Write needs the stamp again when input and output are
 * the same file. Run-time failures leave as exceptions, not as return values.
 */
#include "zoxtext/zoxtext.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>

#include "common/utf8.h"
#include "platform/console.h"
#include "platform/output_set.h"
#include "platform/runtime.h"
#include "zoxtext/convert.h"
#include "zoxtext/help_text.h"

namespace zoxtext {

namespace {

enum class Direction { kToUtf8, kFromUtf8 };

struct Command {
  // The type is written with its namespace because the member has the same name and hides it
  // inside the struct.
  zoxtext::Direction Direction = Direction::kToUtf8;
  FromUtf8Options Options;
  std::string In;
  std::optional<std::string> Out;
  rt::FileStamp Read;  // the input as it was read
};

void Say(const std::string& line) {
  const std::string text = con::MessageText("zoxtext: " + line) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

// Cuts at the first blank line of the help; the + 1 keeps the line feed that ends the last usage
// line.
std::string_view Usage() { return kCommandLineHelp.substr(0, kCommandLineHelp.find("\n\n") + 1); }

// The command, or nothing after the complaint and the usage.
std::optional<Command> Parse(const std::vector<std::string>& args) {
  Command c;
  std::optional<Direction> direction;
  std::vector<std::string> names;
  auto bad = [](const std::string& why) {
    Say(why);
    std::fwrite(Usage().data(), 1, Usage().size(), stderr);
    return std::nullopt;
  };
  if (args.size() < 2) {
    std::fwrite(Usage().data(), 1, Usage().size(), stderr);
    return std::nullopt;
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--to-utf8" || a == "--from-utf8") {
      const Direction d = a == "--to-utf8" ? Direction::kToUtf8 : Direction::kFromUtf8;
      // The same direction given twice is accepted; only the two together are refused.
      if (direction && *direction != d) return bad("--to-utf8 or --from-utf8, not both");
      direction = d;
    } else if (a == "--replace") {
      c.Options.Replace = true;
    } else if (a == "--ctrl-z") {
      c.Options.CtrlZ = true;
    } else {
      names.push_back(a);
    }
  }
  if (!direction) return bad("--to-utf8 or --from-utf8 is missing");
  // Checked after the loop, so the switches may come in any order: --replace may stand before
  // --from-utf8.
  if ((c.Options.Replace || c.Options.CtrlZ) && *direction == Direction::kToUtf8)
    return bad(std::string(c.Options.Replace ? "--replace" : "--ctrl-z") + " goes with --from-utf8 only");
  if (names.empty() || names[0].empty()) return bad("name the file to convert");
  if (names.size() > 2) return bad("one file and one output only, not also " + names[2]);
  if (names.size() == 2 && names[1].empty()) return bad("the output name is empty");
  c.Direction = *direction;
  c.In = names[0];
  if (names.size() == 2) c.Out = names[1];
  return c;
}

std::string ReadWhole(const std::string& name, rt::FileStamp& stamp) {
  rt::File f;
  f.Open(name);
  // The stamp is taken before the bytes are read, so that a change made during the read counts as
  // a later one when Write compares.
  stamp = f.Stamp();
  std::string bytes(static_cast<std::size_t>(f.Size()), '\0');
  bytes.resize(f.Read(bytes.data(), bytes.size()));
  f.Close();
  return bytes;
}

void Write(const Command& c, std::string_view bytes) {
  if (c.Out) {
    rt::OutputSet set;
    set.Add(*c.Out).WriteExact(bytes);
    // Written over its own input: never over another program's change to it.
    rt::FileStamp out;
    // Device and inode tell whether both names lead to one file, which also catches "t.txt"
    // against "./t.txt" or a hard link. For a separate output the check is left out, and an
    // earlier file there is simply replaced.
    if (rt::StampOf(*c.Out, out) && out.Dev == c.Read.Dev && out.Ino == c.Read.Ino)
      set.ReplaceOnlyUnchanged(*c.Out, c.Read,
                               c.In + " was changed by another program meanwhile: it is left as it is.");
    set.Commit();
    return;
  }
  // fwrite may only have filled the buffer; an error such as a full disk can show first at the
  // flush, so both are checked.
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
    rt::FailErrno(errno, "standard output", true);
}

int ToUtf8Command(const Command& c, const std::string& bytes) {
  if (utf8::LooksLikeUtf8(bytes)) Say("warning: " + c.In + " looks like UTF-8 already; it is converted all the same");
  const ToUtf8Result r = ToUtf8(bytes);
  // Written before the note: if writing throws, no message speaks of a finished conversion.
  Write(c, r.Text);
  if (r.CtrlZ && r.BytesBehind > 0) {
    Say(c.In + ": the text ends at the Ctrl-Z at line " + std::to_string(r.CtrlZ->Line) + ", column " +
        std::to_string(r.CtrlZ->Column) + "; the " + std::to_string(r.BytesBehind) + " bytes behind it are left out");
  }
  return kExitDone;
}

int FromUtf8Command(const Command& c, const std::string& text) {
  const zoxel::Outcome<FromUtf8Result> r = FromUtf8(text, c.Options);
  if (!r) {
    Say(c.In + ": " + r.Why() + "; nothing written" + (c.Options.Replace ? "" : " (--replace writes \"?\" for it)"));
    // Returns before Write, so neither the output file nor standard output is touched.
    return kExitRefused;
  }
  Write(c, r->Bytes);
  if (r->Replaced > 0)
    Say(c.In + ": " + std::to_string(r->Replaced) + " character" + (r->Replaced == 1 ? "" : "s") +
        " the code page lacks written as \"?\"");
  return kExitDone;
}

}  // namespace

int RunZoxtext(const std::vector<std::string>& args) {
  std::optional<Command> c = Parse(args);
  if (!c) return kExitUsage;
  // The input is opened only once the command line is known to be good.
  const std::string bytes = ReadWhole(c->In, c->Read);
  return c->Direction == Direction::kToUtf8 ? ToUtf8Command(*c, bytes) : FromUtf8Command(*c, bytes);
}

}  // namespace zoxtext
