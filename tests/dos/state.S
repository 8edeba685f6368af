/* STATE.COM: appends seven bytes of the BIOS data area to STATE.DAT in the
   current directory, so that the test runner can compare the PC before and
   after SETUP.COM: the keyboard flags at 0040:0017, 0040:0018 and 0040:0096,
   the cursor shape at 0040:0060 (end line, start line), the video mode at
   0040:0049, and the keys waiting in the BIOS's buffer (tail - head at
   0040:001C and 0040:001A, two bytes a key). */
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    push %ds
    movw $0x40, %ax
    movw %ax, %ds
    movb 0x17, %al
    movb 0x18, %ah
    movb 0x96, %bl
    movw 0x60, %cx
    movb 0x49, %bh
    movb 0x1C, %dl
    subb 0x1A, %dl
    pop %ds
    movw %ax, record
    movb %bl, record + 2
    movw %cx, record + 3
    movb %bh, record + 5
    movb %dl, record + 6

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
    movw $7, %cx
    movw $record, %dx
    int $0x21
    movb $0x3E, %ah
    int $0x21
9:  movw $0x4C00, %ax
    int $0x21

name:
    .asciz "STATE.DAT"
record:
    .skip 7
