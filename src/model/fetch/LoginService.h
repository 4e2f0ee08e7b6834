#pragma once
// The account login of the main network, and the User-Agent texts.
//
// LoginService speaks the account service itself: it POSTs the ID and the
// password as the form fields "ID" and "PW" to the service's "/futen.cgi" and
// reads "SESSION-ID=" followed by the session text from the answer. The
// program holds one session at a time, for the whole program; it is released
// at exit (ReleaseDolibSession) or when a login fails.
//
// The session id is a secret of the account: it is never logged, and it goes
// only to the main network's own hosts (mayReceiveSessionId). The password is
// sent only over https, or to a loopback address (the local test server).
#include <string>

class TCh2Net;

// "Zavel/2.000": the product token of every User-Agent.
std::string productToken();

class LoginService {
public:
    static LoginService& instance();

    // The account service, "https://HOST" (no path). The default is the main
    // network's account service; tests point it at the local server.
    void setServiceUrl(const std::string& url);
    std::string serviceUrl() const;

    struct Result {
        int code = 0;           // 0: an answer with a session id came
        std::string sessionId;  // the text after "SESSION-ID=" (may itself report an error)
        std::string errorText;  // why code is not 0
    };
    // One login. proxyHost empty: no proxy.
    Result login(const std::string& userId, const std::string& password, const std::string& proxyHost,
                 int proxyPort);

    // Error codes of login() besides the HTTP status of a refused answer.
    static constexpr int kCannotConnect = 12029;
    static constexpr int kNameNotResolved = 12007;
    static constexpr int kTimeout = 12002;
    static constexpr int kCertificateInvalid = 12037;  // switches the network's Login off
    static constexpr int kUnexpectedAnswer = 1;
    static constexpr int kInsecureService = 2;

private:
    LoginService() = default;
    std::string serviceUrl_;
};

// Logs the network in when its Login is on and ID and password are set.
// 0: logged in, or nothing to do; otherwise the service's error code, or -1
// when the session id reports an error.
int LoginWithDolib(TCh2Net* net);
// Ends the open session (DolibSession 0; the session id is kept, as the
// User-Agent is, until a failed login empties it).
void ReleaseDolibSession();
// UserAgent := the User-Agent without a login.
void MakeUserAgent();

// True for a URL on one of the main network's own hosts (the main domain or
// its sister domain, or a subdomain of them): the only places the session id
// may be sent to.
bool mayReceiveSessionId(const std::string& url);
// The session id for a request to url: LoginSessionId, or "" when url is not
// one of the main network's hosts.
std::string sessionIdFor(const std::string& url);
