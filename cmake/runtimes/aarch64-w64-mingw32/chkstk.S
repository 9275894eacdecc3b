// __chkstk for Windows on ARM64, which compiler-rt provides elsewhere and Debian builds only for
// Linux. A function whose frame is larger than a page calls it before it moves sp down: x15 holds
// the frame's size in 16-byte units. Windows grows a thread's stack one guard page at a time, so
// each 4 KiB page below sp is touched in turn, from the top down. Only x16 and x17, the registers
// that calls may use as scratch, and the flags change.
    .text
    .globl __chkstk
    .p2align 2
__chkstk:
    lsl     x16, x15, #4            // the frame's size in bytes
    mov     x17, sp
1:  sub     x17, x17, #4096         // the next page down
    ldr     xzr, [x17]              // touched
    subs    x16, x16, #4096
    b.gt    1b
    ret
