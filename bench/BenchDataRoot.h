// A data root of the benchmark's own: the settings' folders point into it,
// and secrets go to a file there instead of the desktop's keyring.
#pragma once

#include <cstdlib>
#include <string>

#include "platform/files/AtomicFile.h"
#include "platform/files/SecretStore.h"
#include "shared/settings/Settings.h"

namespace benchsupport {

// base ends in "/".
inline void useDataRoot(const std::string& base)
{
    setenv("ZAVEL2_SECRETS", "file", 1);
    Cfg.ExePath = base;
    Cfg.ConfPath = base + "conf/";
    Cfg.LogPath = base + "log/";
    ensureFolder(Cfg.ConfPath);
    ensureFolder(Cfg.LogPath);
    ensureFolder(base + "secrets");
    SecretStore::setFallbackFolder(base + "secrets");
}

}  // namespace benchsupport
