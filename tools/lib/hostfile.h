// Whole files for the command-line tools: a description or an input read in
// one piece, an output written in one piece, through the platform's file calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool hostfile_read(const char* path, std::string* text);
bool hostfile_read(const char* path, std::vector<uint8_t>* bytes);
bool hostfile_write(const char* path, const std::vector<uint8_t>& bytes);
// Makes every folder of a '/'-separated path that is missing.
void hostfile_make_dirs(const std::string& path);
