#include "platform/gpu/GlContext.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform::gpu {

namespace {

// The context this thread last made current through MakeCurrent, by its serial: a context
// made after another is destroyed may get the same EGL handle, never the same serial.
thread_local uint64_t t_currentSerial = 0;
std::atomic<uint64_t> g_lastSerial { 0 };

/// The contexts Create made that are alive, for a new one to share with, and the one context
/// kept when the last of them went.
struct LiveContexts {
    // Recursive: a context that fails while Create holds it goes under it.
    std::recursive_mutex Mutex;
    std::vector<std::weak_ptr<GlContext>> Contexts;
    /// Kept rather than destroyed: destroying a context that has drawn costs milliseconds (the
    /// driver frees every shader it compiled for it), mostly at the end of the process, which
    /// gives all of it back at once anyway. A later context shares with it, so the group's
    /// programs live on for the devices to come. At most one.
    EGLContext Kept = EGL_NO_CONTEXT;
    std::shared_ptr<GlProgramCache> KeptPrograms;
};

LiveContexts& Live()
{
    // NOTE: never destroyed, like the display: a context may go after the process's other
    // objects at its end (one probed ahead and never taken).
    static LiveContexts* const live = new LiveContexts;
    return *live;
}

/// Whether no context Create made is alive any more and none is kept: the one going then
/// stays, as the kept one. Under the lock.
bool KeepsLast(LiveContexts& live)
{
    std::erase_if(live.Contexts, [](const std::weak_ptr<GlContext>& c) { return c.expired(); });
    return live.Contexts.empty() && live.Kept == EGL_NO_CONTEXT;
}

GlFunctions LoadFunctions(bool& complete)
{
    GlFunctions f;
    complete = true;
#define GF_GL_LOAD(type, name)                                                                               \
    f.name = reinterpret_cast<type>(eglGetProcAddress(#name));                                               \
    if (!f.name)                                                                                             \
        complete = false;
    GF_GL_FUNCTIONS(GF_GL_LOAD)
#undef GF_GL_LOAD
#define GF_GL_LOAD_OPTIONAL(type, name) f.name = reinterpret_cast<type>(eglGetProcAddress(#name));
    GF_GL_OPTIONAL_FUNCTIONS(GF_GL_LOAD_OPTIONAL)
#undef GF_GL_LOAD_OPTIONAL
    return f;
}

// The driver is never preloaded under AddressSanitizer, whose allocator a library bound to
// itself first would bypass, nor under ThreadSanitizer, which refuses RTLD_DEEPBIND and ends
// the process at the first context. GCC says a sanitizer is on through a macro, Clang through
// __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GF_NO_DRIVER_PRELOAD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GF_NO_DRIVER_PRELOAD 1
#endif
#endif

#if !defined(GF_NO_DRIVER_PRELOAD)
/// Where Mesa looks for its drivers first: the first folder of LIBGL_DRIVERS_PATH, else "dri"
/// beside the EGL library; empty when neither is known.
std::string DriverFolder()
{
    if (const char* path = std::getenv("LIBGL_DRIVERS_PATH"); path && *path)
        return std::string(path, std::strcspn(path, ":"));
    Dl_info info {};
    if (!dladdr(reinterpret_cast<void*>(&eglGetProcAddress), &info) || !info.dli_fname)
        return {};
    const std::string egl = info.dli_fname;
    const size_t slash = egl.rfind('/');
    return slash == std::string::npos ? std::string() : egl.substr(0, slash) + "/dri";
}
#endif

/// Loads Mesa's driver library, and the compiler library it links, before EGL does, binding
/// each of their symbols in their own libraries first. EGL loads the driver into the process's
/// global scope, where every one of the compiler library's tens of thousands of symbol
/// references would first be looked up in each of the program's own eighty libraries (the
/// toolkit's): a third of the driver's start. EGL then finds the library loaded and only takes
/// it into the global scope. The soft rasteriser's file is every Mesa driver's of the same
/// build (one file, many names), and a missing one is left for EGL to find as it always does.
/// Never under AddressSanitizer or ThreadSanitizer (above).
void PreloadDriver()
{
#if !defined(GF_NO_DRIVER_PRELOAD)
    const std::string folder = DriverFolder();
    if (folder.empty())
        return;
    // NOTE: never closed: the driver stays loaded as long as the display, which lives on.
    static void* const driver
        = dlopen((folder + "/swrast_dri.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    (void)driver;
#endif
}

} // namespace

EGLDisplay SharedDisplay()
{
    // NOTE: the display is never terminated: eglTerminate unloads the driver, which leaks the
    // driver's own allocations and would cost a reload for every later canvas.
    static const EGLDisplay display = [] {
        PreloadDriver();
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay)
            return EGL_NO_DISPLAY;
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d == EGL_NO_DISPLAY)
            return EGL_NO_DISPLAY;
        EGLint major = 0;
        EGLint minor = 0;
        if (!eglInitialize(d, &major, &minor))
            return EGL_NO_DISPLAY;
        return d;
    }();
    return display;
}

const GlFunctions* SharedFunctions()
{
    static bool complete = false;
    static const GlFunctions functions = LoadFunctions(complete);
    return complete ? &functions : nullptr;
}

namespace {

/// Without OpenGL the 3D views stay empty; the user hears why, once per run.
std::nullptr_t Unavailable(const char* reason)
{
    static std::atomic<bool> told { false };
    if (!told.exchange(true))
        std::fprintf(stderr, "OpenGL is not available (%s, EGL error 0x%04X): 3D views are not drawn\n",
            reason, unsigned(eglGetError()));
    return nullptr;
}

/// What every context of the device layer is made with: OpenGL 2.1 compatibility, and where
/// the display offers it, no flush when the context stops being current. Each device flushes
/// its own frames; a flush on every switch would send a frame still being drawn on its way,
/// and the read of the frame before it, through the device's second context, would wait for
/// that one too.
std::vector<EGLint> ContextAttributes(EGLDisplay display)
{
    std::vector<EGLint> attributes = { EGL_CONTEXT_MAJOR_VERSION, 2, EGL_CONTEXT_MINOR_VERSION, 1,
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT };
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    if (extensions && std::strstr(extensions, "EGL_KHR_context_flush_control")) {
        attributes.push_back(EGL_CONTEXT_RELEASE_BEHAVIOR_KHR);
        attributes.push_back(EGL_CONTEXT_RELEASE_BEHAVIOR_NONE_KHR);
    }
    attributes.push_back(EGL_NONE);
    return attributes;
}

} // namespace

std::shared_ptr<GlContext> GlContext::Create()
{
    EGLDisplay display = SharedDisplay();
    if (display == EGL_NO_DISPLAY)
        return Unavailable("no EGL display");
    if (!eglBindAPI(EGL_OPENGL_API))
        return Unavailable("the EGL display offers no OpenGL");
    LiveContexts& live = Live();
    const std::lock_guard lock(live.Mutex);
    std::erase_if(live.Contexts, [](const std::weak_ptr<GlContext>& c) { return c.expired(); });
    // Shares with a context alive, so that the programs it made serve this one too; a driver
    // that will not share still makes a context of its own.
    std::shared_ptr<GlContext> partner = live.Contexts.empty() ? nullptr : live.Contexts.front().lock();
    const std::vector<EGLint> attributes = ContextAttributes(display);
    EGLContext context = EGL_NO_CONTEXT;
    std::shared_ptr<GlProgramCache> programs;
    if (partner && partner->m_gl) {
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, partner->m_context, attributes.data());
        programs = partner->m_programs;
    } else if (!partner && live.Kept != EGL_NO_CONTEXT) {
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, live.Kept, attributes.data());
        programs = live.KeptPrograms;
    }
    if (context == EGL_NO_CONTEXT) {
        programs = std::make_shared<GlProgramCache>();
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes.data());
    }
    if (context == EGL_NO_CONTEXT)
        return Unavailable("no OpenGL 2.1 compatibility context");
    const GlFunctions* gl = SharedFunctions();
    std::shared_ptr<GlContext> result(new GlContext(display, context, gl, std::move(programs)));
    if (!gl)
        return Unavailable("the driver lacks OpenGL functions this program needs");
    if (!result->MakeCurrent())
        return Unavailable("the OpenGL context cannot be made current");
    live.Contexts.push_back(result);
    result->m_listed = true;
    return result;
}

std::shared_ptr<GlContext> GlContext::CreateSharing() const
{
    if (!m_gl)
        return nullptr;
    EGLContext context
        = eglCreateContext(m_display, EGL_NO_CONFIG_KHR, m_context, ContextAttributes(m_display).data());
    if (context == EGL_NO_CONTEXT)
        return nullptr;
    return std::shared_ptr<GlContext>(new GlContext(m_display, context, m_gl, m_programs));
}

GlContext::GlContext(
    EGLDisplay display, EGLContext context, const GlFunctions* gl, std::shared_ptr<GlProgramCache> programs)
    : m_display(display)
    , m_context(context)
    , m_gl(gl)
    , m_serial(++g_lastSerial)
    , m_programs(std::move(programs))
{ }

GlContext::~GlContext()
{
    LiveContexts& live = Live();
    std::unique_lock lock(live.Mutex);
    const bool keep = m_listed && KeepsLast(live);
    if (keep) {
        live.Kept = m_context;
        live.KeptPrograms = m_programs;
    }
    lock.unlock();
    if (m_gl && MakeCurrent()) {
        for (GLuint sampler : m_samplers)
            if (sampler)
                m_gl->glDeleteSamplers(1, &sampler);
        if (m_whiteTexture)
            glDeleteTextures(1, &m_whiteTexture);
        // The last context of the group takes its programs with it; the kept one holds them.
        if (m_programs.use_count() == 1) {
            m_gl->glUseProgram(0);
            for (const auto& [key, entry] : m_programs->Programs)
                if (entry.Program)
                    m_gl->glDeleteProgram(entry.Program);
        }
    }
    if (eglGetCurrentContext() == m_context)
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (t_currentSerial == m_serial)
        t_currentSerial = 0;
    if (!keep)
        eglDestroyContext(m_display, m_context);
}

bool GlContext::MakeCurrent()
{
    // Nothing else in the program uses EGL, so the context this thread last made current is
    // current still. Asking EGL instead would cost a system call on every device call.
    if (t_currentSerial == m_serial)
        return true;
    if (!eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context)) {
        t_currentSerial = 0;
        return false;
    }
    t_currentSerial = m_serial;
    return true;
}

void GlContext::Release()
{
    if (t_currentSerial != m_serial)
        return;
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    t_currentSerial = 0;
}

GLuint GlContext::Sampler(bool linearMin, bool linearMag)
{
    GLuint& sampler = m_samplers[(linearMin ? 2 : 0) + (linearMag ? 1 : 0)];
    if (!sampler) {
        m_gl->glGenSamplers(1, &sampler);
        m_gl->glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, linearMin ? GL_LINEAR : GL_NEAREST);
        m_gl->glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, linearMag ? GL_LINEAR : GL_NEAREST);
        m_gl->glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
        m_gl->glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    return sampler;
}

GLuint GlContext::WhiteTexture()
{
    if (!m_whiteTexture) {
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glGenTextures(1, &m_whiteTexture);
        glBindTexture(GL_TEXTURE_2D, m_whiteTexture);
        // One level, so the texture is complete whatever the filters.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        const uint32_t white = 0xFFFFFFFFu;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &white);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    }
    return m_whiteTexture;
}

void DrainGlErrors()
{
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) { }
}

} // namespace platform::gpu
