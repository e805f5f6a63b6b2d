#pragma once
// What the fuzz targets share: reporting a broken property so that libFuzzer
// keeps the input, readable output of what went wrong, and reference answers
// worked out independently of the code under test.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QString>
#include <QStringView>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace vornic::fuzz {

// A broken property ends the run like a crash: libFuzzer saves the input as a
// crash-* file that the target reproduces when given it as an argument.
[[noreturn]] inline void fail(const char* property, const std::string& detail) {
  std::fprintf(stderr, "\nBROKEN PROPERTY: %s\n%s\n", property, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

// The detail is built only when the check fails.
#define FUZZ_CHECK(condition, detail)                               \
  do {                                                              \
    if (!(condition)) ::vornic::fuzz::fail(#condition, (detail));   \
  } while (0)

// A text as a C-like literal: printable ASCII as it is, the rest escaped.
inline std::string shown(QStringView text) {
  std::string out = "\"";
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u >= 0x20 && u < 0x7F && u != u'"' && u != u'\\') {
      out += static_cast<char>(u);
    } else {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(u));
      out += buffer;
    }
  }
  return out + "\"";
}

inline std::string shownBytes(const char* data, std::size_t size) {
  std::string out = "\"";
  for (std::size_t i = 0; i < size; ++i) {
    const auto b = static_cast<unsigned char>(data[i]);
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      out += static_cast<char>(b);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned>(b));
      out += buffer;
    }
  }
  return out + "\"";
}
inline std::string shown(const QByteArray& bytes) {
  return shownBytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

inline std::string shown(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g (%a)", value, value);
  return buffer;
}

inline std::string shown(std::optional<double> value) {
  return value ? shown(*value) : std::string("refused");
}

inline std::string shown(std::optional<std::int32_t> value) {
  return value ? std::to_string(*value) : std::string("refused");
}

// Half to even through the floating-point environment, which is round-to-nearest
// (ties to even) unless someone changes it; nothing here does.
inline std::optional<std::int32_t> expectedRounding(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double rounded = std::nearbyint(value);
  if (rounded < -2147483648.0 || rounded > 2147483647.0) return std::nullopt;
  return static_cast<std::int32_t>(rounded);
}

// The number a text begins with, found another way: drop the blanks first, take
// the longest prefix of the form [+-]? (D+ (.D*)? | .D+) ([eEdD] [+-]? D+)?, and
// let strtod (C locale) convert it. strtod gives an infinity beyond the double
// range and 0 or a subnormal below it.
inline double expectedLeadingNumber(QStringView text) {
  std::string compact;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u' ' || u == u'\t' || u == u'\n' || u == u'\r') continue;
    compact += u < 0x80 ? static_cast<char>(u) : '\x7F';  // never part of a number
  }
  const auto digitsFrom = [&](std::size_t i) {
    std::size_t n = 0;
    while (i + n < compact.size() && compact[i + n] >= '0' && compact[i + n] <= '9') ++n;
    return n;
  };
  std::size_t i = 0;
  if (i < compact.size() && (compact[i] == '+' || compact[i] == '-')) ++i;
  const std::size_t intDigits = digitsFrom(i);
  i += intDigits;
  std::size_t fractionDigits = 0;
  if (i < compact.size() && compact[i] == '.') {
    fractionDigits = digitsFrom(i + 1);
    i += 1 + fractionDigits;
  }
  if (intDigits + fractionDigits == 0) return 0.0;
  std::string number = compact.substr(0, i);
  if (i < compact.size() && std::string("eEdD").find(compact[i]) != std::string::npos) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < compact.size() && (compact[j] == '+' || compact[j] == '-')) exponent += compact[j++];
    const std::size_t exponentDigits = digitsFrom(j);
    if (exponentDigits > 0) number += exponent + compact.substr(j, exponentDigits);
  }
  return std::strtod(number.c_str(), nullptr);
}

// A folder for the targets' real files, made once a run (on a RAM disk where
// TMPDIR points to one).
inline const QTemporaryDir& scratch() {
  static const QTemporaryDir dir;
  return dir;
}

inline QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

}  // namespace vornic::fuzz
