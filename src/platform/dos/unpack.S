/* SETUP.COM as shipped: this unpacker, then the program packed by
   tools/packer/pack_com (the format is described in com_packer.h there), given
   to the link as a raw file (see unpack.ld). DOS enters at 0100h with
   CS = DS = ES = SS = the program's segment. The unpacker moves itself and
   the stream above the place of the unpacked program, unpacks the program
   to 0100h and starts it there with the registers DOS gave, so the program
   cannot tell it was packed. The addresses come from unpack.ld. */
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    /* The program and this unpacker are 386 code; an older CPU would hang
       in them. Up to the refusal, 8086 instructions only. FLAGS bits 12-15
       read as 1 on an 8086 or 186 whatever is written to them, as 0 on a
       286 in real mode, and on a 386 bits 12-14 (IOPL, NT) take what is
       written while bit 15 stays 0 (under a V86 monitor NT at least does).
       DOS's AX and flags come back before anything else runs. */
    pushw %ax
    pushfw
    movb $0x70, %ah
    pushw %ax
    popfw
    pushfw
    popw %ax
    popfw
    testb $0xF0, %ah        /* SF: an 8086's bit 15; ZF: a 286's none */
    popw %ax
    jle needs_a_386
    /* DOS's registers, for the program: AX carries its drive checks of the
       FCBs. SP comes back as it was. These bytes below SP go where any
       interrupt's would, and the check below refuses a stack too low. */
    pushaw
    cld
    /* Unpacking writes past the file: first check that the block DOS gave
       reaches past the moved copy, the program, its data and stack, and
       that SP lies above them all. PSP offset 2 holds the first segment
       past the block. */
    movw $not_enough_memory, %dx
    movw %cs, %ax
    addw $__unpack_paragraphs, %ax
    cmpw %ax, 0x02
    jb 1f
    cmpw $__unpack_floor, %sp
    jb 1f
    movw $0x100, %si
    movw $__copy_to, %di
    movw $__file_size, %cx
    rep movsb
    jmp __copy_to + (unpack - _start)

needs_a_386:
    movw $needs_386, %dx
1:  movb $0x09, %ah
    int $0x21
    movw $0x4C01, %ax
    int $0x21

not_enough_memory:
    .ascii "Not enough memory.\r\n$"
needs_386:
    .ascii "SETUP needs a 386 or later\r\n$"

/* From here on the code runs in the copy: relative jumps and calls only.
   SI reads the stream, DI writes the program, AL holds the control bits
   not yet used above a marker bit, BX minus the last match's distance. */
unpack:
    movw $__stream_copy, %si
    movw $0x100, %di
    movb $0x80, %al
next:
    call bit
    jnc literal
new_distance:
    call gamma              /* h + 1; 256 ends the stream */
    negb %cl                /* the complement of h; 0 for the end */
    jz done
    movb %cl, %bh
    movb (%si), %bl         /* the complement of l */
    incw %si                /* BX = -distance */
    call gamma
    incw %cx                /* the length */
copy:
    pushw %si
    leaw (%bx,%di), %si
    rep movsb               /* byte by byte: an overlapping copy repeats */
    popw %si
    jmp next
literal:
    movsb
    call bit
    jnc literal
    call bit                /* after a literal: 0, the last distance again */
    jc new_distance
    call gamma              /* the length */
    jmp copy
done:
    popaw
    jmp __start_from_copy   /* 0100h, from the copy (unpack.ld) */

/* CX = gamma-coded number: a 1 and a further bit while the number goes on.
   CH is 0 on every call: a copy leaves CX 0, and h + 1 is below 256. */
gamma:
    movb $1, %cl
1:  call bit
    jnc 2f
    call bit
    adcw %cx, %cx
    jmp 1b
2:  ret

/* CF = the next control bit. When the marker bit shifts out, AL is empty:
   the next flag byte comes in with a new marker behind its bits. */
bit:
    addb %al, %al
    jnz 1f
    lodsb
    adcb %al, %al
1:  ret

    .section .note.GNU-stack, "", @progbits
