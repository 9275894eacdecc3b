#include "print.h"

int main()
{
    print();
    print1();
    return 0;
}
