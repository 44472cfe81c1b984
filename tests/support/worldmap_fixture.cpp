/*
 * Turns a short list of test maps into a loaded world map: it fills a WmfWorld in memory, writes
 * it to the current folder and lets wmConfigInit read it back. A failure of either step is
 * reported on stderr and returns false. Area states are set last, on the loaded tables, and
 * worldmap_fixture_clear ends the module through wmWorldMapExit.
 */
#include "tests/support/worldmap_fixture.h"

#include <cstdio>

#include "game/worldmap.h"
#include "tools/lib/worldmapfile.h"

bool worldmap_fixture_load(const std::vector<WorldmapFixtureMap>& maps, const std::vector<int>& known_areas) {
    WmfWorld world;
    world.areas.resize(49);
    for (size_t a = 0; a < world.areas.size(); ++a) {
        world.areas[a].name = "Area " + std::to_string(a);
        world.areas[a].x = 10 + static_cast<int>(a);
        world.areas[a].y = 10;
    }
    for (int a : known_areas) {
        if (a >= 0 && a < 49) world.areas[static_cast<size_t>(a)].shown = true;
    }
    for (const WorldmapFixtureMap& m : maps) {
        WmfMap row;
        row.lookup_name = m.name;
        row.map_name = m.name;
        row.saved = m.saved ? "yes" : "no";
        row.dead_bodies_age = m.dead_bodies_age ? "yes" : "no";
        for (const std::string& name : m.ambient) row.ambient.push_back({name, 10});
        world.maps.push_back(row);
        // A map whose area lies outside 0-48 still gets its row, but no entrance leads to it.
        if (m.area >= 0 && m.area < 49) {
            WmfEntrance entrance;
            entrance.map = m.name;
            entrance.on = m.entrance_on;
            entrance.elevation = m.entrance_elevation;
            world.areas[static_cast<size_t>(m.area)].entrances.push_back(entrance);
        }
    }
    std::string error;
    if (!wmf_write(".", world, &error)) {
        std::fprintf(stderr, "worldmap fixture: %s\n", error.c_str());
        return false;
    }
    if (wmConfigInit() != 0) {
        std::fprintf(stderr, "worldmap fixture: the tables did not load\n");
        return false;
    }
    for (int a : known_areas) wmAreaSetState(a, 1);
    return true;
}

void worldmap_fixture_clear() { wmWorldMapExit(); }
