#include "mainwin/plugins/PluginHost.h"

#include <QLibrary>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <elf.h>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/TextHelpers.h"

namespace {

bool endsWithSo(const std::string& name)
{
    return name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0;
}

// Owner and write bits of an entry, never following a link.
std::string checkEntry(const std::string& path, bool folder)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "見つかりません";
    if (S_ISLNK(st.st_mode))
        return "シンボリックリンクです";
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return folder ? "フォルダではありません" : "通常のファイルではありません";
    if (st.st_uid != ::getuid())
        return "持ち主がこのユーザーではありません";
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return "他のユーザーから書き込めます";
    return {};
}

// The functions a shared object exports, read from the file itself, so that a
// library without the calls the host needs is refused before any of its code
// (its constructors included) can run. Empty when the file is no 64-bit ELF
// shared object of this machine or cannot be read whole.
std::set<std::string> exportedFunctions(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Elf64_Ehdr header {};
    if (file.size() < sizeof header)
        return {};
    std::memcpy(&header, file.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_type != ET_DYN || header.e_shentsize != sizeof(Elf64_Shdr))
        return {};
    const auto inside = [&](uint64_t offset, uint64_t size) {
        return offset <= file.size() && size <= file.size() - offset;
    };
    if (!inside(header.e_shoff, uint64_t(header.e_shnum) * sizeof(Elf64_Shdr)))
        return {};
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    std::memcpy(sections.data(), file.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
    std::set<std::string> names;
    for (const Elf64_Shdr& symbols : sections) {
        if (symbols.sh_type != SHT_DYNSYM || symbols.sh_entsize != sizeof(Elf64_Sym) ||
            symbols.sh_link >= sections.size() || !inside(symbols.sh_offset, symbols.sh_size))
            continue;
        const Elf64_Shdr& strings = sections[symbols.sh_link];
        if (!inside(strings.sh_offset, strings.sh_size))
            continue;
        const std::string_view table(file.data() + strings.sh_offset, strings.sh_size);
        for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= symbols.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym sym {};
            std::memcpy(&sym, file.data() + symbols.sh_offset + at, sizeof sym);
            const unsigned bind = ELF64_ST_BIND(sym.st_info);
            if (sym.st_shndx == SHN_UNDEF || ELF64_ST_TYPE(sym.st_info) != STT_FUNC ||
                (bind != STB_GLOBAL && bind != STB_WEAK) || sym.st_name >= table.size())
                continue;
            const std::string_view rest = table.substr(sym.st_name);
            names.emplace(rest.substr(0, rest.find('\0')));
        }
    }
    return names;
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
    return checkEntry(path, true);
}

std::string PluginHost::checkFile(const std::string& path)
{
    return checkEntry(path, false);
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
        // The exports are checked in the file first: nothing of a refused
        // library runs, not even its constructors.
        const std::set<std::string> exports = exportedFunctions(path);
        if (exports.empty()) {
            refusals_.push_back({name, "共有ライブラリとして読めません"});
            continue;
        }
        if (!exports.count("Init") || !exports.count("Execute")) {
            refusals_.push_back({name, !exports.count("Init") ? "関数 Init がありません" : "関数 Execute がありません"});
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
