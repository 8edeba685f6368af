/* SETUP.COM: one flat image loaded at offset 0x100 of its segment, start-up
   code first. .bss is not in the file; the start-up code clears it. The
   unpacker (unpack.S) starts it only once it has checked that the memory
   DOS gave the program reaches __stack_floor. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)
SECTIONS
{
    . = 0x100;
    /* What stays in memory when the program ends resident (start.S): the
       interrupt entries that another program may still chain to, right
       behind the start-up code. */
    .text : { *(.text.start) *(.text.resident) __resident_end = .; *(.text .text.*) }
    __resident_paragraphs = (__resident_end + 15) / 16;
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    . = ALIGN(2);
    __bss_start = .;
    .bss (NOLOAD) : { *(.bss .bss.*) *(COMMON) }
    . = ALIGN(2);
    __bss_end = .;
    __bss_size = __bss_end - __bss_start;
    /* The stack the program needs below SP: its deepest calls, with the
       BIOS, DOS and the keyboard interrupt on top. */
    __stack_floor = __bss_end + 0x400;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.init_array*) *(.fini_array*) }
}
