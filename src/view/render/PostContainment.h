#pragma once
// Groups of posts that the browser engine lays out only when they come into
// view.
//
// A long thread's time to show is almost all the engine's layout of every
// post, and a renew lays out again the box that holds them all. Written in
// groups of kPostsPerGroup posts, each group a box of its own with CSS
// containment (content-visibility), the engine lays out only the groups in
// view, and a new post re-lays out a few dozen boxes, not thousands.
//
// The group box stands between the posts and the element the skin put them
// in, and containment keeps floats and positioned boxes inside it, stops
// margins joining across it and clips what overflows it. So groups are used
// only where each post is a box of its own that nothing in the skin reaches
// across: a <dt>/<dd> pair, or one block element that the post template
// opens and closes, with no floats, positions, tables, columns or selectors
// that count siblings or name the list as a parent.
#include <string>
#include <string_view>

// A jump or a search lays out the whole group it reaches: small groups keep
// that near what the view shows (a screen holds a dozen posts or more).
constexpr int kPostsPerGroup = 20;

// Whether posts of this skin (header, post template and new-post template,
// as loaded) may be written in groups.
bool SkinAllowsPostGroups(std::string_view header, std::string_view res, std::string_view newRes, bool std2chSkin);
// The same for the skin loaded now (Cfg; main thread).
bool CurrentSkinAllowsPostGroups();

// A long thread's posts cost the engine far more memory as elements than as
// text, even in groups it has never laid out. So after the first
// kOpenPostGroups groups, a packed group holds its posts as the text of one
// comment, which the page makes into elements only when the view, a jump, a
// search or a selection comes to it (and packs again once the view has left
// it far behind). In the comment every '%' is written "%25" and every '-'
// "%2D": no post can end the comment, and the page reads back each byte as
// written. A packed group's start tag names its first post (data-zh), so a
// jump finds the group without reading every one, and its box keeps the
// height guessed for it (content-visibility: hidden, where the tag says
// auto) while it holds no elements, even in view.
constexpr int kOpenPostGroups = 2;

// Appends posts to a text, each followed by "\r\n", opening a group with tag
// before every kPostsPerGroup-th post and closing it after the last post of
// the group; an empty tag writes the posts alone. The tag ends with '>'.
class PostGroups {
public:
    explicit PostGroups(std::string tag, bool packed = false);
    // number: the post's number, as its anchor names it.
    void add(std::string& html, std::string_view post, int number);
    // Closes the last group; the text is whole afterwards.
    void finish(std::string& html);
    // The extra bytes a text of posts takes (a packed post's own may grow).
    size_t overhead(size_t posts) const;

private:
    bool packing() const { return packed_ && groups_ >= kOpenPostGroups; }
    std::string tag_;
    // The packed group's start tag up to the number of its first post.
    std::string packedTag_;
    bool packed_ = false;
    int inGroup_ = 0;
    int groups_ = 0;
};
