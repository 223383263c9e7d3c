// What every fuzz target shares: the input as bytes or text, and a check that stops the run with a
// message when a property of the reader does not hold, so that libFuzzer keeps the input.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "util/app_error.h"

namespace fuzz {

inline std::string text(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

inline QByteArray bytes(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

[[noreturn]] inline void fail(const char* what, const QString& detail = QString()) {
  std::fprintf(stderr, "\n*** property broken: %s\n%s\n", what, detail.toUtf8().constData());
  std::abort();
}

inline void require(bool ok, const char* what, const QString& detail = QString()) {
  if (!ok) fail(what, detail);
}

// Runs a step that must succeed on what the reader accepted: an AppError from it is a finding.
template <class F>
auto must(const char* what, F&& step) -> decltype(step()) {
  try {
    return step();
  } catch (const AppError& e) {
    fail(what, e.message());
  }
}

// What a reader gives, for comparing two readers of one text: the saved text of the document it
// read, or its error's message.
template <class Read>
QString outcome(Read read) {
  try {
    return read().encode();
  } catch (const AppError& e) {
    return QStringLiteral("error: ") + e.message();
  }
}

}  // namespace fuzz
