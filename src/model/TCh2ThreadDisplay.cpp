// Placeholder bodies, so that the model links while these operations are
// being written. Whoever implements them replaces this file (or deletes it
// and puts the real bodies in files of their own).
#include "model/TCh2Thread.h"

ThreadTab* TCh2Thread::ShowInTab(bool) { return nullptr; }
void TCh2Thread::Open(int, bool, bool, bool, bool) {}
void TCh2Thread::ReShow(int) {}
void TCh2Thread::Renew(int, int) {}
void TCh2Thread::Reget() {}
void TCh2Thread::RefreshState() {}
void TCh2Thread::ShowProperty() {}
void TCh2Thread::SetAutoRenew(bool) {}
void TCh2Thread::OnRenewTimer() {}

bool ModelUiHost::startDisplayWorker(TCh2Thread&, ThreadTab*, const std::string&, int, bool, int, bool, bool)
{
    return false;
}
