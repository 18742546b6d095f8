#include "Classes/Rarod/WebEngine.h"

#include <GLES2/gl2.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "Classes/Rarod/DisplayManager.h"
#include "Classes/Rarod/ShellGraphics.h"
#include "Classes/Rarod/ShellText.h"
#include "Classes/Rarod/WebView.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/Threads/EngineThreads.h"
#include "Runtime/Utilities/LogAssert.h"

extern char** environ;

namespace
{
bool g_LoadsInFrame = false;
// How long a load, an HTML text or a tap may take to be drawn: then it has
// timed out, and every frame meanwhile waits for it only what is left.
constexpr int kLoadTimeoutMilliseconds = 10000;
constexpr int kStopWaitMilliseconds = 2000;
const char kTimedOut[] = "The request timed out.";

// The words of an HTML text, its line breaks kept: what the player draws of
// a page when no engine can (the error page).
std::string TextOfHTML(const std::string& html)
{
    std::string text;
    for (size_t i = 0; i < html.size();)
    {
        if (html[i] != '<')
        {
            text += html[i++];
            continue;
        }
        const size_t end = html.find('>', i);
        if (end == std::string::npos)
            break;
        std::string tag = html.substr(i + 1, end - i - 1);
        for (char& c : tag)
            c = char(std::tolower((unsigned char)c));
        if (tag == "br" || tag == "br/" || tag == "br /")
            text += '\n';
        i = end + 1;
    }
    return text;
}

class WebEngine : public WebViewBackend
{
public:
    // Taken at the engine's next start.
    void SetPath(const std::string& path) { m_Path = path; }

    void Load(WebViewController& controller, const std::string& url) override
    {
        if (Start(controller))
            Send("load", url);
    }
    void LoadHTML(WebViewController& controller, const std::string& html) override
    {
        if (&controller != m_Controller)
            return;
        if (m_Socket >= 0)
            Send("html", html);
        else
            m_PageText = TextOfHTML(html); // no engine: the player draws its words
    }
    void Tap(WebViewController& controller, float x, float y) override
    {
        if (&controller == m_Controller && m_Socket >= 0)
            Send("tap", FormatToString("%d %d", (int)std::lround(x), (int)std::lround(y)));
    }
    void Close(WebViewController& controller) override
    {
        if (&controller == m_Controller)
            Stop();
    }

    // The way out: the engine's process goes with the player's threads.
    static void StopForExit(void* engine) { static_cast<WebEngine*>(engine)->Stop(); }
    static void DrawOverlay(DisplayConnection& display);

private:
    void Send(const char* verb, const std::string& text);
    bool Start(WebViewController& controller);
    // The engine's process, memory and texture go; the view stays.
    void StopEngine();
    // The engine and the view go.
    void Stop();
    void TimedOut();
    void DrawOwnPage(const ShellRect& frame, float scale, int surfaceHeight);
    void DrawCloseButton(const ShellRect& frame, const std::string& title, float scale, int surfaceHeight);
    bool Write(const std::string& message);
    // Takes what the engine said; false once it has gone.
    bool Pump();
    void Draw(DisplayConnection& display);
    void EngineGone();

    std::string m_Path;
    WebViewController* m_Controller = nullptr;
    pid_t m_Pid = -1;
    int m_Socket = -1;
    uint8_t* m_Pixels = nullptr;
    size_t m_Bytes = 0;
    int m_Width = 0, m_Height = 0; // pixels
    unsigned m_Serial = 0;        // of the load last asked for
    bool m_Waiting = false;       // a load whose drawing has not settled
    std::chrono::steady_clock::time_point m_AskedAt; // of the wait
    bool m_Loading = false;       // a page asked for, not yet finished or failed
    bool m_ErrorOfTimeOut = false; // what is waited for is the error page of a load that timed out
    GLuint m_Texture = 0;
    bool m_HaveFrame = false;
    std::string m_PageText;       // the page the player draws itself, when not empty
    ShellTextPicture m_PagePicture, m_ButtonPicture;
};

WebEngine* g_Engine = nullptr;

// The engine takes its socket as descriptor 3 and the memory as 4: one of
// them already at 3 or 4 would be closed by the other's move there.
int AboveEngineDescriptors(int fd)
{
    if (fd < 0 || fd > 4)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 5);
    ::close(fd);
    return moved;
}

bool WebEngine::Write(const std::string& message)
{
    return m_Socket >= 0 && ::send(m_Socket, message.data(), message.size(), MSG_NOSIGNAL) == (ssize_t)message.size();
}

void WebEngine::Send(const char* verb, const std::string& text)
{
    ++m_Serial;
    m_Waiting = true;
    m_AskedAt = std::chrono::steady_clock::now();
    m_Loading = std::strcmp(verb, "load") == 0;
    m_ErrorOfTimeOut = false;
    if (!Write(FormatToString("%s %u ", verb, m_Serial) + text))
        EngineGone();
}

bool WebEngine::Start(WebViewController& controller)
{
    if (m_Socket >= 0 && m_Controller == &controller)
        return true;
    // A former view's engine, or this view's own page after its engine went.
    Stop();
    m_Controller = &controller;
    // From now on the view is drawn: by the engine, or by the player when the engine cannot.
    SetMainDisplayOverlay(&WebEngine::DrawOverlay);
    DisplayConnection* main = DisplayManager::Instance()->MainDisplay();
    ShellWindow* window = main ? main->window : nullptr;
    // The page at the device's pixels a point.
    const float scale = window && window->bounds.width > 0 ? float(main->surface.systemW) / window->bounds.width : 0;
    const ShellRect& frame = controller.webView->frame;
    m_Width = (int)std::lround(frame.width * scale);
    m_Height = (int)std::lround(frame.height * scale);
    m_Bytes = size_t(m_Width) * size_t(m_Height) * 4;

    std::string error;
    int sockets[2] = {-1, -1};
    int memory = -1;
    if (m_Width <= 0 || m_Height <= 0)
        error = "The web view has no screen to show the page on.";
    else if (::access(m_Path.c_str(), X_OK) != 0)
        error = "The web engine is not installed.";
    // Sealed against shrinking: the engine cannot take pages from under the
    // player's mapping, whose reads would then end the player (SIGBUS).
    else if ((memory = ::memfd_create("rarod-web-page", MFD_CLOEXEC | MFD_ALLOW_SEALING)) < 0 ||
             ::ftruncate(memory, (off_t)m_Bytes) != 0 ||
             ::fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL) != 0 ||
             ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0)
        error = FormatToString("The web engine cannot be started: %s.", std::strerror(errno));
    if (error.empty())
    {
        memory = AboveEngineDescriptors(memory);
        sockets[1] = AboveEngineDescriptors(sockets[1]);
        if (memory < 0 || sockets[1] < 0)
            error = FormatToString("The web engine cannot be started: %s.", std::strerror(errno));
    }
    if (error.empty())
    {
        void* pixels = ::mmap(nullptr, m_Bytes, PROT_READ, MAP_SHARED, memory, 0);
        m_Pixels = pixels == MAP_FAILED ? nullptr : static_cast<uint8_t*>(pixels);
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        // Its own process group, so that the pages' processes go with it.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // The engine's libraries talk on their own streams; the player reports what matters.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, sockets[1], 3);
        posix_spawn_file_actions_adddup2(&actions, memory, 4);
        const std::string sizes[4] = {std::to_string((int)std::lround(frame.width)),
                                      std::to_string((int)std::lround(frame.height)), std::to_string(m_Width),
                                      std::to_string(m_Height)};
        char* const argv[] = {const_cast<char*>(m_Path.c_str()), const_cast<char*>(sizes[0].c_str()),
                              const_cast<char*>(sizes[1].c_str()),  const_cast<char*>(sizes[2].c_str()),
                              const_cast<char*>(sizes[3].c_str()),  nullptr};
        const int spawned = m_Pixels ? ::posix_spawn(&m_Pid, m_Path.c_str(), &actions, &attributes, argv, environ)
                                     : errno;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (spawned != 0)
        {
            m_Pid = -1;
            error = FormatToString("The web engine cannot be started: %s.", std::strerror(spawned));
        }
    }
    if (memory >= 0)
        ::close(memory);
    if (sockets[1] >= 0)
        ::close(sockets[1]);
    m_Socket = sockets[0];
    if (!error.empty())
    {
        StopEngine();
        controller.WebViewDidFailLoadWithError(error);
        return false;
    }
    ::fcntl(m_Socket, F_SETFL, ::fcntl(m_Socket, F_GETFL) | O_NONBLOCK);
    AddEngineThreadOwner(kStopOtherThreads, "the web view's engine", &WebEngine::StopForExit, this);
    return true;
}

void WebEngine::Stop()
{
    StopEngine();
    SetMainDisplayOverlay(nullptr);
    m_Controller = nullptr;
    m_PageText.clear();
    m_PagePicture.Release();
    m_ButtonPicture.Release();
}

void WebEngine::StopEngine()
{
    RemoveEngineThreadOwner(this);
    if (m_Socket >= 0)
    {
        // The hang-up ends the engine.
        ::close(m_Socket);
        m_Socket = -1;
    }
    if (m_Pid > 0)
    {
        int status = 0;
        pid_t done = 0;
        for (int waited = 0; (done = ::waitpid(m_Pid, &status, WNOHANG)) == 0 && waited < kStopWaitMilliseconds;
             ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The pages' processes, and the engine itself when it did not end.
        ::kill(-m_Pid, SIGKILL);
        if (done == 0)
            ::waitpid(m_Pid, &status, 0);
        m_Pid = -1;
    }
    if (m_Pixels)
        ::munmap(m_Pixels, m_Bytes);
    m_Pixels = nullptr;
    if (m_Texture && GlContext::Current())
        GLES_CALL(DeleteTextures, 1, &m_Texture);
    m_Texture = 0;
    m_HaveFrame = false;
    m_Waiting = false;
    m_Loading = false;
    m_ErrorOfTimeOut = false;
}

void WebEngine::EngineGone()
{
    StopEngine();
    // Whatever it was showing has gone with it: the player draws the error page.
    if (m_Controller)
        m_Controller->WebViewDidFailLoadWithError("The web engine stopped.");
}

void WebEngine::TimedOut()
{
    m_Waiting = false;
    if (!m_Controller)
        return;
    if (m_Loading)
    {
        // The page never answered: its error page, into the engine while it listens.
        m_Loading = false;
        m_Controller->WebViewDidFailLoadWithError(kTimedOut);
        m_ErrorOfTimeOut = m_Waiting;
        return;
    }
    if (m_ErrorOfTimeOut)
    {
        // Nor did the engine draw that: it goes, and the player draws the error page.
        StopEngine();
        m_Controller->WebViewDidFailLoadWithError(kTimedOut);
    }
    // Otherwise a tap or a page's drawing that does not settle: the frames go on without waiting.
}

bool WebEngine::Pump()
{
    char buffer[4096];
    while (m_Socket >= 0)
    {
        const ssize_t got = ::recv(m_Socket, buffer, sizeof(buffer) - 1, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return true;
        if (got <= 0)
        {
            EngineGone();
            return false;
        }
        buffer[got] = 0;
        unsigned serial = 0;
        int used = 0;
        if (std::strcmp(buffer, "frame") == 0)
        {
            UploadShellPixels(m_Texture, m_Width, m_Height, m_Pixels);
            m_HaveFrame = true;
            Write("ack");
        }
        else if (std::sscanf(buffer, "finished %u%n", &serial, &used) == 1 && serial == m_Serial)
        {
            m_Loading = false;
            if (m_Controller)
                m_Controller->WebViewDidFinishLoad();
        }
        else if (std::sscanf(buffer, "shown %u%n", &serial, &used) == 1 && serial == m_Serial)
            m_Waiting = false;
        else if (std::sscanf(buffer, "failed %u %n", &serial, &used) == 1 && serial == m_Serial && m_Controller)
        {
            m_Loading = false;
            m_Controller->WebViewDidFailLoadWithError(buffer + used); // loads the error page: waits on
        }
    }
    return false;
}

void WebEngine::Draw(DisplayConnection& display)
{
    // A pinned run waits for what was asked, never past its time-out.
    const auto timeout = std::chrono::milliseconds(kLoadTimeoutMilliseconds);
    while (Pump() && m_Waiting)
    {
        const auto waited = std::chrono::steady_clock::now() - m_AskedAt;
        if (waited >= timeout)
        {
            TimedOut();
            continue; // the error page is waited for in its turn
        }
        if (!g_LoadsInFrame)
            break;
        pollfd wait = {m_Socket, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(timeout - waited).count();
        ::poll(&wait, 1, (int)std::clamp<long long>(left, 1, 50));
    }
    if (!m_Controller)
        return;
    ShellOverlayDrawState state;
    ShellWindow* window = display.window;
    const RarodRenderingSurface& surface = display.surface;
    const float scale = window && window->bounds.width > 0 ? float(surface.systemW) / window->bounds.width : 1.0f;
    const int surfaceHeight = int(surface.systemH);
    GLint viewport[4] = {0, 0, 0, 0};
    GLES_CALL(GetIntegerv, GL_VIEWPORT, viewport);
    GLES_CALL(Viewport, 0, 0, GLsizei(surface.systemW), GLsizei(surface.systemH));
    const ShellRect& frame = m_Controller->webView->frame;
    if (m_Socket >= 0 && m_HaveFrame)
    {
        const int x = (int)std::lround(frame.x * scale);
        const int top = (int)std::lround(frame.y * scale);
        ShellDrawTextureInRect(m_Texture, m_Width, m_Height, x, surfaceHeight - top - m_Height, m_Width, m_Height,
                               true);
    }
    else if (m_Socket < 0 && !m_PageText.empty())
        DrawOwnPage(frame, scale, surfaceHeight);
    DrawCloseButton(m_Controller->closeButton->frame, m_Controller->closeButton->title, scale, surfaceHeight);
    GLES_CALL(Viewport, viewport[0], viewport[1], viewport[2], viewport[3]);
}

void WebEngine::DrawOwnPage(const ShellRect& frame, float scale, int surfaceHeight)
{
    // As the engine draws the error page: centred red words of 48 CSS pixels on white.
    ShellTextStyle style;
    style.pixelSize = 48 * scale;
    style.colour[0] = 255, style.colour[1] = 0, style.colour[2] = 0;
    m_PagePicture.Draw(m_PageText, (int)std::lround(frame.x * scale), (int)std::lround(frame.y * scale),
                       (int)std::lround(frame.width * scale), (int)std::lround(frame.height * scale), style,
                       surfaceHeight);
}

void WebEngine::DrawCloseButton(const ShellRect& frame, const std::string& title, float scale, int surfaceHeight)
{
    // A rounded-rectangle button: white inside a grey edge, its title in bold blue.
    const int x = (int)std::lround(frame.x * scale), top = (int)std::lround(frame.y * scale);
    const int w = (int)std::lround(frame.width * scale), h = (int)std::lround(frame.height * scale);
    const int edge = std::max(1, (int)std::lround(scale));
    if (w <= 2 * edge || h <= 2 * edge)
        return;
    GLES_CALL(Enable, GL_SCISSOR_TEST);
    GLES_CALL(Scissor, x, surfaceHeight - top - h, w, h);
    GLES_CALL(ClearColor, 0.6f, 0.6f, 0.6f, 1.0f);
    GLES_CALL(Clear, GL_COLOR_BUFFER_BIT);
    GLES_CALL(Disable, GL_SCISSOR_TEST);
    ShellTextStyle style;
    style.pixelSize = 15 * scale;
    style.bold = true;
    style.centreVertically = true;
    style.colour[0] = 50, style.colour[1] = 79, style.colour[2] = 133;
    m_ButtonPicture.Draw(title, x + edge, top + edge, w - 2 * edge, h - 2 * edge, style, surfaceHeight);
}

void WebEngine::DrawOverlay(DisplayConnection& display)
{
    if (g_Engine)
        g_Engine->Draw(display);
}
} // namespace

WebViewBackend* WebEngineViewBackend(const std::string& enginePath)
{
    static WebEngine engine;
    engine.SetPath(enginePath);
    g_Engine = &engine;
    return &engine;
}

void SetWebPagesLoadInFrame(bool wait)
{
    g_LoadsInFrame = wait;
}
