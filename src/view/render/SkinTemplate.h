#pragma once
// Skin templates into HTML, always in three steps:
//   1. NormalizeSkinTemplate: the old "&NAME" forms become "<NAME/>" tags,
//      the date format is taken out of the template, and in-page links
//      (href="#...) are made to work in a written document;
//   2. ExpandThreadPlaceholders: the thread-level tags (board, thread,
//      counts, skin folders), filled in every template;
//   3. ExpandResPlaceholders: the post tags (kinds 1 and 2, the Res and
//      NewRes templates) or the footer tags (kind 3); the header (kind 0)
//      is left as it is.
// Tags are matched without regard to case. Values the program puts in
// itself (names, titles, addresses, folders) are HTML-escaped; post texts
// are put in as the renderer prepared them.
#include <string>
#include <string_view>
#include <vector>

class TCh2Thread;

// Template kinds.
enum SkinKind { SkinHeaderKind = 0, SkinResKind = 1, SkinNewResKind = 2, SkinFooterKind = 3 };

// Normalises tmpl; dateFormat receives the date format it names (empty when
// none). A std2chskin template only has its "<FORMAT VALUE=...>" tag read;
// the "&NAME" forms are converted in every other one.
std::string NormalizeSkinTemplate(std::string_view tmpl, bool std2chSkin, std::string& dateFormat);
// The same with Cfg.Std2chSkin, setting Cfg.DateFormat.
std::string NormalizeSkinTemplate(std::string_view tmpl);

// The skin folders: Cfg.SkinPath as the file system names it and the
// selected skin's folder name as the settings keep it (Shift_JIS; empty for
// the built-in skin). The path tags show them as Shift_JIS text, the URL tags
// as "file:" addresses of the names on disk.
struct SkinFolders {
    std::string skinPath;  // on disk, ends in "/"
    std::string selSkin;
};
// From Cfg (main thread).
SkinFolders currentSkinFolders();

// <BOARDNAME/> <BOARDURL/> <THREADNAME/> <THREADURL/> <GETRESCOUNT/>
// <MODULEPATH/> <MODULEURL/> <SKINPATH/> <SKINURL/>. A thread without a
// board gives empty board texts.
std::string ExpandThreadPlaceholders(std::string_view tmpl, const TCh2Thread* thread, const SkinFolders& folders);
std::string ExpandThreadPlaceholders(std::string_view tmpl, const TCh2Thread* thread);

// The post texts of one post, as the post renderer prepared them.
struct PostTexts {
    std::string_view message, host, plainId, id, date, mailName, mail, name, number;
};

// Kind 1 or 2: the post tags, in the order <LABEL/> <LABELNUMBER/>
// <NUMBER/> <PLAINNUMBER/> <MAILNAME/> <NAME/> <MAIL/> <ID/> <PLAINID/>
// &_HOST_ <HOST/> <MESSAGE/> <DATE/>; a value put in early is searched by
// the later tags too. Kind 3: <NEWRESCOUNT/> <ALLRESCOUNT/> <SIZEKB/>
// <SIZE/> of the thread (zero without one). Other kinds: tmpl unchanged.
std::string ExpandResPlaceholders(int kind, std::string_view tmpl, const TCh2Thread* thread, const PostTexts& post);

// The skin's header (Cfg.SkinHeader) and footer (Cfg.SkinFooter) for
// thread, through all three steps: what a document of the thread begins
// and ends with. The header also sets Cfg.Std2chSkin by what it is. Main
// thread (they set Cfg.DateFormat).
std::string SkinHeaderHtml(const TCh2Thread* thread);
std::string SkinFooterHtml(const TCh2Thread* thread);

// A post template (kind 1 or 2) prepared once for many posts: gives the
// same text as ExpandResPlaceholders, without searching the whole text
// thirteen times for every post.
class PostTemplate {
public:
    PostTemplate() = default;
    explicit PostTemplate(std::string tmpl);
    const std::string& text() const { return text_; }
    // Appends the expanded post to out.
    void expandInto(std::string& out, const PostTexts& post) const;

private:
    struct Piece {
        size_t literalBegin = 0, literalEnd = 0;  // a part of text_
        int tag = -1;                              // the tag that follows it, -1 at the end
    };
    std::string text_;
    std::vector<Piece> pieces_;
    bool alwaysInOrder_ = false;  // some tag could be formed across a piece's edge
};
