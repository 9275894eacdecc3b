/* The program's work written directly in C, and nothing else: the yardstick that the benchmark
 * measures hello against, and the reference whose start-up, calls and imports the tests allow
 * hello and no more. */
#include <stdio.h>

int main(void)
{
    printf("Hello World!");
    printf("Hello Vorn!");
    return 0;
}
