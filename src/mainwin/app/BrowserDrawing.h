#pragma once
// How the browser views are drawn. Where OpenGL is only the processor's
// imitation of a graphics card (a virtual machine, a remote desktop, a
// machine without its graphics driver), every frame of a browser view would
// go through that imitation and be read back from it: a thread took several
// times longer to appear than drawn by the processor directly. There the
// views are drawn without OpenGL. A user's own choice of the drawing back end
// (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is kept.
#include <string>
#include <string_view>

// The OpenGL renderer's name ("llvmpipe (LLVM 15.0.6, 256 bits)", "Mesa
// Intel(R) UHD Graphics 620"); empty when no OpenGL context can be made.
// Needs the application object.
std::string openGlRendererName();

// True for the name of a renderer that runs on the processor.
bool isSoftwareRenderer(std::string_view rendererName);

// Chooses the drawing without OpenGL when OpenGL runs on the processor and
// the user chose nothing; true when it did. Call after the application
// object is made and before the first browser view.
bool chooseBrowserDrawing();
