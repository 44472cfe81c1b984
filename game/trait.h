// Traits: the two traits the player may choose and the rules they change.
#pragma once

// Both chosen traits to none: 0.
int trait_reset();
