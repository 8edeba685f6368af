/* TIGHT.COM: runs SETUP.COM in a memory block that holds its file but not
   its data and stack, and exits with SETUP.COM's exit status. It keeps
   4 KiB for itself, takes all free memory but the file's size, its PSP and
   a little more (DOS copies the environment out of that, too), and then
   has DOS load SETUP.COM into what is left. */
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    movw $stack_top, %sp
    movb $0x4A, %ah           /* keep 4 KiB (ES = PSP) */
    movw $0x100, %bx
    int $0x21
    jc 9f
    movw $0x3D00, %ax         /* SETUP.COM's size */
    movw $setup, %dx
    int $0x21
    jc 9f
    movw %ax, %bx
    movw $0x4202, %ax
    xorw %cx, %cx
    xorw %dx, %dx
    int $0x21
    pushw %ax
    movb $0x3E, %ah
    int $0x21
    popw %si
    addw $0x100 + 0x80 + 0x200 + 15, %si   /* PSP, 128 bytes, environment */
    shrw $4, %si
    movb $0x48, %ah           /* largest free block: fails, answers in BX */
    movw $0xFFFF, %bx
    int $0x21
    subw %si, %bx
    jbe 9f
    movb $0x48, %ah
    int $0x21
    jc 9f
    movw %cs, %ax
    movw %ax, tail_segment
    movw %ax, fcb1_segment
    movw %ax, fcb2_segment
    movw $0x4B00, %ax         /* load and run */
    movw $setup, %dx
    movw $parameters, %bx
    int $0x21
    cli                       /* DOS 2 keeps no register over EXEC */
    movw %cs, %bx
    movw %bx, %ss
    movw $stack_top, %sp
    sti
    movw %bx, %ds
    movw %bx, %es
    jc 9f
    movb $0x4D, %ah           /* SETUP.COM's exit status */
    int $0x21
    movb $0x4C, %ah
    int $0x21
9:  movw $0x4CFF, %ax
    int $0x21

setup:
    .asciz "C:\\SETUP.COM"
parameters:
    .word 0                   /* a copy of this environment */
    .word tail
tail_segment:
    .word 0
    .word fcb
fcb1_segment:
    .word 0
    .word fcb
fcb2_segment:
    .word 0
tail:
    .byte 0, 0x0D
fcb:
    .fill 16, 1, 0
    .balign 2
    .fill 256, 1, 0
stack_top:
