/* HOLD.COM: waits forever with interrupts on, so the screen that SETUP.COM
   left stays as it was until the test runner has read it. First it has DOS
   write out every buffer (disk reset), then it puts "HOLD" in the
   intra-application area at 0040:00F0: a runner that reads the PC's memory
   sees there that the batch file has come to its end and that the disks
   hold all it wrote. */
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    movb $0x0D, %ah
    int $0x21
    movw $0x40, %ax            /* 8086 code: no push of a constant */
    movw %ax, %es
    movw $0x4F48, %es:0xF0     /* "HO" */
    movw $0x444C, %es:0xF2     /* "LD" */
    sti
1:  hlt
    jmp 1b
