// A small world map for tests: maps with their flags, each leading from an
// area, written as the three data tables into the test's folder by the
// writer of tools/lib and read by the world map module.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct WorldmapFixtureMap {
    WorldmapFixtureMap() = default;
    WorldmapFixtureMap(std::string name_, bool saved_, bool dead_bodies_age_, int area_)
        : name(std::move(name_)), saved(saved_), dead_bodies_age(dead_bodies_age_), area(area_) {}

    std::string name;  // the map's file name without ".MAP", and its lookup name
    bool saved = false;
    bool dead_bodies_age = false;
    // The area whose entrance (on, elevation -1) leads to the map; -1: none.
    int area = -1;
    std::vector<std::string> ambient;  // ambient sounds, chance 10 each
    bool entrance_on = true;
    int entrance_elevation = -1;
};

// Writes the tables (49 areas, shown when known) and loads them: true, or
// false with the reason on stderr.
bool worldmap_fixture_load(const std::vector<WorldmapFixtureMap>& maps, const std::vector<int>& known_areas = {});
// Frees what the last load made.
void worldmap_fixture_clear();
