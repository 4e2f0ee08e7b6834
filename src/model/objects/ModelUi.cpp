/*
 * Holds the registered host and renderer as plain pointers, null until set; a later registration
 * replaces the earlier one.
 */
#include "model/objects/ModelUi.h"

namespace {
ModelUiHost* g_host = nullptr;
ThreadRenderer* g_renderer = nullptr;
}  // namespace

void setModelUiHost(ModelUiHost* host)
{
    g_host = host;
}

ModelUiHost* modelUiHost()
{
    return g_host;
}

void setThreadRenderer(ThreadRenderer* renderer)
{
    g_renderer = renderer;
}

ThreadRenderer* threadRenderer()
{
    return g_renderer;
}
