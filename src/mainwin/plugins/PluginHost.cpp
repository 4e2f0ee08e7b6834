#include "mainwin/plugins/PluginHost.h"

#include <QLibrary>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mainwin/plugins/PluginFile.h"
#include "platform/AtomicFile.h"
#include "shared/TextHelpers.h"

namespace {

bool endsWithSo(const std::string& name)
{
    return name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0;
}

std::string& probeSetting()
{
    static std::string path;
    return path;
}

int timeLimit = 30000;

// The file as it is now: its device, node, size and time of change, and
// its name. A record of it no longer matches once the file is replaced.
std::string identity(const std::string& path, const std::string& name)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    std::string line = std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
                       std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                       std::to_string(st.st_mtim.tv_nsec) + " ";
    for (char c : name)
        line += c == '\n' || c == '\r' ? '?' : c;
    return line;
}

std::vector<std::string> readRecord(const std::string& record)
{
    std::vector<std::string> lines;
    std::string text;
    if (record.empty() || !readWholeFile(record, text))
        return lines;
    for (size_t from = 0; from < text.size();) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        if (end > from)
            lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

// The record holds lines; none at all, and it is gone.
void writeRecord(const std::string& record, const std::vector<std::string>& lines)
{
    if (record.empty())
        return;
    if (lines.empty()) {
        ::unlink(record.c_str());
        return;
    }
    // Read back after the program ended, not after the machine did: no
    // wait for the disk at each load.
    writeFileAtomicLines(record, lines, "\n", FileFlush::NoSync);
}

std::string absolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[4096];
    return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

}  // namespace

void PluginHost::setProbeProgram(const std::string& path)
{
    probeSetting() = path;
}

std::string PluginHost::probeProgram()
{
    if (!probeSetting().empty())
        return probeSetting();
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "zavel2-pluginprobe";
    std::string path(self, size_t(n));
    return path.substr(0, path.rfind('/') + 1) + "zavel2-pluginprobe";
}

void PluginHost::setTimeLimit(int milliseconds)
{
    timeLimit = milliseconds;
}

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

void PluginHost::load(const std::string& folder, const std::string& record)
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

    // Files whose load ended an earlier start, kept while they are unchanged.
    const std::vector<std::string> ended = readRecord(record);
    std::vector<std::string> kept;
    for (const std::string& name : names) {
        const std::string id = identity(folder + name, name);
        if (!id.empty() && std::find(ended.begin(), ended.end(), id) != ended.end())
            kept.push_back(id);
    }
    if (kept != ended)
        writeRecord(record, kept);

    for (const std::string& name : names) {
        const std::string path = absolutePath(folder + name);
        if (std::string why = checkFile(path); !why.empty()) {
            refusals_.push_back({name, why});
            continue;
        }
        const std::string id = identity(path, name);
        if (std::find(kept.begin(), kept.end(), id) != kept.end()) {
            refusals_.push_back({name, "前回までの起動で、読み込みの途中でプログラムが終了しました "
                                       "(ファイルを置き換えると、次の起動でまた読み込みます)"});
            continue;
        }
        if (std::string why = pluginfile::checkHeader(path); !why.empty()) {
            refusals_.push_back({name, why});
            continue;
        }
        // No library of it runs before the loader has said which it would
        // bring in and each is found safe from other users.
        if (std::string why = pluginfile::checkDependencies(path, timeLimit); !why.empty()) {
            refusals_.push_back({name, why});
            continue;
        }
        // A file whose load crashes or ends the process does so elsewhere.
        if (std::string why = pluginfile::probeLoad(path, probeProgram(), timeLimit); !why.empty()) {
            refusals_.push_back({name, why});
            continue;
        }
        // Should the program end all the same, the next start knows which.
        std::vector<std::string> loading = kept;
        loading.push_back(id);
        writeRecord(record, loading);
        const auto loaded = [&] { writeRecord(record, kept); };

        auto library = std::make_unique<QLibrary>(QString::fromLocal8Bit(path.c_str()));
        library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!library->load()) {
            loaded();
            refusals_.push_back({name, "読み込めません (" + library->errorString().toStdString() + ")"});
            continue;
        }
        // Everything is looked up before anything is called.
        auto init = reinterpret_cast<InitFn>(library->resolve("Init"));
        auto execute = reinterpret_cast<ExecuteFn>(library->resolve("Execute"));
        auto unInit = reinterpret_cast<UnInitFn>(library->resolve("UnInit"));
        if (!init || !execute) {
            loaded();
            refusals_.push_back({name, !init ? "関数 Init がありません" : "関数 Execute がありません"});
            library->unload();
            continue;
        }
        // One byte more than the plug-in is told, so a buffer filled to the
        // end still ends in a NUL.
        char nameBuffer[kBufferSize + 1] = {};
        char commandBuffer[kBufferSize + 1] = {};
        const int answer = init(nameBuffer, commandBuffer);
        loaded();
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
