#include "shared/files/KeptTempFiles.h"

namespace {

std::set<std::string>& kept()
{
    static std::set<std::string> names;
    return names;
}

}  // namespace

void keepTempFile(const std::string& name) { kept().insert(name); }

void releaseTempFile(const std::string& name) { kept().erase(name); }

bool isTempFileKept(const std::string& name) { return kept().count(name) != 0; }

const std::set<std::string>& keptTempFiles() { return kept(); }
