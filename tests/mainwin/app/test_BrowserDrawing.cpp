// How the browser views are drawn: without OpenGL only where OpenGL runs on
// the processor, and never against the user's own choice.
#include <gtest/gtest.h>

#include <QQuickWindow>

#include "mainwin/app/BrowserDrawing.h"

namespace {

TEST(BrowserDrawing, TellsProcessorRenderersFromGraphicsCards)
{
    struct Case {
        const char* name;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Google SwiftShader", true},
        {"Mesa DRI swrast", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"", false},  // no OpenGL at all: left to the toolkit
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSoftwareRenderer(c.name), c.software) << c.name;
}

TEST(BrowserDrawing, TheUsersOwnChoiceIsKept)
{
    const QByteArray old = qgetenv("QT_QUICK_BACKEND");
    qputenv("QT_QUICK_BACKEND", "opengl");
    const QSGRendererInterface::GraphicsApi before = QQuickWindow::graphicsApi();
    EXPECT_FALSE(chooseBrowserDrawing());
    EXPECT_EQ(QQuickWindow::graphicsApi(), before);
    if (old.isNull())
        qunsetenv("QT_QUICK_BACKEND");
    else
        qputenv("QT_QUICK_BACKEND", old);
}

}  // namespace
