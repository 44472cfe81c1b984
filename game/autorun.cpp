#include "game/autorun.h"

#include "platform/win32.h"

namespace {

constexpr const char* kAutorunMutexName = "BrackwellGenericAutorunMutex";

HANDLE autorun_mutex = nullptr;

}  // namespace

int autorun_mutex_acquire() {
    SetLastError(ERROR_SUCCESS);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, kAutorunMutexName);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        if (mutex != nullptr) CloseHandle(mutex);
        return 0;
    }
    // Any other error counts as success: the program runs without the guard.
    autorun_mutex = mutex;
    return 1;
}

void autorun_mutex_release() {
    if (autorun_mutex != nullptr) {
        CloseHandle(autorun_mutex);
        autorun_mutex = nullptr;
    }
}
