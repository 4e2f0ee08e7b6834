#pragma once
// The engine's profiles and the program's own scheme, as the browser's page
// uses them (WebEngineBrowser.h declares what the rest of the program may
// ask of them).
#include <QByteArray>
#include <QString>
#include <QUrl>

class QWebEngineProfile;

namespace webengine {

// The program's own scheme; its empty page, by address and as text.
extern const QByteArray kScheme;
extern const QString kBlankUrlText;
const QUrl& blankUrl();
bool isBlankUrl(const QUrl& url);
// The information page's address.
const QUrl& infoUrl();

// A large document's profile, by index: one is taken for a page (the one
// freed longest ago, made when first needed), and freed when the page goes.
int takeLargeProfile();
QWebEngineProfile* largeProfile(int index);
void freeLargeProfile(int index);

}  // namespace webengine
