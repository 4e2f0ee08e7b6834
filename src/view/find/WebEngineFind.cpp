// The engine's side of the in-page search: one script in the application
// world that finds the text in the body's text (its text nodes joined),
// walks the nodes to the hit, selects it and scrolls it into view. A hit in
// a script or style element is passed over. Positions of the bookmark are
// UTF-16 units of that joined text.
#include <QJsonArray>
#include <QJsonDocument>
#include <QVariantMap>

#include "platform/Sjis.h"
#include "view/browser/WebEngineBrowser.h"

namespace {

// %1 is a JSON array: [text, backward, bookmark]. Blanks in the text match
// any run of white space, as the page shows a line break in the source as a
// blank.
const char kFindScript[] = R"JS(var req = %1;
var body = document.body;
if (!body || !req[0]) return {found: false};
var pattern = req[0].replace(/[.*+?^${}()|[\]\\]/g, '\\$&').replace(/\s+/g, '\\s+');
// The engine joins the text nodes itself; only the walk to a hit is ours.
var text = body.textContent;
var re = new RegExp(pattern, 'gi');
var from = 0, limit = text.length, m;
if (req[2]) {
  var b = req[2].split(','), start = parseInt(b[0], 10), len = parseInt(b[1], 10);
  var sticky = new RegExp(pattern, 'iy');
  sticky.lastIndex = start;
  var bm = isFinite(start) ? sticky.exec(text) : null;
  if (!bm || bm[0].length !== len) return {found: false};
  if (req[1]) limit = start + len - 1; else from = start + 1;
}
// The text nodes that hold [a, b); null for text no one sees (scripts, styles).
var locate = function (a, e) {
  var w = document.createTreeWalker(body, NodeFilter.SHOW_TEXT, null), pos = 0, sn = null, so = 0;
  for (var n = w.nextNode(); n; n = w.nextNode()) {
    var l = n.data.length;
    if (!sn && a < pos + l) { sn = n; so = a - pos; }
    if (sn && e <= pos + l) {
      var p = sn.parentNode ? sn.parentNode.localName : '';
      if (p === 'script' || p === 'style' || p === 'noscript') return null;
      return [sn, so, n, e - pos];
    }
    pos += l;
  }
  return null;
};
var hit = null, at = null;
if (!req[1]) {
  re.lastIndex = from;
  while (!at && (m = re.exec(text))) {
    at = locate(m.index, m.index + m[0].length);
    if (at) hit = [m.index, m[0].length];
    re.lastIndex = m.index + 1;
  }
} else {
  var hits = [];
  re.lastIndex = 0;
  while ((m = re.exec(text)) && m.index + m[0].length <= limit) {
    hits.push([m.index, m[0].length]);
    re.lastIndex = m.index + 1;
  }
  for (var i = hits.length - 1; i >= 0 && !at; --i) {
    at = locate(hits[i][0], hits[i][0] + hits[i][1]);
    if (at) hit = hits[i];
  }
}
if (!hit) return {found: false};
var range = document.createRange();
range.setStart(at[0], at[1]);
range.setEnd(at[2], at[3]);
var sel = window.getSelection();
sel.removeAllRanges();
sel.addRange(range);
var before = window.scrollY, rect = range.getBoundingClientRect(), h = window.innerHeight;
if (rect.bottom > h) window.scrollBy(0, rect.bottom - h);
else if (rect.top < 0) window.scrollBy(0, rect.top);
var after = window.scrollY;
if (after > before) window.scrollBy(0, h / 2);
else if (after < before) window.scrollBy(0, -h / 2);
return {found: true, bookmark: hit[0] + ',' + hit[1], top: window.scrollY};)JS";

}  // namespace

void WebEngineBrowser::findInPage(const FindRequest& request, std::function<void(const FindResult&)> done) {
    const QJsonArray args{sjisToQString(request.text), request.backward, QString::fromStdString(request.bookmark)};
    const QString json = QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
    runScript(QString::fromLatin1(kFindScript).arg(json), [this, done = std::move(done)](const QVariant& value) {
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
