#include "zox2htm/archive_search.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <set>

#include "common/codepage.h"
#include "common/fold.h"
#include "common/palette.h"
#include "zox2htm/state.h"

namespace zox2htm {

namespace {

// The colours of the text mode, for the hits' rows.
std::string PaletteArray() {
  const std::array<uint8_t, 768> rgb = palette::ScaledHeadingPalette();
  std::string out = "[";
  for (int c = 0; c < 16; ++c) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "%s\"#%02x%02x%02x\"", c ? "," : "", rgb[c * 3], rgb[c * 3 + 1], rgb[c * 3 + 2]);
    out += buf;
  }
  return out + "]";
}

// Every character that the fold changes, among the code page's and the
// Latin letters that a keyboard types, as a script object.
std::string FoldTable() {
  std::set<char32_t> chars;
  for (char32_t c : cp::kKamenickyToUnicode) chars.insert(c);
  for (char32_t c = 'A'; c <= 'Z'; ++c) chars.insert(c);
  for (char32_t c = 0xC0; c < 0x180; ++c) chars.insert(c);
  std::string out = "{";
  for (char32_t c : chars) {
    const char32_t f = fold::Letter(c);
    if (f == c) continue;
    std::string key, value;
    cp::AppendUtf8(key, c);
    cp::AppendUtf8(value, f);
    if (out.size() > 1) out += ',';
    out += ScriptString(key) + ":" + ScriptString(value);
  }
  return out + "}";
}

// Finds the rows of the index, lists them in their own colours, and opens
// a hit at its row. zoxelSearch(q) searches and lists, and gives the count.
constexpr std::string_view kSearchCode = R"JS(
var A=window.zoxelArticles||[],folded=null;
function fold(s){return s.replace(/[A-Z\u0080-\uffff]/g,function(c){var f=F[c];return f===undefined?c:f})
.replace(/[ \u00a0]+/g,' ')}
function prepare(){folded=A.map(function(a){return fold(a[3])})}
function find(q){
q=fold(q).trim();var hits=[];if(!q)return hits;if(!folded)prepare();
for(var i=0;i<A.length&&hits.length<200;i++){
var t=folded[i],at=t.indexOf(q),row=1,from=0;
while(at>=0&&hits.length<200){
for(var n=t.indexOf('\n',from);n>=0&&n<at;n=t.indexOf('\n',n+1)){row++;from=n+1}
hits.push([i,row]);
var end=t.indexOf('\n',at);if(end<0)break;
at=t.indexOf(q,end+1)}}
return hits}
function rowOf(a,r){var t=a[3].split('\n')[r-1]||'',runs=(a[4].split('\n')[r-1])||'',pre=document.createElement('pre'),c=0;
var chars=Array.from(t);
for(var k=0;k+4<=runs.length;k+=4){
var attr=parseInt(runs.substr(k,2),16),len=parseInt(runs.substr(k+2,2),16),s=document.createElement('span');
s.textContent=chars.slice(c,c+len).join('');c+=len;
s.style.color=P[attr&15];s.style.background=P[(attr>>4)&7];pre.appendChild(s)}
return pre}
function show(q){
var hits=find(q),list=document.getElementById('hits'),count=document.getElementById('count');
list.textContent='';
hits.forEach(function(h){var a=A[h[0]],li=document.createElement('li'),link=document.createElement('a');
link.href=a[0]+'/'+a[1]+'#r'+h[1];
var where=document.createElement('span');where.textContent='Zoxel #'+a[0]+' \u2013 '+a[2]+', \u0159\u00e1dek '+h[1];
link.appendChild(where);link.appendChild(rowOf(a,h[1]));li.appendChild(link);list.appendChild(li)});
count.textContent=q.trim()?(hits.length?'Nalezeno: '+hits.length+(hits.length>=200?' (prvn\u00edch 200)':''):'Nic nenalezeno.'):'';
return hits.length}
window.zoxelSearch=show;
var form=document.getElementById('search'),input=document.getElementById('q');
form.addEventListener('submit',function(e){e.preventDefault();show(input.value);
history.replaceState(null,'','?q='+encodeURIComponent(input.value))});
var q=new URLSearchParams(location.search).get('q');
if(q){input.value=q;show(q)}else setTimeout(function(){if(!folded)prepare()},0);
})();
)JS";

// Marks the row of the address's "#rN" with a frame and scrolls to it. The
// page's view script knows where its rows lie as it draws them and tells
// when they move (a new scale, a new view); without it the rows are the
// text's own lines.
constexpr std::string_view kRowMarkScript = R"JS(<script>
(function(){
function place(n,p){
var z=window.zoxel;if(z&&z.row)return z.row(n);
var h=parseFloat(getComputedStyle(p).lineHeight),b=p.getBoundingClientRect();
return {left:b.left+scrollX,top:b.top+scrollY+(n-1)*h,width:b.width,height:h,line:h}}
function mark(){
var m=/^#r(\d+)$/.exec(location.hash),p=document.querySelector('main pre'),d=document.getElementById('zoxel-row');
var b=m&&p&&place(+m[1],p);
if(!b){if(d)d.remove();return}
if(!d){d=document.createElement('div');d.id='zoxel-row';d.setAttribute('aria-hidden','true');document.body.appendChild(d)}
d.style.cssText='position:absolute;pointer-events:none;box-sizing:border-box;border:2px solid #fcfc54;'+
'left:'+b.left+'px;top:'+b.top+'px;width:'+b.width+'px;height:'+b.height+'px';
scrollTo(0,Math.max(0,b.top-2*b.line))}
addEventListener('hashchange',mark);addEventListener('resize',mark);addEventListener('zoxel-layout',mark);
(document.fonts?document.fonts.ready:Promise.resolve()).then(mark)})();
</script>
)JS";

void AppendHex2(std::string& out, unsigned v) {
  static const char* kDigits = "0123456789abcdef";
  out += kDigits[(v >> 4) & 15];
  out += kDigits[v & 15];
}

}  // namespace

std::string ScriptString(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (b < 0x20 || c == '<') {  // "<" so that no "</script>" can close a page's script
      out += "\\u00";
      AppendHex2(out, b);
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Each code page byte as the index writes it: its character in UTF-8,
// escaped for a script's string where it must be.
struct EscapedBytes {
  EscapedBytes() {
    for (int b = 0; b < 256; ++b) {
      std::string utf8;
      cp::AppendUtf8(utf8, cp::kKamenickyToUnicode[b]);
      Plain[b] = static_cast<uint8_t>(utf8.size());
      const std::string escaped = ScriptString(utf8);
      Size[b] = static_cast<uint8_t>(escaped.size() - 2);
      std::copy(escaped.begin() + 1, escaped.end() - 1, Text[b].begin());
    }
  }
  std::array<std::array<char, 8>, 256> Text{};
  std::array<uint8_t, 256> Size{};   // its length in the script
  std::array<uint8_t, 256> Plain{};  // its length in UTF-8, unescaped
};

constexpr std::string_view kIndexHead =
    "// Every text row of the archive's articles: [issue, page, title, rows, colours]\nvar zoxelArticles=[";

SearchIndex::SearchIndex(rt::File& file) : file_(file) { Write(std::string(kIndexHead)); }

void SearchIndex::Write(const std::string& bytes) {
  file_.WriteExact(bytes);
  scriptBytes_ += bytes.size();
}

void SearchIndex::Add(int issue, const WrittenPage& page) {
  // Rows one to a line, blank rows as empty lines so that a line's number is
  // its row's; each row's colours as runs of four hex digits, the attribute
  // and the run's length, over the row up to its last character.
  static const EscapedBytes bytes;
  std::string text, runs;
  text.reserve(static_cast<std::size_t>(page.Rows) * 60);
  std::size_t keptText = 0, keptRuns = 0, plainText = 0, keptPlain = 0;
  char row8[80 * 8];
  for (int r = 0; r < page.Rows; ++r) {
    const uint8_t* row = page.Cells.data() + static_cast<std::size_t>(r) * kRowBytes;
    int end = 80;
    while (end > 0 && (row[(end - 1) * 2] == ' ' || row[(end - 1) * 2] == 0)) --end;
    if (r > 0) {
      text += "\\n";
      runs += "\\n";
      ++plainText;
    }
    std::size_t n = 0;
    for (int c = 0; c < end; ++c) {
      const uint8_t b = row[c * 2];
      std::memcpy(row8 + n, bytes.Text[b].data(), 8);
      n += bytes.Size[b];
      plainText += bytes.Plain[b];
    }
    text.append(row8, n);
    for (int c = 0; c < end;) {
      int e = c + 1;
      while (e < end && row[e * 2 + 1] == row[c * 2 + 1]) ++e;
      AppendHex2(runs, row[c * 2 + 1]);
      AppendHex2(runs, static_cast<unsigned>(e - c));
      c = e;
    }
    if (end > 0) {
      keptText = text.size();
      keptRuns = runs.size();
      keptPlain = plainText;
    }
  }
  if (keptText == 0) return;
  text.resize(keptText);
  runs.resize(keptRuns);
  textBytes_ += keptPlain;
  entry_ = first_ ? "\n[" : ",\n[";
  first_ = false;
  entry_ += std::to_string(issue) + "," + ScriptString(page.Path) + "," + ScriptString(page.Title) + ",\"" + text +
            "\",\"" + runs + "\"]";
  Write(entry_);
}

void SearchIndex::Finish() {
  Write("];\n");
  file_.Close();
}

std::string SearchScript() {
  return "(function(){\nvar F=" + FoldTable() + ",P=" + PaletteArray() + ";" + std::string(kSearchCode);
}

std::string_view RowMarkScript() { return kRowMarkScript; }

}  // namespace zox2htm
