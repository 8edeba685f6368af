/* HOLD.COM: waits forever with interrupts on, so the screen that SETUP.COM
   left stays as it was until the test runner has read it. */
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    sti
1:  hlt
    jmp 1b
