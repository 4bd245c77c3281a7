// The least a process that shows a frame must do: load the OpenGL driver, make a context on
// the surfaceless EGL display, clear a 715 x 660 framebuffer and read it back. StartupBench.cpp
// times it beside first_frame, so the program's own start-up reads against the driver's.
//
// Exit code 0 when the cleared colour came back, 2 without OpenGL, 3 for a wrong pixel.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

int main()
{
    // A value the caller already set is kept. Otherwise software rendering is asked for, as
    // first_frame also does.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // The platform-display entry is an extension looked up at run time. If it is missing, the
    // program exits 2.
    auto getPlatformDisplay
        = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
        return 2;
    // The surfaceless platform needs no window and no display server.
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    // Desktop OpenGL is bound rather than GLES. Any failure here counts as no OpenGL.
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) || !eglBindAPI(EGL_OPENGL_API))
        return 2;
    const EGLint attributes[] = { EGL_CONTEXT_MAJOR_VERSION, 2, EGL_CONTEXT_MINOR_VERSION, 1,
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE };
    // The context is made with no config and current with no surfaces, so drawing must go to a
    // framebuffer object.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return 2;
    // The framebuffer entry points are looked up at run time. If any one is missing, the program
    // exits 2.
    auto genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(eglGetProcAddress("glGenFramebuffers"));
    auto bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(eglGetProcAddress("glBindFramebuffer"));
    auto genRenderbuffers
        = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(eglGetProcAddress("glGenRenderbuffers"));
    auto bindRenderbuffer
        = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(eglGetProcAddress("glBindRenderbuffer"));
    auto renderbufferStorage
        = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(eglGetProcAddress("glRenderbufferStorage"));
    auto framebufferRenderbuffer
        = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(eglGetProcAddress("glFramebufferRenderbuffer"));
    if (!genFramebuffers || !bindFramebuffer || !genRenderbuffers || !bindRenderbuffer || !renderbufferStorage
        || !framebufferRenderbuffer)
        return 2;
    constexpr GLsizei kWidth = 715;
    constexpr GLsizei kHeight = 660;
    GLuint framebuffer = 0;
    GLuint color = 0;
    genFramebuffers(1, &framebuffer);
    bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    genRenderbuffers(1, &color);
    bindRenderbuffer(GL_RENDERBUFFER, color);
    // The renderbuffer is RGBA8 at the same 715 x 660 size as first_frame's view.
    renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glViewport(0, 0, kWidth, kHeight);
    // Red 0.25 of 255 is about 64, or 0x40.
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    // With BGRA bytes read as one uint32 on a little-endian host, red sits in bits 16 to 23.
    glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    // This is the middle pixel, index 715 * 660 / 2 = 235950.
    const uint32_t p = pixels[pixels.size() / 2];
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    // A red value strictly between 0x30 and 0x50 is accepted around the expected 0x40.
    return ((p >> 16) & 0xFF) > 0x30 && ((p >> 16) & 0xFF) < 0x50 ? 0 : 3;
}
