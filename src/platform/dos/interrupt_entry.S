/* Interrupt entries of SETUP.COM.

   dos_keyboard_entry: vector 9 while the capture is installed. It saves
   every register, makes the program's data addressable (DS = ES = CS),
   switches to a private stack (the interrupted code may be DOS or the BIOS,
   with its own SS and a dirty high half of ESP), calls the C++ handler that
   dos_keyboard_handler points at, and returns with a 16-bit iret. The
   handler enables interrupts before it returns, so a second entry can start
   while the first is still on the private stack: that one stays where it is.

   dos_critical_error_entry: int 24h while ball.cfg is written. It answers
   "fail" (AL = 3), so DOS hands the error back to the program as a result
   instead of asking the user to Abort, Retry or Fail. */
    .code16
    .text

    .globl dos_keyboard_entry
dos_keyboard_entry:
    pushw %ds
    pushw %es
    pushal
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cld
    incb private_stack_users
    cmpb $1, private_stack_users
    jne 1f
    movw %ss, saved_ss
    movl %esp, saved_esp
    movw %ax, %ss
    movl $private_stack_top, %esp
1:
    movl dos_keyboard_handler, %eax
    calll *%eax
    cli
    cmpb $1, private_stack_users
    jne 2f
    movw saved_ss, %ss
    movl saved_esp, %esp
2:
    decb private_stack_users
    popal
    popw %es
    popw %ds
    iretw

    .globl dos_critical_error_entry
dos_critical_error_entry:
    movb $3, %al
    iretw

    .bss
    .globl dos_keyboard_handler
    .balign 4
dos_keyboard_handler:
    .skip 4
saved_esp:
    .skip 4
saved_ss:
    .skip 2
private_stack_users:
    .skip 2
    .balign 16
private_stack:
    .skip 512
private_stack_top:
