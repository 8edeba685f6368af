/* Interrupt entries of SETUP.COM.

   dos_keyboard_entry: vector 9 while the capture is installed. It saves
   every register, makes the program's data addressable (DS = CS), calls
   the C++ handler that dos_keyboard_handler points at, and returns with a
   16-bit iret. ES and the direction flag stay the interrupted program's:
   only string instructions read them, and tools/handler_path.py refuses
   any on the path, as it refuses any other use of ES. It runs on the interrupted stack, as the BIOS's own
   keyboard handler does: that stack may be DOS's or the BIOS's, with a
   high half of ESP that is not ours, which is harmless as long as the
   handler addresses nothing through ESP; tools/handler_path.py checks the
   built path for that. The handler enables interrupts before it returns,
   so a second entry may start on top of this one's frame; nothing here is
   kept outside the stack, so the two do not meet.

   dos_critical_error_entry: int 24h for the whole run. It answers "fail"
   (AL = 3), so DOS hands the error back to the program as a result
   instead of asking the user to Abort, Retry or Fail.

   dos_break_entry: int 23h for the whole run. DOS calls it from inside
   one of the program's own DOS calls, on the program's stack, when it
   acts on Ctrl-C or Ctrl-Break; DOS is left by then, so any DOS call may
   follow. While dos_breaks_ignored is set (the capture, the file work) a
   plain iret tells DOS to carry on with that call as if no break had been
   asked for. Otherwise the run ends: the stack goes back to where
   dos_main started, so nothing of the interrupted call is returned to,
   dos_stopped_by_break puts the PC back and says so, and the program
   exits with its status. */
    .code16
    .text

    .globl dos_keyboard_entry
dos_keyboard_entry:
    pushw %ds
    pushal
    movw %cs, %ax
    movw %ax, %ds
    calll *dos_keyboard_handler
    popal
    popw %ds
    iretw

    .globl dos_break_entry
dos_break_entry:
    cmpb $0, %cs:dos_breaks_ignored
    jne 1f
    pushw %cs
    popw %ds
    pushw %cs
    popw %es
    /* A second break while the run ends is ignored. */
    incb dos_breaks_ignored
    movzwl dos_main_stack, %esp
    cld
    sti
    calll dos_stopped_by_break
    jmp dos_exit

    .globl dos_critical_error_entry
dos_critical_error_entry:
    movb $3, %al
1:  iretw

    .section .note.GNU-stack, "", @progbits

    .bss
    .globl dos_keyboard_handler
    .balign 4
dos_keyboard_handler:
    .skip 4
    .globl dos_main_stack
dos_main_stack:
    .skip 2
    .globl dos_breaks_ignored
dos_breaks_ignored:
    .skip 1
