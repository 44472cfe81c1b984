// Prototypes: the records that give objects of each kind their art, name,
// light, flags and type data. One ".pro" file per prototype, listed line by
// line in one list per type under "proto\"; read on demand into a per-type
// cache that owns them and lends them out, written back when changed. Also
// the player's own prototype, the prototype message files, and the type
// words of new and stored objects. Records are game/object_types.h.
#pragma once

#include "game/object_types.h"

struct MessageList;

struct XFile;

enum {
    kProtoTypeCount = 6,
    // Records a type's cache holds before its oldest block of 16 goes.
    kProtoCacheLimit = 512,
    kProtoCacheBlockSize = 16,
    // A list line's file name, with its terminator.
    kProtoFileNameSize = 16,
    // The deepest path built under "proto\", with its terminator.
    kProtoPathSize = 260,
};

// proto_data_member results.
enum {
    kProtoMemberInt = 1,   // *out points at an int32
    kProtoMemberText = 2,  // *out is a text
};

int proto_init();
int proto_reset();
int proto_exit();
// Empties every type's cache; records lent out are freed.
void proto_cache_clear_all();

// 0 and *out the record (valid until another prototype of its type is
// loaded or the caches are emptied), or -1 with *out NULL.
int proto_ptr(int pid, Proto** out);
// The record size of the type, 0 for any other number.
int proto_size_of_type(int type);
// The file name on the pid's line of its type's list, cut at the first
// blank: 0, or -1 when the line does not exist, is empty or does not fit.
int proto_get_file_name(int pid, char* out, int size);
// "proto\<type's folder>" into a buffer of size bytes: 0 or -1.
int proto_make_path(char* out, int size, int pid);
// The type's next free index: its list's line count plus 1; -1 for a type
// outside 0-5.
int proto_list_count(int type);

// Texts of the type's message file; the fallback text of "proto.msg" when
// the prototype, its message or the message file is missing.
// A text of "proto.msg" itself, NULL when it lacks the number.
char* proto_main_message(int number);
char* proto_get_name(int pid);
char* proto_get_description(int pid);
char* proto_get_message(int pid, int offset);
// The prototype message file "game\\proto.msg" itself.
MessageList* proto_main_message_list();

int proto_action_can_use(int pid);
int proto_action_can_use_on(int pid);
int proto_action_can_talk_to(int pid);
int proto_action_can_pick_up(int pid);
// 1 when subtype is -1, or for an item or scenery of that subtype.
int proto_is_subtype(const Proto* proto, int subtype);
// A field of the prototype by member number: kProtoMemberInt or
// kProtoMemberText with *out set, -1 when the prototype is missing. Members
// the type does not have answer kProtoMemberInt with *out at a zero word.
int proto_data_member(int pid, int member, void** out);

// Fills a new object's inventory and type words from its prototype: 0, or
// -1 (inventory cleared) when the prototype is missing.
int proto_init_object_data(Object* obj);
// The type block of a stored object after its record: inventory count and
// capacity (the stacks themselves follow it in the file, read by the caller)
// and the type words. 0 or -1.
int proto_read_object_data(Object* obj, XFile* file);
int proto_write_object_data(Object* obj, XFile* file);

// A ".pro" file of the pid's type: 0, or -1 when it is cut short, its pid
// is not the one asked for or its subtype is unknown.
int proto_read_record(Proto* proto, XFile* file, int pid);
int proto_write_record(const Proto* proto, XFile* file);
// Writes the cached prototype back to its file, replacing the old file only
// after a complete write: 0 or -1.
int proto_save_pid(int pid);

// The player.
int proto_dude_init(const char* path);
int proto_dude_reset_character();
int proto_dude_update_base_art();

// Making and editing prototypes.
// The defaults of a new prototype of the pid's type and index: 0 or -1.
int proto_critter_init(Proto* proto, int pid);
int proto_item_init(Proto* proto, int pid);
int proto_scenery_init(Proto* proto, int pid);
int proto_wall_init(Proto* proto, int pid);
int proto_tile_init(Proto* proto, int pid);
int proto_misc_init(Proto* proto, int pid);
int proto_item_subtype_init(Proto* proto, int subtype);
int proto_scenery_subtype_init(Proto* proto, int subtype);
// A new cached record with the type's next free index: 0 or -1.
int proto_new(int* pid, int type);
// Adds "<name>.pro" to the type's list, a numbered name when it is taken.
int proto_list_append(int pid, const char* name);
int proto_remove(int pid);
int proto_copy(int source_pid, int target_pid);
int proto_find_art_match(int fid);
int proto_list_release_index(int type);
int proto_read_four_words(XFile* file, int32_t* words, int size);
int proto_write_four_words(XFile* file, const int32_t* words, int size);
int proto_always_one();
