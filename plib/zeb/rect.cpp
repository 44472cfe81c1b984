#include "plib/zeb/rect.h"

#include <algorithm>

#include "plib/memory.h"

namespace {

// The pool grows by this many nodes at a time and shrinks only at rect_exit,
// so that per-frame clipping stops allocating once it has its working size.
constexpr int kRectPoolBatch = 10;

RectNode* g_pool = nullptr;

bool rect_is_empty(const Rect& r) { return r.right < r.left || r.bottom < r.top; }

}  // namespace

void rect_union(const Rect* a, const Rect* b, Rect* out) {
    // Each field is read from both inputs before it is written, so out may be either.
    out->left = std::min(a->left, b->left);
    out->top = std::min(a->top, b->top);
    out->right = std::max(a->right, b->right);
    out->bottom = std::max(a->bottom, b->bottom);
}

int rect_intersect(const Rect* a, const Rect* b, Rect* out) {
    *out = *a;
    if (a->left > b->right || b->left > a->right || b->bottom < a->top || b->top > a->bottom) {
        return -1;
    }
    // out holds a now, so only b and out are read from here on.
    out->left = std::max(out->left, b->left);
    out->right = std::min(out->right, b->right);
    out->top = std::max(out->top, b->top);
    out->bottom = std::min(out->bottom, b->bottom);
    return 0;
}

RectNode* rect_subtract(const Rect* a, const Rect* b) {
    Rect overlap;
    if (rect_intersect(b, a, &overlap) == -1) {
        RectNode* node = rect_node_alloc();
        if (node == nullptr) return nullptr;
        node->rect = *a;
        node->next = nullptr;
        return node;
    }

    const Rect pieces[4] = {
        {a->left, a->top, a->right, overlap.top - 1},
        {a->left, overlap.top, overlap.left - 1, overlap.bottom},
        {overlap.right + 1, overlap.top, a->right, overlap.bottom},
        {a->left, overlap.bottom + 1, a->right, a->bottom},
    };
    RectNode* head = nullptr;
    RectNode** tail = &head;
    for (const Rect& piece : pieces) {
        if (rect_is_empty(piece)) continue;
        RectNode* node = rect_node_alloc();
        if (node == nullptr) {
            // A partial answer would be mistaken for the whole one.
            while (head != nullptr) {
                RectNode* next = head->next;
                rect_node_free(head);
                head = next;
            }
            return nullptr;
        }
        node->rect = piece;
        node->next = nullptr;
        *tail = node;
        tail = &node->next;
    }
    return head;
}

void rect_clip_list(RectNode** list, const Rect* r) {
    RectNode** link = list;
    while (*link != nullptr) {
        RectNode* node = *link;
        const Rect c = node->rect;
        if (r->right < c.left || r->bottom < c.top || r->left > c.right || r->top > c.bottom) {
            link = &node->next;
            continue;
        }

        RectNode* after = node->next;
        *link = after;
        rect_node_free(node);

        int top = c.top;
        int bottom = c.bottom;
        Rect pieces[4];
        int count = 0;
        if (top < r->top) {
            pieces[count++] = {c.left, top, c.right, r->top - 1};
            top = r->top;
        }
        if (bottom > r->bottom) {
            pieces[count++] = {c.left, r->bottom + 1, c.right, bottom};
            bottom = r->bottom;
        }
        if (c.left < r->left) pieces[count++] = {c.left, top, r->left - 1, bottom};
        if (c.right > r->right) pieces[count++] = {r->right + 1, top, c.right, bottom};

        for (int i = 0; i < count; ++i) {
            RectNode* piece = rect_node_alloc();
            // The overlapped node is gone already: stopping leaves too little area.
            if (piece == nullptr) return;
            piece->rect = pieces[i];
            piece->next = after;
            *link = piece;
            link = &piece->next;
        }
    }
}

RectNode* rect_node_alloc() {
    if (g_pool == nullptr) {
        for (int i = 0; i < kRectPoolBatch; ++i) {
            RectNode* node = static_cast<RectNode*>(internal_malloc(sizeof(RectNode)));
            if (node == nullptr) break;
            node->next = g_pool;
            g_pool = node;
        }
    }
    RectNode* node = g_pool;
    if (node != nullptr) g_pool = node->next;
    return node;
}

void rect_node_free(RectNode* node) {
    if (node == nullptr) return;
    node->next = g_pool;
    g_pool = node;
}

void rect_exit() {
    while (g_pool != nullptr) {
        RectNode* next = g_pool->next;
        internal_free(g_pool);
        g_pool = next;
    }
}
