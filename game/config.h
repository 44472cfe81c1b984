// Configuration files: sections of key=value strings over keyed arrays, read
// from and written to INI-style text, with command-line overrides of the form
// [section]key=value. Owns the value strings; not the game's own settings.
#pragma once

#include "plib/assoc.h"

// Sections keyed by name; each value is a section: a keyed array of keys whose
// values are pointers to the value strings.
typedef AssocArray Config;

enum {
    // A line of a configuration file, without its terminator.
    kConfigMaxLine = 255,
    // The key and the value of one command-line argument, each without terminator.
    kConfigMaxKeyValue = 259,
};

// All return 1 on success and 0 on failure, and 0 for any null argument.
int config_init(Config* config);
// Returns the keyed array's result: 0 once freed, -1 when it was not initialised.
int config_exit(Config* config);
// The string stays owned by the configuration until the key is set again.
int config_get_string(Config* config, const char* section, const char* key, char** value);
int config_set_string(Config* config, const char* section, const char* key, const char* value);
int config_get_int(Config* config, const char* section, const char* key, int* value);
int config_set_int(Config* config, const char* section, const char* key, int value);
// Exactly count (at least 2) comma-separated numbers; slots may be written on failure.
int config_get_int_list(Config* config, const char* section, const char* key, int* values,
                        int count);
// Fails when the text would be longer than 511 characters.
int config_set_int_list(Config* config, const char* section, const char* key, const int* values,
                        int count);
int config_get_double(Config* config, const char* section, const char* key, double* value);
int config_set_double(Config* config, const char* section, const char* key, double value);
int config_add_section(Config* config, const char* section);
// through_file_layer 1 opens the file with db_fopen, else as a plain file. A
// file that cannot be opened is not an error; 0 when a setting could not be stored.
int config_load(Config* config, const char* path, int through_file_layer);
int config_save(Config* config, const char* path, int through_file_layer);
// Leaves argv as it was. An argument whose key or value is longer than
// kConfigMaxKeyValue is skipped with a debug message.
int config_cmd_line(Config* config, int argc, char** argv);
// Changes the line in place; 0 only when a key=value pair could not be stored.
int config_parse_line(Config* config, char* line);
// key and value each hold kConfigMaxKeyValue + 1 bytes. 0 when there is no '='
// or a trimmed part would not fit; the line itself is never changed.
int config_split_key_value(const char* line, char* key, char* value);
int config_trim(char* text);
