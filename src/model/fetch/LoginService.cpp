/*
 * Obtains an account's session id by posting the ID and password to the account service, keeps it
 * in the global settings and hands it out per URL. EnsureLogin starts a login only while
 * DolibSession is 0; LoginWithDolib then takes the credentials from the network object, lets
 * LoginService do the HTTP exchange and stores the outcome in Cfg. Later requests get the id
 * through sessionIdFor, which gives it for two domains and their subdomains only. Because the
 * state lives in Cfg, a successful login also changes the User-Agent for the whole program.
 */
#include "model/fetch/LoginService.h"

#include <chrono>

#include "model/objects/ModelHelpers.h"
#include "model/objects/ModelTexts.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlAddress.h"
#include "shared/settings/AppEnvironment.h"
#include "shared/desktop/MessageBox.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

namespace {

constexpr const char* kDefaultServiceUrl = "https://2chv.tora3.net";
constexpr const char* kLoginPath = "/futen.cgi";

}  // namespace

std::string productToken()
{
    return std::string("Zavel/") + kProgramVersionText;
}

LoginService& LoginService::instance()
{
    static LoginService service;
    return service;
}

void LoginService::setServiceUrl(const std::string& url)
{
    serviceUrl_ = url;
}

std::string LoginService::serviceUrl() const
{
    return serviceUrl_.empty() ? std::string(kDefaultServiceUrl) : serviceUrl_;
}

LoginService::Result LoginService::login(const std::string& userId, const std::string& password,
                                         const std::string& proxyHost, int proxyPort)
{
    Result result;
    std::string base = serviceUrl();
    // All trailing slashes go, so that a base ending in "//" still joins with kLoginPath by a
    // single slash.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    const std::string url = base + kLoginPath;
    // The password never travels in the clear, except to this machine: the
    // host as the transfer library reads it, which is where it connects.
    UrlAddress address;
    const bool readable = ParseUrlAddress(url, address);
    // An address that cannot be read is refused just like plain http to another host. This happens
    // before the client exists, so the password has gone nowhere when kInsecureService is
    // returned.
    if (!readable || !(address.scheme == "https" || (address.scheme == "http" && IsLoopbackHost(address.host)))) {
        result.code = kInsecureService;
        result.errorText = ModelText::LoginInsecure();
        return result;
    }

    HttpSettings settings;
    settings.userAgent = Cfg.DefaultUserAgent.get();
    // The setting is in seconds and the client takes milliseconds: 30 becomes 30000, for
    // connecting and for reading alike.
    const int timeoutMs = Cfg.Main.TimeOut.get() * 1000;
    settings.connectTimeoutMs = timeoutMs;
    settings.readTimeoutMs = timeoutMs;
    settings.proxyHost = proxyHost;
    // LoginWithDolib passes port 80 even when no proxy is in use, so an empty host forces the port
    // to 0 here.
    settings.proxyPort = proxyHost.empty() ? 0 : proxyPort;
    HttpClient client(settings);

    HttpRequest request;
    request.url = url;
    request.headers.push_back({"X-2ch-UA", productToken()});
    const HttpResponse response = client.postForm(request, {{"ID", userId}, {"PW", password}});

    switch (response.error) {
    case HttpError::None:
        break;
    case HttpError::ResolveFailed:
        result.code = kNameNotResolved;
        result.errorText = ModelText::LoginCannotConnect();
        return result;
    case HttpError::ReadTimeout:
        result.code = kTimeout;
        result.errorText = ModelText::LoginCannotConnect();
        return result;
    case HttpError::Other: {
        // This switch has no error value for certificate trouble, so it is told from the words of
        // the lowercased message. The distinction matters to LoginWithDolib, which turns Login off
        // for kCertificateInvalid alone.
        const std::string why = lowerAscii(response.errorText);
        const bool certificate = why.find("certificate") != std::string::npos || why.find("ssl") != std::string::npos;
        result.code = certificate ? kCertificateInvalid : kCannotConnect;
        result.errorText = ModelText::LoginCannotConnect();
        return result;
    }
    default:
        result.code = kCannotConnect;
        result.errorText = ModelText::LoginCannotConnect();
        return result;
    }
    // The HTTP status itself becomes the code, so a 403 returns 403. Lower statuses go on to the
    // marker search and end as kUnexpectedAnswer when the body lacks it.
    if (response.status >= 400) {
        result.code = response.status;
        result.errorText = ModelText::LoginCannotConnect() + " (HTTP " + IntToText(response.status) + ")";
        return result;
    }
    const std::string marker = "SESSION-ID=";
    const size_t p = response.body.find(marker);
    if (p == std::string::npos) {
        result.code = kUnexpectedAnswer;
        result.errorText = ModelText::LoginBadAnswer();
        return result;
    }
    std::string session = response.body.substr(p + marker.size());
    // When no line end follows, find_first_of gives npos and substr keeps everything to the end of
    // the body.
    session = session.substr(0, session.find_first_of("\r\n"));
    result.sessionId = trimText(session);
    return result;
}

int LoginWithDolib(TCh2Net* net)
{
    if (!net || !net->Login)
        return 0;
    if (net->UserID.empty() || net->Password.empty())
        return 0;
    SetStatusText(ModelText::LoggingIn(), 0, 0, true);

    std::string proxyHost;
    int proxyPort = 80;
    if (Cfg.Proxy.ProxyRead.get()) {
        proxyHost = Cfg.Proxy.ProxyServ.get();
        proxyPort = Cfg.Proxy.ProxyPort.get();
    }
    const LoginService::Result result =
        LoginService::instance().login(net->UserID, net->Password, proxyHost, proxyPort);
    // Set before the result is looked at, so every failure path below must call
    // ReleaseDolibSession; one that did not would make EnsureLogin skip all further logins.
    Cfg.DolibSession = 1;

    if (result.code != 0) {
        // With Login off, EnsureLogin stops trying, instead of meeting the same certificate error
        // on every call.
        if (result.code == LoginService::kCertificateInvalid)
            net->Login = false;
        ShowMessageBox("Zavel2", result.errorText);
        ReleaseDolibSession();
        return result.code;
    }

    Cfg.LoginTime = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    Cfg.LoginSessionId = result.sessionId;
    // Code 0 only means that the marker was found: a refusal can arrive as session text containing
    // "error" in any letter case. The id stored just above must then be emptied, or sessionIdFor
    // would hand out the error text.
    if (lowerAscii(result.sessionId).find("error") != std::string::npos) {
        ReleaseDolibSession();
        Cfg.LoginSessionId = std::string();
        ShowMessageBox("", ModelText::BadIdOrPassword());
        return -1;
    }
    const size_t colon = result.sessionId.find(':');
    // The text before the first colon becomes the agent name: "Abc:123" gives "Abc (Zavel/2.000)".
    const std::string agentPart = colon == std::string::npos ? std::string() : result.sessionId.substr(0, colon);
    Cfg.DefaultUserAgent = agentPart + " (" + productToken() + ")";
    Cfg.UserAgent = Cfg.DefaultUserAgent.get();
    return 0;
}

void ReleaseDolibSession()
{
    Cfg.DolibSession = 0;
}

void MakeUserAgent()
{
    Cfg.UserAgent = BuildDefaultUserAgent(Cfg.DolibVersion);
}

// True means that the caller may go on, with or without a session: being offline, Login off, an
// open session and missing credentials all give true. Only a login that was tried and failed gives
// false.
bool TCh2Net::EnsureLogin()
{
    Cfg.UserAgent = Cfg.DefaultUserAgent.get();
    if (Cfg.Main.OnLine.get() && Login && Cfg.DolibSession == 0)
        return LoginWithDolib(this) == 0;
    return true;
}

bool mayReceiveSessionId(const std::string& url)
{
    // The host the request really goes to, as the transfer library reads
    // it: user information, a query or a fragment never pose as the host.
    UrlAddress address;
    if (!ParseUrlAddress(url, address) || (address.scheme != "http" && address.scheme != "https"))
        return false;
    for (const char* domain : {kMainNetDomain, kSisterNetDomain})
        if (HostIsOrIsBelow(address.host, domain))
            return true;
    return false;
}

std::string sessionIdFor(const std::string& url)
{
    return mayReceiveSessionId(url) ? Cfg.LoginSessionId.get() : std::string();
}
