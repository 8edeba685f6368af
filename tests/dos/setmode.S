/* SETMODE.COM N[L]: sets video mode N (one hex digit, 0-F) through the video
   BIOS, as MODE CO40 or MODE MONO would, so that SETUP.COM starts in it.
   With L behind the digit, the 8x8 font is loaded as well (10h/1112h), as
   MODE CON LINES=43 or 50 does: 43 rows on an EGA, 50 on a VGA. */
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    movw $0x81, %si
1:  lodsb
    cmpb $0x0D, %al           /* the tail ends with CR: no digit, no change */
    je 9f
    subb $'0', %al
    cmpb $9, %al
    jbe 2f
    subb $'A' - '0' - 10, %al /* A-F */
    cmpb $15, %al
    ja 1b
    cmpb $10, %al
    jb 1b
2:  xorb %ah, %ah
    int $0x10
    cmpb $'L', (%si)
    jne 9f
    movw $0x1112, %ax
    xorb %bl, %bl
    int $0x10
9:  movw $0x4C00, %ax
    int $0x21
