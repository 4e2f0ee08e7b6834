#pragma once
// ToolbarConf.ini: the bands of the window's cool bars, one section per cool
// bar in a fixed order, five keys per band ("0"=TlbMain, "TlbMain:Index",
// ":Width", ":Break", ":Show"). Reading follows the file as far as it makes
// sense and falls back to defaults for what does not (a value that is no
// number, a missing key); the bands a section leaves out come back at the end
// of their own window's cool bar. Bands whose name no tool bar of the window
// bears are kept, so writing the layout back loses nothing of the file.
#include <array>
#include <string>
#include <string_view>
#include <vector>

struct ToolBand {
    std::string name;  // the tool bar's component name, TlbMain
    int width = 200;
    bool rowBreak = true;  // starts a new row
    bool show = true;
};

struct CoolBarBands {
    std::string section;  // "ClbMain", "Clb_A", ...
    std::vector<ToolBand> bands;  // in band order
};

// The sections in file order.
constexpr std::array<std::string_view, 7> kCoolBarSections = {"ClbMain", "Clb_A", "Clb_A2", "Clb_B",
                                                               "Clb_B2", "Clb_C", "Clb_C2"};
// The twelve tool bars in the order the reading appends the ones left out.
constexpr std::array<std::string_view, 12> kLayoutToolBars = {
    "TlbMainMenu", "TlbMain", "TlbURL", "TlbAvi", "TlbBoard", "TlbFrmA",
    "TlbBBS", "TlbFrmB", "TlbFrmBFind", "TlbFrmC", "TlbThreadTitle", "TlbFind"};

// The section of a tool bar's own cool bar ("" for an unknown name).
std::string_view homeSectionOf(std::string_view toolBar);
// The bands of the design, for a first start.
std::vector<CoolBarBands> designToolbarLayout();

// Reads the file into the seven sections (in section order). False when the
// file does not exist: then nothing is to change.
bool readToolbarConf(const std::string& path, std::vector<CoolBarBands>& out);
// Writes the sections, replacing the file atomically; an empty section
// writes nothing. False when the file could not be written.
bool writeToolbarConf(const std::string& path, const std::vector<CoolBarBands>& layout);
