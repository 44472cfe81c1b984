// What the writers' text descriptions share: the words of a description
// line and numbers in a range. Whole files are tools/lib/hostfile.
#pragma once

#include <string>
#include <vector>

// The blank-separated words of a line, '#' to its end a comment.
std::vector<std::string> desc_words(const std::string& line);
// A decimal or 0x hexadecimal number in [low, high]; false otherwise.
bool desc_number(const std::string& word, long long low, long long high, long long* value);
