#pragma once
// Passwords and other secrets. The desktop keyring (QtKeychain) is used when
// a secret service answers; otherwise (no session bus, no keyring service, no
// QCoreApplication, or ZAVEL2_SECRETS=file) a file in the fallback folder
// that only its owner can read or write. A secret is never logged.
//
// Keyring calls are asynchronous underneath: they run on the main thread in a
// local event loop with a time-out (a call from another thread is handed to
// the main thread and waits, see Worker.h), so other events of the main
// thread may be handled during a call.
#include <string>

class SecretStore {
public:
    // Folder of the file backend (created when needed). Without one the file
    // backend fails.
    static void setFallbackFolder(const std::string& folder);
    static std::string fallbackFolder();
    // When the keyring refuses a secret, it goes to the file instead.
    static bool store(const std::string& key, const std::string& secret);
    // False when there is no such secret (out is then empty).
    static bool load(const std::string& key, std::string& out);
    // True when the secret is gone afterwards (also when there was none).
    static bool erase(const std::string& key);

    // True when the keyring is used. Probed once, within about two seconds.
    static bool usingKeyring();
    // Name of the file of the file backend inside the fallback folder.
    static constexpr const char* kFileName = "secrets.dat";
};
