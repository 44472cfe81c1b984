// The prototype writer: ".pro" files from descriptions of their fields, the
// type lists that name them and the message files that give them names, laid
// out from the file format's own tables (big-endian words in file order).
//
// A description holds one or more prototypes:
//
//   proto item weapon 3 pistol.pro     # type, subtype, list line, file name
//   name Small pistol                  # message (message id), the rest of the line
//   description It shoots.             # message (message id + 1)
//   min_damage 5                       # any field by name; unnamed fields are 0
//   weapon_sound 0x41
//
// Types: item, critter, scenery, wall, tile, misc. Subtypes: armor,
// container, drug, weapon, ammo, misc, key for items; door, stairs,
// elevator, ladder_down, ladder_up, generic for scenery; "-" for the rest.
// The message id defaults to list line × 100, script to -1.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum { kProtoFileTypes = 6 };

struct ProtoFileDesc {
    int type = 0;
    int subtype = 0;  // items and scenery
    int index = 1;    // the line of its type's list
    std::string file;  // as listed; "" gives "%08d.pro" of the index
    std::string name;
    std::string description;
    std::map<std::string, int64_t> values;  // by field name
};

struct ProtoFileField {
    std::string name;
    int bytes;  // 4 or 1
};

// The type's folder under "proto", "" for another.
const char* protofile_folder(int type);
// Every field of a prototype of that type and subtype, in file order;
// empty for an unknown one.
std::vector<ProtoFileField> protofile_fields(int type, int subtype);
// The file's bytes; false (with the reason) for an unknown type, subtype or
// field name, or a value that does not fit.
bool protofile_build(const ProtoFileDesc& desc, std::vector<uint8_t>* bytes, std::string* error);
// The description's prototypes, in order.
bool protofile_parse(const std::string& text, std::vector<ProtoFileDesc>* out, std::string* error);
// The file name listed for the prototype.
std::string protofile_file_name(const ProtoFileDesc& desc);

struct ProtoFileTree {
    std::vector<ProtoFileDesc> protos;
    // List lines of each type beyond the prototypes given (their names
    // listed but no files written), so that lines can run ahead of files.
    int list_lines[kProtoFileTypes] = {};
    std::string language = "english";
    std::string fallback = "<no description>";  // message 10 of proto.msg
    // Further numbered messages of proto.msg, written after message 10.
    std::map<int, std::string> main_messages;
};

struct ProtoFileTreeFile {
    std::string path;  // relative to the tree's root, '/' between folders
    std::vector<uint8_t> bytes;
};

// What protofile_write_tree writes, in memory: 0, or -1 (with the reason).
int protofile_tree_files(const ProtoFileTree& tree, std::vector<ProtoFileTreeFile>* files,
                         std::string* error);
// Under host_root: every ".pro" file, all six lists (each line the file name
// of that index, "missing%d.pro" for lines without a prototype), the six
// type message files and proto.msg in text/<language>/game. 0 or -1.
int protofile_write_tree(const std::string& host_root, const ProtoFileTree& tree, std::string* error);
