// The script that draws an article page crisp on every screen.
//
// The page's text stays real text (for copy, find, screen readers and a
// page without scripts). Where the script runs, that text becomes
// transparent and a canvas beneath it, at the device's own resolution, draws
// every cell: each font pixel a square of k x k device pixels, k a whole
// number, whatever the browser's zoom or the device's pixel ratio. Text laid
// out at a fractional CSS size is not drawn crisp by the browsers; a canvas
// drawn pixel by pixel is.
//
// Two views:
// - the screen: the 80 columns as the viewer shows them, at the largest k at
//   which 80 columns and 25 rows (and the bar of controls) fit the window;
// - reading, for windows narrower than 80 columns at one CSS pixel per font
//   pixel (a phone held upright): prose rows joined into paragraphs and
//   wrapped to the window in whole columns; rows that only make sense at 80
//   columns (drawings, tables laid out with blanks, headings) stay as they
//   are in strips that scroll sideways on their own.
// The + and - keys (and the bar's buttons) step k; the choice is kept.
#include "zox2htm/site_template.h"

namespace zox2htm {

// A const at namespace scope has internal linkage by default; this declaration, seen before the
// definition, gives the script external linkage so that other source files can link to it. The
// view points into a string literal, which lives as long as the program, so nobody owns or frees
// the text. The literal is raw with the delimiter js: backslashes reach the browser as written,
// and the script must not itself contain a closing parenthesis followed by js and a double quote,
// which would end it early.
extern const std::string_view kSiteViewScript;

// PAL must be a global array before this runs. start() waits for the font, because learn() reads
// glyphs back from text drawn in it and keeps them. It takes the cells from the pre elements, then
// sizes the canvas, which creates ctx, before layout(), since draw() does nothing without ctx.
// choose() sets k: at pixel ratio 1 a 1920 x 1080 window gives 2, as 3 needs 416 * 3 = 1248 device
// pixels of height (25 rows and the bar), and the left margin is (1920 - 1280) / 2 = 320.
// Scrolling only queues a draw, at most one per frame; resizing lays out again.
const std::string_view kSiteViewScript = R"js(
(function(){
var root=document.documentElement,z=document.getElementById('z');
// A picture page: the picture as large as a whole number of device pixels
// per picture pixel lets it fit the window, centred on whole device pixels.
var shown=!z&&document.querySelector('main a img');
if(shown){
  var fit=function(){
    var d=devicePixelRatio||1,w=shown.naturalWidth,h=shown.naturalHeight,W=Math.floor(innerWidth*d+1e-6),H=Math.floor(innerHeight*d+1e-6),n=1;
    if(!w||!h)return;
    while(w*(n+1)<=W&&h*(n+1)<=H)n++;
    var box=shown.parentNode.parentNode;
    box.style.cssText='width:'+w*n/d+'px;height:'+h*n/d+'px;margin:'+Math.max(0,Math.floor((H-h*n)/2))/d+'px 0 0 '+
      Math.max(0,Math.floor((W-w*n)/2))/d+'px';
    shown.style.cssText='left:0;top:0;width:'+w*n/d+'px;height:'+h*n/d+'px';
    window.zoxel={scale:function(){return n}};
  };
  if(shown.complete)fit();else shown.addEventListener('load',fit);
  addEventListener('resize',fit);
  return;
}
if(!z||!window.HTMLCanvasElement||!document.fonts)return;
var store={get:function(k){try{return localStorage.getItem(k)}catch(e){return null}},
  set:function(k,v){try{localStorage.setItem(k,v)}catch(e){}}};
var D=1,k=1,view='x',W=0,H=0,chosen=null,phase=0,reduce=matchMedia('(prefers-reduced-motion: reduce)');
var canvas=document.createElement('canvas'),ctx,bar,reading=null,placed=[],blocks=[],screens=[],queued=false;
canvas.setAttribute('aria-hidden','true');
// ---- cells of the page: [character, attribute, link element]
function attrOf(el,stop){
  for(;el&&el!==stop;el=el.parentElement){
    var m=/(?:^| )c([0-9a-f]{2})(?: |$)/.exec(el.getAttribute('class')||'');
    if(m)return parseInt(m[1],16);
  }
  return 7;
}
function linkOf(el,stop){for(;el&&el!==stop;el=el.parentElement)if(el.tagName==='A')return el;return null}
function rowsOf(pre){
  var rows=[[]],w=document.createTreeWalker(pre,NodeFilter.SHOW_TEXT),n;
  while((n=w.nextNode())){
    var a=attrOf(n.parentElement,pre),l=linkOf(n.parentElement,pre);
    for(var ch of n.data){if(ch==='\n')rows.push([]);else rows[rows.length-1].push([ch,a,l])}
  }
  if(!rows[rows.length-1].length)rows.pop();  // after the last row's line break
  return rows;
}
// ---- the glyphs, read back from the page's own font drawn at its size
var glyphs=new Map(),gc=document.createElement('canvas');gc.width=8;gc.height=16;
var g=gc.getContext('2d',{willReadFrequently:true});
// All the characters of `grid` not read yet, in one drawing and one read.
function learn(grid){
  var todo=[];
  grid.forEach(function(r){r&&r.forEach(function(c){if(c&&!glyphs.has(c[0])&&todo.indexOf(c[0])<0)todo.push(c[0])})});
  if(!todo.length)return;
  gc.width=8*todo.length;g.fillStyle='#fff';g.font='16px z';g.textBaseline='alphabetic';
  todo.forEach(function(ch,i){g.fillText(ch,8*i,12)});
  var d=g.getImageData(0,0,gc.width,16).data;
  todo.forEach(function(ch,i){
    var b=new Uint8Array(128);
    for(var y=0;y<16;y++)for(var x=0;x<8;x++)b[y*8+x]=d[(y*gc.width+i*8+x)*4+3]>127?1:0;
    glyphs.set(ch,b);
  });
}
function glyph(ch){var b=glyphs.get(ch);if(!b){learn([[[ch]]]);b=glyphs.get(ch)}return b}
var RGBA=PAL.map(function(h){var v=parseInt(h.slice(1),16);return 0xff000000|(v&255)<<16|(v&0xff00)|v>>16});
// A picture of `grid` (rows of cells), one pixel per font pixel; `off`
// draws blinking cells as their background.
function picture(grid,cols,off){
  learn(grid);
  var c=document.createElement('canvas');c.width=cols*8;c.height=Math.max(1,grid.length*16);
  var x=c.getContext('2d'),img=x.createImageData(c.width,c.height),px=new Uint32Array(img.data.buffer);
  for(var r=0;r<grid.length;r++){
    var row=grid[r]||[];
    for(var col=0;col<cols;col++){
      var cell=row[col],a=cell?cell[1]:0,bg=RGBA[a>>4&7],fg=(off&&a&128)?bg:RGBA[a&15],gl=glyph(cell?cell[0]:' ');
      for(var y=0;y<16;y++){var o=(r*16+y)*c.width+col*8;for(var xx=0;xx<8;xx++)px[o+xx]=gl[y*8+xx]?fg:bg}
    }
  }
  x.putImageData(img,0,0);return c;
}
function blinks(grid){return grid.some(function(r){return r&&r.some(function(c){return c&&c[1]&128})})}
// A block of cells the canvas draws; its pictures are made when first drawn.
function block(el,grid,cols,clip){return {el:el,grid:grid,cols:cols,clip:clip,blinks:blinks(grid)}}
function pictureOf(b){
  if(!b.on){b.on=picture(b.grid,b.cols,false);if(b.blinks)b.off=picture(b.grid,b.cols,true)}
  return phase&&b.off?b.off:b.on;
}
// ---- reading view: which rows are prose, and their paragraphs
function blank(c){return !c||((c[0]===' '||c[0]==='\u00a0')&&!(c[1]&0x70))}
function lead(r){var i=0;while(i<r.length&&blank(r[i]))i++;return i}
function end(r){var i=r.length;while(i>0&&blank(r[i-1]))i--;return i}
function kind(r){
  var s=lead(r),e=end(r);
  if(s>=e)return 'e';
  if(s>=8)return 's';  // a heading or a title set in place
  var gap=0;
  for(var i=s;i<e;i++){
    var c=r[i],cp=c[0].codePointAt(0);
    if(cp>=0x2500&&cp<=0x25ff)return 's';  // box and block drawings
    if(c[1]&0x70)return 's';  // a coloured background
    if(blank(c)){if(++gap>=3)return 's'}else gap=0;  // a table laid out with blanks
  }
  return 'p';
}
// A prose row goes on into the next where the writer broke the line because
// the next word would not fit: with it, the row reaches column 70.
function joins(a,b){
  var s=lead(b),w=s;while(w<b.length&&!blank(b[w]))w++;
  return lead(a)===s&&end(a)+1+(w-s)>=70;
}
function put(parent,cells){
  var run=null,link=null,lk=null;
  cells.forEach(function(c){
    if(c[2]!==lk){
      lk=c[2];link=null;
      if(lk){link=document.createElement('a');
        ['href','data-back'].forEach(function(n){if(lk.hasAttribute(n))link.setAttribute(n,lk.getAttribute(n))});
        parent.appendChild(link)}
      run=null;
    }
    var into=link||parent;
    if(!run||run.a!==c[1]||run.p!==into){
      run={a:c[1],p:into,el:c[1]===7?null:document.createElement('span'),t:''};
      if(run.el){run.el.className='c'+(c[1]<16?'0':'')+c[1].toString(16);into.appendChild(run.el)}
      run.n=document.createTextNode('');(run.el||into).appendChild(run.n);
    }
    run.n.data+=c[0];
  });
}
function buildReading(rows){
  var r=document.createElement('div');r.id='r';
  var kinds=rows.map(kind),i=0,n=rows.length;
  while(n>0&&kinds[n-1]==='e')n--;
  while(i<n){
    if(kinds[i]==='e'){
      var e=r.appendChild(document.createElement('div'));e.className='e';
      while(kinds[i]==='e')placed[i++]={el:e};
      continue;
    }
    if(kinds[i]==='s'){
      var s=document.createElement('div'),pre=document.createElement('pre');s.className='s';s.appendChild(pre);
      var from=80,to=0;
      for(var line=0;i<n&&kinds[i]==='s';i++,line++){
        placed[i]={el:s,pre:pre,line:line};
        put(pre,rows[i].slice(0,end(rows[i])).concat([['\n',7,null]]));
        var t=rows[i].map(function(c){return c[0]}).join('').replace(/\u00a0/g,' ');
        if(t.trim()){from=Math.min(from,t.search(/\S/));to=Math.max(to,t.trimEnd().length)}
      }
      if(from>=8)s.dataset.mid=(from+to)/2;  // headings: shown from their middle
      r.appendChild(s);continue;
    }
    var p=document.createElement('p'),ind=lead(rows[i]),cells=[],at=0;
    p.style.setProperty('--i',ind);
    for(;;){
      // Runs of blanks as one, as the browser lays them out; where each
      // row's text went, as offsets into the paragraph's text.
      var row={el:p,from:at};
      rows[i].slice(lead(rows[i]),end(rows[i])).forEach(function(c){
        if(!(blank(c)&&cells.length&&blank(cells[cells.length-1]))){cells.push(c);at+=c[0].length}});
      row.to=at;placed[i]=row;
      if(i+1<n&&kinds[i+1]==='p'&&joins(rows[i],rows[i+1])){cells.push([' ',7,null]);at++;i++}else break;
    }
    i++;
    put(p,cells);r.appendChild(p);
  }
  z.after(r);return r;
}
// The cells of a paragraph where the browser wrapped it. Its blanks are
// single, so the characters of a piece of text on one line sit in
// consecutive columns: only where a piece's first and last characters lie
// on different lines is it halved, until each part is on one line.
function measured(p,cols){
  var base=p.getBoundingClientRect(),cw=8*k/D,rh=16*k/D,grid=[],range=document.createRange();
  var w=document.createTreeWalker(p,NodeFilter.SHOW_TEXT),n;
  while((n=w.nextNode())){
    var a=attrOf(n.parentElement,p),s=n.data,node=n;
    var box=function(i){range.setStart(node,i);range.setEnd(node,i+1);return range.getClientRects()[0]||range.getBoundingClientRect()};
    var place=function(from,to,first){
      var row=Math.round((first.top-base.top)/rh),col=Math.round((first.left-base.left)/cw);
      for(var i=from;i<to;i++){
        var c=col+i-from;
        if(s[i]!==' '&&c>=0&&c<cols&&row>=0)(grid[row]=grid[row]||[])[c]=[s[i],a];
      }
    };
    var split=function(from,to,first,last){
      if(Math.abs(first.top-last.top)<rh/2){place(from,to,first);return}
      if(to-from<=2){place(from,from+1,first);place(to-1,to,last);return}
      var mid=(from+to)>>1,m=box(mid);
      split(from,mid,first,box(mid-1));split(mid,to,m,last);
    };
    if(s.length)split(0,s.length,box(0),box(s.length-1));
  }
  return grid;
}
// ---- scale and layout
function choose(){
  D=devicePixelRatio||1;W=innerWidth*D;H=innerHeight*D;
  var least=Math.max(1,Math.ceil(D-1e-6)),narrow=innerWidth<640;
  view=chosen||(narrow?(store.get('zoxel.narrow')||'r'):'x');
  var fit=least;
  if(view==='x')while(640*(fit+1)<=W&&416*(fit+1)<=H)fit++;
  var step=parseInt(store.get('zoxel.step.'+view)||'0',10)||0;
  k=Math.min(Math.max(least,fit+step),least+12);
  return least;
}
function layout(){
  var least=choose(),cw=8*k/D,rh=16*k/D;
  root.classList.add('cv');root.classList.toggle('rd',view==='r');
  root.style.setProperty('--f',rh+'px');root.style.setProperty('--w',cw+'px');
  var left=view==='x'?Math.max(0,Math.floor((W-640*k)/2)):0;
  var cols=Math.max(8,Math.min(80,Math.floor(W/(8*k))));
  root.style.setProperty('--x',left/D+'px');root.style.setProperty('--n',cols);
  blocks=[];
  if(view==='r'){
    if(!reading)reading=buildReading(screens.reduce(function(all,s){return all.concat(s.rows)},[]));
    [].forEach.call(reading.children,function(el){
      if(el.className==='s'){
        var pre=el.firstChild;blocks.push(block(pre,rowsOf(pre),80,el));
        if(el.dataset.mid)el.scrollLeft=Math.max(0,el.dataset.mid*cw-el.clientWidth/2);
      }
      else if(el.tagName==='P')blocks.push(block(el,measured(el,cols),cols,null));
    });
  }
  bar.layout(left,cols);
  draw();
  // For what marks places on the page: the rows have moved.
  dispatchEvent(new Event('zoxel-layout'));
}
function draw(){
  queued=false;
  if(!ctx)return;
  ctx.imageSmoothingEnabled=false;ctx.fillStyle=PAL[0];ctx.fillRect(0,0,canvas.width,canvas.height);
  var paint=function(b,dx,dy){
    var w=b.cols*8*k,h=b.grid.length*16*k;
    if(dy>=canvas.height||dy+h<=0||dx>=canvas.width||dx+w<=0)return;
    var pic=pictureOf(b);
    ctx.drawImage(pic,0,0,pic.width,pic.height,dx,dy,w,h);
  };
  if(view==='x'){
    var o=origin();
    screens.forEach(function(s,i){paint(s,o[0],o[1]+i*400*k)});
  }else{
    blocks.forEach(function(b){
      var r=b.el.getBoundingClientRect();
      if(b.clip){
        var c=b.clip.getBoundingClientRect();
        ctx.save();ctx.beginPath();
        ctx.rect(Math.round(c.left*D),Math.round(c.top*D),Math.round(c.width*D),Math.round(c.height*D));ctx.clip();
        paint(b,Math.round(r.left*D),Math.round(r.top*D));ctx.restore();
      }else paint(b,Math.round(r.left*D),Math.round(r.top*D));
    });
  }
  bar.draw();
}
// The screens' top left corner in device pixels of the window; screen i
// lies 400 k device pixels below screen i-1.
function origin(){var zr=z.getBoundingClientRect();return [Math.round(zr.left*D),Math.round(zr.top*D)]}
// Where row n (from 1, the page's rows as the screens hold them) lies as
// drawn now, in CSS pixels of the document: {left, top, width, height,
// line: the height of a row}; null where the view shows no such row. The
// screen view has the whole row of 80 columns; the reading view has the
// row's text in its paragraph (lines it wraps to included), its row in a
// strip across the strip, and a blank row as the gap it became.
function rowBox(n){
  var rh=16*k/D,box=null;
  if(!(n>=1))return null;
  if(view==='x'){
    var i=0,j=n-1;
    while(i<screens.length&&j>=screens[i].grid.length)j-=screens[i++].grid.length;
    if(i>=screens.length)return null;
    var o=origin();
    box={left:o[0]/D,top:(o[1]+i*400*k+j*16*k)/D,width:640*k/D,height:rh};
  }else{
    var at=placed[n-1];
    if(!at)return null;
    var r=at.el.getBoundingClientRect();
    if(at.pre)box={left:r.left,top:at.pre.getBoundingClientRect().top+at.line*rh,width:r.width,height:rh};
    else if(at.to>at.from){
      // The row's characters among the paragraph's text nodes.
      var range=document.createRange(),w=document.createTreeWalker(at.el,NodeFilter.SHOW_TEXT),t,pos=0,begun=false;
      while((t=w.nextNode())){
        var len=t.data.length;
        if(!begun&&at.from<pos+len){range.setStart(t,at.from-pos);begun=true}
        if(begun&&at.to<=pos+len){range.setEnd(t,at.to-pos);break}
        pos+=len;
      }
      var b=range.getBoundingClientRect();
      box={left:b.left,top:b.top,width:b.width,height:b.height};
    }else box={left:r.left,top:r.top,width:r.width,height:r.height};
  }
  box.left+=scrollX;box.top+=scrollY;box.line=rh;
  return box;
}
function redraw(){if(!queued){queued=true;requestAnimationFrame(draw)}}
// The canvas's CSS size is its size in device pixels over the pixel ratio,
// so that the browser shows it pixel for pixel and does not resample it.
function resize(w,h){
  var d=devicePixelRatio||1;
  canvas.style.width=w/d+'px';canvas.style.height=h/d+'px';
  if(canvas.width!==w||canvas.height!==h){canvas.width=w;canvas.height=h;ctx=canvas.getContext('2d')}
}
// ---- the bar of controls: one row of cells at the foot of the window
function makeBar(){
  var nav=document.createElement('nav'),items=[];
  nav.id='b';nav.setAttribute('aria-label','Zobrazen\u00ed');
  [['v',''],['-','Zmen\u0161it'],['+','Zv\u011bt\u0161it']].forEach(function(d){
    var b=document.createElement('button');b.type='button';b.dataset.z=d[0];
    if(d[1])b.setAttribute('aria-label',d[1]);
    b.addEventListener('click',function(){act(d[0])});
    nav.appendChild(b);items.push(b);
  });
  document.body.appendChild(nav);
  var cells=[],left=0;
  return {
    layout:function(x,cols){
      left=view==='x'?x:0;
      items[0].textContent=view==='x'?'\u010cten\u00ed':'Obrazovka';
      items[1].textContent='-';items[2].textContent='+';
      cells=[[' ',0x70]];var col=1;
      items.forEach(function(b){
        var t=' '+b.textContent+' ';
        b.style.left=(left+col*8*k)/D+'px';b.style.width=t.length*8*k/D+'px';
        for(var c of t)cells[col++]=[c,0x1f];
        cells[col++]=[' ',0x70];
      });
      this.pic=picture([cells],col,false);
    },
    draw:function(){
      var y=canvas.height-16*k;
      ctx.fillStyle=PAL[7];ctx.fillRect(0,y,canvas.width,16*k);
      ctx.drawImage(this.pic,0,0,this.pic.width,16,left,y,this.pic.width*k,16*k);
    }
  };
}
function act(what){
  if(what==='v'){
    var to=view==='x'?'r':'x';
    // Upright on a phone the reader's choice is kept; elsewhere the screen
    // comes back with the next page.
    if(innerWidth<640){store.set('zoxel.narrow',to);chosen=null}else chosen=to==='r'?'r':null;
    scrollTo(0,0);
  }else{
    var key='zoxel.step.'+view,step=parseInt(store.get(key)||'0',10)||0,before=k;
    store.set(key,String(step+(what==='+'?1:-1)));
    choose();
    if(k===before)store.set(key,String(step));  // at the end of the range: the step stays as it was
  }
  layout();
}
// ---- start: the screens of the page, the canvas, the events
function start(){
  screens=[].map.call(z.querySelectorAll('pre'),function(pre){var rows=rowsOf(pre);return block(pre,rows,80,null)});
  screens.forEach(function(s){s.rows=s.grid});
  bar=makeBar();
  document.body.insertBefore(canvas,document.body.firstChild);
  // The canvas's size in device pixels: the browser's own count where it
  // gives one that agrees with the window's (it knows how it rounds), the
  // window's otherwise.
  var own=null,fallback=function(){
    var d=devicePixelRatio||1,w=Math.floor(innerWidth*d+1e-6),h=Math.floor(innerHeight*d+1e-6);
    if(own&&Math.abs(own[0]-w)<=1&&Math.abs(own[1]-h)<=1){w=own[0];h=own[1]}
    resize(w,h);
  };
  if(window.ResizeObserver){
    try{new ResizeObserver(function(es){var d=es[0].devicePixelContentBoxSize;
      if(d&&d[0]){own=[d[0].inlineSize,d[0].blockSize];fallback();draw()}}).observe(canvas,{box:'device-pixel-content-box'})}catch(e){}
  }
  fallback();
  var again=function(){fallback();layout()};
  addEventListener('resize',again);
  var watch=function(){var m=matchMedia('(resolution: '+(devicePixelRatio||1)+'dppx)');
    m.addEventListener('change',function(){watch();again()},{once:true})};
  watch();
  addEventListener('scroll',redraw,{passive:true,capture:true});
  addEventListener('keydown',function(e){
    if(e.altKey||e.ctrlKey||e.metaKey)return;
    if(e.key==='+'||e.key==='=')act('+');else if(e.key==='-')act('-');else return;
    e.preventDefault();
  });
  if(screens.some(function(s){return s.blinks}))setInterval(function(){
    if(reduce.matches){if(phase){phase=0;redraw()}return}
    phase^=1;redraw();
  },229);
  window.zoxel={scale:function(){return k},view:function(){return view},row:rowBox,lines:function(){
    return blocks.concat(view==='x'?screens:[]).map(function(b){return {el:b.el.tagName,rows:b.grid.map(function(r){
      var t='',a=[];for(var c=0;c<(r?r.length:0);c++){var x=r[c];t+=x?x[0]:' ';a.push(x?x[1]:0)}return {text:t,attrs:a}})}})}};
  layout();
}
document.fonts.load('16px z').then(start,start);
})();
)js";

}  // namespace zox2htm
