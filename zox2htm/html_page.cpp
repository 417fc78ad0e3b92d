#include "zox2htm/html_page.h"

#include <array>
#include <limits>

#include "platform/runtime.h"
#include "zox2htm/article.h"
#include "zox2htm/html_template.h"

namespace zox2htm {

namespace {

constexpr std::array<unsigned char, 256> MakeLetterMap() {
  std::array<unsigned char, 256> map{};
  for (int b = 0; b < 256; ++b) map[b] = static_cast<unsigned char>(b);
  for (const LetterPair& p : kKamenickyToWindowsLetters) map[p.kamenicky] = p.windows;
  return map;
}

const std::array<unsigned char, 256> kLetterMap = MakeLetterMap();

// Text between tags: the three characters that would start markup.
void AppendText(std::string& out, char c) {
  switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    default: out.push_back(c);
  }
}

std::string Text(std::string_view text) {
  std::string out;
  for (char c : text) AppendText(out, c);
  return out;
}

// A value inside a double-quoted attribute.
std::string Attribute(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '"') out += "&quot;";
    else AppendText(out, c);
  }
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string ColourTag(uint16_t colour) {
  std::string tag(kT7);
  tag += kColourTable[colour & 15];
  tag += kT8;
  return tag;
}

}  // namespace

std::string KamenickyToWindows(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(kLetterMap[static_cast<unsigned char>(c)]);
  return out;
}

PageLines ConvertPageLine(uint16_t& pageColour, std::string_view line) {
  const std::string work = KamenickyToWindows(line);
  const std::size_t n = work.size();
  PageLines result;
  std::string text;   // the page line being built, escaped
  std::string plain;  // the converted line as text, for the "$END" test
  bool hadButton = false;
  bool afterBackground = false;  // a background code was just dropped here
  std::size_t i = 0;
  while (i < n) {
    const char c = work[i];
    const bool wasAfterBackground = afterBackground;
    afterBackground = false;
    // "||" and a digit: a background colour, which the page does not show.
    // The character moving into its place is examined by the cases below,
    // not again as a background code.
    if (!wasAfterBackground && c == '|' && i + 2 < n && work[i + 1] == '|' && IsDigit(work[i + 2])) {
      i += 3;
      afterBackground = true;
      continue;
    }
    if (c == '|' && i + 2 < n) {
      if (std::optional<int32_t> v = ReadNumber(std::string_view(work).substr(i + 1, 2))) {
        // A colour beyond 15 shows as its low four bits, as on the screen.
        pageColour = static_cast<uint16_t>(static_cast<uint32_t>(*v) & 15);
        const std::string tag = ColourTag(pageColour);
        text += tag;
        plain += tag;
        i += 3;
        continue;
      }
    }
    if (c == '~' && i + 1 < n && work[i + 1] == '~') {
      text += '~';
      plain += '~';
      i += 2;
      continue;
    }
    if (c == '~') {
      // ~caption~x target]: the character after the closing "~" is skipped.
      const std::size_t close = work.find('~', i + 1);
      const std::size_t bracket = close == std::string::npos ? std::string::npos : work.find(']', close + 2);
      if (close != std::string::npos && close + 2 <= n && bracket != std::string::npos) {
        const std::string_view caption = std::string_view(work).substr(i + 1, close - i - 1);
        const std::string_view target = std::string_view(work).substr(close + 2, bracket - close - 2);
        result.lines.push_back(std::move(text));
        text.clear();
        result.lines.emplace_back();
        std::string picture(kT1);
        picture += kPictureUrlPrefix;
        picture += Attribute(target);
        picture += kT3;
        picture += Attribute(caption);
        picture += kT4;
        result.lines.push_back(std::move(picture));
        std::string captionLine(kT5);
        captionLine += Text(caption);
        captionLine += kT6;
        captionLine += kColourTable[pageColour & 15];
        captionLine += kT8;
        result.lines.push_back(std::move(captionLine));
        plain.append(work, i, bracket + 1 - i);
        hadButton = true;
        i = bracket + 1;
        continue;
      }
      // A "~" that opens no complete button stays a character.
    }
    AppendText(text, c);
    plain += c;
    ++i;
  }
  result.endsBody = plain.find("$END") != std::string::npos;
  if (hadButton || !result.endsBody) result.lines.push_back(std::move(text));
  return result;
}

void WriteHtmlPage(State& s) {
  rt::TextReader source;
  // The page keeps every character of a line, however long.
  source.maxLine = std::numeric_limits<std::size_t>::max();
  source.Open(s.SourceName);
  rt::TextWriter page;
  page.Create(s.BaseName + ".htm");

  for (std::string_view l : kHeaderTop) page.WriteLn(l);
  page.Write(kTitleStart);
  page.Write(Text(KamenickyToWindows(s.Title)));
  page.WriteLn(kTitleEnd);
  for (std::string_view l : kHeaderBottom) page.WriteLn(l);

  if (!s.Index.Refresh(s.SourceName)) rt::Fail(rt::kFileNotFound, s.SourceName, "the source text cannot be opened");
  const std::optional<uint64_t> body = s.Index.BodyStart(s.CurrentId);
  if (!body) {
    page.Close();
    source.Close();
    rt::Stop(1, MissingArticleMessage(s.CurrentId));
  }
  source.Seek(*body);
  std::string line;
  int lineNo = 0;     // lines read after the id line
  int heading = 0;    // heading pictures named so far
  for (;;) {
    source.ReadLine(line);
    ++lineNo;
    if (s.IsMarked(lineNo)) {
      // A marked run: its picture stands in for the lines up to the run's
      // last row; the line after them is the next text.
      ++heading;
      page.WriteLn();
      std::string picture(kT1);
      picture += kPictureUrlPrefix;
      picture += Attribute(s.BaseName + std::to_string(heading));
      picture += kT2;
      page.WriteLn(picture);
      do {
        source.ReadLine(line);
        ++lineNo;
      } while (s.IsMarked(lineNo - 1));
    }
    PageLines converted = ConvertPageLine(s.PageColour, line);
    for (const std::string& l : converted.lines) page.WriteLn(l);
    if (source.Eof() || converted.endsBody) break;
  }

  for (std::string_view l : kFooter) page.WriteLn(l);
  page.Close();
  source.Close();
}

}  // namespace zox2htm
