/* WAITKEYS.COM: waits until a key stands in the BIOS keyboard buffer, then
   about one second more, and leaves every key in the buffer, so that
   SETUP.COM starts with keys typed ahead. */
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    sti
1:  movb $0x01, %ah          /* key waiting? (does not consume it) */
    int $0x16
    jz 1b
    xorw %ax, %ax
    movw %ax, %es
    movw %es:0x046C, %bx      /* BIOS tick count, 18.2 a second */
    addw $18, %bx
2:  hlt
    movw %es:0x046C, %ax
    cmpw %bx, %ax
    jne 2b
    movw $0x4C00, %ax
    int $0x21
