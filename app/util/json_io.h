// The one JSON text writer of every file the program writes, and kind-checked readers for the
// document readers. JSON values are nlohmann::ordered_json so member order is what was built.
#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using Json = nlohmann::ordered_json;

namespace json {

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

// Parses JSON text (strict: UTF-8, no trailing text, nesting limited); throws AppError with a
// Chinese message when it is not JSON. Numbers beyond a double are refused as well, so nothing
// infinite enters a document. A key given twice keeps its last value.
Json parse(std::string_view text);
Json parse(const QString& text);

// A document parsed with the elements of some large arrays left as text, so that they can be
// parsed apart, on several threads, each freed as soon as it has been read.
struct DeferredParse {
  // The document; each array set aside stands in it as a discarded value.
  Json doc;
  struct Array {
    std::vector<std::string_view> elements;  // each element's text, in order
    int depth = 0;                           // how deep the array stands (for parseElement)
  };
  std::vector<Array> arrays;  // in the order they were met
};
// Parses `text` as parse() does, except that an array that is the value of a member reached
// from the top object through the member names of one of `paths` is only scanned for where its
// elements begin and end. Throws where parse() would, but errors inside those elements are
// found only when parseElement parses them: parse the whole text again to report the error
// parse() would have reported. `text` must outlive the result.
DeferredParse parseDeferring(std::string_view text,
                             const std::vector<std::vector<std::string>>& paths);
// Parses one element parseDeferring left, exactly as it would have been parsed in its place.
Json parseElement(std::string_view text, int depth);

// Readers of one member of an object. A member that is absent or null gives nothing (or the
// default); a present member of the wrong kind throws AppError naming the member.
// `where` names the record for the message ("形状", "连线", ...), may be empty.
const Json* member(const Json& obj, const char* key);
std::optional<QString> optString(const Json& obj, const char* key, const char* where = "");
QString string(const Json& obj, const char* key, const QString& def, const char* where = "");
std::optional<double> optNumber(const Json& obj, const char* key, const char* where = "");
double number(const Json& obj, const char* key, double def, const char* where = "");
// Any number, truncated toward zero (2.9 -> 2, -1.5 -> -1), clamped into 64 bits.
long long integer(const Json& obj, const char* key, long long def, const char* where = "");
bool boolean(const Json& obj, const char* key, bool def, const char* where = "");
// A list member: nullptr when absent or null; throws when present but not a list.
const Json* array(const Json& obj, const char* key, const char* where = "");
// An object member: nullptr when absent or null; throws when present but not an object.
const Json* object(const Json& obj, const char* key, const char* where = "");
// Checks that a list element is an object (throws otherwise).
const Json& elementObject(const Json& element, const char* key, const char* where = "");
// A number from a bare JSON value (list elements): throws unless it is a number.
double numberValue(const Json& v, const char* key, const char* where = "");

QString toQString(const std::string& s);
std::string fromQString(const QString& s);

}  // namespace json
