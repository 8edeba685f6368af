/* Interrupt entries of SETUP.COM.

   dos_keyboard_entry: vector 9 while the capture is installed, and the
   handler of whoever took vector 9 over from the capture and chains to it:
   outside the capture (dos_keyboard_passes) it goes straight on to
   dos_keyboard_pass_to with every register as it came. It saves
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

   platform::set_keyboard_vector: the handler in EAX, through DOS's
   set-vector service (21h/25h), as every change of vector 9 goes, so that
   a program watching the vectors through DOS sees it (the capture holds
   IRQ 1 at the interrupt controller around it). Giving vector 9 back while another program holds it
   would cut that program off, and it may chain to the capture's entry:
   the vector stays as it is and the entry passes bytes on for good (the
   program then ends resident, start.S). Where the holder is the very
   handler the capture took the vector from, it took it back and chains
   to the entry, which would chain to it in turn: the bytes go on to the
   BIOS's own handler instead, at the fixed address of the AT's that
   compatibles keep (F000:E987).

   dos_critical_error_entry: int 24h for the whole run. It answers "fail"
   (AL = 3), so DOS hands the error back to the program as a result
   instead of asking the user to Abort, Retry or Fail.

   dos_break_entry: int 23h for the whole run. DOS calls it from inside
   one of the program's own DOS calls when it acts on Ctrl-C or
   Ctrl-Break. It only notes the request and returns with iret, which
   tells DOS to carry on with that call: the run ends from the main line,
   once the call is back (dos_console_input), never from inside int 23h.
   DOSBox-X runs int 23h nested inside its own DOS call, and a program
   that ends there (21h/4Ch) leaves it with status 0. While
   dos_breaks_ignored is set (the capture, the file work, the end itself)
   the request is not even noted.

   platform::dos_read_key: a key from DOS, as 21h/07h reads it, waiting
   here for one. Ctrl-Break puts a zero word into the BIOS's keyboard
   buffer on every IBM PC BIOS, and that word at the head is taken as a
   break request: DOSBox-X's DOS acts on Ctrl-Break only when a console
   call begins, never inside a read that already waits. DOS is called only
   once a key waits (or DOS holds the second byte of an extended key), so
   that a Ctrl-C that comes meanwhile finds no call in progress; a Ctrl-C
   at the head is taken from the BIOS here and returned as 3, as 07h
   returns it, since DOS would act on it as a break at the start of any
   call under BREAK ON.

   platform::dos_key_waiting: 21h/0Bh, which DOS may end in int 23h.

   dos_stop: the end of a run that a break request stopped, reached from
   the main line (never from inside DOS), so the stack needs no care. DOS
   is let act on a break it still holds (21h/0Bh), so that it does not
   reach the next program (the request it notes is looked at no more);
   dos_stopped_by_break puts the PC back and says so, and the program
   exits with its status. */
    .code16
    .section .text.resident, "ax"

    .globl dos_keyboard_entry
dos_keyboard_entry:
    cmpb $0, %cs:dos_keyboard_passes
    jne 6f
    pushw %ds
    pushal
    pushw %cs
    popw %ds
    calll *dos_keyboard_handler
    popal
    popw %ds
    iretw
6:  ljmpw *%cs:dos_keyboard_pass_to

    /* Kept with the entry, which may outlive the program. */
    .globl dos_keyboard_pass_to
dos_keyboard_pass_to:
    .word 0, 0
    .globl dos_keyboard_passes
dos_keyboard_passes:
    .byte 0

    .text

    .globl _ZN8platform19set_keyboard_vectorENS_11far_pointerE
_ZN8platform19set_keyboard_vectorENS_11far_pointerE:
    pushw %es
    pushw %bx
    pushw %cs
    pushw $dos_keyboard_entry
    popl %ecx
    cmpl %ecx, %eax
    setne dos_keyboard_passes
    je 2f
    xchgl %eax, %edx
    movw $0x3509, %ax
    int $0x21
    pushw %es
    pushw %bx
    popl %eax
    xchgl %eax, %edx
    cmpl %ecx, %edx
    je 2f
    cmpl %edx, %eax
    jne 1f
    movl $0xF000E987, %eax
1:  movl %eax, dos_keyboard_pass_to
    jmp 3f
2:  pushw %ds
    movw %ax, %dx
    shrl $16, %eax
    movw %ax, %ds
    movw $0x2509, %ax
    int $0x21
    popw %ds
3:  popw %bx
    popw %es
    retl

    .globl dos_break_entry
dos_break_entry:
    cmpb $0, %cs:dos_breaks_ignored
    jne 1f
    movb $1, %cs:dos_break_requested
    iretw

    .globl _ZN8platform12dos_read_keyEv
_ZN8platform12dos_read_keyEv:
2:  cli
    cmpb $0, dos_break_requested
    jne dos_stop
    cmpb $0, dos_second_byte
    jne 4f
    movb $0x01, %ah
    int $0x16
    jz 3f
    testw %ax, %ax
    jz dos_stop
    cmpb $0x03, %al
    jne 4f
    cbw
    int $0x16
    jmp 5f
3:  sti
    hlt
    jmp 2b
4:  movb $0x07, %ah
    int $0x21
    testb %al, %al
    sete dos_second_byte
5:  sti
    retl

    .globl _ZN8platform15dos_key_waitingEv
_ZN8platform15dos_key_waitingEv:
    movb $0x0B, %ah
    int $0x21
    cmpb $0, dos_break_requested
    jne dos_stop
    retl

dos_stop:
    sti
    movb $0x0B, %ah
    int $0x21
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
    .globl dos_breaks_ignored
dos_breaks_ignored:
    .skip 1
    .globl dos_break_requested
dos_break_requested:
    .skip 1
dos_second_byte:
    .skip 1
