/*
 * Splits description lines into words and converts single words to range-checked integers.
 */
#include "tools/lib/desctext.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

std::vector<std::string> desc_words(const std::string& line) {
    std::istringstream split(line.substr(0, line.find('#')));
    std::vector<std::string> words;
    for (std::string w; split >> w;) words.push_back(w);
    return words;
}

bool desc_number(const std::string& word, long long low, long long high, long long* value) {
    if (word.empty()) return false;
    // strtoll signals overflow through errno and does not clear it on success, so an old value
    // would reject a good number.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(word.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    *value = v;
    return true;
}
