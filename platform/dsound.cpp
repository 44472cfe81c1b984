#include "platform/dsound.h"

// STUB: the sound layer has not landed; no sound object can be made yet.
HRESULT DirectSoundCreate(GUID*, DirectSound** object, void*) {
    if (object != nullptr) *object = nullptr;
    return DSERR_GENERIC;
}
