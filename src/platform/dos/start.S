/* Start-up of SETUP.COM. DOS enters at 0100h with CS = DS = ES = SS = the
   program's segment and SP near the top of it. */
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    /* DOS 2 lacks calls the file work needs (commit, extended errors):
       refuse it before anything runs; DOS 1 answers 0. Here rather than
       in the unpacker, so that the refusal's text is packed. */
    movb $0x30, %ah
    int $0x21
    cmpb $3, %al
    jae 1f
    movw $needs_dos, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4C01, %ax
    int $0x21
1:  cld
    /* The unpacker in front of the shipped file has already checked that
       DOS gave the program memory up to __stack_floor (see dos.ld). */
    /* .bss is not in the file: clear it. */
    movw $__bss_start, %di
    movw $__bss_size, %cx
    xorb %al, %al
    rep stosb
    /* The compiled code addresses the stack through ESP: clear its high half. */
    movzwl %sp, %esp
    /* Break requests (int 23h) and critical errors (int 24h) go to the
       program's own handlers for the whole run. DOS puts both vectors back
       from the program's PSP when the program ends, however it ends. */
    movw $0x2523, %ax
    movw $dos_break_entry, %dx
    int $0x21
    movb $0x24, %al
    movw $dos_critical_error_entry, %dx
    int $0x21
    calll dos_main
    /* Exit with the status in AL, the keyboard intercept's int 15h given
       back first (DOS does not keep that vector): the run hooks it before
       anything that can lead here (platform_dos.cpp, setup/dialog.cpp).
       Unless another program took int 15h, or vector 9 from the capture
       (platform_dos.cpp), after this one and chains to it: its vector stays
       as it is, the entries stay in memory passing every call on (the
       intercept's filter jumped over), and the program ends resident with
       the same status. */
    .globl dos_exit
dos_exit:
    pushw $0
    popw %es
    pushw %cs
    pushw $dos_intercept_entry
    popl %ecx
    cmpl %ecx, %es:0x54
    jne 1f
    movl dos_intercept_next, %ebx
    movl %ebx, %es:0x54
    movb $0x4C, %ah
    cmpw $0, dos_keyboard_pass_to + 2
    je 2f
1:  movb $0xEB, dos_intercept_entry + 3
    pushw %ax
    movw $stays_resident, %dx
    movb $0x09, %ah
    int $0x21
    popw %ax
    movw $__resident_paragraphs, %dx
    movb $0x31, %ah
2:  int $0x21

    .section .rodata
stays_resident:
    .ascii "SETUP stays resident\r\n$"
needs_dos:
    .ascii "SETUP needs DOS 3.0 or later\r\n$"

    .section .note.GNU-stack, "", @progbits
