// Calls the greeting routines in the order that its arguments name them ("print", "print1"),
// so that tests can see what each writes on its own and in any sequence.
#include "print.h"

#include <string.h>

int main(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "print") == 0)
            print();
        else if (strcmp(argv[i], "print1") == 0)
            print1();
        else
            return 2;
    }
    return 0;
}
