/* The least that writing the greeting can cost on Linux x86-64: no C library and no start-up,
 * just the one write system call and exit. */
static const char text[] = "Hello World!Hello Vorn!";

void _start(void)
{
    long written;
    __asm__ volatile("syscall"
                     : "=a"(written)
                     : "a"(1L), "D"(1L), "S"(text), "d"(sizeof text - 1)
                     : "rcx", "r11", "memory");
    __asm__ volatile("syscall" : : "a"(60L), "D"(0L));
    __builtin_unreachable();
}
