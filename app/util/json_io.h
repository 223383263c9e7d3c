// The one JSON text writer of every file the program writes, and kind-checked readers for the
// document readers. JSON values are nlohmann::ordered_json so member order is what was built.
#pragma once

#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/number_format.h"

using Json = nlohmann::ordered_json;

namespace json {

class Element;  // a value of a parsed text, util/json_document.h

// Writes JSON text value by value, without building a tree first (large documents are written
// this way). Pretty form: two-space indentation, one member or element a line, "key": value,
// [] and {} for empty containers, no final line break. Integers without a fraction, doubles
// through numfmt::shortest; strings escape only the quote, the backslash and control codes.
// A double that is not finite throws AppError naming the member.
class TextWriter {
 public:
  explicit TextWriter(bool pretty = true) : pretty_(pretty) {}

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  // Names the member whose value comes next.
  void key(std::string_view k);
  void value(double v);
  void value(long long v);
  void value(int v) { value(static_cast<long long>(v)); }
  void value(bool v);
  void value(std::string_view v);
  void value(const char* v) { value(std::string_view(v)); }
  void value(const QString& v);
  void null();
  // Embeds a whole tree at this place.
  void value(const Json& v);

  std::string take() { return std::move(out_); }

 private:
  void separate();
  void newline(size_t depth);

  struct Level {
    bool empty = true;
  };
  std::vector<Level> stack_;
  bool afterKey_ = false;
  bool pretty_;
  std::string key_;
  std::string out_;
};

// Builds a Json tree through the same calls as TextWriter, so one function can write either.
class TreeWriter {
 public:
  void beginObject() { stack_.push_back({true, key_, Json(), {}}); }
  void endObject() { close(); }
  void beginArray() { stack_.push_back({false, key_, Json::array(), {}}); }
  void endArray() { close(); }
  void key(std::string_view k) { key_ = std::string(k); }
  void value(double v) { put(Json(v)); }
  void value(long long v) { put(Json(static_cast<std::int64_t>(v))); }
  void value(int v) { put(Json(static_cast<std::int64_t>(v))); }
  void value(bool v) { put(Json(v)); }
  void value(std::string_view v) { put(Json(std::string(v))); }
  void value(const char* v) { put(Json(std::string(v))); }
  void value(const QString& v) { put(Json(v.toStdString())); }
  void null() { put(Json()); }
  void value(const Json& v) { put(v); }

  Json take() { return std::move(root_); }

 private:
  // Each open container is built in its own frame and moved into its parent when it closes:
  // an object's own storage has constant keys, so growing it in place would copy subtrees.
  struct Frame {
    bool object;
    std::string keyInParent;  // the member name this container goes under when it closes
    Json array;
    std::vector<std::pair<std::string, Json>> members;
  };
  void put(Json v);
  void close();

  Json root_;
  std::vector<Frame> stack_;
  std::string key_;
};

// One member of the object being written, through either writer.
template <class W, class V>
void put(W& w, std::string_view key, const V& value) {
  w.key(key);
  w.value(value);
}

// A member holding a list whose elements writeOne(w, element) writes.
template <class W, class List, class F>
void putList(W& w, std::string_view key, const List& items, F writeOne) {
  w.key(key);
  w.beginArray();
  for (const auto& item : items) writeOne(w, item);
  w.endArray();
}

// Two-space indentation, one member or element a line, "key": value, [] and {} for empty
// containers, no final line break. Integers without a fraction, doubles through
// numfmt::shortest. Strings escape only the quote, the backslash and control codes.
// Throws AppError naming the member when a double is not finite.
std::string encode(const Json& value);
// The same without any blanks or line breaks (for requests sent over the network).
std::string encodeCompact(const Json& value);

QString encodeQ(const Json& value);

// Parses JSON text with the simdjson library into a tree (strict: UTF-8, no trailing text, no
// byte order mark, nesting limited); throws AppError with a Chinese message, with the byte the
// fault lies near where the library tells it, when it is not JSON. Integers beyond 64 bits read as
// doubles, numbers beyond a double are refused, so nothing infinite enters a document. A key given
// twice keeps its last value, in the place of the first.
Json parse(std::string_view text);
Json parse(const QString& text);

// How far past a text's end the reader may read. A std::string with this much capacity to spare
// is parsed where it lies; any other text is copied first (a large document file is read into
// such a string, see readDocumentText).
inline constexpr size_t kTextPadding = 64;

// ---- member readers ---------------------------------------------------------------------------
// They read a tree (Json) and a parsed text (json::Element, util/json_document.h) alike, so that
// a document read from its text and one read from a tree cannot differ. What they need of a value
// is its kind (is_null, is_boolean, is_number, is_string, is_array, is_object), ranging over an
// array's elements, and the few functions below, which each kind of value has.

// A number as the readers take it: a 64-bit signed integer, or else a double. An unsigned integer
// beyond the signed range counts as the double it rounds to, as the readers have always taken it.
struct Number {
  bool integral = false;
  std::int64_t i = 0;
  double d = 0;  // the value as a double, for integers too
};

inline Number numberOf(const Json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(INT64_MAX))
      return {true, static_cast<std::int64_t>(u), static_cast<double>(u)};
    return {false, 0, static_cast<double>(u)};
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    return {true, i, static_cast<double>(i)};
  }
  return {false, 0, v.get<double>()};
}
inline std::string_view textOf(const Json& v) { return v.get_ref<const std::string&>(); }
inline bool boolOf(const Json& v) { return v.get<bool>(); }
// The member `key` of an object as stored (null included); nothing when absent or not an object.
inline const Json* findMember(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  const auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}
// f(name, value) for each member of an object in its order, a repeated name once.
template <class F>
void forEachMember(const Json& obj, F&& f) {
  for (auto it = obj.begin(); it != obj.end(); ++it) f(std::string_view(it.key()), it.value());
}
// The value as a tree (a parsed text's value is copied into one).
inline const Json& treeOf(const Json& v) { return v; }

QString toQString(std::string_view s);
std::string fromQString(const QString& s);

namespace detail {
[[noreturn]] void kindError(const char* key, const char* where, const char* kind);
[[noreturn]] void elementKindError(const char* key, const char* where, const char* kind);
[[noreturn]] void rangeError(const char* key, const char* where);
}  // namespace detail

// Readers of one member of an object. A member that is absent or null gives nothing (or the
// default); a present member of the wrong kind throws AppError naming the member.
// `where` names the record for the message ("形状", "连线", ...), may be empty. What a member
// reader returns for a container is a pointer for a tree (const Json*) and an optional for a
// parsed text: test it, then use * and ->.
template <class V>
auto member(const V& obj, const char* key) {
  auto v = findMember(obj, key);
  if (v && v->is_null()) v = {};
  return v;
}

// A number from a bare JSON value: throws unless it is a finite number.
template <class V>
double checkedNumber(const V& v, const char* key, const char* where) {
  if (!v.is_number()) detail::kindError(key, where, "数值");
  const double d = numberOf(v).d;
  if (!std::isfinite(d)) detail::rangeError(key, where);
  return d;
}

template <class V>
std::optional<QString> optString(const V& obj, const char* key, const char* where = "") {
  const auto v = member(obj, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) detail::kindError(key, where, "文本");
  return toQString(textOf(*v));
}

template <class V>
QString string(const V& obj, const char* key, const QString& def, const char* where = "") {
  auto v = optString(obj, key, where);
  return v ? *v : def;
}

template <class V>
std::optional<double> optNumber(const V& obj, const char* key, const char* where = "") {
  const auto v = member(obj, key);
  if (!v) return std::nullopt;
  return checkedNumber(*v, key, where);
}

template <class V>
double number(const V& obj, const char* key, double def, const char* where = "") {
  auto v = optNumber(obj, key, where);
  return v ? *v : def;
}

// Any number, truncated toward zero (2.9 -> 2, -1.5 -> -1), clamped into 64 bits.
template <class V>
long long integer(const V& obj, const char* key, long long def, const char* where = "") {
  const auto v = member(obj, key);
  if (!v) return def;
  if (v->is_number() && numberOf(*v).integral) return numberOf(*v).i;
  return numfmt::truncToInt(checkedNumber(*v, key, where));
}

template <class V>
bool boolean(const V& obj, const char* key, bool def, const char* where = "") {
  const auto v = member(obj, key);
  if (!v) return def;
  if (!v->is_boolean()) detail::kindError(key, where, "true 或 false");
  return boolOf(*v);
}

// A list member: nothing when absent or null; throws when present but not a list.
template <class V>
auto array(const V& obj, const char* key, const char* where = "") {
  const auto v = member(obj, key);
  if (v && !v->is_array()) detail::kindError(key, where, "数组");
  return v;
}

// An object member: nothing when absent or null; throws when present but not an object.
template <class V>
auto object(const V& obj, const char* key, const char* where = "") {
  const auto v = member(obj, key);
  if (v && !v->is_object()) detail::kindError(key, where, "对象");
  return v;
}

// Checks that a list element is an object (throws otherwise).
template <class V>
const V& elementObject(const V& element, const char* key, const char* where = "") {
  if (!element.is_object()) detail::elementKindError(key, where, "对象");
  return element;
}

// A number from a bare JSON value (list elements): throws unless it is a number.
template <class V>
double numberValue(const V& v, const char* key, const char* where = "") {
  if (!v.is_number()) detail::elementKindError(key, where, "数值");
  return checkedNumber(v, key, where);
}

}  // namespace json
