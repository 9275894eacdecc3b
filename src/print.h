#ifndef HELLO_PRINT_H
#define HELLO_PRINT_H

// The two greeting routines: each writes its greeting to standard output, with no line break.
void print();
void print1();

#endif
