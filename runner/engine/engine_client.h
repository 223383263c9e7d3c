// The engine's client layer for the runner, over its C interface: the engine project as a value,
// the view controller that owns the engine, and method channels with the standard method codec.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/method_codec.h"
#include "engine/velquor_engine_win32.h"

namespace vq {

// What the engine runs: the asset folder, the ICU data file and the compiled application inside a
// folder beside the executable, the entry point and its arguments, and further options.
class EngineProject {
 public:
  // The project in `folder` (relative to the executable's folder).
  explicit EngineProject(const std::wstring& folder)
      : assetsPath(folder + L"\\app_assets"),
        icuDataPath(folder + L"\\icudtl.dat"),
        aotLibraryPath(folder + L"\\app.so") {}

  void set_entrypoint_arguments(std::vector<std::string> arguments) {
    entrypointArguments = std::move(arguments);
  }

  std::wstring assetsPath;
  std::wstring icuDataPath;
  std::wstring aotLibraryPath;
  std::string entryPoint;  // empty: the engine's default entry point
  std::vector<std::string> entrypointArguments;
  std::array<int32_t, 5> options{};  // 0: the engine's defaults
};

// The engine's standard method codec: a call is a method name and one value; replies are the
// success and error envelopes, or empty for "not implemented".
class StandardMethodCodec {
 public:
  static const StandardMethodCodec& GetInstance() {
    static const StandardMethodCodec codec;
    return codec;
  }
  std::optional<codec::MethodCall> DecodeMethodCall(const uint8_t* data, size_t size) const {
    return codec::decodeMethodCall(data, size);
  }
  codec::Bytes EncodeMethodCall(const codec::MethodCall& call) const {
    return codec::encodeMethodCall(call);
  }
  codec::Bytes EncodeSuccessEnvelope(const codec::Value& result = {}) const {
    return codec::encodeSuccess(result);
  }
  codec::Bytes EncodeErrorEnvelope(const std::string& code, const std::string& message,
                                   const codec::Value& details) const {
    return codec::encodeError(code, message, details);
  }

 private:
  StandardMethodCodec() = default;
};

// The answer to one method call: exactly one of Success, Error or NotImplemented. A result that
// goes unanswered answers "not implemented", so that no caller waits for ever.
class MethodResult {
 public:
  MethodResult(VqMessengerRef messenger, VqResponseHandle* response,
               const StandardMethodCodec& codec)
      : messenger_(messenger), response_(response), codec_(codec) {}
  MethodResult(const MethodResult&) = delete;
  MethodResult& operator=(const MethodResult&) = delete;
  ~MethodResult() {
    if (response_ != nullptr) NotImplemented();
  }

  void Success(const codec::Value& result = {}) { reply(codec_.EncodeSuccessEnvelope(result)); }
  void Error(const std::string& code, const std::string& message = {},
             const codec::Value& details = {}) {
    reply(codec_.EncodeErrorEnvelope(code, message, details));
  }
  void NotImplemented() { reply({}); }

 private:
  void reply(const codec::Bytes& bytes) {
    if (response_ == nullptr) return;  // answered already
    VqResponseHandle* response = std::exchange(response_, nullptr);
    VqMessengerSendResponse(messenger_, response, bytes.empty() ? nullptr : bytes.data(),
                            bytes.size());
  }

  VqMessengerRef messenger_;
  VqResponseHandle* response_;
  const StandardMethodCodec& codec_;
};

// A named channel on the engine's messenger whose messages are method calls. It lives no longer
// than the engine's messenger, or goes before the engine does: freeing it leaves the messenger
// alone, which may be gone already.
class MethodChannel {
 public:
  using Handler = std::function<void(const codec::MethodCall&, std::unique_ptr<MethodResult>)>;

  MethodChannel(VqMessengerRef messenger, std::string name, const StandardMethodCodec* codec)
      : messenger_(messenger), name_(std::move(name)), codec_(*codec) {}
  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;

  // Installs the handler of the channel's calls; an empty handler removes it.
  void SetMethodCallHandler(Handler handler) {
    handler_ = std::move(handler);
    VqMessengerSetCallback(messenger_, name_.c_str(),
                           handler_ ? &MethodChannel::onMessage : nullptr, this);
  }

  const std::string& name() const { return name_; }

 private:
  static void onMessage(VqMessengerRef messenger, const VqPlatformMessage* message, void* user) {
    auto* self = static_cast<MethodChannel*>(user);
    auto result = std::make_unique<MethodResult>(messenger, message->response, self->codec_);
    auto call = self->codec_.DecodeMethodCall(message->message, message->size);
    if (!call) {
      std::fprintf(stderr, "Unable to construct method call from message on channel %s\n",
                   self->name_.c_str());
      std::fflush(stderr);
      result->NotImplemented();
      return;
    }
    self->handler_(*call, std::move(result));
  }

  VqMessengerRef messenger_;
  std::string name_;
  const StandardMethodCodec& codec_;
  Handler handler_;
};

// The view controller: starts the engine on the project in a view of the given physical size and
// owns both; destroying it shuts the engine down.
class ViewController {
 public:
  ViewController(int width, int height, const EngineProject& project) {
    std::vector<const char*> argv;
    argv.reserve(project.entrypointArguments.size());
    for (const std::string& a : project.entrypointArguments) argv.push_back(a.c_str());
    VqEngineProject p{};
    p.assets_path = project.assetsPath.c_str();
    p.icu_data_path = project.icuDataPath.c_str();
    p.aot_library_path = project.aotLibraryPath.c_str();
    p.entry_point = project.entryPoint.c_str();
    p.entry_argc = static_cast<int>(argv.size());
    p.entry_argv = argv.data();
    for (size_t i = 0; i < project.options.size(); ++i) p.options[i] = project.options[i];
    if (VqEngineRef engine = VqEngineCreate(&p))
      controller_ = VqViewControllerCreate(width, height, engine);
    if (controller_ != nullptr) engine_ = VqViewControllerGetEngine(controller_);
  }
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;
  ~ViewController() { VqViewControllerDestroy(controller_); }

  // Null when the engine could not start.
  VqEngineRef engine() const { return engine_; }
  VqViewRef view() const { return VqViewControllerGetView(controller_); }
  HWND NativeWindow() const { return VqViewGetHWND(view()); }
  VqMessengerRef messenger() const { return VqEngineGetMessenger(engine_); }

  // Runs `callback` once, after the next frame has been presented.
  void SetNextFrameCallback(std::function<void()> callback) {
    nextFrame_ = std::move(callback);
    VqEngineSetNextFrameCallback(
        engine_,
        [](void* user) {
          auto* self = static_cast<ViewController*>(user);
          if (auto callback = std::exchange(self->nextFrame_, nullptr)) callback();
        },
        this);
  }
  void ForceRedraw() const { VqViewControllerForceRedraw(controller_); }
  void ReloadSystemFonts() const { VqEngineReloadSystemFonts(engine_); }

  // The engine's result when it handled the message itself.
  std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                  LPARAM lparam) const {
    LRESULT result = 0;
    if (VqViewControllerHandleTopLevelWindowProc(controller_, window, message, wparam, lparam,
                                                 &result))
      return result;
    return std::nullopt;
  }

 private:
  VqViewControllerRef controller_ = nullptr;
  VqEngineRef engine_ = nullptr;
  std::function<void()> nextFrame_;
};

}  // namespace vq
