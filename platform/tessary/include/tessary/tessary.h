/* The WebSocket library through which the plug-in talks to its HTML panel: a server on a local port
 * that serves the panel page and takes the panel's WebSocket. Five C functions; no exception leaves
 * them, and a null or unknown server handle makes every call do nothing (poll answers null). */
#ifndef TESSARY_TESSARY_H
#define TESSARY_TESSARY_H

#include <stdbool.h>
#include <stdint.h>

#if defined(__GNUC__)
#define TESSARY_API __attribute__((visibility("default")))
#else
#define TESSARY_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One running server. */
typedef struct TessaryServer TessaryServer;

/* Receives one log line (NUL-terminated UTF-8) with the user data it was registered with. It may be
 * called on any thread, the servers' own threads included, and must not call into the library. */
typedef void (*Tessary_log_callback)(void* user_data, const char* line);

/* Routes the library's log lines to `callback` (null: nowhere); `debug` adds a line per connection
 * and per message. A later call replaces the callback; once it returns the old one is not called again. */
TESSARY_API void Tessary_init_logging(Tessary_log_callback callback, void* user_data, bool debug);

/* Starts a server listening on 127.0.0.1:`port` and returns it once it listens, or null when it can't
 * (the port is in use, or no thread could be started). */
TESSARY_API TessaryServer* Tessary_new(uint16_t port);

/* Closes every connection (close code 1001), stops the server's thread and frees it, within a
 * bounded time. No log line of this server is passed on once it returns. */
TESSARY_API void Tessary_delete(TessaryServer* server);

/* The next text a panel sent, whole and in arrival order, or null when none waits. The text belongs
 * to the library and stays valid until the next call with this server. */
TESSARY_API const char* Tessary_poll(TessaryServer* server);

/* Sends `text` to every connected panel, and to each panel that connects later until another text is
 * sent. The text is copied before the call returns. */
TESSARY_API void Tessary_send(TessaryServer* server, const char* text);

#ifdef __cplusplus
}
#endif

#endif
