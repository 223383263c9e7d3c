/* The UI engine's embedding interface: a plain C interface between the runner, the engine and the
   application library `app`, so that the three can be built and loaded separately. */
#ifndef VELQUOR_ENGINE_H
#define VELQUOR_ENGINE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define VQ_EXPORT __declspec(dllexport)
#else
#define VQ_EXPORT __attribute__((visibility("default")))
#endif

/* The engine's own functions: a library of its own on Windows, linked into the runner elsewhere. */
#if defined(_WIN32) && defined(VQ_ENGINE_IMPLEMENTATION)
#define VQ_ENGINE_API __declspec(dllexport)
#elif defined(_WIN32)
#define VQ_ENGINE_API __declspec(dllimport)
#else
#define VQ_ENGINE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- What the engine hands to the application library ------------------------------------- */

/* Called with the reply to a message the application sent. An empty reply (size 0) means that the
   receiver does not implement the method. */
typedef void (*VqReplyCallback)(const uint8_t* reply, size_t size, void* user_data);

/* The application's side of the messenger. `send` delivers one binary message to the handler of a
   named channel; the reply comes back through `reply` on the UI thread, possibly later. It returns
   false, and never calls `reply`, when no handler listens on the channel. */
typedef struct VqAppMessenger {
  void* context;
  bool (*send)(void* context, const char* channel, const uint8_t* message, size_t size,
               VqReplyCallback reply, void* user_data);
} VqAppMessenger;

typedef struct VqAppEntryArgs {
  size_t struct_size;      /* sizeof(VqAppEntryArgs), for later extension */
  int argc;                /* entry-point arguments (the command line after the program) */
  const char* const* argv; /* UTF-8 */
  void* view;              /* the QWidget that the application builds its screens in */
  const VqAppMessenger* messenger;
} VqAppEntryArgs;

/* The one function that the application library exports. Returns 0 when the application started. */
typedef int (*VqAppEntryPoint)(const VqAppEntryArgs* args);
#define VQ_APP_ENTRY_SYMBOL "VelquorAppMain"

/* ---- What the runner uses of the engine ----------------------------------------------------- */

typedef struct VqEngine* VqEngineRef;
typedef struct VqViewController* VqViewControllerRef;
typedef struct VqView* VqViewRef;
typedef struct VqMessenger* VqMessengerRef;
typedef struct VqResponseHandle VqResponseHandle;

typedef struct VqEngineProject {
  /* Relative paths are taken from the executable's folder; a backslash separates folders on every
     system. A library "X.so" is found as the platform's "libX.so" too. */
  const wchar_t* assets_path;
  const wchar_t* icu_data_path;
  const wchar_t* aot_library_path; /* the application library */
  const char* entry_point;         /* NULL or empty: the default entry */
  int entry_argc;
  const char* const* entry_argv;
  int32_t options[5]; /* further options, 0 for the defaults */
} VqEngineProject;

typedef struct VqPlatformMessage {
  const char* channel;
  const uint8_t* message;
  size_t size;
  VqResponseHandle* response; /* answer exactly once with VqMessengerSendResponse */
} VqPlatformMessage;

typedef void (*VqMessageCallback)(VqMessengerRef messenger, const VqPlatformMessage* message,
                                  void* user_data);
typedef void (*VqVoidCallback)(void* user_data);

/* Creates an engine for the project; NULL when the project cannot be described (no library path).
   A library that cannot be loaded shows only when the view controller is created. */
VQ_ENGINE_API VqEngineRef VqEngineCreate(const VqEngineProject* project);
/* Destroys an engine that was never handed to a view controller. */
VQ_ENGINE_API void VqEngineDestroy(VqEngineRef engine);
VQ_ENGINE_API VqMessengerRef VqEngineGetMessenger(VqEngineRef engine);
/* `callback` runs once, on the UI thread, after the next frame has been presented. */
VQ_ENGINE_API void VqEngineSetNextFrameCallback(VqEngineRef engine, VqVoidCallback callback,
                                                void* user_data);
VQ_ENGINE_API void VqEngineReloadSystemFonts(VqEngineRef engine);

/* Takes ownership of the engine. Starts the application in a new view of the given physical size.
   NULL (with "Failed to create view controller." on standard error) when the engine cannot run. */
VQ_ENGINE_API VqViewControllerRef VqViewControllerCreate(int width, int height, VqEngineRef engine);
VQ_ENGINE_API void VqViewControllerDestroy(VqViewControllerRef controller);
VQ_ENGINE_API VqEngineRef VqViewControllerGetEngine(VqViewControllerRef controller);
/* The controller's view; NULL for no controller. Its native window is in velquor_engine_win32.h. */
VQ_ENGINE_API VqViewRef VqViewControllerGetView(VqViewControllerRef controller);
VQ_ENGINE_API void VqViewControllerForceRedraw(VqViewControllerRef controller);

/* Installs (or, with a NULL callback, removes) the handler of one channel. */
VQ_ENGINE_API void VqMessengerSetCallback(VqMessengerRef messenger, const char* channel,
                                          VqMessageCallback callback, void* user_data);
/* Answers a message; an empty response means "not implemented". */
VQ_ENGINE_API void VqMessengerSendResponse(VqMessengerRef messenger, VqResponseHandle* handle,
                                           const uint8_t* data, size_t size);

#ifdef __cplusplus
}
#endif

#endif
