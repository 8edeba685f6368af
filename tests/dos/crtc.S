/* CRTC.COM: appends the CRT controller's cursor start and end registers
   (0Ah, 0Bh, at the index port the BIOS keeps at 0040:0063) to CRTC.DAT in
   the current directory: the scan lines the cursor really has, which the
   BIOS's copy at 0040:0060 need not tell. An EGA's registers read back
   only in an emulator. */
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    push %ds
    movw $0x40, %ax
    movw %ax, %ds
    movw 0x63, %dx
    pop %ds
    movb $0x0A, %al
    outb %al, %dx
    incw %dx
    inb %dx, %al
    movb %al, record
    decw %dx
    movb $0x0B, %al
    outb %al, %dx
    incw %dx
    inb %dx, %al
    movb %al, record + 1

    movw $0x3D01, %ax         /* open for writing */
    movw $name, %dx
    int $0x21
    jnc 1f
    movb $0x3C, %ah           /* not there yet: create */
    xorw %cx, %cx
    int $0x21
    jc 9f
1:  movw %ax, %bx
    movw $0x4202, %ax         /* to the end */
    xorw %cx, %cx
    xorw %dx, %dx
    int $0x21
    movb $0x40, %ah
    movw $2, %cx
    movw $record, %dx
    int $0x21
    movb $0x3E, %ah
    int $0x21
9:  movw $0x4C00, %ax
    int $0x21

name:
    .asciz "CRTC.DAT"
record:
    .skip 2
