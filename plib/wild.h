// Wildcard patterns of the archive directory searches and of directory scans.
// Letters A-Z match without regard to case; the pattern language is the one
// the game's data and scripts use (see wild.cpp for the characters).
#pragma once

// 1 when name matches pattern; 0 when either is NULL or the pattern is
// malformed. An empty name matches only the empty pattern.
int wild_match(const char* pattern, const char* name);
// 1 when the pattern is well formed, 0 otherwise or for NULL.
int wild_check(const char* pattern);
// The match without the well-formedness check.
int wild_match_raw(const char* pattern, const char* name);
// 0 when either is NULL, else wild_match_raw.
int wild_match_unchecked(const char* pattern, const char* name);
