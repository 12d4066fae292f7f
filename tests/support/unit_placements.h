#pragma once

#include <QString>

#include <gtest/gtest.h>

#include <functional>

// Puts one UTF-16 unit at every place of texts of 1 to 11 units (the rest "x"), so that a
// scan reading several units at a time meets it in every lane and in the tail, and expects
// the transform to give the same text with that unit as expected.
inline void expectAtEveryPlace(const char* what, char16_t unit, char16_t expected,
                               const std::function<QString(const QString&)>& transform) {
  for (qsizetype length = 1; length <= 11; ++length) {
    for (qsizetype at = 0; at < length; ++at) {
      QString text(length, QLatin1Char('x'));
      text[at] = QChar(unit);
      QString wanted(length, QLatin1Char('x'));
      wanted[at] = QChar(expected);
      EXPECT_EQ(transform(text), wanted) << what << " at " << at << " of " << length;
    }
  }
}
