#pragma once
// Reading marks ("しおり") of a thread: "Mark=N" lines of its .idx, in the
// order they were set, the last one the newest. "Mark=0" marks nothing (the
// hide commands write it as the first line of an .idx they create); the
// mark commands drop it whenever they rewrite the file.
//
// Every rewrite goes through a temporary file and a rename, so a crash never
// leaves a half-written .idx and the hide lines beside the marks are kept.
// Each call reads the file once and walks it once. Toolkit-free.
#include <string>
#include <vector>

// What the jump command shows after a mark command.
struct MarkJumpState {
    bool ok = true;        // the file was read and written as meant
    bool enabled = false;  // the thread has a mark to jump to
    std::string newest;    // the newest mark's number, "" when none
};

// Sets the mark of post n, or removes it when the post is marked already
// (every line of it, and "Mark=0" with it). Creates the .idx when missing;
// deletes an .idx that the removal has left empty. Nothing and ok false for
// an empty path or n below 1.
MarkJumpState ToggleMark(const std::string& indexPath, int n);

// The text after "Mark=" of the last mark line ("0" included, which names no
// post); "" without a file or a mark line.
std::string NewestMarkLine(const std::string& indexPath);

// The marked post numbers, ascending, each once however many lines name it;
// "Mark=0" and lines whose value is not a post number are left out.
std::vector<int> MarkNumbers(const std::string& indexPath);

// Removes the lines of mark m and "Mark=0". The file stays, even empty.
// Nothing (ok false) without a file.
MarkJumpState ClearMark(const std::string& indexPath, int m);

// Removes every mark line. The file stays, even empty. False without a
// file or when it cannot be written.
bool ClearAllMarks(const std::string& indexPath);

// The list of marked posts as the extraction takes it: "," then each number
// once, followed by "," (",12,3,7,"; "," with no mark).
std::string MarkedPostList(const std::string& indexPath);
