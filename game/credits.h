// The scrolling credits and quotations.
#pragma once

// Scrolls the text file over the art (-1: none) until it ends or a key.
void credits_scroll(const char* file, int background, int flags);
