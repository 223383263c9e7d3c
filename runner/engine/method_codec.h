// The engine's standard method codec, shared by the runner and the application library: a method
// call is its name and one argument value; a reply is success with a value, an error, or empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vq::codec {

// One argument or result value. Only the kinds the window channel can need are encoded; a
// message with any other type byte is refused as a whole.
using Value = std::variant<std::monostate, bool, int64_t, double, std::string>;

using Bytes = std::vector<uint8_t>;

struct MethodCall {
  std::string method;
  Value argument;
};

struct Reply {
  enum class Kind { success, error, notImplemented };
  Kind kind = Kind::notImplemented;
  Value result;         // success only
  std::string code;     // error only
  std::string message;  // error only
  Value details;        // error only
};

namespace detail {

// Type bytes of the encoded values.
enum : uint8_t { kNull = 0, kTrue = 1, kFalse = 2, kInt64 = 3, kDouble = 4, kString = 5 };
// First byte of a non-empty reply.
enum : uint8_t { kSuccess = 0, kError = 1 };

inline void putFixed(Bytes& out, uint64_t bits) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// Sizes are unsigned LEB128: seven bits a byte, low bits first, high bit set while more follow.
inline void putSize(Bytes& out, uint64_t n) {
  do {
    uint8_t byte = n & 0x7F;
    n >>= 7;
    if (n != 0) byte |= 0x80;
    out.push_back(byte);
  } while (n != 0);
}

inline void putValue(Bytes& out, const Value& v) {
  if (std::holds_alternative<std::monostate>(v)) {
    out.push_back(kNull);
  } else if (const bool* b = std::get_if<bool>(&v)) {
    out.push_back(*b ? kTrue : kFalse);
  } else if (const int64_t* i = std::get_if<int64_t>(&v)) {
    out.push_back(kInt64);
    putFixed(out, static_cast<uint64_t>(*i));
  } else if (const double* d = std::get_if<double>(&v)) {
    out.push_back(kDouble);
    uint64_t bits;
    std::memcpy(&bits, d, sizeof bits);
    putFixed(out, bits);
  } else {
    const std::string& s = std::get<std::string>(v);
    out.push_back(kString);
    putSize(out, s.size());
    out.insert(out.end(), s.begin(), s.end());
  }
}

// Reads from a byte range; every read fails (and stays failed) past the end.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool atEnd() const { return p_ == end_; }

  std::optional<uint8_t> byte() {
    if (p_ == end_) return std::nullopt;
    return *p_++;
  }

  std::optional<uint64_t> fixed() {
    if (static_cast<size_t>(end_ - p_) < 8) return std::nullopt;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(p_[i]) << (8 * i);
    p_ += 8;
    return bits;
  }

  std::optional<uint64_t> size() {
    uint64_t n = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const auto b = byte();
      if (!b) return std::nullopt;
      n |= static_cast<uint64_t>(*b & 0x7F) << shift;
      if ((*b & 0x80) == 0) return n;
    }
    return std::nullopt;  // longer than any 64-bit size
  }

  std::optional<Value> value() {
    const auto type = byte();
    if (!type) return std::nullopt;
    switch (*type) {
      case kNull:
        return Value{};
      case kTrue:
        return Value{true};
      case kFalse:
        return Value{false};
      case kInt64: {
        const auto bits = fixed();
        if (!bits) return std::nullopt;
        return Value{static_cast<int64_t>(*bits)};
      }
      case kDouble: {
        const auto bits = fixed();
        if (!bits) return std::nullopt;
        double d;
        std::memcpy(&d, &*bits, sizeof d);
        return Value{d};
      }
      case kString: {
        const auto n = size();
        if (!n || *n > static_cast<uint64_t>(end_ - p_)) return std::nullopt;
        std::string s(reinterpret_cast<const char*>(p_), static_cast<size_t>(*n));
        p_ += *n;
        return Value{std::move(s)};
      }
      default:
        return std::nullopt;
    }
  }

  std::optional<std::string> text() {
    auto v = value();
    if (!v) return std::nullopt;
    std::string* s = std::get_if<std::string>(&*v);
    if (!s) return std::nullopt;
    return std::move(*s);
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

}  // namespace detail

inline Bytes encodeMethodCall(const MethodCall& call) {
  Bytes out;
  detail::putValue(out, Value{call.method});
  detail::putValue(out, call.argument);
  return out;
}

// Nothing for bytes that are not exactly one method name (a text value) and one value.
inline std::optional<MethodCall> decodeMethodCall(const uint8_t* data, size_t size) {
  detail::Reader r(data, size);
  auto method = r.text();
  if (!method) return std::nullopt;
  auto argument = r.value();
  if (!argument || !r.atEnd()) return std::nullopt;
  return MethodCall{std::move(*method), std::move(*argument)};
}

inline Bytes encodeSuccess(const Value& result = {}) {
  Bytes out{detail::kSuccess};
  detail::putValue(out, result);
  return out;
}

inline Bytes encodeError(const std::string& code, const std::string& message = {},
                         const Value& details = {}) {
  Bytes out{detail::kError};
  detail::putValue(out, Value{code});
  detail::putValue(out, Value{message});
  detail::putValue(out, details);
  return out;
}

// An empty reply is "not implemented"; nothing for bytes that are no reply at all.
inline std::optional<Reply> decodeReply(const uint8_t* data, size_t size) {
  Reply reply;
  if (size == 0) return reply;
  detail::Reader r(data, size);
  const uint8_t kind = *r.byte();
  if (kind == detail::kSuccess) {
    auto result = r.value();
    if (!result || !r.atEnd()) return std::nullopt;
    reply.kind = Reply::Kind::success;
    reply.result = std::move(*result);
    return reply;
  }
  if (kind == detail::kError) {
    auto code = r.text();
    auto message = code ? r.text() : std::nullopt;
    auto details = message ? r.value() : std::nullopt;
    if (!details || !r.atEnd()) return std::nullopt;
    reply.kind = Reply::Kind::error;
    reply.code = std::move(*code);
    reply.message = std::move(*message);
    reply.details = std::move(*details);
    return reply;
  }
  return std::nullopt;
}

}  // namespace vq::codec
