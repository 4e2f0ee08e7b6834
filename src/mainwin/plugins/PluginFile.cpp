#include "mainwin/plugins/PluginFile.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>

namespace pluginfile {

namespace {

// The machine, and its relocation that adds the load address to the addend.
#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
constexpr uint32_t kRelative = R_X86_64_RELATIVE;
constexpr uint32_t kJumpSlot = R_X86_64_JUMP_SLOT;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
constexpr uint32_t kRelative = R_AARCH64_RELATIVE;
constexpr uint32_t kJumpSlot = R_AARCH64_JUMP_SLOT;
#elif defined(__powerpc64__)
constexpr uint16_t kMachine = EM_PPC64;
constexpr uint32_t kRelative = R_PPC64_RELATIVE;
constexpr uint32_t kJumpSlot = 0;  // its lazy calls go elsewhere first
#elif defined(__riscv) && __riscv_xlen == 64
constexpr uint16_t kMachine = EM_RISCV;
constexpr uint32_t kRelative = R_RISCV_RELATIVE;
constexpr uint32_t kJumpSlot = 0;  // its lazy calls go elsewhere first
#elif defined(__s390x__)
constexpr uint16_t kMachine = EM_S390;
constexpr uint32_t kRelative = R_390_RELATIVE;
constexpr uint32_t kJumpSlot = 0;  // its lazy calls go elsewhere first
#else
#error "the plug-in host knows no ELF machine number for this processor"
#endif
static_assert(sizeof(void*) == 8, "the plug-in host reads 64-bit libraries only");

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kData = ELFDATA2LSB;
#else
constexpr unsigned char kData = ELFDATA2MSB;
#endif

// Bounds no sound library comes near; past them a header is taken as broken
// rather than read at length.
constexpr unsigned kMaxProgramHeaders = 1024;
constexpr uint64_t kMaxDynamicSize = 64 * 1024;
constexpr uint64_t kMaxSpan = uint64_t(4) << 30;      // from the first loaded byte to the last
constexpr uint64_t kMaxAddress = uint64_t(1) << 47;   // user addresses of every 64-bit machine
constexpr size_t kMaxName = 4096;
constexpr uint64_t kMaxChain = 1u << 22;              // steps along one hash chain
constexpr int kMaxDepth = 16;                         // dependencies of dependencies

const char* const kUnreadable = "共有ライブラリとして読めません";

std::string unreadable(const char* why)
{
    return std::string(kUnreadable) + " (" + why + ")";
}

const char* machineName(uint16_t machine)
{
    switch (machine) {
    case EM_X86_64: return "x86-64";
    case EM_386: return "x86";
    case EM_AARCH64: return "AArch64";
    case EM_ARM: return "ARM";
    case EM_PPC64: return "PowerPC64";
    case EM_PPC: return "PowerPC";
    case EM_RISCV: return "RISC-V";
    case EM_S390: return "s390";
    case EM_MIPS: return "MIPS";
    case EM_SPARCV9: return "SPARC V9";
    case EM_LOONGARCH: return "LoongArch";
    default: return nullptr;
    }
}

std::string machineText(uint16_t machine)
{
    const char* name = machineName(machine);
    return name ? std::string(name) : "番号 " + std::to_string(machine);
}

bool addOverflows(uint64_t a, uint64_t b, uint64_t& sum)
{
    return __builtin_add_overflow(a, b, &sum);
}

struct Load {
    uint64_t vaddr, memsz, offset, filesz;
    uint32_t flags;
};

// Dynamic tags the host reads; an absent tag is nullopt.
struct Dynamic {
    std::optional<uint64_t> strtab, strsz, symtab, syment, hash, gnuHash, versym;
    std::optional<uint64_t> verdef, verneed;
    std::optional<uint64_t> rpath, runpath;
    std::vector<uint64_t> needed;  // DT_NEEDED, and the filters the loader also opens
    struct Table {
        uint64_t at = 0, size = 0;
        bool hasAt = false, hasSize = false;
    } rela, rel, jmprel, relr, initArray, finiArray, preinitArray;
    std::optional<uint64_t> relaent, relrent, init, fini;
    bool textrel = false;  // relocations may write to segments not writable
    std::optional<uint64_t> pltrel, pltgot, relacount;
};

// One file, read with pread at the places the loader would look at.
class Image {
public:
    ~Image()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // Empty when the file is a sound shared object of this machine whose
    // dynamic section and the tables it names lie within the file.
    std::string open(const std::string& path)
    {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd_ < 0)
            return std::string("開けません (") + std::strerror(errno) + ")";
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
            return "通常のファイルではありません";
        size_ = uint64_t(st.st_size);
        if (std::string why = readHeader(); !why.empty())
            return why;
        if (std::string why = readSegments(); !why.empty())
            return why;
        if (std::string why = readDynamic(); !why.empty())
            return why;
        return checkTables();
    }

    // Looks name up the way a plain-name symbol lookup of the loader does
    // (hash table, then symbol versions). Empty when it finds a function.
    std::string findFunction(const std::string& name) const;

    // The file's RPATH and RUNPATH texts and the dependencies it names.
    std::optional<std::string> rpath() const { return dyn_.rpath ? string(*dyn_.rpath) : std::nullopt; }
    std::optional<std::string> runpath() const { return dyn_.runpath ? string(*dyn_.runpath) : std::nullopt; }
    std::vector<std::string> needed() const
    {
        std::vector<std::string> names;
        for (uint64_t at : dyn_.needed)
            if (auto name = string(at))
                names.push_back(*name);
        return names;
    }

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    Elf64_Ehdr header_ {};
    std::vector<Load> loads_;
    std::optional<Elf64_Phdr> dynamic_;
    std::vector<Elf64_Phdr> inMemoryHeaders_;  // read by the loader where the segments put them
    Dynamic dyn_;
    std::vector<uint32_t> relocatedSymbols_;   // symbol numbers relocations name
    // Slots of the constructor and destructor tables and the value a
    // relocation puts there (nullopt: one from another library's symbol).
    std::vector<std::pair<uint64_t, std::optional<uint64_t>>> slots_;
    uint64_t strtabAt_ = 0;   // file offsets of the string and symbol tables
    uint64_t symtabAt_ = 0;
    uint64_t symbolCount_ = 0;

    bool read(uint64_t offset, void* to, uint64_t size) const
    {
        uint64_t end = 0;
        if (addOverflows(offset, size, end) || end > size_)
            return false;
        auto* p = static_cast<char*>(to);
        while (size > 0) {
            const ssize_t got = ::pread(fd_, p, size, off_t(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            p += got;
            offset += uint64_t(got);
            size -= uint64_t(got);
        }
        return true;
    }

    // The file offset of size bytes at address vaddr, when they lie wholly
    // in the part of a loaded segment that comes from the file.
    std::optional<uint64_t> fileOffset(uint64_t vaddr, uint64_t size) const
    {
        uint64_t end = 0;
        if (addOverflows(vaddr, size, end))
            return std::nullopt;
        for (const Load& l : loads_)
            if (vaddr >= l.vaddr && end <= l.vaddr + l.filesz)
                return l.offset + (vaddr - l.vaddr);
        return std::nullopt;
    }
    bool inMemory(uint64_t vaddr, uint64_t size, uint32_t needFlags = 0) const
    {
        uint64_t end = 0;
        if (addOverflows(vaddr, size, end))
            return false;
        for (const Load& l : loads_)
            if (vaddr >= l.vaddr && end <= l.vaddr + l.memsz && (l.flags & needFlags) == needFlags)
                return true;
        return false;
    }
    template <typename T>
    bool readAt(uint64_t vaddr, T& value) const
    {
        const auto at = fileOffset(vaddr, sizeof value);
        return at && read(*at, &value, sizeof value);
    }

    // A NUL-terminated string of the dynamic string table.
    std::optional<std::string> string(uint64_t index) const
    {
        if (index >= *dyn_.strsz)
            return std::nullopt;
        const uint64_t n = std::min<uint64_t>(*dyn_.strsz - index, kMaxName);
        std::string text(n, '\0');
        if (!read(strtabAt_ + index, text.data(), n))
            return std::nullopt;
        const size_t end = text.find('\0');
        if (end == std::string::npos)
            return std::nullopt;
        text.resize(end);
        return text;
    }

    std::string readHeader()
    {
        unsigned char ident[EI_NIDENT] = {};
        if (!read(0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
            return unreadable("ELF 形式のファイルではありません");
        if (ident[EI_CLASS] == ELFCLASS32)
            return "32 ビット用のライブラリです (このプログラムは 64 ビットです)";
        if (ident[EI_CLASS] != ELFCLASS64)
            return unreadable("ELF の種類が不明です");
        if (ident[EI_DATA] != kData)
            return "バイト順の違うマシン用のライブラリです";
        if (!read(0, &header_, sizeof header_))
            return unreadable("ファイルが短すぎます");
        if (header_.e_machine != kMachine)
            return "別の種類のマシン用のライブラリです (" + machineText(header_.e_machine) + " 用。このプログラムは " +
                   machineText(kMachine) + ")";
        if (ident[EI_VERSION] != EV_CURRENT || header_.e_version != EV_CURRENT)
            return unreadable("ELF の版が不明です");
        if (ident[EI_OSABI] != ELFOSABI_SYSV && ident[EI_OSABI] != ELFOSABI_GNU)
            return "別の OS 用のライブラリです";
        if (header_.e_type != ET_DYN)
            return "共有ライブラリではありません (実行ファイルやオブジェクトファイルです)";
        if (header_.e_phentsize != sizeof(Elf64_Phdr) || header_.e_phnum == 0 ||
            header_.e_phnum > kMaxProgramHeaders)
            return unreadable("プログラムヘッダーが壊れています");
        return {};
    }

    std::string readSegments()
    {
        std::vector<Elf64_Phdr> headers(header_.e_phnum);
        if (!read(header_.e_phoff, headers.data(), headers.size() * sizeof(Elf64_Phdr)))
            return unreadable("プログラムヘッダーがファイルの終わりより先にあります");
        const uint64_t page = uint64_t(::sysconf(_SC_PAGESIZE));
        for (const Elf64_Phdr& h : headers) {
            if (h.p_type == PT_DYNAMIC) {
                if (dynamic_)
                    return unreadable("動的セクションが二つあります");
                dynamic_ = h;
            }
            if (h.p_type == PT_GNU_RELRO || h.p_type == PT_TLS || h.p_type == PT_NOTE || h.p_type == PT_GNU_PROPERTY ||
                h.p_type == PT_PHDR || h.p_type == PT_GNU_EH_FRAME)
                inMemoryHeaders_.push_back(h);
            if (h.p_type != PT_LOAD)
                continue;
            uint64_t fileEnd = 0, memEnd = 0;
            // A segment that runs past the file's end is mapped all the same,
            // and the loader's first touch of its missing pages kills the
            // program (SIGBUS): such a file must never reach the loader.
            if (addOverflows(h.p_offset, h.p_filesz, fileEnd) || fileEnd > size_)
                return unreadable("読み込む部分がファイルの終わりより先にあります");
            if (h.p_filesz > h.p_memsz || addOverflows(h.p_vaddr, h.p_memsz, memEnd) || memEnd > kMaxAddress)
                return unreadable("読み込む部分の大きさが不正です");
            if ((h.p_align & (h.p_align - 1)) != 0 || (h.p_vaddr - h.p_offset) % page != 0)
                return unreadable("読み込む部分の位置がページにそろっていません");
            if (!loads_.empty() && h.p_vaddr < loads_.back().vaddr + loads_.back().memsz)
                return unreadable("読み込む部分の並びが不正です");
            loads_.push_back({h.p_vaddr, h.p_memsz, h.p_offset, h.p_filesz, h.p_flags});
        }
        if (loads_.empty())
            return unreadable("読み込む部分がありません");
        if (loads_.back().vaddr + loads_.back().memsz - loads_.front().vaddr > kMaxSpan)
            return unreadable("読み込む部分が大きすぎます");
        if (!dynamic_)
            return unreadable("動的セクションがありません");
        // The loader (and later whoever walks the loaded objects' headers or
        // unwinds through them) reads the notes, the program headers, the
        // unwind table and the thread-local data's first image from memory,
        // and write-protects the RELRO range once relocated: outside the
        // file's segments that is someone else's memory.
        for (const Elf64_Phdr& h : inMemoryHeaders_) {
            const bool fromFile = h.p_type != PT_GNU_RELRO && h.p_type != PT_GNU_EH_FRAME;
            const uint64_t size = h.p_type == PT_PHDR ? uint64_t(header_.e_phnum) * sizeof(Elf64_Phdr)
                                  : fromFile             ? h.p_filesz
                                                         : h.p_memsz;
            if ((h.p_type == PT_TLS && (h.p_filesz > h.p_memsz || (h.p_align & (h.p_align - 1)) != 0)) ||
                (size > 0 && (fromFile ? !fileOffset(h.p_vaddr, size) : !inMemory(h.p_vaddr, size))))
                return unreadable("セグメントが読み込む部分の外にあります");
        }
        return {};
    }

    std::string readDynamic()
    {
        const Elf64_Phdr& d = *dynamic_;
        // The loader reads the section from memory, where the segments put it.
        const uint64_t size = d.p_filesz;
        const auto at = fileOffset(d.p_vaddr, size);
        if (size == 0 || size > kMaxDynamicSize || size % sizeof(Elf64_Dyn) != 0 || !at)
            return unreadable("動的セクションが読み込む部分の外にあるか、大きさが不正です");
        // Said to be writable, the loader writes the load address into it.
        if ((d.p_flags & PF_W) && !inMemory(d.p_vaddr, size, PF_W))
            return unreadable("動的セクションが書き込めない部分にあります");
        std::vector<Elf64_Dyn> entries(size / sizeof(Elf64_Dyn));
        if (!read(*at, entries.data(), size))
            return unreadable("動的セクションがファイルの終わりより先にあります");
        bool ended = false;
        for (const Elf64_Dyn& e : entries) {
            const uint64_t v = e.d_un.d_val;
            switch (e.d_tag) {
            case DT_NULL: ended = true; break;
            case DT_STRTAB: dyn_.strtab = v; break;
            case DT_STRSZ: dyn_.strsz = v; break;
            case DT_SYMTAB: dyn_.symtab = v; break;
            case DT_SYMENT: dyn_.syment = v; break;
            case DT_HASH: dyn_.hash = v; break;
            case DT_GNU_HASH: dyn_.gnuHash = v; break;
            case DT_VERSYM: dyn_.versym = v; break;
            case DT_VERDEF: dyn_.verdef = v; break;
            case DT_VERNEED: dyn_.verneed = v; break;
            case DT_RPATH: dyn_.rpath = v; break;
            case DT_RUNPATH: dyn_.runpath = v; break;
            case DT_NEEDED:
            case DT_AUXILIARY:
            case DT_FILTER: dyn_.needed.push_back(v); break;
            case DT_RELA: dyn_.rela.at = v, dyn_.rela.hasAt = true; break;
            case DT_RELASZ: dyn_.rela.size = v, dyn_.rela.hasSize = true; break;
            case DT_RELAENT: dyn_.relaent = v; break;
            case DT_REL: dyn_.rel.at = v, dyn_.rel.hasAt = true; break;
            case DT_RELSZ: dyn_.rel.size = v, dyn_.rel.hasSize = true; break;
            case DT_JMPREL: dyn_.jmprel.at = v, dyn_.jmprel.hasAt = true; break;
            case DT_PLTRELSZ: dyn_.jmprel.size = v, dyn_.jmprel.hasSize = true; break;
            case DT_RELR: dyn_.relr.at = v, dyn_.relr.hasAt = true; break;
            case DT_RELRSZ: dyn_.relr.size = v, dyn_.relr.hasSize = true; break;
            case DT_RELRENT: dyn_.relrent = v; break;
            case DT_INIT_ARRAY: dyn_.initArray.at = v, dyn_.initArray.hasAt = true; break;
            case DT_INIT_ARRAYSZ: dyn_.initArray.size = v, dyn_.initArray.hasSize = true; break;
            case DT_FINI_ARRAY: dyn_.finiArray.at = v, dyn_.finiArray.hasAt = true; break;
            case DT_FINI_ARRAYSZ: dyn_.finiArray.size = v, dyn_.finiArray.hasSize = true; break;
            case DT_PREINIT_ARRAY: dyn_.preinitArray.at = v, dyn_.preinitArray.hasAt = true; break;
            case DT_PREINIT_ARRAYSZ: dyn_.preinitArray.size = v, dyn_.preinitArray.hasSize = true; break;
            case DT_TEXTREL: dyn_.textrel = true; break;
            case DT_PLTREL: dyn_.pltrel = v; break;
            case DT_RELACOUNT: dyn_.relacount = v; break;
            case DT_PLTGOT: dyn_.pltgot = v; break;
            case DT_FLAGS:
                if (v & DF_TEXTREL)
                    dyn_.textrel = true;
                break;
            case DT_INIT: dyn_.init = v; break;
            case DT_FINI: dyn_.fini = v; break;
            default: break;
            }
            if (ended)
                break;
        }
        if (!ended)
            return unreadable("動的セクションに終わりがありません");
        return {};
    }

    // Every table the loader walks lies in the file, at a sane size.
    std::string checkTables()
    {
        if (!dyn_.strtab || !dyn_.strsz || !dyn_.symtab)
            return unreadable("文字列表かシンボル表がありません");
        if (dyn_.syment && *dyn_.syment != sizeof(Elf64_Sym))
            return unreadable("シンボル表の項目の大きさが不正です");
        const auto strtab = fileOffset(*dyn_.strtab, *dyn_.strsz);
        if (!strtab || *dyn_.strsz == 0)
            return unreadable("文字列表がファイルの外にあります");
        strtabAt_ = *strtab;
        if (std::string why = countSymbols(); !why.empty())
            return why;
        struct Sized {
            const Dynamic::Table& table;
            std::optional<uint64_t> entry;
            uint64_t wanted;
            const char* what;
        };
        const Sized tables[] = {
            {dyn_.rela, dyn_.relaent, sizeof(Elf64_Rela), "再配置表"},
            {dyn_.jmprel, std::nullopt, 0, "再配置表"},
            {dyn_.relr, dyn_.relrent, sizeof(Elf64_Relr), "再配置表"},
            {dyn_.initArray, std::nullopt, 0, "初期化関数の表"},
            {dyn_.finiArray, std::nullopt, 0, "終了関数の表"},
            {dyn_.preinitArray, std::nullopt, 0, "初期化関数の表"},
        };
        // The loader asserts these (a failed one ends the program) or
        // writes through them without a look.
        if ((dyn_.pltrel && *dyn_.pltrel != DT_RELA) || (dyn_.rela.hasAt && !dyn_.relaent) ||
            dyn_.rel.hasAt || dyn_.rel.hasSize || (dyn_.relr.hasAt && !dyn_.relrent))
            return unreadable("再配置表が壊れています");
        if (dyn_.relacount && *dyn_.relacount > dyn_.rela.size / sizeof(Elf64_Rela))
            return unreadable("再配置表が壊れています");
        if (dyn_.jmprel.hasAt && (!dyn_.pltgot || !inMemory(*dyn_.pltgot, 3 * sizeof(uint64_t), PF_W)))
            return unreadable("再配置表が壊れています");
        for (const Sized& t : tables) {
            if (!t.table.hasAt && !t.table.hasSize)
                continue;
            const std::string bad = std::string(t.what) + "が壊れています";
            if (t.table.hasAt != t.table.hasSize || (t.entry && *t.entry != t.wanted) ||
                !fileOffset(t.table.at, t.table.size))
                return unreadable(bad.c_str());
        }
        if (std::string why = checkRelocations(); !why.empty())
            return why;
        // The symbols the hash table reaches and those relocations name.
        uint64_t symSize = 0;
        if (__builtin_mul_overflow(symbolCount_, uint64_t(sizeof(Elf64_Sym)), &symSize))
            return unreadable("シンボル表が大きすぎます");
        const auto symtab = fileOffset(*dyn_.symtab, std::max<uint64_t>(symSize, sizeof(Elf64_Sym)));
        if (!symtab)
            return unreadable("シンボル表がファイルの外にあります");
        symtabAt_ = *symtab;
        // Versions defined or needed without the table that gives each
        // symbol its version would have the loader read through nothing.
        if ((dyn_.verdef || dyn_.verneed) != dyn_.versym.has_value())
            return unreadable("シンボルの版の表が壊れています");
        if (dyn_.versym && !fileOffset(*dyn_.versym, symbolCount_ * sizeof(Elf64_Half)))
            return unreadable("シンボルの版の表がファイルの外にあります");
        if (std::string why = checkVersionChains(); !why.empty())
            return why;
        if (std::string why = checkRelocatedSymbols(); !why.empty())
            return why;
        for (const auto& code : {dyn_.init, dyn_.fini})
            if (code && !inMemory(*code, 1, PF_X))
                return unreadable("初期化関数か終了関数の位置が実行できる部分の外です");
        for (uint64_t at : dyn_.needed)
            if (!string(at))
                return unreadable("依存ライブラリの名前が文字列表の外にあります");
        for (const auto& path : {dyn_.rpath, dyn_.runpath})
            if (path && !string(*path))
                return unreadable("依存ライブラリの検索先が文字列表の外にあります");
        return {};
    }

    // How many symbols the table holds, as far as a lookup can reach: the
    // classic hash table says so; the GNU one is walked to its last chain.
    std::string countSymbols()
    {
        if (!dyn_.gnuHash && !dyn_.hash)
            return unreadable("ハッシュ表がありません");
        if (dyn_.hash) {
            uint32_t head[2] = {};
            if (!readAt(*dyn_.hash, head) || head[0] == 0 ||
                !fileOffset(*dyn_.hash, (2 + uint64_t(head[0]) + head[1]) * 4))
                return unreadable("ハッシュ表が壊れています");
            symbolCount_ = head[1];
            // The loader follows a chain until it meets symbol 0, trusting
            // every link: each must name a symbol of the table, and no two
            // chains may meet or loop (a loop would hang every lookup).
            std::vector<uint32_t> table(uint64_t(head[0]) + head[1]);
            if (!read(*fileOffset(*dyn_.hash + 8, table.size() * 4), table.data(), table.size() * 4))
                return unreadable("ハッシュ表が壊れています");
            std::vector<bool> seen(head[1], false);
            for (uint32_t b = 0; b < head[0]; ++b)
                for (uint32_t index = table[b]; index != STN_UNDEF; index = table[head[0] + index]) {
                    if (index >= head[1] || seen[index])
                        return unreadable("ハッシュ表が壊れています");
                    seen[index] = true;
                }
        }
        if (!dyn_.gnuHash)
            return {};
        uint32_t head[4] = {};
        if (!readAt(*dyn_.gnuHash, head))
            return unreadable("ハッシュ表が壊れています");
        const uint32_t buckets = head[0], offset = head[1], bloom = head[2];
        if (buckets == 0 || bloom == 0 || (bloom & (bloom - 1)) != 0 || head[3] >= 32 ||
            !fileOffset(*dyn_.gnuHash, 16 + uint64_t(bloom) * 8 + uint64_t(buckets) * 4))
            return unreadable("ハッシュ表が壊れています");
        const uint64_t bucketsAt = *dyn_.gnuHash + 16 + uint64_t(bloom) * 8;
        std::vector<uint32_t> bucket(buckets);
        if (!read(*fileOffset(bucketsAt, uint64_t(buckets) * 4), bucket.data(), uint64_t(buckets) * 4))
            return unreadable("ハッシュ表が壊れています");
        uint64_t last = 0;
        for (uint32_t b : bucket) {
            if (b != 0 && b < offset)
                return unreadable("ハッシュ表が壊れています");
            last = std::max<uint64_t>(last, b);
        }
        uint64_t count = offset;
        if (last != 0) {
            const uint64_t chainsAt = bucketsAt + uint64_t(buckets) * 4;
            for (uint64_t i = last;; ++i) {
                uint32_t link = 0;
                if (i - last > kMaxChain || !readAt(chainsAt + (i - offset) * 4, link))
                    return unreadable("ハッシュ表が壊れています");
                if (link & 1) {
                    count = i + 1;
                    break;
                }
            }
        }
        symbolCount_ = std::max(symbolCount_, count);
        return {};
    }

    // The loader walks the version definitions and needs when it maps the
    // file, before any symbol is looked up, following each link until one
    // is zero (the counts beside them are not what it goes by).
    std::string checkVersionChains() const
    {
        const auto broken = [] { return unreadable("シンボルの版の表が壊れています"); };
        if (dyn_.verdef) {
            uint64_t at = *dyn_.verdef;
            for (uint64_t n = 0;; ++n) {
                Elf64_Verdef def {};
                Elf64_Verdaux a {};
                if (n > 0xffff || !readAt(at, def) || def.vd_version != VER_DEF_CURRENT ||
                    (def.vd_cnt > 0 && (!readAt(at + def.vd_aux, a) || !string(a.vda_name))))
                    return broken();
                if (def.vd_next == 0)
                    break;
                at += def.vd_next;
            }
        }
        if (dyn_.verneed) {
            uint64_t at = *dyn_.verneed;
            for (uint64_t n = 0;; ++n) {
                Elf64_Verneed need {};
                if (n > 0xffff || !readAt(at, need) || need.vn_version != VER_NEED_CURRENT || !string(need.vn_file))
                    return broken();
                // Versions needed of a library the file does not need: the
                // loader asserts that never happens.
                const std::vector<std::string> names = needed();
                if (std::find(names.begin(), names.end(), *string(need.vn_file)) == names.end())
                    return broken();
                uint64_t aux = at + need.vn_aux;
                for (uint64_t k = 0; need.vn_cnt > 0; ++k) {
                    Elf64_Vernaux a {};
                    if (k > 0xffff || !readAt(aux, a) || !string(a.vna_name))
                        return broken();
                    if (a.vna_next == 0)
                        break;
                    aux += a.vna_next;
                }
                if (need.vn_next == 0)
                    break;
                at += need.vn_next;
            }
        }
        return {};
    }

    // Every place a relocation writes to lies in a writable part of a
    // loaded segment (the loader does not check); the symbols they name
    // count as the table's and are checked once it is known; what they put
    // in the constructor and destructor tables is kept.
    std::string checkRelocations()
    {
        const auto bad = [] { return unreadable("再配置表が壊れています"); };
        const uint32_t writable = dyn_.textrel ? 0 : PF_W;
        std::vector<std::pair<uint64_t, uint64_t>> arrays;  // [from, to) of the tables
        for (const Dynamic::Table* t : {&dyn_.initArray, &dyn_.finiArray, &dyn_.preinitArray})
            if (t->hasAt) {
                if (t->size % 8 != 0 || t->size > kMaxDynamicSize)
                    return unreadable("初期化関数の表が壊れています");
                arrays.push_back({t->at, t->at + t->size});
                for (uint64_t slot = t->at; slot < t->at + t->size; slot += 8)
                    slots_.push_back({slot, std::nullopt});
            }
        std::sort(slots_.begin(), slots_.end());
        std::vector<bool> set(slots_.size(), false);
        const auto note = [&](uint64_t where, std::optional<uint64_t> value) {
            for (const auto& [from, to] : arrays)
                if (where >= from && where < to) {
                    const auto it = std::lower_bound(slots_.begin(), slots_.end(),
                                                     std::pair<uint64_t, std::optional<uint64_t>>{where, std::nullopt});
                    if (it != slots_.end() && it->first == where) {
                        it->second = value;
                        set[size_t(it - slots_.begin())] = true;
                    }
                }
        };
        constexpr uint64_t kChunk = 4096;
        for (const Dynamic::Table* t : {&dyn_.rela, &dyn_.jmprel}) {
            if (!t->hasAt)
                continue;
            if (t->size % sizeof(Elf64_Rela) != 0)
                return bad();
            const uint64_t at = *fileOffset(t->at, t->size);
            std::vector<Elf64_Rela> chunk;
            for (uint64_t done = 0; done < t->size / sizeof(Elf64_Rela); done += chunk.size()) {
                chunk.resize(std::min(kChunk, t->size / sizeof(Elf64_Rela) - done));
                if (!read(at + done * sizeof(Elf64_Rela), chunk.data(), chunk.size() * sizeof(Elf64_Rela)))
                    return bad();
                for (size_t k = 0; k < chunk.size(); ++k) {
                    const Elf64_Rela& r = chunk[k];
                    // The loader takes the first DT_RELACOUNT ones as relative
                    // without a look (asserting so).
                    if (t == &dyn_.rela && done + k < dyn_.relacount.value_or(0) &&
                        ELF64_R_TYPE(r.r_info) != kRelative)
                        return bad();
                    if (ELF64_R_TYPE(r.r_info) == 0)
                        continue;  // no relocation at all
                    // Until its first call binds it, a lazily bound call
                    // jumps to what the file holds there, moved with the
                    // load address: that must be code.
                    uint64_t first = 0;
                    if (kJumpSlot != 0 && t == &dyn_.jmprel && ELF64_R_TYPE(r.r_info) == kJumpSlot &&
                        (!readAt(r.r_offset, first) || !inMemory(first, 1, PF_X)))
                        return bad();
                    if (!inMemory(r.r_offset, sizeof(uint64_t), writable))
                        return bad();
                    const uint32_t sym = ELF64_R_SYM(r.r_info);
                    if (sym != 0)
                        relocatedSymbols_.push_back(sym);
                    symbolCount_ = std::max<uint64_t>(symbolCount_, uint64_t(sym) + 1);
                    if (!arrays.empty())
                        note(r.r_offset, ELF64_R_TYPE(r.r_info) == kRelative && sym == 0
                                             ? std::optional<uint64_t>(uint64_t(r.r_addend))
                                             : std::nullopt);
                }
            }
        }
        if (dyn_.relr.hasAt) {
            if (dyn_.relr.size % sizeof(Elf64_Relr) != 0)
                return bad();
            const uint64_t at = *fileOffset(dyn_.relr.at, dyn_.relr.size);
            std::vector<Elf64_Relr> chunk;
            uint64_t base = 0;
            const auto relative = [&](uint64_t where) {
                if (!inMemory(where, 8, writable))
                    return false;
                if (!arrays.empty()) {
                    // The value is the one in the file, moved with the load address.
                    uint64_t value = 0;
                    note(where, readAt(where, value) ? std::optional<uint64_t>(value) : std::optional<uint64_t>(0));
                }
                return true;
            };
            for (uint64_t done = 0; done < dyn_.relr.size / sizeof(Elf64_Relr); done += chunk.size()) {
                chunk.resize(std::min(kChunk, dyn_.relr.size / sizeof(Elf64_Relr) - done));
                if (!read(at + done * sizeof(Elf64_Relr), chunk.data(), chunk.size() * sizeof(Elf64_Relr)))
                    return bad();
                for (Elf64_Relr word : chunk) {
                    if ((word & 1) == 0) {
                        if (!relative(word))
                            return bad();
                        base = word + 8;
                        continue;
                    }
                    for (unsigned bit = 1; bit < 64; ++bit)
                        if (((word >> bit) & 1) && !relative(base + (bit - 1) * 8))
                            return bad();
                    base += 63 * 8;
                }
            }
        }
        // The loader calls every slot: each must be set by a relocation, to
        // a place in code when the value is the library's own.
        for (size_t k = 0; k < slots_.size(); ++k)
            if (!set[k] || (slots_[k].second && !inMemory(*slots_[k].second, 1, PF_X)))
                return unreadable("初期化関数か終了関数の位置が実行できる部分の外です");
        std::sort(relocatedSymbols_.begin(), relocatedSymbols_.end());
        relocatedSymbols_.erase(std::unique(relocatedSymbols_.begin(), relocatedSymbols_.end()),
                                relocatedSymbols_.end());
        return {};
    }

    // The symbols relocations name are looked up by the loader: their names
    // lie in the string table, their versions among those the file knows.
    std::string checkRelocatedSymbols() const
    {
        uint64_t versions = 0;  // the highest version number the file defines or needs, plus one
        if (usesVersions()) {
            for (uint64_t at = dyn_.verdef.value_or(0), n = 0; dyn_.verdef && n <= 0xffff; ++n) {
                Elf64_Verdef def {};
                readAt(at, def);
                versions = std::max<uint64_t>(versions, (def.vd_ndx & 0x7fff) + 1u);
                if (def.vd_next == 0)
                    break;
                at += def.vd_next;
            }
            for (uint64_t at = dyn_.verneed.value_or(0), n = 0; dyn_.verneed && n <= 0xffff; ++n) {
                Elf64_Verneed need {};
                readAt(at, need);
                uint64_t aux = at + need.vn_aux;
                for (uint64_t k = 0; need.vn_cnt > 0 && k <= 0xffff; ++k) {
                    Elf64_Vernaux a {};
                    readAt(aux, a);
                    versions = std::max<uint64_t>(versions, (a.vna_other & 0x7fff) + 1u);
                    if (a.vna_next == 0)
                        break;
                    aux += a.vna_next;
                }
                if (need.vn_next == 0)
                    break;
                at += need.vn_next;
            }
        }
        // Without a version above the base, the loader keeps no list of
        // them, yet still looks each relocated symbol's version up.
        if (usesVersions() && versions < 2)
            return unreadable("シンボルの版の表が壊れています");
        for (uint32_t index : relocatedSymbols_) {
            const auto sym = symbol(index);
            if (!sym || sym->st_name >= *dyn_.strsz || (usesVersions() && (versionOf(index) & 0x7fff) >= versions))
                return unreadable("再配置するシンボルが壊れています");
        }
        return {};
    }

    std::optional<Elf64_Sym> symbol(uint64_t index) const
    {
        Elf64_Sym sym {};
        if (index >= symbolCount_ || !read(symtabAt_ + index * sizeof sym, &sym, sizeof sym))
            return std::nullopt;
        return sym;
    }
    uint16_t versionOf(uint64_t index) const
    {
        Elf64_Half v = 0;
        readAt(*dyn_.versym + index * sizeof v, v);
        return v;
    }
    // The loader heeds the version table only when the file defines or
    // needs versions.
    bool usesVersions() const
    {
        return dyn_.versym && (dyn_.verdef || dyn_.verneed);
    }
    std::string versionName(uint16_t index) const
    {
        if (!dyn_.verdef)
            return {};
        uint64_t at = *dyn_.verdef;
        for (uint64_t n = 0; n <= 0xffff; ++n) {
            Elf64_Verdef def {};
            if (!readAt(at, def))
                return {};
            Elf64_Verdaux a {};
            if (def.vd_ndx == index && def.vd_cnt > 0 && readAt(at + def.vd_aux, a))
                return string(a.vda_name).value_or(std::string());
            if (def.vd_next == 0)
                return {};
            at += def.vd_next;
        }
        return {};
    }
};

uint32_t gnuHash(std::string_view name)
{
    uint32_t h = 5381;
    for (unsigned char c : name)
        h = h * 33 + c;
    return h;
}

uint32_t sysvHash(std::string_view name)
{
    uint32_t h = 0;
    for (unsigned char c : name) {
        h = (h << 4) + c;
        const uint32_t g = h & 0xf0000000u;
        h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

std::string Image::findFunction(const std::string& name) const
{
    // Candidates in the order the lookup meets them.
    std::vector<uint64_t> candidates;
    if (dyn_.gnuHash) {
        uint32_t head[4] = {};
        readAt(*dyn_.gnuHash, head);
        const uint32_t buckets = head[0], offset = head[1], bloom = head[2], shift = head[3];
        const uint32_t h = gnuHash(name);
        uint64_t word = 0;
        readAt(*dyn_.gnuHash + 16 + uint64_t((h / 64) & (bloom - 1)) * 8, word);
        if (((word >> (h % 64)) & (word >> ((h >> shift) % 64)) & 1) != 0) {
            const uint64_t bucketsAt = *dyn_.gnuHash + 16 + uint64_t(bloom) * 8;
            uint32_t first = 0;
            readAt(bucketsAt + uint64_t(h % buckets) * 4, first);
            if (first != 0) {
                const uint64_t chainsAt = bucketsAt + uint64_t(buckets) * 4;
                for (uint64_t i = first; i < symbolCount_; ++i) {
                    uint32_t link = 0;
                    readAt(chainsAt + (i - offset) * 4, link);
                    if (((link ^ h) >> 1) == 0)
                        candidates.push_back(i);
                    if (link & 1)
                        break;
                }
            }
        }
    } else {
        uint32_t head[2] = {};
        readAt(*dyn_.hash, head);
        uint32_t index = 0;
        readAt(*dyn_.hash + 8 + uint64_t(sysvHash(name) % head[0]) * 4, index);
        for (uint64_t steps = 0; index != STN_UNDEF && index < head[1] && steps < head[1]; ++steps) {
            candidates.push_back(index);
            readAt(*dyn_.hash + 8 + (uint64_t(head[0]) + index) * 4, index);
        }
    }

    // A plain name finds a symbol without a version (or of the base
    // version), else the one version of it that is not hidden; a name that
    // exists only as a hidden version ("Init@V1") is not found at all.
    std::optional<Elf64_Sym> found;
    std::optional<Elf64_Sym> versioned;
    int versions = 0;
    std::string hiddenVersion;
    constexpr unsigned kAllowed = (1u << STT_NOTYPE) | (1u << STT_OBJECT) | (1u << STT_FUNC) | (1u << STT_COMMON) |
                                  (1u << STT_TLS) | (1u << STT_GNU_IFUNC);
    for (uint64_t index : candidates) {
        const auto sym = symbol(index);
        if (!sym)
            continue;
        const unsigned type = ELF64_ST_TYPE(sym->st_info);
        if ((sym->st_value == 0 && sym->st_shndx != SHN_ABS && type != STT_TLS) ||
            ((1u << type) & kAllowed) == 0 || string(sym->st_name) != name)
            continue;
        if (usesVersions()) {
            const uint16_t v = versionOf(index);
            if ((v & 0x7fff) >= 2) {
                if ((v & 0x8000) == 0) {
                    if (versions++ == 0)
                        versioned = sym;
                } else if (hiddenVersion.empty()) {
                    hiddenVersion = versionName(v & 0x7fff);
                    if (hiddenVersion.empty())
                        hiddenVersion = "?";
                }
                continue;
            }
        }
        found = sym;
        break;
    }
    if (!found && versions == 1)
        found = versioned;
    if (!found) {
        if (!hiddenVersion.empty())
            return "関数 " + name + " は版の付いた名前 (" + name + "@" + hiddenVersion +
                   ") でしか公開されておらず、名前だけでは呼び出せません";
        return "関数 " + name + " がありません";
    }
    const unsigned bind = ELF64_ST_BIND(found->st_info);
    if ((bind != STB_GLOBAL && bind != STB_WEAK) || ELF64_ST_TYPE(found->st_info) != STT_FUNC ||
        found->st_shndx == SHN_UNDEF)
        return "関数 " + name + " がありません";
    if (!inMemory(found->st_value, 1, PF_X))
        return "関数 " + name + " の位置が実行できる部分の外です";
    return {};
}

std::string parentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd))
        return path;
    return std::string(cwd) + "/" + path;
}

// entry with $ORIGIN (the folder of the file that names it) put in; the
// reason when it holds another $ name, whose value the loader alone knows.
std::string expandOrigin(const std::string& entry, const std::string& origin, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < entry.size();) {
        if (entry[i] != '$') {
            out += entry[i++];
            continue;
        }
        size_t length = 0;
        if (entry.compare(i, 7, "$ORIGIN") == 0 && (i + 7 == entry.size() || entry[i + 7] == '/'))
            length = 7;
        else if (entry.compare(i, 9, "${ORIGIN}") == 0)
            length = 9;
        if (length == 0)
            return "\"" + entry + "\" に前もって確かめられない名前 ($ORIGIN 以外の $) があります";
        out += origin;
        i += length;
    }
    return {};
}

// The folders of an RPATH or RUNPATH text, $ORIGIN put in; the reason when
// one of them cannot be told before the loader would search it.
std::string expandSearchPath(const std::string& text, const std::string& origin, std::vector<std::string>& folders)
{
    size_t from = 0;
    while (true) {
        const size_t colon = text.find(':', from);
        const std::string entry = text.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        std::string folder;
        if (std::string why = expandOrigin(entry, origin, folder); !why.empty())
            return "依存ライブラリの検索先 " + why;
        // An empty or relative folder is looked for from wherever the
        // program was started, which nothing here controls.
        if (folder.empty() || folder[0] != '/')
            return "依存ライブラリの検索先 \"" + entry + "\" が相対パスです (起動したフォルダによって変わります)";
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        folders.push_back(folder);
        if (colon == std::string::npos)
            return {};
        from = colon + 1;
    }
}

struct Walk {
    std::set<std::string> seen;
};

// The dependencies of the library at path that the loader would take from
// the folders of its RPATH or RUNPATH (or from a path it names): each such
// folder and library must pass the owner checks and be a sound library, and
// so, in turn, must theirs. inherited holds the RPATH folders of the objects
// that led here, which the loader also searches for a file without a RUNPATH.
std::string checkDependencies(const Image& image, const std::string& path, std::vector<std::string> inherited,
                              int depth, Walk& walk)
{
    const std::string origin = parentOf(absolute(path));
    std::vector<std::string> rpath, runpath;
    if (auto text = image.rpath())
        if (std::string why = expandSearchPath(*text, origin, rpath); !why.empty())
            return why;
    if (auto text = image.runpath())
        if (std::string why = expandSearchPath(*text, origin, runpath); !why.empty())
            return why;
    for (const auto* list : {&rpath, &runpath})
        for (const std::string& folder : *list)
            if (std::string why = checkOwnedEntry(folder, true, true); !why.empty())
                return "依存ライブラリの検索先 " + folder + ": " + why;

    // The order the loader searches in: RPATH (ignored beside a RUNPATH),
    // the RPATHs of the objects that led here, then the RUNPATH.
    std::vector<std::string> order;
    if (!image.runpath()) {
        order = rpath;
        order.insert(order.end(), inherited.begin(), inherited.end());
        inherited.insert(inherited.end(), rpath.begin(), rpath.end());
    } else {
        inherited.clear();
    }
    order.insert(order.end(), runpath.begin(), runpath.end());

    for (const std::string& needed : image.needed()) {
        std::string name;
        if (std::string why = expandOrigin(needed, origin, name); !why.empty())
            return "依存ライブラリ " + why;
        std::string library;
        if (name.find('/') != std::string::npos) {
            if (name[0] != '/')
                return "依存ライブラリ \"" + needed + "\" が相対パスです (起動したフォルダによって変わります)";
            library = name;
            if (std::string why = checkOwnedEntry(parentOf(name), true, true); !why.empty())
                return "依存ライブラリのフォルダ " + parentOf(name) + ": " + why;
        } else {
            for (const std::string& folder : order) {
                struct stat st {};
                if (::lstat((folder + "/" + name).c_str(), &st) == 0) {
                    library = folder + "/" + name;
                    break;
                }
            }
        }
        if (library.empty())
            continue;  // from the system's own search paths: not looked at
        if (std::string why = checkOwnedEntry(library, false, true); !why.empty())
            return "依存ライブラリ " + library + ": " + why;
        if (!walk.seen.insert(library).second)
            continue;
        if (depth >= kMaxDepth)
            return "依存ライブラリが深く連なりすぎています";
        Image dependency;
        if (std::string why = dependency.open(library); !why.empty())
            return "依存ライブラリ " + library + ": " + why;
        if (std::string why = checkDependencies(dependency, library, inherited, depth + 1, walk); !why.empty())
            return why;
    }
    return {};
}

}  // namespace

std::string checkOwnedEntry(const std::string& path, bool folder, bool rootToo)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "見つかりません";
    if (S_ISLNK(st.st_mode))
        return "シンボリックリンクです";
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return folder ? "フォルダではありません" : "通常のファイルではありません";
    if (st.st_uid != ::getuid() && !(rootToo && st.st_uid == 0))
        return "持ち主がこのユーザーではありません";
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return "他のユーザーから書き込めます";
    return {};
}

std::string check(const std::string& path, const std::vector<std::string>& functions)
{
    Image image;
    if (std::string why = image.open(path); !why.empty())
        return why;
    for (const std::string& name : functions)
        if (std::string why = image.findFunction(name); !why.empty())
            return why;
    Walk walk;
    walk.seen.insert(path);
    return checkDependencies(image, path, {}, 0, walk);
}

}  // namespace pluginfile
