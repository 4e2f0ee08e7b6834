#include "view/browser/WebEngineBrowser.h"
#include "view/browser/SkinFileFilter.h"

#include "view/render/PostContainment.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QMenu>
#include <QWebEngineHistory>

#include "platform/desktop/FontAliases.h"
#include "platform/memory/FreedMemory.h"
#include "platform/text/Sjis.h"
#include "shared/settings/AppEnvironment.h"
#include "shared/desktop/HelpTopics.h"
#include "shared/settings/Settings.h"
#include "platform/jobs/Worker.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <algorithm>
#include <vector>

namespace {

const QByteArray kScheme = "zavel2";
const QString kBlankUrlText = QStringLiteral("zavel2:blank");
const QUrl& blankUrl() {
    static const QUrl url(kBlankUrlText);
    return url;
}
bool isBlankUrl(const QUrl& url) { return url == blankUrl(); }
const QUrl& infoUrl() {
    static const QUrl url(QString::fromLatin1(kInformationPageUrl));
    return url;
}
// The information page: the program's own, with nothing to load from elsewhere.
QByteArray informationPage() {
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>インフォメーション</title></head>"
                          "<body><h3>Zavel2</h3><p>インフォメーション</p></body></html>")
        .toUtf8();
}

// How long a click's href is kept to be matched with the navigation the
// click starts on a web page.
constexpr qint64 kClickMatchMs = 3000;
// How often a load of the empty page that another load overtook is asked again.
constexpr int kBlankRetries = 3;

// Serves the empty page, the information page and the help pages (topics of
// the fixed list only); any other address of the scheme does not exist.
class BlankPageHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const bool blank = isBlankUrl(job->requestUrl());
        QByteArray page;
        if (blank) {
            page = QByteArray("<html><head></head><body></body></html>");
        } else if (job->requestUrl() == infoUrl()) {
            page = informationPage();
        } else {
            const std::string topic = helpTopicOfUrl(job->requestUrl().toString().toStdString());
            const std::string html = topic.empty() ? std::string() : helpPageHtml(topic);
            if (html.empty()) {
                job->fail(QWebEngineUrlRequestJob::UrlNotFound);
                return;
            }
            page = QByteArray(html.data(), static_cast<qsizetype>(html.size()));
        }
        auto* body = new QBuffer(job);  // the job owns it
        body->setData(page);
        job->reply(blank ? QByteArray("text/html") : QByteArray("text/html;charset=utf-8"), body);
    }
};

QString toQString(const std::string& sjis) { return sjisToQString(sjis); }
std::string toSjis(const QString& text) { return qstringToSjis(text); }

// A JavaScript string literal of text. U+2028 and U+2029 are escaped too:
// older engines take them for line ends inside a literal.
void appendJsString(QString& out, QStringView text) {
    static const char hex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size() + text.size() / 8 + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        default:
            if (u < 0x20 || u == 0x2028 || u == 0x2029) {
                out += QLatin1String("\\u");
                for (int shift = 12; shift >= 0; shift -= 4) out += QLatin1Char(hex[(u >> shift) & 0xF]);
            } else {
                out += c;
            }
        }
    }
    out += QLatin1Char('"');
}

// Where a piece of Shift_JIS text that begins at from (at a character) ends,
// at most most bytes on: after the last '>' or line feed there (neither is
// ever a character's second byte), else after the last whole character.
size_t sjisPieceEnd(std::string_view text, size_t from, size_t most) {
    const size_t limit = std::min(text.size(), from + most);
    if (limit == text.size()) return limit;
    size_t i = from, cut = from;
    while (i < limit) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (isSjisLead(c) && i + 1 < text.size()) {
            i += 2;
            continue;
        }
        ++i;
        if (c == '>' || c == '\n') cut = i;
    }
    if (cut > from) return cut;
    // A character that the limit cuts goes whole into the next piece (or
    // into this one, when it is all there is).
    return i > limit && i - 2 > from ? i - 2 : i;
}

QString jsString(QStringView text) {
    QString out;
    appendJsString(out, text);
    return out;
}

// Our listener script, run in the application world: a function of one
// argument, whether a click's own navigation is stopped and left to us.
// %1 is the token. Adding the same listener function twice is a no-op, so
// installing again (document.open() drops every listener) never doubles them;
// the functions live in the application world's global, which page scripts
// cannot reach.
const char kListenerScript[] = R"JS((function (intercept) {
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
const char kWriteAtMarkScript[] = R"JS(; var z = window.__zavel2, P = z && z.into;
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

}  // namespace

QByteArray withEngineFlag(const QByteArray& flags, const QByteArray& name, const QByteArray& flag) {
    if (flags.contains(name)) return flags;
    QByteArray out = flags.trimmed();
    if (!out.isEmpty()) out += ' ';
    return out + flag;
}

QByteArray withoutScriptCache(const QByteArray& flags) {
    // The engine takes one --js-flags, the last: a second one of ours
    // would undo the user's.
    return withEngineFlag(flags, "--js-flags", "--js-flags=--no-compilation-cache");
}

void dropScriptCache() {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", withoutScriptCache(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
}

void registerBrowserScheme() {
    static bool done = false;
    if (done) return;
    done = true;
    dropScriptCache();
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Not a local scheme: a local one could not show pictures from the web
    // in a post, and a secure one would have their http addresses upgraded.
    // The page itself is empty, so a web page that links to it learns
    // nothing. It may load local files, so that a skin's pictures, styles
    // and modules come from the skin folder; the profile lets no other file
    // through (SkinFilesOnly).
    scheme.setFlags(QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

namespace {

// A file reaches a page only from the skin folder, where a skin's <SKINURL/>
// and <MODULEURL/> point: a post's picture or link never reads the disk.
class SkinFilesOnly : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl url = info.requestUrl();
        if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0) return;
        if (!skinFolderServes(Cfg.SkinPath, url)) info.block(true);
    }
};

QWebEngineProfile* newBrowserProfile() {
    registerBrowserScheme();
    auto* profile = new QWebEngineProfile(QCoreApplication::instance());  // no storage name: off the record
    profile->installUrlSchemeHandler(kScheme, new BlankPageHandler(profile));
    profile->setUrlRequestInterceptor(new SkinFilesOnly(profile));
    // Text that names no font (a skin's <basefont> is not honoured)
    // takes the skins' Gothic, as on the boards' home platform, so that
    // ASCII art lines up there too.
    QWebEngineSettings* settings = profile->settings();
    settings->setFontFamily(QWebEngineSettings::StandardFont, defaultGothicFamily());
    settings->setFontFamily(QWebEngineSettings::SansSerifFont, defaultGothicFamily());
    return profile;
}

// Profiles of their own for large documents. The engine never lets the
// pages of two profiles share a renderer process, whatever else the program
// asks for (every page of the own scheme sharing one process keeps small
// tabs cheap), so a large document's page on a profile of its own has a
// process of its own, which ends when that page goes: the heap the document
// grew goes back to the system with it. A process shared with other
// documents keeps its heap after a document is dropped.
//
// A few profiles, made when first needed and kept: a free one is taken, the
// one freed longest ago first, so that a new document does not meet a
// process still on its way out; with all in use, the least used is shared.
constexpr int kLargeDocumentProfiles = 4;
struct LargeProfile {
    QPointer<QWebEngineProfile> profile;
    int users = 0;
    quint64 freedAt = 0;
};
LargeProfile* largeProfiles() {
    static LargeProfile pool[kLargeDocumentProfiles];
    return pool;
}
quint64& largeProfileClock() {
    static quint64 clock = 0;
    return clock;
}

int takeLargeProfile() {
    LargeProfile* pool = largeProfiles();
    int best = 0;
    for (int i = 1; i < kLargeDocumentProfiles; ++i) {
        const LargeProfile& a = pool[i];
        const LargeProfile& b = pool[best];
        if (a.users < b.users || (a.users == b.users && a.freedAt < b.freedAt)) best = i;
    }
    if (!pool[best].profile) pool[best].profile = newBrowserProfile();
    ++pool[best].users;
    return best;
}

void freeLargeProfile(int index) {
    if (index < 0 || index >= kLargeDocumentProfiles) return;
    LargeProfile& p = largeProfiles()[index];
    if (p.users > 0) --p.users;
    p.freedAt = ++largeProfileClock();
}

}  // namespace

QWebEngineProfile* browserProfile() {
    static QPointer<QWebEngineProfile> profile;
    if (!profile) profile = newBrowserProfile();
    return profile;
}

class WebEngineBrowser::Page : public QWebEnginePage {
public:
    Page(WebEngineBrowser* owner, std::shared_ptr<bool> alive, QWebEngineProfile* profile)
        : QWebEnginePage(profile, owner), owner_(owner), alive_(std::move(alive)) {}

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override {
        if (*alive_ && owner_->page_ == this) owner_->onConsoleMessage(message);
    }
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        return *alive_ && owner_->page_ == this ? owner_->onNavigationRequest(url, type, isMainFrame) : false;
    }
    // New windows are offered through newWindowRequested; none opens here.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

public:
    // Every page action passes here, whoever asks (a key the engine binds,
    // a menu): a reload of the own page would leave a thread tab white.
    void triggerAction(WebAction action, bool checked = false) override {
        if (*alive_ && !owner_->engineActionAllowed(action)) return;
        QWebEnginePage::triggerAction(action, checked);
    }

private:
    WebEngineBrowser* owner_;
    std::shared_ptr<bool> alive_;
};

WebEngineBrowser::WebEngineBrowser(QWidget* parent)
    : QWebEngineView(parent), alive_(std::make_shared<bool>(true)) {
    token_ = QString::number(QRandomGenerator::system()->generate64(), 36) +
             QString::number(QRandomGenerator::system()->generate64(), 36) + QLatin1Char(':');
    usePage(-1);
}

// A page of its own on the shared profile (profile -1) or on a large
// document's profile; the page shown before goes, and its process with it
// when no other page uses that.
void WebEngineBrowser::usePage(int profile) {
    if (page_ && profile == profile_) return;
    Page* old = page_;
    page_ = new Page(this, alive_, profile < 0 ? browserProfile() : largeProfiles()[profile].profile.data());
    setPage(page_);
    if (old) {
        // Later: this may run inside a call from that page.
        disconnect(old, nullptr, this, nullptr);
        old->deleteLater();
    }
    freeLargeProfile(profile_);
    profile_ = profile;
    setPageScripts(false);

    // Web pages get the listeners as they are made; written documents again
    // after each document.open().
    QWebEngineScript listeners;
    listeners.setName(QStringLiteral("zavel2-links"));
    listeners.setWorldId(QWebEngineScript::ApplicationWorld);
    listeners.setInjectionPoint(QWebEngineScript::DocumentCreation);
    listeners.setRunsOnSubFrames(false);
    listeners.setSourceCode(QString::fromLatin1(kListenerScript).arg(token_) + QStringLiteral("(false);"));
    page_->scripts().insert(listeners);

    connect(page_, &QWebEnginePage::loadFinished, this, &WebEngineBrowser::onLoadFinished);
    connect(page_, &QWebEnginePage::titleChanged, this, [this](const QString&) {
        later([this] {
            if (OnTitleChange) OnTitleChange(*this, title());
        });
    });
    // The offset comes from the page's own scroll events, not from the
    // view's scrollPositionChanged: that one follows painted frames and may
    // arrive after a script that scrolled again, giving back an old offset.
    // The page's messages and our scripts' answers come in the order the page
    // ran them.
    connect(page_, &QWebEnginePage::newWindowRequested, this, &WebEngineBrowser::onNewWindowRequested);
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, [this] { onRenderProcessGone(); });
}

WebEngineBrowser::~WebEngineBrowser() {
    // The view deletes its page; until then the page must not reach us.
    *alive_ = false;
    disconnect(page_, nullptr, this, nullptr);
    freeLargeProfile(profile_);
    profile_ = -1;
}

// --- running scripts in order ---

void WebEngineBrowser::runScript(QString body, std::function<void(const QVariant&)> done) {
    Script script;
    script.body = std::move(body);
    script.done = std::move(done);
    queue_.push_back(std::move(script));
    pump();
}

// One batch at a time: what is asked for while the engine works on a batch
// goes together in the next. Every separate script is a task of its own in
// the page, and the page may lay out and paint the whole document between
// two tasks; written in a few tasks, a long thread is laid out a few times,
// not once per piece.
void WebEngineBrowser::pump() {
    if (navigating_ || wiping_ || inFlight_ || pumpScheduled_ || held_ || queue_.empty()) return;
    QString source = QStringLiteral("[");
    std::vector<std::function<void(const QVariant&)>> callbacks;
    qsizetype size = 0;
    while (!queue_.empty()) {
        if (queue_.front().sjis) takeWritePiece();
        if (!callbacks.empty() && size + queue_.front().body.size() > kBatchChars) break;
        Script script = std::move(queue_.front());
        queue_.pop_front();
        size += script.body.size();
        if (!callbacks.empty()) source += QStringLiteral(",\n");
        // A failing step gives null and does not stop the steps after it.
        source += QStringLiteral("(function () { try {\n");
        source += script.body;
        source += QStringLiteral("\n} catch (e) { return null; } })()");
        callbacks.push_back(std::move(script.done));
        if (script.endsBatch) break;
    }
    source += QLatin1Char(']');
    sentSinceTrim_ += source.size();
    inFlight_ = true;
    const unsigned batch = ++batchId_;
    std::weak_ptr<bool> alive = alive_;
    page_->runJavaScript(source, QWebEngineScript::ApplicationWorld,
                         [this, alive, batch, callbacks = std::move(callbacks)](const QVariant& result) {
                             auto flag = alive.lock();
                             if (!flag || !*flag || !inFlight_ || batch != batchId_) return;  // from a page that went
                             inFlight_ = false;
                             const QVariantList values = result.toList();
                             for (size_t i = 0; i < callbacks.size(); ++i)
                                 if (callbacks[i]) callbacks[i](i < size_t(values.size()) ? values[qsizetype(i)] : QVariant());
                             pump();
                             if (!inFlight_ && queue_.empty() && !documentOpen_ && sentSinceTrim_ >= kTrimAfterChars) {
                                 sentSinceTrim_ = 0;
                                 ProgramFreedMemoryReturn().afterGone({});
                             }
                         });
}

void WebEngineBrowser::takeWritePiece() {
    Script& text = queue_.front();
    const std::string& sjis = *text.sjis;
    const size_t from = text.from;
    const size_t end = sjisPieceEnd(sjis, from, kWriteChunk);
    Script piece;
    piece.body = QStringLiteral("document.write(");
    appendJsString(piece.body, sjisToQString(std::string_view(sjis).substr(from, end - from)));
    piece.body += QStringLiteral(");");
    if (end >= sjis.size()) {
        piece.done = std::move(text.done);
        piece.endsBatch = text.endsBatch;
        queue_.pop_front();
    } else {
        text.from = end;
    }
    queue_.push_front(std::move(piece));
}

// What is queued goes once the window's current step has ended, ahead of
// the window's other waiting work (its paint); scripts queued meanwhile go
// with it.
const QEvent::Type kPumpEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

void WebEngineBrowser::pumpSoon() {
    if (pumpScheduled_) return;
    pumpScheduled_ = true;
    QCoreApplication::postEvent(this, new QEvent(kPumpEvent), Qt::HighEventPriority);
}

bool WebEngineBrowser::event(QEvent* event) {
    if (event->type() == QEvent::Leave) {
        // The pointer left the view: no link is under it any more, even when
        // the engine saw no move off the link (a quick move straight out of
        // the view leaves the last move it handled on the link). Our script
        // forgets the link too, so that entering the same link again is
        // reported again. After any report still on its way. Told even when
        // no link was told last: the pointer may have passed through the
        // view before what lay under it there was told, and the handlers
        // may still show what they kept for the last link.
        ++crossings_;
        pointerOut_ = true;
        forgetHoveredLinkInPage();
        later([this] { dispatchHover(BrowserLink{}, true); });
    } else if (event->type() == QEvent::Enter) {
        // The engine follows a pointer that comes in and rests (in one jump
        // from outside the window, or where a popup went from under it) only
        // once it moves again, and may first tell, late, of its leaving
        // before. The page is asked what lies under it. Told even when it is
        // the link told last: the handlers may have kept a popup at the
        // leaving for a pointer that went into it, and the status bar its
        // address.
        pointerOut_ = false;
        askLinkAt(static_cast<QEnterEvent*>(event)->position());
    }
    if (event->type() != kPumpEvent) return QWebEngineView::event(event);
    pumpScheduled_ = false;
    pump();
    return true;
}

void WebEngineBrowser::forgetHoveredLinkInPage() {
    page_->runJavaScript(QStringLiteral("(function () { var z = window.__zavel2; if (z) z.last = ''; return 0; })()"),
                         QWebEngineScript::ApplicationWorld);
}

void WebEngineBrowser::askLinkAt(QPointF at) {
    const qreal zoom = page_->zoomFactor() > 0 ? page_->zoomFactor() : 1.0;
    const unsigned crossing = crossings_;
    const Page* page = page_;
    std::weak_ptr<bool> alive = alive_;
    page_->runJavaScript(QStringLiteral("(function () { var z = window.__zavel2; return z && z.at ? z.at(%1, %2) : null; })()")
                             .arg(at.x() / zoom)
                             .arg(at.y() / zoom),
                         QWebEngineScript::ApplicationWorld, [this, alive, crossing, page](const QVariant& result) {
                             auto flag = alive.lock();
                             // Not once the pointer has left again: the answer
                             // may come after that leaving was told.
                             if (!flag || !*flag || page != page_ || crossing != crossings_ || result.isNull())
                                 return;
                             const QVariantMap o = result.toMap();
                             BrowserLink link;
                             link.href = toSjis(o.value(QStringLiteral("h")).toString());
                             link.url = toSjis(o.value(QStringLiteral("u")).toString());
                             link.text = toSjis(o.value(QStringLiteral("t")).toString());
                             dispatchHover(link, true);
                         });
}

bool WebEngineBrowser::idle() const { return !navigating_ && !wiping_ && queue_.empty() && !inFlight_; }

bool WebEngineBrowser::processPending(int timeoutMs) {
    if (idle()) return true;
    // Held steps go only at the release: nothing to wait for before it.
    if (held_) return false;
    std::weak_ptr<bool> alive = alive_;
    QElapsedTimer clock;
    clock.start();
    // The window must not close under the caller while this loop runs.
    const LiveWaitScope waiting;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        auto flag = alive.lock();
        if (!flag || !*flag || idle() || clock.elapsed() >= timeoutMs) {
            loop.quit();
            return;
        }
        // Called from the handler of a posted event (a worker's synchronize
        // step), this loop would not deliver the events posted before that
        // one: the event source only wakes for new posts. The engine's own
        // work waits among them, and it asks only once, so the load and the
        // scripts waited for would not move until the limit.
        QCoreApplication::sendPostedEvents();
    });
    poll.start(5);
    loop.exec();
    auto flag = alive.lock();
    return flag && *flag && idle();
}

void WebEngineBrowser::afterPending(std::function<void()> done) {
    if (!done) return;
    if (idle()) {
        done();
        return;
    }
    runScript(QStringLiteral("return 0;"), [done = std::move(done)](const QVariant&) { done(); });
}

void WebEngineBrowser::later(std::function<void()> step) {
    QTimer::singleShot(0, this, std::move(step));
}

// --- loads ---

void WebEngineBrowser::setPageScripts(bool on) {
    page_->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, on);
}

bool WebEngineBrowser::pageScriptsEnabled() const {
    return page_->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled);
}

void WebEngineBrowser::startLoad(const QUrl& target, bool approved) {
    const bool blank = isBlankUrl(target);
    if (!approved && !blank) {
        // Asked here rather than when the engine starts the load: a written
        // document is emptied before a web page loads, and a cancelled
        // navigation must leave it as it was.
        BeforeNavigateEvent ev;
        ev.url = toSjis(target.toString());
        if (OnBeforeNavigate2) OnBeforeNavigate2(*this, ev);
        if (ev.cancel) return;
    }
    queue_.clear();  // those scripts were meant for the document that goes
    inFlight_ = false;
    ++batchId_;
    // Only a large document is written on a page of its own.
    if (!(blank && wantLarge_)) usePage(-1);
    documentOpen_ = false;
    hasMark_ = false;
    atCursor_ = false;
    ++documentGeneration_;
    anchor_ = {};
    clearHover();
    target_ = target;
    approved_ = blank ? QUrl() : target;
    navigating_ = true;
    blankRetries_ = 0;
    const unsigned generation = ++loadGeneration_;
    if (blank || pageScriptsEnabled() || !isBlankUrl(page_->url())) {
        wiping_ = false;
        loadNow(target);
        return;
    }
    // A written document is shown and a page with its scripts on comes next:
    // empty the document first, so that nothing in it can run once page
    // scripts are switched on.
    wiping_ = true;
    std::weak_ptr<bool> alive = alive_;
    page_->runJavaScript(QStringLiteral("document.open(); document.close(); 0"), QWebEngineScript::ApplicationWorld,
                         [this, alive, generation](const QVariant&) {
                             auto flag = alive.lock();
                             if (!flag || !*flag || generation != loadGeneration_) return;
                             wiping_ = false;
                             loadNow(target_);
                         });
}

void WebEngineBrowser::loadNow(const QUrl& target) {
    setPageScripts(!isBlankUrl(target));
    page_->load(target);
}

void WebEngineBrowser::onLoadFinished(bool) {
    if (navigating_ && !wiping_) {
        bool done = true;
        if (isBlankUrl(target_) && !isBlankUrl(page_->url())) {
            // Another load ended, not that of the empty page. Wait for ours,
            // or ask again once nothing loads any more; after a few tries the
            // scripts run on what is there rather than wait for ever.
            if (page_->isLoading()) {
                done = false;
            } else if (blankRetries_ < kBlankRetries) {
                ++blankRetries_;
                page_->load(target_);
                done = false;
            }
        }
        if (done) {
            navigating_ = false;
            pump();
        }
    }
    later([this] {
        if (OnDocumentComplete) OnDocumentComplete(*this, locationUrl());
    });
}

void WebEngineBrowser::onRenderProcessGone() {
    // Nothing sent to the dead page comes back; do not wait for it.
    inFlight_ = false;
    ++batchId_;
    documentOpen_ = false;
    hasMark_ = false;
    atCursor_ = false;
    ++documentGeneration_;
    if (wiping_) {
        wiping_ = false;
        loadNow(target_);
    }
}

void WebEngineBrowser::navigate(const std::string& url) {
    const QString text = toQString(url);
    startLoad(text == QLatin1String(kBlankPageUrl) ? blankUrl() : QUrl(text), false);
}

void WebEngineBrowser::navigateAfterClick(const std::string& url) {
    const QString text = toQString(url);
    startLoad(text == QLatin1String(kBlankPageUrl) ? blankUrl() : QUrl(text), true);
}

std::string WebEngineBrowser::locationUrl() const {
    const QUrl url = page_->url();
    if (isBlankUrl(url)) return kBlankPageUrl;
    return toSjis(url.toString());
}

std::string WebEngineBrowser::title() const {
    const QString title = page_->title();
    if (title == kBlankUrlText) return kBlankPageUrl;
    return toSjis(title);
}

PageNavigation judgePageNavigation(ShownPage shown, bool mainFrame, bool readerAsked, bool webAddress) {
    switch (shown) {
    case ShownPage::Written:
        // The reader's clicks come through our listener, never this way:
        // whatever asks here (a refresh, a frame, a form) the page started.
        return PageNavigation::Refuse;
    case ShownPage::Own:
        return mainFrame && readerAsked ? PageNavigation::Ask : PageNavigation::Refuse;
    case ShownPage::Web:
        if (!mainFrame) return PageNavigation::Allow;  // the page's own frames, as any browser has them
        if (readerAsked) return PageNavigation::Ask;
        // Its own redirects, refreshes, scripts and forms: in the tab, on
        // the web, and nothing leaves the tab for them.
        return webAddress ? PageNavigation::Allow : PageNavigation::Refuse;
    }
    return PageNavigation::Refuse;
}

ShownPage WebEngineBrowser::shownPage() const {
    if (target_.isEmpty() || isBlankUrl(target_)) return ShownPage::Written;
    if (target_.scheme().toLatin1() == kScheme) return ShownPage::Own;
    return ShownPage::Web;
}

bool WebEngineBrowser::onNavigationRequest(const QUrl& url, QWebEnginePage::NavigationType type, bool mainFrame) {
    if (mainFrame && approved_.isValid() && url == approved_) {
        approved_ = QUrl();
        return true;
    }
    // The empty page when we load it, or when the history leads back to it.
    if (mainFrame && isBlankUrl(url) && (isBlankUrl(target_) || type == QWebEnginePage::NavigationTypeBackForward))
        return true;
    // The engine names a link click; only our listener can tell that the
    // reader made it (a page's script may click a link, or navigate as if).
    const std::string href = hrefOfLastClick(url);
    const bool readerAsked = (type == QWebEnginePage::NavigationTypeLinkClicked && !href.empty()) ||
                             type == QWebEnginePage::NavigationTypeBackForward ||
                             type == QWebEnginePage::NavigationTypeReload;
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    switch (judgePageNavigation(shownPage(), mainFrame, readerAsked, web)) {
    case PageNavigation::Allow: return true;
    case PageNavigation::Refuse: ++refusedUnasked_; return false;
    case PageNavigation::Ask: break;
    }
    BeforeNavigateEvent ev;
    ev.url = toSjis(url.toString());
    ev.href = href;
    if (OnBeforeNavigate2) OnBeforeNavigate2(*this, ev);
    return !ev.cancel;
}

void WebEngineBrowser::onNewWindowRequested(QWebEngineNewWindowRequest& request) {
    // Only a link the reader clicked on a loaded page opens a window. A
    // written document's clicks come through our listener, never this way;
    // a page's own window.open, form or scripted click opens nothing.
    NewWindowEvent ev;
    ev.url = toSjis(request.requestedUrl().toString());
    ev.href = hrefOfLastClick(request.requestedUrl());
    ev.userClick = request.isUserInitiated() && !ev.href.empty();
    if (shownPage() == ShownPage::Written || !ev.userClick) {
        ++refusedUnasked_;
        return;
    }
    if (OnNewWindow2) OnNewWindow2(*this, ev);
    // The request is never adopted as such: a window handed back may already
    // show a page, so it simply loads the address.
    if (!ev.cancel && ev.window && ev.window != this) {
        Browser* window = ev.window;
        const std::string url = ev.url;
        later([this, window, url] { openInWindow(*window, url); });
    }
}

std::string WebEngineBrowser::hrefOfLastClick(const QUrl& url) const {
    if (lastClickHref_.empty() || !lastClickTime_.isValid() || lastClickTime_.elapsed() > kClickMatchMs) return {};
    return url == lastClickUrl_ ? lastClickHref_ : std::string();
}

void WebEngineBrowser::onConsoleMessage(const QString& message) {
    if (!message.startsWith(QChar(1)) || !QStringView(message).mid(1).startsWith(token_)) return;
    const QJsonObject o =
        QJsonDocument::fromJson(QStringView(message).mid(1 + token_.size()).toUtf8()).object();
    const QString kind = o.value(QLatin1String("k")).toString();
    if (kind == QLatin1String("scroll")) {
        scrollTop_ = qRound(o.value(QLatin1String("y")).toDouble());
        anchor_ = ReadingAnchor{o.value(QLatin1String("p")).toInt(), o.value(QLatin1String("o")).toInt()};
        return;
    }
    BrowserLink link;
    link.href = toSjis(o.value(QLatin1String("h")).toString());
    link.url = toSjis(o.value(QLatin1String("u")).toString());
    link.text = toSjis(o.value(QLatin1String("t")).toString());
    if (kind == QLatin1String("hover")) {
        later([this, link] {
            // The page tells of moves late: a link it met before the
            // pointer left the view lies under the pointer no more.
            if (pointerOut_ && !link.empty()) return;
            dispatchHover(link);
        });
    } else if (kind == QLatin1String("focus")) {
        setActiveLinkHref(link.href);
    } else if (kind == QLatin1String("click")) {
        setActiveLinkHref(link.href);
        lastClickUrl_ = QUrl(o.value(QLatin1String("u")).toString());
        lastClickHref_ = link.href;
        lastClickTime_.start();
        LinkClickEvent click;
        click.link = link;
        click.button = o.value(QLatin1String("b")).toInt();
        click.newWindow = o.value(QLatin1String("n")).toBool();
        click.ctrl = o.value(QLatin1String("c")).toBool();
        click.shift = o.value(QLatin1String("s")).toBool();
        click.alt = o.value(QLatin1String("a")).toBool();
        if (o.value(QLatin1String("i")).toBool()) {
            // The page did not navigate; the handlers decide.
            later([this, click] { dispatchLinkClick(click); });
        } else {
            later([this, click] {
                if (OnLinkClick) OnLinkClick(*this, click);
            });
        }
    }
}

// --- the written document ---

void WebEngineBrowser::openDocument() { openDocumentAs(false); }

void WebEngineBrowser::openLargeDocument() { openDocumentAs(true); }

void WebEngineBrowser::openDocumentAs(bool large) {
    const bool samePage = large == (profile_ >= 0);
    if (!samePage && large) usePage(takeLargeProfile());
    wantLarge_ = large;
    if (!samePage || !(isBlankUrl(target_) && (navigating_ || isBlankUrl(page_->url()))))
        startLoad(blankUrl(), false);
    wantLarge_ = false;
    setPageScripts(false);
    documentOpen_ = true;
    hasMark_ = false;
    atCursor_ = false;
    ++documentGeneration_;
    scrollTop_ = 0;
    anchor_ = {};
    clearHover();
    // Sent with what the caller writes next in the same step, as one task of
    // the page: a new document costs one round trip to the engine, not two.
    Script opening;
    opening.body = QStringLiteral("document.open();\n") + QString::fromLatin1(kListenerScript).arg(token_) +
                   QStringLiteral("(true); window.__zavel2.cv = { list: document.getElementsByClassName(") +
                   jsString(postGroupClass()) + QStringLiteral("), cls: ") + jsString(postGroupClass()) +
                   QStringLiteral(", off: ") + jsString(postGroupClass() + QStringLiteral("-off")) +
                   QStringLiteral(", known: 0, fitted: 0, busy: false, live: new Set(), pin: [], gone: 0,"
                                  " width: 0, src: new WeakMap(), swaps: new WeakMap(), inert: null };");
    queue_.push_back(std::move(opening));
    pumpSoon();
}

void WebEngineBrowser::write(const std::string& sjisHtml) {
    if (sjisHtml.empty()) return;
    if (documentOpen_ && sjisHtml.size() > size_t(kWriteChunk)) {
        // Converted piece by piece as the engine takes them (takeWritePiece).
        Script text;
        text.sjis = std::make_shared<const std::string>(sjisHtml);
        queue_.push_back(std::move(text));
        pump();
        return;
    }
    const QString html = toQString(sjisHtml);
    if (!documentOpen_) {
        // document.write on a closed document would start a new, empty one.
        // A document cut at its mark takes the text where its own parser
        // would stand (kWriteAtMarkScript); otherwise the text goes at the
        // end of the body.
        QString source = QStringLiteral("var h = ");
        appendJsString(source, html);
        if (atCursor_) source += QString::fromLatin1(kWriteAtMarkScript);
        source += QStringLiteral(
            "; var t = document.body || document.documentElement;"
            " if (t) t.insertAdjacentHTML('beforeend', h);"
            " var zc = window.__zavel2; if (zc && zc.cv) zc.lay(); return 0;");
        runScript(std::move(source));
        return;
    }
    // No longer than kWriteChunk: one piece.
    QString source = QStringLiteral("document.write(");
    appendJsString(source, html);
    source += QStringLiteral(");");
    runScript(std::move(source));
}

void WebEngineBrowser::holdWrites(bool held) {
    if (held == held_) return;
    held_ = held;
    if (!held_) pump();
}

void WebEngineBrowser::endBatch() {
    if (!queue_.empty()) queue_.back().endsBatch = true;
}

// The mark is a comment node whose text only we know (a post cannot forge
// it), or, in a document cut at its mark, the node written last.
void WebEngineBrowser::markEnd() {
    hasMark_ = false;
    QString source;
    if (documentOpen_) {
        const QString tag = QStringLiteral("zavel2-mark-") + token_;
        source = QStringLiteral("document.write('<!--' + ") + jsString(tag) +
                 QStringLiteral(" + '-->'); var want = ") + jsString(tag) +
                 QStringLiteral("; var n = document; while (n.lastChild) n = n.lastChild;"
                                " var w = document.createTreeWalker(document, NodeFilter.SHOW_COMMENT);"
                                " w.currentNode = n; var m = null;"
                                " for (var k = n; k; k = w.previousNode()) {"
                                " if (k.nodeType === 8 && k.data === want) { m = k; break; } }");
    } else if (atCursor_) {
        // The end of the element the next text would go into.
        source = QStringLiteral("var z0 = window.__zavel2, p = z0 && z0.into, m = null;"
                                " if (p && p.isConnected && p.nodeType === 1) {"
                                " m = document.createComment('zavel2-mark'); p.appendChild(m); }");
    } else {
        return;
    }
    source += QStringLiteral(" var z = window.__zavel2; if (!z) return 0; z.mark = m; return m ? 1 : 0;");
    const unsigned generation = documentGeneration_;
    runScript(std::move(source), [this, generation](const QVariant& result) {
        // Only once the page has it: a mark the page could not set is none.
        if (generation == documentGeneration_ && result.toInt() == 1) hasMark_ = true;
    });
}

bool WebEngineBrowser::cutAtMark() {
    if (!hasMark_) return false;
    documentOpen_ = false;
    atCursor_ = true;
    runScript(QStringLiteral(
        "var z = window.__zavel2, m = z && z.mark;"
        " if (!m || !m.isConnected) { if (z) z.into = null; return 0; }"
        " var e = document.documentElement, r = document.createRange();"
        " r.setStartAfter(m); r.setEnd(e, e.childNodes.length); r.deleteContents();"
        " z.into = m.parentNode; return 1;"));
    return true;
}

void WebEngineBrowser::closeDocument() {
    documentOpen_ = false;
    runScript(QStringLiteral("document.close(); var z = window.__zavel2; if (z && z.cv) z.lay(); return 0;"));
}

QString WebEngineBrowser::postGroupClass() const {
    QString name = QStringLiteral("zavel2-posts-") + token_;
    name.chop(1);  // the token's closing ':'
    return name;
}

std::string WebEngineBrowser::postGroupTag() const {
    // The intrinsic height is a guess for a group never laid out (about five
    // lines a post); "auto" keeps the height a group had once it was shown.
    return "<div class=\"" + toSjis(postGroupClass()) +
           "\" style=\"content-visibility: auto; contain-intrinsic-size: auto " + std::to_string(kPostsPerGroup * 5) +
           "em\">";
}

// --- view ---

void WebEngineBrowser::takePlace(const QVariant& place) {
    const QVariantList p = place.toList();
    if (p.size() != 3) return;
    scrollTop_ = qRound(p[0].toDouble());
    anchor_ = ReadingAnchor{p[1].toInt(), p[2].toInt()};
}

void WebEngineBrowser::scrollToAnchor(const std::string& name) {
    // The elements of that name, in document order, are the engine's own
    // index: no walk over every anchor of a long thread. Only the posts
    // the view comes to are laid out, not those it passes over.
    runScript(QStringLiteral("var z = window.__zavel2; if (!z || !z.anchor) return null;"
                             " var a = z.anchor(") + jsString(toQString(name)) +
                  QStringLiteral("); if (!a) return null; z.hold(a, 0); return z.place();"),
              [this](const QVariant& result) { takePlace(result); });
}

void WebEngineBrowser::setScrollTop(int top) {
    // The offset asked for counts until the page tells the one it took, so
    // a caller reading it back before the script has run keeps the place.
    scrollTop_ = std::max(0, top);
    anchor_ = {};
    runScript(QStringLiteral("window.scrollTo(0, %1); var z = window.__zavel2;"
                             " if (!z || !z.place) return [window.scrollY, 0, 0]; z.lay(); return z.place();")
                  .arg(top),
              [this](const QVariant& result) { takePlace(result); });
}

void WebEngineBrowser::setReadingPlace(int top, const ReadingAnchor& anchor) {
    if (!anchor.known()) {
        setScrollTop(top);
        return;
    }
    // As for an offset: the place asked for counts until the page tells.
    scrollTop_ = std::max(0, top);
    anchor_ = anchor;
    runScript(QStringLiteral("var z = window.__zavel2; if (!z || !z.goTo) { window.scrollTo(0, %1); return null; }"
                             " return z.goTo(%1, %2, %3);")
                  .arg(std::max(0, top))
                  .arg(anchor.post)
                  .arg(anchor.offset),
              [this](const QVariant& result) { takePlace(result); });
}

std::string WebEngineBrowser::selectedText() const { return toSjis(page_->selectedText()); }

void WebEngineBrowser::clearSelection() { page_->triggerAction(QWebEnginePage::Unselect); }

namespace {
WebEngineBrowser::ContextMenuGate& contextMenuGate()
{
    static WebEngineBrowser::ContextMenuGate gate;
    return gate;
}
}  // namespace

void WebEngineBrowser::setContextMenuGate(ContextMenuGate gate) { contextMenuGate() = std::move(gate); }

void WebEngineBrowser::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (contextMenuGate() && !contextMenuGate()(*this, *event))
        return;
    showContextMenu(*event);
}

void WebEngineBrowser::showContextMenu(const QContextMenuEvent& event)
{
    const QPoint at = event.globalPos();
    if (OnContextMenu && OnContextMenu(*this, at.x(), at.y()))
        return;
    const bool web = showsWebPage();
    const bool selection = page_->hasSelection();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("BrowserMenu"));
    if (web) {
        QAction* back = menu->addAction(QStringLiteral("戻る(&B)"), this, [this] { goBack(); });
        back->setEnabled(history()->canGoBack());
        QAction* forward = menu->addAction(QStringLiteral("進む(&F)"), this, [this] { goForward(); });
        forward->setEnabled(history()->canGoForward());
        menu->addAction(QStringLiteral("再読み込み(&R)"), this, [this] { reloadPage(); });
        menu->addSeparator();
    }
    QAction* copy = menu->addAction(QStringLiteral("コピー(&C)"), this, [this] { copySelection(); });
    copy->setEnabled(selection);
    menu->addAction(QStringLiteral("すべて選択(&A)"), this, [this] { selectAll(); });
    menu->popup(at);
}

bool WebEngineBrowser::showsWebPage() const
{
    return !target_.isEmpty() && !isBlankUrl(target_) && target_ != infoUrl();
}

bool WebEngineBrowser::engineActionAllowed(QWebEnginePage::WebAction action) const
{
    switch (action) {
    case QWebEnginePage::Copy:
    case QWebEnginePage::SelectAll:
    case QWebEnginePage::Unselect:
        return true;
    case QWebEnginePage::Back:
    case QWebEnginePage::Forward:
    case QWebEnginePage::Reload:
    case QWebEnginePage::ReloadAndBypassCache:
    case QWebEnginePage::Stop:
        return showsWebPage();
    default:
        return false;
    }
}

void WebEngineBrowser::goBack()
{
    if (showsWebPage()) back();
}

void WebEngineBrowser::goForward()
{
    if (showsWebPage()) forward();
}

void WebEngineBrowser::reloadPage()
{
    if (showsWebPage()) reload();
}

void WebEngineBrowser::copySelection()
{
    if (page_->hasSelection()) page_->triggerAction(QWebEnginePage::Copy);
}

void WebEngineBrowser::selectAll() { page_->triggerAction(QWebEnginePage::SelectAll); }

void WebEngineBrowser::focusDocument() { setFocus(Qt::OtherFocusReason); }
