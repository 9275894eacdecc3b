// A main unit with a variable of its own, which unit_contents must find (unit_contents_faulty_main).
#include "print.h"

int calls;

int main()
{
    print();
    print1();
    return calls;
}
