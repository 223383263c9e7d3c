// JSON text writer and kind-checked member readers, see json_io.h.
#include "util/json_io.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "util/app_error.h"
#include "util/number_format.h"

namespace json {

namespace {

void writeString(std::string& out, std::string_view s) {
  static const char* kHex = "0123456789abcdef";
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

QString label(const char* key, const char* where) {
  if (where && *where)
    return QStringLiteral("“%1”的“%2”").arg(QString::fromUtf8(where), QString::fromUtf8(key));
  return QStringLiteral("“%1”").arg(QString::fromUtf8(key));
}

[[noreturn]] void kindError(const char* key, const char* where, const char* kind) {
  throw AppError(label(key, where) + QStringLiteral("应为") + QString::fromUtf8(kind));
}

double checkedNumber(const Json& v, const char* key, const char* where) {
  if (!v.is_number()) kindError(key, where, "数值");
  const double d = v.get<double>();
  if (!std::isfinite(d)) throw AppError(label(key, where) + QStringLiteral("的数值超出范围"));
  return d;
}

}  // namespace

// ---- TextWriter -------------------------------------------------------------------------------

void TextWriter::newline(size_t depth) {
  if (!pretty_) return;
  out_ += '\n';
  out_.append(depth * 2, ' ');
}

void TextWriter::separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (stack_.empty()) return;
  if (!stack_.back().empty) out_ += ',';
  stack_.back().empty = false;
  newline(stack_.size());
}

void TextWriter::beginObject() {
  separate();
  out_ += '{';
  stack_.push_back({});
}

void TextWriter::endObject() {
  const bool empty = stack_.back().empty;
  stack_.pop_back();
  if (!empty) newline(stack_.size());
  out_ += '}';
}

void TextWriter::beginArray() {
  separate();
  out_ += '[';
  stack_.push_back({});
}

void TextWriter::endArray() { endObject(), out_.back() = ']'; }

void TextWriter::key(std::string_view k) {
  separate();
  writeString(out_, k);
  out_ += pretty_ ? ": " : ":";
  afterKey_ = true;
  key_.assign(k);
}

void TextWriter::value(double v) {
  if (!std::isfinite(v)) {
    throw AppError(QStringLiteral("无法写入无效数值（非有限数）：%1")
                       .arg(key_.empty() ? QStringLiteral("（根）") : toQString(key_)));
  }
  separate();
  char buf[40];
  out_.append(buf, numfmt::shortestTo(buf, v));
}

void TextWriter::value(long long v) {
  separate();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, res.ptr);
}

void TextWriter::value(bool v) {
  separate();
  out_ += v ? "true" : "false";
}

void TextWriter::value(std::string_view v) {
  separate();
  writeString(out_, v);
}

void TextWriter::value(const QString& v) { value(std::string_view(v.toStdString())); }

void TextWriter::null() {
  separate();
  out_ += "null";
}

void TextWriter::value(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      null();
      break;
    case Json::value_t::boolean:
      value(v.get<bool>());
      break;
    case Json::value_t::number_integer:
      value(static_cast<long long>(v.get<std::int64_t>()));
      break;
    case Json::value_t::number_unsigned: {
      separate();
      out_ += std::to_string(v.get<std::uint64_t>());
      break;
    }
    case Json::value_t::number_float:
      value(v.get<double>());
      break;
    case Json::value_t::string:
      value(std::string_view(v.get_ref<const std::string&>()));
      break;
    case Json::value_t::array:
      beginArray();
      for (const auto& e : v) value(e);
      endArray();
      break;
    case Json::value_t::object:
      beginObject();
      for (auto it = v.begin(); it != v.end(); ++it) {
        key(it.key());
        value(it.value());
      }
      endObject();
      break;
    case Json::value_t::binary:
    case Json::value_t::discarded:
      throw AppError(QStringLiteral("无法写入的数据类型"));
  }
}

// ---- TreeWriter -------------------------------------------------------------------------------

void TreeWriter::put(Json v) {
  if (stack_.empty()) {
    root_ = std::move(v);
  } else if (stack_.back().object) {
    stack_.back().members.emplace_back(key_, std::move(v));
  } else {
    stack_.back().array.get_ref<Json::array_t&>().push_back(std::move(v));
  }
}

void TreeWriter::close() {
  Frame f = std::move(stack_.back());
  stack_.pop_back();
  key_ = std::move(f.keyInParent);
  if (!f.object) {
    put(std::move(f.array));
    return;
  }
  Json obj = Json::object();
  auto& members = obj.get_ref<Json::object_t&>();
  members.reserve(f.members.size());
  for (auto& m : f.members) members.emplace_back(std::move(m.first), std::move(m.second));
  put(std::move(obj));
}

std::string encode(const Json& value) {
  TextWriter w(true);
  w.value(value);
  return w.take();
}

std::string encodeCompact(const Json& value) {
  TextWriter w(false);
  w.value(value);
  return w.take();
}

QString encodeQ(const Json& value) { return toQString(encode(value)); }

// ---- parser -----------------------------------------------------------------------------------

namespace {

class Parser {
 public:
  explicit Parser(std::string_view text)
      : p_(text.data()), begin_(text.data()), end_(text.data() + text.size()) {}

  // `depth` is how deep the text's value stands in the document it came from.
  Json document(int depth = 0) {
    Json v = parseValue(depth);
    skipSpace();
    if (p_ != end_) fail();
    return v;
  }

  // Parses the whole text as document() does, but leaves the elements of the arrays at `paths`
  // as text (see parseDeferring).
  DeferredParse deferring(const std::vector<std::vector<std::string>>& paths) {
    paths_ = &paths;
    for (const auto& path : paths) deferDepth_ = std::max(deferDepth_, path.size());
    DeferredParse out;
    deferred_ = &out.arrays;
    out.doc = document();
    return out;
  }

 private:
  static constexpr int kMaxDepth = 512;

  [[noreturn]] void fail() {
    throw AppError(QStringLiteral("不是有效的 JSON（第 %1 字节附近）").arg(p_ - begin_ + 1));
  }

  void skipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  // After a member or an element: true past the comma before the next one, false past `close`.
  bool another(char close) {
    skipSpace();
    if (p_ == end_) fail();
    if (*p_ == ',') {
      ++p_;
      return true;
    }
    if (*p_ != close) fail();
    ++p_;
    return false;
  }

  void expectWord(const char* word) {
    for (const char* w = word; *w; ++w, ++p_) {
      if (p_ == end_ || *p_ != *w) fail();
    }
  }

  Json parseValue(int depth) {
    Json out;
    parseInto(depth, [&out](auto&& v) { out = Json(std::forward<decltype(v)>(v)); });
    return out;
  }

  // Parses one value and hands it to `put`, which constructs it in place: scalars never pass
  // through a temporary Json (moving and destroying those dominated the time on large files).
  template <class Put>
  void parseInto(int depth, Put&& put) {
    skipSpace();
    if (p_ == end_) fail();
    switch (*p_) {
      case '{':
        put(parseObject(depth + 1));
        return;
      case '[':
        put(parseArray(depth + 1));
        return;
      case '"':
        put(parseString());
        return;
      case 't':
        expectWord("true");
        put(true);
        return;
      case 'f':
        expectWord("false");
        put(false);
        return;
      case 'n':
        expectWord("null");
        put(nullptr);
        return;
      default: {
        const Number n = parseNumber();
        if (n.integral) {
          put(n.i);
        } else {
          put(n.d);
        }
      }
    }
  }

  Json parseObject(int depth) {
    if (depth > kMaxDepth) throw AppError(QStringLiteral("JSON 嵌套过深"));
    ++p_;
    Json obj = Json::object();
    skipSpace();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      return obj;
    }
    // Members gather in a scratch list first: the object's own storage has constant keys, so
    // growing it would copy every member parsed so far, whole subtrees included.
    const auto level = static_cast<size_t>(depth);
    if (memberScratch_.size() <= level) memberScratch_.resize(level + 1);
    const size_t base = memberScratch_[level].size();
    for (;;) {
      skipSpace();
      if (p_ == end_ || *p_ != '"') fail();
      std::string k = parseString();
      skipSpace();
      if (p_ == end_ || *p_ != ':') fail();
      ++p_;
      const std::optional<size_t> repeated = findAmongFirst(level, base, k);
      if (deferredHere(level, k)) {
        // The member's array is only scanned; its place holds a discarded value.
        deferArray(depth + 1);
        if (repeated) {
          memberScratch_[level][*repeated].second = Json(Json::value_t::discarded);
        } else {
          memberScratch_[level].emplace_back(std::move(k), Json(Json::value_t::discarded));
        }
      } else if (repeated) {
        Json v = parseValue(depth);  // a repeated key keeps its last value
        memberScratch_[level][*repeated].second = std::move(v);
      } else {
        parseInto(depth, [this, level, &k](auto&& v) {
          memberScratch_[level].emplace_back(std::move(k), Json(std::forward<decltype(v)>(v)));
        });
      }
      if (!another('}')) break;
    }
    auto& pending = memberScratch_[level];
    if (pending.size() - base > kSearchedDirectly) dropRepeated(pending, base);
    auto& members = obj.get_ref<Json::object_t&>();
    members.reserve(pending.size() - base);
    for (size_t i = base; i < pending.size(); ++i) {
      members.emplace_back(std::move(pending[i].first), std::move(pending[i].second));
    }
    pending.resize(base);
    return obj;
  }

  // The first members of an object are searched for a repeated key as they come; past these,
  // members are gathered as they stand and the repeats are found once the object is complete, by
  // sorting. A hash index would be quicker on average, but names chosen to collide in it (in a
  // document, an AI reply or a feed) make every lookup walk all the names before it, so a few
  // megabytes would take minutes; sorting costs n log n comparisons whatever the names are.
  static constexpr size_t kSearchedDirectly = 16;

  using Pending = std::vector<std::pair<std::string, Json>>;

  // The position among the first members of level `level` of an earlier member named `key`.
  std::optional<size_t> findAmongFirst(size_t level, size_t base, const std::string& key) const {
    const Pending& pending = memberScratch_[level];
    if (pending.size() - base >= kSearchedDirectly) return std::nullopt;
    for (size_t i = base; i < pending.size(); ++i)
      if (pending[i].first == key) return i;
    return std::nullopt;
  }

  // Merges the members from `base` on that share a name: the first of them keeps its place and
  // takes the value of the last, the others go; the order of the rest is kept.
  static void dropRepeated(Pending& pending, size_t base) {
    const size_t n = pending.size() - base;
    std::vector<size_t> byName(n);
    for (size_t i = 0; i < n; ++i) byName[i] = base + i;
    std::sort(byName.begin(), byName.end(), [&pending](size_t a, size_t b) {
      const int c = pending[a].first.compare(pending[b].first);
      return c != 0 ? c < 0 : a < b;
    });
    std::vector<bool> dropped;
    for (size_t i = 0; i < n;) {
      size_t j = i + 1;
      while (j < n && pending[byName[j]].first == pending[byName[i]].first) ++j;
      if (j - i > 1) {
        if (dropped.empty()) dropped.assign(n, false);
        pending[byName[i]].second = std::move(pending[byName[j - 1]].second);
        for (size_t k = i + 1; k < j; ++k) dropped[byName[k] - base] = true;
      }
      i = j;
    }
    if (dropped.empty()) return;
    size_t kept = base;
    for (size_t i = base; i < pending.size(); ++i) {
      if (dropped[i - base]) continue;
      if (kept != i) pending[kept] = std::move(pending[i]);
      ++kept;
    }
    pending.resize(kept);
  }

  // Whether the value of member `key` of the object at `level` is an array set aside: the
  // names on the way down from the top, through objects only, are one of the paths.
  bool deferredHere(size_t level, const std::string& key) {
    if (paths_ == nullptr || level > deferDepth_) return false;
    // An object inside an array, or below a member that is not on any path, leaves the way.
    if (way_.size() + 1 < level) return false;
    way_.resize(level - 1);
    way_.push_back(key);
    skipSpace();
    if (p_ == end_ || *p_ != '[') return false;
    for (const auto& path : *paths_) {
      if (path == way_) return true;
    }
    return false;
  }

  // Scans the array at p_ for where its elements begin and end, without building them. Only
  // strings and brackets are followed here: whatever else is wrong inside an element is found
  // when the element itself is parsed.
  void deferArray(int depth) {
    if (depth > kMaxDepth) throw AppError(QStringLiteral("JSON 嵌套过深"));
    DeferredParse::Array array;
    array.depth = depth;
    ++p_;
    skipSpace();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
    } else {
      for (;;) {
        skipSpace();
        const char* start = p_;
        skipValue();
        array.elements.emplace_back(start, static_cast<size_t>(p_ - start));
        if (!another(']')) break;
      }
    }
    deferred_->push_back(std::move(array));
  }

  void skipValue() {
    if (p_ == end_) fail();
    const char c = *p_;
    if (c == '"') {
      skipString();
      return;
    }
    if (c == '{' || c == '[') {
      size_t open = 0;
      while (p_ != end_) {
        const char b = *p_;
        if (b == '"') {
          skipString();
          continue;
        }
        ++p_;
        if (b == '{' || b == '[') {
          ++open;
        } else if (b == '}' || b == ']') {
          if (--open == 0) return;
        }
      }
      fail();
    }
    const char* start = p_;
    while (p_ != end_ && *p_ != ',' && *p_ != ']' && *p_ != '}' && *p_ != ' ' && *p_ != '\n' &&
           *p_ != '\r' && *p_ != '\t') {
      ++p_;
    }
    if (p_ == start) fail();
  }

  void skipString() {
    ++p_;
    while (p_ != end_) {
      const char c = *p_++;
      if (c == '"') return;
      if (c == '\\') {
        if (p_ == end_) break;
        ++p_;
      }
    }
    fail();
  }

  Json parseArray(int depth) {
    if (depth > kMaxDepth) throw AppError(QStringLiteral("JSON 嵌套过深"));
    ++p_;
    Json arr = Json::array();
    skipSpace();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      return arr;
    }
    // Elements gather in a scratch list kept per depth, so the array is allocated once at its
    // final size instead of growing element by element. Deeper arrays may grow scratch_, so
    // the list is looked up again after every element.
    const auto level = static_cast<size_t>(depth);
    if (scratch_.size() <= level) scratch_.resize(level + 1);
    const size_t base = scratch_[level].size();
    for (;;) {
      parseInto(depth, [this, level](auto&& v) {
        scratch_[level].emplace_back(std::forward<decltype(v)>(v));
      });
      if (!another(']')) break;
    }
    std::vector<Json>& items = scratch_[level];
    arr.get_ref<Json::array_t&>().assign(
        std::make_move_iterator(items.begin() + static_cast<long>(base)),
        std::make_move_iterator(items.end()));
    items.resize(base);
    return arr;
  }

  struct Number {
    bool integral;
    std::int64_t i;
    double d;
  };

  Number parseNumber() {
    const char* start = p_;
    bool integral = true;
    if (p_ != end_ && *p_ == '-') ++p_;
    if (p_ == end_ || !isDigit(*p_)) fail();
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ != end_ && isDigit(*p_)) ++p_;
    }
    if (p_ != end_ && *p_ == '.') {
      integral = false;
      ++p_;
      if (p_ == end_ || !isDigit(*p_)) fail();
      while (p_ != end_ && isDigit(*p_)) ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      integral = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !isDigit(*p_)) fail();
      while (p_ != end_ && isDigit(*p_)) ++p_;
    }
    if (integral) {
      std::int64_t i = 0;
      auto res = std::from_chars(start, p_, i);
      if (res.ec == std::errc() && res.ptr == p_) return {true, i, 0};
    }
    // Too small for a double reads as zero harmlessly; only huge values are refused.
    const auto d = numfmt::decimalValue(std::string_view(start, static_cast<size_t>(p_ - start)));
    if (!d) throw AppError(QStringLiteral("JSON 中的数值超出范围"));
    return {false, 0, *d};
  }

  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  unsigned hex4() {
    unsigned v = 0;
    for (int i = 0; i < 4; ++i, ++p_) {
      if (p_ == end_) fail();
      const char c = *p_;
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v |= static_cast<unsigned>(c - 'A' + 10);
      else
        fail();
    }
    return v;
  }

  static void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // One UTF-8 sequence starting at p_ (lead byte >= 0x80), checked and copied.
  void copyUtf8(std::string& out) {
    const auto b0 = static_cast<unsigned char>(*p_);
    int len = 0;
    unsigned cp = 0, min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF)
      len = 2, cp = b0 & 0x1F, min = 0x80;
    else if (b0 >= 0xE0 && b0 <= 0xEF)
      len = 3, cp = b0 & 0x0F, min = 0x800;
    else if (b0 >= 0xF0 && b0 <= 0xF4)
      len = 4, cp = b0 & 0x07, min = 0x10000;
    else
      fail();
    if (end_ - p_ < len) fail();
    for (int i = 1; i < len; ++i) {
      const auto b = static_cast<unsigned char>(p_[i]);
      if ((b & 0xC0) != 0x80) fail();
      cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) fail();
    out.append(p_, static_cast<size_t>(len));
    p_ += len;
  }

  std::string parseString() {
    ++p_;  // opening quote
    std::string out;
    for (;;) {
      // Copy the plain run in one go; most strings have no escapes.
      const char* run = p_;
      while (p_ != end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20 &&
             static_cast<unsigned char>(*p_) < 0x80) {
        ++p_;
      }
      out.append(run, p_);
      if (p_ == end_) fail();
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return out;
      }
      if (c < 0x20) fail();
      if (c >= 0x80) {
        copyUtf8(out);
        continue;
      }
      // A backslash escape.
      ++p_;
      if (p_ == end_) fail();
      switch (*p_++) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned cp = hex4();
          if (cp >= 0xDC00 && cp <= 0xDFFF) fail();
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') fail();
            p_ += 2;
            const unsigned lo = hex4();
            if (lo < 0xDC00 || lo > 0xDFFF) fail();
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          appendUtf8(out, cp);
          break;
        }
        default:
          --p_, fail();
      }
    }
  }

  const char* p_;
  const char* begin_;
  const char* end_;
  std::vector<std::vector<Json>> scratch_;
  std::vector<std::vector<std::pair<std::string, Json>>> memberScratch_;
  // Set aside arrays: where they are, the member names down to the object being parsed (while
  // that way runs through objects only), and what was found.
  const std::vector<std::vector<std::string>>* paths_ = nullptr;
  size_t deferDepth_ = 0;
  std::vector<std::string> way_;
  std::vector<DeferredParse::Array>* deferred_ = nullptr;
};

}  // namespace

Json parse(std::string_view text) { return Parser(text).document(); }

DeferredParse parseDeferring(std::string_view text,
                             const std::vector<std::vector<std::string>>& paths) {
  return Parser(text).deferring(paths);
}

Json parseElement(std::string_view text, int depth) { return Parser(text).document(depth); }

Json parse(const QString& text) { return parse(text.toStdString()); }

const Json* member(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

std::optional<QString> optString(const Json& obj, const char* key, const char* where) {
  const Json* v = member(obj, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) kindError(key, where, "文本");
  return toQString(v->get_ref<const std::string&>());
}

QString string(const Json& obj, const char* key, const QString& def, const char* where) {
  auto v = optString(obj, key, where);
  return v ? *v : def;
}

std::optional<double> optNumber(const Json& obj, const char* key, const char* where) {
  const Json* v = member(obj, key);
  if (!v) return std::nullopt;
  return checkedNumber(*v, key, where);
}

double number(const Json& obj, const char* key, double def, const char* where) {
  auto v = optNumber(obj, key, where);
  return v ? *v : def;
}

long long integer(const Json& obj, const char* key, long long def, const char* where) {
  const Json* v = member(obj, key);
  if (!v) return def;
  if (v->is_number_unsigned()) {
    return numfmt::truncToInt(static_cast<double>(v->get<std::uint64_t>()));
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  return numfmt::truncToInt(checkedNumber(*v, key, where));
}

bool boolean(const Json& obj, const char* key, bool def, const char* where) {
  const Json* v = member(obj, key);
  if (!v) return def;
  if (!v->is_boolean()) kindError(key, where, "true 或 false");
  return v->get<bool>();
}

const Json* array(const Json& obj, const char* key, const char* where) {
  const Json* v = member(obj, key);
  if (!v) return nullptr;
  if (!v->is_array()) kindError(key, where, "数组");
  return v;
}

const Json* object(const Json& obj, const char* key, const char* where) {
  const Json* v = member(obj, key);
  if (!v) return nullptr;
  if (!v->is_object()) kindError(key, where, "对象");
  return v;
}

const Json& elementObject(const Json& element, const char* key, const char* where) {
  if (!element.is_object()) {
    throw AppError(label(key, where) + QStringLiteral("的元素应为对象"));
  }
  return element;
}

double numberValue(const Json& v, const char* key, const char* where) {
  if (!v.is_number()) throw AppError(label(key, where) + QStringLiteral("的元素应为数值"));
  return checkedNumber(v, key, where);
}

QString toQString(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string fromQString(const QString& s) { return s.toStdString(); }

}  // namespace json
