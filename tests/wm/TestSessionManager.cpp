/*
 * Plays the session manager's side of XSMP for a program under test. start() registers newClient
 * with libSM, opens the ICE listeners, composes the address from the local ones and starts a
 * thread in serve(), where the libSM callbacks run as messages are read. Calls that send something
 * queue a step and wake that thread through a pipe, so libSM's connections are used there alone
 * while it runs. The callbacks record the answers in heard, which the test reads as a copy. stop()
 * joins the thread before it frees what the thread used.
 */
#include "TestSessionManager.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

namespace wmtest {

namespace {

bool isLocal(const char* id)
{
    // The id starts with its transport: "unix/box:/tmp/x" passes, "tcp/box:4000" does not, and
    // null counts as not local.
    return id && (std::strncmp(id, "local/", 6) == 0 || std::strncmp(id, "unix/", 5) == 0);
}

// libICE asks this about a client that brings no authentication data, so a local program gets in
// without any.
Bool localOnly(char* host) { return isLocal(host); }

}  // namespace

// connections and clients have no lock: the serving thread owns them until stop() has joined it.
// heard and steps are touched under mutex, while stopping and grant are atomic because both
// threads use them.
struct TestSessionManager::Impl {
    int listenCount = 0;
    IceListenObj* listens = nullptr;
    std::string address;
    // Read end, then write end. serve() polls without a timeout, so a byte here is what gets it to
    // look at steps or stopping.
    int wake[2] = {-1, -1};
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<bool> grant{true};
    // The thread's own.
    std::vector<IceConn> connections;
    std::vector<SmsConn> clients;
    // Shared.
    mutable std::mutex mutex;
    Heard heard;
    std::deque<std::function<void()>> steps;

    // The manager that new clients reach (libSM takes one per process).
    static Impl*& current()
    {
        // The callbacks are plain functions without captures and are given no pointer of ours, so
        // they find their Impl here.
        static Impl* manager = nullptr;
        return manager;
    }

    void note(const std::function<void(Heard&)>& change)
    {
        // change runs with the mutex held, so it must not call note() or post() itself.
        std::lock_guard<std::mutex> lock(mutex);
        change(heard);
    }

    void post(std::function<void()> step)
    {
        {
            // The step is queued before the byte is written; the other way round, serve() could
            // use up the byte, find no step and sleep on.
            std::lock_guard<std::mutex> lock(mutex);
            steps.push_back(std::move(step));
        }
        [[maybe_unused]] ssize_t n = ::write(wake[1], "x", 1);
    }

    void forEachClient(void (*send)(SmsConn))
    {
        // clients is read when the step runs, on the thread that owns it, not when the test makes
        // the call.
        post([this, send] {
            for (SmsConn c : clients)
                send(c);
        });
    }

    static Status newClient(SmsConn conn, SmPointer, unsigned long* mask, SmsCallbacks* cb, char**)
    {
        Impl* self = current();
        if (!self)
            return 0;
        self->clients.push_back(conn);
        std::memset(cb, 0, sizeof *cb);
        // Each client gets a new ID, whatever previous one it names; both strings are ours to
        // free. No save is sent from here, so one comes only from saveYourself().
        cb->register_client.callback = [](SmsConn c, SmPointer, char* previous) -> Status {
            char* id = SmsGenerateClientID(c);
            const Status ok = SmsRegisterClientReply(c, id);
            std::free(id);
            std::free(previous);
            current()->note([](Heard& h) { ++h.registered; });
            return ok;
        };
        // The request is counted even when it is not granted; the client then gets no answer and
        // goes on waiting.
        cb->interact_request.callback = [](SmsConn c, SmPointer, int) {
            current()->note([](Heard& h) { ++h.interactRequests; });
            if (current()->grant)
                SmsInteract(c);
        };
        cb->interact_done.callback = [](SmsConn, SmPointer, Bool cancel) {
            current()->note([cancel](Heard& h) {
                ++h.interactDone;
                h.cancelShutdown = cancel;
            });
        };
        cb->save_yourself_request.callback = [](SmsConn, SmPointer, int, Bool, int, Bool, Bool) {};
        // Granted at once, without waiting for other clients to end their first phase.
        cb->save_yourself_phase2_request.callback = [](SmsConn c, SmPointer) { SmsSaveYourselfPhase2(c); };
        cb->save_yourself_done.callback = [](SmsConn, SmPointer, Bool success) {
            current()->note([success](Heard& h) {
                ++h.saveDone;
                h.saveSuccess = success;
            });
        };
        cb->close_connection.callback = [](SmsConn c, SmPointer, int count, char** reasons) {
            SmFreeReasons(count, reasons);
            Impl* me = current();
            std::erase(me->clients, c);
            // Fetched before SmsCleanUp, which frees c.
            IceConn ice = SmsGetIceConnection(c);
            SmsCleanUp(c);
            // Without this, IceCloseConnection would negotiate the close with the other side
            // instead of just closing.
            IceSetShutdownNegotiation(ice, False);
            std::erase(me->connections, ice);
            IceCloseConnection(ice);
            me->note([](Heard& h) { ++h.closed; });
        };
        // The callback owns the array and its properties. None is kept, which is why
        // get_properties answers with an empty list.
        cb->set_properties.callback = [](SmsConn, SmPointer, int n, SmProp** props) {
            for (int i = 0; i < n; ++i)
                SmFreeProperty(props[i]);
            std::free(props);
        };
        cb->delete_properties.callback = [](SmsConn, SmPointer, int n, char** names) {
            for (int i = 0; i < n; ++i)
                std::free(names[i]);
            std::free(names);
        };
        cb->get_properties.callback = [](SmsConn c, SmPointer) { SmsReturnProperties(c, 0, nullptr); };
        *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
                SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
                SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
                SmsGetPropertiesProcMask;
        return 1;
    }

    // The thread: accepts, reads and runs the test's steps, until stopped.
    void serve()
    {
        while (!stopping) {
            // Slot 0 is the pipe, then come the listeners, then the connections: with two
            // listeners the first connection is slot 3.
            std::vector<pollfd> fds{{wake[0], POLLIN, 0}};
            for (int i = 0; i < listenCount; ++i)
                fds.push_back({IceGetListenConnectionNumber(listens[i]), POLLIN, 0});
            // A copy, since accepting and closing change connections below while the slots of fds
            // must still match.
            const std::vector<IceConn> polled = connections;
            for (IceConn c : polled)
                fds.push_back({IceConnectionNumber(c), POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[0].revents) {
                char buf[64];
                [[maybe_unused]] ssize_t n = ::read(wake[0], buf, sizeof buf);
                std::deque<std::function<void()>> now;
                {
                    // Held for the swap only, so that the test can post and read heard while the
                    // steps run.
                    std::lock_guard<std::mutex> lock(mutex);
                    now.swap(steps);
                }
                for (auto& step : now)
                    step();
            }
            for (int i = 0; i < listenCount; ++i)
                if (fds[1 + i].revents) {
                    IceAcceptStatus status;
                    // The connection is still pending here; its handshake is done by
                    // IceProcessMessages in later rounds.
                    if (IceConn c = IceAcceptConnection(listens[i], &status))
                        connections.push_back(c);
                }
            const std::vector<IceConn>& open = polled;
            for (size_t i = 0; i < open.size(); ++i) {
                if (!fds[1 + listenCount + i].revents ||
                    std::find(connections.begin(), connections.end(), open[i]) == connections.end())
                    continue;
                // After an orderly goodbye close_connection has already closed and removed the
                // connection, so the second look keeps it from being freed and counted twice.
                if (IceProcessMessages(open[i], nullptr, nullptr) == IceProcessMessagesSuccess ||
                    std::find(connections.begin(), connections.end(), open[i]) == connections.end())
                    continue;
                // A client gone without a word: its session ends here.
                std::erase_if(clients, [&](SmsConn c) {
                    // A connection that broke before newClient took it matches no client and does
                    // not raise closed.
                    if (SmsGetIceConnection(c) != open[i])
                        return false;
                    SmsCleanUp(c);
                    note([](Heard& h) { ++h.closed; });
                    return true;
                });
                std::erase(connections, open[i]);
                IceSetShutdownNegotiation(open[i], False);
                IceCloseConnection(open[i]);
            }
        }
    }
};

TestSessionManager::TestSessionManager() : d_(std::make_unique<Impl>()) {}

TestSessionManager::~TestSessionManager() { stop(); }

bool TestSessionManager::start(std::string& error)
{
    char text[256] = "";
    static std::once_flag once;
    static bool initialised = false;
    // libSM is set up once per process; a later manager reuses the outcome kept in initialised.
    std::call_once(once, [&] {
        // libICE's own handlers end the process on a broken connection.
        IceSetIOErrorHandler([](IceConn) {});
        IceSetErrorHandler([](IceConn, Bool, int, unsigned long, int, int, IcePointer) {});
        initialised = SmsInitialize("zavel2-test", "1.0", Impl::newClient, nullptr, localOnly, sizeof text, text);
    });
    if (!initialised) {
        error = std::string("SmsInitialize: ") + text;
        return false;
    }
    if (!IceListenForConnections(&d_->listenCount, &d_->listens, sizeof text, text)) {
        error = std::string("IceListenForConnections: ") + text;
        return false;
    }
    std::vector<IceListenObj> local;
    // Listeners of other transports stay open and polled, but are left out of the address, and
    // localOnly decides on their clients too.
    for (int i = 0; i < d_->listenCount; ++i) {
        IceSetHostBasedAuthProc(d_->listens[i], localOnly);
        char* id = IceGetListenConnectionString(d_->listens[i]);
        if (isLocal(id))
            local.push_back(d_->listens[i]);
        std::free(id);
    }
    if (local.empty()) {
        error = "no local transport to listen on";
        return false;
    }
    // Joins the ids with commas, the form SESSION_MANAGER takes for several addresses.
    char* ids = IceComposeNetworkIdList(static_cast<int>(local.size()), local.data());
    d_->address = ids ? ids : "";
    std::free(ids);
    if (::pipe(d_->wake) != 0) {
        error = "pipe";
        return false;
    }
    // Set before the thread starts, because newClient may need it as soon as a client connects.
    Impl::current() = d_.get();
    d_->thread = std::thread([this] { d_->serve(); });
    return true;
}

const std::string& TestSessionManager::address() const { return d_->address; }

// Counts for requests still to come; one already left unanswered is not granted afterwards.
void TestSessionManager::grantInteraction(bool grant) { d_->grant = grant; }

void TestSessionManager::saveYourself(bool shutdown, Questions questions)
{
    const int style = questions == Questions::Any ? SmInteractStyleAny : SmInteractStyleNone;
    Impl* d = d_.get();
    // The raw pointer stays valid: stop() joins the thread before the Impl goes.
    d->post([d, shutdown, style] {
        for (SmsConn c : d->clients)
            SmsSaveYourself(c, SmSaveBoth, shutdown ? True : False, style, False);
    });
}

void TestSessionManager::shutdownCancelled() { d_->forEachClient(SmsShutdownCancelled); }

void TestSessionManager::die() { d_->forEachClient(SmsDie); }

TestSessionManager::Heard TestSessionManager::heard() const
{
    std::lock_guard<std::mutex> lock(d_->mutex);
    return d_->heard;
}

void TestSessionManager::stop()
{
    // Makes a second call, or one without a successful start(), do nothing, so the destructor can
    // follow an explicit stop().
    if (!d_->thread.joinable())
        return;
    // Set before the byte, or the thread could wake, see false and block in poll again. Steps
    // still queued may go unrun.
    d_->stopping = true;
    [[maybe_unused]] ssize_t n = ::write(d_->wake[1], "x", 1);
    d_->thread.join();
    for (IceConn c : d_->connections) {
        IceSetShutdownNegotiation(c, False);
        IceCloseConnection(c);
    }
    d_->connections.clear();
    d_->clients.clear();
    if (d_->listens)
        IceFreeListenObjs(d_->listenCount, d_->listens);
    d_->listens = nullptr;
    ::close(d_->wake[0]);
    ::close(d_->wake[1]);
    // Cleared after the join, when no callback can be running that would look it up.
    Impl::current() = nullptr;
}

}  // namespace wmtest
