// The one JSON text writer of every file the program writes, and kind-checked readers for the
// document readers. JSON values are nlohmann::ordered_json so member order is what was built.
#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

using Json = nlohmann::ordered_json;

namespace json {

// Two-space indentation, one member or element a line, "key": value, [] and {} for empty
// containers, no final line break. Integers without a fraction, doubles through
// numfmt::shortest. Strings escape only the quote, the backslash and control codes.
// Throws AppError naming the member when a double is not finite.
std::string encode(const Json& value);
// The same without any blanks or line breaks (for requests sent over the network).
std::string encodeCompact(const Json& value);

QString encodeQ(const Json& value);

// Parses JSON text; throws AppError with a Chinese message when it is not JSON. Numbers too
// large for a double are refused as well, so nothing infinite enters a document.
Json parse(const std::string& text);
Json parse(const QString& text);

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
