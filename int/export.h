// Exported variables and procedures: two tables of 1013 slots, keyed by name
// without regard to letter case, through which programs share data and code.
// Variables outlive their programs; procedures go with them.
#pragma once

#include <cstdint>

struct Program;
struct XFile;

enum {
    kExportTableSize = 1013,
    kExportNameSize = 32,
};

// A value as the host gives or takes it: strings as text pointers.
union ExportValue {
    int32_t integerValue;
    float floatValue;
    const char* stringValue;
};

struct ExportedVariable {
    char name[kExportNameSize];
    char* owner;
    uint16_t type;
    union {
        int32_t integerValue;
        float floatValue;
        char* stringValue;
    } value;
};

struct ExportedProcedure {
    char name[kExportNameSize];
    Program* program;
    int32_t argumentCount;
    int32_t body;
};

void exportInit();
void exportClose();
void exportRemoveProcedures(Program* program);

// 0 done, 1 refused (another owner, or the table is full).
int exportVariable(Program* program, const char* name);
int exportVariableForOwner(const char* owner, const char* name);
// 0 with the type and value (a string put in the program's heap, its offset
// returned); 1 when there is no such variable.
int exportFetchVariable(Program* program, const char* name, uint16_t* type, int32_t* value);
int exportStoreVariable(Program* program, const char* name, uint16_t type, int32_t value);
int exportSetVariable(const char* name, uint16_t type, ExportValue value);
int exportSetVariableString(const char* name, const char* text);
// 1 with the stored type and value (strings: the table's own text); 0 with type
// 0 and a null value when there is no such variable.
int exportGetVariable(const char* name, uint16_t* type, ExportValue* value);

int exportProcedure(Program* program, const char* name, int body, int argumentCount);
Program* exportFindProcedure(const char* name, int* body, int* argumentCount);

void exportClearAllVariables();
char** exportListVariables(int* count);
void exportFreeVariableList(char** list, int count);
// The variable table in its saved form; 0, or -1 when the file fails or holds
// a record that does not fit.
int exportSaveVariables(XFile* file);
int exportLoadVariables(XFile* file);
