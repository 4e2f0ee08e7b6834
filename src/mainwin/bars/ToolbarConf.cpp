/*
 * Turns the layout of the cool bars into an ini file and back, and supplies the layout for a first
 * start. Reading goes through the sections in the order of kCoolBarSections, puts each band at its
 * stored index, then adds back the known tool bars that no section named, using the home table.
 * Writing clears the old sections and fills them again from the layout. The functions share only
 * constant tables; the layout itself lives with the caller.
 */
#include "mainwin/bars/ToolbarConf.h"

#include <algorithm>
#include <filesystem>

#include "platform/files/IniFile.h"

namespace {

constexpr int kMaxBandsPerSection = 20;

struct Home {
    std::string_view bar;
    std::string_view section;
};

// Each name in kLayoutToolBars needs a row here, or a bar missing from the file would find no home
// and stay out of the layout. Clb_B2 and Clb_C2 are home to none.
constexpr Home kHomes[] = {
    {"TlbMainMenu", "ClbMain"}, {"TlbAvi", "ClbMain"},   {"TlbMain", "ClbMain"},  {"TlbURL", "ClbMain"},
    {"TlbBoard", "ClbMain"},    {"TlbFrmA", "Clb_A"},    {"TlbBBS", "Clb_A2"},    {"TlbFrmB", "Clb_B"},
    {"TlbFrmBFind", "Clb_B"},   {"TlbFrmC", "Clb_C"},    {"TlbThreadTitle", "Clb_C"}, {"TlbFind", "Clb_C"},
};

}  // namespace

std::string_view homeSectionOf(std::string_view toolBar)
{
    for (const Home& h : kHomes)
        if (h.bar == toolBar)
            return h.section;
    return {};
}

std::vector<CoolBarBands> designToolbarLayout()
{
    // name, width, break
    struct Design {
        std::string_view section, bar;
        int width;
        bool rowBreak;
    };
    static constexpr Design kDesign[] = {
        {"ClbMain", "TlbMainMenu", 683, true}, {"ClbMain", "TlbAvi", 70, false},   {"ClbMain", "TlbMain", 465, true},
        {"ClbMain", "TlbURL", 288, false},     {"ClbMain", "TlbBoard", 755, true}, {"Clb_A", "TlbFrmA", 259, true},
        {"Clb_A2", "TlbBBS", 259, true},       {"Clb_B", "TlbFrmB", 427, true},    {"Clb_B", "TlbFrmBFind", 305, false},
        {"Clb_C", "TlbFrmC", 677, true},       {"Clb_C", "TlbThreadTitle", 228, true}, {"Clb_C", "TlbFind", 447, false},
    };
    std::vector<CoolBarBands> out;
    for (std::string_view s : kCoolBarSections)
        out.push_back({std::string(s), {}});
    for (const Design& d : kDesign)
        for (CoolBarBands& c : out)
            if (c.section == d.section)
                c.bands.push_back({std::string(d.bar), d.width, d.rowBreak, true});
    return out;
}

bool readToolbarConf(const std::string& path, std::vector<CoolBarBands>& out)
{
    // Emptied before the test for the file, so after a false return out holds nothing, not the
    // caller's earlier layout.
    out.clear();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return false;
    IniFile ini(path);
    std::vector<std::string> placed;
    for (std::string_view section : kCoolBarSections) {
        CoolBarBands cool{std::string(section), {}};
        std::vector<int> widths;  // in reading order
        for (int i = 0; i < kMaxBandsPerSection; ++i) {
            const std::string name = ini.readString(section, std::to_string(i), "");
            // A gap in the numbering ends the section: with "0" and "2" but no "1", only "0" is
            // read.
            if (name.empty())
                break;
            // A tool bar sits in one band only; a second mention is ignored.
            if (std::find(placed.begin(), placed.end(), name) != placed.end())
                continue;
            // The list spans all sections, so the first section to name a bar keeps it.
            placed.push_back(name);
            ToolBand band;
            band.name = name;
            band.rowBreak = ini.readBool(section, name + ":Break", true);
            band.show = ini.readBool(section, name + ":Show", true);
            widths.push_back(std::max(ini.readInteger(section, name + ":Width", 200), 0));
            // The band moves to its index among the bands read so far.
            const int index = ini.readInteger(section, name + ":Index", i);
            // The index counts only bands already in. TlbMain with index 1, read first, is clamped
            // to 0; TlbURL with index 0 then goes before it, and widths read as 465 and 288 end up
            // as TlbURL 465, TlbMain 288. Files written below give a band the same key number and
            // index, so their order stays as it was.
            const size_t at = static_cast<size_t>(std::clamp(index, 0, static_cast<int>(cool.bands.size())));
            cool.bands.insert(cool.bands.begin() + static_cast<std::ptrdiff_t>(at), band);
        }
        // The widths go to the bands in their final order, in reading order.
        for (size_t k = 0; k < cool.bands.size(); ++k)
            cool.bands[k].width = widths[k];
        out.push_back(std::move(cool));
    }
    // A bar the file left out comes back at the end of its own cool bar.
    for (std::string_view bar : kLayoutToolBars) {
        if (std::find(placed.begin(), placed.end(), bar) != placed.end())
            continue;
        const std::string_view home = homeSectionOf(bar);
        for (CoolBarBands& cool : out)
            if (cool.section == home)
                cool.bands.push_back({std::string(bar), 200, true, true});
    }
    return true;
}

bool writeToolbarConf(const std::string& path, const std::vector<CoolBarBands>& layout)
{
    // Written whole: nothing of an older layout is kept.
    IniFile ini(path);
    for (const std::string& section : ini.readSections())
        ini.eraseSection(section);
    // Going by the constant and not by layout fixes the order in the file and leaves out a section
    // whose name is not among the seven.
    for (std::string_view section : kCoolBarSections) {
        for (const CoolBarBands& cool : layout) {
            if (cool.section != section)
                continue;
            for (size_t i = 0; i < cool.bands.size(); ++i) {
                const ToolBand& b = cool.bands[i];
                ini.writeString(section, std::to_string(i), b.name);
                ini.writeInteger(section, b.name + ":Index", static_cast<int>(i));
                ini.writeInteger(section, b.name + ":Width", b.width);
                ini.writeString(section, b.name + ":Break", b.rowBreak ? "1" : "0");
                ini.writeString(section, b.name + ":Show", b.show ? "1" : "0");
            }
        }
    }
    return ini.updateFile();
}
