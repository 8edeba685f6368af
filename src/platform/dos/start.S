/* Start-up of SETUP.COM. DOS enters at 0100h with CS = DS = ES = SS = the
   program's segment and SP near the top of it. */
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    cld
    /* The unpacker in front of the shipped file has already checked that
       DOS gave the program memory up to __stack_floor (see dos.ld). */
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
    movb $0x4C, %ah
    int $0x21

    .section .note.GNU-stack, "", @progbits
