// The engine's side of the in-page search: one script in the application
// world that walks the body's text nodes, finds the text in their joined
// text, selects the hit and scrolls it into view. Positions of the bookmark
// are UTF-16 units of that joined text.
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
var nodes = [], starts = [], parts = [], pos = 0;
var walker = document.createTreeWalker(body, NodeFilter.SHOW_TEXT, null);
for (var n = walker.nextNode(); n; n = walker.nextNode()) {
  var p = n.parentNode ? n.parentNode.localName : '';
  if (!n.data.length || p === 'script' || p === 'style' || p === 'noscript') continue;
  nodes.push(n); starts.push(pos); parts.push(n.data); pos += n.data.length;
}
var text = parts.join('');
var re = new RegExp(pattern, 'gi');
var from = 0, limit = text.length, hit = null, m;
if (req[2]) {
  var b = req[2].split(','), start = parseInt(b[0], 10), len = parseInt(b[1], 10);
  var sticky = new RegExp(pattern, 'iy');
  sticky.lastIndex = start;
  var bm = isFinite(start) ? sticky.exec(text) : null;
  if (!bm || bm[0].length !== len) return {found: false};
  if (req[1]) limit = start + len - 1; else from = start + 1;
}
if (!req[1]) {
  re.lastIndex = from;
  m = re.exec(text);
  if (m) hit = [m.index, m[0].length];
} else {
  re.lastIndex = 0;
  while ((m = re.exec(text)) && m.index + m[0].length <= limit) {
    hit = [m.index, m[0].length];
    re.lastIndex = m.index + 1;
  }
}
if (!hit) return {found: false};
var locate = function (at, isEnd) {
  var key = isEnd ? at - 1 : at, lo = 0, hi = starts.length - 1;
  while (lo < hi) { var mid = (lo + hi + 1) >> 1; if (starts[mid] <= key) lo = mid; else hi = mid - 1; }
  return [nodes[lo], at - starts[lo]];
};
var a = locate(hit[0], false), e = locate(hit[0] + hit[1], true);
var range = document.createRange();
range.setStart(a[0], a[1]);
range.setEnd(e[0], e[1]);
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
