// A JSON text parsed by the simdjson library, read in place by the member readers of json_io.h:
// the large documents are read from it straight into their values, with no tree in between.
#pragma once

#include <simdjson.h>

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "util/json_io.h"

namespace json {

// One value of a parsed text, valid while its Document lives. Copied freely (two words). Its kind
// tests carry the tree's names, so the member readers take either.
class Element {
 public:
  Element() = default;
  explicit Element(simdjson::dom::element e) : e_(e) {}

  bool is_null() const { return e_.is_null(); }
  bool is_boolean() const { return e_.is_bool(); }
  bool is_number() const { return e_.is_number(); }
  bool is_string() const { return e_.is_string(); }
  bool is_array() const { return e_.is_array(); }
  bool is_object() const { return e_.is_object(); }

  // The elements of an array, in order (only on an array).
  class Iterator {
   public:
    explicit Iterator(simdjson::dom::array::iterator it) : it_(it) {}
    Element operator*() const { return Element(*it_); }
    Iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return it_ != other.it_; }

   private:
    simdjson::dom::array::iterator it_;
  };
  Iterator begin() const { return Iterator(array().begin()); }
  Iterator end() const { return Iterator(array().end()); }
  // The number of elements of an array or members of an object (a repeated name counted each
  // time), 0 for any other value.
  size_t size() const;

  simdjson::dom::element raw() const { return e_; }
  // The value as the library's array or object (only on one).
  simdjson::dom::array array() const {
    simdjson::dom::array a;
    [[maybe_unused]] const auto error = e_.get(a);  // none on an array
    return a;
  }
  simdjson::dom::object object() const {
    simdjson::dom::object o;
    [[maybe_unused]] const auto error = e_.get(o);  // none on an object
    return o;
  }

 private:

  simdjson::dom::element e_;
};

// A whole JSON text, parsed at once: a text that is not JSON throws AppError here, before anything
// is read from it, with json::parse's messages. The text itself need not outlive it, and what
// parsing took besides the parsed values (a copy of the text, the index of its structure) is
// given back before the values are read.
class Document {
 public:
  explicit Document(std::string_view text);
  // The same; a string with kTextPadding bytes to spare past its end is parsed where it lies,
  // without a copy.
  explicit Document(const std::string& text);
  Element root() const { return Element(root_); }

 private:
  Document(std::string_view text, bool padded);

  std::unique_ptr<simdjson::dom::document> values_;  // what the elements refer to
  simdjson::dom::element root_;
};

inline Number numberOf(const Element& v) {
  const simdjson::dom::element e = v.raw();
  switch (e.type()) {
    case simdjson::dom::element_type::INT64: {
      const std::int64_t i = e.get_int64().value_unsafe();
      return {true, i, static_cast<double>(i)};
    }
    case simdjson::dom::element_type::UINT64:
      return {false, 0, static_cast<double>(e.get_uint64().value_unsafe())};
    default:
      return {false, 0, e.get_double().value_unsafe()};
  }
}
inline std::string_view textOf(const Element& v) { return v.raw().get_string().value_unsafe(); }
inline bool boolOf(const Element& v) { return v.raw().get_bool().value_unsafe(); }

// The member `key` as stored (null included), the last one of that name; nothing when absent or
// not an object. Every member is looked at, so a repeated key gives its last value as in a tree.
inline std::optional<Element> findMember(const Element& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  const std::string_view name(key);
  std::optional<Element> found;
  for (const auto field : obj.object()) {
    if (field.key == name) found = Element(field.value);
  }
  return found;
}

// The members of an object in the order a tree of it keeps them: a repeated name once, in its
// first place, with its last value.
std::vector<std::pair<std::string_view, Element>> membersOf(const Element& obj);

template <class F>
void forEachMember(const Element& obj, F&& f) {
  for (const auto& [name, value] : membersOf(obj)) f(name, value);
}

// The value copied into a tree, as json::parse would give it.
Json treeOf(const Element& v);

}  // namespace json
