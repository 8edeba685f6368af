/* Interrupt entries of SETUP.COM.

   dos_keyboard_entry: vector 9 while the capture is installed. It saves
   every register, makes the program's data addressable (DS = ES = CS),
   calls the C++ handler that dos_keyboard_handler points at, and returns
   with a 16-bit iret. It runs on the interrupted stack, as the BIOS's own
   keyboard handler does: that stack may be DOS's or the BIOS's, with a
   high half of ESP that is not ours, which is harmless as long as the
   handler addresses nothing through ESP; bench/handler_path.py checks the
   built path for that. The handler enables interrupts before it returns,
   so a second entry may start on top of this one's frame; nothing here is
   kept outside the stack, so the two do not meet.

   dos_critical_error_entry: int 24h while ball.cfg is written. It answers
   "fail" (AL = 3), so DOS hands the error back to the program as a result
   instead of asking the user to Abort, Retry or Fail.

   dos_break_entry: int 23h while the capture is installed. A plain iret
   tells DOS to go on as if no break had been asked for. */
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
    calll *dos_keyboard_handler
    popal
    popw %es
    popw %ds
    iretw

    .globl dos_critical_error_entry
    .globl dos_break_entry
dos_critical_error_entry:
    movb $3, %al
dos_break_entry:
    iretw

    .section .note.GNU-stack, "", @progbits

    .bss
    .globl dos_keyboard_handler
    .balign 4
dos_keyboard_handler:
    .skip 4
