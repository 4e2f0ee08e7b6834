/*
 * Keeps no secret: store, load and erase return false, and load empties out first so that no
 * earlier value stays in it.
 */
#include "platform/SecretStore.h"

void SecretStore::setFallbackFolder(const std::string&) {}
bool SecretStore::store(const std::string&, const std::string&) { return false; }
bool SecretStore::load(const std::string&, std::string& out) { out.clear(); return false; }
bool SecretStore::erase(const std::string&) { return false; }
bool SecretStore::usingKeyring() { return false; }
