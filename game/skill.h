// Skills: the eighteen skills, their points in each critter's character data,
// the player's tagged skills and the times skills were last used.
#pragma once

struct CritterData;

// The tagged skills to none and the use times cleared: 0.
int skill_reset();
// The skill points of the data to 0.
void skill_points_zero(CritterData* data);

struct XFile;
// The save block of the tagged skills: 0 or -1.
int skill_save_tags(XFile* file);
int skill_load_tags(XFile* file);
// The save block of the skill use times: 0 or -1.
int skill_save_use_times(XFile* file);
int skill_load_use_times(XFile* file);
int skill_init();
int skill_exit();

struct Object;
// STUB: skills have not landed. The critter's skill points, 0 outside 0-17.
int skill_value(Object* critter, int skill);
// STUB: skills have not landed. A percentile check of the skill's value plus
// the modifier: 2 (success) when it reaches a draw of 1..100, else 1.
int skill_check(Object* critter, int skill, int modifier, int* margin);
// STUB: skills have not landed. The four tagged slots; the number copied.
int skill_tagged_set(const int* skills, int count);
int skill_tagged_get(int* out, int count);
