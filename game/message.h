// Message lists: the numbered texts of ".msg" files read from the language
// folder, looked up by number, and the bad-word filter over loaded lists.
// A list is owned by the module that loads it; the word list is this module's.
#pragma once

#include <cstddef>
#include <cstdint>

struct XFile;

// Flag bit 0: the bad-word filter changed the text.
enum : uint32_t { kMessageFlagFiltered = 0x01 };

enum {
    // The longest field of a message file, and a field buffer with its terminator.
    kMessageFieldMax = 1027,
    kMessageFieldSize = kMessageFieldMax + 1,
    // The buffer message_make_path writes into.
    kMessagePathSize = 260,
};

// message_read_field results.
enum {
    kMessageFieldRead = 0,
    kMessageFieldEndOfFile = 1,
    kMessageFieldMismatched = 2,
    kMessageFieldUnterminated = 3,
    kMessageFieldTooLong = 4,
};

struct MessageListItem {
    int32_t number;
    uint32_t flags;
    char* audio;
    char* text;
};

struct MessageList {
    int32_t count;
    MessageListItem* entries;  // sorted by number, no duplicates; NULL when empty
};

// All return 1 on success and 0 on failure.
int message_init(MessageList* list);
int message_exit(MessageList* list);
// Messages read before a malformed record stay in the list.
int message_load(MessageList* list, const char* file_name);
// The path of the last message file that could not be loaded since the last
// call ("" when none), which is then forgotten; start-up names it to the
// player.
const char* message_take_failure();
int message_save(MessageList* list, const char* file_name);
// "text\<language>\<file name>" into a buffer of kMessagePathSize bytes; 0 when
// the language is not configured or the path does not fit.
int message_make_path(char* buffer, const char* file_name);
// Fills the item's flag bit 0, audio and text (borrowed from the list) for its number.
int message_search(const MessageList* list, MessageListItem* item);
// The message's text, or "Error" when the list lacks it.
char* getmsg(const MessageList* list, MessageListItem* scratch, int number);
// The message's text (borrowed from the list), or NULL when the list lacks it.
char* message_text(const MessageList* list, int number);
int message_add(MessageList* list, MessageListItem* item);
// Adds the message in number order, or replaces the audio and text of the one
// with that number (keeping its flags). Copies both strings.
int message_insert(MessageList* list, MessageListItem* item);
int message_remove(MessageList* list, int number);
void message_remove_entry(MessageList* list, int number);
// 1 with the number's index, or 0 with the index where it would be inserted.
int message_find_index(const MessageList* list, int number, int* index);
// Reads one brace-delimited field into a buffer of kMessageFieldSize bytes.
int message_read_field(XFile* file, char* buffer);
// An optional sign and decimal digits only; the value of the leading part is
// stored even when the text fails.
int message_parse_number(int* out, const char* text);

// Fills a text read from a file, never used as a format itself: only when
// its conversions are, in order, the kinds named ('s' a text, 'd' an int;
// "%%" stands for itself) is it filled, bounded by the output (size > 0);
// any other text is logged and copied as it stands. 0 when filled, else -1.
int message_format(char* out, std::size_t size, const char* text, const char* kinds, ...);

// 0, or -1 with an empty word list (the filter then changes nothing).
int badwords_init();
int badwords_exit();
// Overwrites listed words in every text with symbols when the preference
// "language_filter" is 1.
int message_filter_bad_words(MessageList* list);
