#include "view/browser/WebEnginePageScripts.h"

// Our listener script, run in the application world: a function of one
// argument, whether a click's own navigation is stopped and left to us.
// %1 is the token. Adding the same listener function twice is a no-op, so
// installing again (document.open() drops every listener) never doubles them;
// the functions live in the application world's global, which page scripts
// cannot reach.
extern const char kListenerScript[] = R"JS((function (intercept) {
  var z = window.__zavel2;
  if (!z) {
    z = window.__zavel2 = {};
    var send = function (o) { try { console.log('\u0001%1' + JSON.stringify(o)); } catch (e) {} };
    var elementOf = function (n) { while (n && n.nodeType !== 1) n = n.parentNode; return n; };
    var linkOf = function (n) { n = elementOf(n); return n && n.closest ? n.closest('a[href],area[href]') : null; };
    var textOf = function (n) { n = elementOf(n); return n ? String(n.textContent || '').slice(0, 1024) : ''; };
    var info = function (k, a, n) {
      return { k: k, h: a ? a.getAttribute('href') : '', u: a ? String(a.href) : '', t: textOf(n) };
    };
    z.over = function (e) {
      var a = linkOf(e.target);
      var h = a ? a.getAttribute('href') : '';
      if (h === z.last) return;
      z.last = h;
      send(info('hover', a, e.target));
    };
    z.out = function (e) {
      if (e.relatedTarget || !z.last) return;
      z.last = '';
      send(info('hover', null, null));
    };
    // The link at a point of the view, as a hover report.
    z.at = function (x, y) {
      var n = document.elementFromPoint(x, y), a = linkOf(n);
      z.last = a ? a.getAttribute('href') : '';
      return info('hover', a, n);
    };
    z.click = function (e) {
      if (e.type === 'click' ? e.button !== 0 : e.button !== 1) return;
      // On a web page only the reader's own clicks count; a written
      // document runs no script of its own that could make one.
      if (!z.intercept && !e.isTrusted) return;
      var a = linkOf(e.target);
      if (!a) return;
      var target = a.getAttribute('target') || '';
      var o = info('click', a, a);
      o.b = e.button; o.c = e.ctrlKey; o.s = e.shiftKey; o.a = e.altKey;
      o.n = e.button === 1 || (target !== '' && !/^_(self|top|parent)$/i.test(target));
      o.i = z.intercept;
      if (z.intercept) e.preventDefault();
      send(o);
    };
    z.focus = function (e) { var a = linkOf(e.target); if (a) send(info('focus', a, a)); };
    // Groups of posts that the engine lays out only near the view (z.cv:
    // list, the groups, a live list; live, those laid out now; off, the
    // class of a group let go; known, how many groups have been laid out
    // once; pin, the groups a jump or a search shows).
    //
    // Laid out, a group's posts cost the engine far more memory than their
    // text, and laying out every post of a long thread takes seconds. So a
    // group is laid out only when the view comes near it, never because a
    // jump passed over it: a group never laid out stands with a guessed
    // height, the mean of the groups laid out so far. As such a group above
    // the view takes its true height, the engine's scroll anchoring keeps
    // what the view shows where it is. Offsets into the page are therefore
    // only near those of the thread written whole; a reading place is kept
    // as a post and the view's offset into it (where, goTo), which holds
    // whatever the heights above it.
    //
    // A group laid out that the view has left far behind is let go: its
    // posts leave the layout (display: none) while the box keeps the height
    // and the margins it had there, so nothing moves and the scroll bar
    // stays as it was.
    //
    // Past the first few, a group comes packed (PostGroups): its posts are
    // the text of a comment, '%' written "%25" and '-' "%2D", and its start
    // tag names its first post (data-zh). It is made into elements when it
    // is laid out, and packed again when it is let go, unless something
    // changed its posts meanwhile (c.src keeps its text and a watch on it).
    // c.swaps counts, for the search's watch on the page, the changes of
    // each group that were such swaps: the same text.
    var shown = function (g) { return g.style.contentVisibility === 'visible'; };
    var gone = function (c, g) { return g.classList.contains(c.off); };
    var known = function (c, g) { return shown(g) || gone(c, g); };
    var packed = function (g) { return g.hasAttribute('data-zh'); };
    // A packed group's text, once the parser has made its comment (the
    // whole group has come); else null.
    var packedText = function (g) {
      for (var n = g.firstChild; n; n = n.nextSibling) if (n.nodeType === 8) return n.data;
      return null;
    };
    // The posts of a packed group's text, as the page's parser makes them
    // inside a group: in a document of the page's mode that loads and runs
    // nothing.
    var parsePacked = function (c, text) {
      if (!c.inert)
        c.inert = new DOMParser().parseFromString(document.compatMode === 'BackCompat' ? '' : '<!DOCTYPE html>',
                                                  'text/html');
      var d = c.inert.createElement('div');
      d.innerHTML = text.replace(/%2D|%25/g, function (m) { return m === '%2D' ? '-' : '%'; });
      return d;
    };
    var swapping = function (c, g) {
      var f = window.__zavel2find;
      if (f && f.watch) c.swaps.set(g, (c.swaps.get(g) || 0) + 1);
    };
    var unpack = function (c, g) {
      var t = packedText(g);
      if (t === null) return false;
      var d = parsePacked(c, t), f = document.createDocumentFragment();
      while (d.firstChild) f.appendChild(d.firstChild);
      var e = { text: t, first: g.getAttribute('data-zh'), changed: false, watch: null };
      swapping(c, g);
      g.removeAttribute('data-zh');
      g.replaceChildren(f);
      e.watch = new MutationObserver(function () { e.changed = true; });
      e.watch.observe(g, { childList: true, characterData: true, subtree: true });
      c.src.set(g, e);
      return true;
    };
    var repack = function (c, g) {
      var e = c.src.get(g);
      if (!e || packed(g)) return false;
      if (e.watch.takeRecords().length) e.changed = true;
      e.watch.disconnect();
      c.src.delete(g);
      if (e.changed) return false;  // its posts stay, out of the layout
      swapping(c, g);
      g.replaceChildren(document.createComment(e.text));
      g.setAttribute('data-zh', e.first);
      return true;
    };
    // Lays out group g; false where it is packed and not whole yet.
    var show = function (c, g) {
      if (packed(g) && !unpack(c, g)) return false;
      if (gone(c, g)) {
        g.classList.remove(c.off);
        g.style.removeProperty('height');
        g.style.removeProperty('margin-top');
        g.style.removeProperty('margin-bottom');
        --c.gone;
      } else if (!shown(g)) {
        ++c.known;
      }
      g.style.setProperty('content-visibility', 'visible');
      c.live.add(g);
      return true;
    };
    // Whether the reader holds something in a group: the selection or the
    // focus; or a search or a jump has just laid it out.
    var held = function (c, g) {
      if (c.pin.indexOf(g) >= 0) return true;
      var a = document.activeElement;
      if (a && a !== document.body && g.contains(a)) return true;
      var s = window.getSelection();
      for (var i = 0; s && i < s.rangeCount; ++i) {
        var r = s.getRangeAt(i);
        if (!r.collapsed && r.intersectsNode(g)) return true;
      }
      return false;
    };
    // The space between a box and the one before it (back) or after it: the
    // margins that meet there, which a group's first and last posts share
    // with its neighbours while it is laid out as usual.
    var gap = function (g, back) {
      var n = back ? g.previousElementSibling : g.nextElementSibling, a = g.getBoundingClientRect();
      var b = n.getBoundingClientRect();
      return Math.max(0, back ? a.top - b.bottom : b.top - a.bottom);
    };
    // A group with no box before or after it keeps its layout: the margins of
    // its first or last post may join those of the box around it, and a
    // document without a doctype leaves out some of them there.
    var edge = function (g) { return !g.previousElementSibling || !g.nextElementSibling; };
    // size: the group's height and the gaps before and after it, when
    // measured already.
    var letGo = function (c, g, size) {
      if (!c.sheet) {
        c.sheet = new CSSStyleSheet();
        c.sheet.replaceSync('.' + c.off + ' > * { display: none !important; }');
      }
      if (document.adoptedStyleSheets.indexOf(c.sheet) < 0)
        document.adoptedStyleSheets = document.adoptedStyleSheets.concat([c.sheet]);
      if (!size) size = [g.getBoundingClientRect().height, gap(g, true), gap(g, false)];
      g.style.setProperty('height', size[0] + 'px');
      g.style.setProperty('margin-top', size[1] + 'px');
      g.style.setProperty('margin-bottom', size[2] + 'px');
      g.style.setProperty('content-visibility', 'auto');
      g.classList.add(c.off);
      c.live.delete(g);
      ++c.gone;
      if (repack(c, g)) g.style.setProperty('content-visibility', 'hidden');
    };
    // Lets go every group laid out that is neither near the view nor held.
    var sweep = function (c) {
      var h = window.innerHeight, y = window.scrollY, far = [];
      c.live.forEach(function (g) {
        if (!g.isConnected) { c.live.delete(g); return; }
        var r = g.getBoundingClientRect(), top = r.top + y, bottom = r.bottom + y;
        if ((bottom < y - h || top > y + 2 * h) && !held(c, g) && !edge(g)) far.push(g);
      });
      // Measured all before any goes: each takes the margins of its
      // neighbours as laid out as usual.
      var sizes = far.map(function (g) { return [g.getBoundingClientRect().height, gap(g, true), gap(g, false)]; });
      for (var i = 0; i < far.length; ++i) letGo(c, far[i], sizes[i]);
    };
    // A change of the view's width wraps the posts anew: the heights kept
    // for the groups let go hold no more. They take those heights as their
    // guess and are laid out again when the view comes near them.
    var resized = function (c) {
      var w = window.innerWidth;
      if (c.width === w) return;
      var was = c.width;
      c.width = w;
      if (!was || !c.gone) return;
      for (var i = 0; i < c.list.length; ++i) {
        var g = c.list[i];
        if (!gone(c, g)) continue;
        var h = g.style.height;
        g.classList.remove(c.off);
        g.style.removeProperty('height');
        g.style.removeProperty('margin-top');
        g.style.removeProperty('margin-bottom');
        g.style.setProperty('contain-intrinsic-size', 'auto ' + h);
      }
      c.gone = 0;
    };
    // The groups never laid out take the mean height of those that were (again
    // each time their number has doubled), in place of the written guess, so
    // that the document's height, and the scroll bar, come near the true
    // ones and hardly change as more are laid out.
    var fit = function (c) {
      if (c.known < 1 || c.known < 2 * c.fitted) return;
      var list = c.list, h = 0, n = 0;
      for (var i = 0; i < list.length; ++i) {
        var g = list[i];
        if (shown(g)) { h += g.getBoundingClientRect().height; ++n; }
        else if (gone(c, g)) { h += parseFloat(g.style.height) || 0; ++n; }
      }
      if (!n) return;
      var size = 'auto ' + Math.max(1, Math.round(h / n)) + 'px';
      for (var j = 0; j < list.length; ++j)
        if (!known(c, list[j])) list[j].style.setProperty('contain-intrinsic-size', size);
      c.fitted = c.known;
    };
    // The index of the first group whose bottom is at or below offset y of
    // the document (the groups stand in document order).
    var groupAt = function (c, y) {
      var list = c.list, lo = 0, hi = list.length, s = window.scrollY;
      while (lo < hi) {
        var mid = (lo + hi) >> 1;
        if (list[mid].getBoundingClientRect().bottom + s < y) lo = mid + 1;
        else hi = mid;
      }
      return lo;
    };
    // Lays out every group in the view at offset y (the present offset when
    // y is null), and a group let go a view ahead, so that a scroll finds it
    // drawn. Nothing above or below that.
    z.lay = function (y) {
      var c = z.cv;
      if (!c || c.busy) return;
      c.busy = true;
      try {
        resized(c);
        var list = c.list, h = window.innerHeight;
        for (var changed = true, rounds = 0; changed && rounds < 8; ++rounds) {
          changed = false;
          var from = y === undefined || y === null ? window.scrollY : y, to = from + h;
          for (var i = groupAt(c, from - h); i < list.length; ++i) {
            var g = list[i];
            var r = g.getBoundingClientRect(), top = r.top + window.scrollY, bottom = top + r.height;
            if (top > to + h) break;
            if (shown(g)) continue;
            if ((gone(c, g) ? bottom >= from - h : bottom >= from && top <= to) && show(c, g)) changed = true;
          }
        }
        fit(c);
      } finally { c.busy = false; }
    };
    // Whether the text of packed group g makes an anchor named name.
    var packedHolds = function (c, g, name) {
      var t = packedText(g);
      if (t === null) return false;
      var a = parsePacked(c, t).getElementsByTagName('a');
      for (var i = 0; i < a.length; ++i) if (a[i].name === name) return true;
      return false;
    };
    // The packed group that holds the anchor named name, or null. A post's
    // number is looked for in the group that starts at or before it (the
    // posts stand in order) and the next; any other name in each group
    // whose text has it.
    var packedWith = function (c, name) {
      var list = c.list, i, g;
      if (postName.test(name)) {
        var n = parseInt(name, 10), at = -1;
        for (i = 0; i < list.length; ++i) {
          if (!packed(list[i])) continue;
          if (parseInt(list[i].getAttribute('data-zh'), 10) > n) break;
          at = i;
        }
        for (var k = 0, j = at; k < 2 && j >= 0 && j < list.length; ++j) {
          if (!packed(list[j])) continue;
          if (packedHolds(c, list[j], name)) return list[j];
          ++k;
        }
        return null;
      }
      var key = name.replace(/%/g, '%25').replace(/-/g, '%2D');
      for (i = 0; i < list.length; ++i) {
        g = list[i];
        if (!packed(g)) continue;
        var t = packedText(g);
        if (t !== null && t.indexOf(key) >= 0 && packedHolds(c, g, name)) return g;
      }
      return null;
    };
    // The first anchor named name exactly, as a jump to it takes it; one in
    // a packed group is made into an element first.
    z.anchor = function (name) {
      var find = function () {
        var a = document.getElementsByName(name);
        for (var i = 0; i < a.length; ++i) if (a[i].localName === 'a' && a[i].name === name) return a[i];
        return null;
      };
      var a = find(), c = z.cv;
      if (a || !c || !c.list.length) return a;
      var g = packedWith(c, name);
      return g && show(c, g) ? find() : null;
    };
    // Whether node g is a packed group of this page.
    var packedGroup = function (g) {
      var c = z.cv;
      return !!c && g.nodeType === 1 && g.classList.contains(c.cls) && packed(g);
    };
    // For a search: the HTML of group g as packed (each '-' and '%' still
    // written so), or null where g is no group or is not packed; its text,
    // likewise; and g made into elements where it is packed (a hit is in it).
    z.packedHtml = function (g) {
      if (!packedGroup(g)) return null;
      var t = packedText(g);
      return t === null ? '' : t;
    };
    z.packedText = function (g) {
      var t = z.packedHtml(g);
      return t ? parsePacked(z.cv, t).textContent : t;
    };
    z.unpacked = function (g) {
      if (packedGroup(g)) show(z.cv, g);
    };
    // Lays out the groups that hold the nodes given, and keeps them laid out
    // until others are asked for: a search or a jump is about to show them.
    z.reveal = function () {
      var c = z.cv;
      if (!c) return;
      c.pin = [];
      for (var k = 0; k < arguments.length; ++k) {
        for (var n = arguments[k]; n && n !== document.body; n = n.parentNode) {
          if (n.nodeType !== 1 || !n.classList.contains(c.cls)) continue;
          if (!shown(n)) show(c, n);
          if (c.pin.indexOf(n) < 0) c.pin.push(n);
          break;
        }
      }
    };
    // Puts the top of element a offset pixels above the top of the view,
    // laying out what the view then shows; what is laid out above a within
    // the view may move it, so it is put back where it belongs.
    z.hold = function (a, offset) {
      z.reveal(a);
      window.scrollTo(0, a.getBoundingClientRect().top + window.scrollY + offset);
      for (var k = 0; k < 4; ++k) {
        z.lay();
        var off = a.getBoundingClientRect().top + offset;
        if (Math.abs(off) < 0.5) break;
        var was = window.scrollY;
        window.scrollBy(0, off);
        if (window.scrollY === was) break;  // the page ends: it goes no further
      }
    };
    // The reading place: the post whose top is the last at or above the
    // view's top (else the first below it), as [number, the view's top less
    // the post's top, in pixels]; null where the view shows no post. A post
    // is named by its anchor (<a name="n">). Nothing is laid out for it: an
    // anchor in a group not laid out is measured by its group's top.
    var postName = /^[1-9][0-9]{0,8}$/;
    // The posts of group g, their anchors in document order.
    var postsOf = function (g) {
      var a = g.getElementsByTagName('a'), out = [];
      for (var i = 0; i < a.length; ++i) if (postName.test(a[i].name)) out.push(a[i]);
      return out;
    };
    // The posts after the last group (those a renew added), in document order.
    var postsAfter = function (g) {
      var out = [];
      for (var e = g; e && e !== document.body; e = e.parentNode) {
        for (var n = e.nextElementSibling; n; n = n.nextElementSibling) {
          if (n.localName === 'a' && postName.test(n.name)) out.push(n);
          var a = n.getElementsByTagName('a');
          for (var i = 0; i < a.length; ++i) if (postName.test(a[i].name)) out.push(a[i]);
        }
      }
      return out;
    };
    // The posts stand in groups, and those a renew added after them: the
    // group at the view's top is found among the groups, and the post among
    // its anchors. (The document's anchors are a live list: each far step
    // into it walks the document, milliseconds at each scroll of a long
    // thread.)
    var whereInGroups = function (c) {
      var list = c.list, n = list.length, lo = 0, hi = n;
      while (lo < hi) {
        var mid = (lo + hi) >> 1;
        if (list[mid].getBoundingClientRect().top <= 0.5) lo = mid + 1;
        else hi = mid;
      }
      // The parts in document order: each group (laid out or not), then the
      // posts after them, which are always laid out.
      var at = lo - 1, after = at === n - 1 ? postsAfter(list[n - 1]) : [];
      var part = function (i) {
        if (i >= n) return [true, after];
        var g = list[i];
        return shown(g) ? [true, postsOf(g)] : [false, packed(g) ? [g] : postsOf(g)];
      };
      var a, p, t, i, j, k;
      // The last post whose top is at or above the view's top: in the part
      // there, else in one before it. Not laid out, it is not measured.
      for (i = after.length ? n : at, k = 0; i >= 0 && k < 10; --i, ++k) {
        p = part(i);
        a = p[1];
        if (!a.length) continue;
        if (!p[0]) break;
        for (j = a.length - 1; j >= 0; --j) {
          t = a[j].getBoundingClientRect().top;
          if (t <= 0.5) return [parseInt(a[j].name, 10), Math.round(-t)];
        }
      }
      // Else the first post below it.
      for (i = Math.max(at, 0), k = 0; i <= n && k < 10; ++i, ++k) {
        if (i === n && at !== n - 1) break;
        p = part(i);
        if (i === at && !p[0]) continue;
        a = p[1];
        if (!a.length) continue;
        if (!p[0]) return null;
        for (j = 0; j < a.length; ++j) {
          t = a[j].getBoundingClientRect().top;
          if (t > 0.5) return [parseInt(a[j].name, 10), Math.round(-t)];
        }
      }
      return null;
    };
    z.where = function () {
      if (z.cv && z.cv.list.length) return whereInGroups(z.cv);
      var c = z.cv, list = document.anchors, n = list.length;
      if (!n) return null;
      var topOf = function (a) {
        var g = c && c.list.length ? a.closest('.' + c.cls) : null;
        return g && !shown(g) ? [g.getBoundingClientRect().top, false] : [a.getBoundingClientRect().top, true];
      };
      var lo = 0, hi = n;
      while (lo < hi) {
        var mid = (lo + hi) >> 1;
        if (topOf(list[mid])[0] <= 0.5) lo = mid + 1;
        else hi = mid;
      }
      var pick = function (i, step) {
        for (var k = 0; i >= 0 && i < n && k < 200; i += step, ++k) {
          var a = list[i];
          if (a.localName !== 'a' || !postName.test(a.name)) continue;
          var t = topOf(a);
          if (!t[1]) return null;
          return [parseInt(a.name, 10), Math.round(-t[0])];
        }
        return null;
      };
      return pick(lo - 1, -1) || pick(lo, 1);
    };
    // Where the view stands, as the program keeps it: [offset, post, offset
    // into the post].
    z.place = function () {
      var w = z.cv ? z.where() : null;
      return [window.scrollY, w ? w[0] : 0, w ? w[1] : 0];
    };
    // Goes to the reading place post, offset (z.where); to offset top of
    // the page where the document has no such post.
    z.goTo = function (top, post, offset) {
      var a = post > 0 ? z.anchor(String(post)) : null;
      if (a) {
        z.hold(a, offset);
      } else {
        window.scrollTo(0, top);
        z.lay();
      }
      return z.place();
    };
    // A selection reaches into groups: they are laid out, so that it is
    // drawn and copied whole, and stay so while it holds them.
    z.selected = function () {
      var c = z.cv, s = window.getSelection();
      if (!c || c.busy || !s || !s.rangeCount) return;
      var r = s.getRangeAt(0);
      if (r.collapsed) return;
      // The groups from the one the selection starts in to the one it ends
      // in; a selection that begins or ends outside them (all of the page)
      // is measured against each.
      var groupOf = function (n) {
        for (; n && n !== document.body; n = n.parentNode)
          if (n.nodeType === 1 && n.classList.contains(c.cls)) return n;
        return null;
      };
      var from = groupOf(r.startContainer), to = groupOf(r.endContainer);
      var at = Array.prototype.indexOf, first = from ? at.call(c.list, from) : -1, last = to ? at.call(c.list, to) : -1;
      if (first >= 0 && last >= first) {
        for (var k = first; k <= last; ++k) if (!shown(c.list[k])) show(c, c.list[k]);
        return;
      }
      for (var i = 0; i < c.list.length; ++i)
        if (!shown(c.list[i]) && r.intersectsNode(c.list[i])) show(c, c.list[i]);
    };
    // What the view shows is laid out once it has moved, and the groups far
    // from it are let go then, not while a step (a search, a jump) still
    // moves it. A view at the end of the page stays there while what it
    // shows takes its true height: Ctrl+End, or a reader who has scrolled
    // to the last post, means the end.
    var settleView = function () {
      var c = z.cv;
      if (!c || c.busy) return;
      var d = document.documentElement;
      var atEnd = window.scrollY > 0 && window.scrollY + window.innerHeight >= d.scrollHeight - 1;
      z.lay();
      for (var k = 0; atEnd && k < 4 && window.scrollY + window.innerHeight < d.scrollHeight - 1; ++k) {
        window.scrollTo(0, d.scrollHeight);
        z.lay();
      }
      sweep(c);
    };
    var tell = function () {
      var p = z.place();
      send({ k: 'scroll', y: p[0], p: p[1], o: p[2] });
    };
    z.scroll = function () {
      settleView();
      tell();
    };
    z.resize = function () {
      if (!z.cv) return;
      settleView();
      tell();
    };
  }
  z.intercept = intercept;
  z.last = null;
  document.addEventListener('mouseover', z.over, true);
  document.addEventListener('mouseout', z.out, true);
  document.addEventListener('click', z.click, true);
  document.addEventListener('auxclick', z.click, true);
  document.addEventListener('focusin', z.focus, true);
  document.addEventListener('selectionchange', z.selected);
  window.addEventListener('scroll', z.scroll, { passive: true });
  window.addEventListener('resize', z.resize, { passive: true });
  return 0;
}))JS";

// A write into a document cut at its mark (see cutAtMark): the text goes at
// the end of the element where the document's own parser would stand
// (window.__zavel2.into), so that the document ends as a fresh write of the
// same texts would leave it. h is the text. End tags at the front close
// elements around that point; a first start tag that ends open elements by
// itself (a <dt> after a <dd>, a <tr> after a <td>, a block after a <p>) goes
// on after them; and a last element whose end tag may be left out, and was,
// stays open for the next text. The text is parsed inert, in a template, so
// nothing in it runs.
extern const char kWriteAtMarkScript[] = R"JS(; var z = window.__zavel2, P = z && z.into;
if (P && P.isConnected && P.nodeType === 1) {
  var body = document.body, root = document.documentElement;
  var up = function (names, stops) {
    for (var a = P; a && a.nodeType === 1 && a !== body && a !== root; a = a.parentNode) {
      if (names.indexOf(a.localName) >= 0) { P = a.parentNode; return; }
      if (stops.indexOf(a.localName) >= 0) return;
    }
  };
  var e, endTag = /^\s*<\/([A-Za-z][A-Za-z0-9]*)\s*>/;
  while ((e = endTag.exec(h))) {
    var name = e[1].toLowerCase();
    if (name === 'body' || name === 'html') break;
    up([name], []);
    h = h.slice(e[0].length);
  }
  var s = /^\s*<([A-Za-z][A-Za-z0-9]*)/.exec(h);
  if (s) {
    var t = s[1].toLowerCase();
    if (t === 'dt' || t === 'dd') up(['dd', 'dt'], ['dl']);
    else if (t === 'li') up(['li'], ['ul', 'ol']);
    else if (t === 'tr') up(['tr'], ['table', 'tbody', 'thead', 'tfoot']);
    else if (t === 'td' || t === 'th') up(['td', 'th'], ['tr', 'table']);
    else if (t === 'option') up(['option'], ['select']);
    if (/^(address|article|aside|blockquote|center|details|dialog|dir|div|dl|fieldset|figcaption|figure|footer|form|h[1-6]|header|hr|main|menu|nav|ol|p|pre|section|table|ul)$/.test(t))
      up(['p'], ['button', 'td', 'th', 'table']);
  }
  var tp = document.createElement('template');
  tp.innerHTML = h;
  var last = tp.content.lastChild, lower = h.toLowerCase();
  P.appendChild(tp.content);
  var optional = ['dd', 'dt', 'li', 'p', 'td', 'th', 'tr', 'option'];
  while (last && last.nodeType === 1 && optional.indexOf(last.localName) >= 0 &&
         lower.lastIndexOf('</' + last.localName) < lower.lastIndexOf('<' + last.localName)) {
    P = last;
    last = last.lastChild;
  }
  z.into = P;
  return 1;
})JS";
