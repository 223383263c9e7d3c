// The one JSON writer's layout and the kind-checked member readers.
#include "util/json_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include "support/colliding_names.h"
#include "util/app_error.h"

namespace {

TEST(JsonEncode, LayoutOfNestedValues) {
  Json v = Json::object();
  v["name"] = "装配线\"A\"\\";
  v["list"] = Json::array({1, 2.0, true, nullptr});
  v["empty"] = Json::array();
  v["obj"] = Json::object();
  v["inner"] = Json::object({{"x", -0.5}});
  const std::string expected =
      "{\n"
      "  \"name\": \"装配线\\\"A\\\"\\\\\",\n"
      "  \"list\": [\n"
      "    1,\n"
      "    2.0,\n"
      "    true,\n"
      "    null\n"
      "  ],\n"
      "  \"empty\": [],\n"
      "  \"obj\": {},\n"
      "  \"inner\": {\n"
      "    \"x\": -0.5\n"
      "  }\n"
      "}";
  EXPECT_EQ(json::encode(v), expected);
  EXPECT_EQ(json::encodeCompact(v),
            "{\"name\":\"装配线\\\"A\\\"\\\\\",\"list\":[1,2.0,true,null],\"empty\":[],"
            "\"obj\":{},\"inner\":{\"x\":-0.5}}");
}

TEST(JsonEncode, ControlCodesAreEscapedAndNothingElse) {
  Json v = std::string("a\b\t\n\f\r\x01\x1f\x7f/\xE2\x80\xA8z");
  EXPECT_EQ(json::encode(v), "\"a\\b\\t\\n\\f\\r\\u0001\\u001f\x7f/\xE2\x80\xA8z\"");
}

TEST(JsonEncode, RefusesNonFiniteNumbersNamingTheMember) {
  for (double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
    Json v = Json::object({{"zoom", bad}});
    try {
      json::encode(v);
      FAIL() << "a non-finite value was written";
    } catch (const AppError& e) {
      EXPECT_TRUE(e.message().contains("zoom")) << e.message().toStdString();
    }
  }
}

QString parseError(const std::string& text) {
  try {
    json::parse(text);
  } catch (const AppError& e) {
    return e.message();
  }
  return QStringLiteral("(read without error)");
}

// Text that is not JSON fails with a Chinese message saying what is wrong, and near which byte
// (counted from 1) where the reader can tell.
TEST(JsonParse, BadTextGivesAChineseErrorWithItsByte) {
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {R"({"a": 1,, "b": 2})", "不是有效的 JSON（第 9 字节附近）：结构有误"},
      {"[1 2]", "不是有效的 JSON（第 4 字节附近）"},
      {"[1, 2,]", "不是有效的 JSON（第 7 字节附近）"},
      {R"({"a" 1})", "不是有效的 JSON（第 6 字节附近）"},
      {"{} x", "不是有效的 JSON（第 4 字节附近）"},
      {R"({"list": [1, 2, 3], "n": -})", "不是有效的 JSON（第 26 字节附近）：数值的写法有误"},
      {R"({"a": 01})", "不是有效的 JSON（第 7 字节附近）：数值的写法有误"},
      {"[true, fals]", "不是有效的 JSON（第 8 字节附近）：true、false 或 null 拼写有误"},
      {R"({"a": "\x"})", "不是有效的 JSON（第 11 字节附近）：文本中的转义有误"},
      {"", "不是有效的 JSON：没有内容"},
      {"  \n", "不是有效的 JSON：没有内容"},
      {R"({"a": "open)", "不是有效的 JSON：文本缺少结尾的引号"},
      {"{\"a\": \"\x01\"}", "不是有效的 JSON：文本中有未转义的控制字符"},
      {"{\"a\": \"\xff\"}", "不是有效的 JSON：含有无效的 UTF-8 字节"},
      // A byte order mark is not JSON; a document file's is the file reader's to take off.
      {"\xEF\xBB\xBF{}", "不是有效的 JSON"},
      {std::string(R"({"a": 1})") + '\0', "不是有效的 JSON"},
  };
  for (const Case& c : cases) {
    const QString message = parseError(c.text);
    EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.message))) << c.text << " -> "
                                                                 << message.toStdString();
  }
}

TEST(JsonParse, StrictGrammar) {
  const char* bad[] = {
      "01",
      "1.",
      ".5",
      "+1",
      "-",
      "1e",
      "1e+",
      "[1,]",
      "{\"a\":1,}",
      "{a:1}",
      "'x'",
      "[1 2]",
      "{\"a\" 1}",
      "tru",
      "nul",
      "[] []",
      "\"\\x\"",
      "\"\\u12\"",
      "\"\\ud800\"",
      "\"\\udc00\"",
      "\"tab\there\"",
      "\"\xc3\x28\"",
      "\"\xed\xa0\x80\"",
      "\"\xc0\xaf\"",
  };
  for (const char* text : bad) EXPECT_THROW(json::parse(std::string(text)), AppError) << text;
}

// Past a handful of members the reader finds repeated keys by an index: the rule stays the same,
// the first place and the last value, at the edge of the index and well beyond it.
TEST(JsonParse, RepeatedKeysInLargeObjectsKeepTheirFirstPlaceAndLastValue) {
  for (const int members : {15, 16, 17, 1000}) {
    SCOPED_TRACE(members);
    std::string text = "{";
    for (int i = 0; i < members; ++i)
      text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ",";
    text += R"("k0": "first again", "k15": {"k15": 1, "k15": 2}, "new": null, "k0": "last"})";
    const Json v = json::parse(text);
    ASSERT_EQ(v.size(), static_cast<size_t>(std::max(members, 16) + 1));
    EXPECT_EQ(v.begin().key(), "k0");
    EXPECT_EQ(v["k0"], "last");
    EXPECT_EQ(json::encodeCompact(v["k15"]), R"({"k15":2})");
    EXPECT_EQ(std::prev(v.end()).key(), "new");
    if (members > 16) {
      EXPECT_EQ(v["k16"], 16);
    }
  }
}

#ifdef __linux__
// Names chosen to share one hash, as a hostile reply or feed could send them: the reader's check
// for repeated names must not depend on that hash. The read runs in a child with a bound on its
// processor time many times what it needs (a fraction of a second; a reader that walks every
// earlier name for each new one needs minutes), so a hang fails the test instead of holding it.
TEST(JsonParse, NamesChosenToCollideReadInLinearTimeAndStillMerge) {
  std::string text;
  if (!colliding::collide(160000, text)) GTEST_SKIP() << "this library hashes strings otherwise";
  // One repeat of the first name at the end: it keeps its place and takes the last value.
  const std::string first = text.substr(1, text.find(':') - 1);
  text.back() = ',';
  text += first + ":\"last\"}";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit cpu{20, 20};
    ::setrlimit(RLIMIT_CPU, &cpu);
    try {
      const Json v = json::parse(text);
      const bool merged = v.size() == 160000 && v.begin().value() == "last";
      ::_exit(merged ? 0 : 1);
    } catch (...) {
      ::_exit(2);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status)) << "the read was stopped by signal " << WTERMSIG(status)
                                    << " (SIGXCPU: more than 20 s of processor time)";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: repeats not merged, 2: the read failed";
}
#endif

TEST(JsonParse, ValuesAndEdgeCases) {
  const Json v = json::parse(std::string(
      R"( {"a": 1, "b": -0.5, "c": "\u00e9\ud83d\ude00\n", "a": 2, "big": 18446744073709551616,
          "tiny": 1e-400, "list": [[], {}, [1, [2]]], "t": true, "n": null} )"));
  EXPECT_EQ(v["a"], 2);  // a repeated key keeps its last value
  EXPECT_EQ(v.size(), 8u);
  EXPECT_EQ(v.begin().key(), "a");
  EXPECT_TRUE(v["a"].is_number_integer());
  EXPECT_TRUE(v["b"].is_number_float());
  EXPECT_EQ(v["c"], "\xC3\xA9\xF0\x9F\x98\x80\n");
  EXPECT_TRUE(v["big"].is_number_float());  // beyond 64 bits, still finite
  EXPECT_EQ(v["tiny"], 0.0);                // underflow is harmless
  EXPECT_EQ(json::encodeCompact(v["list"]), "[[],{},[1,[2]]]");
  EXPECT_TRUE(v["n"].is_null());
}

// Numbers as the readers have always taken them: 64-bit integers as integers, any other integer
// as the double it rounds to, the others as doubles; -0 is the integer 0, -0.0 keeps its sign, an
// exponent of any length is read, and only a value beyond the doubles is refused.
TEST(JsonParse, NumbersOfEveryFormKeepTheirValue) {
  struct Case {
    const char* text;
    const char* written;  // the value as our writer writes it back
  } cases[] = {
      {"9223372036854775807", "9223372036854775807"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"9223372036854775808", "9223372036854776000.0"},
      {"18446744073709551615", "18446744073709552000.0"},
      {"-9223372036854775809", "-9223372036854776000.0"},
      {"-10000000000000000000", "-10000000000000000000.0"},
      {"123456789012345678901234567890", "1.2345678901234568e+29"},
      {"-0", "0"},
      {"-0.0", "-0.0"},
      {"0e400", "0.0"},
      {"2.5E+3", "2500.0"},
      {"1e-2", "0.01"},
      {"1E21", "1e+21"},
      {"5e-3276740128901234507890", "0.0"},
      {"-1e-400", "-0.0"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) {
    for (const std::string& text : {std::string(c.text), "[" + std::string(c.text) + "]",
                                    R"({"n": )" + std::string(c.text) + "}"}) {
      SCOPED_TRACE(text);
      Json v;
      ASSERT_NO_THROW(v = json::parse(text));
      const Json& n = v.is_array() ? v[0] : v.is_object() ? v["n"] : v;
      EXPECT_EQ(json::encodeCompact(n), c.written);
    }
  }
  // Long integers among other values and after them, in every place a number can stand.
  const Json mixed = json::parse(std::string(
      R"({"a": [1, 123456789012345678901234, {"b": -123456789012345678901234}], "c": 2.5,
          "d": 99999999999999999999})"));
  EXPECT_EQ(json::encodeCompact(mixed),
            R"({"a":[1,1.2345678901234569e+23,{"b":-1.2345678901234569e+23}],"c":2.5,)"
            R"("d":100000000000000000000.0})");
  for (const char* beyond : {"1e400", "[1, -1e400]", "{\"zoom\": 1.7976931348623159e308}",
                             "[123456789012345678901234, 1e999]"}) {
    EXPECT_EQ(parseError(beyond), QStringLiteral("JSON 中的数值超出范围")) << beyond;
  }
  // A long integer does not hide a fault after it.
  EXPECT_TRUE(parseError("[123456789012345678901234, 1 2]").startsWith(QStringLiteral("不是有效的 JSON")));
}

TEST(JsonTreeWriter, NestedContainersKeepTheirMemberNames) {
  json::TreeWriter w;
  w.beginObject();
  w.key("layers");
  w.beginArray();
  w.beginObject();
  w.key("id");
  w.value("L0");
  w.key("inner");
  w.beginObject();
  w.key("deep");
  w.value(1);
  w.endObject();
  w.endObject();
  w.endArray();
  w.key("after");
  w.value(true);
  w.endObject();
  EXPECT_EQ(json::encodeCompact(w.take()),
            R"({"layers":[{"id":"L0","inner":{"deep":1}}],"after":true})");
}

TEST(JsonRead, UnsignedIntegersBeyond64BitsAreClamped) {
  const Json obj = Json::object({{"n", std::numeric_limits<std::uint64_t>::max()}});
  EXPECT_EQ(json::integer(obj, "n", 0), std::numeric_limits<long long>::max());
}

TEST(JsonParse, NestingIsLimitedAndTooDeepIsAnErrorNotACrash) {
  const auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_NO_THROW(json::parse(nested(512)));
  EXPECT_EQ(parseError(nested(513)), QStringLiteral("JSON 嵌套过深"));
  EXPECT_EQ(parseError(std::string(100000, '[')), QStringLiteral("JSON 嵌套过深"));
  // Deep and then not JSON, or with a long integer on the way: still an error, no crash.
  EXPECT_FALSE(parseError(std::string(100000, '[') + "01").isEmpty());
  EXPECT_FALSE(parseError("[123456789012345678901234, " + std::string(100000, '[')).isEmpty());
}

TEST(JsonRead, MembersOfTheWrongKindThrowAndAbsentOrNullGiveDefaults) {
  const Json obj = json::parse(
      std::string(R"({"s": "x", "n": 2.9, "i": -1.5, "b": true, "z": null, "arr": [], "o": {}})"));
  EXPECT_EQ(json::string(obj, "s", "d"), "x");
  EXPECT_EQ(json::string(obj, "z", "d"), "d");
  EXPECT_EQ(json::string(obj, "missing", "d"), "d");
  EXPECT_EQ(json::number(obj, "n", 0), 2.9);
  EXPECT_EQ(json::integer(obj, "n", 0), 2);
  EXPECT_EQ(json::integer(obj, "i", 0), -1);
  EXPECT_TRUE(json::boolean(obj, "b", false));
  EXPECT_NE(json::array(obj, "arr"), nullptr);
  EXPECT_EQ(json::array(obj, "z"), nullptr);
  EXPECT_NE(json::object(obj, "o"), nullptr);

  EXPECT_THROW(json::string(obj, "n", ""), AppError);
  EXPECT_THROW(json::number(obj, "b", 0), AppError);  // true is not a number here
  EXPECT_THROW(json::number(obj, "s", 0), AppError);
  EXPECT_THROW(json::boolean(obj, "n", false), AppError);
  EXPECT_THROW(json::array(obj, "o"), AppError);
  EXPECT_THROW(json::object(obj, "arr"), AppError);
  // A number beyond the double range never becomes an infinity in a document.
  EXPECT_THROW(json::parse(std::string(R"({"zoom": 1e400})")), AppError);
}

}  // namespace
