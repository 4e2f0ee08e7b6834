#pragma once
// A small X session manager of the test's own (XSMP over ICE, by libSM),
// for a program started with its address in SESSION_MANAGER: it takes the
// program's registration and, when the test says so, asks it to save
// ("save yourself", as a logout does, with or without leave to ask the
// reader), grants it the reader's attention when it asks, and tells it the
// shutdown was cancelled or orders it to end ("die"). It records what the
// program answered. It serves its connections on a thread of its own, so
// that a program that waits for it is answered whatever the test waits on.
//
// Only the local transports are taken: a client from another host is
// refused. (The X headers stay in its .cpp: their macros, Bool and Status
// among them, would clash with the test framework's names.)
#include <functional>
#include <memory>
#include <string>

#include "support/TestSupport.h"

namespace wmtest {

class TestSessionManager {
public:
    // What the program said, as far as the test asks.
    struct Heard {
        int registered = 0;
        int interactRequests = 0;
        int interactDone = 0;
        bool cancelShutdown = false;  // of the last interaction done
        int saveDone = 0;
        bool saveSuccess = false;  // of the last save done
        int closed = 0;
    };
    // The leave a save gives the program to ask the reader.
    enum class Questions { None, Any };

    TestSessionManager();
    TestSessionManager(const TestSessionManager&) = delete;
    TestSessionManager& operator=(const TestSessionManager&) = delete;
    ~TestSessionManager();

    // Listens; false (with error) when it cannot.
    bool start(std::string& error);
    // For SESSION_MANAGER.
    const std::string& address() const;
    // Whether the program's asking for the reader's attention is granted.
    void grantInteraction(bool grant);

    // A save before the session ends (shutdown) or a mere checkpoint.
    void saveYourself(bool shutdown, Questions questions);
    void shutdownCancelled();
    void die();

    Heard heard() const;
    // Waits until what the program said meets pred; false at the bound.
    bool waitFor(const std::function<bool(const Heard&)>& pred, int ms = testsupport::kLiveness)
    {
        return testsupport::spinUntil([&] { return pred(heard()); }, ms);
    }
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace wmtest
