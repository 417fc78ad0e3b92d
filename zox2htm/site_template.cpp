#include "zox2htm/site_template.h"

#include <cstdio>

#include "common/palette.h"

namespace zox2htm {

extern const std::string_view kSiteViewScript;  // site_script.cpp

namespace {

// Text colour `colour` as the screen pictures draw it: the heading palette
// scaled to 8 bits.
std::string Hex(int colour) {
  static const std::array<uint8_t, 768> rgb = palette::ScaledHeadingPalette();
  const uint8_t* c = rgb.data() + (colour & 15) * 3;
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c[0], c[1], c[2]);
  return buf;
}

// One scale for the whole page: a font pixel is `--s` CSS pixels, a whole
// number, so the glyphs stay sharp on wide screens.
constexpr std::string_view kScaleRules =
    ":root{--s:1;background:#000}"
    "@media(min-width:1300px){:root{--s:2}}"
    "@media(min-width:1940px){:root{--s:3}}"
    "@media(min-width:2580px){:root{--s:4}}"
    "body{margin:0}"
    // What is wider than a phone scrolls sideways inside the page, so that
    // the phone does not zoom the whole page out to fit it.
    "main{overflow-x:auto}"
    // The title, for screen readers and search engines only.
    "h1{position:absolute;width:1px;height:1px;margin:-1px;padding:0;border:0;overflow:hidden;"
    "clip:rect(0 0 0 0);white-space:nowrap}";

// The screen block starts on a whole pixel, also when centred: a glyph
// placed between pixels is drawn blurred. These rules draw the page where
// no script runs; the view script draws it on its canvas otherwise.
constexpr std::string_view kScreenRules =
    "#z{margin-left:max(0px,round(down,(100vw - var(--s)*640px)/2,1px))}"
    "pre{margin:0;width:40em;"
    "font:calc(var(--s)*16px)/1 z,monospace;white-space:pre;color:#a8a8a8;background:#000;"
    "font-kerning:none;font-variant-ligatures:none;text-rendering:geometricPrecision;"
    "will-change:transform}"
    "a{color:inherit;text-decoration:none}"
    // Blanks at the end of a row drawn in a background colour: shown, but
    // not copied with the row.
    ".t{user-select:none}";

// The view script's page: its canvas under the text, which it makes
// transparent; the text laid out at the canvas's scale (--f a row, --w a
// column, --x the screen's left edge, --n the reading view's columns).
constexpr std::string_view kCanvasRules =
    "canvas,#b,#r{display:none}"
    "@media screen{"
    ".cv canvas{display:block;position:fixed;left:0;top:0;z-index:0;pointer-events:none}"
    ".cv body{padding-bottom:var(--f)}"
    ".cv main{position:relative;z-index:1}"
    // The glyphs' fill transparent, not their colour: text drawn so still
    // counts as the page's content for the browser (its largest paint).
    ".cv main *{-webkit-text-fill-color:transparent!important;background:transparent!important;"
    "animation:none!important}"
    ".cv ::selection{background:rgba(84,84,252,.5)}"
    ".cv a:focus-visible,.cv button:focus-visible{outline:2px solid #fcfc54;outline-offset:-2px}"
    ".cv #z{margin-left:var(--x)}"
    ".cv pre,.cv #r p{font-size:var(--f);line-height:var(--f)}"
    ".cv #b{display:block;position:fixed;left:0;bottom:0;width:100%;height:var(--f);z-index:2;"
    "margin:0;padding:0;border:0;background:none}"
    "#b button{position:absolute;top:0;height:100%;margin:0;padding:0;border:0;background:none;"
    "-webkit-text-fill-color:transparent;"
    "font:var(--f)/1 z,monospace;cursor:pointer}"
    ".rd #z{display:none}"
    ".rd #r{display:block;width:calc(var(--n)*var(--w) + var(--w)/2)}"
    "#r p{margin:0;padding-left:calc(var(--i)*var(--w));font-family:z,monospace;white-space:normal;"
    "overflow-wrap:anywhere;font-kerning:none;font-variant-ligatures:none}"
    "#r .e{height:var(--f)}"
    "#r .s{width:calc(var(--n)*var(--w));overflow-x:auto;scrollbar-width:thin;scrollbar-color:#545454 #000}"
    "}";

// On paper the text itself, in its colours on black, one screen of 25 rows
// a page: 80 columns fill 190 mm, which fits A4 and Letter either way up.
constexpr std::string_view kPrintRules =
    "@media print{"
    "@page{margin:10mm}"
    ":root,body{background:#000;-webkit-print-color-adjust:exact;print-color-adjust:exact}"
    "#z{margin:0}"
    "pre{font-size:4.75mm;line-height:1;width:40em;break-inside:avoid}"
    "pre+pre{break-before:page}"
    "*{-webkit-print-color-adjust:exact;print-color-adjust:exact}"
    "}";

// Blink as the text mode blinks, the characters hidden for half of every
// 32 frames of 70 Hz; still where the reader asked for less motion, where
// the characters stay shown.
constexpr std::string_view kBlinkKeyframes = "@keyframes k{50%{color:transparent}}";
constexpr std::string_view kBlinkAnimation = "{animation:k .457s step-end infinite}";

// Keys as in the viewer: Esc and Backspace go back, the arrow keys scroll a
// row, the page keys a screen of 25 rows; the letters are the viewer's
// upper-case ones. A back-step link goes back its number of pages where the
// browser's history holds them, and to its own address otherwise.
constexpr std::string_view kKeyScript =
    "<script>\n"
    "(function(){\n"
    "function row(){var p=document.querySelector('pre');"
    "return p?parseFloat(getComputedStyle(p).lineHeight):16}\n"
    "var keys={ArrowDown:1,P:1,ArrowUp:-1,H:-1,PageDown:25,Q:25,PageUp:-25,I:-25};\n"
    "addEventListener('keydown',function(e){\n"
    "if(e.altKey||e.ctrlKey||e.metaKey)return;\n"
    "var k=e.key;\n"
    "if(k==='Escape'||k==='Backspace')history.back();\n"
    "else if(k in keys)scrollBy(0,keys[k]*row());\n"
    "else if(k==='Home'||k==='G')scrollTo(0,0);\n"
    "else if(k==='End'||k==='O')scrollTo(0,document.documentElement.scrollHeight);\n"
    "else return;\n"
    "e.preventDefault();\n"
    "});\n"
    "addEventListener('click',function(e){\n"
    "var a=e.target.closest&&e.target.closest('a[data-back]');\n"
    "if(!a)return;\n"
    "var n=parseInt(a.getAttribute('data-back'),10);\n"
    "if(n>0&&history.length>n){e.preventDefault();history.go(-n)}\n"
    "});\n"
    "})();\n"
    "</script>\n";

}  // namespace

std::string AttributeClass(uint8_t attr) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "c%02x", attr);
  return buf;
}

std::string ArticleStyle(const std::array<bool, 256>& used) {
  std::string css = "@font-face{font-family:z;src:url(data:font/woff2;base64,";
  css += kSiteFontWoff2Base64;
  css += ")format(\"woff2\")}";
  css += kScaleRules;
  css += kScreenRules;
  css += kCanvasRules;
  css += kPrintRules;
  std::string blinking;
  for (int a = 0; a < 256; ++a) {
    if (!used[static_cast<std::size_t>(a)] || a == 7) continue;
    css += '.' + AttributeClass(static_cast<uint8_t>(a)) + "{color:" + Hex(a & 15);
    if ((a >> 4) & 7) css += ";background:" + Hex((a >> 4) & 7);
    css += '}';
    if (a & 0x80) blinking += (blinking.empty() ? "." : ",.") + AttributeClass(static_cast<uint8_t>(a));
  }
  if (!blinking.empty()) {
    css += kBlinkKeyframes;
    css += "@media(prefers-reduced-motion:no-preference){" + blinking + std::string(kBlinkAnimation) + "}";
  }
  return css;
}

std::string PageHead(const PageFrame& frame) {
  std::string out =
      "<!DOCTYPE html>\n"
      "<html lang=\"cs\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>";
  AppendEscaped(out, frame.Title);
  out += "</title>\n";
  out += frame.Head;
  out += "<style>";
  out += frame.Style;
  out += "</style>\n</head>\n<body>\n";
  out += frame.Before;
  out += "<main>\n<h1>";
  AppendEscaped(out, frame.Title);
  out += "</h1>\n";
  return out;
}

std::string PageTail(const PageFrame& frame) {
  std::string out = "</main>\n";
  out += frame.After;
  out += kKeyScript;
  out += "<script>\nvar PAL=[";
  for (int c = 0; c < 16; ++c) out += (c ? ",'" : "'") + Hex(c) + "'";
  out += "];";
  out += kSiteViewScript;
  out += "</script>\n";
  out += "</body>\n</html>\n";
  return out;
}

std::string PicturePage(const PageFrame& frame, std::string_view src, int width, int height, int scale,
                        std::string_view backHref) {
  const int w = width * scale, h = height * scale;
  const int left = w < 640 ? (640 - w) / 2 : 0, top = h < 400 ? (400 - h) / 2 : 0;
  std::string style(kScaleRules);
  style +=
      "div{position:relative;width:calc(var(--s)*640px);height:calc(var(--s)*400px);"
      "margin-left:max(0px,round(down,(100vw - var(--s)*640px)/2,1px))}"
      "img{position:absolute;image-rendering:pixelated;border:0;";
  style += "left:calc(var(--s)*" + std::to_string(left) + "px);top:calc(var(--s)*" + std::to_string(top) +
           "px);width:calc(var(--s)*" + std::to_string(w) + "px);height:calc(var(--s)*" + std::to_string(h) + "px)}";
  style += frame.Style;
  PageFrame own = frame;
  own.Style = style;
  std::string out = PageHead(own);
  out += "<div><a href=\"";
  AppendEscaped(out, backHref);
  out += "\" data-back=\"1\"><img src=\"";
  AppendEscaped(out, src);
  out += "\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" alt=\"";
  AppendEscaped(out, frame.Title);
  out += "\"></a></div>\n";
  out += PageTail(frame);
  return out;
}

void AppendEscaped(std::string& out, std::string_view utf8) {
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

}  // namespace zox2htm
