// The web view's engine: a process of its own, started by the player when
// the first page is opened, so the player never loads the web engine's
// libraries. It draws the page without a display server, in shared memory,
// and speaks with the player over a socket:
//   player -> engine: "load N URL", "html N TEXT" (N numbers the load),
//                     "tap N X Y" (page points), "ack"
//   engine -> player: "finished N", "failed N TEXT", "shown N" (the load's
//                     or the tap's drawing has settled), "frame" (the pixels are in the
//                     shared memory, RGBA rows from the top; the next frame
//                     waits for "ack")
// Arguments: the page's width and height in points, then in pixels;
// descriptor 3 is the socket, 4 the shared memory of the pixels' size.
#include <wayland-server.h>
#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>

#include <glib-unix.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr int kSocket = 3;
constexpr int kSharedMemory = 4;

struct Engine
{
    GMainLoop* loop = nullptr;
    WebKitWebView* view = nullptr;
    wpe_view_backend_exportable_fdo* exportable = nullptr;
    int width = 0, height = 0; // pixels
    uint8_t* shared = nullptr;
    std::vector<uint8_t> latest; // the last frame drawn, RGBA
    bool haveLatest = false;
    bool awaitingAck = false;
    unsigned serial = 0;         // the load under way
    unsigned settling = 0;       // the finished load whose drawing is awaited
    gint64 finishedAt = 0;       // microseconds
    gint64 lastExport = 0;
    int framesSinceFinished = 0;
};

// A finished load has settled once a frame drawn after it has been sent and
// nothing new was drawn for a while, or after a longer while in any case.
constexpr gint64 kQuietMicroseconds = 150000;
constexpr gint64 kSettleAtMostMicroseconds = 1500000;

void Send(const std::string& message)
{
    // A player that went away ends the engine through the socket's hang-up.
    (void)::send(kSocket, message.data(), message.size(), MSG_NOSIGNAL);
}

void SendLatest(Engine& engine)
{
    if (!engine.haveLatest || engine.awaitingAck)
        return;
    std::memcpy(engine.shared, engine.latest.data(), engine.latest.size());
    engine.haveLatest = false;
    engine.awaitingAck = true;
    Send("frame");
}

void ExportShmBuffer(void* data, wpe_fdo_shm_exported_buffer* exported)
{
    Engine& engine = *static_cast<Engine*>(data);
    wl_shm_buffer* buffer = wpe_fdo_shm_exported_buffer_get_shm_buffer(exported);
    wl_shm_buffer_begin_access(buffer);
    const int w = wl_shm_buffer_get_width(buffer), h = wl_shm_buffer_get_height(buffer);
    const int stride = wl_shm_buffer_get_stride(buffer);
    const uint32_t format = wl_shm_buffer_get_format(buffer);
    const uint8_t* pixels = static_cast<const uint8_t*>(wl_shm_buffer_get_data(buffer));
    // ARGB8888 or XRGB8888, little-endian: B, G, R, A in memory.
    if ((format == WL_SHM_FORMAT_ARGB8888 || format == WL_SHM_FORMAT_XRGB8888) && pixels && stride >= w * 4)
    {
        engine.latest.assign(size_t(engine.width) * size_t(engine.height) * 4, 255);
        const int rows = std::min(h, engine.height), columns = std::min(w, engine.width);
        for (int y = 0; y < rows; ++y)
        {
            const uint8_t* from = pixels + size_t(y) * size_t(stride);
            uint8_t* to = engine.latest.data() + size_t(y) * size_t(engine.width) * 4;
            for (int x = 0; x < columns; ++x, from += 4, to += 4)
            {
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
                to[3] = format == WL_SHM_FORMAT_XRGB8888 ? 255 : from[3];
            }
        }
        engine.haveLatest = true;
    }
    wl_shm_buffer_end_access(buffer);
    engine.lastExport = g_get_monotonic_time();
    ++engine.framesSinceFinished;
    wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(engine.exportable, exported);
    wpe_view_backend_exportable_fdo_dispatch_frame_complete(engine.exportable);
    SendLatest(engine);
}

gboolean CheckSettled(gpointer data)
{
    Engine& engine = *static_cast<Engine*>(data);
    if (engine.settling != engine.serial)
    {
        engine.settling = 0;
        return G_SOURCE_REMOVE;
    }
    const gint64 now = g_get_monotonic_time();
    const bool quiet = engine.framesSinceFinished > 0 && !engine.haveLatest && !engine.awaitingAck &&
                       now - engine.lastExport >= kQuietMicroseconds;
    if (!quiet && now - engine.finishedAt < kSettleAtMostMicroseconds)
        return G_SOURCE_CONTINUE;
    Send("shown " + std::to_string(engine.settling));
    engine.settling = 0;
    return G_SOURCE_REMOVE;
}

void AwaitSettling(Engine& engine)
{
    const bool checking = engine.settling != 0;
    engine.settling = engine.serial;
    engine.finishedAt = g_get_monotonic_time();
    engine.framesSinceFinished = 0;
    if (!checking)
        g_timeout_add(25, &CheckSettled, &engine);
}

void LoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    Engine& engine = *static_cast<Engine*>(data);
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    Send("finished " + std::to_string(engine.serial));
    AwaitSettling(engine);
}

gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data)
{
    Engine& engine = *static_cast<Engine*>(data);
    // A load that the next one replaced is no failure: its cancellation may come after the next number.
    if (error && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
        return TRUE;
    // The player shows its own error page.
    Send("failed " + std::to_string(engine.serial) + " " +
         (error && error->message ? error->message : "The page could not be loaded."));
    return TRUE;
}

void Tap(Engine& engine, int x, int y)
{
    wpe_view_backend* backend = wpe_view_backend_exportable_fdo_get_view_backend(engine.exportable);
    const uint32_t time = uint32_t(g_get_monotonic_time() / 1000);
    wpe_input_pointer_event event = {wpe_input_pointer_event_type_motion, time, x, y, 0, 0, 0};
    wpe_view_backend_dispatch_pointer_event(backend, &event);
    event.type = wpe_input_pointer_event_type_button;
    event.button = 1;
    event.state = 1;
    event.modifiers = wpe_input_pointer_modifier_button1;
    wpe_view_backend_dispatch_pointer_event(backend, &event);
    event.state = 0;
    event.modifiers = 0;
    wpe_view_backend_dispatch_pointer_event(backend, &event);
}

gboolean ReadCommand(gint fd, GIOCondition condition, gpointer data)
{
    Engine& engine = *static_cast<Engine*>(data);
    std::vector<char> message(1 << 20);
    const ssize_t got = (condition & G_IO_IN) ? ::recv(fd, message.data(), message.size(), 0) : 0;
    if (got <= 0)
    {
        // The player closed the view or went: nothing is left to keep.
        _exit(0);
    }
    const std::string command(message.data(), size_t(got));
    const size_t space = command.find(' ');
    const std::string verb = command.substr(0, space);
    const std::string argument = space == std::string::npos ? std::string() : command.substr(space + 1);
    if (verb == "load" || verb == "html")
    {
        unsigned serial = 0;
        int used = 0;
        if (std::sscanf(argument.c_str(), "%u %n", &serial, &used) < 1 || used <= 0)
            return G_SOURCE_CONTINUE;
        const char* text = argument.c_str() + used;
        // A load it replaces ends under its own number.
        if (verb == "load")
            webkit_web_view_load_uri(engine.view, text);
        else
            webkit_web_view_load_html(engine.view, text, nullptr);
        engine.serial = serial;
    }
    else if (verb == "tap")
    {
        unsigned serial = 0;
        int x = 0, y = 0;
        if (std::sscanf(argument.c_str(), "%u %d %d", &serial, &x, &y) == 3)
        {
            Tap(engine, x, y);
            engine.serial = serial;
            AwaitSettling(engine);
        }
    }
    else if (verb == "ack")
    {
        engine.awaitingAck = false;
        SendLatest(engine);
    }
    return G_SOURCE_CONTINUE;
}
Engine engine;
} // namespace

int main(int argc, char** argv)
{
    // Ends with the player, however the player ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc != 5)
        return 2;
    const int points[2] = {std::atoi(argv[1]), std::atoi(argv[2])};
    engine.width = std::atoi(argv[3]);
    engine.height = std::atoi(argv[4]);
    if (points[0] <= 0 || points[1] <= 0 || engine.width < points[0] || engine.height < points[1] ||
        engine.width > 4 * points[0] || engine.height > 4 * points[1] || engine.width > 16384 || engine.height > 16384)
        return 2;
    const double scale = double(engine.width) / points[0];
    const size_t bytes = size_t(engine.width) * size_t(engine.height) * 4;
    void* shared = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, kSharedMemory, 0);
    if (shared == MAP_FAILED)
        return 2;
    engine.shared = static_cast<uint8_t*>(shared);

    if (!wpe_loader_init("libWPEBackend-fdo-1.0.so.1") || !wpe_fdo_initialize_shm())
    {
        // Before any load: the player takes the hang-up for an engine that stopped.
        return 1;
    }
    engine.loop = g_main_loop_new(nullptr, FALSE);
    static const wpe_view_backend_exportable_fdo_client client = {nullptr, nullptr, &ExportShmBuffer, nullptr, nullptr};
    engine.exportable = wpe_view_backend_exportable_fdo_create(&client, &engine, uint32_t(points[0]), uint32_t(points[1]));
    wpe_view_backend* viewBackend = wpe_view_backend_exportable_fdo_get_view_backend(engine.exportable);
    WebKitWebViewBackend* backend = webkit_web_view_backend_new(
        viewBackend, [](gpointer exportable) {
            wpe_view_backend_exportable_fdo_destroy(static_cast<wpe_view_backend_exportable_fdo*>(exportable));
        },
        engine.exportable);
    // Nothing of the pages is kept on disk.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    engine.view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "backend", backend, "web-context", context, nullptr));
    // Once the view listens to its backend: a scale told before is lost.
    wpe_view_backend_dispatch_set_device_scale_factor(viewBackend, float(scale));
    g_signal_connect(engine.view, "load-changed", G_CALLBACK(LoadChanged), &engine);
    g_signal_connect(engine.view, "load-failed", G_CALLBACK(LoadFailed), &engine);
    g_unix_fd_add(kSocket, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), &ReadCommand, &engine);
    g_main_loop_run(engine.loop);
    g_object_unref(engine.view);
    g_object_unref(context);
    g_main_loop_unref(engine.loop);
    return 0;
}
