#pragma once
// Passwords and other secrets. The desktop keyring (QtKeychain) is used when
// a secret service answers; otherwise (no session bus, no keyring service, no
// QCoreApplication, or ZAVEL2_SECRETS=file) a file in the fallback folder that
// only its owner can read. A secret is never logged.
#include <string>

class SecretStore {
public:
    // Folder of the file backend. Without one the file backend fails.
    static void setFallbackFolder(const std::string& folder);
    static bool store(const std::string& key, const std::string& secret);
    // False when there is no such secret.
    static bool load(const std::string& key, std::string& out);
    // True when the secret is gone afterwards (also when there was none).
    static bool erase(const std::string& key);

    // True when the keyring is used (probed once).
    static bool usingKeyring();
    // Name of the file of the file backend inside the fallback folder.
    static constexpr const char* kFileName = "secrets.dat";
};
