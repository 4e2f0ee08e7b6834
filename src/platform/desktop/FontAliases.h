#pragma once
// The Gothic fonts of Japanese Windows that skins, ASCII art and the
// settings name ("ＭＳ Ｐゴシック" and the others) stand for fonts installed
// here: the program's own fontconfig file (resource fonts/fonts.conf) says
// which, and includes the system's configuration after its aliases. Only
// this program reads it: FONTCONFIG_FILE points to it in the program's own
// environment (and so in the browser engine's processes).
#include <QString>

#include <string>

// The family the browser views take for text that names no font, as the
// skins' own: the proportional Gothic, whatever stands in for it.
QString defaultGothicFamily();

// The configuration text for a base configuration (the file included after
// the aliases).
std::string fontAliasConfig(const std::string& baseConfig);

// Writes the configuration into folder (made when missing; empty: "zavel2"
// in the user's runtime folder, else in the user's cache folder) and sets FONTCONFIG_FILE to it,
// including the file FONTCONFIG_FILE named before, else the system's. Call
// before the application object exists: fontconfig reads the variable once.
// Does nothing when FONTCONFIG_FILE already names a file of these aliases.
// Returns the file now in force, or empty when it could not be written
// (the environment is then left as it was).
std::string installFontAliases(const std::string& folder = {});
