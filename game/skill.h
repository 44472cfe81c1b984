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
