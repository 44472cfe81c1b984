#include "platform/dinput.h"

// STUB: the input devices have not landed; no input object can be made yet.
HRESULT DirectInputCreateA(HINSTANCE, DWORD, DirectInput** object, void*) {
    if (object != nullptr) *object = nullptr;
    return DIERR_GENERIC;
}
