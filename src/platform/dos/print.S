/* print_formatted for SETUP.COM, in place of the compiled one
   (hardware/console.cpp, whose definition is weak for this): the same
   formatter's rules (hardware/formatter.h: %s, %c and %d of one digit, a
   % always followed by one of them) and the same console output, a
   newline as CR LF, the single-line tees as double ones under a code page
   without them (use_code_page), and the bytes going out through 21h/40h in
   the same pieces of at most 64. Compiled, the three steps and the
   formatter took about 160 packed bytes.

   Variadic, so every argument is on the stack, four bytes each behind the
   four of the return address. */
    .code16
    .text

    .globl _Z15print_formattedPKcz
_Z15print_formattedPKcz:
    pushal
    movw %sp, %bp
    movw 36(%bp), %si
    addw $40, %bp
    movw $output, %di
1:  lodsb
    testb %al, %al
    jz 4f
    cmpb $'%', %al
    jne 3f
    lodsb
    movw (%bp), %bx
    addw $4, %bp
    cmpb $'s', %al
    je 5f
    /* %c and %d take an int alike; a digit is its offset from '0'. */
    cmpb $'d', %al
    xchgw %ax, %bx
    jne 3f
    addb $'0', %al
3:  call put
    jmp 1b
5:  pushw %si
    movw %bx, %si
6:  lodsb
    testb %al, %al
    jz 7f
    call put
    jmp 6b
7:  popw %si
    jmp 1b
4:  call flush
    popal
    retl

/* AL into the output at DI, which keeps room for a CR and the byte. */
put:
    cmpw $output + OUTPUT_SIZE - 2, %di
    jbe 1f
    call flush
1:  cmpb $'\n', %al
    jne 2f
    movb $'\r', (%di)
    incw %di
2:  movw dos_tees_replaced, %bx
    cmpb $0, (%bx)
    je 3f
    cmpb $0xC7, %al
    jne 4f
    movb $0xCC, %al
4:  cmpb $0xB6, %al
    jne 3f
    movb $0xB9, %al
3:  stosb
    ret

/* The output up to DI to standard output; DI back at its start, AL kept. */
flush:
    pushw %ax
    movw $output, %dx
    movw %di, %cx
    subw %dx, %cx
    jz 1f
    movw $0x4000, %ax
    movw $1, %bx
    int $0x21
1:  movw %dx, %di
    popw %ax
    ret

    .set OUTPUT_SIZE, 64
    .bss
output:
    .skip OUTPUT_SIZE

    .section .note.GNU-stack, "", @progbits
