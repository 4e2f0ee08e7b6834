#pragma once
// The popup texts for a hovered link to another thread or to a board: the
// wanted posts from the other thread's local log, else its title from the
// board's saved thread list, else the board's name, followed by a line that
// says the thread was not fetched; for a board, its name from the board
// lists. Only local files and the board lists are read: nothing is fetched,
// no model object is made and no file is written. Paths built from the link
// are checked segment by segment (LinkedThreadLog).
//
// Main thread only (reads the model's board lists).
#include <string>

class TCh2Thread;

// host, board and datFile as TCh2Object::ParseUrl gives them for the link; first..last the wanted posts; current the thread of the active tab
// (null when none: its host is then not tried).
void OtherThreadPopupTexts(const std::string& host, const std::string& board, const std::string& datFile, int first, int last, const TCh2Thread* current,
                           std::string& html, std::string& plain);

// The board line of a board link. The board lists are searched for a line
// whose address is host / board, with either scheme; lastWins takes the last
// such line over all networks, else the first. Returns the board's address
// "http://HOST/BOARD/" (https for a host written with https's own port, as
// BoardUrlOnHost reads it).
std::string BoardPopupTexts(const std::string& host, const std::string& board, bool lastWins, std::string& html,
                            std::string& plain);
