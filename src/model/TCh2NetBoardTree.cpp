// Placeholder bodies, so that the model links while these operations are
// being written. Whoever implements them replaces this file (or deletes it
// and puts the real bodies in files of their own).
#include "model/TCh2Net.h"

void TCh2Net::ShowBoardTree(TreeUi*, MenuUi*) {}
void TCh2Net::ShowLogList(TreeUi*, ThreadListUi*) {}
