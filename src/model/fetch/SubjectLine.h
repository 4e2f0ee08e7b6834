#pragma once
// One line of a board's thread list (subject.txt) and the address forms of a
// thread.
//
// Layout A: DAT<>TITLE (N), the dat file name 5 to 15 bytes long; the count
// may also stand as <N> at the end. Layout B, the older one: DAT,TITLE(N) or
// DAT,TITLE（N）. DAT is the thread's key and ".dat" (".txt" on a Mega BBS
// board, ".cgi" on some others).
//
// Thread addresses (HOST, DIR, BOARD, KEY are the parts of a real address;
// https in place of http alike, and a read page keeps the log's scheme):
//   dat log        http://HOST[/DIR]/BOARD/dat/KEY.dat
//   past log       http://HOST/BOARD/kako/.../KEY.dat
//   Mega BBS log   http://HOST/DIR/BOARD/txt/BOARD_KEYb.txt
//   read page      http://HOST[/DIR]/test/read.cgi/BOARD/KEY/l50
//   Mega BBS page  http://HOST/DIR/readres.cgi?bo=BOARD&vi=KEY&rm=50
#include <string>
#include <string_view>
#include <vector>

// Splits one subject.txt line into its dat file name, title and post count.
// Outputs the line does not yield keep the values passed in. A title never
// holds TAB, CR or LF: each becomes a blank, so titles are safe to store in
// TAB-separated list files. Returns false only for a layout B line whose
// count is not a number; dat and title are then already set and count is
// left alone (callers skip such a line). A layout A count that is not a
// number reads as 1. A line with no count at its end at all (a list cut
// short, a server's quirk) gives the rest as its title and the count 0.
bool ParseSubjectLine(std::string_view line, std::string& dat, std::string& title, int& count);

// The dat file name of a subject line as ParseSubjectLine finds it; empty for
// a line of neither layout. A view into line.
std::string_view SubjectLineDatName(std::string_view line);

// Index of the first line whose dat file name is exactly datName ("11.dat" is
// never found for "1.dat"); -1 when none or when datName is empty.
int IndexOfSubjectLine(const std::vector<std::string>& lines, std::string_view datName);

// The read page of a thread's log address. scriptType 1 is a Mega BBS board,
// any other value a board that serves dat logs. An address of another form
// comes back unchanged.
std::string DatUrlToReadUrl(std::string_view datUrl, int scriptType);
