// JSON text writer and kind-checked member readers, see json_io.h.
#include "util/json_io.h"
#include "util/json_document.h"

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

// ---- reading -----------------------------------------------------------------------------------

namespace {

// How deep containers may nest, as the library counts it: 512 arrays in one another, one object
// less where the innermost holds a plain value. Deeper text is refused rather than read: trees are
// copied and freed recursively.
constexpr size_t kMaxDepth = 512;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// An integer as JSON writes it: an optional '-', then 0 or digits not starting with 0.
bool isJsonInteger(std::string_view t) {
  size_t i = t.starts_with('-') ? 1 : 0;
  if (i == t.size()) return false;
  if (t[i] == '0') return i + 1 == t.size();
  for (; i < t.size(); ++i)
    if (!isDigit(t[i])) return false;
  return true;
}

// A number as JSON writes it: an integer, then an optional fraction and exponent.
bool isJsonNumber(std::string_view t) {
  size_t end = t.starts_with('-') ? 1 : 0;
  while (end < t.size() && isDigit(t[end])) ++end;
  if (!isJsonInteger(t.substr(0, end))) return false;
  const auto digits = [&t](size_t& i) {
    const size_t from = i;
    while (i < t.size() && isDigit(t[i])) ++i;
    return i > from;
  };
  if (end < t.size() && t[end] == '.' && !digits(++end)) return false;
  if (end < t.size() && (t[end] == 'e' || t[end] == 'E')) {
    ++end;
    if (end < t.size() && (t[end] == '+' || t[end] == '-')) ++end;
    if (!digits(end)) return false;
  }
  return end == t.size();
}

std::string_view trimmedToken(std::string_view raw) {
  while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\n' || raw.back() == '\r' ||
                          raw.back() == '\t')) {
    raw.remove_suffix(1);
  }
  return raw;
}

// What a walk through a text the parser refused found, in the text's order: the integers beyond
// 64 bits before the first fault (the parser refuses them, where this program has always read
// them as doubles), and that fault's place, when the library can tell it.
struct Diagnosis {
  std::vector<size_t> longIntegerEnds;  // the offset just past each such integer
  std::optional<size_t> faultAt;
  bool faultIsRange = false;  // the fault is a number written right but beyond a double
  bool faultIsDepth = false;  // or containers nested deeper than the parser takes
};

// Walks the text value by value with the library's on-demand reader, which knows where it is
// when it stops; only a refused text is walked, so its slowness costs nothing otherwise.
class Walk {
 public:
  explicit Walk(std::string_view text) : text_(text) {}

  Diagnosis run() {
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document doc;
    if (parser.allocate(text_.size() + 1, kMaxDepth) || parser.iterate(text_).get(doc))
      return out_;  // refused before any value: no place
    simdjson::ondemand::json_type type;
    simdjson::error_code error = doc.type().get(type);
    if (!error) {
      if (type == simdjson::ondemand::json_type::array ||
          type == simdjson::ondemand::json_type::object) {
        simdjson::ondemand::value v;
        error = doc.get_value().get(v);
        if (!error) error = value(v, 1);
      } else {
        error = scalar(doc, type);
      }
    }
    const auto at = doc.current_location();
    // Past a whole value, any place left is text after it.
    if (!at.error()) out_.faultAt = static_cast<size_t>(at.value_unsafe() - text_.data());
    return out_;
  }

 private:
  static std::string_view tokenOf(simdjson::ondemand::value& v) { return v.raw_json_token(); }
  static std::string_view tokenOf(simdjson::ondemand::document& doc) {
    std::string_view token;
    return doc.raw_json_token().get(token) ? std::string_view() : token;
  }

  // A number is judged by its text, by this program's own rule for the numbers of its files (the
  // library's kernels differ at the edges, as on exponents of many digits or integers of twenty):
  // what is written right reads as the double nearest to it, and only one beyond the doubles is
  // refused. The parser reads integers of 64 bits, signed or not, itself.
  template <class Value>
  simdjson::error_code number(Value& v) {
    const std::string_view token = trimmedToken(tokenOf(v));
    if (!isJsonNumber(token)) return simdjson::NUMBER_ERROR;
    if (isJsonInteger(token)) {
      if (!fitsInteger<std::int64_t>(token) &&
          (token.starts_with('-') || !fitsInteger<std::uint64_t>(token))) {
        out_.longIntegerEnds.push_back(static_cast<size_t>(token.data() - text_.data()) +
                                       token.size());
      }
    } else if (!numfmt::decimalValue(token)) {
      out_.faultIsRange = true;
      return simdjson::NUMBER_ERROR;
    }
    return simdjson::SUCCESS;
  }

  template <class Integer>
  static bool fitsInteger(std::string_view token) {
    Integer n;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), n);
    return error == std::errc() && end == token.data() + token.size();
  }

  template <class Value>
  simdjson::error_code scalar(Value& v, simdjson::ondemand::json_type type) {
    switch (type) {
      case simdjson::ondemand::json_type::number:
        return number(v);
      case simdjson::ondemand::json_type::string: {
        std::string_view s;
        return v.get_string().get(s);
      }
      case simdjson::ondemand::json_type::boolean: {
        bool b;
        return v.get_bool().get(b);
      }
      default: {
        bool null = false;
        const simdjson::error_code error = v.is_null().get(null);
        return error ? error : null ? simdjson::SUCCESS : simdjson::N_ATOM_ERROR;
      }
    }
  }

  // `depth` counts the containers the value stands in; the walk goes no deeper than the parser
  // would, and on its own thread's stack.
  simdjson::error_code value(simdjson::ondemand::value& v, size_t depth) {
    simdjson::ondemand::json_type type;
    if (const auto error = v.type().get(type)) return error;
    const bool container = type == simdjson::ondemand::json_type::array ||
                           type == simdjson::ondemand::json_type::object;
    if (container && depth > kMaxDepth) {
      out_.faultIsDepth = true;
      return simdjson::DEPTH_ERROR;
    }
    if (type == simdjson::ondemand::json_type::array) {
      simdjson::ondemand::array array;
      if (const auto error = v.get_array().get(array)) return error;
      for (auto element : array) {
        simdjson::ondemand::value e;
        if (const auto error = element.get(e)) return error;
        if (const auto error = value(e, depth + 1)) return error;
      }
      return simdjson::SUCCESS;
    }
    if (type == simdjson::ondemand::json_type::object) {
      simdjson::ondemand::object object;
      if (const auto error = v.get_object().get(object)) return error;
      for (auto field : object) {
        std::string_view key;
        if (const auto error = field.unescaped_key().get(key)) return error;
        simdjson::ondemand::value e;
        if (const auto error = field.value().get(e)) return error;
        if (const auto error = value(e, depth + 1)) return error;
      }
      return simdjson::SUCCESS;
    }
    return scalar(v, type);
  }

  simdjson::padded_string text_;
  Diagnosis out_;
};

QString reasonOf(simdjson::error_code error) {
  switch (error) {
    case simdjson::EMPTY:
      return QStringLiteral("没有内容");
    case simdjson::UTF8_ERROR:
      return QStringLiteral("含有无效的 UTF-8 字节");
    case simdjson::UNCLOSED_STRING:
      return QStringLiteral("文本缺少结尾的引号");
    case simdjson::UNESCAPED_CHARS:
      return QStringLiteral("文本中有未转义的控制字符");
    case simdjson::STRING_ERROR:
      return QStringLiteral("文本中的转义有误");
    case simdjson::NUMBER_ERROR:
      return QStringLiteral("数值的写法有误");
    case simdjson::T_ATOM_ERROR:
    case simdjson::F_ATOM_ERROR:
    case simdjson::N_ATOM_ERROR:
      return QStringLiteral("true、false 或 null 拼写有误");
    case simdjson::CAPACITY:
      return QStringLiteral("内容过大");
    case simdjson::MEMALLOC:
      return QStringLiteral("内存不足");
    default:
      return QStringLiteral("结构有误（逗号、括号、冒号或键名缺少或多余）");
  }
}

// The first fault in the text's order is the one named: the parser's own, or the one the walk met
// first where it tells more.
[[noreturn]] void refuse(simdjson::error_code error, const Diagnosis& found) {
  if (error == simdjson::DEPTH_ERROR || found.faultIsDepth)
    throw AppError(QStringLiteral("JSON 嵌套过深"));
  if (found.faultIsRange) throw AppError(QStringLiteral("JSON 中的数值超出范围"));
  const QString place =
      found.faultAt ? QStringLiteral("（第 %1 字节附近）").arg(*found.faultAt + 1) : QString();
  throw AppError(QStringLiteral("不是有效的 JSON%1：%2").arg(place, reasonOf(error)));
}

static_assert(kTextPadding == simdjson::SIMDJSON_PADDING);

simdjson::error_code parseInto(simdjson::dom::parser& parser, simdjson::dom::document& values,
                               std::string_view text, bool padded, simdjson::dom::element& root) {
  // Unless the text has the padding the library reads past its end, it is copied into the
  // parser's own buffer that has; the parsed values keep their strings with them, not in the text.
  return parser
      .parse_into_document(values, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                           !padded)
      .get(root);
}

}  // namespace

Document::Document(std::string_view text) : Document(text, false) {}

Document::Document(const std::string& text)
    : Document(text, text.capacity() - text.size() >= kTextPadding) {}

Document::Document(std::string_view text, bool padded)
    : values_(std::make_unique<simdjson::dom::document>()) {
  simdjson::dom::parser parser;
  if (const auto error = parser.allocate(std::max<size_t>(text.size(), 1), kMaxDepth))
    refuse(error, {});
  simdjson::error_code error = parseInto(parser, *values_, text, padded, root_);
  if (!error) return;
  const Diagnosis found = Walk(text).run();
  if (error == simdjson::NUMBER_ERROR && !found.longIntegerEnds.empty()) {
    // The same text with ".0" after each integer beyond 64 bits: the same numbers, which the
    // parser then reads as the doubles they round to.
    std::string widened;
    widened.reserve(text.size() + 2 * found.longIntegerEnds.size());
    size_t from = 0;
    for (const size_t end : found.longIntegerEnds) {
      widened.append(text.substr(from, end - from));
      widened += ".0";
      from = end;
    }
    widened.append(text.substr(from));
    error = parseInto(parser, *values_, widened, false, root_);
    if (!error) return;
  }
  refuse(error, found);
}

size_t Element::size() const {
  size_t n = 0;
  if (is_array()) {
    n = array().size();
  } else if (is_object()) {
    n = object().size();
  } else {
    return 0;
  }
  // The library keeps counts up to 0xFFFFFF; a larger one is counted.
  if (n < 0xFFFFFF) return n;
  n = 0;
  if (is_array()) {
    for (auto it = begin(); it != end(); ++it) ++n;
  } else {
    for ([[maybe_unused]] const auto field : object()) ++n;
  }
  return n;
}

namespace {

// Merges the members that share a name: the first of them keeps its place and takes the value of
// the last, the others go; the order of the rest is kept. A few members are compared pairwise;
// past these, the names are sorted once. A hash index would be quicker on average, but names
// chosen to collide in it (in a document, an AI reply or a feed) make every lookup walk all the
// names before it, so a few megabytes would take minutes; sorting costs n log n comparisons
// whatever the names are.
template <class Name, class Value>
void keepLastOfEachName(std::vector<std::pair<Name, Value>>& members) {
  constexpr size_t kComparedPairwise = 16;
  const size_t n = members.size();
  std::vector<bool> dropped;
  if (n <= kComparedPairwise) {
    for (size_t i = 1; i < n; ++i) {
      for (size_t j = 0; j < i; ++j) {
        // The first member of a name is never a dropped one.
        if (members[j].first != members[i].first) continue;
        if (dropped.empty()) dropped.assign(n, false);
        members[j].second = std::move(members[i].second);
        dropped[i] = true;
        break;
      }
    }
  } else {
    std::vector<size_t> byName(n);
    for (size_t i = 0; i < n; ++i) byName[i] = i;
    std::sort(byName.begin(), byName.end(), [&members](size_t a, size_t b) {
      const int c = std::string_view(members[a].first).compare(std::string_view(members[b].first));
      return c != 0 ? c < 0 : a < b;
    });
    for (size_t i = 0; i < n;) {
      size_t j = i + 1;
      while (j < n && members[byName[j]].first == members[byName[i]].first) ++j;
      if (j - i > 1) {
        if (dropped.empty()) dropped.assign(n, false);
        members[byName[i]].second = std::move(members[byName[j - 1]].second);
        for (size_t k = i + 1; k < j; ++k) dropped[byName[k]] = true;
      }
      i = j;
    }
  }
  if (dropped.empty()) return;
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    if (dropped[i]) continue;
    if (kept != i) members[kept] = std::move(members[i]);
    ++kept;
  }
  members.resize(kept);
}

}  // namespace

std::vector<std::pair<std::string_view, Element>> membersOf(const Element& obj) {
  std::vector<std::pair<std::string_view, Element>> members;
  if (!obj.is_object()) return members;
  const simdjson::dom::object object = obj.object();
  members.reserve(object.size());
  for (const auto field : object) members.emplace_back(field.key, Element(field.value));
  keepLastOfEachName(members);
  return members;
}

Json treeOf(const Element& v) {
  const simdjson::dom::element e = v.raw();
  switch (e.type()) {
    case simdjson::dom::element_type::ARRAY: {
      Json out = Json::array();
      auto& items = out.get_ref<Json::array_t&>();
      items.reserve(v.size());
      for (const Element item : v) items.push_back(treeOf(item));
      return out;
    }
    case simdjson::dom::element_type::OBJECT: {
      std::vector<std::pair<std::string, Json>> members;
      const simdjson::dom::object object = v.object();
      members.reserve(object.size());
      for (const auto field : object)
        members.emplace_back(std::string(field.key), treeOf(Element(field.value)));
      keepLastOfEachName(members);
      Json out = Json::object();
      auto& stored = out.get_ref<Json::object_t&>();
      stored.reserve(members.size());
      for (auto& m : members) stored.emplace_back(std::move(m.first), std::move(m.second));
      return out;
    }
    case simdjson::dom::element_type::INT64:
      return Json(e.get_int64().value_unsafe());
    case simdjson::dom::element_type::UINT64:
    case simdjson::dom::element_type::DOUBLE:
      return Json(numberOf(v).d);
    case simdjson::dom::element_type::STRING:
      return Json(std::string(e.get_string().value_unsafe()));
    case simdjson::dom::element_type::BOOL:
      return Json(e.get_bool().value_unsafe());
    case simdjson::dom::element_type::NULL_VALUE:
      break;
  }
  return Json();
}

Json parse(std::string_view text) { return treeOf(Document(text).root()); }

Json parse(const QString& text) { return parse(text.toStdString()); }

namespace detail {

void kindError(const char* key, const char* where, const char* kind) {
  throw AppError(label(key, where) + QStringLiteral("应为") + QString::fromUtf8(kind));
}

void elementKindError(const char* key, const char* where, const char* kind) {
  throw AppError(label(key, where) + QStringLiteral("的元素应为") + QString::fromUtf8(kind));
}

void rangeError(const char* key, const char* where) {
  throw AppError(label(key, where) + QStringLiteral("的数值超出范围"));
}

}  // namespace detail

QString toQString(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string fromQString(const QString& s) { return s.toStdString(); }

}  // namespace json
