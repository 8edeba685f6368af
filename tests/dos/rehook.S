/* REHOOK.COM: a resident program that insists on being first on the
   keyboard interrupt, as some do: at every timer tick (int 1Ch), and at
   every DOS call (int 21h), it looks at vector 9 and, whenever the vector
   is not its own, takes it again, chaining from then on to whatever it
   found there. The DOS calls make it sure: SETUP.COM prints each key it
   learns, so the vector is taken during a capture however few ticks the
   capture lasts. Its keyboard handler only passes each byte on. It stays
   resident with the least memory its handlers need (dos.ld's
   __resident_paragraphs). */
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    jmp install

    .section .text.resident, "ax"
keyboard:
    ljmpw *%cs:keyboard_next
tick:
    call retake
    ljmpw *%cs:tick_next
dos:
    call retake
    ljmpw *%cs:dos_next
/* Vector 9 taken again where it is not REHOOK's own; every register and
   the flags as they came (the caller's interrupt flag restored). */
retake:
    pushfw
    pushw %ds
    pushw %ax
    xorw %ax, %ax
    movw %ax, %ds
    cli
    cmpw $keyboard, 0x24
    jne 1f
    movw %cs, %ax
    cmpw %ax, 0x26
    je 2f
1:  movw 0x24, %ax
    movw %ax, %cs:keyboard_next
    movw 0x26, %ax
    movw %ax, %cs:keyboard_next + 2
    movw $keyboard, 0x24
    movw %cs, 0x26
2:  popw %ax
    popw %ds
    popfw
    ret
keyboard_next:
    .word 0, 0
tick_next:
    .word 0, 0
dos_next:
    .word 0, 0

    .text
install:
    movw $0x351C, %ax
    int $0x21
    movw %bx, tick_next
    movw %es, tick_next + 2
    movw $0x251C, %ax
    movw $tick, %dx
    int $0x21
    movw $0x3521, %ax
    int $0x21
    movw %bx, dos_next
    movw %es, dos_next + 2
    movw $0x2521, %ax
    movw $dos, %dx
    int $0x21
    /* The first look at vector 9 now, not at the next tick. */
    int $0x1C
    movw $__resident_paragraphs, %dx
    movw $0x3100, %ax
    int $0x21

    .section .note.GNU-stack, "", @progbits
