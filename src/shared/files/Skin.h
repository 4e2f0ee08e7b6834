#pragma once
// Loading a skin: the four HTML templates (header, stored post, new post,
// footer) that the thread view fills with a thread's posts. The built-in skin
// "デフォルト" lies directly in Cfg.SkinPath; any other skin is a folder of
// that name in it (the Shift_JIS name in its UTF-8 form on disk). Main
// thread only.
#include <cstddef>
#include <string>

// Name of the built-in skin, Shift_JIS ("デフォルト").
inline constexpr const char* kBuiltinSkinName = "\x83\x66\x83\x74\x83\x48\x83\x8b\x83\x67";

// Reads the skin's templates into Cfg.SkinHeader, SkinRes, SkinNewRes and
// SkinFooter and sets Cfg.Skin.SelSkin (empty for the built-in skin, which
// the empty name also means). In the skin's folder the first file, in byte
// order of names, whose name begins with "Header.htm", "Res.htm",
// "NewRes.htm" or "Footer.htm" (letter case ignored) gives each template.
// A missing header, post or new-post file keeps the previous template; a
// missing footer empties it. A header also sets Cfg.Std2chSkin. Post
// templates without an anchor of their own get one in front.
//
// A skin whose folder is gone (removed since it was chosen) would leave
// every thread without templates: the built-in skin is loaded in its place,
// Cfg.Skin.SelSkin becomes empty, and the status bar says so.
//
// A template file longer than kSkinFileMaxBytes is not read: the built-in
// skin's template of its kind takes its place (as a skin without that file
// would show threads with the previous one), and the status bar names the
// file. The other templates of the skin load as they are.
//
// A name that is not a single folder name ("..", "a/b") loads nothing and
// returns false. A template file that cannot be read stops the loading
// there and returns false; what was loaded before it stays.
bool LoadSkin(const std::string& name);

// How much of a template file is read. The built-in templates are a few
// hundred bytes and a real skin's some kilobytes (a header with its own
// styles and scripts some tens); a file past this is no template, and read
// whole it would hold up the program and fill every thread's page.
inline constexpr size_t kSkinFileMaxBytes = size_t(1) << 20;

// The status text of the last LoadSkin when it had to take the built-in
// skin in place of a missing one, or built-in templates in place of files
// too long to read (Shift_JIS); empty otherwise. The start-up shows it
// again once its own status texts are over.
const std::string& skinFallbackNotice();

// The template text of a skin file: its lines, each ended by CR LF.
enum class SkinFileRead { Read, Unreadable, TooLarge };
SkinFileRead readSkinTemplate(const std::string& path, std::string& text);

// The board sign's template: the file that the TitleSkin setting names in
// the skin folder, read with the templates' bound and, as they are, never
// waited on or read without end (a pipe, a device, a link to one). A file
// that is missing, no regular file, unreadable or longer than
// kSkinFileMaxBytes gives the built-in sign template, and notice (Shift_JIS,
// for the status bar) names the file and says why; notice is empty when the
// file was read. The file's bytes are taken as they are. Any thread.
std::string readBoardSignTemplate(const std::string& path, std::string& notice);

// The anchor rule: a post template holding none of ` name="`, "&LABEL" or
// "<LABEL" (case-sensitive) gets `<a name="<PLAINNUMBER/>"></a>` in front.
std::string withPostAnchor(const std::string& tmpl);

// True when the lower-cased header holds "std2chskin" and "<?" or "<!--".
bool isStd2chSkinHeader(const std::string& header);
