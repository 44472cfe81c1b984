// The file API every game module calls: search-path start-up, streams over
// XFile, big-endian readers and writers, read progress, sorted file lists.
// The streams themselves belong to the stream layer (xfile).
#pragma once

#include <cstddef>
#include <cstdint>

struct XFile;

typedef void (*DbProgressFunc)();

int db_init(const char* data_path, const char* unused1, const char* patch_path, int unused2);
// 1 when the last db_init failed because its data file is there but is a
// damaged archive (not missing), else 0.
int db_init_damaged();
int db_select(int handle);
void db_exit();
int db_is_open();
void db_enable_hashing();
void db_register_mem(void* (*alloc_func)(size_t), char* (*strdup_func)(const char*),
                     void (*free_func)(void*));

XFile* db_fopen(const char* name, const char* mode);
int db_fclose(XFile* file);
int db_fgetc(XFile* file);
char* db_fgets(char* buffer, int size, XFile* file);
size_t db_fread(void* buffer, size_t size, size_t count, XFile* file);
size_t db_fwrite(const void* buffer, size_t size, size_t count, XFile* file);
int db_fputc(int c, XFile* file);
int db_fputs(const char* text, XFile* file);
int db_ungetc(int c, XFile* file);
int db_fprintf(XFile* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A formatted write of the format and the one argument that follows it.
int db_fprintf_arg(XFile* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
int db_fseek(XFile* file, long offset, int origin);
long db_ftell(XFile* file);
void db_rewind(XFile* file);
int db_feof(XFile* file);
long db_file_length(XFile* file);
int db_get_file_size(const char* name, int* size);
int db_read_to_buffer(const char* name, void* buffer);

int db_read_u8(XFile* file, uint8_t* value);
int db_read_u16_be(XFile* file, uint16_t* value);
int db_read_i32_be(XFile* file, int32_t* value);
int db_read_u8_array(XFile* file, uint8_t* values, int count);
int db_read_u16_be_array(XFile* file, uint16_t* values, int count);
int db_read_i32_be_array(XFile* file, int32_t* values, int count);
// db_read_i32_be_array that also clears in every value read the bits that
// keep does not have, in the same pass; a failed read leaves the values as
// db_read_i32_be_array leaves them.
int db_read_i32_be_array_masked(XFile* file, int32_t* values, int count, uint32_t keep);
int db_read_i32_be_array_each(XFile* file, int32_t* values, int count);
int db_write_u8(XFile* file, uint8_t value);
int db_write_u16_be(XFile* file, uint16_t value);
int db_write_i32_be(XFile* file, int32_t value);
int db_write_i32_be_bytewise(XFile* file, int32_t value);
int db_write_float_be(XFile* file, float value);
int db_write_u8_array(XFile* file, const uint8_t* values, int count);
int db_write_u16_be_array(XFile* file, const uint16_t* values, int count);
int db_write_i32_be_array(XFile* file, const int32_t* values, int count);
int db_write_i32_be_array_bytewise(XFile* file, const int32_t* values, int count);
int db_write_i32_be_array_each(XFile* file, const int32_t* values, int count);

void db_register_callback(DbProgressFunc callback, uint32_t chunk_size);

int db_get_file_list(const char* pattern, char*** names, int unused1, int unused2);
void db_free_file_list(char*** names, int unused);
int db_get_dir_list(const char* pattern, char*** names);
void db_free_dir_list(char** list);
