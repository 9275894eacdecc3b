// Prints what a program run in a Windows console may change for the programs after it: the
// console's input and output code pages and the modes of its input and screen buffers. It asks
// the console itself (CONIN$, CONOUT$), whatever its own standard streams are.
//
// It builds the line itself rather than with printf's conversions: Debian 12's ARM64 Wine has an
// ELF ucrtbase whose __stdio_common_vfprintf reads the va_list with the Linux ABI, so a UCRT
// program that passes printf an argument crashes there.
#include <windows.h>

#include <stdio.h>

// Writes VALUE in BASE (10 or 16) to stdout.
static void put_number(unsigned long value, unsigned base)
{
    char digits[32];
    int count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0);
    while (count > 0)
        putchar(digits[--count]);
}

int main()
{
    const DWORD access = GENERIC_READ | GENERIC_WRITE;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE input = CreateFileA("CONIN$", access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE screen = CreateFileA("CONOUT$", access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD input_mode = 0;
    DWORD screen_mode = 0;
    if (input == INVALID_HANDLE_VALUE || screen == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &input_mode) ||
        !GetConsoleMode(screen, &screen_mode)) {
        fputs("no console\n", stdout);
        return 1;
    }
    fputs("code pages: input ", stdout);
    put_number(GetConsoleCP(), 10);
    fputs(", output ", stdout);
    put_number(GetConsoleOutputCP(), 10);
    fputs("; modes: input 0x", stdout);
    put_number(input_mode, 16);
    fputs(", screen 0x", stdout);
    put_number(screen_mode, 16);
    fputs("\n", stdout);
    return 0;
}
