/* WAITKEYS.COM N: waits until N keys (1 without N) stand in the BIOS
   keyboard buffer and leaves them there, so that SETUP.COM starts with keys
   typed ahead, however slowly they came. */
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    sti
    cld
    xorw %bx, %bx            /* N, from the decimal digits of the command tail */
    movw $0x81, %si
1:  lodsb
    cmpb $0x0D, %al          /* the tail ends with CR */
    je 2f
    subb $'0', %al
    cmpb $9, %al
    ja 1b                    /* not a digit */
    cbtw
    imulw $10, %bx, %bx
    addw %ax, %bx
    jmp 1b
2:  testw %bx, %bx
    jnz 3f
    incw %bx
3:  pushw $0x40
    popw %es
4:  movw %es:0x1C, %ax       /* tail - head, around the ring: bytes in use */
    subw %es:0x1A, %ax
    jns 5f
    addw %es:0x82, %ax
    subw %es:0x80, %ax
5:  shrw $1, %ax             /* two bytes a key */
    cmpw %bx, %ax
    jae 6f
    hlt                      /* until the next key or tick */
    jmp 4b
6:  movw $0x4C00, %ax
    int $0x21
