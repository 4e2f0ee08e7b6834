#pragma once
// The start-up environment: the data folders under the data root, the refusal
// to run over an older installation, the addresses of the update check, the
// login layer's version and the User-Agent built from it, the default skin
// files, the posting cookies and the mouse gestures. Runs once, on the main
// thread, before the settings are read.
#include <QStringList>
#include <cstdint>
#include <string>

#include "shared/settings/DataRoot.h"

class HttpClient;
class StringList;


// Prepares the environment with dataRoot as Cfg.ExePath (a missing final "/"
// is added). False when the conf folder holds a folder left by an older
// installation: the user is told, and nothing but the conf folder has been
// made. urlHistory, when given, receives the first kUrlHistoryMax lines of
// UrlList.txt (it is left empty without that file).
bool InitAppEnvironment(const std::string& dataRoot, StringList* urlHistory = nullptr);
// Addresses the address box keeps; UrlList.txt is read no further.
inline constexpr int kUrlHistoryMax = 20;

// Version of the login layer as its major number in the high 16 bits and its
// minor number in the low 16 bits. Our login layer is built in and always
// present.
inline constexpr uint32_t kLoginLayerVersion = (1u << 16) | 0u;
// The program's version as the User-Agent gives it.
inline constexpr const char* kProgramVersionText = "2.000";

// The information page: a page of the program itself, served by the tab
// browser, so showing it never reaches outside the machine.
inline constexpr char kInformationPageUrl[] = "zavel2:info";

// "1.05" for 1 x 65536 + 5: the major number, ".", the minor number with at
// least two digits.
std::string FormatLoginLayerVersion(uint32_t version);
// "Monazilla/" + version + " (Zavel/" + program version + ")".
std::string BuildDefaultUserAgent(const std::string& loginLayerVersion);

// The main window's own HTTP client, which ApplyProxySettings configures (not
// owned; nullptr unregisters).
void setMainHttpClient(HttpClient* client);
// Copies the proxy cells into the main window's HTTP client: host, port, user
// and password of [Proxy] when ProxyRead is set, else no proxy at all. Runs
// after the settings are read and after the settings dialog stored new ones.
void ApplyProxySettings();

