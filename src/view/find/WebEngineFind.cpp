// The engine's side of the in-page search: a script in the application
// world that finds the text in the body's text (its text nodes joined),
// selects the hit and scrolls it into view. A hit in a script or style
// element is passed over.
//
// A long thread holds hundreds of thousands of text nodes, and neither the
// whole body's text nor a walk over every node is cheap there. The body is
// searched a piece at a time instead, from where the search starts: each
// child of the body, of an element holding many children (such as a list of
// every post) or of one holding the groups of posts the thread is written
// in, is one piece. Only the piece that holds the hit is walked node by
// node. A hit may cross from one piece into the next: the end of the piece
// before is searched with each piece.
//
// Even so, reading the text of half a long thread takes longer than the
// reader waits for a hit. The text of each piece is kept once read, until a
// change in the page touches it (a watch on the body tells). While the
// reader types the text to find (prepareFind), the page searches it ahead,
// a little at a time when it is idle, as the first search of that text will
// (from the top), lays out the posts where the view will then stand, and
// reads the rest of the texts. Enter then only moves the view and selects
// the hit, unless the page changed meanwhile. Once a hit is shown, the next
// one is searched for and laid out ahead in the same way, for the Enter
// that asks for it.
//
// The last hit stays in the page as a live range, and the bookmark names it:
// it follows the document when posts are added, and it no longer fits once
// its text is gone or the document was written anew.
#include <QJsonArray>
#include <QJsonDocument>
#include <QVariantMap>

#include "platform/text/Sjis.h"
#include "view/browser/WebEngineBrowser.h"

namespace {

// Sets up, once a window, window.__zavel2find: the search and what it keeps.
const char kFindSetup[] = R"JS(var f = window.__zavel2find;
if (!f || !f.find) {
  f = window.__zavel2find = {seq: 0, hit: null, id: '', body: null, texts: null, watch: null, holders: null,
                             filling: false, gen: 0, pre: null};
  // The body is searched a piece at a time: an element that holds groups of
  // posts, or many children, is searched child by child.
  f.split = function (n) { return n.nodeType === 1 && (n.childNodes.length > 200 || f.holders.has(n)); };
  f.enter = function (n, back) { while (n && f.split(n)) n = back ? n.lastChild : n.firstChild; return n; };
  f.step = function (n, back) {
    for (var body = f.body; n && n !== body; n = n.parentNode) {
      var s = back ? n.previousSibling : n.nextSibling;
      if (s) return f.enter(s, back);
    }
    return null;
  };
  f.pieceOf = function (n) {
    var body = f.body;
    if (!n || !body || n === body || !body.contains(n)) return null;
    while (n.parentNode !== body && !f.split(n.parentNode)) n = n.parentNode;
    return n;
  };
  // The texts of the pieces are kept until a change in the page touches
  // them: reading them is most of a search through a long thread. Any
  // change at all ends a search made ahead (gen counts them).
  // A group of posts made into elements from its packed text, or packed
  // again, holds the same text: no change (the page counts such swaps).
  f.changed = function (records) {
    if (!f.body || !records.length) return;
    var z = window.__zavel2, swaps = z && z.cv ? z.cv.swaps : null;
    for (var i = 0; i < records.length; ++i) {
      var t = records[i].target, k = swaps ? swaps.get(t) : 0;
      if (k) {
        if (k > 1) swaps.set(t, k - 1);
        else swaps.delete(t);
        continue;
      }
      ++f.gen;
      if (t === f.body) continue;
      if (!t.isConnected || !f.body.contains(t)) { f.texts = new WeakMap(); return; }
      var p = f.pieceOf(t);
      if (p) f.texts.delete(p);
    }
  };
  // Brings what is known of the page up to date with it; false without a body.
  f.sync = function () {
    var body = document.body;
    if (f.body !== body) {
      if (f.watch) f.watch.disconnect();
      f.body = body; f.texts = new WeakMap(); f.watch = null; f.filling = false; f.pre = null; ++f.gen;
      if (body) {
        f.watch = new MutationObserver(f.changed);
        f.watch.observe(body, {childList: true, characterData: true, subtree: true});
      }
    }
    f.holders = new Set();
    if (!body) return false;
    var z = window.__zavel2, groups = z && z.cv ? z.cv.list : null;
    for (var g = 0; groups && g < groups.length; ++g) {
      for (var a = groups[g].parentNode; a && a !== body && !f.holders.has(a); a = a.parentNode) f.holders.add(a);
    }
    if (f.watch) f.changed(f.watch.takeRecords());
    return true;
  };
  f.textOf = function (n) {
    if (n.nodeType === 3) return n.data;
    if (n.nodeType !== 1) return '';
    var t = f.texts.get(n);
    if (t === undefined) {
      var z = window.__zavel2;
      t = z && z.packedText ? z.packedText(n) : null;
      if (t === null) t = n.textContent;
      f.texts.set(n, t);
    }
    return t;
  };
  // Work done while the page has nothing else to do, a few milliseconds at
  // a time, so that a script the program sends meanwhile waits little.
  f.idle = function (step) { requestIdleCallback(step, {timeout: 1000}); };
  f.slice = 5;
  // The rest of such work goes on as soon as what came meanwhile (a script,
  // input, a frame) has had its turn: asked for the next idle period, each
  // few milliseconds of it would wait most of a twentieth of a second.
  // Each step is a task of its own, as an idle callback is: one that fails
  // stops no other.
  f.later = [];
  f.channel = new MessageChannel();
  f.channel.port1.onmessage = function () {
    var step = f.later.shift();
    if (step) step();
  };
  f.soon = function (step) {
    f.later.push(step);
    f.channel.port2.postMessage(0);
  };
  // Reads the texts of the pieces ahead of a search. Not those of packed
  // groups: reading one means parsing its posts, and the text read stays
  // as long as the page; a search passes over most of them unread anyway.
  f.fill = function () {
    if (f.filling || !f.sync()) return;
    f.filling = true;
    var body = f.body, piece = f.enter(body.firstChild, false);
    var slice = function () {
      if (!f.filling || f.body !== body || !f.sync() || f.body !== body) return;
      var until = performance.now() + f.slice;
      while (piece && piece.isConnected && performance.now() < until) {
        if (f.packedHtml(piece) === null) f.textOf(piece);
        piece = f.step(piece, false);
      }
      if (piece && piece.isConnected) f.soon(slice);
      else f.filling = false;
    };
    f.idle(slice);
  };
  // The text node and offset of a position within a piece's text; an end
  // position stays in the node it ends.
  f.nodeAt = function (piece, pos, end) {
    if (piece.nodeType === 3) return [piece, pos];
    var z = window.__zavel2;
    if (z && z.unpacked) z.unpacked(piece);
    var w = document.createTreeWalker(piece, NodeFilter.SHOW_TEXT, null), at = 0;
    for (var n = w.nextNode(); n; n = w.nextNode()) {
      var l = n.data.length;
      if (end ? pos <= at + l : pos < at + l) return [n, pos - at];
      at += l;
    }
    return null;
  };
  f.hidden = function (n) {
    var p = n.parentNode ? n.parentNode.localName : '';
    return p === 'script' || p === 'style' || p === 'noscript';
  };
  // A search of text (blanks matching any run of white space) forward or
  // back from the hit that bookmark names, or from the top or the bottom;
  // null when the bookmark does not fit. f.scan carries it out.
  f.start = function (text, back, bookmark) {
    var body = f.body;
    var pattern = text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&').replace(/\s+/g, '\\s+');
    // Where the search starts: a piece and a bound within its text (forward:
    // from it; backward: up to it).
    var piece, bound;
    if (bookmark) {
      var last = f.hit;
      if (bookmark !== f.id || !last) return null;
      var sticky = new RegExp(pattern, 'iy');
      var lastText = last.toString();
      var lm = sticky.exec(lastText);
      if (!lm || lm[0].length !== lastText.length) return null;
      piece = f.pieceOf(back ? last.endContainer : last.startContainer);
      if (!piece) return null;
      // The text before a position within its piece.
      var r = document.createRange();
      r.setStart(piece, 0);
      if (back) r.setEnd(last.endContainer, last.endOffset);
      else r.setEnd(last.startContainer, last.startOffset);
      bound = r.toString().length + (back ? -1 : 1);
    } else {
      piece = f.enter(back ? body.lastChild : body.firstChild, back);
      bound = back ? Infinity : 0;
    }
    // near: the text next to the piece searched that a hit may run into:
    // the end of the pieces before (forward) or the start of those after
    // (backward), as [piece, offset in its text, text] in document order;
    // keep: how much of it a hit may reach across.
    return {text: text, back: back, from: bookmark || '', re: new RegExp(pattern, 'gi'), piece: piece, bound: bound,
            near: [], nearLength: 0, keep: 4 * text.length + 256, hit: null, done: false, body: body, gen: f.gen,
            html: f.asHtml(text)};
  };
  // Reading a packed group's text means making elements of its HTML: most
  // of a search through a long thread. So a packed group is passed over
  // where no hit can touch it: its HTML, with that of the piece before and
  // after it (a hit reaches no further), holds nothing that could read as
  // the text searched. Each character of the text is looked for as written
  // in HTML ('<' also as "&lt;", '-' and '%' as packed), with tags and
  // comments allowed between any two, and a blank as blanks and tags; in
  // the same case rules. HTML holding a character reference other than the
  // five usual ones, or a neighbour too short to be sure of, is read as
  // usual.
  // One tag or comment (a tag with a stray quote also as far as its first
  // '>'), each matched in as few ways as can be.
  f.tag = '(?:<!%2D%2D[\\s\\S]*?%2D%2D!?>|<(?:[^>"\']|"[^"]*"|\'[^\']*\')*>|<[^>]*["\'][^>]*>)';
  f.asHtml = function (text) {
    var out = '', tag = f.tag, words = {'<': '(?:<|&lt;)', '>': '(?:>|&gt;)', '&': '(?:&|&amp;)',
                                        '"': '(?:"|&quot;)', "'": '(?:\'|&apos;)', '-': '%2D', '%': '%25'};
    for (var i = 0; i < text.length; ++i) {
      var ch = text[i];
      if (/\s/.test(ch)) {
        while (i + 1 < text.length && /\s/.test(text[i + 1])) ++i;
        out += '(?:\\s|' + tag + ')*\\s(?:\\s|' + tag + ')*';
      } else {
        out += words[ch] || ch.replace(/[.*+?^${}()|[\]\\\/]/g, '\\$&');
      }
      if (i + 1 < text.length) out += tag + '*';
    }
    return out ? new RegExp(out, 'i') : null;
  };
  f.unsure = /&(?!(?:lt|gt|amp|quot|apos);)[#A-Za-z]/;
  f.packedHtml = function (n) {
    var z = window.__zavel2;
    return z && z.packedHtml ? z.packedHtml(n) : null;
  };
  f.passOver = function (s, piece) {
    if (!s.html) return false;
    var html = f.packedHtml(piece);
    if (html === null || f.unsure.test(html)) return false;
    var texts = [html];
    for (var k = 0; k < 2; ++k) {
      var n = f.step(piece, k === 0), t = n ? f.packedHtml(n) : '';
      if (t === null) t = f.textOf(n).replace(/%/g, '%25').replace(/-/g, '%2D');
      else if (n && (f.unsure.test(t) || t.length < 4 * s.keep)) return false;
      if (k === 0) texts.unshift(t);
      else texts.push(t);
    }
    return !s.html.test(texts.join(''));
  };
  // Goes on with search s, piece by piece, until it finds the hit (s.hit,
  // the start and end as [text node, offset]) or the end; with until, only
  // until that time. True once the search has ended.
  f.scan = function (s, until) {
    var back = s.back, re = s.re, near = s.near;
    var nearAt = function (pos, end) {
      for (var i = 0; i < near.length; ++i) {
        var l = near[i][2].length;
        if (end ? pos <= l : pos < l) return f.nodeAt(near[i][0], near[i][1] + pos, end);
        pos -= l;
      }
      return null;
    };
    var nearText = function () { var t = ''; for (var i = 0; i < near.length; ++i) t += near[i][2]; return t; };
    while (!s.done) {
      var piece = s.piece;
      if (!piece) { s.done = true; break; }
      if (until && performance.now() > until) return false;
      if (f.passOver(s, piece)) {
        near.length = 0;
        s.nearLength = 0;
        s.bound = back ? Infinity : 0;
        s.piece = f.step(piece, back);
        continue;
      }
      var pieceText = f.textOf(piece), hit = null;
      if (!back) {
        var from = Math.min(s.bound, pieceText.length), before = nearText(), m;
        s.bound = 0;
        var joined = before + pieceText.slice(from);
        re.lastIndex = 0;
        while (!hit && (m = re.exec(joined))) {
          var a = m.index, e = a + m[0].length;
          re.lastIndex = a + 1;
          if (e <= before.length) continue;  // the pieces before alone: searched already
          var s0 = a < before.length ? nearAt(a, false) : f.nodeAt(piece, from + a - before.length, false);
          var e0 = f.nodeAt(piece, from + e - before.length, true);
          if (s0 && e0 && !f.hidden(s0[0])) hit = [s0, e0];
        }
        if (from < pieceText.length) { near.push([piece, from, pieceText.slice(from)]); s.nearLength += pieceText.length - from; }
        while (near.length && s.nearLength - near[0][2].length >= s.keep) s.nearLength -= near.shift()[2].length;
        if (s.nearLength > s.keep) {
          var cut = s.nearLength - s.keep;
          near[0] = [near[0][0], near[0][1] + cut, near[0][2].slice(cut)];
          s.nearLength = s.keep;
        }
      } else {
        var upto = Math.min(s.bound, pieceText.length), after = nearText(), found = [], mb;
        s.bound = Infinity;
        var joinedB = pieceText.slice(0, upto) + after;
        re.lastIndex = 0;
        while ((mb = re.exec(joinedB)) && mb.index < upto) {
          found.push([mb.index, mb.index + mb[0].length]);
          re.lastIndex = mb.index + 1;
        }
        for (var i = found.length - 1; i >= 0 && !hit; --i) {
          var sb = f.nodeAt(piece, found[i][0], false);
          var eb = found[i][1] <= upto ? f.nodeAt(piece, found[i][1], true) : nearAt(found[i][1] - upto, true);
          if (sb && eb && !f.hidden(sb[0])) hit = [sb, eb];
        }
        if (upto > 0) { near.unshift([piece, 0, pieceText.slice(0, upto)]); s.nearLength += upto; }
        while (near.length && s.nearLength - near[near.length - 1][2].length >= s.keep) s.nearLength -= near.pop()[2].length;
        if (s.nearLength > s.keep) {
          var last1 = near[near.length - 1];
          near[near.length - 1] = [last1[0], last1[1], last1[2].slice(0, last1[2].length - (s.nearLength - s.keep))];
          s.nearLength = s.keep;
        }
      }
      if (hit) { s.hit = hit; s.done = true; break; }
      s.piece = f.step(piece, back);
    }
    return true;
  };
  f.rangeOf = function (hit) {
    var range = document.createRange();
    range.setStart(hit[0][0], hit[0][1]);
    range.setEnd(hit[1][0], hit[1][1]);
    return range;
  };
  // Groups of posts are laid out only near the view; those a hit stands in
  // are laid out as usual.
  f.showGroups = function (hit) {
    var z = window.__zavel2;
    if (!z || !z.reveal) return;
    z.reveal(hit[0][0], hit[1][0]);
  };
  // Gets ready for the search the reader is typing: searches text forward
  // from the top, as the first search of a text does, and lays out the
  // posts around the hit where the view will stand. Nothing the reader
  // sees changes; a change in the page starts it over. With bookmark, the
  // same for the next hit after the one shown: a change in the page drops
  // it, and Enter searches as it would have.
  f.prepare = function (text, bookmark) {
    if (!f.sync()) return;
    var s = text ? f.start(text, false, bookmark || '') : null;
    f.pre = s;
    if (!s) return;
    var slice = function () {
      if (f.pre !== s) return;  // another text, or the search came
      if (!f.sync() || f.body !== s.body || f.gen !== s.gen) {
        if (f.pre === s) {
          if (bookmark) f.pre = null;
          else f.prepare(text);
        }
        return;
      }
      if (!f.scan(s, performance.now() + f.slice)) { f.soon(slice); return; }
      if (s.hit) f.place(s.hit, true);
      f.fill();
    };
    f.idle(slice);
  };
  // Scrolls the hit into view, half a view further when the view had to
  // move; ahead (the view stays), only lays out the posts that will be in
  // view then.
  f.place = function (hit, ahead) {
    f.showGroups(hit);
    var range = f.rangeOf(hit), z = window.__zavel2;
    var h = window.innerHeight, before = window.scrollY;
    var rect = range.getBoundingClientRect();
    if (ahead) {
      var move = rect.bottom > h ? rect.bottom - h / 2 : rect.top < 0 ? rect.top - h / 2 : 0;
      if (move && z && z.cv) z.lay(Math.max(0, before + move));
      return range;
    }
    if (rect.bottom > h) window.scrollBy(0, rect.bottom - h);
    else if (rect.top < 0) window.scrollBy(0, rect.top);
    var after = window.scrollY;
    if (after > before) window.scrollBy(0, h / 2);
    else if (after < before) window.scrollBy(0, -h / 2);
    // Posts laid out only when in view: those now in view take their true
    // height, which may move the hit; it goes back where it was put.
    if (z && z.cv) {
      for (var k = 0; k < 4; ++k) {
        var want = range.getBoundingClientRect().top;
        z.lay();
        var now = range.getBoundingClientRect().top;
        if (now === want) break;
        window.scrollBy(0, now - want);
      }
    }
    return range;
  };
  // Selects range. For a new selection the engine reads the text from the
  // start of the editable element around it, or of the whole document when
  // there is none, up to the selection (a third of a second for a post far
  // down a long thread, each time the layout has changed). In a thread the
  // program wrote, the element that holds the hit is made editable for the
  // moment the selection is set, so that only its own text is read; it is
  // no longer editable once this returns, before anything is drawn or typed.
  f.select = function (range) {
    var sel = window.getSelection(), z = window.__zavel2, host = null;
    sel.removeAllRanges();
    if (z && z.cv) {
      host = range.commonAncestorContainer;
      if (host.nodeType !== 1) host = host.parentNode;
      if (!host || host === f.body || host === document.documentElement || host.isContentEditable ||
          host.hasAttribute('contenteditable'))
        host = null;
    }
    if (host) host.setAttribute('contenteditable', 'true');
    try { sel.addRange(range); } finally { if (host) host.removeAttribute('contenteditable'); }
  };
  f.find = function (text, back, bookmark) {
    if (!f.sync() || !text) return {found: false};
    var s = f.pre;
    f.pre = null;
    if (!s || back || s.text !== text || s.body !== f.body || s.gen !== f.gen || s.from !== (bookmark || ''))
      s = f.start(text, back, bookmark);
    if (!s) return {found: false};
    f.scan(s, 0);
    if (!s.hit) return {found: false};
    var range = f.place(s.hit, false);
    f.hit = range.cloneRange();
    f.id = 'h' + (++f.seq) + ':' + Math.random().toString(36).slice(2);
    f.select(range);
    // The next hit forward, once the page is idle (not before this one is
    // drawn), unless another search is made ready or asked for first.
    var id = f.id;
    f.idle(function () { if (f.id === id && !f.pre) f.prepare(text, id); });
    var z = window.__zavel2;
    return {found: true, bookmark: f.id, place: z && z.place ? z.place() : [window.scrollY, 0, 0]};
  };
}
)JS";

}  // namespace

// Runs f.find in the page and turns its answer into a FindResult. The setup and the call go in one
// script, so a first search in a new window works without an earlier prepareFind. f.find takes
// over the search kept in f.pre when its text, bookmark, body and change count still match and the
// search is forward; otherwise it begins a fresh one. Either way it scans to the end without a
// time limit, so a half-finished prepared search is completed here, not repeated. The result comes
// back through the callback below, which may run after this method has returned.
void WebEngineBrowser::findInPage(const FindRequest& request, std::function<void(const FindResult&)> done) {
    // The order is fixed by the script below: 0 is the text, 1 the direction, 2 the bookmark. The
    // text is converted from Shift_JIS because the page matches it against JavaScript strings. An
    // empty bookmark is falsy in f.start and means no last hit: forward starts at the top of the
    // body, backward at its end. A non-empty one must equal the page's f.id, and the text must
    // match the whole of the last hit, or f.start gives null.
    const QJsonArray args{sjisToQString(request.text), request.backward, QString::fromStdString(request.bookmark)};
    // JSON does the quoting: quotation marks, backslashes and control characters in the text are
    // escaped, so they stay inside the string literal and cannot end it early. Searching say "hi"
    // with its quotes, forward and without a bookmark, gives ["say \"hi\"",false,""]. toJson
    // returns UTF-8 bytes, so they must be read back as UTF-8; reading them as Latin-1 would
    // garble Japanese text.
    const QString json = QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
    // The setup is plain ASCII, so Latin-1 decoding keeps it intact. It declares the local f that
    // the last statement uses, so it has to come first, and its guard leaves an f already in the
    // window alone: the kept texts, the last hit and the prepared search survive from one call to
    // the next. The return statement is valid only inside a function body, so the source relies on
    // being run as one.
    runScript(QString::fromLatin1(kFindSetup) + QStringLiteral("var req = ") + json +
                  QStringLiteral(";\nreturn f.find(req[0], !!req[1], req[2]);"),
              [this, done = std::move(done)](const QVariant& value) {
                  // An answer that is no object, such as the invalid QVariant of a script that
                  // gave no value, converts to an empty map. The lookups below then find no keys,
                  // and the search is reported as a miss.
                  const QVariantMap map = value.toMap();
                  // Made anew for each answer and passed to done by reference, so it lives only as
                  // long as this callback. A receiver that needs the bookmark later has to copy
                  // it, as FindInBrowserPage does into FindBookmark.
                  FindResult result;
                  // False covers several cases the page does not tell apart: the page has no body,
                  // the text is empty, the bookmark no longer fits, or the scan reached the end
                  // without a hit. A bookmark that does not fit is therefore not replaced by a
                  // search from the top; FindInBrowserPage clears it on the miss, and the search
                  // after that starts over.
                  result.found = map.value(QStringLiteral("found")).toBool();
                  // Only a hit's answer carries a bookmark and a place. On a miss f.find returns
                  // before it scrolls or selects, so the view and the selection stay as they were
                  // and there is no new position to take. The page also keeps its previous hit and
                  // id then; it is the caller that forgets the bookmark.
                  if (result.found) {
                      // The page makes a new id for each hit, of the form h3:xxxx: a counter kept
                      // in the window and a random part. The counter begins again in a new window,
                      // so the random part is what tells an id of an earlier document from one of
                      // this document. Only the id of the latest hit is accepted, so it has to be
                      // passed back unchanged, and the bookmark of an older hit no longer fits.
                      result.bookmark = map.value(QStringLiteral("bookmark")).toString().toStdString();
                      // The place is a list of three numbers read after f.place has finished
                      // scrolling, so it describes the view with the hit in it. In a window 800
                      // high, a hit whose bottom lies at 1000 scrolls the page by 200 and then by
                      // another 400, as far as the document allows; laying out the posts now in
                      // view may shift that slightly. It is handed over before done runs, so done
                      // is called with the new place already passed on.
                      takePlace(map.value(QStringLiteral("place")));
                  }
                  // Called for misses as well as hits, since the caller needs the miss to clear
                  // its bookmark and show its message. The test is needed because calling an empty
                  // std::function throws. It comes last, after the result is filled in: done may
                  // do lengthy work, such as the message box FindInBrowserPage opens on a miss.
                  if (done) done(result);
              });
}

// Starts a search for the text being typed and leaves it in the page as f.pre for findInPage to
// take over. Each call replaces the one before: after a, ab and abc, the slices of the first two
// see that f.pre is no longer theirs and stop, and only abc goes on. An empty text just drops the
// prepared search. No bookmark is given, so the work serves a forward search from the top; a
// backward search, or one going on from a hit, does not use it.
void WebEngineBrowser::prepareFind(const std::string& text) {
    // Not while a document is written: the watch would see every node the
    // parser adds.
    if (documentOpen_) return;
    // The setup goes along here too, because typing usually comes before the first search and the
    // window may have been replaced since the last call. Where f exists already, its state is
    // kept.
    QString source = QString::fromLatin1(kFindSetup) + QStringLiteral("f.prepare(");
    // QJsonDocument takes an array or an object at the top level, not a bare string, so the text
    // is wrapped in an array of one and taken out again by the [0] that follows. For the text abc
    // the call reads f.prepare(["abc"][0]);
    source += QString::fromUtf8(QJsonDocument(QJsonArray{sjisToQString(text)}).toJson(QJsonDocument::Compact));
    // f.prepare only begins the search and asks for an idle callback, so the script ends at once.
    // The scan then runs in slices of about 5 milliseconds, and other scripts get their turn
    // between them. The 0 stands in for a result, as f.prepare has none.
    source += QStringLiteral("[0]);\nreturn 0;");
    // No callback is passed, as nothing on this side waits for the prepared search. If it is
    // unfinished, dropped or out of date when the reader presses Enter, f.find still reaches its
    // answer by itself and merely takes longer. That makes this call optional: leaving it out
    // changes the speed of a search, not its hit.
    runScript(std::move(source));
}
