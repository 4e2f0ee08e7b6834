// Placeholder bodies, so that the model links while these operations are
// being written. Whoever implements them replaces this file (or deletes it
// and puts the real bodies in files of their own).
#include "model/TCh2Net.h"

bool TCh2Net::RefreshBoardList() { return false; }
void TCh2Net::ParseBbsMenu(const std::string&, std::string& lines) { lines.clear(); }
int TCh2Net::DownloadText(const std::string&, std::string& body) { body.clear(); return 0; }
void TCh2Net::AddRefreshLog(const std::string&) {}
void TCh2Net::ShowBoardButtons() {}
void TCh2Net::AddBoardButton(const std::string&, const std::string&, int) {}
int TCh2Net::IndexOfBoard(const std::string&) const { return -1; }
std::string TCh2Net::GetBoardUrl(const std::string&) const { return {}; }
void TCh2Net::ApplyProxy() {}
