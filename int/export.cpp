/*
 * Keeps two fixed hash tables through which script programs share named variables and procedures.
 * The public calls look a name up from its home slot, then read, replace or claim the slot they
 * reach. String values and owner names are copies from the checked allocator, so a variable can
 * outlive the program that made it. A procedure entry holds a pointer to its program instead, so
 * exportInit has to register the removal callback before an exporting program is deleted. The
 * variable table can also be listed as text and passed through a save file.
 */
#include "int/export.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "int/intlib.h"
#include "int/intrpret.h"
#include "int/memdbg.h"
#include "int/window.h"
#include "plib/db.h"

namespace {

constexpr const char* kSource = "..\\int\\EXPORT";
// The table size 1013 is prime, so steps of 7 visit every slot once before they return to the home
// slot. A step that shared a factor with the size would leave slots unreached.
constexpr int kProbeStep = 7;
constexpr int kMaxNameLength = kExportNameSize - 1;
// The saved form sets no bound on its lengths; nothing the scripts make comes
// near this.
constexpr uint32_t kMaxLoadedText = 1u << 20;

// A slot whose name is empty is free, so the zero-filled storage is a valid empty table from the
// start.
ExportedVariable g_variables[kExportTableSize];
ExportedProcedure g_procedures[kExportTableSize];

// Folds A to Z without asking the locale, so the hash and the comparison agree on what counts as
// the same letter.
int lower_ascii(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// Both names must end at the same character; a name that is a prefix of the other does not match.
bool names_equal(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int ca = lower_ascii(static_cast<unsigned char>(*a));
        int cb = lower_ascii(static_cast<unsigned char>(*b));
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

// The hash covers only the characters a slot can keep, so that a name and the
// stored cut of it land on the same home slot.
int home_slot(const char* name) {
    uint32_t h = 0;
    for (int i = 0; i < kMaxNameLength && name[i] != 0; ++i) {
        // This is h plus h rotated left by three bits plus the character, so the top bits are
        // carried round and not lost. "ab" and "AB" both give 97, then 98 + 873 = 971, and so home
        // slot 971.
        h = static_cast<uint32_t>(lower_ascii(static_cast<unsigned char>(name[i]))) + (h >> 29) +
            9 * h;
    }
    return static_cast<int>(h % kExportTableSize);
}

int next_slot(int slot) {
    slot += kProbeStep;
    // One subtraction is enough because the slot starts below the table size: 1010 + 7 = 1017
    // becomes 4.
    return slot >= kExportTableSize ? slot - kExportTableSize : slot;
}

void copy_name(char* field, const char* name) {
    // strncpy leaves out the terminator when the name fills its limit, so the last byte is set by
    // hand. A name of 40 characters is kept as its first 31.
    std::strncpy(field, name, kMaxNameLength);
    field[kMaxNameLength] = 0;
}

bool is_string_type(uint16_t type) { return (type & ~kValueHeapStringBit) == VALUE_STRING; }

ExportedVariable* find_variable(const char* name) {
    int home = home_slot(name);
    int slot = home;
    do {
        ExportedVariable* variable = &g_variables[slot];
        // An empty slot ends the search. That holds because variables leave only when the whole
        // table is emptied, so no gap opens inside a probe chain; removing a single variable would
        // hide those stored beyond it.
        if (variable->name[0] == 0) return nullptr;
        if (names_equal(variable->name, name)) return variable;
        slot = next_slot(slot);
    } while (slot != home);
    return nullptr;
}

// Looks for a gap without checking for the name itself, so callers search for the name first. Null
// means that the table is full.
ExportedVariable* free_variable_slot(const char* name) {
    int home = home_slot(name);
    int slot = home;
    do {
        if (g_variables[slot].name[0] == 0) return &g_variables[slot];
        slot = next_slot(slot);
    } while (slot != home);
    return nullptr;
}

ExportedProcedure* find_procedure(const char* name) {
    int home = home_slot(name);
    int slot = home;
    do {
        ExportedProcedure* procedure = &g_procedures[slot];
        // Empty slots are stepped over here, unlike in the variable search, because
        // exportRemoveProcedures can open gaps inside a probe chain. A missing name therefore
        // costs a walk round the whole table.
        if (procedure->program != nullptr && names_equal(procedure->name, name)) return procedure;
        slot = next_slot(slot);
    } while (slot != home);
    return nullptr;
}

ExportedProcedure* free_procedure_slot(const char* name) {
    int home = home_slot(name);
    int slot = home;
    do {
        if (g_procedures[slot].name[0] == 0) return &g_procedures[slot];
        slot = next_slot(slot);
    } while (slot != home);
    return nullptr;
}

// Has to run while the type still describes the old value, since the type decides whether the
// union holds a string to free. Setting the pointer to null first clears the pointer's full width,
// not just the four bytes of the number.
void free_value(ExportedVariable* variable) {
    if (is_string_type(variable->type) && variable->value.stringValue != nullptr) {
        checkedFree(variable->value.stringValue, kSource, __LINE__);
    }
    variable->value.stringValue = nullptr;
    variable->value.integerValue = 0;
}

void store_text(ExportedVariable* variable, const char* text) {
    // The copy is made before the old value is freed, so the text may be this variable's own
    // string as exportGetVariable hands it out. Null is stored as an empty text.
    char* copy = checkedStrdup(text != nullptr ? text : "", kSource, __LINE__);
    free_value(variable);
    variable->type = VALUE_DYNAMIC_STRING;
    variable->value.stringValue = copy;
}

// A float comes in as its bit pattern and passes through the integer member unchanged; the type
// tells how to read it back.
void store_number(ExportedVariable* variable, uint16_t type, int32_t bits) {
    free_value(variable);
    variable->type = type;
    variable->value.integerValue = bits;
}

void clear_variable(ExportedVariable* variable) {
    free_value(variable);
    if (variable->owner != nullptr) checkedFree(variable->owner, kSource, __LINE__);
    // Zeroing the name is what gives the slot back, and zeroing the pointers keeps a second call
    // from freeing them again.
    std::memset(variable, 0, sizeof *variable);
}

// ---- The saved form, in the machine's byte order

bool write_bytes(XFile* file, const void* data, size_t size) {
    return size == 0 || db_fwrite(data, size, 1, file) == 1;
}

bool write_u32(XFile* file, uint32_t value) { return write_bytes(file, &value, sizeof value); }

bool write_text(XFile* file, const char* text) {
    // The terminator is counted: "abc" is written as the length 4 and four bytes, an empty text as
    // the length 1 and one zero byte.
    uint32_t length = static_cast<uint32_t>(std::strlen(text)) + 1;
    return write_u32(file, length) && write_bytes(file, text, length);
}

bool read_bytes(XFile* file, void* data, size_t size) {
    return size == 0 || db_fread(data, size, 1, file) == 1;
}

bool read_u32(XFile* file, uint32_t* value) { return read_bytes(file, value, sizeof *value); }

// A length-prefixed text; the length counts the terminator, which is forced
// whatever the file holds there.
bool read_text(XFile* file, std::string* text) {
    uint32_t length;
    // A length of 0 cannot come from write_text, which counts the terminator. The upper bound is
    // tested before the buffer is allocated, so a damaged length does not ask for gigabytes.
    if (!read_u32(file, &length) || length == 0 || length > kMaxLoadedText) return false;
    text->assign(length, '\0');
    if (!read_bytes(file, text->data(), length)) return false;
    // Cuts the string at its first zero byte, so that its size agrees with its C text; the length
    // test on the name in exportLoadVariables depends on that.
    text->resize(std::strlen(text->c_str()));
    return true;
}

}  // namespace

// Without this callback the procedure table would keep pointers to deleted programs.
void exportInit() { intlibRegisterProgramDeleteCallback(exportRemoveProcedures); }

void exportClose() {
    // The slots are emptied too, so that nothing can free their texts twice.
    for (ExportedVariable& variable : g_variables) {
        if (variable.name[0] != 0) clear_variable(&variable);
    }
}

void exportRemoveProcedures(Program* program) {
    for (ExportedProcedure& procedure : g_procedures) {
        // Zeroing the slot clears the program as well as the name, so the search passes it by and
        // a new export can claim it.
        if (procedure.program == program) std::memset(&procedure, 0, sizeof procedure);
    }
}

int exportVariableForOwner(const char* owner, const char* name) {
    if (name == nullptr || name[0] == 0 || owner == nullptr) return 1;
    ExportedVariable* variable = find_variable(name);
    if (variable != nullptr) {
        // A variable that exists may be exported again by its owner alone, and this resets it to
        // integer 0. Owners are compared by name, so a program loaded again under the same name
        // still owns its variables.
        if (variable->owner == nullptr || !names_equal(variable->owner, owner)) return 1;
        free_value(variable);
    } else {
        variable = free_variable_slot(name);
        if (variable == nullptr) return 1;
        copy_name(variable->name, name);
        variable->owner = checkedStrdup(owner, kSource, __LINE__);
    }
    variable->type = VALUE_INT;
    variable->value.integerValue = 0;
    return 0;
}

int exportVariable(Program* program, const char* name) {
    if (program == nullptr) return 1;
    return exportVariableForOwner(program->name, name);
}

int exportFetchVariable(Program* program, const char* name, uint16_t* type, int32_t* value) {
    ExportedVariable* variable = find_variable(name);
    if (variable == nullptr) return 1;
    if (is_string_type(variable->type)) {
        // The table's text cannot move while the heap grows.
        *value = addProgramString(program, variable->value.stringValue);
        *type = VALUE_DYNAMIC_STRING;
    } else {
        *value = variable->value.integerValue;
        *type = variable->type;
    }
    return 0;
}

int exportStoreVariable(Program* program, const char* name, uint16_t type, int32_t value) {
    ExportedVariable* variable = find_variable(name);
    if (variable == nullptr) return 1;
    if (is_string_type(type)) {
        // The text belongs to the program's heap; store_text copies it, so the variable does not
        // depend on that heap afterwards.
        store_text(variable, getProgramString(program, type, value));
    } else {
        store_number(variable, type, value);
    }
    return 0;
}

int exportSetVariable(const char* name, uint16_t type, ExportValue value) {
    ExportedVariable* variable = find_variable(name);
    if (variable == nullptr) return 1;
    if (is_string_type(type)) {
        store_text(variable, value.stringValue);
    } else {
        store_number(variable, type, value.integerValue);
    }
    return 0;
}

int exportSetVariableString(const char* name, const char* text) {
    ExportedVariable* variable = find_variable(name);
    if (variable == nullptr) return 1;
    store_text(variable, text);
    return 0;
}

// The result is 1 for found, the reverse of the store and fetch calls. A string is lent, not
// copied: the pointer is good until the variable is stored to, exported again or cleared.
int exportGetVariable(const char* name, uint16_t* type, ExportValue* value) {
    ExportedVariable* variable = find_variable(name);
    if (variable == nullptr) {
        *type = 0;
        value->stringValue = nullptr;
        return 0;
    }
    *type = variable->type;
    if (is_string_type(variable->type)) {
        value->stringValue = variable->value.stringValue;
    } else {
        value->integerValue = variable->value.integerValue;
    }
    return 1;
}

int exportProcedure(Program* program, const char* name, int body, int argumentCount) {
    if (name == nullptr || name[0] == 0 || program == nullptr) return 1;
    ExportedProcedure* procedure = find_procedure(name);
    if (procedure != nullptr) {
        // The program that holds the name may export it again to change the body and argument
        // count; any other program is refused until the holder is removed.
        if (procedure->program != program) return 1;
    } else {
        procedure = free_procedure_slot(name);
        if (procedure == nullptr) return 1;
        copy_name(procedure->name, name);
    }
    procedure->argumentCount = argumentCount;
    procedure->body = body;
    procedure->program = program;
    return 0;
}

// When the name is missing the two outputs are left untouched, so the returned program has to be
// tested before they are read.
Program* exportFindProcedure(const char* name, int* body, int* argumentCount) {
    ExportedProcedure* procedure = find_procedure(name);
    if (procedure == nullptr) return nullptr;
    if (body != nullptr) *body = procedure->body;
    if (argumentCount != nullptr) *argumentCount = procedure->argumentCount;
    return procedure->program;
}

void exportClearAllVariables() {
    // Free slots go through too; their pointers are null, so nothing is freed for them.
    for (ExportedVariable& variable : g_variables) clear_variable(&variable);
}

char** exportListVariables(int* count) {
    int used = 0;
    for (const ExportedVariable& variable : g_variables) {
        if (variable.name[0] != 0) ++used;
    }
    // At least one entry is allocated, so an empty table still gives a list that
    // exportFreeVariableList can free.
    char** list = static_cast<char**>(
        checkedMalloc(sizeof(char*) * (used > 0 ? used : 1), kSource, __LINE__));
    int index = 0;
    for (const ExportedVariable& variable : g_variables) {
        if (variable.name[0] == 0) continue;
        char type_text[32];
        std::string value_text;
        char number[64];
        if (is_string_type(variable.type)) {
            std::snprintf(type_text, sizeof type_text, "STR");
            value_text = std::string("'") +
                         (variable.value.stringValue ? variable.value.stringValue : "") + "'";
        } else if (variable.type == VALUE_FLOAT) {
            std::snprintf(type_text, sizeof type_text, "FLOAT");
            std::snprintf(number, sizeof number, "%f",
                          static_cast<double>(variable.value.floatValue));
            value_text = number;
        } else if (variable.type == VALUE_INT) {
            std::snprintf(type_text, sizeof type_text, "INT");
            std::snprintf(number, sizeof number, "%d", variable.value.integerValue);
            value_text = number;
        } else {
            std::snprintf(type_text, sizeof type_text, "Unkn(%u)",
                          static_cast<unsigned>(variable.type));
            std::snprintf(number, sizeof number, "%d", variable.value.integerValue);
            value_text = number;
        }
        // An integer gold of 25 is listed as gold:INT:25, and a string value stands between single
        // quotes.
        std::string line = std::string(variable.name) + ":" + type_text + ":" + value_text;
        list[index++] = checkedStrdup(line.c_str(), kSource, __LINE__);
    }
    if (count != nullptr) *count = used;
    return list;
}

// The count has to be the one that exportListVariables gave, because the list has no end mark.
void exportFreeVariableList(char** list, int count) {
    if (list == nullptr) return;
    for (int i = 0; i < count; ++i) {
        if (list[i] != nullptr) checkedFree(list[i], kSource, __LINE__);
    }
    checkedFree(list, kSource, __LINE__);
}

int exportSaveVariables(XFile* file) {
    uint32_t used = 0;
    for (const ExportedVariable& variable : g_variables) {
        if (variable.name[0] != 0) ++used;
    }
    // The count comes first, then for each variable its slot, type, value, name and owner. An
    // integer named gold with an empty owner takes 4 + 2 + 4 + 9 + 5 = 24 bytes.
    if (!write_u32(file, used)) return -1;
    for (int slot = 0; slot < kExportTableSize; ++slot) {
        const ExportedVariable& variable = g_variables[slot];
        if (variable.name[0] == 0) continue;
        uint16_t type = variable.type;
        if (!write_u32(file, static_cast<uint32_t>(slot)) ||
            !write_bytes(file, &type, sizeof type)) {
            return -1;
        }
        bool value_written;
        if (is_string_type(type)) {
            value_written =
                write_text(file, variable.value.stringValue ? variable.value.stringValue : "");
        } else {
            value_written = write_u32(file, static_cast<uint32_t>(variable.value.integerValue));
        }
        if (!value_written || !write_text(file, variable.name) ||
            !write_text(file, variable.owner ? variable.owner : "")) {
            return -1;
        }
    }
    return 0;
}

int exportLoadVariables(XFile* file) {
    uint32_t count;
    if (!read_u32(file, &count)) return -1;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t slot;
        // The slot number is read to keep the place in the file; the variable's slot is worked out
        // again from its name.
        if (!read_u32(file, &slot)) return -1;
        windowGetInput();
        uint16_t type;
        if (!read_bytes(file, &type, sizeof type)) return -1;
        std::string text;
        uint32_t bits = 0;
        if (is_string_type(type)) {
            if (!read_text(file, &text)) return -1;
        } else if (!read_u32(file, &bits)) {
            return -1;
        }
        std::string name;
        std::string owner;
        // A failure part of the way through leaves the records before it in the table.
        if (!read_text(file, &name) || !read_text(file, &owner)) return -1;
        // Cut as the slot will keep it, so that the value finds the variable.
        if (name.size() > static_cast<size_t>(kMaxNameLength)) name.resize(kMaxNameLength);
        // The variable has to exist before its value can be set; this creates it, or resets one
        // that the same owner already has.
        exportVariableForOwner(owner.c_str(), name.c_str());
        ExportValue value;
        if (is_string_type(type)) {
            // The pointer lasts as long as text does, until the end of this pass, and
            // exportSetVariable makes its own copy.
            value.stringValue = text.c_str();
        } else {
            value.integerValue = static_cast<int32_t>(bits);
        }
        exportSetVariable(name.c_str(), type, value);
    }
    return 0;
}
