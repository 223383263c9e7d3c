/* The engine's Windows embedding: the operations of its interface that speak in window handles and
   window messages (our own Windows layer provides those types where Windows is absent). */
#ifndef VELQUOR_ENGINE_WIN32_H
#define VELQUOR_ENGINE_WIN32_H

#include "engine/velquor_engine.h"
#include "win32/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The child window in which the view draws and receives input. */
VQ_ENGINE_API HWND VqViewGetHWND(VqViewRef view);

/* Offers a message of the top-level window to the engine. True when the engine handled it, with
   the message's result in `result`; false when the window's own handling must go on. */
VQ_ENGINE_API bool VqViewControllerHandleTopLevelWindowProc(VqViewControllerRef controller,
                                                            HWND window, UINT message,
                                                            WPARAM wparam, LPARAM lparam,
                                                            LRESULT* result);

/* The DPI of a monitor, 96 meaning 100 % (and 96 for no monitor). */
VQ_ENGINE_API UINT VqEngineGetDpiForMonitor(HMONITOR monitor);

/* The engine's own output follows standard output and error after they have been reopened. */
VQ_ENGINE_API void VqEngineResyncOutputStreams(void);

#ifdef __cplusplus
}
#endif

#endif
