#include "mainwin/plugins/PluginHost.h"

#include <QLibrary>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mainwin/plugins/PluginFile.h"
#include "shared/TextHelpers.h"

namespace {

bool endsWithSo(const std::string& name)
{
    return name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0;
}

}  // namespace

PluginHost::PluginHost() = default;

PluginHost::~PluginHost()
{
    unloadAll();
}

std::string PluginHost::checkFolder(const std::string& folder)
{
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return pluginfile::checkOwnedEntry(path, true, false);
}

std::string PluginHost::checkFile(const std::string& path)
{
    return pluginfile::checkOwnedEntry(path, false, false);
}

void PluginHost::load(const std::string& folder)
{
    struct stat st {};
    if (::lstat(std::string(folder).c_str(), &st) != 0 && errno == ENOENT)
        return;
    if (std::string why = checkFolder(folder); !why.empty()) {
        refusals_.push_back({folder, "フォルダ: " + why});
        return;
    }
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (endsWithSo(name))
                names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());

    for (const std::string& name : names) {
        const std::string path = folder + name;
        if (std::string why = checkFile(path); !why.empty()) {
            refusals_.push_back({name, why});
            continue;
        }
        // The file is judged from its headers first: nothing of a refused
        // library runs, not even its constructors, and no file the loader
        // would crash on reaches it.
        if (std::string why = pluginfile::check(path, {"Init", "Execute"}); !why.empty()) {
            refusals_.push_back({name, why});
            continue;
        }
        auto library = std::make_unique<QLibrary>(QString::fromLocal8Bit(path.c_str()));
        if (!library->load()) {
            refusals_.push_back({name, "読み込めません (" + library->errorString().toStdString() + ")"});
            continue;
        }
        // Everything is looked up before anything is called.
        auto init = reinterpret_cast<InitFn>(library->resolve("Init"));
        auto execute = reinterpret_cast<ExecuteFn>(library->resolve("Execute"));
        auto unInit = reinterpret_cast<UnInitFn>(library->resolve("UnInit"));
        if (!init || !execute) {
            refusals_.push_back({name, !init ? "関数 Init がありません" : "関数 Execute がありません"});
            library->unload();
            continue;
        }
        // One byte more than the plug-in is told, so a buffer filled to the
        // end still ends in a NUL.
        char nameBuffer[kBufferSize + 1] = {};
        char commandBuffer[kBufferSize + 1] = {};
        const int answer = init(nameBuffer, commandBuffer);
        nameBuffer[kBufferSize] = '\0';
        commandBuffer[kBufferSize] = '\0';

        auto plugin = std::make_unique<Plugin>();
        plugin->file = name;
        plugin->name = nameBuffer;
        plugin->count = std::clamp(answer, -1, kMaxCommands);
        const std::string commands = commandBuffer;
        for (int j = 0; j < plugin->count; ++j)
            plugin->commands.push_back(ExtractField(commands, "\t", j));
        plugin->library = std::move(library);
        plugin->execute = execute;
        plugin->unInit = unInit;
        plugins_.push_back(std::move(plugin));
    }
}

int PluginHost::execute(size_t plugin, int index)
{
    if (plugin >= plugins_.size() || !plugins_[plugin]->library || !plugins_[plugin]->execute)
        return -1;
    return plugins_[plugin]->execute(index);
}

void PluginHost::unloadAll()
{
    for (auto& p : plugins_) {
        if (!p->library)
            continue;
        if (p->unInit)
            p->unInit();
        p->execute = nullptr;
        p->unInit = nullptr;
        p->library->unload();
        p->library.reset();
    }
}
