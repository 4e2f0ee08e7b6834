#pragma once
// Passwords and other secrets. The desktop keyring (QtKeychain) is used when
// a secret service answers. Otherwise (no session bus, no keyring service, no
// QCoreApplication, or ZAVEL2_SECRETS=file) a secret is kept in memory for
// this run only, unless the user chose to save secrets to a file in the
// fallback folder that only its owner can read or write (setFileAllowed; a
// file already there counts as that choice). A secret is never logged.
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
    // Without a keyring: whether secrets go to the owner-only file. Turning
    // it on moves the secrets of this run into the file; turning it off
    // takes them back into memory and removes the file. False when that
    // could not be done.
    static bool setFileAllowed(bool allowed);
    static bool fileAllowed();
    // Secrets are kept for this run only (no keyring, no file chosen).
    static bool sessionOnly();
    // Name of the file of the file backend inside the fallback folder.
    static constexpr const char* kFileName = "secrets.dat";
};
