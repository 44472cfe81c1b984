// Helpers shared by the tests: fixture paths and whole-file access in the
// test's own working folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The source and build folders of this tree, as host paths.
extern const char* const dunmarl2_source_dir;
extern const char* const dunmarl2_binary_dir;

// The checked-in fixture at tests/fixtures/<name>, as a host path.
std::string fixture_path(const std::string& name);
// A program built beside the tests (tools/), as a host path.
std::string built_tool_path(const std::string& name);

std::vector<uint8_t> read_host_file(const std::string& host_path);
// Appends a big-endian 32-bit word, as the game's data files store them.
void append_be32(std::vector<uint8_t>& out, uint32_t value);
void write_host_file(const std::string& host_path, const std::vector<uint8_t>& bytes);
void write_host_file(const std::string& host_path, const std::string& text);
// Creates the folders on the way (relative to the test's working folder).
void make_host_dirs(const std::string& host_path);
// The message files of the rules modules (stats, skills, traits, perks) as the
// sample game has them, written into text/<language>/game of the test's
// folder, and those modules started on them; stopped again by the second.
void rules_texts_write(const std::string& language = "english");
void rules_texts_start(const std::string& language = "english");
void rules_texts_stop();

// The messages the interface bar's monitor holds, oldest first: each
// message's wrapped lines joined again, its bullet left out.
std::vector<std::string> monitor_messages();
// Writes data/party.txt with the prototype ids as entries (the player's
// first), every word allowed and no level keys, reads it into the party
// table and lets the player join the party again.
void party_table_start(const std::vector<int>& pids);
// The test's own working folder (fresh for every test).
std::string test_dir();

// The file layer's search path, in the order it lists it.
std::vector<std::string> search_paths();

// The debug printer's output, collected while capturing is on.
void debug_capture_start();  // clears what was collected
void debug_capture_stop();
std::string& debug_captured();
// What the program says once on standard error (debug_say_once), collected
// from here to the end of the test, each text a line ending in a line break.
void said_capture_start();  // clears what was collected
std::vector<std::string>& said_captured();
// Blocks the platform allocator holds, from its printed statistics; what was
// collected stays as it was.
int allocator_blocks_in_use();
