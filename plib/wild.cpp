/*
 * Matches a name against a wildcard pattern by walking both strings together, with recursion for
 * the choices that a run or a negation leaves open. The checked entry points end in
 * wild_match_raw, which hands both strings to match as unsigned bytes; wild_match runs wild_check
 * before that, so a pattern it rejects is never matched. Nothing is kept between calls, so the
 * answer depends on the two strings alone.
 */
#include "plib/wild.h"

#include <cstring>

// Pattern characters:
//   *      any run of characters (longest run tried first)
//   ?      exactly one character
//   [set]  one character of the set; [!set] one not in it; a-b ranges;
//          ` takes the next character literally inside a set
//   `      the next pattern character literally
//   !      (outside a set) the rest of the pattern must not match
//   0x1A   any run that stops short of the first '.' of the rest of the name
//   other  itself; A-Z fold to a-z everywhere

namespace {

// Folds ASCII letters only and ignores the locale, so bytes above 0x7F compare by their exact
// value.
unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Moves p and n forward in step; outside a negation, a match needs both to end together. Each
// single-character test fails on the terminator of n before n moves, so n never passes its end. A
// run recurses once per length tried, so several runs in one pattern multiply the work on a long
// name that does not match.
int match(const unsigned char* p, const unsigned char* n) {
    for (;;) {
        switch (*p) {
            case 0:
                return *n == 0;
            case '*': {
                ++p;
                // The + 1 makes room for the empty run: for the name "ab", k takes 2, 1 and 0.
                for (size_t k = std::strlen(reinterpret_cast<const char*>(n)) + 1; k-- > 0;) {
                    if (match(p, n + k)) return 1;
                }
                return 0;
            }
            case 0x1A: {
                ++p;
                const char* dot = std::strchr(reinterpret_cast<const char*>(n), '.');
                // For "map.dat" the limit is 3, so the run takes at most "map" and leaves the dot
                // to the rest of the pattern.
                size_t limit = dot ? size_t(reinterpret_cast<const unsigned char*>(dot) - n)
                                   : std::strlen(reinterpret_cast<const char*>(n));
                for (size_t k = limit + 1; k-- > 0;) {
                    if (match(p, n + k)) return 1;
                }
                return 0;
            }
            case '?':
                if (*n == 0) return 0;
                ++p;
                ++n;
                break;
            case '`':
                ++p;
                if (*p == 0 || fold(*p) != fold(*n)) return 0;
                ++p;
                ++n;
                break;
            case '!':
                ++p;
                if (*p == 0) return 0;
                // The recursive call judges the whole remainder, so nothing is left to compare
                // here.
                return !match(p, n);
            case '[': {
                if (*n == 0) return 0;
                ++p;
                bool negate = false;
                if (*p == '!') {
                    negate = true;
                    ++p;
                }
                // An empty set has no member to match, negated or not.
                if (*p == ']') return 0;
                unsigned char c = fold(*n);
                bool found = false;
                while (*p != 0 && *p != ']') {
                    if (*p == '`') {
                        ++p;
                        if (*p == 0) return 0;
                    }
                    unsigned char lo = *p++;
                    unsigned char hi = lo;
                    // A '-' right before the closing ']' is a plain member: [a-] holds 'a' and
                    // '-'.
                    if (*p == '-' && p[1] != ']' && p[1] != 0) {
                        ++p;
                        if (*p == '`') {
                            ++p;
                            if (*p == 0) return 0;
                        }
                        hi = *p++;
                    }
                    // Both ends fold like the name's character, so [A-C] accepts 'b'. A hit does
                    // not end the loop, because p must still reach the ']'.
                    if (fold(lo) <= c && c <= fold(hi)) found = true;
                }
                if (*p != ']') return 0;
                ++p;
                if (found == negate) return 0;
                ++n;
                break;
            }
            default:
                if (fold(*p) != fold(*n)) return 0;
                ++p;
                ++n;
                break;
        }
    }
}

}  // namespace

int wild_check(const char* pattern) {
    if (pattern == nullptr) return 0;
    const char* p = pattern;
    while (*p != 0) {
        if (*p == '!' || *p == '`') {
            if (p[1] == 0) return 0;
            p += 2;
        } else if (*p == '[') {
            ++p;
            if (*p == '!') ++p;
            while (*p != ']') {
                if (*p == 0) return 0;
                // An escaped ']' is stepped over here and does not close the set.
                if (*p == '`') {
                    if (p[1] == 0) return 0;
                    ++p;
                }
                ++p;
                if (*p == '-' && p[1] != ']') {
                    if (p[1] == 0) return 0;
                    ++p;
                    if (*p == '`') {
                        if (p[1] == 0) return 0;
                        ++p;
                    }
                    ++p;
                }
            }
            ++p;
        } else {
            ++p;
        }
    }
    return 1;
}

int wild_match_raw(const char* pattern, const char* name) {
    return match(reinterpret_cast<const unsigned char*>(pattern),
                 reinterpret_cast<const unsigned char*>(name));
}

int wild_match_unchecked(const char* pattern, const char* name) {
    if (pattern == nullptr || name == nullptr) return 0;
    return wild_match_raw(pattern, name);
}

int wild_match(const char* pattern, const char* name) {
    if (pattern == nullptr || name == nullptr || !wild_check(pattern)) return 0;
    // Settles the empty name first, so "*" does not match it here although wild_match_raw would
    // accept it.
    if (*name == 0) return *pattern == 0;
    return wild_match_raw(pattern, name);
}
