#include "print.h"

#include <stdio.h>

namespace {
// The text is the format itself: it holds no conversion, so printf writes it byte for byte.
constexpr char text[] = "Hello World!";
}

void print()
{
    // A failed write is not reported: printf's result is left unread on purpose.
    printf(text);
}
