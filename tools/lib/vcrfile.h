// The input-recording writer: .vcr files (records back to back, big-endian,
// no header) from records or from a text description with one record a line,
// and back to that text, so that a recorded session can be kept and read as
// text. Playing them is the recorder's own business (plib/vcr).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plib/vcr.h"

// The file's bytes: per record type, time and frame, then for a start or mouse
// record d0, d1 and d2 (4 bytes each), for a key record the low 16 bits of
// d0. false (out untouched) for a record of another type.
bool vcrfile_build(const std::vector<VcrRecord>& records, std::vector<uint8_t>* out);
// vcrfile_build written to a host file; 0 or -1.
int vcrfile_write_file(const std::string& host_path, const std::vector<VcrRecord>& records);

// The text description, one record a line, fields separated by blanks, '#'
// to the end of a line a comment, numbers decimal or 0x hexadecimal:
//   start X Y [LAYOUT]              time 0, frame 0; layout 0 when left out
//   key TIME FRAME BYTE             one byte of the scan stream (0-255)
//   mouse TIME FRAME DX DY BUTTONS  motion (signed 16-bit), buttons 0-3
// Records are kept in the order given. false with *error naming the line when
// a line is not one of these.
bool vcrfile_parse_text(const std::string& text, std::vector<VcrRecord>* out, std::string* error);

// The records of a file's bytes, as vcrfile_build lays them out. false with
// *error naming the offset when a record is of no known type or cut short.
bool vcrfile_read(const std::vector<uint8_t>& bytes, std::vector<VcrRecord>* out, std::string* error);

// The text description vcrfile_parse_text reads back to the same records;
// key records carry the key's name as a comment where it has one.
std::string vcrfile_format_text(const std::vector<VcrRecord>& records);
