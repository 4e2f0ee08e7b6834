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

// Appends posts to a text, each followed by "\r\n", opening a group with tag
// before every kPostsPerGroup-th post and closing it after the last post of
// the group; an empty tag writes the posts alone.
class PostGroups {
public:
    explicit PostGroups(std::string tag) : tag_(std::move(tag)) {}
    void add(std::string& html, std::string_view post);
    // Closes the last group; the text is whole afterwards.
    void finish(std::string& html);
    // The extra bytes a text of posts takes.
    size_t overhead(size_t posts) const;

private:
    std::string tag_;
    int inGroup_ = 0;
};
