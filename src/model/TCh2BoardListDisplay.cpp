// Placeholder bodies, so that the model links while these operations are
// being written. Whoever implements them replaces this file (or deletes it
// and puts the real bodies in files of their own).
#include "model/TCh2Board.h"

void TCh2Board::ShowSubject(int) {}
int ThreadStateIcon(TCh2Board*, const std::string&, int, int) { return 20; }
