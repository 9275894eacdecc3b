// Prints what a program run in a Windows console may change for the programs after it: the
// console's input and output code pages and the modes of its input and screen buffers. It asks
// the console itself (CONIN$, CONOUT$), whatever its own standard streams are.
#include <windows.h>

#include <stdio.h>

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
        printf("no console\n");
        return 1;
    }
    printf("code pages: input %u, output %u; modes: input 0x%lx, screen 0x%lx\n", GetConsoleCP(),
        GetConsoleOutputCP(), static_cast<unsigned long>(input_mode), static_cast<unsigned long>(screen_mode));
    return 0;
}
