// Rectangles of the whole program: the inclusive Rect that windows, the screen,
// refreshes and dirty areas are measured in, and the pooled RectNode lists with
// which the window manager works out what of a window is visible.
#pragma once

// Both corners are inside: {0, 0, 639, 479} is a 640 x 480 screen. A rectangle
// with right < left or bottom < top is empty.
struct Rect {
    int left;
    int top;
    int right;
    int bottom;
};

// A list is a chain of nodes ending in NULL; its nodes belong to the list's
// owner until given back with rect_node_free.
struct RectNode {
    Rect rect;
    RectNode* next;
};

// out = the bounding box of a and b; out may be a or b.
void rect_union(const Rect* a, const Rect* b, Rect* out);
// 0 and out = the overlap (touching edges overlap); -1 when they do not overlap,
// out then holding a copy of a. out may be a, never b.
int rect_intersect(const Rect* a, const Rect* b, Rect* out);
// A new list of the parts of a outside b, in the order top, left, right,
// bottom (full-width top and bottom bands); NULL when nothing is left or when
// nodes run out (the pieces already made go back to the pool).
RectNode* rect_subtract(const Rect* a, const Rect* b);
// Cuts r out of every node of the list, each overlapped node replaced in place
// by its pieces outside r in the order top, bottom, left, right. When nodes run
// out the list covers less than it should, never more.
void rect_clip_list(RectNode** list, const Rect* r);

// A node from the pool (its fields are not cleared), or NULL.
RectNode* rect_node_alloc();
// Gives the node back to the pool; NULL is ignored.
void rect_node_free(RectNode* node);
// Frees every node in the pool; nodes still held in lists are the holders' own.
void rect_exit();
