#include "platform/files/SecretStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "platform/jobs/Worker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <map>
#include <mutex>

namespace {

constexpr const char* kService = "zavel2";
constexpr int kProbeTimeoutMs = 2000;
constexpr int kJobTimeoutMs = 30000;

std::mutex g_mutex;  // guards the folder, the file and the secrets of this run
std::string g_folder;
bool g_fileChosen = false;
// Secrets kept for this run only, when there is neither keyring nor file.
std::map<std::string, std::string> g_session;

// ---- file backend: one "hex(key)=hex(secret)" line per secret, mode 0600 ----

std::string toHex(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size() * 2);
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool fromHex(std::string_view s, std::string& out) {
    if (s.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < s.size(); i += 2) {
        int hi = hexDigitValue(s[i]), lo = hexDigitValue(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

std::string filePath() {
    if (g_folder.empty()) return {};
    std::string p = g_folder;
    if (p.back() != '/') p += '/';
    return p + SecretStore::kFileName;
}

std::map<std::string, std::string> readSecretFile(const std::string& path) {
    std::map<std::string, std::string> secrets;
    StringList lines;
    if (!lines.loadFromFile(path)) return secrets;
    for (const auto& line : lines.lines()) {
        auto eq = line.find('=');
        std::string key, secret;
        if (eq == std::string::npos || !fromHex(std::string_view(line).substr(0, eq), key) ||
            !fromHex(std::string_view(line).substr(eq + 1), secret))
            continue;  // a damaged line is skipped, the others still read
        secrets[key] = secret;
    }
    return secrets;
}

bool writeSecretFile(const std::string& path, const std::map<std::string, std::string>& secrets) {
    std::string text;
    for (const auto& [k, v] : secrets) text += toHex(k) + "=" + toHex(v) + "\n";
    return writeFileAtomicWithMode(path, text, 0600);
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The user chose the file, now or in an earlier run (the file is there).
bool fileChosenLocked() { return g_fileChosen || fileExists(filePath()); }

bool fileStore(const std::string& key, const std::string& secret) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string path = filePath();
    if (path.empty() || !ensureFolder(g_folder)) return false;
    auto secrets = readSecretFile(path);
    secrets[key] = secret;
    return writeSecretFile(path, secrets);
}

bool fileLoad(const std::string& key, std::string& out) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string path = filePath();
    if (path.empty()) return false;
    auto secrets = readSecretFile(path);
    auto it = secrets.find(key);
    if (it == secrets.end()) return false;
    out = it->second;
    return true;
}

bool fileErase(const std::string& key) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string path = filePath();
    if (path.empty()) return true;
    auto secrets = readSecretFile(path);
    if (!secrets.erase(key)) return true;
    return writeSecretFile(path, secrets);
}

// ---- keyring backend ----

struct JobResult {
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QByteArray data;
};

// Starts the job and waits for it in a local event loop; main thread only.
JobResult runJob(QKeychain::Job* job, int timeoutMs) {
    JobResult result;
    const LiveWaitScope waiting;  // nothing closes the window under the caller meanwhile
    QEventLoop loop;
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&result, &loop](QKeychain::Job* j) {
        result.finished = true;
        result.error = j->error();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(j)) result.data = read->binaryData();
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!result.finished) loop.exec();
    // A job that ran out of time deletes itself when it ends; the connection
    // to the loop is gone with the loop.
    return result;
}

// Runs fn on the main thread and gives back its result.
template <typename Fn>
auto onMainThread(Fn fn) -> decltype(fn()) {
    decltype(fn()) r{};
    synchronizeWithMainThread([&] { r = fn(); });
    return r;
}

bool probeKeyring() {
    if (qEnvironmentVariable("ZAVEL2_SECRETS") == QLatin1String("file")) return false;
    if (!QCoreApplication::instance()) return false;
    // Without a session bus no secret service can answer; do not wait for one.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return false;
    return onMainThread([] {
        auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kService));
        job->setKey(QStringLiteral("zavel2-probe"));
        JobResult r = runJob(job, kProbeTimeoutMs);
        return r.finished && (r.error == QKeychain::NoError || r.error == QKeychain::EntryNotFound);
    });
}

bool keyringStore(const std::string& key, const std::string& secret) {
    return onMainThread([&] {
        auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(kService));
        job->setKey(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
        job->setBinaryData(QByteArray(secret.data(), static_cast<qsizetype>(secret.size())));
        JobResult r = runJob(job, kJobTimeoutMs);
        return r.finished && r.error == QKeychain::NoError;
    });
}

// True with found set when the keyring answered; false when it failed.
bool keyringLoad(const std::string& key, bool& found, std::string& out) {
    found = false;
    JobResult r = onMainThread([&] {
        auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kService));
        job->setKey(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
        return runJob(job, kJobTimeoutMs);
    });
    if (!r.finished || (r.error != QKeychain::NoError && r.error != QKeychain::EntryNotFound)) return false;
    found = r.error == QKeychain::NoError;
    if (found) out.assign(r.data.constData(), static_cast<size_t>(r.data.size()));
    return true;
}

bool keyringErase(const std::string& key) {
    return onMainThread([&] {
        auto* job = new QKeychain::DeletePasswordJob(QString::fromLatin1(kService));
        job->setKey(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
        JobResult r = runJob(job, kJobTimeoutMs);
        return r.finished && (r.error == QKeychain::NoError || r.error == QKeychain::EntryNotFound);
    });
}

}  // namespace

void SecretStore::setFallbackFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_folder = folder;
}

std::string SecretStore::fallbackFolder() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_folder;
}

bool SecretStore::usingKeyring() {
    // Only the main thread probes, so a worker asking at the same time cannot
    // leave the main thread waiting for it while it waits for the main thread.
    if (!isMainThread()) return onMainThread([] { return usingKeyring(); });
    static std::once_flag once;
    static bool available = false;
    std::call_once(once, [] { available = probeKeyring(); });
    return available;
}

bool SecretStore::fileAllowed() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return fileChosenLocked();
}

bool SecretStore::sessionOnly() { return !usingKeyring() && !fileAllowed(); }

bool SecretStore::setFileAllowed(bool allowed) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::string path = filePath();
    if (allowed) {
        g_fileChosen = true;
        if (g_session.empty()) return true;
        if (path.empty() || !ensureFolder(g_folder)) return false;
        auto secrets = readSecretFile(path);
        for (const auto& [k, v] : g_session) secrets[k] = v;
        if (!writeSecretFile(path, secrets)) return false;
        g_session.clear();
        return true;
    }
    g_fileChosen = false;
    if (!fileExists(path)) return true;
    for (const auto& [k, v] : readSecretFile(path)) g_session.emplace(k, v);
    return ::unlink(path.c_str()) == 0;
}

bool SecretStore::store(const std::string& key, const std::string& secret) {
    if (usingKeyring() && keyringStore(key, secret)) {
        fileErase(key);  // no stale copy stays behind in the file
        std::lock_guard<std::mutex> lock(g_mutex);
        g_session.erase(key);
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!fileChosenLocked()) {
            g_session[key] = secret;
            return true;
        }
        g_session.erase(key);
    }
    return fileStore(key, secret);
}

bool SecretStore::load(const std::string& key, std::string& out) {
    out.clear();
    if (usingKeyring()) {
        bool found = false;
        if (keyringLoad(key, found, out) && found) return true;
        out.clear();
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (auto it = g_session.find(key); it != g_session.end()) {
            out = it->second;
            return true;
        }
    }
    return fileLoad(key, out);
}

bool SecretStore::erase(const std::string& key) {
    bool ok = true;
    if (usingKeyring()) ok = keyringErase(key);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_session.erase(key);
    }
    return fileErase(key) && ok;
}
