/* CP437.COM: the glyph calibration. Puts all 256 characters of code page
   437 on the text screen, character c at row 2 + c / 32, column 8 + (c % 32) * 2
   (0-based), in attribute 07h, clears everything else, hides nothing, and
   waits forever. */
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    movw $0xB800, %ax
    movw %ax, %es
    xorw %di, %di
    movw $0x0720, %ax
    movw $2000, %cx
    cld
    rep stosw
    xorw %bx, %bx              /* character */
1:  movw %bx, %ax
    shrw $5, %ax               /* row offset: c / 32 */
    addw $2, %ax
    movw $160, %dx
    mulw %dx
    movw %ax, %di
    movw %bx, %ax
    andw $31, %ax
    shlw $2, %ax               /* (c % 32) * 2 columns * 2 bytes */
    addw $16, %ax              /* column 8 */
    addw %ax, %di
    movb %bl, %al
    movb $0x07, %ah
    movw %ax, %es:(%di)
    incw %bx
    cmpw $256, %bx
    jne 1b
    movw $0x0100, %ax          /* cursor off: start line 20h */
    movw $0x2000, %cx
    int $0x10
    sti
2:  hlt
    jmp 2b
