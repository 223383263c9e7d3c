// The engine's method codec: calls and replies survive the trip, and bytes that are not exactly
// one message are refused rather than half read.
#include "engine/method_codec.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace vq::codec;

TEST(MethodCodec, CallsRoundTripWithEveryKindOfArgument) {
  const std::string longTitle(300, 'x');  // a size that takes two bytes
  const Value arguments[] = {
      Value{},
      Value{true},
      Value{false},
      Value{int64_t{-5}},
      Value{std::numeric_limits<int64_t>::min()},
      Value{0.1},
      Value{-0.0},
      Value{std::string("ZQV岚朴 · 时序图设计 - 未命名文件 *")},
      Value{std::string()},
      Value{longTitle},
  };
  for (const Value& argument : arguments) {
    SCOPED_TRACE(argument.index());
    const Bytes bytes = encodeMethodCall({"setTitle", argument});
    const auto call = decodeMethodCall(bytes.data(), bytes.size());
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->method, "setTitle");
    EXPECT_EQ(call->argument, argument);
  }
}

TEST(MethodCodec, RefusesWhatIsNotExactlyOneCall) {
  const Bytes good = encodeMethodCall({"setTitle", Value{std::string("标题")}});
  // Every shorter prefix is cut off somewhere.
  for (size_t n = 0; n < good.size(); ++n)
    EXPECT_FALSE(decodeMethodCall(good.data(), n).has_value()) << n;
  Bytes trailing = good;
  trailing.push_back(0);
  EXPECT_FALSE(decodeMethodCall(trailing.data(), trailing.size()).has_value());
  // A method name must be text; an unknown type byte is no value.
  const Bytes numberAsName = {3, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(decodeMethodCall(numberAsName.data(), numberAsName.size()).has_value());
  Bytes unknownType = good;
  unknownType[unknownType.size() - 8] = 42;  // the type byte of "标题"
  EXPECT_FALSE(decodeMethodCall(unknownType.data(), unknownType.size()).has_value());
  // A size larger than what follows.
  const Bytes overlong = {5, 2, 'a', 'b', 5, 0xFF, 0x7F, 'c'};
  EXPECT_FALSE(decodeMethodCall(overlong.data(), overlong.size()).has_value());
}

TEST(MethodCodec, RepliesOfTheThreeKinds) {
  const Bytes ok = encodeSuccess();
  auto reply = decodeReply(ok.data(), ok.size());
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->kind, Reply::Kind::success);
  EXPECT_EQ(reply->result, Value{});

  const Bytes err = encodeError("bad-title", "not a text", Value{int64_t{7}});
  reply = decodeReply(err.data(), err.size());
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->kind, Reply::Kind::error);
  EXPECT_EQ(reply->code, "bad-title");
  EXPECT_EQ(reply->message, "not a text");
  EXPECT_EQ(reply->details, Value{int64_t{7}});

  reply = decodeReply(nullptr, 0);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->kind, Reply::Kind::notImplemented);

  const Bytes unknownKind = {9, 0};
  EXPECT_FALSE(decodeReply(unknownKind.data(), unknownKind.size()).has_value());
  for (size_t n = 1; n < err.size(); ++n) EXPECT_FALSE(decodeReply(err.data(), n).has_value()) << n;
}

}  // namespace
