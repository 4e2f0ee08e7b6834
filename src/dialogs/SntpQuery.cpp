/*
 * Asks a time server for the time in one UDP exchange and words the outcome for the user.
 * querySntp resolves the host, sends a 48-byte request and waits until a matching answer or the
 * deadline; from two local and two server times it works out the offset and the round trip. All
 * four are seconds on the NTP scale, so they can be subtracted directly. sntpResultText turns the
 * result into a message, and sntpSoundFile picks the sound file separately.
 */
#include "dialogs/SntpQuery.h"

#include <sys/stat.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/text/Sjis.h"

namespace {

// NTP counts its seconds from 1900 and Unix time from 1970; this is the gap between them.
constexpr uint64_t kUnixToNtp = 2208988800ULL;

double nowNtpSeconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count() + static_cast<double>(kUnixToNtp);
}

// Eight bytes, high byte first: whole seconds, then a fraction in units of 1/2^32, so a fraction
// of 0x80000000 reads as 0.5.
double readTimestamp(const unsigned char* p) {
    uint32_t sec = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    uint32_t frac = (uint32_t(p[4]) << 24) | (uint32_t(p[5]) << 16) | (uint32_t(p[6]) << 8) | p[7];
    return static_cast<double>(sec) + static_cast<double>(frac) / 4294967296.0;
}

void writeTimestamp(unsigned char* p, double t) {
    const auto sec = static_cast<uint32_t>(static_cast<uint64_t>(t) & 0xFFFFFFFFu);
    const auto frac = static_cast<uint32_t>((t - std::floor(t)) * 4294967296.0);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(sec >> (24 - 8 * i));
    for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<unsigned char>(frac >> (24 - 8 * i));
}

// Closes the socket on every way out of querySntp.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

SntpResult querySntp(const std::string& host, uint16_t port, int timeoutMs) {
    // kind stays at its default for failures that set only a text, such as an empty host or a
    // failed send.
    SntpResult r;
    if (host.empty()) {
        r.error = "時刻サーバーが指定されていません";
        return r;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &res) != 0 || !res) {
        r.error = "時刻サーバーの名前を解決できませんでした";
        r.kind = HttpError::ResolveFailed;
        return r;
    }
    Fd s;
    s.fd = ::socket(res->ai_family, res->ai_socktype, res->ai_protocol);
    // Connecting a UDP socket sends nothing. It fixes the peer, so recv takes datagrams from that
    // address alone and a closed port can be reported as ECONNREFUSED.
    if (s.fd < 0 || ::connect(s.fd, res->ai_addr, res->ai_addrlen) != 0) {
        freeaddrinfo(res);
        r.error = "時刻サーバーに接続できませんでした";
        r.kind = HttpError::ConnectFailed;
        return r;
    }
    freeaddrinfo(res);

    unsigned char packet[48] = {};
    packet[0] = 0x23;  // no leap warning, version 4, client mode
    const double t1 = nowNtpSeconds();
    // A server copies these eight bytes into bytes 24 to 31 of its answer, where the loop looks
    // for them unchanged.
    writeTimestamp(packet + 40, t1);
    if (::send(s.fd, packet, sizeof packet, 0) != static_cast<ssize_t>(sizeof packet)) {
        r.error = "時刻の問い合わせを送れませんでした";
        return r;
    }
    // The steady clock keeps the time-out right even if the system clock is set meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Rounded up: a wait cut to the millisecond below would end before the time-out.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            r.error = "時刻サーバーの応答が時間切れになりました";
            r.kind = HttpError::ReadTimeout;
            return r;
        }
        pollfd p{s.fd, POLLIN, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left.count()));
        // A time-out or an interrupted wait goes back to the top, where the deadline decides.
        if (n <= 0) continue;
        unsigned char answer[68];
        const ssize_t got = ::recv(s.fd, answer, sizeof answer, 0);
        // Taken before the answer is examined, so that the checks do not add to the round trip.
        const double t4 = nowNtpSeconds();
        if (got < 0 && errno == ECONNREFUSED) {
            r.error = "その宛先では時刻サーバーが応答しません";
            r.kind = HttpError::ConnectFailed;
            return r;
        }
        if (got < 48) continue;  // not an answer; keep waiting for one
        const int mode = answer[0] & 7;
        const int stratum = answer[1];
        // Only the answer to our own query counts: its origin is our transmit time.
        if (mode != 4 || std::memcmp(answer + 24, packet + 40, 8) != 0) continue;
        // Stratum 0 and a leap value of 3, the top two bits of the first byte, both mean that the
        // server has no usable time to give.
        if (stratum == 0 || (answer[0] >> 6) == 3) {
            r.error = "時刻サーバーの時計が合わせられていません";
            return r;
        }
        const double t2 = readTimestamp(answer + 32);
        const double t3 = readTimestamp(answer + 40);
        // Averaging cancels the travel time if both ways take equally long. With t1 = 100, t2 =
        // 105.1, t3 = 105.2 and t4 = 100.3 the offset is (5.1 + 4.9) / 2 = 5 and the delay 0.3 -
        // 0.1 = 0.2.
        r.offsetSeconds = ((t2 - t1) + (t3 - t4)) / 2;
        r.delaySeconds = (t4 - t1) - (t3 - t2);
        r.ok = true;
        return r;
    }
}

std::string sntpResultText(const std::string& server, const SntpResult& r) {
    // Every failure here is the program's own finding, told in Japanese alone.
    if (!r.ok) return utf8ToSjis("時刻を取得できませんでした: " + r.error);
    char buf[160];
    std::snprintf(buf, sizeof buf, "%+.3f", r.offsetSeconds);
    // server is joined on unconverted and so must already be in Shift_JIS. A plus sign means the
    // server's clock is ahead of this one.
    return server + utf8ToSjis(std::string(" との時差: ") + buf +
                               " 秒。時計の設定には管理者の権限が要るため、PCの時計は変更していません。");
}

std::string sntpSoundFile(const std::string& setting, const std::string& programFolder) {
    size_t first = setting.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = setting.find_last_not_of(" \t");
    const std::string name = setting.substr(first, last - first + 1);
    struct stat st {};
    auto isFile = [&st](const std::string& path) { return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode); };
    if (isFile(name)) return name;
    // No separator is added, so programFolder has to end in "/".
    const std::string inFolder = programFolder + name;
    return isFile(inFolder) ? inFolder : std::string();
}
