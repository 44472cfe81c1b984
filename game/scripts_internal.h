// Shared by the scripts module's own sources (game/scripts*.cpp and
// game/gametime.cpp) and nothing else: the five lists, the switches, walks by
// list position and the pieces each source gives the others.
#pragma once

#include <cstdint>

#include "game/scripts.h"

struct Object;

extern ScriptList scr_lists[kScriptTypeCount];

// The switches of the script system.
extern bool scr_initialised;
extern bool scr_is_running;
extern bool scr_frame_tick_on;

inline int scr_sid_type(int sid) {
    return static_cast<int>(static_cast<uint32_t>(sid) >> kScriptTypeShift);
}
inline bool scr_valid_type(int type) { return type >= 0 && type < kScriptTypeCount; }

// Records of a list by walking its blocks.
int scr_list_walk_count(const ScriptList* list);
// The record at a list position, or NULL past the end. Callers that run a
// procedure keep the position, never the record, across the call.
ScriptRecord* scr_list_record_at(ScriptList* list, int index);

// The list file's entry count (0 when none was read).
int scr_list_entries();

// The frame tick's state back to its start (gametime.cpp).
void scr_clock_reset_frame_state();

// Drops pending requests that name the object (scripts_request.cpp).
void scr_requests_forget_object(Object* obj);
// The pending combat request copied into out: 1, or 0 when none waits
// (scripts_request.cpp).
int scr_pending_combat_request(CombatRequest* out);
// 1 while a request for the world map waits, else 0 (scripts_request.cpp).
int scr_pending_worldmap_request();
// The pending explosion's tile, elevation and damage range: 1, or 0 when
// none waits (scripts_request.cpp).
int scr_pending_explosion_request(int* tile, int* elevation, int* min_damage, int* max_damage);
