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
// change in the page touches it (a watch on the body tells), and it is read
// ahead while the reader types the text to find (prepareFind), a little at
// a time when the page is idle.
//
// The last hit stays in the page as a live range, and the bookmark names it:
// it follows the document when posts are added, and it no longer fits once
// its text is gone or the document was written anew.
#include <QJsonArray>
#include <QJsonDocument>
#include <QVariantMap>

#include "platform/Sjis.h"
#include "view/browser/WebEngineBrowser.h"

namespace {

// Sets up, once a window, window.__zavel2find: the search and what it keeps.
const char kFindSetup[] = R"JS(var f = window.__zavel2find;
if (!f || !f.find) {
  f = window.__zavel2find = {seq: 0, hit: null, id: '', body: null, texts: null, watch: null, holders: null, groups: null, filling: false};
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
  // them: reading them is most of a search through a long thread.
  f.changed = function (records) {
    if (!f.body) return;
    for (var i = 0; i < records.length; ++i) {
      var t = records[i].target;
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
      f.body = body; f.texts = new WeakMap(); f.watch = null; f.filling = false;
      if (body) {
        f.watch = new MutationObserver(f.changed);
        f.watch.observe(body, {childList: true, characterData: true, subtree: true});
      }
    }
    f.holders = new Set();
    f.groups = new Set();
    if (!body) return false;
    var z = window.__zavel2, groups = z && z.cv ? z.cv.list : null;
    for (var g = 0; groups && g < groups.length; ++g) {
      f.groups.add(groups[g]);
      for (var a = groups[g].parentNode; a && a !== body && !f.holders.has(a); a = a.parentNode) f.holders.add(a);
    }
    if (f.watch) f.changed(f.watch.takeRecords());
    return true;
  };
  f.textOf = function (n) {
    if (n.nodeType === 3) return n.data;
    if (n.nodeType !== 1) return '';
    var t = f.texts.get(n);
    if (t === undefined) { t = n.textContent; f.texts.set(n, t); }
    return t;
  };
  // Reads the texts of the pieces ahead of a search, a little at a time
  // while the page has nothing else to do.
  f.fill = function () {
    if (f.filling || !f.sync()) return;
    f.filling = true;
    var body = f.body, piece = f.enter(body.firstChild, false);
    var slice = function () {
      if (!f.filling || f.body !== body || !f.sync() || f.body !== body) return;
      var until = performance.now() + 8;
      while (piece && piece.isConnected && performance.now() < until) { f.textOf(piece); piece = f.step(piece, false); }
      if (piece && piece.isConnected) requestIdleCallback(slice, {timeout: 1000});
      else f.filling = false;
    };
    requestIdleCallback(slice, {timeout: 1000});
  };
  // Finds text (blanks matching any run of white space) forward or back
  // from the hit that bookmark names, or from the top or the bottom.
  f.find = function (text, back, bookmark) {
    if (!f.sync() || !text) return {found: false};
    var body = f.body;
    var pattern = text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&').replace(/\s+/g, '\\s+');
    // The text node and offset of a position within a piece's text; an end
    // position stays in the node it ends.
    var nodeAt = function (piece, pos, end) {
      if (piece.nodeType === 3) return [piece, pos];
      var w = document.createTreeWalker(piece, NodeFilter.SHOW_TEXT, null), at = 0;
      for (var n = w.nextNode(); n; n = w.nextNode()) {
        var l = n.data.length;
        if (end ? pos <= at + l : pos < at + l) return [n, pos - at];
        at += l;
      }
      return null;
    };
    // The text before a position within its piece.
    var offsetIn = function (piece, node, offset) {
      var r = document.createRange();
      r.setStart(piece, 0);
      r.setEnd(node, offset);
      return r.toString().length;
    };
    var hidden = function (n) {
      var p = n.parentNode ? n.parentNode.localName : '';
      return p === 'script' || p === 'style' || p === 'noscript';
    };
    // Where the search starts: a piece and a bound within its text (forward:
    // from it; backward: up to it).
    var piece, bound;
    if (bookmark) {
      var last = f.hit;
      if (bookmark !== f.id || !last) return {found: false};
      var sticky = new RegExp(pattern, 'iy');
      var lastText = last.toString();
      var lm = sticky.exec(lastText);
      if (!lm || lm[0].length !== lastText.length) return {found: false};
      piece = f.pieceOf(back ? last.endContainer : last.startContainer);
      if (!piece) return {found: false};
      bound = back ? offsetIn(piece, last.endContainer, last.endOffset) - 1
                   : offsetIn(piece, last.startContainer, last.startOffset) + 1;
    } else {
      piece = f.enter(back ? body.lastChild : body.firstChild, back);
      bound = back ? Infinity : 0;
    }
    var re = new RegExp(pattern, 'gi');
    var keep = 4 * text.length + 256;  // what of a piece a hit may reach across
    var hit = null;
    // The text next to the piece searched that a hit may run into: the end
    // of the pieces before (forward) or the start of those after (backward),
    // as [piece, offset in its text, text] in document order.
    var near = [], nearLength = 0;
    var nearAt = function (pos, end) {
      for (var i = 0; i < near.length; ++i) {
        var l = near[i][2].length;
        if (end ? pos <= l : pos < l) return nodeAt(near[i][0], near[i][1] + pos, end);
        pos -= l;
      }
      return null;
    };
    var nearText = function () { var t = ''; for (var i = 0; i < near.length; ++i) t += near[i][2]; return t; };
    for (; piece && !hit; piece = f.step(piece, back)) {
      var pieceText = f.textOf(piece);
      if (!back) {
        var from = Math.min(bound, pieceText.length), before = nearText(), m;
        bound = 0;
        var joined = before + pieceText.slice(from);
        re.lastIndex = 0;
        while (!hit && (m = re.exec(joined))) {
          var a = m.index, e = a + m[0].length;
          re.lastIndex = a + 1;
          if (e <= before.length) continue;  // the pieces before alone: searched already
          var s0 = a < before.length ? nearAt(a, false) : nodeAt(piece, from + a - before.length, false);
          var e0 = nodeAt(piece, from + e - before.length, true);
          if (s0 && e0 && !hidden(s0[0])) hit = [s0, e0];
        }
        if (from < pieceText.length) { near.push([piece, from, pieceText.slice(from)]); nearLength += pieceText.length - from; }
        while (near.length && nearLength - near[0][2].length >= keep) nearLength -= near.shift()[2].length;
        if (nearLength > keep) {
          var cut = nearLength - keep;
          near[0] = [near[0][0], near[0][1] + cut, near[0][2].slice(cut)];
          nearLength = keep;
        }
      } else {
        var upto = Math.min(bound, pieceText.length), after = nearText(), found = [], mb;
        bound = Infinity;
        var joinedB = pieceText.slice(0, upto) + after;
        re.lastIndex = 0;
        while ((mb = re.exec(joinedB)) && mb.index < upto) {
          found.push([mb.index, mb.index + mb[0].length]);
          re.lastIndex = mb.index + 1;
        }
        for (var i = found.length - 1; i >= 0 && !hit; --i) {
          var sb = nodeAt(piece, found[i][0], false);
          var eb = found[i][1] <= upto ? nodeAt(piece, found[i][1], true) : nearAt(found[i][1] - upto, true);
          if (sb && eb && !hidden(sb[0])) hit = [sb, eb];
        }
        if (upto > 0) { near.unshift([piece, 0, pieceText.slice(0, upto)]); nearLength += upto; }
        while (near.length && nearLength - near[near.length - 1][2].length >= keep) nearLength -= near.pop()[2].length;
        if (nearLength > keep) {
          var last1 = near[near.length - 1];
          near[near.length - 1] = [last1[0], last1[1], last1[2].slice(0, last1[2].length - (nearLength - keep))];
          nearLength = keep;
        }
      }
    }
    if (!hit) return {found: false};
    var range = document.createRange();
    range.setStart(hit[0][0], hit[0][1]);
    range.setEnd(hit[1][0], hit[1][1]);
    f.hit = range.cloneRange();
    f.id = 'h' + (++f.seq) + ':' + Math.random().toString(36).slice(2);
    // The groups of posts the hit stands in are laid out as usual first, so
    // that the page lays them out once; the selection is made last, when
    // the layout is done.
    var z = window.__zavel2;
    var show = function (n) {
      for (; n && n !== body; n = n.parentNode)
        if (f.groups.has(n) && n.style.contentVisibility !== 'visible') n.style.setProperty('content-visibility', 'visible');
    };
    show(hit[0][0]);
    show(hit[1][0]);
    var h = window.innerHeight, before = window.scrollY;
    var rect = range.getBoundingClientRect();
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
        z.exact();
        var now = range.getBoundingClientRect().top;
        if (now === want) break;
        window.scrollBy(0, now - want);
      }
    }
    var sel = window.getSelection();
    sel.removeAllRanges();
    sel.addRange(range);
    return {found: true, bookmark: f.id, top: window.scrollY};
  };
}
)JS";

}  // namespace

void WebEngineBrowser::findInPage(const FindRequest& request, std::function<void(const FindResult&)> done) {
    const QJsonArray args{sjisToQString(request.text), request.backward, QString::fromStdString(request.bookmark)};
    const QString json = QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
    runScript(QString::fromLatin1(kFindSetup) + QStringLiteral("var req = ") + json +
                  QStringLiteral(";\nreturn f.find(req[0], !!req[1], req[2]);"),
              [this, done = std::move(done)](const QVariant& value) {
                  const QVariantMap map = value.toMap();
                  FindResult result;
                  result.found = map.value(QStringLiteral("found")).toBool();
                  if (result.found) {
                      result.bookmark = map.value(QStringLiteral("bookmark")).toString().toStdString();
                      bool ok = false;
                      const double top = map.value(QStringLiteral("top")).toDouble(&ok);
                      if (ok) scrollTop_ = qRound(top);
                  }
                  if (done) done(result);
              });
}

void WebEngineBrowser::prepareFind() {
    // Not while a document is written: the watch would see every node the
    // parser adds.
    if (documentOpen_) return;
    runScript(QString::fromLatin1(kFindSetup) + QStringLiteral("f.fill();\nreturn 0;"));
}
