// A stand-in application library for the engine's tests: it records what the engine handed to
// its entry point so the tests can check the arguments and drive the messenger.
#include <string>
#include <vector>

#include "engine/velquor_engine.h"

namespace {
std::vector<std::string> g_args;
const VqAppMessenger* g_messenger = nullptr;
}  // namespace

extern "C" VQ_EXPORT int VelquorAppMain(const VqAppEntryArgs* args) {
  g_args.assign(args->argv, args->argv + args->argc);
  g_messenger = args->messenger;
  return 0;
}

extern "C" VQ_EXPORT const VqAppMessenger* ProbeMessenger() { return g_messenger; }

extern "C" VQ_EXPORT const char* ProbeArgument(int i) {
  return i >= 0 && i < static_cast<int>(g_args.size()) ? g_args[i].c_str() : nullptr;
}
