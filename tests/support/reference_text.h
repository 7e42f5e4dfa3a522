// What the content authors' reference (docs/) says, for the tests that hold
// its numbers and rules to the player. A phrase is looked for with every run
// of white space made one space, so the files' line breaks do not matter.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace reference {

inline std::string squeezed(const std::string& text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// docs/<file>, squeezed.
inline std::string text(const char* file) {
  std::ifstream in(std::string(VS_SOURCE_DIR) + "/docs/" + file);
  std::stringstream s;
  s << in.rdbuf();
  return squeezed(s.str());
}

// Whether docs/<file> holds the phrase.
inline ::testing::AssertionResult says(const char* file, const std::string& phrase) {
  if (text(file).find(squeezed(phrase)) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "docs/" << file << " no longer says: " << phrase;
}

}  // namespace reference
