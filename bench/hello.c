/* The program's work written directly in C: the yardstick that hello is measured against. */
#include <stdio.h>

int main(void)
{
    printf("Hello World!");
    printf("Hello Vorn!");
    return 0;
}
