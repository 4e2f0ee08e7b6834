/*
 * Reads the OpenGL renderer's name through a throwaway off-screen context and switches Qt Quick to
 * software drawing when that name belongs to a processor renderer.
 */
#include "mainwin/app/BrowserDrawing.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <algorithm>
#include <cctype>

std::string openGlRendererName()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
        return {};
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    // Copied while the context is still current, since the string belongs to it.
    std::string out = name ? name : "";
    context.doneCurrent();
    return out;
}

bool isSoftwareRenderer(std::string_view rendererName)
{
    std::string name(rendererName);
    // The list below is in lower case, so "SwiftShader" matches too. The unsigned char keeps bytes
    // above 127 valid for tolower.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* cpu : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"})
        if (name.find(cpu) != std::string::npos)
            return true;
    return false;
}

bool chooseBrowserDrawing()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return false;
    // An empty name, from a failed context, matches nothing and leaves Qt's choice alone.
    if (!isSoftwareRenderer(openGlRendererName()))
        return false;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
}
