// JSON text writer and kind-checked member readers, see json_io.h.
#include "util/json_io.h"

#include <cmath>

#include "util/app_error.h"
#include "util/number_format.h"

namespace json {

namespace {

void writeString(std::string& out, const std::string& s) {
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

class Writer {
 public:
  explicit Writer(bool pretty) : pretty_(pretty) {}

  void write(const Json& v, int depth, const std::string& key) {
    switch (v.type()) {
      case Json::value_t::null:
        out += "null";
        break;
      case Json::value_t::boolean:
        out += v.get<bool>() ? "true" : "false";
        break;
      case Json::value_t::number_integer:
        out += std::to_string(v.get<std::int64_t>());
        break;
      case Json::value_t::number_unsigned:
        out += std::to_string(v.get<std::uint64_t>());
        break;
      case Json::value_t::number_float: {
        const double d = v.get<double>();
        if (!std::isfinite(d)) {
          throw AppError(QStringLiteral("无法写入无效数值（非有限数）：%1")
                             .arg(key.empty() ? QStringLiteral("（根）") : toQString(key)));
        }
        out += numfmt::shortest(d);
        break;
      }
      case Json::value_t::string:
        writeString(out, v.get_ref<const std::string&>());
        break;
      case Json::value_t::array: {
        if (v.empty()) {
          out += "[]";
          break;
        }
        out += '[';
        bool first = true;
        for (const auto& e : v) {
          if (!first) out += ',';
          first = false;
          newline(depth + 1);
          write(e, depth + 1, key);
        }
        newline(depth);
        out += ']';
        break;
      }
      case Json::value_t::object: {
        if (v.empty()) {
          out += "{}";
          break;
        }
        out += '{';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
          if (!first) out += ',';
          first = false;
          newline(depth + 1);
          writeString(out, it.key());
          out += pretty_ ? ": " : ":";
          write(it.value(), depth + 1, it.key());
        }
        newline(depth);
        out += '}';
        break;
      }
      case Json::value_t::binary:
      case Json::value_t::discarded:
        throw AppError(QStringLiteral("无法写入的数据类型"));
    }
  }

  std::string out;

 private:
  void newline(int depth) {
    if (!pretty_) return;
    out += '\n';
    out.append(static_cast<size_t>(depth) * 2, ' ');
  }

  bool pretty_;
};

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

std::string encode(const Json& value) {
  Writer w(true);
  w.write(value, 0, std::string());
  return std::move(w.out);
}

std::string encodeCompact(const Json& value) {
  Writer w(false);
  w.write(value, 0, std::string());
  return std::move(w.out);
}

QString encodeQ(const Json& value) { return toQString(encode(value)); }

Json parse(const std::string& text) {
  try {
    return Json::parse(text);
  } catch (const Json::parse_error& e) {
    // The byte position helps with hand-edited files; the rest of nlohmann's text is English.
    throw AppError(QStringLiteral("不是有效的 JSON（第 %1 字节附近）").arg(e.byte));
  } catch (const Json::out_of_range&) {
    throw AppError(QStringLiteral("JSON 中的数值超出范围"));
  } catch (const Json::exception&) {
    throw AppError(QStringLiteral("不是有效的 JSON"));
  }
}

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
