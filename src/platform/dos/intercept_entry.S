/* dos_intercept_entry: int 15h from the keyboard intercept's hook to the
   exit (platform_dos.cpp, start.S). Function 4Fh, the BIOS's keyboard
   handler offering the byte in AL, goes to the program's intercept on the
   BIOS's stack, as dos_keyboard_entry runs its handler (the intercept
   reads and writes the program's data through DS alone, and nothing
   through ESP). A byte it drops returns with carry clear, which tells the
   BIOS to drop it; a byte it keeps, and every other function, goes on to
   the handler that was there with every register as it came, and carry
   set for 4Fh as the BIOS sets it. When the program ends resident
   (start.S), its first conditional jump becomes a jump: every call goes
   on unfiltered. */
    .code16
    .section .text.resident, "ax"

    .globl dos_intercept_entry
dos_intercept_entry:
    cmpb $0x4F, %ah
    jne 1f
    pushw %ds
    pushal
    pushw %cs
    popw %ds
    calll *dos_keyboard_intercept
    testb %al, %al
    popal
    popw %ds
    stc
    jz 1f
    clc
    lretw $2
1:  ljmpw *%cs:dos_intercept_next

    /* Kept with the entry, which may outlive the program. */
    .globl dos_intercept_next
dos_intercept_next:
    .word 0, 0

    .section .note.GNU-stack, "", @progbits

    .bss
    .balign 4
    .globl dos_keyboard_intercept
dos_keyboard_intercept:
    .skip 4
