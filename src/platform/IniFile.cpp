/*
 * Keeps a path and one empty section, and answers reads with the caller's default. Lookups find
 * nothing, lists come back empty, writes and deletions change nothing, and updateFile reports
 * false.
 */
#include "platform/IniFile.h"

// The list starts with one value-initialised section, so it already has an entry once the object
// is made.
IniFile::IniFile(std::string path) : path_(std::move(path)) { sections_.push_back({}); }
IniFile::Section* IniFile::findSection(std::string_view) { return nullptr; }
const IniFile::Section* IniFile::findSection(std::string_view) const { return nullptr; }
const IniFile::Line* IniFile::findKey(std::string_view, std::string_view) const { return nullptr; }
// The default arrives as a view; the result is a copy of its own, so it outlives the caller's
// text.
std::string IniFile::readString(std::string_view, std::string_view, std::string_view def) const { return std::string(def); }
int IniFile::readInteger(std::string_view, std::string_view, int def) const { return def; }
bool IniFile::readBool(std::string_view, std::string_view, bool def) const { return def; }
double IniFile::readFloat(std::string_view, std::string_view, double def) const { return def; }
void IniFile::writeString(std::string_view, std::string_view, std::string_view) {}
void IniFile::writeInteger(std::string_view, std::string_view, int) {}
void IniFile::writeBool(std::string_view, std::string_view, bool) {}
void IniFile::writeFloat(std::string_view, std::string_view, double) {}
bool IniFile::sectionExists(std::string_view) const { return false; }
bool IniFile::valueExists(std::string_view, std::string_view) const { return false; }
std::vector<std::string> IniFile::readSections() const { return {}; }
std::vector<std::string> IniFile::readSection(std::string_view) const { return {}; }
void IniFile::eraseSection(std::string_view) {}
void IniFile::deleteKey(std::string_view, std::string_view) {}
bool IniFile::updateFile() { return false; }
