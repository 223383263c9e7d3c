// The installed dialog host, see dialog_host.h.
#include "ui/kit/dialog_host.h"

#include "ui/kit/dialogs.h"

namespace ui {

namespace {
DialogHost* g_host = nullptr;
}  // namespace

DialogHost& dialogHost() { return g_host ? *g_host : qtDialogHost(); }

void setDialogHost(DialogHost* host) { g_host = host; }

ScopedDialogHost::ScopedDialogHost(DialogHost& host) : previous_(g_host) { g_host = &host; }

ScopedDialogHost::~ScopedDialogHost() { g_host = previous_; }

}  // namespace ui
