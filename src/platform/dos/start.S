/* Start-up of SETUP.COM. DOS enters at 0100h with CS = DS = ES = SS = the
   program's segment and SP near the top of it. */
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    cld
    /* DOS loads a .COM program into the largest free block, which may be
       smaller than the 64 KiB segment. The block must hold the image, the
       uninitialised data and the stack below SP before anything is written
       there. PSP offset 2 holds the first segment past the block. */
    movw 0x02, %ax
    movw %cs, %bx
    subw %bx, %ax
    cmpw $__memory_paragraphs, %ax
    jb 2f
    cmpw $__stack_floor, %sp
    jb 2f
    /* .bss is not in the file: clear it. */
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    /* The compiled code addresses the stack through ESP: clear its high half. */
    movzwl %sp, %esp
    calll dos_main
    /* Exit with run_setup's status. */
1:  movb $0x4C, %ah
    int $0x21
2:  movw $not_enough_memory, %dx
    movb $0x09, %ah
    int $0x21
    movb $1, %al
    jmp 1b

not_enough_memory:
    .ascii "Not enough memory.\r\n$"

    .section .note.GNU-stack, "", @progbits
