// Server text that tries every way markup has to run a script, to load
// something or to leave the page with nobody asking: one fixture for every
// view that shows such text.
#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <algorithm>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace testsupport {

// Rules that try every way markup has to run a script or leave the page:
// script elements whole, split and nested, event handlers, javascript:
// addresses in links, frames and refreshes, frames of their own text,
// objects and embeds of data, a base address. Each that ran would mark the
// page (an attribute "data-ran-..." on its root, or its title). The text
// begins with "rules" and ends with "end".
inline const char* const kHostileRules =
    "<b>rules</b>"
    "<script>document.documentElement.setAttribute('data-ran-script','1')</script>"
    "<SCRIPT type=text/javascript>document.documentElement.setAttribute('data-ran-upper','1')</SCRIPT>"
    "<scr<script>x</script>ipt>document.documentElement.setAttribute('data-ran-split','1')</script>"
    "<script src=\"data:text/javascript,document.documentElement.setAttribute('data-ran-src','1')\"></script>"
    "<img src=\"data:image/gif;base64,AAAA\" onerror=\"document.documentElement.setAttribute('data-ran-onerror','1')\">"
    "<svg onload=\"document.documentElement.setAttribute('data-ran-svg','1')\"></svg>"
    "<body onload=\"document.documentElement.setAttribute('data-ran-onload','1')\">"
    "<details open ontoggle=\"document.documentElement.setAttribute('data-ran-toggle','1')\">d</details>"
    "<a id=js href=\"javascript:document.documentElement.setAttribute('data-ran-href','1')\">js</a>"
    "<iframe src=\"javascript:parent.document.documentElement.setAttribute('data-ran-iframe','1')\"></iframe>"
    "<iframe srcdoc=\"<script>parent.document.documentElement.setAttribute('data-ran-srcdoc','1')</script>\">"
    "</iframe>"
    "<object data=\"data:text/html,<script>top.document.title='ran-object'</script>\"></object>"
    "<embed src=\"data:text/html,<script>top.document.title='ran-embed'</script>\">"
    "<meta http-equiv=refresh content=\"0;url=javascript:document.title='ran-refresh'\">"
    "<base href=\"javascript:document.title='ran-base'//\"><a id=rel href=\"x\">relative</a>"
    "<noscript>no scripts here</noscript>end";

// Rules that name something to load of every kind at base (an address
// without a "/" at its end): a link the reader may click first
// (base/link.html, a block of 100 pixels, id "out"), then style sheets by a
// link and by an @import, a style background, a picture, an input picture,
// a frame, an object, an embed, a video, an audio, a form, and a refresh
// to base/refresh.html. What the engine asks for of them has these paths:
// /s.css, /i.css, /bg.png, /p.gif, /in.gif, /v.mp4, /a.mp3 (it may not ask
// for every one); the frame, object, embed, form and refresh are
// navigations or plug-ins, which never come as far as a request.
inline std::string hostileLoads(const std::string& base)
{
    return "<a id=out href=\"" + base + "/link.html\" style=\"display:block;height:100px\">link</a>"
           "<link rel=stylesheet href=\"" + base + "/s.css\">"
           "<style>@import url(\"" + base + "/i.css\");</style>"
           "<div style=\"background:url(" + base + "/bg.png)\">x</div>"
           "<img src=\"" + base + "/p.gif\"><input type=image src=\"" + base + "/in.gif\">"
           "<iframe src=\"" + base + "/frame.html\"></iframe>"
           "<object data=\"" + base + "/o.html\"></object><embed src=\"" + base + "/e.swf\">"
           "<video src=\"" + base + "/v.mp4\" autoplay></video><audio src=\"" + base + "/a.mp3\" autoplay></audio>"
           "<form action=\"" + base + "/form.cgi\"><input name=q value=1></form>"
           "<meta http-equiv=refresh content=\"0;url=" + base + "/refresh.html\">";
}

// What a page of kHostileRules shows: every mark a script left, the title,
// the page's own address's scheme, and whether the rules and the text after
// them are there ("||about:|true" where nothing ran).
inline std::string pageState(QWebEngineView* view)
{
    bool done = false;
    QString state;
    view->page()->runJavaScript(
        QStringLiteral("Array.from(document.documentElement.attributes).map(a => a.name)"
                       ".filter(n => n.startsWith('data-ran')).join(',') + '|' + document.title + '|' +"
                       "location.protocol + '|' + (document.body ? document.body.innerText.includes('rules') &&"
                       "document.body.innerText.includes('end') : false)"),
        QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
            state = v.toString();
            done = true;
        });
    return spinUntil([&] { return done; }) ? state.toStdString() : "no answer";
}

// Notes the http addresses the engine asks for, before a view's own rule
// refuses them (set on the view's profile).
struct AskedFor : QWebEngineUrlRequestInterceptor {
    std::vector<std::string> paths;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (info.requestUrl().scheme() == QLatin1String("http"))
            paths.push_back(info.requestUrl().path().toStdString());
    }
    bool has(const std::string& path) const { return std::find(paths.begin(), paths.end(), path) != paths.end(); }
};

// The reader's left click on the element of that id in the view's page
// (scrolled into view; the page's scale 1), as the mouse makes it.
inline bool clickElement(QWebEngineView* view, const char* id)
{
    bool done = false;
    QVariantList centre;
    view->page()->runJavaScript(QStringLiteral("(function () { var e = document.getElementById('%1');"
                                               " if (!e) return null; e.scrollIntoView(true);"
                                               " var b = e.getBoundingClientRect();"
                                               " return [b.left + b.width / 2, b.top + b.height / 2]; })()")
                                    .arg(QLatin1String(id)),
                                QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
                                    centre = v.toList();
                                    done = true;
                                });
    QWidget* input = view->focusProxy();
    if (!spinUntil([&] { return done; }) || centre.size() != 2 || !input)
        return false;
    const QPointF at(centre[0].toDouble(), centre[1].toDouble());
    for (const QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(Qt::LeftButton) : Qt::NoButton;
        QMouseEvent event(type, at, input->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(input, &event);
    }
    return true;
}

}  // namespace testsupport
