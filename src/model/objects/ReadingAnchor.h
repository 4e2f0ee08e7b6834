#pragma once
// Where the reader stands in a thread's page, by its posts: the post at the
// top of the view and how far the view's top is below that post's top, in
// pixels. A page that lays out only the posts near the view knows the
// heights of those above only roughly, so its scroll offset (a thread's
// ScrollTop) is only near the place; the post and the offset into it are
// exact whatever the heights above.
//
// In the thread's state line it stands after the charset, as
// "post:offset:scrollTop": the scroll offset written with it, so that a line
// whose offset another writer changed since (an earlier version, which keeps
// the field as it was) is not read by an anchor that no longer goes with it.
#include <string>
#include <string_view>

struct ReadingAnchor {
    int post = 0;    // the post's number; 0: none known
    int offset = 0;  // below 0 when the view's top stands above the post
    bool known() const { return post > 0; }
    bool operator==(const ReadingAnchor&) const = default;
};

// The field of the state line: "" for no anchor.
std::string ReadingAnchorField(const ReadingAnchor& anchor, int scrollTop);
// The anchor of a state line's field that goes with its scroll offset
// scrollTop; none for an empty or malformed field, or one written with
// another offset.
ReadingAnchor ParseReadingAnchorField(std::string_view field, int scrollTop);
